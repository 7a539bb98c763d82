// Frame title bars: geometry, buttons, drawing and editing the title in place.
#include "diagram/frames/frame_titles.h"

#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/handler_chain.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/editing/name_editing.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/process_frames.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Lays out, draws and runs the title bars of sectors ('g') and the title text of sectors and
// process frames ('P'). Button and text areas are set in model units from frame_title_rect and
// converted to window pixels, so drawing, hit tests and the editor share one geometry. Clicks and
// keys arrive through frame_click and frame_key, which install_frame_titles puts into the handler
// chains. A title is edited in the shared text editor; g_typing marks text still to be stored, and
// Return or end_frame_title_edit hands it to rename_frame_title, which may refuse it.
constexpr SInt16 kIconClosed = 129, kIconOpen = 130, kIconNotHolding = 133, kIconHolding = 134;
constexpr SInt16 kIconSelectPressed = 150, kIconSelectUp = 151;
constexpr SInt16 kDrawingBegin = 130, kDrawingEnd = 131, kBitmapBegin = 142, kBitmapEnd = 143;
constexpr SInt16 kMinButtonZoom = 64;

bool g_typing = false; // a key went to the title being edited

Rect window_rect(Rect r)
{
    model_to_window_rect(&r);
    return r;
}

Rect empty_rect() { return Rect{0, 0, 0, 0}; }

// A rectangle relative to the title bar, model units, converted to window pixels.
Rect bar_rect(SInt16 object, bool from_right, SInt16 a, SInt16 top, SInt16 b, SInt16 bottom)
{
    if (!object_exists(object))
        return empty_rect();
    const Rect t = frame_title_rect(object);
    // Offsets from the right edge are negative: with t.right at 200, -35 and -3 give 165 to 197.
    // The conversion to pixels comes last, so the offsets scale with the zoom.
    const SInt16 base = from_right ? t.right : t.left;
    return window_rect(Rect{SInt16(t.top + top), SInt16(base + a), SInt16(t.top + bottom), SInt16(base + b)});
}

bool frame_open(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && (o->flag_word & kFrameOpen);
}

bool printing() { return diagram_draw_state().printing != 0; }

// The diagram window's port for a scope (the current port when there is no window).
struct Diagram_Port : Port_Keeper {
    Diagram_Port()
    {
        if (GrafPtr port = diagram_port())
            SetPort(port);
    }
};

// Tracks the mouse until release; `changed` is called with the new inside state at each change.
template <typename F> bool track_inside(const Rect &hit, bool inside, F changed)
{
    // The caller draws the first pressed state itself, since `changed` runs just on crossings. A
    // button released before the first pass returns `inside` as it was given, so a quick click
    // still counts.
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const bool now = PtInRect(p, &hit);
        if (now != inside) {
            inside = now;
            changed(inside);
        }
        wait_next_tick();
    }
    return inside;
}

std::string edited_text()
{
    TEHandle te = shared_text_edit();
    if (!te || !(*te)->hText)
        return {};
    // A copy, because the editor's text block can move or change while the caller measures or
    // stores it.
    return std::string(*(*te)->hText, size_t(std::max<SInt16>((*te)->teLength, 0)));
}

SInt16 model_line_height()
{
    set_diagram_font();
    // The font is measured in window pixels, while the text area is built in model units, so the
    // height is scaled back.
    return SInt16(unscale_length(diagram_line_height()));
}

void set_title_font()
{
    set_diagram_font();
    if (printing()) {
        // On paper the drawing's own name font and size replace the zoomed screen font; without a
        // drawing the diagram font stays.
        if (const Draw_Specs *s = current_draw_specs()) {
            TextFont(s->name_font);
            TextSize(s->name_size);
            TextFace(0);
        }
    }
}

} // namespace

// --- Geometry ---

Title_Bar_Metrics title_bar_metrics(SInt16 s)
{
    if (s < 18)
        return Title_Bar_Metrics{22, 5, 4, 4};
    // Here d is negative, so subtracting it moves the buttons down as the bar grows. Size 18 gives
    // -3 / 2 = -1 and the values 28, 6, 5, 5; size 24 gives -4 and 34, 9, 8, 8. Sizes below 18
    // share the fixed set.
    const SInt16 d = SInt16((15 - s) / 2);
    return Title_Bar_Metrics{SInt16(s + 10), SInt16(5 - d), SInt16(4 - d), SInt16(4 - d)};
}

