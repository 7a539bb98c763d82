// Process frames: drawing, clicks, the documentation dialog, twins and clipping.
#include "diagram/frames/process_frames.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kHover = 0x2;
constexpr SInt16 kMinButtonZoom = 64;
constexpr SInt16 kDialogTexts = 2001, kNoDocumentation = 31;
constexpr UInt8 kReturnKeyCode = 0x24;

// The clip as it was before clip_out_process_frames, owned here until restore_clip_after_frames
// puts it back. While it is non-null the frames are cut out, and a second call to
// clip_out_process_frames returns at once; otherwise it would save the already cut clip as the
// original.
RgnHandle g_saved_clip = nullptr;

SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

Rect window_rect(Rect r)
{
    model_to_window_rect(&r);
    return r;
}

bool printing() { return diagram_draw_state().printing != 0; }

// The pen draws inside the rectangle, so the ring starts `out` pixels outside r and grows inward
// by `width`. With out 5 and width 3 it covers the band from 5 to 2 pixels outside r. The pen size
// stays changed, so callers restore the pen state.
void rounded_line(const Rect &r, SInt16 out, SInt16 width, SInt16 corner)
{
    Rect a = r;
    InsetRect(&a, SInt16(-out), SInt16(-out));
    PenSize(width, width);
    FrameRoundRect(&a, corner, corner);
}

} // namespace

std::string_view frame_documentation(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || o->kind != 'P' || !o->name_or_members)
        return {};
    Handle h = static_cast<Handle>(o->name_or_members);
    if (!*h)
        return {};
    // The scan stops at the block's size, so text without a terminating zero cannot run past the
    // handle. The view points into the block itself and holds only until that block moves or is
    // replaced.
    return std::string_view(*h, strnlen(*h, size_t(GetHandleSize(h))));
}

bool set_frame_documentation(SInt16 object, std::string_view text)
{
    diagram_struct *o = object_record(object);
    if (!o || o->kind != 'P')
        return false;
    // The new block is filled before the old one is touched, so a failed allocation leaves the
    // frame's text as it was. Empty text leaves h null, which frame_documentation reads as no
    // documentation.
    Handle h = nullptr;
    if (!text.empty()) {
        h = NewHandle(Size(text.size() + 1));
        if (!h)
            return false;
        std::memcpy(*h, text.data(), text.size());
        (*h)[text.size()] = 0;
    }
    // NewHandle can move memory, so the record is looked up again before it is written.
    o = object_record(object);
    if (o->name_or_members)
        DisposeHandle(static_cast<Handle>(o->name_or_members));
    o->name_or_members = h;
    return true;
}

Rect doc_button_rect(SInt16 object)
{
    if (!object_exists(object))
        return Rect{0, 0, 0, 0};
    const Rect t = frame_title_rect(object);
    // The button is 16 units square, 3 below and 10 right of the title bar's corner. A bar whose
    // top is 100 and left 200 gives top 103, left 210, bottom 119, right 226 in model units, which
    // are then turned into window pixels.
    return window_rect(Rect{SInt16(t.top + 3), SInt16(t.left + 10), SInt16(t.top + 19), SInt16(t.left + 26)});
}

void draw_doc_button(SInt16 object)
{
    const Rect r = doc_button_rect(object);
    set_object_color(object);
    FillRoundRect(&r, s(8), s(8), &kPatWhite);
    FrameRoundRect(&r, s(8), s(8));
    TextFace(bold);
    // QuickDraw takes size 0 as the default font size, so a size scaled down to nothing is held at
    // 1.
    TextSize(std::max<SInt16>(1, s(12)));
    MoveTo(SInt16(r.left + s(4)), SInt16(r.bottom - s(3)));
    DrawChar('?');
    set_diagram_font();
    if (colour_drawing_on())
        PmBackColor(drawing_background_colour());
}

