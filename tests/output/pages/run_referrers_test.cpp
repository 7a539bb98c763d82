// Multi-run pages through the engine: each run of the epidemic model adds a curve to a multi-run
// graph page and a column to a multi-run table page, and a locked page keeps its values when the
// runs behind it are freed.
#include "tests/output/output_session.h"

#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "output/pages/graph_pages.h"
#include "output/pages/table_pages.h"
#include "shell/program/event_loop.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cstring>
#include <vector>

namespace {

// Holds the entity number of the variable that the pages follow. If it isn't found, the assertion
// in SetUp keeps the test body from running.
class Multi_Run_Pages : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        stock = first_entity_of("s");
        ASSERT_GE(stock, 0);
    }
    void TearDown() override
    {
        // A test that broke off can leave a run going, so it is stopped before the session under
        // it is torn down.
        if (run_state().state != kRunStopped)
            stop_run_command();
        Output_Session::TearDown();
    }

    // run_model starts the run and the event loop passes carry it on. A failed assertion in here
    // returns from this helper alone, not from the test that called it.
    void run_once()
    {
        run_control().pacing_off = true;
        run_model();
        // The guard keeps a run that never stops from hanging the test; the assertion after the
        // loop then reports it.
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }

    // Returns a copy of one run's values, which stays usable after the run's slot has been freed
    // or has moved. A capacity of zero or less gives an empty vector.
    std::vector<double> stored(SInt16 slot)
    {
        const SInt32 points = (*entity_handle(current_simulation_model(), stock))->history_capacity;
        std::vector<double> values(size_t(points > 0 ? points : 0));
        copy_run_values(stock, slot, 0, points, false, values.data());
        return values;
    }

    SInt16 stock = -1;
};

bool same_bits(const std::vector<double> &a, const double *b, size_t n)
{
    // Compares bit patterns, without tolerance, since kept values must be exact copies. The length
    // is checked first, so memcmp does not run past the shorter side.
    return a.size() == n && std::memcmp(a.data(), b, n * sizeof(double)) == 0;
}

TEST_F(Multi_Run_Pages, EachRunAddsACurveAndAColumnAndALockedPageKeepsItsValues)
{
    const Model_Index variable = make_ref(current_simulation_model(), stock);
    Handle graph = pad_current_page(new_pad(kGraphPad));
    Handle table = pad_current_page(new_pad(kTablePad));
    ASSERT_TRUE(graph && table);
    load_working_graph(graph);
    append_working_curve();
    store_working_graph(graph);
    discard_working_graph();
    graph_multi_run(graph_of(graph)) = 1;
    // The store above gave the page one curve; its variable is set on the page itself, after the
    // working copy is gone.
    curve_variable(graph_curve(graph_of(graph), 0)) = variable;
    table_multi_run(table_of(table)) = 1;
    table_variable(table_of(table)) = variable;
    ASSERT_TRUE(append_table_column(table));
    column_variable(table_column(table_of(table), 0)) = variable;

    // The first run fills the curve and column already there, as run 0, and the second adds one of
    // each, as run 1. That makes two after two runs, not three.
    run_once();
    run_once();
    ASSERT_EQ(graph_curve_count(graph_of(graph)), 2);
    ASSERT_EQ(table_column_count(table_of(table)), 2);
    EXPECT_EQ(curve_run(graph_curve(graph_of(graph), 0)), 0);
    EXPECT_EQ(curve_run(graph_curve(graph_of(graph), 1)), 1);
    EXPECT_EQ(column_run(table_column(table_of(table), 0)), 0);
    EXPECT_EQ(column_run(table_column(table_of(table), 1)), 1);
    EXPECT_NE(curve_colour(graph_curve(graph_of(graph), 1)), curve_colour(graph_curve(graph_of(graph), 0)));
    EXPECT_EQ(curve_variable(graph_curve(graph_of(graph), 1)).index, stock);
    // Has to be read before the third run, which frees both runs from the history.
    const std::vector<double> first = stored(0), second = stored(1);
    ASSERT_FALSE(first.empty());

    graph_locked(graph_of(graph)) = 1;
    table_locked(table_of(table)) = 1;
    run_once();
    EXPECT_EQ((*entity_handle(current_simulation_model(), stock))->history_count, 0)
        << "no unlocked page keeps the runs";
    ASSERT_EQ(graph_curve_count(graph_of(graph)), 2) << "a locked page gains no curve";
    for (SInt16 i = 0; i < 2; ++i) {
        Curve_Type &c = graph_curve(graph_of(graph), i);
        // With the history gone, the curve must hold its values in a block of its own.
        ASSERT_NE(curve_own_values(c), nullptr);
        EXPECT_TRUE(same_bits(i == 0 ? first : second, reinterpret_cast<const double *>(*curve_own_values(c)),
                              size_t(curve_own_value_count(c))))
            << "curve " << i;
    }
    ASSERT_EQ(table_column_count(table_of(table)), 2);
    for (SInt16 i = 0; i < 2; ++i) {
        Table_Var_Type &c = table_column(table_of(table), i);
        ASSERT_TRUE(column_has_private_runs(c)) << "column " << i;
        // A curve keeps one block of values, but a column keeps an array of run records, so its
        // own run number is used as the index to find the right one.
        const run_handle &r = reinterpret_cast<run_handle *>(*column_runs(c))[column_run(c)];
        ASSERT_NE(r.data, nullptr);
        // The block's size in bytes divided by 8, the size of a double, gives the number of values
        // to compare.
        EXPECT_TRUE(same_bits(i == 0 ? first : second, reinterpret_cast<const double *>(*r.data),
                              size_t(GetHandleSize(r.data) / 8)))
            << "column " << i;
    }
}

