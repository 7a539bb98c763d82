/*
 * Edits a story while it is composed: the steps within a page, and the pages within the story's
 * list. Steps lie in one array per page and are addressed by row; neighbouring rows with the same
 * nonzero group number form a group, and 0 marks a single step. Edits that regroup or reorder rows
 * finish by renumbering the groups. The page routines work at the list's cursor, and
 * hand_story_to_button finally gives the list to its button.
 */
#include "story/stories/story_composing.h"

#include "interface/buttons/button_actions.h"
#include "story/stories/story_records.h"

#include <algorithm>
#include <cstring>

namespace {

SInt16 group_at(Handle page, SInt16 row) { return story_entity_group(story_entities(page), row); }
bool replay_mark_at(Handle page, SInt16 row) { return story_entity_ref(story_entities(page), row).index == kReplayMark; }

// The rows of the group (or single step) that holds the row: [first, last].
void group_span(Handle page, SInt16 row, SInt16 *first, SInt16 *last)
{
    const SInt16 count = story_entity_count(page), g = group_at(page, row);
    *first = *last = row;
    // Neighbouring rows with 0 are separate steps, so they must not be joined by the walks below.
    // With groups 0 1 1 1 0, row 2 gives the span 1 to 3, while row 0 gives only itself.
    if (g == 0)
        return;
    while (*first > 0 && group_at(page, SInt16(*first - 1)) == g)
        --*first;
    while (*last + 1 < count && group_at(page, SInt16(*last + 1)) == g)
        ++*last;
}

// Moves the step at `from` to `to` (the steps between shift by one).
void move_step(Handle page, SInt16 from, SInt16 to)
{
    if (from == to)
        return;
    Story_Entity *steps = story_step(page, 0);
    // The step is copied by value because the shift overwrites its slot. Moving from 3 to 1 shifts
    // rows 1 and 2 to 2 and 3, then writes the copy at 1.
    const Story_Entity moving = steps[from];
    if (from < to)
        std::memmove(steps + from, steps + from + 1, size_t(to - from) * sizeof(Story_Entity));
    else
        std::memmove(steps + to + 1, steps + to, size_t(from - to) * sizeof(Story_Entity));
    steps[to] = moving;
}

bool eligible_for_flash(const Story_Entity &s)
{
    if (!object_ref_valid(s.place))
        return false;
    Object_Handle o = drawing_object_handle(static_cast<Drawing_Handle>(s.place.container), s.place.index);
    const UInt8 kind = o ? (*o)->kind : 0;
    // Kind 0 is ruled out first, because strchr searching for 0 finds the string's terminator and
    // would answer yes.
    return kind && std::strchr("AlqszbfkmoruxyEchaidS", kind) != nullptr;
}

Handle page_after_current(List_Handle story)
{
    Handle current = static_cast<Handle>(list_cursor_current(story));
    Handle page = duplicate_story_page(current);
    if (!page)
        return nullptr;
    // Rows are visited from the last to the first, so a removal shifts only rows already handled.
    // The steps that stay all get the number 1 and so open the new page as one group.
    for (SInt16 i = SInt16(story_entity_count(page) - 1); i >= 0; --i) {
        if (!object_ref_valid(story_entity_ref(story_entities(page), i)))
            remove_story_step(page, i, true);
        else
            story_step(page, i)->value_12 = 1;
    }
    return page;
}

} // namespace

SInt16 insert_note_step(Handle page, Drawing_Handle drawing, SInt16 after_row)
{
    const SInt16 count = story_entity_count(page);
    // A negative row or one past the end appends. With five steps, row 2 inserts at 3 and row -1
    // at 5.
    const SInt16 at = after_row < 0 || after_row >= count ? count : SInt16(after_row + 1);
    if (!insert_story_step(page, at, make_ref(drawing, kNoteStep), nullptr, group_at(page, at)))
        return -1;
    return at;
}

SInt16 insert_replay_mark(Handle page, Drawing_Handle drawing, SInt16 after_row)
{
    const SInt16 count = story_entity_count(page);
    SInt16 at = after_row < 0 || after_row >= count ? count : SInt16(after_row + 1);
    // A mark must not split a group, so the place slides past the rest of the group above it. With
    // groups 0 2 2 2 and row 1, the place starts at 2 and ends at 4.
    if (at > 0 && at < count) {
        const SInt16 g = group_at(page, SInt16(at - 1));
        while (g != 0 && at < count && group_at(page, at) == g)
            ++at;
    }
    if (!insert_story_step(page, at, make_ref(drawing, kReplayMark), nullptr, 0))
        return -1;
    return at;
}

bool group_toggle_allowed(Handle page, SInt16 first, SInt16 last)
{
    // A group needs at least two rows, all of them on the page.
    if (first < 0 || last >= story_entity_count(page) || last - first < 1)
        return false;
    for (SInt16 i = first; i <= last; ++i)
        if (replay_mark_at(page, i))
            return false;
    return true;
}

bool toggle_step_group(Handle page, SInt16 first, SInt16 last)
{
    if (!group_toggle_allowed(page, first, last))
        return false;
    // The first row alone decides for the whole range: if it is single, all rows get one shared
    // number and join, otherwise all get 0 and come apart.
    const SInt16 value = group_at(page, first) == 0 ? SInt16(0x7fff) : SInt16(0);
    for (SInt16 i = first; i <= last; ++i)
        story_step(page, i)->value_12 = value;
    renumber_story_groups(page);
    return true;
}

