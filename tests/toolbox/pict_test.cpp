// Pictures: recording a scene and replaying it gives the same pixels as drawing it directly;
// the PICT bytes have the version 2 form; scaling, stream forms, version 1 pictures and the
// reader's refusal of malformed data.
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An offscreen 32-bit world that is the current port for as long as the object lives. The tests
// that compare pixels open one per block, so the closing brace ends the drawing into it.
struct Test_World {
    GWorldPtr world = nullptr;
    CGrafPtr saved_port = nullptr;
    GDHandle saved_device = nullptr;
    // Width comes first here, while a Rect is top, left, bottom, right: Test_World w(300, 200)
    // makes the rectangle {0, 0, 200, 300}.
    Test_World(SInt16 width, SInt16 height)
    {
        Rect r = {0, 0, height, width};
        // The current port has to be read before SetGWorld replaces it, or the destructor would
        // have nothing to go back to.
        GetGWorld(&saved_port, &saved_device);
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
    }
    ~Test_World()
    {
        // Restored before the world is disposed of, so that the current port never points at a
        // world that is gone.
        SetGWorld(saved_port, saved_device);
        DisposeGWorld(world);
    }
    // Horizontal comes first, as in MoveTo. The mask drops the top byte, so a pixel stored as
    // 0xFF102040 compares as 0x102040.
    UInt32 pixel(int h, int v) const { return pixmap_row(*world->portPixMap, v)[h] & 0xFFFFFF; }
    std::vector<UInt32> pixels() const
    {
        // Rows from the top, each from left to right, so in a world 300 wide the pixel (h, v) has
        // index v * 300 + h. The replay test turns an index back into a point that way.
        std::vector<UInt32> out;
        Rect r = world->portRect;
        for (int v = 0; v < r.bottom - r.top; ++v)
            for (int h = 0; h < r.right - r.left; ++h)
                out.push_back(pixel(h, v));
        return out;
    }
};

// Top, left, bottom, right: 200 high and 300 wide, the size of the worlds the scene is drawn in,
// so a replay into this rectangle is not scaled.
const Rect kFrame = {0, 0, 200, 300};

