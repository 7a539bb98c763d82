// The second configuration's story dialog in the running program on the population example: the
// button dialog's story settings open the flat dialog, where variables are added and removed, and
// OK gives the button a story of one page on their objects. This program opens its own dialog.
#include "tests/interface/buttons/button_session.h"

#include "diagram/editing/selection.h"
#include "diagram/tools/layer_switch.h"
#include "interface/buttons/button_dialog.h"
#include "release6/flat_story_dialog.h"
#include "release6/release6_start.h"
#include "store/model/model.h"
#include "story/stories/story_dialog.h"
#include "story/stories/story_records.h"
#include "story/media/movies.h"
#include "story/stories/story_telling.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Drives the button dialog, and from it the story dialog, through a queue of scripted answers,
// then reads the resulting story back from the button's record. A test first queues its clicks and
// checks in the order the dialogs will need them; the double click on the button at the end runs
// the event loop that uses them up. Checks run while a dialog is up, so what they see is copied
// into local variables and compared after the loop. The tests that start the second configuration
// see the flat dialog, and the one that does not sees the paged one.
class Release6_Story_Dialog : public Button_Session {
protected:
    // Runs after each test, also the one that never starts the configuration. The configuration
    // and any story being told are ended while the session's document still stands, so this comes
    // before the base class's teardown.
    void TearDown() override
    {
        stop_release6();
        end_story();
        Button_Session::TearDown();
    }
    static Point centre(const Rect &r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
    // Between steps the fixture keeps the drawing window entered. It is left while the loop runs
    // and entered again afterwards, with `entered` following along, so code after the call can go
    // on using the current drawing.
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
        // The layout is made before a part's rectangle is read, so that the click goes to where
        // the part stands now.
        layout_layer_switch();
        const Point at = centre(layer_switch_part_rect(part));
        through_loop([&] { post_click_in(window, at); });
    }
    void double_click(SInt16 object)
    {
        select_object(object);
        const Rect face = object_rect_with_label(object);
        // Four units in from the top left corner of the object's rectangle, label included: a face
        // at top 100, left 200 is clicked at 104, 204, then converted from the window's own
        // coordinates.
        const Point at = window_point(window, Point{SInt16(face.top + 4), SInt16(face.left + 4)});
        through_loop([&] { post_double_click(at); });
    }
    // Null for a missing note and for a handle without a block. The answer points into the
    // handle's block, so it must not be kept once the note is resized or disposed of.
    static const Annotation_Info *note_of(Handle note)
    {
        return note && *note ? reinterpret_cast<const Annotation_Info *>(*note) : nullptr;
    }
    // Entity numbers and object numbers are different things: the flat dialog's steps are compared
    // as entities, the records of a story as objects. This turns a variable's name into the second
    // kind.
    static SInt16 model_object(const char *name) { return (*entity_at(entity_named(name)))->object_index; }
    // The step objects of the button's story, page by page.
    static std::vector<std::vector<SInt16>> story_objects(const Button_Type *b)
    {
        std::vector<std::vector<SInt16>> pages;
        List_Handle list = button_story(b);
        // A button without a story gives a null list and so no pages, while a story whose page is
        // empty gives one empty inner list; the two can be told apart.
        for (SInt32 p = 0; list && p < list_cursor_count(list); ++p) {
            Handle page = static_cast<Handle>(list_cursor_nth(list, p));
            std::vector<SInt16> steps;
            for (SInt16 i = 0; i < story_entity_count(page); ++i)
                steps.push_back(story_entity_ref(story_entities(page), i).index);
            pages.push_back(steps);
        }
        return pages;
    }
};

} // namespace

TEST_F(Release6_Story_Dialog, VariablesAddedAndOneRemovedBecomeTheButtonsFlatStory)
{
    start_release6();
    const SInt16 population = entity_named("Population"), lifetime = entity_named("lifetime");
    const SInt16 lifetime_object = model_object("lifetime");
    switch_layer(0);
    // Taken after the switch, since the button is added to this layer. The same drawing is pushed
    // again at the end to look the button up by its index.
    Drawing_Handle process = current_drawing_model();
    const SInt16 b = add_button(300, 300);

    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    // Runs with the dialog up, between the click that opens it and the click on Add. The selection
    // has to be made here, as Add works on what is selected at that moment.
    script_dialog_check([&](DialogPtr) {
        EXPECT_TRUE(flat_story_dialog_open());
        EXPECT_FALSE(story_dialog_open());
        select_flat_story_variables({population, lifetime});
    });
    script_dialog_click(kFsAdd);
    std::vector<SInt16> added, left;
    script_dialog_check([&](DialogPtr) {
        added = flat_story_dialog_steps();
        select_flat_story_variables({population}); // already in the story: Add stays off
        select_flat_story_step(0);
    });
    // With only Population selected this Add changes nothing, so the steps go from {Population,
    // lifetime} to {lifetime} when Remove then takes out step 0.
    script_dialog_click(kFsAdd);
    script_dialog_click(kFsRemove);
    script_dialog_check([&](DialogPtr) { left = flat_story_dialog_steps(); });
    script_dialog_click(kFsOK);
    script_dialog_click(kBtnOK);
    double_click(b);
    // Zero shows that each queued answer met a dialog; otherwise the checks above might never have
    // run.
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(added, (std::vector<SInt16>{population, lifetime}));
    EXPECT_EQ(left, (std::vector<SInt16>{lifetime}));

    ASSERT_TRUE(push_drawing_model(process));
    const Button_Type *owner = current_button(b);
    ASSERT_NE(owner, nullptr);
    // Masked, so that other bits in the field do not matter.
    EXPECT_EQ(owner->value_0 & kActStory, kActStory);
    // One page with one step, given as the object's number, where the dialog's own list above held
    // the entity's.
    EXPECT_EQ(story_objects(owner), (std::vector<std::vector<SInt16>>{{lifetime_object}}));
    pop_drawing_model();
}

