// Bit images: one-bit bitmaps and 32-bit pixel maps, copying between them with scaling, transfer
// modes and masks, scrolling part of a port, and the small images the program draws (16x16
// cursor-size bitmaps, small icons and colour icons).
#pragma once

#include "toolbox/types.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/region.h"

// A one-bit image: set bits are black (the foreground colour when copied), rows padded to
// rowBytes. bounds gives the image's coordinate system: its top-left pixel is (bounds.left,
// bounds.top).
struct BitMap {
    Ptr baseAddr;
    SInt32 rowBytes; // kPixMapFlag set when the record is the head of a PixMap
    Rect bounds;
};
using BitMapPtr = BitMap *;
using BitMapHandle = BitMap **;

enum : SInt32 { kPixMapFlag = 0x40000000, kRowBytesMask = 0x3FFFFFFF };

// A 32-bit pixel map whose head is laid out as a BitMap, so that CopyBits takes either. Pixels
// are native UInt32 values 0xAARRGGBB, alpha always 0xFF.
struct PixMap {
    Ptr baseAddr;
    SInt32 rowBytes; // bytes per row | kPixMapFlag
    Rect bounds;
    SInt16 pmVersion;
    SInt16 pixelType; // 16: direct colour
    SInt16 pixelSize; // 32 (one-bit images are BitMaps)
    SInt16 cmpCount, cmpSize;
    SInt32 pixelsLocked; // LockPixels count (nothing moves here; kept for the calls' contract)
    bool ownsPixels;     // DisposePixMap frees baseAddr
};
using PixMapPtr = PixMap *;
using PixMapHandle = PixMap **;

inline SInt32 bitmap_row_bytes(const BitMap *bm) { return bm->rowBytes & kRowBytesMask; }
inline bool bitmap_is_pixmap(const BitMap *bm) { return (bm->rowBytes & kPixMapFlag) != 0; }

// Pixel maps owning their pixels (zero-filled, i.e. transparent black until erased)
PixMapHandle NewPixMap();                        // no pixels yet
bool pixmap_alloc(PixMapHandle pm, const Rect *bounds); // false and memFullErr when short
void DisposePixMap(PixMapHandle pm);
// A pixel map head over another image's pixels (a window's view of the screen), which it does
// not own; its bounds may then differ from the image's.
PixMapHandle new_pixmap_view(const PixMap *image);
inline UInt32 *pixmap_row(const PixMap *pm, int y) // y counted from bounds.top
{
    return reinterpret_cast<UInt32 *>(pm->baseAddr + Size(y) * (pm->rowBytes & kRowBytesMask));
}

// Copying: the source rectangle (in src's coordinates) is scaled to the destination rectangle
// (in dst's), nearest pixel, in a source mode (srcCopy .. notSrcBic, transparent), clipped to the
// current port's clip and visible regions when dst is that port's image, and to maskRgn when
// given (in dst's coordinates). One-bit sources draw set bits in the port's foreground colour and
// clear bits in its background colour.
void CopyBits(const BitMap *src, const BitMap *dst, const Rect *srcRect, const Rect *dstRect,
              SInt16 mode, RgnHandle maskRgn);
// Copies the source where the one-bit mask is set (mask and source rectangles of equal size).
void CopyMask(const BitMap *src, const BitMap *mask, const BitMap *dst, const Rect *srcRect,
              const Rect *maskRect, const Rect *dstRect);
// Moves the pixels of the rectangle (clipped to the port's clip and visible regions) by dh, dv
// within the current port, erases what is uncovered, and answers that part in updateRgn.
void ScrollRect(const Rect *r, SInt16 dh, SInt16 dv, RgnHandle updateRgn);

// One pixel of the current port
void SetCPixel(SInt16 h, SInt16 v, const RGBColor *c);
void GetCPixel(SInt16 h, SInt16 v, RGBColor *c);
bool GetPixel(SInt16 h, SInt16 v); // true for a pixel that is not white

// 16x16 one-bit images (a cursor's data, a 'SICN' member): 32 bytes, rows of 2 bytes
struct Bits16 {
    UInt8 data[32]; // 16 rows of 2 bytes; the high bit of a row's first byte is its leftmost pixel
};
void bits16_to_bitmap(const Bits16 *bits, BitMap *bm); // bm points at bits, bounds (0,0,16,16)
void PlotBits16(const Bits16 *bits, const Rect *r, SInt16 mode); // CopyBits into the port
void PlotSICN(const Rect *r, const UInt8 *sicn32bytes);          // srcOr, like PlotSICN

// Colour icons: a pixel image with a one-bit mask and a one-bit image for one-bit screens.
// Colour data are 32-bit pixels; iconMask and iconBMap point into iconMaskData.
struct CIcon {
    PixMap iconPMap;       // baseAddr into iconData
    BitMap iconMask;       // bounds as iconPMap
    BitMap iconBMap;
    Handle iconData;       // 32-bit pixels of iconPMap
    Handle iconMaskData;   // mask rows, then the one-bit image rows
};
using CIconPtr = CIcon *;
using CIconHandle = CIcon **;
// Builds an icon of the given size from its pixels (w*h values), mask and one-bit image (rows of
// (w+15)/16*2 bytes each; a null mask means every pixel is drawn).
CIconHandle new_cicon(SInt16 width, SInt16 height, const UInt32 *pixels, const UInt8 *mask,
                      const UInt8 *bits);
void DisposeCIcon(CIconHandle icon);
void PlotCIcon(const Rect *r, CIconHandle icon); // scaled into r, drawn where the mask is set
