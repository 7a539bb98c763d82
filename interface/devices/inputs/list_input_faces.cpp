// List input devices: drawing, clicks, row selection, value typing, scrolling and pages.
#include "interface/devices/inputs/list_input_faces.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/editing/selection.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/devices/common/device_info.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/common/value_fields.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/inputs/list_inputs.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/release_variants.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>

namespace {

// lid_page_menu finds the popup again by this ID: it must match the high word of the choice, and
// the menu leaves the menu list under it.
constexpr SInt16 kPageMenu = 1010;
// Not passed through s(), so the bar, its arrows and its thumb keep this thickness at each zoom.
constexpr SInt16 kBar = 16; // scroll bar width, pixels

SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

// The arguments are 32-bit so that sums such as bar.top + kBar + offset are worked out in full
// before they are clamped to the range of a coordinate.
Rect box(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    return Rect{clamp_coordinate(top), clamp_coordinate(left), clamp_coordinate(bottom), clamp_coordinate(right)};
}

// The one value edit that can be open, shared by all list devices. Object numbers repeat from
// drawing to drawing, so object and drawing together name the device; assigning a fresh Edit_State
// closes the edit.
struct Edit_State {
    SInt16 object = kNoIndex;
    Drawing_Handle drawing = nullptr;
    // Counted from the top visible row, not from the start of the page; -1 while nothing is
    // edited.
    SInt16 row = -1;
    Value_Field field;
};
Edit_State g_edit;
// Follows what the last draw_goto_box call left on screen. draw_lid clears it before its rows, so
// the first row that needs the button draws it and later rows do not repeat it.
bool g_goto_drawn = false;
// One state for the bars of all list devices, changed by hilite_lid_and_tblock_controls and read
// when a bar is drawn.
bool g_bars_inactive = false;

bool run_paused() { return run_state().state == kRunPaused; }
bool run_stopped() { return run_state().state == kRunStopped; }

// Null for an object of another kind as well as for a missing record, so callers can loop over all
// object slots and simply test the result.
diagram_struct *lid(SInt16 object)
{
    diagram_struct *o = object_record(object);
    return o && o->kind == 'L' ? o : nullptr;
}
// Fetch this again after a call that may move or replace the pages instead of keeping the pointer;
// the mouse loops below do so before they touch the page.
Lid_Info *page_of(SInt16 object) { return lid_current_page_of(lid(object)); }

UInt32 colour_of(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return UInt32(o ? o->colour_index : 1);
}

// Null for a row without a container or with a reference that is no longer valid. Callers treat
// that as an empty row: no value, no button, no click.
Entity_Handle row_entity(const Slider_Type &r)
{
    if (!r.variable.container || !entity_ref_valid(r.variable))
        return nullptr;
    return model_entity_handle(static_cast<Simulation_Handle>(r.variable.container), r.variable.index);
}

// The row's container is used unchecked, so call this only after row_entity has returned an entity
// for the row.
bool row_drives(SInt16 object, const Slider_Type &r)
{
    return interface_object_active(current_drawing_model(), object, static_cast<Simulation_Handle>(r.variable.container),
                                   r.variable.index);
}

std::string entity_name_of(Entity_Handle e)
{
    if (!e || !(*e)->name || !*(*e)->name)
        return std::string();
    // The handle's size bounds the search for the terminator, so a name that fills its block
    // without one is not read past the end. Underscores then become spaces: "birth_rate" shows as
    // "birth rate".
    const Size room = GetHandleSize((*e)->name);
    std::string name(*(*e)->name, strnlen(*(*e)->name, size_t(room)));
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

void text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.data(), 0, SInt16(text.size()));
}

// Translates the row's flags into QuickDraw style bits, 1 for bold and 2 for italic; a row with
// both gives 3.
SInt16 face_of(const Slider_Type &r)
{
    SInt16 face = 0;
    if (r.value_44 & kRowBold)
        face |= 1;
    if (r.value_44 & kRowItalic)
        face |= 2;
    return face;
}

// The scroll bar's own parts, drawn in the bar's strip of the rows area.
Rect bar_rect(SInt16 object)
{
    const Rect a = lid_rows_rect(object);
    return box(a.top, a.right - kBar, a.bottom, a.right);
}

// The track is what remains of the bar after two arrows and the thumb, kBar each. For a bar 200
// high it is 200 - 48 = 152; with 30 rows, 10 of them visible, most is 20, and first visible row 5
// puts the thumb 16 + 152 * 5 / 20 = 54 below the bar's top. At row 20 it starts at 168 and ends
// at 184, where the lower arrow begins.
Rect thumb_rect(SInt16 object)
{
    const Rect bar = bar_rect(object);
    Lid_Info *p = page_of(object);
    const SInt16 most = std::max<SInt16>(0, SInt16((p ? p->row_count : 0) - lid_visible_row_count(object)));
    const SInt32 track = std::max(0, bar.bottom - bar.top - 3 * kBar);
    const SInt32 top = bar.top + kBar + (most > 0 && p ? track * first_visible(*p) / most : 0);
    return box(top, bar.left, top + kBar, bar.right);
}

