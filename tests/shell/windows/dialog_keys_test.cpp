// Keys in a dialog of the program as main starts it (Run > Time Specs on examples/population.qrm):
// Tab moves through the edit fields and Shift+Tab walks the same round backwards.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/run_settings/run_times_dialog.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <vector>

namespace {

// Walks the edit fields of a live modal dialog by a script queued in advance and compares the
// fields visited. The fixture puts in the real subsystems before it opens the document, and takes
// their tables out before the base tear-down. The test queues keys and checks first, and only then
// posts the menu choice that opens the dialog; the event loop plays the script, and the results
// are compared after it.
class Dialog_Keys : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_every_subsystem();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }
};

TEST_F(Dialog_Keys, ShiftTabMovesToThePreviousField)
{
    std::vector<SInt16> forward, backward;
    auto note = [](std::vector<SInt16> *into) {
        // editField counts from 0 and item numbers from 1, hence the + 1. The check runs later,
        // inside the event loop, so the vector it points to must outlive that loop.
        script_dialog_check([into](DialogPtr d) { into->push_back(SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1)); });
    };
    note(&forward);
    for (int i = 0; i < 3; ++i) {
        script_dialog_key(kTabCharCode);
        note(&forward);
    }
    // Three steps retrace the forward walk to the first field; the fourth steps off its front.
    for (int i = 0; i < 4; ++i) {
        script_dialog_key(kTabCharCode, shiftKey);
        note(&backward);
    }
    script_dialog_key(kTabCharCode);
    note(&backward);
    script_dialog_click(kTimeCancel);
    post_menu_choice(kRunMenu, kTimeSpecsItem);
    run_loop_until_idle();
    // Nothing left over shows that the script ran through to the Cancel click.
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(forward.size(), 4u);
    ASSERT_EQ(backward.size(), 5u);
    EXPECT_EQ(forward[0], kTimeFrom) << "the dialog opens in From";
    EXPECT_NE(forward[1], forward[0]);
    EXPECT_EQ(backward[0], forward[2]) << "Shift+Tab goes back one field";
    EXPECT_EQ(backward[1], forward[1]);
    EXPECT_EQ(backward[2], forward[0]);
    EXPECT_NE(backward[3], forward[0]) << "from the first field to the last";
    EXPECT_EQ(backward[4], forward[0]) << "Tab from the last field comes round to the first";
}

} // namespace
