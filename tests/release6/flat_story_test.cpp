// A story saved by the second configuration is written in its flat form, each step naming a
// variable; this program opens such a document with the story as one page on the same objects,
// and tells it.
#include "tests/interface/buttons/button_session.h"

#include "release6/flat_stories.h"
#include "release6/release6_start.h"
#include "shell/menus/menu_commands.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "toolbox/testing/test_driver.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/memory.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class Release6_Flat_Story : public Button_Session {
protected:
    void TearDown() override
    {
        stop_release6();
        story_restore_drawing(current_drawing_model());
        Button_Session::TearDown();
    }
    static SInt16 object_named(const char *name) { return (*entity_at(entity_named(name)))->object_index; }
    static Handle text_note(const char *text)
    {
        Handle note = new_annotation();
        Handle h = NewHandle(Size(std::strlen(text) + 1));
        std::memcpy(*h, text, std::strlen(text) + 1);
        auto *a = reinterpret_cast<Annotation_Info *>(*note);
        a->kind = kAnnotationText;
        a->text_length = SInt16(std::strlen(text));
        a->text = h;
        return note;
    }
    std::string file_bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // File > Save through the event loop (the story set in the record stands for an edit).
    void save()
    {
        set_document_change_state(2);
        leave_drawing_window();
        entered = false;
        post_menu_choice(kFileMenu, kSaveItem);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
    void reopen()
    {
        leave_drawing_window();
        entered = false;
        close_open_document();
        ASSERT_EQ(open_document_file(path), noErr);
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
    }
    // The text of a step's note, "" for none.
    static std::string note_text(Handle steps, SInt16 step)
    {
        Handle note = story_entity_annotation(steps, step);
        const auto *a = note ? reinterpret_cast<const Annotation_Info *>(*note) : nullptr;
        return a && a->kind == kAnnotationText && a->text ? std::string(*a->text) : std::string();
    }
    // The one story button of the model layer.
    SInt16 story_button() const
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'N')
                return i;
        return -1;
    }
};

} // namespace

TEST_F(Release6_Flat_Story, AStorySavedFlatOpensInThisProgramAsOnePageAndIsTold)
{
    start_release6();
    Drawing_Handle layer = current_drawing_model();
    const SInt16 population = object_named("Population"), lifetime = object_named("lifetime");
    const SInt16 b = add_button(520, 160);
    List_Handle story = new_story();
    Handle page = static_cast<Handle>(list_cursor_current(story));
    append_story_step(page, make_ref(layer, population), nullptr, 0);
    // A note step has no variable: its note goes with the step before it.
    append_story_step(page, make_ref(layer, kNoteStep), text_note("the people"), 0);
    append_story_step(page, make_ref(layer, lifetime), text_note("how long they live"), 0);
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);
    EXPECT_EQ(flat_story_step_count(&button(b)), 2);

    save();
    EXPECT_TRUE(alerts.empty()) << "nothing is left out: the save asks nothing";
    const std::string bytes = file_bytes();
    ASSERT_NE(bytes.find("how long they live"), std::string::npos);
    EXPECT_EQ(bytes.find("Story_List"), std::string::npos) << "the story is written flat";

    // This program reads it.
    stop_release6();
    reopen();
    layer = current_drawing_model();
    const SInt16 found = story_button();
    ASSERT_GE(found, 0);
    List_Handle read = button_story(&button(found));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(list_cursor_count(read), 1);
    Handle one = static_cast<Handle>(list_cursor_nth(read, 0));
    ASSERT_EQ(story_entity_count(one), 2);
    Handle steps = story_entities(one);
    EXPECT_EQ(story_entity_ref(steps, 0).index, population);
    EXPECT_EQ(story_entity_ref(steps, 0).container, layer);
    EXPECT_EQ(story_entity_ref(steps, 1).index, lifetime);
    EXPECT_EQ(story_entity_group(steps, 0), 0);
    EXPECT_EQ(story_entity_group(steps, 1), 0);
    EXPECT_EQ(note_text(steps, 0), "the people");
    EXPECT_EQ(note_text(steps, 1), "how long they live");

    // Told: the button shows Population, the next step lifetime.
    perform_button(found);
    ASSERT_TRUE(drawing_tells_story(layer));
    EXPECT_EQ(object_record(population)->story_shown, 1);
    EXPECT_EQ(object_record(lifetime)->story_shown, 0);
    EXPECT_TRUE(story_next_step()); // Population's note, where the note step stood
    EXPECT_EQ(object_record(lifetime)->story_shown, 0);
    EXPECT_TRUE(story_next_step());
    EXPECT_EQ(object_record(lifetime)->story_shown, 1);
}

