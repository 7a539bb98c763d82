// Recording pictures: the recording bottleneck procedures, OpenPicture and ClosePicture, the
// stream forms of a picture and its PNG export.
#include "toolbox/pictures/pict.h"

#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/jpeg.h"
#include "toolbox/pictures/pict_format.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// --- The recording of one port ---

struct Recording {
    GrafPtr port;
    // Also the handle that OpenPicture hands to its caller. Until ClosePicture appends the opcodes
    // it holds just the ten header bytes, and no procedure here writes through it while drawing is
    // recorded.
    PicHandle pic;
    QDProcsPtr saved_procs; // the port's table before recording (null: the standard one)
    // The port points straight at this table while it records, so a Recording must stay at one
    // address until ClosePicture puts the old table back.
    QDProcs procs;          // the recording table installed meanwhile
    std::vector<UInt8> ops; // the opcodes, from byte 10 of the picture
    // What the picture's reader will have in force, to write only the changes.
    RgnHandle clip;
    // From here to ov_size the fields mirror the reader, not the port: each changes only when the
    // opcode that sets it is written. Updating one without writing its opcode would make a later
    // change go missing from the picture.
    Point pn_size;
    SInt16 pn_mode;
    Pattern pn_pat, fill_pat, bk_pat;
    RGBColor fg, bk;
    SInt16 tx_font;
    Style tx_face;
    SInt16 tx_size, tx_mode;
    Fixed sp_extra;
    Point ov_size;
    // The rectangle written last, shared by rectangles, round rectangles, ovals and arcs, so an
    // oval may refer back to the rectangle of a frame. It means nothing until have_rect is set.
    Rect last_rect;
    bool have_rect;
    // Where the last text opcode started, not where its text ended; the next text opcode gives its
    // place as a distance from here.
    Point text_loc;
    // The end of the last recorded line. Text moves the port's pen but not this one, so a line
    // drawn after text is normally written with its own starting point.
    Point pen_loc;
    std::vector<SInt16> named_fonts; // fonts whose name the picture already holds
};

// Held by pointer because ports keep the address of a Recording's procs: the vector may move its
// elements as it grows, but the recordings themselves stay put.
std::vector<std::unique_ptr<Recording>> recordings;

// Finds the recording of a port, or null when it has none. A null port finds nothing either, since
// OpenPicture never records one; the record procedures rely on this instead of testing the port
// themselves.
Recording *recording_of(GrafPtr port)
{
    for (auto &r : recordings)
        if (r->port == port)
            return r.get();
    return nullptr;
}