// A scene that uses every bottleneck and most state changes.
void draw_scene()
{
    // The scene goes to whatever port is current, and into the open picture if there is one. It
    // takes no input, so two runs from a fresh world can be compared. The function returns void
    // because ASSERT_TRUE below needs that; if the assertion fails, only this function is left and
    // its caller goes on.
    Rect r = {10, 10, 50, 80};
    FrameRect(&r);
    // The same rectangle is moved and shrunk from call to call: {10, 10, 50, 80} becomes {10, 90,
    // 50, 160}, then {20, 100, 40, 150} after the inset.
    OffsetRect(&r, 80, 0);
    PaintRect(&r);
    InsetRect(&r, 10, 10);
    InvertRect(&r);
    EraseRect(&r);
    PenSize(3, 2);
    Rect o = {10, 180, 50, 250};
    FrameOval(&o);
    PenNormal();
    RGBColor green = {0, 0x8000, 0x2000};
    RGBForeColor(&green);
    FillOval(&o, &kPatGray);
    Rect rr = {60, 10, 100, 80};
    PaintRoundRect(&rr, 16, 12);
    RGBColor black = {0, 0, 0};
    RGBForeColor(&black);
    FrameRoundRect(&rr, 16, 12);
    Rect a = {60, 90, 110, 150};
    // Angles are in degrees clockwise from the top, so this arc runs from 45 to 165. The negative
    // extent of the next one runs anticlockwise, from 200 back to 110.
    PaintArc(&a, 45, 120);
    FrameArc(&a, 200, -90);
    PenPat(&kPatDkGray);
    PenMode(patXor);
    MoveTo(160, 60);
    LineTo(290, 110);
    // A relative line from the pen's place: (290, 110) moves to (270, 115), where the next LineTo
    // starts.
    Line(-20, 5);
    LineTo(10, 190);
    PenNormal();

    // Until ClosePoly the lines are collected as the polygon's points and not drawn. The last
    // LineTo returns to the first point, and the polygon must stay alive until PaintPoly has used
    // it.
    PolyHandle poly = OpenPoly();
    MoveTo(200, 120);
    LineTo(250, 140);
    LineTo(220, 180);
    LineTo(200, 120);
    ClosePoly();
    PaintPoly(poly);
    KillPoly(poly);

    RgnHandle rgn = NewRgn();
    RgnHandle hole = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike a Rect: this region is 35 wide and 40
    // high, with the hole 10 pixels inside its left and top edges.
    SetRectRgn(rgn, 160, 120, 195, 160);
    SetRectRgn(hole, 170, 130, 180, 140);
    // The region is both a source and the result, so the hole is cut out of it in place.
    DiffRgn(rgn, hole, rgn);
    RGBColor blue = {0x1000, 0x2000, 0xE000};
    RGBForeColor(&blue);
    PaintRgn(rgn);
    RGBForeColor(&black);
    FrameRgn(rgn);

    // Text in three fonts, with a clip that cuts the last one.
    TextFont(geneva);
    TextSize(12);
    MoveTo(10, 130);
    // A Pascal string: the first byte is the length, written in octal, so \11 is 9, the length of
    // "Inflow 12".
    DrawString((const unsigned char *)"\11Inflow 12");
    TextFont(times);
    TextFace(bold);
    // There is no MoveTo before this string: it starts where the pen stopped after the first one,
    // so its place depends on the width measured for that text.
    DrawString((const unsigned char *)"\4 and");
    TextFont(courier);
    TextFace(italic);
    TextSize(10);
    MoveTo(10, 145);
    DrawString((const unsigned char *)"\20courier, italic.");
    // The clip ends at h = 120, so the 18-point label, which starts at h = 10, is cut there.
    Rect clip = {150, 0, 200, 120};
    ClipRect(&clip);
    TextFace(normal);
    TextFont(geneva);
    TextSize(18);
    MoveTo(10, 170);
    DrawString((const unsigned char *)"\24Clipped long label!");
    // Opens the clip to the whole 16-bit range again. Under the old clip the upward text at h =
    // 290 and both images, at h = 140 and beyond, would vanish.
    Rect wide = {-32768, -32768, 32767, 32767};
    ClipRect(&wide);
    MoveTo(290, 195);
    draw_string_upward((const unsigned char *)"\6Upward");

    // A one-bit image and a colour image through CopyBits.
    static UInt8 bits[16 * 2];
    // Two bytes a row. The left byte is a four-pixel bar that moves right and starts again every
    // fourth row (0xF0, 0x78, 0x3C, 0x1E); the right one goes from 0x00 in row 0 to 0xFF in row
    // 15. A shifted or swapped row therefore shows.
    for (int i = 0; i < 16; ++i) {
        bits[2 * i] = UInt8(0xF0 >> (i % 4));
        bits[2 * i + 1] = UInt8(i * 17);
    }
    BitMap bm = {reinterpret_cast<Ptr>(bits), 2, {0, 0, 16, 16}};
    Rect src = {0, 0, 16, 16}, dst = {175, 140, 191, 156};
    CopyBits(&bm, &current_port()->portBits, &src, &dst, srcCopy, nullptr);
    // Red grows along a row and green down the rows, to at most 19 * 12 = 228 and 11 * 20 = 220,
    // so neither spills into the next component.
    PixMapHandle pm = NewPixMap();
    Rect pb = {0, 0, 12, 20};
    ASSERT_TRUE(pixmap_alloc(pm, &pb));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            pixmap_row(*pm, y)[x] = 0xFF000000u | UInt32(x * 12) << 16 | UInt32(y * 20) << 8 | 0x40;
    Rect psrc = {0, 0, 12, 20}, pdst = {175, 170, 187, 190};
    CopyBits(reinterpret_cast<const BitMap *>(*pm), &current_port()->portBits, &psrc, &pdst, srcCopy, nullptr);
    DisposePixMap(pm);
    // A comment of kind 100 with no data. It leaves no mark on the pixels but puts one more kind
    // of opcode into the recording.
    PicComment(100, 0, nullptr);
    DisposeRgn(rgn);
    DisposeRgn(hole);
}

// Needs a current port, so callers make a Test_World first. The picture outlives that world and
// belongs to the caller, who ends it with KillPicture.
PicHandle record_scene()
{
    PicHandle pic = OpenPicture(&kFrame);
    EXPECT_NE(pic, nullptr);
    draw_scene();
    ClosePicture();
    return pic;
}

