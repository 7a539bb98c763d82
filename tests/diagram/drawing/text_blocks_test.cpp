// Text blocks: margins by border and look, fitting the frame to whole lines, and the text read
// from a handle shorter than its stored length.
#include "diagram/editing/text_block_editing.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"

#include <cstring>

namespace {

// More lines than any block in these tests shows at once.
std::string thirty_lines()
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line\r";
    return text;
}

class Text_Blocks : public DiagramTest {
protected:
    // Adds a new 't' object on each call, so a test may hold several blocks at once. The frame is
    // 60 high and 200 wide (Rect lists top, left, bottom, right). The look is one flag bit, while
    // the border and layout codes go in as they are. Size 12 gives the font a line height; no text
    // is set here, so tests that need some supply it themselves.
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
    // In every row the inset i is the base b plus the text margin m: border 4 has 5 + 2 = 7 and
    // the bare label 1 + 1 = 2. A change to either part therefore has to show up in the inset as
    // well.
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
    // The remainder is what is left after the whole lines: 50 holds four lines of 12 and 2 over,
    // 48 holds exactly four. A height under one line is measured against that one line instead, so
    // 10 gives 10 - 12 = -2, a shortage and not a remainder of 10.
    EXPECT_EQ(line_fit_remainder(50, 12), 2);
    EXPECT_EQ(line_fit_remainder(10, 12), -2);
    EXPECT_EQ(line_fit_remainder(48, 12), 0);

    const SInt16 t = block(1, false, 0);
    const SInt16 line = set_object_font(t);
    // The line height depends on the font actually found, so the test derives its frame from it
    // instead of fixing a number. A height of 0 would make the sums below meaningless, hence the
    // guard.
    ASSERT_GT(line, 0);
    // An inner height one line less two pixels: without grow the slack is -2...
    const SInt16 inner = SInt16(line - 2);
    // Border 1 has an inset of 5 on each side, so the frame is line - 2 + 10 pixels high.
    rec(t).frame = Rect{100, 100, SInt16(100 + inner + 2 * tblock_inset(t)), 300};
    const SInt16 height = SInt16(rec(t).frame.bottom - rec(t).frame.top);
    relayout_tblock(t, false);
    // The slack is read as a signed byte, so that a byte of 0xFE compares as -2 and not as 254.
    EXPECT_EQ(static_cast<SInt8>(rec(t).inner_frame), -2);
    EXPECT_EQ(rec(t).frame.bottom - rec(t).frame.top, height);
    // ...and with grow the frame becomes two pixels taller.
    relayout_tblock(t, true);
    // The two missing pixels are added to the frame, which then holds exactly one line between its
    // insets: line - 2 + 10 + 2 = line + 10.
    EXPECT_EQ(rec(t).frame.bottom - rec(t).frame.top, height + 2);
}

TEST_F(Text_Blocks, StoredLengthBeyondTheHandle)
{
    const SInt16 t = block(0, false, 0);
    Handle h = NewHandle(6);
    // Six bytes take the five letters and the terminating zero, so the handle is exactly full.
    std::memcpy(*h, "notes", 6);
    rec(t).text = h;
    // The length now claims 400 bytes of a handle that has 6. Reading must stop at what the handle
    // holds and leave out the final zero, which gives the five letters.
    rec(t).text_length = 400;
    EXPECT_EQ(tblock_text(t), "notes");
    set_tblock_text(t, "typed");
    EXPECT_EQ(tblock_text(t), "typed");
    // Writing replaces the wrong length too. The stored length counts the terminating zero: five
    // letters and one more make 6.
    EXPECT_EQ(rec(t).text_length, 6);
}

TEST_F(Text_Blocks, ZeroSizeDrawsNoText)
{
    const SInt16 t = block(0, false, 0);
    // A size of 0 yields a line height of 0, which callers have to expect before they divide by it
    // or lay out lines with it.
    rec(t).size = 0;
    EXPECT_EQ(set_object_font(t), 0);
}

