// The loop trace of a button, the trace marks, old story steps converted at open and a pasted
// button's story, in the running program on the population example (two loops through
// Population: through births and through deaths).
#include "tests/interface/buttons/button_session.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "store/document/document_file.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "story/loops/loop_search.h"
#include "story/stories/loop_trace.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/memory.h"

#include <string>

namespace {

// These tests run the loop trace and the story hooks against the live example and judge them by
// the story_shown mark on five diagram objects. SetUp resolves the variables' names to object
// slots on the model layer, which the test bodies then share; trace_button and the story tests
// write an action straight into a button's record instead of going through its dialogs. Presses
// and keys then drive the telling, and shown() condenses the visible objects into one string.
// TearDown restores the drawing before the session closes, because a test may end with objects
// still hidden.
class Loop_Trace : public Button_Session {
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
        // A name that is not found gives -1, and a fatal failure here keeps the test body from
        // running with an unusable slot.
        ASSERT_GE(lifetime, 0);
    }
    void TearDown() override
    {
        story_restore_drawing(layer);
        Button_Session::TearDown();
    }
    static SInt16 object_named(const char *name)
    {
        // Two numberings meet here: entity_named gives the variable's place in the model,
        // object_index its slot on the diagram. References into the model take the first,
        // object_record and the layer calls the second.
        const SInt16 e = entity_named(name);
        return e >= 0 ? (*entity_at(e))->object_index : SInt16(-1);
    }
    SInt16 trace_button(const char *variable, UInt16 options, SInt16 h = 40)
    {
        const SInt16 b = add_button(520, h);
        // The handle holds exactly one Model_Index, which must agree with the reference_count of 1
        // set below.
        Handle refs = NewHandle(Size(sizeof(Model_Index)));
        *reinterpret_cast<Model_Index *>(*refs) = make_ref(current_simulation_model(), entity_named(variable));
        button(b).value_0 = kActTrace;
        button(b).references = refs;
        button(b).reference_count = 1;
        button(b).value_10 = SInt16(options);
        return b;
    }
    // P b d r l as in the storytelling tests; '-' for a hidden one.
    std::string shown()
    {
        std::string out;
        const char letters[] = "Pbdrl";
        const SInt16 objects[] = {population, births, deaths, birth_rate, lifetime};
        // The letters and the objects run in the same order, so with only Population and births
        // visible the result is "Pb---".
        for (int i = 0; i < 5; ++i)
            out += object_record(objects[i])->story_shown ? letters[i] : '-';
        return out;
    }
};

} // namespace

TEST_F(Loop_Trace, APressShowsEachLoopInTurnAndTheLastEndsTheLoopState)
{
    const std::vector<std::vector<SInt16>> loops = loop_objects_through_variable(entity_named("Population"));
    ASSERT_EQ(loops.size(), 2u);
    // The order in which the search returns the two loops is not assumed: the object at position 1
    // of the first loop tells whether births or deaths must appear first.
    const SInt16 first = loops[0][1] == births ? births : deaths;
    const SInt16 second = first == births ? deaths : births;
    struct Case {
        bool keep;
        bool first_shown_at_end;
        SInt16 h; // a button of its own for each case
    };
    for (Case c : {Case{false, false, 40}, Case{true, true, 160}}) {
        SCOPED_TRACE(c.keep ? "keeping earlier loops" : "one loop at a time");
        const SInt16 b = trace_button("Population", kOptionTraceLoops | (c.keep ? kOptionKeepLoops : 0), c.h);
        press(b);
        ASSERT_TRUE(drawing_hidden(layer));
        EXPECT_TRUE(drawing_flag_1(layer));
        EXPECT_TRUE(loop_trace_active());
        EXPECT_EQ(object_record(population)->story_shown, 1);
        EXPECT_EQ(object_record(first)->story_shown, 1);
        EXPECT_EQ(object_record(second)->story_shown, 0);
        EXPECT_EQ(object_record(birth_rate)->story_shown, 0) << "not on a loop";

        press(b); // anywhere on the diagram: the next loop, which is the last
        // The loop state ends with the last loop, but the drawing stays hidden, so the two flags
        // have to be checked apart.
        EXPECT_FALSE(drawing_flag_1(layer));
        EXPECT_FALSE(loop_trace_active());
        EXPECT_TRUE(drawing_hidden(layer)) << "the trace goes on by neighbours";
        EXPECT_EQ(object_record(population)->story_shown, 1);
        EXPECT_EQ(object_record(second)->story_shown, 1);
        // With kOptionKeepLoops the first loop stays visible beside the second; without it only
        // the second and Population remain.
        EXPECT_EQ(object_record(first)->story_shown, c.first_shown_at_end ? 1 : 0);

        // Restoring here gives the second case a whole diagram to start from, and -1 is the
        // position when no loop is being traced.
        story_restore_drawing(layer);
        EXPECT_EQ(shown(), "Pbdrl");
        EXPECT_EQ(loop_trace_position(), -1);
    }
}