// The stream form, with its header in big-endian order, which can differ from the bytes held in
// the handle.
std::vector<UInt8> bytes_of(PicHandle pic) { return pict_to_bytes(pic); }

TEST(PictRecording, ReplayEqualsDirectDrawingPixelForPixel)
{
    ASSERT_TRUE(fonts_available());
    // The scene is drawn three times in fresh worlds: directly, while recording, and by replay.
    // The first and last must agree, and the second must leave its world white.
    std::vector<UInt32> direct, replayed;
    {
        Test_World w(300, 200);
        draw_scene();
        direct = w.pixels();
    }
    PicHandle pic;
    {
        Test_World w(300, 200);
        pic = record_scene();
        EXPECT_EQ(w.pixels(), std::vector<UInt32>(300 * 200, 0xFFFFFF)) << "recording draws nothing";
        EXPECT_EQ(current_port()->picSave, nullptr);
        EXPECT_EQ(current_port()->grafProcs, nullptr) << "the standard procedures are back";
    }
    {
        Test_World w(300, 200);
        DrawPicture(pic, &kFrame);
        EXPECT_EQ(last_picture_error(), pict_ok);
        replayed = w.pixels();
    }
    // The loop below indexes both vectors by the length of the first, so unequal lengths have to
    // stop the test here.
    ASSERT_EQ(direct.size(), replayed.size());
    int differing = 0, first = -1;
    for (size_t i = 0; i < direct.size(); ++i)
        if (direct[i] != replayed[i]) {
            if (first < 0)
                first = int(i);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << "first difference at (" << first % 300 << ", " << first / 300 << ")";
    KillPicture(pic);
}

TEST(PictRecording, BytesAreVersion2WithHeaderAndEnd)
{
    Test_World w(300, 200);
    PicHandle pic = record_scene();
    Size size = GetHandleSize(reinterpret_cast<Handle>(pic));
    // The field has 16 bits and holds the low part of the true size: 70000 bytes would be stored
    // as 4464. The handle's size is the one to rely on.
    EXPECT_EQ((**pic).picSize, SInt16(size & 0xFFFF));
    EXPECT_TRUE(EqualRect(&(**pic).picFrame, &kFrame));
    std::vector<UInt8> b = bytes_of(pic);
    ASSERT_EQ(b.size(), size_t(size));
    // Big-endian words: 1, 44 is 1 * 256 + 44 = 300. After the size and frame come the version
    // opcode, the header opcode with its version word 0xFFFE, the resolutions (0x00480000 is 72.0
    // in 16.16 fixed point) and the frame once more, 40 bytes in all.
    const UInt8 head[] = {UInt8(size >> 8), UInt8(size), 0, 0, 0, 0, 0, 200, 1, 44, // size, frame
                          0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE, 0, 0,      // version, header
                          0x00, 0x48, 0, 0, 0x00, 0x48, 0, 0, 0, 0, 0, 0, 0, 200, 1, 44, 0, 0, 0, 0};
    // Guards the next line, which reads that many bytes from the start of the vector.
    ASSERT_GT(b.size(), sizeof head);
    EXPECT_EQ(std::vector<UInt8>(b.begin(), b.begin() + sizeof head), std::vector<UInt8>(head, head + sizeof head));
    // The last two bytes are the end opcode, 0x00FF.
    EXPECT_EQ(b[b.size() - 2], 0x00);
    EXPECT_EQ(b[b.size() - 1], 0xFF);
    EXPECT_EQ(check_pict_bytes(b.data(), b.size()), pict_ok);

    // The stream form and back give the same picture.
    PicHandle again = pict_from_bytes(b.data(), b.size());
    ASSERT_NE(again, nullptr);
    // The sizes must match before memcmp reads that many bytes from both handles.
    ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(again)), size);
    EXPECT_EQ(std::memcmp(*again, *pic, size_t(size)), 0);

    // In place, as a file's or a resource's bytes are turned for use and back for writing.
    ASSERT_TRUE(picture_header_to_stream(reinterpret_cast<Handle>(again)));
    EXPECT_EQ(std::memcmp(*again, b.data(), b.size()), 0);
    ASSERT_TRUE(picture_header_from_stream(reinterpret_cast<Handle>(again)));
    EXPECT_EQ(std::memcmp(*again, *pic, size_t(size)), 0);
    KillPicture(again);
    KillPicture(pic);
}

