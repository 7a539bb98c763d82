/*
 * Copies, scrolls and plots pixel images, one-bit or 32-bit, with scaling, transfer modes and
 * clipping. The copying calls work out a destination region (copy_area, or ScrollRect's own), take
 * the fore and back colours, and hand both to copy_pixels, which walks the region row by row and
 * combines pixels through apply_mode. CopyBits first sends anything aimed at the current port to
 * that port's bits procedure, so a printed page without pixels can still take it. The scratch
 * regions and the copy buffer are shared by all calls, so one copy has to end before the next
 * begins.
 */
#include "toolbox/quickdraw/bits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

namespace {

// Pixels carry 0xFF in the top byte; kRGB masks it off so that comparisons look at the colour
// alone.
constexpr UInt32 kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kRGB = 0x00FFFFFFu;

bool bits_usable(const BitMap *bm)
{
    return bm && bm->baseAddr && !EmptyRect(&bm->bounds);
}

// Writes one pixel into a one-bit or 32-bit image (coordinates already inside its bounds).
inline void put_pixel(const BitMap *bm, int h, int v, UInt32 pixel)
{
    // The row length comes from bitmap_row_bytes because a pixel map's rowBytes field also holds
    // kPixMapFlag.
    char *row = bm->baseAddr + Size(v - bm->bounds.top) * bitmap_row_bytes(bm);
    int x = h - bm->bounds.left;
    if (bitmap_is_pixmap(bm)) {
        reinterpret_cast<UInt32 *>(row)[x] = pixel;
        return;
    }
    // A pixel darker than middle grey is a set bit.
    unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // The weights add up to 100, hence the threshold of 128 * 100. Pure red gives 255 * 30 = 7650
    // and sets the bit; pure green gives 15045 and clears it.
    bool set = r * 30 + g * 59 + b * 11 < 128 * 100;
    // The leftmost pixel is the high bit: x = 10 falls in byte 1 with mask 0x20.
    UInt8 mask = UInt8(0x80 >> (x & 7));
    UInt8 &byte = reinterpret_cast<UInt8 &>(row[x >> 3]);
    byte = set ? UInt8(byte | mask) : UInt8(byte & ~mask);
}

inline UInt32 get_pixel(const BitMap *bm, int h, int v)
{
    UInt32 p = kWhite;
    raster_get_pixel(bm, h, v, &p);
    return p;
}

// The result of a source mode for one pixel. One-bit sources take the fore and back colours.
inline UInt32 apply_mode(UInt32 dst, UInt32 src, bool one_bit, SInt16 mode, UInt32 fore, UInt32 back)
{
    // This has to come before the mode is split into bits, which would take transparent for one of
    // the eight plain source modes.
    if (mode == transparent)
        return (src & kRGB) == (back & kRGB) ? dst : (one_bit ? fore : src);
    // The low two bits pick copy, or, xor or bic; the bit worth 4 asks for the inverted source, so
    // it is applied first and the operations need no second set of cases.
    int op = mode & 3;
    if (mode & 4)
        src = (~src & kRGB) | 0xFF000000u;
    if (one_bit) {
        bool set = (src & kRGB) == 0;
        switch (op) {
        case 0: return set ? fore : back;
        case 1: return set ? fore : dst;
        case 2: return set ? (dst ^ kRGB) : dst;
        default: return set ? back : dst;
        }
    }
    // Colour sources are first coloured: black becomes the fore colour, white the back colour,
    // and shades in between blend the two (nothing changes with black on white).
    if ((fore & kRGB) != 0 || (back & kRGB) != kRGB) {
        // Each channel runs from fore (0) to back (255), and the 127 rounds to nearest. With red
        // on white, grey 0x80 keeps red at 255 and gets 128 in green and blue, a pink.
        UInt32 out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            unsigned v = (src >> shift) & 0xFF, f = (fore >> shift) & 0xFF, b = (back >> shift) & 0xFF;
            out |= UInt32((v * b + (255 - v) * f + 127) / 255) << shift;
        }
        src = out;
    }
    // Colour sources combine as inks (the complement of the pixel): or darkens, bic lightens.
    switch (op) {
    // White source pixels leave dst alone in every case but copy. Black ones give black under or,
    // the inverse of dst under xor, and white under bic.
    case 0: return src | 0xFF000000u;
    case 1: return (dst & src) | 0xFF000000u;
    case 2: return dst ^ (~src & kRGB);
    default: return dst | (~src & kRGB);
    }
}