bool same_rgb(const RGBColor &a, const RGBColor &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool same_pat(const Pattern &a, const Pattern &b) { return std::memcmp(a.pat, b.pat, 8) == 0; }

// Opcodes of a version 2 picture start at even offsets. The opcodes follow a ten-byte header, so
// an even length here is an even offset in the picture as well. Whatever may write an odd number
// of bytes has to end with this call.
void align(Recording *rec)
{
    if (rec->ops.size() & 1)
        rec->ops.push_back(0);
}

// Vertical before horizontal, the order in which a QuickDraw Point is stored.
void put_point(std::vector<UInt8> &out, Point p)
{
    put16(out, UInt16(p.v));
    put16(out, UInt16(p.h));
}

void put_rgb(std::vector<UInt8> &out, const RGBColor &c)
{
    put16(out, c.red);
    put16(out, c.green);
    put16(out, c.blue);
}

void put_pattern(Recording *rec, UInt16 op, const Pattern &p)
{
    put16(rec->ops, op);
    rec->ops.insert(rec->ops.end(), p.pat, p.pat + 8);
}

// --- Writing the port's state where it changed ---

void sync_clip(Recording *rec)
{
    GrafPtr port = rec->port;
    if (!port->clipRgn || EqualRgn(port->clipRgn, rec->clip))
        return;
    put16(rec->ops, op_clip);
    if (!region_to_pict(port->clipRgn, rec->ops)) {
        // Too detailed for the 16-bit size of a picture region: its bounding box stands in.
        put16(rec->ops, 10);
        put_rect(rec->ops, (**port->clipRgn).rgnBBox);
    }
    // The port's full region is remembered even when just its bounding box was written. Otherwise
    // the comparison above would fail at each later drawing and the same box would be written
    // again.
    CopyRgn(port->clipRgn, rec->clip);
}

void sync_colours(Recording *rec)
{
    GrafPtr port = rec->port;
    if (!same_rgb(port->rgbFgColor, rec->fg)) {
        put16(rec->ops, op_rgb_fg_col);
        put_rgb(rec->ops, port->rgbFgColor);
        rec->fg = port->rgbFgColor;
    }
    if (!same_rgb(port->rgbBkColor, rec->bk)) {
        put16(rec->ops, op_rgb_bk_col);
        put_rgb(rec->ops, port->rgbBkColor);
        rec->bk = port->rgbBkColor;
    }
}

// The state a shape or line of this verb draws with (the line counts as a frame).
void sync_for_verb(Recording *rec, GrafVerb verb)
{
    GrafPtr port = rec->port;
    sync_clip(rec);
    sync_colours(rec);
    // Only the state that the verb uses is written. A change of pen size before a fill, for
    // instance, stays pending until something is framed, and is lost without harm if nothing ever
    // is.
    if (verb == kQDGrafVerbFrame && (port->pnSize.h != rec->pn_size.h || port->pnSize.v != rec->pn_size.v)) {
        put16(rec->ops, op_pn_size);
        put_point(rec->ops, port->pnSize);
        rec->pn_size = port->pnSize;
    }
    if (verb == kQDGrafVerbFrame || verb == kQDGrafVerbPaint) {
        if (port->pnMode != rec->pn_mode) {
            put16(rec->ops, op_pn_mode);
            put16(rec->ops, UInt16(port->pnMode));
            rec->pn_mode = port->pnMode;
        }
        if (!same_pat(port->pnPat, rec->pn_pat)) {
            put_pattern(rec, op_pn_pat, port->pnPat);
            rec->pn_pat = port->pnPat;
        }
    }
    // Erasing draws with the background pattern and filling with the fill pattern. Inverting uses
    // no pattern, so for it the clip and colours above are enough.
    if (verb == kQDGrafVerbErase && !same_pat(port->bkPat, rec->bk_pat)) {
        put_pattern(rec, op_bk_pat, port->bkPat);
        rec->bk_pat = port->bkPat;
    }
    if (verb == kQDGrafVerbFill && !same_pat(port->fillPat, rec->fill_pat)) {
        put_pattern(rec, op_fill_pat, port->fillPat);
        rec->fill_pat = port->fillPat;
    }
}

// Brings the reader's clip, colours and text settings up to date before a text opcode. Each
// setting is compared by itself, so a run that changes just the size costs one opcode and its
// word.
void sync_text(Recording *rec)
{
    GrafPtr port = rec->port;
    sync_clip(rec);
    sync_colours(rec);
    if (port->txFont != rec->tx_font) {
        // The font's name first, so that other readers can find the font by name.
        if (std::find(rec->named_fonts.begin(), rec->named_fonts.end(), port->txFont) == rec->named_fonts.end()) {
            Str255 name;
            GetFontName(port->txFont, name);
            if (name[0] > 0) {
                put16(rec->ops, op_font_name);
                // The length counts what follows it: two bytes of font number, the name's length
                // byte and its characters. A name of 6 characters gives 3 + 6 = 9, and the odd
                // total is why align comes after it.
                put16(rec->ops, 3u + name[0]);
                put16(rec->ops, UInt16(port->txFont));
                rec->ops.insert(rec->ops.end(), name, name + 1 + name[0]);
                align(rec);
            }
            // Noted even when the font has no name, so that GetFontName is asked once for each
            // font in a picture. Going back to a font already noted writes its number alone.
            rec->named_fonts.push_back(port->txFont);
        }
        put16(rec->ops, op_tx_font);
        put16(rec->ops, UInt16(port->txFont));
        rec->tx_font = port->txFont;
    }
    if (port->txFace != rec->tx_face) {
        put16(rec->ops, op_tx_face);
        put8(rec->ops, port->txFace);
        align(rec);
        rec->tx_face = port->txFace;
    }
    if (port->txMode != rec->tx_mode) {
        put16(rec->ops, op_tx_mode);
        put16(rec->ops, UInt16(port->txMode));
        rec->tx_mode = port->txMode;
    }
    if (port->txSize != rec->tx_size) {
        put16(rec->ops, op_tx_size);
        put16(rec->ops, UInt16(port->txSize));
        rec->tx_size = port->txSize;
    }
    if (port->spExtra != rec->sp_extra) {
        put16(rec->ops, op_sp_extra);
        put32(rec->ops, UInt32(port->spExtra));
        rec->sp_extra = port->spExtra;
    }
}

// Writes a shape either with its rectangle or, when that equals the last one written, as the short
// "same" opcode without data. Both families are laid out in the order of the verbs, so adding the
// verb to the frame opcode picks the right member.
void put_shape_rect(Recording *rec, UInt16 op, UInt16 same_op, GrafVerb verb, const Rect *r)
{
    if (rec->have_rect && EqualRect(r, &rec->last_rect)) {
        put16(rec->ops, UInt16(same_op + verb));
        return;
    }
    put16(rec->ops, UInt16(op + verb));
    put_rect(rec->ops, *r);
    rec->last_rect = *r;
    rec->have_rect = true;
}

// Guards the additions of verb to opcode: a number outside frame to fill would land on an opcode
// of another kind, whose data a reader would then misread.
bool valid_verb(GrafVerb verb) { return verb >= kQDGrafVerbFrame && verb <= kQDGrafVerbFill; }

// --- The recording procedures ---

void record_text(SInt16 byteCount, const void *textBuf, Point numer, Point denom)
{
    GrafPtr port = current_port();
    Recording *rec = recording_of(port);
    if (!rec || !textBuf || byteCount <= 0)
        return;
    sync_text(rec);
    const UInt8 *text = static_cast<const UInt8 *>(textBuf);
    int left = byteCount;
    // The text's length is kept in one byte, so longer runs are split: 600 bytes become pieces of
    // 255, 255 and 90, each with its own opcode and position.
    while (left > 0) {
        int n = std::min(left, 255);
        Point loc = port->pnLoc;
        int dh = loc.h - rec->text_loc.h, dv = loc.v - rec->text_loc.v;
        // Picks the shortest form that can hold the move from the last text start. From h 20, v 40
        // to h 50, v 40 the distance is 30 and op_dh_text does; to h 10, v 52 it is -10 across,
        // which an unsigned byte cannot hold, so the whole point is written by op_long_text.
        if (dv == 0 && dh >= 0 && dh <= 255) {
            put16(rec->ops, op_dh_text);
            put8(rec->ops, unsigned(dh));
        } else if (dh == 0 && dv >= 0 && dv <= 255) {
            put16(rec->ops, op_dv_text);
            put8(rec->ops, unsigned(dv));
        } else if (dh >= 0 && dh <= 255 && dv >= 0 && dv <= 255) {
            put16(rec->ops, op_dhdv_text);
            put8(rec->ops, unsigned(dh));
            put8(rec->ops, unsigned(dv));
        } else {
            put16(rec->ops, op_long_text);
            put_point(rec->ops, loc);
        }
        put8(rec->ops, unsigned(n));
        rec->ops.insert(rec->ops.end(), text, text + n);
        align(rec);
        // Keeps the start of this piece, before the pen moves on, because the reader measures the
        // next distance from there.
        rec->text_loc = loc;
        // The pen moves as it does when the text is drawn.
        Point one{1, 1}, other{1, 1};
        // Measured at a scale of 1 to 1 with the port's own text settings. Without this step the
        // next piece, and the caller's next text, would be placed on top of this one. Upward text
        // moves the pen towards smaller v, and the clamp keeps the sum within a 16-bit coordinate.
        int w = StdTxMeas(SInt16(n), text, &one, &other, nullptr);
        if (text_is_upward())
            port->pnLoc.v = SInt16(std::clamp(port->pnLoc.v - w, -32768, 32767));
        else
            port->pnLoc.h = SInt16(std::clamp(port->pnLoc.h + w, -32768, 32767));
        text += n;
        left -= n;
    }
}

void record_line(Point newPt)
{
    GrafPtr port = current_port();
    Recording *rec = recording_of(port);
    if (!rec)
        return;
    sync_for_verb(rec, kQDGrafVerbFrame);
    Point from = port->pnLoc;
    int dh = newPt.h - from.h, dv = newPt.v - from.v;
    // The short forms hold each distance as a signed byte: -3 is written as 0xFD, while 128
    // already needs the full end point.
    bool short_form = dh >= -128 && dh <= 127 && dv >= -128 && dv <= 127;
    // The start can be left out only when the reader's pen already stands there, that is, when
    // this line goes on from the end of the last one recorded.
    bool from_pen = EqualPt(from, rec->pen_loc);
    if (from_pen && short_form) {
        put16(rec->ops, op_short_line_from);
        put8(rec->ops, unsigned(dh) & 0xFF);
        put8(rec->ops, unsigned(dv) & 0xFF);
    } else if (from_pen) {
        put16(rec->ops, op_line_from);
        put_point(rec->ops, newPt);
    } else if (short_form) {
        put16(rec->ops, op_short_line);
        put_point(rec->ops, from);
        put8(rec->ops, unsigned(dh) & 0xFF);
        put8(rec->ops, unsigned(dv) & 0xFF);
    } else {
        put16(rec->ops, op_line);
        put_point(rec->ops, from);
        put_point(rec->ops, newPt);
    }
    rec->pen_loc = newPt;
    // The pen has to move here, because this procedure stands in for the one that would draw the
    // line. A following line then starts at newPt and can use the forms without a start.
    port->pnLoc = newPt;
}

void record_rect(GrafVerb verb, const Rect *r)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !r || !valid_verb(verb))
        return;
    sync_for_verb(rec, verb);
    put_shape_rect(rec, op_frame_rect, op_frame_same_rect, verb, r);
}

