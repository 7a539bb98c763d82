// Run history slots: making, storing, freeing and renumbering.
#include "engine/run/history.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>

namespace {

Run_Referrer_Hooks g_hooks{};
UInt32 g_generation = 0;
bool g_batching = false;
void (*g_flusher)() = nullptr;

entity_struct *rec(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    return h ? *h : nullptr;
}

run_handle *slots_of(entity_struct *x)
{
    return x && x->run_histories ? reinterpret_cast<run_handle *>(*x->run_histories) : nullptr;
}

UInt8 method()
{
    Run_Specs *specs = current_run_specs();
    return specs ? specs->integration_method : UInt8(kEuler);
}

void free_unmarked_slots()
{
    Simulation_Handle model = current_simulation_model();
    SInt32 slots = entity_slot_count(model);
    for (SInt32 e = 0; e < slots; ++e) {
        entity_struct *x = rec(SInt16(e));
        if (!x)
            continue;
        for (SInt16 s = SInt16(x->history_count - 1); s >= 0; --s) {
            run_handle *r = slots_of(rec(SInt16(e)));
            if (r && r[s].run == 0)
                free_run_slot(SInt16(e), s);
        }
    }
}

void clear_marks()
{
    SInt32 slots = entity_slot_count(current_simulation_model());
    for (SInt32 e = 0; e < slots; ++e) {
        entity_struct *x = rec(SInt16(e));
        if (!x)
            continue;
        if (x->history_count > 0 && !x->run_histories)
            x->history_count = 0;
        run_handle *r = slots_of(x);
        for (SInt16 s = 0; r && s < x->history_count; ++s)
            r[s].run = 0;
    }
}

} // namespace

void set_run_history_batching(bool on)
{
    if (!on)
        flush_run_histories();
    g_batching = on;
}

bool run_history_batching()
{
    return g_batching;
}

void flush_run_histories()
{
    if (g_flusher)
        g_flusher();
}

void set_run_history_flusher(void (*flush)())
{
    g_flusher = flush;
}

void set_run_referrer_hooks(const Run_Referrer_Hooks &hooks)
{
    g_hooks = hooks;
}

SInt16 run_point_capacity()
{
    Run_Specs *specs = current_run_specs();
    if (!specs || !(specs->dt > 0))
        return 0;
    double points = std::trunc((specs->stop_time - specs->start_time) / specs->dt + 1.5);
    if (!(points >= 0) || points > 32767)
        return 0; // refused by the pre-run checks
    return SInt16(points);
}

SInt16 new_run_slot(SInt16 e)
{
    flush_run_histories();
    entity_struct *x = rec(e);
    if (!x)
        return -1;
    if (x->range_work)
        return x->history_index;
    SInt16 capacity = run_point_capacity();
    SInt16 slot = -1;
    if (x->history_count <= 0 || !x->run_histories) {
        Handle h = NewHandleClear(sizeof(run_handle));
        if (!h)
            return -1;
        x = rec(e);
        x->run_histories = h;
        x->history_count = 1;
        slot = 0;
    } else {
        run_handle *r = slots_of(x);
        for (SInt16 s = 0; s < x->history_count && slot < 0; ++s)
            if (!r[s].data)
                slot = s;
        if (slot < 0) {
            SetHandleSize(x->run_histories, Size(x->history_count + 1) * Size(sizeof(run_handle)));
            if (MemError() != noErr)
                return -1;
            x = rec(e);
            slot = x->history_count;
            ++x->history_count;
        }
    }
    ++g_generation;
    Handle values = NewHandle(Size(capacity) * 8);
    if (!values) {
        x = rec(e);
        slots_of(x)[slot] = run_handle{0, nullptr, nullptr}; // a free slot
        return -1;
    }
    double undefined = undefined_value();
    for (SInt16 i = 0; i < capacity; ++i)
        std::memcpy(*values + i * 8, &undefined, 8);
    Handle rk = nullptr;
    x = rec(e);
    if (method() != kEuler && is_converter_kind(x->kind)) {
        rk = values;
        if (HandToHand(&rk) != noErr)
            rk = nullptr;
    }
    x = rec(e);
    x->history_capacity = capacity;
    slots_of(x)[slot] = run_handle{0, values, rk};
    x->range_work = 1;
    x->history_index = slot;
    return slot;
}

void free_run_slot(SInt16 e, SInt16 s)
{
    flush_run_histories();
    entity_struct *x = rec(e);
    if (!x || s < 0 || s >= x->history_count)
        return;
    run_handle *r = slots_of(x);
    if (!r || !r[s].data)
        return;
    ++g_generation;
    DisposeHandle(r[s].data);
    if (r[s].extra)
        DisposeHandle(r[s].extra);
    for (SInt16 i = s; i + 1 < x->history_count; ++i)
        r[i] = r[i + 1];
    --x->history_count;
    // The running entity's own slot follows the move, so a paused run stores into its array.
    if (x->history_index == s)
        x->history_index = -1;
    else if (x->history_index > s)
        --x->history_index;
    if (x->history_count > 0) {
        SetHandleSize(x->run_histories, Size(x->history_count) * Size(sizeof(run_handle)));
        if (g_hooks.slot_freed)
            g_hooks.slot_freed(e, s);
    } else {
        DisposeHandle(x->run_histories);
        x = rec(e);
        x->run_histories = nullptr;
        x->history_capacity = 0;
        x->history_count = 0;
        x->history_index = -1;
        if (g_hooks.slot_freed)
            g_hooks.slot_freed(e, s);
    }
    rec(e)->range_work = 0;
}

