// Movies attached to diagram objects, in the program as main starts it on a copy of an example:
// the entry chosen for a value, entries inserted and deleted, a movie frame whose movie plays on
// a double click and stops on a click, a pause and a stop of the run stopping and rewinding it,
// the equation view hiding it, a damaged movie told by name while the run still completes, and
// the frame's picture at a fixed time.
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/neighbour_hooks.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "store/services/shell_services.h"
#include "story/media/media_tabs.h"
#include "toolbox/files/files.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_tree.h"
#include "store/interface/media_records.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "story/media/media_strings.h"
#include "story/media/movies.h"
#include "story/media/object_movies.h"
#include "story/story_start.h"
#include "tests/shell/shell_session.h"
#include "toolbox/memory.h"
#include "toolbox/movies/movie_codecs.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/resources.h"
#include "toolbox/sound/sound.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Checks movies attached to diagram objects, from the bare record up to a document that is saved,
// moved, opened and run. One test edits a record alone; the others use a fixture that starts the
// program's parts, opens the example and enters its drawing window. add_movie_frame builds a frame
// with its record, the layer is then synced, run or reopened, and the tests look at the chosen
// movie, the alerts and the pixels drawn. Answers to dialogs are queued before the call that
// brings the dialog up, and tests that close the document leave the drawing window first.
constexpr UInt32 kRed = 0xFF0000, kBlue = 0x0000FF;

// Two seconds at 10 frames a second: red for the first, blue for the second.
void write_movie(const fs::path &file)
{
    Movie_Spec spec;
    spec.width = 40;
    spec.height = 30;
    // Frames 0 to 9 are red and 10 to 19 blue. In the movie's own time of 600 units a second the
    // colour changes at 600, so a drawn pixel tells which half the movie is in.
    for (int i = 0; i < 20; ++i)
        spec.frame_colours.push_back(i < 10 ? kRed : kBlue);
    ASSERT_EQ(write_colour_movie(file.string(), spec), noErr);
}

// Meant for a new entry: the whole tab is overwritten, so a movie it already held would be
// forgotten, not released. The path goes in as a Pascal string with its length in byte 0, so it
// may be 255 bytes at most.
void name_tab(Media_Tab *tab, const std::string &path, double threshold)
{
    *tab = Media_Tab{};
    tab->location.name[0] = UInt8(path.size());
    std::memcpy(tab->location.name + 1, path.data(), path.size());
    tab->value = threshold;
}

// Compares blue, green and red in turn and ignores the bits above them. A channel may be off by
// 24, so 0xE7 still passes for 0xFF and 0xE6 does not; red and blue differ by 255 in two channels
// and cannot be confused.
bool near_colour(UInt32 pixel, UInt32 rgb)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

// Does not test for null, so the object must have a record. The pointer leads into the handle's
// block and is fetched again after entries are inserted or deleted.
Movie_Attach *attach_of(Handle record) { return reinterpret_cast<Movie_Attach *>(*record); }

class Object_Movies : public Shell_Session {
protected:
    WindowPtr window = nullptr;
    // Tells TearDown whether the drawing window has still to be left. Tests that close the
    // document leave the window themselves and clear this.
    bool entered = false;
    SInt16 frame = -1;

    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset(); // the program's own tables
        // The parts are started before the document is opened, so that the open and the first
        // passes of the loop already work with them.
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
        use_sound_capture(true);
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
        ASSERT_TRUE(movie_layer_present()) << "the program's start opens the movie layer";
    }
    void TearDown() override
    {
        if (entered)
            leave_drawing_window();
        use_sound_capture(false);
        reset_dialog_entries();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    // A movie frame in the model layer that fits its movies, linked to the variable, with an
    // entry for each file at its threshold.
    SInt16 add_movie_frame(SInt16 variable, const std::vector<std::pair<std::string, double>> &entries)
    {
        const SInt16 object = create_diagram_entity('M', Point{60, 300}, kNoIndex, false);
        EXPECT_GE(object, 0);
        // A new record already has one entry, so the loop inserts from index 1: two files need one
        // insert. The tabs are filled only when all entries are in place, and attach_of is called
        // anew each time, as an insert may move the block.
        Handle record = new_movie_record();
        for (size_t i = 1; i < entries.size(); ++i)
            insert_movie_entry(record, SInt16(i));
        for (size_t i = 0; i < entries.size(); ++i)
            name_tab(movie_attach_entry(attach_of(record), SInt32(i)), entries[i].first, entries[i].second);
        // value_0 holds the variable whose value picks the entry; a new record has -1 there, for
        // none.
        attach_of(record)->value_0 = variable;
        diagram_struct *o = object_record(object);
        // The new object is left unselected, so that a later double click meets a plain frame.
        o->selection_state = 0;
        o->movies = record;
        o->flag_word = SInt16(o->flag_word | kFramePictureScaled);
        return object;
    }
    Point frame_centre(SInt16 object) const
    {
        const Rect r = movie_frame_rect(object);
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    void run_to_end()
    {
        // Without pacing the run goes as fast as the loop turns. The guard limits it to 20000
        // passes, so a run that never ends shows up as a failed check and not as a test that
        // hangs.
        run_control().pacing_off = true;
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        run_loop_until_idle();
    }
    // Reads through the entity's handle at the moment of the call. The index must belong to the
    // open document, so tests that reopen look the entity up by name again.
    static double value_of(SInt16 e) { return (*entity_at(e))->value; }
};

} // namespace

