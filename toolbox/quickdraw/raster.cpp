/*
 * Paints spans, rectangles, regions and coverage maps into a port's 32-bit or one-bit image, and
 * reads single pixels back. A paint call checks that there is an image, asks port_clip for the
 * clip, cuts its shape to it and hands rows to fill_row; raster_coverage blends pixel by pixel
 * instead. A clip that is not a rectangle lives in a shared scratch region and is remembered in
 * clip_cache, so it holds only until another clip is computed. Because of this shared state, the
 * painting calls must not run on two threads at once.
 */
#include "toolbox/quickdraw/raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/quickdraw/rect_utils.h"

namespace {

// The first four values equal the low two bits of a transfer mode, which decode_mode uses
// directly, so their order is fixed.
enum Op { op_copy = 0, op_or = 1, op_xor = 2, op_bic = 3, op_hilite = 4 };
// Flips the colour bits and leaves the top byte alone; a second flip restores the pixel.
constexpr UInt32 kInvert = 0x00FFFFFF;

// The operation and pattern inversion of a transfer mode.
void decode_mode(SInt16 mode, int *op, bool *inverse)
{
    // These two modes are tested first because they do not follow the bit layout of the others,
    // where the low two bits give the operation and 4 means inverted. Mode 5 is an inverted or;
    // mode 9 is a plain or like mode 1, since the 8 is ignored.
    if (mode == hilite) {
        *op = op_hilite;
        *inverse = false;
    } else if (mode == transparent) {
        *op = op_or;
        *inverse = false;
    } else {
        *op = mode & 3;
        *inverse = (mode & 4) != 0;
    }
}

bool drawable(GrafPtr port)
{
    return port && port->portBits.baseAddr && !EmptyRect(&port->portBits.bounds);
}

bool one_bit(GrafPtr port)
{
    return !bitmap_is_pixmap(&port->portBits);
}

// One-bit images: a set bit reads as black; a pixel darker than middle grey writes a set bit.
inline UInt32 get_bit_pixel(GrafPtr port, int x, int y)
{
    const BitMap &b = port->portBits;
    const char *row = b.baseAddr + Size(y - b.bounds.top) * bitmap_row_bytes(&b);
    // The leftmost pixel is the highest bit: column 10 is bit 5 of byte 1.
    int c = x - b.bounds.left;
    return ((UInt8(row[c >> 3]) >> (7 - (c & 7))) & 1) ? 0xFF000000u : 0xFFFFFFFFu;
}

inline void put_bit_pixel(GrafPtr port, int x, int y, UInt32 pixel)
{
    const BitMap &b = port->portBits;
    char *row = b.baseAddr + Size(y - b.bounds.top) * bitmap_row_bytes(&b);
    int c = x - b.bounds.left;
    unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, bl = pixel & 0xFF;
    // The weights add up to 100, hence the limit of 128 * 100. Full red gives 7650 and sets the
    // bit; full green gives 15045 and clears it.
    bool set = r * 30 + g * 59 + bl * 11 < 128 * 100;
    UInt8 mask = UInt8(0x80 >> (c & 7));
    UInt8 &byte = reinterpret_cast<UInt8 &>(row[c >> 3]);
    byte = set ? UInt8(byte | mask) : UInt8(byte & ~mask);
}

inline UInt32 *pixel_at(GrafPtr port, int x, int y)
{
    const BitMap &b = port->portBits;
    // The row offset is in bytes and so is added before the cast; the column is added after it, in
    // whole pixels.
    return reinterpret_cast<UInt32 *>(b.baseAddr + Size(y - b.bounds.top) * bitmap_row_bytes(&b)) +
           (x - b.bounds.left);
}

// Paints [x0, x1) of row y, already clipped, with the ink.
void fill_row(GrafPtr port, const Raster_Ink &ink, int y, int x0, int x1)
{
    if (x1 <= x0)
        return;
    int op;
    bool inverse;
    decode_mode(ink.mode, &op, &inverse);
    // The pattern is fixed to local coordinates and not to the shape, so neighbouring shapes join
    // without a seam. Masking with 7 also works for negative coordinates: -1 gives 7.
    UInt8 bits = ink.pat.pat[y & 7];
    if (inverse)
        bits = UInt8(~bits);
    if (one_bit(port)) {
        for (int x = x0; x < x1; ++x) {
            bool set = (bits >> (7 - (x & 7))) & 1;
            // Reads as full black or white. The result of the operation is brought back to one bit
            // by the brightness test in put_bit_pixel.
            UInt32 d = get_bit_pixel(port, x, y);
            switch (op) {
            case op_copy: d = set ? ink.fore : ink.back; break;
            case op_or: if (set) d = ink.fore; break;
            case op_xor: if (set) d ^= kInvert; break;
            case op_bic: if (set) d = ink.back; break;
            case op_hilite: if (set) d ^= kInvert; break; // no highlight colour in one bit
            }
            put_bit_pixel(port, x, y, d);
        }
        return;
    }
    UInt32 *p = pixel_at(port, x0, y);
    int n = x1 - x0;
    if (op == op_hilite) {
        // Highlighting swaps two exact colours, background and highlight, and leaves other pixels
        // such as text as they are, so doing it twice restores the row. The top bytes are set
        // because the comparison covers all 32 bits.
        UInt32 back = ink.back | 0xFF000000u, hi = ink.hilite | 0xFF000000u;
        for (int x = x0; x < x1; ++x, ++p)
            if ((bits >> (7 - (x & 7))) & 1) {
                if (*p == back)
                    *p = hi;
                else if (*p == hi)
                    *p = back;
            }
        return;
    }
    // A shortcut for solid pattern rows with the same result as the loop below. An all-clear row
    // still paints the background under op_copy and changes nothing under the other operations.
    if (bits == 0xFF || bits == 0) {
        bool set = bits == 0xFF;
        switch (op) {
        case op_copy: std::fill(p, p + n, set ? ink.fore : ink.back); break;
        case op_or: if (set) std::fill(p, p + n, ink.fore); break;
        case op_xor:
            if (set)
                for (int i = 0; i < n; ++i)
                    p[i] ^= kInvert;
            break;
        case op_bic: if (set) std::fill(p, p + n, ink.back); break;
        }
        return;
    }
    for (int x = x0; x < x1; ++x, ++p) {
        bool set = (bits >> (7 - (x & 7))) & 1;
        switch (op) {
        case op_copy: *p = set ? ink.fore : ink.back; break;
        case op_or: if (set) *p = ink.fore; break;
        case op_xor: if (set) *p ^= kInvert; break;
        case op_bic: if (set) *p = ink.back; break;
        }
    }
}

// The clip in force: a rectangle when clip and visible regions are both rectangles, else a region.
struct Clip {
    bool is_rect;
    Rect rect;
    // Borrowed from scratch_clip, so never disposed by whoever gets it.
    RgnHandle rgn; // when !is_rect
};

RgnHandle scratch_clip = nullptr;
// Apart from scratch_clip, because raster_region intersects into it while the clip is being read
// and the cached clip must survive.
RgnHandle scratch_paint = nullptr;
RgnHandle scratch_bounds = nullptr;

RgnHandle scratch(RgnHandle *slot)
{
    // Made on first use and then kept; if the allocation fails, the slot stays null and the next
    // call tries again.
    if (!*slot)
        *slot = NewRgn();
    return *slot;
}

// The last complex clip computed, kept while the port's clip and visible regions and image
// bounds hold the same data (compared byte for byte, which is cheap beside recomputing it).
struct Clip_Cache {
    // Only compared with the port asked about, never followed.
    GrafPtr port = nullptr;
    Rect bounds{0, 0, 0, 0};
    std::vector<char> clip, vis;
    bool valid = false;
};
Clip_Cache clip_cache;

bool same_data(const std::vector<char> &saved, RgnHandle rgn)
{
    // A null region is saved as no bytes at all, while a real one has at least its size field, so
    // the two cannot be confused.
    if (!rgn)
        return saved.empty();
    size_t n = size_t((**rgn).rgnSize);
    return saved.size() == n && std::memcmp(saved.data(), *rgn, n) == 0;
}

void save_data(std::vector<char> &saved, RgnHandle rgn)
{
    if (!rgn) {
        saved.clear();
        return;
    }
    const char *p = reinterpret_cast<const char *>(*rgn);
    saved.assign(p, p + (**rgn).rgnSize);
}

Clip port_clip(GrafPtr port)
{
    Clip c{true, port->portBits.bounds, nullptr};
    RgnHandle clip = port->clipRgn, vis = port->visRgn;
    // A missing region sets no limit and so counts as rectangular.
    bool clip_rect = !clip || rgn_is_rect(clip), vis_rect = !vis || rgn_is_rect(vis);
    if (clip_rect && vis_rect) {
        if (clip)
            SectRect(&c.rect, &(**clip).rgnBBox, &c.rect);
        if (vis)
            SectRect(&c.rect, &(**vis).rgnBBox, &c.rect);
        return c;
    }
    RgnHandle r = scratch(&scratch_clip), b = scratch(&scratch_bounds);
    // Short of memory the clip is empty, so nothing is painted instead of painting outside it.
    if (!r || !b)
        return Clip{true, Rect{0, 0, 0, 0}, nullptr};
    c.is_rect = false;
    c.rgn = r;
    Clip_Cache &cc = clip_cache;
    // Contents are compared and not handles, because a region can be changed in place under the
    // same handle.
    if (cc.valid && cc.port == port && EqualRect(&cc.bounds, &port->portBits.bounds) &&
        same_data(cc.clip, clip) && same_data(cc.vis, vis))
        return c;
    RectRgn(b, &port->portBits.bounds);
    // At least one of the two is present here, since a missing one counts as a rectangle and would
    // have returned above if both did.
    if (clip && vis)
        SectRgn(clip, vis, r);
    else
        CopyRgn(clip ? clip : vis, r);
    SectRgn(r, b, r);
    // Recorded together with the new contents of scratch_clip; the cache must always describe what
    // that region holds.
    cc.port = port;
    cc.bounds = port->portBits.bounds;
    save_data(cc.clip, clip);
    save_data(cc.vis, vis);
    cc.valid = true;
    return c;
}

void paint_region_data(GrafPtr port, const Raster_Ink &ink, RgnHandle rgn, const Rect *limit)
{
    // Each band covers rows top to bottom, with xs holding pairs of left and right edges. Cutting
    // to the limit can leave a span with its right edge before its left, which fill_row ignores.
    Rgn_Walk walk = rgn_walk(rgn);
    Region_Band band;
    while (walk.next(&band)) {
        int top = band.top, bottom = band.bottom;
        if (limit) {
            top = std::max(top, int(limit->top));
            bottom = std::min(bottom, int(limit->bottom));
        }
        for (int y = top; y < bottom; ++y)
            for (int k = 0; k < band.n; k += 2) {
                int x0 = band.xs[k], x1 = band.xs[k + 1];
                if (limit) {
                    x0 = std::max(x0, int(limit->left));
                    x1 = std::min(x1, int(limit->right));
                }
                fill_row(port, ink, y, x0, x1);
            }
    }
}

// The band of the clip region holding row y, or null.
bool clip_band(RgnHandle rgn, int y, Region_Band *out)
{
    Rgn_Walk walk = rgn_walk(rgn);
    Region_Band b;
    while (walk.next(&b)) {
        // Bands come in ascending order, so a row above this one lies in a gap or above the
        // region.
        if (y < b.top)
            return false;
        if (y < b.bottom) {
            *out = b;
            return true;
        }
    }
    return false;
}

} // namespace

