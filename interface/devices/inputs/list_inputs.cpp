// List input devices: record, queries, geometry, hit tests, resizing, scrolling arithmetic,
// value entry, the value handed to the run and restoring rows.
#include "interface/devices/inputs/list_inputs.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/field_numbers.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/sliders/device_tracking.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr short kMessageAlert = 741;
constexpr SInt16 kAboveRange = 30, kBelowRange = 31; // of list 1002
constexpr SInt16 kUntitledPage = 41;                 // of list 2001
constexpr UInt32 kCreateWaitTicks = 9;

// Turns a length in drawing units into window units. The result is cut to 16 bits, so callers
// multiply by row numbers in SInt32 after the call, not before it.
SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

// Sums of scaled offsets are formed in 32 bits and limited here, because Rect holds 16-bit
// coordinates and a high row number at a large zoom could otherwise wrap round.
Rect box(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    return Rect{clamp_coordinate(top), clamp_coordinate(left), clamp_coordinate(bottom), clamp_coordinate(right)};
}

bool run_paused() { return run_state().state == kRunPaused; }

// Falls back to a step of 1.0 when there are no run specs, so the pulse arithmetic below has a
// step to work with even then.
double dt_now()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1.0;
}

// Null when the row has no variable or its reference no longer holds. The container is tested
// first because it is cast to a simulation handle on the strength of that test.
Entity_Handle row_entity(const Slider_Type &r)
{
    const Model_Index v = r.variable;
    if (!v.container || !entity_ref_valid(v))
        return nullptr;
    return model_entity_handle(static_cast<Simulation_Handle>(v.container), v.index);
}

bool entity_constant(Entity_Handle e) { return e && is_constant_equation((*e)->tokens, (*e)->token_count); }

// Invalidates a part of the device in the window that shows its drawing.
void inval_part(Drawing_Handle drawing, SInt16 object, Rect (*part)(SInt16, SInt16), SInt16 row)
{
    // Quietly does nothing unless the current drawing window shows this very drawing; the
    // rectangle would otherwise be marked in the wrong window. The pop at the end matches the push
    // in this test, and is reached only when that push succeeded.
    WindowPtr window = current_drawing_window();
    if (!window || drawing_window_model(window) != drawing || !push_drawing_model(drawing))
        return;
    {
        // The part function is called while the drawing's model is pushed, since the geometry
        // functions look the object up by number and convert through the current view. The inner
        // block ends the keeper's life before the model is popped.
        Port_Keeper keep;
        SetPort(reinterpret_cast<GrafPtr>(window));
        inval_window_rect(part(object, row));
    }
    pop_drawing_model();
}

Rect whole_frame(SInt16 object, SInt16) { return lid_frame_rect(object); }
Rect value_cell(SInt16 object, SInt16 row) { return lid_value_cell_rect(object, row); }

void mark_changed()
{
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
}

std::string list_string(SInt16 list, SInt16 item)
{
    Str255 text;
    store_string(text, list, item);
    // Toolbox strings carry their length in byte 0 and the characters from byte 1, so the text is
    // built from that length and not from a terminator.
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

} // namespace

// --- Pages ---

diagram_struct *lid_object_in(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = drawing_object_handle(drawing, object);
    return o && (*o)->kind == 'L' ? *o : nullptr;
}

// The page count is kept in link_field, but it is trusted only as far as the handle has room: a
// count of 5 over a block that holds 3 records gives 3. Anything that is not a list input device,
// or has no record, gives 0, so loops over pages need no further test.
SInt32 lid_page_count_of(const diagram_struct *o)
{
    if (!o || o->kind != 'L' || !o->kind_record || !*o->kind_record || o->link_field <= 0)
        return 0;
    const SInt32 backed = SInt32(GetHandleSize(o->kind_record) / Size(sizeof(Lid_Info)));
    return std::min(o->link_field, backed);
}

// The pointer leads into the block of kind_record. It goes stale once that handle is resized or
// disposed of, so fetch it again after calls that may do so.
Lid_Info *lid_pages_of(diagram_struct *o)
{
    return lid_page_count_of(o) > 0 ? reinterpret_cast<Lid_Info *>(*o->kind_record) : nullptr;
}

// The current page's 0-based index lives in sector_id for this kind of object. This is a reference
// for reading and writing, with no null or range check; lid_current_page_of does the range check.
SInt32 &lid_page_index(diagram_struct *o) { return o->sector_id; }

Lid_Info *lid_current_page_of(diagram_struct *o)
{
    Lid_Info *pages = lid_pages_of(o);
    if (!pages)
        return nullptr;
    const SInt32 page = lid_page_index(o);
    return page >= 0 && page < lid_page_count_of(o) ? pages + page : nullptr;
}

