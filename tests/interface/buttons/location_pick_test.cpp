// Location picking through the real program: the menus are disabled for the whole pick, and a
// pick whose object went away ends at the next click instead of holding the user in it.
#include "tests/story/play/play_session.h"

#include "dialogs/kit/dialog_entries.h"
#include "interface/buttons/location_pick.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "store/model/services.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

namespace {

bool pick_menus_enabled(bool enabled)
{
    for (SInt16 id : {402, 403, 404, 406}) {
        MenuHandle menu = loaded_menu(id); // the Diagram menu is in the bar only with a diagram in front
        if (!menu || (((*menu)->enableFlags & 1) != 0) != enabled) // bit 0: the whole menu
            return false;
    }
    return true;
}

class Location_Pick : public Play_Session {};

TEST_F(Location_Pick, APickWhoseObjectWasDeletedEndsWithTheMenusBack)
{
    start_example("population.qrm");
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    const SInt16 object = entity_to_object_index(current_parts().model, entity_named("lifetime"));
    ASSERT_GE(object, 0);

    entry_set_defined_object(object);
    entry_begin_location_pick();
    EXPECT_TRUE(hook_location_pick_active());
    EXPECT_TRUE(pick_menus_enabled(false));
    EXPECT_NE(pick_start_place(), nullptr);

    delete_drawing_object(current_drawing_model(), object);
    post_click_in(window, Point{200, 300});
    run_loop_until_idle();

    EXPECT_FALSE(hook_location_pick_active());
    EXPECT_TRUE(pick_menus_enabled(true));
    EXPECT_EQ(pick_start_place(), nullptr);
}

TEST_F(Location_Pick, EndingAPickBringsTheMenusBack)
{
    start_example("population.qrm");
    entry_begin_location_pick();
    EXPECT_TRUE(pick_menus_enabled(false));
    entry_end_location_pick();
    EXPECT_FALSE(hook_location_pick_active());
    EXPECT_TRUE(pick_menus_enabled(true));
    dispose_pick_start_place();
}

} // namespace
