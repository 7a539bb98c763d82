// The graph define dialog.
//
// Sections: the state and its rows; the rules of choosing; small item helpers; the user items;
// loading a page; the kind; adding, replacing and removing; the buttons; OK; the user-curve
// converter; turning pages; the filter; the dialog.
#include "output/define/graph_define_dialog.h"
#include "output/define/define_scope.h"

#include "output/define/curve_scales.h"
#include "output/define/graph_define_state.h"

#include "diagram/editing/entity_names.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_palettes.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/entity_index.h"
#include "engine/compiler/compiler.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/graph_runs.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/array_elements.h"
#include "store/model/deletion.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/reference.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// --- The state and its rows ---

namespace {

// Runs the modal dialog that sets the kind, curves, scales and axis times of one page of a graph
// pad. Edits go to a working graph: load_graph_page_controls fills it from the page and
// apply_graph_dialog checks it and writes it back, on OK and also before a page is turned. The
// functions share the state g, which graph_define_dialog clears on opening. A row number of the
// selected list also serves as an index into the working graph's curves and into g.pending, so
// adding and removing must shift the three together. The event filter notes where a click fell,
// and the loop in graph_define_dialog then acts on the item hit.
Graph_Define_State g;

// Two string lists. The four numbers on the next line are items of list 1006, and kUserCurveName
// is an item of list 1000.
constexpr SInt16 kRunLabels = 1006, kModelMessages = 1000;
constexpr SInt16 kPastLastPage = 5, kNewPageTitle = 6, kScatterNeedsTwo = 7, kConverterEquation = 23;
constexpr SInt16 kUserCurveName = 61;
constexpr UInt8 kScatterJoinsPoints = 2; // bit 1 of the graph option flags: scatter points joined by lines

DialogPtr dialog() { return g.dialog; }
bool on(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void set(SInt16 item, bool value) { set_item_control_value(dialog(), item, value ? 1 : 0); }
void enable(SInt16 item, bool value) { enable_item_control(dialog(), item, value); }
void show(SInt16 item, bool value)
{
    if (value)
        ShowDItem(dialog(), item);
    else
        HideDItem(dialog(), item);
}
void set_and_enable(SInt16 item, bool value, bool enabled)
{
    set(item, value);
    enable(item, enabled);
}

std::string string_of(SInt16 list, SInt16 item) { return dialog_string(list, item); }

// Puts the variable's name in place of the first "%s" of the format: "A %s B" with the name x
// gives "A x B". A format without "%s" is put behind the name, and a negative entity counts as an
// empty name.
std::string user_curve_name(SInt16 entity)
{
    const std::string format = string_of(kModelMessages, kUserCurveName);
    const std::string name = entity >= 0 ? std::string(entity_display_name(entity)) : std::string();
    const size_t at = format.find("%s");
    return at == std::string::npos ? name + format : format.substr(0, at) + name + format.substr(at + 2);
}

} // namespace

Graph_Define_State &graph_define_state() { return g; }

// Looks the working graph up on each call. The reference points into its present block, so code
// that resets the graph must take it again afterwards, as change_kind does.
Graph_Type &working_page() { return graph_of(working_graph()); }

// Answers -1 for a row outside the curves, for a graph without a curve block and for a reference
// that is no longer valid. Callers read -1 as "no variable here".
SInt16 curve_entity_index(SInt16 i)
{
    Graph_Type &w = working_page();
    if (i < 0 || i >= graph_curve_count(w) || !graph_curves(w))
        return -1;
    const Model_Index ref = curve_variable(graph_curve(w, i));
    return entity_ref_valid(ref) ? ref.index : SInt16(-1);
}

// The pointer comes from a dereferenced handle, so it holds only until memory moves; don't keep it
// across calls that allocate.
entity_struct *curve_entity(SInt16 i)
{
    const SInt16 e = curve_entity_index(i);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    return h ? *h : nullptr;
}

SInt16 listed_rows() { return list_row_count(g.lists.selected); }
std::vector<SInt16> chosen_curve_rows() { return selected_list_rows(g.lists.selected); }
bool user_curve_page() { return g.dialog && (graph_user_curve_flags(working_page()) & kUserCurve) != 0; }
// Either flag locks the page, but not to the same degree: with graph_locked alone the scale fields
// become static as well, while graph_no_clear_icon leaves scales open to change (see
// load_graph_page_controls and update_graph_dialog_controls).
bool page_locked() { return graph_locked(working_page()) != 0 || graph_no_clear_icon(working_page()) != 0; }

// Looks through the curves rather than the listed rows, so curves of later runs that have no row
// count too. It also serves as the test applied to the elements of an array.
bool graph_dialog_has_variable(SInt16 entity)
{
    if (!working_graph() || entity < 0)
        return false;
    for (SInt16 i = 0; i < graph_curve_count(working_page()); ++i)
        if (curve_entity_index(i) == entity)
            return true;
    return false;
}

// --- The rules of choosing ---

namespace {

// The test for zero is needed because strchr finds the closing zero byte of the string, which
// would let kind 0 pass.
bool bar_kind(UInt8 kind) { return kind && std::strchr("AlqszEch", kind) != nullptr; }

// The user-curve converter the variable's object records, as an entity; -1 none.
SInt16 recorded_converter(SInt16 entity)
{
    const SInt16 object = entity_diagram_object(entity);
    const diagram_struct *o = object >= 0 ? object_record(object) : nullptr;
    // link_field holds an object slot, not an entity; create_user_curve_converter writes it. A
    // number outside the slots in use counts as no converter.
    if (!o || o->link_field < 0 || o->link_field >= object_slot_end())
        return -1;
    return entity_index_of_object(SInt16(o->link_field));
}

bool refused_element(SInt16 element) { return graph_dialog_has_variable(element); }

// Decides whether a row of the allow list can be picked, given the page's lock, kind and present
// curves. The answer changes as curves come and go, which is why the allow list is redrawn after
// each such change.
bool variable_choosable(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || page_locked())
        return false;
    const UInt8 kind = (**e).kind;
    const SInt16 flags = (**e).flags;
    if (kind == 'S')
        return false;
    // While g.adding is set, a variable already on the page passes this test.
    if (graph_dialog_has_variable(entity) && !g.adding)
        return false;
    // An array is refused only when each of its elements is on the page; one free element keeps it
    // open to choice.
    if (is_arrayed_entity(entity) && all_elements_satisfy(entity, graph_dialog_has_variable))
        return false;
    if (graph_bar_graph(working_page()) && !bar_kind(kind))
        return false;
    if (user_curve_page()) {
        // On a user-curve page a marked variable can be picked only while the page has no curves,
        // and only if it is the variable the page was loaded with or its object records the loaded
        // converter. This lets the original variable be put back after it was removed.
        if (flags & (kFlagGraphHelper | kFlagGraphMark14)) {
            if (graph_curve_count(working_page()) != 0)
                return false;
            return ((flags & kFlagGraphMark14) && entity == g.loaded_variable) ||
                   (g.loaded_converter >= 0 && recorded_converter(entity) == g.loaded_converter);
        }
        return true;
    }
    if (flags & kFlagGraphHelper)
        return false;
    return entity != g.loaded_converter;
}

// The selected list on a user-curve page keeps row 1 selected: a hilite of row 2 selects row 1.
bool user_curve_hilite(ListHandle list, Cell cell)
{
    if (!user_curve_page())
        return false;
    // Cells count from 0, so 1 is the second row, which holds the drawn curve. The answer is true
    // only when this function has made the selection itself.
    if (cell.v == 1) {
        select_list_row(list, 1, false);
        select_list_row(list, 0, true);
        return true;
    }
    return false;
}

// --- Small item helpers ---

void set_page_number_texts()
{
    const std::string past = string_of(kRunLabels, kPastLastPage);
    // A null g.page stands for a page that the pad does not hold yet; it is inserted when the
    // dialog's settings are applied.
    const Page_Number_Texts t =
        page_number_texts(pad_page_number(g.pad), pad_page_count(g.pad), g.page == nullptr, past);
    set_item_text(dialog(), kGdCurrentNumber, t.current);
    set_item_text(dialog(), kGdNextNumber, t.next);
    set_item_text(dialog(), kGdPreviousNumber, t.previous);
    invalidate_item(dialog(), kGdNextIcon);
    invalidate_item(dialog(), kGdPreviousIcon);
}

void set_fields_editable(bool editable)
{
    for (const SInt16 item : {kGdScaleMin, kGdScaleMax}) {
        if (editable)
            make_item_editable(dialog(), item);
        else
            make_item_static(dialog(), item);
    }
}

void empty_scale_fields()
{
    set_field_text(dialog(), kGdScaleMin, "");
    set_field_text(dialog(), kGdScaleMax, "");
}

void select_min_field()
{
    // A static item has no edit record, so there is nothing to select in it. The range 0 to 32767
    // takes in the whole text, whatever its length.
    if (dialog_item_edit_record(dialog(), kGdScaleMin))
        SelIText(dialog(), kGdScaleMin, 0, 32767);
}

void show_axis_items(bool shown)
{
    show_item_range(dialog(), kGdAxisFrom, kGdAxisTo, shown);
    show_item_range(dialog(), kGdAxisLabelFirst, kGdAxisLabelLast, shown);
}

// Six divisions need a visible grid on a page that is not a bar graph. Otherwise the box is hidden
// and both it and the page's flag are cleared, so a hidden setting can't be stored. Set the grid
// box and the page's kind before calling, since both are read here.
void show_six_divisions()
{
    const bool shown = on(kGdGrid) && !graph_bar_graph(working_page());
    if (!shown) {
        set(kGdSixDivisions, false);
        graph_six_divisions(working_page()) = 0;
    }
    show(kGdSixDivisions, shown);
}

void redraw_numbers() { invalidate_item(dialog(), kGdNumbers); }

// Sets the kind boxes and g.curve_limit from the working page. Scatter is tested first, then bar,
// then user curve, and a page with none of these flags is a time graph. The limit is 5 for time
// and bar, 2 for scatter and 1 for a user curve.
void set_graph_kind_controls()
{
    Graph_Type &w = working_page();
    for (const SInt16 item : {kGdTimeGraph, kGdBarGraph, kGdScatter, kGdUserCurve})
        set(item, false);
    g.curve_limit = 5;
    if (graph_scatter(w)) {
        set(kGdScatter, true);
        g.curve_limit = 2;
    } else if (graph_bar_graph(w)) {
        set(kGdBarGraph, true);
    } else if (graph_user_curve_flags(w) & kUserCurve) {
        set(kGdUserCurve, true);
        g.curve_limit = 1;
    } else {
        set(kGdTimeGraph, true);
    }
    set(kGdMultiRun, graph_multi_run(w) != 0);
    // A multi-run page gives its curves to the runs of one variable, so the limit falls to 1; a
    // multi-run scatter page still needs its X and Y and keeps 2.
    if (graph_multi_run(w) && !graph_scatter(w))
        g.curve_limit = 1;
    set(kGdCurveNumbers, graph_curve_numbers(w) == 1);
}

// The working graph as a new page of the pad, curves and all gone.
void reset_working_graph()
{
    discard_working_graph();
    init_graph(working_page(), g.pad);
}

} // namespace

