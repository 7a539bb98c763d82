/*
 * Tests the simulation model: its run specs, run flags, entity table, the stack of current models,
 * and the values that entities take from equations or interface devices. The ModelTest fixture
 * supplies a current model, reached through sim(), specs() and entity_at(). Setters without a
 * model argument act on the current run specs, so tests that change the current model also change
 * what those setters write to. Engine and device behaviour is replaced by assigning lambdas to the
 * service tables before the call under test.
 */
#include "model_fixture.h"

#include "store/model/numbers.h"

#include <cmath>
#include <limits>

namespace {

using SimulationTest = ModelTest;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(SimulationTest, NewRunSpecsTakeTheSettings)
{
    Run_Specs_Handle h = new_run_specs();
    ASSERT_NE(h, nullptr);
    // A handle is dereferenced once to reach the record itself; r is valid only until the handle
    // is disposed below.
    const Run_Specs *r = *h;
    EXPECT_EQ(r->start_time, 0.0);
    EXPECT_EQ(r->stop_time, 12.0);
    EXPECT_EQ(r->dt, 0.25);
    EXPECT_EQ(r->steps_per_unit, 4);
    EXPECT_EQ(r->pause_interval, kInf);
    EXPECT_EQ(r->run_flags, 0); // report_options 0x4022 has no 0x800; dt_as_fraction 0
    EXPECT_EQ(r->cant_go_neg_default, 1);
    EXPECT_EQ(r->biflow_default, 0);
    EXPECT_EQ(r->integration_method, 0);
    EXPECT_STREQ(r->time_label, "Time");
    EXPECT_EQ(r->entity_slot_count, 0);
    EXPECT_EQ(r->all_defined, 0);
    DisposeHandle(Handle(h));

    // run_defaults() returns a reference to the shared settings, so these assignments change what
    // the next new_run_specs() copies into its record.
    Run_Defaults &d = run_defaults();
    d.report_options = 0x800;
    d.dt_as_fraction = 1;
    d.start_time = 2;
    d.stop_time = 40;
    d.dt = 0.3;
    d.integration_method = 2;
    std::strcpy(d.time_label, "Weeks");
    h = new_run_specs();
    // Report option 0x800 becomes the unit check flag and a nonzero dt_as_fraction the fraction
    // flag, so both bits and no others are expected.
    EXPECT_EQ((*h)->run_flags, kRunCheckUnits | kRunDtAsFraction);
    EXPECT_EQ((*h)->start_time, 2.0);
    // 1 / 0.3 is about 3.33 and is stored as 3 whole steps per time unit.
    EXPECT_EQ((*h)->steps_per_unit, 3);
    EXPECT_EQ((*h)->integration_method, kRungeKutta4);
    EXPECT_STREQ((*h)->time_label, "Weeks");
    DisposeHandle(Handle(h));
}

TEST_F(SimulationTest, RefusedTimeSettingsInTheDefaultsFallBack)
{
    struct Case {
        double start, stop, dt;
    };
    // The cases cover a zero, negative, NaN and infinite step, a stop before the start, and a NaN
    // start and an infinite stop.
    for (Case c : {Case{0, 10, 0}, Case{0, 10, -1}, Case{0, 10, kNaN}, Case{0, 10, kInf}, Case{10, 5, 1},
                   Case{kNaN, 10, 1}, Case{0, kInf, 1}}) {
        run_defaults().start_time = c.start;
        run_defaults().stop_time = c.stop;
        run_defaults().dt = c.dt;
        Run_Specs_Handle h = new_run_specs();
        EXPECT_TRUE(run_specs_ok(*h)) << c.start << " " << c.stop << " " << c.dt;
        // One bad value discards the whole set: {10, 5, 1} has a usable step of 1, yet dt comes
        // out as 0.25, and {0, 10, 0} has a usable stop of 10, yet 12 is stored.
        EXPECT_EQ((*h)->dt, 0.25);
        EXPECT_EQ((*h)->stop_time, 12.0);
        DisposeHandle(Handle(h));
    }
}

TEST_F(SimulationTest, DtSetterRecomputesStepsAndRefusesBadSteps)
{
    struct Case {
        double dt;
        bool accepted;
        SInt32 steps;
    };
    // steps_per_unit is 1 / dt rounded to the nearest whole number: 2 gives 0.5, which rounds to
    // 1, while 4 gives 0.25, which rounds to 0. For 1e-12 the quotient exceeds 32 bits and is held
    // at 2147483647.
    const Case cases[] = {
        {0.25, true, 4}, {0.3, true, 3}, {1, true, 1}, {2, true, 1}, {4, true, 0}, {1e-12, true, 2147483647},
        {0, false, 0}, {-0.5, false, 0}, {kNaN, false, 0}, {kInf, false, 0}, {-kInf, false, 0},
    };
    for (const Case &c : cases) {
        // Each case starts from dt 0.5 with 2 steps per unit, values that no accepted case
        // produces together, so a refused step that changed either field would show.
        ASSERT_TRUE(set_run_dt(0.5));
        EXPECT_EQ(set_run_dt(c.dt), c.accepted) << c.dt;
        EXPECT_EQ(specs()->dt, c.accepted ? c.dt : 0.5) << c.dt;
        EXPECT_EQ(specs()->steps_per_unit, c.accepted ? c.steps : 2) << c.dt;
    }
}

TEST_F(SimulationTest, StartAndStopSettersRefuseStopBeforeStart)
{
    // The stop has to be raised first: a start of 20 is refused as long as the stop lies below it.
    EXPECT_TRUE(set_run_stop(20));
    EXPECT_TRUE(set_run_start(20)); // equal is a run of no steps
    EXPECT_FALSE(set_run_start(21));
    EXPECT_FALSE(set_run_stop(19));
    EXPECT_FALSE(set_run_start(kNaN));
    EXPECT_FALSE(set_run_stop(kInf));
    EXPECT_EQ(specs()->start_time, 20.0);
    EXPECT_EQ(specs()->stop_time, 20.0);
    // Both times are judged together here. Moving from 20..20 to 100..200 with the single setters
    // would work only with the stop first, since a start of 100 lies past the old stop.
    EXPECT_TRUE(set_run_times(100, 200, 0.5));
    EXPECT_EQ(specs()->steps_per_unit, 2);
    EXPECT_FALSE(set_run_times(5, 1, 0.5));
    EXPECT_FALSE(set_run_times(0, 1, 0));
    // The two refused calls before this wrote nothing, not even the start value, which would have
    // been acceptable by itself.
    EXPECT_EQ(specs()->start_time, 100.0);
    EXPECT_FALSE(run_times_ok(0, 1, -1));
    EXPECT_FALSE(run_specs_ok(nullptr));

    set_simulation_model(nullptr);
    EXPECT_FALSE(set_run_dt(1)); // nothing current
    EXPECT_FALSE(set_run_start(0));
}

TEST_F(SimulationTest, OtherSettersOfTheCurrentRunSpecs)
{
    set_cant_go_neg_default(0x100); // the getter reads the low byte
    EXPECT_FALSE(cant_go_neg_default());
    set_biflow_default(1);
    EXPECT_TRUE(biflow_default());
    set_run_time_label("A label longer than thirty-one characters");
    // The label is cut to 31 characters and still ends in a zero, or strlen would not stop there.
    EXPECT_EQ(std::strlen(specs()->time_label), 31u);
    // The argument is a truth value: 5 sets the single fraction bit and is not merged into
    // run_flags as a number.
    set_run_dt_as_fraction(5);
    EXPECT_EQ(specs()->run_flags & kRunDtAsFraction, kRunDtAsFraction);
    set_run_dt_as_fraction(0);
    EXPECT_EQ(specs()->run_flags & kRunDtAsFraction, 0);
    set_run_flag_0(specs(), true);
    EXPECT_TRUE(run_flag_0(specs()));
    EXPECT_FALSE(run_flag_0(nullptr));
}

TEST_F(SimulationTest, RunFlagSevenPrunesOnlyWhenClearingASetBit)
{
    // A lambda without captures can use a static local but not an automatic one. The static keeps
    // its value between runs in one process, hence the assignment of 0 that follows.
    static int prunes;
    prunes = 0;
    engine_services().prune_run_histories = [](Simulation_Handle) { ++prunes; };
    // The bit is still clear, so clearing it again must not prune; only the later change from set
    // to clear counts.
    set_run_flag_7(sim(), false);
    EXPECT_EQ(prunes, 0);
    set_run_flag_7(sim(), true);
    EXPECT_TRUE(run_flag_7(sim()));
    set_run_flag_7(sim(), false);
    EXPECT_EQ(prunes, 1);
    EXPECT_FALSE(run_flag_7(sim()));
    EXPECT_FALSE(run_flag_7(nullptr));
    // A null model is accepted and ignored; the call only has to return.
    set_run_flag_7(nullptr, false);
}

TEST_F(SimulationTest, RunFlagFiveOffClearsEveryUnitMismatchMark)
{
    // One entity carries a second option beside the mismatch mark and the other only the mark, so
    // the test can tell clearing one bit from clearing the whole field.
    SInt16 a = create_entity('s', false), b = create_entity('c', false);
    (*entity_at(a))->entity_options = kOptionUnitMismatch | kOptionOwnEquations;
    (*entity_at(b))->entity_options = kOptionUnitMismatch;
    // Switching the flag on leaves existing marks alone; they go only when it is switched off.
    set_run_flag_5(sim(), true);
    EXPECT_TRUE(run_flag_5(sim()));
    EXPECT_EQ((*entity_at(a))->entity_options & kOptionUnitMismatch, kOptionUnitMismatch);
    set_run_flag_5(sim(), false);
    EXPECT_FALSE(run_flag_5(sim()));
    EXPECT_EQ((*entity_at(a))->entity_options, kOptionOwnEquations);
    EXPECT_EQ((*entity_at(b))->entity_options, 0);
}

TEST_F(SimulationTest, TableOperationsAnswerNoSlotForNullOrFullTables)
{
    // Makes a zeroed entity that belongs to no table. Until a table accepts it, the test owns the
    // handle.
    auto fresh = []() { return reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct))); };
    Entity_Handle e = fresh();
    EXPECT_EQ(add_entity(nullptr, e), -1);
    EXPECT_EQ(put_entity_at(nullptr, e, 0), -1);
    EXPECT_EQ(first_entity_index(nullptr), -1);
    EXPECT_EQ(entity_index_end(nullptr), -1);
    EXPECT_EQ(next_entity_index(nullptr, 0), -1);
    EXPECT_EQ(entity_handle(nullptr, 0), nullptr);

    EXPECT_EQ(put_entity_at(sim(), e, 4), 4);
    // Using index 4 in an empty table extends it to five slots, 0 to 3 staying free, so the slot
    // count runs ahead of the entity count.
    EXPECT_EQ(specs()->entity_slot_count, 5);
    EXPECT_EQ(first_entity_index(sim()), 4);
    Entity_Handle e2 = fresh();
    EXPECT_EQ(put_entity_at(sim(), e2, 4), 5); // taken: the slot count
    // A taken or negative index is refused with the slot count, 5, as the answer. The entity stays
    // unplaced, which is why e2 can still be added next.
    EXPECT_EQ(put_entity_at(sim(), e2, -2), 5);
    EXPECT_EQ(add_entity(sim(), e2), 0);       // first free slot
    // Placing an entity also writes its own index and a link back to its model.
    EXPECT_EQ((*e2)->index, 0);
    EXPECT_EQ((*e2)->model, sim());
    EXPECT_EQ(specs()->entity_count, 2);

    // Fill the free slots, then make growth fail.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(add_entity(sim(), fresh()), i);
    SInt16 end = entity_index_end(sim());
    Entity_Handle extra = fresh();
    // Slots 0 to 4 are used by now; these eleven additions take 5 to 15 and use up the capacity of
    // 16, so the next addition has to allocate.
    for (int i = 5; i < 16; ++i) // the table has room up to its capacity without allocating
        add_entity(sim(), fresh());
    memory_fail_after(0);
    SInt16 refused = add_entity(sim(), extra);
    memory_fail_after(-1);
    // A refused addition on a real table answers the end index instead of -1. A caller must
    // compare with the end or test the slot, since the number alone looks like a valid index.
    EXPECT_EQ(refused, entity_index_end(sim()));
    EXPECT_FALSE(entity_slot_used(sim(), refused));
    EXPECT_GT(entity_index_end(sim()), end);
    // The table did not take this entity, so it has to be freed here.
    DisposeHandle(Handle(extra));
}

