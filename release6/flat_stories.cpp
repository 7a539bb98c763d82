#include "release6/flat_stories.h"

#include "store/document/diagram_streams.h"
#include "store/document/record_bytes.h"
#include "store/interface/interface_records.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "story/stories/story_records.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>

using namespace record_bytes;

namespace {

// The stored image of a flat step: its variable (8 bytes) and its note (4).
constexpr Size kFlatStepImageSize = 12;

Handle first_page(const Button_Type *button)
{
    List_Handle story = button_story(button);
    return story && list_cursor_count(story) > 0 ? static_cast<Handle>(list_cursor_nth(story, 0)) : nullptr;
}

// The variable a step names in the flat form; none for a step that names no variable's object.
Model_Index step_variable(const Story_Entity &step)
{
    if (!object_ref_valid(step.place))
        return ref_none();
    const Model_Index entity = object_to_entity_ref(step.place);
    return entity_ref_valid(entity) ? entity : ref_none();
}

SInt16 flat_count(Handle page)
{
    SInt16 n = 0;
    for (SInt16 i = 0; i < story_entity_count(page); ++i)
        if (step_variable(*story_step(page, i)).index != kNoIndex)
            ++n;
    return n;
}

void write_flat_step(Stream stream, void *body)
{
    auto *step = static_cast<Story_Entity *>(body);
    write_model_ref(stream, &step->place);
    write_sized(stream, write_annotation_info, "Annotation_Info_Handle", step->annotation, kAnnotationInfoImageSize,
                kAnnotationInfoHandleVersion);
}

// The body is the page's own steps (their count in the user value); only the flat ones go out,
// each with its variable in place of its object.
void write_flat_steps_body(Stream stream, void *body)
{
    const SInt32 held = clamp_user_count(stream, Size(sizeof(Story_Entity)));
    const auto *steps = static_cast<const Story_Entity *>(body);
    SInt32 n = 0;
    for (SInt32 i = 0; i < held; ++i)
        if (step_variable(steps[i]).index != kNoIndex)
            ++n;
    stream_write_u32(stream, UInt32(n));
    for (SInt32 i = 0; i < held && !stream_error(stream); ++i) {
        Story_Entity step = steps[i];
        step.place = step_variable(step);
        if (step.place.index == kNoIndex)
            continue;
        stream_set_stored_size(stream, kFlatStepImageSize);
        stream_write_object(stream, write_flat_step, "Story_Entity", &step, kStoreInline, false,
                            kFlatStoryEntityVersion);
    }
}

} // namespace

SInt16 remove_flat_story_step(Handle steps, SInt16 *count, SInt16 index)
{
    if (!steps || !*steps || !count)
        return -1;
    // A damaged count is bounded by what the handle holds.
    const SInt16 backed = SInt16(std::min<Size>(GetHandleSize(steps) / Size(sizeof(Story_Entity)), 0x7fff));
    const SInt16 n = std::min(*count, backed);
    if (index < 0 || index >= n)
        return -1;
    dispose_step_annotation(steps, index);
    auto *s = reinterpret_cast<Story_Entity *>(*steps);
    std::memmove(s + index, s + index + 1, size_t(n - index - 1) * sizeof(Story_Entity));
    *count = SInt16(n - 1);
    SetHandleSize(steps, Size(*count) * Size(sizeof(Story_Entity)));
    return index;
}

SInt16 flat_story_step_count(const Button_Type *button) { return flat_count(first_page(button)); }

void write_flat_story_steps(Stream stream, const Button_Type *button)
{
    Handle page = first_page(button);
    const SInt16 n = flat_count(page);
    Handle steps = n > 0 ? story_entities(page) : nullptr;
    stream_set_user_value(stream, story_entity_count(page));
    write_sized(stream, write_flat_steps_body, "Story_Entity_Handle", steps, Size(n) * kFlatStepImageSize,
                kStoryEntityHandleVersion);
}