void draw_scroll_bar(SInt16 object)
{
    const Rect bar = bar_rect(object);
    // No bar is drawn when the strip cannot hold both arrows, or when the scale is a quarter or
    // less.
    if (bar.bottom - bar.top < 2 * kBar || s(100) <= 25)
        return;
    Lid_Info *p = page_of(object);
    // A page whose rows all fit gets an inactive bar even while the bars as a whole are active.
    const bool scrolls = p && p->row_count > lid_visible_row_count(object);
    draw_object_scroll_bar(bar, !g_bars_inactive && scrolls, thumb_rect(object).top);
}

// Each rule is a dark line with a light one beside it, which reads as a groove. The vertical pair
// marks the 24-unit button column and the divider between names and values, and is left out
// without a page.
void draw_grid(SInt16 object)
{
    GrafPtr port = current_port();
    Bevel_Colours b{};
    bevel_colours(&b, port, colour_of(object));
    const Rect a = lid_rows_rect(object);
    Lid_Info *p = page_of(object);
    if (p) {
        for (SInt16 x : {SInt16(a.left + s(24)), lid_divider_x(object)}) {
            set_fore_colour_index(b.dark);
            MoveTo(x, a.top);
            LineTo(x, SInt16(a.bottom - 1));
            set_fore_colour_index(b.light);
            MoveTo(SInt16(x + 1), a.top);
            LineTo(SInt16(x + 1), SInt16(a.bottom - 1));
        }
    }
    const SInt16 row = s(kLidRowHeight);
    // The row > 0 test comes first because a small scale can round the row height to 0, and the
    // next condition divides by it. With <= a line also closes the last full row: an area 100 high
    // with rows of 20 gets six lines, at 0 to 100.
    for (SInt32 i = 0; row > 0 && i <= (a.bottom - a.top) / row; ++i) {
        const SInt16 y = SInt16(a.top + i * row);
        set_fore_colour_index(b.dark);
        MoveTo(a.left, y);
        LineTo(SInt16(a.right - s(16)), y);
        set_fore_colour_index(b.light);
        MoveTo(a.left, SInt16(y + 1));
        LineTo(SInt16(a.right - s(16)), SInt16(y + 1));
    }
    set_fore_colour_index(1);
}

void draw_page_box(SInt16 object)
{
    Lid_Info *p = page_of(object);
    Rect r = lid_page_box_rect(object);
    Rect inside = r;
    InsetRect(&inside, 1, 1);
    set_fore_colour_index(0);
    PaintRect(&inside);
    set_fore_colour_index(1);
    FrameRect(&r);
    // The down-pointing triangle at the right of the box.
    for (SInt16 i = 0; i <= s(6); ++i) {
        // Each line is one pixel lower and one shorter at both ends. With s(6) = 6 the first runs
        // from right - 18 to right - 6, and the last is a single point at right - 12.
        const SInt16 y = SInt16(r.bottom - s(11) + i);
        MoveTo(SInt16(r.right - s(18) + i), y);
        LineTo(SInt16(r.right - s(6) - i), y);
    }
    // A shadow just outside the bottom and right edges, starting 3 pixels in from the corners.
    MoveTo(SInt16(r.left + 3), r.bottom);
    LineTo(r.right, r.bottom);
    LineTo(r.right, SInt16(r.top + 3));
    if (!p)
        return;
    std::string title = lid_page_title(*p);
    // The title is plain and has its own size, which must be set before it is fitted and measured;
    // set_diagram_font at the end puts the rows' font back.
    TextFace(0);
    TextSize(std::max<SInt16>(1, s(12)));
    fit_string_to_width(&title, SInt16(r.right - r.left - s(17)));
    const SInt16 w = TextWidth(title.data(), 0, SInt16(title.size()));
    // Centred in the part left of the triangle. In a box 117 wide with s(17) = 17, a title 40 wide
    // starts (117 - 17 - 40) / 2 = 30 from the left.
    text_at(title, SInt16(r.left + (r.right - s(17) - r.left - w) / 2), SInt16(r.bottom - s(5)));
    set_diagram_font();
}

// When the button is not wanted, or the object is locked, its place is painted over, which also
// removes a button drawn earlier.
void draw_goto_box(SInt16 object, bool shown)
{
    const Rect g = lid_goto_box_rect(object);
    if (shown && !object_is_locked(object)) {
        draw_bevel_shape(current_port(), Point{g.top, g.left}, s(8), false, colour_of(object), 2);
        g_goto_drawn = true;
    } else {
        Bevel_Colours b{};
        bevel_colours(&b, current_port(), colour_of(object));
        set_fore_colour_index(b.light);
        PaintRect(&g);
        set_fore_colour_index(1);
        g_goto_drawn = false;
    }
}

void draw_restore_button(SInt16 object)
{
    const Rect r = lid_restore_button_rect(object);
    draw_bevel_rect(current_port(), r, false, colour_of(object));
    set_fore_colour_index(1);
    text_at("U", SInt16(r.left + 4), SInt16(r.bottom - 4));
}