void record_rrect(GrafVerb verb, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !r || !valid_verb(verb))
        return;
    sync_for_verb(rec, verb);
    // The oval size has an opcode of its own and stays in force, so a row of equal round
    // rectangles writes it once. In the Point the height is v and the width is h.
    if (ovalWidth != rec->ov_size.h || ovalHeight != rec->ov_size.v) {
        put16(rec->ops, op_ov_size);
        rec->ov_size = Point{ovalHeight, ovalWidth};
        put_point(rec->ops, rec->ov_size);
    }
    put_shape_rect(rec, op_frame_rrect, op_frame_same_rrect, verb, r);
}

void record_oval(GrafVerb verb, const Rect *r)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !r || !valid_verb(verb))
        return;
    sync_for_verb(rec, verb);
    put_shape_rect(rec, op_frame_oval, op_frame_same_oval, verb, r);
}

void record_arc(GrafVerb verb, const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !r || !valid_verb(verb))
        return;
    sync_for_verb(rec, verb);
    // The same choice as put_shape_rect makes, on the same last rectangle. In both forms the two
    // angles follow, since the "same" opcode stands for the rectangle alone.
    if (rec->have_rect && EqualRect(r, &rec->last_rect)) {
        put16(rec->ops, UInt16(op_frame_same_arc + verb));
    } else {
        put16(rec->ops, UInt16(op_frame_arc + verb));
        put_rect(rec->ops, *r);
        rec->last_rect = *r;
        rec->have_rect = true;
    }
    put16(rec->ops, UInt16(startAngle));
    put16(rec->ops, UInt16(arcAngle));
}

