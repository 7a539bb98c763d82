// Sections: state and geometry; showing and hiding; drawing; clicks.
#include "shell/presentation/info_window.h"

#include "shell/presentation/button_support.h"
#include "shell/palettes/colour.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/windows/window_layer.h"
#include "store/model/diagram_object.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// --- State and geometry ---

WindowPtr g_window = nullptr;
Drawing_Handle g_other_drawing = nullptr; // the button lies in this drawing, not the current one

// These are the values of value_82 in the button's record, which decides what the window draws.
constexpr SInt16 kInfoText = 0, kInfoPicture = 1, kInfoMovie = 2;


// 128 stands for full size: at that zoom offset_pixels leaves an offset unchanged. Falling back to
// it when there is no positive zoom also keeps offset_units from dividing by zero.
SInt16 zoom_now()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && specs->zoom > 0 ? specs->zoom : SInt16(128);
}

// A window-local point of the drawing window in global coordinates.
Point global_point(WindowPtr window, Point local)
{
    // LocalToGlobal works in the current port, so the window is made current for the conversion
    // and the caller's port is put back.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    LocalToGlobal(&local);
    SetPort(saved);
    return local;
}

// The drawing window's port rectangle in global coordinates.
Rect global_port_rect(WindowPtr window)
{
    const Point tl = global_point(window, Point{window->portRect.top, window->portRect.left});
    const Point br = global_point(window, Point{window->portRect.bottom, window->portRect.right});
    return Rect{tl.v, tl.h, br.v, br.h};
}

// The button's location in global pixels. Our windows take their content's place, so no frame
// or caption size is added.
Point button_global_point(WindowPtr window, SInt16 button)
{
    Object_Handle o = drawing_object_handle(current_drawing_model(), button);
    Rect at{};
    // The location is passed as a rectangle of no size because diagram_window_rect converts
    // rectangles; its top left corner is the converted point.
    if (o && *o)
        at = Rect{(*o)->location.v, (*o)->location.h, (*o)->location.v, (*o)->location.h};
    diagram_window_rect(&at);
    return global_point(window, Point{at.top, at.left});
}

// An offset in pixels: model units scaled to the zoom when not negative, pixels when negative.
SInt32 offset_pixels(SInt16 offset) { return offset >= 0 ? SInt32(offset) * zoom_now() / 128 : offset; }
SInt16 offset_units(SInt32 pixels)
{
    // The reverse of offset_pixels. At zoom 256, 40 units become 80 pixels and come back as 40;
    // -15 stays -15 both ways. Divisions drop the remainder, so at zoom 64 an offset of 41 becomes
    // 20 pixels and returns as 40. The clamp keeps the result within the 16 bits of the record's
    // field.
    return SInt16(std::clamp<SInt32>(pixels >= 0 ? pixels * 128 / zoom_now() : pixels, -32768, 32767));
}

bool has_info(const Button_Type *b)
{
    // Text counts only with a positive length, while a sound or text_44 is enough by its handle
    // alone.
    return b && ((b->text_56 && b->text_56_length > 0) || b->media || b->sound || b->text_44);
}

// The button is looked up in the current drawing, so the caller must first hold a Drawing_Scope on
// g_other_drawing.
Button_Type *shown_button()
{
    const SInt16 button = info_window_button();
    return button >= 0 ? current_button(button) : nullptr;
}

// The definition of window 2108 (its procID), the floating frame without one.
SInt16 info_window_definition()
{
    Handle wind = GetResource(FOUR_CC('W', 'I', 'N', 'D'), kInfoWindowId);
    if (!wind || !*wind || GetHandleSize(wind) < 10)
        return floatingPaletteProc;
    const auto *b = reinterpret_cast<const UInt8 *>(*wind);
    // In a window template the procID follows the 8 bytes of the bounds, high byte first, hence
    // the size check of 10. Bytes 0x01 and 0x02 give 258.
    return SInt16(b[8] << 8 | b[9]);
}

} // namespace

// --- Showing and hiding ---

SInt16 do_nothing(const EventRecord *) { return 0; }

void create_info_window()
{
    // One window serves all buttons, so a second call does nothing while it exists. The 10 by 10
    // bounds do not matter, as show_info_window sizes the window before showing it.
    if (g_window && is_window(g_window))
        return;
    const Rect bounds{0, 0, 10, 10};
    g_window = register_palette_window(kInfoWindowId, &bounds, 0, info_btn_window_draw, nullptr, nullptr, -1,
                                       info_window_definition());
    if (g_window)
        SetWRefCon(g_window, -1);
}

WindowPtr info_window() { return g_window && is_window(g_window) ? g_window : nullptr; }
bool is_info_window(WindowPtr window) { return window && window == info_window(); }
SInt16 info_window_button() { return info_window() ? SInt16(GetWRefCon(g_window)) : SInt16(-1); }

