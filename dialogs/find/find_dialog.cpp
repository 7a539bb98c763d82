/*
 * Runs a modal picker over the entities of the current Model and, on OK, brings the chosen one's
 * diagram object into view. find_dialog makes the model-layer drawing and the simulation model
 * current, fills the list from the entity index and loops on ModalDialog; find_filter turns clicks
 * and keys into a selection, mostly through select_find_row. The static state g joins these parts:
 * a non-null dialog in it marks the picker as open, and closing resets it. A row number is a
 * position in the dialog list, which both the cell drawing and the final lookup read with
 * dialog_list_get.
 */
#include "dialogs/find/find_dialog.h"

#include "diagram/containers/container_access.h"
#include "diagram/drawing/animation.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/name_editing.h"
#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "dialogs/equation_view/equation_view.h"
#include "dialogs/find/go_to_object.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/name_index.h"
#include "engine/run/run_control.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

namespace {

enum : SInt16 { kOK = 1, kCancel = 2, kListArea = 3 };
// The list area shows seventeen whole cells, 17 * 17 = 289 pixels, whatever height the dialog
// resource gives it.
constexpr SInt16 kCellHeight = 17, kListHeight = 17 * kCellHeight, kScrollBar = 15;
// LScroll stops at the ends of the list, so Home and End can ask for a distance beyond the last
// row without knowing how many there are.
constexpr SInt16 kPageRows = 8, kFarRows = 16383;

struct Find_State {
    DialogPtr dialog = nullptr;
    ControlHandle ok = nullptr;
    Rect outline{};
    // The cells only, once find_dialog has cut the scroll bar off its right side; list_bounds adds
    // the bar back for hit tests.
    Rect view{};
    ListHandle list = nullptr;
    // The row count at opening. The list is not refilled while the dialog is open, so it bounds
    // every selection.
    SInt16 rows = 0;
};
Find_State g;

// Draws or wipes the ring around OK. Port and pen are put back afterwards, so it can be called
// from the middle of other drawing.
void draw_outline(bool on)
{
    if (!g.dialog)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(g.dialog);
    PenState pen;
    GetPenState(&pen);
    PenSize(3, 3);
    // Framing the same shape in white erases the ring drawn earlier.
    if (!on)
        PenPat(&qd.white);
    FrameRoundRect(&g.outline, 16, 16);
    SetPenState(&pen);
    SetPort(saved);
}

// The control's hilite value is the record of the state, with 255 for inactive. The ring is
// touched only when that state changes, which avoids a redraw on each key or click.
void enable_ok(bool on)
{
    if (!g.ok)
        return;
    const bool was = (*g.ok)->contrlHilite != 255;
    if (on == was)
        return;
    HiliteControl(g.ok, on ? 0 : 255);
    draw_outline(on);
}

bool ok_on() { return g.ok && (*g.ok)->contrlHilite != 255; }

// The full list rectangle (the scroll bar included).
Rect list_bounds()
{
    // With a view ending at 200 the result ends at 216, so a click on the scroll bar counts as the
    // list's and reaches LClick.
    Rect r = g.view;
    r.right = SInt16(r.right + kScrollBar + 1);
    return r;
}

// The list area's drawing on every update of the dialog: the rows as they stand.
void draw_list_area(DialogPtr dialog, SInt16)
{
    // During an update the dialog's visible region is cut down to the part that needs drawing, so
    // LUpdate draws only the cells in it.
    if (g.list)
        LUpdate(dialog->visRgn, g.list);
}

void scroll_to_selection()
{
    if (g.list)
        LAutoScroll(g.list);
}

// Whether a variable's object shows in the diagram, or would once the closed container that
// holds it (itself shown) opens: closing a container hides its members, storytelling hides others.
bool shown_or_in_closed_container(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return false;
    if (o->story_shown)
        return true;
    // A negative holder means the object lies in no container, so nothing could be opened to
    // reveal it and it stays off the list.
    const SInt16 holder = container_of(object);
    return holder >= 0 && !is_expanded_container(holder) && object_record(holder)->story_shown;
}

// The entities of the list, in the index's order, while the model-layer drawing is current.
void fill_dialog_list()
{
    dialog_list_reset();
    const bool equation_view = svc_view_mode() == 2;
    for (SInt16 e = entity_index_next(); e >= 0; e = entity_index_next()) {
        const SInt16 object = entity_diagram_object(e);
        const diagram_struct *o = object_record(object);
        // The equation view also takes entities that have no diagram object at all; the other
        // views need a record that is shown or can be revealed.
        if (equation_view ? (!o || o->kind != 'g') : shown_or_in_closed_container(object))
            dialog_list_append(e);
    }
}

} // namespace

