// The movie attachment dialog through the real start-up on the population example: two movies
// attached to a movie frame by value markers, kept across a save and a reopen; Cancel (after an
// entry without a movie was refused at OK) leaving the record as it was; a movie file gone since
// it was chosen told by name with the entry kept; the grid's rounding and the keys on markers.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_table.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/modal.h"
#include "store/interface/media_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "story/media/movie_dialog.h"
#include "story/media/movies.h"
#include "story/media/object_movies.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Plays the movie attachment dialog from a script and checks what the frame's record holds
// afterwards. A test first queues the whole conversation (checks, clicks, typed text, keys) in the
// order the dialog will meet it, and then opens the dialog by a double click or by calling
// movie_attachment_dialog, which uses the steps up; dialog_script_left() at 0 shows that none was
// left over. The fixture opens the example and puts two small movies in the folder of the Open
// dialog. Its `entered` flag has to follow each enter and leave of the drawing window. Alert ids
// gather in a global, because the watch is a plain function.
std::vector<short> g_alerts;
void watch_alerts(short id, ConstStringPtr) { g_alerts.push_back(id); }

// A record's entry cut down to what the tests compare. The file name stands without its folder;
// the threshold is compared exactly, which holds for values such as 0 and 50.
struct Entry {
    double threshold;
    std::string name;
    bool operator==(const Entry &) const = default;
};

class Movie_Dialog : public Play_Session {
protected:
    WindowPtr window = nullptr;
    // True while the drawing window is entered. TearDown leaves the window by this flag, so code
    // that leaves or enters it has to set the flag too, also when SetUp stops early at an
    // assertion.
    bool entered = false;
    fs::path movies;

    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
        ASSERT_TRUE(movie_layer_present());
        movies = folder / "clips";
        fs::create_directories(movies);
        for (const char *name : {"a.mov", "b.mov"}) {
            Movie_Spec spec;
            spec.width = 40;
            spec.height = 30;
            // Four frames of one colour are enough: these tests look at which file an entry names,
            // not at what the movie shows.
            for (int i = 0; i < 4; ++i)
                spec.frame_colours.push_back(0xFF0000);
            ASSERT_EQ(write_colour_movie((movies / name).string(), spec), noErr);
        }
        // The Open dialog starts in this folder and sorts by name, so row 0 is a.mov and row 1 is
        // b.mov for script_open_row.
        set_standard_file_folder(movies.string());
        // The list is global and outlives a test; it is emptied after the start-up so that only
        // the dialog's own alerts are counted.
        g_alerts.clear();
        set_alert_watch(watch_alerts);
    }
    void TearDown() override
    {
        set_alert_watch(nullptr);
        if (entered)
            leave_drawing_window();
        Play_Session::TearDown();
    }
    SInt16 new_frame()
    {
        // EXPECT and not ASSERT, since an ASSERT cannot stand in a function that returns a value.
        // The callers use the index as it comes.
        const SInt16 object = svc_new_diagram_object('M', Point{300, 320}, kNoIndex, false);
        EXPECT_GE(object, 0);
        deselect_all();
        return object;
    }
    // Finds the frame again after a reopen, when the index from before the close need not hold. A
    // movie frame without a record is passed over; -1 means none was found.
    static SInt16 find_frame()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'M' && object_record(i)->movies)
                return i;
        return -1;
    }
    // The pointer leads into the handle's block, so the tests ask for it anew at each look and do
    // not keep it while the dialog may change the record. Null when the object has no record.
    static Movie_Attach *attach(SInt16 object)
    {
        Handle h = object_record(object)->movies;
        return h ? reinterpret_cast<Movie_Attach *>(*h) : nullptr;
    }
    static std::vector<Entry> entries(SInt16 object)
    {
        std::vector<Entry> out;
        Movie_Attach *a = attach(object);
        // An object without a record gives an empty list, so a comparison with the expected
        // entries fails instead of following a null pointer.
        for (SInt16 i = 0; a && i < a->count; ++i) {
            const Media_Tab *m = movie_attach_entry(a, i);
            // The name is a Pascal string: byte 0 holds the length and the characters start at
            // byte 1.
            std::string path(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
            out.push_back({m->value, fs::path(path).filename().string()});
        }
        return out;
    }
    // The double click on the selected frame that opens the dialog, from outside the program.
    void double_click_frame(SInt16 object)
    {
        // The rectangle and its centre are worked out while the drawing window is still entered.
        // The window is left while the event loop handles the click, and entered again so that the
        // test and TearDown find it as before.
        const Rect r = movie_frame_rect(object);
        const Point centre =
            window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        select_object(object);
        leave_drawing_window();
        entered = false;
        post_double_click(centre);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
    // The Open dialog's file of the row (files sorted by name).
    static void script_open_row(int row)
    {
        // The click is worked out when the step runs, because the rectangle belongs to a dialog
        // that is not up while the script is being written. The 9 added pixels put the click
        // inside the row: row 1 is hit one kSFRowHeight plus 9 below the top of the list.
        script_dialog_check([row](DialogPtr) {
            const Rect r = standard_file_dialog_rect();
            post_click(Point{SInt16(r.top + kSFListRect.top + row * kSFRowHeight + 9), SInt16(r.left + 60)});
        });
        script_dialog_click(sfItemOpenButton);
    }
    static void script_pick_first_variable()
    {
        // Nine pixels below the top of the list lies its first row; Select then takes the variable
        // chosen there. The tests do this before they set a range or touch a marker.
        script_dialog_check([](DialogPtr d) {
            const Rect list = dialog_item_rect(d, kMovieAllowList);
            post_click_in(d, Point{SInt16(list.top + 9), SInt16(list.left + 20)});
        });
        script_dialog_click(kMovieSelect);
    }
    static void script_range(const char *low, const char *high)
    {
        // Tab leads from the low field to the high one. Return ends the typing and does not close
        // the dialog: the steps queued after a range still work on its markers.
        script_dialog_text(kMovieLow, low);
        script_dialog_key('\t');
        script_dialog_text(kMovieHigh, high);
        script_dialog_key('\r');
    }
    static void script_double_click_marker(SInt16 entry)
    {
        // The marker's place is asked for when the step runs, since an earlier step may have just
        // added the marker or changed the range.
        script_dialog_check([entry](DialogPtr d) { post_double_click(window_point(d, movie_marker_point(entry))); });
    }
    static void script_add_marker(SInt16 pixel)
    {
        script_dialog_check([pixel](DialogPtr d) { post_click_in(d, movie_scale_point(pixel)); });
    }
};

} // namespace

