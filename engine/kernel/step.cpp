#include "engine/kernel/step.h"

#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/run/history.h"
#include "engine/run/run_export.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"

#include <cstring>

namespace {

Run_State g_run_state;

SInt16 at(Handle order, SInt32 i)
{
    SInt16 v;
    std::memcpy(&v, *order + i * 2, 2);
    return v;
}

// Inflows minus outflows of a stock, from the flows' current values.
double net_flow(entity_struct *s)
{
    double net = 0;
    for (SInt16 i = 0; i < s->in_link_count; ++i)
        net += (*entity_at(at(s->in_links, i)))->value;
    for (SInt16 i = 0; i < s->out_link_count; ++i)
        net -= (*entity_at(at(s->out_links, i)))->value;
    return net;
}

// Evaluates the third block (converters and flows) at the given time and substep.
bool evaluate_rest(double time, SInt32 substep)
{
    Run_Order_State &o = run_order_state();
    g_run_clock.sim_time = time;
    g_run_clock.substep = substep;
    for (SInt32 p = o.discrete_end; p < o.order_length; ++p) {
        evaluate_equation(at(o.run_order, p));
        if (!o.run_order)
            return false; // stopped from inside an evaluation
    }
    return true;
}

double *stage(entity_struct *s)
{
    return s->run_work ? reinterpret_cast<double *>(*s->run_work) : nullptr;
}

void store_point()
{
    Run_Order_State &o = run_order_state();
    for (SInt32 p = 0; p < o.order_length; ++p)
        store_run_value(at(o.run_order, p), 0);
    if (run_flag_6(current_simulation_model()))
        write_run_data_line(g_run_clock.sim_time);
}

} // namespace

Run_State &run_state()
{
    return g_run_state;
}

double time_at_step(double start, double dt, SInt32 steps, double fraction)
{
    return start + (double(steps) + fraction) * dt;
}

bool step_before_stop(double start, double stop, double dt, SInt32 steps)
{
    return time_at_step(start, dt, steps, 0) < stop - dt * 0.5;
}

void evaluate_entity(SInt16 entity, bool /*preliminary*/)
{
    evaluate_equation(entity);
}

bool initialise_run()
{
    Run_Order_State &o = run_order_state();
    Run_Specs *specs = current_run_specs();
    if (!o.order_built || !o.run_order || !specs)
        return false;
    set_entity_evaluator(evaluate_entity);
    g_run_state.step_count = 0;
    g_run_clock.run_phase = kPhaseInitialising;
    g_run_clock.substep = 0;
    g_run_clock.sim_time = specs->start_time;
    // Initial values follow the dependency order, so a stock's start value may read converters.
    for (SInt32 p = 0; p < o.placed_count; ++p) {
        SInt16 e = at(o.dependency_order, p);
        if (entity_in_run(e, nullptr))
            evaluate_equation(e);
        if (!o.run_order)
            return false;
    }
    store_point();
    g_run_clock.run_phase = kPhaseStepping;
    return true;
}

bool step_model(bool complete_only)
{
    Run_Order_State &o = run_order_state();
    Run_Specs *specs = current_run_specs();
    if (!o.run_order || !specs)
        return false;
    if (complete_only) {
        if (!evaluate_rest(g_run_clock.sim_time, g_run_clock.substep))
            return false;
        store_point();
        return true;
    }
    const double start = specs->start_time, dt = specs->dt;
    const SInt32 n = g_run_state.step_count;
    if (!step_before_stop(start, specs->stop_time, dt, n))
        return false;
    const UInt8 method = specs->integration_method;
    g_run_clock.run_phase = kPhaseStepping;
    if (method == kEuler) {
        for (SInt32 p = 0; p < o.stock_end; ++p) {
            entity_struct *s = *entity_at(at(o.run_order, p));
            s->previous_value = s->value;
            s->value += dt * net_flow(s);
        }
        g_run_state.step_count = n + 1;
        if (!evaluate_rest(time_at_step(start, dt, n + 1, 0), 0))
            return false;
    } else {
        // Stage k of each stock in its run_work; previous_value holds the start of the step.
        const int stages = method == kRungeKutta2 ? 2 : 4;
        static const double kRk4Fraction[4] = {0, 0.5, 0.5, 1};
        static const double kRk4Weight[4] = {1.0 / 6, 2.0 / 6, 2.0 / 6, 1.0 / 6};
        static const double kRk2Fraction[2] = {0, 1};
        const double *fraction = stages == 2 ? kRk2Fraction : kRk4Fraction;
        const SInt32 first_substep = stages == 2 ? 1 : 3;
        for (int k = 0; k < stages; ++k) {
            if (k > 0 && !evaluate_rest(time_at_step(start, dt, n, fraction[k]), first_substep + k))
                return false;
            for (SInt32 p = o.discrete_end; p < o.order_length; ++p) { // averaged flow rates
                entity_struct *f = *entity_at(at(o.run_order, p));
                double w = stages == 2 ? 0.5 : kRk4Weight[k];
                f->stock_params[kParamRkRate] = (k == 0 ? 0 : f->stock_params[kParamRkRate]) + w * f->value;
            }
            for (SInt32 p = 0; p < o.stock_end; ++p) {
                entity_struct *s = *entity_at(at(o.run_order, p));
                double *stored = stage(s);
                if (k == 0)
                    s->previous_value = s->value;
                double rate = net_flow(s);
                if (stored)
                    stored[k] = rate;
                if (k + 1 < stages)
                    s->value = s->previous_value + dt * fraction[k + 1] * rate;
            }
        }
        for (SInt32 p = 0; p < o.stock_end; ++p) {
            entity_struct *s = *entity_at(at(o.run_order, p));
            const double *r = stage(s);
            if (!r)
                continue;
            double sum = stages == 2 ? 0.5 * (r[0] + r[1]) : (r[0] + 2 * r[1] + 2 * r[2] + r[3]) / 6;
            s->value = s->previous_value + dt * sum;
        }
        g_run_state.step_count = n + 1;
        if (!evaluate_rest(time_at_step(start, dt, n + 1, 0), stages == 2 ? 2 : 6))
            return false;
    }
    store_point();
    return true;
}
