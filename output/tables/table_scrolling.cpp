// Sections: helpers; presses; keys; scrolling the pixels; the column width drag.
#include "output/tables/table_scrolling.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_tips.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/kernel/step.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_print.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_doc_dialog.h"
#include "output/pages/page_records.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_geometry.h"
#include "output/tables/table_rows.h"
#include "shell/printing/print_jobs.h"
#include "shell/windows/drawing_window.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Compared with svc_current_tool; under another tool, presses on the bars, icons and boundaries
// are declined and left to the caller.
constexpr SInt16 kPointer = 9;
enum : SInt16 { kSenseIcon = 2, kPrintIcon = 6, kClearIcon = 7 };
// A tick is a sixtieth of a second, so the button has to stay down for about a sixth of a second
// before a boundary starts to move.
constexpr UInt32 kDragHoldTicks = 10;
// Counts on both sides of an edge: one at 200 is caught from 197 to 203.
constexpr SInt16 kBoundarySlack = 3;
constexpr SInt16 kNarrowest = 50;

// TrackControl hands its action procedure nothing but the control and the part, so the page to
// scroll travels through this variable. It has to be set before a bar is tracked or a scroll
// routine called; while it is null they do nothing.
Handle g_scroll_page = nullptr;

bool stopped() { return run_state().state == kRunStopped; }


// Fits InvertRect to the callback track_rect_button takes. Inverting twice restores the pixels, so
// the flag can be ignored.
void invert_rect(WindowPtr, const Rect *r, bool) { InvertRect(r); }

bool track_icon(Handle page, SInt16 icon, Point local)
{
    const Rect r = table_button_rect(page, icon);
    return track_rect_button(pad_window(page_owner(page)), &r, local, invert_rect);
}

bool in_icon(Handle page, SInt16 icon, Point local)
{
    const Rect r = table_button_rect(page, icon);
    return PtInRect(local, &r);
}

// The page steps of the bars.
SInt16 vertical_page_step(Handle page)
{
    const Rect p = pad_window_rect(page_owner(page));
    const SInt16 h = SInt16(p.bottom - p.top - kTableScrollBar);
    // Three lines are held back when time runs down the page and two otherwise: with room for 20
    // lines a page step is 17 or 18. The floor of 1 keeps page presses moving on a very short pad.
    const SInt16 step = SInt16(h / kTableLineHeight - (table_time_down(table_of(page)) ? 3 : 2));
    return std::max<SInt16>(step, 1);
}

SInt16 horizontal_page_step(Handle page)
{
    Table_Type &t = table_of(page);
    const Rect p = pad_window_rect(page_owner(page));
    const SInt16 w = SInt16(p.right - p.left - table_label_width(t) - kTableScrollBar);
    // The floor keeps the next line from dividing by zero when the stored width is 0.
    const SInt16 width = std::max<SInt16>(table_column_width(t), 1);
    // With room for 6 columns the step is 6 when time runs down and 5 when it runs across.
    const SInt16 step = SInt16(w / width - (table_time_down(t) ? 0 : 1));
    return std::max<SInt16>(step, 1);
}

// One step of a bar's part: the new first index within 1 .. the axis count.
void step_bar(Handle page, ControlHandle bar, SInt16 part)
{
    Handle pad = page_owner(page);
    Table_Type &t = table_of(page);
    const bool vertical = bar == pad_v_scroll(pad);
    const bool down = table_time_down(t) != 0;
    // What a bar counts depends on the direction of time: the vertical bar runs over rows when
    // time runs down and over value columns when it runs across, and the horizontal bar over the
    // other. The first index does not swap: it belongs to the screen axis, so table_first_row may
    // hold a column number.
    const SInt16 count = vertical ? (down ? table_row_count(t) : table_column_count(t))
                                  : (down ? table_column_count(t) : table_row_count(t));
    const SInt16 maximum = std::max<SInt16>(count, 1);
    const SInt16 first = vertical ? table_first_row(t) : table_first_column(t);
    const SInt16 page_step = vertical ? vertical_page_step(page) : horizontal_page_step(page);
    // Wider than the indexes, so that adding a page step to a large first index cannot wrap before
    // it is clamped.
    SInt32 next = first;
    switch (part) {
    case inUpButton: next = first - 1; break;
    case inDownButton: next = first + 1; break;
    case inPageUp: next = first - page_step; break;
    case inPageDown: next = first + page_step; break;
    default: return;
    }
    // From first index 5, a page up of 17 gives -12 and so 1; from 95 of 100, a page down gives
    // 112 and so 100. At an end the index stays equal to first and nothing is scrolled.
    const SInt16 to = SInt16(std::clamp<SInt32>(next, 1, maximum));
    if (to != first) {
        set_table_scroll_page(page);
        if (vertical)
            scroll_table_rows(to);
        else
            scroll_table_columns(to);
    }
    // Done even when nothing moved. The value is read back from the page, so the thumb agrees with
    // the index the scroll stored.
    SetCtlValue(bar, vertical ? table_first_row(table_of(page)) : table_first_column(table_of(page)));
}

