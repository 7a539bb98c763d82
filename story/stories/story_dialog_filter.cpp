/*
 * Runs the standard filter first, then keeps a copy of the event whose point is converted through
 * the dialog's port; the caller's event and port stay unchanged.
 */
#include "story/stories/story_dialog_filter.h"

#include "shell/windows/dialog_utilities.h"
#include "toolbox/quickdraw.h"

namespace {

EventRecord g_kept{};

} // namespace

Boolean loop_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    const Boolean answer = standard_dialog_filter(dialog, event, item);
    g_kept = *event;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(dialog);
    GlobalToLocal(&g_kept.where);
    SetPort(saved);
    return answer;
}

const EventRecord &kept_dialog_event() { return g_kept; }
