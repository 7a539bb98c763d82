// Stories and traces told in the running program on the population example: a button tells a
// story through the test driver, keys step it on and back, the shown bytes are checked after each
// key (also while a value popup shows), the run takes only what the story shows, and saving in the
// middle saves the whole diagram.
#include "tests/interface/buttons/button_session.h"

#include "diagram/tools/tool_tips.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "store/document/document_file.h"
#include "shell/documents/save_document.h"
#include "shell/presentation/info_window.h"
#include "store/model/model.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Storytelling : public Button_Session {
protected:
    Drawing_Handle layer = nullptr;
    SInt16 population = -1, births = -1, deaths = -1, birth_rate = -1, lifetime = -1;

    void SetUp() override
    {
        Button_Session::SetUp();
        layer = current_drawing_model();
        ASSERT_EQ(drawing_kind(layer), kModelLayer);
        population = object_named("Population");
        births = object_named("births");
        deaths = object_named("deaths");
        birth_rate = object_named("birth_rate");
        lifetime = object_named("lifetime");
        ASSERT_GE(lifetime, 0);
    }
    static SInt16 object_named(const char *name)
    {
        const SInt16 e = entity_named(name);
        return e >= 0 ? (*entity_at(e))->object_index : SInt16(-1);
    }
    Handle text_note(const char *text)
    {
        Handle note = new_annotation();
        Handle h = NewHandle(Size(std::strlen(text) + 1));
        std::memcpy(*h, text, std::strlen(text) + 1);
        Annotation_Info *a = reinterpret_cast<Annotation_Info *>(*note);
        a->kind = kAnnotationText;
        a->text_length = SInt16(std::strlen(text));
        a->text = h;
        return note;
    }
    // A story button; each page lists its steps (object index, group, note text or null).
    struct Step {
        SInt16 object;
        SInt16 group;
        const char *note = nullptr;
        SInt16 flags = 0;
    };
    SInt16 story_button(const std::vector<std::vector<Step>> &pages)
    {
        const SInt16 b = add_button(520, 40);
        List_Handle story = new_story();
        for (size_t p = 0; p < pages.size(); ++p) {
            Handle page = p == 0 ? static_cast<Handle>(list_cursor_current(story)) : new_story_page();
            for (const Step &s : pages[p]) {
                append_story_step(page, make_ref(layer, s.object), s.note ? text_note(s.note) : nullptr, s.group);
                story_step(page, SInt16(story_entity_count(page) - 1))->value_14 = s.flags;
            }
            renumber_story_groups(page);
            if (p > 0) {
                list_cursor_go_to(story, list_cursor_count(story));
                list_cursor_insert(story, page);
            }
        }
        list_cursor_go_to(story, 0);
        button(b).value_0 = kActStory;
        button(b).story = Handle(story);
        return b;
    }
    void key(UInt8 ch)
    {
        leave_drawing_window();
        entered = false;
        post_key(ch);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
    // The objects of interest that show, in this order: P b d r l (population, births, deaths,
    // birth rate, lifetime); '-' for a hidden one.
    std::string shown()
    {
        std::string out;
        const char letters[] = "Pbdrl";
        const SInt16 objects[] = {population, births, deaths, birth_rate, lifetime};
        for (int i = 0; i < 5; ++i)
            out += object_record(objects[i])->story_shown ? letters[i] : '-';
        return out;
    }
    bool note_showing() { return info_window() && window_peek(info_window())->visible && info_window_button() >= 0; }
};

} // namespace