// The area that moves, less the scroll bars; for an embedded pad within the diagram's content
// and less the pads in front of it, whose pixels stay where they are.
RgnHandle moving_region(Handle pad, const Rect &area)
{
    // Ownership passes to the caller, which has to dispose of the region.
    RgnHandle r = NewRgn();
    RectRgn(r, &area);
    if (pad_is_embedded(pad)) {
        WindowPtr w = pad_window(pad);
        RgnHandle other = NewRgn();
        const Rect content = diagram_content_rect(w);
        RectRgn(other, &content);
        // The cut to the content comes first because the scratch region is then reused for the
        // pads in front.
        SectRgn(r, other, r);
        pads_in_front_region(w, pad, other);
        DiffRgn(r, other, r);
        DisposeRgn(other);
    }
    return r;
}

// After an embedded pad's pixels moved within `area`: the interface buttons lying over it are
// drawn again, while the graph pads of the window that meet it keep their pixels and are not
// drawn again (a graph is slow to draw and the move did not reach it).
void settle_window_over_moved_area(Handle pad, const Rect &area)
{
    WindowPtr w = pad_window(pad);
    // After a successful push the code has to reach the pop below, so no early return belongs
    // inside the object loop.
    if (!w || !push_drawing_model(drawing_window_model(w)))
        return;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 'N')
            continue;
        Rect button = object_bounds(i), meet;
        if (SectRect(&button, &area, &meet))
            InvalRect(&button);
    }
    pop_drawing_model();
    for (Handle other : embedded_window_pads(w)) {
        if (other == pad || pad_kind(other) != kGraphPad)
            continue;
        Rect r = pad_window_rect(other), meet;
        // The negative inset grows the rectangle by one pixel on each side before it is tested and
        // validated.
        InsetRect(&r, -1, -1);
        if (SectRect(&r, &area, &meet))
            ValidRect(&r);
    }
}

// A pending update of the pad's window is drawn before the pixels move.
void flush_pending_update(Handle pad)
{
    WindowPtr w = pad_window(pad);
    // Scrolling moves pixels but not the window's update region. Damage still waiting would be
    // carried to a new place while the region went on marking the old one.
    if (w && window_peek(w)->updateRgn && !EmptyRgn(window_peek(w)->updateRgn))
        update_pad(pad);
}

