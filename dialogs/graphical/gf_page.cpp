// The graphical-function page.
//
// Sections: seams; the page's table (loading, saving, accepting); the element items; item
// handlers; rebuilding after an element change; opening, the loop and closing; start-up.
#include "dialogs/graphical/gf_page.h"

#include "diagram/drawing/diagram_update.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/graphical/gf_fields.h"
#include "dialogs/graphical/gf_graph.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_points.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/menu_bracket.h"
#include "shell/links/link_target.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/links/link_hooks.h"
#include "shell/links/link_target.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/backend/backend.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// --- Seams ---

namespace {

// Runs the graphical-function page from opening to closing. graphical_function_dialog loads the
// table of a variable (mode 0) or of the device that drives it (mode 1) into the working copy in
// gf_page(), passes item hits to the handlers until `leave` is set, then finishes the definition
// and frees the page. Edits stay in that copy until save_gf_page_table writes it back, which must
// follow a successful check of the fields. Moving between array elements sets `reload`, and the
// loop then saves the old table before loading the next. Tables taken away by Remove are kept in
// `removed` so that they can be put back.
Gf_Page_Seams g_seams;
Gf_Page &P() { return gf_page(); }

// The equation and the inputs the definition slot handed to the page.
Handle g_inputs = nullptr;
// Filled together with g_inputs when the definition begins and handed on with each equation
// commit. release_page disposes of the handle and clears both.
SInt16 g_input_count = 0;

// Without a hook the model's own lookup answers. The result can be null when no device drives the
// variable, so callers test it.
Handle device_of(SInt16 entity)
{
    return g_seams.gf_input_info_in ? g_seams.gf_input_info_in(entity) : driving_gf_record(entity);
}

// Zero, the answer without a hook, matches neither kind that release_switch_or_knob looks for.
UInt8 linked_kind(SInt16 entity) { return g_seams.linked_object_kind ? g_seams.linked_object_kind(entity) : 0; }

// A variable that does not exist and one without an equation both give an empty string.
std::string equation_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).equation ? std::string(*(**e).equation) : std::string();
}

// Hands the variable's present equation, with the inputs of this definition, back to the model;
// the page itself does not edit the text.
void commit_equation(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    std::string text = equation_of(entity);
    // The setter takes a writable, zero-ended buffer. A copy is passed, so the entity's own text
    // is not read and replaced at the same time.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    set_entity_equation_text(entity, (**e).kind, writable.data(), g_inputs, g_input_count);
}

// The elements of the arrayed variable compile afresh.
void reset_element_compiles()
{
    const Gf_Page &p = P();
    // Outside array mode array_entity names no array to walk through.
    if (!p.array_mode)
        return;
    struct Reset {
        static bool visit(SInt16 element, void *)
        {
            if (Entity_Handle e = entity_at(element))
                (**e).defined = 0;
            return true;
        }
    };
    for_each_array_element(p.array_entity, Reset::visit, nullptr);
}

} // namespace

Gf_Page_Seams &gf_page_seams() { return g_seams; }
// With the hooks empty, device_of and linked_kind use their fallbacks again.
void reset_gf_page_seams() { g_seams = Gf_Page_Seams{}; }

// Null while no page is open; release_page clears it.
void *open_gf_page() { return P().dialog; }

// The page must be the front window, and the variable must be the one on view: for an array with
// separate tables that is the current element, not the array.
bool gf_page_shows(SInt16 entity)
{
    const Gf_Page &p = P();
    return p.dialog && FrontWindow() == p.dialog && p.shown_entity == entity;
}

// --- The page's table ---

