// TextEdit in an off-screen port with a fixed-width font: line breaking, keys, clicks, shift- and
// double-clicks, drags, cut and paste, the blinking caret, and one stored image of TETextBox.
#include "toolbox/textedit/textedit.h"

#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/events/events.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Te_World {
    GWorldPtr world = nullptr;
    CGrafPtr saved_port = nullptr;
    GDHandle saved_device = nullptr;
    SInt16 w = 0; // width of every character of the font
    TEHandle te = nullptr;
    Te_World(SInt16 width, SInt16 height)
    {
        Rect r = {0, 0, height, width};
        GetGWorld(&saved_port, &saved_device);
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        EraseRect(&r);
        TextFont(monaco);
        TextSize(12);
        w = CharWidth('m');
    }
    ~Te_World()
    {
        if (te)
            TEDispose(te);
        te_set_mouse_source(nullptr, nullptr);
        use_real_clock();
        SetGWorld(saved_port, saved_device);
        DisposeGWorld(world);
    }
    // An edit record whose lines hold `columns` characters, at (10, 10).
    TEHandle make(int columns, const std::string &text)
    {
        Rect dest = {10, 10, 200, SInt16(10 + columns * w)};
        te = TENew(&dest, &dest);
        TESetText(text.data(), long(text.size()), te);
        return te;
    }
    std::string text() const { return std::string(*TEGetText(te), size_t((**te).teLength)); }
    // The point in the middle of the cell before offset `column` of line `line`.
    Point at(int line, int column) const
    {
        return Point{SInt16((**te).destRect.top + line * (**te).lineHeight + 2),
                     SInt16((**te).destRect.left + column * w + 1)};
    }
    UInt32 pixel(int h, int v) const { return pixmap_row(*world->portPixMap, v)[h] & 0xFFFFFF; }
};

std::vector<int> starts_of(TEHandle te)
{
    std::vector<int> v;
    for (int i = 0; i <= (**te).nLines; ++i)
        v.push_back((**te).lineStarts[i]);
    return v;
}

TEST(TextEdit, LinesBreakAtWordsOrAtReturns)
{
    ASSERT_TRUE(fonts_available());
    Te_World world(300, 220);
    ASSERT_GT(world.w, 0);
    ASSERT_EQ(world.w, CharWidth('i')); // a fixed-width font
    struct Case {
        const char *text;
        int columns;
        bool returns_only;
        std::vector<int> starts;
    } cases[] = {
        {"the quick brown fox jumps", 10, false, {0, 10, 20, 25}},
        {"abcdefghijklmnop", 10, false, {0, 10, 16}},                // a word longer than a line
        {"ab cdefghijklmnopq", 10, false, {0, 3, 13, 18}},
        {"one\rtwo three four", 10, false, {0, 4, 14, 18}},
        {"spaces     hang", 6, false, {0, 11, 15}},                  // blanks stay on their line
        {"ab\rcd", 1, true, {0, 3, 5}},
        {"ab\r", 10, true, {0, 3}},                                  // no counted line after a final return
        {"no wrap at all here", 4, true, {0, 19}},
        {"", 10, false, {0}},
    };
    for (const Case &c : cases) {
        TEHandle te = world.make(c.columns, c.text);
        if (c.returns_only) {
            (**te).crOnly = -1;
            TECalText(te);
        }
        EXPECT_EQ(starts_of(te), c.starts) << '"' << c.text << "\" in " << c.columns;
        TEDispose(te);
        world.te = nullptr;
    }
}