TEST_F(Movie_Dialog, TwoMoviesByValueMarkersOutliveASaveAndAReopen)
{
    const SInt16 frame = new_frame();
    SInt16 variable = -1;
    script_pick_first_variable();
    // The selected list exists only while the dialog is up, so its first row is read from inside a
    // step. The local is written when double_click_frame runs the script, and has its value by the
    // time it is compared with the record.
    script_dialog_check([&variable](DialogPtr) {
        variable = list_row_value(open_define_lists_pair()->selected, 0);
    });
    script_range("0", "100");
    // The dialog starts with one marker at the low end, here 0. A double click on it brings up the
    // Open dialog, so the steps that answer that dialog have to follow directly.
    script_double_click_marker(0);
    script_open_row(0);
    script_add_marker(200); // 0..100 on 400 pixels: 50
    script_double_click_marker(1);
    script_open_row(1);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(movie_dialog_entry_count(), 2);
        EXPECT_EQ(movie_dialog_selected_entry(), 1);
        EXPECT_TRUE(movie_dialog_modified());
    });
    script_dialog_click(kMovieOK);
    // Up to here the steps were only queued; the double click opens the dialog and all of them run
    // inside this call.
    double_click_frame(frame);
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog and it took every step";
    EXPECT_FALSE(movie_dialog_open());
    ASSERT_NE(attach(frame), nullptr);
    EXPECT_GE(variable, 0);
    EXPECT_EQ(attach(frame)->value_0, variable);
    const std::vector<Entry> want{{0, "a.mov"}, {50, "b.mov"}};
    EXPECT_EQ(entries(frame), want);
    EXPECT_TRUE(g_alerts.empty());

    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    // The window goes with its document, so it is left before the close. After the reopen both the
    // window and the frame's index are looked up again, as the old ones belong to the closed
    // document.
    leave_drawing_window();
    entered = false;
    close_open_document();
    ASSERT_EQ(open_document_file((folder / "population.qrm").string()), noErr);
    run_loop_until_idle();
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    const SInt16 found = find_frame();
    ASSERT_GE(found, 0);
    EXPECT_EQ(attach(found)->value_0, variable);
    EXPECT_EQ(entries(found), want);

    // A file chosen earlier and gone since is told by name when the dialog opens; the entry
    // keeps it.
    // Drawing the frame opens the shown entry's movie only; then a file goes.
    object_movies_bounds(found);
    EXPECT_TRUE(is_movie(movie_attach_entry(attach(found), 0)->data)) << "the shown entry";
    EXPECT_EQ(movie_attach_entry(attach(found), 1)->data, nullptr) << "an entry not shown stays closed";
    const std::string gone = "b.mov";
    fs::remove(movies / gone);
    std::string told;
    // The first window to come up has to be the message about the lost file. Item 3 is read only
    // if it is static text; the mask takes off the bit that marks an item as disabled. Were
    // another window first, `told` would most likely lack the file's name and the search below
    // would fail. Button 1 then closes the message and Cancel ends the dialog behind it.
    script_dialog_check([&told](DialogPtr d) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, 3, &type, &h, &box);
        if ((type & 127) == statText)
            told = item_text(d, 3);
    });
    script_dialog_click(1);
    script_dialog_click(kMovieCancel);
    EXPECT_FALSE(movie_attachment_dialog(found));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_NE(told.find(gone), std::string::npos) << told;
    EXPECT_EQ(entries(found), want);
}