Raster_Ink ink_for_verb(GrafPtr port, GrafVerb verb)
{
    Raster_Ink ink;
    ink.fore = rgb_to_pixel(port->rgbFgColor);
    ink.back = rgb_to_pixel(port->rgbBkColor);
    ink.hilite = rgb_to_pixel(port->rgbHiliteColor);
    switch (verb) {
    case kQDGrafVerbErase:
        ink.pat = port->bkPat;
        ink.mode = patCopy;
        break;
    case kQDGrafVerbInvert:
        // A solid pattern, so that patXor flips each pixel of the shape whatever the pen pattern.
        ink.pat = kPatBlack;
        ink.mode = patXor;
        break;
    case kQDGrafVerbFill:
        ink.pat = port->fillPat;
        ink.mode = patCopy;
        break;
    // Framing and painting use the pen; the other verbs ignore its mode.
    default:
        ink.pat = port->pnPat;
        ink.mode = port->pnMode;
        break;
    }
    return ink;
}

// The answer is the shared scratch region: callers must neither dispose nor alter it, and it is
// overwritten when another clip is computed. Null means that memory was short.
RgnHandle raster_clip(GrafPtr port)
{
    Clip c = port_clip(port);
    if (!c.is_rect)
        return c.rgn;
    // A rectangular clip is answered in the scratch region too, which the cache must then forget.
    clip_cache.valid = false;
    RgnHandle r = scratch(&scratch_clip);
    if (r)
        RectRgn(r, &c.rect);
    return r;
}