// --- The user items ---

namespace {

void draw_allow_list_item(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kGdAllowTitle, g.lists.allow, true); }
void draw_select_list_item(DialogPtr d, SInt16 item)
{
    draw_define_list_frame(d, item, kGdSelectTitle, g.lists.selected, false);
}

void draw_page_icons_item(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    // The item has been erased by now, so a dialog without page controls shows a blank here.
    if (g.no_page_controls)
        return;
    // The dimming tests are the same ones turn_page uses to refuse a click, so keep the two in
    // step. The next icon also depends on whether any row is listed.
    const SInt16 p = pad_page_number(g.pad);
    if (item == kGdNextIcon)
        draw_page_icon(d, item, true, next_page_icon_dimmed(p, pad_page_count(g.pad), listed_rows() == 0));
    else
        draw_page_icon(d, item, false, previous_page_icon_dimmed(p, g.page != nullptr));
}

void draw_lock_item(DialogPtr d, SInt16 item)
{
    draw_define_lock(d, item, graph_locked(working_page()) != 0, draw_lock_icon);
}

void draw_numbers_item(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    // The baseline lies down + 4 below the item's top. The fifth number has down = 10 + 18 * 4 =
    // 82 and so is drawn at 86.
    auto at = [&](SInt16 down, const char *text) {
        MoveTo(SInt16(r.left + 2), SInt16(r.top + down + 4));
        DrawText(text, 0, SInt16(std::strlen(text)));
    };
    if (g.curve_limit == 5) {
        static const char *const kNumbers[5] = {"1.", "2.", "3.", "4.", "5."};
        for (SInt16 k = 0; k < 5; ++k)
            at(SInt16(10 + 18 * k), kNumbers[k]);
    } else if (g.curve_limit == 2 && !user_curve_page()) {
        at(10, "X");
        at(28, "Y");
    } else {
        at(10, "1.");
    }
}

// Ties each user item to its drawing routine. draw_page_icons_item serves both arrows and tells
// them apart by the item number it is given.
const Kit_User_Item kUserItems[] = {
    {kGdAllowList, draw_allow_list_item},   {kGdSelectList, draw_select_list_item},
    {kGdNextIcon, draw_page_icons_item},    {kGdPreviousIcon, draw_page_icons_item},
    {kGdFirstScaleIcon, draw_scale_mark},   {kGdFirstScaleIcon + 1, draw_scale_mark},
    {kGdFirstScaleIcon + 2, draw_scale_mark}, {kGdFirstScaleIcon + 3, draw_scale_mark},
    {kGdLastScaleIcon, draw_scale_mark},    {kGdNumbers, draw_numbers_item},
    {kGdOutline, draw_default_button_outline}, {kGdLock, draw_lock_item},
};

// --- Loading a page ---

void add_row(SInt16 row, SInt16 entity, const std::string &text = std::string())
{
    insert_list_row(g.lists.selected, row, entity, text);
    invalidate_item(dialog(), kGdSelectList);
    for (SInt16 item = kGdFirstScaleIcon; item <= kGdLastScaleIcon; ++item)
        invalidate_item(dialog(), item);
}

// Empties the list from the end and leaves the curves and working marks alone, unlike
// remove_every_curve.
void clear_rows()
{
    while (listed_rows() > 0)
        delete_list_row(g.lists.selected, SInt16(listed_rows() - 1));
}

