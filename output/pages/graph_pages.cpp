/*
 * Builds, copies and frees graph page records and their curves, picks colours, works out the scale
 * ranges and converts reference-page units. Edits go through one shared working graph:
 * load_working_graph copies a page into it, curves are inserted there, store_working_graph copies
 * it back, and discard_working_graph empties it. Page and working graph never share owned blocks
 * after a copy, because duplicate_owned_blocks replaces each copied handle with a duplicate or
 * null. Annotations are freed by a separate step that must come before the contents, since it
 * reads the curves array that the contents step frees.
 */
#include "output/pages/graph_pages.h"

#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/run/history.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "shell/links/client_links.h"
#include "shell/menus/menu_commands.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kPadStrings = 1006;
constexpr SInt16 kGraphTitleItem = 6;
// Used by pick_curve_colour with 16 colours. Each index from 0 to 15 occurs once, so 16 successive
// steps give 16 different colours; keep it a permutation when changing it.
constexpr SInt16 kColourMap[16] = {1, 8, 3, 2, 11, 6, 9, 13, 12, 15, 5, 4, 7, 10, 14, 0};

// One-shot flag: the next graph that new_graph makes successfully takes it and clears it.
bool g_pending_multi_run = false;
// Made on first use by working_graph and kept from then on; discard_working_graph empties the
// record but does not dispose it.
Handle g_working = nullptr;

// The result points into a relocatable block, so fetch it again after any call that may resize or
// move the array, as insert_working_curve does after SetHandleSize.
Curve_Type *curves_of(Graph_Type &g)
{
    return g.curves ? reinterpret_cast<Curve_Type *>(*g.curves) : nullptr;
}

// Null when the reference no longer names an entity, so callers can test and use the result in one
// step when a curve outlives its variable.
entity_struct *live_entity(Model_Index ref)
{
    if (!entity_ref_valid(ref))
        return nullptr;
    Entity_Handle h = entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
    return h ? *h : nullptr;
}

void show_dispose_error(const char *format, OSErr error)
{
    char text[96];
    std::snprintf(text, sizeof text, format, int(error));
    show_message_alert(741, text);
}

// Frees the x pixels; a memory manager error is told, the field is cleared all the same.
void free_x_pixels(Graph_Type &g)
{
    if (g.list_count > 0 && g.list) {
        DisposeHandle(g.list);
        if (OSErr e = MemError(); e != noErr)
            show_dispose_error("Error in disposing x data on graph (%d)", e);
    }
    g.list = nullptr;
    g.list_count = 0;
}

void free_annotations(Curve_Type &c)
{
    // Each note owns its label and text, so these go before the note's handle, and the notes
    // before the list. The curve is left with null and 0, so a second call does nothing.
    if (LIST *notes = curve_annotations(c)) {
        for (SInt32 p = list_first(notes); p != list_end(notes); p = list_next(p, notes)) {
            Handle note = nullptr;
            list_get(&note, p, notes);
            if (!note)
                continue;
            Curve_Annotation &a = *reinterpret_cast<Curve_Annotation *>(*note);
            free_block(annotation_label(a));
            free_block(annotation_note(a));
            DisposeHandle(note);
        }
        list_dispose(notes);
    }
    curve_annotations(c) = nullptr;
    curve_annotation_count(c) = 0;
}

// A copy of an annotation LIST and its annotations; null for none or when memory fails.
LIST *copy_annotations(LIST *from)
{
    if (!from)
        return nullptr;
    // The capacity is at least 1, so an empty list is copied as an empty list and null keeps
    // meaning none or failure.
    LIST *to = list_create(nullptr, std::max<SInt32>(list_count(from), 1), 4, kElementHandle);
    if (!to)
        return nullptr;
    for (SInt32 p = list_first(from); p != list_end(from); p = list_next(p, from)) {
        Handle note = nullptr;
        list_get(&note, p, from);
        Handle copy = duplicate_block(note);
        if (copy) {
            Curve_Annotation &a = *reinterpret_cast<Curve_Annotation *>(*copy);
            a.label = duplicate_block(a.label);
            reinterpret_cast<Curve_Annotation *>(*copy)->text =
                duplicate_block(reinterpret_cast<Curve_Annotation *>(*copy)->text);
        }
        if (!copy || !list_reserve(&to) || list_insert(&copy, list_end(to), to) == list_end(to)) {
            // The throwaway curve lends the partial list to free_annotations, which frees the
            // notes already inserted. The note that did not get in is not on that list and is
            // disposed on its own.
            Curve_Type holder{};
            holder.annotations = to;
            free_annotations(holder);
            if (copy)
                DisposeHandle(copy);
            return nullptr;
        }
    }
    return to;
}