TEST_F(Storytelling, KeysStepATwoPageStoryOnAndBack)
{
    set_test_ticks(1000);
    const SInt16 b = story_button({
        {{population, 0, "Stocks hold"}, {births, 5}, {deaths, 5, nullptr, kStepFlashAtReplay}, {kReplayMark, 0}, {lifetime, 0}},
        {{kNoteStep, 0, "The rates"}, {birth_rate, 0}},
    });
    press(b);
    EXPECT_TRUE(drawing_hidden(layer));
    EXPECT_TRUE(drawing_tells_story(layer));
    EXPECT_EQ(shown(), "P----") << "the press shows the first step";
    EXPECT_FALSE(note_showing()) << "a step's note comes at the next press";
    EXPECT_EQ(object_record(b)->story_shown, 0) << "the button hides with the rest";

    key(' ');
    EXPECT_EQ(shown(), "P----");
    EXPECT_TRUE(note_showing());
    key(' ');
    EXPECT_EQ(shown(), "Pbd--") << "a group comes with one press";
    EXPECT_FALSE(note_showing());
    const UInt32 before = TickCount();
    key(' ');
    EXPECT_EQ(shown(), "Pbd--") << "the replay mark shows nothing new";
    EXPECT_GE(TickCount() - before, 59u) << "one flashed step waits a second";
    key(' ');
    EXPECT_EQ(shown(), "Pbd-l");
    key(' ');
    EXPECT_EQ(shown(), "-----") << "a page that begins with a note step hides the drawing";
    EXPECT_TRUE(note_showing());
    key(' ');
    EXPECT_EQ(shown(), "---r-");
    key(' ');
    EXPECT_EQ(shown(), "---r-") << "next at the end of the last page changes nothing";

    key(8);
    EXPECT_EQ(shown(), "-----");
    EXPECT_TRUE(note_showing()) << "the note before comes back";
    key(8);
    EXPECT_EQ(shown(), "Pbd-l") << "back past a page's start shows the page before whole";
    key(8);
    EXPECT_EQ(shown(), "Pbd--");
    key(8);
    EXPECT_EQ(shown(), "Pbd--") << "back over a replay mark hides nothing";
    key(8);
    EXPECT_EQ(shown(), "P----");
    key(8);
    EXPECT_EQ(shown(), "P----") << "back at the first group hides it and shows it again";

    story_restore_drawing(layer);
    EXPECT_FALSE(drawing_hidden(layer));
    EXPECT_FALSE(drawing_tells_story(layer));
    EXPECT_EQ(shown(), "Pbdrl");
    EXPECT_FALSE(note_showing());
    // The note window borrowed the note's text: the note still has it.
    Handle page = static_cast<Handle>(list_cursor_nth(button_story(current_button(b)), 0));
    const Annotation_Info *note = reinterpret_cast<Annotation_Info *>(*story_entity_annotation(story_entities(page), 0));
    ASSERT_NE(note->text, nullptr);
    EXPECT_STREQ(*note->text, "Stocks hold");
    use_real_clock();
}

TEST_F(Storytelling, OnlyRevealedVariablesRunDuringAStory)
{
    const SInt16 b = story_button({{{population, 0}, {births, 0}, {birth_rate, 0}}});
    press(b);
    const SInt16 p = entity_named("Population"), f = entity_named("births"), r = entity_named("birth_rate");
    EXPECT_TRUE(entity_in_run(p, current_sector_specs()));
    EXPECT_FALSE(entity_in_run(f, current_sector_specs()));
    key(' ');
    key(' ');
    EXPECT_TRUE(entity_in_run(f, current_sector_specs()));
    EXPECT_TRUE(entity_in_run(r, current_sector_specs()));
    EXPECT_FALSE(entity_in_run(entity_named("deaths"), current_sector_specs()));
    // The run itself (the Run menu is withheld during a story: the run control starts it): only
    // births flows, so the population grows from 100.
    leave_drawing_window();
    entered = false;
    run_model();
    for (int i = 0; i < 400 && run_state().state != kRunStopped; ++i) {
        advance_ticks(60);
        run_loop_until_idle();
    }
    enter_drawing_window(window);
    entered = true;
    EXPECT_GT((*entity_at(p))->value, 100.0);
    story_restore_drawing(layer);
}