bool run_slot_used(SInt16 e, SInt16 s)
{
    entity_struct *x = rec(e);
    run_handle *r = slots_of(x);
    return r && s >= 0 && s < x->history_count && r[s].data;
}

void set_run_slot_mark(SInt16 e, SInt16 s, SInt16 mark)
{
    if (run_slot_used(e, s))
        slots_of(rec(e))[s].run = mark;
}

double stored_run_value(SInt16 e, SInt16 s, SInt32 point, bool rk_copy)
{
    flush_run_histories();
    if (!run_slot_used(e, s))
        return undefined_value();
    entity_struct *x = rec(e);
    Handle h = rk_copy ? slots_of(x)[s].extra : slots_of(x)[s].data;
    if (!h || point < 0 || Size(point + 1) * 8 > GetHandleSize(h))
        return undefined_value();
    double v;
    std::memcpy(&v, *h + point * 8, 8);
    return v;
}

void collect_run_histories()
{
    flush_run_histories();
    clear_marks();
    if (g_hooks.mark_kept_runs)
        g_hooks.mark_kept_runs();
    if (g_hooks.clear_dropped_runs)
        g_hooks.clear_dropped_runs();
    free_unmarked_slots();
}

void assign_run_slots()
{
    flush_run_histories();
    Simulation_Handle model = current_simulation_model();
    SInt32 slots = entity_slot_count(model);
    for (SInt32 e = 0; e < slots; ++e) {
        entity_struct *x = rec(SInt16(e));
        if (!x)
            continue;
        x->range_work = 0;
        x->history_index = -1;
        x->stored_point_count = 0;
        x->display_value = undefined_value();
    }
    if (g_hooks.assign_shown_runs)
        g_hooks.assign_shown_runs();
    if (run_flag_7(model))
        for (SInt32 e = 0; e < slots; ++e)
            if (rec(SInt16(e)) && !rec(SInt16(e))->range_work)
                new_run_slot(SInt16(e));
}

void prepare_run_histories()
{
    collect_run_histories();
    assign_run_slots();
}

void prune_run_histories()
{
    flush_run_histories();
    if (!current_simulation_model())
        return;
    clear_marks();
    if (g_hooks.mark_shown_runs)
        g_hooks.mark_shown_runs();
    free_unmarked_slots();
}

UInt32 run_history_generation()
{
    return g_generation;
}

Run_Store_Target run_store_target(SInt16 e)
{
    Run_Store_Target t;
    entity_struct *x = rec(e);
    if (!x || x->history_count <= 0 || x->history_index < 0 || x->history_index >= x->history_count)
        return t;
    run_handle *r = slots_of(x);
    if (!r)
        return t;
    run_handle &slot = r[x->history_index];
    if (!slot.data)
        return t;
    // The arrays are made at full size and never resized, so their addresses hold until a slot
    // is made or freed (run_history_generation changes then).
    t.entity = x;
    t.flow = is_flow_kind(x->kind);
    t.next_point = x->stored_point_count;
    t.values = reinterpret_cast<double *>(*slot.data);
    t.rk_values = slot.extra ? reinterpret_cast<double *>(*slot.extra) : nullptr;
    return t;
}

void store_run_value(SInt16 e, SInt16 mode)
{
    flush_run_histories();
    const SInt32 phase = g_run_clock.run_phase;
    const UInt8 m = method();
    if (phase == kPhaseFinalPass && m == kEuler)
        return;
    Run_Store_Target t = run_store_target(e);
    if (t.entity && GetHandleSize(slots_of(t.entity)[t.entity->history_index].data) <
                        Size(t.entity->history_capacity) * 8)
        return;
    store_run_value_at(t, mode, m != kEuler, phase == kPhaseFinalPass, phase == kPhaseInitialising);
}

SInt32 entity_run_count(SInt16 e, SInt16 s, bool extra)
{
    entity_struct *x = rec(e);
    if (!x)
        return 0;
    SInt32 count = x->stored_point_count;
    if (method() != kEuler && extra && run_state().state == kRunPaused && s >= 0 && s < x->history_count &&
        slots_of(x) && slots_of(x)[s].extra)
        ++count;
    return count;
}

bool inputs_all_flows(SInt16 e)
{
    entity_struct *x = rec(e);
    if (!x || !is_converter_kind(x->kind) || x->input_count <= 0 || !x->inputs || x->gf_point_count != 0 ||
        (x->flags & 0x80))
        return false;
    for (SInt16 i = 0; i < x->input_count; ++i) {
        SInt16 input;
        std::memcpy(&input, *x->inputs + i * 2, 2);
        if (!is_flow_kind(rec(input) ? rec(input)->kind : 0))
            return false;
    }
    return true;
}