void record_poly(GrafVerb verb, PolyHandle poly)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !poly || !*poly || !valid_verb(verb))
        return;
    Size room = GetHandleSize(reinterpret_cast<Handle>(poly));
    // A polygon has ten bytes of size and bounding box, then four bytes a point: a polySize of 26
    // means (26 - 10) / 4 = 4 points. The next line lowers the count to the points the handle
    // really has room for, so that a polySize too large does not read past its end.
    int n = std::max(0, ((**poly).polySize - 10) / 4);
    n = int(std::min<Size>(n, (room - 10) / 4));
    if (n < 0)
        return;
    sync_for_verb(rec, verb);
    put16(rec->ops, UInt16(op_frame_poly + verb));
    // Worked out from the points really written, not copied from polySize, so that the size and
    // the data agree even when the count was lowered. The size counts its own two bytes.
    put16(rec->ops, UInt16(10 + 4 * n));
    put_rect(rec->ops, (**poly).polyBBox);
    for (int i = 0; i < n; ++i)
        put_point(rec->ops, (**poly).polyPoints[i]);
}

void record_rgn(GrafVerb verb, RgnHandle rgn)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !rgn || !valid_verb(verb))
        return;
    sync_for_verb(rec, verb);
    put16(rec->ops, UInt16(op_frame_rgn + verb));
    if (!region_to_pict(rgn, rec->ops)) {
        // The plain rectangle form of a region: two bytes of size and eight of bounding box make
        // the 10.
        put16(rec->ops, 10);
        put_rect(rec->ops, (**rgn).rgnBBox);
    }
}

