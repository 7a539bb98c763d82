/*
 * Builds, copies, edits and frees the handle-based records of stories, and keeps them in line with
 * the diagram. Ownership runs downwards: a story's list owns its pages, a page its step array, a
 * step its note, a note its text and media tab; disposal and deep copies follow that path. Reads
 * go through small checked accessors that answer null or zero for bad handles and indexes. Record
 * pointers point into relocatable blocks, so code that allocates or resizes has to look them up
 * again afterwards.
 */
#include "story/stories/story_records.h"

#include "interface/buttons/button_actions.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>

namespace {

Story_List *page_record(Handle page)
{
    return page && *page && GetHandleSize(page) >= Size(sizeof(Story_List)) ? reinterpret_cast<Story_List *>(*page) : nullptr;
}

// The steps the array holds whole.
SInt16 held_steps(Handle steps)
{
    if (!steps || !*steps)
        return 0;
    // A partial record at the end is not counted, and the cap keeps the result within SInt16.
    return SInt16(std::min<Size>(GetHandleSize(steps) / Size(sizeof(Story_Entity)), 0x7fff));
}

Story_Entity *step_at(Handle steps, SInt16 index)
{
    if (index < 0 || index >= held_steps(steps))
        return nullptr;
    return reinterpret_cast<Story_Entity *>(*steps) + index;
}

Annotation_Info *note_record(Handle note)
{
    return note && *note && GetHandleSize(note) >= Size(sizeof(Annotation_Info))
               ? reinterpret_cast<Annotation_Info *>(*note)
               : nullptr;
}

Media_Tab *tab_record(Handle tab)
{
    return tab && *tab && GetHandleSize(tab) >= Size(sizeof(Media_Tab)) ? reinterpret_cast<Media_Tab *>(*tab) : nullptr;
}

void dispose_page_element(void *element) { dispose_story_page(static_cast<Handle>(element)); }

// Visits drawing objects of kind N whose record is large enough for a Button_Type and carries a
// story. The story handle is taken out before the visit and the button pointer is not used after
// it, so the visitor may move memory.
template <typename Visit> void each_story_button(Drawing_Handle drawing, Visit visit)
{
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i)) {
        Object_Handle o = drawing_object_handle(drawing, i);
        if (!o || (*o)->kind != 'N' || !(*o)->kind_record || GetHandleSize((*o)->kind_record) < Size(sizeof(Button_Type)))
            continue;
        Button_Type *b = reinterpret_cast<Button_Type *>(*(*o)->kind_record);
        if (List_Handle story = button_story(b))
            visit(story);
    }
}

} // namespace

// --- Making and freeing ---

Handle new_story_page()
{
    Handle page = NewHandleClear(sizeof(Story_List));
    if (!page)
        return nullptr;
    // An empty array handle rather than null: insert_story_step grows it and refuses a page
    // without one.
    Handle steps = NewHandleClear(0);
    if (!steps) {
        DisposeHandle(page);
        return nullptr;
    }
    page_record(page)->steps = steps;
    return page;
}

List_Handle new_story()
{
    LIST *pages = list_create(nullptr, 1, kElementAddressSize, kElementHandle);
    if (!pages)
        return nullptr;
    List_Handle story = list_cursor_create(pages, nullptr);
    if (!story)
        return nullptr;
    Handle page = new_story_page();
    // A non-null answer from the insert counts as failure; the page is then disposed apart from
    // the list.
    if (!page || list_cursor_insert(story, page) != nullptr) {
        dispose_story_page(page);
        dispose_story_list(story);
        return nullptr;
    }
    return story;
}

Handle new_annotation()
{
    Handle note = NewHandleClear(sizeof(Annotation_Info));
    if (!note)
        return nullptr;
    Annotation_Info *a = note_record(note);
    a->where = Point{kNoteOffsetV, kNoteOffsetH};
    a->value_6 = kNoteWidth;
    a->value_8 = kNoteHeight;
    a->value_16 = kNoteTextSize;
    return note;
}

void duplicate_annotation(Handle *note)
{
    if (!note || !note_record(*note))
        return;
    // HandToHand copies only the note's own block, so the copy at first shares the original's text
    // and media handles. Each is then replaced by a copy or by null; a shared handle left in place
    // would be freed twice.
    Handle copy = *note;
    if (HandToHand(&copy) != noErr || !copy) {
        *note = nullptr;
        return;
    }
    Annotation_Info *a = note_record(copy);
    const SInt16 kind = a->kind;
    if (a->text) {
        Handle text = a->text;
        if (HandToHand(&text) != noErr)
            text = nullptr;
        note_record(copy)->text = text;
    }
    if (Handle media = note_record(copy)->media) {
        if (HandToHand(&media) != noErr || !tab_record(media)) {
            media = nullptr;
        } else if (kind == kAnnotationPicture) {
            duplicate_media_tab_handles(tab_record(media));
        } else {
            duplicate_sound_tab_handles(tab_record(media)); // sounds and movies: the file named again, nothing open
        }
        note_record(copy)->media = media;
    }
    *note = copy;
}