TEST_F(Release6_Story_Dialog, RemovingTheOnlyStepAndOkLeavesNoStory)
{
    start_release6();
    const SInt16 lifetime = entity_named("lifetime");
    switch_layer(0);
    Drawing_Handle process = current_drawing_model();
    const SInt16 b = add_button(300, 300);
    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    script_dialog_check([&](DialogPtr) { select_flat_story_variables({lifetime}); });
    script_dialog_click(kFsAdd);
    script_dialog_check([&](DialogPtr) { select_flat_story_step(0); });
    script_dialog_click(kFsRemove);
    // A value that no step has: the list can only end up empty if the check below really ran.
    std::vector<SInt16> left{-9};
    script_dialog_check([&](DialogPtr) { left = flat_story_dialog_steps(); });
    script_dialog_click(kFsOK);
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(left.empty());
    ASSERT_TRUE(push_drawing_model(process));
    // No steps means no story at all, not a story with an empty page.
    EXPECT_EQ(button_story(current_button(b)), nullptr);
    pop_drawing_model();
}

// The variables of the story are drawn greyed on the left; one removed is drawn as before it
// was added, at once.
TEST_F(Release6_Story_Dialog, ARemovedVariableIsDrawnAsOneToChooseAgain)
{
    start_release6();
    const SInt16 lifetime = entity_named("lifetime");
    switch_layer(0);
    const SInt16 b = add_button(300, 300);
    // Copies the variable's row from the screen, pixel by pixel, with each point converted from
    // the dialog's coordinates first. A row with an empty rectangle gives an empty list.
    auto row_pixels = [lifetime](DialogPtr d) {
        const Rect r = flat_story_variable_rect(lifetime);
        std::vector<UInt32> pixels;
        for (SInt16 v = r.top; v < r.bottom; ++v)
            for (SInt16 h = r.left; h < r.right; ++h) {
                const Point at = window_point(d, Point{v, h});
                pixels.push_back(frame_pixel(at.h, at.v));
            }
        return pixels;
    };
    std::vector<UInt32> at_open, in_story, removed;
    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    script_dialog_check([&](DialogPtr d) {
        // Read before the row is selected, so that the reading after Remove is held against the
        // look of a variable nobody has chosen yet.
        at_open = row_pixels(d);
        select_flat_story_variables({lifetime});
    });
    script_dialog_click(kFsAdd);
    script_dialog_check([&](DialogPtr d) {
        in_story = row_pixels(d);
        select_flat_story_step(0);
    });
    script_dialog_click(kFsRemove);
    script_dialog_check([&](DialogPtr d) { removed = row_pixels(d); });
    // Both dialogs are cancelled, as only the drawing while they are open matters here.
    script_dialog_click(kFsCancel);
    script_dialog_click(kBtnCancel);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    // Two empty readings would be equal and prove nothing, so the row must have given pixels.
    ASSERT_FALSE(at_open.empty()) << "the variable's row is in view";
    EXPECT_NE(in_story, at_open) << "a variable of the story is drawn greyed";
    EXPECT_EQ(removed, at_open) << "the removed variable is drawn as one to choose again";
}

TEST_F(Release6_Story_Dialog, ThisProgramOpensItsPagedDialog)
{
    switch_layer(0);
    const SInt16 b = add_button(300, 300);
    // Both start at the opposite of what is expected, so a check that never ran fails the test.
    bool paged = false, flat = true;
    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    script_dialog_check([&](DialogPtr) {
        paged = story_dialog_open();
        flat = flat_story_dialog_open();
    });
    script_dialog_click(kSdCancel);
    script_dialog_click(kBtnCancel);
    double_click(b);
    EXPECT_TRUE(paged);
    EXPECT_FALSE(flat);
}