TEST_F(Release6_Flat_Story, ThisProgramKeepsItsPagedForm)
{
    Drawing_Handle layer = current_drawing_model();
    const SInt16 b = add_button(520, 160);
    List_Handle story = new_story();
    append_story_step(static_cast<Handle>(list_cursor_current(story)), make_ref(layer, object_named("Population")),
                      nullptr, 0);
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);
    save();
    reopen();
    EXPECT_NE(file_bytes().find("Story_List"), std::string::npos);
    List_Handle read = button_story(&button(story_button()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(story_entity_count(static_cast<Handle>(list_cursor_nth(read, 0))), 1);
}

// Note steps before the first variable step and after a step with its own note join that step's
// note in reading order; a second page is left out, and the save says so first: Cancel writes
// nothing and keeps the document marked, OK saves.
TEST_F(Release6_Flat_Story, NoteStepsJoinTheirStepsNoteAndASaveThatLeavesOutAPageAsksFirst)
{
    start_release6();
    Drawing_Handle layer = current_drawing_model();
    const SInt16 population = object_named("Population"), lifetime = object_named("lifetime");
    const SInt16 b = add_button(520, 160);
    List_Handle story = new_story();
    Handle page = static_cast<Handle>(list_cursor_current(story));
    append_story_step(page, make_ref(layer, kNoteStep), text_note("Welcome"), 0);
    append_story_step(page, make_ref(layer, population), text_note("people"), 0);
    append_story_step(page, make_ref(layer, kNoteStep), text_note("they grow"), 0);
    Handle second = new_story_page();
    append_story_step(second, make_ref(layer, lifetime), text_note("on page two"), 0);
    list_cursor_go_to(story, list_cursor_count(story));
    ASSERT_EQ(list_cursor_insert(story, second), nullptr);
    list_cursor_go_to(story, 0);
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);
    const Flat_Story_Losses losses = flat_story_losses(current_parts().model);
    EXPECT_EQ(losses.pages, 1u);
    EXPECT_EQ(losses.notes, 0u);

    const std::string before = file_bytes();
    script_dialog_click(2); // Cancel
    save();
    ASSERT_EQ(alerts.size(), 1u) << "asked once";
    EXPECT_NE(alerts[0].text.find("1 later pages"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(file_bytes(), before) << "Cancel writes nothing";
    EXPECT_EQ(document_change_state(), 2);

    alerts.clear();
    script_dialog_click(1); // OK
    save();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(document_change_state(), 1);
    const std::string bytes = file_bytes();
    EXPECT_EQ(bytes.find("on page two"), std::string::npos);

    stop_release6();
    reopen();
    List_Handle read = button_story(&button(story_button()));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(list_cursor_count(read), 1);
    Handle one = static_cast<Handle>(list_cursor_nth(read, 0));
    ASSERT_EQ(story_entity_count(one), 1);
    Handle steps = story_entities(one);
    EXPECT_EQ(story_entity_ref(steps, 0).index, population);
    EXPECT_EQ(note_text(steps, 0), "Welcome\r\n\r\npeople\r\n\r\nthey grow");
}

// One note field holds one sound, picture or movie: a second note that is one of those is left
// out and counted.
TEST_F(Release6_Flat_Story, AMediaNoteBesideAnotherNoteIsCountedAsLeftOut)
{
    start_release6();
    Drawing_Handle layer = current_drawing_model();
    const SInt16 b = add_button(520, 160);
    List_Handle story = new_story();
    Handle page = static_cast<Handle>(list_cursor_current(story));
    Handle picture = new_annotation();
    reinterpret_cast<Annotation_Info *>(*picture)->kind = kAnnotationPicture;
    append_story_step(page, make_ref(layer, object_named("Population")), text_note("people"), 0);
    append_story_step(page, make_ref(layer, kNoteStep), picture, 0);
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);
    const Flat_Story_Losses losses = flat_story_losses(current_parts().model);
    EXPECT_EQ(losses.pages, 0u);
    EXPECT_EQ(losses.notes, 1u);
}