void show_info_window(SInt16 button, Drawing_Handle drawing)
{
    // The previous button goes first, while g_other_drawing still names its drawing;
    // hide_info_window needs that to find the button and stop its movie.
    if (info_window_button() >= 0)
        hide_info_window();
    // Kept even when it is the current drawing: the window is drawn later, maybe while another is.
    g_other_drawing = drawing;
    Drawing_Scope keep(g_other_drawing);
    const Button_Type *b = current_button(button);
    WindowPtr drawing_window = current_drawing_window();
    if (!has_info(b) || !drawing_window) {
        // Nothing will be shown, so no drawing may stay recorded.
        g_other_drawing = nullptr;
        return;
    }
    const SInt16 width = std::max<SInt16>(b->value_64, 1), height = std::max<SInt16>(b->value_62, 1);
    const SInt16 offset_h = b->position_66, offset_v = b->value_80;
    const Point at = button_global_point(drawing_window, button);
    // The sums are kept in 32 bits so that a large offset cannot wrap before the window is fitted
    // into the port.
    SInt32 left = at.h + offset_pixels(offset_h), top = at.v + offset_pixels(offset_v);
    const Rect port = global_port_rect(drawing_window);
    // The right and bottom edges are fitted first, the left and top last, so a window larger than
    // the port keeps its top left corner in view. In a port from 0 to 500, left 450 with width 100
    // becomes 400; with width 600 it becomes -100 and is then raised to 0.
    if (left + width > port.right)
        left = port.right - width;
    if (top + height > port.bottom)
        top = port.bottom - height;
    left = std::max<SInt32>(left, port.left);
    top = std::max<SInt32>(top, port.top);
    create_info_window();
    if (!g_window)
        return;
    SizeWindow(g_window, width, height, true);
    if (colour_count() > 2)
        SetPalette(g_window, GetDefaultPalette(), true);
    // Set before the window is shown, because info_btn_window_draw finds its button through this
    // value and paints nothing while it is -1.
    SetWRefCon(g_window, button);
    move_and_show_palette(g_window, Point{SInt16(top), SInt16(left)});
    GrafPtr saved;
    GetPort(&saved);
    SetPort(g_window);
    // The same window may still hold another button's content, so all of it is marked for
    // redrawing.
    InvalRect(&g_window->portRect);
    SetPort(saved);
    // The window calls above may have moved memory, so the record is fetched again.
    b = current_button(button);
    if (b && b->value_82 == kInfoMovie && b->media) {
        // The background is painted at once instead of at the next update, so that it is in place
        // before the movie appears over it.
        redraw_info_window(true);
        if (presentation_support_hooks().show_movie_in_window)
            presentation_support_hooks().show_movie_in_window(b->media, g_window);
    }
}

void hide_info_window()
{
    if (!info_window())
        return;
    // The movie is stopped before the reference value and g_other_drawing are reset, since
    // shown_button depends on both.
    if (info_window_button() >= 0) {
        Drawing_Scope keep(g_other_drawing);
        const Button_Type *b = shown_button();
        if (b && b->value_82 == kInfoMovie && b->media && presentation_support_hooks().stop_movie)
            presentation_support_hooks().stop_movie(b->media);
    }
    SetWRefCon(g_window, -1);
    HideWindow(g_window);
    g_other_drawing = nullptr;
}

// --- Drawing ---

void info_btn_window_draw(Rect *area)
{
    if (!area || !info_window())
        return;
    Drawing_Scope keep(g_other_drawing);
    const SInt16 button = info_window_button();
    const Button_Type *b = button >= 0 ? current_button(button) : nullptr;
    if (!has_info(b))
        return;
    const bool colour = colour_count() > 2;
    Rect r = *area;
    const SInt16 back = shell_services().clamp_colour_index(kInfoBackgroundColour, 0, -1);
    if (colour) {
        PmForeColor(back);
        PaintRect(&r);
        // The foreground was the background colour for the painting; left so, the content would be
        // drawn invisibly.
        PmForeColor(1);
        PmBackColor(back);
    } else {
        EraseRect(&r);
    }
    // The background fills the whole area, and the content keeps 3 pixels clear on each side: a
    // 100 by 50 window leaves 94 by 44.
    InsetRect(&r, 3, 3);
    const SInt16 kind = b->value_82;
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    if (kind == kInfoText && b->text_56 && *b->text_56 && hooks.draw_fitted_text) {
        const Size stored = GetHandleSize(b->text_56);
        // The text ends at its first zero byte, at its recorded length or at the end of the block,
        // whichever comes first. A length of 40 in a block of 32 without a zero gives 32, and a
        // negative length gives 0.
        const SInt32 length = SInt32(strnlen(*b->text_56, size_t(std::clamp<Size>(b->text_56_length, 0, stored))));
        std::string text(*b->text_56, size_t(length)); // the handle may move while drawing
        hooks.draw_fitted_text(text.data(), length, r, 0, 1, 0, b->value_68 > 0 ? b->value_68 : SInt16(12), 0, 0);
    } else if (kind == kInfoPicture && b->media && hooks.draw_info_picture) {
        hooks.draw_info_picture(b->media, &r);
    } else if (kind == kInfoMovie && b->media) {
        hook_draw_movie_controllers(g_window);
    }
    if (colour) {
        Object_Handle o = drawing_object_handle(current_drawing_model(), button);
        const Draw_Specs *specs = current_draw_specs();
        // The colours set above are replaced by those of the drawing and the button, so that the
        // port is not left with the info background. Without the object the foreground falls back
        // to index 1.
        const SInt16 drawing_colour = shell_services().clamp_colour_index(specs ? specs->background_colour : 0, 0, -1);
        PmForeColor(shell_services().clamp_colour_index(o && *o ? (*o)->colour_index : 1, 1, drawing_colour));
        PmBackColor(drawing_colour);
    }
}