TEST_F(Movie_Dialog, CancelChangesNothingAndAMarkerWithoutAMovieIsAskedAboutAtOK)
{
    const SInt16 frame = new_frame();
    script_pick_first_variable();
    script_range("0", "100");
    script_double_click_marker(0);
    script_open_row(0);
    // The mode is changed from its first setting so that the record carries a bit, the lowest of
    // value_32, which the cancelled visit below tries to turn back.
    script_dialog_click(kMovieRunMode);
    script_dialog_click(kMovieOK);
    double_click_frame(frame);
    ASSERT_EQ(dialog_script_left(), 0u);
    ASSERT_NE(attach(frame), nullptr);
    EXPECT_EQ(attach(frame)->value_32 & 1, 1) << "the run movie mode";
    // A copy taken before the second visit; it holds strings and numbers of its own, so it stays
    // as it is whatever happens to the record.
    const std::vector<Entry> before = entries(frame);
    const SInt16 variable = attach(frame)->value_0;

    // A marker added without a movie: OK asks (alert 912), declining keeps the dialog; then
    // Cancel leaves the record as it was.
    script_add_marker(100);
    // Together with the new marker and the other mode this gives Cancel three edits to throw away.
    // Each has its own check at the end: the entries, value_20 still 100 and the low bit of
    // value_32 still 1.
    script_dialog_text(kMovieHigh, "200");
    script_dialog_key('\r');
    script_dialog_click(kMovieThresholdMode);
    script_dialog_click(kMovieOK);
    script_dialog_click(2); // the alert: not without movies
    // Runs after the alert was declined: the dialog has to be up still, with the marker that has
    // no movie kept among its entries.
    script_dialog_check([](DialogPtr) {
        EXPECT_TRUE(movie_dialog_open());
        EXPECT_EQ(movie_dialog_entry_count(), 2);
    });
    script_dialog_click(kMovieCancel);
    EXPECT_FALSE(movie_attachment_dialog(frame)); // the frame shows its movie: a double click plays it
    EXPECT_EQ(dialog_script_left(), 0u);
    // Exactly one alert in the whole test: the first visit, where the only marker had a movie, was
    // accepted without one.
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0], 912);
    EXPECT_EQ(entries(frame), before);
    EXPECT_EQ(attach(frame)->value_0, variable);
    EXPECT_EQ(attach(frame)->value_20, 100.0);
    EXPECT_EQ(attach(frame)->value_32 & 1, 1);
}