// Fills the dialog from g.page, or for a new page if that is null. The order matters: controls are
// first freed from what the last page left behind, then limited by the page's kind, then the rows
// are listed, and the lock comes last so that no earlier step opens a control again.
void load_graph_page_controls()
{
    clear_rows();
    reset_working_graph();
    if (g.page) {
        load_working_graph(g.page);
        Graph_Type &w = working_page();
        std::string title;
        // The stored title carries its length separately, so it is copied by count and not as a
        // zero-terminated string.
        if (graph_title(w) && graph_title_length(w) > 0)
            title.assign(*graph_title(w), size_t(graph_title_length(w)));
        set_field_text(dialog(), kGdTitle, title);
    } else {
        set_field_text(dialog(), kGdTitle, string_of(kRunLabels, kNewPageTitle));
    }
    Graph_Type &w = working_page();
    const bool locked = page_locked();
    // The page shown before may have been locked or of another kind, so these items are opened
    // again before the tests below close some of them.
    for (const SInt16 item : {kGdTitle, kGdAxisFrom, kGdAxisTo})
        make_item_editable(dialog(), item);
    for (const SInt16 item : {kGdTimeGraph, kGdBarGraph, kGdScatter, kGdUserCurve, kGdMultiRun, kGdThickLines,
                              kGdSixDivisions, kGdKeepUserCurve, kGdCurveNumbers, kGdGrid, kGdJoinPoints, kGdHideScales})
        enable(item, true);
    const bool user = (graph_user_curve_flags(w) & kUserCurve) != 0;
    if (user) {
        set(kGdKeepUserCurve, (graph_user_curve_flags(w) & kKeepUserCurve) != 0);
        show(kGdMakeConverter, true);
    } else {
        set_and_enable(kGdKeepUserCurve, false, false);
        show(kGdMakeConverter, false);
    }
    // The axis times belong to time and user-curve pages; scatter and bar pages hide them.
    show_axis_items(!graph_scatter(w) && !graph_bar_graph(w));
    set(kGdJoinPoints, (graph_option_flags(current_parts().play) & kScatterJoinsPoints) != 0);
    // Here and in the tests below, a box that is switched off is cleared together with its page
    // field, so the two agree.
    if (graph_bar_graph(w) || graph_scatter(w)) {
        set_and_enable(kGdCurveNumbers, false, false);
        graph_curve_numbers(w) = 0;
    }
    if (graph_bar_graph(w)) {
        set_and_enable(kGdThickLines, false, false);
        graph_thick_lines(w) = 0;
    }
    enable(kGdJoinPoints, graph_scatter(w) != 0);
    // Curve numbers are given up once a multi-run page holds more than five curves: five keep
    // them, six do not.
    if (graph_multi_run(w) && graph_curve_count(w) > 5) {
        set_and_enable(kGdCurveNumbers, false, false);
        graph_curve_numbers(w) = 0;
    }
    if (user) {
        set_and_enable(kGdMultiRun, false, false);
        set_and_enable(kGdJoinPoints, false, false);
    }
    // This sets the multi-run box from the page again, so a user-curve page has to clear it once
    // more straight after.
    set_graph_kind_controls();
    if (user)
        set_and_enable(kGdMultiRun, false, false);
    set(kGdMakeConverter, false);
    set(kGdThickLines, graph_thick_lines(w) != 0);
    set(kGdGrid, graph_no_grid(w) == 0);
    set(kGdSixDivisions, graph_six_divisions(w) != 0);
    set(kGdHideControls, (graph_page_flags(w) & kGraphHideControls) != 0);
    set(kGdPrintLegend, (graph_page_flags(w) & kGraphPrintLegend) != 0);
    set(kGdHideScales, (graph_page_flags(w) & kGraphHideScales) != 0);
    // A bar graph has its grid switched on and the box disabled. This comes before
    // show_six_divisions, which reads the grid box.
    if (graph_bar_graph(w)) {
        set_and_enable(kGdGrid, true, false);
        graph_no_grid(w) = 0;
    }
    show_six_divisions();
    // The user curve as loaded.
    g.loaded_variable = g.loaded_converter = -1;
    // These loaded values are what settle_user_curve_converter later compares with the stored
    // page. Only a page with both curves, the variable and the drawn one, counts as loaded with a
    // variable.
    g.loaded_with_variable = false;
    if (user && graph_curve_count(w) == 2) {
        g.loaded_variable = curve_entity_index(0);
        g.loaded_converter = curve_entity_index(1);
        g.loaded_with_variable = g.loaded_variable >= 0;
        set(kGdMakeConverter, g.loaded_converter >= 0);
    }
    // The rows: one per variable; the later runs of a multi-run page are not listed.
    SInt16 n = graph_curve_count(w);
    // For example, a multi-run time page with four curves lists one row, and a multi-run scatter
    // page lists two.
    if (graph_multi_run(w))
        n = std::min<SInt16>(n, graph_scatter(w) ? 2 : 1);
    for (SInt16 i = 0; i < n && i < 5; ++i) {
        // The second curve of a user-curve page is the drawn one. It is listed even without a
        // converter, under a name made from the variable's; any other curve without a valid
        // variable gets no row.
        const bool drawn_curve = user && i == 1;
        const SInt16 entity = curve_entity_index(i);
        if (!drawn_curve && entity < 0)
            continue;
        const SInt16 row = listed_rows();
        if (drawn_curve)
            add_row(row, entity, entity >= 0 ? std::string() : user_curve_name(curve_entity_index(0)));
        else
            add_row(row, entity);
        set_listed_curve_scale(row);
    }
    empty_scale_fields();
    set_page_number_texts();
    // The texts are handed over through the kit so that field_edited can later tell a typed value
    // from the one shown.
    const double from = graph_axis_from(w), to = graph_axis_to(w);
    give_field_text(&g.kit, kGdAxisFrom, round_trip_text(from));
    give_field_text(&g.kit, kGdAxisTo, round_trip_text(to));
    redraw_numbers();
    for (const SInt16 item : {kGdRemove, kGdReplace, kGdAdd, kGdSet})
        enable(item, false);
    SelIText(dialog(), kGdTitle, 0, 32767);
    g.edits_pending = false;
    g.mode_change = 0;
    // The page's link is held here while editing. Adding or removing a curve sets it to 0, and
    // apply_graph_dialog writes the result back.
    g.kept_link = graph_sense_linked(w);
    if (locked) {
        for (const SInt16 item : {kGdTitle, kGdAxisFrom, kGdAxisTo})
            make_item_static(dialog(), item);
        for (const SInt16 item : {kGdTimeGraph, kGdBarGraph, kGdScatter, kGdUserCurve, kGdMultiRun, kGdThickLines,
                                  kGdSixDivisions, kGdKeepUserCurve, kGdCurveNumbers, kGdGrid, kGdJoinPoints,
                                  kGdHideScales})
            enable(item, false);
        // A page that is only locked also loses its scale fields. With graph_no_clear_icon they
        // are left as they are, because scales can still be changed there.
        if (graph_locked(w) && !graph_no_clear_icon(w)) {
            empty_scale_fields();
            set_fields_editable(false);
        }
    } else {
        set_fields_editable(true);
    }
    for (SInt16 item = kGdFirstScaleIcon; item <= kGdLastScaleIcon; ++item)
        invalidate_item(dialog(), item);
    invalidate_item(dialog(), kGdLock);
    redraw_list(g.lists.allow);
    // A user-curve page works with its first row selected from the start. The selection has to
    // come before the scale is shown, since the scale shown is that of the selected row.
    if (user && listed_rows() > 0) {
        select_list_row(g.lists.selected, 0, true);
        show_selection_scale();
        update_graph_dialog_controls();
        select_min_field();
    }
}

// --- Adding, replacing and removing ---

void redraw_allow_row_of(SInt16 entity)
{
    const SInt16 row = list_row_of(g.lists.allow, entity);
    if (row >= 0)
        redraw_list_row(g.lists.allow, row);
}

// Takes the variable's working-range mark away (never the loaded converter's).
void clear_working_mark(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || entity == g.loaded_converter)
        return;
    (**e).range_mode = SInt16((**e).range_mode & ~kWorkingRangeMark);
}

// Removes row `row` with its curve.
void remove_row(SInt16 row)
{
    // The entity is read before the row is deleted, because the list is where it is looked up.
    const SInt16 entity = list_row_value(g.lists.selected, row);
    if (entity >= 0)
        clear_working_mark(entity);
    delete_list_row(g.lists.selected, row);
    // Moves the later entries down by one. Removing row 1 copies entries 2, 3 and 4 to 1, 2 and 3;
    // entry 4 keeps its old value, which no longer has a row.
    for (SInt16 r = row; r < 4; ++r)
        g.pending[r] = g.pending[r + 1];
    remove_curve(working_graph(), row);
    // This waits until the curve is gone, since the test for choosable variables looks at the
    // curves still on the page.
    if (entity >= 0)
        redraw_allow_row_of(entity);
    invalidate_item(dialog(), kGdSelectList);
    for (SInt16 item = kGdFirstScaleIcon; item <= kGdLastScaleIcon; ++item)
        invalidate_item(dialog(), item);
}

// The first loop takes the listed curves and clears their variables' working marks; the second
// takes the curves without a row, such as later runs. Both go from the end, so the numbers still
// to come stay right.
void remove_every_curve()
{
    while (listed_rows() > 0)
        remove_row(SInt16(listed_rows() - 1));
    while (graph_curve_count(working_page()) > 0)
        remove_curve(working_graph(), SInt16(graph_curve_count(working_page()) - 1));
    g.kept_link = 0;
}