// Bit images are kept as the part inside the source rectangle: a one-bit image as PackBitsRect,
// a pixel map as DirectBitsRect with packed red, green and blue planes.
void record_bits(const BitMap *srcBits, const Rect *srcRect, const Rect *dstRect, SInt16 mode,
                 RgnHandle maskRgn)
{
    Recording *rec = recording_of(current_port());
    if (!rec || !srcBits || !srcRect || !dstRect || !srcBits->baseAddr)
        return;
    Rect src;
    // Cuts the source to the part that has pixels. When the two do not meet there is nothing to
    // draw, and no opcode is written.
    if (!SectRect(srcRect, &srcBits->bounds, &src))
        return;
    // The destination shrinks with the source, in proportion.
    Rect dst = *dstRect;
    int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    // Example: a source 100 wide of which the left 50 exist, drawn into 0 to 200, gets dst.right =
    // 0 + 50 * 200 / 100 = 100. The kept half thus lands where it would have been in the whole
    // image. The test for positive sizes also keeps the divisions from dividing by zero.
    if (!EqualRect(&src, srcRect) && sw > 0 && sh > 0) {
        dst.left = SInt16(dstRect->left + long(src.left - srcRect->left) * dw / sw);
        dst.right = SInt16(dstRect->left + long(src.right - srcRect->left) * dw / sw);
        dst.top = SInt16(dstRect->top + long(src.top - srcRect->top) * dh / sh);
        dst.bottom = SInt16(dstRect->top + long(src.bottom - srcRect->top) * dh / sh);
    }
    sync_clip(rec);
    sync_colours(rec);
    int w = src.right - src.left;
    SInt32 src_row_bytes = bitmap_row_bytes(srcBits);
    bool direct = bitmap_is_pixmap(srcBits);
    std::vector<UInt8> row, planes;
    if (direct) {
        put16(rec->ops, maskRgn ? op_direct_bits_rgn : op_direct_bits_rect);
        put32(rec->ops, 0x000000FF);
        int row_bytes = w * 4;
        // The high bit of the row bytes tells a reader that a pixel map follows and not a one-bit
        // image. The value is that of the unpacked row, four bytes a pixel, although just three
        // planes are stored.
        put16(rec->ops, 0x8000u | unsigned(row_bytes));
        put_rect(rec->ops, src);
        put16(rec->ops, 0);          // pmVersion
        put16(rec->ops, 4);          // packType: component planes
        put32(rec->ops, 0);          // packSize
        put32(rec->ops, 0x00480000); // 72 dpi
        put32(rec->ops, 0x00480000);
        put16(rec->ops, 16);         // RGBDirect
        // 32 bits a pixel in three components of 8 bits: the top byte of the pixels is not stored,
        // which is why the planes below hold w * 3 bytes a row.
        put16(rec->ops, 32);
        put16(rec->ops, 3);
        put16(rec->ops, 8);
        put32(rec->ops, 0);
        put32(rec->ops, 0);
        put32(rec->ops, 0);
        // The source rectangle equals the bounds written above, because only the part inside it is
        // kept.
        put_rect(rec->ops, src);
        put_rect(rec->ops, dst);
        put16(rec->ops, UInt16(mode));
        if (maskRgn && !region_to_pict(maskRgn, rec->ops)) {
            put16(rec->ops, 10);
            put_rect(rec->ops, (**maskRgn).rgnBBox);
        }
        planes.resize(size_t(w) * 3);
        for (int y = src.top; y < src.bottom; ++y) {
            // Rows are found from the top of the bitmap's own bounds and pixels from its left
            // edge, since src is in those coordinates and need not start at 0.
            const UInt32 *px = reinterpret_cast<const UInt32 *>(
                srcBits->baseAddr + Size(y - srcBits->bounds.top) * src_row_bytes) + (src.left - srcBits->bounds.left);
            // Rows of fewer than 8 bytes are kept unpacked and without a count. With four bytes a
            // pixel that means an image one pixel wide.
            if (row_bytes < 8) {
                for (int x = 0; x < w; ++x)
                    put32(rec->ops, px[x] & 0x00FFFFFF);
                continue;
            }
            for (int x = 0; x < w; ++x) {
                // Red, green and blue are laid out as three runs of w bytes before packing.
                // Neighbouring pixels often share a component, so equal bytes stand side by side
                // and PackBits has runs to shorten.
                planes[size_t(x)] = UInt8(px[x] >> 16);
                planes[size_t(w + x)] = UInt8(px[x] >> 8);
                planes[size_t(2 * w + x)] = UInt8(px[x]);
            }
            row.clear();
            pack_bits(planes.data(), planes.size(), row);
            // The width of the count depends on the unpacked row bytes, which the reader knows
            // from the header, and not on the packed length. A row of 62 pixels has 248 bytes and
            // a one-byte count, one of 63 has 252 and a two-byte count.
            if (row_bytes > 250)
                put16(rec->ops, unsigned(row.size()));
            else
                put8(rec->ops, unsigned(row.size()));
            rec->ops.insert(rec->ops.end(), row.begin(), row.end());
        }
    } else {
        put16(rec->ops, maskRgn ? op_pack_bits_rgn : op_pack_bits_rect);
        // Whole 16-bit words for one bit a pixel: 17 pixels give 32 / 16 * 2 = 4 bytes.
        int row_bytes = (w + 15) / 16 * 2;
        put16(rec->ops, unsigned(row_bytes));
        put_rect(rec->ops, src);
        put_rect(rec->ops, src);
        put_rect(rec->ops, dst);
        put16(rec->ops, UInt16(mode));
        if (maskRgn && !region_to_pict(maskRgn, rec->ops)) {
            put16(rec->ops, 10);
            put_rect(rec->ops, (**maskRgn).rgnBBox);
        }
        std::vector<UInt8> bits(static_cast<size_t>(row_bytes), 0);
        for (int y = src.top; y < src.bottom; ++y) {
            const UInt8 *sr = reinterpret_cast<const UInt8 *>(srcBits->baseAddr) +
                              Size(y - srcBits->bounds.top) * src_row_bytes;
            std::fill(bits.begin(), bits.end(), UInt8(0));
            // Bits are moved one at a time because the kept part may start inside a byte. If it
            // starts 3 pixels in, the source bit 0x10 of the first byte becomes 0x80 in the new
            // row. The row was cleared first, so only set bits need writing and the padding stays
            // 0.
            for (int x = 0; x < w; ++x) {
                int sx = src.left - srcBits->bounds.left + x;
                if (sr[sx >> 3] & (0x80 >> (sx & 7)))
                    bits[size_t(x >> 3)] |= UInt8(0x80 >> (x & 7));
            }
            if (row_bytes < 8) {
                rec->ops.insert(rec->ops.end(), bits.begin(), bits.end());
                continue;
            }
            row.clear();
            pack_bits(bits.data(), bits.size(), row);
            if (row_bytes > 250)
                put16(rec->ops, unsigned(row.size()));
            else
                put8(rec->ops, unsigned(row.size()));
            rec->ops.insert(rec->ops.end(), row.begin(), row.end());
        }
    }
    // Packed rows may have any length, so the image as a whole can end on an odd byte. The rows
    // themselves follow each other without padding.
    align(rec);
}

void record_comment(SInt16 kind, SInt16 dataSize, Handle dataHandle)
{
    Recording *rec = recording_of(current_port());
    if (!rec)
        return;
    // The smaller of the stated size and the handle's, so that no bytes beyond the handle are
    // copied. A null handle, or a size of zero or less, gives the short form with the kind alone.
    Size size = dataHandle ? std::min<Size>(dataSize, GetHandleSize(dataHandle)) : 0;
    if (size <= 0) {
        put16(rec->ops, op_short_comment);
        put16(rec->ops, UInt16(kind));
        return;
    }
    put16(rec->ops, op_long_comment);
    put16(rec->ops, UInt16(kind));
    put16(rec->ops, UInt16(size));
    rec->ops.insert(rec->ops.end(), reinterpret_cast<const UInt8 *>(*dataHandle),
                    reinterpret_cast<const UInt8 *>(*dataHandle) + size);
    align(rec);
}

} // namespace

// --- Opening and closing ---