namespace {

void init_gf_page_state(SInt16 mode)
{
    // Runs at opening and after each change of element. shown_entity, the mode and the device must
    // be settled before it, and the table is loaded after it.
    Gf_Page &p = P();
    p.curve_edited = false;
    p.first_visible = 0;
    p.scroll_offset = 0;
    p.saved_last_stale = true;
    // A variable without points gets a default table now, so that the count read below is that of
    // a real table.
    if (mode == 0) {
        Entity_Handle e = entity_at(p.shown_entity);
        if (e && (**e).gf_point_count == 0) {
            p.x_is_time = input_is_time(p.shown_entity);
            create_default_gf_table(p.shown_entity, p.x_is_time);
        }
    }
    Entity_Handle e = entity_at(p.shown_entity);
    if (mode == 1 && p.device) {
        const Gf_Type &d = **reinterpret_cast<Gf_Type **>(p.device);
        p.count = d.point_count;
        // In a device record a nonzero value_36 means steps, as gf_mode does in a variable.
        p.step = d.value_36 != 0;
    } else {
        p.count = e ? (**e).gf_point_count : 11;
        p.step = e && (**e).gf_mode != 0;
    }
    p.cell_editing = false;
    p.focus_cycle = 0;
    p.focus = kGfInputMax;
}

// The working copy of a table: count doubles from each handle (the arrays too short count as
// empty, so that nothing reads past them).
void take_table(SInt16 count, Handle xs, Handle ys, double out_min, double out_max)
{
    Gf_Page &p = P();
    // A negative count becomes 0 bytes, so the sizes compare properly.
    const Size bytes = Size(std::max<SInt16>(count, 0)) * Size(sizeof(double));
    // One point has no interval, and count - 1 below would be zero. Five points need 40 bytes in
    // each handle; with 32 the table counts as unusable and a flat one of two points, from 0 to
    // 10, takes its place.
    if (count < 2 || !xs || !ys || GetHandleSize(xs) < bytes || GetHandleSize(ys) < bytes) {
        p.count = 2;
        p.inputs = {0, 10};
        p.outputs = {0, 0};
    } else {
        p.count = count;
        const double *x = reinterpret_cast<const double *>(*xs);
        const double *y = reinterpret_cast<const double *>(*ys);
        p.inputs.assign(x, x + count);
        p.outputs.assign(y, y + count);
    }
    // The input range is read from the ends of the table, while the output range comes from the
    // caller, because the points need not reach its bounds.
    p.input_min = p.inputs.front();
    p.input_max = p.inputs.back();
    // The spacing treats the inputs as even: 11 points from 0 to 100 give 10.
    p.input_spacing = (p.input_max - p.input_min) / (p.count - 1);
    p.output_min = out_min;
    p.output_max = out_max;
    // Uses the graph's rectangle, so graph_rect must be set before a table is loaded.
    gf_recompute_scale();
    show_gf_range_fields();
    char count_text[16];
    std::snprintf(count_text, sizeof count_text, "%-d", p.count);
    gf_set_field(kGfCount, count_text);
    build_gf_point_list();
}

void load_gf_page_table()
{
    Gf_Page &p = P();
    if (p.mode == 1 && p.device) {
        // A device record holds the output bounds in value_0 and value_8.
        const Gf_Type &d = **reinterpret_cast<Gf_Type **>(p.device);
        take_table(d.point_count, d.x_points, d.y_points, d.value_0, d.value_8);
        return;
    }
    Entity_Handle e = entity_at(p.shown_entity);
    if (!e)
        return;
    take_table((**e).gf_point_count, (**e).gf_x, (**e).gf_y, (**e).gf_y_min, (**e).gf_y_max);
}

// Runs after the table is loaded, because both layouts read `count` and `outputs`.
void lay_out_pixels()
{
    if (P().step)
        layout_gf_pixels_step();
    else
        layout_gf_pixels_line();
}

// Handles holding copies of the working arrays, freed by the holder.
struct Table_Handles {
    // The destructor frees both handles, so whoever receives them must take its own copy. An
    // object of this type must not be copied, or the same handles would be freed twice.
    Handle x = nullptr, y = nullptr;
    explicit Table_Handles(const Gf_Page &p)
    {
        const Size bytes = Size(p.count) * Size(sizeof(double));
        x = NewHandle(bytes);
        // The second handle is asked for only if the first was given; ok() tells whether both
        // exist and were filled.
        y = x ? NewHandle(bytes) : nullptr;
        if (x && y) {
            std::memcpy(*x, p.inputs.data(), size_t(bytes));
            std::memcpy(*y, p.outputs.data(), size_t(bytes));
        }
    }
    ~Table_Handles()
    {
        if (x)
            DisposeHandle(x);
        if (y)
            DisposeHandle(y);
    }
    bool ok() const { return x && y; }
};

// The device store works with gf_page_state(), not with the page's working state. The settings are
// copied over before each store, and the caller takes `changed` back afterwards.
void sync_table_page_state()
{
    Gf_Page &p = P();
    Gf_Page_State &s = gf_page_state();
    s.output_min = p.output_min;
    s.output_max = p.output_max;
    s.step_flag = p.step ? 1 : 0;
    s.changed = p.changed;
    s.curve_edited = p.curve_edited;
}

void save_gf_page_table(SInt16 mode)
{
    Gf_Page &p = P();
    // Fewer than two points make no function, so whatever is stored stays.
    if (p.count < 2)
        return;
    Table_Handles copies(p);
    if (!copies.ok())
        return;
    // Mode 0 writes the variable and, if a device drives it, the device as well, so that the two
    // tables agree. Mode 1 writes the device alone.
    if (mode == 0) {
        Entity_Handle e = entity_at(p.shown_entity);
        if (!e)
            return;
        const SInt16 step = p.step ? 1 : 0;
        // Compared before the new mode is stored, so that switching between lines and steps counts
        // as a change even if no value moved.
        if ((**e).gf_mode != step)
            p.changed = true;
        (**e).gf_mode = step;
        set_gf_table(p.shown_entity, p.count, copies.x, copies.y);
        e = entity_at(p.shown_entity);
        (**e).gf_y_min = p.output_min;
        (**e).gf_y_max = p.output_max;
        if (Handle device = device_of(p.shown_entity)) {
            sync_table_page_state();
            store_gf_input_table(0, device, p.count, copies.x, copies.y);
            p.changed = gf_page_state().changed;
        }
    } else if (p.device) {
        sync_table_page_state();
        store_gf_input_table(1, p.device, p.count, copies.x, copies.y);
        p.changed = gf_page_state().changed;
    }
}

bool accept_gf_page()
{
    // The checks come first and the model is touched only when they pass. On false the focus is in
    // the field to correct, and the caller must neither close the page nor change the element. The
    // table itself is not written here; callers save it afterwards.
    Gf_Page &p = P();
    if (!commit_gf_focus_field()) {
        gf_select_focus_text();
        return false;
    }
    // Equal bounds pass; the scale then counts the span as 1.
    if (p.output_min > p.output_max) {
        gf_message(35);
        p.focus = kGfOutputMin;
        // focus_cycle takes the same number that a click in the field would give it in field_item.
        p.focus_cycle = 2;
        SelIText(p.dialog, kGfOutputMin, 0, 32767);
        return false;
    }
    if (p.input_min > p.input_max) {
        gf_message(36);
        p.focus = kGfInputMin;
        p.focus_cycle = 3;
        SelIText(p.dialog, kGfInputMin, 0, 32767);
        return false;
    }
    commit_equation(p.shown_entity);
    reset_element_compiles();
    finish_entity_definition(p.shown_entity);
    return true;
}

// A switch or knob that controls a variable now defined by a graph can no longer drive it: the
// object stays in its drawing, its link goes, and the user is told.
void release_switch_or_knob()
{
    const Gf_Page &p = P();
    const UInt8 kind = linked_kind(p.entity);
    // Tests for a stored graph, so it gives the right answer only after the table has been saved,
    // as OK and the equation button do.
    if ((kind != 'W' && kind != '@') || !entity_has_gf(p.entity))
        return;
    hook_drop_entity_controller_link(p.entity);
    char name[256] = "";
    svc_entity_display_name(p.entity, name, sizeof name);
    show_message_alert(kStopAlert, message_text(kDiagramMessages, kDeviceLinkDroppedItem, name).c_str());
}

} // namespace