Slider_Type *lid_rows_of(Lid_Info *page)
{
    // The handle must hold all row_count rows. A shorter block yields null rather than a partial
    // list, and callers then treat the page as having no rows.
    if (!page || page->row_count <= 0 || !rows(*page) || !*rows(*page) ||
        GetHandleSize(rows(*page)) < Size(page->row_count) * Size(sizeof(Slider_Type)))
        return nullptr;
    return reinterpret_cast<Slider_Type *>(*rows(*page));
}

namespace {
diagram_struct *lid(SInt16 object)
{
    diagram_struct *o = object_record(object);
    return o && o->kind == 'L' ? o : nullptr;
}
Lid_Info *current_page(SInt16 object) { return lid_current_page_of(lid(object)); }
} // namespace

Handle lid_pages(SInt16 object)
{
    diagram_struct *o = lid(object);
    return o ? o->kind_record : nullptr;
}
SInt32 lid_page_count(SInt16 object) { return lid_page_count_of(lid(object)); }
SInt32 lid_current_page(SInt16 object)
{
    diagram_struct *o = lid(object);
    return o ? lid_page_index(o) : -1;
}
bool lid_page_valid(SInt32 page, SInt16 object) { return page >= 0 && page < lid_page_count(object); }

// Here the row is compared with row_count as it stands, without adding first_visible, unlike in
// lid_row_at.
bool lid_row_valid(SInt16 row, SInt16 object)
{
    Lid_Info *p = current_page(object);
    return p && row >= 0 && row < p->row_count && lid_rows_of(p);
}

SInt16 lid_row_count(SInt16 object)
{
    Lid_Info *p = current_page(object);
    return p && lid_rows_of(p) ? p->row_count : SInt16(0);
}

// Rows are numbered in two ways: from the top of the visible area, or absolutely from the first
// row of the page. With first_visible at 3, visible row 2 is absolute row 5. The answer is not
// checked against row_count.
SInt16 lid_absolute_row(SInt16 object, SInt16 row)
{
    Lid_Info *p = current_page(object);
    return p ? SInt16(row + first_visible(*p)) : SInt16(-1);
}

// Takes a visible row, while the selection list stores absolute ones, so the selection survives
// scrolling. A caller that walks absolute rows must subtract first_visible before the call.
bool lid_row_selected(SInt16 row, Lid_Info &page)
{
    const SInt16 absolute = SInt16(row + first_visible(page));
    Handle h = row_selection(page);
    if (!h || !*h)
        return false;
    // The list holds 2-byte row numbers; the search stops at the end of the block even if the
    // stored count is larger.
    const SInt16 n = SInt16(std::min<Size>(selection_count(page), GetHandleSize(h) / 2));
    const auto *list = reinterpret_cast<const SInt16 *>(*h);
    return std::find(list, list + n, absolute) != list + n;
}

// Finds where the focused row stands in the selection list, as an index into that list and not a
// row number. focus_row counts from the top of the visible area, so first_visible is added before
// comparing. The answer is -1 with no focus, no list or no match.
SInt16 lid_focus_position(Lid_Info &page)
{
    Handle h = row_selection(page);
    if (!h || !*h || focus_row(page) < 0)
        return -1;
    const SInt16 absolute = SInt16(focus_row(page) + first_visible(page));
    const SInt16 n = SInt16(std::min<Size>(selection_count(page), GetHandleSize(h) / 2));
    const auto *list = reinterpret_cast<const SInt16 *>(*h);
    for (SInt16 i = 0; i < n; ++i)
        if (list[i] == absolute)
            return i;
    return -1;
}

// Whole rows only: the division drops a partly visible one, so an area 100 high with rows of 18
// gives 5. A zoom that scales the row height to 0 gives 0 instead of a division by zero.
SInt16 lid_visible_row_count(SInt16 object)
{
    const Rect a = lid_rows_rect(object);
    const SInt16 row = s(kLidRowHeight);
    return row > 0 && a.bottom > a.top ? SInt16((a.bottom - a.top) / row) : SInt16(0);
}

// Matches on the entity index alone and merely requires the row to have a container, whereas
// lid_row_of_variable compares the full reference.
bool variable_in_lid_pages(SInt16 entity, Lid_Info *pages, SInt32 page_count)
{
    for (SInt32 p = 0; pages && p < page_count; ++p)
        if (Slider_Type *r = lid_rows_of(pages + p))
            for (SInt16 i = 0; i < pages[p].row_count; ++i)
                if (r[i].variable.container && r[i].variable.index == entity)
                    return true;
    return false;
}

// Closes the gap by moving the later rows down one place: removing row 1 of 4 moves rows 2 and 3
// to 1 and 2. The row number is absolute. row_count, the handle's size and the selection stay
// untouched, so the caller has to lower row_count or the last row appears twice.
void remove_lid_row(Lid_Info &page, SInt16 row)
{
    Slider_Type *r = lid_rows_of(&page);
    if (!r || row < 0 || row >= page.row_count)
        return;
    std::memmove(r + row, r + row + 1, size_t(page.row_count - row - 1) * sizeof(Slider_Type));
}

