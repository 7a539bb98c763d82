// Text drawing and measuring: the text settings of the port, the standard text and measuring
// procedures, and upward text.
#include "toolbox/fonts/draw_text.h"

#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

bool antialiasing = true;
bool upward = false;

// The scratch images of a run of text: reused from call to call so that drawing a label
// allocates nothing once they have grown.
std::vector<UInt8> run_image;
std::vector<UInt8> work_image;

SInt16 scaled_size(GrafPtr port, Point numer, Point denom)
{
    int size = port->txSize > 0 ? port->txSize : 12;
    if (numer.v > 0 && denom.v > 0 && numer.v != denom.v)
        size = std::max(1, int((long(size) * numer.v + denom.v / 2) / denom.v));
    return SInt16(std::min(size, 1024));
}

int face_extra(Style face)
{
    int extra = 0;
    if (face & shadow)
        extra += 2;
    else if (face & outline)
        extra += 1;
    if (face & condense)
        extra -= 1;
    if (face & extend)
        extra += 1;
    return extra;
}

int space_extra_pixels(Fixed extra) { return int((long(extra) + 0x8000) >> 16); }

// The advance of one character in the port's settings.
int char_advance(Font_Strike *strike, Style face, Fixed sp_extra, UInt8 c)
{
    int w = strike_glyph(strike, c).advance;
    if (w > 0 || c == ' ')
        w = std::max(0, w + face_extra(face));
    if (c == ' ')
        w += space_extra_pixels(sp_extra);
    return w;
}

int run_width(Font_Strike *strike, Style face, Fixed sp_extra, const UInt8 *text, int count)
{
    long width = 0;
    for (int i = 0; i < count; ++i)
        width += char_advance(strike, face, sp_extra, text[i]);
    return int(std::clamp<long>(width, SHRT_MIN, SHRT_MAX));
}

int underline_thickness(const FontInfo &info) { return std::max(1, info.ascent / 12); }

// A run composed into one coverage image, in coordinates relative to the pen on the baseline.
struct Run_Image {
    int left, top, width, height;
    int advance;
};

// The part of the run's plane (relative to the pen on the baseline) that can show in the port.
struct Run_Window {
    int left, top, right, bottom;
};