// --- The element items ---

namespace {

void show_item(SInt16 item, bool show)
{
    if (show)
        ShowDItem(P().dialog, item);
    else
        HideDItem(P().dialog, item);
}

// Moves an item's box down by dv pixels and then its bottom edge by db more.
void move_item_box(DialogPtr d, SInt16 item, SInt16 dv, SInt16 db)
{
    SInt16 type;
    Handle h;
    Rect box;
    // Type and handle are read and written back as they were, so that only the box changes. With
    // dv -1 the whole box rises one pixel; with db -3 only its bottom edge does, by three.
    GetDItem(d, item, &type, &h, &box);
    if (dv)
        OffsetRect(&box, 0, dv);
    box.bottom = SInt16(box.bottom + db);
    SetDItem(d, item, type, h, &box);
}

// Without a subscript list there are no dimensions to show.
bool two_dimensions() { return P().tuple && dimension_count(P().tuple) >= 2; }

void show_element_items()
{
    Gf_Page &p = P();
    Entity_Handle e = entity_at(p.entity);
    const UInt8 array_kind = e ? (**e).array_kind : UInt8(kPlainEntity);
    // Everything in the range is hidden first and the needed items are shown again, so the
    // function can be repeated after one_for_all changes. It counts on the item numbers from
    // kGfRowGroup to kGfNextElement being those of the element items.
    for (SInt16 item = kGfRowGroup; item <= kGfNextElement; ++item)
        HideDItem(p.dialog, item);
    if (p.mode == 1 || !p.array_mode)
        return;
    // The one-for-all choice is offered only when the array itself was opened, not one of its
    // elements.
    if (array_kind == kArrayedEntity) {
        ShowDItem(p.dialog, kGfOneForAll);
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(p.dialog, kGfOneForAll, &type, &h, &box);
        if (h)
            SetCtlValue(reinterpret_cast<ControlHandle>(h), p.one_for_all ? 1 : 0);
        // With one table for the whole array there is no element to choose, so the rest stays
        // hidden.
        if (p.one_for_all)
            return;
        for (SInt16 item : {kGfRowGroup, kGfNextRow, kGfPreviousRow, kGfRowShown})
            show_item(item, true);
    }
    if (two_dimensions())
        for (SInt16 item : {kGfColumnGroup, kGfNextColumn, kGfPreviousColumn, kGfColumnShown, kGfNextElement})
            show_item(item, true);
}

void show_element_position()
{
    Gf_Page &p = P();
    if (!p.tuple)
        return;
    for (SInt32 i = 0; i < std::min<SInt32>(2, dimension_count(p.tuple)); ++i) {
        char text[16];
        // Subscripts count from 0 and are shown from 1: the tuple 0, 2 appears as row 1 and column
        // 3. The page has fields for two dimensions, hence the limit of the loop.
        std::snprintf(text, sizeof text, "%ld", long(subscript_value(p.tuple, i) + 1));
        set_dialog_item_text(p.dialog, i == 0 ? kGfRowShown : kGfColumnShown, text);
    }
}

// Names the variable whose table the page edits: the array itself when one table serves all or the
// tuple finds no element, otherwise the element at the tuple. With no array it is the variable
// opened.
SInt16 element_shown()
{
    Gf_Page &p = P();
    if (!p.array_mode || p.one_for_all || !p.tuple)
        return p.array_entity >= 0 ? p.array_entity : p.entity;
    const SInt16 element = array_element_for_tuple(p.array_entity, p.tuple);
    return element >= 0 ? element : p.array_entity;
}

void set_up_arrays()
{
    Gf_Page &p = P();
    Entity_Handle e = entity_at(p.entity);
    p.array_mode = false;
    // A device has one table of its own, so array mode stays off for it.
    if (!e || p.mode == 1)
        return;
    if ((**e).array_kind == kArrayedEntity) {
        p.array_mode = true;
        p.array_entity = p.entity;
        p.one_for_all = array_single_gf(p.entity);
        // The list is cloned because the arrows step it in place, which must not move the array's
        // own list. release_page disposes of the clone.
        if (Subscript_List list = entity_subscript_list(p.entity))
            p.tuple = clone_subscript_list(list);
        // Relies on array_entity, one_for_all and the tuple set just above.
        p.shown_entity = element_shown();
    } else if ((**e).array_kind == kArrayElement) {
        // An element opened directly stays the variable shown; the array around it is looked up
        // for the element items and the compile reset.
        p.array_mode = true;
        p.array_entity = array_owner_of_member(p.entity);
        p.one_for_all = false;
        if (Subscript_List list = ref_member_subscripts(make_ref(current_simulation_model(), p.entity)))
            p.tuple = clone_subscript_list(list);
    }
}

} // namespace

