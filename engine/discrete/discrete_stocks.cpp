/*
 * Prepares discrete stocks at the start of a step and gives the built-in functions their view of
 * batches and cycle times. The installer puts the local functions into the shared service table;
 * until it has run, the built-ins cannot reach them through that table. Measurements pass through
 * unchanged from the cycle-time routines.
 */
#include "engine/discrete/discrete_stocks.h"

#include "engine/builtins/builtin_services.h"
#include "engine/discrete/batch_chain.h"
#include "engine/discrete/conveyors.h"
#include "engine/discrete/cycle_statistics.h"
#include "engine/discrete/cycle_time.h"
#include "engine/discrete/ovens.h"

using discrete::rec;
using discrete::acts_now;

void discrete_step_start(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e || !acts_now())
        return;
    // Done before the kind is tested, so queues get it too.
    discrete::keep_arrival_rates(e);
    if (e->kind == 'l')
        start_conveyor_step(entity);
    else if (e->kind == 'z')
        start_oven_step(entity);
}

namespace {

// The built-ins walk a chain position by position; the batch found last is kept so that the next
// position does not walk from the head again. A walk always starts at position 0.
struct Batch_Walk {
    SInt16 stock = -1;
    SInt32 position = -1;
    Handle batch = nullptr;
} g_walk;

bool batch_amount_at(SInt16 stock, SInt32 position, double *amount)
{
    entity_struct *e = rec(stock);
    if (!e)
        return false;
    Handle b;
    // Reading position 3 right after position 2 of the same stock follows one link; other requests
    // walk from the head.
    if (position > 0 && g_walk.stock == stock && g_walk.position == position - 1 && g_walk.batch)
        b = batch_record(g_walk.batch)->next;
    else
        b = batch_at(e, position);
    // Stored even when null, so a request past the end of the chain falls back to batch_at.
    g_walk = {stock, position, b};
    if (!b)
        return false;
    *amount = batch_record(b)->amount;
    return true;
}

const Flow_Cycle_Stats *flow_cycle_stats(SInt16 flow)
{
    return cycle_statistics_record(flow);
}

double front_batch_value(SInt16 flow, int which)
{
    switch (which) {
    case kFrontElapsed:
        return elapsed_since_entry(flow, false);
    case kFrontStageElapsed:
        return elapsed_since_entry(flow, true);
    case kFrontFirstAge:
        return newest_age(flow);
    case kFrontSecondAge:
        return oldest_age(flow);
    case kFrontWeight:
        return front_weight(flow);
    default:
        return 0;
    }
}

} // namespace

void install_discrete_services()
{
    Builtin_Services &services = builtin_services();
    services.batch_amount_at = batch_amount_at;
    services.flow_cycle_stats = flow_cycle_stats;
    services.front_batch_value = front_batch_value;
}
