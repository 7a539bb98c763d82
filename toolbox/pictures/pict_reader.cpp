// Reading pictures: a bounds-checked walk over PICT version 1 and 2 opcodes that either only
// checks them or draws them into the current port, scaled from the picture's frame into a
// rectangle. Every count and size is checked against the bytes that remain before it is used, so
// that malformed data are refused without reading past them. DrawPicture checks the whole
// picture first and draws nothing when it is malformed.
//
// Index: reading bytes, mapping, the picture state, regions and polygons, bit images, text,
// the opcode walk, the public calls.
#include "toolbox/pictures/pict.h"

#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict_format.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Reads a picture through one cursor, the Reader, which also holds the mapping and the drawing
// state. walk recognises the version and calls step for one opcode after another; step reads the
// data, updates the state and, when the draw flag is set, maps coordinates and calls the current
// port. The checking run and the drawing run share this code, so both move through the data alike.
// Errors stick: after the first one, reads answer 0 and do not move, so several fields can be read
// before r.err is tested. last_error keeps the result of DrawPicture's check, not of its drawing
// run.
Pict_Error last_error = pict_ok;

// Largest bit image drawn: each side and the pixel count.
constexpr int kMaxImageSide = 16384;
// The side limit alone would let through 16384 x 16384, which is 268 million pixels; with this one
// a 16384-wide image may be 1024 rows high.
constexpr long kMaxImagePixels = 16L * 1024 * 1024;

// pos must never pass size, because need subtracts one from the other. The struct can be copied to
// read other bytes with the same settings, as step does for a repeated region. It does not own the
// bytes or the two region handles; DrawPicture makes and disposes of those, and they are null in a
// checking run.
struct Reader {
    const UInt8 *p;
    size_t size;
    size_t pos;        // from the start of the picture, header included
    bool at_opcode;    // reading an opcode number, where the data may end without an end opcode
    int version;       // 1 or 2
    bool draw;
    Pict_Error err;

    // Mapping from the picture's frame to the destination
    Rect src_frame;
    // Equal to src_frame after init_reader, which means no scaling; DrawPicture then puts the
    // caller's rectangle here.
    Rect dst;

    // The picture's state
    Point pen_loc, text_loc, ov_size;
    // One rectangle shared by the rectangle, round rectangle, oval and arc families, so a "same
    // oval" may follow a plain rectangle. Kept in picture coordinates.
    Rect last_rect;
    bool have_rect;
    std::vector<UInt8> last_poly; // the data of the last polygon, as stored
    std::vector<UInt8> last_rgn;  // the data of the last region, as stored
    Pattern fill_pat;
    bool upward;
    std::vector<std::pair<SInt16, SInt16>> font_map; // picture's font number -> ours
    RgnHandle port_clip;          // the port's own clip, which the picture's clips narrow
    RgnHandle scratch_rgn;
};

// --- Reading bytes ---

bool need(Reader &r, size_t n)
{
    // Once an error is set, this refuses even n = 0, so a caller that goes on after a failed read
    // is stopped here.
    if (r.err != pict_ok)
        return false;
    // Comparing with what remains avoids pos + n, which could wrap for a huge length. With size
    // 100 and pos 96, 4 bytes pass and 5 fail.
    if (n > r.size - r.pos) {
        r.err = pict_truncated;
        return false;
    }
    return true;
}

// Keeps the first error and answers false, so that callers can report and leave in one return
// statement.
bool fail(Reader &r, Pict_Error e)
{
    if (r.err == pict_ok)
        r.err = e;
    return false;
}

UInt8 u8(Reader &r)
{
    if (!need(r, 1))
        return 0;
    return r.p[r.pos++];
}

// Takes both bytes or neither: with a single byte left it sets the error and the position stays
// where it was.
UInt16 u16(Reader &r)
{
    if (!need(r, 2))
        return 0;
    UInt16 v = UInt16((r.p[r.pos] << 8) | r.p[r.pos + 1]);
    r.pos += 2;
    return v;
}

SInt16 s16(Reader &r) { return SInt16(u16(r)); }

UInt32 u32(Reader &r)
{
    // The high half is read in a statement of its own, since C++ does not fix which operand of |
    // is evaluated first.
    UInt32 hi = u16(r);
    return (hi << 16) | u16(r);
}

Rect read_rect(Reader &r)
{
    // The fields are stored top, left, bottom, right, and each read moves the cursor, so these
    // statements cannot be reordered.
    Rect rc;
    rc.top = s16(r);
    rc.left = s16(r);
    rc.bottom = s16(r);
    rc.right = s16(r);
    return rc;
}

Point read_point(Reader &r)
{
    // The vertical coordinate comes first in the data.
    Point pt;
    pt.v = s16(r);
    pt.h = s16(r);
    return pt;
}

bool skip(Reader &r, size_t n)
{
    if (!need(r, n))
        return false;
    r.pos += n;
    return true;
}

// --- Mapping ---

int map_coord(int x, int from0, int from_size, int to0, int to_size)
{
    // Equal sizes need just a shift. This also keeps a zero from_size with a zero to_size away
    // from the division below.
    if (from_size == to_size)
        return x - from0 + to0;
    long num = long(x - from0) * to_size;
    // C++ division rounds towards zero, which would bend the scale at the frame's origin. Halving
    // -1 gives num = -50 over 100, so q is 0 with a remainder, and the correction makes it -1.
    long q = num / from_size;
    if (num % from_size != 0 && num < 0)
        --q; // floor
    return int(q) + to0;
}

// -32768 is brought to -32767 as well, so the range is the same on both sides of zero.
SInt16 clamp16(long v) { return SInt16(std::clamp<long>(v, -32767, 32767)); }

int frame_width(const Rect &r) { return r.right - r.left; }
int frame_height(const Rect &r) { return r.bottom - r.top; }

// The frame's left edge lands on the destination's left edge and right on right: with a frame of
// 10 to 110 and a destination of 0 to 50, h = 60 gives 25.
int map_h(const Reader &r, int h)
{
    return map_coord(h, r.src_frame.left, frame_width(r.src_frame), r.dst.left, frame_width(r.dst));
}

int map_v(const Reader &r, int v)
{
    return map_coord(v, r.src_frame.top, frame_height(r.src_frame), r.dst.top, frame_height(r.dst));
}

Point map_point(const Reader &r, Point pt) { return Point{clamp16(map_v(r, pt.v)), clamp16(map_h(r, pt.h))}; }

// Each edge is mapped by itself rather than as a corner plus a size, so rectangles that touch in
// the picture still touch after scaling.
Rect map_rect(const Reader &r, const Rect &rc)
{
    return Rect{clamp16(map_v(r, rc.top)), clamp16(map_h(r, rc.left)), clamp16(map_v(r, rc.bottom)),
                clamp16(map_h(r, rc.right))};
}

// Sizes (pen, oval corners): scaled, at least 1 when they were.
int scale_size(int n, int from, int to)
{
    // A pen 3 wide scaled from 200 to 50 works out at 0 and is raised to 1, so that it still
    // marks; a size of 0 stays 0.
    if (from == to || from <= 0)
        return n;
    long s = long(n) * to / from;
    return int(std::max<long>(n > 0 ? 1 : 0, s));
}