// Kept between calls to reuse its memory; the contents mean something only during the copy_pixels
// call that filled them.
std::vector<UInt32> copy_buffer;

// Copies with scaling through the destination area `area` (a region in dst's coordinates, or
// the whole destination rectangle when null). A source that shares dst's pixels is read from a
// copy, so overlapping moves are safe.
void copy_pixels(const BitMap *src, const BitMap *dst, const Rect &sr, const Rect &dr, SInt16 mode,
                 RgnHandle area, const BitMap *mask, const Rect *mr, UInt32 fore, UInt32 back)
{
    int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // Besides skipping empty work, this keeps dw and dh from being zero in the divisions below.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    bool one_bit = !bitmap_is_pixmap(src);
    // Comparing pixel addresses rather than records also catches two different records over one
    // image.
    bool same = src->baseAddr == dst->baseAddr;
    if (same) {
        // Rows of the source rectangle that lie inside the image, as copied pixels.
        copy_buffer.assign(size_t(sw) * size_t(sh), kWhite);
        for (int y = 0; y < sh; ++y) {
            int sy = sr.top + y;
            if (sy < src->bounds.top || sy >= src->bounds.bottom)
                continue;
            for (int x = 0; x < sw; ++x)
                raster_get_pixel(src, sr.left + x, sy, &copy_buffer[size_t(y) * size_t(sw) + size_t(x)]);
        }
    }
    // Answers false outside the source image, and the destination pixel then stays as it was. The
    // buffer is indexed from the corner of sr, and its white filler for places off the image is
    // never handed out.
    auto source = [&](int x, int y, UInt32 *p) {
        if (same) {
            if (x < src->bounds.left || x >= src->bounds.right || y < src->bounds.top || y >= src->bounds.bottom)
                return false;
            *p = copy_buffer[size_t(y - sr.top) * size_t(sw) + size_t(x - sr.left)];
            return true;
        }
        return raster_get_pixel(src, x, y, p);
    };
    // Whole rows may be moved with memcpy only where apply_mode would give back the source
    // unchanged: plain copy, black on white, no mask, 32 bits on both sides.
    bool fast = !one_bit && bitmap_is_pixmap(dst) && mode == srcCopy && !mask && (fore & kRGB) == 0 &&
                (back & kRGB) == kRGB;
    auto do_row = [&](int y, int x0, int x1) {
        // Takes the nearest source row by truncation: with 4 rows stretched to 8, destination row
        // 5 reads source row 5 * 4 / 8 = 2.
        int sy = sr.top + int(long(y - dr.top) * sh / dh);
        // The mask is matched to source pixels one for one, not scaled by itself, so only the
        // top-left corner of mr counts.
        int my = mr ? mr->top + (sy - sr.top) : 0;
        // Only the widths must agree here, since vertical scaling merely picks a different whole
        // row.
        if (fast && sw == dw && sy >= src->bounds.top && sy < src->bounds.bottom) {
            int s0 = sr.left + (x0 - dr.left);
            // Trims the span to columns the source has. If s0 is -3, bounds.left 0 and x0 10, lo
            // becomes 13 and sx 0. The destination gets no such check: the area passed in must
            // already lie within its bounds.
            int lo = std::max(x0, x0 + (src->bounds.left - s0));
            int hi = std::min(x1, x0 + (src->bounds.right - s0));
            if (hi > lo) {
                int sx = s0 + (lo - x0);
                const UInt32 *sp = same ? &copy_buffer[size_t(sy - sr.top) * size_t(sw) + size_t(sx - sr.left)]
                                        : pixmap_row(reinterpret_cast<const PixMap *>(src), sy - src->bounds.top) +
                                              (sx - src->bounds.left);
                UInt32 *dp = pixmap_row(reinterpret_cast<const PixMap *>(dst), y - dst->bounds.top) +
                             (lo - dst->bounds.left);
                std::memcpy(dp, sp, size_t(hi - lo) * 4);
            }
            return;
        }
        for (int x = x0; x < x1; ++x) {
            int sx = sr.left + int(long(x - dr.left) * sw / dw);
            UInt32 s;
            if (!source(sx, sy, &s))
                continue;
            if (mask) {
                UInt32 m;
                // Only black mask pixels let the source through; any other colour, or a place
                // outside the mask, leaves the destination untouched.
                if (!raster_get_pixel(mask, mr->left + (sx - sr.left), my, &m) || (m & kRGB) != 0)
                    continue;
            }
            put_pixel(dst, x, y, apply_mode(get_pixel(dst, x, y), s, one_bit, mode, fore, back));
        }
    };
    if (!area) {
        for (int y = dr.top; y < dr.bottom; ++y)
            do_row(y, dr.left, dr.right);
        return;
    }
    // A band is a run of rows with the same spans; xs holds their edges in left, right pairs, so n
    // = 4 means two spans.
    Rgn_Walk walk = rgn_walk(area);
    Region_Band band;
    while (walk.next(&band))
        for (int y = band.top; y < band.bottom; ++y)
            for (int k = 0; k < band.n; k += 2)
                do_row(y, band.xs[k], band.xs[k + 1]);
}

