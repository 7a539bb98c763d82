/*
 * Keeps a variable's kFlagRestamp bit and the run specifications' flagged_entity_count in step.
 * Callers use mark_stop_watch and unmark_stop_watch, which go through the replaceable entries, so
 * a replacement routine takes over both the flag and the count.
 */
#include "dialogs/definition/stop_watch_marks.h"

#include "store/model/entity.h"
#include "store/model/simulation_model.h"

namespace {

Stop_Watch_Entries g_entries{default_mark_stop_watch, default_unmark_stop_watch};

} // namespace

Stop_Watch_Entries &stop_watch_entries() { return g_entries; }
void reset_stop_watch_entries() { g_entries = Stop_Watch_Entries{default_mark_stop_watch, default_unmark_stop_watch}; }

bool default_mark_stop_watch(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    // Testing the flag first keeps a repeated mark from counting twice. Without run specifications
    // the flag is still set, but not counted.
    if (!((**e).flags & kFlagRestamp)) {
        (**e).flags = SInt16((**e).flags | kFlagRestamp);
        if (Run_Specs *specs = current_run_specs())
            specs->flagged_entity_count += 1;
    }
    return true;
}

bool default_unmark_stop_watch(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    if ((**e).flags & kFlagRestamp) {
        (**e).flags = SInt16((**e).flags & ~kFlagRestamp);
        // The count never drops below zero here.
        if (Run_Specs *specs = current_run_specs(); specs && specs->flagged_entity_count > 0)
            specs->flagged_entity_count -= 1;
    }
    return false;
}

bool mark_stop_watch(SInt16 entity)
{
    // An entry set to null falls back to the default.
    return g_entries.mark ? g_entries.mark(entity) : default_mark_stop_watch(entity);
}

bool unmark_stop_watch(SInt16 entity)
{
    return g_entries.unmark ? g_entries.unmark(entity) : default_unmark_stop_watch(entity);
}