TEST_F(SimulationTest, PushSavesAndPopRestoresAndAFailedPushChangesNothing)
{
    Simulation_Handle other = new_simulation_model();
    // A push saves the current model, here sim(), and makes the argument current. Pushing null
    // afterwards saves other in turn and leaves nothing current, so the pops bring back other and
    // then sim().
    ASSERT_TRUE(push_simulation_model(other));
    EXPECT_EQ(current_simulation_model(), other);
    EXPECT_EQ(current_run_specs(), *(*other)->run_specs);
    EXPECT_TRUE(push_simulation_model(nullptr));
    EXPECT_EQ(current_run_specs(), nullptr);
    pop_simulation_model();
    EXPECT_EQ(current_simulation_model(), other);
    pop_simulation_model();
    EXPECT_EQ(current_simulation_model(), sim());
    pop_simulation_model(); // empty: none current
    EXPECT_EQ(current_simulation_model(), nullptr);
    EXPECT_EQ(current_run_specs(), nullptr);

    // The last pop left no current model. sim() is made current again so that the failed push has
    // something to preserve.
    set_simulation_model(sim());
    // With its storage released the stack has to be allocated again by the next push, which is
    // where the forced failure strikes.
    dispose_simulation_stack();
    memory_fail_after(0); // the stack cannot be made
    EXPECT_FALSE(push_simulation_model(other));
    memory_fail_after(-1);
    EXPECT_EQ(current_simulation_model(), sim());
    EXPECT_EQ(simulation_stack_depth(), 0);

    // A full stack that cannot grow refuses too.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(push_simulation_model(sim()));
    memory_fail_after(0);
    EXPECT_FALSE(push_simulation_model(other));
    memory_fail_after(-1);
    EXPECT_EQ(current_simulation_model(), sim());
    EXPECT_EQ(simulation_stack_depth(), 50);
    dispose_simulation_stack();
    dispose_simulation_model(other);
}

