// A small model of discrete stocks and a stepper that calls the discrete routines in the order a
// simulation step does: per step, every stock's preparation and intake, then the flows in the
// order given, then the end-of-step release.
#pragma once

#include "run_model_builder.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "small_model.h"
#include "store/model/batch.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Builds a model entity by entity and advances it without the full run machinery, so a test can
// look at amounts, batches and states after each step. A test makes entities, pipes them together,
// gives them equations, then calls start() once and step() as often as needed; finish() runs the
// closing pass. The order in which entities are made is the order in which they are evaluated, so
// it is part of a test's setup. The model, the run clock and the installed hooks are global, and
// teardown puts them back for the next test.
class Discrete_Model : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        // Only adapts the argument order: the lookup hook passes the output buffer first, the test
        // source expects it last.
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        init_evaluator();
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
        set_run_times(0, 100, 1);
        set_run_integration_method(kEuler);
        // The failure mark outlives a single run, so one left by an earlier test would otherwise
        // show up here.
        clear_discrete_failure();
    }
    void TearDown() override
    {
        for (SInt16 e : all)
            if (entity_at(e)) {
                free_batch_chain(*entity_at(e));
                if ((*entity_at(e))->run_work) {
                    DisposeHandle((*entity_at(e))->run_work);
                    (*entity_at(e))->run_work = nullptr;
                }
            }
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
        g_run_clock = Run_Clock{};
    }
    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        entity_struct *r = *entity_at(e);
        // Infinite limits mean that nothing is held back by default; a test sets only the limit it
        // is about, and must do so after make().
        r->stock_params[kParamCapacity] = plus_infinity();
        r->stock_params[kParamInflowLimit] = plus_infinity();
        r->stock_params[kParamRoom] = plus_infinity();
        r->stock_params[kParamQueueFeed] = plus_infinity();
        all.push_back(e);
        // Kinds that are neither stock nor flow, such as 'c', land only in `all`. The stepper
        // never evaluates them, so a test must evaluate them itself or insert them into `stocks`.
        if (is_stock_kind(kind))
            stocks.push_back(e);
        else if (is_flow_kind(kind))
            flows.push_back(e);
        return e;
    }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed = {})
    {
        // A fatal assertion inside a helper leaves only the helper: the test goes on after a
        // rejected equation, already marked as failed.
        ASSERT_EQ(define_equation(e, text, allowed), 1) << text;
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink) { connect_pipe(source, flow, sink); }
    // Valid only for an entity that still exists, because the handle is dereferenced without a
    // check.
    entity_struct *at(SInt16 e) { return *entity_at(e); }
    double value(SInt16 e) { return at(e)->value; }
    std::vector<double> batches(SInt16 e)
    {
        std::vector<double> amounts;
        // Front to back, so the first amount is the next to leave: the oldest batch of a queue, or
        // the slat at a conveyor's exit.
        for (Handle b = at(e)->queue; b; b = batch_record(b)->next)
            amounts.push_back(batch_record(b)->amount);
        return amounts;
    }

    void run_stock(SInt16 s)
    {
        discrete_step_start(s);
        switch (at(s)->kind) {
        case 'q': run_queue(s); break;
        case 'l': run_conveyor(s); break;
        case 'z': run_oven(s); break;
        default:
            // In cycle-time mode a plain stock keeps its content as batches and is run like a
            // queue. Otherwise it gets its initial value here and this stepper does not integrate
            // its flows, so tests of accumulating stocks need the real simulation step.
            if (cycle_time)
                run_queue(s);
            else if (g_run_clock.run_phase == kPhaseInitialising)
                evaluate_equation(s);
        }
    }
    void run_flow(SInt16 f)
    {
        // A flow can hold batches in cycle-time mode, and a second start() must not begin with
        // those of the run before.
        if (g_run_clock.run_phase == kPhaseInitialising && cycle_time)
            empty_batch_chain(f);
        switch (at(f)->kind) {
        case 'o': queue_outflow(f); break;
        case 'u': take_batches(f); break;
        case 'm': conveyor_outflow(f); break;
        case 'k': conveyor_leak(f); break;
        case 'y': oven_outflow(f); break;
        case 'x':
            evaluate_equation(f);
            limit_into_oven(f);
            break;
        default:
            evaluate_equation(f);
            // A flow with a source stock has to move real batches in this mode. One without a
            // source has none to take and goes through the limits below.
            if (cycle_time && first_in_link(f) >= 0) {
                take_batches(f);
            } else if (at(f)->kind != 'b') {
                limit_into_conveyor(f);
                // Written as a negated test so that NaN becomes 0 along with negative values.
                // Biflows skip this branch because a negative value is meaningful for them.
                if (!(at(f)->value >= 0))
                    at(f)->value = 0;
            }
        }
        // Comes last, when the flow's value and batches for this step are settled.
        if (cycle_time)
            update_flow_cycle_statistics(f);
    }
    void evaluate_all()
    {
        // Stocks go first: flows draw on the batches that this step's intake has just formed.
        for (SInt16 s : stocks)
            run_stock(s);
        for (SInt16 f : flows)
            run_flow(f);
    }
    void start()
    {
        Run_Specs *specs = current_run_specs();
        if (cycle_time)
            specs->run_flags |= kRunCycleTime;
        g_run_clock.run_phase = kPhaseInitialising;
        g_run_clock.substep = 0;
        g_run_clock.sim_time = specs->start_time;
        evaluate_all();
    }
    void step()
    {
        // Taken for every entity before the clock moves or anything is evaluated, because the
        // intake works from the flows of the step before. Saved any later, it would mix values of
        // two steps.
        for (SInt16 e : all)
            at(e)->previous_value = at(e)->value;
        g_run_clock.run_phase = kPhaseStepping;
        g_run_clock.sim_time += current_run_specs()->dt;
        evaluate_all();
        if (cycle_time)
            for (SInt16 f : flows)
                if (flow_sink(f) < 0)
                    discard_batches(f);
    }
    void finish()
    {
        // Runs the same routines as a step but neither moves the clock nor saves previous values.
        g_run_clock.run_phase = kPhaseFinalPass;
        evaluate_all();
    }
    static SInt16 flow_sink(SInt16 f) { return flow_effective_target(f); }

    Simulation_Handle model = nullptr;
    // Must be set before start(), which turns it into the run flag. It is never cleared by
    // start().
    bool cycle_time = false;
    std::vector<SInt16> all, stocks, flows;
};
