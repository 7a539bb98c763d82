/*
 * Maintains the chains of batches in discrete stocks and the stock values that go with them.
 * Batches are made, linked and unlinked here, and for the kinds that keep a batch value the
 * stock's value changes in the same step. A cursor kept in the stock record walks the waiting
 * batches and then the amounts arriving through the inflows. Other helpers read run settings with
 * fallbacks, and under Runge-Kutta keep the flow rates from the start of the step. A batch failure
 * sets a shared flag that stays set until it is cleared.
 */
#include "engine/discrete/batch_chain.h"

#include "engine/compiler/tokens.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"

#include <cmath>
#include <cstring>

namespace {
bool g_failed = false;

void stop_with(const char *text, SInt16 list_item)
{
    g_failed = true;
    // An item number above 0 prefers the text of the string list and falls back on `text` when
    // that is empty; 0 uses `text` directly.
    if (list_item > 0) {
        Str255 message;
        store_string(message, 1000, list_item);
        if (message[0])
            show_message_alert(kNoteAlert, message);
        else
            show_message_alert(kNoteAlert, text);
    } else {
        show_message_alert(kNoteAlert, text);
    }
    if (evaluator_services().stop_run)
        evaluator_services().stop_run();
}
} // namespace

bool discrete_run_failed()
{
    return g_failed;
}

void clear_discrete_failure()
{
    g_failed = false;
}

namespace discrete {

SInt16 link_at(Handle links, SInt16 position)
{
    // Links are packed 16-bit entity indices, so position 3 is read at byte 6. The upper end is
    // not checked; callers keep the position below the link count.
    if (!links || position < 0)
        return -1;
    SInt16 v;
    std::memcpy(&v, *links + position * 2, 2);
    return v;
}

SInt16 flow_source(SInt16 flow)
{
    entity_struct *f = rec(flow);
    return f && f->in_link_count > 0 ? in_link(f, 0) : -1;
}

SInt16 flow_sink(SInt16 flow)
{
    return flow_effective_target(flow);
}

double dt()
{
    Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1;
}

SInt32 steps_per_unit()
{
    Run_Specs *specs = current_run_specs();
    // The answer is at least 1, also without run specs, so it can serve as a divisor.
    return specs && specs->steps_per_unit > 1 ? specs->steps_per_unit : 1;
}

bool cycle_time_mode()
{
    Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunCycleTime);
}

bool euler()
{
    Run_Specs *specs = current_run_specs();
    // Missing run specs count as Euler, so runge_kutta_step is then false.
    return !specs || specs->integration_method == kEuler;
}

SInt32 phase()
{
    return run_clock().run_phase;
}

// True throughout initialising and the final pass; while stepping, just on the substeps that
// record.
bool acts_now()
{
    SInt32 p = phase();
    if (p == kPhaseInitialising || p == kPhaseFinalPass)
        return true;
    if (p != kPhaseStepping)
        return false;
    return is_recording_substep(run_clock().substep);
}

namespace {

// A step under Runge-Kutta, where the flows' previous values hold the latest stage.
bool runge_kutta_step()
{
    return phase() == kPhaseStepping && !euler() && !cycle_time_mode();
}

void keep_rates_of(Handle links, SInt16 count)
{
    for (SInt16 i = 0; i < count; ++i)
        if (entity_struct *f = rec(link_at(links, i)))
            f->value_slots[kSlotPosterStart] = f->previous_value;
}

} // namespace

// Has to run before the stages overwrite the flows' previous values, since arrival_rate reads the
// copies during a Runge-Kutta step. In other modes arrival_rate reads the previous value itself
// and no copy is needed.
void keep_arrival_rates(entity_struct *stock)
{
    if (!stock || !runge_kutta_step())
        return;
    keep_rates_of(stock->in_links, stock->in_link_count);
    keep_rates_of(stock->out_links, stock->out_link_count); // a biflow may run backwards
}