Title_Bar_Metrics current_title_bar_metrics()
{
    const Draw_Specs *s = current_draw_specs();
    // Without a drawing, 9 selects the fixed set of metrics.
    return title_bar_metrics(s ? s->name_size : 9);
}

Rect open_button_rect(SInt16 object)
{
    const SInt16 o = current_title_bar_metrics().open_top;
    return bar_rect(object, false, 3, o, 35, SInt16(o + 16));
}

Rect select_button_rect(SInt16 object)
{
    const SInt16 o = current_title_bar_metrics().select_top;
    // This icon box (25 to 57) overlaps the open button's (3 to 35). The icons are merged with
    // srcOr, so neither wipes out the other, and the hit rectangles (10 to 29 and 32 to 50) are
    // kept apart.
    return bar_rect(object, false, 25, o, 57, SInt16(o + 16));
}

Rect holds_button_rect(SInt16 object)
{
    const SInt16 o = current_title_bar_metrics().holds_top;
    return bar_rect(object, true, -35, o, -3, SInt16(o + 16));
}

Rect open_button_hit_rect(SInt16 object)
{
    const SInt16 o = current_title_bar_metrics().open_top;
    // Narrower than the 32-unit icon box. Besides testing clicks it is the area erased before the
    // icon is redrawn, so widening it could rub out the neighbouring button.
    return bar_rect(object, false, 10, o, 29, SInt16(o + 11));
}

Rect select_button_hit_rect(SInt16 object)
{
    const SInt16 o = current_title_bar_metrics().select_top;
    return bar_rect(object, false, 32, SInt16(o - 1), 50, SInt16(o + 16));
}

Rect holds_button_hit_rect(SInt16 object)
{
    const SInt16 o = current_title_bar_metrics().holds_top;
    return bar_rect(object, true, -27, SInt16(o - 1), -11, SInt16(o + 16));
}

Rect frame_title_text_area(SInt16 object)
{
    const Rect t = frame_title_rect(object);
    const bool sector = object_kind(object) == 'g';
    const SInt16 line = model_line_height();
    const SInt16 c = SInt16((t.bottom - t.top - line) / 2);
    const SInt16 bottom = SInt16(t.bottom - c);
    // The side margins keep the title clear of the buttons; a sector needs wider ones for its
    // open, select and holds icons.
    return Rect{SInt16(bottom - line), SInt16(t.left + (sector ? 57 : 36)), bottom,
                SInt16(t.right - (sector ? 59 : 40))};
}

bool title_bar_buttons_shown() { return diagram_text_size() >= 3; }

Rect frame_title_text_rect(SInt16 object, bool from_edit)
{
    if (!object_exists(object))
        return empty_rect();
    set_title_font();
    // On screen a text too small to read has no rectangle at all, and callers get zeros; printing
    // goes on regardless.
    if (!printing() && !title_bar_buttons_shown())
        return empty_rect();
    const Rect area = window_rect(frame_title_text_area(object));
    // While editing, the editor's text is measured instead of the stored title, so the box follows
    // what is typed.
    std::string text = from_edit ? edited_text() : std::string(frame_title_text(object));
    fit_string_to_width(&text, SInt16(area.right - area.left));
    const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
    const SInt16 middle = SInt16((area.left + area.right) / 2);
    const Rect bar = window_rect(frame_title_rect(object));
    const SInt16 line = diagram_line_height();
    const SInt16 top = SInt16((bar.top + bar.bottom - line) / 2);
    // One pixel is added on each side of the text. With a middle of 150 and a width of 41 the box
    // runs from 129 to 172; an empty title still gives a box two pixels wide.
    return Rect{top, SInt16(middle - width / 2 - 1), SInt16(top + line), SInt16(middle - width / 2 + width + 1)};
}

// --- Clicks on a sector ---