void draw_doc_button_pressed(SInt16 object)
{
    const Rect r = doc_button_rect(object);
    // Click tracking calls this repeatedly between other drawing, so the pen and the foreground
    // colour are saved here and put back below.
    PenState pen;
    GetPenState(&pen);
    RGBColor fore;
    GetForeColor(&fore);
    FillRoundRect(&r, s(10), s(10), &kPatBlack);
    if (colour_drawing_on())
        PmForeColor(0);
    else
        ForeColor(whiteColor);
    TextFace(bold);
    TextSize(std::max<SInt16>(1, s(12)));
    MoveTo(SInt16(r.left + s(4)), SInt16(r.bottom - s(3)));
    DrawChar('?');
    RGBForeColor(&fore);
    set_diagram_font();
    SetPenState(&pen);
}

void draw_process_frame(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o || o->kind != 'P')
        return;
    const Rect frame = object_frame_rect(object);
    // The record's location is brought in line with the frame's top left corner each time the
    // frame is drawn.
    o->location = Point{frame.top, frame.left};
    if (o->selection_state & kSelected) {
        erase_object_nubs(object);
        draw_object_nubs(object);
    }
    const bool colour = colour_drawing_on();
    set_object_color(object);
    const Rect bar = window_rect(frame_title_rect(object));
    Rect longer = bar;
    // The white plate reaches 5 units below the title bar, so half of the 10-unit curve of its
    // lower corners falls beneath the dividing line drawn next. The contents and the border are
    // drawn later, over this plate.
    longer.bottom = SInt16(longer.bottom + s(5));
    if (colour && diagram_draw_state().recording)
        EraseRoundRect(&longer, s(20), s(20));
    else
        FillRoundRect(&longer, s(20), s(20), &kPatWhite);
    MoveTo(bar.left, SInt16(bar.bottom - 1));
    LineTo(SInt16(bar.right - 1), SInt16(bar.bottom - 1));
    set_diagram_font();
    // Printing brings out the title even when the title bar buttons are off, while the
    // documentation button still depends on that setting.
    if (printing() || title_bar_buttons_shown())
        draw_frame_title(object);
    if (!frame_documentation(object).empty() && title_bar_buttons_shown())
        draw_doc_button(object);
    if (colour)
        PmBackColor(drawing_background_colour());
    draw_frame_contents(object);
    // The border comes last so that its lines lie over the title plate and the contents.
    draw_process_frame_border(object);
}

void draw_process_frame_border(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    const bool hover = (o->selection_state & kHover) != 0;
    // A hovered frame shows the thick ring of style 2 in light grey whatever its own style, so
    // even a frame without a border gets one. Otherwise a style outside 1 to 4 draws nothing.
    const SInt16 style = hover ? SInt16(2) : o->text_option;
    if (style < 1 || style > 4)
        return;
    PenState pen;
    GetPenState(&pen);
    RGBColor fore;
    GetForeColor(&fore);
    const bool colour = colour_drawing_on() && !printing();
    if (hover)
        PenPat(&kPatLtGray);
    const SInt16 z = current_zoom();
    const Rect r = object_rect_with_label(object);
    const SInt16 one = SInt16(std::max<SInt32>(1, scale_length(1)));
    const SInt16 corner = s(20);
    // Paints a ring in the background colour, or white when printing or without colour, to open
    // the gap between the lines of a multiple border. It puts the foreground colour back so that
    // the next line comes out in the frame's own pen colour.
    auto background = [&](SInt16 out, SInt16 width) {
        RGBColor saved;
        GetForeColor(&saved);
        if (colour)
            PmForeColor(drawing_background_colour());
        else
            ForeColor(whiteColor);
        rounded_line(r, out, width, corner);
        RGBForeColor(&saved);
    };
    if (colour && !hover)
        PmForeColor(object_pen_colour(object));
    switch (style) {
    case 1:
        rounded_line(r, 0, one, corner);
        break;
    case 2:
        // The ring lies 4 units outside the frame on each side, so the corner diameter grows from
        // 20 to 28 and its curve stays parallel to the frame's.
        rounded_line(r, SInt16(4 * z / 128), SInt16(std::max<SInt32>(1, scale_length(5))), s(28));
        break;
    case 3:
        // Unlike the other widths these two have no floor: far zoomed out they vanish.
        rounded_line(r, SInt16(5 * z / 128), SInt16(3 * z / 128), corner);
        // At zoom 128 the heavy ring covers 5 to 2 pixels outside the frame, this gap covers 2 to
        // 0, and the thin line then starts at the frame's edge. The bands meet without
        // overlapping, so changing one offset or width means changing its neighbours.
        background(SInt16(2 * z / 128), SInt16(2 * z / 128));
        rounded_line(r, 0, one, corner);
        break;
    case 4:
        rounded_line(r, 0, one, corner);
        // At zoom 128 the gap fills the single pixel outside the inner line, and the outer line
        // starts at 2, just beyond it.
        background(SInt16(z / 128), 1);
        rounded_line(r, SInt16(2 * z / 128), one, corner);
        break;
    default:
        break;
    }
    RGBForeColor(&fore);
    SetPenState(&pen);
}

