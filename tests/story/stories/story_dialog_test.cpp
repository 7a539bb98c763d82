// The trace and story dialogs in the running program on the population example, answered through
// the test driver's dialog script: a replay mark after a three-step group, a note step that joins
// a group, a new page from a page of three variables and a note, grouping refused over a replay
// mark, OK on an empty only page, Cancel that asks first, picking from the diagram and back, and
// the traced variables with the loop settings.
#include "tests/interface/buttons/button_session.h"

#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "interface/devices/switches/switch_faces.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "story/stories/story_dialog.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "story/stories/trace_dialog.h"
#include "toolbox/memory.h"

#include <cstring>
#include <vector>

namespace {

// The tests queue the user's actions as a script and then open the dialog, which takes the steps
// one by one while it runs. Stories are written into a button's record beforehand by story_button
// and read back by pages() after the dialog has closed, so the comparison covers what reached the
// button and not only what the dialog showed. Values that exist only while the dialog is open are
// captured inside scripted checks. Each story run goes through run_story_dialog, which also
// requires the script to be used up. Trace_Dialog reuses the same helpers for the list of traced
// variables.
class Story_Dialog : public Button_Session {
protected:
    Drawing_Handle layer = nullptr;
    SInt16 population = -1, births = -1, deaths = -1, birth_rate = -1, lifetime = -1;

    void SetUp() override
    {
        Button_Session::SetUp();
        layer = current_drawing_model();
        population = object_named("Population");
        births = object_named("births");
        deaths = object_named("deaths");
        birth_rate = object_named("birth_rate");
        lifetime = object_named("lifetime");
        ASSERT_GE(lifetime, 0);
    }
    void TearDown() override
    {
        // A test that stops early can leave a story being composed; it is ended while the program
        // is still running.
        end_story();
        Button_Session::TearDown();
    }
    static SInt16 object_named(const char *name)
    {
        const SInt16 e = entity_named(name);
        return e >= 0 ? (*entity_at(e))->object_index : SInt16(-1);
    }
    // A story button of one page of (object, group) steps; a step object of kNoteStep gets a note.
    SInt16 story_button(const std::vector<std::pair<SInt16, SInt16>> &steps)
    {
        const SInt16 b = add_button(520, 40);
        List_Handle story = new_story();
        Handle page = static_cast<Handle>(list_cursor_current(story));
        for (auto [object, group] : steps)
            append_story_step(page, make_ref(layer, object), object == kNoteStep ? new_annotation() : nullptr, group);
        // The groups given in steps are brought into the numbering the dialog works with before
        // the button gets the story.
        renumber_story_groups(page);
        button(b).value_0 = kActStory;
        button(b).story = Handle(story);
        return b;
    }
    // The button's story: per page, each step's object and group.
    std::vector<std::vector<std::pair<SInt16, SInt16>>> pages(SInt16 b)
    {
        std::vector<std::vector<std::pair<SInt16, SInt16>>> out;
        List_Handle story = button_story(&button(b));
        // A button without a story gives an empty result, since the loop tests story before asking
        // for its count.
        for (SInt32 p = 0; story && p < list_cursor_count(story); ++p) {
            Handle page = static_cast<Handle>(list_cursor_nth(story, p));
            std::vector<std::pair<SInt16, SInt16>> steps;
            for (SInt16 i = 0; i < story_entity_count(page); ++i)
                steps.push_back({story_entity_ref(story_entities(page), i).index,
                                 story_entity_group(story_entities(page), i)});
            out.push_back(steps);
        }
        return out;
    }
    static bool enabled(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(d, item, &type, &h, &r);
        // A contrlHilite of 255 is how the Control Manager marks an inactive control. An item
        // without a handle counts as disabled too.
        return h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
    }
    // A click (or a double click) on a row of a list, as the user gives it.
    static void click_row(ListHandle (*list)(), SInt16 row, bool twice = false)
    {
        // The click is only queued here. The lambda copies row and twice because it runs after
        // click_row has returned, and list is a function because the dialog's list does not exist
        // yet.
        script_dialog_check([list, row, twice](DialogPtr d) {
            Rect cell{};
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, list()));
            // The point lies halfway down the row and 40 pixels in from its left edge, then goes
            // from the dialog's coordinates to the ones the posted click uses. A cell from 20 to
            // 36 is clicked at 28.
            const Point at = window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)});
            if (twice)
                post_double_click(at);
            else
                post_click(at);
        });
    }
    static ListHandle step_list() { return open_selected_list(); }
    static ListHandle model_list() { return open_define_lists_pair()->allow; }
    static void select_rows(const std::vector<SInt16> &rows)
    {
        // The rows are copied into the queued check, as the caller's list may be gone when the
        // dialog reaches it.
        script_dialog_check([rows](DialogPtr) { select_story_rows(rows); });
    }
    bool run_story_dialog(SInt16 b)
    {
        // The call returns only when the dialog closes, so the whole script must be queued before
        // it. A step left over would be taken by the next dialog, hence the count below.
        const bool answer = story_dialog(b);
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
        return answer;
    }
    using Steps = std::vector<std::pair<SInt16, SInt16>>;
};