// --- Item handlers ---

namespace {

// Hides the window and ends the loop, but frees nothing. Dialog, tuple and working table stay
// usable until release_page, so a handler can go on after calling this.
void close_page()
{
    Gf_Page &p = P();
    if (p.dialog)
        HideWindow(p.dialog);
    p.first_visible = 0;
    p.scroll_offset = 0;
    p.overview = false;
    p.leave = true;
}

// The page closes: the table is no longer a target for a pasted link.
void leave_cell_editing()
{
    Gf_Page &p = P();
    set_link_target_code(10);
    p.cell_editing = false;
    p.focus_cycle = 0;
}

// A hit on a text field can come from typing as well as from a click; repeated keys count as
// typing.
bool key_event() { return current_event().what == keyDown || current_event().what == autoKey; }

// A click in a field that does not have the focus: the focus field is committed first.
void field_item(SInt16 item)
{
    Gf_Page &p = P();
    // Typing, or a click where the focus already is, leaves no other field to commit.
    if (key_event() || p.focus == item) {
        p.focus = item;
        return;
    }
    // Remembered so that a refused commit puts the focus back on the field that was refused,
    // whatever the commit did to it.
    const SInt16 refused_focus = p.focus;
    if (!commit_gf_focus_field()) {
        p.focus = refused_focus;
        gf_select_focus_text();
        return;
    }
    // Going to a range field ends the editing of a cell. Its text is cleared and its caret
    // switched off, then the new field is selected.
    if (p.cell_editing) {
        close_gf_cell_editor(false);
        gf_set_field(kGfCell, "");
        if (TEHandle te = dialog_item_edit_record(p.dialog, kGfCell))
            TEDeactivate(te);
        SelIText(p.dialog, item, 0, 32767);
    }
    p.focus = item;
    // Keeps the position in the focus cycle in step with the field clicked; the fields not named
    // here use 0.
    switch (item) {
    case kGfOutputMax:
        p.focus_cycle = 1;
        break;
    case kGfOutputMin:
        p.focus_cycle = 2;
        break;
    case kGfInputMin:
        p.focus_cycle = 3;
        break;
    default:
        p.focus_cycle = 0;
        break;
    }
}

void cell_item()
{
    Gf_Page &p = P();
    // The values of a linked table come from its source, so a cell takes no typing.
    if (gf_table_linked())
        return;
    if (key_event() || p.focus == kGfCell) {
        p.focus = kGfCell;
        return;
    }
    const SInt16 before = p.focus;
    if (!commit_gf_focus_field()) {
        gf_select_focus_text();
        return;
    }
    // With a cell editor open, the click belongs to the point being edited.
    if (p.cell_editing) {
        p.focus = kGfCell;
        return;
    }
    // No cell is being edited, so typed text would belong to no point. The user gets a message and
    // the focus returns to where it was.
    gf_message(37);
    p.front_after_message = true;
    p.focus = before == kGfCell ? SInt16(kGfNoField) : before;
    if (p.focus == kGfNoField || p.focus == 0)
        SelIText(p.dialog, kGfNoField, 0, 0);
    else
        gf_select_focus_text();
}

void ok_item()
{
    Gf_Page &p = P();
    // The order matters from here: check, save, hide, and only then release_switch_or_knob, which
    // looks for the saved graph and shows its message after the page is hidden.
    if (!accept_gf_page())
        return;
    page_switch().done = true;
    save_gf_page_table(p.mode);
    set_link_target_code(10);
    leave_cell_editing();
    close_page();
    release_switch_or_knob();
    p.changed = false;
}

void cancel_item()
{
    Gf_Page &p = P();
    p.changed = false;
    page_switch().done = true;
    leave_cell_editing();
    close_page();
    // A result of 0 makes graphical_function_dialog skip the finishing steps, as the definition is
    // cancelled here instead.
    p.result = 0;
    cancel_definition_dialog(p.shown_entity);
    // A Remove that left the page open (the variable shown had no table) is undone.
    store_gf_table_in_entity(p.shown_entity);
}

void equation_item()
{
    Gf_Page &p = P();
    // The same checks as for OK, but go_equation is set in place of `done`, and the table is saved
    // so that the edits survive the move to the equation.
    if (!commit_gf_focus_field()) {
        gf_select_focus_text();
        return;
    }
    if (p.output_min > p.output_max) {
        gf_message(35);
        p.focus = kGfOutputMin;
        SelIText(p.dialog, kGfOutputMin, 0, 32767);
        return;
    }
    if (p.input_min > p.input_max) {
        gf_message(36);
        p.focus = kGfInputMin;
        SelIText(p.dialog, kGfInputMin, 0, 32767);
        return;
    }
    // Reached only with both ranges in order; the elements are reset after the equation has been
    // handed over.
    commit_equation(p.shown_entity);
    reset_element_compiles();
    page_switch().go_equation = true;
    save_gf_page_table(p.mode);
    set_link_target_code(10);
    release_switch_or_knob();
    leave_cell_editing();
    close_page();
}

// Keeps a stored table for Cancel and frees it.
void keep_and_dispose_table(SInt16 entity, Gf_Page *p)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    const entity_struct &r = **e;
    // Only a table with points and both arrays can be put back later, so nothing else is kept.
    if (r.gf_point_count > 0 && r.gf_x && r.gf_y) {
        const double *x = reinterpret_cast<const double *>(*r.gf_x), *y = reinterpret_cast<const double *>(*r.gf_y);
        const size_t n = size_t(r.gf_point_count);
        // The values are copied into vectors because the handles are given up below.
        p->removed.push_back(Removed_Gf_Table{entity, std::vector<double>(x, x + n), std::vector<double>(y, y + n),
                                              r.gf_y_min, r.gf_y_max});
        page_switch().graph_removed = true;
    }
    dispose_gf_table(entity);
}