PicHandle OpenPicture(const Rect *picFrame)
{
    // Starts recording what is drawn in the current port. Null comes back without a port or frame,
    // when the port records already, or when memory is short. The caller owns the picture, but its
    // opcodes arrive with ClosePicture, so it must not be disposed of or drawn before that.
    GrafPtr port = current_port();
    if (!port || !picFrame || port->picSave || recording_of(port))
        return nullptr;
    auto rec = std::make_unique<Recording>();
    rec->pic = reinterpret_cast<PicHandle>(NewHandleClear(kPictHeaderSize));
    rec->clip = NewRgn();
    if (!rec->pic || !rec->clip) {
        if (rec->pic)
            DisposeHandle(reinterpret_cast<Handle>(rec->pic));
        if (rec->clip)
            DisposeRgn(rec->clip);
        return nullptr;
    }
    (**rec->pic).picFrame = *picFrame;
    rec->port = port;
    SetRectRgn(rec->clip, -32767, -32767, 32767, 32767); // the wide-open clip of a new port
    // These values must be the ones a reader starts with, not the port's, because only differences
    // are written. A port whose foreground is already blue differs from the black here, so its
    // first shape writes the colour.
    rec->pn_size = Point{1, 1};
    rec->pn_mode = patCopy;
    rec->pn_pat = kPatBlack;
    rec->fill_pat = kPatBlack;
    rec->bk_pat = kPatWhite;
    rec->fg = RGBColor{0, 0, 0};
    rec->bk = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    rec->tx_font = 0;
    rec->tx_face = normal;
    rec->tx_size = 0;
    rec->tx_mode = srcOr;
    rec->sp_extra = 0;
    rec->ov_size = Point{0, 0};
    rec->have_rect = false;
    rec->text_loc = Point{0, 0};
    rec->pen_loc = Point{0, 0};
    // Version 2 and the extended header: 72 dpi, the frame as the source rectangle.
    put16(rec->ops, op_version);
    put16(rec->ops, 0x02FF);
    put16(rec->ops, op_header);
    put16(rec->ops, 0xFFFE);
    put16(rec->ops, 0);
    put32(rec->ops, 0x00480000);
    put32(rec->ops, 0x00480000);
    put_rect(rec->ops, *picFrame);
    put32(rec->ops, 0);

    const QDProcs *current = port_procs(port);
    rec->saved_procs = port->grafProcs;
    // Starts from the table in force, so that any entry not replaced below goes on working as
    // before. The table itself is not changed, as other ports may use it.
    rec->procs = *current;
    rec->procs.textProc = record_text;
    rec->procs.lineProc = record_line;
    rec->procs.rectProc = record_rect;
    rec->procs.rRectProc = record_rrect;
    rec->procs.ovalProc = record_oval;
    rec->procs.arcProc = record_arc;
    rec->procs.polyProc = record_poly;
    rec->procs.rgnProc = record_rgn;
    rec->procs.bitsProc = record_bits;
    rec->procs.commentProc = record_comment;
    rec->procs.txMeasProc = StdTxMeas;
    SetPortProcs(port, &rec->procs);
    port->picSave = reinterpret_cast<Handle>(rec->pic);
    // Copied out before the move in the next line, which leaves rec empty.
    PicHandle pic = rec->pic;
    recordings.push_back(std::move(rec));
    return pic;
}

void ClosePicture()
{
    // The recording is looked up by the current port, so the port that was current at OpenPicture
    // has to be current again here. For any other port the call does nothing and the recording
    // goes on.
    GrafPtr port = current_port();
    auto it = std::find_if(recordings.begin(), recordings.end(),
                           [port](const std::unique_ptr<Recording> &r) { return r->port == port; });
    if (it == recordings.end())
        return;
    Recording *rec = it->get();
    put16(rec->ops, op_end_pic);
    // The real length is the handle's size. The header field has 16 bits and keeps the low ones: a
    // picture of 70000 bytes says 70000 - 65536 = 4464.
    Size total = kPictHeaderSize + Size(rec->ops.size());
    Handle h = reinterpret_cast<Handle>(rec->pic);
    SetHandleSize(h, total);
    if (MemError() == noErr) {
        // The block is reached through *h after the resize, since growing a handle may move it.
        std::memcpy(*h + kPictHeaderSize, rec->ops.data(), rec->ops.size());
        (**rec->pic).picSize = SInt16(UInt16(total & 0xFFFF));
    } else {
        // Short of memory: the picture stays, empty (its frame and no opcodes).
        (**rec->pic).picSize = SInt16(GetHandleSize(h));
    }
    // The port must let go of rec->procs before the erase below frees the recording, or its next
    // drawing would call through freed memory.
    SetPortProcs(port, rec->saved_procs);
    port->picSave = nullptr;
    DisposeRgn(rec->clip);
    recordings.erase(it);
}

void KillPicture(PicHandle pic)
{
    if (pic)
        DisposeHandle(reinterpret_cast<Handle>(pic));
}

// --- Stream forms ---

PicHandle pict_from_bytes(const UInt8 *bytes, size_t size)
{
    // Null for data shorter than the header or too long for a signed 32-bit size. The opcodes are
    // not examined here; only the header is understood.
    if (!bytes || size < size_t(kPictHeaderSize) || size > size_t(0x7FFFFFFF))
        return nullptr;
    Handle h = NewHandle(Size(size));
    if (!h)
        return nullptr;
    // Joins two stream bytes, high one first: 0x01 0x2C gives 300. Only the header becomes numbers
    // of the machine; the opcodes are copied as they are and stay in stream order.
    auto be16 = [bytes](size_t at) { return SInt16(UInt16((bytes[at] << 8) | bytes[at + 1])); };
    PicHandle pic = reinterpret_cast<PicHandle>(h);
    (**pic).picSize = be16(0);
    (**pic).picFrame = Rect{be16(2), be16(4), be16(6), be16(8)};
    std::memcpy(*h + kPictHeaderSize, bytes + kPictHeaderSize, size - size_t(kPictHeaderSize));
    return pic;
}

