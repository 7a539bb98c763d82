/*
 * Converts between model units and window pixels, and builds the zoom commands on those
 * conversions. Each conversion reads scroll origin and zoom afresh from the current Draw_Specs, so
 * a result holds only until either changes. A zoom command therefore works out its frames and the
 * new scroll origin while the old zoom is still stored, then stores both and lets the font and the
 * window follow. The window is reached through the hooks of diagram_window(), which may be null:
 * the zoom then still changes, from a default content rectangle and without frames.
 */
#include "diagram/geometry/coordinates.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/diagram_window.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <climits>

namespace {

Point current_origin()
{
    const Draw_Specs *s = current_draw_specs();
    return s ? s->scroll_origin : Point{0, 0};
}

// A non-negative coordinate cut down to a multiple of 8; negative ones become 0.
SInt16 origin_coordinate(double n)
{
    // The bounds are tested while n is still a double, since converting one beyond the SInt32
    // range is undefined. 94 gives 88, and 32767 gives 32760.
    SInt32 c = n <= 0 ? 0 : n >= 32767 ? 32767 : SInt32(n);
    return SInt16(c - c % 8);
}

} // namespace

// --- Zoom and strips ---

SInt16 current_zoom()
{
    const Draw_Specs *s = current_draw_specs();
    return s && s->zoom > 0 ? s->zoom : kDefaultZoom;
}

void set_zoom(SInt16 zoom)
{
    if (Draw_Specs *s = current_draw_specs())
        s->zoom = zoom;
}

SInt16 drawing_top_margin() { return top_strip_hidden() ? 0 : kTopStrip; }

// --- Base conversions ---

SInt32 model_to_screen_x(SInt16 h)
{
    // At zoom 192 with the origin at 100, h = 164 gives d = 64, then 192 * 64 / 128 = 96, and 121
    // with the strip of 25.
    SInt16 d = SInt16(h - current_origin().h);
    return SInt32(current_zoom()) * d / 128 + kLeftStrip;
}

SInt32 model_to_screen_y(SInt16 v)
{
    SInt16 d = SInt16(v - current_origin().v);
    return SInt32(current_zoom()) * d / 128 + drawing_top_margin();
}

SInt32 screen_to_model_x(SInt16 x)
{
    // The strip comes off before scaling and the origin is added after it, the reverse of
    // model_to_screen_x. A round trip can lose units: at zoom 64 with origin 0, 101 becomes 50
    // pixels past the strip, which come back as 100.
    SInt16 d = SInt16(x - kLeftStrip);
    return SInt32(d) * 128 / current_zoom() + current_origin().h;
}

SInt32 screen_to_model_y(SInt16 y)
{
    SInt16 d = SInt16(y - drawing_top_margin());
    return SInt32(d) * 128 / current_zoom() + current_origin().v;
}

SInt32 scale_length(SInt32 n) { return n * current_zoom() / 128; }

SInt32 unscale_length(SInt32 n) { return n * 128 / current_zoom(); }

// --- QuickDraw coordinates ---

SInt16 clamp_coordinate(SInt32 n) { return SInt16(std::clamp<SInt32>(n, SHRT_MIN, SHRT_MAX)); }

void model_to_window_rect(Rect *r)
{
    // Each edge is converted by itself, so edges that two rectangles share still meet, but equal
    // widths may differ by a pixel: at zoom 64 with origin 0, 1..4 covers 2 pixels and 2..5 covers
    // 1.
    r->top = clamp_coordinate(model_to_screen_y(r->top));
    r->bottom = clamp_coordinate(model_to_screen_y(r->bottom));
    r->left = clamp_coordinate(model_to_screen_x(r->left));
    r->right = clamp_coordinate(model_to_screen_x(r->right));
}

void window_to_model_rect(Rect *r)
{
    r->top = SInt16(screen_to_model_y(r->top));
    r->bottom = SInt16(screen_to_model_y(r->bottom));
    r->left = SInt16(screen_to_model_x(r->left));
    r->right = SInt16(screen_to_model_x(r->right));
}

void model_to_window_hv(SInt16 h, SInt16 v, SInt16 *x, SInt16 *y)
{
    *x = clamp_coordinate(model_to_screen_x(h));
    *y = clamp_coordinate(model_to_screen_y(v));
}

void window_to_model_hv(SInt16 x, SInt16 y, SInt16 *h, SInt16 *v)
{
    *h = SInt16(screen_to_model_x(x));
    *v = SInt16(screen_to_model_y(y));
}

Point model_to_window_point(Point p)
{
    Point w;
    model_to_window_hv(p.h, p.v, &w.h, &w.v);
    return w;
}

Point window_to_model_point(Point p)
{
    Point m;
    window_to_model_hv(p.h, p.v, &m.h, &m.v);
    return m;
}

// --- Zoom commands ---

