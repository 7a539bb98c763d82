/*
 * Exercises the subscript sets, the lists that hold them, and the subscript tuples whose
 * dimensions each pair a set with a value. The helpers `numbered`, `labelled` and `tuple` build
 * the operands, and the list `sets` serves the tests on whole lists. In a tuple, a value of 0 or
 * more picks an element by its zero-based index, -1 stands for the set name and -2 matches any set
 * in the loose comparisons. Tests that build tuples dispose of them before they end.
 */
#include "array_fixture.h"
#include "toolbox/text.h"

#include <vector>

namespace {

// An element's index is its number less the low bound: with 3 to 5, "4" gives 1. Names outside the
// range, or only partly numeric, give -1.
TEST_F(ArrayTest, NumberedSetNamesAndFindsItsElements)
{
    Sset_Handle s = numbered("Years", 3, 5);
    EXPECT_EQ(sset_element_count(s), 3);
    const char *names[] = {"3", "4", "5"};
    for (SInt32 i = 0; i < 3; ++i) {
        Handle h = sset_element_name(s, i);
        EXPECT_EQ(text_of(h), names[i]);
        DisposeHandle(h); // a numbered set's names belong to the caller
    }
    // Index 3 equals the count, so it is one past the end. The answer is null and leaves nothing
    // to dispose of.
    EXPECT_EQ(sset_element_name(s, 3), nullptr);
    struct Case { const char *name; SInt32 index; };
    const Case cases[] = {{"4", 1}, {"3", 0}, {"5", 2}, {"2", -1}, {"6", -1}, {"4a", -1}, {"-4", -1}, {"", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(sset_element_index(s, c.name), c.index) << c.name;
    // The range is now 0 to 5, so 0 is inside it. With the low bound at 3, the same empty name
    // gave -1 in the cases above.
    set_sset_low(s, 0);
    EXPECT_EQ(sset_element_index(s, ""), 0); // an empty name counts as 0
}

// Low 10 and high 40 would make 31 elements in a numbered set; here the single label decides the
// count.
TEST_F(ArrayTest, LabelledSetCountsLabelsWhateverLowAndHigh)
{
    Sset_Handle s = labelled("Region", {"north"});
    set_sset_low(s, 10);
    set_sset_high(s, 40);
    EXPECT_EQ(sset_element_count(s), 1);
    EXPECT_EQ(sset_element_index(s, "north"), 0);
    EXPECT_EQ(sset_element_index(s, "North"), -1); // case-sensitive
    // A refused duplicate stays with the caller, which therefore disposes of it. The accepted
    // label below is left to the set.
    Handle dup = new_text_handle("north");
    EXPECT_FALSE(insert_sset_label(s, 0, dup));
    DisposeHandle(dup);
    EXPECT_EQ(sset_element_count(s), 1);
    Handle south = new_text_handle("south");
    EXPECT_TRUE(insert_sset_label(s, 0, south));
    EXPECT_EQ(sset_element_index(s, "south"), 0);
    EXPECT_EQ(sset_element_index(s, "north"), 1);
}

// Null arguments give -1 for an index and 0 for a count. Two null lists count as the same and as
// contained in each other.
TEST_F(ArrayTest, NullSetsAnswerNeutralValues)
{
    EXPECT_EQ(sset_first_index(nullptr), -1);
    EXPECT_EQ(sset_last_index(nullptr), -1);
    EXPECT_EQ(sset_element_index(nullptr, "1"), -1);
    EXPECT_EQ(sset_element_count(nullptr), 0);
    EXPECT_EQ(dimension_count(nullptr), 0);
    EXPECT_EQ(subscript_dimension_set(nullptr, 0), nullptr);
    EXPECT_TRUE(same_subscript_sets(nullptr, nullptr));
    EXPECT_TRUE(subscript_sets_contained(nullptr, nullptr));
}

// Two elements by three make six tuples, so the sixth step turns both dimensions back to 0.
TEST_F(ArrayTest, OdometerStepsLastDimensionFastest)
{
    Sset_Handle a = numbered("A", 1, 2);
    Sset_Handle b = numbered("B", 1, 3);
    Subscript_List t = tuple({{a, 0}, {b, 0}});
    std::vector<std::pair<SInt32, SInt32>> seen;
    SInt32 wraps = 0;
    // Each tuple is recorded before the step, so the starting one is included. `wraps` keeps the
    // result of the last call only, where 2 means both dimensions wrapped.
    for (int k = 0; k < 6; ++k) {
        seen.push_back({subscript_value(t, 0), subscript_value(t, 1)});
        wraps = next_subscript_tuple(t);
    }
    const std::vector<std::pair<SInt32, SInt32>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(wraps, 2);
    EXPECT_EQ(subscript_value(t, 0), 0);
    EXPECT_EQ(subscript_value(t, 1), 0);
    dispose_subscript_list(t);
}

TEST_F(ArrayTest, FormatsSetNames)
{
    Sset_Handle a = numbered("A", 1, 2);
    Sset_Handle b = numbered("B", 1, 3);
    char text[64];
    Subscript_List two = tuple({{a, 0}, {b, 0}});
    Subscript_List one = tuple({{a, 0}});
    format_subscript_list(text, sizeof text, two, 0);
    EXPECT_STREQ(text, "[A,B]");
    format_subscript_list(text, sizeof text, one, 0);
    EXPECT_STREQ(text, "[A]");
    // Four bytes hold three characters and the terminating zero, so "[A,B]" is cut after the
    // comma.
    char small[4];
    format_subscript_list(small, sizeof small, two, 0); // bounded
    EXPECT_STREQ(small, "[A,");
    dispose_subscript_list(two);
    dispose_subscript_list(one);
}

// A set-name dimension in the reference must find its set in the other list: (B) has no A and
// fails both ways. The loose form also accepts (B,A) for a reference of A alone, which the strict
// form refuses.
TEST_F(ArrayTest, StrictAndLooseFits)
{
    Sset_Handle a = numbered("A", 1, 5);
    Sset_Handle b = numbered("B", 1, 5);
    Subscript_List ref = tuple({{a, -1}, {b, 3}});
    Subscript_List on_a = tuple({{a, 0}});
    Subscript_List on_b = tuple({{b, 0}});
    Subscript_List set_a = tuple({{a, -1}});
    Subscript_List b_then_a = tuple({{b, 0}, {a, 0}});
    EXPECT_TRUE(subscript_lists_fit(ref, on_a));
    EXPECT_FALSE(subscript_lists_fit(ref, on_b));
    EXPECT_TRUE(subscript_lists_fit_h(set_a, b_then_a));
    EXPECT_FALSE(subscript_lists_fit(set_a, b_then_a));
    EXPECT_FALSE(subscript_lists_fit_h(set_a, on_b));
    for (Subscript_List l : {ref, on_a, on_b, set_a, b_then_a})
        dispose_subscript_list(l);
}

// A dimension given as a set name takes the target's value for that set, here 4 for A. A dimension
// with an element keeps its own, so B stays 2 although the target has 0.
TEST_F(ArrayTest, MapsSetNameDimensionsOntoTheTarget)
{
    Sset_Handle a = numbered("A", 1, 5);
    Sset_Handle b = numbered("B", 1, 5);
    Subscript_List source = tuple({{a, -1}, {b, 2}});
    Subscript_List target = tuple({{a, 4}, {b, 0}});
    Subscript_List mapped = map_subscript_tuple(target, source);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(subscript_value(mapped, 0), 4);
    EXPECT_EQ(subscript_value(mapped, 1), 2);
    Subscript_List on_b = tuple({{b, 1}});
    EXPECT_EQ(map_subscript_tuple(on_b, source), nullptr); // A's set name has no place in (B)
    for (Subscript_List l : {source, target, mapped, on_b})
        dispose_subscript_list(l);
}

// Containment ignores the order of dimensions, while `same_subscript_sets` does not: (A,B) and
// (B,A) pass the first and fail the second. A value of -2 does not count as a wildcard.
TEST_F(ArrayTest, WildcardAndContainment)
{
    Sset_Handle a = numbered("A", 1, 5);
    Sset_Handle b = numbered("B", 1, 5);
    Sset_Handle c = numbered("C", 1, 5);
    Subscript_List ab = tuple({{a, 0}, {b, 0}});
    Subscript_List set_name = tuple({{a, -1}});
    Subscript_List star_c = tuple({{a, 1}, {c, -2}});
    Subscript_List ba = tuple({{b, 0}, {a, 0}});
    EXPECT_TRUE(subscript_has_wildcard(set_name)); // a set-name dimension stands for every element
    EXPECT_FALSE(subscript_has_wildcard(star_c));
    EXPECT_FALSE(subscript_has_wildcard(ab));
    EXPECT_TRUE(subscript_sets_contained(ab, ba));
    EXPECT_FALSE(subscript_sets_contained(ab, star_c));
    EXPECT_TRUE(subscript_sets_contained_h(ab, star_c)); // -2 matches any set
    EXPECT_TRUE(subscript_sets_contained(ab, nullptr));
    EXPECT_FALSE(same_subscript_sets(ab, ba));
    EXPECT_FALSE(same_subscript_sets(ab, nullptr));
    for (Subscript_List l : {ab, set_name, star_c, ba})
        dispose_subscript_list(l);
}

// A new set starts out protected, so disposing of the list leaves it alive. The test then lifts
// the protection before it disposes of the set itself.
TEST_F(ArrayTest, ProtectedSetSurvivesItsList)
{
    Sset_List_Handle list = new_sset_list();
    Sset_Handle shared = new_sset(); // protected
    set_sset_name(shared, new_text_handle("Shared"));
    append_sset(list, shared);
    dispose_sset_list(list);
    EXPECT_EQ(text_of(sset_name(shared)), "Shared");
    unprotect_sset(shared);
    dispose_sset(shared);
}

// The copy holds new sets, so its current set is compared by position and elements, not by handle.
// The copied sets are unprotected.
TEST_F(ArrayTest, ClonedListKeepsPositionsAndCurrent)
{
    labelled("Region", {"north", "south"});
    Sset_Handle years = numbered("Years", 1990, 1999);
    set_current_sset_at(sets, sset_position(sets, years));
    Sset_List_Handle copy = clone_sset_list(sets);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(sset_list_count(copy), 2);
    Sset_Handle copied = current_sset(copy);
    ASSERT_NE(copied, years);
    EXPECT_EQ(sset_position(copy, copied), sset_position(sets, years));
    EXPECT_TRUE(same_sset_elements(copied, years));
    EXPECT_EQ(sset_protected(copied), 0);
    EXPECT_EQ(find_sset_with_element(copy, "south"), sset_at_index(copy, 0));
    dispose_sset_list(copy);
}

// The default name comes from a pattern that receives the set's number. One set exists already, so
// the added one becomes "Set 2", with the single element "1".
TEST_F(ArrayTest, DefaultSetTakesItsNameFromTheStringList)
{
    set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) {
        if (list == 1000 && item == 68)
            string_to_pstring("Set %d", out);
        else
            stand_in_strings(out, list, item);
    });
    labelled("Region", {"north"});
    ASSERT_TRUE(add_default_sset(sets));
    Sset_Handle s = current_sset(sets);
    EXPECT_EQ(text_of(sset_name(s)), "Set 2");
    EXPECT_EQ(sset_element_count(s), 1);
    EXPECT_EQ(sset_element_index(s, "1"), 0);
}

} // namespace