// Composes the glyphs (maximum of overlapping coverage, so that xor inverts each pixel once),
// then the outline and shadow faces and the underline, within the window only (plus the margin
// that the outline needs), so that huge or far text costs no more than what shows. The image
// also covers the text's cell from ascent to descent, which srcCopy paints in the back colour.
Run_Image compose_run(Font_Strike *strike, Style face, Fixed sp_extra, const UInt8 *text, int count,
                      const Run_Window &window)
{
    FontInfo info = strike_info(strike);
    Run_Image r = {};
    r.advance = run_width(strike, face, sp_extra, text, count);
    int grow = (face & shadow) ? 2 : (face & outline) ? 1 : 0;
    int win_left = window.left - 2, win_right = window.right + 2;
    int win_top = window.top - 2, win_bottom = window.bottom + 2;
    int reach = info.widMax + info.ascent + info.descent + 4; // how far ink may stray from a cell
    auto near_window = [&](int pen, int advance) {
        return pen + advance + reach > win_left && pen - reach < win_right;
    };
    int x0 = 0, y0 = -info.ascent, x1 = std::max(0, r.advance), y1 = info.descent;
    int pen = 0;
    for (int i = 0; i < count; ++i) {
        int advance = char_advance(strike, face, sp_extra, text[i]);
        if (near_window(pen, advance)) {
            const Font_Glyph &g = strike_glyph(strike, text[i]);
            if (g.mask) {
                x0 = std::min(x0, pen + g.left);
                y0 = std::min(y0, int(g.top));
                x1 = std::max(x1, pen + g.left + g.width);
                y1 = std::max(y1, g.top + g.height);
            }
        }
        pen += advance;
    }
    int underline_rows = underline_thickness(info);
    if (face & underline)
        y1 = std::max(y1, 1 + underline_rows);
    x0 = std::max(x0 - grow, win_left);
    y0 = std::max(y0 - grow, win_top);
    x1 = std::min(x1 + grow, win_right);
    y1 = std::min(y1 + grow, win_bottom);
    if (x1 <= x0 || y1 <= y0)
        return r;
    r.left = x0;
    r.top = y0;
    r.width = x1 - x0;
    r.height = y1 - y0;
    size_t n = size_t(r.width) * size_t(r.height);
    if (run_image.size() < n)
        run_image.resize(n);
    std::fill(run_image.begin(), run_image.begin() + long(n), UInt8(0));
    pen = 0;
    for (int i = 0; i < count; ++i) {
        int advance = char_advance(strike, face, sp_extra, text[i]);
        if (near_window(pen, advance)) {
            const Font_Glyph &g = strike_glyph(strike, text[i]);
            int gx0 = std::max(pen + g.left, x0), gx1 = std::min(pen + g.left + int(g.width), x1);
            int gy0 = std::max(int(g.top), y0), gy1 = std::min(g.top + int(g.height), y1);
            if (g.mask)
                for (int y = gy0; y < gy1; ++y) {
                    UInt8 *dst = &run_image[size_t(y - y0) * size_t(r.width)];
                    const UInt8 *src = g.mask + size_t(y - g.top) * g.width;
                    for (int x = gx0; x < gx1; ++x)
                        dst[x - x0] = std::max(dst[x - x0], src[x - pen - g.left]);
                }
        }
        pen += advance;
    }
    if (grow) {
        // Outline: the glyphs grown by a pixel less the glyphs; shadow: the same grown image
        // also drawn a pixel down and right.
        if (work_image.size() < n)
            work_image.resize(n);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                UInt8 m = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int sx = x + dx, sy = y + dy;
                        if (sx >= 0 && sy >= 0 && sx < r.width && sy < r.height)
                            m = std::max(m, run_image[size_t(sy) * size_t(r.width) + size_t(sx)]);
                    }
                work_image[size_t(y) * size_t(r.width) + size_t(x)] = m;
            }
        if (face & shadow)
            for (int y = r.height - 1; y >= 1; --y)
                for (int x = r.width - 1; x >= 1; --x) {
                    UInt8 &d = work_image[size_t(y) * size_t(r.width) + size_t(x)];
                    d = std::max(d, work_image[size_t(y - 1) * size_t(r.width) + size_t(x - 1)]);
                }
        for (size_t i = 0; i < n; ++i)
            run_image[i] = UInt8(std::max(0, int(work_image[i]) - int(run_image[i])));
    }
    if ((face & underline) && r.advance > 0) {
        int ux0 = std::max(0, x0), ux1 = std::min(r.advance, x1);
        for (int y = std::max(1, y0); y <= underline_rows && y < y1; ++y)
            if (ux1 > ux0)
                std::memset(&run_image[size_t(y - y0) * size_t(r.width) + size_t(ux0 - x0)], 255,
                            size_t(ux1 - ux0));
    }
    if (!antialiasing)
        for (size_t i = 0; i < n; ++i)
            run_image[i] = run_image[i] >= 128 ? 255 : 0;
    return r;
}

// The window of the run for the port's drawable area (its rectangle, clip and visible region):
// upright, the run's plane is the port's moved to the pen; upward, a port pixel (h, v) holds the
// run's pixel (pen.v - 1 - v, h - pen.h).
Run_Window run_window(GrafPtr port)
{
    Rect area = port->portRect;
    Rect cut = area;
    if (port->clipRgn)
        SectRect(&cut, &(**port->clipRgn).rgnBBox, &area);
    cut = area;
    if (port->visRgn)
        SectRect(&cut, &(**port->visRgn).rgnBBox, &area);
    Point pen = port->pnLoc;
    if (upward)
        return Run_Window{pen.v - area.bottom, area.left - pen.h, pen.v - area.top, area.right - pen.h};
    return Run_Window{area.left - pen.h, area.top - pen.v, area.right - pen.h, area.bottom - pen.v};
}

