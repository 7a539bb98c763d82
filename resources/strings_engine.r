# Texts of the equation language and of the engine's dialogs.

# The argument message of each built-in function, shown when a call has the wrong arguments.
# Item = built-in number + 1, in the order of the built-in names below.
resource 'STR#' 14000 "Built-in argument messages"
    item 1 "SUM takes one or more values: SUM(a, b, ...)."
    item 2 "MAX takes one or more values: MAX(a, b, ...)."
    item 3 "MIN takes one or more values: MIN(a, b, ...)."
    item 4 "MEAN takes one or more values: MEAN(a, b, ...)."
    item 5 "ABS takes one value: ABS(x)."
    item 6 "ARCTAN takes one value and gives an angle in radians: ARCTAN(x)."
    item 7 "COS takes one angle in radians: COS(x)."
    item 8 "EXP takes one value: EXP(x) is e to the power x."
    item 9 "INT takes one value: INT(x) is the largest whole number not above x."
    item 10 "LOG10 takes one value: LOG10(x)."
    item 11 "LN takes one value: LN(x) is the natural logarithm."
    item 12 "PI takes no arguments: write PI."
    item 13 "ROUND takes one value: ROUND(x)."
    item 14 "SIN takes one angle in radians: SIN(x)."
    item 15 "SQRT takes one value: SQRT(x)."
    item 16 "TAN takes one angle in radians: TAN(x)."
    item 17 "STEP takes a height and a start time: STEP(height, time)."
    item 18 "PULSE takes a volume, and may take a first time and an interval: PULSE(volume, first, interval)."
    item 19 "RAMP takes a slope, and may take a start time: RAMP(slope, time)."
    item 20 "DERIVN takes an input and the order of the derivative: DERIVN(input, order)."
    item 21 "STARTTIME takes no arguments: write STARTTIME."
    item 22 "STOPTIME takes no arguments: write STOPTIME."
    item 23 "DT takes no arguments: write DT."
    item 24 "TIME takes no arguments: write TIME."
    item 25 "DELAY takes an input and a delay time, and may take an initial value: DELAY(input, delay, initial)."
    item 26 "PERCENT takes one value: PERCENT(x) is x times 100."
    item 27 "GREATER takes two values: GREATER(a, b) is 1 when a is above b, else 0."
    item 28 "SOUND takes a condition, and may take a sound number: SOUND(condition, sound)."
    item 29 "UNIFORM takes a lowest and a highest value, and may take a seed: UNIFORM(low, high, seed)."
    item 30 "NORMAL takes a mean and a standard deviation, and may take a seed: NORMAL(mean, deviation, seed)."
    item 31 "SMOOTH takes an input and an averaging time, and may take an initial value: SMOOTH(input, time, initial)."
    item 32 "SMOOTH3 takes an input and an averaging time, and may take an initial value: SMOOTH3(input, time, initial)."
    item 33 "SMOOTHN takes an input, an averaging time and an order, and may take an initial value: SMOOTHN(input, time, n, initial)."
    item 34 "INIT takes the name of one variable: INIT(name)."
    item 35 "FORECAST takes an input, an averaging time and a horizon, and may take an initial trend: FORECAST(input, time, horizon, trend)."
    item 36 "TREND takes an input and an averaging time, and may take an initial trend: TREND(input, time, initial)."
    item 37 "NPV takes a stream and a discount rate, and may take a factor: NPV(stream, rate, factor)."
    item 38 "PV takes a rate, a number of periods, a payment and a future value: PV(rate, periods, payment, future)."
    item 39 "FV takes a rate, a number of periods, a payment and a present value: FV(rate, periods, payment, present)."
    item 40 "PMT takes a rate, a number of periods, a present value and a future value: PMT(rate, periods, present, future)."
    item 41 "BATCHCOUNT takes the name of one queue or conveyor: BATCHCOUNT(name)."
    item 42 "BATCHAMOUNT takes the name of a queue or conveyor and a batch number: BATCHAMOUNT(name, n)."
    item 43 "SINWAVE takes an amplitude and a period: SINWAVE(amplitude, period)."
    item 44 "COSWAVE takes an amplitude and a period: COSWAVE(amplitude, period)."
    item 45 "MOD takes two values: MOD(a, b) is the remainder of a divided by b."
    item 46 "OVENSTATE takes the name of one oven: OVENSTATE(name)."
    item 47 "EXPRAND takes a mean, and may take a seed: EXPRAND(mean, seed)."
    item 48 "POISSON takes a mean rate, and may take a seed: POISSON(rate, seed)."
    item 49 "CHANCE takes a percentage per time unit, and may take a seed: CHANCE(percent, seed)."
    item 50 "STOCKFLOWRATIO takes an averaging time, then the names of one or more flows followed by the names of one or more stocks."
    item 51 "SMOOTHPCT takes a part, a whole and an averaging time: SMOOTHPCT(part, whole, time)."
    item 52 "TRANSITTIME takes the name of one conveyor: TRANSITTIME(name)."
    item 53 "CAPACITY takes the name of one conveyor or oven: CAPACITY(name)."
    item 54 "PAUSE takes no arguments: write PAUSE."
    item 55 "COOKTIME takes the name of one oven: COOKTIME(name)."
    item 56 "COUNTER takes a start and an end value: COUNTER(start, end)."
    item 57 "BATCHAGE takes the name of a flow, and may take up to two more values: BATCHAGE(flow, ...)."
    item 58 "MEANBATCHRATE takes the name of a flow, and may take an averaging time: MEANBATCHRATE(flow, time)."
    item 59 "MEANBATCHAGE takes the name of a flow, and may take up to two more values: MEANBATCHAGE(flow, ...)."
    item 60 "BATCHAGESD takes the name of a flow, and may take up to two more values: BATCHAGESD(flow, ...)."
    item 61 "MINBATCHAGE takes the name of a flow, and may take up to two more values: MINBATCHAGE(flow, ...)."
    item 62 "MAXBATCHAGE takes the name of a flow, and may take up to two more values: MAXBATCHAGE(flow, ...)."
    item 63 "BATCHRATE takes the name of a flow, and may take one more value: BATCHRATE(flow, ...)."
    item 64 "GROWTHPERDT takes a percentage growth per time unit: GROWTHPERDT(percent)."
    item 65 "DISCOUNTFRACTION takes a percentage: DISCOUNTFRACTION(percent)."
    item 66 "RUNCOUNT takes no arguments: write RUNCOUNT."
    item 67 "ARRAYSUM takes whole arrays or values: ARRAYSUM(name[*], ...)."
    item 68 "ARRAYMEAN takes whole arrays or values: ARRAYMEAN(name[*], ...)."
    item 69 "ARRAYSTDDEV takes whole arrays or values: ARRAYSTDDEV(name[*], ...)."
    item 70 "PREVIOUS takes the name of one variable, and may take a value for the first run: PREVIOUS(name, initial)."
