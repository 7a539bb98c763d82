// Which variables and parameters a sensitivity set-up offers, and keeping the set-up valid.
#include "engine/sensitivity/sense_values.h"
#include "sensitivity_fixture.h"
#include "store/services/shell_services.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"

#include <limits>
#include <utility>

namespace {

using Rows = std::vector<std::pair<SInt16, char>>; // entity, code ('0' for the equation)

// Splits the allow rows by their unavailable mark while keeping their order, so the tests can
// compare both halves exactly. A row with code 0 stands for the equation and is shown as '0';
// other codes appear as their character.
Rows rows_of(Sense_Setup_Handle setup, bool unavailable)
{
    Rows out;
    for (SInt16 r = 0; r < (*setup)->allow_count; ++r)
        if (bool(sense_allow_unavailable(setup, r)) == unavailable)
            out.emplace_back(sense_allow_entity(setup, r), sense_allow_code(setup, r) ? char(sense_allow_code(setup, r)) : '0');
    return out;
}

// The hooks are captureless lambdas, so what they record lives in globals, and SetUp resets them
// because they carry over from test to test.
SInt16 g_retitled = 0;
int g_cleared = 0, g_hidden = 0, g_changed = 0;
// The answer given by the document_changed hook; a test sets it to false to see validation skip
// its check.
bool g_document_changed = true;

// Replaces the document hooks and the menu retitling with recorders, so a test can count side
// effects as well as read the set-up. The base SetUp has to run first because it builds the model
// and set-up, and the base TearDown removes the document hooks again.
class SenseSetupTest : public SenseTest {
protected:
    void SetUp() override
    {
        SenseTest::SetUp();
        g_retitled = 0;
        g_cleared = g_hidden = g_changed = 0;
        g_document_changed = true;
        shell_extras().retitle_run_menu = [](SInt16 item) { g_retitled = item; };
        Sense_Document_Hooks hooks{};
        hooks.document_changed = [] { return g_document_changed; };
        hooks.mark_document_changed = [] { ++g_changed; };
        hooks.hide_page_window = [] { ++g_hidden; };
        hooks.clear_sense_graphs_and_tables = [](SInt16) { ++g_cleared; };
        set_sense_document_hooks(hooks);
    }
    void TearDown() override
    {
        // The sets go after the model, since array entities built by a test refer to them. The
        // pointer stays null in tests without arrays.
        SenseTest::TearDown();
        if (sets)
            dispose_sset_list(sets);
    }
    Sset_List_Handle sets = nullptr;
};

// Covers the three outcomes an entity can have: an available row, a row marked unavailable, or no
// row at all. The varying 'c' and the plain 'm' flow are in neither expected list, so they must
// give no row.
TEST_F(SenseSetupTest, AllowRowsFollowKindsAndDefinitions)
{
    SInt16 constant = make('c', "constant");
    define(constant, "3");
    SInt16 varying = make('c', "varying");
    define(varying, "TIME");
    SInt16 stock = make('A', "stock");
    define(stock, "TIME");
    // A constant equation is not enough for a flow to be offered: this one has "2" just like the
    // two 'f' flows below, but gets no row.
    SInt16 plain_flow = make('m', "plain");
    define(plain_flow, "2");
    // A constant conversion factor adds the 'J' row beside the equation. The next flow takes its
    // factor from another entity, so it offers the equation alone.
    SInt16 factor_flow = make('f', "factored");
    define(factor_flow, "2");
    (*entity_at(factor_flow))->conversion_mode = kConversionConstant;
    SInt16 indexed_flow = make('f', "indexed");
    define(indexed_flow, "2");
    (*entity_at(indexed_flow))->conversion_mode = kConversionEntity;
    // The oven is never defined, which makes its equation row unavailable but leaves its three
    // parameter rows available.
    SInt16 oven = make('z', "oven");

    ASSERT_TRUE(build_sense_allow_rows(setup));
    EXPECT_EQ(rows_of(setup, false), (Rows{{constant, '0'},
                                           {factor_flow, '0'},
                                           {factor_flow, 'J'},
                                           {indexed_flow, '0'},
                                           {oven, 'R'},
                                           {oven, 'H'},
                                           {oven, 'F'}}));
    // An undefined oven and a varying 'A' still show their equation rows, unavailable.
    EXPECT_EQ(rows_of(setup, true), (Rows{{stock, '0'}, {oven, '0'}}));
    (void)varying;
    (void)plain_flow;
}

TEST_F(SenseSetupTest, ConveyorParametersDependOnItsFlows)
{
    SInt16 belt = make('l', "belt");
    SInt16 out = make('m', "leaving");
    SInt16 leak = make('k', "leak");
    pipe(belt, out, -1);
    pipe(belt, leak, -1);
    // The constant outflow is what lets the belt offer 'D'; redefining it through a varying rate
    // further down takes that row away. The belt and the leak stay undefined, hence their
    // unavailable equation rows.
    define(out, "4");
    (*entity_at(out))->conversion_mode = kConversionNone;
    ASSERT_TRUE(build_sense_allow_rows(setup));
    EXPECT_EQ(rows_of(setup, false), (Rows{{belt, 'D'}, {belt, 'E'}, {belt, 'H'}, {leak, 'I'}}));
    EXPECT_EQ(rows_of(setup, true), (Rows{{belt, '0'}, {leak, '0'}}));

    // A varying primary outflow takes 'D' away; a conveyor fed by another through an 'r' flow
    // offers neither 'E' nor 'H'.
    SInt16 rate = make('c', "rate");
    define(rate, "TIME");
    define(out, "rate", {rate});
    SInt16 feeder = make('l', "feeder");
    SInt16 transfer = make('r', "transfer");
    pipe(feeder, transfer, belt);
    EXPECT_FALSE(sense_code_applies(belt, kSenseTransitTime));
    EXPECT_FALSE(sense_code_applies(belt, kSenseInflowLimit));
    EXPECT_FALSE(sense_code_applies(belt, kSenseCapacity));
    ASSERT_TRUE(build_sense_allow_rows(setup));
    // Only the belt's rows are checked, because the feeder and the flows may have available rows
    // of their own.
    Rows available = rows_of(setup, false);
    for (const auto &row : available)
        EXPECT_NE(row.first, belt) << row.second;
}

// A conveyor at the end of two 'r' flows, each gathering the flows that leave a container: the
// first gathers the outflow of a conveyor, an oven or a plain stock, the second gathers the first.
TEST_F(SenseSetupTest, ConveyorFedThroughAChainOfRFlowsOffersNoInflowLimitOrCapacity)
{
    struct Case {
        UInt8 feeder, outflow;
        bool offered;
    };
    // The cases share one model and reuse the same names, so the entities are told apart by the
    // returned indexes.
    for (const Case &c : {Case{'l', 'm', false}, Case{'z', 'y', false}, Case{'s', 'f', true}}) {
        SInt16 feeder = make(c.feeder, "feeder");
        SInt16 leaving = make(c.outflow, "leaving");
        // The outflow ends at -1, so no pipe joins the feeder to the belt. The only way back from
        // the belt is second, then its linked input first, then leaving, then the feeder.
        pipe(feeder, leaving, -1);
        SInt16 first_box = make('A', "first_box"), second_box = make('A', "second_box");
        SInt16 first = make('r', "first"), second = make('r', "second");
        pipe(first_box, first, -1);
        link_entity_input(first, leaving, true);
        SInt16 belt = make('l', "belt");
        pipe(second_box, second, belt);
        link_entity_input(second, first, true);
        // The answer depends on the kind at the far end of the chain: a conveyor or an oven there
        // withdraws both parameters, while a plain stock leaves them offered. A check of the
        // nearest 'r' flow alone could not tell the cases apart.
        EXPECT_EQ(sense_code_applies(belt, kSenseInflowLimit), c.offered) << c.feeder;
        EXPECT_EQ(sense_code_applies(belt, kSenseCapacity), c.offered) << c.feeder;
    }
}

TEST_F(SenseSetupTest, RebuildKeepsUnavailableMarksAndEntryRows)
{
    SInt16 a = make('c', "a");
    SInt16 b = make('c', "b");
    define(a, "1");
    define(b, "2");
    ASSERT_TRUE(build_sense_allow_rows(setup));
    ASSERT_EQ((*setup)->allow_count, 2);
    // b is chosen from row 1; then a new constant comes first in the order.
    ASSERT_TRUE(add_sense_entry(setup, b, kSenseEquation, 1));
    // The mark is set by hand on a constant that would otherwise be available, so finding it later
    // shows that the rebuild carried it over.
    sense_allow(setup, 1)->unavailable = 1;
    SInt16 c = make('c', "c");
    define(c, "3");
    // The explicit order puts c in row 0, a in row 1 and b in row 2.
    std::vector<SInt16> order{c, a, b};
    ASSERT_TRUE(build_sense_allow_rows(setup, &order));
    EXPECT_EQ(rows_of(setup, false), (Rows{{c, '0'}, {a, '0'}}));
    EXPECT_EQ(rows_of(setup, true), (Rows{{b, '0'}}));
    // The entry pointed at row 1, which now belongs to a. The rebuild has to move its index to 2,
    // or the selection of b would refer to the wrong variable.
    EXPECT_EQ(sense_select_allow_row(setup, 0), 2);
}

TEST_F(SenseSetupTest, ArrayedEntityOffersItsElementsInOrder)
{
    // Kept in the fixture member so that TearDown disposes of the list even when an ASSERT ends
    // the test early.
    sets = new_sset_list();
    auto make_set = [&](const char *name, std::vector<const char *> labels) {
        Sset_Handle s = new_sset();
        unprotect_sset(s);
        set_sset_name(s, new_text_handle(name));
        // Inserting at the current label count appends, so the labels keep the order in which they
        // are given.
        for (const char *l : labels)
            insert_sset_label(s, sset_label_count(s), new_text_handle(l));
        append_sset(sets, s);
        return s;
    };
    install_array_store_services();
    Sset_Handle rows = make_set("side", {"left", "right"});
    Sset_Handle columns = make_set("level", {"low", "mid", "high"});
    SInt16 grid = create_entity('c', true);
    set_entity_name(entity_at(grid), "grid", 4);
    (*entity_at(grid))->array_kind = kArrayedEntity;
    // The order in which the dimensions are appended decides the indexing: side comes first and is
    // the row index, level the column index.
    Subscript_List list = new_subscript_list(nullptr, 2);
    append_subscript_dimension(list, rows);
    append_subscript_dimension(list, columns);
    (*entity_at(grid))->array_info = new_array_info(list);
    ASSERT_TRUE(build_array_elements(grid, list, false));
    Rows expected;
    // The 2 by 3 grid gives six expected rows with the column changing fastest: left low, left
    // mid, left high, then the same three for right.
    for (SInt32 r = 0; r < 2; ++r)
        for (SInt32 c = 0; c < 3; ++c) {
            SInt16 element = array_element_at(grid, r, c);
            ASSERT_GE(element, 0);
            define(element, "1");
            expected.emplace_back(element, '0');
        }
    (*entity_at(grid))->defined = 1;
    ASSERT_TRUE(build_sense_allow_rows(setup));
    // The list holds elements only, so the exact match also shows that the array entity itself
    // gets no row.
    EXPECT_EQ(rows_of(setup, false), expected);
    EXPECT_TRUE(rows_of(setup, true).empty());
}

TEST_F(SenseSetupTest, DeletingAParameterEntityDropsTheWholeSelection)
{
    SInt16 belt = make('l', "belt");
    SInt16 other = make('c', "other");
    define(other, "1");
    select(other, kSenseEquation, {1, 2, 3});
    // The belt is selected through a parameter, not its equation, and must still count as part of
    // the set-up.
    select(belt, kSenseTransitTime, {1, 2, 3});
    (*setup)->sense_on = 1;
    EXPECT_TRUE(entity_in_sense_setup(belt));

    SInt16 unrelated = make('c', "unrelated");
    // Dropping an entity that is not in the selection gives no alert and leaves both entries
    // alone.
    drop_entity_from_sense_setup(unrelated);
    EXPECT_FALSE(shell.alerted(kNoteAlert));
    EXPECT_EQ(sense_select_count(setup), 2);

    // One lost entity discards everything, including the entry for other, which still exists and
    // is still valid.
    drop_entity_from_sense_setup(belt);
    EXPECT_TRUE(shell.alerted(kNoteAlert));
    EXPECT_EQ(sense_select_count(setup), 0);
    // The handle itself is released and cleared, not merely emptied.
    EXPECT_EQ((*setup)->selections, nullptr);
    EXPECT_EQ((*setup)->allow_count, 0);
    EXPECT_EQ((*setup)->is_reset, 1);
    EXPECT_EQ((*setup)->page_due, 1);
    EXPECT_EQ((*setup)->sense_on, 0);
    // Item 1 is the title for sensitivity switched off, as the switching test at the end shows.
    EXPECT_EQ(g_retitled, 1);
    // A single count over both calls means that dropping the unrelated entity did not mark the
    // document as changed.
    EXPECT_EQ(g_changed, 1);
    EXPECT_EQ(g_hidden, 0); // no summary page yet
    EXPECT_FALSE(entity_in_sense_setup(other));
}

TEST_F(SenseSetupTest, InvalidSelectionWithoutSummaryPageIsDiscardedSilently)
{
    SInt16 a = make('c', "a");
    define(a, "1");
    select(a, kSenseEquation, {1, 2, 3});
    // A result of 1 lets the caller go on; here the constant is still a valid choice.
    EXPECT_EQ(validate_sense_setup(), 1);
    EXPECT_TRUE(shell.alerts.empty());
    // The equation now varies with time, so the existing selection is no longer valid.
    define(a, "TIME");
    g_document_changed = false;
    EXPECT_EQ(validate_sense_setup(), 1); // an unchanged document is not checked
    // The invalid entry survives because the check was skipped, not because it passed.
    EXPECT_EQ(sense_select_count(setup), 1);
    g_document_changed = true;
    EXPECT_EQ(validate_sense_setup(), 1);
    EXPECT_TRUE(shell.alerts.empty());
    EXPECT_EQ(sense_select_count(setup), 0);
    // Without a summary page the number ends at -1, whereas discarding a set-up that has a page
    // leaves it at 0.
    EXPECT_EQ((*setup)->current_page, -1);
    // Only the call that discarded the selection marks the document; the two earlier calls do not.
    EXPECT_EQ(g_changed, 1);
}

TEST_F(SenseSetupTest, InvalidSelectionWithSummaryPageAsks)
{
    SInt16 a = make('c', "a");
    define(a, "TIME");
    select(a, kSenseEquation, {1, 2, 3});
    (*setup)->current_page = 1;
    // The recorder gives these answers in turn: the first question is declined, the second
    // accepted.
    shell.answers = {false, true};
    // A refusal returns 0 and changes nothing, so the same invalid selection is asked about again
    // at the next call.
    EXPECT_EQ(validate_sense_setup(), 0);
    EXPECT_EQ(sense_select_count(setup), 1);
    EXPECT_EQ((*setup)->current_page, 1);
    EXPECT_EQ(g_changed, 0);
    EXPECT_EQ(validate_sense_setup(), 1);
    EXPECT_EQ(shell.alerts.back().alert_id, kDeclineAlert);
    EXPECT_EQ(sense_select_count(setup), 0);
    EXPECT_EQ((*setup)->current_page, 0);
    // Accepting hides the page window and clears its graphs and tables once each; the refused call
    // before it did neither.
    EXPECT_EQ(g_hidden, 1);
    EXPECT_EQ(g_cleared, 1);
    EXPECT_EQ(g_changed, 1);
}

TEST_F(SenseSetupTest, ReadingRepairsCountsAndEndsAnyRunningSet)
{
    SInt16 a = make('c', "a");
    define(a, "1");
    select(a, kSenseEquation, {4, 5, 6});
    (*setup)->run_count = 1200; // as a damaged document might hold
    (*setup)->next_run = 2;
    (*setup)->select_count = 9;
    (*setup)->allow_count = -4;
    // Each count is repaired in its own way: 1200 runs become 3, 9 selections become the one entry
    // that was added, and the negative allow count becomes 0 even though select had added a row. A
    // next_run of 2 returns to 0, so the set is not resumed.
    repair_sense_setup(setup);
    EXPECT_EQ((*setup)->run_count, 3);
    EXPECT_EQ((*setup)->next_run, 0);
    EXPECT_EQ((*setup)->select_count, 1);
    EXPECT_EQ((*setup)->allow_count, 0);
    EXPECT_EQ(sense_select_value(setup, 0, 2), 6);

    (*setup)->run_count = 5;
    repair_sense_setup(setup);
    // A run count of 5 is accepted, so the values grow to match it, from three doubles to five, or
    // 40 bytes.
    EXPECT_EQ(GetHandleSize(sense_entry(setup, 0)->values), 5 * 8);
    // The added runs hold negative infinity, not 0, which keeps them distinct from a run whose
    // value is zero.
    EXPECT_EQ(sense_select_value(setup, 0, 4), -std::numeric_limits<double>::infinity());
}

TEST_F(SenseSetupTest, CancelPutsTheCopyBack)
{
    SInt16 a = make('c', "a");
    SInt16 b = make('c', "b");
    define(a, "1");
    define(b, "1");
    select(a, kSenseEquation, {1, 2, 3});
    Sense_Setup_Copy copy;
    ASSERT_TRUE(save_sense_setup_copy(setup, &copy));
    // Changing the live values after saving shows that the copy has its own: if it shared the
    // handle, 99 would come back instead of 2.
    reinterpret_cast<double *>(*sense_entry(setup, 0)->values)[1] = 99;
    select(b, kSenseEquation, {7, 8, 9});
    // The run count also changes, so the restore has to bring back the number of runs along with
    // the entries.
    ASSERT_TRUE(set_sense_run_count(setup, 4));
    restore_sense_setup_copy(setup, &copy);
    EXPECT_EQ((*setup)->run_count, 3);
    EXPECT_EQ(sense_select_count(setup), 1);
    EXPECT_EQ(sense_select_value(setup, 0, 1), 2);
    // The allow row added for b goes as well, leaving only the one that a's entry refers to.
    EXPECT_EQ((*setup)->allow_count, 1);

    // A copy with no entries leaves the set-up reset.
    reset_sense_setup(setup);
    (*setup)->is_reset = 0;
    // The set-up is saved with no entries but with is_reset at 0, so the 1 found after the restore
    // comes from the empty selection and not from the saved flag.
    ASSERT_TRUE(save_sense_setup_copy(setup, &copy));
    select(a, kSenseEquation, {1, 2, 3});
    restore_sense_setup_copy(setup, &copy);
    EXPECT_EQ((*setup)->is_reset, 1);
    EXPECT_EQ(sense_select_count(setup), 0);
}

} // namespace

namespace {

TEST_F(SenseSetupTest, SwitchingRetitlesTheRunItem)
{
    // Nothing is selected here: switching sets the flag and the menu title without asking for
    // entries. Item 2 is the title for on, item 1 for off.
    switch_sensitivity_runs(true);
    EXPECT_EQ((*setup)->sense_on, 1);
    EXPECT_EQ(g_retitled, 2);
    switch_sensitivity_runs(false);
    EXPECT_EQ((*setup)->sense_on, 0);
    EXPECT_EQ(g_retitled, 1);
}

} // namespace
