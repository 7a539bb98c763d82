// Rectangle and point utilities, colours and palettes, off-screen worlds and PNG files.
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/toolbox/quickdraw_support.h"

namespace {

// The expected values go in Rect's field order, top, left, bottom, right, so a call reads like a
// Rect initialiser.
bool rect_is(const Rect &r, int top, int left, int bottom, int right)
{
    return r.top == top && r.left == left && r.bottom == bottom && r.right == right;
}

} // namespace

TEST(QuickDrawRects, CombiningRectangles)
{
    // Rows come before columns: a covers rows 0-9 and columns 0-19, b rows 5-29 and columns 15-39,
    // so they share rows 5-9 and columns 15-19.
    Rect a{0, 0, 10, 20}, b{5, 15, 30, 40}, out;
    EXPECT_TRUE(SectRect(&a, &b, &out));
    EXPECT_TRUE(rect_is(out, 5, 15, 10, 20));
    Rect far{50, 50, 60, 60};
    EXPECT_FALSE(SectRect(&a, &far, &out));
    // out still held 5, 15, 10, 20 from the hit above, so zeros here mean that a miss overwrites
    // the result.
    EXPECT_TRUE(rect_is(out, 0, 0, 0, 0));
    Rect touching{10, 0, 20, 20}; // shares an edge, not a pixel
    EXPECT_FALSE(SectRect(&a, &touching, &out));
    UnionRect(&a, &b, &out);
    EXPECT_TRUE(rect_is(out, 0, 0, 30, 40));

    Rect r{10, 10, 20, 30};
    // The horizontal amount comes first, against Rect's order: 2 moves left to 12 and right to 28,
    // 3 moves top to 13 and bottom to 17.
    InsetRect(&r, 2, 3);
    EXPECT_TRUE(rect_is(r, 13, 12, 17, 28));
    InsetRect(&r, -2, -3);
    EXPECT_TRUE(rect_is(r, 10, 10, 20, 30));
    // Taking 10 from both sides makes left and right meet at 20, and the whole rectangle then
    // becomes zeros, not 11, 20, 19, 20.
    InsetRect(&r, 10, 1); // nothing left across
    EXPECT_TRUE(rect_is(r, 0, 0, 0, 0));
    EXPECT_TRUE(EmptyRect(&r));

    Rect p{0, 0, 10, 10};
    EXPECT_TRUE(PtInRect(Point{0, 0}, &p));
    EXPECT_TRUE(PtInRect(Point{9, 9}, &p));
    // Point gives v before h, so this is row 10, column 9; the bottom and right edges lie outside.
    EXPECT_FALSE(PtInRect(Point{10, 9}, &p));
    EXPECT_FALSE(PtInRect(Point{9, 10}, &p));
    Pt2Rect(Point{8, 30}, Point{2, 10}, &out);
    EXPECT_TRUE(rect_is(out, 2, 10, 8, 30));
    OffsetRect(&out, -10, 5);
    EXPECT_TRUE(rect_is(out, 7, 0, 13, 20));
}

TEST(QuickDrawRects, AnglesAreDegreesFromUpClockwiseAgainstTheRectangle)
{
    // On the wide rectangle a corner still counts as 45 degrees, though the true slope from its
    // centre, 50 across and 10 up, would give about 79.
    Rect square{0, 0, 20, 20}, wide{0, 0, 20, 100};
    struct {
        const Rect *r;
        Point pt;
        SInt16 angle;
    } cases[] = {
        {&square, {0, 10}, 0},    {&square, {10, 20}, 90},  {&square, {20, 10}, 180},
        {&square, {10, 0}, 270},  {&square, {0, 20}, 45},   {&square, {20, 0}, 225},
        {&wide, {0, 100}, 45},    {&wide, {20, 0}, 225},    {&wide, {10, 50}, 0},
        {&square, {-30, 10}, 0},  {&square, {0, 0}, 315},
    };
    for (auto &c : cases) {
        SInt16 a = -1;
        PtToAngle(c.r, c.pt, &a);
        EXPECT_EQ(a, c.angle) << "point " << c.pt.h << "," << c.pt.v;
    }
}

TEST(QuickDrawRects, MappingBetweenRectangles)
{
    Rect src{0, 0, 100, 100}, dst{50, 20, 250, 70};
    // dst is twice as tall and half as wide as src, so h is 20 + 10 / 2 = 25 and v is 50 + 50 * 2
    // = 150.
    Point p{50, 10};
    MapPt(&p, &src, &dst);
    EXPECT_EQ(p.h, 25);
    EXPECT_EQ(p.v, 150);
    Rect r{10, 20, 30, 40};
    MapRect(&r, &src, &dst);
    EXPECT_TRUE(rect_is(r, 70, 30, 110, 40));
    Point size{10, 1};
    ScalePt(&size, &src, &dst);
    EXPECT_EQ(size.v, 20);
    EXPECT_EQ(size.h, 1); // never below 1
    Point a{1, 2}, b{10, 20};
    AddPt(a, &b);
    EXPECT_TRUE(EqualPt(b, Point{11, 22}));
    SubPt(a, &b);
    EXPECT_TRUE(EqualPt(b, Point{10, 20}));
}

