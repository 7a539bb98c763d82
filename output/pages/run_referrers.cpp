/*
 * Keeps the run slots that graph curves and table columns refer to in step with the run histories
 * of their variables. install_run_referrers registers the passes as hooks, and each pass walks the
 * pages through each_page. The marks on run slots are shared state: a marking pass must come
 * before clear_dropped_runs, which cuts references to unmarked slots. add_run_curves must come
 * before assign_shown_runs, which on a multi-run page gives slots only to the last curve, pair or
 * column. Locked pages get values of their own from take_private_run_copies.
 */
#include "output/pages/run_referrers.h"

#include "engine/run/history.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/table_pages.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reorders pen numbers 0 to 15, each appearing once; it is applied only when the pen cycle has 16
// colours.
constexpr SInt16 kColourMap[16] = {1, 8, 3, 2, 11, 6, 9, 13, 12, 15, 5, 4, 7, 10, 14, 0};

// The entity of a reference when it is a live entity of the current Simulation_Model.
entity_struct *current_entity(Model_Index ref)
{
    // An index means something only within its own model, so a reference into another model counts
    // as no entity. The answer is a bare pointer into a handle's block: fetch it again after
    // anything that may move memory.
    Simulation_Handle model = current_simulation_model();
    if (!model || ref.container != model || !entity_ref_valid(ref))
        return nullptr;
    Entity_Handle h = entity_handle(model, ref.index);
    return h ? *h : nullptr;
}

run_handle *slots_of(entity_struct *x)
{
    return x && x->run_histories && x->history_count > 0 ? reinterpret_cast<run_handle *>(*x->run_histories) : nullptr;
}

bool slot_live(entity_struct *x, SInt16 s)
{
    run_handle *r = slots_of(x);
    return r && s >= 0 && s < x->history_count && r[s].data;
}

bool slot_marked(entity_struct *x, SInt16 s)
{
    // A slot counts as marked while its run field is not 0. An index of -1 fails the live test and
    // so is never marked.
    return slot_live(x, s) && slots_of(x)[s].run != 0;
}

// One walk over every graph and table page: graph pages to one visitor, table pages to the other.
template <class Graphs, class Tables> void each_page(Graphs graphs, Tables tables)
{
    struct Visitors {
        Graphs &graphs;
        Tables &tables;
    } visitors{graphs, tables};
    // The lambda captures nothing, so the two visitors travel through the context pointer. Pads of
    // other kinds are passed over.
    each_pad_page(current_parts().book, -1, [](Handle pad, Handle page, void *context) {
        auto *v = static_cast<Visitors *>(context);
        if (pad_of(pad).kind == kGraphPad)
            v->graphs(page);
        else if (pad_of(pad).kind == kTablePad)
            v->tables(page);
    }, &visitors);
}

// A column follows its variable's runs while it holds the variable's own history.
bool column_shares(Table_Var_Type &c, entity_struct *x)
{
    // Comparing the handles tells a shared history from a private copy. The null test matters, as
    // an empty column and a variable without runs would otherwise match.
    return x && c.histories && c.histories == x->run_histories;
}

void mark(entity_struct *x, SInt16 s)
{
    // Null entities, slot -1 and emptied slots are ignored here, so callers pass what a curve or
    // column holds unchecked.
    if (slot_live(x, s))
        set_run_slot_mark(x->index, s, 1);
}

