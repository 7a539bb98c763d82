/*
 * Each of the four answers makes its own fresh query of the story services and keeps nothing
 * between calls; without the service, or when it reports no current Act, found is false and so is
 * the answer.
 */
#include "dialogs/kit/act_navigation.h"

#include "store/model/services.h"

namespace {

struct Act_Positions {
    bool found = false;
    SInt32 sequence = 0, sequence_count = 0, scene = 0, scene_count = 0;
};

Act_Positions current_positions()
{
    Act_Positions p;
    if (auto f = story_services().current_act_positions)
        p.found = f(&p.sequence, &p.sequence_count, &p.scene, &p.scene_count);
    return p;
}

} // namespace

bool has_previous_sequence()
{
    const Act_Positions p = current_positions();
    return p.found && p.sequence != 0;
}

bool has_next_sequence()
{
    const Act_Positions p = current_positions();
    // Positions count from 0: of three sequences, 0 and 1 have a next one and 2 does not.
    return p.found && p.sequence < p.sequence_count - 1;
}

bool has_previous_scene()
{
    const Act_Positions p = current_positions();
    return p.found && p.scene != 0;
}

bool has_next_scene()
{
    const Act_Positions p = current_positions();
    return p.found && p.scene + 1 != p.scene_count;
}