TEST_F(Story_Dialog, AReplayMarkAfterAThreeStepGroupLandsAfterTheGroup)
{
    const SInt16 b = story_button({{births, 1}, {deaths, 1}, {birth_rate, 1}, {lifetime, 0}});
    std::vector<SInt16> rows;
    // Only the first member of the group is selected; the mark must still come after all three, in
    // row 3.
    click_row(step_list, 0);
    script_dialog_click(kSdReplay);
    script_dialog_check([&](DialogPtr) { rows = story_dialog_rows(); });
    script_dialog_click(kSdOK);
    EXPECT_TRUE(run_story_dialog(b));
    EXPECT_EQ(rows, (std::vector<SInt16>{births, deaths, birth_rate, kReplayMark, lifetime})) << "the row moved too";
    // The mark stays out of the group with number 0, and lifetime keeps its own 0.
    EXPECT_EQ(pages(b), (std::vector<Steps>{{{births, 1}, {deaths, 1}, {birth_rate, 1}, {kReplayMark, 0}, {lifetime, 0}}}));
    EXPECT_FALSE(story_active()) << "the button owns the story";
}

TEST_F(Story_Dialog, ANoteStepInsideAGroupJoinsIt)
{
    const SInt16 b = story_button({{births, 1}, {deaths, 1}, {lifetime, 0}});
    // It starts as false, so the test also fails if the scripted check never runs.
    bool radios = false;
    select_rows({0});
    script_dialog_click(kSdNote);
    script_dialog_check([&](DialogPtr d) {
        // With the new step alone selected, both kinds of note can be chosen and the text note is
        // the one switched on.
        radios = enabled(d, kSdTextNote) && enabled(d, kSdPictureNote) && get_item_control_value(d, kSdTextNote) == 1;
    });
    script_dialog_click(kSdOK);
    EXPECT_TRUE(run_story_dialog(b));
    EXPECT_TRUE(radios) << "the new note step alone is selected, a text note";
    EXPECT_EQ(pages(b), (std::vector<Steps>{{{births, 1}, {kNoteStep, 1}, {deaths, 1}, {lifetime, 0}}}));
}

TEST_F(Story_Dialog, ANewPageStartsWithThePreviousPagesVariablesAsOneGroup)
{
    const SInt16 b = story_button({{births, 0}, {kNoteStep, 0}, {deaths, 0}, {lifetime, 0}});
    std::vector<SInt16> rows;
    std::string numbers;
    // The story has one page, so Next Page creates the second.
    script_dialog_click(kSdNextPage);
    script_dialog_check([&](DialogPtr d) {
        rows = story_dialog_rows();
        // The three numbers are read as one string: page 1 before, page 2 current, and a text from
        // the program's own strings where no page follows.
        numbers = item_text(d, kSdPreviousNumber) + "/" + item_text(d, kSdPageNumber) + "/" + item_text(d, kSdNextNumber);
    });
    script_dialog_click(kSdOK);
    EXPECT_TRUE(run_story_dialog(b));
    EXPECT_EQ(rows, (std::vector<SInt16>{births, deaths, lifetime}));
    EXPECT_EQ(numbers, "1/2/" + dialog_string(2001, 54));
    // The first page is unchanged, while the new one lacks the note step and holds its three
    // objects as group 1.
    EXPECT_EQ(pages(b), (std::vector<Steps>{{{births, 0}, {kNoteStep, 0}, {deaths, 0}, {lifetime, 0}},
                                            {{births, 1}, {deaths, 1}, {lifetime, 1}}}));
}