double arrival_rate(const entity_struct *flow)
{
    return runge_kutta_step() ? flow->value_slots[kSlotPosterStart] : flow->previous_value;
}

// Records the rate really taken and gives the source stock the difference: with 5 paid, 3 taken
// and dt 0.25, the source gets back 0.5. A larger rate taken makes the difference negative and
// draws more from the source.
void settle_arrival(SInt16 flow, double taken)
{
    entity_struct *f = rec(flow);
    if (!f || !runge_kutta_step())
        return;
    double &rate = f->stock_params[kParamRkRate];
    const double paid = rate;
    rate = taken;
    entity_struct *source = rec(flow_source(flow));
    // A rate that is not finite would spoil the source's value for good, so no correction is made
    // then.
    if (source && source->kind == 's' && !(f->eval_state & kRunFlagSourceOutside) && std::isfinite(paid) &&
        std::isfinite(taken))
        source->value += (paid - taken) * dt();
}

double conversion_factor(const entity_struct *flow)
{
    if (!flow)
        return 1;
    if (flow->conversion_mode == kConversionConstant)
        return flow->conversion_value;
    if (flow->conversion_mode == kConversionEntity) {
        // In this mode the number holds an entity index, and the factor is that entity's current
        // value. A missing entity gives the neutral factor 1.
        entity_struct *by = rec(SInt16(flow->conversion_value));
        return by ? by->value : 1;
    }
    return 1;
}

// Evaluation leaves its result in the entity's value, so the old value is saved and put back. The
// record is looked up again afterwards rather than trusting the earlier pointer.
double equation_value(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return 0;
    double kept = e->value;
    evaluate_equation(entity);
    e = rec(entity);
    double result = e->value;
    e->value = kept;
    return result;
}

std::vector<double> list_constants(const entity_struct *e)
{
    std::vector<double> constants;
    if (!e->tokens)
        return constants;
    const token_type *words = reinterpret_cast<const token_type *>(*e->tokens);
    long count = e->token_count;
    for (long at = 0; at >= 0 && at < count;) {
        // Repeats the condition under which next_list_constant_in writes a value; that is why the
        // other branch can pass a null pointer.
        if (words[at].kind == kTokenSmallConstant || (words[at].kind == kTokenRealConstant && at + 2 < count)) {
            double v = 0;
            next_list_constant_in(words, count, &at, &v);
            constants.push_back(v);
        } else {
            next_list_constant_in(words, count, &at, nullptr);
        }
    }
    return constants;
}

// Counts the steps through the list, including words that list_constants leaves out: a
// kTokenConstantList word followed by two constants gives 3.
long count_list_constants(const entity_struct *e)
{
    if (!e->tokens)
        return 0;
    const token_type *words = reinterpret_cast<const token_type *>(*e->tokens);
    long items = 0;
    double value = 0;
    for (long at = 0; at >= 0 && at < e->token_count; ++items)
        next_list_constant_in(words, e->token_count, &at, &value);
    return items;
}

bool keeps_batch_value(const entity_struct *e)
{
    return e->kind == 'l' || e->kind == 'q' || (e->kind == 's' && cycle_time_mode());
}

void report_batch_failure()
{
    stop_with("Out of memory: a batch of a discrete stock could not be made, so the run stops.", 19);
}

void report_batch_limit()
{
    stop_with("A discrete stock holds 32767 batches, the most it can hold, so the run stops.", 0);
}

Handle new_batch(double amount)
{
    Handle batch = make_batch(amount);
    if (!batch)
        report_batch_failure();
    return batch;
}