end

# The names of the 70 built-in functions, as equations write them. Item = built-in number + 1;
# the order is fixed: it is the order of the function table.
resource 'STR#' 14100 "Built-in function names"
    item 1 "SUM"               # 0
    item 2 "MAX"               # 1
    item 3 "MIN"               # 2
    item 4 "MEAN"              # 3
    item 5 "ABS"               # 4
    item 6 "ARCTAN"            # 5
    item 7 "COS"               # 6
    item 8 "EXP"               # 7
    item 9 "INT"               # 8
    item 10 "LOG10"             # 9
    item 11 "LN"                # 10
    item 12 "PI"                # 11
    item 13 "ROUND"             # 12
    item 14 "SIN"               # 13
    item 15 "SQRT"              # 14
    item 16 "TAN"               # 15
    item 17 "STEP"              # 16
    item 18 "PULSE"             # 17
    item 19 "RAMP"              # 18
    item 20 "DERIVN"            # 19
    item 21 "STARTTIME"         # 20
    item 22 "STOPTIME"          # 21
    item 23 "DT"                # 22
    item 24 "TIME"              # 23
    item 25 "DELAY"             # 24
    item 26 "PERCENT"           # 25
    item 27 "GREATER"           # 26
    item 28 "SOUND"             # 27
    item 29 "UNIFORM"           # 28
    item 30 "NORMAL"            # 29
    item 31 "SMOOTH"            # 30
    item 32 "SMOOTH3"           # 31
    item 33 "SMOOTHN"           # 32
    item 34 "INIT"              # 33
    item 35 "FORECAST"          # 34
    item 36 "TREND"             # 35
    item 37 "NPV"               # 36
    item 38 "PV"                # 37
    item 39 "FV"                # 38
    item 40 "PMT"               # 39
    item 41 "BATCHCOUNT"        # 40
    item 42 "BATCHAMOUNT"       # 41
    item 43 "SINWAVE"           # 42
    item 44 "COSWAVE"           # 43
    item 45 "MOD"               # 44
    item 46 "OVENSTATE"         # 45
    item 47 "EXPRAND"           # 46
    item 48 "POISSON"           # 47
    item 49 "CHANCE"            # 48
    item 50 "STOCKFLOWRATIO"    # 49
    item 51 "SMOOTHPCT"         # 50
    item 52 "TRANSITTIME"       # 51
    item 53 "CAPACITY"          # 52
    item 54 "PAUSE"             # 53
    item 55 "COOKTIME"          # 54
    item 56 "COUNTER"           # 55
    item 57 "BATCHAGE"          # 56
    item 58 "MEANBATCHRATE"     # 57
    item 59 "MEANBATCHAGE"      # 58
    item 60 "BATCHAGESD"        # 59
    item 61 "MINBATCHAGE"       # 60
    item 62 "MAXBATCHAGE"       # 61
    item 63 "BATCHRATE"         # 62
    item 64 "GROWTHPERDT"       # 63
    item 65 "DISCOUNTFRACTION"  # 64
    item 66 "RUNCOUNT"          # 65
    item 67 "ARRAYSUM"          # 66
    item 68 "ARRAYMEAN"         # 67
    item 69 "ARRAYSTDDEV"       # 68
    item 70 "PREVIOUS"          # 69