// Compares sizes and not positions: a picture that is merely moved counts as unscaled.
bool same_scale(const Reader &r)
{
    return frame_width(r.src_frame) == frame_width(r.dst) && frame_height(r.src_frame) == frame_height(r.dst);
}

// Transfer modes that other programs use and our ports do not draw become their plain forms.
SInt16 pen_mode_of(UInt16 mode)
{
    // The source modes, numbered below the pattern modes, pass through unchanged too; modes
    // outside the listed ones become patCopy.
    if (mode <= notPatBic || mode == transparent || mode == hilite)
        return SInt16(mode);
    return patCopy;
}

SInt16 source_mode_of(UInt16 mode)
{
    if (mode <= notSrcBic || mode == transparent || mode == hilite)
        return SInt16(mode);
    // Pattern modes are moved down to the source mode of the same kind, so patOr becomes srcOr.
    if (mode >= patCopy && mode <= notPatBic)
        return SInt16(mode - patCopy);
    if (mode == 49) // grayishTextOr
        return srcOr;
    return srcCopy;
}

// --- Regions and polygons ---

// Parses a region in the PICT form at the current position into bands (picture coordinates).
// Answers false on malformed data; the position moves past the region.
bool read_region(Reader &r, std::vector<Span_Band> &bands, Rect *box, std::vector<UInt8> *raw)
{
    bands.clear();
    size_t start = r.pos;
    UInt16 rgn_size = u16(r);
    Rect bbox = read_rect(r);
    if (r.err != pict_ok)
        return false;
    // What follows the ten header bytes is read as 16-bit words, so an odd remainder cannot be a
    // region.
    if (rgn_size < 10 || ((rgn_size - 10) & 1))
        return fail(r, pict_bad_data);
    // The whole region is known to be present from here on, so the loops below need only compare
    // the position with end.
    if (!need(r, size_t(rgn_size) - 10))
        return false;
    *box = bbox;
    size_t end = start + rgn_size;
    if (raw)
        raw->assign(r.p + start, r.p + end);
    if (rgn_size == 10) {
        // An empty box is accepted and gives no bands, which makes an empty region.
        if (bbox.right > bbox.left && bbox.bottom > bbox.top)
            bands.push_back(Span_Band{bbox.top, bbox.bottom, {bbox.left, bbox.right}});
        r.pos = end;
        return true;
    }
    // active holds the sorted edges of the spans in force below the last line read. Each line's
    // points are combined into it by exclusive or: a new point appears, and one already there goes
    // away.
    std::vector<int> active, next, line;
    // INT_MIN means that no line has been read yet, and it lets any first row number pass the
    // order test.
    int prev_v = INT_MIN;
    bool ended = false;
    while (r.pos + 2 <= end) {
        SInt16 v = s16(r);
        if (v == 0x7FFF) {
            ended = true;
            break;
        }
        // Rows must strictly rise; this gives bands in order and without overlap, as
        // region_from_bands requires.
        if (v <= prev_v)
            return fail(r, pict_bad_data);
        line.clear();
        for (;;) {
            if (r.pos + 2 > end)
                return fail(r, pict_bad_data);
            SInt16 x = s16(r);
            if (x == 0x7FFF)
                break;
            line.push_back(x);
        }
        // The band from the previous line down to this one uses the edges from before this line's
        // points are applied. Lines at 0 {0, 20}, 10 {10, 20} and 20 {0, 10} give bands 0-10 with
        // {0, 20} and 10-20 with {0, 10}.
        if (prev_v != INT_MIN && !active.empty())
            bands.push_back(Span_Band{prev_v, v, active});
        // The merge below needs sorted input, and the order of points in the data is not relied
        // on.
        std::sort(line.begin(), line.end());
        next.clear();
        size_t i = 0, j = 0;
        while (i < active.size() || j < line.size()) {
            if (j == line.size() || (i < active.size() && active[i] < line[j]))
                next.push_back(active[i++]);
            else if (i == active.size() || line[j] < active[i])
                next.push_back(line[j++]);
            else
                ++i, ++j;
        }
        // Points listed twice on one line cancel out.
        std::vector<int> dedup;
        for (size_t k = 0; k < next.size(); ++k) {
            if (k + 1 < next.size() && next[k] == next[k + 1]) {
                ++k;
                continue;
            }
            dedup.push_back(next[k]);
        }
        active.swap(dedup);
        // Edges are used in left and right pairs, so an odd count would leave a span without its
        // right side.
        if (active.size() & 1)
            return fail(r, pict_bad_data);
        prev_v = v;
    }
    // The end mark must have been seen, and the last line must have closed every span; otherwise
    // the shape would have no bottom.
    if (!ended || !active.empty())
        return fail(r, pict_bad_data);
    // Moves by the declared size, so bytes between the end mark and that size are passed over.
    r.pos = end;
    return true;
}

// The bands mapped into the destination and made a region (into r.scratch_rgn).
bool make_mapped_region(Reader &r, const std::vector<Span_Band> &bands, RgnHandle dst)
{
    // Fills whichever region the caller passes: the scratch region for a clip, or a temporary one
    // for shapes and masks. Both frames have positive sizes when drawing, so mapped bands keep
    // their order; those that shrink to no height are dropped by region_from_bands.
    std::vector<Span_Band> mapped;
    mapped.reserve(bands.size());
    for (const Span_Band &b : bands) {
        Span_Band m{map_v(r, b.top), map_v(r, b.bottom), {}};
        m.xs.reserve(b.xs.size());
        for (int x : b.xs)
            m.xs.push_back(map_h(r, x));
        mapped.push_back(std::move(m));
    }
    return region_from_bands(mapped, dst);
}

void draw_region_verb(GrafVerb verb, RgnHandle rgn, const Pattern &fill)
{
    // The default case is the fill verb: step hands over no verb above kQDGrafVerbFill.
    switch (verb) {
    case kQDGrafVerbFrame: FrameRgn(rgn); break;
    case kQDGrafVerbPaint: PaintRgn(rgn); break;
    case kQDGrafVerbErase: EraseRgn(rgn); break;
    case kQDGrafVerbInvert: InvertRgn(rgn); break;
    default: FillRgn(rgn, &fill); break;
    }
}

// Draws a polygon from its stored data (size, box, points).
void draw_poly_data(Reader &r, GrafVerb verb, const std::vector<UInt8> &data)
{
    // Also the case where a "same polygon" opcode comes before any polygon and the stored data are
    // empty.
    if (data.size() < 10)
        return;
    // The count comes from the length of the data, not from the size word in them: 22 bytes make 3
    // points.
    int n = int((data.size() - 10) / 4);
    if (n == 0)
        return;
    // The port's polygon calls need machine-order fields in a handle, so a mapped copy is built
    // for one drawing and killed at the end. Without memory for it the shape is left out.
    Handle h = NewHandle(Size(10 + 4 * n));
    if (!h)
        return;
    PolyHandle poly = reinterpret_cast<PolyHandle>(h);
    auto at = [&data](size_t i) { return SInt16(UInt16((data[i] << 8) | data[i + 1])); };
    (**poly).polySize = SInt16(10 + 4 * n);
    Rect box = {at(2), at(4), at(6), at(8)};
    (**poly).polyBBox = map_rect(r, box);
    for (int i = 0; i < n; ++i)
        (**poly).polyPoints[i] = map_point(r, Point{at(10 + 4 * size_t(i)), at(12 + 4 * size_t(i))});
    switch (verb) {
    case kQDGrafVerbFrame: FramePoly(poly); break;
    case kQDGrafVerbPaint: PaintPoly(poly); break;
    case kQDGrafVerbErase: ErasePoly(poly); break;
    case kQDGrafVerbInvert: InvertPoly(poly); break;
    default: FillPoly(poly, &r.fill_pat); break;
    }
    KillPoly(poly);
}