void raster_span(GrafPtr port, const Raster_Ink &ink, int y, int x0, int x1)
{
    if (!drawable(port) || x1 <= x0)
        return;
    Clip c = port_clip(port);
    if (c.is_rect) {
        if (y < c.rect.top || y >= c.rect.bottom)
            return;
        // A span wholly outside the clip comes out with x1 at or below x0 and is dropped by
        // fill_row.
        fill_row(port, ink, y, std::max(x0, int(c.rect.left)), std::min(x1, int(c.rect.right)));
        return;
    }
    Region_Band band;
    if (!clip_band(c.rgn, y, &band))
        return;
    for (int k = 0; k < band.n; k += 2)
        fill_row(port, ink, y, std::max(x0, int(band.xs[k])), std::min(x1, int(band.xs[k + 1])));
}

void raster_rect(GrafPtr port, const Raster_Ink &ink, const Rect &r)
{
    if (!drawable(port) || EmptyRect(&r))
        return;
    Clip c = port_clip(port);
    if (c.is_rect) {
        Rect s;
        if (!SectRect(&r, &c.rect, &s))
            return;
        for (int y = s.top; y < s.bottom; ++y)
            fill_row(port, ink, y, s.left, s.right);
        return;
    }
    // Each band of the clip that meets the rectangle, span by span.
    Rgn_Walk walk = rgn_walk(c.rgn);
    Region_Band band;
    while (walk.next(&band)) {
        if (band.top >= r.bottom)
            break;
        // A band wholly above the rectangle gives bottom <= top, so its row loop does not run.
        int top = std::max(int(band.top), int(r.top)), bottom = std::min(int(band.bottom), int(r.bottom));
        for (int k = 0; k < band.n; k += 2) {
            int x0 = std::max(int(band.xs[k]), int(r.left)), x1 = std::min(int(band.xs[k + 1]), int(r.right));
            if (x1 > x0)
                for (int y = top; y < bottom; ++y)
                    fill_row(port, ink, y, x0, x1);
        }
    }
}