// Draws the whole content immediately, without waiting for an update event. The port is switched
// because info_btn_window_draw paints into whichever port is current.
void redraw_info_window(bool flag)
{
    if (!flag || !info_window())
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(g_window);
    Rect area = g_window->portRect;
    info_btn_window_draw(&area);
    SetPort(saved);
}

void update_info_window()
{
    if (!info_window())
        return;
    // BeginUpdate limits drawing to the part that needs it and clears the update region. The pair
    // must run even when no button is shown and nothing is painted, or the same update event would
    // keep coming back.
    BeginUpdate(g_window);
    redraw_info_window(true);
    EndUpdate(g_window);
}

// --- Clicks ---

void info_window_click(const EventRecord *event, SInt16 part)
{
    if (!event || !info_window() || info_window_button() < 0)
        return;
    Drawing_Scope keep(g_other_drawing);
    const SInt16 button = info_window_button();
    WindowPtr drawing_window = current_drawing_window();
    switch (part) {
    case inContent: {
        if (presentation_support_hooks().movie_controllers_event) {
            GrafPtr saved;
            GetPort(&saved);
            SetPort(g_window);
            Point local = event->where;
            // The event carries a global point, while the hook gets the one local to the info
            // window.
            GlobalToLocal(&local);
            SetPort(saved);
            presentation_support_hooks().movie_controllers_event(g_window, local);
        }
        break;
    }
    case inDrag: {
        if (!drawing_window)
            break;
        const Rect bounds = global_port_rect(drawing_window);
        drag_window_layered(g_window, event->where, event->modifiers, &bounds);
        // The place is stored relative to the button, so the next showing puts the window there
        // again even if the button has moved. At zoom 256, a window dropped 50 pixels right of the
        // button and 30 above it stores 25 and -30.
        const Point at = button_global_point(drawing_window, button);
        const Point content = global_point(g_window, Point{g_window->portRect.top, g_window->portRect.left});
        if (Button_Type *b = current_button(button)) {
            b->position_66 = offset_units(content.h - at.h);
            b->value_80 = offset_units(content.v - at.v);
        }
        break;
    }
    case inGrow: {
        const Rect limits{kInfoMinimumSize, kInfoMinimumSize, 32767, 32767};
        // GrowWindow answers 0 when the size did not change. Otherwise the height is in the high
        // word and the width in the low one: 0x00C80140 is 200 high and 320 wide.
        const long size = GrowWindow(g_window, event->where, &limits);
        if (!size)
            break;
        const SInt16 width = SInt16(size & 0xFFFF), height = SInt16(size >> 16);
        SizeWindow(g_window, width, height, true);
        GrafPtr saved;
        GetPort(&saved);
        SetPort(g_window);
        DrawGrowIcon(g_window);
        InvalRect(&g_window->portRect);
        SetPort(saved);
        if (Button_Type *b = current_button(button)) {
            // The new size is kept in the button's record, from which show_info_window takes it
            // the next time.
            b->value_64 = width;
            b->value_62 = height;
            // A movie is stopped and shown again to take up the new window size, but only for a
            // button with the info action.
            if ((b->value_0 & kButtonInfoAction) && b->value_82 == kInfoMovie && b->media) {
                const Presentation_Support_Hooks &hooks = presentation_support_hooks();
                if (hooks.stop_movie)
                    hooks.stop_movie(b->media);
                if (hooks.show_movie_in_window)
                    hooks.show_movie_in_window(current_button(button)->media, g_window);
            }
        }
        break;
    }
    case inGoAway:
        // TrackGoAway follows the mouse and is true only if the button is released inside the
        // close box, so the user can still back out.
        if (TrackGoAway(g_window, event->where))
            hide_info_window();
        break;
    default:
        break;
    }
}