bool read_poly(Reader &r, std::vector<UInt8> &data)
{
    // The size word counts itself, hence the skip of two bytes less. data is assigned after all
    // the checks, so a refused polygon leaves the former one in place.
    size_t start = r.pos;
    UInt16 poly_size = u16(r);
    if (r.err != pict_ok)
        return false;
    if (poly_size < 10)
        return fail(r, pict_bad_data);
    if (!skip(r, size_t(poly_size) - 2))
        return false;
    // Trailing bytes that do not make a whole point are left out: a size of 25 keeps 3 points, 22
    // bytes, though the cursor moves past all 25.
    size_t n = (size_t(poly_size) - 10) / 4;
    data.assign(r.p + start, r.p + start + 10 + 4 * n);
    return true;
}

// --- Bit images ---

struct Image_Desc {
    bool pixmap = false;
    bool direct = false;
    int row_bytes = 0;
    Rect bounds = {};
    int pack_type = 0;
    // These defaults describe a plain one-bit BitMap, which has no such fields in the data, so it
    // passes the same depth and component checks as a pixel map.
    int pixel_size = 1;
    int cmp_count = 1;
    std::vector<UInt32> ctab; // 256 entries for an indexed pixel map
};

// Repeats the top bits at the bottom so that the full range is reached: 31 becomes 255, 16 becomes
// 132 and 0 stays 0.
UInt32 expand5(unsigned c) { return (c << 3) | (c >> 2); }

// Reads the rows of pixel data into 32-bit pixels (or one-bit rows for a BitMap) when out is
// given; only checks them otherwise.
bool read_image_rows(Reader &r, const Image_Desc &d, bool packed, std::vector<UInt8> *bits_out,
                     PixMapHandle pm)
{
    int w = d.bounds.right - d.bounds.left, h = d.bounds.bottom - d.bounds.top;
    // After the next few steps pack has one meaning for all depths: 0 is PackBits by bytes, 1
    // unpacked rows, 2 three bytes a pixel, 3 PackBits by words, and 4 PackBits over colour
    // planes.
    int pack = d.pack_type;
    if (d.direct && pack == 0)
        pack = d.pixel_size == 16 ? 3 : 4;
    // Rows under 8 bytes are stored unpacked even under a packed opcode. This comes after the
    // default for direct pixels so that it overrides it.
    if (!packed || d.row_bytes < 8)
        pack = 1;
    if (!d.direct && pack != 1)
        pack = 0; // indexed: plain PackBits
    size_t row_len;
    switch (pack) {
    case 2: row_len = size_t(w) * 3; break;
    case 4: row_len = size_t(w) * size_t(d.cmp_count); break;
    default: row_len = size_t(d.row_bytes); break;
    }
    // Each direct depth has its own packings: 16 bits plain or by words, 32 bits plain, without
    // the pad byte, or in planes of (alpha,) red, green and blue.
    if (d.direct && pack != 1 &&
        (d.pixel_size == 16 ? pack != 3 : (pack != 2 && pack != 4)))
        return fail(r, pict_bad_data);
    // The pixel loop reads three colour planes for this packing, so fewer components would take it
    // past the end of the row.
    if (pack == 4 && d.cmp_count < 3)
        return fail(r, pict_bad_data);
    std::vector<UInt8> row(row_len);
    for (int y = 0; y < h; ++y) {
        if (pack == 1 || pack == 2) {
            if (!need(r, row_len))
                return false;
            std::memcpy(row.data(), r.p + r.pos, row_len);
            r.pos += row_len;
        } else {
            // The width of the count depends on the unpacked row size: one byte up to 250, two
            // bytes above. It goes by row_bytes even where row_len differs.
            size_t count = d.row_bytes > 250 ? u16(r) : u8(r);
            if (!need(r, count))
                return false;
            // Success means that the row was filled exactly, so no bytes of the previous row can
            // remain in the shared buffer.
            if (!unpack_bits(r.p + r.pos, count, row.data(), row_len, pack == 3 ? 2 : 1))
                return fail(r, pict_bad_data);
            r.pos += count;
        }
        if (bits_out) {
            // A BitMap has row_len equal to row_bytes, so the row holds all the bytes copied here.
            std::memcpy(bits_out->data() + size_t(y) * size_t(d.row_bytes), row.data(), size_t(d.row_bytes));
            continue;
        }
        // Without a pixel map, in a checking run or after a failed allocation, rows are still
        // decoded so that the cursor ends just after the image.
        if (!pm)
            continue;
        UInt32 *px = pixmap_row(*pm, y);
        for (int x = 0; x < w; ++x) {
            UInt32 c = 0;
            if (!d.direct) {
                int bit = x * d.pixel_size;
                // Pixels are packed from the high bits down. At 4 bits, x = 2 starts at bit 8 and
                // takes the high half of byte 1 (shift 4); x = 3 takes the low half (shift 0).
                unsigned index = (row[size_t(bit >> 3)] >> (8 - d.pixel_size - (bit & 7))) & ((1u << d.pixel_size) - 1);
                c = d.ctab[index];
            } else if (pack == 4) {
                // With four components the first plane is alpha and is passed over: for w = 10,
                // red starts at byte 10, green at 20 and blue at 30.
                size_t base = d.cmp_count == 4 ? size_t(w) : 0;
                c = (UInt32(row[base + size_t(x)]) << 16) | (UInt32(row[base + size_t(w + x)]) << 8) |
                    row[base + size_t(2 * w + x)];
            } else if (pack == 2) {
                c = (UInt32(row[size_t(3 * x)]) << 16) | (UInt32(row[size_t(3 * x + 1)]) << 8) | row[size_t(3 * x + 2)];
            } else if (d.pixel_size == 16) {
                unsigned v = unsigned((row[size_t(2 * x)] << 8) | row[size_t(2 * x + 1)]);
                // The top bit is ignored. 7C00 has red 31 and the others 0, which gives full red.
                c = (expand5((v >> 10) & 31) << 16) | (expand5((v >> 5) & 31) << 8) | expand5(v & 31);
            } else {
                // Byte 0 of each four is the pad byte, so the colours start at byte 1.
                c = (UInt32(row[size_t(4 * x + 1)]) << 16) | (UInt32(row[size_t(4 * x + 2)]) << 8) | row[size_t(4 * x + 3)];
            }
            // Every pixel is made opaque, whatever alpha or pad byte the picture held.
            px[x] = 0xFF000000u | c;
        }
    }
    return true;
}

