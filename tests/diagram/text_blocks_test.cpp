// Text blocks: margins by border and look, fitting the frame to whole lines, and the text read
// from a handle shorter than its stored length.
#include "diagram/text_blocks.h"
#include "tests/diagram/diagram_fixture.h"

#include <cstring>

namespace {

class Text_Blocks : public DiagramTest {
protected:
    SInt16 block(SInt16 border, bool label, SInt16 layout)
    {
        const SInt16 t = add('t', 0, 0);
        rec(t).frame = Rect{100, 100, 160, 300};
        rec(t).text_option = border;
        rec(t).flag_word = label ? kLabelLookBit : 0;
        rec(t).spare_text_word = layout;
        rec(t).font = 1, rec(t).size = 12;
        return t;
    }
};

TEST_F(Text_Blocks, MarginTable)
{
    struct Case {
        SInt16 border;
        bool label;
        SInt16 layout, b, m, i;
    };
    const Case cases[] = {
        {0, true, 0, 1, 1, 2},    // the bare label look
        {0, false, 1, 15, 0, 15}, // the wide margin: M = max(0, -13)
        {1, false, 0, 5, 0, 5},
        {2, false, 0, 5, 5, 10},
        {3, true, 0, 5, 5, 10},
        {4, false, 0, 5, 2, 7},
    };
    for (const Case &c : cases) {
        const SInt16 t = block(c.border, c.label, c.layout);
        EXPECT_EQ(tblock_margin_base(t), c.b) << "border " << c.border;
        EXPECT_EQ(tblock_text_margin(t), c.m) << "border " << c.border;
        EXPECT_EQ(tblock_inset(t), c.i) << "border " << c.border;
    }
}

TEST_F(Text_Blocks, FittingToWholeLines)
{
    EXPECT_EQ(line_fit_remainder(50, 12), 2);
    EXPECT_EQ(line_fit_remainder(10, 12), -2);
    EXPECT_EQ(line_fit_remainder(48, 12), 0);

    const SInt16 t = block(1, false, 0);
    const SInt16 line = set_object_font(t);
    ASSERT_GT(line, 0);
    // An inner height one line less two pixels: without grow the slack is -2...
    const SInt16 inner = SInt16(line - 2);
    rec(t).frame = Rect{100, 100, SInt16(100 + inner + 2 * tblock_inset(t)), 300};
    const SInt16 height = SInt16(rec(t).frame.bottom - rec(t).frame.top);
    relayout_tblock(t, false);
    EXPECT_EQ(static_cast<SInt8>(rec(t).inner_frame), -2);
    EXPECT_EQ(rec(t).frame.bottom - rec(t).frame.top, height);
    // ...and with grow the frame becomes two pixels taller.
    relayout_tblock(t, true);
    EXPECT_EQ(rec(t).frame.bottom - rec(t).frame.top, height + 2);
}

TEST_F(Text_Blocks, StoredLengthBeyondTheHandle)
{
    const SInt16 t = block(0, false, 0);
    Handle h = NewHandle(6);
    std::memcpy(*h, "notes", 6);
    rec(t).text = h;
    rec(t).text_length = 400;
    EXPECT_EQ(tblock_text(t), "notes");
    set_tblock_text(t, "typed");
    EXPECT_EQ(tblock_text(t), "typed");
    EXPECT_EQ(rec(t).text_length, 6);
}

TEST_F(Text_Blocks, ZeroSizeDrawsNoText)
{
    const SInt16 t = block(0, false, 0);
    rec(t).size = 0;
    EXPECT_EQ(set_object_font(t), 0);
}

} // namespace