// Moves the pixels of `area` by (dh, dv), invalidates what came into view and draws the pad's
// update at once. A move as long as the area redraws the whole pad.
void move_pixels(Handle page, Rect area, SInt16 dh, SInt16 dv, bool less_corner)
{
    Handle pad = page_owner(page);
    WindowPtr w = pad_window(pad);
    Port_Keeper keep(w);
    // In an area 200 pixels high, a move of 200 or more leaves no old pixel to reuse, so scrolling
    // gains nothing. An empty or inverted area takes the same way, which keeps it out of the
    // region work.
    const bool whole = std::abs(dh) >= area.right - area.left || std::abs(dv) >= area.bottom - area.top ||
                       area.right <= area.left || area.bottom <= area.top;
    if (whole) {
        inval_pad(pad, false);
    } else {
        RgnHandle moving = moving_region(pad, area);
        if (less_corner) {
            RgnHandle corner = NewRgn();
            page_corner_region(pad, corner);
            DiffRgn(moving, corner, moving);
            DisposeRgn(corner);
        }
        RgnHandle saved = NewRgn();
        GetClip(saved);
        // ScrollRect moves pixels inside the clip alone; this is what holds the page corner and
        // the pads in front in place, since its rectangle is just the region's bounding box and
        // may cover them.
        SetClip(moving);
        RgnHandle exposed = NewRgn();
        const Rect bounds = (*moving)->rgnBBox;
        ScrollRect(&bounds, dh, dv, exposed);
        // The saved clip goes back before the update is drawn, which has to reach beyond the
        // moving region.
        SetClip(saved);
        DisposeRgn(saved);
        // Pixels that moved out of the page corner or were clipped away come back with the update.
        RgnHandle left_out = NewRgn();
        RectRgn(left_out, &area);
        DiffRgn(left_out, moving, left_out);
        UnionRgn(exposed, left_out, exposed);
        InvalRgn(exposed);
        DisposeRgn(left_out);
        DisposeRgn(exposed);
        DisposeRgn(moving);
        if (pad_is_embedded(pad))
            settle_window_over_moved_area(pad, area);
    }
    // Both branches have merely marked what is stale. Drawing it now keeps a held arrow from
    // piling up damage between steps.
    update_pad(pad);
}

} // namespace

// --- Presses ---

bool table_control_click(Handle page, const EventRecord *event)
{
    if (!page || !event || svc_current_tool() != kPointer)
        return false;
    Handle pad = page_owner(page);
    WindowPtr w = pad_window(pad);
    if (!w)
        return false;
    Point local = event->where;
    // Converts through the current port, so the pad's window has to be the port when this is
    // called.
    GlobalToLocal(&local);
    ControlHandle bar = nullptr;
    const SInt16 part = FindControl(local, w, &bar);
    if (bar && (bar == pad_v_scroll(pad) || bar == pad_h_scroll(pad))) {
        set_table_scroll_page(page);
        if (part >= inUpButton && part <= inPageDown) {
            // The action procedure runs again and again while the button is held, so arrows and
            // page parts scroll during the press and nothing is left to do after it.
            TrackControl(bar, local, table_scroll_action);
        } else if (part == inThumb && TrackControl(bar, local, nullptr)) {
            const bool vertical = bar == pad_v_scroll(pad);
            // The thumb is tracked without an action procedure, so the page moves once, on
            // release, to the value the control then holds. Indexes start at 1, hence the floor.
            const SInt16 value = std::max<SInt16>(GetCtlValue(bar), 1);
            if (vertical)
                scroll_table_rows(value);
            else
                scroll_table_columns(value);
            SetCtlValue(bar, vertical ? table_first_row(table_of(page)) : table_first_column(table_of(page)));
        }
        return true;
    }
    if (in_icon(page, kSenseIcon, local)) {
        // A press that began on the icon is used up even if it is released elsewhere; returning
        // true keeps the caller from treating it as a press on the table.
        if (!track_icon(page, kSenseIcon, local))
            return true;
        if (table_sense_linked(table_of(page)))
            show_sense_page(table_sense_page(table_of(page)));
        else
            page_doc_dialog(pad);
        return true;
    }
    Table_Type &t = table_of(page);
    const bool controls = !(table_report_flags(t) & kReportHideControls);
    // During a run, or with the controls hidden, this test fails and the press falls through to
    // the final false.
    if (stopped() && controls && in_icon(page, kPrintIcon, local)) {
        if (track_icon(page, kPrintIcon, local) && print_record_valid(current_print_setup())) {
            begin_modal();
            print_pad(pad);
            end_modal();
            if (WindowPtr front = FrontWindow())
                SelectWindow(front);
        }
        return true;
    }
    // The clear icon is withheld under a lock whose mask grants exactly every bit, and on a page
    // that shows none: a press on the blank place of an icon not drawn clears nothing.
    if (stopped() && controls && !table_no_clear_icon(t) && !pref_flag_11(current_parts().play) &&
        !document_lock_mask_equals(current_parts().book, kAllLockBits) && in_icon(page, kClearIcon, local)) {
        if (track_icon(page, kClearIcon, local)) {
            clear_table(page);
            if (pad_showing_page(page))
                inval_pad(pad, false);
        }
        return true;
    }
    return false;
}