TEST_F(SimulationTest, DisposingAModelLeavesNoneCurrentAndForgetsItsStackEntries)
{
    Simulation_Handle other = new_simulation_model();
    set_simulation_model(other);
    ASSERT_GE(create_entity('s', false), 0);
    // other is current during both pushes, so both saved entries refer to it as well as the
    // current model.
    ASSERT_TRUE(push_simulation_model(other));
    ASSERT_TRUE(push_simulation_model(other));
    dispose_simulation_model(other);
    EXPECT_EQ(current_simulation_model(), nullptr);
    EXPECT_EQ(current_run_specs(), nullptr);
    // The entries still have to be popped, but they yield no model; handing back the disposed
    // handle would leave current_simulation_model() dangling.
    pop_simulation_model();
    EXPECT_EQ(current_simulation_model(), nullptr);
    pop_simulation_model();
    EXPECT_EQ(current_simulation_model(), nullptr);
    dispose_simulation_model(nullptr);
}

TEST_F(SimulationTest, CurrentValueOfAConstantEquationIsTheConstant)
{
    engine_services().is_constant_equation = [](Handle tokens, SInt16 count) { return tokens && count == 1; };
    engine_services().constant_equation_value = [](Handle, SInt16) { return 5.0; };
    // Entity a gets one token and counts as constant, so its stored 99 must be ignored in favour
    // of 5. Entity b has no tokens and answers from its value slot.
    SInt16 a = create_entity('c', false), b = create_entity('c', false);
    (*entity_at(a))->tokens = NewHandle(4);
    (*entity_at(a))->token_count = 1;
    (*entity_at(a))->value_slots[kSlotCurrent] = 99;
    (*entity_at(b))->value_slots[kSlotCurrent] = 7;
    EXPECT_EQ(entity_current_value(sim(), a), 5.0);
    EXPECT_EQ(entity_current_value(sim(), b), 7.0);
    // An index without an entity and a null model both read as 0.
    EXPECT_EQ(entity_current_value(sim(), 40), 0.0);
    EXPECT_EQ(entity_current_value(nullptr, a), 0.0);
}