// Scrolling by the bar's parts stays between the first line and the last position.
TEST_F(Text_Blocks, ScrollBarPartsStayInRange)
{
    const SInt16 t = block(1, false, 0);
    rec(t).has_scroll_bar = 1;
    set_tblock_text(t, thirty_lines());
    // A page is one line less than the block shows, so one line of the old view stays visible
    // after paging.
    const SInt16 most = tblock_scroll_maximum(t), page = SInt16(tblock_visible_lines(t) - 1);
    ASSERT_GT(page, 0);
    // One line down followed by a page down must reach 1 + page without being cut off at the end,
    // which needs the last position to be greater than page.
    ASSERT_GT(most, page);
    click_tblock_scroll(t, 20); // line up at line 0
    EXPECT_EQ(tblock_scroll(t), 0);
    click_tblock_scroll(t, 21);
    EXPECT_EQ(tblock_scroll(t), 1);
    click_tblock_scroll(t, 23);
    EXPECT_EQ(tblock_scroll(t), 1 + page);
    click_tblock_scroll(t, 22);
    click_tblock_scroll(t, 22);
    EXPECT_EQ(tblock_scroll(t), 0);
    sync_tblock_scroll_bar(t, true);
    EXPECT_EQ(tblock_scroll(t), most);
    click_tblock_scroll(t, 23); // page down at the last position does nothing
    click_tblock_scroll(t, 21);
    EXPECT_EQ(tblock_scroll(t), most);
    // The bar's parts by where the point lies.
    const Rect bar = tblock_scroll_bar_rect(t);
    EXPECT_EQ(tblock_scroll_bar_part(t, Point{SInt16(bar.top + 2), SInt16(bar.left + 2)}), 20);
    EXPECT_EQ(tblock_scroll_bar_part(t, Point{SInt16(bar.bottom - 2), SInt16(bar.left + 2)}), 21);
    EXPECT_EQ(tblock_scroll_bar_part(t, Point{SInt16(bar.top + 20), SInt16(bar.left + 2)}), 22);
    EXPECT_EQ(tblock_scroll_bar_part(t, Point{SInt16(bar.top + 2), SInt16(bar.left - 2)}), 0);
    // Without a scroll bar the block never scrolls.
    rec(t).has_scroll_bar = 0;
    // The block was left at its last position, yet it reads as 0: the flag is consulted before any
    // position is reported.
    EXPECT_EQ(tblock_scroll(t), 0);
}

// Documentation blocks are gathered by title without regard to case; a block at a scaled size of
// 0 cannot be opened for editing.
TEST_F(Text_Blocks, DocumentationTextAndBlocksThatCannotBeEdited)
{
    // Text mode 1 is what makes a block count as documentation. Its title is kept in kind_record
    // as a zero-terminated string, hence the extra byte in both the handle and the copy.
    auto documentation = [&](const char *title, const char *text) {
        const SInt16 t = block(0, false, 0);
        rec(t).text_mode = 1;
        Handle h = NewHandle(Size(std::strlen(title) + 1));
        std::memcpy(*h, title, std::strlen(title) + 1);
        rec(t).kind_record = h;
        set_tblock_text(t, text);
        return t;
    };
    // Starting from -1 proves that the count is written even when there is nothing to gather.
    SInt16 count = -1;
    EXPECT_EQ(documentation_text(&count), "");
    EXPECT_EQ(count, 0);
    documentation("stocks", "What the stocks hold.");
    documentation("Flows", "How they move.");
    block(1, false, 0); // a plain note is left out
    // The block added second comes out first, so the order follows the titles and not the order of
    // creation. Each entry is the title, a line break, the text and then two line breaks, the last
    // entry included.
    EXPECT_EQ(documentation_text(&count), "Flows\r\nHow they move.\r\n\r\nstocks\r\nWhat the stocks hold.\r\n\r\n");
    EXPECT_EQ(count, 2);

    const SInt16 tiny = block(1, false, 0);
    rec(tiny).size = 0;
    begin_tblock_edit(tiny);
    EXPECT_FALSE(tblock_editing(tiny));
}

// Editing by hand in a window: the block's corner nubs resize it, its thumb scrolls it, and the
// Edit commands cut, copy and paste inside the text being edited.
class Text_Block_Editing : public Text_Blocks {
protected:
    GWorldPtr world = nullptr;
    // The fixture owns this TextEdit record and lends it to the editing code as the shared one.
    // Tests look into it directly to check the selection and the lines.
    TEHandle editor = nullptr;
    GrafPtr saved = nullptr;
    SInt16 t = -1;