TEST_F(Movie_Dialog, GridRoundingAndTheDeleteKeyOnMarkers)
{
    const SInt16 frame = new_frame();
    // Span 5 rounds to tenths, 50 to whole numbers, 0.05 not at all; a click where a marker
    // stands moves the new one to the next free grid position; one marker is never deleted.
    struct Case {
        const char *low, *high;
        SInt16 pixel;
        double want;
    };
    // The scale is 400 pixels wide. Pixel 123 on 0..5 is 1.5375 and becomes 1.5; on 0..50 it is
    // 15.375 and becomes 15; pixel 100 on 0..0.05 is 0.0125 and stays.
    const Case cases[] = {{"0", "5", 123, 1.5}, {"0", "50", 123, 15}, {"0", "0.05", 100, 0.0125}};
    for (const Case &c : cases) {
        script_pick_first_variable();
        script_range(c.low, c.high);
        script_add_marker(c.pixel);
        // A marker just added is the selected one, so the selected entry's threshold is the value
        // the click gave.
        script_dialog_check([c](DialogPtr) {
            EXPECT_NEAR(movie_dialog_threshold(movie_dialog_selected_entry()), c.want, 1e-9) << c.high;
        });
        script_dialog_click(kMovieCancel);
        // Each case ends with Cancel, so the frame keeps no record and the next case begins again
        // with a single marker.
        ASSERT_FALSE(movie_attachment_dialog(frame));
        EXPECT_EQ(dialog_script_left(), 0u);
    }
    script_pick_first_variable();
    script_range("0", "1");
    // Tenths, 40 pixels apart: a click beside the first marker snaps onto it, so the new one
    // takes the next free grid position.
    script_add_marker(15);
    // Pixel 15 on 0..1 is 0.0375, which rounds to 0. Marker 0 stands there already, so the new one
    // goes to 0.1.
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(movie_dialog_entry_count(), 2);
        EXPECT_NEAR(movie_dialog_threshold(1), 0.1, 1e-12);
    });
    // The click on marker 0 takes the selection back from the marker just added, so that the key
    // is aimed at the first entry. The second key then meets a dialog with one marker left.
    script_dialog_check([](DialogPtr d) { post_click_in(d, movie_marker_point(0)); });
    script_dialog_key_code(0x47); // Clear removes the selected marker
    script_dialog_check([](DialogPtr) { EXPECT_EQ(movie_dialog_entry_count(), 1); });
    script_dialog_key_code(0x47); // the last one stays
    script_dialog_check([](DialogPtr) { EXPECT_EQ(movie_dialog_entry_count(), 1); });
    script_dialog_click(kMovieCancel);
    EXPECT_FALSE(movie_attachment_dialog(frame));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(object_record(frame)->movies, nullptr) << "Cancel leaves the frame without a record";

    // A lower low end keeps every marker at its pixel: 0..100 to -100..100 moves 50 to 0.
    script_pick_first_variable();
    script_range("0", "100");
    script_add_marker(200);
    // The low end is changed only after the marker stands at 50, because the test is about what a
    // new range does to markers already placed.
    script_dialog_text(kMovieLow, "-100");
    script_dialog_key('\r');
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(movie_dialog_threshold(0), -100);
        EXPECT_EQ(movie_dialog_threshold(1), 0);
        // The way back from value to pixel: 0 lies 100 above the low end of a span of 200, which
        // is half of 400 pixels.
        EXPECT_EQ(movie_marker_pixel(movie_dialog_threshold(1)), 200);
    });
    script_dialog_click(kMovieCancel);
    EXPECT_FALSE(movie_attachment_dialog(frame));
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Movie_Dialog, AQuitRequestCancelsTheDialogAndWaitsForTheMainLoop)
{
    const SInt16 frame = new_frame();
    script_pick_first_variable();
    // No step after this one closes the dialog, so the quit request alone has to end it. A
    // variable was chosen first so that there is a change to be dropped, which the missing record
    // below confirms.
    script_dialog_check([](DialogPtr) {
        EXPECT_TRUE(movie_dialog_modified());
        request_quit();
    });
    EXPECT_FALSE(movie_attachment_dialog(frame));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_FALSE(movie_dialog_open());
    EXPECT_EQ(object_record(frame)->movies, nullptr);
    EXPECT_TRUE(take_quit_request()) << "the request is left for the main loop";
}

