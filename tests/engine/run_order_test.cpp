// The computation order and the run history over the model store's own entity table.
#include "run_model_builder.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "store/document/text_writer.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Starts each test with a new model, clock and run state. The helpers write names, inputs and
// pipes straight into the entities, without compiling equations, so a test decides exactly which
// entity depends on which before it asks for the order.
class RunModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Writes a Pascal string: the first byte is the length, 1, and the second is the character
        // "0". These tests don't depend on the wording of messages, only on the names put into
        // them.
        set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
        g_run_clock = Run_Clock{}; // earlier runs leave their phase behind
        run_state() = Run_State{};
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
    }
    void TearDown() override
    {
        // Must come while the model is still current, because the pass works on that model's
        // entities. An order left built would also make the next test's build_run_order return
        // without sorting.
        if (run_order_state().order_built)
            finish_run_pass();
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        // Some tests change the run state, one by setting it to kRunPaused by hand, and that must
        // not carry over into the next test.
        run_state() = Run_State{};
        set_string_lookup(nullptr);
    }
    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        EXPECT_GE(e, 0);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        return e;
    }
    // Replaces the inputs of an entity, which are its dependencies for the sort. The list holds
    // 16-bit entity indexes and belongs to the entity, so the old one is freed first. Two spare
    // bytes keep the size above zero for an empty list: two inputs take 6 bytes, none take 2.
    void reads(SInt16 e, std::vector<SInt16> inputs)
    {
        Entity_Handle h = entity_at(e);
        Handle list = NewHandle(Size(inputs.size()) * 2 + 2);
        std::memcpy(*list, inputs.data(), inputs.size() * 2);
        if ((*h)->inputs)
            DisposeHandle((*h)->inputs);
        (*h)->inputs = list;
        (*h)->input_count = SInt16(inputs.size());
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink) { connect_pipe(source, flow, sink); }
    static std::vector<SInt16> entries(Handle h, SInt32 n)
    {
        std::vector<SInt16> out;
        for (SInt32 i = 0; i < n; ++i)
            out.push_back(order_entry(h, i));
        return out;
    }
    // Answers the first place of an entity in the order, or -1 when it isn't there. The partial
    // run tests use -1 to show that an entity was left out of the run.
    static SInt32 position(const std::vector<SInt16> &v, SInt16 e)
    {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == e)
                return SInt32(i);
        return -1;
    }
    // Copies the links into a vector, so the result doesn't change when a later sort rearranges
    // the entity's own list. `out` picks the outgoing links, otherwise the incoming ones are
    // taken.
    std::vector<SInt16> links(SInt16 e, bool out)
    {
        entity_struct &x = **entity_at(e);
        std::vector<SInt16> v(std::size_t(out ? x.out_link_count : x.in_link_count));
        std::memcpy(v.data(), *(out ? x.out_links : x.in_links), v.size() * 2);
        return v;
    }
    Simulation_Handle model = nullptr;
};

// The converters are made in the reverse of the order they must be computed in. The expected a, b,
// c can therefore come only from following the inputs.
TEST_F(RunModel, ConvertersOnlyFollowTheirInputs)
{
    SInt16 c = make('c', "c");
    SInt16 b = make('c', "b");
    SInt16 a = make('c', "a");
    reads(c, {b});
    reads(b, {a});
    ASSERT_TRUE(build_run_order(false));
    Run_Order_State &s = run_order_state();
    // The three ends are positions in the order where a leading group stops. With neither stocks
    // nor converters that can pause, each group is empty and all of its entries lie after position
    // 0.
    EXPECT_EQ(s.stock_end, 0);
    EXPECT_EQ(s.discrete_end, 0);
    EXPECT_EQ(s.compute_end, 0);
    EXPECT_EQ(s.order_length, 3);
    EXPECT_EQ(entries(s.run_order, 3), (std::vector<SInt16>{a, b, c}));
    Handle before = s.run_order;
    EXPECT_TRUE(build_run_order(false)); // already built: nothing new
    // The same handle shows that the second call kept the existing order and didn't sort again.
    EXPECT_EQ(s.run_order, before);
    finish_run_pass();
    EXPECT_FALSE(s.order_built);
    EXPECT_EQ(s.run_order, nullptr);
}