TEST_F(Story_Dialog, GroupingIsRefusedOverAReplayMarkAndMovesTakeWholeGroups)
{
    const SInt16 b = story_button({{births, 0}, {kReplayMark, 0}, {deaths, 0}, {population, 1}, {lifetime, 1}});
    // Each starts at the opposite of the expected answer, so a check that never ran cannot pass
    // for a result.
    bool over_mark = true, plain = false;
    // Row 1 is the replay mark, so this pair cannot become a group.
    select_rows({0, 1});
    script_dialog_check([&](DialogPtr d) { over_mark = enabled(d, kSdGroup); });
    script_dialog_click(kSdGroup); // refused: nothing changes
    // Neither deaths nor population is a mark, so grouping is offered even though population
    // already belongs to a group.
    select_rows({2, 3});
    script_dialog_check([&](DialogPtr d) { plain = enabled(d, kSdGroup); });
    select_rows({4}); // a member of the group: the whole group moves up past deaths
    script_dialog_click(kSdUp);
    script_dialog_click(kSdOK);
    EXPECT_TRUE(run_story_dialog(b));
    EXPECT_FALSE(over_mark);
    EXPECT_TRUE(plain);
    // Population and lifetime move from rows 3 and 4 to rows 2 and 3, and deaths drops to row 4.
    // No group was made out of rows 0 and 1.
    EXPECT_EQ(pages(b), (std::vector<Steps>{{{births, 0}, {kReplayMark, 0}, {population, 1}, {lifetime, 1}, {deaths, 0}}}));
}

TEST_F(Story_Dialog, OkOnAnEmptyOnlyPageDropsTheStory)
{
    const SInt16 b = story_button({{births, 0}});
    select_rows({0});
    // This takes away the only step, which leaves one empty page when OK is pressed.
    script_dialog_click(kSdRemove);
    script_dialog_click(kSdOK);
    EXPECT_TRUE(run_story_dialog(b));
    EXPECT_EQ(button(b).story, nullptr);
}

TEST_F(Story_Dialog, CancelOnAPageWithStepsAsksFirstAndKeepsTheButtonsStory)
{
    const SInt16 b = story_button({{births, 0}, {deaths, 0}});
    alerts.clear();
    // One of two steps is removed, so the page is changed but not empty, and that is the state in
    // which Cancel asks.
    select_rows({0});
    script_dialog_click(kSdRemove);
    script_dialog_click(kSdCancel);
    script_dialog_click(2); // No: the dialog stays
    script_dialog_click(kSdCancel);
    script_dialog_click(1); // Yes
    // The answer is true after Cancel as well as after OK; it is false when the dialog closes for
    // picking and has to come back.
    EXPECT_TRUE(run_story_dialog(b));
    // One question came for each Cancel: the first was answered No, the second Yes.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts.front().text, dialog_string(2001, 112));
    EXPECT_EQ(pages(b), (std::vector<Steps>{{{births, 0}, {deaths, 0}}})) << "the edits were dropped";
    EXPECT_FALSE(story_active());
}

TEST_F(Story_Dialog, PickingLeavesTheStoryComposedAndTheDialogReturnsToIt)
{
    const SInt16 b = add_button(520, 40);
    button(b).value_0 = kActStory;
    script_dialog_click(kSdPick);
    // Picking closes the dialog but keeps the story in composition, so the second run below
    // continues it instead of reading the button.
    EXPECT_FALSE(run_story_dialog(b));
    ASSERT_TRUE(story_active()) << "a new story of one empty page is composed";
    // The picks are made by direct calls while no dialog is open; births and deaths become
    // ungrouped steps in the order they are picked.
    pick_story_object(layer, births);
    pick_story_object(layer, deaths);
    std::vector<SInt16> rows;
    script_dialog_check([&](DialogPtr) { rows = story_dialog_rows(); });
    script_dialog_click(kSdOK);
    EXPECT_TRUE(run_story_dialog(b));
    EXPECT_EQ(rows, (std::vector<SInt16>{births, deaths}));
    EXPECT_EQ(pages(b), (std::vector<Steps>{{{births, 0}, {deaths, 0}}}));
    EXPECT_FALSE(story_active());
}