end

# The six keywords, in the order of the operators they stand for: ? (begins a conditional),
# : (then), # (else), & (and), | (or), ! (not).
resource 'STR#' 14150 "Keywords"
    item 1 "IF"
    item 2 "THEN"
    item 3 "ELSE"
    item 4 "AND"
    item 5 "OR"
    item 6 "NOT"
end

# Texts of the units of measure.
resource 'STR#' 2468 "Units"
    item 1 "no units"
    item 2 "The units agree with the equation."
    item 3 "The variable is not defined yet, so its units cannot be checked."
    item 4 "The equation gives the units %s."
    item 5 "The equation gives no units."
    item 6 "The units %s do not agree with the units the equation gives, %s."
    item 7 "The units inside the equation do not agree with each other."
    item 8 "Units"
    item 9 "The units of this variable are not checked against its equation."
    item 10 "The flow's units (%s) do not match its stocks' units (%s) per time unit."
    item 11 "A unit of this name already exists."
    item 12 "This name is already used by the definition of another unit."
    item 13 "Define these fields as a new unit?"
    item 14 "Couldn't delete the unit \"%s\" because it is in use in the model."
    item 20 "The unit \"%s\" is defined through itself, so it is not added to the known units."
    item 21 "The unit \"%s\" expands into too many factors or definitions, so it is not added to the known units."
end

# Sensitivity texts and the labels of parameters that runs may vary.
resource 'STR#' 2010 "Sensitivity and equation listing"
    # The equation listing's words
    item 3 "Initial values, in the order they are computed:"
    item 4 "Equations, in the order they run each step:"
    item 6 "GRAPH("
    item 7 "DOCUMENT: "
    item 8 "INIT "
    item 9 " = OVEN OUTFLOW"
    item 10 " = CONVEYOR OUTFLOW"
    item 11 " = QUEUE OUTFLOW"
    item 12 " = QUEUE OUTFLOW INTO AN OVEN"
    item 13 "Inflows:"
    item 14 "Outflows:"
    item 15 "Flow without stocks:"
    item 16 "Not in a sector"
    item 20 "Start value"
    item 21 "End value"
    item 22 "Lowest"
    item 23 "Mean"
    item 24 "Highest"
    item 25 "Deviation"
    item 27 "Some variables of the sensitivity runs no longer exist or changed. Remove them from the runs?"
    item 28 "This variable's equation is too long to vary (more than 1000 characters)."
    item 29 "Not every run has a value for %s. Set a value for each run."
    item 30 "A variable of the sensitivity runs was deleted; the sensitivity settings are cleared."
    item 31 "The number of runs must be a whole number."
    item 32 "The number of runs must be from 2 to 1000."
    item 35 "Select a variable in the list of chosen variables first."
    item 36 "%s already has values for its runs. Replace them?"
    item 37 "Enter a number."
    item 38 "Every run already has a value. Select a run in the list to change it."
    item 39 "The lowest value must not be above the highest."
    item 40 "The seed must be a number."
    item 41 "Sensitivity Summary"
    item 46 "Summary page %d"
    item 47 "Values of the runs"
    item 48 "Run"
    item 49 "Choose how the runs vary %s, or remove it from the list."
    item 53 "The start value must be a number."
    item 54 "The end value must be a number."
    item 55 "The lowest value must be a number."
    item 56 "The mean must be a number."
    item 57 "The highest value must be a number."
    item 58 "The deviation must be a number not below 0."
    item 59 "There is not enough memory for the summary page."
    item 42 " COOK TIME = "
    item 43 " LEAK FRACTION = "
    item 44 " CAPACITY = "
    item 60 "Inflows:"
    item 61 "Outflows:"
    item 62 "Flow without stocks:"
    item 63 " TRANSIT TIME = "
    item 64 " FILL TIME = "
    item 65 " = LEAKAGE OUTFLOW"
    item 66 "  (LEAKS %s)"
    item 68 "Transit time"
    item 69 "Inflow limit"
    item 70 "Fill time"
    item 72 "Capacity"
    item 73 "Fraction of the outflow"
    item 74 "Conversion value"
    item 75 " = CONVERTED "
    item 76 " TIMES "
    item 77 " BEFORE CONVERSION"
    item 78 "  (IN "
    item 79 "  FROM: "
    item 80 "  TO: "
    item 81 " INFLOW LIMIT = "
    item 82 "Cook time"
    item 83 "(t) = "
    item 84 "(t - dt)"
    item 85 ") * dt"
    item 86 "NONE"
    item 87 "  FIRST LINK: %s"
    item 88 "  SECOND LINK: %s"
    item 89 "{an initial value per element}"
    item 90 "Sensitivity"
end
