# The unit library: one 'Unit' resource per category, its id also the id of the category's
# menu (ids below 256, as a menu item names its submenu in a byte; 130 is the dimension pop-up's). Each holds a count of strings, then the counted strings of consecutive definitions:
# name, alias, numerator factors, ["%DEN%" denominator factors], ["%ALIAS%" synonyms], "%END%".
# A base unit has itself as its only factor.

resource 'Unit' 128 "Time"
    u16 53
    pstr "second"
    pstr ""
    pstr "second"
    pstr "%ALIAS%"
    pstr "s"
    pstr "sec"
    pstr "seconds"
    pstr "%END%"
    pstr "minute"
    pstr ""
    pstr "minute"
    pstr "%ALIAS%"
    pstr "min"
    pstr "minutes"
    pstr "%END%"
    pstr "hour"
    pstr ""
    pstr "hour"
    pstr "%ALIAS%"
    pstr "hr"
    pstr "hours"
    pstr "%END%"
    pstr "day"
    pstr ""
    pstr "day"
    pstr "%ALIAS%"
    pstr "days"
    pstr "%END%"
    pstr "week"
    pstr ""
    pstr "week"
    pstr "%ALIAS%"
    pstr "weeks"
    pstr "%END%"
    pstr "month"
    pstr ""
    pstr "month"
    pstr "%ALIAS%"
    pstr "months"
    pstr "%END%"
    pstr "quarter"
    pstr ""
    pstr "quarter"
    pstr "%ALIAS%"
    pstr "quarters"
    pstr "%END%"
    pstr "year"
    pstr ""
    pstr "year"
    pstr "%ALIAS%"
    pstr "yr"
    pstr "years"
    pstr "%END%"
end

resource 'Unit' 129 "Mass"
    u16 35
    pstr "kilogram"
    pstr ""
    pstr "kilogram"
    pstr "%ALIAS%"
    pstr "kg"
    pstr "kilograms"
    pstr "%END%"
    pstr "gram"
    pstr ""
    pstr "gram"
    pstr "%ALIAS%"
    pstr "g"
    pstr "grams"
    pstr "%END%"
    pstr "tonne"
    pstr ""
    pstr "tonne"
    pstr "%ALIAS%"
    pstr "tonnes"
    pstr "metric ton"
    pstr "%END%"
    pstr "pound"
    pstr ""
    pstr "pound"
    pstr "%ALIAS%"
    pstr "lb"
    pstr "pounds"
    pstr "%END%"
    pstr "ounce"
    pstr ""
    pstr "ounce"
    pstr "%ALIAS%"
    pstr "oz"
    pstr "ounces"
    pstr "%END%"
end

resource 'Unit' 133 "Length"
    u16 43
    pstr "meter"
    pstr ""
    pstr "meter"
    pstr "%ALIAS%"
    pstr "m"
    pstr "meters"
    pstr "metre"
    pstr "metres"
    pstr "%END%"
    pstr "kilometer"
    pstr ""
    pstr "kilometer"
    pstr "%ALIAS%"
    pstr "km"
    pstr "kilometers"
    pstr "%END%"
    pstr "centimeter"
    pstr ""
    pstr "centimeter"
    pstr "%ALIAS%"
    pstr "cm"
    pstr "centimeters"
    pstr "%END%"
    pstr "mile"
    pstr ""
    pstr "mile"
    pstr "%ALIAS%"
    pstr "miles"
    pstr "%END%"
    pstr "foot"
    pstr ""
    pstr "foot"
    pstr "%ALIAS%"
    pstr "ft"
    pstr "feet"
    pstr "%END%"
    pstr "inch"
    pstr ""
    pstr "inch"
    pstr "%ALIAS%"
    pstr "in"
    pstr "inches"
    pstr "%END%"
end

resource 'Unit' 131 "Money"
    u16 23
    pstr "dollar"
    pstr ""
    pstr "dollar"
    pstr "%ALIAS%"
    pstr "dollars"
    pstr "$"
    pstr "%END%"
    pstr "euro"
    pstr ""
    pstr "euro"
    pstr "%ALIAS%"
    pstr "euros"
    pstr "%END%"
    pstr "pound sterling"
    pstr ""
    pstr "pound sterling"
    pstr "%ALIAS%"
    pstr "pounds sterling"
    pstr "%END%"
    pstr "yen"
    pstr ""
    pstr "yen"
    pstr "%END%"
end

resource 'Unit' 132 "People"
    u16 32
    pstr "person"
    pstr ""
    pstr "person"
    pstr "%ALIAS%"
    pstr "people"
    pstr "persons"
    pstr "%END%"
    pstr "customer"
    pstr ""
    pstr "customer"
    pstr "%ALIAS%"
    pstr "customers"
    pstr "%END%"
    pstr "employee"
    pstr ""
    pstr "employee"
    pstr "%ALIAS%"
    pstr "employees"
    pstr "workers"
    pstr "%END%"
    pstr "student"
    pstr ""
    pstr "student"
    pstr "%ALIAS%"
    pstr "students"
    pstr "%END%"
    pstr "patient"
    pstr ""
    pstr "patient"
    pstr "%ALIAS%"
    pstr "patients"
    pstr "%END%"
end


# The menu of each category, filled with its units when the unit menus are built.

resource 'MENU' 128 "Time"
    i16 128
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Time"
    u8 0
end

resource 'MENU' 129 "Mass"
    i16 129
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Mass"
    u8 0
end

resource 'MENU' 133 "Length"
    i16 133
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Length"
    u8 0
end

resource 'MENU' 131 "Money"
    i16 131
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Money"
    u8 0
end

resource 'MENU' 132 "People"
    i16 132
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "People"
    u8 0
end
