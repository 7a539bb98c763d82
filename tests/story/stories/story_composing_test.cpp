// The story dialog's edits of a composed story, on records alone: note steps and replay marks
// placed around groups, grouping refused over a replay mark, groups moved whole, new pages made
// from the current one, and the hand-over to the button on OK.
#include "story/stories/story_composing.h"

#include "interface/buttons/button_actions.h"
#include "story/stories/story_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests edit pages of story steps directly, with no window or dialog, and compare the outcome
// as plain lists. SetUp makes a model layer with four objects, and page() builds steps from small
// indexes into them; rows() and groups() translate a page back into the same terms, so an expected
// list reads like the input. Pages made by page() belong to no story, so each test disposes its
// own, while pages inside a story go with the story's list.
struct Composing : ::testing::Test {
    Drawing_Handle drawing = nullptr;
    std::vector<SInt16> objects;

    void SetUp() override
    {
        drawing = new_drawing_model(kModelLayer, nullptr);
        ASSERT_NE(drawing, nullptr);
        for (UInt8 kind : {'s', 'f', 'c', 'c'})
            objects.push_back(add_drawing_object(drawing, new_object_record(kind)));
    }
    void TearDown() override { dispose_drawing_model(drawing); }

    // A page of steps: object number (index into objects, or kNoteStep / kReplayMark) and group.
    Handle page(const std::vector<std::pair<SInt16, SInt16>> &steps)
    {
        Handle p = new_story_page();
        // A negative number is a special step and is stored as it stands; 0 to 3 are looked up in
        // objects. No note is attached, even to a kNoteStep.
        for (auto [object, group] : steps)
            append_story_step(p, make_ref(drawing, object >= 0 ? objects[size_t(object)] : object), nullptr, group);
        return p;
    }
    static std::vector<SInt16> groups(Handle p)
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < story_entity_count(p); ++i)
            out.push_back(story_entity_group(story_entities(p), i));
        return out;
    }
    std::vector<SInt16> rows(Handle p)
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < story_entity_count(p); ++i) {
            const SInt16 index = story_entity_ref(story_entities(p), i).index;
            SInt16 n = index;
            // Slots are turned back into 0 to 3. The special codes match no slot and pass through
            // unchanged, so kReplayMark can be written in an expected list.
            for (size_t k = 0; k < objects.size(); ++k)
                if (objects[k] == index)
                    n = SInt16(k);
            out.push_back(n);
        }
        return out;
    }
};

} // namespace

TEST_F(Composing, ReplayMarkAfterAGroupMemberLandsAfterTheGroup)
{
    Handle p = page({{0, 1}, {1, 1}, {2, 1}, {3, 0}});
    // Row 0 belongs to the group in rows 0 to 2, so the mark skips past it to row 3. The page then
    // has five steps, which makes 5 the row for the mark added at the end.
    EXPECT_EQ(insert_replay_mark(p, drawing, 0), 3);
    EXPECT_EQ(rows(p), (std::vector<SInt16>{0, 1, 2, kReplayMark, 3}));
    EXPECT_EQ(groups(p), (std::vector<SInt16>{1, 1, 1, 0, 0}));
    EXPECT_EQ(insert_replay_mark(p, drawing, -1), 5) << "without a selection: at the end";
    dispose_story_page(p);
}

TEST_F(Composing, NoteStepInsideAGroupJoinsIt)
{
    Handle p = page({{0, 1}, {1, 1}, {2, 1}});
    // The new row 1 falls between two members of group 1 and takes their number. With four steps
    // now, a note after row 3 becomes row 4, with nothing behind it to join.
    EXPECT_EQ(insert_note_step(p, drawing, 0), 1);
    EXPECT_EQ(rows(p), (std::vector<SInt16>{0, kNoteStep, 1, 2}));
    EXPECT_EQ(groups(p), (std::vector<SInt16>{1, 1, 1, 1}));
    EXPECT_EQ(insert_note_step(p, drawing, 3), 4);
    EXPECT_EQ(story_entity_group(story_entities(p), 4), 0) << "no step after it: ungrouped";
    dispose_story_page(p);
}

TEST_F(Composing, GroupingTogglesAndIsRefusedOverAReplayMark)
{
    Handle p = page({{0, 0}, {1, 0}, {kReplayMark, 0}, {2, 0}});
    // The mark sits in row 2, so both ranges, 1 to 2 and 1 to 3, cover it; the page must stay
    // ungrouped for the checks that follow.
    EXPECT_FALSE(group_toggle_allowed(p, 1, 2));
    EXPECT_FALSE(toggle_step_group(p, 1, 3));
    EXPECT_FALSE(group_toggle_allowed(p, 0, 0)) << "one row is no group";
    EXPECT_TRUE(toggle_step_group(p, 0, 1));
    EXPECT_EQ(groups(p), (std::vector<SInt16>{1, 1, 0, 0}));
    // The same call on rows that already form a group dissolves it.
    EXPECT_TRUE(toggle_step_group(p, 0, 1));
    EXPECT_EQ(groups(p), (std::vector<SInt16>{0, 0, 0, 0}));
    dispose_story_page(p);
}

