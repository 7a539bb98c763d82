#include "output/text/text_fitting.h"

#include "diagram/drawing/number_text.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr char kEllipsis = char(0xC9);

// A white world in a fixed font, current while the test runs.
class TextWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetPort(&saved);
        Rect r{0, 0, 60, 60};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        TextFont(monaco);
        TextSize(9);
    }
    void TearDown() override
    {
        SetPort(saved);
        DisposeGWorld(world);
    }
    SInt16 width(const std::string &t) { return TextWidth(t.data(), 0, SInt16(t.size())); }
    bool ink(int h, int v)
    {
        UInt32 p = 0xFFFFFF;
        raster_get_pixel(&world->portBits, h, v, &p);
        return (p & 0xFFFFFF) != 0xFFFFFF;
    }
    // The rows (top, bottom) that hold ink in the column range.
    std::pair<int, int> ink_rows(int left, int right)
    {
        int top = -1, bottom = -1;
        for (int v = 0; v < 60; ++v)
            for (int h = left; h < right; ++h)
                if (ink(h, v)) {
                    if (top < 0)
                        top = v;
                    bottom = v;
                }
        return {top, bottom};
    }
    GrafPtr saved = nullptr;
    GWorldPtr world = nullptr;
};

// A text of more than 255 characters comes back cut to 255 though it fits; a width below the
// ellipsis gives the empty text, the ellipsis' own width the ellipsis alone, and a text slightly
// too wide keeps its leading characters before the ellipsis.
TEST_F(TextWorld, FittingCutsTo255AndEndsWithTheEllipsis)
{
    TextFont(geneva);
    const std::string ellipsis(1, kEllipsis);
    std::string tall(300, 'i');
    fit_string_to_width(&tall, 32767);
    EXPECT_EQ(tall, std::string(255, 'i'));

    struct Case {
        SInt16 width;
        std::string expected;
    } cases[] = {{0, ""},
                 {SInt16(width(ellipsis) - 1), ""},
                 {width(ellipsis), ellipsis},
                 {width("Population of rab" + ellipsis), "Population of rab" + ellipsis}};
    for (const Case &c : cases) {
        std::string t = "Population of rabbits";
        fit_string_to_width(&t, c.width);
        EXPECT_EQ(t, c.expected) << "width " << c.width;
    }
}

TEST_F(TextWorld, KeepPrefixShortensThePathInItsMiddle)
{
    const std::string path = "C:\\Models\\Population\\Sounds\\growl.wav";
    std::string fits = path;
    fit_string_keep_prefix(&fits, width(path));
    EXPECT_EQ(fits, path);

    const SInt16 w = SInt16(width("C:\\") + width(std::string(1, kEllipsis) + "nds\\growl.wav"));
    std::string cut = path;
    fit_string_keep_prefix(&cut, w);
    EXPECT_EQ(cut, "C:\\" + std::string(1, kEllipsis) + "nds\\growl.wav");
    EXPECT_LE(width(cut), w);

    std::string tiny = path;
    fit_string_keep_prefix(&tiny, SInt16(width("C:\\") + 1)); // no room for the ellipsis
    EXPECT_EQ(tiny, "C:\\");
}

TEST_F(TextWorld, KeepPrefixOfAShortTextCutsItToTheWidth)
{
    std::string text = "AB";
    fit_string_keep_prefix(&text, width("AB"));
    EXPECT_EQ(text, "AB");
    fit_string_keep_prefix(&text, SInt16(width("AB") - 1));
    std::string expected = "AB";
    fit_string_to_width(&expected, SInt16(width("AB") - 1));
    EXPECT_EQ(text, expected);
}

TEST_F(TextWorld, RotatedTextTurnsEachCharacterAnticlockwise)
{
    GrafPtr port = reinterpret_cast<GrafPtr>(world);
    draw_text_rotated(port, "", 40, 50, 9);
    EXPECT_EQ(current_port(), port);
    EXPECT_EQ(ink_rows(0, 60).first, -1);

    // An "L" stands on its baseline (row 10 of the cell, its ink ending on row 9), which becomes
    // column h - 16 + 9 at the right of the turned letter;
    // its stem, on the left of the upright letter, becomes the bottom row.
    draw_text_rotated(port, "L", 40, 50, 9);
    EXPECT_EQ(current_port(), port);
    int right = -1, bottom = -1;
    for (int v = 0; v < 60; ++v)
        for (int h = 0; h < 60; ++h)
            if (ink(h, v)) {
                EXPECT_GE(h, 24);
                EXPECT_LT(h, 40);
                EXPECT_GE(v, 34);
                EXPECT_LT(v, 50);
                right = std::max(right, h);
                bottom = std::max(bottom, v);
            }
    ASSERT_GE(right, 0);
    EXPECT_EQ(right, 24 + 9);
    int column_ink = 0, row_ink = 0, other_column = 0;
    for (int v = 0; v < 60; ++v)
        column_ink += ink(right, v);
    for (int h = 0; h < 60; ++h)
        row_ink += ink(h, bottom);
    for (int v = 0; v < 60; ++v)
        other_column += ink(right - 2, v);
    EXPECT_GT(column_ink, 1);       // the foot of the L
    EXPECT_GT(row_ink, 3);          // its stem
    EXPECT_LT(other_column, row_ink);
}

TEST_F(TextWorld, RotatedTextPutsBAboveA)
{
    // Drawn separately, the upward "B" alone must match the upper part of "AB".
    GrafPtr port = reinterpret_cast<GrafPtr>(world);
    TextFace(bold);
    const SInt16 a_advance = CharWidth('A');
    TextFace(normal);
    draw_text_rotated(port, "AB", 20, 58, 9);
    std::vector<bool> both;
    for (int v = 0; v < 60; ++v)
        for (int h = 0; h < 20; ++h)
            both.push_back(ink(h, v));
    EraseRect(&port->portRect);
    draw_text_rotated(port, "B", 20, SInt16(58 - a_advance), 9);
    draw_text_rotated(port, "A", 20, 58, 9);
    std::vector<bool> apart;
    for (int v = 0; v < 60; ++v)
        for (int h = 0; h < 20; ++h)
            apart.push_back(ink(h, v));
    EXPECT_EQ(both, apart);
    EraseRect(&port->portRect);
    draw_text_rotated(port, "B", 20, 58, 9);
    std::vector<bool> b_low;
    for (int v = 0; v < 60; ++v)
        for (int h = 0; h < 20; ++h)
            b_low.push_back(ink(h, v));
    EXPECT_NE(both, b_low);
}

} // namespace