// Gives the record its own copies of the curves array and what each curve owns (its annotations
// too), of the x pixels, title and documentation. False when memory failed: the blocks not copied
// are null then.
bool duplicate_owned_blocks(Handle page)
{
    // Call this straight after a plain record copy, while the handles still belong to the source.
    // The slots are overwritten and the old handles not freed; on a record that owns its blocks
    // this would leak them.
    bool ok = true;
    auto dup = [&ok](Handle &slot) {
        if (!slot)
            return;
        slot = duplicate_block(slot);
        ok = ok && slot;
    };
    Graph_Type &g = graph_of(page);
    if (g.curve_count > 0 && g.curves) {
        dup(graph_of(page).curves);
        Graph_Type &h = graph_of(page);
        // With no array the count must be 0 too, or the loop below would index a null block.
        if (!h.curves)
            h.curve_count = 0;
        for (SInt16 i = 0; i < h.curve_count; ++i) {
            Curve_Type &c = graph_curve(graph_of(page), i);
            c.label_slots = nullptr; // the run's, kept by the page
            // A handle whose count is 0 is only forgotten here, not freed, because it is still the
            // source record's.
            if (c.list_count != 0)
                dup(c.list);
            else
                c.list = nullptr;
            if (c.value_count != 0)
                dup(c.values);
            else
                c.values = nullptr;
            if (LIST *notes = graph_curve(graph_of(page), i).annotations) {
                LIST *copy = copy_annotations(notes);
                Curve_Type &d = graph_curve(graph_of(page), i);
                d.annotations = copy;
                if (!copy) {
                    d.annotation_count = 0;
                    ok = false;
                }
            }
        }
    } else {
        g.curves = nullptr;
        g.curve_count = 0;
    }
    Graph_Type &h = graph_of(page);
    if (h.list_count > 0)
        dup(h.list);
    else
        h.list = nullptr;
    dup(graph_of(page).title);
    dup(graph_of(page).note);
    return ok;
}

void free_graph_annotations(Handle page)
{
    // Has to run before dispose_graph_contents, which frees the curves array without looking at
    // the annotations in it.
    Graph_Type &g = graph_of(page);
    for (SInt16 i = 0; i < g.curve_count && g.curves; ++i)
        free_annotations(graph_curve(graph_of(page), i));
}

Rect pad_rect_of_page(Handle page)
{
    return page ? pad_window_rect(page_owner(page)) : Rect{};
}

// Scales n by extent / reference and drops the fraction toward zero: n = 7 with extent 300 and
// reference 200 gives 10.5, so 10, and -7 gives -10.
SInt16 units(double n, SInt16 extent, SInt16 reference)
{
    return SInt16(std::trunc(n * double(extent) / double(reference)));
}

} // namespace

// --- Pages ---

void init_graph(Graph_Type &g, Handle pad)
{
    // Overwrites the whole record without freeing anything, so it may only be given a fresh or
    // emptied one. The pad may be null, as for the working graph; then the user-curve test is
    // skipped. Without run specs the times stay at their cleared values.
    g = Graph_Type{};
    g.pad = pad;
    graph_sense_page(g) = -1;
    graph_background_colour(g) = 0;
    if (colour_screen() && pref_opt_2_clear(current_parts().play))
        graph_background_colour(g) = clamp_colour_index(80, 0, -1);
    if (pad) {
        Model_Index icon = pad_icon_ref(pad);
        if (icon.container && drawing_kind(static_cast<Drawing_Handle>(icon.container)) == kDrawingKind6)
            graph_user_curve_flags(g) = kUserCurve;
    }
    if (const Run_Specs *specs = current_run_specs()) {
        graph_run_start(g) = graph_axis_from(g) = specs->start_time;
        graph_run_stop(g) = graph_axis_to(g) = specs->stop_time;
        graph_time_base(g) = specs->time_base;
    }
    graph_run_stamp(g) = clock_stamp();
    graph_curve_numbers(g) = 1;
    graph_time_precision(g) = 2;
}