// Turns a visible row into its record, or null outside the page. A negative row is refused, so the
// -1 of lid_row_at_point can be passed straight in. The pointer leads into the rows handle and
// must be fetched again after anything that may change that handle.
Slider_Type *lid_row_at(SInt16 object, SInt16 row)
{
    Lid_Info *p = current_page(object);
    Slider_Type *r = lid_rows_of(p);
    const SInt16 absolute = p ? SInt16(row + first_visible(*p)) : SInt16(-1);
    return r && row >= 0 && absolute >= 0 && absolute < p->row_count ? r + absolute : nullptr;
}

// --- Creation ---

void set_default_page_title(Lid_Info &page)
{
    const std::string title = list_string(2001, kUntitledPage);
    // The new handle is obtained before the old title is let go, so a failed allocation leaves the
    // page with the title it had.
    Handle h = NewHandle(Size(title.size() + 1));
    if (!h)
        return;
    if (page.title)
        DisposeHandle(page.title);
    std::memcpy(*h, title.c_str(), title.size() + 1);
    page.title = h;
    // The stored length includes the terminating zero byte: a title of 8 characters gives 9.
    title_length(page) = SInt16(title.size() + 1);
}

// Needs a kind_record already large enough for one page, and does nothing otherwise. It makes the
// device a one-page one showing page 0, with no focused row; a title that is already there is
// kept.
void init_lid_record(SInt16 object)
{
    diagram_struct *o = lid(object);
    if (!o || !o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Lid_Info)))
        return;
    o->link_field = 1;
    lid_page_index(o) = 0;
    Lid_Info &page = *reinterpret_cast<Lid_Info *>(*o->kind_record);
    divider(page) = kLidDefaultDivider;
    focus_row(page) = -1;
    first_visible(page) = 0;
    if (!page.title)
        set_default_page_title(page);
}

SInt16 place_new_lid(Point w)
{
    // The record is set up inside the creation callback, which answers false when the new object
    // turns out not to be a list input device.
    return create_device_at('L', w, kCreateWaitTicks, [](SInt16 object) {
        if (!lid(object))
            return false;
        init_lid_record(object);
        return true;
    });
}

// --- Queries by variable ---

UInt32 lid_row_of_variable(Drawing_Handle drawing, SInt16 object, Model_Index variable)
{
    diagram_struct *o = lid_object_in(drawing, object);
    Lid_Info *pages = lid_pages_of(o);
    for (SInt32 p = 0; pages && p < lid_page_count_of(o); ++p)
        if (Slider_Type *r = lid_rows_of(pages + p))
            for (SInt16 i = 0; i < pages[p].row_count; ++i)
                if (ref_equal(r[i].variable, variable))
                    return (UInt32(p) << 16) | UInt16(i);
    return kNoLidRow;
}

namespace {
Slider_Type *row_for_key(diagram_struct *o, UInt32 key)
{
    Lid_Info *pages = lid_pages_of(o);
    // The page half is read as signed, so a high half of 0x8000 or more becomes negative and is
    // refused below. The row half is read as unsigned. Callers pass keys in without checking them
    // first, so the range tests here are what keeps a bad key from reaching a record.
    const SInt32 page = SInt16(key >> 16), row = SInt32(key & 0xFFFF);
    if (!pages || page < 0 || page >= lid_page_count_of(o))
        return nullptr;
    Slider_Type *r = lid_rows_of(pages + page);
    return r && row < pages[page].row_count ? r + row : nullptr;
}
} // namespace

bool lid_drives_variable(Drawing_Handle drawing, SInt16 object, Model_Index variable)
{
    diagram_struct *o = lid_object_in(drawing, object);
    Slider_Type *r = row_for_key(o, lid_row_of_variable(drawing, object, variable));
    return r && active(*r) && entity_ref_valid(r->variable);
}

void set_lid_row_active(Drawing_Handle drawing, SInt16 object, Model_Index variable, UInt8 on)
{
    // Noted before the row is looked up, so the change is reported even when no row drives the
    // variable.
    note_device_change();
    if (Slider_Type *r = row_for_key(lid_object_in(drawing, object), lid_row_of_variable(drawing, object, variable)))
        active(*r) = on;
}

Model_Index lid_focus_variable(Drawing_Handle drawing, SInt16 object)
{
    Lid_Info *p = lid_current_page_of(lid_object_in(drawing, object));
    Slider_Type *r = lid_rows_of(p);
    if (!r || focus_row(*p) < 0)
        return ref_none();
    // The focus is stored as a visible row, so it names whichever row now stands at that place;
    // the sum can pass the end of the page, hence the test that follows.
    const SInt32 absolute = focus_row(*p) + first_visible(*p);
    return absolute < p->row_count ? r[absolute].variable : ref_none();
}

Model_Index lid_variable_at_point(SInt16 object, Point p)
{
    const Slider_Type *r = lid_row_at(object, lid_row_at_point(object, p));
    return r ? r->variable : ref_none();
}