// Inserts a curve of the variable at the row (appended at or past the end). False when the page
// is full.
bool add_variable_curve(SInt16 entity, SInt16 row)
{
    const SInt16 count = graph_curve_count(working_page());
    // This is the limit of the page itself. The smaller g.curve_limit is kept by the callers,
    // through the room they pass to chosen_variables.
    if (count >= kMaxChosenCurves)
        return false;
    if (row >= count) {
        row = count;
        append_working_curve();
    } else {
        insert_working_curve(row);
    }
    // The count shows whether the new curve was really made; without it the next lines would write
    // to a curve that is not there.
    if (graph_curve_count(working_page()) != count + 1)
        return false;
    curve_variable(graph_curve(working_page(), row)) = make_ref(current_simulation_model(), entity);
    // Makes room in g.pending as the new curve does among the curves. Adding at row 1 moves
    // entries 1, 2 and 3 to 2, 3 and 4, and the old entry 4 drops out.
    for (SInt16 r = 4; r > row; --r)
        g.pending[r] = g.pending[r - 1];
    add_row(row, entity);
    set_added_curve_scale(row);
    if (user_curve_page())
        select_list_row(g.lists.selected, row, true);
    g.kept_link = 0;
    return true;
}

// The variables to add for the selected allowable rows, array elements chosen in the subscript
// dialog; at most `room` of them.
std::vector<SInt16> chosen_variables(SInt16 room)
{
    std::vector<SInt16> chosen;
    for (const SInt16 row : selected_list_rows(g.lists.allow)) {
        if (SInt16(chosen.size()) >= room)
            break;
        const SInt16 entity = list_row_value(g.lists.allow, row);
        if (!variable_choosable(entity))
            continue;
        // An array is not added itself: the user picks elements of it in a dialog, and those
        // already on the page are left out.
        if (ref_is_arrayed_entity(make_ref(current_simulation_model(), entity))) {
            Handle elements = NewHandle(0);
            SInt16 count = 0;
            choose_array_elements(entity, &elements, &count, user_curve_page() ? 0 : 1, refused_element);
            for (SInt16 k = 0; elements && k < count && SInt16(chosen.size()) < room; ++k) {
                // The handle is dereferenced on each turn instead of keeping a pointer into a
                // block that can move.
                const SInt16 element = reinterpret_cast<SInt16 *>(*elements)[k];
                if (!graph_dialog_has_variable(element) && element != entity)
                    chosen.push_back(element);
            }
            if (elements)
                DisposeHandle(elements);
        } else {
            chosen.push_back(entity);
        }
        select_list_row(g.lists.allow, row, false);
    }
    return chosen;
}

// Can be negative: a multi-run page with a limit of 1 and four curves gives -3. chosen_variables
// treats that as no room.
SInt16 room_left() { return SInt16(g.curve_limit - graph_curve_count(working_page())); }

// Finishes each attempt to add. On a user-curve page that has just received its variable it also
// makes the second curve, the one the user draws, so that the page has the pair that the converter
// code expects.
void after_adding(bool added)
{
    if (added && user_curve_page() && graph_curve_count(working_page()) == 1) {
        const SInt16 variable = curve_entity_index(0);
        select_list_row(g.lists.selected, 0, true);
        append_working_curve();
        const SInt16 last = SInt16(graph_curve_count(working_page()) - 1);
        // Goes on only if the second curve was really made. It starts without an entity and with a
        // fixed scale, and its row shows a text because there is no variable to name.
        if (last == 1) {
            curve_variable(graph_curve(working_page(), 1)) = make_ref(current_simulation_model(), -1);
            curve_scale_mode(graph_curve(working_page(), 1)) = kScaleFixed;
            add_row(1, -1, user_curve_name(variable));
            g.pending[1] = kScaleFixed;
        }
        show_selection_scale();
        set_fields_editable(true);
        // When the variable came with a user scale, the range now in the fields is applied at
        // once.
        if (curve_scale_mode(graph_curve(working_page(), 0)) == kScaleUser)
            apply_scale_fields();
    }
    redraw_list(g.lists.allow);
    redraw_numbers();
    update_graph_dialog_controls();
    select_min_field();
}

// With no curve selected, the variables go to the end. With a limit of 1, the new variable takes
// the place of the selected one. Otherwise they are inserted before the first selected row. Scale
// edits are settled first, because adding changes which curve the fields speak of.
void append_chosen_variables()
{
    if (!confirm_scale_edits())
        return;
    const std::vector<SInt16> selected = chosen_curve_rows();
    bool added = false;
    g.adding = true;
    if (selected.empty()) {
        // The call stands before "|| added" on purpose: the other way round, the first success
        // would keep later variables from being added.
        for (const SInt16 entity : chosen_variables(room_left()))
            added = add_variable_curve(entity, graph_curve_count(working_page())) || added;
    } else if (g.curve_limit == 1) {
        // The choice is made before anything is removed, so choosing nothing leaves the old curve
        // in place. The room is the whole limit rather than room_left, because the old curve still
        // fills its place.
        const std::vector<SInt16> chosen = chosen_variables(SInt16(g.curve_limit));
        if (!chosen.empty()) {
            // Rows are removed from the last to the first, so the numbers of those still waiting
            // do not change.
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                remove_row(*it);
            for (const SInt16 entity : chosen)
                added = add_variable_curve(entity, graph_curve_count(working_page())) || added;
        }
    } else {
        // Moving the row on after each success keeps the chosen order: adding A and B at row 1
        // puts them at rows 1 and 2, and the old row 1 moves to 3.
        SInt16 at = selected.front();
        for (const SInt16 entity : chosen_variables(room_left()))
            if (add_variable_curve(entity, at)) {
                added = true;
                ++at;
            }
    }
    g.adding = false;
    after_adding(added);
}

// Removes the selected rows (or `only`), on a multi-run page with the curves of the other runs.
void remove_curve_rows(SInt16 only = -1)
{
    Graph_Type &w = working_page();
    // The drawn curve depends on the variable in row 0, so it is taken out first.
    if (user_curve_page() && listed_rows() > 1)
        remove_row(1);
    std::vector<SInt16> rows = only >= 0 ? std::vector<SInt16>{only} : chosen_curve_rows();
    // The test skips a selected row that the removal above has already taken away.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < listed_rows())
            remove_row(*it);
    // On a multi-run page, curves beyond the listed rows belong to other runs of the same
    // variables. They are cut back to the number of rows: a scatter page with six curves that
    // loses its Y row ends with one.
    if (graph_multi_run(w)) {
        const SInt16 keep = graph_scatter(w) && listed_rows() > 0 ? SInt16(1) : SInt16(0);
        while (graph_curve_count(working_page()) > std::max<SInt16>(keep, listed_rows()))
            remove_curve(working_graph(), SInt16(graph_curve_count(working_page()) - 1));
    }
    empty_scale_fields();
    g.edits_pending = false;
    g.mode_change = 0;
    g.kept_link = 0;
    redraw_list(g.lists.allow);
    redraw_numbers();
    update_graph_dialog_controls();
}

// The selected curves go first, so room_left counts their places as free: on a page of five with
// two selected there is room for two.
void replace_curves()
{
    if (!confirm_scale_edits())
        return;
    const std::vector<SInt16> selected = chosen_curve_rows();
    if (selected.empty())
        return;
    const SInt16 at = selected.front();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        remove_row(*it);
    bool added = false;
    g.adding = true;
    SInt16 row = g.curve_limit == 1 ? graph_curve_count(working_page()) : at;
    for (const SInt16 entity : chosen_variables(room_left()))
        if (add_variable_curve(entity, row)) {
            added = true;
            ++row;
        }
    g.adding = false;
    after_adding(added);
}

// --- The kind ---