// Either returns a complete page or leaves nothing allocated. The pending multi-run flag is taken
// last, so a failed attempt leaves it set for the next graph.
Handle new_graph(Handle pad)
{
    const std::string title = list_text(kPadStrings, kGraphTitleItem);
    Handle page = new_pad_record(Size(sizeof(Graph_Type)));
    if (!page)
        return nullptr;
    init_graph(graph_of(page), pad);
    Handle text = new_text_block(title);
    if (!text) {
        DisposeHandle(page);
        return nullptr;
    }
    graph_of(page).title = text;
    graph_title_length(graph_of(page)) = SInt16(title.size());
    if (colour_screen())
        set_graph_colour(page, graph_background_colour(graph_of(page)), false);
    graph_multi_run(graph_of(page)) = take_pending_multi_run() ? 1 : 0;
    return page;
}

// Frees what the record owns except the annotations, and keeps the record itself, so the page can
// be filled again as store_working_graph does. Callers run free_graph_annotations first.
void dispose_graph_contents(Handle page)
{
    if (!page)
        return;
    Graph_Type &g = graph_of(page);
    for (SInt16 i = SInt16(g.curve_count - 1); i >= 0 && g.curves; --i) {
        Curve_Type &c = graph_curve(g, i);
        // The variable may already be deleted, hence the lookup; only this one bit is cleared and
        // the other range bits stay.
        if (entity_struct *x = live_entity(c.variable))
            x->range_mode = SInt16(x->range_mode & ~0x100);
        // A curve prepared for a run holds its pixel room before its first point.
        free_block(c.list);
        c.list_count = 0;
        if (c.value_count != 0)
            free_block(c.values);
        c.value_count = 0;
        free_block(c.label_slots);
    }
    if (g.curve_count > 0)
        free_block(g.curves);
    g.curves = nullptr;
    g.curve_count = 0;
    if (g.number_free_region) {
        DisposeRgn(reinterpret_cast<RgnHandle>(g.number_free_region));
        g.number_free_region = nullptr;
    }
    free_x_pixels(g);
    free_block(g.title);
    g.value_8 = 0;
    free_block(g.note);
    g.note_length = 0;
}

void clear_graph_points(Handle page)
{
    // Only the x pixels go; the curves and their own data stay.
    if (page)
        free_x_pixels(graph_of(page));
}

void dispose_graph(Handle page)
{
    if (!page)
        return;
    // Read now because the record is gone at the end. The handle itself is disposed last, since
    // releasing the sense page and removing the table links still need it to identify the page.
    const SInt16 sense_page = graph_sense_page(graph_of(page));
    free_graph_annotations(page);
    dispose_graph_contents(page);
    prune_run_histories();
    if (sense_page >= 0)
        release_sense_page(sense_page, page, nullptr);
    svc_mark_changed();
    remove_table_links(page);
    DisposeHandle(page);
}

void set_graph_colour(Handle page, SInt16 colour, bool user_change)
{
    if (!page)
        return;
    // A user's colour goes to the selected curves first, and the background changes only when none
    // is selected. With user_change false the background is set directly and the document is not
    // marked changed.
    if (user_change && (colour_selected_curves(page, colour) || colour == graph_background_colour(graph_of(page))))
        return;
    graph_background_colour(graph_of(page)) = colour;
    if (pad_showing_page(page))
        inval_pad(page_owner(page), false);
    if (user_change)
        svc_mark_changed();
}

namespace {

// The converter goes with its object on the model layer, which is current.
void delete_converter_object_of(Model_Index converter)
{
    // Deletion takes only an index into the current drawing, so an object of another drawing must
    // be refused here, or the same index would hit an unrelated object.
    const Model_Index object = entity_to_object_ref(converter);
    if (object.container == current_drawing_model() && object.index >= 0)
        delete_diagram_object(object.index);
}

} // namespace