// The pen a new curve of a multi-run page gets.
SInt16 new_curve_pen(Graph_Type &g, bool paired)
{
    const SInt16 c = g.curve_count;
    // While the first curve has pen 1, later curves take pen 1 too, unless the preference test
    // answers clear.
    if (!pref_opt_3_clear(current_parts().play) && c > 0 && curve_colour(graph_curve(g, 0)) == 1)
        return 1;
    const SInt32 n = colour_screen() ? std::min<SInt32>(screen_colours(), 16) : 2;
    // The base grows by one after each full cycle, so colours shift from cycle to cycle. With 16
    // colours and one curve present, c is 1, base is 2 and x is 3, which the map turns into pen 2.
    // Paired curves 2 and 3 both reach x = 2 + 1 = 3, so a pair starts from the same pen.
    SInt32 base = paired ? c / (2 * n) + 2 : c / n + 2;
    const SInt16 back = paired ? 2 : 1;
    for (int tries = 0; tries < 64; ++tries, ++base) {
        const SInt32 x = paired ? base + c / 2 : c + base;
        SInt32 pen = x % n;
        if (n == 16)
            pen = kColourMap[pen];
        if (pen == graph_background_colour(g))
            continue;
        // Pens equal to the background or to the previous curve, or the matching curve of the
        // previous pair, are skipped by raising the base. With two colours the neighbour test is
        // dropped, since too few pens would remain.
        if (n > 2 && c >= back && pen == curve_colour(graph_curve(g, SInt16(c - back))))
            continue;
        return SInt16(pen);
    }
    return 1;
}

// Grows the page by one curve for the new run; false when it is not counted (the first curve
// takes the run) or memory fails.
bool add_curve(Handle page, bool paired)
{
    Graph_Type &g = graph_of(page);
    const SInt16 count = g.curve_count;
    const SInt16 pen = new_curve_pen(g, paired);
    Curve_Type &first = graph_curve(g, 0);
    if (curve_run(first) < 0 && curve_own_value_count(first) == 0)
        return false; // the first curve takes the new run
    // Resizing can move memory, so the page and curve references taken above are not used again;
    // the page is read afresh below.
    SetHandleSize(g.curves, Size(count + 1) * Size(sizeof(Curve_Type)));
    if (MemError() != noErr)
        return false;
    Graph_Type &h = graph_of(page);
    Curve_Type &c = graph_curve(h, count);
    // The record is zeroed first because init_curve leaves the colour and label slots alone, and
    // the added bytes hold no defined values. For the same reason the pen is set after it.
    c = Curve_Type{};
    init_curve(c);
    curve_colour(c) = pen;
    h.curve_count = SInt16(count + 1);
    return true;
}

// The new last curve follows the variable `from` and the scale of the curve `back` before it.
void follow(Graph_Type &g, Model_Index variable, SInt16 back)
{
    const SInt16 last = SInt16(g.curve_count - 1);
    if (last < back)
        return;
    Curve_Type &c = graph_curve(g, last);
    // For a pair, `back` is 2, so x follows the earlier x and y the earlier y: new curve 2 takes
    // its scale from curve 0, and curve 3 from curve 1.
    Curve_Type &model = graph_curve(g, SInt16(last - back));
    curve_variable(c) = variable;
    curve_scale_mode(c) = curve_scale_mode(model);
    curve_fixed_min(c) = curve_fixed_min(model);
    curve_fixed_max(c) = curve_fixed_max(model);
}

void add_graph_run_curves(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (!graph_multi_run(g) || graph_locked(g) || g.curve_count < 1 || !g.curves)
        return;
    const bool paired = graph_scatter(g) != 0;
    if (!current_entity(curve_variable(graph_curve(g, 0))))
        return;
    if (paired && (g.curve_count < 2 || !current_entity(curve_variable(graph_curve(g, 1)))))
        return;
    // A lone pair without a run takes the coming run itself, so no second pair is added.
    if (paired && g.curve_count == 2 && curve_run(graph_curve(g, 0)) < 0)
        return;
    // The variables are copied by value because add_curve may move the curve array they are read
    // from.
    const Model_Index first = curve_variable(graph_curve(g, 0));
    const Model_Index second = paired ? curve_variable(graph_curve(g, 1)) : ref_none();
    const bool counted = add_curve(page, paired);
    Graph_Type &h = graph_of(page);
    if (h.curve_count > 1)
        follow(h, first, paired ? 2 : 1);
    if (!paired) {
        // On reaching six curves the page stops numbering them, which calls for a full redraw if
        // it is on show.
        if (h.curve_count == 6) {
            graph_curve_numbers(h) = 0;
            if (pad_showing_page(page))
                inval_pad(page_owner(page), false);
        } else if (pad_showing_page(page) && graph_bar_graph(h)) {
            inval_pad(page_owner(page), false);
        }
        return;
    }
    // The second half of a pair is tried only when the first was added, and it follows the second
    // variable.
    if (counted && add_curve(page, true))
        follow(graph_of(page), second, 2);
}