TEST(Movie_Record, TheEntryForAValueAndTheSelectionFollowEdits)
{
    Handle record = new_movie_record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(attach_of(record)->count, 1);
    EXPECT_EQ(attach_of(record)->value_0, -1);
    EXPECT_EQ(attach_of(record)->value_20, 1.0);
    // The return value is the index really used: with one entry present, a wish for 9 becomes 1.
    // The next insert at 2 is exactly at the end and is taken as asked.
    EXPECT_EQ(insert_movie_entry(record, 9), 1) << "clamped to the end";
    EXPECT_EQ(insert_movie_entry(record, 2), 2);
    const double thresholds[] = {1.0, 2.0, 4.0};
    for (int i = 0; i < 3; ++i)
        movie_attach_entry(attach_of(record), i)->value = thresholds[i];
    // The entry chosen is the last whose threshold is not above the value: 2.0 already takes entry
    // 1 and 3.9 still does. A value below the first threshold, such as -5, falls back to entry 0.
    struct Case {
        double value;
        SInt16 entry;
    } cases[] = {{-5, 0}, {0.99, 0}, {1.0, 0}, {1.5, 0}, {2.0, 1}, {3.9, 1}, {4.0, 2}, {1e9, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(movie_entry_for_value(record, c.value), c.entry) << c.value;

    // value_28 is the selected entry. Starting from 2 of three entries, the insert at 0 makes it
    // 3, deleting entry 1 makes it 2, and deleting entry 2, now the selected one, sends it to 0.
    attach_of(record)->value_28 = 2;
    EXPECT_EQ(insert_movie_entry(record, 0), 0);
    EXPECT_EQ(attach_of(record)->value_28, 3) << "the selection moves up with its entry";
    delete_movie_entry(record, 1);
    EXPECT_EQ(attach_of(record)->value_28, 2) << "one less when an entry below it goes";
    delete_movie_entry(record, 2);
    EXPECT_EQ(attach_of(record)->value_28, 0) << "deleting the selected entry selects entry 0";
    // Two entries are left here, so 7 is out of range and the count must not change.
    delete_movie_entry(record, 7); // ignored
    EXPECT_EQ(attach_of(record)->count, 2);
    // Both deletes take index 0, because the second entry moves down into the place of the first.
    // An empty record is valid: its selection is -1 and it chooses no entry.
    delete_movie_entry(record, 0);
    delete_movie_entry(record, 0);
    EXPECT_EQ(attach_of(record)->count, 0);
    EXPECT_EQ(attach_of(record)->value_28, -1);
    EXPECT_EQ(movie_entry_for_value(record, 1.0), -1) << "no entries: no movie";
    dispose_object_movie_record(record);
}

TEST_F(Object_Movies, AFramePlaysOnADoubleClickStopsOnAClickAndARunStopRewindsIt)
{
    const fs::path file = folder / "Movies" / "herd.mov";
    fs::create_directories(file.parent_path());
    write_movie(file);
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    frame = add_movie_frame(stock, {{file.string(), 0.0}});
    // Syncing with true opens the frame's movie and shows it. It comes before the movie is asked
    // for, so that there is a handle to test.
    hook_sync_diagram_movies(true);
    Handle movie = object_chosen_movie(frame);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie_shown(movie));
    const Rect fitted = movie_frame_rect(frame);
    const Rect box = movie_current_box(movie);
    EXPECT_EQ(box.top, fitted.top) << "a fitted movie fills the frame's movie rectangle";
    EXPECT_EQ(box.right, fitted.right);

    // The test sets the clock itself, so the movie's time depends on the ticks added below and not
    // on how fast the machine is.
    set_test_ticks(5000);
    post_double_click(frame_centre(frame));
    run_loop_until_idle();
    EXPECT_TRUE(movie_is_playing(movie)) << "a double click plays the movie";
    advance_test_ticks(72); // 1.2 s
    run_loop_until_idle();
    // 72 ticks at 60 a second are 1.2 seconds, or 720 units of movie time. The check allows for a
    // little less, yet 700 is well past 600, where blue begins.
    EXPECT_GE(movie_current_time(movie), 700);
    // Marks the whole window for redrawing, so that the pixel read next comes from a fresh draw of
    // the playing movie.
    InvalRect(&window->portRect);
    run_loop_until_idle();
    EXPECT_TRUE(near_colour(frame_pixel(frame_centre(frame).h, frame_centre(frame).v), kBlue))
        << std::hex << frame_pixel(frame_centre(frame).h, frame_centre(frame).v);

    // A full second passes first, so that this click is not taken together with the double click
    // before it.
    advance_test_ticks(60);
    post_click(frame_centre(frame));
    run_loop_until_idle();
    EXPECT_FALSE(movie_is_playing(movie)) << "a click stops it";
    // The click halts the movie where it is. Rewinding belongs to the stop of the run, which is
    // tested further down.
    EXPECT_GT(movie_current_time(movie), 0);

    // A stop of the run stops the movies and rewinds them.
    advance_test_ticks(60); // past the double-click time since the last click
    post_double_click(frame_centre(frame));
    run_loop_until_idle();
    ASSERT_TRUE(movie_is_playing(movie));
    // The two services differ in what they leave behind: the first only halts the movie, the
    // second also puts it back to time 0.
    story_services().sync_movies_to_values();
    EXPECT_FALSE(movie_is_playing(movie)) << "a pause stops the shown movies";
    story_services().stop_all_movies();
    EXPECT_EQ(movie_current_time(movie), 0) << "a stop rewinds them";
    movie_go_to_time(movie, -1);
    EXPECT_EQ(movie_current_time(movie), 2 * 600) << "-1 goes to the end";
    movie_go_to_time(movie, 0);

    hook_sync_diagram_movies(false);
    EXPECT_FALSE(movie_shown(movie)) << "a view switch hides the movie";
    // Hiding also moves the movie's box far above the window; the next sync with true has to bring
    // it back into the frame.
    EXPECT_EQ(movie_current_box(movie).top, -10000) << "parked out of sight";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Object_Movies, TheEntryFollowsTheRunAndTheFramesPictureShowsItsTime)
{
    const fs::path low = folder / "low.mov", high = folder / "high.mov";
    {
        Movie_Spec spec;
        spec.width = 40;
        spec.height = 30;
        // All green, so the low movie cannot be mistaken for the high one, whose two halves are
        // red and blue.
        spec.frame_colours.assign(20, 0x00FF00);
        ASSERT_EQ(write_colour_movie(low.string(), spec), noErr);
    }
    write_movie(high);
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    // A threshold of -1e30 lets the first entry serve every value below 1 that the model can
    // reasonably reach. From 1.0 upwards the second entry applies.
    frame = add_movie_frame(stock, {{low.string(), -1e30}, {high.string(), 1.0}});
    const double start = value_of(stock);
    run_to_end();
    ASSERT_EQ(run_state().state, kRunStopped);
    ASSERT_GE(value_of(stock), 1.0) << "the example's population stays above the second threshold";
    // If the value had not moved, the choice of the second entry would say nothing about the run,
    // so the test makes sure that the model really ran.
    ASSERT_NE(value_of(stock), start);
    Handle record = object_record(frame)->movies;
    EXPECT_GE(attach_of(record)->value_2, 0) << "the record followed the run";
    Handle chosen = object_chosen_movie(frame);
    // The handles themselves are compared: the chosen movie has to be the one held by entry 1, not
    // another opened from the same file.
    EXPECT_EQ(chosen, movie_attach_entry(attach_of(record), 1)->data) << "the run's last value chooses the second entry";

    hook_sync_diagram_movies(true);
    // 900 units are 1.5 seconds, the middle of the blue half. Setting a fixed time while nothing
    // plays makes the image comparison below repeatable.
    movie_go_to_time(chosen, 900); // the blue second
    InvalRect(&window->portRect);
    run_loop_until_idle();
    Rect global = movie_frame_rect(frame);
    // A Rect lies in memory as two Points, top and left followed by bottom and right, so each
    // corner can be converted in place. The conversion goes by the current port, which has to be
    // the drawing window.
    LocalToGlobal(reinterpret_cast<Point *>(&global.top));
    LocalToGlobal(reinterpret_cast<Point *>(&global.bottom));
    const UInt32 centre = frame_pixel(SInt16((global.left + global.right) / 2), SInt16((global.top + global.bottom) / 2));
    EXPECT_TRUE(near_colour(centre, kBlue)) << std::hex << centre;
    InsetRect(&global, -4, -4); // with the frame's border
    expect_area_image(global, "movie_frame_at_time");
}

TEST_F(Object_Movies, ADamagedMovieIsToldByNameAndTheRunCompletes)
{
    const fs::path file = folder / "broken.mov";
    // The file exists and can be read but is not a movie, so the message must speak of its kind
    // and not of a missing file.
    std::ofstream(file, std::ios::binary) << "moov but not really a movie";
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    frame = add_movie_frame(stock, {{file.string(), 0.0}});
    // The movie is opened during the sync, so this is where the alert comes up. The frame is left
    // without a chosen movie.
    hook_sync_diagram_movies(true);
    EXPECT_EQ(object_chosen_movie(frame), nullptr);
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().text.find("broken.mov"), std::string::npos) << alerts.back().text;
    EXPECT_EQ(alerts.back().text, media_problem_message(kMediaMovie, Media_Problem::other_kind, file.string()))
        << "what is wrong with the file";
    // The message about the file has been checked; from here on only the run's question matters,
    // and its answer is queued before the run starts.
    alerts.clear();
    // The run's check finds the entry without its movie and asks; going on, the run completes.
    script_dialog_click(1);
    const double before = value_of(stock);
    run_to_end();
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_NE(value_of(stock), before) << "the model ran";
    EXPECT_EQ(object_chosen_movie(frame), nullptr) << "the frame stays empty";
}

