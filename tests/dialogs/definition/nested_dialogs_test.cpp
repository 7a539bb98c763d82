// A dialog opened from a definition dialog (Units..., Dimensions...), in the program as main
// starts it on examples/population.qrm: once both have closed, the model window is active again,
// its title bar and scroll bars drawn as before the dialogs opened.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/stock/stock_dialog.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/windows/windows.h"

#include <vector>

namespace {

class Nested_Dialogs : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_every_subsystem();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    // Where the first object of the kind shows in the model window, global.
    Point object_point(UInt8 kind)
    {
        enter_drawing_window(window);
        Point at{-1, -1};
        for (SInt16 i = 0; i < object_slot_end() && at.h < 0; ++i)
            if (object_kind(i) == kind)
                at = window_point(window, model_to_window_point(object_location(i)));
        leave_drawing_window();
        return at;
    }
    // The pixels of the window's title bar and of its two scroll bars.
    std::vector<UInt32> chrome_pixels()
    {
        const Rect frame = window_structure_rect(window), content = window_content_rect(window);
        std::vector<Rect> parts{Rect{frame.top, frame.left, content.top, frame.right}};
        if (Window_Record *rec = window_record_of(window))
            for (ControlHandle bar : {rec->v_bar, rec->h_bar})
                if (bar) {
                    const Rect r = (*bar)->contrlRect;
                    const Point tl = window_point(window, Point{r.top, r.left});
                    const Point br = window_point(window, Point{r.bottom, r.right});
                    parts.push_back(Rect{tl.v, tl.h, br.v, br.h});
                }
        std::vector<UInt32> out;
        for (const Rect &r : parts)
            for (SInt16 v = r.top; v < r.bottom; ++v)
                for (SInt16 h = r.left; h < r.right; ++h)
                    out.push_back(frame_pixel(h, v));
        return out;
    }
    WindowPtr window = nullptr;
};

// Each road: a double-click on a variable, its dialog's clicks, the last one in the dialog opened
// over it (its Cancel), then the definition dialog's Cancel.
struct Road {
    const char *name;
    UInt8 kind;
    std::vector<SInt16> clicks;
    SInt16 cancel;
};

TEST_F(Nested_Dialogs, AfterADialogOverADefinitionDialogClosesTheModelWindowIsActiveAndWhole)
{
    const Road roads[] = {
        {"the stock's Units...", 's', {kStockUnits, 2}, kStockCancel},
        {"the converter's Dimensions...", 'c', {kConvArrayed, kConvDimensionsNoSets, kDimCancel}, kConvCancel},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        const Point at = object_point(road.kind);
        ASSERT_GE(at.h, 0) << "the example has the variable";
        advance_ticks(120);
        post_click(at); // the variable selected, as the double-click leaves it
        run_loop_until_idle();
        const std::vector<UInt32> before = chrome_pixels();
        static int dialogs_seen = 0;
        dialogs_seen = 0;
        for (const SInt16 item : road.clicks) {
            script_dialog_check([](DialogPtr) { ++dialogs_seen; });
            script_dialog_click(item);
        }
        script_dialog_click(road.cancel);
        advance_ticks(120);
        post_double_click(at);
        run_loop_until_idle();
        EXPECT_EQ(dialog_script_left(), 0u);
        clear_dialog_script();
        ASSERT_EQ(dialogs_seen, int(road.clicks.size())) << "each click waited in a dialog";

        for (const Window_Info &w : list_windows())
            EXPECT_FALSE(w.visible && is_dialog(w.window)) << "no dialog is left: " << w.title;
        EXPECT_TRUE(window_peek(window)->hilited) << "the title bar is drawn active";
        Window_Record *rec = window_record_of(window);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->active, 1);
        for (ControlHandle bar : {rec->v_bar, rec->h_bar}) {
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE((*bar)->contrlVis) << "the scroll bar shows";
        }
        const std::vector<UInt32> after = chrome_pixels();
        ASSERT_EQ(before.size(), after.size());
        size_t differ = 0;
        for (size_t i = 0; i < before.size(); ++i)
            differ += before[i] != after[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << "title bar and scroll bars look as before the dialogs";
    }
}

} // namespace