TEST_F(RunModel, CanPauseConverterMovesComputeEnd)
{
    SInt16 a = make('c', "a");
    SInt16 p = make('c', "p");
    reads(p, {a});
    (*entity_at(p))->flags |= kFlagCanPause;
    make('c', "z");
    // This call hands the order to the caller, so the test disposes of the handle itself and has
    // no pass to finish.
    Handle order = sorted_run_order(nullptr);
    ASSERT_NE(order, nullptr);
    // The end lies just after the last converter that can pause: a at 0 and p at 1 give 2. The
    // converter z is not needed by p and falls outside.
    EXPECT_EQ(run_order_state().compute_end, 2);
    DisposeHandle(order);
}

// alpha and beta read each other, while gamma only reads alpha. gamma can't be computed either,
// but it isn't part of the loop, so it must not be the variable named.
TEST_F(RunModel, AlgebraicLoopRefusesTheRunAndNamesAVariable)
{
    Shell_Recorder shell;
    SInt16 a = make('c', "alpha");
    SInt16 b = make('c', "beta");
    SInt16 c = make('c', "gamma");
    reads(a, {b});
    reads(b, {a});
    reads(c, {a});
    EXPECT_FALSE(build_run_order(true));
    EXPECT_FALSE(run_order_state().order_built);
    SInt16 named = run_order_state().loop_entity;
    EXPECT_TRUE(named == a || named == b);
    ASSERT_TRUE(shell.alerted(kStopAlert));
    // The message has to contain the name of the same entity that loop_entity reports.
    EXPECT_NE(shell.last_text().find(named == a ? "alpha" : "beta"), std::string::npos) << shell.last_text();
}

// The outflow is made first, so it would come ahead of the inflows if nothing held it back. It
// reads only the stock, which means that the stock's non-negative flag alone must place it after
// in1 and in2.
TEST_F(RunModel, StocksFirstAndOutflowOfNonNegativeStockAfterItsInflows)
{
    SInt16 out = make('f', "out");
    SInt16 stock = make('s', "S");
    SInt16 in1 = make('f', "in1");
    SInt16 in2 = make('f', "in2");
    (*entity_at(stock))->flags |= kFlagNonNegative;
    pipe(-1, in1, stock);
    pipe(-1, in2, stock);
    pipe(stock, out, -1);
    reads(out, {stock});
    ASSERT_TRUE(build_run_order(false));
    Run_Order_State &s = run_order_state();
    std::vector<SInt16> v = entries(s.run_order, s.order_length);
    EXPECT_EQ(s.stock_end, 1);
    EXPECT_EQ(v[0], stock);
    EXPECT_GT(position(v, out), position(v, in1));
    EXPECT_GT(position(v, out), position(v, in2));
    // The pass has to end here, because an order that is already built is kept and the cleared
    // flag would have no effect on it.
    finish_run_pass();
    // A plain stock does not pull its inflows ahead of its outflow.
    (*entity_at(stock))->flags &= SInt16(~kFlagNonNegative);
    ASSERT_TRUE(build_run_order(false));
    v = entries(s.run_order, s.order_length);
    // With the flag gone nothing ties the outflow to the inflows, and the flow made first comes
    // first.
    EXPECT_LT(position(v, out), position(v, in1));
}

// f3 reads f2 and f2 reads c, so these must come out as c, f2, f3. f1 reads the queue's outflow o,
// which closes a circle through the queue. Among converters a circle refuses the run, but here the
// run is accepted and the queue gets kRunFlagServiceLoop.
TEST_F(RunModel, QueueFeedbackIsToleratedAndInflowsFollowRunOrder)
{
    SInt16 q = make('q', "Q");
    SInt16 f3 = make('f', "f3");
    SInt16 f1 = make('f', "f1");
    SInt16 f2 = make('f', "f2");
    SInt16 o = make('o', "o");
    SInt16 c = make('c', "c");
    pipe(-1, f3, q);
    pipe(-1, f1, q);
    pipe(-1, f2, q);
    pipe(q, o, -1);
    reads(f3, {f2});
    reads(f2, {c});
    reads(f1, {o}); // feedback from the queue's outflow into its own inflow
    ASSERT_TRUE(build_run_order(false));
    Run_Order_State &s = run_order_state();
    EXPECT_EQ(s.order_length, 6);
    EXPECT_EQ(s.discrete_end, 1);
    EXPECT_TRUE((*entity_at(q))->eval_state & kRunFlagServiceLoop);
    std::vector<SInt16> v = entries(s.run_order, s.order_length);
    std::vector<SInt16> expected;
    // The expected inflows are taken from the run order itself, so the test doesn't fix where f1
    // falls.
    for (SInt16 e : v)
        if (e == f1 || e == f2 || e == f3)
            expected.push_back(e);
    // The sort rearranges the queue's incoming links. They were connected as f3, f1, f2, but f3
    // must follow f2 in the run and so also in this list.
    EXPECT_EQ(links(q, false), expected);
}