bool read_bits(Reader &r, UInt16 op)
{
    bool direct = op == op_direct_bits_rect || op == op_direct_bits_rgn;
    bool packed = op != op_bits_rect && op != op_bits_rgn;
    // The odd opcode of each pair (0x91, 0x99, 0x9B) carries a mask region between the transfer
    // mode and the pixels.
    bool has_rgn = (op & 1) != 0;
    Image_Desc d;
    d.direct = direct;
    if (direct)
        u32(r); // base address, unused
    UInt16 rb = u16(r);
    // The top bit of the row size tells a pixel map from a BitMap; the low 14 bits are the size
    // itself.
    d.pixmap = (rb & 0x8000) != 0;
    d.row_bytes = rb & 0x3FFF;
    d.bounds = read_rect(r);
    if (d.pixmap) {
        u16(r); // pmVersion
        d.pack_type = u16(r);
        u32(r); // packSize
        u32(r); // hRes
        u32(r); // vRes
        u16(r); // pixelType
        d.pixel_size = u16(r);
        d.cmp_count = u16(r);
        u16(r); // cmpSize
        skip(r, 12); // planeBytes, pmTable, pmReserved
        if (!direct) {
            u32(r); // ctSeed
            UInt16 flags = u16(r);
            // The table stores its count less one: 255 means 256 entries, and -1 means none.
            int entries = s16(r) + 1;
            if (r.err != pict_ok)
                return false;
            if (entries < 0 || entries > 256)
                return fail(r, pict_bad_data);
            // Indexes that the table does not mention stay opaque black, so any pixel value up to
            // 255 can be looked up.
            d.ctab.assign(256, 0xFF000000u);
            for (int i = 0; i < entries; ++i) {
                UInt16 value = u16(r);
                UInt16 red = u16(r), green = u16(r), blue = u16(r);
                // With the flag set, entries go by position; otherwise each names its own index,
                // cut to 8 bits to stay inside the table. A repeated index takes the later colour.
                unsigned index = (flags & 0x8000) ? unsigned(i) : (value & 0xFFu);
                d.ctab[index] = rgb_to_pixel(RGBColor{red, green, blue});
            }
        }
    } else if (direct) {
        // Direct pixels need the depth and packing fields, which only the pixel map form has.
        return fail(r, pict_bad_data);
    }
    Rect src = read_rect(r), dst = read_rect(r);
    UInt16 mode = u16(r);
    std::vector<Span_Band> mask_bands;
    Rect mask_box;
    if (has_rgn && !read_region(r, mask_bands, &mask_box, nullptr))
        return false;
    // One test covers all the fields read so far. It must come before they are used, since failed
    // reads have left zeros in them.
    if (r.err != pict_ok)
        return false;
    int w = d.bounds.right - d.bounds.left, h = d.bounds.bottom - d.bounds.top;
    if (w <= 0 || h <= 0)
        return fail(r, pict_bad_data);
    if (w > kMaxImageSide || h > kMaxImageSide || long(w) * h > kMaxImagePixels)
        return fail(r, pict_too_large);
    if (direct ? (d.pixel_size != 16 && d.pixel_size != 32)
               : (d.pixel_size != 1 && d.pixel_size != 2 && d.pixel_size != 4 && d.pixel_size != 8))
        return fail(r, pict_bad_data);
    if (d.cmp_count < 1 || d.cmp_count > 4)
        return fail(r, pict_bad_data);
    // Guarantees that the pixel loop stays inside a row: 10 pixels of 4 bits need 40 bits, so at
    // least 5 bytes.
    if (long(d.row_bytes) * 8 < long(w) * d.pixel_size)
        return fail(r, pict_bad_data);
    // Every row takes at least one byte, so a short stream cannot ask for a huge image.
    if (size_t(h) > r.size - r.pos)
        return fail(r, pict_truncated);

    std::vector<UInt8> bits;
    PixMapHandle pm = nullptr;
    bool one_bit = !d.pixmap;
    if (r.draw) {
        if (one_bit) {
            bits.assign(size_t(d.row_bytes) * size_t(h), 0);
        } else {
            pm = NewPixMap();
            // If the pixels cannot be allocated, the image is read past without being drawn and
            // the rest of the picture goes on.
            if (pm && !pixmap_alloc(pm, &d.bounds)) {
                DisposePixMap(pm);
                pm = nullptr;
            }
        }
    }
    bool ok = read_image_rows(r, d, packed, one_bit && r.draw ? &bits : nullptr, pm);
    if (ok && r.draw && (pm || one_bit)) {
        BitMap bm = {};
        const BitMap *source = nullptr;
        if (one_bit) {
            bm.baseAddr = reinterpret_cast<Ptr>(bits.data());
            bm.rowBytes = d.row_bytes;
            bm.bounds = d.bounds;
            source = &bm;
        } else {
            source = reinterpret_cast<const BitMap *>(*pm);
        }
        Rect cut;
        // The source rectangle may reach beyond the image; only the part that has pixels is
        // copied.
        if (SectRect(&src, &d.bounds, &cut)) {
            Rect to = dst;
            int sw = src.right - src.left, sh = src.bottom - src.top;
            int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
            // The destination is trimmed in the same proportion, or the remaining part would be
            // stretched. With src 0-100, bounds 0-50 and dst 0-200, cut ends at 50 and to.right
            // becomes 100.
            if (!EqualRect(&cut, &src) && sw > 0 && sh > 0) {
                to.left = SInt16(dst.left + long(cut.left - src.left) * dw / sw);
                to.right = SInt16(dst.left + long(cut.right - src.left) * dw / sw);
                to.top = SInt16(dst.top + long(cut.top - src.top) * dh / sh);
                to.bottom = SInt16(dst.top + long(cut.bottom - src.top) * dh / sh);
            }
            // The trimming is done in picture coordinates, so the mapping to the port comes last.
            to = map_rect(r, to);
            RgnHandle mask = nullptr;
            if (has_rgn) {
                mask = NewRgn();
                if (mask)
                    make_mapped_region(r, mask_bands, mask);
            }
            GrafPtr port = current_port();
            CopyBits(source, GetPortBitMapForCopyBits(port), &cut, &to, source_mode_of(mode), mask);
            if (mask)
                DisposeRgn(mask);
        }
    }
    if (pm)
        DisposePixMap(pm);
    return ok;
}

// Pixel patterns: only the one-bit pattern that leads them is drawn; the rest is checked and
// skipped.
bool read_pix_pat(Reader &r, Pattern *pat)
{
    // Type 0 has nothing beyond the eight pattern bytes, type 2 adds an RGB colour, and type 1
    // adds a whole pixel map with its colour table and rows.
    UInt16 type = u16(r);
    for (int i = 0; i < 8; ++i)
        pat->pat[i] = u8(r);
    if (r.err != pict_ok)
        return false;
    if (type == 2)
        return skip(r, 6);
    if (type != 1)
        return type == 0 || fail(r, pict_bad_data);
    // The fields come in the same order as in read_bits for an indexed pixel map; most are passed
    // over, and just those that decide the row layout are kept.
    Image_Desc d;
    d.pixmap = true;
    UInt16 rb = u16(r);
    d.row_bytes = rb & 0x3FFF;
    d.bounds = read_rect(r);
    u16(r);
    d.pack_type = u16(r);
    skip(r, 12);
    u16(r);
    d.pixel_size = u16(r);
    d.cmp_count = u16(r);
    u16(r);
    skip(r, 12);
    u32(r);
    u16(r);
    int entries = s16(r) + 1;
    if (r.err != pict_ok)
        return false;
    if (entries < 0 || entries > 256)
        return fail(r, pict_bad_data);
    // A table entry is 8 bytes: its value and three colour parts. The colours are not needed, as
    // no pixels are made.
    if (!skip(r, size_t(entries) * 8))
        return false;
    int w = d.bounds.right - d.bounds.left, h = d.bounds.bottom - d.bounds.top;
    if (w <= 0 || h <= 0 || w > 64 || h > 64)
        return fail(r, pict_bad_data);
    if (d.pixel_size != 1 && d.pixel_size != 2 && d.pixel_size != 4 && d.pixel_size != 8)
        return fail(r, pict_bad_data);
    if (long(d.row_bytes) * 8 < long(w) * d.pixel_size)
        return fail(r, pict_bad_data);
    // With neither output given, the rows are unpacked just to check them and to find where they
    // end.
    return read_image_rows(r, d, true, nullptr, nullptr);
}