bool process_frame_click(SInt16 object, const EventRecord *event, bool flag)
{
    const diagram_struct *o = object_record(object);
    if (!o || o->kind != 'P' || !event)
        return false;
    // The point is compared with the button and the nubs in window pixels, so the caller must have
    // converted it to the diagram window's coordinates already.
    const Point where = event->where;
    const Rect button = doc_button_rect(object);
    const bool has_text = !frame_documentation(object).empty();
    // A selected frame tests its nubs before the button, so a nub wins where the two overlap. A
    // selection state without the selected bit, such as hover alone, takes no click at all.
    if (o->selection_state != 0) {
        if (!(o->selection_state & kSelected))
            return false;
        const Object_Nubs &nubs = compute_object_nubs(object);
        for (const Rect &nub : nubs.nub)
            if (PtInRect(where, &nub)) {
                resize_frame_by_nub(where, object);
                return true;
            }
        if (!has_text || !PtInRect(where, &button))
            return false;
    } else {
        if (flag)
            return false;
        // Below this zoom the button does not respond and the click only selects the frame. The
        // result is still false, so the caller sees the click as not taken.
        if (current_zoom() < kMinButtonZoom) {
            select_object(object);
            return false;
        }
        if (!has_text || !PtInRect(where, &button))
            return false;
    }
    Port_Keeper keep;
    // GetMouse reports in the current port's coordinates, so the diagram's port must be current
    // for the point to be comparable with the button.
    if (GrafPtr port = diagram_port())
        SetPort(port);
    draw_doc_button_pressed(object);
    bool inside = true;
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const bool now = PtInRect(p, &button);
        // Redraws only when the mouse crosses the button's edge, which avoids flicker while the
        // button is held.
        if (now != inside) {
            inside = now;
            if (inside)
                draw_doc_button_pressed(object);
            else
                draw_doc_button(object);
        }
        wait_next_tick();
    }
    // The button goes back to its normal look before the dialog opens. Releasing outside it opens
    // nothing, but the click still counts as taken.
    draw_doc_button(object);
    if (inside) {
        begin_modal();
        edit_frame_text(object);
        end_modal();
    }
    return true;
}

// --- The documentation dialog ---

namespace {
std::string g_shown_text; // the text the open documentation dialog shows

// Item `item` of the documentation dialog 706 framed twice, and the text in item 2 (the
// "no documentation" text when empty).
void draw_documentation_frame(DialogPtr dialog, SInt16 item, std::string_view text)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    Rect outer = box;
    InsetRect(&outer, -2, -2);
    FrameRect(&outer);
    InsetRect(&outer, -2, -2);
    FrameRect(&outer);
    Rect text_box;
    GetDItem(dialog, 2, &type, &h, &text_box);
    if (!text.empty()) {
        TETextBox(text.data(), long(text.size()), &text_box, teJustLeft);
    } else {
        Str255 none{};
        GetIndString(none, kDialogTexts, kNoDocumentation);
        TETextBox(none + 1, none[0], &text_box, teJustLeft);
    }
}

