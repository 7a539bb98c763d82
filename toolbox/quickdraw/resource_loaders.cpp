/*
 * Decodes QuickDraw resources from their big-endian bytes. Each pattern, palette or colour icon
 * loader fetches a block by type and id, then proves that its size covers what the counts and row
 * widths call for before reading the data. Palettes and colour icons become new objects that no
 * longer depend on the resource. GetCIcon only fetches and locks; cicon_from_bytes does the
 * decoding.
 */
#include "toolbox/quickdraw/resource_loaders.h"

#include <cstddef>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/resources.h"

namespace {

constexpr ResType kPatType = FOUR_CC('P', 'A', 'T', ' ');
constexpr ResType kPatListType = FOUR_CC('P', 'A', 'T', '#');
constexpr ResType kPaletteType = FOUR_CC('p', 'l', 't', 't');
constexpr ResType kColourIconType = FOUR_CC('c', 'i', 'c', 'n');
constexpr ResType kIconType = FOUR_CC('I', 'C', 'O', 'N');

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
UInt16 u16(const UInt8 *p)
{
    return UInt16(p[0] << 8 | p[1]);
}

SInt16 s16(const UInt8 *p)
{
    return SInt16(u16(p));
}

} // namespace

PatHandle GetPattern(SInt16 id)
{
    Handle h = GetResource(kPatType, id);
    if (!h)
        return nullptr;
    if (GetHandleSize(h) < Size(sizeof(Pattern))) {
        ReleaseResource(h);
        return nullptr;
    }
    return reinterpret_cast<PatHandle>(h);
}

void GetIndPattern(Pattern *pat, SInt16 patternListID, SInt16 index)
{
    Handle h = GetResource(kPatListType, patternListID);
    if (!h || !pat)
        return;
    Size size = GetHandleSize(h);
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
    // The count is read only once two bytes are known to exist. Pattern 3 starts at byte 2 + 2 * 8
    // = 18 and needs at least 2 + 3 * 8 = 26 bytes.
    if (size >= 2 && index >= 1 && index <= u16(p) && size >= 2 + Size(index) * 8)
        *pat = pattern_from_bytes(p + 2 + (index - 1) * 8);
}

PaletteHandle GetNewPalette(SInt16 id)
{
    Handle h = GetResource(kPaletteType, id);
    if (!h)
        return nullptr;
    Size size = GetHandleSize(h);
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
    if (size < 16)
        return nullptr;
    int entries = u16(p);
    // A 16-byte header precedes 16-byte entries, so two entries need 48 bytes. The upper limit
    // keeps the SInt16 casts below from turning negative.
    if (entries > 32767 || size < 16 + Size(entries) * 16)
        return nullptr;
    // The entries are copied out first, so nothing reads through p once NewPalette allocates and
    // the unlocked block may move.
    std::vector<RGBColor> colours(static_cast<size_t>(entries));
    std::vector<SInt16> usage(static_cast<size_t>(entries)), tolerance(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const UInt8 *e = p + 16 + i * 16;
        colours[size_t(i)] = RGBColor{u16(e), u16(e + 2), u16(e + 4)};
        usage[size_t(i)] = s16(e + 6);
        tolerance[size_t(i)] = s16(e + 8);
    }
    PaletteHandle pal = NewPalette(SInt16(entries), colours.data(), pmTolerant, 0);
    for (int i = 0; pal && i < entries; ++i)
        SetEntryUsage(pal, SInt16(i), usage[size_t(i)], tolerance[size_t(i)]);
    return pal;
}

Handle GetIcon(SInt16 id)
{
    return GetResource(kIconType, id);
}

void PlotIcon(const Rect *r, Handle icon)
{
    GrafPtr port = qd.thePort;
    if (!port || !r || !icon || !*icon || GetHandleSize(icon) < 128)
        return;
    BitMap bm{*icon, 4, {0, 0, 32, 32}};
    Rect src{0, 0, 32, 32};
    CopyBits(&bm, &port->portBits, &src, r, srcCopy, nullptr);
}