void release_user_curve_converter(Handle page)
{
    if (!page || graph_user_curve_flags(graph_of(page)) == 0 || graph_curve_count(graph_of(page)) != 2 ||
        !graph_curves(graph_of(page)))
        return;
    Model_Handle model = current_manuscript_model();
    // The model layer has to be current for the deletion below. Once the push succeeds, the code
    // runs through to the matching pop, so do not add an early return between them.
    if (!push_drawing_model(model_layer_drawing(model)))
        return;
    const Model_Index first = curve_variable(graph_curve(graph_of(page), 0));
    const Model_Index second = curve_variable(graph_curve(graph_of(page), 1));
    if (entity_struct *x = live_entity(first))
        x->flags = SInt16(x->flags & ~kFlagGraphMark14);
    if (live_entity(second)) {
        delete_converter_object_of(second);
        // The first variable is looked up again rather than kept from above, because deleting the
        // converter in between may move or remove entities.
        if (entity_struct *x = live_entity(first))
            x->flags = SInt16(x->flags & ~kFlagGraphMark15);
    }
    pop_drawing_model();
}

void delete_user_curve_converter(Model_Index converter)
{
    if (!live_entity(converter))
        return;
    Model_Handle model = current_manuscript_model();
    if (!push_drawing_model(model_layer_drawing(model)))
        return;
    delete_converter_object_of(converter);
    pop_drawing_model();
}

// --- Curves ---

void init_curve(Curve_Type &c)
{
    // The colour and the label slots survive the reset and must be read before the record is
    // cleared; otherwise the slots' block would lose its only reference from this curve.
    const SInt16 colour = c.value_10;
    Handle slots = c.label_slots;
    c = Curve_Type{};
    c.variable = make_ref(current_simulation_model(), -1);
    curve_run(c) = -1;
    curve_colour(c) = colour;
    curve_fixed_min(c) = plus_infinity();
    curve_fixed_max(c) = plus_infinity();
    c.label_slots = slots;
}

// Frees points, own values and annotations but not label_slots, which remove_curve frees
// separately. The curve record stays in the array.
void dispose_curve_data(Curve_Type &c)
{
    if (c.list) {
        DisposeHandle(c.list);
        if (OSErr e = MemError(); e != noErr)
            show_dispose_error("Error in disposing curve data on graph (%d)", e);
    }
    c.list = nullptr;
    c.list_count = 0;
    if (c.values) {
        free_block(c.values);
        c.value_count = 0;
        // Only bit 0 of the scale kind word is a mode (bit 8 marks a working range).
        if (curve_scale_mode(c) == kScaleFixed)
            if (entity_struct *x = live_entity(c.variable); x && (x->range_mode & 1) != 1)
                curve_scale_mode(c) = SInt16(x->range_mode & 1);
    }
    if (c.annotation_count > 0)
        free_annotations(c);
}

void remove_curve(Handle page, SInt16 i)
{
    if (!page || i < 0 || i >= graph_curve_count(graph_of(page)) || !graph_curves(graph_of(page)))
        return;
    dispose_curve_data(graph_curve(graph_of(page), i));
    free_block(graph_curve(graph_of(page), i).label_slots);
    Graph_Type &g = graph_of(page);
    Curve_Type *all = curves_of(g);
    // Closes the gap over the removed record: removing curve 1 of 4 moves 4 - 1 - 1 = 2 records
    // down. What the curve owned was freed above, since the move overwrites its handles.
    std::memmove(all + i, all + i + 1, size_t(g.curve_count - i - 1) * sizeof(Curve_Type));
    --g.curve_count;
    if (g.curve_count > 0) {
        SetHandleSize(g.curves, Size(g.curve_count) * Size(sizeof(Curve_Type)));
        svc_mark_changed();
        return;
    }
    // That was the last curve, so the shared x pixels and the array go as well, and the menu item
    // is disabled.
    free_x_pixels(g);
    free_block(graph_of(page).curves);
    if (MenuHandle menu = GetMenuHandle(403))
        DisableItem(menu, 7);
    svc_mark_changed();
}