bool sector_title_click(SInt16 object, Point *where)
{
    diagram_struct *o = object_record(object);
    if (!o || o->kind != 'g' || !where)
        return false;
    bool taken = false;
    const Object_Nubs &nubs = compute_object_nubs(object);
    // The nubs of a selected sector come before its buttons. With the containers expanded a nub
    // click is still taken, but nothing is resized.
    if (o->selection_state != 0) {
        for (const Rect &nub : nubs.nub)
            if (PtInRect(*where, &nub)) {
                if (!containers_expanded())
                    resize_sector_by_nub(*where, object);
                update_drawing_extent();
                return true;
            }
    }
    o = object_record(object);
    // Too small a zoom, or no title bar, leaves no buttons to hit: the sector is selected and
    // false tells the caller that the click was not used up.
    if (current_zoom() < kMinButtonZoom || !(o->flag_word & kFrameTitleBar)) {
        select_object(object);
        update_drawing_extent();
        return false;
    }
    const bool open = (o->flag_word & kFrameOpen) != 0;
    const Rect open_hit = open_button_hit_rect(object), holds_hit = holds_button_hit_rect(object);
    const Rect select_hit = select_button_hit_rect(object);
    if (PtInRect(*where, &open_hit)) {
        // With the containers expanded the button does nothing, yet the click does not fall
        // through to selecting the sector either.
        if (!containers_expanded()) {
            toggle_sector_open(object);
            taken = true;
        }
    } else if (PtInRect(*where, &holds_hit)) {
        if (open && !containers_expanded()) {
            toggle_sector_holds(object);
            taken = true;
        }
    } else if (PtInRect(*where, &select_hit)) {
        if (open) {
            track_select_contents_button(object, select_object);
            taken = true;
        }
    } else {
        select_object(object);
        const Rect title = frame_title_text_rect(object, false);
        const Rect bar = window_rect(frame_title_rect(object));
        // Making the sector active is what opens its title for editing. An empty title has a box
        // too narrow to aim at, so then the whole bar will do.
        if (PtInRect(*where, &title) || (PtInRect(*where, &bar) && frame_title_text(object).empty()))
            set_active_object(object);
    }
    update_drawing_extent();
    return taken;
}

namespace {

// An opening sector shows its contents from the centre outward: a rectangle that starts as the
// centre of the picture area grows by a sixteenth of the area on each side per step, and each
// ring it gains is drawn at once.
void animate_sector_open(const Rect &area)
{
    // For an area 320 wide, dh is 20: the first ring reaches 20 pixels from the centre and the
    // eighth reaches the edges at 160. Later rings are cut to nothing by the clip region.
    const SInt16 dh = SInt16((area.right - area.left) / 16), dv = SInt16((area.bottom - area.top) / 16);
    const SInt16 ch = SInt16((area.left + area.right) / 2), cv = SInt16((area.top + area.bottom) / 2);
    Rect previous{cv, ch, cv, ch};
    RgnHandle ring = NewRgn(), inner = NewRgn(), clip = NewRgn();
    if (!ring || !inner || !clip) {
        for (RgnHandle r : {ring, inner, clip})
            if (r)
                DisposeRgn(r);
        inval_window_rect(area);
        return;
    }
    RectRgn(clip, &area);
    for (int step = 1; step <= 15; ++step) {
        Rect next = previous;
        InsetRect(&next, SInt16(-dh), SInt16(-dv));
        RectRgn(ring, &next);
        RectRgn(inner, &previous);
        // Taking the previous rectangle away leaves just the new ring, so parts already shown are
        // not drawn again.
        DiffRgn(ring, inner, ring);
        SectRgn(ring, clip, ring);
        InvalRgn(ring);
        // Draws now; otherwise the rings would pile up and appear together at the end.
        update_diagram_window();
        previous = next;
    }
    if (dh == 0 || dv == 0)
        inval_window_rect(area); // an area too small to grow into
    DisposeRgn(ring);
    DisposeRgn(inner);
    DisposeRgn(clip);
}

} // namespace