// The pixels of dst whose nearest pixel of the one-bit mask (scaled from its bounds to dst) is set.
void mask_region(const BitMap *mask, const Rect &dst, RgnHandle out)
{
    Rgn_Builder builder;
    const Rect &mb = mask->bounds;
    int mw = mb.right - mb.left, mh = mb.bottom - mb.top, dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    std::vector<SInt16> xs;
    // dh needs no test of its own: the body runs only when dst.bottom is below dst.top, so the
    // division by it is sound.
    for (int y = dst.top; mw > 0 && mh > 0 && dw > 0 && y < dst.bottom; ++y) {
        int my = mb.top + int(long(y - dst.top) * mh / dh);
        xs.clear();
        bool inside = false;
        for (int x = dst.left; x < dst.right; ++x) {
            UInt32 m = kWhite;
            raster_get_pixel(mask, mb.left + int(long(x - dst.left) * mw / dw), my, &m);
            bool set = (m & kRGB) == 0;
            // Only changes are recorded, with the right edge exclusive: clear, set, set, clear
            // from x = 20 gives the edges 21 and 23.
            if (set != inside) {
                xs.push_back(SInt16(x));
                inside = set;
            }
        }
        // A run that reaches the right side meets no change to end it, so it is closed here and
        // the edges stay in pairs.
        if (inside)
            xs.push_back(dst.right);
        rgn_builder_add(builder, y, y + 1, xs.data(), int(xs.size()));
    }
    rgn_builder_finish(builder, out);
}

// Made on first use and then kept. copy_area answers scratch_area itself, so callers must not
// dispose of it and must finish with it before the next copy_area call.
RgnHandle scratch_area = nullptr, scratch_tmp = nullptr;

// The destination area: the destination rectangle within dst's bounds, the mask region, and,
// for the current port's own image, its clip and visible regions.
RgnHandle copy_area(const BitMap *dst, const Rect &dr, RgnHandle maskRgn, bool clip_to_port)
{
    if (!scratch_area)
        scratch_area = NewRgn();
    if (!scratch_tmp)
        scratch_tmp = NewRgn();
    if (!scratch_area || !scratch_tmp)
        return nullptr;
    Rect r;
    SectRect(&dr, &dst->bounds, &r);
    RectRgn(scratch_area, &r);
    if (maskRgn)
        SectRgn(scratch_area, maskRgn, scratch_area);
    if (clip_to_port) {
        RgnHandle clip = raster_clip(qd.thePort);
        if (clip)
            SectRgn(scratch_area, clip, scratch_area);
    }
    return scratch_area;
}

// Without a current port the colours are black on white, which leaves colour sources unchanged.
void port_colours(UInt32 *fore, UInt32 *back)
{
    GrafPtr port = qd.thePort;
    *fore = port ? rgb_to_pixel(port->rgbFgColor) : kBlack;
    *back = port ? rgb_to_pixel(port->rgbBkColor) : kWhite;
}

} // namespace

// --- Pixel maps ---

PixMapHandle NewPixMap()
{
    // The cleared block leaves the map with no pixels and owning none; pixmap_alloc supplies them.
    // The flag in rowBytes is set from the start, as it is what marks the record as a pixel map.
    Handle h = NewHandleClear(sizeof(PixMap));
    if (!h)
        return nullptr;
    PixMapHandle pm = reinterpret_cast<PixMapHandle>(h);
    (**pm).rowBytes = kPixMapFlag;
    (**pm).pixelType = 16;
    (**pm).pixelSize = 32;
    (**pm).cmpCount = 3;
    (**pm).cmpSize = 8;
    return pm;
}