TEST_F(Storytelling, ThreeStepStoryFromAButtonAndSavedMidway)
{
    const SInt32 objects_before = (*drawing_specs(layer))->object_count;
    const SInt16 b = story_button({{{population, 0}, {births, 0}, {deaths, 0}}});
    press(b);
    expect_window_image(window, "story_step1");
    key(' ');
    key(' ');
    EXPECT_EQ(shown(), "Pbd--");
    expect_window_image(window, "story_step3");

    // The File menu is withheld during a story; the save routine is called as its command does.
    leave_drawing_window();
    entered = false;
    ASSERT_TRUE(save_document());
    run_loop_until_idle();
    ASSERT_TRUE(close_model_document());
    ASSERT_EQ(open_document_file(path), 0);
    set_quit_flag(false);
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    layer = current_drawing_model();
    EXPECT_FALSE(drawing_hidden(layer));
    EXPECT_FALSE(drawing_tells_story(layer));
    EXPECT_EQ((*drawing_specs(layer))->object_count, objects_before + 1) << "the button besides the model";
    SInt16 stories = 0;
    for (SInt16 i = first_object_index(layer); i >= 0 && i < object_index_end(layer); i = next_object_index(layer, i)) {
        EXPECT_EQ(object_record(i)->story_shown, 1) << "object " << i << " saved hidden";
        if (List_Handle story = button_story(current_button(i))) {
            ++stories;
            EXPECT_EQ(story_entity_count(static_cast<Handle>(list_cursor_nth(story, 0))), 3);
        }
    }
    EXPECT_EQ(stories, 1);
}

TEST_F(Storytelling, DeletingAnObjectTakesItsStepFromEveryPage)
{
    const SInt16 b = story_button({{{lifetime, 0}, {population, 0}}, {{births, 0}, {lifetime, 0}}});
    remove_object_from_stories(layer, lifetime);
    List_Handle story = button_story(current_button(b));
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story_entity_count(static_cast<Handle>(list_cursor_nth(story, 0))), 1);
    EXPECT_EQ(story_entity_count(static_cast<Handle>(list_cursor_nth(story, 1))), 1);
    EXPECT_EQ(story_entity_ref(story_entities(static_cast<Handle>(list_cursor_nth(story, 1))), 0).index, births);

    // A story that loses every step is dropped when the document is written; nothing else goes.
    remove_object_from_stories(layer, population);
    remove_object_from_stories(layer, births);
    const SInt32 objects = (*drawing_specs(layer))->object_count;
    document_run_hooks().close_running_story();
    EXPECT_EQ(button(b).story, nullptr);
    EXPECT_EQ((*drawing_specs(layer))->object_count, objects);
}

// A value popup shown over a told story's variable does not keep the keys from the story: a digit
// it would take, a blank it would refuse and Escape, which would close it, each step the story on.
TEST_F(Storytelling, KeysStepTheStoryWhileAValuePopupShows)
{
    const SInt16 b = story_button({{{birth_rate, 0}, {population, 0}, {births, 0}, {lifetime, 0}}});
    press(b);
    ASSERT_EQ(shown(), "---r-");
    const std::string after[] = {"P--r-", "Pb-r-", "Pb-rl"};
    const UInt8 keys[] = {'5', ' ', kEscapeCharCode};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(std::string("key ") + std::to_string(int(keys[i])));
        // The mouse rests on the birth rate (a constant, so the popup takes typing) until it shows.
        const Point on = window_point(window, model_to_window_point(object_location(birth_rate)));
        through_loop([&] { post_mouse_move(Point{on.v, SInt16(on.h + i % 2)}); });
        through_loop([] { advance_ticks(70); });
        ASSERT_TRUE(hover_window() && window_peek(hover_window())->visible) << "the popup shows";
        ASSERT_EQ(hover_entity(), entity_named("birth_rate"));
        key(keys[i]);
        EXPECT_EQ(shown(), after[i]);
        EXPECT_EQ((*entity_at(entity_named("birth_rate")))->equation_length, 4) << "the constant is as it was";
    }
}