// A document whose frame's movie file was damaged after it was saved: opening it tells what is
// wrong with the file (not that it cannot be found), and its first Run asks whether to run without
// the movie and runs.
TEST_F(Object_Movies, TheFirstRunOfADocumentWithADamagedMovieTellsAndRuns)
{
    const fs::path file = folder / "cut.mov";
    write_movie(file);
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    frame = add_movie_frame(stock, {{file.string(), 0.0}});
    // The window is left while it still exists. From here on the test works with the loop and
    // menus alone and does not enter the window of the reopened document.
    leave_drawing_window();
    entered = false;
    // A copy of the path, taken while the document is open, because open_document() describes
    // whichever one is open now.
    const std::string document = open_document().path;
    ASSERT_TRUE(save_document());
    ASSERT_TRUE(close_model_document());
    // Cut to a third after the save, so the document still names a file that exists but can no
    // longer be read as a movie.
    fs::resize_file(file, fs::file_size(file) / 3);
    alerts.clear();
    ASSERT_EQ(open_document_file(document), 0);
    set_quit_flag(false);
    run_loop_until_idle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("cut.mov"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(alerts[0].text.find("cannot be found"), std::string::npos) << alerts[0].text;
    alerts.clear();

    script_dialog_click(1); // run without the movie
    // Looked up by name again, since the index found earlier belongs to the document that was
    // closed.
    const double before = value_of(entity_named("Population"));
    run_control().pacing_off = true;
    // The run is asked for through the menu, so it begins only when the loop handles the choice.
    // The first loop waits until the run has left the stopped state, the second until it is back
    // there. Without the first, the second would see a stopped run at once and end before anything
    // had happened.
    post_menu_choice(kRunMenu, kRunItem);
    for (int guard = 0; guard < 200 && run_state().state == kRunStopped; ++guard)
        event_loop_pass();
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
        event_loop_pass();
    // The list was emptied after the open, so this single alert is the one the Run command brought
    // up.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, kGoOnAlert);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_NE(value_of(entity_named("Population")), before) << "the first Run ran";
}

TEST_F(Object_Movies, AModelMovedWithItsMoviesFolderFindsThemAndAMissingOneIsAskedOnce)
{
    const fs::path first = folder / "clips" / "herd.mov", second = folder / "clips" / "calves.mov";
    fs::create_directories(first.parent_path());
    write_movie(first);
    write_movie(second);
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    frame = add_movie_frame(stock, {{first.string(), 0.0}, {second.string(), 1.0}});
    ASSERT_TRUE(save_document());
    leave_drawing_window();
    entered = false;

    // The model moves to a folder of its own, its movies into the Movies folder beside it.
    const fs::path moved = folder / "moved";
    fs::create_directories(moved / "Movies");
    fs::copy_file(folder / "population.qrm", moved / "population.qrm");
    // Both files are moved and not copied: nothing is left at the stored paths, so a movie can
    // only be found in the folder beside the model.
    fs::rename(first, moved / "Movies" / "herd.mov");
    fs::rename(second, moved / "Movies" / "calves.mov");
    // The assertions end only this lambda and not the test around it, which is why the frame is
    // looked up and checked after each call.
    auto reopen = [&] {
        close_open_document();
        FSSpec spec{};
        ASSERT_EQ(path_to_fsspec((moved / "population.qrm").string(), &spec), noErr);
        ASSERT_EQ(open_document_spec(spec), 0);
        run_loop_until_idle();
    };
    // Looks for the kind alone and does not ask for a record, because after Remove the frame is
    // still there while its movies are gone.
    auto frame_object = [&]() -> SInt16 {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'M')
                return i;
        return -1;
    };
    auto entry_name = [&](SInt16 object, SInt32 i) {
        const Media_Tab *m = movie_attach_entry(attach_of(object_record(object)->movies), i);
        return std::string(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
    };
    reopen();
    SInt16 moved_frame = frame_object();
    ASSERT_GE(moved_frame, 0);
    ASSERT_NE(object_record(moved_frame)->movies, nullptr);
    // The entries now name the new full paths, although the saved document holds the old ones.
    // That correction in memory does not count as a change, as the state below shows.
    EXPECT_EQ(entry_name(moved_frame, 0), (moved / "Movies" / "herd.mov").string());
    EXPECT_EQ(entry_name(moved_frame, 1), (moved / "Movies" / "calves.mov").string());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(document_change_state(), 1) << "found where they were moved: nothing to save";

    // The one the frame shows gone: dialog 918 asks once for the frame. Keep says nothing more
    // when the frame is drawn; Remove drops its movies.
    fs::remove(moved / "Movies" / "herd.mov");
    // The answer is queued before the reopen, because the question comes up while the document is
    // being opened.
    script_dialog_click(kKeepMissingOnce);
    reopen();
    EXPECT_EQ(dialog_script_left(), 0u) << "dialog 918 asked";
    moved_frame = frame_object();
    ASSERT_GE(moved_frame, 0);
    ASSERT_NE(object_record(moved_frame)->movies, nullptr);
    // The window belongs to the document just opened. It is made the current port and marked for
    // redrawing, so that the frame is drawn now and an alert raised by drawing would be caught
    // here.
    WindowPtr reopened = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(reopened, nullptr);
    SetPort(reopened);
    InvalRect(&reopened->portRect);
    run_loop_until_idle();
    EXPECT_TRUE(alerts.empty()) << "kept after the question: no alert at the frame's draw";
    alerts.clear();

    // Nothing was saved after Keep, so the document on disk still names the lost file and opening
    // it asks again.
    script_dialog_click(kDropMissingOnce);
    reopen();
    EXPECT_EQ(dialog_script_left(), 0u) << "dialog 918 asked";
    moved_frame = frame_object();
    ASSERT_GE(moved_frame, 0);
    // The whole record goes, including the second entry, whose file calves.mov is still in the
    // folder.
    EXPECT_EQ(object_record(moved_frame)->movies, nullptr);
    EXPECT_EQ(document_change_state(), 2) << "the dropped movies are a change to save";
}

// On a machine without the movie libraries (the codec module cannot be opened) a document with
// movies opens without a question, says once that movies cannot be played here, keeps every movie
// (one whose file is there and one whose file is gone alike) through Save and a second open, and
// runs without asking about movies.
TEST_F(Object_Movies, WithoutTheMovieLibrariesADocumentKeepsItsMoviesTellsOnceAndRuns)
{
    // Names a module that does not exist in the test's folder, so opening it fails. It is set
    // before anything needs a movie; until then the layer still counts as present, as the check in
    // SetUp showed.
    set_movie_codecs_path((folder / "no-such-module.so").string());
    const fs::path present = folder / "herd.mov", gone = folder / "calves.mov";
    std::ofstream(present) << "a movie this machine cannot decode";
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    // The order in which the two frames are made matters: their names are later collected by
    // object index and compared with a list written in this order.
    add_movie_frame(stock, {{present.string(), 0.0}});
    add_movie_frame(stock, {{gone.string(), 0.0}, {present.string(), 1.0}});
    leave_drawing_window();
    entered = false;
    const std::string document = open_document().path;
    ASSERT_TRUE(save_document());
    ASSERT_TRUE(close_model_document());
    EXPECT_TRUE(alerts.empty()) << "nothing needed a movie yet";

    // Gives one list of stored paths for each movie frame. A frame that lost its record still adds
    // an empty list, so dropped movies show as a difference instead of vanishing from the result.
    auto frames = [] {
        std::vector<std::vector<std::string>> names;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            if (object_kind(i) != 'M')
                continue;
            std::vector<std::string> entries;
            if (Handle record = object_record(i)->movies)
                for (SInt32 e = 0; e < attach_of(record)->count; ++e) {
                    const Media_Tab *m = movie_attach_entry(attach_of(record), e);
                    entries.emplace_back(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
                }
            names.push_back(entries);
        }
        return names;
    };
    const std::vector<std::vector<std::string>> saved = {{present.string()}, {gone.string(), present.string()}};
    // Opens the document again; the only window that may wait for an answer meanwhile is the
    // alert (when told), never the missing-file question.
    auto open_again = [&](bool told) {
        auto no_question = [](DialogPtr d) {
            Str255 title;
            GetWTitle(d, title);
            EXPECT_NE(std::string(reinterpret_cast<const char *>(title + 1), title[0]), "Missing file");
        };
        // The alert uses up two steps, the look at its title and the click on OK. On an open
        // without an alert neither may be queued, or they would be left over and upset the count
        // below.
        if (told) {
            script_dialog_check(no_question);
            script_dialog_click(1); // OK
        }
        // This step is there to stay unused. Should another dialog come up, the step runs and
        // reports a failure; if none does, exactly one step is left. It is then cleared so that it
        // cannot answer a dialog later in the test.
        script_dialog_check([](DialogPtr) { ADD_FAILURE() << "no question about the movies"; });
        ASSERT_EQ(open_document_file(document), 0);
        set_quit_flag(false);
        run_loop_until_idle();
        EXPECT_EQ(dialog_script_left(), 1u);
        clear_dialog_script();
    };
    open_again(true);
    ASSERT_EQ(alerts.size(), 1u) << "told once, for all the movies";
    EXPECT_EQ(alerts[0].id, kNoteAlert);
    // The expected text is read from the program's own string list, so the test follows the
    // wording there. Both are Pascal strings turned into std::string by their length byte.
    Str255 told;
    GetIndString(told, kMediaMessages, kNoMovieCodecsText);
    EXPECT_EQ(alerts[0].text, std::string(reinterpret_cast<const char *>(told + 1), told[0]));
    EXPECT_FALSE(movie_layer_present()) << "the layer goes on as one that cannot start";
    EXPECT_EQ(frames(), saved);
    EXPECT_EQ(document_change_state(), 1) << "nothing dropped: nothing to save";

    ASSERT_TRUE(save_document());
    ASSERT_TRUE(close_model_document());
    open_again(false);
    EXPECT_EQ(frames(), saved) << "kept through Save";
    // The list was not emptied between the two opens, so a size of still 1 shows that the second
    // open added no alert.
    EXPECT_EQ(alerts.size(), 1u) << "said once in the program's life";

    alerts.clear();
    // The value is read from the reopened document, before the run is asked for, as the mark to
    // compare with afterwards.
    const double before = value_of(entity_named("Population"));
    run_control().pacing_off = true;
    post_menu_choice(kRunMenu, kRunItem);
    // First waits for the posted choice to start the run, then for the run to end. No answer is
    // queued this time, because no dialog is expected on the way.
    for (int guard = 0; guard < 200 && run_state().state == kRunStopped; ++guard)
        event_loop_pass();
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
        event_loop_pass();
    EXPECT_TRUE(alerts.empty()) << "no question about missing movies before the run";
    EXPECT_NE(value_of(entity_named("Population")), before) << "the run ran";
}