class Trace_Dialog : public Story_Dialog {};

// The traced list is followed through one run: Population and birth_rate, then lifetime and
// birth_rate after Replace, then Population added again at the end.
TEST_F(Trace_Dialog, AddReplaceAndTheLoopSettingsReachTheButton)
{
    const SInt16 b = add_button(520, 40);
    const SInt16 p = entity_named("Population"), br = entity_named("birth_rate"), lt = entity_named("lifetime");
    bool keep_shown_at_start = true, remove_only = false;
    auto choose = [](std::vector<SInt16> entities) {
        // Rows are found by variable and not by position, so the order of the model list does not
        // matter. Selecting them from code is followed by an explicit button update, on which the
        // next scripted click depends.
        script_dialog_check([entities](DialogPtr) {
            Define_Lists &l = *open_define_lists_pair();
            deselect_list(l.allow);
            for (const SInt16 e : entities)
                select_list_row(l.allow, list_row_of(l.allow, e), true);
            update_trace_buttons();
        });
    };
    script_dialog_check([&](DialogPtr d) { keep_shown_at_start = item_shown(d, kTrKeepLoops); });
    choose({p, br});
    script_dialog_click(kTrAdd);
    choose({p}); // already traced: dimmed, so only Remove could act
    script_dialog_check([&](DialogPtr d) {
        Define_Lists &l = *open_define_lists_pair();
        // Row 0 of the traced list is Population, selected here together with the same variable in
        // the model list. That rules out Add and Replace and leaves Remove.
        select_list_row(l.selected, 0, true);
        update_trace_buttons();
        remove_only = enabled(d, kTrRemove) && !enabled(d, kTrAdd) && !enabled(d, kTrReplace);
    });
    choose({lt});
    script_dialog_click(kTrReplace); // Population's row gives way to lifetime
    // With row 0 still selected a double click could not show a plain addition, so the traced list
    // is cleared first.
    script_dialog_check([&](DialogPtr) { deselect_list(open_selected_list()); });
    SInt16 population_row = -1;
    // The row is looked up in an earlier step of the script and read by the next one through the
    // shared local, which outlives both because trace_dialog returns before the test ends.
    script_dialog_check([&](DialogPtr) { population_row = list_row_of(model_list(), p); });
    script_dialog_check([&](DialogPtr d) {
        // A double click on Population adds it at the end (nothing is selected in the trace list).
        Rect cell{};
        ASSERT_TRUE(LRect(&cell, Cell{population_row, 0}, model_list()));
        post_double_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)}));
    });
    // Choosing the loop trace makes the option to keep loops appear, so this click must come
    // before the next one.
    script_dialog_click(kTrLoops);
    script_dialog_click(kTrKeepLoops);
    script_dialog_click(kTrOK);
    trace_dialog(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_FALSE(keep_shown_at_start) << "shown only with the loop trace";
    EXPECT_TRUE(remove_only);
    ASSERT_EQ(button(b).reference_count, 3);
    std::vector<SInt16> traced;
    for (SInt16 i = 0; i < 3; ++i) {
        Model_Index ref{};
        // The handle holds Model_Index records end to end, so record i starts at i times the
        // record's size; copying it out avoids keeping a pointer into the handle.
        std::memcpy(&ref, *button(b).references + i * sizeof(Model_Index), sizeof ref);
        EXPECT_EQ(ref.container, current_simulation_model());
        traced.push_back(ref.index);
    }
    EXPECT_EQ(traced, (std::vector<SInt16>{lt, br, p}));
    EXPECT_TRUE(UInt16(button(b).value_10) & kOptionTraceLoops);
    EXPECT_TRUE(button_keeps_loops(b));
    EXPECT_TRUE(button_has_traces(b));

    // The second run picks the other kind of trace and then cancels, so the loop option stored by
    // the first run must still be set.
    script_dialog_click(kTrConnections);
    script_dialog_click(kTrCancel);
    trace_dialog(b);
    EXPECT_TRUE(UInt16(button(b).value_10) & kOptionTraceLoops) << "Cancel changes nothing";
}