// --- Text ---

SInt16 our_font(const Reader &r, SInt16 font)
{
    // The first entry for a number wins if the picture names it twice; a number without a name is
    // used as it stands.
    for (auto [theirs, ours] : r.font_map)
        if (theirs == font)
            return ours;
    return font;
}

bool read_text(Reader &r, Point loc)
{
    UInt8 count = u8(r);
    if (!need(r, count))
        return false;
    const UInt8 *text = r.p + r.pos;
    r.pos += count;
    // Keeps the start of the text, not its end, in picture coordinates. The next relative text
    // opcode counts from here, so this is also done for empty text and in a checking run.
    r.text_loc = loc;
    if (r.draw && count > 0) {
        Point at = map_point(r, loc);
        MoveTo(at.h, at.v);
        if (r.upward)
            draw_text_upward(text, 0, count);
        else
            DrawText(text, 0, count);
    }
    return true;
}

// --- The opcode walk ---

// Shapes wholly outside the port's drawable area are not handed to the port at all: a picture
// scaled up may hold huge shapes whose rasterising would cost much and show nothing.
bool shows(const Rect &m)
{
    GrafPtr port = current_port();
    if (!port)
        return false;
    Rect area = port->portRect;
    Rect cut = area;
    // SectRect leaves an empty rectangle when the two do not meet, so area becomes empty and the
    // last test fails as it should.
    if (port->clipRgn)
        SectRect(&cut, &(**port->clipRgn).rgnBBox, &area);
    cut = area;
    if (port->visRgn)
        SectRect(&cut, &(**port->visRgn).rgnBBox, &area);
    // Rectangles may come with their edges the wrong way round; they are turned here for the test
    // alone, and the drawing call still gets the original.
    Rect shape = m;
    if (shape.left > shape.right)
        std::swap(shape.left, shape.right);
    if (shape.top > shape.bottom)
        std::swap(shape.top, shape.bottom);
    // The pen adds to the right and bottom, and the minimum of 1 keeps a rectangle of no width in
    // play: left = right = 10 is tested as 10 to 11.
    shape.right = clamp16(long(shape.right) + std::max<int>(1, port->pnSize.h));
    shape.bottom = clamp16(long(shape.bottom) + std::max<int>(1, port->pnSize.v));
    Rect common;
    return SectRect(&shape, &area, &common);
}

void draw_rect_verb(Reader &r, GrafVerb verb, const Rect &rc)
{
    Rect m = map_rect(r, rc);
    if (!shows(m))
        return;
    switch (verb) {
    case kQDGrafVerbFrame: FrameRect(&m); break;
    case kQDGrafVerbPaint: PaintRect(&m); break;
    case kQDGrafVerbErase: EraseRect(&m); break;
    case kQDGrafVerbInvert: InvertRect(&m); break;
    default: FillRect(&m, &r.fill_pat); break;
    }
}

void draw_rrect_verb(Reader &r, GrafVerb verb, const Rect &rc)
{
    Rect m = map_rect(r, rc);
    if (!shows(m))
        return;
    // Corner width and height scale separately, since the picture may be stretched more one way
    // than the other.
    SInt16 ow = SInt16(scale_size(r.ov_size.h, frame_width(r.src_frame), frame_width(r.dst)));
    SInt16 oh = SInt16(scale_size(r.ov_size.v, frame_height(r.src_frame), frame_height(r.dst)));
    switch (verb) {
    case kQDGrafVerbFrame: FrameRoundRect(&m, ow, oh); break;
    case kQDGrafVerbPaint: PaintRoundRect(&m, ow, oh); break;
    case kQDGrafVerbErase: EraseRoundRect(&m, ow, oh); break;
    case kQDGrafVerbInvert: InvertRoundRect(&m, ow, oh); break;
    default: FillRoundRect(&m, ow, oh, &r.fill_pat); break;
    }
}

void draw_oval_verb(Reader &r, GrafVerb verb, const Rect &rc)
{
    Rect m = map_rect(r, rc);
    if (!shows(m))
        return;
    switch (verb) {
    case kQDGrafVerbFrame: FrameOval(&m); break;
    case kQDGrafVerbPaint: PaintOval(&m); break;
    case kQDGrafVerbErase: EraseOval(&m); break;
    case kQDGrafVerbInvert: InvertOval(&m); break;
    default: FillOval(&m, &r.fill_pat); break;
    }
}

void draw_arc_verb(Reader &r, GrafVerb verb, const Rect &rc, SInt16 start, SInt16 angle)
{
    // Only the rectangle is mapped; the two angles go to the port as stored.
    Rect m = map_rect(r, rc);
    if (!shows(m))
        return;
    switch (verb) {
    case kQDGrafVerbFrame: FrameArc(&m, start, angle); break;
    case kQDGrafVerbPaint: PaintArc(&m, start, angle); break;
    case kQDGrafVerbErase: EraseArc(&m, start, angle); break;
    case kQDGrafVerbInvert: InvertArc(&m, start, angle); break;
    default: FillArc(&m, start, angle, &r.fill_pat); break;
    }
}

void draw_line(Reader &r, Point from, Point to)
{
    // Set before the draw test and unmapped, so both runs track the pen alike and rounding does
    // not build up over chained lines. The points come by value because callers pass r.pen_loc
    // itself as from.
    r.pen_loc = to;
    if (!r.draw)
        return;
    Point a = map_point(r, from), b = map_point(r, to);
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
}

void set_clip_from(Reader &r, const std::vector<Span_Band> &bands)
{
    if (!r.draw || !r.scratch_rgn)
        return;
    // If the region cannot be built, the clip in force stays as it was.
    if (!make_mapped_region(r, bands, r.scratch_rgn))
        return;
    // Starts from the port's own clip each time, so a later clip replaces an earlier one of the
    // picture and may be wider, yet cannot reach outside what the caller allowed.
    SectRgn(r.scratch_rgn, r.port_clip, r.scratch_rgn);
    SetClip(r.scratch_rgn);
}

Pattern read_pattern(Reader &r)
{
    // On short data the remaining bytes are 0, so callers look at r.err before they pass the
    // pattern to the port.
    Pattern p;
    for (int i = 0; i < 8; ++i)
        p.pat[i] = u8(r);
    return p;
}