TEST_F(Loop_Trace, AVariableOnNoLoopChangesNothing)
{
    const SInt16 b = trace_button("birth_rate", kOptionTraceLoops);
    press(b);
    EXPECT_FALSE(drawing_hidden(layer));
    EXPECT_FALSE(drawing_flag_1(layer));
    EXPECT_EQ(shown(), "Pbdrl");
}

TEST_F(Loop_Trace, TheTraceMarkFollowsWhatIsStillHidden)
{
    ASSERT_NE(story_services().has_trace_mark, nullptr) << "installed at start-up";
    EXPECT_FALSE(story_services().has_trace_mark(layer, deaths)) << "no trace, no mark";
    start_variable_trace(entity_named("deaths"));
    ASSERT_TRUE(drawing_hidden(layer));
    EXPECT_TRUE(story_services().has_trace_mark(layer, deaths));
    // The body is empty because the call itself reveals; the loop ends when it reports false, and
    // the mark must be gone by then.
    while (story_reveal_entity(layer, deaths)) {
    }
    EXPECT_FALSE(story_services().has_trace_mark(layer, deaths));
    // The drawing asks for it while the window is drawn.
    leave_drawing_window();
    // The session's entered flag is set by hand to match each leave and enter call.
    entered = false;
    InvalRect(&window->portRect);
    run_loop_until_idle();
    enter_drawing_window(window);
    entered = true;
}

TEST_F(Loop_Trace, OldStepsNamingVariablesNameTheirObjectsOnceOpen)
{
    ASSERT_NE(document_run_hooks().convert_old_story_steps, nullptr) << "installed at start-up";
    const SInt16 b = add_button(520, 40);
    List_Handle story = new_story();
    Handle page = static_cast<Handle>(list_cursor_current(story));
    Simulation_Handle sim = current_simulation_model();
    for (const char *name : {"Population", "births"})
        append_story_step(page, make_ref(sim, entity_named(name)), nullptr, 0);
    append_story_step(page, make_ref(sim, 900), nullptr, 0); // no such variable: skipped when told
    // The steps are put into the old form: their references name variables in the model, and
    // value_12 is -1 until the conversion sets it to 0.
    for (SInt16 i = 0; i < story_entity_count(page); ++i)
        story_step(page, i)->value_12 = -1;
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);

    document_run_hooks().convert_old_story_steps(current_parts().model);
    // The conversion rewrites the steps in place, so page can still be read: the container changes
    // from the simulation to the layer and the index from a variable's number to its object's
    // slot.
    EXPECT_EQ(story_step(page, 0)->place.container, static_cast<void *>(layer));
    EXPECT_EQ(story_step(page, 0)->place.index, population);
    EXPECT_EQ(story_step(page, 1)->place.index, births);
    EXPECT_EQ(story_step(page, 1)->value_12, 0);
    EXPECT_FALSE(object_ref_valid(story_step(page, 2)->place));

    press(b);
    ASSERT_TRUE(drawing_tells_story(layer));
    EXPECT_EQ(shown(), "P----");
    leave_drawing_window();
    entered = false;
    post_key(' ');
    run_loop_until_idle();
    enter_drawing_window(window);
    entered = true;
    EXPECT_EQ(shown(), "Pb---");
}

TEST_F(Loop_Trace, APastedStoryNamingMissingObjectsIsDropped)
{
    ASSERT_NE(clipboard_seams().rebase_pasted_story, nullptr) << "installed at start-up";
    struct Case {
        SInt16 object;
        bool note;
        bool kept;
    };
    // A replay mark survives without a note, and a step on the missing object 700 survives if it
    // carries one; the same step without a note costs the button its whole story.
    for (Case c : {Case{kReplayMark, false, true}, Case{SInt16(700), true, true}, Case{SInt16(700), false, false}}) {
        const SInt16 b = add_button(520, 40);
        List_Handle story = new_story();
        Handle page = static_cast<Handle>(list_cursor_current(story));
        // The container 0x10 stands for the place the story was copied from, so finding the layer
        // there afterwards proves that the reference was rebased.
        append_story_step(page, make_ref(reinterpret_cast<void *>(0x10), population), nullptr, 0);
        append_story_step(page, make_ref(reinterpret_cast<void *>(0x10), c.object), c.note ? new_annotation() : nullptr, 0);
        button(b).value_0 = kActStory;
        button(b).story = Handle(story);
        clipboard_seams().rebase_pasted_story(object_handle(layer, b));
        if (c.kept) {
            ASSERT_EQ(button(b).story, Handle(story));
            EXPECT_EQ(story_step(page, 0)->place.container, static_cast<void *>(layer)) << "the model layer pasted into";
        } else {
            EXPECT_EQ(button(b).story, nullptr);
        }
    }
}