// --- Run history ---

TEST_F(RunModel, SlotCapacityAndStoredValues)
{
    // Ten time units at 0.5 make 20 steps, and the start adds one point, so a slot holds 21 values
    // at indexes 0 to 20.
    set_run_times(0, 10, 0.5);
    SInt16 a = make('c', "a");
    EXPECT_EQ(new_run_slot(a), 0);
    EXPECT_EQ((*entity_at(a))->history_capacity, 21);
    EXPECT_EQ(new_run_slot(a), 0); // shared within the run
    // The last point of a new slot. Until a value is stored there it reads as undefined, not as
    // zero.
    EXPECT_TRUE(is_undefined(stored_run_value(a, 0, 20, false)));
    (*entity_at(a))->value = 3.5;
    // Takes no value argument: it stores what the entity's `value` holds at that moment, here at
    // point 0.
    store_run_value(a, 0);
    EXPECT_EQ(stored_run_value(a, 0, 0, false), 3.5);
    EXPECT_EQ(entity_run_count(a, 0, false), 1);
    // Neither index belongs to an entity of this model, and the answer is -1 instead of a slot.
    EXPECT_EQ(new_run_slot(-5), -1);
    EXPECT_EQ(new_run_slot(400), -1);
}

// With kRunKeepHistory set, both entities get slot 0 without being asked for one by one. Under the
// Runge-Kutta method the converter's slot also has a second copy of the values in `extra`, while
// the stock's slot has none.
TEST_F(RunModel, KeepEveryVariableGivesEverySlotAndRungeKuttaCopies)
{
    set_run_integration_method(kRungeKutta4);
    SInt16 c = make('c', "c");
    SInt16 s = make('s', "s");
    (*current_run_specs()).run_flags |= kRunKeepHistory;
    prepare_run_histories();
    EXPECT_EQ((*entity_at(c))->history_index, 0);
    EXPECT_EQ((*entity_at(s))->history_index, 0);
    EXPECT_NE((reinterpret_cast<run_handle *>(*(*entity_at(c))->run_histories))[0].extra, nullptr);
    EXPECT_EQ((reinterpret_cast<run_handle *>(*(*entity_at(s))->run_histories))[0].extra, nullptr);
    // Set by hand, as no run takes place in this test; the counts below are asked for in the
    // paused state.
    run_state().state = kRunPaused;
    EXPECT_EQ(entity_run_count(c, 0, true), 1);
    EXPECT_EQ(entity_run_count(s, 0, true), 0);
    // Nothing shows the runs: a new run frees the old ones before assigning.
    (*current_run_specs()).run_flags &= ~kRunKeepHistory;
    prepare_run_histories();
    EXPECT_EQ((*entity_at(c))->history_count, 0);
    EXPECT_EQ((*entity_at(c))->run_histories, nullptr);
}