void add_table_run_column(Handle page)
{
    Table_Type &t = table_of(page);
    // A first column without a run takes the coming run itself, so a column is added only once
    // that one is filled.
    if (!table_multi_run(t) || table_locked(t) || t.column_count < 1 || !t.columns ||
        column_run(table_column(t, 0)) < 0 || !current_entity(table_variable(t)))
        return;
    if (!append_table_column(page))
        return;
    Table_Type &u = table_of(page);
    Table_Var_Type &c = table_column(u, SInt16(u.column_count - 1));
    column_variable(c) = table_variable(u);
    column_run_option(c) = table_multi_run_option(u);
    // The column stays without a run until assign_shown_runs gives the last column its slot.
    column_run(c) = -1;
    if (pad_showing_page(page)) {
        // Scrolls so that the new column is among the last four: with 10 columns the first one
        // shown is 7, and with 3 it stays at 1.
        table_first_column(u) = std::max<SInt16>(1, SInt16(u.column_count - 3));
        inval_pad(page_owner(page), false);
    }
}

// The values of run s of the entity as a block of doubles of its own; null when absent.
Handle copy_of_run(entity_struct *x, SInt16 s, SInt16 *count)
{
    *count = 0;
    if (!slot_live(x, s))
        return nullptr;
    // The block has room for the variable's whole capacity, and for one double at least, so that
    // its size is never zero.
    const SInt32 points = std::max<SInt32>(x->history_capacity, 0);
    Handle values = NewHandle(Size(points > 0 ? points : 1) * 8);
    if (!values)
        return nullptr;
    const SInt32 held = copy_run_values(x->index, s, 0, points, false, reinterpret_cast<double *>(*values));
    *count = SInt16(std::min<SInt32>(std::max<SInt32>(held, points), 32767));
    return values;
}

void graph_private_copies(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (!graph_locked(g))
        return;
    for (SInt16 i = 0; i < graph_of(page).curve_count && graph_of(page).curves; ++i) {
        Curve_Type &c = graph_curve(graph_of(page), i);
        // Curves that already have their own values are left alone, so repeating the pass does not
        // overwrite an earlier copy.
        if (c.values || curve_run(c) < 0)
            continue;
        entity_struct *x = current_entity(c.variable);
        SInt16 count = 0;
        Handle values = copy_of_run(x, curve_run(c), &count);
        if (!values)
            continue;
        // The curve is looked up again because making the copy may have moved the array.
        Curve_Type &d = graph_curve(graph_of(page), i);
        d.values = values;
        d.value_count = count;
        if (curve_scale_mode(d) != kScaleFixed) {
            // The finite extremes become the curve's fixed bounds, as in 3, NaN, 7 giving 3 and 7.
            // With no finite value, low stays above high and the old bounds remain.
            double low = plus_infinity(), high = -plus_infinity();
            const double *v = reinterpret_cast<const double *>(*values);
            for (SInt16 k = 0; k < count; ++k)
                if (std::isfinite(v[k])) {
                    low = std::min(low, v[k]);
                    high = std::max(high, v[k]);
                }
            if (low <= high) {
                curve_fixed_min(d) = low;
                curve_fixed_max(d) = high;
            }
        }
    }
}