// On false the batch still belongs to the caller, which must free it or place it elsewhere. The
// value is raised after linking succeeds, so a failed append leaves it unchanged.
bool append_batch(double amount, Handle batch, Handle before, entity_struct *e)
{
    if (!batch)
        return false;
    // status_bits serves as the number of batches in the stock here.
    if (e->status_bits >= kMaxBatchCount) {
        report_batch_limit();
        return false;
    }
    queue_slot *b = batch_record(batch);
    // The sign is dropped, so an amount of -3 is stored and added as 3.
    double a = std::fabs(amount);
    b->amount = a;
    b->entry_amount = a;
    b->next = nullptr;
    b->leaked = 0;
    b->transit_time = e->kind == 'l' ? e->stock_params[kParamTransitTime] : 0;
    if (!link_batch(e, batch, before))
        return false;
    if (keeps_batch_value(e))
        e->value += a;
    return true;
}

Handle new_batch_appended(double amount, entity_struct *e)
{
    Handle batch = new_batch(amount);
    if (!batch)
        return nullptr;
    if (!append_batch(amount, batch, nullptr, e)) {
        free_batch(batch);
        return nullptr;
    }
    return batch;
}

// Takes the batch out of the chain but does not free it; the caller appends it elsewhere or
// disposes of it. In the final pass the stock's value stays as it is.
bool unlink_batch(Handle batch, entity_struct *e)
{
    if (!batch || !unlink_batch_from_chain(e, batch))
        return false;
    if (phase() != kPhaseFinalPass && keeps_batch_value(e)) {
        double v = subtract_cancel_to_zero(e->value, batch_record(batch)->amount);
        // Rounding must not leave a stock below zero, so a negative remainder becomes 0.
        e->value = v < 0 ? 0 : v;
    }
    return true;
}

void dispose_batch(Handle batch)
{
    free_batch(batch);
}

// Puts the amount under the cursor into kParamStepChange. With two waiting batches a restart gives
// position 0, the next move 1, and the move after that leaves the chain and offers the first
// positive arrival as position 2. An empty queue restarts at -1, so its first arrival gets
// position 0.
void move_queue_cursor(entity_struct *e, bool restart)
{
    if (restart) {
        e->discrete_long = 0;
        e->queue_slot_b = e->queue;
        if (e->queue) {
            e->stock_params[kParamStepChange] = batch_record(e->queue)->amount;
            e->queue_position = 0;
        } else {
            e->stock_params[kParamStepChange] = 0;
            e->queue_position = -1;
        }
        return;
    }
    if (e->queue_slot_b) {
        e->queue_slot_b = batch_record(e->queue_slot_b)->next;
        if (e->queue_slot_b)
            ++e->queue_position;
    }
    e->stock_params[kParamStepChange] = e->queue_slot_b ? batch_record(e->queue_slot_b)->amount : next_arrival(e);
}

double next_arrival(entity_struct *e)
{
    // Arrivals are offered after the waiting batches are used up, and not at all in a service
    // loop.
    if (e->queue_slot_b || (e->eval_state & kRunFlagServiceLoop) || e->discrete_long >= e->in_link_count)
        return 0;
    double last = 0;
    const double step = dt();
    while (e->discrete_long < e->in_link_count) {
        SInt16 flow = in_link(e, SInt16(e->discrete_long));
        // Advanced before the flow is examined, so the next call resumes behind it, also when it
        // was skipped.
        ++e->discrete_long;
        entity_struct *f = rec(flow);
        if (!f)
            continue;
        entity_struct *giver = f;
        // An 'r' flow without inputs takes its rate from the entity it stands for, but the
        // conversion factor below still comes from the flow itself.
        if (f->kind == 'r' && f->in_link_count == 0) {
            entity_struct *stands_for = rec(svc_r_flow_first_input(flow));
            if (stands_for)
                giver = stands_for;
        }
        if (giver->kind == 'b')
            continue;
        // A rate of 8 with dt 0.25 and a conversion factor of 3 arrives as 6.
        double x = giver->value * step;
        if (x > 0) {
            double factor = conversion_factor(f);
            if (factor != 1)
                x *= factor;
            ++e->queue_position;
            return x;
        }
        // With no positive arrival left, the last zero or negative amount is answered, and the
        // queue position does not move.
        last = x;
    }
    return last;
}

} // namespace discrete