namespace {
bool row_drives_non_stock(Drawing_Handle drawing, SInt16 object, const Slider_Type &r)
{
    Entity_Handle e = row_entity(r);
    return e && !is_stock_kind((*e)->kind) &&
           interface_object_active(drawing, object, static_cast<Simulation_Handle>(r.variable.container), r.variable.index);
}
} // namespace

// Picks the target in three ways. With no selection it is the first row of the page that drives a
// non-stock variable; with one selected row, the focused variable; with several, the first
// selected row in page order, not in the order of selection.
Model_Index lid_goto_variable(SInt16 object)
{
    Lid_Info *p = current_page(object);
    Slider_Type *r = lid_rows_of(p);
    if (!r)
        return ref_none();
    if (selection_count(*p) <= 0) {
        for (SInt16 i = 0; i < p->row_count; ++i)
            if (row_drives_non_stock(current_drawing_model(), object, r[i]))
                return r[i].variable;
        return ref_none();
    }
    if (selection_count(*p) == 1)
        return lid_focus_variable(current_drawing_model(), object);
    // lid_row_selected adds first_visible back, so it is taken off here. The row passed may be
    // negative for rows scrolled off the top, which are still found.
    for (SInt16 i = 0; i < p->row_count; ++i)
        if (lid_row_selected(SInt16(i - first_visible(*p)), *p))
            return r[i].variable;
    return ref_none();
}

bool lid_page_has_changed_rows(SInt16 object)
{
    Lid_Info *p = current_page(object);
    Slider_Type *r = lid_rows_of(p);
    for (SInt16 i = 0; r && i < p->row_count; ++i)
        if (user_changed(r[i]) == 1)
            return true;
    return false;
}

// Without a selection the go-to box works only while the run is paused, which is the case where
// lid_goto_variable searches the page for a row.
bool lid_goto_enabled(SInt16 object)
{
    Lid_Info *p = current_page(object);
    return p && lid_rows_of(p) && (selection_count(*p) > 0 || run_paused());
}

// Looks only at the page now showing, and in the current simulation model. The row is handed on
// relative to first_visible because lid_row_rect counts from the top of the visible area.
void inval_lid_row_of_variable(SInt16 entity, Drawing_Handle drawing, SInt16 object)
{
    Lid_Info *p = lid_current_page_of(lid_object_in(drawing, object));
    Slider_Type *r = lid_rows_of(p);
    const Model_Index v = make_ref(current_simulation_model(), entity);
    for (SInt16 i = 0; r && i < p->row_count; ++i)
        if (ref_equal(r[i].variable, v)) {
            inval_part(drawing, object, lid_row_rect, SInt16(i - first_visible(*p)));
            return;
        }
}

bool copy_lid_row_of_variable(Slider_Type *out, SInt16 entity, Drawing_Handle drawing, SInt16 object, UInt8 flag,
                              bool set)
{
    // Cleared first, so a caller that ignores the false answer finds zeros and not leftovers. A
    // null out is allowed when just the flag is to be set.
    if (out)
        std::memset(out, 0, sizeof *out);
    Lid_Info *p = lid_current_page_of(lid_object_in(drawing, object));
    Slider_Type *r = lid_rows_of(p);
    const Model_Index v = make_ref(current_simulation_model(), entity);
    for (SInt16 i = 0; r && i < p->row_count; ++i)
        if (ref_equal(r[i].variable, v)) {
            // The flag goes in before the copy is made, so the copy carries the new value.
            if (set)
                disabled(r[i]) = flag;
            if (out)
                *out = r[i];
            return true;
        }
    return false;
}

// --- Geometry ---

Rect lid_frame_rect(SInt16 object)
{
    const diagram_struct *o = lid(object);
    if (!o)
        return Rect{0, 0, 0, 0};
    Rect f = o->frame;
    model_to_window_rect(&f);
    return f;
}

// The band is the top 39 units of the frame drawn in by 5, so it ends 34 units down, exactly where
// lid_rows_rect begins (29 plus 5). Change one of these numbers and the other must follow, or the
// band and the rows overlap or part.
Rect lid_title_band_rect(SInt16 object)
{
    const diagram_struct *o = lid(object);
    if (!o)
        return Rect{0, 0, 0, 0};
    Rect b = o->frame;
    b.bottom = SInt16(b.top + 39);
    model_to_window_rect(&b);
    InsetRect(&b, s(5), s(5));
    return b;
}

Rect lid_rows_rect(SInt16 object)
{
    const diagram_struct *o = lid(object);
    if (!o)
        return Rect{0, 0, 0, 0};
    Rect a = o->frame;
    a.top = SInt16(a.top + 29);
    model_to_window_rect(&a);
    InsetRect(&a, s(5), s(5));
    return a;
}