TEST(QuickDrawColours, HsvConversionsRoundTripAndKnownValues)
{
    struct {
        RGBColor rgb;
        HSVColor hsv;
    } known[] = {
        {{0xFFFF, 0, 0}, {0, 0xFFFF, 0xFFFF}},
        {{0, 0xFFFF, 0}, {21845, 0xFFFF, 0xFFFF}},
        {{0, 0, 0xFFFF}, {43690, 0xFFFF, 0xFFFF}},
        {{0x8000, 0x8000, 0x8000}, {0, 0, 0x8000}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0xFFFF, 0xFFFF, 0}, {10923, 0xFFFF, 0xFFFF}},
    };
    for (auto &k : known) {
        HSVColor hsv;
        RGB2HSV(&k.rgb, &hsv);
        // Hue spreads one turn over the 16-bit range, so yellow, a sixth of a turn, falls between
        // whole numbers; hence the margin of 1.
        EXPECT_NEAR(hsv.hue, k.hsv.hue, 1);
        EXPECT_EQ(hsv.saturation, k.hsv.saturation);
        EXPECT_EQ(hsv.value, k.hsv.value);
    }
    for (UInt32 i = 0; i < 200; ++i) {
        RGBColor c{UInt16(i * 331 % 65536), UInt16(i * 7919 % 65536), UInt16(i * 104729 % 65536)}, back;
        HSVColor hsv;
        RGB2HSV(&c, &hsv);
        HSV2RGB(&hsv, &back);
        EXPECT_NEAR(back.red, c.red, 3);
        EXPECT_NEAR(back.green, c.green, 3);
        EXPECT_NEAR(back.blue, c.blue, 3);
    }
}

TEST(QuickDrawColours, PaletteIndexesSetPortColours)
{
    Test_World w(4, 4);
    RGBColor entries[3] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}, {0x6000, 0x6000, 0x6000}};
    PaletteHandle pal = NewPalette(3, entries, pmTolerant, 0);
    ASSERT_NE(pal, nullptr);
    SetPalette(w.world, pal, false);
    EXPECT_EQ(GetPalette(w.world), pal);
    PmForeColor(2);
    RGBColor c;
    GetForeColor(&c);
    EXPECT_EQ(c.red, 0x6000);
    PmBackColor(9); // past the end: white
    GetBackColor(&c);
    EXPECT_EQ(c.blue, 0xFFFF);
    RGBColor red{0xFFFF, 0, 0};
    SetEntryColor(pal, 1, &red);
    GetEntryColor(pal, 1, &c);
    EXPECT_EQ(c.red, 0xFFFF);
    EXPECT_EQ(c.green, 0);
    // Changing a palette entry is separate from choosing it: the foreground was last set from
    // entry 2, so entry 1 must be selected before painting.
    PmForeColor(1);
    Rect r{0, 0, 2, 2};
    PaintRect(&r);
    EXPECT_EQ(w.pixel(0, 0), 0xFF0000u);
    // The port lets go of the palette before it is disposed, so that it is not left with a dead
    // handle.
    SetPalette(w.world, nullptr, false);
    DisposePalette(pal);
    // Ports without a palette use the default one: 0 white, 1 black.
    PmForeColor(0);
    GetForeColor(&c);
    EXPECT_EQ(c.green, 0xFFFF);
    PmForeColor(1);
    GetForeColor(&c);
    EXPECT_EQ(c.green, 0);
    ForeColor(blueColor);
    GetForeColor(&c);
    EXPECT_EQ(c.red, 0);
    EXPECT_GT(c.blue, 0x8000);
}

TEST(QuickDrawWorlds, NewGWorldMakesAWhitePortInItsBounds)
{
    GrafPtr before;
    GetPort(&before);
    GWorldPtr world = nullptr;
    // The origin is not zero: the top-left pixel is h 200, v 100 and the last one is h 229, v 109.
    Rect bounds{100, 200, 110, 230};
    ASSERT_EQ(NewGWorld(&world, 0, &bounds, nullptr, nullptr, noNewDevice), noErr);
    GrafPtr now;
    GetPort(&now);
    EXPECT_EQ(now, before); // creating a world leaves the current port alone
    EXPECT_TRUE(EqualRect(&world->portRect, &bounds));
    PixMapHandle pm = GetGWorldPixMap(world);
    ASSERT_NE(pm, nullptr);
    EXPECT_TRUE(LockPixels(pm));
    EXPECT_NE(GetPixBaseAddr(pm), nullptr);
    CGrafPtr saved;
    GDHandle dev;
    GetGWorld(&saved, &dev);
    SetGWorld(world, nullptr);
    RGBColor c;
    GetCPixel(200, 100, &c);
    EXPECT_EQ(c.red, 0xFFFF);
    SetCPixel(229, 109, &c);
    RGBColor black{0, 0, 0};
    SetCPixel(205, 101, &black);
    EXPECT_TRUE(GetPixel(205, 101));
    EXPECT_FALSE(GetPixel(206, 101));
    UnlockPixels(pm);
    // Restore the earlier port before disposing the world, or the current port would be freed
    // memory.
    SetGWorld(saved, dev);
    DisposeGWorld(world);

    Rect empty{0, 0, 0, 10};
    // world still holds the old pointer here, so the null check below proves that a failed call
    // clears it.
    EXPECT_EQ(NewGWorld(&world, 32, &empty, nullptr, nullptr, 0), paramErr);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(NewGWorld(&world, 3, &bounds, nullptr, nullptr, 0), cDepthErr);
}

