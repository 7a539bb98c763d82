// Run history slots: making, storing, freeing and renumbering.
#include "engine/run/history.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <new>
#include <vector>

// One run's stored values: `rows` points of `width` columns (rk_width for the Runge-Kutta
// copies), row by row. A column's point holds a value once its entity stored it: below the
// entity's stored-point count (the frontier, which only grows through a run) the rows hold what
// was stored and every reader through this module reads undefined from the frontier on, so the
// run writes each value once and nothing fills the rows ahead of it. Two kinds of cell are
// filled with undefined a little ahead of the points the run stores (ready_run_store_rows), rows
// from `ready` on holding nothing yet: the Runge-Kutta rows, whose copies are written apart from
// the count (a pending point), and the columns of readers that follow a run through its address
// (run_values_address, read up to one point past the count), from the moment they ask.
struct Run_Store {
    Simulation_Handle model = nullptr;
    SInt32 rows = 0, width = 0, rk_width = 0;
    SInt32 ready = 0; // rows filled (Runge-Kutta rows, followed columns)
    double *values = nullptr, *rk = nullptr; // pointer blocks
    // By column: the entity, its run_histories and the slot's handles when the column was made
    // (a slot is the column's while its handles are these), and where its values lie: in the
    // rows (row), as one value (constant, at every stored point of the entity's count), or in an
    // array of its own of `rows` points (own).
    struct Column {
        SInt16 entity = -1;
        Handle histories = nullptr, data = nullptr, extra = nullptr;
        SInt32 row = -1, rk_column = -1;
        bool constant = false;
        bool followed = false; // its row column is filled ahead (a reader follows its address)
        double k = 0;
        double *own = nullptr; // a pointer block
    };
    std::vector<Column> columns;
    std::vector<SInt32> column_of; // by entity index, -1 none
    std::vector<SInt32> followed;  // the row columns filled ahead
    ~Run_Store();
};

namespace {

// The blocks of a store that went, kept for the next store of a similar size, whose pages are
// then already the program's (a fresh block costs the system's zeroing of every page it touches).
struct Spare_Block {
    double *block = nullptr;
    Size bytes = 0;
};
Spare_Block g_spare[2];

void keep_spare(double *block)
{
    if (!block)
        return;
    const Size bytes = GetPtrSize(reinterpret_cast<Ptr>(block));
    Spare_Block &slot = g_spare[0].bytes <= g_spare[1].bytes ? g_spare[0] : g_spare[1]; // the smaller goes
    DisposePtr(reinterpret_cast<Ptr>(slot.block));
    slot = Spare_Block{block, bytes};
}

// A block of at least `bytes` (a spare one when one fits without wasting more than half of it).
double *take_block(Size bytes)
{
    for (Spare_Block &slot : g_spare)
        if (slot.block && slot.bytes >= bytes && slot.bytes <= 2 * bytes) {
            double *block = slot.block;
            slot = Spare_Block{};
            return block;
        }
    return reinterpret_cast<double *>(NewPtr(bytes));
}

void free_spares()
{
    for (Spare_Block &slot : g_spare) {
        DisposePtr(reinterpret_cast<Ptr>(slot.block));
        slot = Spare_Block{};
    }
}

} // namespace

Run_Store::~Run_Store()
{
    keep_spare(values);
    keep_spare(rk);
    for (const Column &col : columns)
        DisposePtr(reinterpret_cast<Ptr>(col.own));
}

