// Story records without the program: the group renumbering and group sizes, step insertion and
// removal with their notes, and deep copies of pages.
#include "story/stories/story_records.h"

#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Step i refers to object index i with no container and carries its raw group value unchanged,
// since nothing is renumbered here. The caller disposes of the page.
Handle page_of_groups(const std::vector<SInt16> &groups)
{
    Handle page = new_story_page();
    for (size_t i = 0; i < groups.size(); ++i)
        append_story_step(page, make_ref(nullptr, SInt16(i)), nullptr, groups[i]);
    return page;
}

std::vector<SInt16> groups_of(Handle page)
{
    std::vector<SInt16> out;
    for (SInt16 i = 0; i < story_entity_count(page); ++i)
        out.push_back(story_entity_group(story_entities(page), i));
    return out;
}

// The length leaves out the terminator that the text handle also stores: "first" has length 5 in a
// 6 byte handle. NewHandle may move memory, so the note is dereferenced again afterwards instead
// of writing through the earlier pointer. The note goes to the page it is appended to.
Handle text_note(const char *text)
{
    Handle note = new_annotation();
    Annotation_Info *a = reinterpret_cast<Annotation_Info *>(*note);
    a->kind = kAnnotationText;
    a->text_length = SInt16(std::strlen(text));
    Handle h = NewHandle(Size(std::strlen(text) + 1));
    std::memcpy(*h, text, std::strlen(text) + 1);
    reinterpret_cast<Annotation_Info *>(*note)->text = h;
    return note;
}

} // namespace

// Numbers are given from 1 in order of first appearance, whatever the raw values were. Zero stays
// zero, and a value held by a single step becomes zero without using up a number: in 4, 1, 1 the
// lone 4 gives 0 and the pair still becomes group 1.
TEST(Story_Records, GroupsRenumberByRunsOfEqualRawValues)
{
    struct Case {
        std::vector<SInt16> raw, want;
    } cases[] = {
        {{5, 5, 0, 5}, {1, 1, 0, 1}},              // a run continued past ungrouped steps joins its group
        {{0x7fff, 0x7fff, 3}, {1, 1, 0}},          // a lone last step is ungrouped
        {{0, 0, 4}, {0, 0, 0}},
        {{9}, {0}},
        {{2, 2, 7, 7, 7, 0, 3, 3}, {1, 1, 2, 2, 2, 0, 3, 3}},
        {{4, 1, 1}, {0, 1, 1}},                    // a lone step before a run
        {{}, {}},
    };
    for (const Case &c : cases) {
        Handle page = page_of_groups(c.raw);
        renumber_story_groups(page);
        EXPECT_EQ(groups_of(page), c.want);
        dispose_story_page(page);
    }
}

// The size is the same from any step of a run, so counting goes both ways: index 4 is the middle
// of the three 2s and gives 3. An ungrouped step counts as 1, and index 6, just past the last
// step, gives 0.
TEST(Story_Records, GroupSizeCountsAdjacentStepsOfTheGroup)
{
    Handle page = page_of_groups({1, 1, 0, 2, 2, 2});
    EXPECT_EQ(story_group_size(page, 0), 2);
    EXPECT_EQ(story_group_size(page, 2), 1);
    EXPECT_EQ(story_group_size(page, 4), 3);
    EXPECT_EQ(story_group_size(page, 6), 0) << "outside the page";
    EXPECT_EQ(story_group_size(page, -1), 0);
    dispose_story_page(page);
}

TEST(Story_Records, StepAccessAnswersNeutralValuesOutsideThePage)
{
    Handle page = page_of_groups({3});
    EXPECT_EQ(story_entity_ref(story_entities(page), -1).index, kNoIndex);
    EXPECT_EQ(story_entity_ref(nullptr, 0).container, nullptr);
    EXPECT_EQ(story_entity_group(story_entities(page), -1), 0);
    EXPECT_EQ(story_entity_annotation(story_entities(page), 5), nullptr);
    EXPECT_EQ(story_entity_count(nullptr), 0);
    // A count larger than the steps held (a damaged record) is bounded by the handle.
    reinterpret_cast<Story_List *>(*page)->step_count = 40;
    EXPECT_EQ(story_entity_count(page), 1);
    dispose_story_page(page);
}

// A copied page must share neither the note handles nor the text handles inside them. Both pages
// are disposed of at the end, so a shared handle would be freed twice.
TEST(Story_Records, RemovedStepsTakeTheirNotesAndCopiesOwnTheirs)
{
    Handle page = new_story_page();
    ASSERT_TRUE(append_story_step(page, make_ref(nullptr, 1), text_note("first"), 0));
    ASSERT_TRUE(append_story_step(page, make_ref(nullptr, 2), text_note("second"), 0));
    Handle copy = duplicate_story_page(page);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(story_entity_count(copy), 2);
    Handle original_note = story_entity_annotation(story_entities(page), 1);
    Handle copied_note = story_entity_annotation(story_entities(copy), 1);
    ASSERT_NE(copied_note, nullptr);
    EXPECT_NE(copied_note, original_note);
    EXPECT_NE(reinterpret_cast<Annotation_Info *>(*copied_note)->text, reinterpret_cast<Annotation_Info *>(*original_note)->text);
    EXPECT_STREQ(*reinterpret_cast<Annotation_Info *>(*copied_note)->text, "second");
    remove_story_step(page, 0, true);
    ASSERT_EQ(story_entity_count(page), 1);
    // The later step moves down to position 0 and keeps its object index of 2, so positions taken
    // before a removal no longer hold.
    EXPECT_EQ(story_entity_ref(story_entities(page), 0).index, 2);
    dispose_story_page(page); // under the leak checker: every note, text and array goes
    dispose_story_page(copy);
}

// A new story's cursor already stands on its empty page, so steps can be appended to the current
// page straight away.
TEST(Story_Records, NewStoryHasOneEmptyCurrentPageAndNotesTheirDefaults)
{
    List_Handle story = new_story();
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(list_cursor_count(story), 1);
    EXPECT_EQ(story_entity_count(static_cast<Handle>(list_cursor_current(story))), 0);
    dispose_story_list(story);
    Handle note = new_annotation();
    // The record is copied out of the handle, so the checks below do not depend on where the block
    // lies.
    const Annotation_Info a = *reinterpret_cast<Annotation_Info *>(*note);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.where.v, -10);
    EXPECT_EQ(a.where.h, 20);
    // These two are the note's width and height, 200 by 100 until a movie's own size replaces
    // them.
    EXPECT_EQ(a.value_6, 200);
    EXPECT_EQ(a.value_8, 100);
    EXPECT_EQ(a.value_16, 13);
    dispose_annotation(note);
}