// For loops that hold the mouse: they do not return to the event loop, so the update has to be
// made here for the user to see the change.
void redraw_now()
{
    svc_inval_diagram_window();
    update_diagram_window();
}

// Commits the edited text into its row and keeps the field open on it.
void commit_edit(SInt16 object)
{
    Lid_Info *p = page_of(object);
    Slider_Type *r = lid_row_at(object, g_edit.row);
    if (!p || !r)
        return;
    // Taken before the commit: the restore button's place needs redrawing only when this commit
    // may be the page's first change.
    const bool had_changes = lid_page_has_changed_rows(object);
    const Lid_Commit done = commit_lid_text(object, g_edit.row, g_edit.field.text);
    // The row is looked up again after the commit instead of trusting the earlier pointer.
    if ((r = lid_row_at(object, g_edit.row)) == nullptr)
        return;
    start_value_field(&g_edit.field, lid_row_value_text(*r)); // a refused text comes back as the row's value
    if (done != Lid_Commit::not_a_number && !had_changes)
        inval_window_rect(lid_restore_button_rect(object));
}

} // namespace

// --- Drawing ---

SInt16 draw_lid_row(SInt16 object, SInt16 row, SInt16 run_flag)
{
    // Returns run_flag for a row whose variable this device drives and is not a stock, else 0;
    // draw_lid combines the answers to decide on the go-to button. A row outside the page draws
    // nothing and hands run_flag back, so callers should check rows first, as draw_lid does with
    // lid_row_valid.
    Lid_Info *p = page_of(object);
    if (!p)
        return 0;
    Slider_Type *rows_start = lid_rows_of(p);
    // Visible row to row of the page: visible row 2 with first visible row 5 is row 7.
    const SInt16 absolute = SInt16(row + first_visible(*p));
    if (!rows_start || absolute >= p->row_count || absolute < 0)
        return run_flag;
    // Copied, so the rest of the drawing does not depend on rows_start staying valid through the
    // calls below.
    const Slider_Type r = rows_start[absolute];
    Entity_Handle e = row_entity(r);
    const bool drives = e && row_drives(object, r);
    const SInt16 answer = drives && !is_stock_kind((*e)->kind) ? run_flag : SInt16(0);
    const Rect rr = lid_row_rect(object, row);
    const SInt16 divider_x = lid_divider_x(object);
    // The activation button of a row whose variable has a varying equation.
    if (e && (*e)->defined && !is_constant_equation((*e)->tokens, (*e)->token_count) && diagram_text_size() >= 3) {
        const Rect t = lid_toggle_box_rect(object, row);
        draw_bevel_rect(current_port(), t, !drives, colour_of(object));
    }
    if ((answer == 1 || lid_row_selected(row, *p)) && disabled(const_cast<Slider_Type &>(r)) == 0) {
        Rect inner = rr;
        InsetRect(&inner, 1, 1);
        // Name and value are filled separately, each stopping s(2) short of the divider, so that
        // the groove drawn by draw_grid stays visible.
        const Rect name = box(inner.top, inner.left, inner.bottom, divider_x - s(2));
        const Rect value = box(inner.top, divider_x + s(2), inner.bottom, inner.right);
        FillRect(&name, &kPatLtGray);
        FillRect(&value, &kPatLtGray);
    }
    if (diagram_text_size() >= 3) {
        const Rect a = lid_rows_rect(object);
        const bool indented = (r.value_44 & kRowIndented) != 0;
        std::string name = e ? entity_name_of(e) : std::string();
        TextFace(face_of(r));
        // Keeps the name left of the divider, with or without indent. For a divider of 120, which
        // lies at 24 + 120 = 144, a plain name starts at 30 and may take 113, an indented one
        // starts at 50 and may take 93: both end at 143.
        fit_string_to_width(&name, s(divider(*p) - (indented ? 27 : 7)));
        const SInt16 baseline = SInt16(a.top + s(14) + row * s(kLidRowHeight));
        set_fore_colour_index(1);
        text_at(name, SInt16(a.left + s(indented ? 50 : 30)), baseline);
        const bool editing = lid_value_editing(object) && g_edit.row == row;
        const Rect cell = lid_value_cell_rect(object, row);
        if (editing) {
            // Clears the grey fill that a driven or selected row has just been given, so the field
            // is edited on a plain ground.
            EraseRect(&cell);
            FrameRect(&cell);
        }
        // While the row is edited it shows the typed text, which the row itself does not hold
        // until commit_edit.
        std::string value = editing ? g_edit.field.text : (e ? lid_row_value_text(r) : std::string());
        fit_string_to_width(&value, SInt16(cell.right - cell.left - 2));
        const SInt16 value_x = SInt16(a.left + s(divider(*p) + 27));
        text_at(value, value_x, baseline);
        // A fully selected text is shown inverted and has no caret. Otherwise the caret is placed
        // by its offset in the fitted text; -1, as for a row not being edited, draws none.
        if (editing && g_edit.field.all_selected && !value.empty()) {
            Rect sel = box(cell.top + 1, value_x, cell.bottom - 1, value_x + TextWidth(value.data(), 0, SInt16(value.size())));
            InvertRect(&sel);
        } else if (const SInt16 offset = editing ? value_field_caret_offset(g_edit.field, value) : SInt16(-1); offset >= 0) {
            MoveTo(SInt16(value_x + offset), SInt16(cell.top + 2));
            LineTo(SInt16(value_x + offset), SInt16(cell.bottom - 3));
        }
        TextFace(0);
        // Lets the button appear when a row is drawn without the whole device, for instance just
        // after its variable became driven.
        if (lid_rows_of(p) && (selection_count(*p) > 0 || answer == 1) && !g_goto_drawn)
            draw_goto_box(object, true);
    }
    // The variant's hook gets a copy to change: what it does affects only the dimming below, not
    // the stored row. The dimming comes last because it acts on the finished row.
    Slider_Type state = r;
    if (release_variants().copy_lid_row)
        release_variants().copy_lid_row(current_drawing_model(), object, r.variable.index, &state);
    dim_device_rect(rr, object, state);
    return answer;
}

