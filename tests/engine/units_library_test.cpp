// Unit records, the registry, definitions from strings, resources and the settings file.
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "store/model/services.h"
#include "store/services/shell_recorder.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Joins one side's factors in stored order. A power shows as repetition, so s^2 below the line
// reads "s,s".
std::string factors_of(Unit_Handle u, bool den)
{
    std::string out;
    for (SInt32 i = 0; i < unit_factor_count(u, den); ++i)
        out += (i ? "," : "") + unit_factor(u, den, i);
    return out;
}

// Hands the strings over one at a time and answers false once they run out. They come as name,
// alias, factors above the line, then optionally %DEN% with those below and %ALIAS% with further
// names, and finally %END%. The alias may be empty but keeps its place.
Unit_Handle define(std::vector<std::string> strings)
{
    std::size_t at = 0;
    return parse_unit_definition([&](std::string &out) {
        if (at >= strings.size())
            return false;
        out = strings[at++];
        return true;
    });
}

// Builds the layout of a unit resource: a two-byte count, high byte first, then strings each led
// by a length byte. {"day"} with count 1 gives 0, 1, 3, d, a, y. The count is passed separately so
// that it can disagree with the strings; each string must fit in 255 bytes.
std::vector<UInt8> resource_bytes(const std::vector<std::string> &strings, int count)
{
    std::vector<UInt8> out{UInt8(count >> 8), UInt8(count)};
    for (const std::string &s : strings) {
        out.push_back(UInt8(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// The registry outlives a test, so it is emptied before and after. Registered units need no
// freeing in the tests; a record the registry turned away does.
class UnitsLibrary : public ::testing::Test {
protected:
    void SetUp() override { dispose_unit_library(); } // none an earlier test left loaded
    void TearDown() override { dispose_unit_library(); }
};

TEST_F(UnitsLibrary, DefinitionGivesSortedLowerCaseFactors)
{
    Unit_Handle n = define({"Newton", "", "kg", "m", "%DEN%", "s", "s", "%END%"});
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(unit_shown_text(n), "Newton");
    EXPECT_EQ(factors_of(n, false), "kg,m");
    EXPECT_EQ(factors_of(n, true), "s,s");
    EXPECT_EQ(find_unit_by_name("NEWTON"), n);

    // Factors are lowered, cut to 31 characters and sorted: the forty Q become 31 q and land
    // between alpha and zeta.
    Unit_Handle w = define({"Wide", "", "Zeta", "Alpha", std::string(40, 'Q'), "%END%"});
    EXPECT_EQ(factors_of(w, false), "alpha," + std::string(31, 'q') + ",zeta");
    // A string that starts with '%' and does not end with one ignores the rest of the definition;
    // one that starts and ends with '%' is an ordinary factor.
    Unit_Handle p = define({"Pct", "", "%x%", "%note", "kg", "%END%", "after"});
    // %x% counts as a factor, while %note ends the reading before kg is reached.
    EXPECT_EQ(factors_of(p, false), "%x%");
}

TEST_F(UnitsLibrary, SameCompositionBecomesSynonym)
{
    Unit_Handle n = define({"Newton", "N", "kg", "m", "%DEN%", "s", "s", "%END%"});
    // The factors are listed in another order than Newton's, but they are stored sorted and so
    // compare equal. The later unit becomes the synonym and loses its alias Fo, while lookup by
    // composition keeps answering the first.
    Unit_Handle f = define({"force", "Fo", "m", "kg", "%DEN%", "s", "s", "%END%"});
    EXPECT_EQ(find_unit_by_name("force"), f);
    EXPECT_TRUE((*f)->unit_flags & kUnitSynonym);
    EXPECT_STREQ(unit_alias_text(f), "");
    EXPECT_EQ(find_unit_by_composition(f), n);
    // Asked with n itself, find_unit answers the other registered record of that composition.
    EXPECT_EQ(find_unit(n), f);
    LIST *list = collect_unit_list();
    // Synonyms are not listed, so the two registered names give one entry.
    EXPECT_EQ(list_count(list), 1);
    list_dispose(list);
    EXPECT_EQ(find_unit_by_shown_text("n"), n);

    // Meter and meter are one name: the second definition is not registered.
    Unit_Handle m1 = define({"Meter", "", "meter", "%END%"});
    Unit_Handle m2 = define({"meter", "", "metre", "%END%"});
    EXPECT_EQ(find_unit_by_name("METER"), m1);
    EXPECT_FALSE(unit_is_registered(m2));
    // m2 was not registered, so disposing of the library would not free it.
    free_unit_record(m2);
}

TEST_F(UnitsLibrary, AliasSectionRegistersLibrarySynonyms)
{
    Unit_Handle s = define({"second", "", "second", "%ALIAS%", "s", "sec", "%END%"});
    Unit_Handle sec = find_unit_by_name("sec");
    ASSERT_NE(sec, nullptr);
    EXPECT_NE(sec, s);
    // The flags are compared as a whole: a name from the alias section is a library synonym and
    // carries no other flag.
    EXPECT_EQ((*sec)->unit_flags, kUnitLibrary | kUnitSynonym);
    EXPECT_EQ(find_unit_by_composition(sec), s);
}

TEST_F(UnitsLibrary, InternSharesOrRefuses)
{
    Unit_Handle kg = define({"kg", "", "kg", "%END%"});
    Unit_Handle same = new_unit_record("KG", "");
    add_unit_factor(same, false, "kg");
    // KG and kg are one name and the factors agree, so the record passed in is gone after this
    // call and same must not be used again.
    EXPECT_EQ(intern_unit(same), kg); // freed, the registered one answered
    Unit_Handle other = new_unit_record("kg", "");
    add_unit_factor(other, false, "gram");
    // The name is taken by a unit with other factors. The record comes back as it is, outside the
    // registry, and does not replace the registered kg.
    EXPECT_EQ(intern_unit(other), other);
    EXPECT_FALSE(unit_is_registered(other));
    free_unit_record(other);
    // Unregistering takes the unit out of both lookups but leaves the record intact, which is why
    // it can still serve as a search key and must then be freed.
    unregister_unit(kg);
    EXPECT_EQ(find_unit_by_name("kg"), nullptr);
    EXPECT_EQ(find_unit_by_composition(kg), nullptr);
    free_unit_record(kg);
}

// Units whose definitions lead back to themselves, through any number of others, or whose normal
// form passes the bound, are refused with a note naming them; the rest is registered.
TEST_F(UnitsLibrary, RegistryRefusesUnitsThatReachThemselves)
{
    ASSERT_GT(InitResources(), 0) << "the notes' texts come from the resource file";
    struct Case {
        std::vector<std::vector<std::string>> definitions; // in order
        const char *refused;                                // the name of the one refused, or null
        int note;                                           // its note, item of list 2468
    };
    // A unit made of its own name alone, like meter, is a base unit and allowed; with any other
    // factor beside it, it would expand for ever. In the fourth case the way leads from x to w, to
    // y and back to x, and only the last definition closes the loop, so only that one is refused.
    std::vector<Case> cases = {
        {{{"x", "", "x", "y", "%END%"}}, "x", kUnitReachesItself},
        {{{"x", "", "x", "%DEN%", "y", "%END%"}}, "x", kUnitReachesItself},
        {{{"a", "", "b", "%END%"}, {"b", "", "a", "%END%"}}, "b", kUnitReachesItself},
        {{{"y", "", "x", "z", "%END%"}, {"w", "", "y", "%END%"}, {"x", "", "w", "%DEN%", "s", "%END%"}},
         "x", kUnitReachesItself},
        {{{"meter", "", "meter", "%END%"}, {"m", "", "meter", "%END%"}, {"", "", "%END%"}}, nullptr, 0},
        {{{"x", "", "x", "y", "%ALIAS%", "xs", "%END%"}}, "x", kUnitReachesItself}, // nor its synonyms
    };
    // A unit that doubles the one before it: the 12th has 4096 factors, the 13th too many.
    Case doubling{{{"d0", "", "d0", "%END%"}}, "d13", kUnitTooLarge};
    // Each definition holds just two factors; what doubles is the normal form, 2 to the power k
    // for dk. The bound therefore has to be applied to the expanded unit and not to the definition
    // as written.
    for (int k = 1; k <= 13; ++k)
        doubling.definitions.push_back(
            {"d" + std::to_string(k), "", "d" + std::to_string(k - 1), "d" + std::to_string(k - 1), "%END%"});
    cases.push_back(doubling);
    for (const Case &c : cases) {
        // A recorder for each case, so that the alert count starts from zero and shows exactly one
        // note for the refused unit.
        Shell_Recorder shell;
        Unit_Handle last = nullptr;
        for (const std::vector<std::string> &d : c.definitions)
            last = define(d);
        // In every case the unit that may be refused is defined last, so last and this name belong
        // together.
        std::string name = c.definitions.back()[0];
        if (!c.refused) {
            EXPECT_TRUE(shell.alerts.empty()) << shell.last_text();
            EXPECT_EQ(find_unit_by_name(name.c_str()), last) << name;
        } else {
            EXPECT_EQ(name, c.refused);
            EXPECT_FALSE(unit_is_registered(last)) << name;
            EXPECT_EQ(find_unit_by_name("xs"), nullptr);
            ASSERT_EQ(shell.alerts.size(), 1u) << name;
            EXPECT_EQ(shell.alerts[0].alert_id, 741);
            Str255 note = {};
            store_string(note, kUnitStringList, SInt16(c.note));
            // The note is a length-prefixed string: its first byte gives the length and the text
            // starts at the second. The unit's name takes the place of %s.
            std::string text(reinterpret_cast<const char *>(note + 1), note[0]);
            text.replace(text.find("%s"), 2, name);
            EXPECT_EQ(shell.alerts[0].text, text);
            free_unit_record(last);
        }
        // The cases use the same names again, x above all, and a unit left registered would change
        // the outcome of the next one.
        dispose_unit_library();
    }
}

// What intern_unit answers belongs to the registry, filed or not: the variables' disposer leaves
// it, and it goes with the document units or at shutdown.
TEST_F(UnitsLibrary, InternedUnitsBelongToTheRegistry)
{
    // Installs the unit code behind svc_dispose_units, which is called below as a variable would
    // call it when it lets go of its unit.
    install_unit_services();
    (*define({"m", "", "meter", "%END%"}))->unit_flags |= kUnitLibrary;
    Unit_Handle own = new_unit_record("m", "");
    add_unit_factor(own, false, "m");
    // The name m is taken by a unit made of meter, so this record cannot be registered, yet the
    // registry still owns it.
    EXPECT_EQ(adopt_document_unit(own), own);
    EXPECT_FALSE(unit_is_registered(own));
    EXPECT_TRUE(unit_is_owned(own));
    // Neither call may free the record. If the first one did, the second would free it again.
    svc_dispose_units(Handle(own)); // two variables shared it
    svc_dispose_units(Handle(own));
    Unit_Handle self = new_unit_record("loop", "");
    add_unit_factor(self, false, "loop");
    add_unit_factor(self, false, "s");
    {
        Shell_Recorder shell;
        // The unit is defined through itself and refused with one note, but it is handed back and
        // owned all the same.
        EXPECT_EQ(adopt_document_unit(self), self);
        EXPECT_EQ(shell.alerts.size(), 1u);
    }
    EXPECT_TRUE(unit_is_owned(self));
    Unit_Handle given_back = new_unit_record("m", "");
    adopt_document_unit(given_back);
    // Giving a unit back ends the registry's ownership, so the test has to free it.
    give_back_document_unit(given_back);
    EXPECT_FALSE(unit_is_owned(given_back));
    free_unit_record(given_back);
    Unit_Handle mine = new_unit_record("private", ""); // never interned: the variable's own
    EXPECT_FALSE(unit_is_owned(mine));
    // No registry owns this record, so here the same call does free it.
    svc_dispose_units(Handle(mine));
    purge_document_units();
    EXPECT_TRUE(find_unit_by_name("m"));
    // The fixture empties only the library, so the services installed at the start are reset here.
    reset_store_services();
}

TEST_F(UnitsLibrary, SettingsValuesReadBack)
{
    struct Case { const char *value; const char *name; const char *alias; const char *num; const char *den; };
    // Strings are separated by ##, so #### holds an empty one: m####m is the name m, no alias and
    // the factor m. A text that runs out early still gives a unit, with the factors read so far.
    const Case cases[] = {
        {"kg##kilogram##kg##%END%", "kg", "kilogram", "kg", ""},
        {"m####m##%END%", "m", "", "m", ""},
        {"speed####km##%DEN%##hour##%END%", "speed", "", "km", "hour"},
        {"trunc##", "trunc", "", "", ""}, // strings run out before %END%
    };
    for (const Case &c : cases) {
        Unit_Handle u = parse_unit_definition_text(c.value);
        ASSERT_NE(u, nullptr) << c.value;
        EXPECT_STREQ(unit_display_text(u), c.name);
        EXPECT_STREQ(unit_alias_text(u), c.alias);
        EXPECT_EQ(factors_of(u, false), c.num);
        EXPECT_EQ(factors_of(u, true), c.den);
        EXPECT_TRUE(unit_is_user_defined(u));
    }
    EXPECT_EQ(unit_definition_text(find_unit_by_name("speed")), "speed####km##%DEN%##hour##%END%");
}

TEST_F(UnitsLibrary, SettingsSectionRoundTrips)
{
    define({"gram", "", "gram", "%END%"}); // a library-style unit, not written
    Unit_Handle a = parse_unit_definition_text("widget##wd##widget##%END%");
    Unit_Handle b = parse_unit_definition_text("rate####widget##%DEN%##day##day##%END%");
    // It has the same factors as rate and becomes its synonym. It is therefore written in rate's
    // %ALIAS% section and gets no key of its own.
    Unit_Handle syn = parse_unit_definition_text("wrate####widget##%DEN%##day##day##%END%");
    ASSERT_TRUE(a && b && syn);
    std::map<std::string, std::string> section;
    write_unit_prefs([&](const char *key, const char *value) { section[key] = value; });
    // Two units and one empty value after the last make three keys. The gram does not appear,
    // because it was not read as a user's unit.
    ASSERT_EQ(section.size(), 3u);
    EXPECT_EQ(section["units0"], "rate####widget##%DEN%##day##day##%ALIAS%##wrate##%END%");
    EXPECT_EQ(section["units1"], "widget##wd##widget##%END%");
    EXPECT_EQ(section["units2"], "");

    // With the library emptied, whatever is found below can only come from the saved texts.
    dispose_unit_library();
    read_unit_prefs([&](const char *key, char *value, Size size) {
        // The key is looked up with count first, because section[key] would add a missing key and
        // spoil the comparison of the two maps at the end.
        std::string v = section.count(key) ? section[key] : "";
        // One byte is kept for the closing zero, and the length returned does not count it.
        Size n = std::min<Size>(Size(v.size()), size - 1);
        std::memcpy(value, v.data(), std::size_t(n));
        value[n] = 0;
        return n;
    });
    Unit_Handle rate = find_unit_by_name("rate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(factors_of(rate, true), "day,day");
    EXPECT_TRUE(find_unit_by_name("wrate"));
    EXPECT_STREQ(unit_shown_text(find_unit_by_name("widget")), "wd");
    std::map<std::string, std::string> again;
    write_unit_prefs([&](const char *key, const char *value) { again[key] = value; });
    EXPECT_EQ(again, section);
}

TEST_F(UnitsLibrary, SettingsReaderLengthIsBounded)
{
    // A reader that claims more than the buffer holds is cut to the buffer.
    int calls = 0;
    read_unit_prefs([&](const char *, char *value, Size size) {
        // Only the first key has a value; the later ones report length zero.
        if (calls++)
            return Size(0);
        // The whole buffer is filled, without a closing zero, and the length claimed is larger
        // still. The value has to be cut to one byte less than the buffer, and as it holds no ##
        // all of it becomes the name.
        std::memset(value, 'x', std::size_t(size));
        return size + 100;
    });
    Unit_Handle u = find_unit_by_name(std::string(kUnitPrefsValueSize - 1, 'x').c_str());
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(unit_is_user_defined(u));
    // A value that defines a unit through itself gives no unit.
    Shell_Recorder shell;
    // rate is defined as rate per day, so it is refused with one note. The answer is null, which
    // leaves the test nothing to free.
    EXPECT_EQ(parse_unit_definition_text("rate####rate##%DEN%##day##%END%"), nullptr);
    EXPECT_EQ(find_unit_by_name("rate"), nullptr);
    EXPECT_EQ(shell.alerts.size(), 1u);
}

TEST_F(UnitsLibrary, ResourceDataIsBoundedByItsSize)
{
    std::vector<std::string> strings{"day", "", "day", "%END%", "week", "", "week", "%END%"};
    std::vector<SInt16> ids;
    std::vector<UInt8> bytes = resource_bytes(strings, 8);
    // The callback runs once for each unit defined, not for each string: eight strings make two
    // units.
    read_unit_resource_data(bytes.data(), Size(bytes.size()), 5, [&](SInt16 id, Unit_Handle) { ids.push_back(id); });
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE((*find_unit_by_name("week"))->unit_flags & kUnitLibrary);
    // A count above the strings present, and a length byte past the end, stop the reading.
    std::vector<UInt8> cut = resource_bytes({"year", "", "year", "%END%", "decade"}, 300);
    // Takes away the last three letters of decade but leaves its length byte at 6. Only "dec"
    // remains where six bytes are promised, so the string is dropped and not read short.
    cut.erase(cut.end() - 3, cut.end());
    read_unit_resource_data(cut.data(), Size(cut.size()), 6, {});
    EXPECT_TRUE(find_unit_by_name("year"));
    EXPECT_FALSE(find_unit_by_name("dec"));
    // A repeated name still gives its menu item, the registered unit.
    std::vector<UInt8> again = resource_bytes({"day", "", "other", "%END%"}, 4);
    Unit_Handle item = nullptr;
    // day is already registered, so the new definition with the factor other is thrown away and
    // the callback gets the existing unit.
    read_unit_resource_data(again.data(), Size(again.size()), 7, [&](SInt16, Unit_Handle u) { item = u; });
    EXPECT_EQ(item, find_unit_by_name("day"));
    EXPECT_EQ(factors_of(item, false), "day");
}

TEST_F(UnitsLibrary, PurgeRemovesDocumentUnitsOnly)
{
    define({"kilogram", "", "kilogram", "%ALIAS%", "kg", "%END%"});
    (*find_unit_by_name("kilogram"))->unit_flags |= kUnitLibrary;
    Unit_Handle user = parse_unit_definition_text("gadget####gadget##%END%");
    // Each unit is made of its own name, so all forty are distinct base units and registered under
    // the document mark.
    for (int i = 0; i < 40; ++i) {
        std::string name = "widget" + std::to_string(i);
        Unit_Handle doc = new_unit_record(name.c_str(), "");
        add_unit_factor(doc, false, name.c_str());
        set_unit_document_mark(doc);
        intern_unit(doc);
    }
    (*user)->unit_flags |= kUnitDocument;
    // The purge deletes units that belong to the document alone. A unit the user defined stays
    // registered, at the same address, and only loses its document mark.
    purge_document_units();
    EXPECT_EQ(find_unit_by_name("widget7"), nullptr);
    EXPECT_EQ(find_unit_by_name("widget39"), nullptr);
    EXPECT_EQ(find_unit_by_name("gadget"), user);
    EXPECT_FALSE((*user)->unit_flags & kUnitDocument);
    EXPECT_TRUE(find_unit_by_name("kg"));
    LIST *list = collect_unit_list();
    // The two are kilogram and gadget; kg is still registered but, as a synonym, not listed.
    EXPECT_EQ(list_count(list), 2);
    list_dispose(list);
}

TEST_F(UnitsLibrary, LibraryFromTheResourceFile)
{
    SInt16 file = InitResources();
    ASSERT_GT(file, 0) << "VAVIDED.RSR beside the test program";
    // Counts the callbacks for each id, so its size is the number of different ids and not the
    // number of units.
    std::map<SInt16, int> items;
    Shell_Recorder shell;
    load_unit_library(file, [&](SInt16 id, Unit_Handle) { ++items[id]; });
    EXPECT_TRUE(shell.alerts.empty()) << shell.last_text(); // no library unit is refused
    EXPECT_EQ(items.size(), 5u);
    // Loading the library also makes the unit stack; this fixture does not create one itself.
    ASSERT_NE(unit_stack(), nullptr);
    for (const char *name : {"second", "day", "year", "kg", "meter", "dollar", "person", "people"})
        EXPECT_TRUE(find_unit_by_name(name)) << name;
    // people is a synonym in the library, so looking up its composition leads to person.
    EXPECT_EQ(find_unit_by_composition(find_unit_by_name("people")), find_unit_by_name("person"));
    EXPECT_TRUE((*find_unit_by_name("dollar"))->unit_flags & kUnitLibrary);
}

} // namespace
