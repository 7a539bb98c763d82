// A story told in the second configuration brings each revealed step into view; this program
// leaves the window where it is.
#include "tests/interface/buttons/button_session.h"

#include "diagram/objects/object_lifecycle.h"
#include "release6/release6_start.h"
#include "release6/story_variants.h"
#include "shell/program/release_variants.h"
#include "store/model/model.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"

namespace {

// Tells a two-step story whose second object lies far outside the window, and checks whether the
// telling scrolls to it, first without the second configuration and then with it. Each pass
// restores the drawing and stops the configuration itself; the teardown does both again, so that
// an assertion failing in mid-pass leaves nothing started for the next test.
class Release6_Story_View : public Button_Session {
protected:
    void TearDown() override
    {
        stop_release6();
        story_restore_drawing(current_drawing_model());
        Button_Session::TearDown();
    }
};

SInt16 object_named(const char *name) { return (*entity_at(entity_named(name)))->object_index; }

} // namespace

TEST_F(Release6_Story_View, ARevealedStepOutOfViewIsBroughtIntoViewInRelease6Only)
{
    for (bool release6 : {false, true}) {
        SCOPED_TRACE(release6 ? "release 6" : "release 8");
        if (release6)
            start_release6();
        Drawing_Handle layer = current_drawing_model();
        const SInt16 population = object_named("Population"), lifetime = object_named("lifetime");
        // lifetime far to the right and below, out of the window.
        object_record(lifetime)->location = Point{1800, 2400};
        update_drawing_extent();
        // Nothing here removes the first pass's button at 40, so the second pass puts its own at
        // 160.
        const SInt16 b = add_button(520, release6 ? 160 : 40);
        List_Handle story = new_story();
        Handle page = static_cast<Handle>(list_cursor_current(story));
        append_story_step(page, make_ref(layer, population), nullptr, 0);
        append_story_step(page, make_ref(layer, lifetime), nullptr, 0);
        button(b).value_0 = kActStory;
        button(b).story = Handle(story);
        press(b);
        ASSERT_TRUE(drawing_tells_story(layer));
        // The key goes through the event loop with the drawing window left, and entered is kept in
        // step with that.
        leave_drawing_window();
        entered = false;
        post_key(' ');
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
        // Checked first, so that the view result cannot come from a step that was never revealed.
        ASSERT_EQ(object_record(lifetime)->story_shown, 1);
        EXPECT_EQ(object_in_view(lifetime), release6);
        story_restore_drawing(layer);
        stop_release6();
    }
}