// TrackControl may report part 0 while the pointer is off the part it pressed; step_bar ignores
// that and other unknown parts, so scrolling pauses until the pointer returns.
void table_scroll_action(ControlHandle control, SInt16 part)
{
    Handle page = g_scroll_page;
    if (!page || !control || !page_owner(page))
        return;
    step_bar(page, control, part);
}

// --- Keys ---

bool table_scroll_key(Handle page, UInt8 key, UInt16 modifiers)
{
    if (!page || !page_owner(page))
        return false;
    Handle pad = page_owner(page);
    ControlHandle v = pad_v_scroll(pad), h = pad_h_scroll(pad);
    set_table_scroll_page(page);
    switch (key) {
    case 's':
        if (table_first_row(table_of(page)) != 1)
            scroll_table_rows(1);
        if (v)
            SetCtlValue(v, 1);
        return true;
    case 'w': {
        const Rect p = pad_window_rect(pad);
        const SInt32 maximum = v ? GetCtlMax(v) : 1;
        // The end shows the last rows with two lines to spare; never before the first row.
        const SInt32 first = std::max<SInt32>(maximum - (p.bottom - p.top - kTableScrollBar) / kTableLineHeight + 3, 1);
        if (first != table_first_row(table_of(page)))
            scroll_table_rows(SInt16(first));
        if (v)
            SetCtlValue(v, table_first_row(table_of(page)));
        return true;
    }
    case 't':
    case 'y': {
        // Other modifiers held along with Command turn the key back to the vertical bar. Without
        // the chosen bar nothing scrolls, yet the key still counts as used.
        const bool across = (modifiers & (cmdKey | shiftKey | optionKey | controlKey)) == cmdKey;
        ControlHandle bar = across ? h : v;
        if (bar)
            step_bar(page, bar, key == 't' ? inPageUp : inPageDown);
        return true;
    }
    default: return false;
    }
}

// --- Scrolling the pixels ---

void set_table_scroll_page(Handle page) { g_scroll_page = page; }

// Stores the index as given, without a range check, and leaves the control's value alone: callers
// clamp first and set the bar afterwards.
void scroll_table_rows(SInt16 first)
{
    Handle page = g_scroll_page;
    if (!page || !page_owner(page))
        return;
    SInt16 &slot = table_first_row(table_of(page));
    // Positive when moving back towards the start: from 10 to 7 it is 3, and the pixels go down
    // three lines.
    const SInt16 delta = SInt16(slot - first);
    // A page that is not on show, or is too small, just remembers the index for its next drawing.
    if (!pad_showing_page(page) || !table_page_big_enough(page) || delta == 0) {
        slot = first;
        return;
    }
    Handle pad = page_owner(page);
    // Has to come before the new index is stored, so that the waiting update is drawn with the
    // rows that match the pixels still on screen.
    flush_pending_update(pad);
    slot = first;
    const Rect p = pad_window_rect(pad);
    // Starts at the pad's left edge, so the label column travels with the rows; the page corner is
    // kept out through the last argument of move_pixels.
    const Rect area{SInt16(p.top + 38), p.left, SInt16(p.bottom - kTableScrollBar - 1),
                    SInt16(p.right - kTableScrollBar - 1)};
    move_pixels(page, area, 0, SInt16(delta * kTableLineHeight), true);
    if (ControlHandle v = pad_v_scroll(pad)) {
        Port_Keeper keep(pad_window(pad));
        Draw1Control(v);
    }
}

void scroll_table_columns(SInt16 first)
{
    Handle page = g_scroll_page;
    if (!page || !page_owner(page))
        return;
    Table_Type &t = table_of(page);
    SInt16 &slot = table_first_column(t);
    const SInt16 delta = SInt16(slot - first);
    if (!pad_showing_page(page) || !table_page_big_enough(page) || delta == 0) {
        slot = first;
        return;
    }
    Handle pad = page_owner(page);
    flush_pending_update(pad);
    slot = first;
    const Rect p = pad_window_rect(pad);
    // Starts 3 pixels right of the label column, which therefore stays put while the value columns
    // move; no corner has to be cut out.
    const Rect area{SInt16(p.top + kTableTopStrip), SInt16(p.left + table_label_width(t) + 3),
                    SInt16(p.bottom - kTableScrollBar - 1), SInt16(p.right - kTableScrollBar - 1)};
    // With columns 60 wide, going from first column 2 to 4 gives a delta of -2 and moves the
    // pixels 120 to the left.
    move_pixels(page, area, SInt16(delta * table_column_width(table_of(page))), 0, false);
    if (ControlHandle h = pad_h_scroll(pad)) {
        Port_Keeper keep(pad_window(pad));
        Draw1Control(h);
    }
}