void raster_region(GrafPtr port, const Raster_Ink &ink, RgnHandle rgn)
{
    if (!drawable(port) || EmptyRgn(rgn))
        return;
    Clip c = port_clip(port);
    if (c.is_rect) {
        // Cutting to a rectangle while walking the bands saves building an intersection region.
        paint_region_data(port, ink, rgn, &c.rect);
        return;
    }
    RgnHandle area = scratch(&scratch_paint);
    if (!area)
        return;
    SectRgn(rgn, c.rgn, area);
    paint_region_data(port, ink, area, nullptr);
}

void raster_coverage(GrafPtr port, int left, int top, int width, int height, const UInt8 *coverage,
                     int stride, SInt16 mode)
{
    // The map holds one byte per pixel, from 0 for none to 255 for full, its first byte belonging
    // to (left, top) and its rows lying stride bytes apart.
    if (!drawable(port) || width <= 0 || height <= 0)
        return;
    int op;
    bool inverse;
    decode_mode(mode, &op, &inverse);
    UInt32 fore = rgb_to_pixel(port->rgbFgColor), back = rgb_to_pixel(port->rgbBkColor);
    auto blend = [](UInt32 dst, UInt32 src, unsigned a) {
        UInt32 out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            // Mixes each colour byte, rounded to nearest. White 255 under black with a = 64 gives
            // (0 + 255 * 191 + 127) / 255 = 191.
            unsigned d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
            out |= UInt32((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        return out;
    };
    Clip c = port_clip(port);
    for (int row = 0; row < height; ++row) {
        int y = top + row;
        int spans_n = 2;
        SInt16 rect_xs[2];
        const SInt16 *xs = rect_xs;
        if (c.is_rect) {
            if (y < c.rect.top || y >= c.rect.bottom)
                continue;
            rect_xs[0] = c.rect.left;
            rect_xs[1] = c.rect.right;
        } else {
            Region_Band band;
            if (!clip_band(c.rgn, y, &band))
                continue;
            xs = band.xs;
            spans_n = band.n;
        }
        const UInt8 *cov = coverage + Size(row) * stride;
        for (int k = 0; k < spans_n; k += 2) {
            int x0 = std::max(left, int(xs[k])), x1 = std::min(left + width, int(xs[k + 1]));
            for (int x = x0; x < x1; ++x) {
                // Counted from the map's own left edge, since the clip may make x0 start further
                // right.
                unsigned a = cov[x - left];
                if (inverse)
                    a = 255 - a;
                // On a one-bit image the blend ends as black or white: black over white sets the
                // bit from a = 128, where the grey falls to 127.
                bool bits1 = one_bit(port);
                UInt32 d = bits1 ? get_bit_pixel(port, x, y) : *pixel_at(port, x, y);
                switch (op) {
                // Copying ignores the old pixel and mixes background and foreground, so zero
                // coverage paints the background. The or and bic cases leave such pixels alone.
                case op_copy: d = blend(back, fore, a); break;
                case op_or: if (a) d = blend(d, fore, a); break;
                // A flip cannot be partial, so it happens from half coverage upwards.
                case op_xor: if (a >= 128) d ^= kInvert; break;
                case op_bic: if (a) d = blend(d, back, a); break;
                default: if (a >= 128) d ^= kInvert; break;
                }
                if (bits1)
                    put_bit_pixel(port, x, y, d);
                else
                    *pixel_at(port, x, y) = d;
            }
        }
    }
}

bool raster_get_pixel(const BitMap *bits, int h, int v, UInt32 *pixel)
{
    // Right and bottom edges are outside. On false the caller's pixel is left unwritten.
    if (!bits || !bits->baseAddr || h < bits->bounds.left || h >= bits->bounds.right ||
        v < bits->bounds.top || v >= bits->bounds.bottom)
        return false;
    const char *row = bits->baseAddr + Size(v - bits->bounds.top) * bitmap_row_bytes(bits);
    int x = h - bits->bounds.left;
    if (bitmap_is_pixmap(bits)) {
        *pixel = reinterpret_cast<const UInt32 *>(row)[x];
    } else {
        bool set = (UInt8(row[x >> 3]) >> (7 - (x & 7))) & 1;
        *pixel = set ? 0xFF000000u : 0xFFFFFFFFu;
    }
    return true;
}

// x0s and x1s hold one span per row, count entries each, where index i stands for row top + i.
void raster_rows(GrafPtr port, const Raster_Ink &ink, int top, int count, const int *x0s,
                 const int *x1s)
{
    if (!drawable(port) || count <= 0)
        return;
    Clip c = port_clip(port);
    if (c.is_rect) {
        // Limits on the index and not on the row: with top 5 and a clip starting at 10, the first
        // index is 5.
        int first = std::max(0, c.rect.top - top), last = std::min(count, c.rect.bottom - top);
        for (int i = first; i < last; ++i)
            fill_row(port, ink, top + i, std::max(x0s[i], int(c.rect.left)),
                     std::min(x1s[i], int(c.rect.right)));
        return;
    }
    // Rows ascend, so the clip's bands are walked once alongside them.
    Rgn_Walk walk = rgn_walk(c.rgn);
    Region_Band band;
    bool have = walk.next(&band);
    for (int i = 0; i < count && have; ++i) {
        int y = top + i;
        // A band that ends above this row cannot meet a later one either, so it is passed for
        // good.
        while (have && band.bottom <= y)
            have = walk.next(&band);
        // A row in a gap between bands is skipped without moving on, because the band at hand may
        // hold the next row.
        if (!have || band.top > y || x1s[i] <= x0s[i])
            continue;
        for (int k = 0; k < band.n; k += 2)
            fill_row(port, ink, y, std::max(x0s[i], int(band.xs[k])), std::min(x1s[i], int(band.xs[k + 1])));
    }
}
