// A sector made in the program's window: the frame tool draws it, its title is typed in place,
// its open button closes it over its contents, and the saved document opens again with the same
// sector and the same memberships.
#include "tests/shell/shell_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "toolbox/menus/menus.h"
#include "shell/documents/open_document.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class Sector_Window : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_tool_seams();
        reset_tool_tips();
        reset_frame_seams();
        make_tool_current(kToolPointer);
        Shell_Session::TearDown();
    }
    WindowPtr open_model(const std::string &path)
    {
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
    Point button_centre(WindowPtr window, SInt16 tool)
    {
        const Rect r = tool_button(tool).rect;
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    SInt16 only_sector(WindowPtr window)
    {
        enter_drawing_window(window);
        SInt16 found = -1, count = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'g') {
                found = i;
                ++count;
            }
        leave_drawing_window();
        return count == 1 ? found : SInt16(-1);
    }
    // Every entity's owning sector, by entity index.
    std::vector<SInt32> memberships(WindowPtr window)
    {
        enter_drawing_window(window);
        std::vector<SInt32> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            const diagram_struct *o = object_record(i);
            if (!o)
                continue;
            out.push_back(o->kind);
            out.push_back(object_sector(i));
        }
        leave_drawing_window();
        return out;
    }
};

TEST_F(Sector_Window, ASectorDrawnTitledAndClosedIsKeptInTheSavedDocument)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    post_click(button_centre(window, kSectorFrameTool));
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), kSectorFrameTool);
    // Below and left of the example's diagram, where the frame takes in nothing.
    post_click(window_point(window, Point{330, 60}));
    run_loop_until_idle();
    const SInt16 sector = only_sector(window);
    ASSERT_GE(sector, 0) << "the frame tool made one sector";
    EXPECT_EQ(current_tool(), kToolPointer) << "a made frame gives the pointer back";
    EXPECT_EQ(document_change_state(), 2);

    post_typed_text("Harbour");
    post_key('\r');
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(std::string(frame_title_text(sector)), "Harbour");
    const Rect hit = open_button_hit_rect(sector);
    leave_drawing_window();

    post_click(window_point(window, Point{SInt16((hit.top + hit.bottom) / 2), SInt16((hit.left + hit.right) / 2)}));
    run_loop_until_idle();
    enter_drawing_window(window);
    const SInt16 flags = object_record(sector)->flag_word;
    leave_drawing_window();
    EXPECT_EQ(flags & (kFrameOpen | kFrameHoldsContents), kFrameHoldsContents) << "closed, holding its contents";
    expect_window_image(window, "sector_closed");

    const std::vector<SInt32> before = memberships(window);
    post_key('s', cmdKey);
    run_loop_until_idle();
    EXPECT_NE(document_change_state(), 2) << "saved";
    ASSERT_TRUE(close_model_document());
    run_loop_until_idle();
    ASSERT_EQ(open_document_file(path), 0);
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    const SInt16 reopened = only_sector(window);
    ASSERT_GE(reopened, 0);
    enter_drawing_window(window);
    EXPECT_EQ(std::string(frame_title_text(reopened)), "Harbour");
    EXPECT_EQ(object_record(reopened)->flag_word & (kFrameOpen | kFrameHoldsContents | kFrameTitleBar),
              kFrameHoldsContents | kFrameTitleBar);
    leave_drawing_window();
    EXPECT_EQ(memberships(window), before) << "memberships included";
}

// A sector selected by a click on its bar can be copied, cut and cleared from the Edit menu.
TEST_F(Sector_Window, ASectorSelectedByItsBarIsClearedFromTheEditMenu)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    post_click(button_centre(window, kSectorFrameTool));
    run_loop_until_idle();
    post_click(window_point(window, Point{330, 60}));
    run_loop_until_idle();
    post_key('\r');
    run_loop_until_idle();
    const SInt16 sector = only_sector(window);
    ASSERT_GE(sector, 0);
    post_click(window_point(window, Point{600, 700})); // empty space: nothing selected
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_FALSE(object_selected(sector));
    const Rect holds = holds_button_hit_rect(sector);
    leave_drawing_window();
    advance_ticks(100);
    post_click(window_point(window, Point{SInt16((holds.top + holds.bottom) / 2), SInt16(holds.left - 40)}));
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_TRUE(object_selected(sector)) << "a click on the bar selects the sector";
    leave_drawing_window();
    event_loop_pass(); // the menus follow the selection
    MenuHandle edit = GetMenuHandle(kEditMenu);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(item_enabled(edit, kCutItem));
    EXPECT_TRUE(item_enabled(edit, kCopyItem));
    EXPECT_TRUE(item_enabled(edit, kClearItem));
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    EXPECT_EQ(only_sector(window), -1) << "Clear took the sector away";
}

} // namespace