// The first pixel line of a row's height is left out of the rectangle, which keeps the grid line
// clear. The 25 units on the left leave room for the toggle box, and the 16 on the right are kept
// off the row as well. The row is a visible one and is not checked.
Rect lid_row_rect(SInt16 object, SInt16 row)
{
    const Rect a = lid_rows_rect(object);
    const SInt32 top = a.top + s(1) + row * s(kLidRowHeight);
    return box(top, a.left + s(25), top + s(kLidRowHeight) - s(1), a.right - s(16));
}

Rect lid_value_cell_rect(SInt16 object, SInt16 row)
{
    const Rect a = lid_rows_rect(object);
    Lid_Info *p = current_page(object);
    const SInt32 d = p ? divider(*p) : kLidDefaultDivider;
    const SInt32 top = a.top + s(2) + row * s(kLidRowHeight);
    // The cell starts 2 units right of the divider line, which lid_divider_x puts at 24 plus the
    // divider, against 26 plus the divider here.
    return box(top, a.left + s(d + 26), top + s(16), a.right - s(17));
}

Rect lid_toggle_box_rect(SInt16 object, SInt16 row)
{
    const Rect a = lid_rows_rect(object);
    const SInt32 top = a.top + s(5) + row * s(kLidRowHeight), left = a.left + s(6);
    return box(top, left, top + s(12), left + s(13));
}

// Centred in the band's height, 18 units tall. The 40 units at each end leave room for the restore
// button on the left and the go-to box on the right, so the three hit areas do not overlap.
Rect lid_page_box_rect(SInt16 object)
{
    const Rect b = lid_title_band_rect(object);
    const SInt32 top = b.top + (b.bottom - b.top) / 2 - s(9);
    return box(top, b.left + s(40), top + s(18), b.right - s(40));
}

Rect lid_goto_box_rect(SInt16 object)
{
    const Rect b = lid_title_band_rect(object);
    const SInt32 bottom = b.bottom - s(11), right = b.right - s(9);
    return box(bottom - s(8), right - s(16), bottom, right);
}

Rect lid_restore_button_rect(SInt16 object)
{
    const Rect f = lid_frame_rect(object);
    const SInt32 left = f.left + s(10), top = f.top + s(12);
    return box(top, left, top + s(15), left + s(15));
}

Rect lid_scroll_bar_rect(SInt16 object)
{
    const diagram_struct *o = lid(object);
    if (!o)
        return Rect{0, 0, 0, 0};
    Rect r = o->frame;
    r.top = SInt16(r.top + 29);
    model_to_window_rect(&r);
    // Measured from the frame's own right edge, not from the inset rows area, so the bar lies
    // flush with the frame.
    r.left = SInt16(r.right - s(16));
    return r;
}

SInt16 lid_divider_x(SInt16 object)
{
    Lid_Info *p = current_page(object);
    const Rect a = lid_rows_rect(object);
    return SInt16(a.left + s(24) + s(p ? divider(*p) : kLidDefaultDivider));
}

// --- Hit tests ---

SInt16 lid_row_at_point(SInt16 object, Point p)
{
    if (!current_page(object))
        return -1;
    const Rect a = lid_rows_rect(object);
    const SInt16 row = s(kLidRowHeight);
    SInt16 found = -1;
    for (SInt16 i = 0; i < lid_visible_row_count(object); ++i) {
        const Rect band = box(a.top + i * row, a.left, a.top + (i + 1) * row, a.right);
        if (PtInRect(p, &band))
            found = i;
    }
    return found;
}

// True where a press meets nothing that responds: the title band outside its live boxes, or the
// rows area where no row stands. A box counts as live only under its own condition, so for example
// an idle restore button is plain body. Points outside both areas give false.
bool lid_body_hit(SInt16 object, Point p)
{
    const Rect band = lid_title_band_rect(object);
    if (PtInRect(p, &band)) {
        const Rect page = lid_page_box_rect(object), go = lid_goto_box_rect(object),
                   restore = lid_restore_button_rect(object);
        if (current_zoom() >= 128 && PtInRect(p, &page))
            return false;
        if (lid_goto_enabled(object) && PtInRect(p, &go))
            return false;
        if (lid_page_has_changed_rows(object) && PtInRect(p, &restore))
            return false;
        return true;
    }
    const Rect a = lid_rows_rect(object);
    if (PtInRect(p, &a))
        return lid_row_at(object, lid_row_at_point(object, p)) == nullptr; // off the rows
    return false;
}

// --- Resizing ---

SInt16 lid_min_width(SInt16 object)
{
    const diagram_struct *o = lid(object);
    Lid_Info *p = current_page(object);
    if (!o || !p)
        return kLidMinWidth;
    const SInt16 width = SInt16(o->frame.right - o->frame.left);
    // A resize passes the whole change of width to the divider, so width minus divider stays
    // constant and this limit keeps the divider at 45 or more. With a width of 300 and a divider
    // of 120 the least width is 225, at which the divider has come down by 75 to 45.
    return std::max<SInt16>(kLidMinWidth, SInt16(width - divider(*p) + 45));
}

