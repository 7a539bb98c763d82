// Drawing: QuickDraw's pixel rules checked pixel by pixel, stored images of every primitive in
// every transfer mode, clipping, CopyBits, and exact xor.
#include <vector>

#include <gtest/gtest.h>

#include "tests/toolbox/quickdraw_support.h"

namespace {

// Pixels read back from a world as 0xRRGGBB, with red in the high byte, so these compare directly
// with what pixel() answers.
constexpr UInt32 kWhite = 0xFFFFFF, kBlack = 0x000000;

// Pixels set (not white) in the rows and columns of the area, as a string per row ('#' or '.').
std::vector<std::string> picture(const Test_World &w, int left, int top, int right, int bottom)
{
    // The area is half-open like a Rect: picture(w, 0, 0, 10, 7) gives seven strings of ten
    // characters. Colour is lost, since every shade other than pure white becomes '#'.
    std::vector<std::string> rows;
    for (int y = top; y < bottom; ++y) {
        std::string row;
        for (int x = left; x < right; ++x)
            row += w.pixel(x, y) == kWhite ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

// The order is part of the stored images: draw_sheet gives mode number n the row that starts at
// pixel n * 40, so reordering or adding a mode changes every sheet.
const SInt16 kPenModes[] = {patCopy, patOr, patXor, patBic, notPatCopy, notPatOr, notPatXor, notPatBic};

// A background for mode comparisons: white, with a blue bar over the left half of each cell
// and a thin black stripe across, so that each mode's effect on set and clear pixels shows.
void draw_backdrop(const Rect &cell)
{
    // Both bars go through PaintRect, so the caller must have the pen in its normal state. A
    // leftover patXor or gray pattern would change the backdrop itself.
    RGBColor blue{0x2000, 0x4000, 0xE000};
    RGBForeColor(&blue);
    Rect bar = cell;
    bar.right = SInt16((cell.left + cell.right) / 2);
    PaintRect(&bar);
    ForeColor(blackColor);
    // Rect fields run top, left, bottom, right. The stripe takes rows 18 to 20 of the cell and
    // crosses both the blue half and the white half.
    Rect stripe{SInt16(cell.top + 18), cell.left, SInt16(cell.top + 21), cell.right};
    PaintRect(&stripe);
}

using Draw_Fn = void (*)(const Rect &r, GrafVerb verb);

// The inset turns a 40 x 40 cell into a 30 x 30 shape area. The 5 pixel margin leaves room for
// line_fn, whose pen hangs right of and below its points, so nothing spills into the next cell.
void draw_shape_verb(Draw_Fn fn, GrafVerb verb, const Rect &cell)
{
    Rect r = cell;
    InsetRect(&r, 5, 5);
    fn(r, verb);
}

// The default branch stands for kQDGrafVerbFill, the one verb draw_sheet passes that has no case
// of its own. The other shape functions follow the same pattern.
void rect_fn(const Rect &r, GrafVerb verb)
{
    switch (verb) {
    case kQDGrafVerbFrame: FrameRect(&r); break;
    case kQDGrafVerbPaint: PaintRect(&r); break;
    case kQDGrafVerbErase: EraseRect(&r); break;
    case kQDGrafVerbInvert: InvertRect(&r); break;
    default: FillRect(&r, &qd.dkGray); break;
    }
}

void rrect_fn(const Rect &r, GrafVerb verb)
{
    switch (verb) {
    case kQDGrafVerbFrame: FrameRoundRect(&r, 16, 12); break;
    case kQDGrafVerbPaint: PaintRoundRect(&r, 16, 12); break;
    case kQDGrafVerbErase: EraseRoundRect(&r, 16, 12); break;
    case kQDGrafVerbInvert: InvertRoundRect(&r, 16, 12); break;
    default: FillRoundRect(&r, 16, 12, &qd.dkGray); break;
    }
}

void oval_fn(const Rect &r, GrafVerb verb)
{
    switch (verb) {
    case kQDGrafVerbFrame: FrameOval(&r); break;
    case kQDGrafVerbPaint: PaintOval(&r); break;
    case kQDGrafVerbErase: EraseOval(&r); break;
    case kQDGrafVerbInvert: InvertOval(&r); break;
    default: FillOval(&r, &qd.dkGray); break;
    }
}

// Angles are in degrees clockwise from twelve o'clock, so a start of 30 and a sweep of 240 end at
// 270, on the left side.
void arc_fn(const Rect &r, GrafVerb verb)
{
    switch (verb) {
    case kQDGrafVerbFrame: FrameArc(&r, 30, 240); break;
    case kQDGrafVerbPaint: PaintArc(&r, 30, 240); break;
    case kQDGrafVerbErase: EraseArc(&r, 30, 240); break;
    case kQDGrafVerbInvert: InvertArc(&r, 30, 240); break;
    default: FillArc(&r, 30, 240, &qd.dkGray); break;
    }
}

// Between OpenPoly and ClosePoly the lines are recorded, not drawn. The edges cross each other,
// which exercises the fill rule. In a 30 x 30 area at (5, 5) the corners, as h and v, are (20, 5),
// (31, 35), (5, 15), (35, 15), (9, 35) and the start again. The caller owns the handle and must
// pass it to KillPoly.
PolyHandle star(const Rect &r)
{
    int cx = (r.left + r.right) / 2;
    PolyHandle poly = OpenPoly();
    MoveTo(SInt16(cx), r.top);
    LineTo(SInt16(r.right - 4), r.bottom);
    LineTo(r.left, SInt16(r.top + 10));
    LineTo(r.right, SInt16(r.top + 10));
    LineTo(SInt16(r.left + 4), r.bottom);
    LineTo(SInt16(cx), r.top);
    ClosePoly();
    return poly;
}

void poly_fn(const Rect &r, GrafVerb verb)
{
    PolyHandle poly = star(r);
    switch (verb) {
    case kQDGrafVerbFrame: FramePoly(poly); break;
    case kQDGrafVerbPaint: PaintPoly(poly); break;
    case kQDGrafVerbErase: ErasePoly(poly); break;
    case kQDGrafVerbInvert: InvertPoly(poly); break;
    default: FillPoly(poly, &qd.dkGray); break;
    }
    KillPoly(poly);
}

void rgn_fn(const Rect &r, GrafVerb verb)
{
    // A ring with a notch: an oval less a smaller oval, less a bar.
    RgnHandle rgn = NewRgn(), hole = NewRgn();
    oval_region(rgn, &r);
    Rect inner = r;
    InsetRect(&inner, 8, 8);
    oval_region(hole, &inner);
    // DiffRgn may write to one of its own operands, so rgn is narrowed in place, first to the ring
    // and then to the notched ring.
    DiffRgn(rgn, hole, rgn);
    // The ring is 8 pixels thick and the bar 10 wide, so the notch cuts right through the left
    // side, on rows 12 to 15 of the area.
    Rect bar{SInt16(r.top + 12), r.left, SInt16(r.top + 16), SInt16(r.left + 10)};
    RectRgn(hole, &bar);
    DiffRgn(rgn, hole, rgn);
    switch (verb) {
    case kQDGrafVerbFrame: FrameRgn(rgn); break;
    case kQDGrafVerbPaint: PaintRgn(rgn); break;
    case kQDGrafVerbErase: EraseRgn(rgn); break;
    case kQDGrafVerbInvert: InvertRgn(rgn); break;
    default: FillRgn(rgn, &qd.dkGray); break;
    }
    DisposeRgn(rgn);
    DisposeRgn(hole);
}

void line_fn(const Rect &r, GrafVerb verb)
{
    // Lines have only the pen's verb; the other verbs draw a fan of thin lines in the pen mode.
    if (verb == kQDGrafVerbFrame) {
        MoveTo(r.left, r.top);
        LineTo(r.right, SInt16(r.bottom - 6));
        LineTo(r.left, r.bottom);
        // Line is relative to the pen, which the last LineTo left at the bottom left corner, so
        // this draws 12 pixels straight up.
        Line(0, -12);
        return;
    }
    // Only the size changes here. The mode, pattern and colours that draw_sheet chose still apply,
    // so the paint columns of the line sheet show the pen mode too.
    PenSize(1, 1);
    for (int i = 0; i <= 4; ++i) {
        MoveTo(r.left, r.bottom);
        // In a 30 pixel wide area the five end points lie at 0, 7, 15, 22 and 30 from the left,
        // since the division drops the fraction.
        LineTo(SInt16(r.left + i * (r.right - r.left) / 4), r.top);
    }
}

// A sheet for one primitive: a row per pen mode with frame and paint, then a row with erase,
// invert and fill in patCopy, each cell 40 x 40.
void draw_sheet(Draw_Fn fn)
{
    const int cell = 40;
    RGBColor red{0xE000, 0x1000, 0x1000}, yellow{0xFFFF, 0xE000, 0x4000};
    int row = 0;
    for (SInt16 mode : kPenModes) {
        for (int col = 0; col < 3; ++col) {
            Rect c{SInt16(row * cell), SInt16(col * cell), SInt16(row * cell + cell), SInt16(col * cell + cell)};
            draw_backdrop(c);
            // The pen and colours are set after the backdrop, which needs a normal pen and leaves
            // the foreground black.
            PenNormal();
            PenSize(3, 2);
            PenMode(mode);
            // The third column paints with a gray pattern, so the mode's effect on clear pattern
            // bits, and the yellow background, can show as well.
            PenPat(col == 2 ? &qd.gray : &qd.black);
            RGBForeColor(&red);
            RGBBackColor(&yellow);
            draw_shape_verb(fn, col == 0 ? kQDGrafVerbFrame : kQDGrafVerbPaint, c);
            ForeColor(blackColor);
            BackColor(whiteColor);
            // Without this the next cell's backdrop would be painted in this cell's pen mode and
            // pattern.
            PenNormal();
        }
        ++row;
    }
    const GrafVerb others[] = {kQDGrafVerbErase, kQDGrafVerbInvert, kQDGrafVerbFill};
    for (int col = 0; col < 3; ++col) {
        // The row counter is 8 after the mode loop, so these cells fill rows 320 to 359, the last
        // of the 360 pixel high world.
        Rect c{SInt16(row * cell), SInt16(col * cell), SInt16(row * cell + cell), SInt16(col * cell + cell)};
        draw_backdrop(c);
        RGBForeColor(&red);
        RGBBackColor(&yellow);
        // Only erasing uses the background pattern. Filling brings its own pattern and inverting
        // needs none.
        BackPat(&qd.ltGray);
        draw_shape_verb(fn, others[col], c);
        BackPat(&qd.white);
        ForeColor(blackColor);
        BackColor(whiteColor);
    }
}

} // namespace

// --- Pixel rules ---

TEST(QuickDrawPixels, RectanglesCoverHalfOpenAreaAndFramesLieInside)
{
    Test_World w(12, 8);
    // The order is top, left, bottom, right: rows 1 to 5 and columns 1 to 8 are covered, while row
    // 6 and column 9 stay white.
    Rect r{1, 1, 6, 9};
    PaintRect(&r);
    EXPECT_EQ(picture(w, 0, 0, 10, 7), (std::vector<std::string>{
        "..........",
        ".########.",
        ".########.",
        ".########.",
        ".########.",
        ".########.",
        "..........",
    }));
    EraseRect(&w.world->portRect);
    // The pen is 2 wide and 1 high, so the frame's sides are two pixels thick and its top and
    // bottom one.
    PenSize(2, 1);
    FrameRect(&r);
    EXPECT_EQ(picture(w, 0, 0, 10, 7), (std::vector<std::string>{
        "..........",
        ".########.",
        ".##....##.",
        ".##....##.",
        ".##....##.",
        ".########.",
        "..........",
    }));
}

TEST(QuickDrawPixels, LinePenHangsBelowRightAndCoversBothEnds)
{
    Test_World w(12, 8);
    // The pen's top left corner follows the line, so going from (1, 1) to (5, 3) reaches column 6
    // and row 4. GetPen still answers the end point itself, not the edge of the ink.
    PenSize(2, 2);
    MoveTo(1, 1);
    LineTo(5, 3);
    EXPECT_EQ(picture(w, 0, 0, 9, 6), (std::vector<std::string>{
        ".........",
        ".###.....",
        ".#####...",
        "...####..",
        ".....##..",
        ".........",
    }));
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 5);
    EXPECT_EQ(pen.v, 3);
    EraseRect(&w.world->portRect);
    PenNormal();
    MoveTo(2, 2);
    Line(0, 0); // a zero-length line is one pen-sized dot
    EXPECT_NE(w.pixel(2, 2), kWhite);
    EXPECT_EQ(w.pixel(3, 2), kWhite);
}

TEST(QuickDrawPixels, SmallOvalsAndHiddenPen)
{
    Test_World w(12, 12);
    Rect r{0, 0, 10, 10};
    PaintOval(&r);
    EXPECT_EQ(picture(w, 0, 0, 10, 10), (std::vector<std::string>{
        "...####...",
        ".########.",
        ".########.",
        "##########",
        "##########",
        "##########",
        "##########",
        ".########.",
        ".########.",
        "...####...",
    }));
    EraseRect(&w.world->portRect);
    // HidePen lowers a counter in the port and ShowPen raises it, so the two calls must balance.
    // Paint, frame and line calls leave no pixels while it is below zero.
    HidePen();
    PaintRect(&r);
    FrameOval(&r);
    MoveTo(0, 0);
    LineTo(10, 10);
    EXPECT_EQ(w.pixel(5, 5), kWhite);
    InvertRect(&r); // not a pen operation
    EXPECT_EQ(w.pixel(5, 5), kBlack);
    ShowPen();
}

TEST(QuickDrawPixels, OriginMovesLocalCoordinatesNotClip)
{
    Test_World w(20, 20);
    // This renames the port's top left pixel to h 100, v 50. The rectangle below, rows 50 to 51
    // and columns 100 to 102, therefore lands on pixel rows 0 to 1 and columns 0 to 2.
    SetOrigin(100, 50);
    EXPECT_EQ(w.world->portRect.left, 100);
    EXPECT_EQ(w.world->portRect.top, 50);
    Rect r{50, 100, 52, 103};
    PaintRect(&r);
    SetOrigin(0, 0);
    EXPECT_EQ(w.pixel(0, 0), kBlack);
    EXPECT_EQ(w.pixel(2, 1), kBlack);
    EXPECT_EQ(w.pixel(3, 0), kWhite);
    // Point holds v before h, so this is h 7, v 5. The two conversions must cancel out.
    Point p{5, 7};
    LocalToGlobal(&p);
    GlobalToLocal(&p);
    EXPECT_EQ(p.h, 7);
    EXPECT_EQ(p.v, 5);
}

// --- Stored images of every primitive in every mode ---

struct Sheet_Case {
    // The name serves twice, as the suffix of the test's name and in the stored image's name.
    // GoogleTest accepts only letters, digits and underscores in such a suffix.
    const char *name;
    Draw_Fn fn;
};

class QuickDrawSheet : public ::testing::TestWithParam<Sheet_Case> {};

TEST_P(QuickDrawSheet, MatchesStoredImage)
{
    // The size must match draw_sheet: 3 columns and 9 rows of 40 pixels, the rows being eight pen
    // modes and one for the remaining verbs.
    Test_World w(120, 360);
    draw_sheet(GetParam().fn);
    expect_golden(w.world, std::string("sheet_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Primitives, QuickDrawSheet,
                         ::testing::Values(Sheet_Case{"rect", rect_fn}, Sheet_Case{"roundrect", rrect_fn},
                                           Sheet_Case{"oval", oval_fn}, Sheet_Case{"arc", arc_fn},
                                           Sheet_Case{"poly", poly_fn}, Sheet_Case{"region", rgn_fn},
                                           Sheet_Case{"line", line_fn}),
                         [](const ::testing::TestParamInfo<Sheet_Case> &info) { return info.param.name; });

TEST(QuickDrawClip, NonRectangularClipLimitsEveryPrimitive)
{
    Test_World w(120, 80);
    RgnHandle clip = NewRgn(), hole = NewRgn();
    Rect outer{4, 4, 76, 116}, inner{24, 30, 56, 90};
    oval_region(clip, &outer);
    RectRgn(hole, &inner);
    DiffRgn(clip, hole, clip);
    // The port takes a copy of the region, so the handle stays ours to compare below and to
    // dispose of.
    SetClip(clip);
    Rect all = w.world->portRect;
    FillRect(&all, &qd.ltGray);
    PenSize(3, 3);
    for (int i = 0; i < 120; i += 12) {
        MoveTo(SInt16(i), 0);
        LineTo(SInt16(119 - i), 79);
    }
    Rect o{10, 10, 70, 60};
    RGBColor green{0, 0x9000, 0x2000};
    RGBForeColor(&green);
    PaintOval(&o);
    Rect rr{10, 60, 70, 110};
    PenMode(patXor);
    PaintRoundRect(&rr, 20, 20);
    ForeColor(blackColor);
    PenMode(patCopy);
    Rect a{0, 40, 80, 80};
    // A sweep of 180 from three o'clock inverts the lower half of the oval.
    InvertArc(&a, 90, 180);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    // Drawing through the clip must leave the clip itself as it was set.
    EXPECT_TRUE(EqualRgn(saved, clip));
    DisposeRgn(saved);
    DisposeRgn(clip);
    DisposeRgn(hole);
    expect_golden(w.world, "clip_region");
}

// --- Bits ---

TEST(QuickDrawBits, CopyBitsScalesInEachMode)
{
    // A 1-bit 16x16 image: a ring with a diagonal.
    Bits16 bits{};
    for (int y = 0; y < 16; ++y) {
        UInt16 row = 0;
        for (int x = 0; x < 16; ++x) {
            // Doubled coordinates keep the centre, 7.5, a whole number. The limits 100 and 225 are
            // then radii of 5 and 7.5 pixels: x 1, y 7 gives 169 + 1 = 170 and is in the ring,
            // while x 0, y 7 gives 226 and is out.
            int dx = 2 * x - 15, dy = 2 * y - 15;
            int d = dx * dx + dy * dy;
            if ((d <= 225 && d >= 100) || x == y)
                row = UInt16(row | (0x8000 >> x));
        }
        // A row is stored high byte first, with the top bit as the leftmost pixel, whatever the
        // byte order of the machine.
        bits.data[2 * y] = UInt8(row >> 8);
        bits.data[2 * y + 1] = UInt8(row);
    }
    Test_World w(200, 140);
    // A 32-bit source of colour bands.
    GWorldPtr src = nullptr;
    Rect sb{0, 0, 8, 8};
    ASSERT_EQ(NewGWorld(&src, 32, &sb, nullptr, nullptr, 0), noErr);
    // Drawing goes to the current world, so the source is made current while its bands are
    // painted, and the test world again before any copying.
    SetGWorld(src, nullptr);
    RGBColor colours[4] = {{0xFFFF, 0, 0}, {0, 0xC000, 0}, {0, 0, 0xFFFF}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        RGBForeColor(&colours[i]);
        Rect band{0, SInt16(2 * i), 8, SInt16(2 * i + 2)};
        PaintRect(&band);
    }
    ForeColor(blackColor);
    SetGWorld(w.world, nullptr);
    Rect all = w.world->portRect;
    Rect half{0, 0, 140, 100};
    // The gray stops before column 100, so the two left cells of each row show their mode over a
    // pattern and the two right ones over white.
    FillRect(&half, &qd.gray);
    BitMap bm;
    bits16_to_bitmap(&bits, &bm);
    Rect s16{0, 0, 16, 16};
    const SInt16 modes[] = {srcCopy, srcOr, srcXor, srcBic, notSrcCopy, notSrcOr, notSrcXor, notSrcBic};
    RGBColor red{0xE000, 0x1000, 0x1000}, yellow{0xFFFF, 0xE000, 0x4000};
    for (int i = 0; i < 8; ++i) {
        // Four cells to a row: i = 5 gives rows 38 to 69 and columns 52 to 83, which is 32 x 32
        // for the 16 x 16 source.
        Rect d{SInt16(4 + (i / 4) * 34), SInt16(4 + (i % 4) * 48), SInt16(36 + (i / 4) * 34),
               SInt16(36 + (i % 4) * 48)}; // 2x
        RGBForeColor(&red);
        RGBBackColor(&yellow);
        CopyBits(&bm, &w.world->portBits, &s16, &d, modes[i], nullptr);
        // A colour source is tinted by the foreground and background colours, so black and white
        // must be back before the second copy for the bands to keep their own colours.
        ForeColor(blackColor);
        BackColor(whiteColor);
        Rect d2{SInt16(76 + (i / 4) * 30), SInt16(4 + (i % 4) * 48), SInt16(100 + (i / 4) * 30),
                SInt16(28 + (i % 4) * 48)}; // 8x8 colour source to 24x24, 3x
        CopyBits(&src->portBits, &w.world->portBits, &sb, &d2, modes[i], nullptr);
    }
    // Shrinking (16x16 to 8x5) and a mask region (an oval).
    Rect small{4, 194 - 8, 9, 194};
    CopyBits(&bm, &w.world->portBits, &s16, &small, srcCopy, nullptr);
    RgnHandle mask = NewRgn();
    Rect mr{100, 150, 136, 196};
    oval_region(mask, &mr);
    // The mask region is in the destination's coordinates, so it is built from the same rectangle
    // that receives the copy.
    CopyBits(&src->portBits, &w.world->portBits, &sb, &mr, srcCopy, mask);
    DisposeRgn(mask);
    (void)all;
    DisposeGWorld(src);
    SetGWorld(w.world, nullptr);
    expect_golden(w.world, "copybits");
}

TEST(QuickDrawBits, ScrollRectMovesPixelsAndAnswersUncoveredArea)
{
    Test_World w(20, 20);
    Rect dot{2, 2, 4, 4};
    PaintRect(&dot);
    Rect area{0, 0, 10, 10};
    RgnHandle update = NewRgn();
    // The content moves 3 right and 1 down, taking the dot from columns and rows 2 to 3 to columns
    // 5 to 6 and rows 3 to 4.
    ScrollRect(&area, 3, 1, update);
    EXPECT_EQ(w.pixel(2, 2), kWhite);
    EXPECT_EQ(w.pixel(5, 3), kBlack);
    EXPECT_EQ(w.pixel(6, 4), kBlack);
    EXPECT_EQ(w.pixel(7, 4), kWhite);
    RgnHandle want = NewRgn(), part = NewRgn();
    // The uncovered area is an L: the three columns on the left and the one row at the top, which
    // overlap in the corner.
    Rect left{0, 0, 10, 3}, top{0, 0, 1, 10};
    RectRgn(want, &left);
    RectRgn(part, &top);
    UnionRgn(want, part, want);
    EXPECT_TRUE(EqualRgn(update, want));
    DisposeRgn(update);
    DisposeRgn(want);
    DisposeRgn(part);
}

TEST(QuickDrawBits, ColourIconDrawsThroughItsMask)
{
    Test_World w(40, 40);
    UInt32 pixels[16 * 16];
    UInt8 mask[32] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Red grows with x and blue with y, so a pixel's colour tells which icon pixel it came
            // from. The mask keeps the diagonal and the triangle to its upper right.
            pixels[y * 16 + x] = 0xFF000000u | UInt32(x * 16) << 16 | UInt32(y * 16);
            if (x >= y)
                mask[y * 2 + x / 8] = UInt8(mask[y * 2 + x / 8] | (0x80 >> (x % 8)));
        }
    CIconHandle icon = new_cicon(16, 16, pixels, mask, nullptr);
    ASSERT_NE(icon, nullptr);
    Rect r{4, 4, 36, 36}; // 2x
    PlotCIcon(&r, icon);
    // At double size, column 34 shows icon column (34 - 4) / 2 = 15, whose red is 240. The next
    // check looks at icon column 0, row 15, where the mask is clear.
    EXPECT_EQ(w.pixel(4 + 30, 4), (15u * 16) << 16);
    EXPECT_EQ(w.pixel(4, 4 + 30), kWhite);
    DisposeCIcon(icon);
}

// --- Exact xor ---

TEST(QuickDrawXor, DrawingTwiceInXorRestoresEveryPixel)
{
    Test_World w(100, 100);
    // Busy content, so that every pixel value matters.
    for (int i = 0; i < 10; ++i) {
        // The factors keep each component within 16 bits: at i = 9 they are 54000, 20535 and
        // 27000.
        RGBColor c{UInt16(i * 6000), UInt16(65535 - i * 5000), UInt16(i * 3000)};
        RGBForeColor(&c);
        Rect r{SInt16(i * 9), SInt16(i * 7), SInt16(i * 9 + 30), SInt16(i * 7 + 40)};
        PaintOval(&r);
    }
    ForeColor(blackColor);
    RgnHandle clip = NewRgn();
    Rect co{5, 5, 95, 95};
    oval_region(clip, &co);
    // One snapshot serves both rounds: the unclipped round must restore it exactly before the
    // clipped round starts.
    const Png_Image before = w.image();
    for (bool clipped : {false, true}) {
        if (clipped)
            SetClip(clip);
        PenMode(patXor);
        PenSize(3, 2);
        // Both passes must make the same calls from the same pen state, because a pixel returns to
        // its old value only if each shape touches it an even number of times.
        for (int pass = 0; pass < 2; ++pass) {
            Rect r{10, 12, 80, 70};
            FrameRect(&r);
            PaintRect(&r);
            FrameRoundRect(&r, 20, 14);
            PaintRoundRect(&r, 20, 14);
            FrameOval(&r);
            PaintOval(&r);
            FrameArc(&r, 10, 300);
            // A negative start and sweep run anticlockwise, here from -40 to -140, the same arc as
            // 220 to 320.
            PaintArc(&r, -40, -100);
            InvertRect(&r);
            InvertOval(&r);
            MoveTo(3, 90);
            LineTo(97, 7);
            LineTo(50, 99);
            PolyHandle poly = star(r);
            FramePoly(poly);
            PaintPoly(poly);
            KillPoly(poly);
            RgnHandle rgn = NewRgn();
            oval_region(rgn, &r);
            FrameRgn(rgn);
            InvertRgn(rgn);
            DisposeRgn(rgn);
            PenPat(&qd.gray);
            PaintRect(&r);
            // If the pen stayed gray, the second pass would draw its first shapes in another
            // pattern than the first pass and they would not cancel.
            PenPat(&qd.black);
        }
        PenNormal();
        Png_Image after = w.image();
        EXPECT_TRUE(after.pixels == before.pixels) << (clipped ? "clipped" : "unclipped");
    }
    DisposeRgn(clip);
}

// --- Bottlenecks ---

namespace {
int rect_calls = 0;
GrafVerb last_verb = -1;
void counting_rect(GrafVerb verb, const Rect *r)
{
    ++rect_calls;
    last_verb = verb;
}
} // namespace

TEST(QuickDrawProcs, DrawingGoesThroughThePortsProcedures)
{
    // The counter is a global that the replacement procedure changes, so it is cleared here rather
    // than trusted to be zero when tests repeat.
    rect_calls = 0;
    Test_World w(10, 10);
    QDProcs procs;
    // The record is filled with the standard procedures first, so replacing one entry leaves the
    // others callable.
    SetStdProcs(&procs);
    procs.rectProc = counting_rect;
    SetPortProcs(w.world, &procs);
    Rect r{0, 0, 5, 5};
    PaintRect(&r);
    FillRect(&r, &qd.gray);
    EXPECT_EQ(rect_calls, 2);
    EXPECT_EQ(last_verb, kQDGrafVerbFill);
    EXPECT_EQ(w.pixel(1, 1), kWhite); // the replacement drew nothing
    // A null record brings the standard drawing back. It also detaches the port from procs, a
    // local that is destroyed before the world.
    SetPortProcs(w.world, nullptr);
    PaintRect(&r);
    EXPECT_EQ(w.pixel(1, 1), kBlack);
}

TEST(QuickDrawRaster, CoverageImagesBlendInTextModes)
{
    Test_World w(8, 4);
    const UInt8 cov[4] = {0, 128, 255, 255};
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    raster_coverage(w.world, 0, 0, 4, 1, cov, 4, srcOr);
    EXPECT_EQ(w.pixel(0, 0), kWhite);
    // Half coverage mixes red into white: green and blue keep 255 - 128 = 127, which is 0x7F.
    EXPECT_EQ(w.pixel(1, 0), 0xFF7F7Fu);
    EXPECT_EQ(w.pixel(2, 0), 0xFF0000u);
    raster_coverage(w.world, 0, 1, 4, 1, cov, 4, srcXor);
    raster_coverage(w.world, 0, 1, 4, 1, cov, 4, srcXor);
    EXPECT_EQ(w.pixel(2, 1), kWhite); // xor twice restores
    raster_coverage(w.world, 0, 1, 4, 1, cov, 4, srcXor);
    // Xor does not blend: coverage 128 turns white into full black, even though the foreground is
    // red, while coverage 0 leaves the pixel alone.
    EXPECT_EQ(w.pixel(1, 1), kBlack);
    EXPECT_EQ(w.pixel(0, 1), kWhite);
    Rect clip{0, 0, 3, 4}; // rows 0-2, columns 0-3
    ClipRect(&clip);
    raster_coverage(w.world, 1, 2, 4, 1, cov, 4, srcOr); // columns 1-4; 4 is clipped off
    EXPECT_EQ(w.pixel(3, 2), 0xFF0000u);
    EXPECT_EQ(w.pixel(4, 2), kWhite);
    raster_coverage(w.world, 2, 3, 4, 1, cov, 4, srcOr);
    EXPECT_EQ(w.pixel(3, 3), kWhite); // row 3 is outside the clip
}

TEST(QuickDrawBits, PrivatePortDrawsIntoAOneBitImage)
{
    GrafPtr saved;
    GetPort(&saved);
    BitMap screen = qd.screenBits;
    // OpenPort starts a port from the screen's bitmap, so it is emptied for this test and put back
    // at the end. The port gets its real image from SetPortBits.
    qd.screenBits = BitMap{nullptr, 0, {0, 0, 0, 0}};
    GrafPort port;
    OpenPort(&port);
    UInt8 image[32] = {};
    // Two bytes to a row and 16 rows make exactly the 32 bytes of the image, so row y starts at
    // byte 2 * y and the line on row 10 fills bytes 20 and 21.
    BitMap bm{reinterpret_cast<Ptr>(image), 2, {0, 0, 16, 16}};
    SetPortBits(&bm);
    MoveTo(0, 10);
    LineTo(15, 10);
    Rect r{2, 3, 4, 5};
    PaintRect(&r);
    EXPECT_EQ(image[20], 0xFF);
    EXPECT_EQ(image[21], 0xFF);
    EXPECT_EQ(image[4], 0x18); // row 2, columns 3 and 4
    EXPECT_EQ(image[2], 0x00);
    const UInt8 cov[2] = {255, 0};
    raster_coverage(&port, 0, 0, 2, 1, cov, 2, srcOr);
    EXPECT_EQ(image[0], 0x80);
    InvertRect(&r);
    EXPECT_EQ(image[4], 0x00);
    ClosePort(&port);
    qd.screenBits = screen;
    // OpenPort made the local port current, so the earlier one must be current again before this
    // function returns.
    SetPort(saved);
}

TEST(QuickDrawPixels, HiliteModeSwapsBackgroundAndHighlight)
{
    Test_World w(10, 2);
    Rect black{0, 0, 1, 3};
    PaintRect(&black); // columns 0-2 black, the rest white (the back colour)
    RGBColor hi{0xFFFF, 0xFFFF, 0x0000};
    HiliteColor(&hi);
    Rect all{0, 0, 1, 10};
    // Highlighting swaps two colours only: background pixels turn yellow and yellow ones turn back
    // to the background, so a second paint undoes the first. Black is neither and stays.
    PenMode(hilite);
    PaintRect(&all);
    EXPECT_EQ(w.pixel(0, 0), kBlack);
    EXPECT_EQ(w.pixel(5, 0), 0xFFFF00u);
    PaintRect(&all);
    EXPECT_EQ(w.pixel(5, 0), kWhite);
    PenNormal();
}

TEST(QuickDrawBits, ColourSourcesTakeForeAndBackColours)
{
    Test_World w(3, 1);
    GWorldPtr src = nullptr;
    Rect sb{0, 0, 1, 3};
    ASSERT_EQ(NewGWorld(&src, 32, &sb, nullptr, nullptr, 0), noErr);
    SetGWorld(src, nullptr);
    Rect black{0, 0, 1, 1};
    PaintRect(&black); // black, then white, white
    RGBColor grey{0x8080, 0x8080, 0x8080};
    SetCPixel(2, 0, &grey);
    SetGWorld(w.world, nullptr);
    RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    RGBBackColor(&blue);
    CopyBits(&src->portBits, &w.world->portBits, &sb, &sb, srcCopy, nullptr);
    EXPECT_EQ(w.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(w.pixel(1, 0), 0x0000FFu);
    // Black in the source becomes the foreground, white the background, and grey a mix: for 0x80,
    // red keeps 255 - 128 = 0x7F and blue gets 0x80.
    EXPECT_EQ(w.pixel(2, 0), 0x7F0080u);
    ForeColor(blackColor);
    BackColor(whiteColor);
    CopyBits(&src->portBits, &w.world->portBits, &sb, &sb, srcCopy, nullptr);
    EXPECT_EQ(w.pixel(0, 0), kBlack);
    EXPECT_EQ(w.pixel(2, 0), 0x808080u);
    DisposeGWorld(src);
}

TEST(QuickDrawPorts, PortsOnASharedImageKeepTheirOwnCoordinates)
{
    Test_World screen(60, 40);
    const PixMap *image = *GetGWorldPixMap(screen.world);
    GrafPort a, b;
    // Point is v then h, followed by the port's width and height.
    open_port_on_image(&a, image, Point{5, 10}, 20, 10);  // at h 10, v 5
    open_port_on_image(&b, image, Point{30, 50}, 20, 20); // partly off the image
    SetPort(&a);
    SetOrigin(100, 100);
    Rect r{100, 100, 102, 102};
    // With the origin at 100, local (100, 100) is the port's corner, so the square falls on image
    // columns 10 to 11 and rows 5 to 6.
    PaintRect(&r);
    Point p{0, 0};
    SetOrigin(0, 0);
    LocalToGlobal(&p);
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(p.v, 5);
    SetPort(&b);
    Rect all{0, 0, 20, 20};
    PaintRect(&all); // clipped to the image: columns 50-59, rows 30-39
    SetPort(screen.world);
    EXPECT_EQ(screen.pixel(10, 5), kBlack);
    EXPECT_EQ(screen.pixel(11, 6), kBlack);
    EXPECT_EQ(screen.pixel(12, 5), kWhite);
    EXPECT_EQ(screen.pixel(59, 39), kBlack);
    EXPECT_EQ(screen.pixel(49, 39), kWhite);
    EXPECT_EQ(image->bounds.left, 0); // the shared image is untouched
    ClosePort(&a);
    ClosePort(&b);
    SetPort(screen.world);
    // Closing the two ports must not free the pixels they shared, which still belong to the world.
    EXPECT_NE(GetPixBaseAddr(GetGWorldPixMap(screen.world)), nullptr);
}

TEST(QuickDrawPixels, HugeShapesAreClippedBeforeTheyAreDrawn)
{
    Test_World w(20, 20);
    // The sides are 64000 long, more than a signed 16-bit number can hold, so widths and heights
    // must be worked out in a wider type.
    Rect huge{-32000, -32000, 32000, 32000};
    PaintArc(&huge, 0, 90); // the top-right quarter, which misses the port
    EXPECT_EQ(w.pixel(5, 5), kWhite);
    PaintArc(&huge, 90, 180); // the lower half holds the port's rows 0-19, right of centre
    EXPECT_EQ(w.pixel(5, 5), kBlack);
    MoveTo(-32000, -32000);
    PenMode(patXor);
    LineTo(32000, 32000);
    // The xor line runs through the pixels where h equals v, so (10, 10) flips from black to white
    // and the pixel below it stays black.
    EXPECT_EQ(w.pixel(10, 10), kWhite);
    EXPECT_EQ(w.pixel(10, 11), kBlack);
    PenNormal();
}