namespace {

// The dark pixels of a window rectangle (local), as the frame shows them.
std::vector<Point> dark_pixels(WindowPtr window, const Rect &r)
{
    std::vector<Point> out;
    for (SInt16 v = r.top; v < r.bottom; ++v)
        for (SInt16 h = r.left; h < r.right; ++h) {
            const Point g = window_point(window, Point{v, h});
            const UInt32 p = frame_pixel(g.h, g.v);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x60)
                out.push_back(Point{v, h});
        }
    return out;
}

// A sector that animates its opening grows its contents into view from the centre and ends drawn
// as a plain opening draws it.
TEST_F(Sector_Window, AnAnimatedOpeningEndsAsAPlainOne)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    post_click(button_centre(window, kSectorFrameTool));
    run_loop_until_idle();
    post_click(window_point(window, Point{330, 60}));
    run_loop_until_idle();
    const SInt16 sector = only_sector(window);
    ASSERT_GE(sector, 0);
    enter_drawing_window(window);
    const Rect hit = open_button_hit_rect(sector);
    leave_drawing_window();
    const Point open_button = window_point(window, Point{SInt16((hit.top + hit.bottom) / 2), SInt16((hit.left + hit.right) / 2)});
    auto click_open_button = [&] {
        post_click(open_button);
        run_loop_until_idle();
        advance_ticks(2 * GetDblTime()); // clicks far apart: none is a double-click
    };
    auto image = [&](const char *name) {
        const std::string path = ::testing::TempDir() + name + ".png";
        EXPECT_EQ(write_window_png(window, path), noErr);
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::remove(path.c_str()); // the test leaves no file behind
        return bytes;
    };
    click_open_button(); // closed
    click_open_button(); // open again, plainly
    const std::string plain = image("plain_opening");
    click_open_button();
    enter_drawing_window(window);
    object_record(sector)->flag_word |= kFrameAnimate;
    leave_drawing_window();
    click_open_button();
    enter_drawing_window(window);
    EXPECT_TRUE(object_record(sector)->flag_word & kFrameOpen);
    leave_drawing_window();
    EXPECT_EQ(image("animated_opening"), plain);
}

} // namespace

// A sector drawn just below a converter puts its title bar over it: the converter stays drawn
// above the bar, every dark pixel of it still dark once the sector is titled.
TEST_F(Sector_Window, ANewSectorsTitleBarLeavesTheConverterUnderItShown)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    SInt16 converter = -1;
    for (SInt16 i = 0; i < object_slot_end() && converter < 0; ++i)
        if (object_kind(i) == 'c' && !object_record(i)->alias_flag)
            converter = i;
    ASSERT_GE(converter, 0);
    Rect shape = object_bounds(converter);
    InsetRect(&shape, 8, 8); // the circle without its name
    leave_drawing_window();
    const std::vector<Point> before = dark_pixels(window, shape);
    ASSERT_FALSE(before.empty());

    post_click(button_centre(window, kSectorFrameTool));
    run_loop_until_idle();
    // The frame's top-left a little below and left of the converter: its bar runs over it.
    post_click(window_point(window, Point{SInt16(shape.bottom + 6), SInt16(shape.left - 30)}));
    run_loop_until_idle();
    const SInt16 sector = only_sector(window);
    ASSERT_GE(sector, 0);
    enter_drawing_window(window);
    Rect bar = frame_title_rect(sector), meet;
    model_to_window_rect(&bar);
    leave_drawing_window();
    ASSERT_TRUE(SectRect(&bar, &shape, &meet)) << "the bar lies over the converter";
    post_key('\r');
    run_loop_until_idle();
    advance_ticks(100);
    run_loop_until_idle();
    const std::vector<Point> after = dark_pixels(window, shape);
    size_t kept = 0;
    for (Point p : before)
        kept += size_t(std::count_if(after.begin(), after.end(), [p](Point q) { return q.v == p.v && q.h == p.h; }));
    EXPECT_EQ(kept, before.size()) << "of the converter's dark pixels";
}