// Returns whether a selected curve took the colour, even if it already had it. set_graph_colour
// relies on this to leave the background alone.
bool colour_selected_curves(Handle page, SInt16 colour)
{
    if (!page)
        return false;
    Graph_Type &g = graph_of(page);
    if (g.curve_count <= 0 || !g.curves)
        return false;
    // In a multi-run graph the first curve stands for all: its selection decides, and a new colour
    // renumbers the whole set.
    if (graph_multi_run(g)) {
        Curve_Type &first = graph_curve(g, 0);
        if (!curve_selected(first))
            return false;
        if (curve_colour(first) == colour)
            return true;
        recolour_multi_run_curves(page, colour);
        if (pad_showing_page(page))
            inval_pad(page_owner(page), false);
        svc_mark_changed();
        return true;
    }
    bool selected = false, changed = false;
    for (SInt16 i = 0; i < g.curve_count; ++i) {
        Curve_Type &c = graph_curve(g, i);
        if (!curve_selected(c))
            continue;
        selected = true;
        if (curve_colour(c) != colour) {
            curve_colour(c) = colour;
            changed = true;
        }
    }
    if (changed) {
        if (pad_showing_page(page))
            inval_pad(page_owner(page), false);
        svc_mark_changed();
    }
    return selected;
}

void recolour_multi_run_curves(Handle page, SInt16 first)
{
    if (!page)
        return;
    Graph_Type &g = graph_of(page);
    const SInt32 m = std::max<SInt32>(screen_colours(), 1);
    const bool pairs = graph_scatter(g) != 0;
    SInt32 n = 0;
    // n counts colours tried and i curves coloured. With first 3, 8 colours and background 5, the
    // curves get 3, 4, 6, 7. In a scatter graph n / 2 gives both curves of a pair one colour, and
    // a background match skips two values of n, so pairs stay aligned. The m > 1 test prevents an
    // endless loop when the only colour is the background.
    for (SInt16 i = 0; i < g.curve_count && g.curves; ++n) {
        const SInt32 colour = (first + (pairs ? n / 2 : n)) % m;
        if (colour == graph_background_colour(g) && m > 1)
            continue; // the same curve again with the next n
        curve_colour(graph_curve(g, i)) = SInt16(colour);
        ++i;
    }
}

// Works on the working graph, not on a page, so the curve must already be in its array and
// counted.
void pick_curve_colour(SInt16 i, SInt16 seed)
{
    Handle page = working_graph();
    if (!page || i < 0 || i >= graph_curve_count(graph_of(page)))
        return;
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, i);
    if (!pref_opt_3_clear(current_parts().play)) {
        curve_colour(c) = 1;
        return;
    }
    const SInt32 m = std::min<SInt32>(screen_colours(), 16);
    // The seed / m term shifts each further round by one. With 16 colours, seed 0 starts at k = 2
    // and seed 16 at 16 + 1 + 2 = 19, which is position 3, so curve 16 does not start where curve
    // 0 did.
    SInt32 k = seed + seed / m + 2;
    for (int tries = 0; tries < 64; ++tries, ++k) {
        SInt32 colour = k % m;
        if (m == 16)
            colour = kColourMap[colour];
        // Avoids the background and the colour of the curve just before. With only two colours the
        // neighbour is ignored, as the two tests together could rule out both. The limit on tries
        // ends the search in any case.
        if (colour == graph_background_colour(g) || (m > 2 && i != 0 && colour == curve_colour(graph_curve(g, SInt16(i - 1)))))
            continue;
        curve_colour(graph_curve(g, i)) = SInt16(colour);
        return;
    }
    curve_colour(graph_curve(g, i)) = 1; // two colours that are both taken: black
}

// --- Scales ---

// The grid's exponent and the low end are floored, not truncated toward zero: a truncated low end
// of a negative range would lie above the minimum, and a span below 1 would get a grid of 1.
void scale_range_to_exponent(double minimum, double maximum, double *out_minimum, double *out_range)
{
    // For 17 to 87 the span is 70 and the unit 10, giving a range of 70. The low end 1.7 units
    // goes down to 1.5, so 15; 15 + 70 = 85 misses 87, so one more unit makes the range 80 and the
    // scale 15 to 95. A zero span uses unit 1, which avoids the logarithm of 0.
    const double span = maximum - minimum;
    const double k = span == 0 ? 0 : std::floor(std::log10(std::fabs(span)));
    const double unit = std::pow(10.0, k);
    double range = std::ceil(span / unit) * unit;
    const double scaled = minimum / unit;
    double whole = std::floor(scaled);
    if (scaled - whole > 0.5)
        whole += 0.5;
    const double low = whole * unit;
    if (maximum / unit > (low + range) / unit)
        range += unit;
    *out_minimum = low;
    *out_range = range;
}