void draw_lid(SInt16 object)
{
    diagram_struct *o = lid(object);
    if (!o || (o->flag_word & 0x1000))
        return;
    PenState pen;
    GetPenState(&pen);
    GrafPtr port = current_port();
    const UInt32 colour = colour_of(object);
    Rect f = lid_frame_rect(object);
    // The border drawn here is 5 pixels thick at each zoom, so the frame is shifted to make up the
    // difference. With s(5) = 10 it shrinks by 5 and the inner box by 5 more, 10 in all; with s(5)
    // = 2 it grows by 3 first, and the inner box ends up 2 inside.
    InsetRect(&f, SInt16(s(5) - 5), SInt16(s(5) - 5));
    draw_double_bevel_box(port, f, colour);
    FrameRect(&f);
    Rect inner = f;
    InsetRect(&inner, 5, 5);
    Bevel_Colours b{};
    bevel_colours(&b, port, colour);
    set_fore_colour_index(b.pale);
    PaintRect(&inner);
    set_fore_colour_index(b.dark);
    FrameRect(&inner);
    set_fore_colour_index(1);
    Lid_Info *p = page_of(object);
    if (!p) {
        SetPenState(&pen);
        return; // a device without a valid page shows only its frame
    }
    draw_grid(object);
    set_diagram_font();
    if (diagram_text_size() >= 3) {
        g_goto_drawn = false;
        SInt16 any = 0;
        // Rows are drawn with flag 0 while the run is stopped, so then only a row selection brings
        // up the go-to button.
        for (SInt16 r = 0; r < lid_visible_row_count(object); ++r)
            if (lid_row_valid(lid_absolute_row(object, r), object))
                any |= draw_lid_row(object, r, run_stopped() ? SInt16(0) : SInt16(1));
        // Decides the button for the device as a whole, after the rows: this call also wipes it
        // when neither a selection nor a driven row asks for it.
        p = page_of(object);
        draw_goto_box(object, p && lid_rows_of(p) && (selection_count(*p) > 0 || any == 1));
        if (lid_page_has_changed_rows(object))
            draw_restore_button(object);
    }
    // lid_mouse_down tests the same zoom limit, so the page menu cannot be opened from a box that
    // is not drawn; change both together.
    if (current_zoom() >= 128)
        draw_page_box(object);
    fit_lid_first_visible(object);
    RgnHandle saved = lid_button_clip(object); // buttons lying over the bar stay on top
    draw_scroll_bar(object);
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
    set_diagram_font();
    SetPenState(&pen);
    set_fore_colour_index(1);
}

// --- Row selection ---

void lid_toggle_row_selection(SInt16 object, SInt16 row, bool toggle)
{
    // Adds an unselected row; a selected one is removed only with toggle set, and otherwise just
    // redrawn. The selection is a handle of SInt16 row numbers in the order they were picked, and
    // it is null exactly when the count is 0.
    Lid_Info *p = page_of(object);
    if (!p)
        return;
    // The list holds rows of the page, so a selection survives scrolling; focus_row, in contrast,
    // counts from the top visible row.
    const SInt16 absolute = SInt16(row + first_visible(*p));
    if (!lid_row_selected(row, *p)) {
        Handle h = row_selection(*p);
        // Two bytes an entry: with 3 rows selected the handle grows to 8 bytes. The count rises
        // only after the memory is there, so a failed allocation leaves the selection as it was.
        const Size n = Size(selection_count(*p) + 1) * 2;
        if (!h) {
            h = NewHandleClear(n);
        } else {
            SetHandleSize(h, n);
            if (GetHandleSize(h) != n)
                return;
        }
        if (!h)
            return;
        // Allocating may have moved memory, so the page is fetched again before it is written to.
        p = page_of(object);
        row_selection(*p) = h;
        reinterpret_cast<SInt16 *>(*h)[selection_count(*p)] = absolute;
        selection_count(*p) = SInt16(selection_count(*p) + 1);
        if (Draw_Specs *specs = current_draw_specs())
            specs->last_selected = object;
    } else if (toggle) {
        Handle h = row_selection(*p);
        auto *list = reinterpret_cast<SInt16 *>(*h);
        SInt16 at = 0;
        while (at < selection_count(*p) && list[at] != absolute)
            ++at;
        // Closes the gap, keeping the order. Removing 7 from {4, 7, 9} finds at = 1 and moves 3 -
        // 1 - 1 = 1 entry, giving {4, 9}.
        std::memmove(list + at, list + at + 1, size_t(selection_count(*p) - at - 1) * 2);
        selection_count(*p) = SInt16(selection_count(*p) - 1);
        inval_window_rect(lid_row_rect(object, row));
        if (selection_count(*p) == 0) {
            DisposeHandle(h);
            row_selection(*p) = nullptr;
            focus_row(*p) = -1;
        } else {
            SetHandleSize(h, Size(selection_count(*p)) * 2);
            // The focus goes to the earliest picked row that remains, turned back into a visible
            // row: row 9 with first visible row 4 gives 5.
            focus_row(*p) = SInt16(reinterpret_cast<SInt16 *>(*h)[0] - first_visible(*p));
        }
    }
    inval_window_rect(lid_row_rect(object, row));
    inval_window_rect(lid_goto_box_rect(object));
}