TEST_F(SimulationTest, InterfaceLinksAndDeviceValues)
{
    // Static, so that the lambdas below can read them without captures; each case sets them before
    // the call.
    static SInt16 phase, substep;
    engine_services().run_phase = []() { return phase; };
    engine_services().run_substep = []() { return substep; };
    device_services().slider_value_in = [](Drawing_Handle, SInt16) { return 3.5; };
    device_services().lid_row_of_entity = [](Drawing_Handle, SInt16, Simulation_Handle, SInt16) -> SInt32 { return 6; };
    SInt16 entity = create_entity('c', false);
    SInt16 slider = create_diagram_entity('J', Point{0, 0}, kNoIndex, false);
    SInt16 list = create_diagram_entity('L', Point{0, 0}, kNoIndex, false);

    set_entity_interface_link(sim(), entity, layer(), list);
    // Linking to the list object stores the row reported for the entity, 6. Linking to the slider
    // afterwards replaces the reference and sets this field to 0.
    EXPECT_EQ((*entity_at(entity))->device_value, 6u);
    set_entity_interface_link(sim(), entity, layer(), slider);
    Entity_Handle e = entity_at(entity);
    EXPECT_TRUE(ref_equal((*e)->device_ref, make_ref(layer(), slider)));
    EXPECT_EQ((*e)->device_value, 0u);

    struct Case {
        UInt8 method;
        SInt16 phase, substep;
        bool applies;
    };
    // The table fixes when a slider value is taken over. Phases 0 and 2 apply, and phase 0 does so
    // even at substep 3. Phase 1 applies at one substep per method: 0 for Euler, 2 for second
    // order and 6 for fourth order Runge-Kutta. Phases 3 and -1 do not apply.
    const Case cases[] = {
        {kEuler, 0, 0, true}, {kEuler, 2, 0, true}, {kEuler, 1, 0, true}, {kEuler, 3, 0, false},
        {kRungeKutta2, 1, 1, false}, {kRungeKutta2, 1, 2, true}, {kRungeKutta4, 1, 5, false},
        {kRungeKutta4, 1, 6, true}, {kRungeKutta4, 0, 3, true}, {kEuler, -1, 0, false},
    };
    for (const Case &c : cases) {
        specs()->integration_method = c.method;
        phase = c.phase;
        substep = c.substep;
        (*e)->value = -1;
        apply_device_value(e);
        EXPECT_EQ((*e)->value, c.applies ? 3.5 : -1.0) << int(c.method) << " " << c.phase << " " << c.substep;
    }

    set_entity_interface_link(sim(), entity, layer(), 99); // no such object
    // A link to an index with no object does not keep the old slider; it resets the reference to a
    // null container and index -1.
    EXPECT_EQ((*e)->device_ref.container, nullptr);
    EXPECT_EQ((*e)->device_ref.index, -1);
    // The last case left phase at -1, where even a linked entity keeps its value. Phase 0 makes
    // the missing link the only reason for no change.
    phase = 0;
    (*e)->value = -1;
    apply_device_value(e); // nothing drives it: the value stays
    EXPECT_EQ((*e)->value, -1.0);
}

TEST_F(SimulationTest, StartupRunSpecsAreCurrentWhileNoModelIs)
{
    set_simulation_model(nullptr);
    ASSERT_TRUE(make_startup_run_specs());
    ASSERT_NE(current_run_specs(), nullptr);
    EXPECT_EQ(current_run_specs()->dt, 0.25);
    // The same setter fails when nothing at all is current. It succeeds here because it writes to
    // the current run specs, whether or not they belong to a model.
    EXPECT_TRUE(set_run_dt(0.5));
    dispose_startup_run_specs();
    EXPECT_EQ(current_run_specs(), nullptr);
}

} // namespace
