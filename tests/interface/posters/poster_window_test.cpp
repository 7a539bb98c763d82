// The poster window in the running program on the population example, on the test clock: a run
// that crosses a threshold pauses and shows the poster; several posters step on with the next
// button while Run waits; a stop tab stops the run after its wait without losing typed keys; and
// the posters travel through a save and a reopen.
#include "tests/story/play/play_session.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/buttons/nav_history.h"
#include "interface/posters/poster_firing.h"
#include "interface/posters/poster_records.h"
#include "interface/posters/poster_window.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/interface/record_disposal.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/sound/wave.h"
#include "toolbox/time.h"
#include "story/media/movies.h"
#include "story/media/sounds.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/memory.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

namespace {

// Fixture for posters on the population example. A test hangs posters on variables with
// give_poster, starts the run, and lets event loop passes carry it until a crossed threshold
// pauses or stops it. Tests then read the poster queue, the window and the Run item, state that
// the program shares between the run and the poster code.
class Poster_Window : public Play_Session {
protected:
    // Read from the open document in start_routines_on, since the save test closes that document
    // and needs the same file to open it again.
    std::string path;

    void SetUp() override
    {
        Play_Session::SetUp();
        start_routines_on("population.qrm");
    }
    void TearDown() override
    {
        // A test can end, or return early from a failed ASSERT, while the run is still paused on a
        // poster. The run is stopped here before the base class takes the session down.
        if (run_state().state != kRunStopped)
            stop_run_command();
        Play_Session::TearDown();
    }
    void start_routines_on(const char *name)
    {
        start_example(name);
        path = open_document().path;
        run_loop_until_idle();
        run_control().pacing_off = true;
    }