// Whichever allocation of a run's slots and store fails, the run is refused with none of its slots
// left; with memory the same call gives every slot, storing into the store.
TEST_F(RunModel, RunStoreWithoutMemoryLeavesNoSlots)
{
    set_run_times(0, 10, 0.5);
    set_run_integration_method(kRungeKutta4);
    SInt16 c = make('c', "c");
    SInt16 s = make('s', "s");
    (*current_run_specs()).run_flags |= kRunKeepHistory;
    long refusals = 0;
    bool ok = false;
    // Each round lets the failure come one allocation later, until a call gets through with all
    // its memory. The limit of 64 keeps the loop finite if that never happens.
    for (long k = 0; k < 64 && !ok; ++k) {
        memory_fail_after(k);
        ok = prepare_run_histories();
        // Switches the failure off again before anything is checked, so that the checks and the
        // next round start with normal memory.
        memory_fail_after(-1);
        if (ok)
            break;
        ++refusals;
        for (SInt16 e : {c, s}) {
            // A refused run must not leave a slot half made: the entity stores into none, slot 0
            // isn't in use and reading it gives undefined.
            EXPECT_LT((*entity_at(e))->history_index, 0) << k;
            EXPECT_FALSE(run_slot_used(e, 0)) << k;
            EXPECT_TRUE(is_undefined(stored_run_value(e, 0, 0, false)));
        }
    }
    ASSERT_TRUE(ok);
    EXPECT_GE(refusals, 4); // slot records, handles, the copy, the store and its Runge-Kutta rows
    (*entity_at(c))->value = 2.5;
    store_run_value(c, 0);
    EXPECT_EQ(stored_run_value(c, 0, 0, false), 2.5);
    EXPECT_EQ(stored_run_value(c, 0, 0, true), 2.5); // the initial value is the copy's too
    EXPECT_TRUE(is_undefined(stored_run_value(c, 0, 1, false)));
    // A handle made on request holds the run so far, undefined after it.
    Handle h = run_slot_handle(c, 0, false);
    ASSERT_NE(h, nullptr);
    // The handle has room for the whole run, 21 points of 8 bytes or 168 bytes, although only
    // point 0 has been stored.
    ASSERT_EQ(GetHandleSize(h), Size(21 * 8));
    double first, second;
    std::memcpy(&first, *h, 8);
    std::memcpy(&second, *h + 8, 8);
    EXPECT_EQ(first, 2.5);
    EXPECT_TRUE(is_undefined(second));
    double range[3];
    // Asks for points -1, 0 and 1. The answer counts the two that lie inside the run, whether
    // stored or not. Point -1 is filled with undefined, and so is point 1, which has no value yet.
    EXPECT_EQ(copy_run_values(c, 0, -1, 3, false, range), 2); // points 0 and 1 lie in the run
    EXPECT_TRUE(is_undefined(range[0]));
    EXPECT_EQ(range[1], 2.5);
    EXPECT_TRUE(is_undefined(range[2]));
}

// The hook below is a lambda without captures, so what it reports has to reach the test through
// this list.
std::vector<std::pair<SInt16, SInt16>> g_freed;

TEST_F(RunModel, FreeingASlotWhilePausedKeepsTheRunInItsOwnArray)
{
    g_freed.clear();
    SInt16 a = make('c', "a");
    // Clearing range_work makes the next new_run_slot start a slot of its own instead of sharing
    // the current one. The three rounds therefore give slots 0, 1 and 2.
    for (int run = 0; run < 3; ++run) {
        (*entity_at(a))->range_work = 0;
        EXPECT_EQ(new_run_slot(a), run);
    }
    EXPECT_EQ((*entity_at(a))->history_index, 2); // the paused run stores into slot 2
    Run_Referrer_Hooks hooks{};
    hooks.slot_freed = [](SInt16 e, SInt16 s) { g_freed.push_back({e, s}); };
    set_run_referrer_hooks(hooks);
    double marker = 7;
    // Writes 7 straight into the array of slot 0, past store_run_value, which would store into the
    // current slot 2. The value marks the run that must stay as it is.
    std::memcpy(*(reinterpret_cast<run_handle *>(*(*entity_at(a))->run_histories))[0].data, &marker, 8);
    // Freeing slot 1 moves slot 2 down into its place. The count drops from 3 to 2, and the
    // entity's current slot goes from 2 to 1 so that it still means the same run. The hook is told
    // the number of the slot that was freed.
    free_run_slot(a, 1);
    EXPECT_EQ((*entity_at(a))->history_count, 2);
    EXPECT_EQ((*entity_at(a))->history_index, 1);
    EXPECT_EQ(g_freed, (std::vector<std::pair<SInt16, SInt16>>{{a, 1}}));
    (*entity_at(a))->value = 42;
    store_run_value(a, 0);
    EXPECT_EQ(stored_run_value(a, 1, 0, false), 42);
    EXPECT_EQ(stored_run_value(a, 0, 0, false), 7); // the other run is untouched
    free_run_slot(a, 1);
    EXPECT_EQ((*entity_at(a))->history_index, -1); // its own run gone: it stores nothing more
    // With a current slot of -1 this stores nothing. If the index had stayed at a number, the
    // value could land in the array of another run.
    store_run_value(a, 0);
    EXPECT_EQ(stored_run_value(a, 0, 0, false), 7);
    // The hooks are not part of the model, so they are cleared here and don't fire in later tests.
    set_run_referrer_hooks(Run_Referrer_Hooks{});
}

// --- Partial runs ---

std::vector<SInt16> g_hidden;     // entities a story does not show
std::vector<SInt16> g_evaluated;  // entities the final pass evaluated