// The kind decides how the media tab is closed, so it must be right before a note with media is
// disposed. With another kind the tab's block is freed without a closing call. A handle too short
// for a note is freed as a plain block.
void dispose_annotation(Handle note)
{
    Annotation_Info *a = note_record(note);
    if (!a) {
        if (note)
            DisposeHandle(note);
        return;
    }
    const SInt16 kind = a->kind;
    Handle text = a->text, media = a->media;
    if (text)
        DisposeHandle(text);
    if (Media_Tab *tab = tab_record(media)) {
        if (kind == kAnnotationSound)
            close_sound_tab(tab);
        else if (kind == kAnnotationPicture)
            close_picture_tab(tab);
        else if (kind == kAnnotationMovie)
            close_movie_tab(tab);
    }
    if (media)
        DisposeHandle(media);
    DisposeHandle(note);
}

void dispose_step_annotation(Handle steps, SInt16 index)
{
    Story_Entity *s = step_at(steps, index);
    if (!s || !s->annotation)
        return;
    Handle note = s->annotation;
    // Cleared before the disposal so the step never points at a freed note, and a second call
    // finds nothing to do.
    s->annotation = nullptr;
    dispose_annotation(note);
}

void dispose_step_annotations(Handle steps, SInt16 count)
{
    for (SInt16 i = 0; i < std::min(count, held_steps(steps)); ++i)
        dispose_step_annotation(steps, i);
}

void dispose_story_page(Handle page)
{
    if (!page)
        return;
    if (Story_List *p = page_record(page)) {
        Handle steps = p->steps;
        // Uses the number the array holds rather than step_count, so notes beyond a short count
        // are freed too.
        dispose_step_annotations(steps, held_steps(steps));
        if (steps)
            DisposeHandle(steps);
    }
    DisposeHandle(page);
}

void dispose_story_list(List_Handle story)
{
    if (story)
        list_cursor_dispose(story, dispose_page_element);
}

// Rebuilds the page by appending step after step, which keeps index i the same in both pages. A
// note that cannot be copied leaves its step without one; a step that cannot be appended gives up
// the whole copy.
Handle duplicate_story_page(Handle page)
{
    if (!page_record(page))
        return nullptr;
    Handle copy = new_story_page();
    if (!copy)
        return nullptr;
    const SInt16 count = story_entity_count(page);
    for (SInt16 i = 0; i < count; ++i) {
        // Copied by value because the allocations below may move the step array.
        const Story_Entity s = *step_at(story_entities(page), i);
        Handle note = s.annotation;
        duplicate_annotation(&note);
        if (!append_story_step(copy, s.place, note, s.value_12)) {
            // The failed append did not take the note, so it is freed here before the partial
            // page.
            dispose_annotation(note);
            dispose_story_page(copy);
            return nullptr;
        }
        // append_story_step has no parameter for value_14, so it is carried over afterwards.
        step_at(story_entities(copy), i)->value_14 = s.value_14;
    }
    return copy;
}

List_Handle duplicate_story(List_Handle story)
{
    if (!story)
        return nullptr;
    LIST *pages = list_create(nullptr, std::max<SInt32>(1, list_cursor_count(story)), kElementAddressSize, kElementHandle);
    List_Handle copy = pages ? list_cursor_create(pages, nullptr) : nullptr;
    if (!copy)
        return nullptr;
    for (SInt32 n = 0; n < list_cursor_count(story); ++n) {
        Handle page = duplicate_story_page(static_cast<Handle>(list_cursor_nth(story, n)));
        // Placed past the last page first so that the copies keep the original order.
        list_cursor_go_to(copy, list_cursor_count(copy));
        if (!page || list_cursor_insert(copy, page) != nullptr) {
            dispose_story_page(page);
            dispose_story_list(copy);
            return nullptr;
        }
    }
    list_cursor_go_to(copy, 0);
    return copy;
}

// --- Step access ---

Handle story_entities(Handle page)
{
    Story_List *p = page_record(page);
    return p ? p->steps : nullptr;
}

SInt16 story_entity_count(Handle page)
{
    Story_List *p = page_record(page);
    // Clamped to the array: a step_count of 5 over an array holding 3 answers 3, and a negative
    // one answers 0.
    return p ? std::clamp<SInt16>(p->step_count, 0, held_steps(p->steps)) : SInt16(0);
}