// Turns the composed run a quarter anticlockwise: the pixel at (x, y) of the run goes to
// (y, -1 - x) relative to the pen.
Run_Image turn_run_upward(const Run_Image &r)
{
    size_t n = size_t(r.width) * size_t(r.height);
    if (work_image.size() < n)
        work_image.resize(n);
    int turned_width = r.height, turned_height = r.width;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            work_image[size_t(r.width - 1 - x) * size_t(turned_width) + size_t(y)] =
                run_image[size_t(y) * size_t(r.width) + size_t(x)];
    std::copy(work_image.begin(), work_image.begin() + long(n), run_image.begin());
    Run_Image t = r;
    t.left = r.top;
    t.top = -(r.left + r.width);
    t.width = turned_width;
    t.height = turned_height;
    return t;
}

void draw_through_proc(const void *text_buf, SInt16 first, SInt16 count)
{
    GrafPtr port = current_port();
    if (!port || !text_buf || count <= 0 || first < 0)
        return;
    port_procs(port)->textProc(count, static_cast<const UInt8 *>(text_buf) + first, Point{1, 1},
                               Point{1, 1});
}

SInt16 measure_through_proc(const void *text_buf, SInt16 first, SInt16 count)
{
    GrafPtr port = current_port();
    if (!port || !text_buf || count <= 0 || first < 0)
        return 0;
    Point numer{1, 1}, denom{1, 1};
    FontInfo info;
    return port_procs(port)->txMeasProc(count, static_cast<const UInt8 *>(text_buf) + first,
                                        &numer, &denom, &info);
}

} // namespace

// --- Settings ---

void TextFont(SInt16 font)
{
    if (GrafPtr port = current_port())
        port->txFont = font;
}

void TextFace(Style face)
{
    if (GrafPtr port = current_port())
        port->txFace = face;
}

void TextSize(SInt16 size)
{
    if (GrafPtr port = current_port())
        port->txSize = size;
}

void TextMode(SInt16 mode)
{
    if (GrafPtr port = current_port())
        port->txMode = mode;
}

void SpaceExtra(Fixed extra)
{
    if (GrafPtr port = current_port())
        port->spExtra = extra;
}

void set_text_antialiasing(bool on) { antialiasing = on; }

bool text_is_upward() { return upward; }

// --- The standard procedures ---

void StdText(SInt16 byteCount, const void *textBuf, Point numer, Point denom)
{
    GrafPtr port = current_port();
    if (!port || !textBuf || byteCount <= 0)
        return;
    const UInt8 *text = static_cast<const UInt8 *>(textBuf);
    Font_Strike *strike = find_strike(port->txFont, port->txFace, scaled_size(port, numer, denom));
    if (port->pnVis < 0 || !port->portPixMap) {
        int w = run_width(strike, port->txFace, port->spExtra, text, byteCount);
        if (upward)
            port->pnLoc.v = SInt16(std::clamp(port->pnLoc.v - w, SHRT_MIN, SHRT_MAX));
        else
            port->pnLoc.h = SInt16(std::clamp(port->pnLoc.h + w, SHRT_MIN, SHRT_MAX));
        return;
    }
    Run_Image r = compose_run(strike, port->txFace, port->spExtra, text, byteCount, run_window(port));
    int advance = r.advance;
    if (upward)
        r = turn_run_upward(r);
    if (r.width > 0 && r.height > 0)
        raster_coverage(port, port->pnLoc.h + r.left, port->pnLoc.v + r.top, r.width, r.height,
                        run_image.data(), r.width, port->txMode);
    if (upward)
        port->pnLoc.v = SInt16(std::clamp(port->pnLoc.v - advance, SHRT_MIN, SHRT_MAX));
    else
        port->pnLoc.h = SInt16(std::clamp(port->pnLoc.h + advance, SHRT_MIN, SHRT_MAX));
}