CIconHandle GetCIcon(SInt16 id)
{
    Handle h = GetResource(kColourIconType, id);
    if (!h)
        return nullptr;
    // The decoder allocates while it holds a pointer into this block, so the block must stay put
    // until it returns.
    HLock(h);
    CIconHandle icon = cicon_from_bytes(reinterpret_cast<const UInt8 *>(*h), GetHandleSize(h));
    HUnlock(h);
    return icon;
}

// Layout: the pixel map record (50 bytes), the mask and one-bit image records (14 bytes each),
// a handle slot (4 bytes); then the mask rows, the one-bit image rows, the colour table (seed,
// flags, count - 1, then value and RGB of each entry), and the pixel rows.
CIconHandle cicon_from_bytes(const UInt8 *bytes, Size size)
{
    if (!bytes || size < 82)
        return nullptr;
    const UInt8 *pm = bytes, *mask = bytes + 50, *bmap = bytes + 64;
    int pm_row = u16(pm + 4) & 0x3FFF;
    Rect bounds{s16(pm + 6), s16(pm + 8), s16(pm + 10), s16(pm + 12)};
    int pixel_size = s16(pm + 32);
    int mask_row = u16(mask + 4) & 0x3FFF, bmap_row = u16(bmap + 4) & 0x3FFF;
    int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return nullptr;
    if (pixel_size != 1 && pixel_size != 2 && pixel_size != 4 && pixel_size != 8)
        return nullptr;
    // Rows must hold the full width: 20 pixels of 4 bits are 80 bits and need 10 bytes. A one-bit
    // image with a row length of 0 is accepted and reads as zeros below.
    if (pm_row * 8 < width * pixel_size || mask_row * 8 < width || (bmap_row && bmap_row * 8 < width))
        return nullptr;
    Size at = 82;
    const UInt8 *mask_data = bytes + at;
    at += Size(mask_row) * height;
    const UInt8 *bmap_data = bytes + at;
    at += Size(bmap_row) * height;
    if (size < at + 8)
        return nullptr;
    const UInt8 *ct = bytes + at;
    bool by_index = (u16(ct + 4) & 0x8000) != 0;
    int count = s16(ct + 6) + 1;
    if (count < 0 || count > 256)
        return nullptr;
    at += 8 + Size(count) * 8;
    const UInt8 *pixel_data = bytes + at;
    at += Size(pm_row) * height;
    if (size < at)
        return nullptr;

    // Sized for the largest 8-bit value, so a pixel that names no listed colour still finds an
    // entry.
    UInt32 table[256];
    for (UInt32 &t : table)
        t = 0xFF000000u;
    for (int i = 0; i < count; ++i) {
        const UInt8 *e = ct + 8 + i * 8;
        // Masking keeps the stored value inside the table; of two entries with the same value, the
        // later one wins.
        int key = by_index ? i : (u16(e) & 0xFF);
        table[key] = rgb_to_pixel(RGBColor{u16(e + 2), u16(e + 4), u16(e + 6)});
    }
    std::vector<UInt32> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int bit = x * pixel_size;
            int byte = pixel_data[Size(y) * pm_row + bit / 8];
            // Pixels are packed from the high bit down. With 4-bit pixels, x = 3 gives bit 12:
            // byte 1, shift 8 - 4 - 4 = 0, the low half.
            int value = (byte >> (8 - pixel_size - bit % 8)) & ((1 << pixel_size) - 1);
            pixels[size_t(y) * size_t(width) + size_t(x)] = table[value];
        }
    // Mask and one-bit rows repacked to whole 16-bit words.
    int row = (width + 15) / 16 * 2;
    // A width of 20 gives rows of 4 bytes. Longer source rows are cut, shorter ones filled with
    // zeros.
    std::vector<UInt8> m(size_t(row) * size_t(height)), b(size_t(row) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < row; ++i) {
            m[size_t(y * row + i)] = i < mask_row ? mask_data[Size(y) * mask_row + i] : 0;
            b[size_t(y * row + i)] = i < bmap_row ? bmap_data[Size(y) * bmap_row + i] : 0;
        }
    return new_cicon(SInt16(width), SInt16(height), pixels.data(), m.data(), b.data());
}