Story_Entity *story_step(Handle page, SInt16 index)
{
    return index < story_entity_count(page) ? step_at(story_entities(page), index) : nullptr;
}

Model_Index story_entity_ref(Handle steps, SInt16 index)
{
    const Story_Entity *s = step_at(steps, index);
    return s ? s->place : make_ref(nullptr, kNoIndex);
}

Handle story_entity_annotation(Handle steps, SInt16 index)
{
    const Story_Entity *s = step_at(steps, index);
    return s ? s->annotation : nullptr;
}

SInt16 story_entity_group(Handle steps, SInt16 index)
{
    const Story_Entity *s = step_at(steps, index);
    return s ? s->value_12 : SInt16(0);
}

// Takes over the note only on success; after false the caller still owns it. The array is grown
// before anything is changed, so a failed resize leaves steps and count as they were.
bool insert_story_step(Handle page, SInt16 index, Model_Index object, Handle note, SInt16 group)
{
    Story_List *p = page_record(page);
    if (!p || !p->steps)
        return false;
    const SInt16 count = story_entity_count(page);
    // One more step would not fit the SInt16 count.
    if (count >= 0x7fff)
        return false;
    Handle steps = p->steps;
    SetHandleSize(steps, Size(count + 1) * Size(sizeof(Story_Entity)));
    if (MemError() != noErr || GetHandleSize(steps) < Size(count + 1) * Size(sizeof(Story_Entity)))
        return false;
    index = std::clamp<SInt16>(index, 0, count);
    Story_Entity *first = reinterpret_cast<Story_Entity *>(*steps);
    // Opens the gap: with 3 steps and index 1, records 1 and 2 move up to 2 and 3. The regions
    // overlap, hence memmove.
    std::memmove(first + index + 1, first + index, size_t(count - index) * sizeof(Story_Entity));
    first[index] = Story_Entity{};
    first[index].place = object;
    first[index].annotation = note;
    first[index].value_12 = group;
    // The page is looked up again because SetHandleSize may have moved it.
    page_record(page)->step_count = SInt16(count + 1);
    return true;
}

bool append_story_step(Handle page, Model_Index object, Handle note, SInt16 group)
{
    return insert_story_step(page, story_entity_count(page), object, note, group);
}

// With dispose_note false the record is dropped but its note lives on, and the caller must already
// hold its handle. Groups are not renumbered here.
void remove_story_step(Handle page, SInt16 index, bool dispose_note)
{
    const SInt16 count = story_entity_count(page);
    if (index < 0 || index >= count)
        return;
    Handle steps = story_entities(page);
    if (dispose_note)
        dispose_step_annotation(steps, index);
    Story_Entity *first = reinterpret_cast<Story_Entity *>(*steps);
    // With 4 steps and index 1, records 2 and 3 move down before the array shrinks to 3; shrinking
    // first would cut off the last.
    std::memmove(first + index, first + index + 1, size_t(count - index - 1) * sizeof(Story_Entity));
    SetHandleSize(steps, Size(count - 1) * Size(sizeof(Story_Entity)));
    page_record(page)->step_count = SInt16(count - 1);
}

// --- Groups ---

void renumber_story_groups(Handle page)
{
    const SInt16 count = story_entity_count(page);
    Handle steps = story_entities(page);
    // n is the last number given and a the raw value it was given for. Raw values 5 5 0 7 3 3
    // become 1 1 0 0 2 2: the lone 7 loses its group.
    SInt16 n = 0, a = 0;
    for (SInt16 i = 0; i < count; ++i) {
        Story_Entity *s = step_at(steps, i);
        // Only step i is overwritten in each round, so this read and the comparison with the step
        // after it still see raw values.
        const SInt16 b = s->value_12;
        if (b == 0)
            continue;
        if (b == a) {
            s->value_12 = n;
        } else if (i == count - 1 || step_at(steps, SInt16(i + 1))->value_12 != b) {
            s->value_12 = 0;
        } else {
            ++n;
            a = b;
            s->value_12 = n;
        }
    }
}

// Counts outward from the index both ways and stops at the first other value, so separated steps
// with the same number count apart. With groups 1 1 0 1, index 0 answers 2 and index 3 answers 1.
SInt16 story_group_size(Handle page, SInt16 index)
{
    const SInt16 count = story_entity_count(page);
    if (index < 0 || index >= count)
        return 0;
    Handle steps = story_entities(page);
    const SInt16 g = story_entity_group(steps, index);
    if (g == 0)
        return 1;
    SInt16 size = 1;
    for (SInt16 i = SInt16(index - 1); i >= 0 && story_entity_group(steps, i) == g; --i)
        ++size;
    for (SInt16 i = SInt16(index + 1); i < count && story_entity_group(steps, i) == g; ++i)
        ++size;
    return size;
}