SInt16 StdTxMeas(SInt16 byteCount, const void *textAddr, Point *numer, Point *denom, FontInfo *info)
{
    GrafPtr port = current_port();
    if (!port)
        return 0;
    Point n = numer ? *numer : Point{1, 1}, d = denom ? *denom : Point{1, 1};
    Font_Strike *strike = find_strike(port->txFont, port->txFace, scaled_size(port, n, d));
    if (info)
        *info = strike_info(strike);
    if (numer && denom)
        *numer = *denom = Point{1, 1}; // the width answered is already scaled
    if (!textAddr || byteCount <= 0)
        return 0;
    return SInt16(run_width(strike, port->txFace, port->spExtra, static_cast<const UInt8 *>(textAddr),
                            byteCount));
}

// --- Drawing and measuring ---

void DrawString(ConstStringPtr s)
{
    if (s)
        draw_through_proc(s + 1, 0, s[0]);
}

void DrawText(const void *textBuf, SInt16 firstByte, SInt16 byteCount)
{
    draw_through_proc(textBuf, firstByte, byteCount);
}

void DrawChar(SInt16 ch)
{
    UInt8 c = UInt8(ch);
    draw_through_proc(&c, 0, 1);
}

SInt16 StringWidth(ConstStringPtr s) { return s ? measure_through_proc(s + 1, 0, s[0]) : 0; }

SInt16 TextWidth(const void *textBuf, SInt16 firstByte, SInt16 byteCount)
{
    return measure_through_proc(textBuf, firstByte, byteCount);
}

SInt16 CharWidth(SInt16 ch)
{
    UInt8 c = UInt8(ch);
    return measure_through_proc(&c, 0, 1);
}

void GetFontInfo(FontInfo *info)
{
    *info = {};
    GrafPtr port = current_port();
    if (!port)
        return;
    Point numer{1, 1}, denom{1, 1};
    port_procs(port)->txMeasProc(0, nullptr, &numer, &denom, info);
}

void layout_text_run(const void *textBuf, SInt16 byteCount, Point numer, Point denom, Text_Run_Layout *layout)
{
    layout->offsets.clear();
    layout->size = 0;
    layout->info = {};
    layout->underline_rows = 1;
    GrafPtr port = current_port();
    if (!port)
        return;
    layout->size = scaled_size(port, numer, denom);
    Font_Strike *strike = find_strike(port->txFont, port->txFace, layout->size);
    layout->info = strike_info(strike);
    layout->underline_rows = SInt16(underline_thickness(layout->info));
    const UInt8 *text = static_cast<const UInt8 *>(textBuf);
    int count = text && byteCount > 0 ? byteCount : 0;
    layout->offsets.reserve(size_t(count) + 1);
    long pen = 0;
    for (int i = 0; i < count; ++i) {
        layout->offsets.push_back(int(std::clamp<long>(pen, SHRT_MIN, SHRT_MAX)));
        pen += char_advance(strike, port->txFace, port->spExtra, text[i]);
    }
    layout->offsets.push_back(int(std::clamp<long>(pen, SHRT_MIN, SHRT_MAX)));
}

void draw_text_upward(const void *textBuf, SInt16 firstByte, SInt16 byteCount)
{
    GrafPtr port = current_port();
    if (!port || !textBuf || byteCount <= 0 || firstByte < 0)
        return;
    // The comments let a picture keep the rotation; other ports ignore them.
    UInt8 begin[10] = {0, 0, 0, 90, 0, 0, 0, 90, 0, 0}; // justification, flip, angle 90, line, comment, angle as Fixed
    Handle data = nullptr;
    if (port->picSave) {
        data = NewHandle(sizeof begin);
        if (data)
            std::memcpy(*data, begin, sizeof begin);
        PicComment(kTextBeginComment, data ? SInt16(sizeof begin) : 0, data);
    }
    upward = true;
    draw_through_proc(textBuf, firstByte, byteCount);
    upward = false;
    if (port->picSave) {
        PicComment(kTextEndComment, 0, nullptr);
        if (data)
            DisposeHandle(data);
    }
}

void draw_string_upward(ConstStringPtr s)
{
    if (s)
        draw_text_upward(s + 1, 0, s[0]);
}