namespace {

Run_Referrer_Hooks g_hooks{};
UInt32 g_generation = 0;
Run_Value_Keeper g_keeper{};
// One store per model that ran (a run's store lasts until the model's next run starts).
std::vector<std::unique_ptr<Run_Store>> g_stores;
// While assign_run_slots gives slots: the entities that get their slot in the new store.
bool g_assigning = false;
bool g_assign_failed = false; // a slot could not be made
std::vector<SInt16> g_store_entities;
// Handles filled for records being written to a document (with their entity), emptied again
// after the save.
std::vector<std::pair<SInt16, Handle>> g_written_handles;

// new_run_slot without memory.
SInt16 no_room()
{
    if (g_assigning)
        g_assign_failed = true;
    return -1;
}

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

Run_Store *store_of_model(Simulation_Handle model)
{
    for (auto &store : g_stores)
        if (store->model == model)
            return store.get();
    return nullptr;
}

// The store and column that hold slot s of entity e (record x); null when the slot has arrays of
// its own.
Run_Store *record_column(entity_struct *x, SInt16 e, SInt16 s, SInt32 *column)
{
    run_handle *r = slots_of(x);
    if (!r || s < 0 || s >= x->history_count || !r[s].data)
        return nullptr;
    Run_Store *store = store_of_model(x->model);
    if (!store || e < 0 || size_t(e) >= store->column_of.size())
        return nullptr;
    const SInt32 c = store->column_of[size_t(e)];
    if (c < 0)
        return nullptr;
    const Run_Store::Column &col = store->columns[size_t(c)];
    if (col.entity != e || col.histories != x->run_histories || col.data != r[s].data)
        return nullptr;
    *column = c;
    return store;
}

Run_Store *store_column(SInt16 e, SInt16 s, SInt32 *column)
{
    return record_column(rec(e), e, s, column);
}

// The points of the column its entity has stored (the frontier).
SInt32 stored_points(const Run_Store &store, const Run_Store::Column &col)
{
    const SInt16 *count = run_point_count_address(col.entity);
    return count ? std::clamp<SInt32>(*count, 0, store.rows) : 0;
}

double cell(const Run_Store &store, SInt32 column, SInt32 point, bool rk_copy)
{
    const Run_Store::Column &col = store.columns[size_t(column)];
    if (point < 0 || point >= store.rows || (rk_copy && col.rk_column < 0))
        return undefined_value();
    if (rk_copy)
        return point < store.ready ? store.rk[size_t(point) * size_t(store.rk_width) + size_t(col.rk_column)]
                                   : undefined_value();
    if (col.own)
        return col.own[point];
    if (point >= stored_points(store, col))
        return undefined_value();
    return col.constant ? col.k : store.values[size_t(point) * size_t(store.width) + size_t(col.row)];
}

// A reader follows the column through its address: from now on its cells are filled ahead like
// the Runge-Kutta rows, those between its frontier and `ready` at once. False without memory.
bool follow_column(Run_Store &store, Run_Store::Column &col)
{
    if (col.followed)
        return true;
    try {
        store.followed.push_back(col.row);
    } catch (const std::bad_alloc &) {
        return false;
    }
    col.followed = true;
    const double undefined = undefined_value();
    for (SInt32 i = stored_points(store, col); i < store.ready; ++i)
        store.values[size_t(i) * size_t(store.width) + size_t(col.row)] = undefined;
    return true;
}

// Copies the column into the slot's handles (sized to the whole run).
bool fill_handles(const Run_Store &store, SInt32 column)
{
    const Run_Store::Column &col = store.columns[size_t(column)];
    for (bool rk_copy : {false, true}) {
        Handle h = rk_copy ? col.extra : col.data;
        if (!h || (rk_copy && col.rk_column < 0))
            continue;
        SetHandleSize(h, Size(store.rows) * 8);
        if (MemError() != noErr)
            return false;
        for (SInt32 i = 0; i < store.rows; ++i) {
            const double v = cell(store, column, i, rk_copy);
            std::memcpy(*h + i * 8, &v, 8);
        }
    }
    return true;
}

// The slot of entity e whose handles are the column's; -1 none (the slot was freed).
SInt16 column_slot(const Run_Store &store, SInt16 e)
{
    entity_struct *x = rec(e);
    run_handle *r = slots_of(x);
    if (!r || e < 0 || size_t(e) >= store.column_of.size() || store.column_of[size_t(e)] < 0)
        return -1;
    const Run_Store::Column &col = store.columns[size_t(store.column_of[size_t(e)])];
    if (col.entity != e || col.histories != x->run_histories)
        return -1;
    for (SInt16 s = 0; s < x->history_count; ++s)
        if (r[s].data == col.data)
            return s;
    return -1;
}

// The model's runs leave its store for arrays of their own, and the store goes.
void retire_store(Simulation_Handle model)
{
    for (size_t i = 0; i < g_stores.size(); ++i) {
        if (g_stores[i]->model != model)
            continue;
        Run_Store &store = *g_stores[i];
        for (const Run_Store::Column &col : store.columns) {
            const SInt16 s = column_slot(store, col.entity);
            if (s < 0 || fill_handles(store, store.column_of[size_t(col.entity)]))
                continue;
            // Without room for arrays of its own the run is lost: its slot goes.
            store.column_of[size_t(col.entity)] = -1;
            free_run_slot(col.entity, s);
        }
        g_stores.erase(g_stores.begin() + std::ptrdiff_t(i));
        ++g_generation;
        return;
    }
}

// The store of the run for the entities assign_run_slots gave slots, columns in the order of the
// run; false without memory (nothing is changed then).
bool make_store(Simulation_Handle model, const std::vector<SInt16> &entities)
{
    std::unique_ptr<Run_Store> store(new (std::nothrow) Run_Store);
    if (!store)
        return false;
    try {
        store->model = model;
        store->rows = run_point_capacity();
        store->column_of.assign(size_t(std::max<SInt32>(entity_slot_count(model), 0)), -1);
        // Positions in the order first, as the run records them, then the rest.
        std::vector<SInt16> order;
        order.reserve(entities.size());
        std::vector<char> wanted(store->column_of.size(), 0);
        for (SInt16 e : entities)
            if (e >= 0 && size_t(e) < wanted.size())
                wanted[size_t(e)] = 1;
        const Run_Order_State &o = run_order_state();
        for (SInt32 p = 0; o.run_order && p < o.order_length; ++p) {
            const SInt16 e = order_entry(o.run_order, p);
            if (e >= 0 && size_t(e) < wanted.size() && wanted[size_t(e)] == 1) {
                wanted[size_t(e)] = 2;
                order.push_back(e);
            }
        }
        for (SInt16 e : entities)
            if (e >= 0 && size_t(e) < wanted.size() && wanted[size_t(e)] == 1) {
                wanted[size_t(e)] = 2;
                order.push_back(e);
            }
        store->columns.reserve(order.size());
        for (SInt16 e : order) {
            entity_struct *x = rec(e);
            if (!x || !slots_of(x) || x->history_index < 0 || x->history_index >= x->history_count)
                continue;
            const run_handle &r = slots_of(x)[x->history_index];
            Run_Store::Column col;
            col.entity = e;
            col.histories = x->run_histories;
            col.data = r.data;
            col.extra = r.extra;
            // Runge-Kutta copies are written apart: a converter that keeps them keeps its values.
            col.constant = !r.extra && entity_kept_constant(e, &col.k);
            if (!col.constant)
                col.row = store->width++;
            if (r.extra)
                col.rk_column = store->rk_width++;
            store->column_of[size_t(e)] = SInt32(store->columns.size());
            store->columns.push_back(col);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    const double rows = double(store->rows);
    if (store->width > 0) {
        if (rows * store->width * 8 > 1e15)
            return false;
        store->values = take_block(Size(store->rows) * store->width * 8);
        if (!store->values)
            return false;
    }
    if (store->rk_width > 0) {
        store->rk = take_block(Size(store->rows) * store->rk_width * 8);
        if (!store->rk)
            return false;
    }
    // The fills touch every page the run stores in: in huge pages, a few hundred faults.
    HintHugePages(reinterpret_cast<Ptr>(store->values));
    HintHugePages(reinterpret_cast<Ptr>(store->rk));
    try {
        g_stores.push_back(std::move(store));
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++g_generation;
    return true;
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

void flush_run_histories()
{
    if (g_keeper.flush)
        g_keeper.flush();
}

void set_run_value_keeper(const Run_Value_Keeper &keeper)
{
    g_keeper = keeper;
    ++g_generation;
}

const SInt16 *run_point_count_address(SInt16 e)
{
    if (const SInt16 *kept = g_keeper.point_count_address ? g_keeper.point_count_address(e) : nullptr)
        return kept;
    const entity_struct *x = rec(e);
    return x ? &x->stored_point_count : nullptr;
}

void set_run_referrer_hooks(const Run_Referrer_Hooks &hooks)
{
    g_hooks = hooks;
}

const Run_Referrer_Hooks &run_referrer_hooks()
{
    return g_hooks;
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
            return no_room();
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
                return no_room();
            x = rec(e);
            slot = x->history_count;
            ++x->history_count;
        }
    }
    ++g_generation;
    // A slot given as a run starts keeps its values in the run's store: its handles stay empty.
    const bool in_store = g_assigning;
    Handle values = NewHandle(in_store ? 0 : Size(capacity) * 8);
    if (!values) {
        x = rec(e);
        slots_of(x)[slot] = run_handle{0, nullptr, nullptr}; // a free slot
        return no_room();
    }
    double undefined = undefined_value();
    for (SInt16 i = 0; !in_store && i < capacity; ++i)
        std::memcpy(*values + i * 8, &undefined, 8);
    Handle rk = nullptr;
    x = rec(e);
    if (method() != kEuler && is_converter_kind(x->kind)) {
        rk = values;
        if (HandToHand(&rk) != noErr) {
            rk = nullptr;
            if (in_store) {
                // The run would lack the copy: no slot (and no run) then.
                x = rec(e);
                DisposeHandle(values);
                slots_of(x)[slot] = run_handle{0, nullptr, nullptr};
                return no_room();
            }
        }
    }
    x = rec(e);
    x->history_capacity = capacity;
    slots_of(x)[slot] = run_handle{0, values, rk};
    x->range_work = 1;
    x->history_index = slot;
    if (in_store) {
        try {
            g_store_entities.push_back(e);
        } catch (const std::bad_alloc &) {
            free_run_slot(e, slot);
            return no_room();
        }
    }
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
    SInt32 column = -1;
    if (Run_Store *store = store_column(e, s, &column))
        store->column_of[size_t(e)] = -1; // its cells are left unused
    x = rec(e);
    r = slots_of(x);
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
        x->history_count = 0;
        x->history_index = -1;
        // The referrers still see the array they may hold, so that they let go of it.
        if (g_hooks.slot_freed)
            g_hooks.slot_freed(e, s);
        x = rec(e);
        DisposeHandle(x->run_histories);
        x = rec(e);
        x->run_histories = nullptr;
        x->history_capacity = 0;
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
    SInt32 column = -1;
    if (const Run_Store *store = store_column(e, s, &column))
        return cell(*store, column, point, rk_copy);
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

SInt32 copy_run_values(SInt16 e, SInt16 s, SInt32 first, SInt32 count, bool rk_copy, double *out)
{
    const double undefined = undefined_value();
    SInt32 held = 0;
    SInt32 column = -1;
    if (const Run_Store *store = store_column(e, s, &column)) {
        const Run_Store::Column &col = store->columns[size_t(column)];
        const bool present = !rk_copy || col.rk_column >= 0;
        // Main values: stored below the frontier; Runge-Kutta copies: filled below `ready`.
        const SInt32 held_to = !present ? 0 : rk_copy ? store->ready : col.own ? store->rows : stored_points(*store, col);
        const double *base = rk_copy ? store->rk + (present ? col.rk_column : 0)
                             : col.own ? col.own
                             : col.constant ? &col.k
                                            : store->values + col.row;
        const size_t stride = size_t(rk_copy ? store->rk_width : col.own ? 1 : col.constant ? 0 : store->width);
        for (SInt32 i = 0; i < count; ++i) {
            const SInt32 p = first + i;
            out[i] = p >= 0 && p < held_to ? base[size_t(p) * stride] : undefined;
            held += present && p >= 0 && p < store->rows;
        }
        return held;
    }
    Handle h = run_slot_used(e, s) ? (rk_copy ? slots_of(rec(e))[s].extra : slots_of(rec(e))[s].data) : nullptr;
    const SInt32 points = h ? SInt32(GetHandleSize(h) / 8) : 0;
    for (SInt32 i = 0; i < count; ++i) {
        const SInt32 p = first + i;
        if (p >= 0 && p < points) {
            std::memcpy(&out[i], *h + p * 8, 8);
            ++held;
        } else {
            out[i] = undefined;
        }
    }
    return held;
}

const double *run_values_address(SInt16 e, SInt16 s, bool rk_copy, SInt32 *stride, SInt32 *points)
{
    *stride = 1;
    *points = 0;
    SInt32 column = -1;
    if (Run_Store *store = store_column(e, s, &column)) {
        Run_Store::Column &col = store->columns[size_t(column)];
        if (rk_copy && col.rk_column < 0)
            return nullptr;
        if (!rk_copy && !col.own && !col.constant && !follow_column(*store, col))
            return nullptr;
        *points = store->rows;
        if (rk_copy) {
            *stride = store->rk_width;
            return store->rk + col.rk_column;
        }
        if (col.own)
            return col.own;
        if (col.constant) {
            // Every point is the one value: the reader stays below the count (a pending point past
            // it is read only for flows and converters of flows, never kept as one value).
            *stride = 0;
            return &col.k;
        }
        *stride = store->width;
        return store->values + col.row;
    }
    if (!run_slot_used(e, s))
        return nullptr;
    Handle h = rk_copy ? slots_of(rec(e))[s].extra : slots_of(rec(e))[s].data;
    if (!h)
        return nullptr;
    *points = SInt32(GetHandleSize(h) / 8);
    return reinterpret_cast<const double *>(*h);
}

Handle run_slot_handle(SInt16 e, SInt16 s, bool rk_copy)
{
    if (!run_slot_used(e, s))
        return nullptr;
    SInt32 column = -1;
    if (const Run_Store *store = store_column(e, s, &column))
        if (!fill_handles(*store, column))
            return nullptr;
    entity_struct *x = rec(e);
    return rk_copy ? slots_of(x)[s].extra : slots_of(x)[s].data;
}

void fill_run_history_handles(entity_struct *x)
{
    if (!x || !x->run_histories || g_stores.empty())
        return;
    for (SInt16 s = 0; s < x->history_count; ++s) {
        SInt32 column = -1;
        const Run_Store *store = record_column(x, x->index, s, &column);
        if (!store)
            continue;
        const Run_Store::Column &col = store->columns[size_t(column)];
        // Handles that were empty are filled only for the record being written: they are
        // emptied again when the save is done (release_written_run_handles).
        bool was_empty[2] = {col.data && GetHandleSize(col.data) == 0, col.extra && GetHandleSize(col.extra) == 0};
        if (!fill_handles(*store, column))
            continue;
        try {
            if (was_empty[0])
                g_written_handles.emplace_back(col.entity, col.data);
            if (was_empty[1])
                g_written_handles.emplace_back(col.entity, col.extra);
        } catch (const std::bad_alloc &) {
            // Not released after the save: the arrays then stay until the model's next run.
        }
    }
}

void release_written_run_handles()
{
    std::vector<std::pair<SInt16, Handle>> handles;
    handles.swap(g_written_handles);
    for (const auto &[e, h] : handles) {
        // Only a handle that is still the slot of a column in a store: the store holds its values.
        for (const auto &store : g_stores) {
            if (e < 0 || size_t(e) >= store->column_of.size() || store->column_of[size_t(e)] < 0)
                continue;
            const Run_Store::Column &col = store->columns[size_t(store->column_of[size_t(e)])];
            if ((col.data == h || col.extra == h) && column_slot(*store, e) >= 0)
                SetHandleSize(h, 0);
        }
    }
}

double run_history_bytes()
{
    flush_run_histories();
    double bytes = 0;
    Simulation_Handle model = current_simulation_model();
    if (const Run_Store *store = store_of_model(model)) {
        bytes += (double(store->width) + store->rk_width) * store->rows * 8;
        for (const Run_Store::Column &col : store->columns)
            bytes += col.own ? double(store->rows) * 8 : col.constant ? 8 : 0;
    }
    SInt32 slots = entity_slot_count(model);
    for (SInt32 e = 0; e < slots; ++e) {
        entity_struct *x = rec(SInt16(e));
        run_handle *r = slots_of(x);
        if (!r)
            continue;
        bytes += double(GetHandleSize(x->run_histories));
        for (SInt16 s = 0; s < x->history_count; ++s)
            bytes += double(GetHandleSize(r[s].data)) + double(GetHandleSize(r[s].extra));
    }
    return bytes;
}

namespace {

// n cells undefined, a block of them at a time (the copies of a fixed size go whole registers
// at a time).
void fill_undefined(double *cells, size_t n)
{
    constexpr size_t kBlock = 8;
    double block[kBlock];
    std::fill(block, block + kBlock, undefined_value());
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        std::memcpy(cells + i, block, sizeof block);
    std::fill(cells + i, cells + n, block[0]);
}

} // namespace

void ready_run_store_rows(Run_Store *store, SInt32 point)
{
    if (point + 1 < store->ready || store->ready >= store->rows)
        return;
    // About 256 KB at a time: the rows stay in the cache until the run writes them.
    const SInt32 row_bytes = std::max<SInt32>((SInt32(store->followed.size()) + store->rk_width) * 8, 8);
    const SInt32 ahead = std::max<SInt32>(262144 / row_bytes, 1);
    const SInt32 from = store->ready;
    const SInt32 to = std::min(store->rows, std::max(point + 2, from + ahead));
    const double undefined = undefined_value();
    if (store->values)
        for (SInt32 row : store->followed)
            for (SInt32 i = from; i < to; ++i)
                store->values[size_t(i) * size_t(store->width) + size_t(row)] = undefined;
    if (store->rk)
        fill_undefined(store->rk + size_t(from) * size_t(store->rk_width), size_t(to - from) * size_t(store->rk_width));
    store->ready = to;
}

double *run_store_own_values(const Run_Store_Target &t, SInt16 points)
{
    Run_Store *store = t.store;
    if (!store || t.index < 0 || size_t(t.index) >= store->columns.size())
        return nullptr;
    Run_Store::Column &col = store->columns[size_t(t.index)];
    if (!col.own) {
        col.own = reinterpret_cast<double *>(NewPtr(Size(store->rows) * 8));
        if (!col.own)
            return nullptr;
        const SInt32 held = std::clamp<SInt32>(points, 0, store->rows);
        std::fill(col.own, col.own + held, col.k);
        std::fill(col.own + held, col.own + store->rows, undefined_value());
        col.constant = false;
        ++g_generation; // targets and addresses of it are looked up again
    }
    return col.own;
}

double *run_store_values_row(Run_Store *store, SInt32 point, bool rk)
{
    return rk ? store->rk + size_t(point) * size_t(store->rk_width) : store->values + size_t(point) * size_t(store->width);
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
    retire_store(current_simulation_model());
}

void release_run_store(Simulation_Handle model)
{
    for (size_t i = 0; i < g_stores.size(); ++i)
        if (g_stores[i]->model == model) {
            g_stores.erase(g_stores.begin() + std::ptrdiff_t(i));
            ++g_generation;
            break;
        }
    free_spares(); // the model's next run is not coming: its blocks are not kept
}

bool assign_run_slots()
{
    flush_run_histories();
    retire_store(current_simulation_model());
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
    g_store_entities.clear();
    g_assigning = true;
    g_assign_failed = false;
    if (g_hooks.assign_shown_runs)
        g_hooks.assign_shown_runs();
    if (run_flag_7(model))
        for (SInt32 e = 0; e < slots; ++e)
            if (rec(SInt16(e)) && !rec(SInt16(e))->range_work)
                new_run_slot(SInt16(e));
    g_assigning = false;
    std::vector<SInt16> entities;
    entities.swap(g_store_entities);
    if (!g_assign_failed && (entities.empty() || make_store(model, entities)))
        return true;
    // No room for the run's store: the slots just given go again.
    for (SInt16 e : entities)
        if (entity_struct *x = rec(e); x && x->history_index >= 0)
            free_run_slot(e, x->history_index);
    return false;
}

bool prepare_run_histories()
{
    flush_run_histories();
    if (g_hooks.take_private_copies)
        g_hooks.take_private_copies();
    collect_run_histories();
    if (g_hooks.add_run_curves)
        g_hooks.add_run_curves();
    return assign_run_slots();
}

void prune_run_histories()
{
    flush_run_histories();
    ++g_generation; // what shows stored runs changed: addresses readers keep are looked up again
    if (!current_simulation_model())
        return;
    clear_marks();
    if (g_hooks.mark_shown_runs)
        g_hooks.mark_shown_runs();
    free_unmarked_slots();
    // A store none of whose runs is left goes with them.
    Simulation_Handle model = current_simulation_model();
    if (Run_Store *store = store_of_model(model)) {
        bool live = false;
        for (const Run_Store::Column &col : store->columns)
            live = live || (store->column_of[size_t(col.entity)] >= 0 && column_slot(*store, col.entity) >= 0);
        if (!live)
            release_run_store(model);
    }
}

void install_run_history_services()
{
    // The store asks for a model that need not be the current one.
    engine_services().prune_run_histories = [](Simulation_Handle model) {
        if (!model)
            return;
        if (model == current_simulation_model()) {
            prune_run_histories();
        } else if (push_simulation_model(model)) {
            prune_run_histories();
            pop_simulation_model();
        }
    };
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
    // The store and the arrays are made at full size and never resized, so their addresses hold
    // until a slot is made or freed (run_history_generation changes then).
    t.entity = x;
    t.flow = is_flow_kind(x->kind);
    SInt32 column = -1;
    if (Run_Store *store = store_column(e, x->history_index, &column)) {
        const Run_Store::Column &col = store->columns[size_t(column)];
        t.store = store;
        t.index = column;
        if (col.own) {
            t.values = col.own;
        } else if (col.constant) {
            t.constant = &col.k;
        } else {
            t.column = col.row;
            t.stride = store->width;
            t.values = store->values + col.row;
        }
        if (col.rk_column >= 0) {
            t.rk_column = col.rk_column;
            t.rk_stride = store->rk_width;
            t.rk_values = store->rk + col.rk_column;
        }
        return t;
    }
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
    if (t.entity && !t.store &&
        GetHandleSize(slots_of(t.entity)[t.entity->history_index].data) < Size(t.entity->history_capacity) * 8)
        return;
    store_run_value_at(t, mode, m != kEuler, phase == kPhaseFinalPass, phase == kPhaseInitialising);
}

SInt32 entity_run_count(SInt16 e, SInt16 s, bool extra)
{
    entity_struct *x = rec(e);
    if (!x)
        return 0;
    // The record's count lags behind a run whose keeper counts.
    const SInt16 *kept = g_keeper.point_count_address ? g_keeper.point_count_address(e) : nullptr;
    SInt32 count = kept ? *kept : x->stored_point_count;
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