// --- The list and its rows ---

SInt16 find_selected_row()
{
    // LGetSelect searches from the given cell onwards and writes the cell it finds back into c, so
    // the search has to start at row 0.
    Cell c{0, 0};
    return g.list && LGetSelect(true, &c, g.list) ? c.v : SInt16(-1);
}

bool find_ok_enabled() { return ok_on(); }
ListHandle find_list() { return g.list; }

void select_find_row(SInt16 row)
{
    if (!g.list)
        return;
    // A row past the end is treated as no row. With an empty list, a request for row 0 therefore
    // becomes -1 and leaves OK disabled.
    if (row >= g.rows)
        row = -1;
    const SInt16 current = find_selected_row();
    // Choosing the selected row again leaves the scroll position alone.
    if (row == current) {
        if (row < 0)
            enable_ok(false);
        return;
    }
    // LSetSelect does not clear other cells, so the old row is switched off first to keep a single
    // selection.
    if (current >= 0)
        LSetSelect(false, Cell{current, 0}, g.list);
    if (row < 0) {
        enable_ok(false);
        return;
    }
    LSetSelect(true, Cell{row, 0}, g.list);
    scroll_to_selection();
    enable_ok(true);
}

void find_navigation_key(SInt32 message)
{
    if (!g.list)
        return;
    // The key code sits in bits 8 to 15 and the character in the low byte: a message of 0x7300
    // gives code 0x73 and character 0.
    const UInt8 code = UInt8((message & keyCodeMask) >> 8);
    const UInt8 ch = UInt8(message & charCodeMask);
    const SInt16 current = find_selected_row();
    if (code == kHomeKeyCode) {
        LScroll(0, -kFarRows, g.list);
    } else if (code == kEndKeyCode) {
        LScroll(0, kFarRows, g.list);
    } else if (code == kPageUpKeyCode) {
        LScroll(0, -kPageRows, g.list);
    } else if (code == kPageDownKeyCode) {
        LScroll(0, kPageRows, g.list);
    } else if (ch == kDownArrowCharCode) {
        if (current < 0 && g.rows > 0)
            select_find_row(SInt16(g.rows - 1));
        else if (current >= 0 && current < g.rows - 1)
            select_find_row(SInt16(current + 1));
    } else if (ch == kUpArrowCharCode) {
        if (current < 0 && g.rows > 0)
            select_find_row(0);
        else if (current > 0)
            select_find_row(SInt16(current - 1));
    }
    // The scrolling keys move the view and not the selection, so OK is set from whatever is
    // selected now.
    enable_ok(find_selected_row() >= 0);
}