// Shortens the moved edge's travel to whole steps. The remainder takes the sign of the travel, so
// both directions round toward the old edge: with a step of 18, a move of 25 becomes 18 and one of
// -25 becomes -18. If both edges moved, only the bottom is snapped.
void snap_height_to_rows(Rect *r, const Rect &old, SInt16 step)
{
    // A step of 1 leaves the rectangle as it is and avoids a remainder by zero.
    if (step <= 0)
        step = 1;
    if (r->bottom != old.bottom)
        r->bottom = SInt16(r->bottom - (r->bottom - old.bottom) % step);
    else if (r->top != old.top)
        r->top = SInt16(r->top - (r->top - old.top) % step);
}

void resize_lid_divider(SInt16 object, const Rect &r)
{
    const diagram_struct *o = lid(object);
    Lid_Info *p = current_page(object);
    if (!o || !p)
        return;
    // Reads the old width from the object's frame, so it must run before r is stored there;
    // afterwards the difference would be 0 and the divider would stay put.
    divider(*p) = SInt16(divider(*p) + (r.right - r.left) - (o->frame.right - o->frame.left));
}

// Each minimum is met by moving back the edge that was dragged, so the opposite edge stays where
// it was.
void limit_lid_frame(SInt16 object, Rect *r, const Rect &old)
{
    const SInt16 min_width = lid_min_width(object);
    if (r->right - r->left < min_width) {
        if (r->left != old.left)
            r->left = SInt16(r->right - min_width);
        else
            r->right = SInt16(r->left + min_width);
    }
    if (r->bottom - r->top < kLidMinHeight) {
        if (r->top != old.top)
            r->top = SInt16(r->bottom - kLidMinHeight);
        else
            r->bottom = SInt16(r->top + kLidMinHeight);
    }
    // Done last, and in unscaled units because the frame is in drawing units. Snapping moves the
    // edge toward its old place, so it does not undo the minimum height as long as the old height
    // met it.
    snap_height_to_rows(r, old, kLidRowHeight);
}

// --- Scrolling arithmetic ---

SInt16 lid_scroll_rows_for_part(SInt16 object, SInt16 part)
{
    Lid_Info *p = current_page(object);
    if (!p)
        return 0;
    const SInt16 visible = lid_visible_row_count(object), first = first_visible(*p);
    const SInt16 last_first = SInt16(std::max(0, p->row_count - visible));
    switch (part) {
    case 20: return first > 0 ? SInt16(1) : SInt16(0);
    case 21: return first < last_first ? SInt16(-1) : SInt16(0);
    case 22: return first > 0 ? SInt16(std::min<SInt16>(std::max<SInt16>(SInt16(visible - 1), 1), first)) : SInt16(0);
    case 23:
        if (first >= last_first)
            return 0;
        // A page step is one row less than the visible count, at least 1, and at most the rows
        // remaining. With 30 rows, 10 visible and the first at 15, the last possible first row is
        // 20, so the step is 5 rather than 9.
        return SInt16(-std::min<SInt16>(std::max<SInt16>(SInt16(visible - 1), 1), SInt16(last_first - first)));
    default: return 0;
    }
}

void shift_lid_first_visible(SInt16 object, SInt16 n)
{
    if (Lid_Info *p = current_page(object)) {
        const SInt16 last_first = SInt16(std::max(0, p->row_count - lid_visible_row_count(object)));
        // Clamped again here, so a caller may pass a distance not taken from
        // lid_scroll_rows_for_part.
        first_visible(*p) = std::clamp<SInt16>(SInt16(first_visible(*p) - n), 0, last_first);
    }
}

// Pulls the view back after the row count, height or page has changed, so no empty space shows
// below the last row. Answers the largest first row: 30 rows with 25 visible give 5, and a first
// row of 18 is brought back to 5. When everything fits, both are 0.
SInt16 fit_lid_first_visible(SInt16 object)
{
    Lid_Info *p = current_page(object);
    if (!p)
        return 0;
    const SInt16 n = lid_rows_of(p) ? p->row_count : SInt16(0), v = lid_visible_row_count(object);
    if (v < n) {
        first_visible(*p) = std::min<SInt16>(first_visible(*p), SInt16(n - v));
        return SInt16(n - v);
    }
    first_visible(*p) = 0;
    return 0;
}

// --- Pages ---

std::string lid_page_title(const Lid_Info &page)
{
    if (!page.title || !*page.title)
        return list_string(2001, kUntitledPage);
    const Size room = GetHandleSize(page.title);
    const char *t = *page.title;
    // The search for the end stops at the handle's size, so a title without a terminating zero
    // does not run past its block.
    return std::string(t, strnlen(t, size_t(room)));
}