std::vector<UInt8> pict_to_bytes(PicHandle pic)
{
    std::vector<UInt8> out;
    // A null picture, or a handle too small for a header, gives an empty vector. The length comes
    // from the handle because picSize cannot tell it for large pictures.
    Size size = pic ? GetHandleSize(reinterpret_cast<Handle>(pic)) : 0;
    if (size < kPictHeaderSize)
        return out;
    put16(out, UInt16((**pic).picSize));
    put_rect(out, (**pic).picFrame);
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*pic);
    out.insert(out.end(), p + kPictHeaderSize, p + size);
    return out;
}

bool picture_header_from_stream(Handle h)
{
    if (!h || GetHandleSize(h) < kPictHeaderSize)
        return false;
    const UInt8 *b = reinterpret_cast<const UInt8 *>(*h);
    auto be16 = [b](int at) { return SInt16(UInt16((b[at] << 8) | b[at + 1])); };
    // All five numbers are read before the first is stored, because the header is turned in place
    // and storing would overwrite bytes still to be read. It must be done once for a handle: on a
    // little-endian machine a second call would swap the numbers back.
    Picture header = {be16(0), {be16(2), be16(4), be16(6), be16(8)}};
    PicHandle pic = reinterpret_cast<PicHandle>(h);
    (**pic).picSize = header.picSize;
    (**pic).picFrame = header.picFrame;
    return true;
}

bool picture_header_to_stream(Handle h)
{
    if (!h || GetHandleSize(h) < kPictHeaderSize)
        return false;
    PicHandle pic = reinterpret_cast<PicHandle>(h);
    // Built aside first, for the same reason as in the opposite direction. Afterwards the handle
    // is stream data and must pass through picture_header_from_stream before it is used as a
    // picture again.
    std::vector<UInt8> b;
    put16(b, UInt16((**pic).picSize));
    put_rect(b, (**pic).picFrame);
    std::memcpy(*h, b.data(), b.size());
    return true;
}

PicHandle GetPicture(SInt16 picID)
{
    // The caller owns the picture returned, since it no longer belongs to the resource file, and
    // releases it with KillPicture. Null means that the resource was not found or is shorter than
    // a header.
    Handle h = GetResource(FOUR_CC('P', 'I', 'C', 'T'), picID);
    if (!h)
        return nullptr;
    // Detached, the header can be turned once and for all: a later fetch reads the file again.
    DetachResource(h);
    if (!picture_header_from_stream(h)) {
        DisposeHandle(h);
        return nullptr;
    }
    return reinterpret_cast<PicHandle>(h);
}

// --- PNG export ---

namespace {

// The picture drawn at its own size, cut to max_width x max_height, into a new world.
OSErr render_picture(PicHandle pic, int max_width, int max_height, GWorldPtr *world)
{
    if (!pic || check_picture(pic) != pict_ok)
        return paramErr;
    Rect frame = (**pic).picFrame;
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    if (w <= 0 || h <= 0)
        return paramErr;
    // Drawn at full size into a smaller world, so the limits cut and do not scale: with limits of
    // 200 x 100, a picture of 600 x 400 shows its top-left 200 x 100 pixels.
    Rect drawn = {0, 0, SInt16(h), SInt16(w)};
    Rect kept = {0, 0, SInt16(std::min(h, max_height)), SInt16(std::min(w, max_width))};
    OSErr err = NewGWorld(world, 32, &kept, nullptr, nullptr, 0);
    if (err != noErr)
        return err;
    CGrafPtr saved_port;
    GDHandle saved_device;
    // Drawing goes to the current port, so the caller's is put back afterwards. On success the new
    // world belongs to the caller, who disposes of it.
    GetGWorld(&saved_port, &saved_device);
    SetGWorld(*world, nullptr);
    DrawPicture(pic, &drawn);
    SetGWorld(saved_port, saved_device);
    return noErr;
}

} // namespace

OSErr write_picture_png(PicHandle pic, const std::string &path)
{
    GWorldPtr world = nullptr;
    // The largest size a 16-bit rectangle can hold, so the limits themselves cut nothing here.
    OSErr err = render_picture(pic, 32767, 32767, &world);
    if (err != noErr)
        return err;
    err = write_port_png(world, path);
    DisposeGWorld(world);
    return err;
}

OSErr picture_png_bytes(PicHandle pic, int max_width, int max_height, std::vector<UInt8> *out)
{
    // Cleared first, so that a picture that cannot be rendered leaves no bytes of an earlier call
    // behind.
    out->clear();
    GWorldPtr world = nullptr;
    OSErr err = render_picture(pic, max_width, max_height, &world);
    if (err != noErr)
        return err;
    err = encode_png(&world->portBits, &world->portRect, out);
    DisposeGWorld(world);
    return err;
}

