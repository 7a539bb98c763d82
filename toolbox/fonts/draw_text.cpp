// Text drawing and measuring: the text settings of the port, the standard text and measuring
// procedures, and upward text.
#include "toolbox/fonts/draw_text.h"

#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw/raster.h"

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

// A run composed into one coverage image, in coordinates relative to the pen on the baseline.
struct Run_Image {
    int left, top, width, height;
    int advance;
};

// Composes the glyphs (maximum of overlapping coverage, so that xor inverts each pixel once),
// then the outline and shadow faces and the underline. The image also covers the text's cell
// from ascent to descent, which srcCopy paints in the back colour.
Run_Image compose_run(Font_Strike *strike, Style face, Fixed sp_extra, const UInt8 *text, int count)
{
    FontInfo info = strike_info(strike);
    Run_Image r = {};
    r.advance = run_width(strike, face, sp_extra, text, count);
    int x0 = 0, y0 = -info.ascent, x1 = std::max(0, r.advance), y1 = info.descent;
    int pen = 0;
    for (int i = 0; i < count; ++i) {
        const Font_Glyph &g = strike_glyph(strike, text[i]);
        if (g.mask) {
            x0 = std::min(x0, pen + g.left);
            y0 = std::min(y0, int(g.top));
            x1 = std::max(x1, pen + g.left + g.width);
            y1 = std::max(y1, g.top + g.height);
        }
        pen += char_advance(strike, face, sp_extra, text[i]);
    }
    int grow = (face & shadow) ? 2 : (face & outline) ? 1 : 0;
    int underline_rows = std::max(1, strike_info(strike).ascent / 12);
    if (face & underline)
        y1 = std::max(y1, 1 + underline_rows);
    x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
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
        const Font_Glyph &g = strike_glyph(strike, text[i]);
        if (g.mask) {
            int gx = pen + g.left - r.left, gy = g.top - r.top;
            for (int y = 0; y < g.height; ++y) {
                UInt8 *dst = &run_image[size_t(gy + y) * size_t(r.width) + size_t(gx)];
                const UInt8 *src = g.mask + size_t(y) * g.width;
                for (int x = 0; x < g.width; ++x)
                    dst[x] = std::max(dst[x], src[x]);
            }
        }
        pen += char_advance(strike, face, sp_extra, text[i]);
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
    if ((face & underline) && r.advance > 0)
        for (int y = 1; y <= underline_rows; ++y)
            std::memset(&run_image[size_t(y - r.top) * size_t(r.width) + size_t(-r.left)], 255,
                        size_t(r.advance));
    if (!antialiasing)
        for (size_t i = 0; i < n; ++i)
            run_image[i] = run_image[i] >= 128 ? 255 : 0;
    return r;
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
    Run_Image r = compose_run(strike, port->txFace, port->spExtra, text, byteCount);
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