void lid_clear_row_selection(SInt16 object)
{
    Lid_Info *p = page_of(object);
    if (!p)
        return;
    // The rows are invalidated while the list still exists, since it tells which of them were
    // highlighted. Rows scrolled out of sight need no redraw.
    for (SInt16 r = 0; r < lid_visible_row_count(object); ++r)
        if (lid_row_selected(r, *p))
            inval_window_rect(lid_row_rect(object, r));
    if (row_selection(*p))
        DisposeHandle(row_selection(*p));
    row_selection(*p) = nullptr;
    selection_count(*p) = 0;
    focus_row(*p) = -1;
    inval_window_rect(lid_goto_box_rect(object));
}

void clear_selected_lid_rows()
{
    // Reaches all list devices of the drawing, but in each only the page being shown.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (Lid_Info *p = page_of(i); p && selection_count(*p) > 0)
            lid_clear_row_selection(i);
}

void lid_drag_select(SInt16 object, Point where, bool toggle)
{
    // Call with the mouse button down. Dragging only adds rows: select() passes over those already
    // selected, whatever toggle says. The row under the press is not selected here; lid_mouse_down
    // has dealt with it before.
    Lid_Info *p = page_of(object);
    if (!p || (run_paused() && svc_sensitivity_run_on()))
        return;
    const Rect a = lid_rows_rect(object);
    const SInt16 height = s(kLidRowHeight);
    SInt16 end = lid_row_at_point(object, where);
    if (end < 0 || height <= 0)
        return;
    // In a paused run only rows the device drives can be picked, and of those no stocks.
    auto qualifies = [&](SInt16 row) {
        const Slider_Type *r = lid_row_at(object, row);
        if (!r)
            return false;
        Entity_Handle e = row_entity(*r);
        return e && !(run_paused() && (is_stock_kind((*e)->kind) || !row_drives(object, *r)));
    };
    auto select = [&](SInt16 row) {
        Lid_Info *q = page_of(object);
        if (q && qualifies(row) && !lid_row_selected(row, *q)) {
            focus_row(*q) = row;
            lid_toggle_row_selection(object, row, toggle);
        }
    };
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (!(p = page_of(object)))
            return;
        const SInt16 visible = lid_visible_row_count(object);
        if (m.v >= a.bottom && first_visible(*p) < p->row_count - visible) {
            shift_lid_first_visible(object, -1);
            // After scrolling by one, the row that was at end sits at end - 1. With 10 visible
            // rows and end = 9, rows 8 and 9 are tried: the old last row and the one that has just
            // come into view.
            for (SInt16 r = std::max<SInt16>(0, SInt16(end - 1)); r < visible; ++r)
                select(r);
            end = SInt16(visible - 1);
        } else if (m.v < a.top && first_visible(*p) > 0) {
            shift_lid_first_visible(object, 1);
            select(0);
            end = 0;
        } else if (PtInRect(m, &a)) {
            const SInt16 row = lid_row_at_point(object, m);
            if (row >= 0 && row != end) {
                // Covers all rows between the last position and this one, so a fast mouse leaves
                // no gaps: from 2 to 5 it tries 2, 3, 4 and 5.
                for (SInt16 r = std::min(row, end); r <= std::max(row, end); ++r)
                    select(r);
                end = row;
            }
        }
        redraw_now();
        // One tick a turn, which also sets the pace of scrolling while the mouse is held above or
        // below the rows.
        Delay(1, nullptr);
    }
}

// --- Typing a value ---

bool lid_value_editing(SInt16 object)
{
    // The drawing is compared too, because the same number in another drawing is a different
    // object.
    return g_edit.object >= 0 && g_edit.object == object && g_edit.drawing == current_drawing_model();
}

// Points into the edit state itself, so the text changes with each key and must not be kept past
// the end of the edit. Unlike lid_value_editing it does not ask which drawing is current.
const std::string *lid_edit_text() { return g_edit.object >= 0 ? &g_edit.field.text : nullptr; }