// The outputs are left untouched for a bad slot or a variable that is no longer live, so callers
// must set them beforehand. The cases are tried in order: user curve, fixed, stored bounds, the
// variable's user range, then automatic.
void curve_scale_range(Handle page, SInt16 slot, double *minimum, double *range)
{
    if (!page || slot < 0 || slot >= graph_curve_count(graph_of(page)) || !graph_curves(graph_of(page)))
        return;
    Graph_Type &g = graph_of(page);
    // The second curve of a user-curve graph takes its bounds from the curve itself, before the
    // variable lookup, so it does not need a live variable.
    if (graph_user_curve_flags(g) != 0 && g.curve_count == 2 && slot == 1) {
        Curve_Type &c = graph_curve(g, 1);
        *minimum = curve_fixed_min(c);
        *range = curve_fixed_max(c) - curve_fixed_min(c);
        return;
    }
    entity_struct *v = live_entity(curve_variable(graph_curve(g, slot)));
    if (!v)
        return;
    const bool multi = graph_multi_run(g) != 0;
    // The curves of a multi-run graph share the scale settings of the last one. In a scatter graph
    // each half of the pairs has its own: with 6 curves, slots 0, 2 and 4 use curve 4, and slots
    // 1, 3 and 5 use curve 5.
    SInt16 decider = slot;
    if (multi)
        decider = SInt16(graph_scatter(g) && slot % 2 == 0 ? g.curve_count - 2 : g.curve_count - 1);
    if (decider < 0)
        decider = 0;
    Curve_Type &c = graph_curve(g, decider);
    const double high = v->stat_values[multi ? kStatGraphHigh : kStatLastRunHigh];
    const double low = v->stat_values[multi ? kStatGraphLow : kStatLastRunLow];
    if (curve_scale_mode(c) == kScaleFixed) {
        *minimum = curve_fixed_min(c);
        *range = curve_fixed_max(c) - curve_fixed_min(c);
        return;
    }
    // A curve with its own values, or a locked graph, is scaled from the bounds kept in the curve,
    // so later changes to the variable's statistics do not move it.
    if (curve_own_value_count(c) != 0 || graph_locked(g)) {
        scale_range_to_exponent(curve_fixed_min(c), curve_fixed_max(c), minimum, range);
        return;
    }
    if (curve_scale_mode(c) != kScaleAutoOverUser && v->range_mode == 1) {
        *minimum = v->stat_values[kStatUserLow];
        *range = v->stat_values[kStatUserHigh] - v->stat_values[kStatUserLow];
    } else {
        scale_range_to_exponent(low, high, minimum, range);
    }
    // Bars must start at zero, so a positive low end is pulled down to 0 and the range becomes the
    // high value itself. Only the user-range and automatic cases reach this point.
    if (graph_bar_graph(g) && *minimum > 0) {
        *minimum = 0;
        *range = v->stat_values[kStatLastRunHigh];
    }
}

// --- Reference-page units ---

SInt16 page_h_units(double n, Handle page)
{
    // A null page has an empty rectangle, so the result is 0.
    const Rect r = pad_rect_of_page(page);
    return units(n, SInt16(r.right - r.left), kReferencePageWidth);
}

SInt16 page_v_units(double n, Handle page)
{
    const Rect r = pad_rect_of_page(page);
    return units(n, SInt16(r.bottom - r.top), kReferencePageHeight);
}

SInt16 stored_page_h_units(double n, Handle page)
{
    // Measures against pad_bounds instead of the pad_window_rect used by the two functions above.
    const Rect r = page ? pad_bounds(page_owner(page)) : Rect{};
    return units(n, SInt16(r.right - r.left), kReferencePageWidth);
}

// --- The pending multi-run flag ---

void set_pending_multi_run(bool on) { g_pending_multi_run = on; }
bool pending_multi_run() { return g_pending_multi_run; }

bool take_pending_multi_run()
{
    // Reading also clears the flag, so one request affects one graph only.
    const bool on = g_pending_multi_run;
    g_pending_multi_run = false;
    return on;
}