void remove_item()
{
    Gf_Page &p = P();
    if (p.mode == 0) {
        Entity_Handle e = entity_at(p.shown_entity);
        // The table on view is taken from the working copy and marked as shown, the final true.
        // store_gf_table_in_entity gives such an entry to the variable it is called for, not to
        // the one recorded.
        if (e && (**e).gf_point_count > 0) {
            page_switch().go_equation = true;
            p.removed.push_back(
                Removed_Gf_Table{p.shown_entity, p.inputs, p.outputs, p.output_min, p.output_max, true});
            dispose_gf_table(p.shown_entity);
            // Only hides the page; the lines below still use its state.
            close_page();
            page_switch().graph_removed = true;
            page_switch().default_graph_created = false;
        }
        hook_drop_entity_controller_link(p.entity);
        // With an array, the elements' tables go as well, and then the array's own.
        if (is_arrayed_entity(p.entity)) {
            struct Remove {
                static bool visit(SInt16 element, void *data)
                {
                    keep_and_dispose_table(element, static_cast<Gf_Page *>(data));
                    return true;
                }
            };
            for_each_array_element(p.entity, Remove::visit, &p);
            keep_and_dispose_table(p.entity, &p);
        }
        p.one_for_all = true;
    } else {
        // In device mode the variable keeps its own table: the link is removed and the device
        // record emptied.
        close_page();
        page_switch().done = true;
        if (g_seams.remove_entity_object_link)
            g_seams.remove_entity_object_link(p.entity);
        if (p.device) {
            Gf_Type &d = **reinterpret_cast<Gf_Type **>(p.device);
            if (d.point_count > 0) {
                if (d.x_points)
                    DisposeHandle(d.x_points);
                if (d.y_points)
                    DisposeHandle(d.y_points);
            }
            // Cleared right after the handles are freed, so that nobody follows them. The record
            // is left without points, unlinked, in line mode and with the output range 0 to 100.
            d.x_points = d.y_points = nullptr;
            d.variable = Model_Index{nullptr, -1};
            d.point_count = 0;
            d.value_0 = 0;
            d.value_8 = 100;
            d.value_36 = 0;
            d.value_34 = 0;
        }
    }
    commit_equation(p.shown_entity);
    reset_element_compiles();
}

// The arrow buttons and item 34 step the element shown once the page is accepted.
void element_arrow(SInt16 item)
{
    Gf_Page &p = P();
    if (!p.tuple)
        return;
    // Dimension 0 is the row and dimension 1 the column.
    const SInt32 dimension = item == kGfNextRow || item == kGfPreviousRow ? 0 : 1;
    const bool forward = item == kGfNextRow || item == kGfNextColumn;
    if (dimension_count(p.tuple) <= dimension)
        return;
    // An arrow does not wrap: at the first or last subscript the click has no effect, and the
    // button is not tracked.
    const bool can = forward ? subscript_can_step_forward(p.tuple, dimension) : subscript_can_step_back(p.tuple, dimension);
    if (!can)
        return;
    const Rect r = gf_item_box(item);
    bool released = false;
    switch (item) {
    case kGfNextRow:
        released = track_icon_button_a(p.dialog, r);
        break;
    case kGfPreviousRow:
        released = track_icon_button_b(p.dialog, r);
        break;
    case kGfNextColumn:
        released = track_icon_button_c(p.dialog, r);
        break;
    default:
        released = track_icon_button_d(p.dialog, r);
        break;
    }
    // The page is checked before the tuple moves. If it is refused, the element on view stays; if
    // accepted, rebuild_gf_page still saves to the old element, since shown_entity changes only
    // after that save.
    if (released && accept_gf_page()) {
        p.reload = true;
        if (forward)
            step_subscript_forward(p.tuple, dimension);
        else
            step_subscript_back(p.tuple, dimension);
    }
}