// Opens the field on focus_row, which the caller must set first. If that is no row, nothing opens
// and no error is reported; lid_key asks lid_value_editing afterwards to find out.
void begin_lid_value_edit(SInt16 object)
{
    Lid_Info *p = page_of(object);
    const Slider_Type *r = p ? lid_row_at(object, focus_row(*p)) : nullptr;
    if (!r)
        return;
    take_typing_for_device(object);
    g_edit.object = object;
    g_edit.drawing = current_drawing_model();
    g_edit.row = focus_row(*p);
    start_value_field(&g_edit.field, lid_row_value_text(*r));
    inval_window_rect(lid_value_cell_rect(object, g_edit.row));
}

void end_lid_value_edit()
{
    // The cell is redrawn only if its device is still there in the current drawing, but the state
    // is cleared in any case.
    if (g_edit.object >= 0 && g_edit.drawing == current_drawing_model() && lid(g_edit.object))
        inval_window_rect(lid_value_cell_rect(g_edit.object, g_edit.row));
    g_edit = Edit_State{};
}

// True when the key was used. The first key opens the field on the focus row and is then handled
// by it; false, with no row to edit or a key meant for the diagram, leaves the key to the caller.
bool lid_key(SInt16 object, const EventRecord *event)
{
    if (!event || !page_of(object))
        return false;
    if (!lid_value_editing(object)) {
        begin_lid_value_edit(object);
        if (!lid_value_editing(object))
            return false;
    }
    set_diagram_font();
    const Field_Key key = value_field_key(&g_edit.field, UInt8(event->message & 0xFF), s(120), Arrows_Leave::when_empty);
    if (key == Field_Key::to_diagram)
        return false;
    // The field stays open after a commit, so the next key goes on in the same row.
    if (key == Field_Key::commit)
        commit_edit(object);
    if (lid(object))
        inval_window_rect(lid_value_cell_rect(object, g_edit.row));
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
    return true;
}

// --- Scrolling and pages ---

SInt16 lid_scroll_part(SInt16 object, Point p)
{
    const Rect bar = bar_rect(object);
    // The answers are the Control Manager's part codes: 20 and 21 for the arrows, 22 and 23 for
    // the track above and below the thumb, 129 for the thumb, 0 for none.
    if (!page_of(object) || !PtInRect(p, &bar))
        return 0;
    if (p.v < bar.top + kBar)
        return 20;
    if (p.v >= bar.bottom - kBar)
        return 21;
    const Rect thumb = thumb_rect(object);
    if (p.v < thumb.top)
        return 22;
    if (p.v >= thumb.bottom)
        return 23;
    return 129;
}

void click_lid_scroll(SInt16 object, SInt16 part)
{
    // 0 means there is nothing to scroll, so holding an arrow at the end of the list does not keep
    // redrawing. Otherwise the window is updated at once, as the caller repeats this with the
    // button down.
    const SInt16 n = lid_scroll_rows_for_part(object, part);
    if (n == 0)
        return;
    shift_lid_first_visible(object, n);
    inval_object(object);
    update_diagram_window();
}

void drag_lid_divider(SInt16 object)
{
    Lid_Info *p = page_of(object);
    if (!p)
        return;
    const Rect a = lid_rows_rect(object);
    // Keeps at least 79 units left of the divider and 70 right of it. In a device too narrow for
    // both, high falls below low; std::clamp needs ordered bounds, so low then serves as both.
    const SInt16 low = SInt16(a.left + s(79)), high = SInt16(a.right - s(70));
    SInt16 x = lid_divider_x(object);
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        x = std::clamp(m.h, low, std::max(low, high));
        Delay(1, nullptr);
    }
    if (!(p = page_of(object)))
        return;
    // Stored unscaled and measured from the end of the button column: unzoomed, a divider dropped
    // 144 from the left edge is stored as 120. Nothing is written or drawn until the button is
    // released.
    divider(*p) = SInt16(unscale_length(x - a.left - s(24)));
    inval_object(object);
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
}

void choose_lid_page_item(SInt16 object, SInt16 item)
{
    diagram_struct *o = lid(object);
    // Menu items count from 1 and pages from 0. Choosing the page already shown changes nothing,
    // so an open edit and the row selection stay.
    if (!o || item < 1 || item - 1 == lid_page_index(o))
        return;
    // Edit and selection must go before the page is switched: both work on the current page, so
    // afterwards they would act on the rows of the new one.
    if (lid_value_editing(object))
        end_lid_value_edit();
    lid_clear_row_selection(object);
    set_lid_page(object, item - 1);
}