void toggle_sector_open(SInt16 sector)
{
    diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    Diagram_Port port;
    const bool colour = colour_drawing_on();
    if (colour)
        set_object_color(sector);
    // The state is read once, before tracking. `show` draws either this state or its opposite, and
    // the flag itself changes after the button is released inside.
    const bool was_open = (g->flag_word & kFrameOpen) != 0;
    const Rect open_hit = open_button_hit_rect(sector), select_hit = select_button_hit_rect(sector);
    const bool icons = title_bar_buttons_shown() && !containers_expanded();
    auto show = [&](bool target) {
        if (!icons)
            return;
        EraseRect(&open_hit);
        EraseRect(&select_hit);
        const bool shows_open = target ? !was_open : was_open;
        draw_bar_icon(shows_open ? kIconOpen : kIconClosed, open_button_rect(sector));
        if (shows_open)
            draw_select_button(sector, false);
    };
    show(true);
    const bool inside = track_inside(open_hit, true, show);
    // A release outside restores the icons and leaves the flag, the contents and the document's
    // changed mark alone.
    if (!inside) {
        show(false);
    } else {
        g = object_record(sector);
        const Rect area = movie_frame_rect(sector);
        if (!was_open) {
            g->flag_word = SInt16(g->flag_word | kFrameOpen);
            if (g->flag_word & kFrameAnimate) {
                animate_sector_open(area);
            } else {
                Rect invalid = area;
                if (g->movies) {
                    Rect box = movie_record_box(sector);
                    // The movies' box is moved to the area's top left corner and widened by a
                    // pixel, so movies larger than the picture area are redrawn in full.
                    OffsetRect(&box, SInt16(area.left - box.left), SInt16(area.top - box.top));
                    InsetRect(&box, -1, -1);
                    unite_rect(&invalid, box);
                }
                inval_window_rect(invalid);
            }
        } else {
            // Closing turns holding on and then collects the contents, before anything is redrawn,
            // so a closed sector has its contents assigned even if it was not holding them while
            // open.
            g->flag_word = SInt16((g->flag_word & ~kFrameOpen) | kFrameHoldsContents);
            assign_sector_contents(sector);
            if (object_record(sector)->flag_word & kFrameAnimate)
                animate_sector_close(sector);
            else
                inval_window_rect(area);
        }
        svc_mark_changed();
        const Rect holds = holds_button_hit_rect(sector);
        EraseRect(&holds);
        draw_holds_button(sector);
    }
    // The icons were drawn straight onto the window, over whatever overlaps them. Where another
    // sector does, the spots are queued for an ordinary redraw.
    Rect r = object_rect_with_label(sector);
    window_to_model_rect(&r);
    if (overlaps_other_sector(sector, r)) {
        inval_window_rect(open_hit);
        inval_window_rect(select_hit);
    }
    if (colour)
        PmBackColor(drawing_background_colour());
}

void toggle_sector_holds(SInt16 sector)
{
    if (object_kind(sector) != 'g')
        return;
    Diagram_Port port;
    const Rect hit = holds_button_hit_rect(sector), icon = holds_button_rect(sector);
    // Unlike the open button, this one changes the real flag at the press and at every crossing of
    // the edge. Press and leave make two flips, which restore the old value; coming back in makes
    // a third.
    auto flip = [&](bool) {
        diagram_struct *g = object_record(sector);
        g->flag_word = SInt16(g->flag_word ^ kFrameHoldsContents);
        EraseRect(&icon);
        draw_holds_button(sector);
    };
    flip(true);
    const bool inside = track_inside(hit, true, flip);
    Rect r = object_rect_with_label(sector);
    window_to_model_rect(&r);
    if (overlaps_other_sector(sector, r))
        inval_window_rect(icon);
    // The contents follow the final flag, also after a release outside, when the flag is back
    // where it began; the document is marked changed just for a release inside.
    if (object_record(sector)->flag_word & kFrameHoldsContents)
        assign_sector_contents(sector);
    else
        release_loose_contents(sector);
    if (inside)
        svc_mark_changed();
}

void track_select_contents_button(SInt16 sector, void (*visit)(SInt16 object))
{
    const Draw_Specs *specs = current_draw_specs();
    if (object_kind(sector) != 'g' || !specs || specs->object_count <= 0)
        return;
    Diagram_Port port;
    const Rect hit = select_button_hit_rect(sector);
    EraseRect(&hit);
    draw_select_button(sector, true);
    bool pressed = true;
    const bool inside = track_inside(hit, true, [&](bool now) {
        pressed = now;
        EraseRect(&hit);
        draw_select_button(sector, now);
    });
    if (inside) {
        // Clears the old selection first, so that with select_object as `visit` the selection ends
        // up holding just what the sector's contents add.
        deselect_all();
        apply_to_sector_contents(sector, visit);
    }
    // Leaving the button already drew it up, so it is redrawn here just when the last drawing
    // showed it pressed.
    if (pressed) {
        EraseRect(&hit);
        draw_select_button(sector, false);
    }
}