// A picture drawn while another is recorded is kept in it: replaying the outer one gives the
// same pixels as replaying the inner one.
TEST(PictRecording, PictureOfAPictureReplaysTheSame)
{
    std::vector<UInt32> inner_pixels, outer_pixels;
    PicHandle inner, outer;
    {
        Test_World w(300, 200);
        inner = record_scene();
        // The inner picture is already closed here, since a second OpenPicture is refused while
        // one is open.
        outer = OpenPicture(&kFrame);
        ASSERT_NE(outer, nullptr);
        DrawPicture(inner, &kFrame);
        ClosePicture();
    }
    {
        Test_World w(300, 200);
        DrawPicture(inner, &kFrame);
        inner_pixels = w.pixels();
    }
    {
        Test_World w(300, 200);
        DrawPicture(outer, &kFrame);
        EXPECT_EQ(last_picture_error(), pict_ok);
        outer_pixels = w.pixels();
    }
    EXPECT_TRUE(inner_pixels == outer_pixels);
    KillPicture(inner);
    KillPicture(outer);
}

TEST(PictResources, MissingPictureIsNull)
{
    EXPECT_EQ(GetPicture(32000), nullptr);
}

TEST(PictRecording, NestedOpenIsRefusedAndEmptyPictureIsValid)
{
    Test_World w(50, 50);
    Rect f = {0, 0, 50, 50};
    PicHandle pic = OpenPicture(&f);
    ASSERT_NE(pic, nullptr);
    // The refused call must leave the first recording open, because the ClosePicture below still
    // has to finish it.
    EXPECT_EQ(OpenPicture(&f), nullptr);
    ClosePicture();
    EXPECT_EQ(check_picture(pic), pict_ok);
    DrawPicture(pic, &f);
    EXPECT_EQ(w.pixels(), std::vector<UInt32>(50 * 50, 0xFFFFFF));
    KillPicture(pic);
}

TEST(PictReplay, ScalesIntoTheDestinationAndRestoresThePort)
{
    Test_World w(100, 100);
    Rect f = {0, 0, 50, 50};
    PicHandle pic = OpenPicture(&f);
    // The 50 by 50 frame is replayed into 100 by 100, so all coordinates double: {10, 10, 20, 30}
    // becomes {20, 20, 40, 60}. The pixels checked below lie just inside and just outside those
    // edges.
    Rect r = {10, 10, 20, 30};
    PaintRect(&r);
    TextSize(30);
    PenSize(4, 4);
    ClosePicture();
    // Set after recording and unlike the picture's own 4 by 4 pen, so that a pen left behind by
    // the replay would show in the checks at the end.
    PenSize(2, 2);
    TextFont(times);
    RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect dst = {0, 0, 100, 100};
    DrawPicture(pic, &dst);
    EXPECT_EQ(w.pixel(20, 20), 0u) << "the picture starts black, not in the port's red";
    EXPECT_EQ(w.pixel(59, 39), 0u);
    EXPECT_EQ(w.pixel(60, 39), 0xFFFFFFu);
    EXPECT_EQ(w.pixel(59, 40), 0xFFFFFFu);
    EXPECT_EQ(w.pixel(19, 20), 0xFFFFFFu);
    GrafPtr port = current_port();
    EXPECT_EQ(port->pnSize.h, 2);
    EXPECT_EQ(port->txFont, times);
    EXPECT_EQ(port->rgbFgColor.red, 0xFFFF);
    KillPicture(pic);
}