    // A text poster on the variable: one rising threshold just above its start value, with a tab
    // for each text.
    Handle give_poster(const char *variable, std::vector<std::string> texts, double above = 0.5)
    {
        const SInt16 e = entity_named(variable);
        EXPECT_GE(e, 0) << variable;
        run_model(); // the value the run starts from
        const double start = (*entity_at(e))->value;
        // The run was started just to read the variable's start value. It is stopped again so that
        // the poster is built and given while no run is going.
        stop_run_command();
        Handle p = new_poster();
        // A new poster comes with a rising threshold at 0. Without this removal the poster would
        // have a second rising threshold, and tests that look up the lowest one from -1e9 could
        // find 0 instead of start + above.
        delete_threshold(p, kRising, 0);
        add_threshold(p, kRising, start + above);
        List_Handle t = threshold_at(p, kRising, start + above);
        // The added threshold already has a tab, which takes the first text, so new tabs are made
        // from the second text on.
        set_tab_text(threshold_current_tab(t), texts[0]);
        for (size_t i = 1; i < texts.size(); ++i) {
            Handle tab = new_poster_tab(kTabText, start + above);
            set_tab_text(tab, texts[i]);
            // Moving the cursor to the count puts it past the last tab, so the tabs keep the order
            // of the texts. For "One", "Two" the cursor goes to 1 and "Two" becomes the tab with
            // index 1, where the reopen test looks for it.
            list_cursor_go_to(t, list_cursor_count(t));
            list_cursor_insert(t, tab);
        }
        // The inserts left the cursor further down the list. Back at 0, the threshold's current
        // tab is the first text again.
        list_cursor_go_to(t, 0);
        // The call takes the address of a handle, so it gets a copy and p stays as the value
        // returned. Callers go on changing thresholds and tabs through that handle after the
        // poster is given.
        Handle given = p;
        set_entity_poster(e, &given);
        return p;
    }
    // Runs through the event loop until the run pauses or stops.
    void run_until_paused()
    {
        run_model();
        // The limit of 400 passes keeps a run that crosses no threshold from hanging the test; the
        // caller's check of the run state then fails instead.
        for (int i = 0; i < 400 && run_state().state == kRunRunning; ++i)
            event_loop_pass();
    }
    static bool run_item_enabled() { return item_enabled(GetMenuHandle(kRunMenu), 1); }
    static bool window_shows()
    {
        // The pointer is tested first because there may be no window yet. The visible flag lies in
        // the window record behind the port, hence the cast.
        return poster_window() && reinterpret_cast<WindowPeek>(poster_window())->visible;
    }
    static Rect port() { return poster_window()->portRect; }
    void click_next()
    {
        const Rect r = poster_next_button_rect(port());
        // Aims at the middle of the button, worked out from the window's present size. A Point
        // takes the vertical coordinate first.
        post_click_in(poster_window(), Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        run_loop_until_idle();
    }
};

TEST_F(Poster_Window, ARunCrossingAThresholdPausesAndShowsTheTextPoster)
{
    give_poster("Population", {"The population has grown."});
    ASSERT_FALSE(window_shows()) << "hidden until a poster fires";
    run_until_paused();
    ASSERT_EQ(run_state().state, kRunPaused);
    ASSERT_TRUE(window_shows());
    EXPECT_EQ(port().right - port().left, 350);
    EXPECT_EQ(port().bottom - port().top, 175);
    EXPECT_EQ(poster_queue_count(), 1);
    EXPECT_FALSE(posters_left_to_see()) << "no next button for a single poster";
    EXPECT_TRUE(run_item_enabled());
    // Lets the window's pending drawing finish before its pixels are compared with the stored
    // image.
    run_loop_until_idle();
    expect_window_image(poster_window(), "poster_window_text");

    // Resuming closes the queue and hides the window.
    run_model();
    for (int i = 0; i < 3; ++i)
        event_loop_pass();
    EXPECT_FALSE(window_shows());
    EXPECT_EQ(poster_queue(), nullptr);
}

TEST_F(Poster_Window, ThreePostersStepOnWithTheNextButtonWhileRunWaits)
{
    // All three thresholds have to be crossed by the time the run pauses, since the queue is
    // expected to hold three posters at once. Population gets the default 0.5 above its start
    // value, the other two 0.01. The index then goes 0, 1, 2, and Run stays disabled until it
    // reaches 2.
    give_poster("Population", {"First"});
    give_poster("births", {"Second"}, 0.01);
    give_poster("deaths", {"Third"}, 0.01);
    run_until_paused();
    ASSERT_EQ(run_state().state, kRunPaused);
    ASSERT_EQ(poster_queue_count(), 3);
    EXPECT_EQ(current_poster_index(), 0);
    EXPECT_TRUE(posters_left_to_see());
    EXPECT_FALSE(run_item_enabled());
    EXPECT_EQ(palette_button_state(1), 1) << "the palette's Run button waits too";
    click_next();
    EXPECT_EQ(current_poster_index(), 1);
    EXPECT_FALSE(run_item_enabled());
    click_next();
    EXPECT_EQ(current_poster_index(), 2);
    EXPECT_FALSE(posters_left_to_see());
    EXPECT_TRUE(run_item_enabled()) << "Run comes back with the last poster";
    EXPECT_EQ(palette_button_state(1), 0);
}

TEST_F(Poster_Window, AStopTabStopsTheRunAfterItsWaitAndTypedKeysStay)
{
    Handle p = give_poster("Population", {"Stop here"});
    // A search upwards from -1e9 finds the lowest rising threshold, here the one that give_poster
    // left, so the test need not know the variable's start value.
    set_tab_stops_run(threshold_current_tab(threshold_at(p, kRising, next_threshold_value(p, -1e9))), true);
    run_model();
    const UInt32 before = TickCount();
    // Step without the loop so that a key and a click wait in the queue when the poster fires.
    post_key('k');
    post_click(Point{300, 300});
    for (int i = 0; i < 400 && run_state().state == kRunRunning; ++i)
        run_idle_step();
    EXPECT_EQ(run_state().state, kRunStopped);
    // 2500 milliseconds at about 17 a tick give 147 ticks in whole numbers. That is 2.45 seconds
    // at 60 ticks a second, a lower bound slightly under the nominal wait.
    EXPECT_GE(TickCount() - before, UInt32(2500 / 17)) << "the poster stayed 2.5 s";
    EventRecord e;
    // EventAvail looks at the queue without taking anything out, so this check leaves the queue as
    // it was for the next one.
    EXPECT_TRUE(EventAvail(keyDownMask, &e)) << "the typed key is still there";
    EXPECT_FALSE(EventAvail(mDownMask, &e)) << "the click made during the wait is dropped";
    EXPECT_TRUE(run_item_enabled());
}

TEST_F(Poster_Window, StoppingWithUnseenPostersShowsEachFirst)
{
    give_poster("Population", {"First"});
    give_poster("births", {"Second"}, 0.01);
    give_poster("deaths", {"Third"}, 0.01);
    run_until_paused();
    ASSERT_EQ(poster_queue_count(), 3);
    const UInt32 before = TickCount();
    stop_run_command();
    EXPECT_EQ(run_state().state, kRunStopped);
    // The first poster was already up during the pause, so the stop has two more to show: 2 * 147
    // = 294 ticks. The time is read right after the command, which therefore has to hold the waits
    // itself.
    EXPECT_GE(TickCount() - before, 2 * UInt32(2500 / 17)) << "the second and third posters had their time";
    EXPECT_EQ(poster_queue(), nullptr);
    EXPECT_TRUE(run_item_enabled());
}

TEST_F(Poster_Window, AfterTheLastPosterTheDocumentGoesToTheTabsPlace)
{
    Handle p = give_poster("Population", {"Look there"});
    Handle place = svc_play_where_capture(false);
    ASSERT_NE(place, nullptr);
    set_tab_location(threshold_current_tab(threshold_at(p, kRising, next_threshold_value(p, -1e9))), place);
    // Taken before the run, so that the move to the tab's place shows as exactly one more entry.
    const SInt32 history = nav_history_count();
    run_until_paused();
    ASSERT_EQ(run_state().state, kRunPaused);
    event_loop_pass(); // the idle time after the poster went up
    EXPECT_EQ(nav_history_count(), history + 1) << "the place left can be gone back to";
}

TEST_F(Poster_Window, ASoundOnlyPosterPlaysWithTheWindowHiddenAndEndsWithItsSound)
{
    Wave_Sound wave;
    wave.rate = 6000;
    wave.channels = 1;
    wave.bits = 8;
    wave.samples.assign(6000, 100); // one second
    const std::vector<UInt8> bytes = wave_bytes(wave);
    const std::string file = (folder / "chime.wav").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // The empty text is a placeholder: give_poster sets up the threshold, and the tab is turned
    // into a sound tab afterwards.
    Handle p = give_poster("Population", {""});
    Handle tab = threshold_current_tab(threshold_at(p, kRising, next_threshold_value(p, -1e9)));
    set_tab_kind(tab, kTabSound);
    Handle sound = NewHandleClear(Size(sizeof(Media_Tab)));
    auto *m = reinterpret_cast<Media_Tab *>(*sound);
    // The name is a Pascal string, with its length in byte 0 and the characters from byte 1. The
    // cleared block leaves the other fields zero.
    m->location.name[0] = UInt8(file.size());
    std::memcpy(m->location.name + 1, file.data(), file.size());
    set_tab_sound(tab, sound);

    run_until_paused();
    ASSERT_EQ(run_state().state, kRunPaused);
    EXPECT_FALSE(window_shows()) << "nothing to see";
    EXPECT_TRUE(wave_sound_is_playing());
    EXPECT_NE(poster_queue(), nullptr);
    // The sound has 6000 samples at 6000 a second, so it lasts 60 ticks; 61 takes the test clock
    // just past its end. The passes after it let the program notice that and close the queue.
    advance_test_ticks(61);
    for (int i = 0; i < 5; ++i)
        event_loop_pass();
    EXPECT_EQ(poster_queue(), nullptr) << "the sound's end closes the queue";
    EXPECT_FALSE(window_shows());
}

// A tab's copy, as the tab editor works on it, opens its own movie and holds its own registered
// place; disposing a tab closes its movie.
TEST_F(Poster_Window, ACopiedMovieTabHasItsOwnMovieAndPlace)
{
    ASSERT_TRUE(movie_layer_present());
    const std::filesystem::path clip = std::filesystem::path(testing::TempDir()) / "poster_clip.mp4";
    // The destructor removes the clip even when an ASSERT returns early. It uses the overload that
    // reports through an error code, because an exception leaving a destructor would end the
    // program.
    struct Remove_Clip {
        std::filesystem::path path;
        ~Remove_Clip()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored); // the test leaves no file behind
        }
    } remove_clip{clip};
    Movie_Spec spec;
    spec.width = 40;
    spec.height = 30;
    spec.frame_colours.assign(10, 0x3070C0);
    ASSERT_EQ(write_colour_movie(clip.string(), spec), noErr);
    Handle tab = new_poster_tab(kTabMovie, 0);
    const std::string name = clip.string();
    // The length has to fit in the one byte that starts the location's name.
    ASSERT_LT(name.size(), 255u);
    Media_Tab &m = poster_tab(tab)->media;
    m.location.name[0] = UInt8(name.size());
    std::memcpy(m.location.name + 1, name.data(), name.size());
    Handle movie = tab_movie(tab);
    ASSERT_TRUE(is_movie(movie));
    set_tab_location(tab, svc_play_where_capture(true));
    ASSERT_NE(tab_location(tab), nullptr);