void table_private_copies(Handle page)
{
    auto setup = reinterpret_cast<Sense_Setup_Handle>(current_sense_setup());
    // While sensitivity is on with a setup type above 1, locked columns go on sharing their
    // variable's history.
    if (!table_locked(table_of(page)) || (sensitivity_on(setup) && sense_setup_type(setup) > 1))
        return;
    for (SInt16 i = 0; i < table_of(page).column_count && table_of(page).columns; ++i) {
        Table_Var_Type &c = table_column(table_of(page), i);
        entity_struct *x = current_entity(c.variable);
        if (!column_shares(c, x))
            continue;
        fill_run_history_handles(x);
        Handle copy = copy_private_runs(x->run_histories);
        if (!copy)
            continue; // the column keeps following its variable
        Table_Var_Type &d = table_column(table_of(page), i);
        // From here the handles differ, so column_shares answers false and later runs of the
        // variable no longer reach this column.
        d.histories = copy;
        d.history_count = SInt16(GetHandleSize(copy) / Size(sizeof(run_handle)));
    }
}

} // namespace

void mark_kept_runs()
{
    each_page([](Handle page) {
        Graph_Type &g = graph_of(page);
        // Only unlocked multi-run pages hold on to earlier runs; a single-run page shows just the
        // latest, so its slots are not marked here.
        if (!graph_multi_run(g) || graph_locked(g))
            return;
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i) {
            Curve_Type &c = graph_curve(g, i);
            mark(current_entity(c.variable), curve_run(c));
        }
    },
    [](Handle page) {
        Table_Type &t = table_of(page);
        if (!table_multi_run(t) || table_locked(t))
            return;
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i) {
            Table_Var_Type &c = table_column(t, i);
            entity_struct *x = current_entity(c.variable);
            if (column_shares(c, x))
                mark(x, column_run(c));
        }
    });
}

void clear_dropped_runs()
{
    each_page([](Handle page) {
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i) {
            Curve_Type &c = graph_curve(g, i);
            // A reference to a missing or other model's entity is left as it is, since its slot
            // cannot be checked. Locked graph pages are included here, unlike locked table pages
            // below.
            if (entity_struct *x = current_entity(c.variable); x && !slot_marked(x, curve_run(c)))
                curve_run(c) = -1;
        }
    },
    [](Handle page) {
        Table_Type &t = table_of(page);
        if (table_locked(t))
            return;
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i) {
            Table_Var_Type &c = table_column(t, i);
            if (entity_struct *x = current_entity(c.variable); column_shares(c, x) && !slot_marked(x, column_run(c)))
                column_run(c) = -1;
        }
    });
}

void mark_shown_runs()
{
    each_page([](Handle page) {
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i) {
            Curve_Type &c = graph_curve(g, i);
            // Locked and single-run pages count as showing their runs in this pass, which is wider
            // than mark_kept_runs.
            mark(current_entity(c.variable), curve_run(c));
        }
    },
    [](Handle page) {
        Table_Type &t = table_of(page);
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i) {
            Table_Var_Type &c = table_column(t, i);
            if (entity_struct *x = current_entity(c.variable); column_shares(c, x))
                mark(x, column_run(c));
        }
    });
}