// Pictures built by hand, as another program writes them.
struct Pict_Builder {
    // The picture in stream form, growing as the calls append to it. Nothing is checked here,
    // which lets the same calls build malformed data.
    std::vector<UInt8> b;
    explicit Pict_Builder(int version = 2, Rect frame = {0, 0, 40, 40})
    {
        // The size word stays 0. The well-formed pictures built this way are expected to be
        // accepted, so a reader may not refuse a picture over that word.
        w16(0);
        w16(UInt16(frame.top)), w16(UInt16(frame.left)), w16(UInt16(frame.bottom)), w16(UInt16(frame.right));
        if (version == 1) {
            w8(0x11), w8(0x01);
        } else {
            w16(0x0011), w16(0x02FF), w16(0x0C00);
            for (int i = 0; i < 12; ++i)
                w16(i == 0 ? 0xFFFF : 0); // version -1 header: no resolution given
        }
    }
    void w8(unsigned v) { b.push_back(UInt8(v)); }
    // High byte first. Only the low 16 bits count, so a negative coordinate comes out in two's
    // complement: -30000 is written as 0x8A, 0xD0.
    void w16(unsigned v) { w8(v >> 8), w8(v); }
    void w32(UInt32 v) { w16(v >> 16), w16(v & 0xFFFF); }
    void rect(int t, int l, int bo, int r) { w16(unsigned(t)), w16(unsigned(l)), w16(unsigned(bo)), w16(unsigned(r)); }
    // Version 2 opcodes start at even offsets, so this goes after data that may have an odd
    // length. It adds nothing when the length is already even.
    void align() { if (b.size() & 1) w8(0); }
    // Appends the two-byte end opcode and does not align first. Each call adds another one, so
    // call it once. Version 1 ends in a single 0xFF byte, which its test writes itself.
    std::vector<UInt8> done() { w16(0x00FF); return b; }
};

PicHandle pic_of(const std::vector<UInt8> &bytes) { return pict_from_bytes(bytes.data(), bytes.size()); }