// Gives the map cleared pixels, 4 bytes each with no row padding: 100 by 50 takes rows of 400
// bytes, 20000 in all. The old pixels are released only once the new ones exist, so a failure
// leaves the map as it was.
bool pixmap_alloc(PixMapHandle pm, const Rect *bounds)
{
    if (!pm || !bounds || EmptyRect(bounds))
        return false;
    Size row = Size(bounds->right - bounds->left) * 4;
    Size bytes = row * (bounds->bottom - bounds->top);
    Ptr p = NewPtrClear(bytes);
    if (!p)
        return false;
    if ((**pm).baseAddr && (**pm).ownsPixels)
        DisposePtr((**pm).baseAddr);
    (**pm).baseAddr = p;
    (**pm).ownsPixels = true;
    (**pm).rowBytes = SInt32(row) | kPixMapFlag;
    (**pm).bounds = *bounds;
    return true;
}

// Pixels the map does not own, as in a view, are left for their owner.
void DisposePixMap(PixMapHandle pm)
{
    if (!pm)
        return;
    if ((**pm).baseAddr && (**pm).ownsPixels)
        DisposePtr((**pm).baseAddr);
    DisposeHandle(reinterpret_cast<Handle>(pm));
}

// The view shares the image's pixels, which must therefore outlive it; only the record is new,
// with its own lock count starting at zero.
PixMapHandle new_pixmap_view(const PixMap *image)
{
    if (!image)
        return nullptr;
    PixMapHandle pm = NewPixMap();
    if (!pm)
        return nullptr;
    **pm = *image;
    (**pm).ownsPixels = false;
    (**pm).pixelsLocked = 0;
    return pm;
}

// --- Copying ---

void StdBits(const BitMap *srcBits, const Rect *srcRect, const Rect *dstRect, SInt16 mode,
             RgnHandle maskRgn)
{
    GrafPtr port = qd.thePort;
    if (!port || !bits_usable(srcBits) || !bits_usable(&port->portBits) || !srcRect || !dstRect)
        return;
    // Clipping to the port happens here, so a bits procedure gets the caller's rectangle and mask
    // region uncut.
    RgnHandle area = copy_area(&port->portBits, *dstRect, maskRgn, true);
    if (!area)
        return;
    UInt32 fore, back;
    port_colours(&fore, &back);
    copy_pixels(srcBits, &port->portBits, *srcRect, *dstRect, mode, area, nullptr, nullptr, fore, back);
}

void CopyBits(const BitMap *src, const BitMap *dst, const Rect *srcRect, const Rect *dstRect,
              SInt16 mode, RgnHandle maskRgn)
{
    if (!bits_usable(src) || !dst || !srcRect || !dstRect)
        return;
    // Into the current port's own image (or a port without one, a printed page) through its
    // bottleneck procedure.
    GrafPtr port = qd.thePort;
    // The first test recognises the port's own record even when it has no pixels. The second asks
    // for a real address, or two images without pixels would pass for the same one.
    if (port && (dst == &port->portBits || (dst->baseAddr && port->portBits.baseAddr == dst->baseAddr))) {
        port_procs(port)->bitsProc(src, srcRect, dstRect, mode, maskRgn);
        return;
    }
    // Tested only now, because a port without pixels must still get through the branch above.
    if (!bits_usable(dst))
        return;
    // Off the current port only the image's bounds and maskRgn limit the copy, though the colours
    // still come from the current port.
    RgnHandle area = copy_area(dst, *dstRect, maskRgn, false);
    if (!area)
        return;
    UInt32 fore, back;
    port_colours(&fore, &back);
    copy_pixels(src, dst, *srcRect, *dstRect, mode, area, nullptr, nullptr, fore, back);
}

// Writes pixels directly instead of calling the port's bits procedure, so a destination without
// pixels gets nothing.
void CopyMask(const BitMap *src, const BitMap *mask, const BitMap *dst, const Rect *srcRect,
              const Rect *maskRect, const Rect *dstRect)
{
    if (!bits_usable(src) || !bits_usable(mask) || !bits_usable(dst) || !srcRect || !maskRect || !dstRect)
        return;
    GrafPtr port = qd.thePort;
    bool to_port = port && port->portBits.baseAddr == dst->baseAddr;
    RgnHandle area = copy_area(dst, *dstRect, nullptr, to_port);
    if (!area)
        return;
    UInt32 fore, back;
    port_colours(&fore, &back);
    copy_pixels(src, dst, *srcRect, *dstRect, srcCopy, area, mask, maskRect, fore, back);
}