// --- The column width drag ---

bool drag_table_column_width(Handle page, Point local)
{
    if (!page || svc_current_tool() != kPointer || !page_owner(page))
        return false;
    Table_Type &t = table_of(page);
    const Rect p = table_pad_rect(page);
    if (local.v < p.top + kTableTopStrip || local.v >= p.bottom - kTableScrollBar)
        return false;
    const SInt16 label = table_label_width(t), width = table_column_width(t);
    // Boundary 1 is the label column's right edge, boundary k the right edge of value column k - 1.
    SInt16 boundary = 0;
    if (std::abs(local.h - (p.left + label)) <= kBoundarySlack) {
        boundary = 1;
    } else {
        // Position 1 is the first value column, whose right edge is boundary 2. The search ends at
        // the first edge hidden behind the vertical bar, since later ones lie further right.
        const SInt16 positions = visible_table_columns(page);
        for (SInt16 c = 1; c < positions; ++c) {
            SInt16 left, right;
            table_column_span(page, c, &left, &right);
            if (right > p.right - kTableScrollBar)
                break;
            if (std::abs(local.h - right) <= kBoundarySlack) {
                boundary = SInt16(c + 1);
                break;
            }
        }
    }
    if (boundary == 0)
        return false;
    const UInt32 start = TickCount();
    // A short click on a boundary ends here with false, so the caller can still treat it as an
    // ordinary press.
    while (StillDown() && TickCount() - start < kDragHoldTicks) {
        UInt32 unused = 0;
        Delay(1, &unused);
    }
    if (!StillDown())
        return false;
    // Width taken by the value columns left of the dragged one, at the old shared width: 0 for
    // boundary 2, 120 for boundary 4 with columns of 60. Boundary 1 makes no use of it.
    const SInt32 before = SInt32(boundary - 2) * width;
    const SInt16 lowest = boundary == 1 ? SInt16(p.left + kNarrowest) : SInt16(p.left + label + before + kNarrowest);
    // Value column boundaries stop short of the vertical bar, as the label column's does.
    const SInt16 highest = boundary == 1 ? SInt16(p.right - width - 17) : SInt16(p.right - 17);
    // On a narrow pad no position is allowed, and std::clamp requires its low bound not to exceed
    // its high one.
    if (highest < lowest)
        return false;
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    // In this mode a line drawn a second time in the same place vanishes, so each move is an erase
    // followed by a draw, and draws have to stay paired.
    PenMode(patXor);
    PenSize(boundary == 1 ? 2 : 1, 1);
    auto draw_line = [&](SInt16 x) {
        MoveTo(x, SInt16(p.top + kTableTopStrip));
        LineTo(x, SInt16(p.bottom - kTableScrollBar));
    };
    SInt16 x = std::clamp<SInt16>(local.h, lowest, highest);
    draw_line(x);
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        const SInt16 next = std::clamp<SInt16>(m.h, lowest, highest);
        if (next != x) {
            draw_line(x);
            x = next;
            draw_line(x);
        }
    }
    Point m;
    GetMouse(&m);
    const SInt16 last = std::clamp<SInt16>(m.h, lowest, highest);
    if (last != x) {
        draw_line(x);
        x = last;
        draw_line(x);
    }
    // Erases the last line, which needs the XOR mode and pen size, so the pen state is restored
    // after it.
    draw_line(x);
    SetPenState(&pen);
    Table_Type &u = table_of(page);
    if (boundary == 1)
        table_label_width(u) = SInt16(x - p.left);
    else
        table_column_width(u) = SInt16(x - before - table_label_width(u) - p.left);
    // A new width changes how many columns fit, so the bars and their ranges are set again before
    // the page is redrawn.
    place_table_scroll_bars(page);
    set_table_scroll_ranges(page);
    inval_pad(page_owner(page), false);
    svc_mark_changed();
    return true;
}
