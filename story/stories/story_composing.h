// The edits the story dialog makes to the composed story, apart from its items and lists: note
// steps and replay marks inserted after a row, groups made and undone, steps moved past the group
// beside them, the replay flash flags, pages appended, deleted and moved between, and the hand-over
// of the composed story to its button on OK. Rows are step indexes of the composed page.
#pragma once

#include "store/containers/list_cursor.h"
#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "toolbox/types.h"

#include <vector>

// A note step (object index -1 of the drawing) after the row (-1: at the end); it takes the group
// of the step after it. Answers its row, -1 when memory fails.
SInt16 insert_note_step(Handle page, Drawing_Handle drawing, SInt16 after_row);
// A replay mark after the row (-1: at the end), moved past the end of a group it would split; its
// group is 0. Answers its row, -1 when memory fails.
SInt16 insert_replay_mark(Handle page, Drawing_Handle drawing, SInt16 after_row);
// Whether rows first..last (one run of at least two, nothing else selected) may be grouped or
// ungrouped: none of them is a replay mark.
bool group_toggle_allowed(Handle page, SInt16 first, SInt16 last);
// Groups the run when its first step is ungrouped, else ungroups it; the groups are renumbered.
// False (nothing changed) when not allowed.
bool toggle_step_group(Handle page, SInt16 first, SInt16 last);
// Every member of a group with a selected member becomes selected.
void extend_selection_to_groups(Handle page, std::vector<bool> &selected);
// Each selected step moves past the group (or single step) directly above, from the top (up), or
// below, from the bottom (down); the selection follows the steps. Nothing moves up from row 0 or
// down from the last row. The groups are renumbered.
void move_selected_steps(Handle page, std::vector<bool> &selected, bool up);
// Among the selected steps of eligible objects (stocks, flows, converters, connectors, clouds,
// containers) the first decides: set, all lose the replay flash flag, else all get it.
void toggle_replay_flash(Handle page, const std::vector<bool> &selected);

// Pages of the composed story. A new page after the last starts as a copy of the current one in
// which every step is in group 1 and steps without a valid object are gone. False when the
// current page is the last and has no steps, or memory fails.
bool next_story_page(List_Handle story);
bool previous_story_page(List_Handle story);
// Removes the current page (refused with fewer than 2 pages); the next page, or the previous one
// when it was the last, becomes current.
bool delete_story_page(List_Handle story);
// OK of the dialog: the button's old story is replaced by the composed one; an empty current
// page is dropped first, and an empty only page drops the story (the button keeps none). The
// composed story belongs to the button afterwards.
void hand_story_to_button(Button_Type *button, List_Handle composed);