// Steps on objects of the process layer show those objects, found in their own layer: a button
// by its title, a frame by its title, a switch by its label, each with its kind's icon; drawn in
// the dialog's step list as the row of that object.
TEST_F(Story_Dialog, StepsOnProcessLayerObjectsShowTheirOwnTitles)
{
    switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    for (const Window_Info &w : list_windows()) // the palettes would stand over the dialog
        if (w.window != window)
            HideWindow(w.window);
    Drawing_Handle process = current_drawing_model();
    const SInt16 go = add_button(300, 300);
    if (button(go).text_44)
        DisposeHandle(button(go).text_44);
    // The three bytes are the two letters and the closing zero, while value_48 counts the letters
    // alone. Any earlier title is disposed first so that its handle is not lost.
    button(go).text_44 = NewHandle(3);
    std::memcpy(*button(go).text_44, "Go", 3);
    button(go).value_48 = 2;
    const SInt16 untitled = add_button(300, 420);
    const SInt16 frame = create_diagram_entity('P', Point{120, 500}, kNoIndex, false);
    const SInt16 lever = create_diagram_entity('W', Point{420, 300}, kNoIndex, false);
    ASSERT_GE(frame, 0);
    ASSERT_GE(lever, 0);
    const std::vector<SInt16> objects{go, untitled, frame, lever};

    EXPECT_EQ(list_cell_text(process, go), "Go");
    EXPECT_EQ(list_cell_text(process, untitled), "Button") << "a button without a title";
    diagram_struct *f = object_record(frame);
    ASSERT_NE(f, nullptr);
    if (f->text)
        DisposeHandle(f->text);
    // The same rule holds for the frame: 8 bytes with the closing zero, and a length of 7.
    f->text = NewHandle(8);
    std::memcpy(*f->text, "Harvest", 8);
    f->text_length = 7;
    EXPECT_EQ(list_cell_text(process, frame), "Harvest");
    EXPECT_EQ(list_cell_text(process, lever), switch_label_text(lever));
    for (SInt16 o : objects) {
        EXPECT_NE(list_cell_icon(process, o), nullptr) << "object " << o;
        EXPECT_EQ(list_cell_text(process, o).find("Object of kind"), std::string::npos) << "object " << o;
    }

    const SInt16 b = add_button(520, 40);
    List_Handle story = new_story();
    Handle page = static_cast<Handle>(list_cursor_current(story));
    // The references name the process layer as container, so the dialog must look for each object
    // there and not on the model layer.
    for (SInt16 o : objects)
        append_story_step(page, make_ref(process, o), nullptr, 0);
    renumber_story_groups(page);
    button(b).value_0 = kActStory;
    button(b).story = Handle(story);
    script_dialog_check([&](DialogPtr d) {
        // Each row as the dialog drew it, then drawn again from the object's own layer.
        SetPort(d);
        for (SInt16 row = 0; row < SInt16(objects.size()); ++row) {
            Rect cell{};
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, step_list()));
            auto pixels = [&cell] {
                std::vector<UInt32> out;
                // Reading goes through the current port, which is why the dialog is made the port
                // first. Each 16-bit channel is cut to its high byte, so 0xFFFF becomes 0xFF, and
                // the three are packed into one number for comparison.
                for (SInt16 v = cell.top; v < cell.bottom; ++v)
                    for (SInt16 h = cell.left; h < cell.right; ++h) {
                        RGBColor c;
                        GetCPixel(h, v, &c);
                        out.push_back(UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | UInt32(c.blue >> 8));
                    }
                return out;
            };
            const std::vector<UInt32> shown = pixels();
            // Without the erase the old pixels would remain, and a drawing call that did nothing
            // would pass.
            EraseRect(&cell);
            // The prefix and the last argument must give the look the dialog itself gave to these
            // ungrouped, unselected rows, or the pixels differ.
            draw_story_list_cell(process, objects[size_t(row)], cell, "   ", false);
            EXPECT_EQ(shown, pixels()) << "row " << row;
        }
    });
    // The page has steps, so Cancel brings up the question that the next scripted click answers.
    script_dialog_click(kSdCancel);
    script_dialog_click(1); // Yes, drop the edits
    run_story_dialog(b);
}

} // namespace