void assign_shown_runs()
{
    each_page([](Handle page) {
        Graph_Type &g = graph_of(page);
        if (graph_locked(g) || g.curve_count <= 0 || !g.curves)
            return;
        SInt16 from = 0;
        // Earlier curves keep their runs. A scatter page with 4 curves starts at 4 - 2 = 2, so
        // curves 2 and 3 get slots; a single-run page starts at 0 and renews every curve.
        if (graph_multi_run(g))
            from = SInt16(std::max(0, g.curve_count - (graph_scatter(g) ? 2 : 1)));
        for (SInt16 i = from; i < graph_of(page).curve_count; ++i) {
            Curve_Type &c = graph_curve(graph_of(page), i);
            if (entity_struct *x = current_entity(c.variable)) {
                const SInt16 slot = new_run_slot(x->index);
                curve_run(graph_curve(graph_of(page), i)) = slot;
            }
        }
    },
    [](Handle page) {
        Table_Type &t = table_of(page);
        if (table_locked(t) || t.column_count <= 0 || !t.columns)
            return;
        const SInt16 from = table_multi_run(t) ? SInt16(t.column_count - 1) : SInt16(0);
        for (SInt16 i = from; i < table_of(page).column_count; ++i) {
            Table_Var_Type &c = table_column(table_of(page), i);
            entity_struct *x = current_entity(c.variable);
            if (!x)
                continue;
            // A private copy belongs to the column and must be freed before its handle is
            // overwritten with the shared one.
            if (column_has_private_runs(c))
                free_column_run_copy(table_of(page), i);
            const SInt16 slot = new_run_slot(x->index);
            // Adding a slot may move the entity or replace its history array, so both entity and
            // column are read again before the handle and counts are copied.
            x = current_entity(table_column(table_of(page), i).variable);
            Table_Var_Type &d = table_column(table_of(page), i);
            column_run(d) = slot;
            d.histories = x->run_histories;
            column_run_count(d) = x->history_count;
            column_value_count(d) = x->history_capacity;
        }
    });
}

void slot_freed(SInt16 entity, SInt16 slot)
{
    Simulation_Handle model = current_simulation_model();
    Entity_Handle h = model ? entity_handle(model, entity) : nullptr;
    entity_struct *x = h ? *h : nullptr;
    if (!x)
        return;
    each_page([&](Handle page) {
        Graph_Type &g = graph_of(page);
        if (graph_locked(g))
            return;
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i) {
            Curve_Type &c = graph_curve(g, i);
            if (c.variable.container != model || c.variable.index != entity)
                continue;
            // Later slots move down by one when a slot goes: with slot 2 freed, references 1, 2
            // and 3 become 1, -1 and 2.
            if (curve_run(c) == slot)
                curve_run(c) = -1;
            else if (curve_run(c) > slot)
                --curve_run(c);
        }
    },
    [&](Handle page) {
        Table_Type &t = table_of(page);
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i) {
            Table_Var_Type &c = table_column(t, i);
            if (c.variable.container != model || c.variable.index != entity || !column_shares(c, x))
                continue;
            // This comes before the lock test because a locked column that shares the array must
            // let go of it too. The entity's count must already be lowered when this pass is
            // called.
            if (x->history_count == 0) {
                // The array goes after this call: the column lets go of it.
                c.histories = nullptr;
                column_run_count(c) = 0;
                column_value_count(c) = 0;
                column_run(c) = -1;
                continue;
            }
            if (table_locked(t))
                continue;
            if (column_run(c) == slot)
                column_run(c) = -1;
            else if (column_run(c) > slot)
                --column_run(c);
            // The remaining columns still share the array, so their cached counts are brought back
            // in line with the entity's.
            column_run_count(c) = x->history_count;
            column_value_count(c) = x->history_capacity;
        }
    });
}

void add_run_curves()
{
    // Curves and columns added here have no slot of their own yet; assign_shown_runs fills them.
    each_page(add_graph_run_curves, add_table_run_column);
}

void take_private_run_copies()
{
    each_page(graph_private_copies, table_private_copies);
}

void install_run_referrers()
{
    // The record starts zeroed, so a hook not set below would be null.
    Run_Referrer_Hooks hooks{};
    hooks.mark_kept_runs = mark_kept_runs;
    hooks.clear_dropped_runs = clear_dropped_runs;
    hooks.mark_shown_runs = mark_shown_runs;
    hooks.assign_shown_runs = assign_shown_runs;
    hooks.slot_freed = slot_freed;
    hooks.take_private_copies = take_private_run_copies;
    hooks.add_run_curves = add_run_curves;
    set_run_referrer_hooks(hooks);
}