    void SetUp() override
    {
        Text_Blocks::SetUp();
        start_test_session();
        // The port is saved before SetGWorld replaces it, so that TearDown can put back the one
        // that was current outside the test.
        GetPort(&saved);
        Rect r{0, 0, 800, 1000};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        Rect none{0, 0, 0, 0};
        // TENew ties the record to the current port, so it has to come after the switch to the
        // offscreen world.
        editor = TENew(&none, &none);
        set_shared_text_edit(editor);
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0; // the top strip shows
        // The hook is a lambda without captures and reaches the counter through `current`. Tests
        // compare the count before and after an action to see that the document was marked as
        // changed.
        shell_extras().mark_document_changed = [] { ++current->changes_for_test; };
        t = block(1, false, 0);
        set_tblock_text(t, "alpha beta");
        relayout_tblock(t, false);
        grid_move_object(t);
    }
    void TearDown() override
    {
        // Moves or a release that a test did not consume must not reach the next test's tracking.
        FlushEvents(everyEvent, 0);
        set_active_object(-1);
        // The loan is withdrawn before the record is disposed, and below the diagram port is
        // cleared before its world goes, so neither is left pointing at freed memory.
        set_shared_text_edit(nullptr);
        TEDispose(editor);
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        end_test_session();
        Text_Blocks::TearDown();
    }
    // A press at `from`, moves to `to` and the release, the press taken from the queue.
    void gesture(Point from, Point to)
    {
        post_drag(from, to, 4);
        EventRecord down{};
        // The code under test is called as though the event loop had already delivered the press,
        // so only the moves and the release may remain for its tracking loop.
        ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    }
    Rect frame() { return rec(t).frame; }
};

TEST_F(Text_Block_Editing, TheTextCursorShowsOverTheTextAndALockedDocumentShowsTheArrowOnTheBlock)
{
    const Rect text = tblock_text_rect(t), bounds = object_bounds(t);
    const Point in_text{SInt16(text.top + 2), SInt16(text.left + 2)};
    Cursor cursor{};
    ASSERT_TRUE(cursor_over_object(t, in_text, &cursor));
    EXPECT_EQ(std::memcmp(&cursor, *GetCursor(iBeamCursor), sizeof cursor), 0);
    const Point edge{SInt16(bounds.top + 1), SInt16((bounds.left + bounds.right) / 2)};
    EXPECT_FALSE(cursor_over_object(t, edge, &cursor)) << "the tool's own cursor on its edge";
    editing_seams().document_locked = [] { return true; };
    EXPECT_TRUE(cursor_over_object(t, edge, &cursor));
    EXPECT_EQ(std::memcmp(&cursor, &arrow_cursor(), sizeof cursor), 0);
    editing_seams().document_locked = nullptr;
}

TEST_F(Text_Block_Editing, ACornerNubResizesTheSelectedBlock)
{
    select_object(t);
    const Rect before = frame();
    const Object_Nubs &nubs = compute_object_nubs(t);
    const Rect corner = nubs.nub[1]; // bottom-right
    const Point press{SInt16((corner.top + corner.bottom) / 2), SInt16((corner.left + corner.right) / 2)};
    ASSERT_EQ(tblock_nub_at(t, press), 1);
    const Rect shown = tblock_frame_window_rect(t);
    EXPECT_EQ(tblock_nub_at(t, Point{SInt16(shown.top + 20), SInt16(shown.left + 20)}), -1) << "inside is no nub";
    const int changes = changes_for_test;
    gesture(press, Point{SInt16(press.v + 40), SInt16(press.h + 60)});
    resize_tblock(t, 1);
    EXPECT_EQ(frame().left, before.left) << "the opposite corner holds";
    EXPECT_EQ(frame().top, before.top);
    // The checks leave some play for adjusting the frame: a drag of 60 across must widen it by at
    // least 55, and one of 40 down must add more than 20.
    EXPECT_GE(frame().right, before.right + 55);
    EXPECT_GT(frame().bottom, before.bottom + 20);
    EXPECT_TRUE(object_selected(t));
    EXPECT_GT(changes_for_test, changes);
    // Dragged past the opposite corner, the frame keeps room for one line.
    gesture(press, Point{SInt16(shown.top - 50), SInt16(shown.left - 50)});
    resize_tblock(t, 1);
    EXPECT_EQ(frame().top, before.top);
    EXPECT_GT(frame().right - frame().left, 2 * tblock_inset(t));
    EXPECT_GE(frame().bottom - frame().top, set_object_font(t));
}