TEST(PictReader, DrawsVersion1AndForeignVersion2Opcodes)
{
    {
        Pict_Builder p(1);
        // Version 1 opcodes are one byte long and need no alignment.
        p.w8(0x31), p.rect(5, 5, 10, 10); // paintRect
        // Points are stored with the vertical part first, so 20, 0 is h = 0, v = 20; the two bytes
        // after it are the steps across and down.
        p.w8(0x22), p.w16(20), p.w16(0), p.w8(10), p.w8(0); // short line (0,20) to (10,20)
        p.w8(0xFF);
        PicHandle pic = pic_of(p.b);
        Test_World w(40, 40);
        Rect f = {0, 0, 40, 40};
        DrawPicture(pic, &f);
        EXPECT_EQ(last_picture_error(), pict_ok);
        EXPECT_EQ(w.pixel(5, 5), 0u);
        EXPECT_EQ(w.pixel(9, 9), 0u);
        // The bottom and right edges are not part of a rectangle, so (9, 9) is its last black
        // pixel and (10, 10) stays white.
        EXPECT_EQ(w.pixel(10, 10), 0xFFFFFFu);
        EXPECT_EQ(w.pixel(5, 20), 0u);
        KillPicture(pic);
    }
    {
        // A region with a hole, PackBits one-bit image of 16 rows, and an indexed pixel map.
        Pict_Builder p;
        p.w16(0x0081); // paintRgn
        // The size counts itself and the bounds (10 bytes), 16 words of lines and the closing
        // word: 44 bytes.
        p.w16(10 + 2 * 16 + 2), p.rect(0, 0, 10, 10);
        // Each line is a row, the points where inside and outside swap, and 0x7FFF. A line changes
        // the state left by the one above: row 4 swaps 4 to 6 off, row 6 swaps it on again and row
        // 10 ends the region. The hole is therefore rows and columns 4 and 5.
        p.w16(0), p.w16(0), p.w16(10), p.w16(0x7FFF);
        p.w16(4), p.w16(4), p.w16(6), p.w16(0x7FFF);
        p.w16(6), p.w16(4), p.w16(6), p.w16(0x7FFF);
        p.w16(10), p.w16(0), p.w16(10), p.w16(0x7FFF);
        p.w16(0x7FFF);
        p.w16(0x0098);                 // PackBitsRect, one bit
        p.w16(8), p.rect(0, 0, 2, 64); // rowBytes 8: packed rows
        p.rect(0, 0, 2, 64), p.rect(20, 0, 22, 64), p.w16(srcCopy);
        // Each row is a length byte, 2, then a PackBits run: 0xF9 is -7, which repeats the next
        // byte 1 + 7 = 8 times and fills the 64 pixels.
        for (int row = 0; row < 2; ++row)
            p.w8(2), p.w8(0xF9), p.w8(0xFF); // 8 bytes of 0xFF
        p.align();
        p.w16(0x0090);                       // BitsRect, 2 bits per pixel, 4 colours
        // The high bit of the row bytes marks a pixel map instead of a bitmap. With fewer than 8
        // bytes a row the rows are not packed, so the pixels below are plain bytes.
        p.w16(0x8000 | 2), p.rect(0, 0, 1, 4);
        p.w16(0), p.w16(0), p.w32(0), p.w32(0x00480000), p.w32(0x00480000);
        p.w16(0), p.w16(2), p.w16(1), p.w16(2), p.w32(0), p.w32(0), p.w32(0);
        // The count is stored as one less than the number of entries: 3 stands for 4.
        p.w32(0), p.w16(0), p.w16(3); // colour table, 4 entries
        const UInt16 cols[4][3] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
        for (int i = 0; i < 4; ++i)
            p.w16(unsigned(i)), p.w16(cols[i][0]), p.w16(cols[i][1]), p.w16(cols[i][2]);
        p.rect(0, 0, 1, 4), p.rect(30, 0, 31, 4), p.w16(srcCopy);
        // 0x1B is 00 01 10 11 in binary: white, red, green and blue by the table above.
        p.w8(0x1B), p.w8(0); // pixels 0 1 2 3, row padded to 2 bytes
        // The block length covers the font number (2 bytes), the name's length byte and its 5
        // letters.
        p.w16(0x002C), p.w16(3 + 5), p.w16(300), p.w8(5); // font name: 300 is "Times"
        for (char c : std::string("Times"))
            p.w8(UInt8(c));
        p.w16(0x0003), p.w16(300);
        p.w16(0x0028), p.w16(38), p.w16(44), p.w8(1), p.w8(0x57);
        p.align();
        // Three data bytes leave the offset odd, so the align that follows really adds a byte
        // here.
        p.w16(0x00A1), p.w16(500), p.w16(3), p.w8(1), p.w8(2), p.w8(3); // long comment
        p.align();
        p.w16(0x8201), p.w32(2), p.w16(0);                           // a QuickTime block, skipped
        PicHandle pic = pic_of(p.done());
        ASSERT_EQ(check_picture(pic), pict_ok);
        Test_World w(64, 40);
        // Read before the replay, which selects font 300 inside the picture.
        SInt16 font_before = current_port()->txFont;
        Rect f = {0, 0, 40, 40};
        DrawPicture(pic, &f);
        EXPECT_EQ(last_picture_error(), pict_ok);
        EXPECT_EQ(w.pixel(2, 2), 0u);
        EXPECT_EQ(w.pixel(5, 5), 0xFFFFFFu) << "the hole";
        EXPECT_EQ(w.pixel(20, 21), 0u) << "the one-bit image";
        EXPECT_EQ(w.pixel(1, 30), 0xFF0000u);
        EXPECT_EQ(w.pixel(2, 30), 0x00FF00u);
        EXPECT_EQ(w.pixel(3, 30), 0x0000FFu);
        EXPECT_EQ(current_port()->txFont, font_before) << "the port's font is restored";
        KillPicture(pic);
    }
}