TEST_F(Movie_Dialog, APasteIntoANumberFieldStaysWithin256Characters)
{
    const SInt16 frame = new_frame();
    // The scrap is emptied first, so that it holds this one text and a paste cannot find an older
    // one.
    auto put_text = [](const std::string &text) {
        ZeroScrap();
        PutScrap(SInt32(text.size()), FOUR_CC('T', 'E', 'X', 'T'), text.data());
    };
    script_pick_first_variable();
    // Each text goes into the scrap in a step just before its paste. The second may only be put
    // there once the first was refused, since the scrap holds one text at a time.
    script_dialog_check([&put_text](DialogPtr) { put_text(std::string(256, '7')); });
    script_dialog_key('v', cmdKey);
    script_dialog_click(1); // the message's OK
    script_dialog_check([&put_text](DialogPtr d) {
        EXPECT_EQ(item_text(d, kMovieLow), "0") << "the field is as it was";
        put_text("25");
    });
    script_dialog_key('v', cmdKey);
    // The field reads 25 and not 025: a paste takes the place of the 0. The 256 sevens were
    // therefore refused for their own length, not for being added to what stood there.
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kMovieLow), "25"); });
    script_dialog_click(kMovieCancel);
    EXPECT_FALSE(movie_attachment_dialog(frame));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(g_alerts, std::vector<short>{741});
}

TEST_F(Movie_Dialog, AcceptedMoviesReplaceAPictureAndASectorHoldsItsContents)
{
    struct Case {
        UInt8 kind;
        Point at;
    };
    // The same steps run on a movie frame and on a sector; only the sector is checked for its
    // flags at the end.
    for (const Case c : {Case{'M', Point{300, 320}}, Case{'g', Point{120, 500}}}) {
        SCOPED_TRACE(c.kind);
        const SInt16 object = svc_new_diagram_object(c.kind, c.at, kNoIndex, false);
        ASSERT_GE(object, 0);
        deselect_all();
        Handle tab = new_media_tab();
        Handle data = new_picture_data();
        // A picture is built by hand as three nested handles: the tab holds the picture data,
        // which holds a block of 16 zero bytes. It only has to be present for the movies to
        // displace it; its content does not matter.
        reinterpret_cast<Picture_Data *>(*data)->picture = NewHandleClear(16);
        reinterpret_cast<Media_Tab *>(*tab)->data = data;
        object_record(object)->picture = tab;
        // Both flags start as the opposite of what the sector must have after OK, so the checks
        // below cannot pass on values that were there from the beginning.
        object_record(object)->flag_word = SInt16((object_record(object)->flag_word | kFrameAnimate) & ~kFrameHoldsContents);
        script_pick_first_variable();
        script_range("0", "100");
        script_double_click_marker(0);
        script_open_row(0);
        script_dialog_click(kMovieOK);
        ASSERT_TRUE(movie_attachment_dialog(object));
        EXPECT_EQ(dialog_script_left(), 0u);
        EXPECT_NE(object_record(object)->movies, nullptr);
        EXPECT_EQ(object_record(object)->picture, nullptr) << "the picture gave way to the movies";
        if (c.kind == 'g') {
            EXPECT_TRUE(object_record(object)->flag_word & kFrameHoldsContents);
            EXPECT_FALSE(object_record(object)->flag_word & kFrameAnimate);
        }
    }
}