void lid_page_menu(SInt16 object)
{
    diagram_struct *o = lid(object);
    if (!o || lid_page_count_of(o) <= 0)
        return;
    MenuHandle menu = NewMenu(kPageMenu, reinterpret_cast<ConstStringPtr>("\x01 "));
    if (!menu)
        return;
    Lid_Info *pages = lid_pages_of(o);
    for (SInt32 i = 0; i < lid_page_count_of(o); ++i) {
        const std::string title = lid_menu_title(pages[i]);
        // AppendMenu reads characters such as ( ; / and ! as commands, so a blank item is appended
        // and SetItem, which takes text literally, gives it the title.
        AppendMenu(menu, reinterpret_cast<ConstStringPtr>("\x01 "));
        Str255 text;
        // A Pascal string has one length byte, so longer titles are cut at 255.
        text[0] = UInt8(std::min<size_t>(title.size(), 255));
        std::memcpy(text + 1, title.data(), text[0]);
        SetItem(menu, SInt16(i + 1), text);
    }
    // Puts the menu into the menu list without showing it in the menu bar, as PopUpMenuSelect
    // requires.
    InsertMenu(menu, hierMenu);
    CheckItem(menu, SInt16(lid_page_index(o) + 1), true);
    const Rect r = lid_page_box_rect(object);
    Point at{SInt16(r.top + 1), SInt16(r.left + 1)};
    LocalToGlobal(&at);
    // The last argument makes the current page's item open over the page box. The result has the
    // menu ID in its high word and the item in its low word; the ID is 0 when nothing was chosen.
    const long choice = PopUpMenuSelect(menu, at.v, at.h, SInt16(lid_page_index(o) + 1));
    // Taken out of the menu list before it is disposed, so that the list does not keep a dead
    // handle.
    DeleteMenu(kPageMenu);
    DisposeMenu(menu);
    if (SInt16(choice >> 16) == kPageMenu)
        choose_lid_page_item(object, SInt16(choice & 0xFFFF));
}

// --- Clicks ---

bool lid_mouse_down(SInt16 object, Point where, const EventRecord *event)
{
    // True means the click is used up; false leaves it to the caller, for instance to select or
    // drag the device. The tests run from the front: corner handles, title band, divider, scroll
    // bar, rows.
    diagram_struct *o = lid(object);
    if (!o)
        return false;
    const bool shift = event && (event->modifiers & shiftKey);
    // A corner handle of the selected device resizes it in whole rows.
    if (o->selection_state & kSelected) {
        for (const Rect &nub : compute_object_nubs(object).nub)
            if (PtInRect(where, &nub)) {
                // Ended before the frame changes, so that the cell is invalidated where it was
                // drawn.
                if (lid_value_editing(object))
                    end_lid_value_edit();
                resize_frame_by_nub(where, object);
                fit_lid_first_visible(object);
                inval_object(object);
                return true;
            }
    }
    const Rect band = lid_title_band_rect(object);
    if (PtInRect(where, &band)) {
        const Rect page = lid_page_box_rect(object), go = lid_goto_box_rect(object), restore = lid_restore_button_rect(object);
        if (current_zoom() >= 128 && PtInRect(where, &page)) {
            lid_page_menu(object);
            return true;
        }
        if (lid_goto_enabled(object) && PtInRect(where, &go)) {
            while (StillDown())
                Delay(1, nullptr);
            Point up{};
            GetMouse(&up);
            // Acts on release, and only inside the button, so the user can back out by moving
            // away.
            if (PtInRect(up, &go) && !object_is_locked(object)) {
                const Model_Index place = entity_to_object_ref(lid_goto_variable(object));
                if (object_ref_valid(place))
                    goto_object_location(static_cast<Drawing_Handle>(place.container), place.index);
            }
            return true;
        }
        if (lid_page_has_changed_rows(object) && PtInRect(where, &restore)) {
            // Otherwise the open field would go on showing the typed text over the restored value.
            if (lid_value_editing(object))
                end_lid_value_edit();
            while (StillDown())
                Delay(1, nullptr);
            restore_lid_rows(object);
            return true;
        }
        if (!object_selected(object))
            clear_selected_lid_rows();
        return false;
    }
    Rect area = lid_frame_rect(object);
    area.top = SInt16(lid_title_band_rect(object).bottom);
    if (!PtInRect(where, &area))
        return false;
    // Uses up the click without acting on it: a paused sensitivity run allows no changes here.
    if (run_paused() && svc_sensitivity_run_on())
        return true;
    Lid_Info *p = page_of(object);
    if (!p)
        return false;
    // Tested before the bar and the rows, as a press this close to the line would otherwise count
    // as a click on a name or value.
    if (std::abs(where.h - lid_divider_x(object)) <= s(1)) {
        drag_lid_divider(object);
        return true;
    }
    const Rect bar = lid_scroll_bar_rect(object);
    if (PtInRect(where, &bar)) {
        if (lid_value_editing(object))
            end_lid_value_edit();
        const SInt16 part = lid_scroll_part(object, where);
        if (part >= 20 && part <= 23) {
            // Scrolls once even for the shortest click, then repeats while the button is held. The
            // comma expression waits 4 ticks between steps and yields true, so only StillDown ends
            // the loop.
            do
                click_lid_scroll(object, part);
            while (StillDown() && (Delay(4, nullptr), true));
        } else if (part == 129) {
            const Rect b = bar_rect(object);
            const SInt32 track = std::max(1, b.bottom - b.top - 3 * kBar);
            const SInt16 most = std::max<SInt16>(0, SInt16(p->row_count - lid_visible_row_count(object)));
            const SInt16 start = first_visible(*p);
            Point m = where;
            while (StillDown())
                GetMouse(&m);
            // The inverse of thumb_rect: with a track of 152 and most = 20, dragging 38 pixels
            // gives 38 * 20 / 152 = 5 rows. The list jumps there on release.
            const SInt16 wanted = SInt16(std::clamp<SInt32>(start + (m.v - where.v) * most / track, 0, most));
            // shift_lid_first_visible takes positive numbers towards the top of the page, hence
            // start minus wanted.
            shift_lid_first_visible(object, SInt16(start - wanted));
            inval_object(object);
        }
        return true;
    }
    const Rect a = lid_rows_rect(object);
    const SInt16 row = lid_row_at_point(object, where);
    const Slider_Type *r = lid_row_at(object, row);
    Entity_Handle e = r ? row_entity(*r) : nullptr;
    bool acts = e != nullptr;
    // In a paused run only driven rows that are not stocks react, the same rule lid_drag_select
    // applies.
    if (acts && run_paused())
        acts = !is_stock_kind((*e)->kind) && row_drives(object, *r);
    if (!acts) {
        if (!object_selected(object))
            clear_selected_lid_rows();
        return false;
    }
    deselect_all();
    if (where.h < a.left + s(24)) {
        const Rect t = lid_toggle_box_rect(object, row);
        if (!run_paused() && PtInRect(where, &t) && (*e)->defined && !is_constant_equation((*e)->tokens, (*e)->token_count)) {
            // Copied before the switch, so the link below does not read the row after
            // set_lid_row_active has worked on the device.
            const Model_Index v = r->variable;
            const bool on = !row_drives(object, *r);
            set_lid_row_active(current_drawing_model(), object, v, on ? 1 : 0);
            set_entity_interface_link(static_cast<Simulation_Handle>(v.container), v.index,
                                      current_drawing_model(), object);
            inval_window_rect(lid_row_rect(object, row));
        }
        // A click in the button column is used up even when it misses the button or the row has
        // none.
        return true;
    }
    if (where.h < lid_divider_x(object)) {
        // Set before the toggle, which may overrule it: deselecting the last selected row sets the
        // focus to -1.
        focus_row(*p) = row;
        lid_toggle_row_selection(object, row, true);
        lid_drag_select(object, where, shift);
        return true;
    }
    focus_row(*p) = row;
    // While rows are selected, a click on a value extends or reduces the selection instead of
    // opening a field.
    if (selection_count(*p) > 0) {
        lid_toggle_row_selection(object, row, true);
        return true;
    }
    // Both this device's own field and one open in another kind of device are closed first, then
    // the new one opens on the focus row set above.
    if (lid_value_editing(object))
        end_lid_value_edit();
    if (device_edit_text())
        end_device_value_edit();
    begin_lid_value_edit(object);
    return true;
}