TEST(TextEdit, KeysEditAndMoveTheCaret)
{
    Te_World world(300, 220);
    TEHandle te = world.make(20, "hello world");
    TEActivate(te);
    struct Step {
        SInt16 key;
        int sel_start, sel_end; // selection before the key; -1 keeps it
        const char *text;
        int caret;
    } steps[] = {
        {8, 5, 5, "hell world", 4},    // Backspace
        {'X', -1, -1, "hellX world", 5},
        {127, -1, -1, "hellXworld", 5}, // forward Delete
        {28, -1, -1, "hellXworld", 4},  // left
        {29, -1, -1, "hellXworld", 5},  // right
        {'!', 0, 4, "!Xworld", 1},      // typing replaces the selection
        {8, 0, 0, "!Xworld", 0},        // nothing before the caret
        {127, 7, 7, "!Xworld", 7},      // nothing after it
        {4, 2, 2, "!Xworld", 7},        // End
        {1, -1, -1, "!Xworld", 0},      // Home
        {13, 3, 3, "!Xw\rorld", 4},     // Return starts a line
        {30, -1, -1, "!Xw\rorld", 0},   // up, to the same column
        {31, -1, -1, "!Xw\rorld", 4},   // down
        {28, 2, 6, "!Xw\rorld", 2},     // left collapses a range to its start
        {29, 2, 6, "!Xw\rorld", 6},     // right to its end
        {3, -1, -1, "!Xw\rorld", 6},    // other control keys do nothing
    };
    for (const Step &s : steps) {
        if (s.sel_start >= 0)
            TESetSelect(s.sel_start, s.sel_end, te);
        TEKey(s.key, te);
        EXPECT_EQ(world.text(), s.text) << "key " << s.key;
        EXPECT_EQ((**te).selStart, s.caret) << "key " << s.key;
        EXPECT_EQ((**te).selEnd, s.caret) << "key " << s.key;
    }
    EXPECT_EQ((**te).nLines, 2);
}

// A scripted mouse: the button stays down for the listed points.
std::vector<Point> g_drag;
size_t g_drag_at = 0;
int g_loops = 0;
Boolean drag_down() { return g_drag_at < g_drag.size(); }
void drag_mouse(Point *pt) { *pt = g_drag[g_drag_at++]; }
Boolean count_loop()
{
    ++g_loops;
    return true;
}

TEST(TextEdit, ClicksShiftClicksDoubleClicksAndDrags)
{
    Te_World world(300, 220);
    TEHandle te = world.make(20, "alpha beta gamma\rdelta");
    TEActivate(te);
    set_test_ticks(1000);

    TEClick(world.at(0, 3), false, te);
    EXPECT_EQ((**te).selStart, 3);
    EXPECT_EQ((**te).selEnd, 3);

    advance_test_ticks(100);
    TEClick(world.at(0, 8), true, te); // shift extends from the caret
    EXPECT_EQ((**te).selStart, 3);
    EXPECT_EQ((**te).selEnd, 8);
    advance_test_ticks(100);
    TEClick(world.at(0, 1), true, te); // nearer the start: the far end stays
    EXPECT_EQ((**te).selStart, 1);
    EXPECT_EQ((**te).selEnd, 8);

    advance_test_ticks(100);
    TEClick(world.at(0, 12), false, te);
    advance_test_ticks(10);
    TEClick(world.at(0, 12), false, te); // a double-click selects the word
    EXPECT_EQ((**te).selStart, 11);
    EXPECT_EQ((**te).selEnd, 16);

    advance_test_ticks(100);
    TEClick(world.at(1, 99), false, te); // past the end of the last line
    EXPECT_EQ((**te).selStart, 22);
    TEClick(world.at(0, 99), false, te); // past the end of a line ending with a return
    EXPECT_EQ((**te).selStart, 16);
    TEClick(Point{0, 0}, false, te);     // above the text: the start
    EXPECT_EQ((**te).selStart, 0);

    // A drag from "beta" into "delta", through the click loop.
    advance_test_ticks(100);
    g_drag = {world.at(0, 9), world.at(1, 2)};
    g_drag_at = 0;
    g_loops = 0;
    te_set_mouse_source(drag_down, drag_mouse);
    TESetClickLoop(count_loop, te);
    TEClick(world.at(0, 7), false, te);
    EXPECT_EQ((**te).selStart, 7);
    EXPECT_EQ((**te).selEnd, 19);
    EXPECT_EQ(g_loops, 2);
}

TEST(TextEdit, CutCopyPasteAndInsert)
{
    Te_World world(300, 220);
    TEHandle te = world.make(20, "hello world");
    TESetSelect(0, 5, te);
    TECut(te);
    EXPECT_EQ(world.text(), " world");
    EXPECT_EQ(TEGetScrapLength(), 5);
    EXPECT_EQ(std::string(*TEScrapHandle(), 5), "hello");
    TESetSelect(6, 6, te);
    TEPaste(te);
    EXPECT_EQ(world.text(), " worldhello");
    EXPECT_EQ((**te).selStart, 11);

    TESetSelect(1, 6, te);
    TECopy(te);
    TESetSelect(0, 0, te);
    TEPaste(te);
    EXPECT_EQ(world.text(), "world worldhello");

    // TEInsert goes before the selection, which moves along with it.
    TESetSelect(6, 11, te);
    TEInsert("new ", 4, te);
    EXPECT_EQ(world.text(), "world new worldhello");
    EXPECT_EQ((**te).selStart, 10);
    EXPECT_EQ((**te).selEnd, 15);
    TEDelete(te);
    EXPECT_EQ(world.text(), "world new hello");

    // The text never grows past its limit.
    std::string big(size_t(kTEMaxLength), 'a');
    TESetText(big.data(), long(big.size()), te);
    TEKey('b', te);
    EXPECT_EQ((**te).teLength, kTEMaxLength);
}