// --- Drawing ---

void draw_bar_icon(SInt16 id, const Rect &r)
{
    GrafPtr port = qd.thePort;
    Handle icon = GetIcon(id);
    // An icon row is 4 bytes, so 64 bytes cover the 16 upper rows used here; a shorter resource
    // would be read past its end.
    if (!port || !icon || !*icon || GetHandleSize(icon) < 64)
        return;
    BitMap bits{*icon, 4, {0, 0, 16, 32}};
    const Rect source{0, 0, 16, 32};
    // srcOr adds the black bits and leaves the background alone. It cannot remove an earlier icon,
    // which is why the buttons are erased before a change of state is drawn.
    CopyBits(&bits, &port->portBits, &source, &r, srcOr, nullptr);
}

void draw_sector_title_bar(SInt16 sector)
{
    const diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    const Rect bar = window_rect(frame_title_rect(sector));
    paint_object_background(sector, bar);
    PenState pen;
    GetPenState(&pen);
    // The outline scales with the zoom but stays at least one pixel wide, since a pen of width 0
    // draws nothing.
    const SInt16 width = SInt16(std::max<SInt32>(1, scale_length(1)));
    PenSize(width, width);
    FrameRect(&bar);
    SetPenState(&pen);
    set_diagram_font();
    if (title_bar_buttons_shown()) {
        const bool open = frame_open(sector);
        if (!containers_expanded())
            draw_bar_icon(open ? kIconOpen : kIconClosed, open_button_rect(sector));
        if (open)
            draw_select_button(sector, false);
        draw_holds_button(sector);
    }
    // Print shows the title even where the text size hides the buttons.
    if (printing() || title_bar_buttons_shown())
        draw_frame_title(sector);
}

void draw_holds_button(SInt16 sector)
{
    const diagram_struct *g = object_record(sector);
    if (!g || !title_bar_buttons_shown())
        return;
    const bool holds = (g->flag_word & kFrameHoldsContents) != 0;
    const bool open = (g->flag_word & kFrameOpen) != 0;
    const Rect icon = holds_button_rect(sector);
    if (!printing()) {
        PicComment(kDrawingBegin, 0, nullptr);
        PicComment(kBitmapBegin, 0, nullptr);
    }
    draw_bar_icon(holds ? kIconHolding : kIconNotHolding, icon);
    if (!printing()) {
        PicComment(kBitmapEnd, 0, nullptr);
        PicComment(kDrawingEnd, 0, nullptr);
    } else {
        // Print gets the plain icon, without the dimming below.
        return;
    }
    // Dims the button where clicking it has no effect: in a closed sector or with the containers
    // expanded. While recording, a closed sector alone does not dim it.
    if ((!open && !diagram_draw_state().recording) || containers_expanded()) {
        PenState pen;
        GetPenState(&pen);
        RGBColor back;
        GetBackColor(&back);
        PenPat(&kPatGray);
        // This mode keeps black pixels just where the gray pattern is black, so the icon is
        // thinned to about half its dots.
        PenMode(notPatBic);
        PmBackColor(0);
        PaintRect(&icon);
        RGBBackColor(&back);
        SetPenState(&pen);
    }
}

void draw_select_button(SInt16 sector, bool pressed)
{
    if (!object_exists(sector) || !title_bar_buttons_shown())
        return;
    draw_bar_icon(pressed ? kIconSelectPressed : kIconSelectUp, select_button_rect(sector));
}