TEST_F(Text_Block_Editing, TheThumbScrollsWithTheMouse)
{
    rec(t).has_scroll_bar = 1;
    set_tblock_text(t, thirty_lines());
    const SInt16 most = tblock_scroll_maximum(t);
    ASSERT_GT(most, 2);
    const Rect bar = tblock_scroll_bar_rect(t);
    const Point thumb{SInt16(bar.top + 16 + 8), SInt16(bar.left + 8)};
    ASSERT_EQ(tblock_scroll_bar_part(t, thumb), 129);
    gesture(thumb, Point{SInt16(bar.bottom + 100), thumb.h});
    drag_tblock_thumb(t, thumb);
    EXPECT_EQ(tblock_scroll(t), most) << "dragged past the end: the last lines show";
    gesture(thumb, Point{SInt16(bar.top - 100), thumb.h});
    drag_tblock_thumb(t, thumb);
    EXPECT_EQ(tblock_scroll(t), 0);
}

// Holding the down arrow goes on scrolling a line at a time while the button stays down over it.
TEST_F(Text_Block_Editing, HoldingAnArrowKeepsScrolling)
{
    rec(t).has_scroll_bar = 1;
    set_tblock_text(t, thirty_lines());
    ASSERT_GT(tblock_scroll_maximum(t), 3);
    const Rect bar = tblock_scroll_bar_rect(t);
    const Point arrow{SInt16(bar.bottom - 4), SInt16(bar.left + 8)};
    gesture(arrow, arrow);
    EventRecord down{};
    // The queued press is already gone, so the event is rebuilt with just its position.
    down.where = arrow;
    ASSERT_TRUE(tblock_click(t, arrow, down));
    EXPECT_GT(tblock_scroll(t), 1);
}

// The bar shows its arrows, track and thumb while there is more text than room and the window is
// active; an inactive window shows the bare strip.
TEST_F(Text_Block_Editing, TheScrollBarShowsItsPartsOnlyWhileLive)
{
    rec(t).has_scroll_bar = 1;
    set_tblock_text(t, thirty_lines());
    const Rect bar = tblock_scroll_bar_rect(t);
    const SInt16 mid = SInt16((bar.left + bar.right) / 2);
    auto drawn = [&](SInt16 h, SInt16 v) {
        const Rect all{0, 0, 800, 1000};
        // Erasing first matters, since black left over from the previous drawing would otherwise
        // be read as part of this one.
        EraseRect(&all);
        set_object_font(t);
        draw_tblock(t);
        set_diagram_font();
        RGBColor c{};
        GetCPixel(h, v, &c);
        return c.red == 0 && c.green == 0 && c.blue == 0;
    };
    EXPECT_TRUE(drawn(mid, SInt16(bar.top + 5))) << "the up arrow's tip";
    EXPECT_TRUE(drawn(mid, SInt16(bar.bottom - 6))) << "the down arrow's tip";
    const SInt16 thumb = tblock_thumb_top(t);
    EXPECT_TRUE(drawn(bar.left, SInt16(thumb + 8)));
    EXPECT_FALSE(drawn(mid, SInt16(thumb + 8))) << "the thumb is clear inside";
    // A hilite of 255 is the Control Manager's value for an inactive control, and 0 makes it live
    // again.
    hilite_tblock_controls(255);
    EXPECT_FALSE(drawn(mid, SInt16(bar.top + 5)));
    EXPECT_TRUE(drawn(bar.left, SInt16(bar.top + 5))) << "the strip keeps its frame";
    hilite_tblock_controls(0);
    EXPECT_TRUE(drawn(mid, SInt16(bar.top + 5)));
    set_tblock_text(t, "short");
    EXPECT_FALSE(drawn(mid, SInt16(bar.top + 5))) << "nothing to scroll";
}