void time_or_bar(bool bar)
{
    Graph_Type &w = working_page();
    graph_bar_graph(w) = bar ? 1 : 0;
    set(kGdTimeGraph, !bar);
    set(kGdBarGraph, bar);
    for (const SInt16 item : {kGdScatter, kGdMultiRun, kGdUserCurve, kGdKeepUserCurve})
        set(item, false);
    enable(kGdKeepUserCurve, false);
    enable(kGdJoinPoints, false);
    enable(kGdMultiRun, true);
    if (bar) {
        set_and_enable(kGdCurveNumbers, false, false);
        graph_curve_numbers(w) = 0;
        set_and_enable(kGdThickLines, false, false);
        graph_thick_lines(w) = 0;
        set_and_enable(kGdGrid, true, false);
        graph_no_grid(w) = 0;
        show_axis_items(false);
    } else {
        set_and_enable(kGdCurveNumbers, true, true);
        graph_curve_numbers(w) = 1;
        set_and_enable(kGdThickLines, false, true);
        set_and_enable(kGdGrid, true, true);
        graph_no_grid(w) = 0;
        show_axis_items(true);
    }
    show_six_divisions();
    g.curve_limit = 5;
}

// Changing the kind starts an empty page: the curves go first, then the case for the item sets its
// boxes, flags and curve limit. The page reference is taken again after each reset.
void change_kind(SInt16 item)
{
    const bool was_on = on(item);
    // Scatter answers only to a mouse click, and not when the page is a scatter graph already; the
    // curves then stay as they are.
    if (item == kGdScatter && (g.event.what != mouseDown || graph_scatter(working_page())))
        return;
    const bool multi_before = graph_multi_run(working_page()) != 0;
    // The single listed variable is noted before the curves are removed, so that switching
    // multi-run on can put it back.
    if (item == kGdMultiRun && listed_rows() == 1 && !multi_before)
        g.remembered_variable = list_row_value(g.lists.selected, 0);
    remove_every_curve();
    Graph_Type *w = &working_page();
    switch (item) {
    case kGdTimeGraph:
    case kGdBarGraph:
        if (was_on)
            break;
        reset_working_graph();
        time_or_bar(item == kGdBarGraph);
        break;
    case kGdScatter: {
        reset_working_graph();
        w = &working_page();
        set(kGdScatter, true);
        for (const SInt16 off : {kGdBarGraph, kGdTimeGraph, kGdMultiRun, kGdUserCurve, kGdKeepUserCurve})
            set(off, false);
        enable(kGdKeepUserCurve, false);
        enable(kGdJoinPoints, true);
        enable(kGdMultiRun, true);
        set_and_enable(kGdThickLines, false, true);
        graph_thick_lines(*w) = 0;
        set(kGdGrid, true);
        graph_no_grid(*w) = 0;
        show_six_divisions();
        graph_scatter(*w) = 1;
        graph_multi_run(*w) = 0;
        g.curve_limit = 2;
        set_and_enable(kGdCurveNumbers, false, false);
        graph_curve_numbers(*w) = 0;
        show_axis_items(false);
        break;
    }
    case kGdUserCurve:
        if (was_on) {
            set(kGdMakeConverter, false);
            show(kGdMakeConverter, false);
            break;
        }
        reset_working_graph();
        w = &working_page();
        set(kGdUserCurve, true);
        // A user curve can't be combined with several runs, so the multi-run box is cleared and
        // disabled.
        for (const SInt16 off : {kGdTimeGraph, kGdBarGraph, kGdScatter, kGdMultiRun})
            set(off, false);
        enable(kGdMultiRun, false);
        set_and_enable(kGdJoinPoints, false, false);
        set_and_enable(kGdKeepUserCurve, true, true);
        graph_user_curve_flags(*w) = kUserCurve | kKeepUserCurve;
        set_and_enable(kGdCurveNumbers, true, true);
        graph_curve_numbers(*w) = 1;
        set_and_enable(kGdThickLines, false, true);
        graph_thick_lines(*w) = 0;
        // The limit counts the variable alone; after_adding makes the drawn curve beyond it.
        g.curve_limit = 1;
        show_axis_items(true);
        set(kGdMakeConverter, true);
        show(kGdMakeConverter, true);
        break;
    case kGdMultiRun: {
        const bool scatter = graph_scatter(working_page()) != 0;
        // Switching multi-run off resets the page but carries the scatter flag over, and with it
        // the limit of 2 instead of 5. Switching it on keeps the page, whose curves are already
        // gone.
        if (multi_before) {
            reset_working_graph();
            w = &working_page();
            graph_scatter(*w) = scatter ? 1 : 0;
            graph_multi_run(*w) = 0;
            g.curve_limit = scatter ? 2 : 5;
            set(kGdMultiRun, false);
        } else {
            graph_multi_run(*w) = 1;
            g.curve_limit = scatter ? 2 : 1;
            set(kGdMultiRun, true);
            if (g.remembered_variable >= 0 && entity_at(g.remembered_variable)) {
                g.adding = true;
                add_variable_curve(g.remembered_variable, 0);
                g.adding = false;
            }
        }
        g.remembered_variable = -1;
        // A reset may have changed the page's field, so it is set from the box again.
        graph_thick_lines(working_page()) = on(kGdThickLines) ? 1 : 0;
        break;
    }
    default:
        break;
    }
    if (item == kGdTimeGraph || item == kGdBarGraph || item == kGdScatter) {
        set(kGdMakeConverter, false);
        show(kGdMakeConverter, false);
        graph_thick_lines(working_page()) = on(kGdThickLines) ? 1 : 0;
    }
    set_page_number_texts();
    redraw_numbers();
    redraw_list(g.lists.allow);
    update_graph_dialog_controls();
}

// --- OK ---

// A field read as a number: the value shown when it was not edited; else refused with `empty`
// or 14 (list 2000), the field selected.
bool read_axis_field(SInt16 item, SInt16 empty, double shown, double *value)
{
    // An untouched field yields the stored number itself, not the number read back from its text.
    if (!field_edited(g.kit, item)) {
        *value = shown;
        return true;
    }
    const std::string text = field_text(dialog(), item);
    const SInt16 code = check_number_text(text.c_str());
    // A result below 0 is reported with the caller's message for an empty field, and 0 with
    // message 14; only a positive result goes on to be read as a number.
    if (code < 0 || code == 0) {
        reject_dialog_field(dialog(), item, code < 0 ? empty : SInt16(14));
        return false;
    }
    *value = std::strtod(skip_blanks(text.c_str()), nullptr);
    // Text can be a proper number and still be too large for a double: strtod makes infinity of
    // 1e999.
    if (!std::isfinite(*value)) {
        reject_dialog_field(dialog(), item, 14);
        return false;
    }
    return true;
}

// The string from list 2000 is used as a printf format with one double, so it must hold no more
// than one conversion, and that for a floating-point number. Text beyond 299 bytes is cut off.
void reject_with_number(SInt16 item, SInt16 message, double number)
{
    char text[300];
    std::snprintf(text, sizeof text, dialog_string(2000, message).c_str(), number);
    show_alert_text(text);
    SelIText(dialog(), item, 0, 32767);
}

void store_title()
{
    Graph_Type &w = working_page();
    std::string title = field_text(dialog(), kGdTitle);
    if (title.size() > 255)
        title.resize(255);
    // The new block is made before the old one is freed, so the old title survives when there is
    // no memory.
    if (Handle text = new_text_block(title)) {
        free_block(graph_title(w));
        graph_title(working_page()) = text;
        graph_title_length(working_page()) = SInt16(title.size());
    }
}

void delete_converter_object(SInt16 converter)
{
    const SInt16 object = entity_diagram_object(converter);
    if (object < 0)
        return;
    // The area is noted before the object is deleted, because its record holds the bounds that
    // edit_graph_page later redraws.
    if (const diagram_struct *o = object_record(object))
        g.changed_objects.push_back(o->bounds);
    delete_diagram_object(object);
}

// Clears first and sets second, so a bit named in both arguments ends up set. An entity that does
// not exist is passed over.
void set_flags(SInt16 entity, SInt16 on_bits, SInt16 off_bits)
{
    if (Entity_Handle e = entity_at(entity))
        (**e).flags = SInt16(((**e).flags & ~off_bits) | on_bits);
}

