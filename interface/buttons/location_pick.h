// Location picking: a definition dialog asks the user for a place. The dialog names the object
// it defines and closes; the user moves through the document and clicks the place wanted; the
// place goes into the object's record (a button's target, a slider's jump place), the view goes
// back to where the pick began and the object's dialog opens again. While a pick is on, menus
// 402, 403, 404 and 406 are disabled whole and every click in a drawing goes to the pick.
#pragma once

#include "store/model/reference.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"

constexpr SInt16 kPickCursor = 156; // 'CURS'

void begin_location_pick();
// Ends a pick without a place (the menus come back).
void end_location_pick();
bool location_pick_active();
// The pick's cursor over the diagram; null when it is missing (purged or never found), which
// ends the pick.
const Cursor *location_pick_cursor();
// The object whose definition asks: (current drawing, object); answers that reference.
Model_Index set_defined_object(SInt16 object);
Model_Index defined_object();
Handle pick_start_place();
void dispose_pick_start_place();
// A click in a drawing window's content while the pick is on (window point). A pick whose object
// has gone ends, with the menus back and the start place disposed. Answers true: the pick takes
// every click.
bool complete_location_pick(Point where, const EventRecord *event);
// When a story is being composed, menus 402, 403, 404 and 406 come back whole.
void enable_menus_after_story();