TEST_F(Multi_Run_Pages, FreeingAMiddleRunLowersTheLaterReferencesOnly)
{
    const Model_Index variable = make_ref(current_simulation_model(), stock);
    Handle graph = pad_current_page(new_pad(kGraphPad));
    Handle table = pad_current_page(new_pad(kTablePad));
    load_working_graph(graph);
    append_working_curve();
    store_working_graph(graph);
    discard_working_graph();
    graph_multi_run(graph_of(graph)) = 1;
    curve_variable(graph_curve(graph_of(graph), 0)) = variable;
    table_multi_run(table_of(table)) = 1;
    table_variable(table_of(table)) = variable;
    ASSERT_TRUE(append_table_column(table));
    column_variable(table_column(table_of(table), 0)) = variable;
    // Three runs leave the curves and columns referring to runs 0, 1 and 2 in that order.
    for (int run = 0; run < 3; ++run)
        run_once();
    ASSERT_EQ(graph_curve_count(graph_of(graph)), 3);
    ASSERT_EQ(table_column_count(table_of(table)), 3);
    // The newest run is read from slot 2 now, to be compared with slot 1 after pruning.
    const std::vector<double> last = stored(2);

    // The middle run goes from both pages; pruning frees its slot.
    remove_curve(graph, 1);
    // Run 1 must go from the table as well as from the graph, since a page that still refers to a
    // run keeps it in the history.
    delete_table_column(table, 1);
    prune_run_histories();
    EXPECT_EQ((*entity_handle(current_simulation_model(), stock))->history_count, 2);
    EXPECT_EQ(curve_run(graph_curve(graph_of(graph), 0)), 0);
    // This curve was the third and referred to run 2. Two runs remain, in slots 0 and 1, so an
    // unchanged reference would point past the end, while run 0 lies before the gap and keeps its
    // number.
    EXPECT_EQ(curve_run(graph_curve(graph_of(graph), 1)), 1);
    EXPECT_EQ(column_run(table_column(table_of(table), 0)), 0);
    EXPECT_EQ(column_run(table_column(table_of(table), 1)), 1);
    EXPECT_EQ(stored(1), last) << "the newest run is now slot 1";
}

} // namespace