// Brings the converter in the diagram into line with the stored page. u means that the page has a
// user curve with both its curves, k that the converter box is on, v is the variable now, and v0
// and c0 are the variable and converter as loaded. Mark 14 goes on the variable of a user curve,
// mark 15 on one that has a converter as well.
void settle_user_curve_converter(Handle page)
{
    Graph_Type &p = graph_of(page);
    const bool two = (graph_user_curve_flags(p) & kUserCurve) && graph_curve_count(p) == 2;
    const bool u = two;
    const bool k = on(kGdMakeConverter) && graph_curve_count(p) == 2;
    const SInt16 v = two ? curve_variable(graph_curve(p, 0)).index : SInt16(-1);
    const SInt16 v0 = g.loaded_variable, c0 = g.loaded_converter;
    const bool c0_exists = c0 >= 0 && entity_at(c0);
    // Without a converter the drawn curve refers to no entity. This is done before the cases below
    // delete the old converter, so the page is not left pointing at it.
    if (u && !k)
        curve_variable(graph_curve(graph_of(page), 1)) = make_ref(current_simulation_model(), -1);
    // A page loaded without a user variable has nothing old to undo, so the only work is to mark
    // the new variable and, if wanted, make its converter.
    if (!g.loaded_with_variable) {
        if (u && !c0_exists) {
            set_flags(v, kFlagGraphMark14, 0);
            if (k) {
                set_flags(v, kFlagGraphMark15, 0);
                create_user_curve_converter(page);
            }
        }
        return;
    }
    // With a loaded converter there are four cases: the user curve is gone, so both marks and the
    // converter go; the converter alone is no longer wanted; the variable is the same, so the
    // converter stays and only its points are renewed; or the variable has changed, so the old
    // converter goes and a new one is made.
    if (c0_exists) {
        if (!u && !k) {
            set_flags(v0, 0, SInt16(kFlagGraphMark14 | kFlagGraphMark15));
            delete_converter_object(c0);
        } else if (u && !k) {
            set_flags(v0, 0, kFlagGraphMark15);
            delete_converter_object(c0);
            if (v != v0) {
                set_flags(v0, 0, kFlagGraphMark14);
                set_flags(v, kFlagGraphMark14, 0);
            }
        } else if (u && k && v == v0) {
            set_user_curve_gf(c0, page);
        } else if (u && k) {
            delete_converter_object(c0);
            set_flags(v0, 0, SInt16(kFlagGraphMark14 | kFlagGraphMark15));
            set_flags(v, SInt16(kFlagGraphMark14 | kFlagGraphMark15), 0);
            create_user_curve_converter(page);
        }
        return;
    }
    // The page had a user variable but has no converter now. Mark 14 follows the variable when it
    // changes from v0 to v, and a converter is made if the box is on.
    if (!u && !k) {
        set_flags(v0, 0, kFlagGraphMark14);
    } else if (u) {
        if (k) {
            set_flags(v, kFlagGraphMark15, 0);
            create_user_curve_converter(page);
        }
        if (v != v0) {
            set_flags(v0, 0, kFlagGraphMark14);
            set_flags(v, kFlagGraphMark14, 0);
        }
    }
}

// Checks the dialog and then stores it in the pad. False means that the caller must stay on the
// present page with the dialog open. The kept link and the title go into the working graph before
// the axis checks, but the pad's page is written only after these have passed.
bool apply_graph_dialog()
{
    if (!confirm_scale_edits())
        return false;
    Graph_Type &w = working_page();
    graph_sense_linked(w) = g.kept_link;
    // A scatter graph needs both X and Y. One curve is refused, while an empty page passes.
    if (graph_scatter(w) && listed_rows() == 1) {
        show_alert_text(string_of(kRunLabels, kScatterNeedsTwo));
        enable(kGdOK, true);
        return false;
    }
    store_title();
    Graph_Type &t = working_page();
    const double run_start = graph_run_start(t), run_stop = graph_run_stop(t);
    double typed_from = 0, typed_to = 0;
    if (!read_axis_field(kGdAxisFrom, 102, graph_axis_from(t), &typed_from))
        return false;
    if (typed_from < run_start) {
        reject_with_number(kGdAxisFrom, 104, run_start);
        return false;
    }
    if (typed_from > run_stop) {
        reject_with_number(kGdAxisFrom, 108, run_stop);
        return false;
    }
    // A To time before the start of the run has no message of its own; it fails the test below
    // that To lies after From.
    if (!read_axis_field(kGdAxisTo, 103, graph_axis_to(t), &typed_to))
        return false;
    if (typed_to > run_stop) {
        reject_with_number(kGdAxisTo, 105, run_stop);
        return false;
    }
    const Run_Specs *specs = current_run_specs();
    const double dt = specs && specs->dt > 0 ? specs->dt : 1;
    // Only a typed time is moved onto a dt step. A stored one keeps its value, so OK without edits
    // does not shift the axis.
    const double from = field_edited(g.kit, kGdAxisFrom) ? axis_start_on_dt(typed_from, run_start, dt) : typed_from;
    const double to = field_edited(g.kit, kGdAxisTo) ? axis_end_on_dt(typed_to, run_start, run_stop, dt) : typed_to;
    // Equal ends are refused as well. Moving onto dt can bring this about: with a start of 0 and
    // dt 0.25, typed times of 3 and 3.1 both become 3.
    if (!(to > from)) {
        reject_dialog_field(dialog(), kGdAxisFrom, 106);
        return false;
    }
    // Compared before the new times are stored, as the old ones are gone after that.
    const bool axis_changed = from != graph_axis_from(t) || to != graph_axis_to(t);
    graph_axis_from(t) = from;
    graph_axis_to(t) = to;
    const bool unlocked = !page_locked();
    Graph_Type &o = working_page();
    graph_thick_lines(o) = on(kGdThickLines) ? 1 : 0;
    graph_six_divisions(o) = on(kGdSixDivisions) ? 1 : 0;
    graph_no_grid(o) = on(kGdGrid) ? 0 : 1;
    graph_curve_numbers(o) = on(kGdCurveNumbers) ? 1 : 0;
    graph_page_flags(o) = SInt16((on(kGdHideControls) ? kGraphHideControls : 0) |
                                 (on(kGdPrintLegend) ? kGraphPrintLegend : 0) |
                                 (on(kGdHideScales) ? kGraphHideScales : 0));
    if (graph_user_curve_flags(o) & kUserCurve)
        graph_user_curve_flags(o) = SInt16(on(kGdKeepUserCurve) ? (graph_user_curve_flags(o) | kKeepUserCurve)
                                                                : (graph_user_curve_flags(o) & ~kKeepUserCurve));
    if (unlocked)
        commit_variable_scales();
    // A new page enters the pad only here, when the input has been accepted. If the insertion
    // fails, the dialog goes back to the pad's current page.
    if (!g.page) {
        if (!insert_pad_page(g.pad)) {
            g.page = pad_current_page(g.pad);
            load_graph_page_controls();
            return false;
        }
        g.page = pad_current_page(g.pad);
    }
    if (!g.page)
        return false;
    store_working_graph(g.page);
    g.redraw_pad = true;
    Graph_Type &p = graph_of(g.page);
    if (unlocked) {
        if (g.scales_set)
            for (SInt16 i = 0; i < graph_curve_count(p); ++i)
                if (const SInt16 e = curve_variable(graph_curve(graph_of(g.page), i)).index; entity_at(e))
                    rescale_entity_curves(e);
        if (axis_changed)
            compute_x_pixels(g.page);
        // This comes before the converter is settled, because set_user_curve_gf takes its points
        // from the page's x count and drawn values.
        if ((graph_user_curve_flags(graph_of(g.page)) & kUserCurve) && graph_curve_count(graph_of(g.page)) == 2)
            prepare_graph_for_run(g.page, points_per_run(), 0);
        set_pad_window_title(g.pad);
    }
    settle_user_curve_converter(g.page);
    g.scales_set = false;
    // Whether scatter points are joined is held in the play part's option flags and not in the
    // page. The other bits of the byte are kept.
    const UInt8 options = graph_option_flags(current_parts().play);
    set_graph_option_flags(current_parts().play,
                           UInt8(on(kGdJoinPoints) ? (options | kScatterJoinsPoints) : (options & ~kScatterJoinsPoints)));
    return true;
}

