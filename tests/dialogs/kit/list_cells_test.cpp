// The look of list cells and of the arrow buttons drawn by code, checked pixel by pixel in a
// window of the headless layer: the icon at +2 (+24 inside a container), the name at +22 (+44),
// the marker of a row whose object is gone, and the pressed, released and dimmed arrows.
#include "tests/dialogs/definition_fixture.h"

#include "diagram/tools/tools.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/list_cells.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/windows/windows.h"

namespace {

// Draws list cells and arrow icons into a window of the headless layer and reads the pixels back.
// SetUp loads the icons and makes the window the current port, because both the drawing and the
// pixel reads go through that port. Each drawing starts from clear(), so that ink left by an
// earlier one is not counted. The cell tests ask inked() about places that must have ink and gaps
// that must not, while the arrow test compares shades through red_at().
class Cell_Pixels : public DefinitionTest {
protected:
    WindowPtr window = nullptr;
    GrafPtr saved = nullptr;

    void SetUp() override
    {
        DefinitionTest::SetUp();
        load_tool_cursors(); // the icons the cells show
        load_extra_cursors();
        start_test_session();
        const Rect bounds{60, 60, 160, 360};
        window = NewWindow(nullptr, &bounds, reinterpret_cast<ConstStringPtr>("\0"), true, 2, in_front_of_all(), false, 0);
        ASSERT_NE(window, nullptr);
        GetPort(&saved);
        // From here on coordinates are local to the window, so a cell at 0, 0 lies in its top left
        // corner.
        SetPort(window);
    }
    void TearDown() override
    {
        SetPort(saved);
        end_test_session();
        DefinitionTest::TearDown();
    }
    void clear()
    {
        Rect all = window->portRect;
        EraseRect(&all);
    }
    // Whether some pixel of the columns [h1, h2] and rows [v1, v2] is not white.
    bool inked(SInt16 h1, SInt16 v1, SInt16 h2, SInt16 v2)
    {
        for (SInt16 v = v1; v <= v2; ++v)
            for (SInt16 h = h1; h <= h2; ++h)
                if (GetPixel(h, v))
                    return true;
        return false;
    }
    static Drawing_Handle layer() { return model_layer_drawing(current_parts().model); }
    // Red alone is enough to tell apart the black, gray and white of the arrow table.
    UInt16 red_at(SInt16 h, SInt16 v)
    {
        RGBColor c;
        GetCPixel(h, v, &c);
        return c.red;
    }
};

TEST_F(Cell_Pixels, IconAndNameMoveInsideAContainer)
{
    const SInt16 stock = var('s', "Stock");
    const Rect cell{0, 0, 18, 240};
    struct Case {
        bool in_container;
        SInt16 icon_left, text_left;
    } cases[] = {{false, 2, 22}, {true, 24, 44}};
    for (const Case &c : cases) {
        // The flag alone shifts the cell by 22 pixels; the test puts the stock in no real
        // container.
        rec(object_of(stock)).in_container = c.in_container;
        clear();
        draw_entity_list_cell(stock, cell);
        // The icon is 16 pixels wide: columns 2 to 17, or 24 to 39 inside a container.
        EXPECT_TRUE(inked(c.icon_left, 0, SInt16(c.icon_left + 15), 15)) << "the icon at " << c.icon_left;
        EXPECT_FALSE(inked(0, 0, SInt16(c.icon_left - 1), 17)) << "nothing left of the icon at " << c.icon_left;
        EXPECT_TRUE(inked(c.text_left, 2, SInt16(c.text_left + 8), 13)) << "the name starts at " << c.text_left;
        // The four columns between icon and name: 18 to 21, or 40 to 43.
        EXPECT_FALSE(inked(SInt16(c.icon_left + 16), 0, SInt16(c.text_left - 1), 17)) << "a gap before the name";
    }
}

TEST_F(Cell_Pixels, ARowWhoseObjectIsGoneShowsTheMarker)
{
    const SInt16 stock = var('s', "Stock");
    // Kept to be put back at the end, so that the model is whole again before TearDown.
    const SInt16 object = object_of(stock);
    (**entity_at(stock)).object_index = SInt16(object + 100); // no such object
    clear();
    const Rect cell{0, 0, 18, 240};
    draw_required_list_cell(stock, cell);
    EXPECT_FALSE(inked(0, 0, 20, 17)) << "no icon";
    // The marker takes the place of the name, at the same left edge, although no icon is drawn.
    EXPECT_TRUE(inked(22, 2, 30, 13)) << "the marker at 22";
    (**entity_at(stock)).object_index = object;
}

TEST_F(Cell_Pixels, AStoryStepSetsItsPrefixInStepsOfNAndMarksAGoneObject)
{
    const SInt16 object = object_of(var('s', "Stock"));
    const Rect cell{0, 0, 18, 240};
    const SInt16 n = CharWidth('N');
    // Each prefix character takes a step as wide as an N, whatever its own width. With an N of 8
    // pixels, the three characters of "1. " put the name at 22 + 24 = 46.
    const SInt16 name_left = SInt16(kCellTextLeft + 3 * n);
    clear();
    draw_story_list_cell(layer(), object, cell, "1.", false);
    EXPECT_TRUE(inked(2, 0, 17, 15)) << "the icon";
    EXPECT_FALSE(inked(0, 0, 1, 17)) << "not highlighted";
    EXPECT_TRUE(inked(kCellTextLeft, 2, SInt16(kCellTextLeft + n - 1), 13)) << "the prefix at 22";
    clear();
    draw_story_list_cell(layer(), object, cell, "1. ", true);
    // Column 1 lies just left of the icon, and the same column was blank in the drawing without
    // the highlight.
    EXPECT_TRUE(inked(1, 0, 1, 15)) << "the highlight a pixel wider than the icon";
    // The third step belongs to the blank and must stay empty up to the name: columns 38 to 45
    // with an N of 8 pixels.
    EXPECT_FALSE(inked(SInt16(kCellTextLeft + 2 * n), 0, SInt16(name_left - 1), 17)) << "the blank takes a whole step";
    EXPECT_TRUE(inked(name_left, 2, SInt16(name_left + 8), 13)) << "the name after three steps";
    clear();
    // An object number that nothing uses: the prefix is still laid out, and the marker follows
    // where the name would start.
    draw_story_list_cell(layer(), SInt16(object + 100), cell, "2. ", false);
    EXPECT_FALSE(inked(0, 0, 20, 17)) << "no icon for a gone object";
    EXPECT_TRUE(inked(name_left, 2, SInt16(name_left + 8), 13)) << "the marker after the prefix";
}

TEST_F(Cell_Pixels, TheEightArrowLooks)
{
    // State 0 of a released arrow is its dimmed look. For the up arrow it is more than a change of
    // shade: the pixel 12, 5 is black in state 1 but white in state 0, where the gray lies one row
    // lower.
    constexpr UInt16 kBlackInk = 0, kGrayInk = 40000, kWhiteInk = 0xFFFF;
    const Rect r{10, 10, 26, 26}; // L 10, T 10, B 26
    struct Case {
        SInt16 code, state;
        SInt16 h, v; // from L and T (or B for the row arrows)
        bool from_bottom;
        UInt16 red;
    } cases[] = {
        {kDownRowPressed, 1, 3, -5, true, kBlackInk},     {kUpRowPressed, 1, 5, 1, false, kBlackInk},
        {kRightColumnPressed, 1, 1, 8, false, kBlackInk}, {kLeftColumnPressed, 1, 8, 4, false, kBlackInk},
        {kDownRowReleased, 1, 5, -1, true, kBlackInk},    {kDownRowReleased, 0, 5, -1, true, kGrayInk},
        {kUpRowReleased, 1, 12, 5, false, kBlackInk},
        {kUpRowReleased, 0, 12, 6, false, kGrayInk},      {kUpRowReleased, 0, 12, 5, false, kWhiteInk},
        {kRightColumnReleased, 1, 5, 3, false, kBlackInk}, {kRightColumnReleased, 0, 5, 3, false, kGrayInk},
        {kLeftColumnReleased, 1, 14, 8, false, kBlackInk}, {kLeftColumnReleased, 0, 14, 8, false, kGrayInk},
    };
    for (const Case &c : cases) {
        clear();
        draw_icon_by_code(r, c.code, c.state);
        // Offsets for the down arrows count from the bottom edge: 3, -5 in this box is the pixel h
        // 13, v 21.
        const SInt16 h = SInt16(r.left + c.h), v = SInt16((c.from_bottom ? r.bottom : r.top) + c.v);
        // An 8-bit level widens to 16 bits in steps of 257, so a gray of 40000 may come back as
        // 156 * 257 = 40092; the tolerance is one such step.
        EXPECT_NEAR(red_at(h, v), c.red, 257) << "code " << c.code << " state " << c.state; // 8-bit pixels
    }
    clear();
    draw_icon_by_code(r, 1234, 1);
    // The area is larger than the icon's box, so that ink outside the box would be noticed too.
    EXPECT_FALSE(inked(0, 0, 40, 40)) << "an unknown code draws nothing";
}

} // namespace