SInt16 zoom_step_in(SInt16 zoom)
{
    // Above this the ladder ends: from 128 the steps are 192, 384, 768 and 1536.
    if (zoom > 1023)
        return zoom;
    switch (zoom) {
    case 96: return 128;
    case 64: return 96;
    case 128: return 192;
    default: return SInt16(zoom * 2);
    }
}

SInt16 zoom_step_out(SInt16 zoom)
{
    if (zoom < 9)
        return zoom;
    // These cases undo those of zoom_step_in; plain halving would turn 192 into 96 and skip 128.
    switch (zoom) {
    case 128: return 96;
    case 96: return 64;
    case 192: return 128;
    default: return SInt16(zoom / 2);
    }
}

Point zoom_out_origin(SInt16 old_zoom, SInt16 new_zoom, const Rect &content)
{
    SInt16 cx = SInt16((content.left + content.right) / 2), cy = SInt16((content.top + content.bottom) / 2);
    // Above 1 when zooming out, so the new view is wider than the content in old pixels. From 128
    // to 96 with a content of 25..665, cx is 345 and x is 345 - 320 * 4 / 3, cut to -81; with an
    // old origin of 200 that is model 94, stored as 88.
    double ratio = double(old_zoom) / new_zoom;
    SInt16 x = clamp_coordinate(SInt32(cx - ratio * (content.right - cx)));
    SInt16 y = clamp_coordinate(SInt32(cy - ratio * (content.bottom - cy)));
    SInt16 h = 0, v = 0;
    window_to_model_hv(x, y, &h, &v); // under the old zoom
    return Point{origin_coordinate(v), origin_coordinate(h)};
}

namespace {

// The content rectangle seen at the new zoom, around the content's centre (zoom in) or moved onto
// the last click point.
Rect zoom_in_rect(SInt16 old_zoom, SInt16 new_zoom, const Rect &content, Point click)
{
    SInt16 cx = SInt16((content.left + content.right) / 2), cy = SInt16((content.top + content.bottom) / 2);
    // Below 1 when zooming in: from 128 to 192 a content of 25..665 shrinks around 345 to
    // 131..558.
    double f = double(old_zoom) / new_zoom;
    Rect r{clamp_coordinate(SInt32(cy + (content.top - cy) * f)), clamp_coordinate(SInt32(cx + (content.left - cx) * f)),
           clamp_coordinate(SInt32(cy + (content.bottom - cy) * f)), clamp_coordinate(SInt32(cx + (content.right - cx) * f))};
    if (click.h >= 0 && click.v >= 0) {
        Point w = model_to_window_point(click);
        OffsetRect(&r, SInt16(w.h - (r.left + r.right) / 2), SInt16(w.v - (r.top + r.bottom) / 2));
    }
    return r;
}

Rect zoom_out_rect(SInt16 old_zoom, SInt16 new_zoom, const Rect &content)
{
    SInt16 cx = SInt16((content.left + content.right) / 2), cy = SInt16((content.top + content.bottom) / 2);
    double f = double(new_zoom) / old_zoom;
    return Rect{clamp_coordinate(SInt32(cy - (content.bottom - cy) * f)), clamp_coordinate(SInt32(cx - (content.right - cx) * f)),
                clamp_coordinate(SInt32(cy + (content.bottom - cy) * f)), clamp_coordinate(SInt32(cx + (content.right - cx) * f))};
}

Point origin_for_zoom_in(const Rect &window_rect, const Rect &content, Point click, Point extent)
{
    Rect m = window_rect;
    window_to_model_rect(&m); // under the old zoom
    SInt32 h = m.left, v = m.top;
    SInt32 width = m.right - m.left, height = m.bottom - m.top;
    SInt32 d = std::max<SInt32>(width / 4, 25), f = std::max<SInt32>(height / 4, 25);
    // With a click, the origin is pulled back until at least d or f units of the page extent lie
    // to the right of it and below it; each direction is held by itself.
    if (click.h >= 0 && click.v >= 0) {
        if (extent.h - d < h)
            h = extent.h - d;
        if (extent.v - f < v)
            v = extent.v - f;
    } else if (extent.h - 3 * d < h || extent.v - 3 * f < v) {
        // One direction over its limit recomputes both. Where the page is at least as wide as the
        // view, the view is centred between the content's left edge and the page end: l = 0,
        // extent 600 and width 400 give (600 - 400) / 2 = 100. Otherwise the page end lands 3 * d
        // from the view's left edge.
        SInt32 l = screen_to_model_x(content.left);
        SInt32 t = screen_to_model_y(content.top);
        h = extent.h - l < width ? extent.h - 3 * d : (extent.h + m.left + l - m.right) / 2;
        v = extent.v - t < height ? extent.v - 3 * f : (extent.v + m.top + t - m.bottom) / 2;
    }
    return Point{origin_coordinate(v), origin_coordinate(h)};
}

Point page_extent()
{
    return diagram_window().page_extent ? diagram_window().page_extent() : Point{SHRT_MAX, SHRT_MAX};
}

Point last_click()
{
    return diagram_window().last_click_point ? diagram_window().last_click_point() : Point{-1, -1};
}

// The content rectangle of the drawing window; without one, a window of 640 x 480 at the origin.
Rect window_content(bool *shown)
{
    Rect content{0, 0, 480, 640};
    *shown = diagram_window().content_rect && diagram_window().content_rect(&content);
    return content;
}

void finish_zoom(SInt16 old_zoom, SInt16 new_zoom, Point origin)
{
    // Origin and zoom are both in place before the font is set and the hook runs, so that layout
    // done there converts with the new values.
    if (Draw_Specs *s = current_draw_specs())
        s->scroll_origin = origin;
    set_zoom(new_zoom);
    set_diagram_font();
    if (diagram_window().zoom_changed)
        diagram_window().zoom_changed(old_zoom, new_zoom);
}

} // namespace

