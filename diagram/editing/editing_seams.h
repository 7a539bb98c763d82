// The entries through which selection and clicks reach editing that other modules own: the
// placement handlers of the tools, the drag of objects and labels, the in-place editor's typing
// and nudges, pads, input devices, buttons, text blocks, sectors, movies, the story and the
// document lock. Each module that owns one fills its entry at start-up; until then the entry is
// null and the call answers the neutral value (not handled, nothing happens), so a tool whose
// handler is missing beeps. Tests put recording fakes here.
#pragma once

#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// A tool's handler: the click (window pixels), the event and the placement flag (view mode 0
// and Command up). True when it handled the click.
using Tool_Click_Handler = bool (*)(SInt16 tool, Point where, const EventRecord *event, bool placement);

struct Editing_Seams {
    // Handlers by tool number; a null entry beeps. The pointer (9), the colour tool (19) and
    // the eyedropper (31) are this module's own and are not looked up here.
    Tool_Click_Handler tool_handler[40];
    // True when the document lock forbids editing; null asks the lock of the current Book.
    bool (*document_locked)();
    // The press and drag of selected objects from a window point.
    void (*drag_objects)(SInt16 hit, Point where, const EventRecord *event);
    // The drag of an object's name label from a press on its name rectangle (window pixels).
    void (*drag_label)(SInt16 object, Rect name_rect, bool constrained, Point mouse);
    // Kind clicks that decline with false (the click then selects the object).
    bool (*kind_click)(SInt16 object, Point where, const EventRecord *event);
    // The story being told: an object click adds (true) or removes it; the empty click.
    bool (*story_active)();
    void (*story_click_object)(SInt16 object, bool add);
    void (*story_empty_click)();
    // The keys of a told story, a trace and a story being composed; true when taken.
    bool (*story_key)(const EventRecord *event);
    // Pads shown on the diagram take a click; true when one did.
    bool (*pad_click)(Point where, const EventRecord *event);
    // Opening a pad icon's window.
    void (*open_pad)(SInt16 object);
    // The active object's own click handling (its editor); true when it took the click.
    bool (*active_editor_click)(SInt16 object, Point where, const EventRecord *event);
    // Keys: nudging the selection by an arrow key, typing into the active object's name.
    void (*nudge_selection)(UInt8 key, bool shift);
    bool (*type_into_active)(SInt16 object, const EventRecord *event);
    // The selection or deselection of a picture or movie frame, a process frame or a sector.
    void (*movie_selected)(SInt16 object, bool selected);
    // Every content click goes first to the movies shown on the diagram (window point): true
    // when a movie took it (a double click plays it, a click stops it).
    bool (*movie_click)(Point where, const EventRecord *event);
    // The colour tool's colour was picked (the eyedropper): it is remembered and shown.
    void (*tool_colour_picked)(SInt16 colour);
    // Where the model view goes after a container was compressed.
    void (*goto_entity)(SInt16 entity);
    // Opening a variable's definition dialog (a double-click on it); true when the dialog was
    // cancelled, which ends the opening of the rest of the selection.
    bool (*open_variable_definition)(SInt16 entity);
    // Opening the settings dialog of a selected input device (a double-click on it); true when
    // the dialog was cancelled, which ends the opening of the rest of the selection.
    bool (*open_device_settings)(SInt16 object);
    // Opening the action dialog of a selected button; true when it was cancelled.
    bool (*open_button_action)(SInt16 object);
    // Opening the movie attachment dialog of a selected movie frame or object with a movie
    // record; true when it was cancelled.
    bool (*open_movie_attachment)(SInt16 object);
    // While a definition dialog waits for a location, every content click is the pick's
    // (window point); true when the pick took it.
    bool (*location_pick_click)(Point where, const EventRecord *event);
    // The cursor of the pick over the diagram; null when it is missing, which ends the pick.
    const Cursor *(*location_pick_cursor)();
};
Editing_Seams &editing_seams();
void reset_editing_seams();

bool seam_document_locked();
// The lock of the current Book forbids editing (the table's entry at start-up).
bool current_book_locked();
// The device a linked slider or switch stands for in the current drawing, -1 none.
SInt16 linked_partner(SInt16 object);
