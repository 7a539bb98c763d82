// Buttons in the running program: the program started headless as main starts it, on a copy of
// an example document, with its model window open; buttons are made in the model layer and
// pressed through the test driver.
#pragma once

#include "diagram/diagram_start.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "interface/buttons/button_actions.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/presentation/button_support.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "story/story_start.h"
#include "tests/shell/shell_session.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <string>

class Button_Session : public Shell_Session {
protected:
    WindowPtr window = nullptr;
    std::string path;
    bool entered = false;

    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset(); // the program's own tables
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
        path = copy_example("population.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
    }
    void TearDown() override
    {
        if (entered)
            leave_drawing_window();
        reset_button_command_sink();
        clear_button_file_command();
        reset_dialog_entries();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    // A new button of the model layer at a model point, with its record as made for a new one.
    SInt16 add_button(SInt16 v, SInt16 h)
    {
        const SInt16 object = create_diagram_entity('N', Point{v, h}, kNoIndex, false);
        EXPECT_GE(object, 0);
        if (object_record(object))
            object_record(object)->selection_state = 0;
        return object;
    }
    Button_Type &button(SInt16 object) { return *current_button(object); }

    static Point centre(const Rect &r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
    // Events given to the program's own loop, as a user gives them.
    template <typename Post> void through_loop(Post post)
    {
        leave_drawing_window();
        entered = false;
        post();
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
    void switch_layer(SInt16 part)
    {
        layout_layer_switch();
        const Point at = centre(layer_switch_part_rect(part));
        through_loop([&] { post_click_in(window, at); });
    }
    void double_click(SInt16 object)
    {
        select_object(object);
        const Rect face = object_rect_with_label(object);
        const Point at = window_point(window, Point{SInt16(face.top + 4), SInt16(face.left + 4)});
        through_loop([&] { post_double_click(at); });
    }
    // The document saved and closed, then opened again from its file with its model window
    // entered; between the two a test may change what lies beside the file.
    void save_and_close()
    {
        ASSERT_TRUE(save_document());
        set_document_change_state(1);
        leave_drawing_window();
        entered = false;
        close_open_document();
    }
    void open_again()
    {
        ASSERT_EQ(open_document_file(path), noErr);
        set_quit_flag(false);
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
    }
    void save_and_reopen()
    {
        save_and_close();
        open_again();
    }
    // The next Open dialog opens its first row (files sorted by name, folders first).
    static void script_open_first_row()
    {
        script_dialog_check([](DialogPtr) {
            const Rect r = standard_file_dialog_rect();
            post_click(Point{SInt16(r.top + kSFListRect.top + 9), SInt16(r.left + 60)});
        });
        script_dialog_click(sfItemOpenButton);
    }
    // A click in the middle of the button, through the event loop.
    void press(SInt16 object)
    {
        const Rect r = object_rect_with_label(object);
        const Point global = window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        leave_drawing_window();
        entered = false;
        post_click(global);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
};