// --- Turning pages ---

void turn_page(bool next)
{
    const SInt16 item = next ? kGdNextIcon : kGdPreviousIcon;
    const SInt16 p = pad_page_number(g.pad);
    const bool dimmed = next ? next_page_icon_dimmed(p, pad_page_count(g.pad), listed_rows() == 0)
                             : previous_page_icon_dimmed(p, g.page != nullptr);
    if (dimmed || g.no_page_controls)
        return;
    if (!track_page_icon(dialog(), item, next, g.event.where))
        return;
    if (!apply_graph_dialog())
        return;
    if (next) {
        // Pages count from 0. With three pages, number 2 is the last, since 2 + 1 >= 3; going on
        // from there sets g.page to null, which opens a new page.
        if (pad_page_number(g.pad) + 1 >= pad_page_count(g.pad)) {
            g.page = nullptr;
        } else {
            pad_next_page(g.pad);
            g.page = pad_current_page(g.pad);
        }
    } else {
        pad_prev_page(g.pad);
        g.page = pad_current_page(g.pad);
    }
    deselect_list(g.lists.allow);
    load_graph_page_controls();
    g.redraw_pad = true;
}

// --- The filter ---

bool point_in_item(SInt16 item, Point local)
{
    const Rect r = dialog_item_rect(dialog(), item);
    return PtInRect(local, &r);
}

// Gives the standard filter the first turn, then reports clicks in the lists and page icons
// itself, at mouse-down, so that their handlers can follow the mouse. It also keeps the event in
// g, because ModalDialog hands back only an item number.
Boolean graph_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (d != g.dialog)
        return false;
    const Boolean answer = standard_dialog_filter(d, event, item);
    g.event = *event;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    // The click is turned into the dialog's coordinates with the dialog as port, and the old port
    // is put back before anything else happens.
    GlobalToLocal(&g.event.where);
    SetPort(saved);
    if (answer)
        return answer;
    if (event->what == mouseDown) {
        for (const SInt16 area : {kGdAllowList, kGdSelectList, kGdNextIcon, kGdPreviousIcon})
            if (point_in_item(area, g.event.where) && item_shown(d, area)) {
                *item = area;
                return true;
            }
    }
    if ((event->what == keyDown || event->what == autoKey) && !page_locked()) {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        // editField counts from 0 and dialog items from 1.
        const SInt16 field = SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1);
        // Tab moves between fields without changing text. Any other key in a scale field counts as
        // an edit that Set or confirm_scale_edits has to settle.
        if (ch != '\t' && (field == kGdScaleMin || field == kGdScaleMax)) {
            g.edits_pending = true;
            enable(kGdSet, true);
        }
    }
    return false;
}

} // namespace

// --- The buttons ---

void update_graph_dialog_controls()
{
    if (!g.dialog)
        return;
    const std::vector<SInt16> curves = chosen_curve_rows();
    const bool allow_rows = !selected_list_rows(g.lists.allow).empty();
    const bool user = user_curve_page();
    for (const SInt16 item : {kGdRemove, kGdReplace, kGdAdd, kGdSet})
        enable(item, false);
    Graph_Type &w = working_page();
    // Reads the first selected curve, so it may be called only when at least one is selected.
    auto scale_controls = [&] {
        title_set_button();
        const SInt16 m = g.pending[std::min<SInt16>(curves.front(), 4)];
        // Automatic scales can't be typed, so the fields become static and empty. The first row of
        // a user-curve page keeps its text.
        if (m == kScaleAuto || m == kScaleAutoOverUser) {
            if (!(user && curves.front() == 0))
                empty_scale_fields();
            set_fields_editable(false);
        } else {
            set_fields_editable(true);
        }
        enable(kGdSet, g.edits_pending || g.mode_change != 0);
        show_selection_scale();
    };
    // Such a page lets the scale of a selected curve be changed but opens none of Add, Replace and
    // Remove.
    if (graph_no_clear_icon(w) && !curves.empty()) {
        scale_controls();
    } else if (!graph_locked(w) && !graph_no_clear_icon(w)) {
        if (!curves.empty() && !allow_rows) {
            scale_controls();
            enable(kGdRemove, true);
        } else if (allow_rows && curves.empty()) {
            enable(kGdAdd, true);
        } else if (allow_rows) {
            // With rows selected in both lists the new variables can be inserted or take the old
            // ones' place. A user-curve page holds one variable, so only Replace is open there.
            enable(kGdAdd, !user);
            enable(kGdReplace, true);
            set_fields_editable(false);
        } else if (!(user && !curves.empty() && curves.front() == 0)) {
            empty_scale_fields();
            set_fields_editable(false);
        }
        // A full page can take no more curves, whatever was opened above; Replace is left as it
        // was.
        if (graph_curve_count(w) >= g.curve_limit)
            enable(kGdAdd, false);
    } else if (!curves.empty()) {
        show_selection_scale();
    }
    // The next icon is dimmed by the number of listed rows, which may just have changed.
    invalidate_item(dialog(), kGdNextIcon);
}

// --- Axis times and texts ---

double axis_start_on_dt(double typed, double run_start, double dt)
{
    // Steps are counted from the start of the run and not from zero. With a start of 1 and dt 0.4,
    // a typed 2.3 becomes 1 + 3 * 0.4 = 2.2.
    return run_start + round_to_multiple(typed - run_start, dt);
}

double axis_end_on_dt(double typed, double run_start, double run_stop, double dt)
{
    // The end of the run need not lie on a step, so it is kept as typed: with a run from 0 to 10
    // and dt 3, an axis end of 10 stays 10.
    if (typed == run_stop)
        return typed;
    // The nearest step can lie past the end of the run. If it is 12 in a run that stops at 11, the
    // axis ends at 11.
    return std::min(run_stop, run_start + round_to_multiple(typed - run_start, dt));
}