TEST_F(Release6_Story_Dialog, NoNoteDisposesTheStepsNoteAtOnce)
{
    start_release6();
    const SInt16 lifetime_object = model_object("lifetime");
    // The step's object is on this layer and the button on the one switched to next, so the
    // reference needs this drawing, taken before the switch.
    Drawing_Handle layer = current_drawing_model();
    switch_layer(0);
    Drawing_Handle process = current_drawing_model();
    const SInt16 b = add_button(300, 300);
    List_Handle story = new_story();
    // A new story already has a current page, and the step goes straight onto it.
    append_story_step(static_cast<Handle>(list_cursor_current(story)), make_ref(layer, lifetime_object),
                      new_annotation(), 0);
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);
    bool had_note = false;
    // The button's action is already set to the story in its record, so the script goes directly
    // to the settings without clicking kBtnStory.
    script_dialog_click(kBtnStorySettings);
    script_dialog_check([&](DialogPtr) { select_flat_story_step(0); });
    script_dialog_click(kFsTextNote);
    script_dialog_click(kFsNoNote);
    script_dialog_click(kFsOK);
    script_dialog_click(kBtnOK);
    // Read before the double click, while the script is still only queued: it shows that the step
    // had a note before No Note was clicked.
    had_note = story_entity_annotation(story_entities(static_cast<Handle>(list_cursor_nth(story, 0))), 0) != nullptr;
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(had_note);
    ASSERT_TRUE(push_drawing_model(process));
    // Fetched from the button again, so the test does not depend on OK keeping the handle made
    // above.
    List_Handle told = button_story(current_button(b));
    ASSERT_NE(told, nullptr);
    Handle page = static_cast<Handle>(list_cursor_nth(told, 0));
    ASSERT_EQ(story_entity_count(page), 1);
    EXPECT_EQ(story_entity_ref(story_entities(page), 0).index, lifetime_object);
    EXPECT_EQ(story_entity_annotation(story_entities(page), 0), nullptr);
    pop_drawing_model();
}

TEST_F(Release6_Story_Dialog, TextAndMovieNotesAreMadeByTheNoteButton)
{
    ASSERT_TRUE(movie_layer_present());
    start_release6();
    const std::filesystem::path clips = folder / "clips";
    std::filesystem::create_directories(clips);
    Movie_Spec spec;
    // Ten frames of one colour are enough, since only the file's name is checked later.
    spec.frame_colours.assign(10, 0x3070C0);
    ASSERT_EQ(write_colour_movie((clips / "clip.mp4").string(), spec), noErr);
    // The folder holds this one clip, so the first row of the file dialog is sure to be it.
    set_standard_file_folder(clips.string());
    const SInt16 population = entity_named("Population"), lifetime = entity_named("lifetime");
    switch_layer(0);
    Drawing_Handle process = current_drawing_model();
    const SInt16 b = add_button(300, 300);

    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    script_dialog_check([&](DialogPtr) {
        select_flat_story_variables({population, lifetime});
    });
    script_dialog_click(kFsAdd);
    // The note buttons act on the selected step, so each step is selected before its own clicks
    // are queued.
    script_dialog_check([](DialogPtr) { select_flat_story_step(0); });
    script_dialog_click(kFsTextNote);
    script_dialog_click(kFsEditNote);
    script_dialog_text(kInfoText, "Births add to it");
    script_dialog_click(kInfoOK);
    script_dialog_check([](DialogPtr) { select_flat_story_step(1); });
    script_dialog_click(kFsMovieNote);
    // For a movie note this opens the file dialog, where for the text note above it opened the
    // text dialog.
    script_dialog_click(kFsEditNote);
    script_open_first_row();
    script_dialog_click(kFsOK);
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);

    ASSERT_TRUE(push_drawing_model(process));
    List_Handle story = button_story(current_button(b));
    ASSERT_NE(story, nullptr);
    Handle steps = story_entities(static_cast<Handle>(list_cursor_nth(story, 0)));
    const Annotation_Info *text = note_of(story_entity_annotation(steps, 0));
    const Annotation_Info *movie = note_of(story_entity_annotation(steps, 1));
    ASSERT_NE(text, nullptr) << "the note button makes a text note";
    EXPECT_EQ(text->kind, kAnnotationText);
    // Built from the stored length, so the text need not end in a zero.
    EXPECT_EQ(std::string(*text->text, size_t(text->text_length)), "Births add to it");
    ASSERT_NE(movie, nullptr) << "the note button makes a movie note";
    EXPECT_EQ(movie->kind, kAnnotationMovie);
    ASSERT_NE(movie->media, nullptr);
    const Media_Tab *tab = reinterpret_cast<const Media_Tab *>(*movie->media);
    // The name is a length byte followed by its characters: for an 8 character name, name[0] is 8
    // and the text starts at name + 1. Taking filename() lets the check hold with or without a
    // folder in front.
    EXPECT_EQ(std::filesystem::path(std::string(reinterpret_cast<const char *>(tab->location.name + 1),
                                                tab->location.name[0]))
                  .filename(),
              "clip.mp4");
    pop_drawing_model();
}