void next_element_item()
{
    // Walks through the elements over all dimensions and, unlike the arrows, starts again after
    // the last one.
    Gf_Page &p = P();
    if (!p.tuple || !accept_gf_page())
        return;
    p.reload = true;
    if (next_subscript_tuple(p.tuple) >= dimension_count(p.tuple))
        SysBeep(1); // back at the first element
}

void one_for_all_item()
{
    Gf_Page &p = P();
    // Links that no longer fit the choice go: the array's own when each element gets a table, the
    // elements' when one table serves all.
    if (p.one_for_all) {
        p.one_for_all = false;
        if (driving_gf_record(p.array_entity))
            hook_drop_entity_controller_link(p.array_entity);
    } else {
        p.one_for_all = true;
        struct Drop {
            static bool visit(SInt16 element, void *)
            {
                if (driving_gf_record(element))
                    hook_drop_entity_controller_link(element);
                return true;
            }
        };
        for_each_array_element(p.array_entity, Drop::visit, nullptr);
    }
    show_element_items();
    // The rebuild stores the present table in the variable shown so far, then loads the one that
    // element_shown picks under the new setting.
    p.reload = true;
    if (shell_services().remove_entity_dde_links)
        shell_services().remove_entity_dde_links(p.array_entity);
}

void handle_item(SInt16 item)
{
    Gf_Page &p = P();
    // Handlers draw and invert straight into the current port, so it must be the page's window.
    SetPort(p.dialog);
    switch (item) {
    case kGfOk:
        ok_item();
        break;
    case kGfCancel:
        cancel_item();
        break;
    case kGfEquation:
        equation_item();
        break;
    case kGfOutputMax:
    case kGfOutputMin:
    case kGfInputMin:
    case kGfInputMax:
    case kGfCount:
        field_item(item);
        break;
    case kGfGraph:
        // A linked table is not drawn by hand, as its values come from the link.
        if (!gf_table_linked())
            gf_graph_click(current_event());
        break;
    case kGfOutputTitle:
        // A linked table skips the commit but can still have its outputs selected.
        if (!gf_table_linked()) {
            if (!commit_gf_focus_field()) {
                gf_select_focus_text();
                break;
            }
            gf_set_field(kGfCell, "");
        }
        // A click on the title ends the editing of a cell if one is open; a further click selects
        // the whole column.
        if (p.cell_editing)
            close_gf_cell_editor(false);
        else
            select_all_gf_outputs();
        break;
    case kGfList:
        gf_list_click(current_event());
        break;
    case kGfCell:
        cell_item();
        break;
    case kGfSwitch:
        gf_switch_click();
        break;
    case kGfRemove:
        remove_item();
        break;
    case kGfNextRow:
    case kGfPreviousRow:
    case kGfNextColumn:
    case kGfPreviousColumn:
        element_arrow(item);
        break;
    case kGfOneForAll:
        one_for_all_item();
        break;
    case kGfNextElement:
        next_element_item();
        break;
    default:
        break;
    }
}

// --- Rebuilding after an element change ---

void rebuild_gf_page()
{
    Gf_Page &p = P();
    // Must come before shown_entity changes, or the old element's values would be written into the
    // new one.
    save_gf_page_table(p.mode);
    close_gf_cell_editor(false);
    gf_set_field(kGfCell, "");
    p.cell_editing = false;
    p.shown_entity = element_shown();
    // Resets the scroll position and reads the new count and mode. The old list is then disposed
    // of before take_table builds another.
    init_gf_page_state(p.mode);
    dispose_gf_point_list();
    load_gf_page_table();
    lay_out_pixels();
    SelIText(p.dialog, kGfInputMax, 0, 32767);
    show_element_position();
    // The whole window is repainted, because fields, graph and list have changed together.
    InvalRect(&p.dialog->portRect);
    p.reload = false;
}

// Headless, a page that no script answers would wait for ever: it ends as Cancel.
bool no_input_will_come()
{
    return no_dialog_input_will_come();
}

// Also used when the dialog could not be opened, so each part is tested before it is freed and
// cleared afterwards.
void release_page()
{
    Gf_Page &p = P();
    dispose_gf_point_list();
    // The scroll bar belongs to the window and must be disposed of while that still exists.
    if (p.scroll_bar)
        DisposeControl(p.scroll_bar);
    p.scroll_bar = nullptr;
    if (p.grid)
        KillPicture(p.grid);
    p.grid = nullptr;
    close_kit_dialog(&p.kit);
    // A null dialog is what marks the page as closed and lets it be opened again.
    p.dialog = nullptr;
    if (p.tuple)
        dispose_subscript_list(p.tuple);
    p.tuple = nullptr;
    if (g_inputs)
        DisposeHandle(g_inputs);
    g_inputs = nullptr;
    g_input_count = 0;
    // Without this the Edit menu would keep calling into a page that no longer exists.
    set_dialog_edit_handler(nullptr);
    set_dialog_edit_query(nullptr);
}

} // namespace