// Called by the List Manager for each cell. It answers the draw and highlight messages and ignores
// the others.
void find_list_def(SInt16 message, Boolean selected, Rect *cell_rect, Cell cell, SInt16, SInt16, ListHandle list)
{
    if (!cell_rect || !list)
        return;
    GrafPtr saved;
    GetPort(&saved);
    if ((*list)->port)
        SetPort((*list)->port);
    if (message == lDrawMsg) {
        const SInt16 entity = dialog_list_get(cell.v);
        if (selected)
            EraseRect(cell_rect);
        // Clears from 2 pixels above the cell to the bottom of the view: a cell with top 34 in a
        // view ending at 289 clears 32 to 289. The rows beneath must therefore be drawn after this
        // one.
        Rect below{SInt16(cell_rect->top - 2), cell_rect->left, (*list)->rView.bottom, cell_rect->right};
        if (below.bottom > below.top)
            EraseRect(&below);
        draw_entity_list_cell(entity, *cell_rect);
        // A selected cell is drawn plain and then inverted once, so the single inversion of a
        // later highlight message turns it back to plain.
        if (selected)
            InvertRect(cell_rect);
    } else if (message == lHiliteMsg) {
        InvertRect(cell_rect);
    }
    SetPort(saved);
}

// --- The filter ---

Boolean find_filter(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (!event || dialog != g.dialog || !g.list)
        return false;
    switch (event->what) {
    case updateEvt:
        // The ring is not a dialog item, so an update has to redraw it here; returning false
        // leaves the rest of the update to ModalDialog.
        if (find_selected_row() >= 0)
            draw_outline(true);
        return false;
    case mouseDown: {
        // The event gives a global position, which is converted in the dialog's port before it is
        // compared with the item rectangles.
        Point local = event->where;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(dialog);
        GlobalToLocal(&local);
        SetPort(saved);
        const Rect bounds = list_bounds();
        if (!PtInRect(local, &bounds))
            return false;
        SetPort(dialog);
        const bool twice = LClick(local, event->modifiers, g.list);
        SetPort(saved);
        const bool any = find_selected_row() >= 0;
        // A double click counts as OK only with a row selected. Setting the item and returning
        // true makes ModalDialog return it.
        if (twice && any) {
            *item = kOK;
            return true;
        }
        enable_ok(any);
        return true;
    }
    case keyDown: {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        const UInt8 code = UInt8((event->message & keyCodeMask) >> 8);
        // Only these four modifiers are kept, so that Caps Lock, for one, cannot spoil the exact
        // comparison with cmdKey below.
        const UInt16 mods = event->modifiers & (cmdKey | shiftKey | optionKey | controlKey);
        // Return, Enter (character 3) and Command with the Return key accept, but only while OK is
        // enabled; otherwise the key goes on to the tests below.
        if ((ch == '\r' || ch == 3 || (code == kReturnKeyCode && mods == cmdKey)) && ok_on()) {
            flash_button(dialog, kOK);
            *item = kOK;
            return true;
        }
        if (code == kEscapeKeyCode || (ch == '.' && (mods & cmdKey))) {
            flash_button(dialog, kCancel);
            *item = kCancel;
            return true;
        }
        // Type-ahead is given the current row and answers with the row to select. The cancel test
        // comes first, so Command-period never reaches it.
        if (name_char_class(ch) & 1) {
            select_find_row(type_ahead_key(event, find_selected_row(), nullptr));
            return true;
        }
        find_navigation_key(event->message);
        return true;
    }
    // A held key repeats navigation only; it does not feed repeated letters to type-ahead.
    case autoKey:
        find_navigation_key(event->message);
        return true;
    default:
        return false;
    }
}

// --- The dialog ---