// Needs a whole document where its base needs only a simulation model, because sectors are objects
// on the model layer and the set of sectors to run hangs on the script. SetUp and TearDown replace
// those of the base without calling them, so `model` stays null and the simulation comes from
// `doc`.
class PartialRun : public RunModel {
protected:
    void SetUp() override
    {
        set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
        g_run_clock = Run_Clock{};
        doc = new_model();
        ASSERT_NE(doc, nullptr);
        set_simulation_model(model_simulation(doc));
        script = reinterpret_cast<Script_Handle>(NewHandleClear(sizeof(Script)));
        (*script)->sector_specs = new_sector_specs();
        current_parts().script = script;
        g_hidden.clear();
        g_evaluated.clear();
        // Takes the place of the story's own answer: an entity counts as shown unless a test has
        // put it into g_hidden. The list has to be filled before the order is built.
        story_services().entity_shown_in_model_layer = [](SInt16 e) {
            return std::find(g_hidden.begin(), g_hidden.end(), e) == g_hidden.end();
        };
        // Only notes which entities are evaluated and in what order; no values are computed.
        set_entity_evaluator([](SInt16 e, bool) { g_evaluated.push_back(e); });
    }
    void TearDown() override
    {
        // Comes before the evaluator is taken away, since finishing the pass calls it for the
        // entities.
        if (run_order_state().order_built)
            finish_run_pass();
        set_entity_evaluator(nullptr);
        reset_story_services();
        current_parts().script = nullptr;
        // The sector specs are reached through the script record, so they go before the record
        // does.
        dispose_sector_specs((*script)->sector_specs);
        DisposeHandle(reinterpret_cast<Handle>(script));
        set_simulation_model(nullptr);
        release_model(doc);
        run_state() = Run_State{};
        set_string_lookup(nullptr);
    }
    // A sector object of the model layer; `in_run` adds it to the sector run's set.
    SInt16 sector(SInt32 id, bool in_run)
    {
        Drawing_Handle layer = model_layer_drawing(doc);
        Object_Handle o = new_object_record('g');
        (*o)->sector_id = id;
        // The index in the layer's drawing is what the tests pass on, not the sector id given
        // above. It is also what add_sector_to_run takes.
        SInt16 index = add_drawing_object(layer, o);
        if (in_run)
            add_sector_to_run((*script)->sector_specs, layer, index);
        return index;
    }
    // Takes the object index that sector() answers. An entity holds its sector by that index.
    void place(SInt16 e, SInt16 sector_object) { (*entity_at(e))->sector = sector_object; }
    SInt16 run_flags(SInt16 e) { return (*entity_at(e))->eval_state; }
    // Changes the one bit kDrawStoryOn and leaves the layer's other draw flags as they are.
    void story(bool on)
    {
        Draw_Specs_Handle d = drawing_specs(model_layer_drawing(doc));
        (*d)->draw_flags = on ? ((*d)->draw_flags | kDrawStoryOn) : ((*d)->draw_flags & ~kDrawStoryOn);
    }
    Model_Handle doc = nullptr;
    Script_Handle script = nullptr;
};

// The flow f leads from A inside the sector to B outside it. The sector's entities run and the
// others don't, and f is marked because its sink lies beyond the border. The stock A needs no
// mark.
TEST_F(PartialRun, SectorRunTakesTheSelectedSectorAndMarksItsBorder)
{
    SInt16 inside = sector(1, true);
    SInt16 outside = sector(2, false);
    SInt16 a = make('s', "A");
    SInt16 b = make('s', "B");
    SInt16 f = make('f', "f");
    SInt16 c = make('c', "c");
    SInt16 d = make('c', "d");
    pipe(a, f, b);
    reads(f, {a});
    reads(d, {c});
    place(a, inside);
    place(f, inside);
    place(c, inside);
    place(b, outside);
    place(d, outside);
    // Choosing the sectors and turning the sector run on are separate steps; without this call the
    // order would cover the whole model.
    set_sector_run((*script)->sector_specs, true);
    ASSERT_TRUE(build_run_order(false));
    Run_Order_State &o = run_order_state();
    std::vector<SInt16> order = entries(o.run_order, o.order_length);
    EXPECT_NE(position(order, a), -1);
    EXPECT_NE(position(order, f), -1);
    EXPECT_NE(position(order, c), -1);
    EXPECT_EQ(position(order, b), -1);
    EXPECT_EQ(position(order, d), -1);
    // Counts only the stocks that take part, so A alone gives 1 although the model has two.
    EXPECT_EQ(o.stock_end, 1);
    EXPECT_TRUE(partial_run_active());
    EXPECT_EQ(run_flags(f) & (kRunFlagSinkOutside | kRunFlagSourceOutside), kRunFlagSinkOutside);
    EXPECT_EQ(run_flags(a), 0);
    // The final pass also evaluates what the run left out.
    finish_run_pass();
    for (SInt16 e : {a, b, c, d, f})
        EXPECT_NE(std::find(g_evaluated.begin(), g_evaluated.end(), e), g_evaluated.end()) << e;
    EXPECT_FALSE(partial_run_active());
}