// --- Opening, the loop and closing ---

SInt16 graphical_function_dialog(SInt16 entity, SInt16 mode)
{
    Entity_Handle e = entity_at(entity);
    // One page at a time, since the state is a single object: a second call while it is open
    // returns 0.
    if (!e || P().dialog)
        return 0;
    GrafPtr saved_port;
    GetPort(&saved_port);
    reset_gf_page();
    Gf_Page &p = P();
    p.entity = p.shown_entity = entity;
    p.kind = (**e).kind;
    p.mode = mode == 1 ? 1 : 0;
    // The page works on the model layer's objects of the variable, whichever layer is shown.
    Drawing_Handle model_layer = current_parts().model ? model_layer_drawing(current_parts().model) : nullptr;
    // Remembered so that both ways out pop the drawing model only if it was really pushed.
    const bool drawing_pushed = model_layer && push_drawing_model(model_layer);
    const char *allowed = nullptr;
    // Begins the definition that must later be closed: by a cancel, or by the finish and end calls
    // below.
    begin_definition_dialog(entity, &allowed, &g_inputs, &g_input_count);
    if (p.mode == 1) {
        p.device = device_of(entity);
        if (!p.device)
            p.mode = 0; // no graphical input drives the variable: its own table is edited
    }
    p.x_is_time = page_switch().x_is_time;
    p.grid = GetPicture(kGfGridPicture);
    static const Kit_User_Item user_items[] = {
        {kGfOutputLabel, draw_gf_output_label},
        {kGfGraph, draw_gf_graph},
        {kGfInputLabel, draw_x_label},
        {kGfInputTitle, draw_input_title},
        {kGfOutputTitle, draw_output_title},
        {kGfList, draw_gf_table_frame},
        {kGfListOutline, draw_gf_table_frame},
        {kGfSwitch, draw_icon},
        {kGfFirstInputBox, draw_gf_box},
        {kGfLastInputBox, draw_gf_box},
        {kGfNextRow, draw_graph_up_row_arrow},
        {kGfPreviousRow, draw_graph_down_row_arrow},
        {kGfNextColumn, draw_graph_right_column_arrow},
        {kGfPreviousColumn, draw_graph_left_column_arrow},
    };
    DialogPtr d = open_kit_dialog(&p.kit, kGfDialog, user_items, std::size(user_items));
    // Undoes what has been started so far: the definition, the page's resources, the drawing model
    // and the port.
    if (!d) {
        cancel_definition_dialog(entity);
        release_page();
        if (drawing_pushed)
            pop_drawing_model();
        SetPort(saved_port);
        return 0;
    }
    p.dialog = d;
    // Settles array mode and shown_entity, which the item display and init_gf_page_state below
    // depend on.
    set_up_arrays();
    show_element_items();
    show_element_position();
    init_gf_page_state(p.mode);
    HideDItem(d, kGfHidden);
    // Every field of the page edits its own text: each gets the word-break procedure.
    for (SInt16 field : {kGfOutputMax, kGfOutputMin, kGfInputMin, kGfInputMax, kGfCount, kGfCell})
        if (TEHandle te = dialog_item_edit_record(d, field))
            TESetWordBreak(gd_my_word_break, te);
    for (SInt16 title : {kGfInputTitle, kGfOutputTitle})
        move_item_box(d, title, -1, 0);
    move_item_box(d, kGfCountFrame, 0, -3);
    // The graph's box is needed before the table is loaded, since the scale is worked out from its
    // height.
    p.graph_rect = gf_item_box(kGfGraph);
    const Rect bar{p.graph_rect.bottom, SInt16(p.graph_rect.left + 66), SInt16(p.graph_rect.bottom + 16),
                   SInt16(p.graph_rect.right - 67)};
    // The count was set by init_gf_page_state. The maximum is count - 13, or 0 when the table
    // fits, which leaves nothing to scroll.
    p.scroll_bar = NewControl(d, &bar, reinterpret_cast<ConstStringPtr>("\0"), true, 0, 0,
                              SInt16(std::max(0, p.count - kGfShownPoints)), scrollBarProc, 0);
    if (p.kind == 'h') {
        HideDItem(d, kGfEquation);
        HideDItem(d, kGfRemove);
    }
    if (p.mode == 1)
        HideDItem(d, kGfEquation); // the unlink button stays, so that a device can be unlinked
    load_gf_page_table();
    HideDItem(d, kGfNoField);
    lay_out_pixels();
    SelIText(d, kGfInputMax, 0, 32767);
    // Filling the fields at opening is no edit, so the flag is cleared after the load.
    p.changed = false;
    p.reload = false;
    disable_menus_for_dialog();
    // Cut, Copy and Paste serve the page's rows and fields, live only where they can act.
    if (MenuHandle edit = GetMenuHandle(kEditMenu))
        for (SInt16 item : {kCutItem, kCopyItem, kPasteItem})
            EnableItem(edit, item);
    set_dialog_edit_handler(edit_menu_in_gf_dialog);
    set_dialog_edit_query(gf_edit_item_enabled);
    // Clicks and keys from before the page opened must not act on it.
    FlushEvents(everyEvent, 0);
    InitCursor();
    ShowWindow(d);
    SelectWindow(d);

    // A handler ends the loop by setting `leave` and changes the element by setting `reload`. The
    // rebuild waits until the handler has returned, and is skipped when the page is closing.
    while (!p.leave) {
        SInt16 hit = 0;
        ModalDialog(graphical_filter_proc, &hit);
        if (hit == 0 && no_input_will_come())
            hit = kGfCancel;
        handle_item(hit);
        if (p.reload && !p.leave)
            rebuild_gf_page();
    }

    enable_menus_after_dialog();
    // After Cancel the result is 0 and the definition has already been cancelled.
    if (p.result != 0) {
        finish_entity_definition(entity);
        if (p.array_mode && p.mode == 0 && is_arrayed_entity(p.array_entity)) {
            set_array_single_gf(p.array_entity, p.one_for_all);
            // One table for all: each element is finished, then the array's table is shared among
            // them.
            if (p.one_for_all) {
                struct Finish {
                    static bool visit(SInt16 element, void *)
                    {
                        finish_entity_definition(element);
                        return true;
                    }
                };
                for_each_array_element(p.array_entity, Finish::visit, nullptr);
                share_gf_table_with_elements(p.array_entity);
            } else {
                Entity_Handle owner = entity_at(p.array_entity);
                // With separate tables the array itself keeps none. Both handles are freed and
                // cleared, and the count goes to 0 with them.
                if (owner && (**owner).gf_point_count > 0 && (**owner).gf_x) {
                    DisposeHandle((**owner).gf_x);
                    DisposeHandle((**owner).gf_y);
                    (**owner).gf_x = (**owner).gf_y = nullptr;
                    (**owner).gf_point_count = 0;
                }
                if (shell_services().remove_entity_dde_links)
                    shell_services().remove_entity_dde_links(p.array_entity);
            }
        }
        end_definition_dialog();
    }
    // Taken out before the page object is cleaned up.
    const SInt16 result = p.result;
    release_page();
    SetPort(saved_port);
    if (drawing_pushed)
        pop_drawing_model();
    inval_diagram_window();
    return result;
}