// --- Pictures of PNG images ---

namespace {

enum { kPngBandRows = 64 }; // rows of the image copied into the picture at a time

// Records the decoded rows into a picture through CopyBits, a band of rows at a time, so that
// the image is never held whole beside its picture.
struct Png_Recording {
    // Whatever was made by the time of a failure is released by picture_from_rows, which is why
    // the handles start out null and begin_png_recording can simply answer false.
    GWorldPtr port = nullptr; // the recording port
    GWorldPtr band = nullptr;
    PicHandle pic = nullptr;
    int width = 0, height = 0;
    int band_top = 0, band_rows = 0;
    CGrafPtr saved_port = nullptr;
    GDHandle saved_device = nullptr;
};

// Sends the gathered rows through CopyBits, which reaches record_bits because the recording port
// is current. Each band becomes an image opcode of its own: 150 rows give bands of 64, 64 and 22,
// at tops 0, 64 and 128.
void record_png_band(Png_Recording *r)
{
    if (r->band_rows == 0)
        return;
    Rect src = {0, 0, SInt16(r->band_rows), SInt16(r->width)};
    Rect dst = {SInt16(r->band_top), 0, SInt16(r->band_top + r->band_rows), SInt16(r->width)};
    CopyBits(&r->band->portBits, &r->port->portBits, &src, &dst, srcCopy, nullptr);
    r->band_top += r->band_rows;
    r->band_rows = 0;
}

bool begin_png_recording(void *context, int width, int height)
{
    auto *r = static_cast<Png_Recording *>(context);
    r->width = width;
    r->height = height;
    // One pixel is enough, because the recording procedures take the place of drawing in this
    // port.
    Rect one = {0, 0, 1, 1};
    Rect band = {0, 0, SInt16(std::min(height, int(kPngBandRows))), SInt16(width)};
    if (NewGWorld(&r->port, 32, &one, nullptr, nullptr, 0) != noErr ||
        NewGWorld(&r->band, 32, &band, nullptr, nullptr, 0) != noErr)
        return false;
    // OpenPicture and the recording procedures work on the current port, so this one stays current
    // until picture_from_rows has closed the picture.
    SetGWorld(r->port, nullptr);
    Rect frame = {0, 0, SInt16(height), SInt16(width)};
    r->pic = OpenPicture(&frame);
    return r->pic != nullptr;
}

bool record_png_row(void *context, int y, const UInt32 *pixels)
{
    auto *r = static_cast<Png_Recording *>(context);
    // The row's place in the band comes from band_rows and not from y, so rows must arrive from
    // the top down without gaps. y serves to notice the last row, whose band may be only partly
    // full.
    std::memcpy(pixmap_row(*r->band->portPixMap, r->band_rows), pixels, size_t(r->width) * 4);
    if (++r->band_rows == kPngBandRows || y + 1 == r->height)
        record_png_band(r);
    return true;
}

} // namespace

namespace {

using Row_Decoder = OSErr (*)(const UInt8 *data, size_t size, int max_width, int max_height, const Png_Row_Sink &sink);

// Runs a decoder with the recording sink and answers the finished picture, which the caller owns,
// or null with the reason in err. err must not be null, as it is written and read throughout.
PicHandle picture_from_rows(Row_Decoder decode, const UInt8 *data, size_t size, int max_width, int max_height,
                            OSErr *err)
{
    Png_Recording r;
    GetGWorld(&r.saved_port, &r.saved_device);
    // The width limit of 4095 keeps the row bytes that record_bits writes at 4095 * 4 = 16380,
    // below 0x4000, so the top two bits of that word stay free for flags. 32767 is the last row a
    // 16-bit rectangle can reach.
    Png_Row_Sink sink = {begin_png_recording, record_png_row, &r};
    *err = decode(data, size, std::min(max_width, 4095), std::min(max_height, 32767), sink);
    if (r.pic) {
        // Closed even when decoding failed, while the recording port is still current and exists,
        // so that the recording is taken off the list. An image whose copied rows fall short of
        // its height then counts as damaged.
        ClosePicture();
        if (*err == noErr && r.band_top != r.height)
            *err = paramErr;
        // A recording cut short by memory keeps only its frame.
        if (*err == noErr && GetHandleSize(reinterpret_cast<Handle>(r.pic)) <= kPictHeaderSize)
            *err = memFullErr;
    }
    // The caller's port comes back before the two worlds are disposed of, so that the current port
    // is never one that is gone.
    SetGWorld(r.saved_port, r.saved_device);
    if (r.port)
        DisposeGWorld(r.port);
    if (r.band)
        DisposeGWorld(r.band);
    if (*err != noErr) {
        KillPicture(r.pic);
        return nullptr;
    }
    return r.pic;
}

} // namespace

PicHandle picture_from_png(const UInt8 *data, size_t size, int max_width, int max_height, OSErr *err)
{
    return picture_from_rows(decode_png, data, size, max_width, max_height, err);
}

PicHandle picture_from_jpeg(const UInt8 *data, size_t size, int max_width, int max_height, OSErr *err)
{
    return picture_from_rows(decode_jpeg, data, size, max_width, max_height, err);
}