TEST(TextEdit, CaretBlinksAndSelectionShowsWhileActive)
{
    Te_World world(300, 220);
    set_test_ticks(500);
    TEHandle te = world.make(20, "abc");
    TESetSelect(1, 1, te);
    Rect view = (**te).viewRect;
    TEUpdate(&view, te);
    int caret_h = 10 + world.w - 1, caret_v = 12;
    EXPECT_EQ(world.pixel(caret_h, caret_v), 0xFFFFFFu); // inactive: no caret
    TEActivate(te);
    EXPECT_EQ(world.pixel(caret_h, caret_v), 0x000000u);
    advance_test_ticks(GetCaretTime() - 1);
    TEIdle(te);
    EXPECT_EQ(world.pixel(caret_h, caret_v), 0x000000u);
    advance_test_ticks(1);
    TEIdle(te);
    EXPECT_EQ(world.pixel(caret_h, caret_v), 0xFFFFFFu);
    advance_test_ticks(GetCaretTime());
    TEIdle(te);
    EXPECT_EQ(world.pixel(caret_h, caret_v), 0x000000u);
    TEDeactivate(te);
    EXPECT_EQ(world.pixel(caret_h, caret_v), 0xFFFFFFu);

    // A selected range is inverted while active.
    TESetSelect(0, 3, te);
    TEActivate(te);
    int blank_h = 10 + world.w / 2, blank_v = 10 + (**te).lineHeight - 1;
    EXPECT_EQ(world.pixel(blank_h, blank_v), 0x000000u);
    // Updating part of the view leaves the rest of the highlight as it was.
    Rect part = {view.top, view.left, view.bottom, SInt16(10 + world.w)};
    TEUpdate(&part, te);
    EXPECT_EQ(world.pixel(blank_h, blank_v), 0x000000u);
    EXPECT_EQ(world.pixel(blank_h + 2 * world.w, blank_v), 0x000000u);
    TEDeactivate(te);
    EXPECT_EQ(world.pixel(blank_h, blank_v), 0xFFFFFFu);
    EXPECT_EQ(world.pixel(blank_h + 2 * world.w, blank_v), 0xFFFFFFu);
}

TEST(TextEdit, ScrollingKeepsTheSelectionInView)
{
    Te_World world(300, 220);
    TEHandle te = world.make(10, "one\rtwo\rthree\rfour\rfive");
    (**te).viewRect.bottom = SInt16((**te).viewRect.top + 2 * (**te).lineHeight);
    TEAutoView(true, te);
    TESetSelect(20, 20, te); // in "five", line 4
    EXPECT_EQ((**te).destRect.top, 10 - 3 * (**te).lineHeight);
    TESetSelect(0, 0, te);
    EXPECT_EQ((**te).destRect.top, 10);
    TEPinScroll(0, 100, te); // cannot scroll above the text's top
    EXPECT_EQ((**te).destRect.top, 10);
    TEPinScroll(0, -100, te); // nor past its bottom
    EXPECT_EQ((**te).destRect.top, 10 - 3 * (**te).lineHeight);
    TEScroll(0, 5, te);
    EXPECT_EQ((**te).destRect.top, 15 - 3 * (**te).lineHeight);
}

TEST(TextEdit, TextBoxMatchesItsStoredImage)
{
    Te_World world(120, 70);
    TextFont(geneva);
    TextSize(10);
    const char *text = "A text box wraps its words\rand centres each line.";
    Rect box = {5, 10, 65, 110};
    TETextBox(text, long(std::strlen(text)), &box, teJustCenter);

    GrafPtr port = reinterpret_cast<GrafPtr>(world.world);
    std::string path = std::string(QUOREL_FIXTURES) + "/textedit/text_box.png";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_EQ(write_port_png(port, path), noErr) << path;
        return;
    }
    Png_Image want;
    ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    Png_Image got = image_of_bits(&port->portBits, &port->portRect);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    size_t differing = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        differing += got.pixels[i] != want.pixels[i];
    EXPECT_EQ(differing, 0u);
}

} // namespace