void find_dialog()
{
    Model_Handle model = current_parts().model;
    Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
    // An open dialog blocks a second one, since both would share g.
    if (g.dialog || !layer)
        return;
    begin_modal();
    const bool drawing_pushed = push_drawing_model(layer);
    const bool simulation_pushed = push_simulation_model(model_simulation(model));
    GrafPtr saved;
    GetPort(&saved);
    InitCursor();
    // Undoes only the pushes that took place, in reverse order. Each way out after the pushes has
    // to call it.
    auto pop = [&] {
        if (simulation_pushed)
            pop_simulation_model();
        if (drawing_pushed)
            pop_drawing_model();
    };
    DialogPtr d = GetNewDialog(kFindDialog, nullptr, in_front_of_all());
    if (!d) {
        pop();
        SetPort(saved);
        end_modal();
        return;
    }
    g = Find_State{};
    g.dialog = d;
    SetPort(d);
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, kOK, &type, &h, &box);
    g.ok = reinterpret_cast<ControlHandle>(h);
    g.outline = box;
    // The ring lies 4 pixels outside the button: a 60 by 20 button gets a 68 by 28 frame, and the
    // 3-pixel pen leaves a gap of 1.
    InsetRect(&g.outline, -4, -4);
    if (g.ok)
        HiliteControl(g.ok, 255);
    register_list_definition(kFindListDefinition, find_list_def);
    set_user_item_proc(d, kListArea, draw_list_area);
    GetDItem(d, kListArea, &type, &h, &box);
    box.bottom = SInt16(box.top + kListHeight);
    g.view = box;
    // Done before the list is filled, because filling reads the entity index.
    if (const Draw_Specs *specs = current_draw_specs(); specs && (specs->display_filter & 1))
        mark_entity_names_stale();
    fill_dialog_list();
    reset_type_ahead();
    g.rows = dialog_list_count();
    // The List Manager puts the scroll bar outside the view rectangle, so its width is taken off
    // first.
    g.view.right = SInt16(g.view.right - kScrollBar);
    const Rect bounds{0, 0, 0, 1};
    g.list = LNew(&g.view, &bounds, Point{kCellHeight, SInt16(g.view.right - g.view.left)}, kFindListDefinition, d,
                  true, false, false, true);
    if (g.list) {
        (*g.list)->selFlags = kOneCellSelection;
        if (g.rows > 0)
            LAddRow(g.rows, 0, g.list);
    }
    SetPort(saved);
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    // Selecting after the window is shown lets enable_ok draw the ring on a visible window.
    select_find_row(0);
    SInt16 hit = 0;
    for (;;) {
        hit = 0;
        ModalDialog(find_filter, &hit);
        // With no item hit and no input to come, the loop would never end, so it counts as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kCancel;
        if (hit == kOK || hit == kCancel)
            break;
    }
    HideWindow(d);
    if (hit == kOK) {
        deselect_all();
        if (run_control().animate_diagram == 1) {
            run_control().animate_diagram = 0;
            inval_marked_kinds();
        }
    }
    // The row must be read before the list is disposed of below.
    const SInt16 row = hit == kOK ? find_selected_row() : SInt16(-1);
    if (row >= 0) {
        const SInt16 entity = dialog_list_get(row);
        const SInt16 object = entity >= 0 ? entity_diagram_object(entity) : SInt16(-1);
        // Cleared first, so that after the go-to the flag tells whether this selection calls for a
        // new equation listing.
        set_equation_view_refresh_flag(false);
        // The object index belongs to the model-layer drawing: the go-to runs while it is current.
        if (object >= 0)
            goto_object_in_model_view(object);
    }
    pop();
    // The list draws in the dialog's port and so goes before the dialog.
    if (g.list)
        LDispose(g.list);
    DisposeDialog(d);
    g = Find_State{};
    reset_type_ahead();
    SetPort(saved);
    const SInt16 tool = svc_current_tool();
    if (tool != 1 && tool != 3 && tool != 5 && tool != 6 && tool != 7) {
        reset_to_pointer_tool();
        SetCursor(&arrow_cursor());
    }
    end_modal();
    if (equation_view_refresh_flag()) {
        rebuild_equation_view();
        svc_inval_diagram_window();
        inval_equation_view();
    }
}

// --- Start-up ---

void install_find()
{
    settings_dialog_hooks().find_dialog = find_dialog;
    settings_dialog_hooks().center_diagram_on_point = center_diagram_on_point;
    settings_services().goto_entity_in_view = goto_object_in_view;
    editing_seams().goto_entity = [](SInt16 entity) {
        // An invalid entity number is dropped before its diagram object is looked up.
        if (entity_index_valid(entity))
            goto_object_in_model_view(entity_diagram_object(entity));
    };
}