Point zoom_in_origin(SInt16 old_zoom, SInt16 new_zoom, const Rect &content, Point click, Point extent)
{
    return origin_for_zoom_in(zoom_in_rect(old_zoom, new_zoom, content, click), content, click, extent);
}

namespace {

// One zoom command: the frames between the content and the rectangle the new zoom shows, then the
// new zoom and scroll origin.
void zoom_command(bool in)
{
    SInt16 old_zoom = current_zoom();
    SInt16 new_zoom = in ? zoom_step_in(old_zoom) : zoom_step_out(old_zoom);
    if (!current_draw_specs() || new_zoom == old_zoom)
        return;
    bool shown = false;
    Rect content = window_content(&shown);
    if (shown && diagram_window().clip_to_content)
        diagram_window().clip_to_content();
    Point origin{};
    if (in) {
        Point click = last_click();
        Rect frames = zoom_in_rect(old_zoom, new_zoom, content, click);
        if (shown)
            zoom_rect_animation(frames, false);
        origin = origin_for_zoom_in(frames, content, click, page_extent());
    } else {
        origin = zoom_out_origin(old_zoom, new_zoom, content);
        if (shown)
            zoom_close_animation(zoom_out_rect(old_zoom, new_zoom, content), false);
    }
    finish_zoom(old_zoom, new_zoom, origin);
    if (shown && diagram_window().unclip)
        diagram_window().unclip();
}

} // namespace

void zoom_in() { zoom_command(true); }

void zoom_out() { zoom_command(false); }

// --- Zoom frames ---

void zoom_frames(GrafPtr port, const Rect &content, const Rect &r, bool slow, bool closing)
{
    if (!port)
        return;
    const int n = slow ? 100 : 15;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    PenState pen;
    GetPenState(&pen);
    // Under patXor a second drawing of the same frame removes it, so each frame must be drawn
    // exactly twice.
    PenPat(&qd.gray);
    PenMode(patXor);
    auto step = [&](int i) {
        // Frame i lies i / n of the way from r to the content: from 100 to 250 with n = 15, i = 3
        // gives 130.
        auto side = [&](SInt16 from, SInt16 to) { return SInt16(from + (to - from) * i / n); };
        return Rect{side(r.top, content.top), side(r.left, content.left), side(r.bottom, content.bottom),
                    side(r.right, content.right)};
    };
    Rect previous = closing ? content : r;
    FrameRect(&previous);
    for (int k = 1; k < n; ++k) {
        Rect next = step(closing ? n - k : k);
        // Drawing the next frame before erasing the previous one keeps one visible throughout.
        // Equal frames work too, since an odd number of drawings leaves the frame on the screen.
        FrameRect(&next);
        FrameRect(&previous); // erases it
        previous = next;
    }
    FrameRect(&previous);
    SetPenState(&pen);
    SetPort(saved);
}

void zoom_rect_animation(Rect r, bool slow)
{
    Rect content{};
    if (diagram_window().content_rect && diagram_window().port && diagram_window().content_rect(&content))
        zoom_frames(diagram_window().port(), content, r, slow, false);
}

void zoom_close_animation(Rect r, bool slow)
{
    Rect content{};
    if (diagram_window().content_rect && diagram_window().port && diagram_window().content_rect(&content))
        zoom_frames(diagram_window().port(), content, r, slow, true);
}

// --- Rectangle helpers ---

void grow_rect(Rect *r, SInt16 by)
{
    if (!EmptyRect(r))
        InsetRect(r, SInt16(-by), SInt16(-by));
}

void unite_rect(Rect *into, const Rect &r)
{
    if (EmptyRect(&r))
        return;
    // An empty accumulator is replaced, so that its corner does not stretch the union.
    if (EmptyRect(into))
        *into = r;
    else
        UnionRect(into, &r, into);
}