TEST(QuickDrawPng, WrittenImagesReadBackExactly)
{
    Test_World w(17, 9);
    RGBColor c{0x1234, 0xABCD, 0x8000};
    RGBForeColor(&c);
    Rect r{2, 3, 7, 11};
    PaintOval(&r);
    std::string path = testing::TempDir() + "quickdraw_png_test.png";
    ASSERT_EQ(write_port_png(w.world, path), noErr);
    Png_Image back;
    ASSERT_EQ(read_png(path, &back), noErr);
    Png_Image drawn = w.image();
    EXPECT_EQ(back.width, 17);
    EXPECT_EQ(back.height, 9);
    EXPECT_TRUE(back.pixels == drawn.pixels);
    std::remove(path.c_str());

    // A one-bit bitmap writes black and white.
    UInt8 bits[4] = {0x80, 0x00, 0x40, 0x00};
    // Two rows of 2 bytes, 16 pixels each, with the high bit leftmost and a set bit black: 0x80
    // marks column 0 of row 0, and 0x40 marks column 1 of row 1, which is index 16 + 1.
    BitMap bm{reinterpret_cast<Ptr>(bits), 2, {0, 0, 2, 16}};
    ASSERT_EQ(write_png(&bm, nullptr, path), noErr);
    ASSERT_EQ(read_png(path, &back), noErr);
    EXPECT_EQ(back.pixels[0], 0xFF000000u);
    EXPECT_EQ(back.pixels[1], 0xFFFFFFFFu);
    EXPECT_EQ(back.pixels[16 + 1], 0xFF000000u);
    std::remove(path.c_str());
    EXPECT_EQ(read_png(path, &back), fnfErr);
}

TEST(QuickDrawPolygons, RecordedPointsAndBounds)
{
    Test_World w(40, 40);
    MoveTo(5, 5);
    PolyHandle poly = OpenPoly();
    ASSERT_NE(poly, nullptr);
    LineTo(30, 8);
    Line(-10, 20);
    LineTo(5, 5);
    ClosePoly();
    // A 2-byte size and an 8-byte box, then four 4-byte points, the start point included: 26
    // bytes.
    EXPECT_EQ((**poly).polySize, 10 + 4 * 4);
    EXPECT_TRUE(rect_is((**poly).polyBBox, 5, 5, 28, 30));
    EXPECT_EQ(w.pixel(5, 5), 0xFFFFFFu); // recording draws nothing
    OffsetPoly(poly, 2, 3);
    EXPECT_TRUE(rect_is((**poly).polyBBox, 8, 7, 31, 32));
    PaintPoly(poly);
    EXPECT_NE(w.pixel(20, 15), 0xFFFFFFu);
    ErasePoly(poly);
    EXPECT_EQ(w.pixel(20, 15), 0xFFFFFFu);
    KillPoly(poly);
}

TEST(QuickDrawMemory, ShortMemoryFailsCleanly)
{
    Rect bounds{0, 0, 100, 100};
    GWorldPtr world = nullptr;
    memory_fail_after(0);
    EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), memFullErr);
    EXPECT_EQ(world, nullptr);
    memory_fail_after(0);
    EXPECT_EQ(NewRgn(), nullptr);
    // Allocation failure is switched off here so that the regions below can be created.
    memory_fail_after(-1);

    // A region operation that cannot grow its destination leaves it empty, not corrupt.
    RgnHandle a = NewRgn(), b = NewRgn(), dst = NewRgn();
    SetRectRgn(a, 0, 0, 10, 10);
    SetRectRgn(b, 5, 5, 20, 20);
    memory_fail_after(0);
    UnionRgn(a, b, dst);
    memory_fail_after(-1);
    EXPECT_TRUE(EmptyRgn(dst));
    // The same dst is used again to show that the failed union left a working handle; (15, 15)
    // lies in b alone.
    UnionRgn(a, b, dst);
    EXPECT_TRUE(PtInRgn(Point{15, 15}, dst));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(dst);
}
