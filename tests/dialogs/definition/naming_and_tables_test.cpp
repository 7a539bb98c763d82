// Names that follow links, the name rule, display names with element suffixes, default tables
// of graphical functions and equations sent by links.
#include "tests/dialogs/definition_fixture.h"

#include "diagram/editing/entity_names.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/graphical/gf_table.h"
#include "store/model/subscripts.h"

#include <cstring>

namespace {

using EntityNaming = DefinitionTest;
using GraphTables = DefinitionTest;
using LinkedEquations = DefinitionTest;

TEST_F(EntityNaming, DerivedNamesTakeAPrimeThenANumber)
{
    SInt16 x = var('c', "x"), flow = var('f', "flow");
    wire(x, flow);
    // The flow is named after the input it reads, so its equation must be compiled before the
    // naming. x gives x', which is taken, so 2 is added; the second flow finds both names taken
    // and gets 3.
    ASSERT_EQ(compile_equation("x", flow, nullptr, -1), 1);
    SInt16 taken = var('c', "x'");
    name_flow_after_input(flow);
    EXPECT_EQ(entity_name(flow), "x'_2");
    SInt16 other = var('f', "other");
    wire(x, other);
    ASSERT_EQ(compile_equation("x", other, nullptr, -1), 1);
    name_flow_after_input(other);
    EXPECT_EQ(entity_name(other), "x'_3");
    (void)taken;
    // A taken name that ends in _7 goes on from 8 on the cut base.
    var('c', "rate_7");
    // The number is split off before counting: rate_7 becomes rate and 7, and the next try is 8,
    // not rate_7_2. A free name comes back unchanged.
    EXPECT_EQ(unique_derived_name("rate_7", kNoIndex), "rate_8");
    EXPECT_EQ(unique_derived_name("fresh", kNoIndex), "fresh");
    // A long name is cut so that its number fits the name limit.
    std::string long_name(70, 'a');
    var('c', long_name.c_str());
    std::string derived = unique_derived_name(long_name, kNoIndex);
    // The 70 letters are cut to 68, which with the two characters of _2 makes 70 again.
    std::string expected(68, 'a');
    expected += "_2";
    EXPECT_EQ(derived, expected);
}

TEST_F(EntityNaming, StaleInputsAreRenamedOrDetached)
{
    SInt16 flow = var('f', "flow"), a = var('c', "a"), b = var('c', "b"), c = var('c', "c");
    SInt16 wa = wire(a, flow);
    wire(b, flow);
    wire(c, flow);
    // Defining the flow collects a, b and c into its input list. The list keeps an entry when its
    // connector goes later, and that is what makes the entry stale.
    ASSERT_EQ(define(flow, "a + b + c"), 1);
    EXPECT_EQ(first_input_of(flow), a);
    EXPECT_FALSE(not_an_input_of(flow, b));
    // Two connectors go: their variables are no longer collected inputs.
    auto unhook = [&](SInt16 connector) {
        svc_dispose_diagram_object(connector);
        for (SInt16 o : {object_of(a), object_of(b), object_of(c), object_of(flow)}) {
            diagram_struct &r = rec(o);
            SInt16 *items = reinterpret_cast<SInt16 *>(*r.attachments);
            for (SInt16 i = 0; i < r.attach_count; ++i)
                if (items[i] == connector) {
                    // Closes the gap by moving the entries behind position i: with three entries
                    // and i = 0, two move. The loop then stops, because the positions and the
                    // count have changed.
                    std::memmove(items + i, items + i + 1, size_t(r.attach_count - i - 1) * sizeof(SInt16));
                    --r.attach_count;
                    break;
                }
        }
    };
    unhook(wa);
    // Only a is stale at this point. It gets a name derived from the flow, with a prime, and stays
    // in the list.
    rename_stale_inputs(flow);
    EXPECT_EQ(entity_name(a), "flow'");
    // Detaching: every stale entry leaves the list and gets a default name; the others stay.
    SInt16 wb = kNoIndex;
    // b has a single connector, the one to the flow, so whichever attachment is read last is the
    // one wanted.
    for (SInt16 i = 0; i < rec(object_of(b)).attach_count; ++i)
        wb = reinterpret_cast<SInt16 *>(*rec(object_of(b)).attachments)[i];
    unhook(wb);
    detach_stale_inputs(flow);
    Entity_Handle f = entity_at(flow);
    // a was only renamed before; now a and b both leave the list, and c, still connected, remains.
    EXPECT_EQ(list_of((*f)->inputs, (*f)->input_count), std::vector<SInt16>{c});
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the default name open.
    EXPECT_EQ(entity_name(a).rfind("Noname", 0), 0u) << entity_name(a);
    EXPECT_EQ(entity_name(b).rfind("Noname", 0), 0u) << entity_name(b);
    EXPECT_NE(entity_name(a), entity_name(b));
    EXPECT_EQ(entity_name(c), "c");
}

TEST_F(EntityNaming, DisplayNamesShowTheirElements)
{
    // The line break in the name is shown as an underscore, while the ordinary space stays a
    // space.
    SInt16 e = var('c', "Sales\rby region");
    Subscript_List list = new_subscript_list(model, 3);
    const char *names[] = {"Region", "Product", "Year"};
    for (const char *n : names) {
        Sset_Handle set = new_sset();
        unprotect_sset(set);
        set_sset_name(set, new_text_handle(n));
        append_sset(Sset_List_Handle(model_sset_list(model)), set);
        append_subscript_dimension(list, set);
    }
    char out[256];
    // The second argument chooses the suffix: 0 gives none, 1 lists the set names and 2 writes a
    // star for each dimension. With 2 a list of three dimensions gets no suffix, though with 1 all
    // three names are written.
    entity_display_name_with_elements(e, 0, list, -1, out);
    EXPECT_STREQ(out, "Sales_by region");
    entity_display_name_with_elements(e, 1, list, -1, out);
    EXPECT_STREQ(out, "Sales_by region[Region,Product,Year]");
    entity_display_name_with_elements(e, 2, list, -1, out);
    EXPECT_STREQ(out, "Sales_by region") << "three dimensions take no suffix";
    // Built from the first two sets of the first list, which is therefore disposed of only at the
    // end.
    Subscript_List two = new_subscript_list(model, 2);
    append_subscript_dimension(two, subscript_dimension_set(list, 0));
    append_subscript_dimension(two, subscript_dimension_set(list, 1));
    entity_display_name_with_elements(e, 2, two, -1, out);
    EXPECT_STREQ(out, "Sales_by region[*,*]");
    dispose_subscript_list(list);
    dispose_subscript_list(two);
}

TEST_F(EntityNaming, TheNameRuleNormalisesAndRefuses)
{
    var('c', "taken");
    SInt16 self = var('c', "Self");
    // The text is normalised even when it is refused: three blanks come back as an empty string.
    // Inner blanks become underscores, but an inner line break stays. Names compare without regard
    // to case, and the entity passed in does not clash with itself: "self" is accepted for Self.
    struct Case { const char *typed; SInt16 entity; bool accepted; const char *normalised; } cases[] = {
        {"  new name  ", kNoIndex, true, "new_name"}, {"two\rlines\r\r", kNoIndex, true, "two\rlines"},
        {"TAKEN", kNoIndex, false, "TAKEN"},          {"self", self, true, "self"},
        {"9lives", kNoIndex, false, "9lives"},        {"a+b", kNoIndex, false, "a+b"},
        {"", kNoIndex, false, ""},                    {"   ", kNoIndex, false, ""},
        {"SMOOTH", kNoIndex, false, "SMOOTH"},        {"if", kNoIndex, false, "if"},
        {"$cash", kNoIndex, true, "$cash"},
    };
    for (const Case &c : cases) {
        // Validation writes into its argument, so each case gets a writable copy.
        char text[128];
        std::strcpy(text, c.typed);
        EXPECT_EQ(validate_entity_name(text, c.entity), c.accepted) << '"' << c.typed << '"';
        EXPECT_STREQ(text, c.normalised);
    }
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    insert_sset_label(set, 0, new_text_handle("north"));
    append_sset(Sset_List_Handle(model_sset_list(model)), set);
    // Separate arrays, because validation may rewrite its text. "region" is refused for the set
    // Region, so set names also compare without regard to case.
    char region[] = "region", north[] = "north", north2[] = "north";
    EXPECT_FALSE(validate_entity_name(region, kNoIndex));
    EXPECT_FALSE(validate_entity_name(north, kNoIndex));
    EXPECT_TRUE(validate_new_entity_name(north2, kNoIndex)) << "a dialog refuses only set names";
}

TEST_F(EntityNaming, RenamingRewritesTheDependents)
{
    SInt16 a = var('c', "a"), b = var('c', "b");
    wire(a, b);
    ASSERT_EQ(define(a, "1"), 1);
    // aa is read as one word and not as a written twice, so the equation fails.
    ASSERT_EQ(define(b, "a * 2 + A {a} + aa"), 0) << "aa names nothing";
    ASSERT_EQ(define(b, "a * 2 + A {a}"), 1);
    // Takes the object index, not the entity index. References to a are rewritten whatever their
    // case, with the line break as an underscore; the a inside the braces is a comment and stays.
    rename_entity(object_of(a), "growth\rrate");
    EXPECT_EQ(entity_name(a), "growth\rrate");
    EXPECT_EQ(equation(b), "growth_rate * 2 + growth_rate {a}");
}

TEST_F(GraphTables, DefaultTablesSpanTheRunWithTime)
{
    // Spans of 10 and 12 get steps of 1, that is 11 and 13 points; 20 gets steps of 2 and has 11
    // points again. A span of 0.5 has only its two ends, and an empty span is widened to one, from
    // 3 to 4.
    struct Case { double start, stop; std::vector<double> inputs; } cases[] = {
        {0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {0, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {0, 20, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {0, 0.5, {0, 0.5}},
        {3, 3, {3, 4}},
    };
    for (const Case &c : cases) {
        current_run_specs()->start_time = c.start;
        current_run_specs()->stop_time = c.stop;
        SInt16 g = var('c', "g");
        ASSERT_TRUE(create_default_gf_table(g, true));
        Entity_Handle e = entity_at(g);
        // Copied out by the point count, since the handle holds bare doubles without a length of
        // their own.
        std::vector<double> x((double *)*(*e)->gf_x, (double *)*(*e)->gf_x + (*e)->gf_point_count);
        EXPECT_EQ(x, c.inputs) << c.start << " to " << c.stop;
        EXPECT_EQ((*e)->gf_y_min, 0);
        EXPECT_EQ((*e)->gf_y_max, 100);
        EXPECT_FALSE(create_default_gf_table(g, true)) << "it has a table already";
    }
    // A stop before the start, or an input that is not time: the plain table.
    current_run_specs()->start_time = 5;
    current_run_specs()->stop_time = 1;
    // The first pass fails on the reversed run, the second on the input that is not time. Either
    // way the table has 11 points and ends at 100.
    for (bool x_is_time : {true, false}) {
        SInt16 g = var('c', "plain");
        ASSERT_TRUE(create_default_gf_table(g, x_is_time));
        Entity_Handle e = entity_at(g);
        ASSERT_EQ((*e)->gf_point_count, 11);
        EXPECT_EQ(((double *)*(*e)->gf_x)[10], 100);
    }
}

TEST_F(GraphTables, AConverterIsRefiledAroundItsTable)
{
    // Static, so that the two lambdas can log their calls in order without a capture.
    static std::vector<std::pair<char, SInt16>> index;
    index.clear();
    settings_services().entity_index_add = [](SInt16 e) { index.push_back({'+', e}); };
    settings_services().entity_index_remove = [](SInt16 e) { index.push_back({'-', e}); };
    SInt16 g = var('c', "g");
    // Creating g may already have filed it; only the calls around the table are of interest.
    index.clear();
    ASSERT_TRUE(create_default_gf_table(g, false));
    dispose_gf_table(g);
    // Creating and disposing each take the converter out of the index first and file it again
    // afterwards, so that it is not filed while its table changes.
    EXPECT_EQ(index, (std::vector<std::pair<char, SInt16>>{{'-', g}, {'+', g}, {'-', g}, {'+', g}}));
    Entity_Handle e = entity_at(g);
    EXPECT_EQ((*e)->gf_point_count, 0);
    EXPECT_EQ((*e)->gf_y_min, 0);
    EXPECT_EQ((*e)->gf_y_max, 0);
}

TEST_F(LinkedEquations, ALinkedTextTakesTheRoadOrWaits)
{
    SInt16 a = var('c', "a"), c = var('c', "c");
    wire(a, c);
    ASSERT_EQ(define(a, "1"), 1);
    // Sends the text as a handle of exactly its length, without a closing zero, and passes the
    // length beside it. The handle is disposed of right after the call, so the receiver must not
    // hold on to it.
    auto send = [&](const std::string &text) {
        Handle h = NewHandle(Size(text.size()));
        std::memcpy(*h, text.data(), text.size());
        set_equation_from_link(c, h, SInt32(text.size()));
        DisposeHandle(h);
    };
    send("a * 3");
    EXPECT_EQ(equation(c), "a * 3");
    EXPECT_EQ(defined(c), 1);
    // A dialog in front takes the text into its field.
    record.dialog_entity = c;
    send("a * 4");
    EXPECT_EQ(record.dialog_text, "a * 4");
    EXPECT_EQ(equation(c), "a * 3");
    record.dialog_entity = kNoIndex;
    // A run waits with a varying variable: the event comes back later.
    run_state().state = kRunRunning;
    // c reads a and is therefore varying. The new text is not stored: one repost is counted and
    // the old equation stays.
    send("a * 5");
    EXPECT_EQ(record.reposts, 1);
    EXPECT_EQ(equation(c), "a * 3");
    run_state().state = kRunStopped;
    // Too long: refused with a message that names the variable, not queued again.
    send(std::string(2001, '1'));
    EXPECT_EQ(record.reposts, 1);
    ASSERT_FALSE(shell.alerts.empty());
    EXPECT_NE(shell.alerts.back().text.find("c"), std::string::npos);
    EXPECT_EQ(equation(c), "a * 3");
}

} // namespace