// --- Scroll bars of the drawing ---

void place_scroll_bars(bool)
{
    // The devices draw their bars themselves, so there is nothing to position; only the first
    // visible rows are brought back into range, and the argument has no effect.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (lid(i))
            fit_lid_first_visible(i);
}

// The bars are drawn by the devices themselves, so switching them invalidates them (there is no
// control to move out of sight).
void hilite_lid_and_tblock_controls(SInt16 hilite)
{
    if (!current_drawing_model() || diagram_draw_state().pass_suppression)
        return;
    hilite_tblock_controls(hilite);
    // 255 is the Control Manager's hilite value for an inactive control; other values count as
    // active here.
    const bool inactive = hilite == 255;
    if (inactive == g_bars_inactive)
        return;
    g_bars_inactive = inactive;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (lid(i)) {
            RgnHandle saved = lid_button_clip(i);
            inval_window_rect(bar_rect(i));
            if (saved) {
                SetClip(saved);
                DisposeRgn(saved);
            }
        }
}

// Cuts the 'N' objects that overlap the device out of the clip and returns the clip as it was. The
// caller must restore that with SetClip and dispose of it, as draw_lid does; null means the clip
// was not changed and nothing is to be undone.
RgnHandle lid_button_clip(SInt16 object)
{
    RgnHandle saved = NewRgn(), clip = NewRgn();
    if (!saved || !clip) {
        if (saved) DisposeRgn(saved);
        if (clip) DisposeRgn(clip);
        return nullptr;
    }
    GetClip(saved);
    CopyRgn(saved, clip);
    const Rect bounds = lid_frame_rect(object);
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (object_kind(i) != 'N')
            continue;
        Rect button = object_rect_with_label(i), meet;
        if (!SectRect(&button, &bounds, &meet))
            continue;
        RgnHandle cut = NewRgn();
        // Without memory for its region a button is merely not cut out; the others still are.
        if (!cut)
            continue;
        RectRgn(cut, &button);
        DiffRgn(clip, cut, clip);
        DisposeRgn(cut);
    }
    SetClip(clip);
    DisposeRgn(clip);
    return saved;
}