// --- Consistency with the diagram ---

List_Handle button_story(const Button_Type *button)
{
    if (!button || !(button->value_0 & kActStory) || !button->story || !*button->story ||
        GetHandleSize(button->story) < Size(sizeof(List)))
        return nullptr;
    return reinterpret_cast<List_Handle>(button->story);
}

void remove_object_from_stories(Drawing_Handle drawing, SInt16 object)
{
    Model_Handle model = current_parts().model;
    if (!model)
        return;
    const Model_Index gone = make_ref(drawing, object);
    for (Drawing_Handle layer : {model_layer_drawing(model), process_layer_drawing(model)}) {
        each_story_button(layer, [&](List_Handle story) {
            for (SInt32 n = 0; n < list_cursor_count(story); ++n) {
                Handle page = static_cast<Handle>(list_cursor_nth(story, n));
                const SInt16 count = story_entity_count(page);
                for (SInt16 i = 0; i < count; ++i) {
                    if (ref_equal(story_entity_ref(story_entities(page), i), gone)) {
                        remove_story_step(page, i, true);
                        renumber_story_groups(page);
                        break;
                    }
                }
            }
        });
    }
}

// Only the container changes; the object index is kept. Note steps and replay marks get the layer
// too, which is why pasted_story_complete knows them by index and not by a null container.
void rebase_pasted_story(Button_Type *button, Drawing_Handle model_layer)
{
    List_Handle story = button_story(button);
    for (SInt32 n = 0; story && n < list_cursor_count(story); ++n) {
        Handle page = static_cast<Handle>(list_cursor_nth(story, n));
        for (SInt16 i = 0; i < story_entity_count(page); ++i)
            story_step(page, i)->place.container = model_layer;
    }
}

bool pasted_story_complete(const Button_Type *button)
{
    List_Handle story = button_story(button);
    for (SInt32 n = 0; story && n < list_cursor_count(story); ++n) {
        Handle page = static_cast<Handle>(list_cursor_nth(story, n));
        for (SInt16 i = 0; i < story_entity_count(page); ++i) {
            const Story_Entity *s = story_step(page, i);
            // Note steps and replay marks name no object: they are complete as they are.
            const bool empty = (s->place.container == nullptr && s->place.index == kNoIndex) ||
                               s->place.index == kNoteStep || s->place.index == kReplayMark;
            if (!object_ref_valid(s->place) && !empty && !s->annotation)
                return false;
        }
    }
    return true;
}

void convert_old_story_steps(Model_Handle model)
{
    if (!model)
        return;
    // The first step whose group is not -1 ends the conversion for the remaining buttons of both
    // layers; steps converted before it keep their new references.
    bool ended = false;
    for (Drawing_Handle layer : {model_layer_drawing(model), process_layer_drawing(model)}) {
        each_story_button(layer, [&](List_Handle story) {
            if (ended || list_cursor_count(story) != 1)
                return;
            Handle page = static_cast<Handle>(list_cursor_nth(story, 0));
            for (SInt16 i = 0; i < story_entity_count(page); ++i) {
                Story_Entity *s = story_step(page, i);
                if (s->value_12 != -1) {
                    ended = true;
                    return;
                }
                const Model_Index object = entity_to_object_ref(s->place);
                // Looked up again, because the entity lookup may move memory.
                s = story_step(page, i);
                s->place = object;
                s->value_12 = 0;
            }
        });
    }
}

void drop_empty_stories(Model_Handle model)
{
    if (!model)
        return;
    for (Drawing_Handle layer : {model_layer_drawing(model), process_layer_drawing(model)}) {
        for (SInt16 i = first_object_index(layer); i >= 0 && i < object_index_end(layer); i = next_object_index(layer, i)) {
            Object_Handle o = drawing_object_handle(layer, i);
            if (!o || (*o)->kind != 'N' || !(*o)->kind_record || GetHandleSize((*o)->kind_record) < Size(sizeof(Button_Type)))
                continue;
            List_Handle story = button_story(reinterpret_cast<Button_Type *>(*(*o)->kind_record));
            if (!story)
                continue;
            bool empty = true;
            for (SInt32 n = 0; n < list_cursor_count(story) && empty; ++n)
                empty = story_entity_count(static_cast<Handle>(list_cursor_nth(story, n))) == 0;
            if (!empty)
                continue;
            dispose_story_list(story);
            // Reached afresh from the object, since disposing the story may move the record. The
            // null keeps the button from pointing at freed memory, and button_story then answers
            // null for it.
            reinterpret_cast<Button_Type *>(*(*o)->kind_record)->story = nullptr;
        }
    }
}