TEST_F(PartialRun, EmptySectorSetRunsNothingButTheFinalPassEvaluatesAll)
{
    sector(1, false);
    SInt16 a = make('c', "a");
    SInt16 b = make('c', "b");
    reads(b, {a});
    set_sector_run((*script)->sector_specs, true);
    // An empty selection isn't an error: the order is built with a length of 0, and the pass can
    // be finished as usual.
    ASSERT_TRUE(build_run_order(false));
    EXPECT_EQ(run_order_state().order_length, 0);
    finish_run_pass();
    // Each entity is evaluated exactly once, and a comes before b, which reads it.
    EXPECT_EQ(g_evaluated, (std::vector<SInt16>{a, b}));
}

TEST_F(PartialRun, OutsideStockFeedingTheSelectionBordersTheRun)
{
    SInt16 inside = sector(1, true);
    SInt16 outside = sector(2, false);
    SInt16 q = make('q', "queue");
    SInt16 out = make('o', "out");
    SInt16 s = make('s', "S");
    pipe(q, out, s);
    place(q, outside);
    place(out, outside);
    place(s, inside);
    set_sector_run((*script)->sector_specs, true);
    ASSERT_TRUE(build_run_order(false));
    std::vector<SInt16> order = entries(run_order_state().run_order, run_order_state().order_length);
    EXPECT_EQ(position(order, q), -1);
    EXPECT_NE(position(order, out), -1); // its sink is in the selection
    EXPECT_EQ(run_flags(out) & kRunFlagSinkOutside, 0);
    // The queue isn't in the order but still gets its flags: it feeds a flow that runs, so it
    // borders the run.
    EXPECT_EQ(run_flags(q), kRunFlagBorder | kRunFlagServiceLoop);
}

// A sector joining mid-run sorts the order again; when that sort fails for memory the run goes on
// in its old order with the run flags that order set.
TEST_F(PartialRun, AReSortThatFailsForMemoryKeepsTheOrderAndItsRunFlags)
{
    SInt16 inside = sector(1, true);
    SInt16 outside = sector(2, false);
    SInt16 q = make('q', "queue");
    SInt16 out = make('o', "out");
    SInt16 s = make('s', "S");
    pipe(q, out, s);
    place(q, outside);
    place(out, outside);
    place(s, inside);
    set_sector_run((*script)->sector_specs, true);
    ASSERT_TRUE(build_run_order(false));
    // Copies of the entries and flags, because the sort works on the originals.
    const std::vector<SInt16> order = entries(run_order_state().run_order, run_order_state().order_length);
    const std::vector<SInt16> flags = {run_flags(q), run_flags(out), run_flags(s)};
    ASSERT_EQ(flags[0], kRunFlagBorder | kRunFlagServiceLoop);

    // Enlarges the set while the order is already built. From here a sort that succeeds gives a
    // different result, so an unchanged order shows that the failed sort left it alone.
    add_sector_to_run((*script)->sector_specs, model_layer_drawing(doc), outside);
    bool failed = false;
    for (long k = 0; k < 8; ++k) {
        // Moves the refused allocation one further in each round. The order and all three flag
        // words are compared after every failure, as a sort may stop after it has begun to mark
        // entities.
        memory_fail_after(k);
        const bool sorted = resort_running_order();
        memory_fail_after(-1);
        if (sorted)
            break;
        failed = true;
        EXPECT_EQ(entries(run_order_state().run_order, run_order_state().order_length), order) << k;
        EXPECT_EQ((std::vector<SInt16>{run_flags(q), run_flags(out), run_flags(s)}), flags) << k;
    }
    // Without at least one failure the comparisons in the loop would never have run.
    EXPECT_TRUE(failed) << "some allocation of the sort was refused";
    EXPECT_NE(position(entries(run_order_state().run_order, run_order_state().order_length), q), -1)
        << "with memory the queue's sector joins";
    // The queue's sector now takes part, so the queue is computed like the rest and no longer
    // borders the run.
    EXPECT_EQ(run_flags(q) & kRunFlagBorder, 0);
}

