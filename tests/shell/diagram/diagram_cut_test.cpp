// Edit > Cut in the real drawing window: two converters selected by scripted clicks and cut with
// Ctrl+X leave the window without them (one golden image) and the clipboard holding the picture,
// the object stream and the scrap record, their connectors gone with them; Edit > Undo brings
// them back.
#include "tests/shell/shell_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/clipboard/scrap_record.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "toolbox/menus/menus.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"

#include <vector>

namespace {

class Diagram_Cut : public Shell_Session {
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
        Shell_Session::TearDown();
    }
    // The objects of the kind in the window's drawing with their global points.
    std::vector<SInt16> objects_of(WindowPtr window, UInt8 kind, std::vector<Point> *globals)
    {
        enter_drawing_window(window);
        std::vector<SInt16> found;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind) {
                found.push_back(i);
                globals->push_back(window_point(window, model_to_window_point(object_location(i))));
            }
        leave_drawing_window();
        return found;
    }
    bool exists_in(WindowPtr window, SInt16 index)
    {
        enter_drawing_window(window);
        const bool on = object_exists(index);
        leave_drawing_window();
        return on;
    }
};

SInt32 flavour_size(ResType type)
{
    SInt32 offset = 0;
    return GetScrap(nullptr, type, &offset);
}

TEST_F(Diagram_Cut, CtrlXCutsTheSelectedConvertersAndUndoBringsThemBack)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    ShowHide(control_palette_window(), false); // the window's own image, without the palette
    std::vector<Point> points;
    const std::vector<SInt16> converters = objects_of(window, 'c', &points);
    ASSERT_GE(converters.size(), size_t(2));

    std::vector<Point> ignored;
    const size_t connectors = objects_of(window, 'a', &ignored).size();
    post_click(points[0]);
    run_loop_until_idle();
    advance_ticks(100);
    post_click(points[1], shiftKey);
    run_loop_until_idle();
    advance_ticks(100);
    post_key('x', cmdKey);
    run_loop_until_idle();

    EXPECT_EQ(objects_of(window, 'a', &ignored).size(), connectors - 2) << "their connectors went with them";
    EXPECT_FALSE(exists_in(window, converters[0]));
    EXPECT_FALSE(exists_in(window, converters[1]));
    EXPECT_GT(flavour_size(kScrapPicture), 0);
    EXPECT_GT(flavour_size(kScrapStream), 0);
    EXPECT_GE(flavour_size(kScrapModel), SInt32(kScrapHeaderSize));
    expect_window_image(window, "diagram_cut_two_converters");

    post_menu_choice(kEditMenu, kUndoItem);
    run_loop_until_idle();
    EXPECT_TRUE(exists_in(window, converters[0]));
    EXPECT_TRUE(exists_in(window, converters[1]));
    EXPECT_EQ(objects_of(window, 'a', &ignored).size(), connectors);
}

} // namespace
