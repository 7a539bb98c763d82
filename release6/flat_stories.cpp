#include "release6/flat_stories.h"

#include "store/interface/interface_records.h"
#include "story/stories/story_records.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>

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