// Covers three cases. A hidden converter or flow is left out of the order and holds a fixed value,
// 1 for k and 0 for the flow. A shown flow whose only input is hidden stays in the order but is
// frozen too. A shown converter without such an input runs unmarked.
TEST_F(PartialRun, StoryRunFreezesWhatTheStoryDoesNotShow)
{
    SInt16 s = make('s', "S");
    SInt16 in = make('f', "in");
    SInt16 hidden_flow = make('f', "hidden");
    SInt16 k = make('c', "k");
    SInt16 shown = make('c', "shown");
    pipe(-1, in, s);
    pipe(-1, hidden_flow, s);
    reads(in, {k});
    g_hidden = {k, hidden_flow};
    story(true);
    ASSERT_TRUE(build_run_order(false));
    std::vector<SInt16> order = entries(run_order_state().run_order, run_order_state().order_length);
    EXPECT_EQ(position(order, k), -1);
    EXPECT_EQ(run_flags(k), kRunFlagFrozen);
    EXPECT_EQ((*entity_at(k))->value_slots[kSlotHeld], 1);
    EXPECT_EQ(position(order, hidden_flow), -1);
    // Only the frozen bit is compared, as a flow can carry other run flags beside it.
    EXPECT_EQ(run_flags(hidden_flow) & kRunFlagFrozen, kRunFlagFrozen);
    EXPECT_EQ((*entity_at(hidden_flow))->value_slots[kSlotHeld], 0);
    // Shown, but its only input is hidden: it runs with a tenth of its stock, 10 for an empty one.
    EXPECT_NE(position(order, in), -1);
    EXPECT_EQ(run_flags(in) & kRunFlagFrozen, kRunFlagFrozen);
    EXPECT_EQ((*entity_at(in))->value_slots[kSlotHeld], 10);
    EXPECT_NE(position(order, shown), -1);
    EXPECT_EQ(run_flags(shown), 0);
    finish_run_pass();
    story(false);
    // The finished pass has dropped the partial order, so this call sorts anew and sees that the
    // story is off. All five entities are back in the run.
    ASSERT_TRUE(build_run_order(false)); // a whole run again: no marks
    EXPECT_FALSE(partial_run_active());
    EXPECT_EQ(run_flags(k), 0);
    EXPECT_EQ(run_order_state().order_length, 5);
}

// --- Buffered text writer ---

TEST(TextWriter, WritesLongTextInChunksAndStartsEachFileEmpty)
{
    std::string path = ::testing::TempDir() + "quorel_text_writer.txt";
    // The answer is the number of characters waiting in the buffer, here the 23 of this text.
    // Opening a file must throw them away, or they would appear at the start of it.
    EXPECT_EQ(text_file_append("stale text from no file"), 23); // buffered without a file
    ASSERT_TRUE(text_file_open(path.c_str()));
    std::string big(40000, 'x');
    // Repeats the alphabet, so that a chunk lost, doubled or swapped would be likely to show in
    // the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    // Full buffers are written out on the way, and the answer is what remains: the length modulo
    // the buffer size. Closing the file writes that rest.
    EXPECT_EQ(text_file_append(big.c_str()), int(40000 % kTextBufferSize));
    EXPECT_EQ(text_file_append(""), int(40000 % kTextBufferSize));
    EXPECT_TRUE(text_file_close());
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), big);
    EXPECT_FALSE(text_file_close()); // nothing open
    std::remove(path.c_str());
}

TEST(TextWriter, ReportsAFailedWriteAtClose)
{
    // On Linux this device can be opened, but every write to it fails for lack of space. Where it
    // doesn't exist the test is skipped.
    std::FILE *probe = std::fopen("/dev/full", "wb");
    if (!probe)
        GTEST_SKIP() << "no /dev/full";
    std::fclose(probe);
    ASSERT_TRUE(text_file_open("/dev/full"));
    // Short enough to stay in the buffer, so nothing has been written yet and the failure can
    // first show when the file is closed.
    text_file_append("some text");
    EXPECT_FALSE(text_file_close());
}

} // namespace