// Malformed data: each case is refused, with what the reader found, and draws nothing.
TEST(PictReader, RefusesMalformedData)
{
    // Puts the bytes from fill between a valid header and an end opcode, so that the case's own
    // data is what the reader trips over.
    auto with = [](auto fill) {
        Pict_Builder p;
        fill(p);
        return p.done();
    };
    struct Case {
        const char *what;
        std::vector<UInt8> bytes;
        Pict_Error expected;
    } cases[] = {
        {"shorter than the header", {0, 10, 0, 0}, pict_truncated},
        {"no version", std::vector<UInt8>(12, 0), pict_bad_version},
        {"garbage version", {0, 0, 0, 0, 0, 0, 0, 9, 0, 9, 0x12, 0x34, 0x56, 0x78}, pict_bad_version},
        {"no end opcode", Pict_Builder().b, pict_no_end},
        {"rectangle cut short", with([](Pict_Builder &p) { p.w16(0x0031), p.w16(1); }), pict_truncated},
        {"region size below 10", with([](Pict_Builder &p) { p.w16(0x0081), p.w16(8), p.rect(0, 0, 1, 1); }), pict_bad_data},
        {"region size odd", with([](Pict_Builder &p) { p.w16(0x0081), p.w16(13), p.rect(0, 0, 1, 1), p.w8(0); }), pict_bad_data},
        {"region larger than the data", with([](Pict_Builder &p) { p.w16(0x0001), p.w16(3000), p.rect(0, 0, 1, 1); }), pict_truncated},
        {"region line unterminated", with([](Pict_Builder &p) { p.w16(0x0081), p.w16(16), p.rect(0, 0, 9, 9), p.w16(0), p.w16(1), p.w16(2); }), pict_bad_data},
        {"region odd inversion points", with([](Pict_Builder &p) { p.w16(0x0081), p.w16(18), p.rect(0, 0, 9, 9), p.w16(0), p.w16(1), p.w16(0x7FFF), p.w16(0x7FFF); }), pict_bad_data},
        {"polygon size below 10", with([](Pict_Builder &p) { p.w16(0x0071), p.w16(4), p.w16(0); }), pict_bad_data},
        {"text runs past the end", with([](Pict_Builder &p) { p.w16(0x0028), p.w16(1), p.w16(1), p.w8(200), p.w8('x'); }), pict_truncated},
        {"long comment past the end", with([](Pict_Builder &p) { p.w16(0x00A1), p.w16(1), p.w16(60000); }), pict_truncated},
        {"skipped block past the end", with([](Pict_Builder &p) { p.w16(0x8201), p.w32(0xFFFFFFF0); }), pict_truncated},
        {"image of no pixels", with([](Pict_Builder &p) { p.w16(0x0090), p.w16(2), p.rect(0, 0, 0, 16), p.rect(0, 0, 0, 16), p.rect(0, 0, 0, 16), p.w16(0); }), pict_bad_data},
        {"image too large", with([](Pict_Builder &p) { p.w16(0x0090), p.w16(0x3FFE), p.rect(-30000, -30000, 30000, 30000), p.rect(0, 0, 1, 1), p.rect(0, 0, 1, 1), p.w16(0); }), pict_too_large},
        {"image rows longer than the data", with([](Pict_Builder &p) { p.w16(0x0090), p.w16(2), p.rect(0, 0, 100, 16), p.rect(0, 0, 100, 16), p.rect(0, 0, 100, 16), p.w16(0); }), pict_truncated},
        {"row bytes too few for the width", with([](Pict_Builder &p) { p.w16(0x0090), p.w16(2), p.rect(0, 0, 1, 17), p.rect(0, 0, 1, 17), p.rect(0, 0, 1, 17), p.w16(0), p.w16(0); }), pict_bad_data},
        {"packed row overruns", with([](Pict_Builder &p) { p.w16(0x0098), p.w16(8), p.rect(0, 0, 1, 64), p.rect(0, 0, 1, 64), p.rect(0, 0, 1, 64), p.w16(0), p.w8(2), p.w8(0x80 + 0x70), p.w8(0); }), pict_bad_data},
        {"packed row too short", with([](Pict_Builder &p) { p.w16(0x0098), p.w16(8), p.rect(0, 0, 1, 64), p.rect(0, 0, 1, 64), p.rect(0, 0, 1, 64), p.w16(0), p.w8(2), p.w8(0xFE), p.w8(0); }), pict_bad_data},
        {"pixel size 3", with([](Pict_Builder &p) {
             p.w16(0x0090), p.w16(0x8000 | 8), p.rect(0, 0, 1, 4), p.w16(0), p.w16(0), p.w32(0), p.w32(0), p.w32(0);
             p.w16(0), p.w16(3), p.w16(1), p.w16(3), p.w32(0), p.w32(0), p.w32(0), p.w32(0), p.w16(0), p.w16(0);
             p.w16(0), p.w16(0), p.w16(0), p.w16(0), p.rect(0, 0, 1, 4), p.rect(0, 0, 1, 4), p.w16(0);
             for (int i = 0; i < 8; ++i) p.w8(0); }), pict_bad_data},
        {"colour table of 300 entries", with([](Pict_Builder &p) {
             p.w16(0x0090), p.w16(0x8000 | 8), p.rect(0, 0, 1, 4), p.w16(0), p.w16(0), p.w32(0), p.w32(0), p.w32(0);
             // 299 stands for 300 entries. None follow, and the expected error is bad data rather
             // than truncated, so the count has to be refused before the entries are read.
             p.w16(0), p.w16(8), p.w16(1), p.w16(8), p.w32(0), p.w32(0), p.w32(0), p.w32(0), p.w16(0), p.w16(299); }), pict_bad_data},
        {"direct bits in one plane", with([](Pict_Builder &p) {
             p.w16(0x009A), p.w32(0xFF), p.w16(0x8000 | 8), p.rect(0, 0, 1, 2), p.w16(0), p.w16(0), p.w32(0), p.w32(0), p.w32(0);
             // Direct pixels of 32 bits that claim one component of 8 bits.
             p.w16(16), p.w16(32), p.w16(1), p.w16(8), p.w32(0), p.w32(0), p.w32(0);
             p.rect(0, 0, 1, 2), p.rect(0, 0, 1, 2), p.w16(0), p.w8(1), p.w8(0), p.w8(0x55); }), pict_bad_data},
        {"direct bits without a pixel map", with([](Pict_Builder &p) { p.w16(0x009A), p.w32(0xFF), p.w16(8), p.rect(0, 0, 1, 1); }), pict_bad_data},
        {"font name longer than its block", with([](Pict_Builder &p) { p.w16(0x002C), p.w16(4), p.w16(1), p.w8(9), p.w8('A'); }), pict_bad_data},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(check_pict_bytes(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
        PicHandle pic = pict_from_bytes(c.bytes.data(), c.bytes.size());
        // Some bytes may not even become a handle; for those the check above is the whole test.
        if (!pic)
            continue;
        Test_World w(40, 40);
        Rect f = {0, 0, 40, 40};
        DrawPicture(pic, &f);
        // The replay must report the same error as the check on the bare bytes, and the white
        // world below shows that nothing was drawn before it was found.
        EXPECT_EQ(last_picture_error(), c.expected) << c.what;
        EXPECT_EQ(w.pixels(), std::vector<UInt32>(40 * 40, 0xFFFFFF)) << c.what << " drew something";
        KillPicture(pic);
    }
}

TEST(PictReader, EveryTruncationOfARecordedPictureIsRefused)
{
    Test_World w(300, 200);
    PicHandle pic = record_scene();
    std::vector<UInt8> b = bytes_of(pic);
    KillPicture(pic);
    // Runs from an empty input to one byte short; the full length is left out because it is valid.
    // The error depends on where the cut falls, so the test asks just for a refusal.
    for (size_t n = 0; n < b.size(); ++n) {
        Pict_Error e = check_pict_bytes(b.data(), n);
        EXPECT_NE(e, pict_ok) << "cut at " << n;
    }
}

TEST(PictGolden, SceneAsPng)
{
    ASSERT_TRUE(fonts_available());
    PicHandle pic;
    {
        Test_World w(300, 200);
        pic = record_scene();
    }
    std::string path = std::string(QUOREL_FIXTURES) + "/pict/scene.png";
    // With the variable set to exactly 1 the reference image is written anew and nothing is
    // compared. Any other value, or none, compares.
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_EQ(write_picture_png(pic, path), noErr);
    } else {
        std::string out = testing::TempDir() + "scene.actual.png";
        ASSERT_EQ(write_picture_png(pic, out), noErr);
        Png_Image want, got;
        ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path;
        ASSERT_EQ(read_png(out, &got), noErr);
        EXPECT_EQ(got.width, 300);
        EXPECT_EQ(got.height, 200);
        EXPECT_TRUE(got.pixels == want.pixels) << "the picture's PNG differs from " << path << "; it is in " << out;
        // The file stays in the temporary folder unless size and pixels all match, since the
        // failure message above points to it.
        if (got.width == 300 && got.height == 200 && got.pixels == want.pixels)
            std::remove(out.c_str()); // kept only to show a difference
    }
    KillPicture(pic);
}

} // namespace
