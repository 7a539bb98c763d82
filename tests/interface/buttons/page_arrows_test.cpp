// The page arrows of a Scene window: pressed through the test driver they step through the Act's
// Scenes, not beyond the first or the last, and a press released off the arrow takes no step;
// outside the page views they do not react.
#include "tests/story/play/play_session.h"

#include "diagram/tools/tools.h"
#include "interface/buttons/page_arrows.h"
#include "shell/program/event_loop.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/model/services.h"
#include "story/play/play_runtime.h"
#include "toolbox/testing/test_driver.h"

namespace {

constexpr Point kPreviousArrow{10, 6}, kNextArrow{10, 17}; // window coordinates

class Page_Arrows : public Play_Session {
protected:
    WindowPtr window = nullptr;

    // The first Act with three Scenes, shown in a Scene window in front.
    void SetUp() override
    {
        Play_Session::SetUp();
        start_program();
        for (int i = 0; i < 2; ++i)
            add_scene(act(0));
        ASSERT_EQ(act_scene_count(act(0)), 3);
        window = view_window(kSceneWindowKind, 0, scene_of(act(0)));
        ASSERT_NE(window, nullptr);
        show_and_select_window(window);
        run_loop_until_idle();
        ASSERT_EQ(svc_view_mode(), 4) << "the Scene window is in front";
    }
    void add_scene(Act_Handle a)
    {
        Drawing_Handle drawing = new_drawing_model(kScenePage, nullptr);
        auto page = reinterpret_cast<Scene_Handle>(NewHandleClear(sizeof(Scene_Record)));
        (*page)->owner = Handle(a);
        (*page)->drawing = drawing;
        (*drawing)->owner = page;
        List_Handle list = (*a)->scenes;
        const SInt32 at = list_cursor_index(list);
        list_cursor_go_to(list, list_cursor_count(list));
        list_cursor_insert(list, page);
        list_cursor_go_to(list, at);
    }
    SInt32 scene() const { return act_scene_index(act(0)); }
    void press(Point local)
    {
        post_click_in(window, local);
        run_loop_until_idle();
    }
};

TEST_F(Page_Arrows, TheArrowsStepThroughTheScenesAndStopAtEitherEnd)
{
    struct Step {
        Point arrow;
        SInt32 after;
        const char *what;
    };
    const Step steps[] = {
        {kPreviousArrow, 0, "on the first Scene the previous arrow ignores the press"},
        {kNextArrow, 1, "next"},
        {kNextArrow, 2, "next, to the last Scene"},
        {kNextArrow, 2, "on the last Scene the next arrow ignores the press"},
        {kPreviousArrow, 1, "previous"},
    };
    for (const Step &s : steps) {
        press(s.arrow);
        EXPECT_EQ(scene(), s.after) << s.what;
    }
}

TEST_F(Page_Arrows, APressReleasedOffTheArrowTakesNoStepButIsTaken)
{
    post_mouse_down(window_point(window, kNextArrow));
    post_mouse_move(window_point(window, Point{120, 200}));
    post_mouse_up(window_point(window, Point{120, 200}));
    run_loop_until_idle();
    EXPECT_EQ(scene(), 0);

    // Straight to the tracker: the press is reported as handled all the same.
    enter_drawing_window(window);
    post_mouse_up(window_point(window, Point{120, 200}));
    EXPECT_TRUE(track_next_page_arrow(kNextArrow));
    leave_drawing_window();
    EXPECT_EQ(scene(), 0);
}

TEST_F(Page_Arrows, OutsideThePageViewsNeitherArrowReacts)
{
    press(kNextArrow);
    ASSERT_EQ(scene(), 1) << "both arrows are active here";
    enter_drawing_window(window);
    for (SInt16 mode : {0, 1, 2}) {
        set_view_mode_value(mode);
        EXPECT_FALSE(track_previous_page_arrow(kPreviousArrow)) << "mode " << mode;
        EXPECT_FALSE(track_next_page_arrow(kNextArrow)) << "mode " << mode;
    }
    leave_drawing_window();
    EXPECT_EQ(scene(), 1);
}

TEST_F(Page_Arrows, TheFirstSceneShowsThePreviousArrowInactive)
{
    {
        Port_Keeper keep(window);
        InvalRect(&window->portRect);
    }
    run_loop_until_idle();
    const Point top_left = window_point(window, Point{0, 0}), bottom_right = window_point(window, Point{20, 30});
    expect_area_image(Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h}, "page_arrows_first_scene");
}

} // namespace
