// The selection of the current drawing: the selection word of every object, the drawing's count
// of selected objects, its single selection and its active object (the one whose name is open in
// the shared in-place editor). Selecting, deselecting, the shift-click toggle, Select All and its
// linked-variables variant, opening the selection (a double-click) and expanding or compressing
// every container all work here, and redraw through invalidation only. Selecting never marks the
// document changed.
#pragma once

#include "toolbox/types.h"

// Bits of an object's selection word.
enum : SInt16 {
    kSelectBit = 0x1,       // selected
    kHoverMark = 0x2,       // the hover highlight; not a selection
    kContainerChosen = 0x4, // a container selected as a whole (exactly 4)
    kEditMark = 0x8,        // selected directly, not as a member of a group
};
// Of the flag word: kept out of Select All, the marquee, the colour tool and clicks.
constexpr SInt16 kClickExcluded = 0x1000;

// The globals of the selection.
struct Selection_State {
    SInt32 last_selected = -1;  // the index of the last select_object or select_container
    bool bulk_deselect = false; // the table is being walked to deselect; no new active object
    bool member_select = false; // a group's members are being selected one by one
};
Selection_State &selection_state();

bool object_selected(SInt16 index); // bit 0 or bit 2
SInt16 selected_count();
SInt16 single_selection(); // the object when exactly one is selected, else -1
SInt16 active_object();

// The active object: its name is loaded into the shared editor; -1 ends in-place editing.
void set_active_object(SInt16 index);
// The shared editor follows its window's activation: highlighted and blinking only while the
// window is active and an object is being edited.
void activate_name_editor(bool active);
bool kind_may_become_active(SInt16 index);

void select_object(SInt16 index);
void select_container(SInt16 index);
void select_story_object(SInt16 index);
void deselect_object(SInt16 index);
void deselect_all();
void choose_active_object();
void toggle_object_selection(SInt16 index);
void select_all_objects(bool linked_only);
void open_selected_objects();
void toggle_all_containers();

void begin_name_edit(SInt16 index);
// The justification of a name: centred (1) when taller than one line, force-left (-2) at label
// place -4, right (-1) at -2, else centred.
SInt16 name_justification(SInt16 label_place, const char *text);

// --- Container queries ---
SInt16 container_of_selection();
SInt16 open_container_at(Point window_point); // the expanded container whose frame holds it
void inval_container_controls(SInt16 index);  // its arrow strip and its frame outset by 8
void inval_container_icon(SInt16 index);
void inval_window_rect(Rect r); // clipped to the content rectangle

// Fills the editing entries of the store (deselect all, select one, toggle all containers) and
// the shell's Select All.
void install_selection();