// One opcode and its data. False at the end opcode or on an error.
bool step(Reader &r, bool *ended)
{
    UInt16 op;
    // Set just while the opcode number is read, so that walk can tell data that stop between
    // opcodes from data that stop inside one.
    r.at_opcode = true;
    if (r.version == 2) {
        // Version 2 opcodes start at even positions, counted from the start of the picture; a pad
        // byte follows data of odd length. Version 1 has no padding.
        if (r.pos & 1)
            skip(r, 1);
        op = u16(r);
    } else {
        op = u8(r);
    }
    if (r.err != pict_ok)
        return false;
    r.at_opcode = false;
    // A case must read all of its data whether or not it draws, or the next opcode would be read
    // from the wrong place.
    const bool draw = r.draw;
    switch (op) {
    case op_nop:
        return true;
    case op_clip: {
        std::vector<Span_Band> bands;
        Rect box;
        if (!read_region(r, bands, &box, nullptr))
            return false;
        set_clip_from(r, bands);
        return true;
    }
    case op_bk_pat: {
        Pattern p = read_pattern(r);
        if (draw && r.err == pict_ok)
            BackPat(&p);
        return r.err == pict_ok;
    }
    case op_tx_font: {
        SInt16 f = s16(r);
        if (draw)
            TextFont(our_font(r, f));
        return r.err == pict_ok;
    }
    case op_tx_face: {
        UInt8 face = u8(r);
        if (draw)
            TextFace(face);
        return r.err == pict_ok;
    }
    case op_tx_mode: {
        UInt16 mode = u16(r);
        if (draw)
            TextMode(source_mode_of(mode));
        return r.err == pict_ok;
    }
    case op_sp_extra: {
        SInt32 extra = SInt32(u32(r));
        if (draw)
            SpaceExtra(extra);
        return r.err == pict_ok;
    }
    case op_pn_size: {
        Point s = read_point(r);
        // Negative sizes count as 0, and each direction takes its own scale.
        if (draw)
            PenSize(SInt16(scale_size(std::max<SInt16>(s.h, 0), frame_width(r.src_frame), frame_width(r.dst))),
                    SInt16(scale_size(std::max<SInt16>(s.v, 0), frame_height(r.src_frame), frame_height(r.dst))));
        return r.err == pict_ok;
    }
    case op_pn_mode: {
        UInt16 mode = u16(r);
        if (draw)
            PenMode(pen_mode_of(mode));
        return r.err == pict_ok;
    }
    case op_pn_pat: {
        Pattern p = read_pattern(r);
        if (draw && r.err == pict_ok)
            PenPat(&p);
        return r.err == pict_ok;
    }
    case op_fill_pat:
        r.fill_pat = read_pattern(r);
        return r.err == pict_ok;
    case op_ov_size:
        r.ov_size = read_point(r);
        // Negative corner sizes are stored as 0, so the round rectangle calls get no negative
        // ones.
        r.ov_size.h = std::max<SInt16>(r.ov_size.h, 0);
        r.ov_size.v = std::max<SInt16>(r.ov_size.v, 0);
        return r.err == pict_ok;
    case op_origin:
        return skip(r, 4); // coordinates stay as stored
    case op_tx_size: {
        SInt16 size = s16(r);
        size = SInt16(std::clamp<int>(size, 0, 1024));
        // Size 0 asks for the default size and is passed on unscaled. Others follow the vertical
        // scale and stay between 1 and 1024: 12 in a frame drawn at half its height becomes 6.
        if (draw)
            TextSize(same_scale(r) || size == 0
                         ? size
                         : SInt16(std::clamp(scale_size(size, frame_height(r.src_frame), frame_height(r.dst)), 1, 1024)));
        return r.err == pict_ok;
    }
    case op_fg_color: {
        SInt32 c = SInt32(u32(r));
        if (draw)
            ForeColor(c);
        return r.err == pict_ok;
    }
    case op_bk_color: {
        SInt32 c = SInt32(u32(r));
        if (draw)
            BackColor(c);
        return r.err == pict_ok;
    }
    case op_tx_ratio:
        return skip(r, 8);
    case op_version:
        // A version opcode met again inside the picture: its data are two bytes in version 2 and
        // one in version 1.
        if (r.version == 2)
            return skip(r, 2);
        return skip(r, 1);
    case op_bk_pix_pat:
    case op_pn_pix_pat:
    case op_fill_pix_pat: {
        Pattern p;
        if (!read_pix_pat(r, &p))
            return false;
        // The fill pattern is kept in the reader and handed over with each fill, in both runs; the
        // other two go straight to the port.
        if (op == op_fill_pix_pat)
            r.fill_pat = p;
        else if (draw)
            op == op_bk_pix_pat ? BackPat(&p) : PenPat(&p);
        return true;
    }
    case op_pn_loc_h_frac:
    case op_ch_extra:
        return skip(r, 2);
    case 0x17: case 0x18: case 0x19: case op_hilite_mode: case op_def_hilite:
        return true;
    case op_rgb_fg_col:
    case op_rgb_bk_col: {
        RGBColor c;
        c.red = u16(r);
        c.green = u16(r);
        c.blue = u16(r);
        if (draw && r.err == pict_ok)
            op == op_rgb_fg_col ? RGBForeColor(&c) : RGBBackColor(&c);
        return r.err == pict_ok;
    }
    case op_hilite_color:
    case op_op_color:
        return skip(r, 6);
    case op_line: {
        // Initialisers in one declaration run from left to right, so a is read before b.
        Point a = read_point(r), b = read_point(r);
        if (r.err == pict_ok)
            draw_line(r, a, b);
        return r.err == pict_ok;
    }
    case op_line_from: {
        Point b = read_point(r);
        if (r.err == pict_ok)
            draw_line(r, r.pen_loc, b);
        return r.err == pict_ok;
    }
    case op_short_line: {
        Point a = read_point(r);
        // Offsets are signed bytes, -128 to 127, with the horizontal one first, unlike the order
        // inside a point.
        int dh = SInt8(u8(r)), dv = SInt8(u8(r));
        if (r.err == pict_ok)
            draw_line(r, a, Point{clamp16(a.v + dv), clamp16(a.h + dh)});
        return r.err == pict_ok;
    }
    case op_short_line_from: {
        int dh = SInt8(u8(r)), dv = SInt8(u8(r));
        Point a = r.pen_loc;
        if (r.err == pict_ok)
            draw_line(r, a, Point{clamp16(a.v + dv), clamp16(a.h + dh)});
        return r.err == pict_ok;
    }
    case op_long_text: {
        Point loc = read_point(r);
        return r.err == pict_ok && read_text(r, loc);
    }
    case op_dh_text: {
        // Text offsets are unsigned, 0 to 255, unlike those of the short lines, so relative text
        // moves just right and down.
        int dh = u8(r);
        return r.err == pict_ok && read_text(r, Point{r.text_loc.v, clamp16(r.text_loc.h + dh)});
    }
    case op_dv_text: {
        int dv = u8(r);
        return r.err == pict_ok && read_text(r, Point{clamp16(r.text_loc.v + dv), r.text_loc.h});
    }
    case op_dhdv_text: {
        int dh = u8(r), dv = u8(r);
        return r.err == pict_ok && read_text(r, Point{clamp16(r.text_loc.v + dv), clamp16(r.text_loc.h + dh)});
    }
    case op_font_name: {
        UInt16 len = u16(r);
        if (!need(r, len))
            return false;
        size_t end = r.pos + len;
        if (len >= 3) {
            SInt16 theirs = s16(r);
            UInt8 n = u8(r);
            // Two bytes of font number and one of name length come out of len, so the name may
            // fill at most len - 3. As n is a byte, the name also fits a Str255.
            if (n > len - 3)
                return fail(r, pict_bad_data);
            Str255 name;
            name[0] = n;
            std::memcpy(name + 1, r.p + r.pos, n);
            // GetFNum answers 0 for an unknown name, but 0 is the system font's number too. The
            // name of font 0 is therefore compared with the one asked for, and an unknown font
            // gets no entry.
            SInt16 ours = 0;
            GetFNum(name, &ours);
            Str255 check;
            GetFontName(ours, check);
            if (ours != 0 || EqualString(name, check, false, true))
                if (r.font_map.size() < 256)
                    r.font_map.emplace_back(theirs, ours);
        }
        // Goes by the stated length, so bytes after the name are passed over.
        r.pos = end;
        return true;
    }
    case op_short_comment: {
        SInt16 kind = s16(r);
        if (r.err != pict_ok)
            return false;
        // Swallowed only when it closes a 90-degree block begun in this picture; the ends of other
        // text blocks still reach the port's comment procedure, like their beginnings.
        if (kind == kTextEndComment && r.upward) {
            r.upward = false;
            return true;
        }
        if (draw)
            PicComment(kind, 0, nullptr);
        return true;
    }
    case op_long_comment: {
        SInt16 kind = s16(r);
        UInt16 size = u16(r);
        if (!need(r, size))
            return false;
        const UInt8 *data = r.p + r.pos;
        r.pos += size;
        // Bytes 2 and 3 of the data hold the angle. Such a block is handled by the reader itself,
        // so the comment is not passed on.
        if (kind == kTextBeginComment && size >= 4 && ((data[2] << 8) | data[3]) == 90) {
            r.upward = true;
            return true;
        }
        if (draw) {
            // The comment procedure takes its data in a handle, so the bytes are copied into one
            // that lives just for the call.
            Handle h = NewHandle(size);
            if (h) {
                std::memcpy(*h, data, size);
                PicComment(kind, SInt16(size), h);
                DisposeHandle(h);
            }
        }
        return true;
    }
    case op_bits_rect: case op_bits_rgn: case op_pack_bits_rect: case op_pack_bits_rgn:
    case op_direct_bits_rect: case op_direct_bits_rgn:
        return read_bits(r, op);
    case op_end_pic:
        *ended = true;
        // False ends the walk; ended is what tells this apart from an error.
        return false;
    default:
        break;
    }

    // The shape families: the low three bits are the verb, 5 to 7 reserved.
    if (op >= 0x30 && op <= 0x8F) {
        // Opcode 0x51 splits into family 0x50, ovals, and verb 1, paint.
        int family = op & 0xF8;
        int verb = op & 7;
        if (verb > kQDGrafVerbFill) {
            // Reserved forms: they carry the data of their family but draw nothing.
            switch (family) {
            case 0x30: case 0x40: case 0x50: return skip(r, 8);
            case 0x60: return skip(r, 12);
            case 0x68: return skip(r, 4);
            // Read into a local, so a reserved form does not replace the polygon that "same
            // polygon" opcodes repeat.
            case 0x70: { std::vector<UInt8> d; return read_poly(r, d); }
            case 0x80: { std::vector<Span_Band> b; Rect box; return read_region(r, b, &box, nullptr); }
            default: return true;
            }
        }
        switch (family) {
        case 0x30: case 0x40: case 0x50: case 0x60: {
            Rect rc = read_rect(r);
            if (r.err != pict_ok)
                return false;
            r.last_rect = rc;
            r.have_rect = true;
            if (family == 0x60) {
                SInt16 start = s16(r), angle = s16(r);
                if (r.err != pict_ok)
                    return false;
                if (draw)
                    draw_arc_verb(r, GrafVerb(verb), rc, start, angle);
                return true;
            }
            if (draw)
                family == 0x30 ? draw_rect_verb(r, GrafVerb(verb), rc)
                : family == 0x40 ? draw_rrect_verb(r, GrafVerb(verb), rc)
                                 : draw_oval_verb(r, GrafVerb(verb), rc);
            return true;
        }
        case 0x38: case 0x48: case 0x58: case 0x68: {
            SInt16 start = 0, angle = 0;
            if (family == 0x68) {
                start = s16(r);
                angle = s16(r);
                if (r.err != pict_ok)
                    return false;
            }
            // The arc's angles have been read by now, so leaving here keeps the position right. A
            // "same" opcode with no rectangle before it draws nothing.
            if (!draw || !r.have_rect)
                return true;
            if (family == 0x38) draw_rect_verb(r, GrafVerb(verb), r.last_rect);
            else if (family == 0x48) draw_rrect_verb(r, GrafVerb(verb), r.last_rect);
            else if (family == 0x58) draw_oval_verb(r, GrafVerb(verb), r.last_rect);
            else draw_arc_verb(r, GrafVerb(verb), r.last_rect, start, angle);
            return true;
        }
        case 0x70:
            if (!read_poly(r, r.last_poly))
                return false;
            if (draw)
                draw_poly_data(r, GrafVerb(verb), r.last_poly);
            return true;
        case 0x78:
            if (draw)
                draw_poly_data(r, GrafVerb(verb), r.last_poly);
            return true;
        case 0x80:
        case 0x88: {
            std::vector<Span_Band> bands;
            Rect box;
            // The bytes are kept as stored and parsed again for each repeat, in picture
            // coordinates.
            if (family == 0x80 && !read_region(r, bands, &box, &r.last_rgn))
                return false;
            if (!draw)
                return true;
            if (family == 0x88) {
                if (r.last_rgn.empty())
                    return true;
                // A copy of the reader is pointed at the saved bytes, so the main cursor and error
                // state are not disturbed.
                Reader again = r;
                again.p = r.last_rgn.data();
                again.size = r.last_rgn.size();
                again.pos = 0;
                if (!read_region(again, bands, &box, nullptr))
                    return true;
            }
            RgnHandle rgn = NewRgn();
            if (rgn && make_mapped_region(r, bands, rgn))
                draw_region_verb(GrafVerb(verb), rgn, r.fill_pat);
            if (rgn)
                DisposeRgn(rgn);
            return true;
        }
        default:
            return true; // 0x3D-0x3F and the like: no data
        }
    }

    // Reserved opcodes, skipped by the sizes that every reader agrees on.
    if ((op >= 0x24 && op <= 0x27) || op == op_line_justify || op == op_glyph_state || op == 0x2F ||
        (op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
        // These carry a 16-bit length that does not count itself.
        UInt16 len = u16(r);
        return r.err == pict_ok && skip(r, len);
    }
    if (op >= 0xB0 && op <= 0xCF)
        return true;
    // Here the length has 32 bits; need compares it with what remains, so a huge value fails
    // instead of wrapping.
    if ((op >= 0xD0 && op <= 0xFE) || op >= 0x8100) {
        UInt32 len = u32(r);
        return r.err == pict_ok && skip(r, len);
    }
    if (op >= 0x8000 && op <= 0x80FF)
        return true;
    if (op >= 0x0100 && op <= 0x7FFF) {
        if (op == op_header) {
            size_t start = r.pos;
            SInt16 hv = s16(r);
            // This form of the header holds a source rectangle after ten more bytes. It replaces
            // the frame as the base of the mapping, so the coordinates that follow are in its
            // units. An empty one is ignored, which keeps the divisor in map_coord above zero.
            if (hv == -2) {
                skip(r, 10);
                Rect src = read_rect(r);
                if (r.err == pict_ok && src.right > src.left && src.bottom > src.top)
                    r.src_frame = src;
            }
            if (r.err != pict_ok)
                return false;
            // Goes back so that the general rule below skips the data once, however much of it was
            // looked at.
            r.pos = start;
        }
        // The high byte gives the length in words: 0x0C00 has 12 words, 24 bytes.
        return skip(r, size_t(op >> 8) * 2);
    }
    return fail(r, pict_bad_data);
}

// Reads the version and walks every opcode; draws when the reader draws.
Pict_Error walk(Reader &r)
{
    if (r.size < size_t(kPictHeaderSize) + 2)
        return pict_truncated;
    r.pos = kPictHeaderSize;
    // The version 1 mark takes two bytes, so opcodes start at 12; that of version 2 takes four, so
    // they start at 14.
    if (r.p[10] == 0x11 && r.p[11] == 0x01) {
        r.version = 1;
        r.pos = 12;
    } else if (r.size >= size_t(kPictHeaderSize) + 4 && r.p[10] == 0x00 && r.p[11] == 0x11 && r.p[12] == 0x02 &&
               r.p[13] == 0xFF) {
        r.version = 2;
        r.pos = 14;
    } else if (r.size < size_t(kPictHeaderSize) + 4 && r.p[10] == 0x00 && r.p[11] == 0x11) {
        return pict_truncated;
    } else {
        return pict_bad_version;
    }
    bool ended = false;
    // Ends for any input, since each successful step has read at least an opcode number.
    while (step(r, &ended))
        ;
    if (ended)
        return pict_ok;
    // Running out while an opcode number was due means that the end opcode is absent; running out
    // inside an opcode's data stays pict_truncated.
    if (r.err == pict_truncated && r.at_opcode)
        return pict_no_end;
    return r.err == pict_ok ? pict_no_end : r.err;
}

void init_reader(Reader &r, const UInt8 *bytes, size_t size, const Rect &frame, bool draw)
{
    r.p = bytes;
    r.size = size;
    r.pos = 0;
    r.at_opcode = false;
    r.version = 2;
    r.draw = draw;
    r.err = pict_ok;
    r.src_frame = frame;
    // Mapping frame to frame changes nothing, which suits a checking run; DrawPicture replaces dst
    // and the two null regions afterwards.
    r.dst = frame;
    r.pen_loc = r.text_loc = r.ov_size = Point{0, 0};
    r.last_rect = Rect{0, 0, 0, 0};
    r.have_rect = false;
    r.fill_pat = kPatBlack;
    r.upward = false;
    r.port_clip = nullptr;
    r.scratch_rgn = nullptr;
}

Pict_Error check_bytes(const UInt8 *bytes, size_t size, const Rect &frame)
{
    Reader r;
    init_reader(r, bytes, size, frame, false);
    return walk(r);
}

} // namespace