// --- The working graph ---

Handle working_graph()
{
    // Null when memory fails; the next call then tries again, so callers must test the result.
    if (!g_working) {
        g_working = new_pad_record(Size(sizeof(Graph_Type)));
        if (g_working)
            init_graph(graph_of(g_working), nullptr);
    }
    return g_working;
}

void load_working_graph(Handle page)
{
    Handle w = working_graph();
    if (!page || !w)
        return;
    // A plain copy over the old record: blocks the working graph still held are not freed here, so
    // it should have been emptied with discard_working_graph.
    graph_of(w) = graph_of(page);
    Graph_Type &g = graph_of(w);
    g.number_free_region = nullptr; // the run's, kept by the page
    // A page without points has no run of its own to show, so its times are taken from the current
    // run specs. A page with points keeps the times they were drawn with.
    if (g.list_count < 1) {
        g.list = nullptr;
        g.list_count = 0;
        if (const Run_Specs *specs = current_run_specs()) {
            graph_run_start(g) = graph_axis_from(g) = specs->start_time;
            graph_run_stop(g) = graph_axis_to(g) = specs->stop_time;
        }
    }
    // Until this call both records hold the same handles, and freeing either would destroy the
    // other's data.
    duplicate_owned_blocks(w);
}

void store_working_graph(Handle page)
{
    Handle w = working_graph();
    if (!page || !w)
        return;
    // The region is set aside and the field cleared because dispose_graph_contents would otherwise
    // dispose it; it goes back after the record is overwritten.
    Handle region = graph_of(page).number_free_region;
    graph_of(page).number_free_region = nullptr;
    free_graph_annotations(page);
    dispose_graph_contents(page);
    Graph_Type &from = graph_of(page);
    Graph_Type &g = graph_of(w);
    // The pad, run stamp and background stay the page's own, so they are put into the working
    // graph before it replaces the record.
    g.pad = from.pad;
    graph_run_stamp(g) = graph_run_stamp(from);
    graph_background_colour(g) = graph_background_colour(from);
    graph_of(page) = graph_of(w);
    graph_of(page).number_free_region = region;
    // The page gets its own copies, so the working graph stays intact and still has to be
    // discarded by the caller.
    duplicate_owned_blocks(page);
}

void discard_working_graph()
{
    if (!g_working)
        return;
    // Fields are nulled as their blocks go, so calling this twice is harmless.
    free_graph_annotations(g_working);
    dispose_graph_contents(g_working);
}

void append_working_curve()
{
    insert_working_curve(graph_curve_count(graph_of(working_graph())));
}

void insert_working_curve(SInt16 p)
{
    Handle w = working_graph();
    if (!w)
        return;
    const SInt16 count = graph_curve_count(graph_of(w));
    if (count >= kMaxChosenCurves || p < 0 || p > count)
        return;
    const Size size = Size(count + 1) * Size(sizeof(Curve_Type));
    // An array left behind with a count of 0 is replaced by a cleared one instead of being grown.
    if (!graph_of(w).curves || count == 0) {
        free_block(graph_of(w).curves);
        Handle curves = NewHandleClear(size);
        if (!curves)
            return;
        graph_of(w).curves = curves;
    } else {
        // If growing fails, the count has not been raised yet, so the working graph stays as it
        // was.
        SetHandleSize(graph_of(w).curves, size);
        if (MemError() != noErr)
            return;
    }
    Graph_Type &g = graph_of(w);
    g.curve_count = SInt16(count + 1);
    Curve_Type *all = curves_of(g);
    // Opens a gap at p: with 3 curves and p = 1, two records move up. Nothing moves when
    // appending.
    std::memmove(all + p + 1, all + p, size_t(count - p) * sizeof(Curve_Type));
    // The gap still holds a bitwise copy of the curve that moved up. init_curve keeps label_slots,
    // so without this clearing two curves would own the same block and it would be freed twice.
    all[p] = Curve_Type{};
    init_curve(all[p]);
    // An appended curve is seeded by its position; one inserted between others is seeded by the
    // new count, to start the search past the seeds of the existing positions.
    pick_curve_colour(p, p == count ? p : g.curve_count);
}