std::string lid_menu_title(const Lid_Info &page)
{
    std::string out;
    // Several of these characters are commands to the Menu Manager when an item is added (marks,
    // styles, key equivalents, disabling, item breaks), so a title holding them would alter the
    // menu. strchr also matches the zero that ends its list, hence the separate test for c == 0,
    // which lets such a byte through.
    for (char c : lid_page_title(page))
        if (!std::strchr("^!</();\r", c) || c == 0)
            out.push_back(c);
    return out;
}

void set_lid_page(SInt16 object, SInt32 page)
{
    diagram_struct *o = lid(object);
    if (!o || page < 0 || page >= lid_page_count_of(o) || page == lid_page_index(o))
        return;
    // The page being left loses its selection and focus, and the list's handle is disposed of and
    // cleared so that it is not used again. Its scroll position is kept.
    if (Lid_Info *old = current_page(object)) {
        if (row_selection(*old))
            DisposeHandle(row_selection(*old));
        row_selection(*old) = nullptr;
        selection_count(*old) = 0;
        focus_row(*old) = -1;
    }
    lid_page_index(o) = page;
    // Must follow the change of index, since it works on whatever page is current.
    fit_lid_first_visible(object);
    inval_object(object);
}

// --- Value entry ---

std::string lid_row_value_text(const Slider_Type &row)
{
    char buffer[64];
    // Six significant digits, so the text can differ from the stored number: 1234567 reads
    // 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%.6g", row.value_16);
    return buffer;
}

// Takes a visible row. Text that is no number changes nothing; a number outside the row's range is
// reported in an alert and replaced by the nearer limit. With a range of 0 to 100, typing 150
// stores 100 and answers clamped_high.
Lid_Commit commit_lid_text(SInt16 object, SInt16 row, const std::string &text)
{
    Slider_Type *r = lid_row_at(object, row);
    if (!r)
        return Lid_Commit::no_row;
    if (check_number_text(text.c_str()) != 1)
        return Lid_Commit::not_a_number;
    double v = std::strtod(text.c_str(), nullptr);
    Lid_Commit result = Lid_Commit::stored;
    if (v < min_value(*r) || v > max_value(*r)) {
        const bool below = v < min_value(*r);
        Str255 message;
        store_string(message, 1002, below ? kBelowRange : kAboveRange);
        show_message_alert(kMessageAlert, message);
        // The row is looked up again after the alert because the earlier pointer may no longer
        // lead to it. The value and the side it fell on are already in locals.
        if (!(r = lid_row_at(object, row)))
            return Lid_Commit::no_row;
        v = below ? min_value(*r) : max_value(*r);
        result = below ? Lid_Commit::clamped_low : Lid_Commit::clamped_high;
    }
    device_value(*r) = v;
    // Sets how much simulated time the value has left before it returns to home_value: one time
    // unit in mode 1, one step in mode 2, and no limit otherwise. lid_value_for_run counts it
    // down.
    pulse_left(*r) = pulse_mode(*r) == 1 ? 1.0 : pulse_mode(*r) == 2 ? dt_now() : kNoPulse;
    note_device_change();
    // Only a defined, constant variable has its changed mark set, by comparing the entry with the
    // entity's current value; typing that same value back clears the mark. For other variables the
    // mark stays as it was.
    if (Entity_Handle e = row_entity(*r); e && (*e)->defined && entity_constant(e))
        user_changed(*r) = entity_current_value(static_cast<Simulation_Handle>(r->variable.container), r->variable.index) != v;
    mark_changed();
    inval_window_rect(lid_value_cell_rect(object, row));
    inval_window_rect(lid_restore_button_rect(object));
    return result;
}

// --- The run ---

double lid_value_for_run(Drawing_Handle drawing, SInt16 object, SInt32 key)
{
    diagram_struct *o = lid_object_in(drawing, object);
    Slider_Type *r = row_for_key(o, UInt32(key));
    if (!r)
        return 0;
    // Read before the pulse is settled, so the call that ends the pulse still answers the pulse
    // value and the home value appears from the next call on.
    const double value = device_value(*r);
    double &left = pulse_left(*r);
    switch (g_run_clock.run_phase) {
    case kPhaseInitialising:
        // Initialising counts as the first use, so one dt is already taken off: mode 1 starts at 1
        // minus dt and mode 2 at 0. A preliminary evaluation returns without ending the pulse.
        left = pulse_mode(*r) == 1 ? 1.0 - dt_now() : pulse_mode(*r) == 2 ? 0.0 : kNoPulse;
        if (g_run_clock.preliminary_evaluation || left == kNoPulse || left > 0)
            return value;
        break;
    case kPhaseStepping:
        if (left == kNoPulse)
            return value;
        left -= dt_now();
        if (left > 0)
            return value;
        break;
    default:
        // In other phases a pulse is dropped without putting the home value back.
        left = kNoPulse;
        return value;
    }
    // Reached only when a pulse has run out. The row takes its home value, and kNoPulse stops
    // later calls from counting further.
    device_value(*r) = home_value(*r);
    left = kNoPulse;
    note_device_change();
    Lid_Info *page = lid_pages_of(o) + SInt16(UInt32(key) >> 16);
    inval_part(drawing, object, value_cell, SInt16((key & 0xFFFF) - first_visible(*page)));
    return value;
}

