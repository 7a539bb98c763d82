// The filter of the trace, story and loops dialogs: Return or Enter give item 1, Escape item 2,
// and the event is kept (its point local to the dialog) for the item that takes a list click.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

Boolean loop_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
// The last event the filter saw, its point local to its dialog.
const EventRecord &kept_dialog_event();