// A drag-selection that runs below the text of a block with a scroll bar scrolls the block a
// line at a time, and the selection follows into the lines that came into view.
TEST_F(Text_Block_Editing, SelectingPastTheTextScrollsTheBlock)
{
    rec(t).has_scroll_bar = 1;
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line " + std::to_string(i) + "\r";
    set_tblock_text(t, text);
    select_object(t);
    clip_diagram_content();
    const Rect shown = tblock_frame_window_rect(t);
    // The press lands at the very start of the first line, which is why the selection may begin no
    // later than offset 1.
    const Point press{SInt16(shown.top + tblock_inset(t) + 2), SInt16(shown.left + tblock_inset(t) + 4)};
    const Point below{SInt16(shown.bottom + 60), press.h};
    const Rect content = current_content_rect();
    ASSERT_TRUE(PtInRect(below, &content));
    post_drag(press, below, 6);
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    ASSERT_TRUE(tblock_click(t, press, down));
    ASSERT_TRUE(tblock_editing(t));
    EXPECT_GT(tblock_scroll(t), 0) << "the block scrolled toward the mouse";
    EXPECT_LE((*editor)->selStart, 1) << "the selection starts at the press";
    const SInt16 visible = tblock_visible_lines(t);
    // Lines count from 0, so with the block unscrolled lineStarts[visible] is the start of the
    // first line out of view.
    EXPECT_GE((*editor)->selEnd, (*editor)->lineStarts[visible]) << "the selection reaches a line that was hidden";
    EXPECT_EQ((*editor)->clickLoop, nullptr) << "the shared record's click loop is given back";
    unclip_diagram_content();
    end_tblock_edit(t);
}

TEST_F(Text_Block_Editing, CaretLineAndTheCaretKeptInView)
{
    set_tblock_text(t, "a\rbb\rccc");
    select_object(t);
    begin_tblock_edit(t);
    ASSERT_TRUE(tblock_editing(t));
    ASSERT_EQ((*editor)->nLines, 3);
    const struct {
        SInt16 offset, line;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {8, 2}};
    for (const auto &c : cases) {
        TESetSelect(c.offset, c.offset, editor);
        EXPECT_EQ(caret_line_index(editor, 0, 2), c.line) << "offset " << c.offset;
    }
    EXPECT_EQ(caret_line_index(editor, 0, 0), 0) << "the search stays within the lines asked";

    // Typing that moves the caret out of the content centres the drawing on it.
    static std::vector<Point> centred;
    // The vector is static so that the captureless hook can reach it, and it therefore keeps its
    // contents if the test runs again in the same process.
    centred.clear();
    const auto before = settings_dialog_hooks().center_diagram_on_point;
    settings_dialog_hooks().center_diagram_on_point = [](Point p) { centred.push_back(p); };
    clip_diagram_content();
    TESetSelect(0, 0, editor);
    EventRecord key{};
    key.what = keyDown;
    key.message = 'x';
    ASSERT_TRUE(tblock_key(t, key));
    EXPECT_TRUE(centred.empty()) << "the caret is in view";
    // Editing ends before the frame is moved and begins again afterwards, so the editor starts
    // from the new place.
    end_tblock_edit(t);
    rec(t).frame = Rect{900, 100, 960, 300}; // below the window's content
    begin_tblock_edit(t);
    TESetSelect(1, 1, editor);
    ASSERT_TRUE(tblock_key(t, key));
    ASSERT_EQ(centred.size(), size_t(1));
    // TextEdit's text has no terminating zero, so its length must be given. The first x went in at
    // offset 0 and the second at 1.
    EXPECT_EQ(std::string(*(*editor)->hText, size_t((*editor)->teLength)), "xxa\rbb\rccc");
    EXPECT_EQ((*editor)->selStart, 2) << "the caret stays where it was typed";
    unclip_diagram_content();
    settings_dialog_hooks().center_diagram_on_point = before;
    end_tblock_edit(t);
}

TEST_F(Text_Block_Editing, FramesTooSmallForOneLineAreWidenedWhenRead)
{
    const Rect big = rec(t).frame;
    fit_text_block_frame(t);
    EXPECT_TRUE(EqualRect(&rec(t).frame, &big)) << "a frame with room is kept";
    // At 2 by 3 pixels the frame is smaller than its insets of 5 a side. The top left corner must
    // hold while the other two edges move out.
    rec(t).frame = Rect{100, 100, 102, 103};
    fit_text_block_frame(t);
    const Rect fitted = rec(t).frame;
    EXPECT_EQ(fitted.top, 100);
    EXPECT_EQ(fitted.left, 100);
    EXPECT_GE(fitted.bottom - fitted.top, set_object_font(t) + 2 * tblock_inset(t) - 1);
    EXPECT_GT(fitted.right - fitted.left, 2 * tblock_inset(t));
    fit_text_block_frame(t);
    EXPECT_TRUE(EqualRect(&rec(t).frame, &fitted)) << "fitting twice changes nothing";
}