// --- The public calls ---

Pict_Error check_picture(PicHandle pic)
{
    if (!pic || !*pic)
        return pict_truncated;
    Size size = GetHandleSize(reinterpret_cast<Handle>(pic));
    if (size < kPictHeaderSize)
        return pict_truncated;
    // The frame is read from the record in machine order here, while check_pict_bytes has to
    // decode it from the stream.
    return check_bytes(reinterpret_cast<const UInt8 *>(*pic), size_t(size), (**pic).picFrame);
}

Pict_Error check_pict_bytes(const UInt8 *bytes, size_t size)
{
    if (!bytes || size < size_t(kPictHeaderSize))
        return pict_truncated;
    // Bytes 0 and 1 hold the size word, which is not used, so the frame starts at byte 2.
    auto be16 = [bytes](size_t at) { return SInt16(UInt16((bytes[at] << 8) | bytes[at + 1])); };
    Rect frame = {be16(2), be16(4), be16(6), be16(8)};
    return check_bytes(bytes, size, frame);
}

Pict_Error last_picture_error() { return last_error; }

void DrawPicture(PicHandle pic, const Rect *dstRect)
{
    GrafPtr port = current_port();
    // The check runs before the port and rectangle are looked at, so last_picture_error tells
    // about the data even when nothing can be drawn.
    last_error = check_picture(pic);
    if (last_error != pict_ok || !port || !dstRect)
        return;
    Rect frame = (**pic).picFrame;
    // Empty rectangles draw nothing and leave last_error at pict_ok. The test also keeps a zero
    // frame size from being a divisor in map_coord.
    if (frame.right <= frame.left || frame.bottom <= frame.top || dstRect->right <= dstRect->left ||
        dstRect->bottom <= dstRect->top)
        return;
    Handle h = reinterpret_cast<Handle>(pic);
    SInt8 state = HGetState(h);
    // The reader holds plain pointers into the block, and drawing allocates memory that could move
    // it, so it stays locked until the walk is over.
    HLock(h);

    // The port's settings, restored afterwards.
    PenState pen;
    GetPenState(&pen);
    SInt16 font = port->txFont, size = port->txSize, mode = port->txMode;
    Style face = port->txFace;
    Fixed extra = port->spExtra;
    RGBColor fg = port->rgbFgColor, bk = port->rgbBkColor;
    SInt32 fg_index = port->fgColor, bk_index = port->bkColor;
    Pattern bk_pat = port->bkPat, fill_pat = port->fillPat;

    Reader r;
    init_reader(r, reinterpret_cast<const UInt8 *>(*pic), size_t(GetHandleSize(h)), frame, true);
    r.dst = *dstRect;
    r.port_clip = NewRgn();
    r.scratch_rgn = NewRgn();
    // Must come before the walk: this copy serves both to limit the picture's clips and to restore
    // the port's own.
    if (r.port_clip)
        GetClip(r.port_clip);

    // Set after the port's values were saved, so that the picture does not depend on what the
    // caller last drew with.
    PenNormal();
    TextFont(systemFont);
    TextFace(normal);
    TextSize(0);
    TextMode(srcOr);
    SpaceExtra(0);
    RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    BackPat(&kPatWhite);

    // The result is not needed, because the same bytes have just passed check_picture.
    walk(r);

    if (r.port_clip) {
        SetClip(r.port_clip);
        DisposeRgn(r.port_clip);
    }
    if (r.scratch_rgn)
        DisposeRgn(r.scratch_rgn);
    SetPenState(&pen);
    port->txFont = font;
    port->txFace = face;
    port->txSize = size;
    port->txMode = mode;
    port->spExtra = extra;
    RGBForeColor(&fg);
    RGBBackColor(&bk);
    // Written after the RGB calls, so that the saved colour values have the last word whatever
    // those calls set.
    port->fgColor = fg_index;
    port->bkColor = bk_index;
    port->bkPat = bk_pat;
    port->fillPat = fill_pat;
    // Puts back the state found on entry instead of simply unlocking, so a handle that the caller
    // had locked stays locked.
    HSetState(h, state);
}