TEST_F(Storytelling, StartingWhilePausedTellsNothing)
{
    const SInt16 b = story_button({{{population, 0}}});
    alerts.clear();
    run_state().state = kRunPaused;
    press(b);
    run_state().state = kRunStopped;
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, 741);
    EXPECT_FALSE(drawing_hidden(layer));
}

TEST_F(Storytelling, PickingTheSameObjectTwiceAddsOneStep)
{
    List_Handle story = new_story();
    begin_composing_story(story, make_ref(nullptr, kNoIndex));
    EXPECT_TRUE(story_active());
    pick_story_object(layer, births);
    pick_story_object(layer, births);
    pick_story_object(layer, birth_rate);
    Handle page = story_telling_state().composed_page;
    EXPECT_EQ(story_entity_count(page), 2);
    EXPECT_FALSE((*entity_at(entity_named("births")))->entity_options & kOptionStoryHidden) << "its equation only multiplies";
    EXPECT_FALSE((*entity_at(entity_named("birth_rate")))->entity_options & kOptionStoryHidden);
    story_step(page, 0)->annotation = text_note("goes with its step"); // the leak checker sees it freed
    drop_story_object(layer, births);
    EXPECT_EQ(story_entity_count(page), 1);
    end_story();
    EXPECT_FALSE(story_active());
}

TEST_F(Storytelling, TraceRevealsNeighboursClickByClick)
{
    const SInt16 deaths_entity = entity_named("deaths");
    start_variable_trace(deaths_entity);
    ASSERT_TRUE(drawing_hidden(layer));
    EXPECT_FALSE(drawing_tells_story(layer));
    EXPECT_EQ(shown(), "--d--");
    // Pipes first (the stock), then the inputs with their connectors.
    EXPECT_TRUE(story_reveal_entity(layer, deaths));
    EXPECT_EQ(shown(), "P-d--");
    EXPECT_TRUE(story_reveal_entity(layer, deaths));
    EXPECT_TRUE(story_reveal_entity(layer, deaths));
    EXPECT_EQ(shown(), "P-d-l");
    const SInt16 c = connector_between(layer, lifetime, layer, deaths);
    ASSERT_GE(c, 0);
    EXPECT_EQ(object_record(c)->story_shown, 1);
    // births comes through the stock's pipe; outgoing connectors are never followed (directions 2).
    EXPECT_TRUE(trace_step(layer));
    EXPECT_EQ(shown(), "Pbd-l");
    while (story_reveal_entity(layer, births)) {
    }
    EXPECT_EQ(shown(), "Pbdrl");
    EXPECT_FALSE(story_reveal_entity(layer, births)) << "nothing more to reveal";
    story_restore_drawing(layer);
    EXPECT_FALSE(drawing_hidden(layer));
}

TEST_F(Storytelling, HidingTwiceAndRestoringOnceGivesBackTheFirstState)
{
    object_record(lifetime)->story_shown = 0; // hidden before the trace
    story_hide_drawing(layer, kTraceIncoming);
    reveal_object(layer, lifetime);
    story_hide_drawing(layer, kTraceIncoming); // does nothing: the saved state stays
    story_restore_drawing(layer);
    EXPECT_EQ(shown(), "Pbdr-");
    object_record(lifetime)->story_shown = 1;
}

TEST_F(Storytelling, LoopPathShowsItsConnectorsAndClosesUnlessAtAStock)
{
    story_hide_drawing(layer, kTraceIncoming);
    const Model_Index loop[] = {make_ref(current_simulation_model(), entity_named("births")),
                                make_ref(current_simulation_model(), entity_named("Population"))};
    // births -> Population is a pipe; Population -> births the connector; the loop starts at a flow,
    // so the closing connector from the last (Population) to the first (births) shows.
    trace_loop_path(loop, 2, false);
    EXPECT_EQ(shown(), "Pb---");
    const SInt16 c = connector_between(layer, population, layer, births);
    ASSERT_GE(c, 0);
    EXPECT_EQ(object_record(c)->story_shown, 1);
    story_restore_drawing(layer);
}