void draw_frame_title(SInt16 object)
{
    if (!object_exists(object))
        return;
    if (object == active_object()) {
        TEHandle te = shared_text_edit();
        if (te && (*te)->active)
            return; // the editor shows it
    }
    set_title_font();
    const Rect area = window_rect(frame_title_text_area(object));
    std::string text(frame_title_text(object));
    // Shortened to the same width as in frame_title_text_rect, so the centre taken from that
    // rectangle fits this text. That rectangle is all zeros on screen when the buttons are hidden,
    // so callers should not draw the title then.
    fit_string_to_width(&text, SInt16(area.right - area.left));
    if (text.empty())
        return;
    const Rect at = frame_title_text_rect(object, false);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
    // The baseline lies above the bottom of the line by the font's descent and leading.
    MoveTo(SInt16((at.left + at.right) / 2 - width / 2), SInt16(at.bottom - info.descent - info.leading));
    DrawText(text.data(), 0, SInt16(text.size()));
    set_diagram_font();
}

// --- Editing the title ---

bool begin_frame_title_edit(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    TEHandle te = shared_text_edit();
    if (!o || !te || (o->kind != 'g' && o->kind != 'P'))
        return false;
    set_diagram_font();
    if (!title_bar_buttons_shown() || (o->kind == 'g' && !(o->flag_word & kFrameTitleBar)))
        return false;
    Diagram_Port port;
    // Set before the layout, so a frame whose bar turns out to be covered is still the active
    // object although false is returned and the editor is not activated.
    if (Draw_Specs *s = current_draw_specs())
        s->active_object = object;
    g_typing = false;
    const std::string_view title = frame_title_text(object);
    TESetText(title.data(), long(title.size()), te);
    // Selects the whole text: the first typed character replaces the title, and title_key sends
    // the arrow keys to moving the object while this selection stands.
    TESetSelect(0, 32767, te);
    TESetJust(teJustCenter, te);
    Str255 counted{};
    // The counted form has a single length byte, so longer titles are measured by their first 255
    // characters.
    counted[0] = UInt8(std::min<size_t>(title.size(), 255));
    if (counted[0])
        std::memcpy(counted + 1, title.data(), counted[0]);
    if (layout_frame_title_edit(object, counted, false))
        return false;
    TEActivate(te);
    inval_window_rect((*te)->viewRect);
    // The Edit menu follows the selected frame (a sector may be cut, copied and cleared).
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(true);
    return true;
}

bool overlaps_later_process_frame(const Rect &window_rect_in, SInt16 object)
{
    Rect r = window_rect_in;
    window_to_model_rect(&r);
    const SInt16 end = object_slot_end();
    Rect meet;
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || i == object || o->kind != 'P')
            continue;
        const Rect frame = object_frame_rect(i);
        // The meeting frame counts if it has a higher slot than this one, or movies in whatever
        // slot.
        if (SectRect(&frame, &r, &meet) && (i > object || o->movies))
            return true;
    }
    return false;
}

// True means that another frame covers the bar and the editor was left as it was. False covers
// both a finished layout and a frame whose title cannot be edited, so it is no proof that the
// rectangles were set.
bool layout_frame_title_edit(SInt16 object, const unsigned char *title, bool left_align)
{
    const diagram_struct *o = object_record(object);
    TEHandle te = shared_text_edit();
    if (!o || !te || !title_bar_buttons_shown())
        return false;
    if (!(o->kind == 'P' || (o->kind == 'g' && (o->flag_word & kFrameTitleBar))))
        return false;
    const Rect bar = window_rect(frame_title_rect(object));
    if (o->kind == 'g') {
        const SInt16 end = object_slot_end();
        Rect meet, model_bar = frame_title_rect(object);
        for (SInt16 i = 0; i < end; ++i) {
            const diagram_struct *q = object_record(i);
            // Among sectors just closed ones count as covering; open ones are passed over even in
            // a later slot.
            if (!q || i == object || q->kind != 'g' || (q->flag_word & kFrameOpen))
                continue;
            const Rect frame = object_frame_rect(i);
            if (SectRect(&frame, &model_bar, &meet) && (i > object || q->movies))
                return true;
        }
    } else if (overlaps_later_process_frame(bar, object)) {
        return true;
    }
    const Rect view = frame_title_text_rect(object, true);
    const Rect area = window_rect(frame_title_text_area(object));
    const SInt16 m = CharWidth('M');
    const SInt16 middle = SInt16((area.left + area.right) / 2);
    // A destination 70 'M's wide keeps the title on one line: with m at 10 and a middle of 300 it
    // runs from -50 to 651, far past the view on both sides.
    Rect dest{view.top, SInt16(middle - 35 * m), view.bottom, SInt16(middle + 35 * m + 1)};
    (*te)->viewRect = view;
    const SInt16 width = TextWidth(title + 1, 0, title[0]);
    // The view is two pixels wider than the text it was fitted to, so the edited title exceeds it
    // once fitting has shortened it. The text is then aligned to the left edge of the view and
    // scrolls to follow the caret.
    if (width > view.right - view.left) {
        OffsetRect(&dest, SInt16(view.left - dest.left), 0);
        (*te)->destRect = dest;
        if ((*te)->just != teJustLeft || left_align) {
            TESetJust(teJustLeft, te);
            TEAutoView(true, te);
        }
    } else {
        (*te)->destRect = dest;
        TESetJust(teJustCenter, te);
        TEAutoView(false, te);
    }
    // The rectangles were changed directly in the record, so the line starts must be worked out
    // again.
    TECalText(te);
    return false;
}