    Handle copy = duplicate_poster_tab(tab);
    ASSERT_NE(copy, nullptr);
    // The copy starts without a movie and opens its own on the first tab_movie call. With a shared
    // one, disposing the first tab would close the movie under the copy.
    EXPECT_EQ(poster_tab(copy)->media.data, nullptr) << "no borrowed movie";
    Handle own = tab_movie(copy);
    EXPECT_TRUE(is_movie(own));
    EXPECT_NE(own, movie);
    ASSERT_NE(tab_location(copy), nullptr);
    EXPECT_NE(tab_location(copy), tab_location(tab));
    // The two places are different handles with the same contents, so the bytes are compared
    // rather than the handles.
    EXPECT_EQ(std::memcmp(*tab_location(copy), *tab_location(tab), sizeof(Play_Where)), 0);

    dispose_poster_tab(tab);
    EXPECT_FALSE(is_movie(movie)) << "the movie closed with its tab";
    EXPECT_TRUE(is_movie(own));
    dispose_poster_tab(copy);
    EXPECT_FALSE(is_movie(own));
}

TEST_F(Poster_Window, ThePosterTravelsThroughASaveAndAReopen)
{
    Handle p = give_poster("Population", {"One", "Two"});
    set_poster_high(p, 500);
    add_threshold(p, kFalling, 40);
    set_tab_timing(threshold_tab_at(p, kFalling, 40), kTimingRepeat);
    set_tab_interval(threshold_tab_at(p, kFalling, 40), 4);
    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file(path), noErr);
    run_loop_until_idle();

    // The poster is looked up by name in the reopened document, because p belonged to the one that
    // was closed.
    Handle read = (*entity_at(entity_named("Population")))->poster;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(poster_high(read), 500);
    // One rising threshold from give_poster and the falling one at 40; the rising one at 0 that a
    // new poster brings was deleted before the save.
    EXPECT_EQ(poster_threshold_count(read), 2);
    List_Handle rising = threshold_at(read, kRising, next_threshold_value_in(read, kRising, -1e9));
    ASSERT_EQ(list_cursor_count(rising), 2);
    EXPECT_EQ(tab_text(static_cast<Handle>(list_cursor_nth(rising, 1))), "Two");
    Handle falling = threshold_tab_at(read, kFalling, 40);
    EXPECT_EQ(tab_timing(falling), kTimingRepeat);
    EXPECT_EQ(tab_interval(falling), 4);
}

} // namespace