// A dialog's user item procedure receives only the dialog and the item number, so the text and the
// icon reach it through file-level variables.
void draw_shown_text(DialogPtr dialog, SInt16 item) { draw_documentation_frame(dialog, item, g_shown_text); }

const Bits16 *g_shown_icon = nullptr; // the variable's icon the open dialog shows in item 3
void draw_shown_icon(DialogPtr dialog, SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (g_shown_icon) {
        Rect r{box.top, box.left, SInt16(box.top + 16), SInt16(box.left + 16)};
        PlotBits16(g_shown_icon, &r, srcCopy);
    }
}
} // namespace

void show_documentation_dialog(std::string title, std::string_view text, const Bits16 *icon)
{
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr dialog = GetNewDialog(kFrameTextDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!dialog) {
        SetPort(saved);
        return;
    }
    // The text has to be in place before the dialog first draws, because the procedure installed
    // for item 6 reads it from here.
    g_shown_text.assign(text);
    SetPort(reinterpret_cast<GrafPtr>(dialog));
    HideDItem(dialog, 7);
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, 5, &type, &h, &box);
    SetDItem(dialog, 5, type, reinterpret_cast<Handle>(draw_default_button_outline), &box);
    GetDItem(dialog, 6, &type, &h, &box);
    SetDItem(dialog, 6, type, reinterpret_cast<Handle>(draw_shown_text), &box);
    g_shown_icon = icon;
    if (icon) {
        GetDItem(dialog, 3, &type, &h, &box);
        // The handle must go before SetDItem, which overwrites the item's handle field with the
        // drawing procedure and so loses the last reference to the label.
        if (h)
            DisposeHandle(h); // the label's text, no longer the item's
        SetDItem(dialog, 3, userItem | itemDisable, reinterpret_cast<Handle>(draw_shown_icon), &box);
    }
    SelIText(dialog, 7, 0, 0);
    GetDItem(dialog, 4, &type, &h, &box);
    fit_string_to_width(&title, SInt16(box.right - box.left));
    Str255 heading{};
    // A Pascal string keeps its length in one byte, so the title is cut at 255 characters.
    heading[0] = UInt8(std::min<size_t>(title.size(), 255));
    if (heading[0])
        std::memcpy(heading + 1, title.data(), heading[0]);
    SetIText(h, heading);
    ShowWindow(reinterpret_cast<WindowPtr>(dialog));
    SInt16 item = 0;
    // Ends only on item 1, which comes from a click on that button or from the filter when it
    // accepts a key.
    do
        ModalDialog(frame_text_filter, &item);
    while (item != 1);
    // The text and the icon are cleared only after the dialog whose drawing reads them is gone.
    DisposeDialog(dialog);
    g_shown_text.clear();
    g_shown_icon = nullptr;
    SetPort(saved);
}

void edit_frame_text(SInt16 object)
{
    show_documentation_dialog(std::string(frame_title_text(object)), frame_documentation(object));
}

Boolean frame_text_filter(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (!event || event->what != keyDown)
        return false;
    const UInt8 ch = UInt8(event->message & 0xFF);
    const UInt8 code = UInt8((event->message >> 8) & 0xFF);
    const UInt16 others = shiftKey | optionKey | controlKey;
    // Command with the Return key counts as OK only without shift, option or control. The next
    // test accepts characters 3 and 13 unless command and shift are both down, so Shift-Return
    // closes the dialog and Command-Shift-Return does not.
    const bool command_return = code == kReturnKeyCode && (event->modifiers & cmdKey) && !(event->modifiers & others);
    const bool plain = (ch == 3 || ch == 13) && !((event->modifiers & cmdKey) && (event->modifiers & shiftKey));
    if (command_return || plain) {
        // Drops the waiting events, so that repeated keys or clicks made meanwhile do not reach
        // whatever window comes next.
        FlushEvents(everyEvent, 0);
        if (item)
            *item = 1;
        flash_button(dialog, 1);
    }
    // True ends the current ModalDialog call. For a key that was not accepted the item is not 1,
    // so the loop in show_documentation_dialog simply calls it again.
    return true; // typed keys never reach the dialog
}