// The axis fields show the fewest digits that read back as stored: with "%g" an OK without edits
// would move an axis end of 1234567 or 0.123456.
std::string round_trip_text(double value)
{
    char text[40];
    // Seventeen significant digits bring any finite double back exactly, so the loop ends with a
    // text that fits. 1234567 fails with six digits, as 1.23457e+06, and succeeds with seven.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// --- The user-curve converter ---

void set_user_curve_gf(SInt16 converter, Handle page)
{
    Entity_Handle e = entity_at(converter);
    if (!e || !page)
        return;
    Graph_Type &p = graph_of(page);
    const SInt16 n = std::clamp<SInt16>(graph_x_count(p), 0, kMaxGfPoints);
    const Run_Specs *specs = current_run_specs();
    const double dt = specs && specs->dt > 0 ? specs->dt : 1;
    Handle xs = NewHandle(Size(n) * Size(sizeof(double)));
    if (!xs)
        return;
    for (SInt16 i = 0; i < n; ++i)
        reinterpret_cast<double *>(*xs)[i] = graph_run_start(graph_of(page)) + i * dt;
    if (graph_curve_count(graph_of(page)) == 2) {
        Curve_Type &drawn = graph_curve(graph_of(page), 1);
        if (curve_own_value_count(drawn) > 0 && curve_own_values(drawn)) {
            // The block starts as zeros, so points past the last drawn value are 0. Without drawn
            // values the converter's old y block stays.
            Handle ys = NewHandleClear(Size(n) * Size(sizeof(double)));
            if (ys) {
                const SInt16 have = std::min<SInt16>(n, curve_own_value_count(drawn));
                std::memcpy(*ys, *curve_own_values(drawn), size_t(have) * sizeof(double));
                if ((**e).gf_y)
                    DisposeHandle((**e).gf_y);
                (**e).gf_y = ys;
                (**e).defined = 1;
            }
        }
    }
    if ((**e).gf_x)
        DisposeHandle((**e).gf_x);
    (**e).gf_x = xs;
    (**e).gf_point_count = n;
}

// Makes a converter beside the variable's object and ties the two together: the drawn curve refers
// to the converter, and the variable's object records the new one in link_field. Answers -1 if the
// page lacks its two curves, the variable has no object, or no object could be made.
SInt16 create_user_curve_converter(Handle page)
{
    if (!page || graph_curve_count(graph_of(page)) != 2)
        return -1;
    const SInt16 variable = curve_variable(graph_curve(graph_of(page), 0)).index;
    const SInt16 object = entity_diagram_object(variable);
    const diagram_struct *o = object >= 0 ? object_record(object) : nullptr;
    if (!o)
        return -1;
    Model_Handle model = current_manuscript_model();
    // The returns up to here come before a successful push. Past this point each path must reach
    // pop_drawing_model.
    if (!model || !push_drawing_model(model_layer_drawing(model)))
        return -1;
    const SInt16 step = SInt16(unscale_length(30));
    // A Point takes the vertical part first. The converter lands one step below and to the right
    // of the variable.
    const Point where{SInt16(o->location.v + step), SInt16(o->location.h + step)};
    const SInt16 made = create_diagram_entity('h', where, kNoIndex, false);
    const SInt16 converter = made >= 0 ? entity_index_of_object(made) : SInt16(-1);
    if (converter >= 0) {
        curve_variable(graph_curve(graph_of(page), 1)) = make_ref(current_simulation_model(), converter);
        // The record is looked up again, as creating an object may have moved the table that o
        // pointed into.
        if (diagram_struct *v = object_record(object))
            v->link_field = made;
        set_user_curve_gf(converter, page);
        rename_entity(made, user_curve_name(variable).c_str());
        // This flag keeps the converter from being chosen as an ordinary variable on other kinds
        // of page.
        set_flags(converter, kFlagGraphHelper, 0);
        const std::string equation = string_of(kRunLabels, kConverterEquation);
        if (Entity_Handle e = entity_at(converter)) {
            set_entity_equation(e, equation.c_str(), SInt16(equation.size()));
            compile_equation(equation.c_str(), converter, nullptr, -1);
        }
        if (const diagram_struct *c = object_record(made))
            g.changed_objects.push_back(c->bounds);
    }
    pop_drawing_model();
    return converter;
}

// --- The dialog ---

bool graph_define_dialog(Handle pad)
{
    if (g.dialog || !pad || pad_kind(pad) != kGraphPad)
        return false;
    Model_Handle model = current_manuscript_model();
    Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
    if (!layer)
        return false;
    const Form_Watch form;
    const Define_Dialog_Scope scope(layer);
    g = Graph_Define_State{};
    g.pad = pad;
    g.page = pad_current_page(pad);
    const Model_Index icon = pad_icon_ref(pad);
    g.no_page_controls =
        icon.container && drawing_kind(static_cast<Drawing_Handle>(icon.container)) == kDrawingKind6;
    load_scale_marks();
    DialogPtr d = open_kit_dialog(&g.kit, kGraphDefineDialog, kUserItems, sizeof kUserItems / sizeof kUserItems[0]);
    if (!d) {
        g = Graph_Define_State{};
        return false;
    }
    g.dialog = d;
    HideDItem(d, kGdFocus);
    HideDItem(d, kGdHidden);
    if (g.no_page_controls)
        show_item_range(d, kGdNextIcon, kGdPreviousNumber, false), HideDItem(d, kGdPageLabel);
    Define_List_Rules rules;
    rules.choosable = variable_choosable;
    rules.draw_allow_cell = draw_allow_list_cell;
    rules.selected_hilite = user_curve_hilite;
    // If the lists can't be opened the loop is skipped, the clean-up below still runs, and the
    // answer is false.
    const bool lists = open_define_lists(&g.lists, d, kGdAllowList, kGdSelectList, false, rules);
    if (lists) {
        fill_allow_list_from_index(&g.lists);
        reset_type_ahead();
    }
    // The lists must be open by now, since loading the page adds its rows to them.
    load_graph_page_controls();
    // On opening the converter box is on when a curve's variable has a user-curve converter already.
    for (SInt16 i = 0; i < graph_curve_count(working_page()); ++i)
        if (const SInt16 e = curve_entity_index(i); e >= 0 && entity_flag_bit15(e))
            set(kGdMakeConverter, true);
    if (graph_bar_graph(working_page())) {
        set_and_enable(kGdGrid, true, false);
        graph_no_grid(working_page()) = 0;
    }
    show_six_divisions();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    FlushEvents(everyEvent, 0);
    SInt16 hit = 0;
    bool ok = false;
    while (lists) {
        hit = 0;
        ModalDialog(graph_filter_proc, &hit);
        // When no more input can come, the dialog is cancelled rather than left waiting for ever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kGdCancel;
        if (hit == kGdOK) {
            if (apply_graph_dialog()) {
                ok = true;
                break;
            }
            continue;
        }
        if (hit == kGdCancel)
            break;
        switch (hit) {
        case kGdAllowList:
            // Scale edits still open belong to the curve selected now, so they are settled before
            // a click can change the selection.
            if (!confirm_scale_edits())
                break;
            if (click_allow_list(&g.lists, g.event, g.event.where, true) && !selected_list_rows(g.lists.allow).empty())
                append_chosen_variables();
            else
                update_graph_dialog_controls();
            break;
        case kGdSelectList:
            // The first row has to stay selected on a user-curve page, so clicks here do nothing.
            if (user_curve_page())
                break;
            if (!confirm_scale_edits())
                break;
            // A true answer from the click removes the first selected row straight away; otherwise
            // the click only changes the selection.
            if (click_selected_list(&g.lists, g.event, g.event.where) && !chosen_curve_rows().empty()) {
                remove_curve_rows(chosen_curve_rows().front());
                break;
            }
            if (const std::vector<SInt16> rows = chosen_curve_rows(); !rows.empty())
                g.mode_at_selection = g.pending[std::min<SInt16>(rows.front(), 4)];
            update_graph_dialog_controls();
            select_min_field();
            break;
        case kGdAdd: append_chosen_variables(); break;
        case kGdReplace: replace_curves(); break;
        case kGdRemove: remove_curve_rows(); break;
        case kGdSet:
            apply_scale_fields();
            update_graph_dialog_controls();
            break;
        case kGdNextIcon: turn_page(true); break;
        case kGdPreviousIcon: turn_page(false); break;
        case kGdTimeGraph:
        case kGdBarGraph:
        case kGdScatter:
        case kGdUserCurve:
        case kGdMultiRun: change_kind(hit); break;
        case kGdGrid:
            set(kGdGrid, !on(kGdGrid));
            show_six_divisions();
            break;
        // These boxes only flip. The page takes their values when apply_graph_dialog runs, so
        // Cancel drops them.
        case kGdJoinPoints:
        case kGdCurveNumbers:
        case kGdThickLines:
        case kGdSixDivisions:
        case kGdKeepUserCurve:
        case kGdMakeConverter:
        case kGdHideControls:
        case kGdPrintLegend:
        case kGdHideScales: set(hit, !on(hit)); break;
        default:
            if (hit >= kGdFirstScaleIcon && hit <= kGdLastScaleIcon)
                cycle_scale_mark(hit);
            break;
        }
    }
    g.edits_pending = false;
    g.mode_change = 0;
    // The rows are cleared without touching the variables' marks, and then the working graph is
    // emptied. g.redraw_pad and g.changed_objects are left for edit_graph_page.
    clear_rows();
    discard_working_graph();
    // What Set wrote into the variables' working ranges stays on Cancel; only OK makes user
    // ranges of them.
    init_graph(working_page(), nullptr);
    close_define_lists(&g.lists);
    HideWindow(d);
    close_kit_dialog(&g.kit);
    g.dialog = nullptr;
    reset_type_ahead();
    form.mark_if_changed();
    return ok;
}

// Runs the dialog and then marks for redrawing what it changed.
void edit_graph_page(Handle pad)
{
    const bool ok = graph_define_dialog(pad);
    if (ok && g.redraw_pad)
        inval_pad(pad, false);
    // This does not depend on OK: a page turned before Cancel may already have made or deleted a
    // converter in the diagram.
    for (Rect r : g.changed_objects)
        InvalRect(&r);
    g.changed_objects.clear();
    g.redraw_pad = false;
}