void ScrollRect(const Rect *r, SInt16 dh, SInt16 dv, RgnHandle updateRgn)
{
    GrafPtr port = qd.thePort;
    // Cleared before any test, so that an early return reports nothing to update.
    if (updateRgn)
        SetEmptyRgn(updateRgn);
    if (!port || !r || !bits_usable(&port->portBits))
        return;
    RgnHandle moved = NewRgn(), visible = NewRgn();
    if (!moved || !visible) {
        DisposeRgn(moved);
        DisposeRgn(visible);
        return;
    }
    // The scrolled area is the rectangle within the port's clip; pixels land where the moved area
    // still lies inside it, and the rest of it is uncovered.
    RectRgn(visible, r);
    if (RgnHandle clip = raster_clip(port))
        SectRgn(visible, clip, visible);
    // For a rectangle from 0 to 100 across and dh = 10, moved becomes 10 to 110 and is cut to 10
    // to 100, leaving 0 to 10 uncovered.
    CopyRgn(visible, moved);
    OffsetRgn(moved, dh, dv);
    SectRgn(moved, visible, moved);
    Rect src = *r, dst = *r;
    OffsetRect(&dst, dh, dv);
    // src and dst are the whole rectangle and its shifted twin, so nothing is scaled, and moved
    // picks what lands. Black on white is passed so that the port's colours do not tint pixels
    // already drawn.
    copy_pixels(&port->portBits, &port->portBits, src, dst, srcCopy, moved, nullptr, nullptr, kBlack, kWhite);
    // From here visible holds just the uncovered part, which is erased and then reported in
    // updateRgn.
    DiffRgn(visible, moved, visible);
    raster_region(port, ink_for_verb(port, kQDGrafVerbErase), visible);
    if (updateRgn)
        CopyRgn(visible, updateRgn);
    DisposeRgn(moved);
    DisposeRgn(visible);
}

// --- Single pixels ---

void SetCPixel(SInt16 h, SInt16 v, const RGBColor *c)
{
    GrafPtr port = qd.thePort;
    if (!port || !c)
        return;
    // Both colours of the ink are the same, so the pattern cannot affect the result; the span h to
    // h + 1 is one pixel wide.
    Raster_Ink ink{kPatBlack, patCopy, rgb_to_pixel(*c), rgb_to_pixel(*c), 0};
    raster_span(port, ink, v, h, h + 1);
}

// Answers white when there is no port. c is written without a test, so it must not be null.
void GetCPixel(SInt16 h, SInt16 v, RGBColor *c)
{
    GrafPtr port = qd.thePort;
    UInt32 p = kWhite;
    if (port)
        raster_get_pixel(&port->portBits, h, v, &p);
    *c = pixel_to_rgb(p);
}

bool GetPixel(SInt16 h, SInt16 v)
{
    GrafPtr port = qd.thePort;
    UInt32 p = kWhite;
    if (port)
        raster_get_pixel(&port->portBits, h, v, &p);
    // Any colour but white counts as set, not black alone.
    return (p & kRGB) != kRGB;
}

// --- Small images ---

void bits16_to_bitmap(const Bits16 *bits, BitMap *bm)
{
    // The bitmap points at the caller's words rather than copying them, so they must outlive it,
    // and it may only be read from. With no kPixMapFlag in rowBytes it counts as one-bit.
    bm->baseAddr = reinterpret_cast<Ptr>(const_cast<Bits16 *>(bits));
    bm->rowBytes = 2;
    bm->bounds = Rect{0, 0, 16, 16};
}

void PlotBits16(const Bits16 *bits, const Rect *r, SInt16 mode)
{
    GrafPtr port = qd.thePort;
    if (!port || !bits || !r)
        return;
    BitMap bm;
    bits16_to_bitmap(bits, &bm);
    Rect src{0, 0, 16, 16};
    // Passing the port's own portBits makes CopyBits use the bits procedure, so this works on a
    // printed page too.
    CopyBits(&bm, &port->portBits, &src, r, mode, nullptr);
}

void PlotSICN(const Rect *r, const UInt8 *sicn)
{
    GrafPtr port = qd.thePort;
    if (!port || !sicn || !r)
        return;
    BitMap bm{reinterpret_cast<Ptr>(const_cast<UInt8 *>(sicn)), 2, {0, 0, 16, 16}};
    Rect src{0, 0, 16, 16};
    // srcOr draws the set bits in the fore colour and leaves what lies under the clear ones.
    CopyBits(&bm, &port->portBits, &src, r, srcOr, nullptr);
}