bool frame_title_typing() { return g_typing; }

namespace {

// Keys shared by sector and process-frame titles; false when the key is not the title's.
bool title_key(UInt8 key, SInt16 object, UInt16 modifiers, bool accepts)
{
    TEHandle te = shared_text_edit();
    if (!te || !object_exists(object))
        return false;
    Diagram_Port port;
    if (colour_drawing_on())
        set_object_color(object);
    if (key == 13 || key == 10) {
        // Cleared first, so that making the object inactive below does not store the same title a
        // second time through end_frame_title_edit.
        g_typing = false;
        // Must come before the title is applied, because afterwards the stored and edited texts
        // would normally agree and nothing would be redrawn.
        inval_if_title_changed(object);
        const bool process = object_kind(object) == 'P';
        apply_edited_frame_title(object);
        // Dropping and restoring the active object starts the editing afresh with the title as
        // stored, which also brings back the old one after a refusal.
        set_active_object(-1);
        set_active_object(object);
        if (process) {
            const SInt16 twin = object_partner(object);
            Model_Handle model = current_parts().model;
            Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
            // Read back from the frame and copied before the drawing is switched, since `object`
            // belongs to the current drawing and `twin` to the model layer.
            const std::string title(frame_title_text(object));
            if (layer && layer != current_drawing_model() && twin >= 0 && push_drawing_model(layer)) {
                if (object_kind(twin) == 'g') {
                    rename_frame_title(twin, title.c_str());
                    deselect_all();
                }
                pop_drawing_model();
            }
        }
        return true;
    }
    const SInt16 length = (*te)->teLength;
    const bool selection = (*te)->selEnd > (*te)->selStart;
    const UInt8 classes = name_char_class(key);
    // Both delete keys pass at any length. Other characters need an accepted class and room: below
    // the typed limit, or up to the replaced limit when a selection will make way.
    const bool typeable = key == 8 || key == 127 ||
                          ((classes & (kTypeableChar | kOperatorChar)) &&
                           (length < kTitleTypedLimit || (length <= kTitleReplacedLimit && selection)));
    if (key >= 28 && key <= 31) {
        // With everything selected, which includes an empty title, the arrows nudge the object and
        // no text is pending. Otherwise they move the caret in the title.
        if ((*te)->selStart == 0 && (*te)->selEnd >= length) {
            g_typing = false;
            if (editing_seams().nudge_selection)
                editing_seams().nudge_selection(key, (modifiers & shiftKey) != 0);
        } else {
            g_typing = true;
            te_key(SInt16(key), modifiers, te);
        }
        return true;
    }
    if (!accepts || !typeable)
        return true; // other keys are ignored
    g_typing = true;
    const Rect old_view = (*te)->viewRect;
    if (key == 127) {
        if ((*te)->selStart >= length)
            return true;
        // Forward delete becomes a backspace over the next character: with the caret at 2 in
        // "abcd", positions 2 to 3 are selected and "c" goes. An existing selection is deleted as
        // it stands, and at the end of the text nothing happens.
        if ((*te)->selStart == (*te)->selEnd)
            TESetSelect((*te)->selStart, (*te)->selStart + 1, te);
        key = 8;
    }
    set_diagram_font();
    TEKey(SInt16(key), te);
    Str255 counted{};
    const std::string text = edited_text();
    counted[0] = UInt8(std::min<size_t>(text.size(), 255));
    if (counted[0])
        std::memcpy(counted + 1, text.data(), counted[0]);
    layout_frame_title_edit(object, counted, false);
    // The layout has already moved the view, so the old one is erased here, a pixel wider on both
    // sides; otherwise a shorter title would leave its former ends on the window.
    Rect erase = old_view;
    InsetRect(&erase, -1, 0);
    EraseRect(&erase);
    TEUpdate(&(*te)->viewRect, te);
    return true;
}

} // namespace