TEST_F(Composing, MovingAGroupMemberMovesTheWholeGroup)
{
    Handle p = page({{0, 1}, {1, 1}, {2, 2}, {3, 2}});
    std::vector<bool> selected{false, false, true, false};
    // Only row 2 is selected, but rows 2 and 3 move together and pass the whole group above them.
    // Groups are then numbered from the top again, and the selection widens to both moved rows and
    // follows them to rows 0 and 1.
    move_selected_steps(p, selected, true);
    EXPECT_EQ(rows(p), (std::vector<SInt16>{2, 3, 0, 1}));
    EXPECT_EQ(groups(p), (std::vector<SInt16>{1, 1, 2, 2}));
    EXPECT_EQ(selected, (std::vector<bool>{true, true, false, false}));
    move_selected_steps(p, selected, true);
    EXPECT_EQ(rows(p), (std::vector<SInt16>{2, 3, 0, 1})) << "nothing moves above the first row";
    move_selected_steps(p, selected, false);
    EXPECT_EQ(rows(p), (std::vector<SInt16>{0, 1, 2, 3}));
    dispose_story_page(p);
}

TEST_F(Composing, ReplayFlashFollowsTheFirstEligibleStep)
{
    Handle p = page({{kNoteStep, 0}, {0, 0}, {1, 0}});
    toggle_replay_flash(p, {true, true, true});
    EXPECT_EQ(story_step(p, 0)->value_14, 0) << "a note step has no object to flash";
    EXPECT_EQ(story_step(p, 1)->value_14, kStepFlashAtReplay);
    EXPECT_EQ(story_step(p, 2)->value_14, kStepFlashAtReplay);
    // Row 1 is now the first eligible selected step and already flashes, so the selection is
    // switched off rather than each step being flipped.
    toggle_replay_flash(p, {false, true, true});
    EXPECT_EQ(story_step(p, 2)->value_14, 0);
    dispose_story_page(p);
}

TEST_F(Composing, NewPageStartsWithThePreviousPageAsOneGroup)
{
    List_Handle story = new_story();
    Handle first = static_cast<Handle>(list_cursor_current(story));
    for (SInt16 k : {0, 1, 2})
        append_story_step(first, make_ref(drawing, objects[size_t(k)]), nullptr, 0);
    append_story_step(first, make_ref(drawing, kNoteStep), new_annotation(), 0);
    // The cursor is on the last page, so going on creates a page. It takes over the three object
    // steps as group 1 and leaves the note step behind.
    ASSERT_TRUE(next_story_page(story));
    EXPECT_EQ(list_cursor_count(story), 2);
    Handle second = static_cast<Handle>(list_cursor_current(story));
    EXPECT_EQ(rows(second), (std::vector<SInt16>{0, 1, 2}));
    EXPECT_EQ(groups(second), (std::vector<SInt16>{1, 1, 1}));
    ASSERT_TRUE(previous_story_page(story));
    EXPECT_FALSE(previous_story_page(story));
    ASSERT_TRUE(next_story_page(story)) << "a page that follows is only gone to";
    EXPECT_EQ(list_cursor_count(story), 2);
    // The cursor stands on the second page, so that one is deleted and a single page remains.
    ASSERT_TRUE(delete_story_page(story));
    EXPECT_EQ(list_cursor_count(story), 1);
    EXPECT_FALSE(delete_story_page(story)) << "the only page stays";
    dispose_story_list(story);
}

TEST_F(Composing, OkWithAnEmptyOnlyPageLeavesTheButtonWithoutAStory)
{
    Button_Type button{};
    button.value_0 = kActStory;
    button.story = Handle(new_story());
    Handle old_page = static_cast<Handle>(list_cursor_current(reinterpret_cast<List_Handle>(button.story)));
    // The old story gets a step so that it differs from the empty one: the button must end with no
    // story at all, not keep this one.
    append_story_step(old_page, make_ref(drawing, objects[0]), nullptr, 0);
    hand_story_to_button(&button, new_story());
    EXPECT_EQ(button.story, nullptr) << "the old story went and the empty one was dropped";

    List_Handle composed = new_story();
    append_story_step(static_cast<Handle>(list_cursor_current(composed)), make_ref(drawing, objects[1]), nullptr, 0);
    hand_story_to_button(&button, composed);
    EXPECT_EQ(button.story, Handle(composed));
    // The button is a plain local record that releases nothing, so the test disposes the story it
    // handed over.
    dispose_story_list(composed);
}