// A missing row also counts as steady.
bool lid_row_steady(Drawing_Handle drawing, SInt16 object, SInt32 key)
{
    Slider_Type *r = row_for_key(lid_object_in(drawing, object), UInt32(key));
    return !r || pulse_left(*r) == kNoPulse;
}

// --- Restoring ---

void restore_lid_row(Drawing_Handle drawing, SInt16 object, Model_Index variable, SInt32 page)
{
    diagram_struct *o = lid_object_in(drawing, object);
    Lid_Info *pages = lid_pages_of(o);
    if (!pages || page < 0 || page >= lid_page_count_of(o) || !entity_ref_valid(variable))
        return;
    Slider_Type *r = lid_rows_of(pages + page);
    for (SInt16 i = 0; r && i < pages[page].row_count; ++i) {
        if (!ref_equal(r[i].variable, variable))
            continue;
        Slider_Type &row = r[i];
        note_device_change();
        device_value(row) = entity_current_value(static_cast<Simulation_Handle>(variable.container), variable.index);
        if (entity_constant(row_entity(row)))
            pulse_left(row) = pulse_mode(row) == 1 ? 1.0 : pulse_mode(row) == 2 ? dt_now() : kNoPulse;
        // std::clamp requires the lower limit not to exceed the upper one, so the upper is raised
        // to the minimum if the two are reversed.
        device_value(row) = std::clamp(device_value(row), min_value(row), std::max(min_value(row), max_value(row)));
        if (pulse_mode(row) != 0)
            home_value(row) = std::clamp(home_value(row), min_value(row), std::max(min_value(row), max_value(row)));
        user_changed(row) = 0;
        break;
    }
    // Runs even when no row of the page matched; only the early return above skips it.
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
}

void restore_lid_rows(SInt16 object)
{
    diagram_struct *o = lid(object);
    Lid_Info *p = current_page(object);
    Slider_Type *r = lid_rows_of(p);
    if (!r)
        return;
    const SInt32 page = lid_page_index(o);
    const bool any_selected = selection_count(*p) > 0;
    const SInt16 first = first_visible(*p), visible = lid_visible_row_count(object);
    for (SInt16 i = 0; i < p->row_count; ++i) {
        const SInt16 shown = SInt16(i - first);
        // With a selection, the selected rows are restored even if scrolled out of sight; without
        // one, just the rows in view are.
        if (any_selected ? !lid_row_selected(shown, *p) : (shown < 0 || shown >= visible))
            continue;
        Entity_Handle e = row_entity(r[i]);
        if (!e || !(*e)->defined || !entity_constant(e) || user_changed(r[i]) != 1)
            continue;
        restore_lid_row(current_drawing_model(), object, r[i].variable, page);
        inval_window_rect(lid_row_rect(object, shown));
        // Restoring calls out to other services, so the page and rows are fetched afresh before
        // the loop goes on.
        if (!(p = current_page(object)) || !(r = lid_rows_of(p)))
            return;
    }
    inval_window_rect(lid_restore_button_rect(object));
}

// Goes through every page of the drawing's list input devices. As a probe it stops at the first
// changed, active row and alters nothing; otherwise it restores all such rows. Either way the
// answer tells whether one was found.
bool restore_lids_of_drawing(Drawing_Handle drawing, bool probe)
{
    bool found = false;
    const SInt16 end = drawing ? object_index_end(drawing) : SInt16(0);
    for (SInt16 i = 0; drawing && i < end; ++i) {
        diagram_struct *o = lid_object_in(drawing, i);
        Lid_Info *pages = lid_pages_of(o);
        for (SInt32 p = 0; pages && p < lid_page_count_of(o); ++p) {
            Slider_Type *r = lid_rows_of(pages + p);
            for (SInt16 k = 0; r && k < pages[p].row_count; ++k) {
                if (user_changed(r[k]) != 1 ||
                    !interface_object_active(drawing, i, static_cast<Simulation_Handle>(r[k].variable.container),
                                             r[k].variable.index))
                    continue;
                found = true;
                if (probe)
                    return true;
                restore_lid_row(drawing, i, r[k].variable, p);
                if (push_drawing_model(drawing)) {
                    inval_part(drawing, i, whole_frame, 0);
                    pop_drawing_model();
                }
                // Fetched again after the restore. The break leaves just the row loop, but if the
                // object is gone its page count is 0, which ends the page loop as well.
                if (!(o = lid_object_in(drawing, i)) || !(pages = lid_pages_of(o)) || !(r = lid_rows_of(pages + p)))
                    break;
            }
        }
    }
    return found;
}
