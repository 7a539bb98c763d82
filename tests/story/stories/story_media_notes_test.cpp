// Story notes from files, in the running program on the population example: a movie note chosen
// in the story dialog from an MPEG-4 file that the Open dialog lists, kept across a save and a
// reopen, and played in the note window when the story reaches it.
#include "tests/interface/buttons/button_session.h"

#include "interface/buttons/button_dialog.h"
#include "shell/documents/save_document.h"
#include "shell/presentation/info_window.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "story/media/movies.h"
#include "story/stories/story_dialog.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/memory.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The fixture gives each test a folder of its own with two files, a 40 by 30 movie and a plain
// text file, and makes it the folder of the Open dialog, so a test can choose by row without
// knowing any path. The base class must be set up first, because the clips go inside its folder.
class Story_Media_Notes : public Button_Session {
protected:
    std::filesystem::path clips;

    void SetUp() override
    {
        Button_Session::SetUp();
        clips = folder / "clips";
        std::filesystem::create_directories(clips);
        Movie_Spec spec;
        spec.width = 40;
        spec.height = 30;
        spec.frame_colours.assign(20, 0x3070C0);
        ASSERT_EQ(write_colour_movie((clips / "clip.mp4").string(), spec), noErr);
        std::ofstream(clips / "notes.txt") << "not a movie";
        set_standard_file_folder(clips.string());
    }
    void TearDown() override
    {
        // Any story still being composed or told is ended while the base session still exists; the
        // base class takes the session down last.
        end_story();
        end_story_telling();
        Button_Session::TearDown();
    }
    // The location holds its path as a Pascal string: byte 0 is the length and the characters
    // start at byte 1, with no terminator to rely on. Only the last path component is returned, so
    // a test need not know the folder. A null or emptied handle gives an empty string, which fails
    // the comparison instead of crashing.
    static std::string file_name(Handle tab)
    {
        if (!tab || !*tab)
            return "";
        const Media_Tab *m = reinterpret_cast<const Media_Tab *>(*tab);
        const std::string path(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
        return std::filesystem::path(path).filename().string();
    }
};

TEST_F(Story_Media_Notes, AMovieNoteFromAnMpeg4FileIsPlayedAfterAReopen)
{
    ASSERT_TRUE(movie_layer_present());
    const SInt16 population = SInt16((*entity_at(entity_named("Population")))->object_index);
    switch_layer(0);
    const SInt16 b = add_button(300, 300);
    List_Handle story = new_story();
    ASSERT_TRUE(append_story_step(static_cast<Handle>(list_cursor_current(story)),
                                  make_ref(model_layer_drawing(current_parts().model), population), nullptr, 0));
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);

    // A note step after the stock, its note a movie chosen from the Open dialog.
    script_dialog_click(kBtnStorySettings);
    // Row 0 is the Population step, the only one so far. The note step added next lands after it,
    // at position 1.
    script_dialog_check([](DialogPtr) { select_story_rows({0}); });
    script_dialog_click(kSdNote);
    script_dialog_click(kSdMovieNote);
    script_dialog_click(kSdEditNote);
    script_open_first_row();
    script_dialog_click(kSdOK);
    script_dialog_click(kBtnOK);
    // The double click starts the dialogs that use up the script, so everything has to be queued
    // before it. The script's last two clicks close the story dialog first and then the button
    // dialog around it.
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    {
        Handle page = static_cast<Handle>(list_cursor_nth(reinterpret_cast<List_Handle>(button(b).story), 0));
        ASSERT_EQ(story_entity_count(page), 2);
        Handle note = story_entity_annotation(story_entities(page), 1);
        ASSERT_NE(note, nullptr) << "the Open dialog listed the MPEG-4 file";
        const Annotation_Info *a = reinterpret_cast<const Annotation_Info *>(*note);
        EXPECT_EQ(a->kind, kAnnotationMovie);
        EXPECT_EQ(file_name(a->media), "clip.mp4");
        EXPECT_EQ(a->value_6, 40) << "the note window takes the movie's size";
        EXPECT_EQ(a->value_8, 30);
    }

    save_and_reopen();
    if (svc_view_mode() != 1)
        switch_layer(0);
    SInt16 button_object = -1;
    // Handles and indices from before the reopen belong to the closed document, so the button is
    // looked up again by its kind. The last match wins, and -1 remains if there is none.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            button_object = i;
    ASSERT_GE(button_object, 0);
    press(button_object);
    through_loop([] { post_key(' '); });
    const Story_Telling_State &s = story_telling_state();
    EXPECT_EQ(s.shown_note, 1);
    ASSERT_TRUE(info_window() && window_peek(info_window())->visible);
    // The note window shows its media through a button record of its own, so the file and the
    // playing movie are read from that host and not from the note.
    const Button_Type *shown = button_record(s.told_drawing, s.note_host);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(file_name(shown->media), "clip.mp4");
    Handle movie = tab_movie(shown->media);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie_is_playing(movie)) << "the note window plays its movie";
}

} // namespace