void copy_frame_text(Model_Index source, Model_Index target)
{
    Object_Handle from = object_handle(static_cast<Drawing_Handle>(source.container), source.index);
    Object_Handle to = object_handle(static_cast<Drawing_Handle>(target.container), target.index);
    // A source without a title copies nothing, not even its number and id. Equal handles are
    // refused because the target's title is disposed of further down, which would destroy the
    // source's own.
    if (!from || !to || from == to || !(*from)->text || (*from)->text_length == 0)
        return;
    // HandToHand replaces the handle with a duplicate, so each frame owns its title. It runs
    // before any field changes, and a failure leaves the target untouched.
    Handle copy = (*from)->text;
    if (HandToHand(&copy) != noErr || !copy)
        return;
    (*to)->serial = (*from)->serial;
    (*to)->sector_id = (*from)->sector_id;
    if ((*to)->text)
        DisposeHandle((*to)->text);
    (*to)->text = copy;
    (*to)->text_length = (*from)->text_length;
}

// --- Clipping and counting ---

void clip_out_process_frames()
{
    // Must be paired with restore_clip_after_frames. Both act only in view mode 1, so the mode
    // must not change between the two calls.
    if (svc_view_mode() != 1 || g_saved_clip)
        return;
    GrafPtr port = diagram_port();
    if (!port)
        return;
    Port_Keeper keep(port);
    g_saved_clip = NewRgn();
    RgnHandle work = NewRgn(), frame = NewRgn();
    if (g_saved_clip && work && frame) {
        GetClip(g_saved_clip);
        CopyRgn(g_saved_clip, work);
        const SInt16 end = object_slot_end();
        for (SInt16 i = 0; i < end; ++i) {
            const diagram_struct *o = object_record(i);
            if (!o || o->kind != 'P' || !o->story_shown)
                continue;
            // The whole rectangle is cut out, rounded corners and label included. Frames outside
            // the port are skipped, as they cannot affect the clip.
            Rect r = object_rect_with_label(i), meet;
            if (!SectRect(&r, &port->portRect, &meet))
                continue;
            RectRgn(frame, &r);
            DiffRgn(work, frame, work);
        }
        // SetClip copies the region, so the work region can be disposed of right after.
        SetClip(work);
    }
    if (work)
        DisposeRgn(work);
    if (frame)
        DisposeRgn(frame);
}

void restore_clip_after_frames()
{
    if (svc_view_mode() != 1 || !g_saved_clip)
        return;
    Port_Keeper keep;
    if (GrafPtr port = diagram_port())
        SetPort(port);
    SetClip(g_saved_clip);
    DisposeRgn(g_saved_clip);
    g_saved_clip = nullptr;
}

SInt16 count_selected_frames(SInt16 *first_frame, SInt16 *buttons, SInt16 *pictures, SInt16 *first_picture,
                             SInt16 *first_button)
{
    // Only first_frame is reset here. The picture and button counters are added to, so callers
    // must set them to zero first, and the first picture and button are left unwritten when there
    // is none.
    const Draw_Specs *specs = current_draw_specs();
    if (first_frame)
        *first_frame = -1;
    if (!specs || specs->selection_count <= 0 || object_slot_end() <= 0)
        return 0;
    SInt16 frames = 0;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !(o->selection_state & kSelected))
            continue;
        if (o->kind == 'P') {
            if (frames == 0 && first_frame)
                *first_frame = i;
            ++frames;
        } else if ((o->kind == 'H' || o->kind == 'M') && pictures) {
            // The first index is recorded only while the counter is still 0. A caller passing in 2
            // would get 3 after one picture, but no first index.
            if (*pictures == 0 && first_picture)
                *first_picture = i;
            ++*pictures;
        } else if (o->kind == 'N' && buttons) {
            if (*buttons == 0 && first_button)
                *first_button = i;
            ++*buttons;
        }
    }
    return frames;
}