// --- The removed table ---

namespace {

bool store_removed_table(SInt16 entity, const Removed_Gf_Table &t)
{
    const size_t n = t.inputs.size();
    // The two arrays must be equally long, because both are copied with the count of the inputs.
    // Empty and oversized tables are refused.
    if (!entity_at(entity) || n == 0 || n != t.outputs.size() || n > size_t(kMaxGfPoints))
        return false;
    // Temporary copies for set_gf_table; they are freed below whether or not the store succeeds.
    Handle x = NewHandle(Size(n * sizeof(double))), y = NewHandle(Size(n * sizeof(double)));
    bool stored = false;
    if (x && y) {
        std::memcpy(*x, t.inputs.data(), n * sizeof(double));
        std::memcpy(*y, t.outputs.data(), n * sizeof(double));
        stored = set_gf_table(entity, SInt16(n), x, y);
    }
    if (x)
        DisposeHandle(x);
    if (y)
        DisposeHandle(y);
    // The bounds are written only once the table is in place, so a failed store leaves the
    // variable's range alone.
    if (!stored)
        return false;
    Entity_Handle e = entity_at(entity);
    (**e).gf_y_min = t.output_min;
    (**e).gf_y_max = t.output_max;
    return true;
}

} // namespace

bool store_gf_table_in_entity(SInt16 entity)
{
    Gf_Page &p = P();
    // Nothing was taken away, so nothing is stored and the answer is false.
    if (p.removed.empty())
        return false;
    // The shown table goes into `entity`, the others back to their own variables. The last taken
    // goes back first, so that a variable whose table was taken twice gets the first one.
    bool stored = true;
    // The index is lowered inside the test, so the unsigned count can run down to 0 without
    // wrapping.
    for (size_t i = p.removed.size(); i-- > 0;) {
        const Removed_Gf_Table &t = p.removed[i];
        // The store is called before `stored` is looked at, so one failure does not keep the other
        // tables from going back.
        if (t.shown)
            stored = store_removed_table(entity, t) && stored;
        else if (t.entity != entity || std::none_of(p.removed.begin(), p.removed.end(),
                                                    [](const Removed_Gf_Table &r) { return r.shown; }))
            stored = store_removed_table(t.entity, t) && stored;
    }
    // Emptied even after a failure, so that a second call does not store the same tables again.
    p.removed.clear();
    page_switch().graph_removed = false;
    return stored;
}

// --- Start-up ---

void start_gf_page()
{
    // Until this has run, the other dialogs and the links have no way into the page.
    dialog_entries().graphical_function_dialog = graphical_function_dialog;
    register_list_definition(kGfListDefinition, Graphical_List_Def);
    Link_Definition_Hooks &links = link_definition_hooks();
    // A null text is passed on as an empty one, since a std::string cannot be made from a null
    // pointer.
    links.set_graph_points_from_text = [](SInt16 variable, const char *text) {
        return set_gf_table_from_text(variable, text ? std::string(text) : std::string());
    };
    links.graph_dialog_shows = gf_page_shows;
    links.fill_graph_dialog_from_text = [](const char *text) {
        return set_open_gf_table_from_text(text ? std::string(text) : std::string());
    };
}