TEST_F(Text_Block_Editing, EditCommandsActInsideTheTextBeingEdited)
{
    EXPECT_FALSE(tblock_edit_command(kEditCopy)) << "no block is being edited";
    select_object(t);
    begin_tblock_edit(t);
    ASSERT_TRUE(tblock_editing(t));
    ASSERT_EQ(active_object(), t);
    EXPECT_TRUE(hook_active_text_command(kEditCopy)) << "the Edit menu reaches the block";
    const int changes = changes_for_test;
    TESetSelect(0, 6, editor); // "alpha "
    EXPECT_TRUE(tblock_edit_command(kEditCut));
    EXPECT_EQ(tblock_text(t), "beta");
    EXPECT_GT(changes_for_test, changes);
    TESetSelect(4, 4, editor);
    EXPECT_TRUE(tblock_edit_command(kEditPaste));
    EXPECT_EQ(tblock_text(t), "betaalpha ");
    // Copying "beta" replaces "alpha " on the clipboard. The clear that follows removes offsets 4
    // to 10 without touching the clipboard, so the last paste gives "betabeta".
    TESetSelect(0, 4, editor);
    EXPECT_TRUE(tblock_edit_command(kEditCopy));
    EXPECT_EQ(tblock_text(t), "betaalpha ");
    TESetSelect(4, 10, editor);
    EXPECT_TRUE(tblock_edit_command(kEditClear));
    EXPECT_EQ(tblock_text(t), "beta");
    TESetSelect(4, 4, editor);
    EXPECT_TRUE(tblock_edit_command(kEditPaste));
    EXPECT_EQ(tblock_text(t), "betabeta");
    end_tblock_edit(t);
    EXPECT_EQ(tblock_text(t), "betabeta");
}

TEST_F(Text_Block_Editing, TextThatCannotReachTheClipboardIsToldWithTheCommandsMessage)
{
    ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
    select_object(t);
    begin_tblock_edit(t);
    ASSERT_TRUE(tblock_editing(t));
    ZeroScrap(); // the scrap starts up (and gives TextEdit its exchange) before ours goes in
    // Every transfer to the clipboard now fails as if memory had run out.
    te_set_scrap_procs([](Handle) { return OSErr(memFullErr); }, nullptr);
    Shell_Recorder alerts; // over whatever shell the session put in place
    struct Case {
        SInt16 item, message;
        const char *text_after;
    } cases[] = {{kEditCopy, 47, "alpha beta"}, {kEditCut, 48, " beta"}};
    for (const Case &c : cases) {
        alerts.alerts.clear();
        TESetSelect(0, 5, editor);
        // The command still counts as handled when the transfer fails. Cut removes the selected
        // "alpha" all the same and leaves " beta".
        EXPECT_TRUE(tblock_edit_command(c.item));
        ASSERT_EQ(alerts.alerts.size(), size_t(1)) << "item " << c.item;
        EXPECT_EQ(alerts.alerts[0].alert_id, kNoteAlert);
        EXPECT_EQ(alerts.last_text(), string_list_text(1002, c.message));
        // If the string list could not be read, both sides of the comparison above might be empty
        // and agree; this rules that out.
        EXPECT_FALSE(alerts.last_text().empty());
        EXPECT_EQ(tblock_text(t), c.text_after);
    }
    // The scrap's own exchange again (it keeps no way to ask for it back).
    te_set_scrap_procs(
        [](Handle te_scrap) {
            const Size n = GetHandleSize(te_scrap);
            return OSErr(PutScrap(SInt32(n), kScrapText, n > 0 ? *te_scrap : nullptr));
        },
        [](Handle te_scrap) {
            SInt32 offset = 0;
            const SInt32 n = GetScrap(te_scrap, kScrapText, &offset);
            // GetScrap returns a length or a negative error, while TextEdit's exchange expects an
            // error code, so any length becomes noErr.
            return n < 0 ? OSErr(n) : OSErr(noErr);
        });
    end_tblock_edit(t);
}

} // namespace