bool sector_title_key(UInt8 key, SInt16 object, UInt16 modifiers)
{
    const diagram_struct *o = object_record(object);
    // Without a title bar, typed characters and deletions are swallowed, while Return and the
    // arrows still work.
    return o && title_key(key, object, modifiers, (o->flag_word & kFrameTitleBar) != 0);
}

bool process_frame_title_key(UInt8 key, SInt16 object, UInt16 modifiers)
{
    return title_key(key, object, modifiers, true);
}

bool apply_edited_frame_title(SInt16 object)
{
    TEHandle te = shared_text_edit();
    if (!te || !object_exists(object))
        return false;
    char buffer[kTitleBufferSize] = {};
    // A longer text (from a document or a paste) is cut, never copied past the buffer.
    const SInt16 length = std::clamp<SInt16>((*te)->teLength, 0, kTitleReplacedLimit);
    if ((*te)->hText && *(*te)->hText)
        std::memcpy(buffer, *(*te)->hText, size_t(length));
    buffer[length] = 0;
    return rename_frame_title(object, buffer);
}

void inval_if_title_changed(SInt16 object)
{
    if (edited_text() != frame_title_text(object))
        inval_window_rect(movie_frame_rect(object));
}

void end_frame_title_edit(SInt16 object)
{
    const UInt8 kind = object_kind(object);
    if (kind != 'g' && kind != 'P')
        return;
    // Text that no key has touched is not stored again, so merely selecting a frame neither checks
    // nor renames anything.
    if (g_typing) {
        g_typing = false;
        inval_if_title_changed(object);
        apply_edited_frame_title(object);
    }
    // Redrawn even without a change, because the bar must now show the drawn title in place of the
    // editor.
    inval_window_rect(window_rect(frame_title_rect(object)));
}

namespace {

// The handlers found at installation; frame_key and frame_click pass them the kinds they do not
// treat, or answer false when there is none.
bool (*g_previous_key)(SInt16, const EventRecord *) = nullptr;
bool (*g_previous_click)(SInt16, Point, const EventRecord *) = nullptr;

bool frame_key(SInt16 object, const EventRecord *event)
{
    const UInt8 kind = object_kind(object);
    // The character code is the low byte of a key event's message; the key's own code sits above
    // it.
    const UInt8 key = UInt8(event->message & 0xFF);
    if (kind == 'g')
        return sector_title_key(key, object, event->modifiers);
    if (kind == 'P')
        return process_frame_title_key(key, object, event->modifiers);
    return g_previous_key && g_previous_key(object, event);
}

bool frame_click(SInt16 object, Point where, const EventRecord *event)
{
    const UInt8 kind = object_kind(object);
    if (kind == 'g')
        return sector_title_click(object, &where);
    if (kind == 'P')
        return process_frame_click(object, event, false);
    return g_previous_click && g_previous_click(object, where, event);
}

} // namespace

void install_frame_titles()
{
    Editing_Seams &seams = editing_seams();
    // The former handler must end up in the g_previous_ pointer, or keys and clicks for other
    // kinds of object would be lost.
    chain_handler(seams.type_into_active, frame_key, g_previous_key);
    chain_handler(seams.kind_click, frame_click, g_previous_click);
    Frame_Seams &frames = frame_seams();
    // These entries name the same routines that the table falls back to, so calls made before and
    // after installation act alike.
    frames.object_partner = stored_object_partner;
    frames.set_object_partner = store_object_partner;
    frames.rename_frame_title = retitle_frame;
    g_typing = false;
}