// Copies its inputs, so the caller keeps its arrays. pixels holds width * height values without
// padding; mask and bits have rows rounded up to 16 bits.
CIconHandle new_cicon(SInt16 width, SInt16 height, const UInt32 *pixels, const UInt8 *mask,
                      const UInt8 *bits)
{
    if (width <= 0 || height <= 0 || !pixels)
        return nullptr;
    // Whole 16-bit words a row: width 16 takes 2 bytes, width 17 takes 4.
    SInt32 mono_row = (width + 15) / 16 * 2;
    Size mono_bytes = Size(mono_row) * height;
    Handle h = NewHandleClear(sizeof(CIcon));
    Handle data = NewHandle(Size(width) * height * 4);
    // One block holds the mask in its first half and the one-bit image in its second; being
    // cleared, it gives an empty image when bits is null.
    Handle mdata = NewHandleClear(2 * mono_bytes);
    if (!h || !data || !mdata) {
        DisposeHandle(h);
        DisposeHandle(data);
        DisposeHandle(mdata);
        return nullptr;
    }
    // The icon's records keep bare pointers into both blocks, so these stay locked for as long as
    // the icon lives.
    HLock(data);
    HLock(mdata);
    std::memcpy(*data, pixels, size_t(width) * size_t(height) * 4);
    // Without a mask every bit is set, so the whole rectangle is drawn.
    if (mask)
        std::memcpy(*mdata, mask, size_t(mono_bytes));
    else
        std::memset(*mdata, 0xFF, size_t(mono_bytes));
    if (bits)
        std::memcpy(*mdata + mono_bytes, bits, size_t(mono_bytes));
    CIconHandle icon = reinterpret_cast<CIconHandle>(h);
    CIcon &c = **icon;
    Rect bounds{0, 0, height, width};
    c.iconPMap = PixMap{};
    c.iconPMap.baseAddr = *data;
    c.iconPMap.rowBytes = SInt32(width) * 4 | kPixMapFlag;
    c.iconPMap.bounds = bounds;
    c.iconPMap.pixelType = 16;
    c.iconPMap.pixelSize = 32;
    c.iconPMap.cmpCount = 3;
    c.iconPMap.cmpSize = 8;
    c.iconMask = BitMap{*mdata, mono_row, bounds};
    c.iconBMap = BitMap{*mdata + mono_bytes, mono_row, bounds};
    c.iconData = data;
    c.iconMaskData = mdata;
    return icon;
}

void DisposeCIcon(CIconHandle icon)
{
    if (!icon)
        return;
    // The data handles are stored in the icon record, so that record has to go last.
    DisposeHandle((**icon).iconData);
    DisposeHandle((**icon).iconMaskData);
    DisposeHandle(reinterpret_cast<Handle>(icon));
}

void PlotCIcon(const Rect *r, CIconHandle icon)
{
    GrafPtr port = qd.thePort;
    if (!port || !r || !icon || !*icon)
        return;
    // Icons keep their own colours, whatever the port's fore and back colours.
    const CIcon &c = **icon;
    if (!bits_usable(&port->portBits)) {
        // A port without pixels (a printed page) takes the icon through its bits procedure,
        // masked by the region of the mask's set pixels.
        RgnHandle mask = NewRgn();
        if (!mask)
            return;
        // The region is worked out at the size of r because the bits procedure expects its mask in
        // destination coordinates.
        mask_region(&c.iconMask, *r, mask);
        // The bits procedure takes no colours of its own and goes by the port's, so these are set
        // to black on white for the call and put back afterwards.
        RGBColor fore = port->rgbFgColor, back = port->rgbBkColor;
        port->rgbFgColor = RGBColor{0, 0, 0};
        port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        port_procs(port)->bitsProc(reinterpret_cast<const BitMap *>(&c.iconPMap), &c.iconPMap.bounds, r, srcCopy, mask);
        port->rgbFgColor = fore;
        port->rgbBkColor = back;
        DisposeRgn(mask);
        return;
    }
    RgnHandle area = copy_area(&port->portBits, *r, nullptr, true);
    if (area)
        copy_pixels(reinterpret_cast<const BitMap *>(&c.iconPMap), &port->portBits, c.iconPMap.bounds, *r,
                    srcCopy, area, &c.iconMask, &c.iconMask.bounds, kBlack, kWhite);
}