void extend_selection_to_groups(Handle page, std::vector<bool> &selected)
{
    const SInt16 count = story_entity_count(page);
    selected.resize(size_t(count), false);
    for (SInt16 i = 0; i < count; ++i) {
        if (!selected[size_t(i)])
            continue;
        SInt16 first, last;
        group_span(page, i, &first, &last);
        for (SInt16 j = first; j <= last; ++j)
            selected[size_t(j)] = true;
    }
}

void move_selected_steps(Handle page, std::vector<bool> &selected, bool up)
{
    const SInt16 count = story_entity_count(page);
    // Whole groups are selected before the edge test, so a group touching the edge blocks the move
    // even when only its inner rows were picked.
    extend_selection_to_groups(page, selected);
    if (count == 0 || (up && selected[0]) || (!up && selected[size_t(count - 1)]))
        return;
    if (up) {
        // Going downwards through the rows keeps the selected steps in order. With A and B grouped
        // and C and D selected, C jumps to row 0, giving C A B D, then D jumps to row 1, giving C
        // D A B.
        for (SInt16 i = 1; i < count; ++i) {
            if (!selected[size_t(i)])
                continue;
            // The group or single step directly above, among the rows not selected.
            if (selected[size_t(i - 1)])
                continue;
            SInt16 first, last;
            group_span(page, SInt16(i - 1), &first, &last);
            if (replay_mark_at(page, i) && first == 0)
                continue; // a replay mark never moves to the top
            move_step(page, i, first);
            // The flags shift just as the steps did, so the selection still marks the same steps
            // afterwards.
            for (SInt16 j = i; j > first; --j)
                selected[size_t(j)] = selected[size_t(j - 1)];
            selected[size_t(first)] = true;
        }
    } else {
        // The mirror case runs from the bottom up, starting at the row before the last, since the
        // last has nothing below it.
        for (SInt16 i = SInt16(count - 2); i >= 0; --i) {
            if (!selected[size_t(i)] || selected[size_t(i + 1)])
                continue;
            SInt16 first, last;
            group_span(page, SInt16(i + 1), &first, &last);
            move_step(page, i, last);
            for (SInt16 j = i; j < last; ++j)
                selected[size_t(j)] = selected[size_t(j + 1)];
            selected[size_t(last)] = true;
        }
    }
    renumber_story_groups(page);
}

void toggle_replay_flash(Handle page, const std::vector<bool> &selected)
{
    const SInt16 count = std::min<SInt16>(story_entity_count(page), SInt16(selected.size()));
    SInt16 decider = -1;
    for (SInt16 i = 0; i < count && decider < 0; ++i)
        if (selected[size_t(i)] && eligible_for_flash(*story_step(page, i)))
            decider = i;
    if (decider < 0)
        return;
    // The choice is fixed before the loop, which changes the deciding step too. If the first
    // eligible step flashes and the second does not, both end up without the flash.
    const bool clear = (story_step(page, decider)->value_14 & kStepFlashAtReplay) != 0;
    for (SInt16 i = 0; i < count; ++i) {
        Story_Entity *s = story_step(page, i);
        if (selected[size_t(i)] && eligible_for_flash(*s))
            s->value_14 = SInt16(clear ? (s->value_14 & ~kStepFlashAtReplay) : (s->value_14 | kStepFlashAtReplay));
    }
}

bool next_story_page(List_Handle story)
{
    if (!story)
        return false;
    const bool last = list_cursor_index(story) + 1 >= list_cursor_count(story);
    if (!last)
        return list_cursor_next(story);
    // An empty last page gets no successor, so repeated calls do not pile up blank pages.
    if (story_entity_count(static_cast<Handle>(list_cursor_current(story))) == 0)
        return false;
    // The new page is built from the current one, so this must happen before the cursor moves past
    // the end.
    Handle page = page_after_current(story);
    if (!page)
        return false;
    list_cursor_go_to(story, list_cursor_count(story));
    // A non-null answer means the list did not take the page. It is still owned here, so it is
    // freed and the cursor returns to the last page.
    if (list_cursor_insert(story, page) != nullptr) {
        dispose_story_page(page);
        list_cursor_go_to(story, list_cursor_count(story) - 1);
        return false;
    }
    return true;
}

bool previous_story_page(List_Handle story) { return story && list_cursor_prev(story); }

bool delete_story_page(List_Handle story)
{
    if (!story || list_cursor_count(story) < 2)
        return false;
    // Removing takes the page out of the list without freeing it, so it is disposed of here. The
    // count test above keeps at least one page in the story.
    dispose_story_page(static_cast<Handle>(list_cursor_remove(story)));
    return true;
}

// The button takes over the composed list, and a null list leaves it without a story. With a null
// button nothing is taken over and the list stays with the caller.
void hand_story_to_button(Button_Type *button, List_Handle composed)
{
    if (!button)
        return;
    if (composed && story_entity_count(static_cast<Handle>(list_cursor_current(composed))) == 0) {
        if (list_cursor_count(composed) <= 1) {
            dispose_story_list(composed);
            composed = nullptr;
        } else {
            delete_story_page(composed);
        }
    }
    if (button->story && button->story != Handle(composed))
        dispose_story_list(reinterpret_cast<List_Handle>(button->story));
    button->story = Handle(composed);
}
