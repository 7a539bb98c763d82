// Moving objects of the current drawing: one object by an offset with its pipes and connectors
// (move_object, which the drag loop calls for every moved object and nudges call for the arrow
// keys), the re-routing of what hangs from a moved object, the gathering of the selected sectors
// and containers before a move, and the nudge of the selection by an arrow key. Every move is a
// real edit: the document is marked changed and the run is told that the diagram changed.
#pragma once

#include "toolbox/types.h"

#include <vector>

// The sectors and containers that take part in one move, gathered by collect_moving_frames and
// emptied after the move.
struct Move_Lists {
    std::vector<SInt16> sectors;
    std::vector<SInt16> containers;
    bool refused = false; // a container move was refused: move_object leaves containers alone
};
Move_Lists &move_lists();

// --- Moving ---
// Moves one object by (dh, dv) model units; an object whose container is selected, and a
// container's frame, move by (frame_dh, frame_dv). Its pipes and connectors follow, its sector
// membership is brought up to date and what it covered before and after is invalidated.
void move_object(SInt16 dh, SInt16 dv, SInt16 index, SInt16 frame_dh, SInt16 frame_dv);
// Moves a sector's frame; a frame pushed past the top or left edge stops at 1 and keeps its size.
void move_sector_frame(SInt16 sector, SInt16 dh, SInt16 dv);
// Moves a pipe whose two ends are both selected: its valve and route move by the offset (the
// frame offset inside a selected container), what hangs on it follows and it joins the sector
// that holds it now.
void move_pipe_object(SInt16 dh, SInt16 dv, SInt16 pipe, SInt16 frame_dh, SInt16 frame_dv);
// Moves the selection one step in the arrow's direction (28 left, 29 right, 30 up, 31 down):
// 10 model units with Shift, else 1. Nothing happens with nothing selected, and no step is taken
// that would carry the selection out of the allowed area or its container's frame.
void nudge_selection(UInt8 key, bool shift);

// Before an object moves it leaves its sector: a model variable's entity (and its elements, and a
// container's members) belongs to none, any other object (and an alias) loses its sector word.
void release_object_sector(SInt16 index);

// --- Pipes and connectors of a moved object ---
// Brings the connectors and pipes attached to a moved object (or one whose shape or kind changed)
// up to date; (dh, dv) is the move. A connector whose two ends move with the selection moves once,
// whole; one whose moved end is hidden in a closed container keeps its arc; a pipe whose two ends
// move with the selection is left to move whole; every other pipe is tidied at the moved end.
void reroute_attached_pipes(SInt16 object, SInt16 dh, SInt16 dv);
// Invalidates the aliases of a re-routed pipe.
void redraw_pipe_aliases(SInt16 pipe);
// Re-routes one pipe after an object at its end moved; a selected pipe whose two ends are both
// selected moves with the selection and is left alone while the offset is not zero.
void reroute_pipe(SInt16 pipe, bool skip_entity, SInt16 dh, SInt16 dv, bool keep_ends);
// The object at one end of a pipe (0 source, 1 sink): the stock or the cloud there, -1 none.
SInt16 pipe_end_object(SInt16 pipe, SInt16 end);
bool pipe_ends_selected(SInt16 pipe);
// Invalidates the objects and aliases of the object's entity while its state word is non-zero.
void redraw_entity_objects(SInt16 index);

// --- Gathering ---
// Fills move_lists: every selected sector, every selected container (whose members are then
// selected for the move), and containers whose owning sector moves with its contents.
void collect_moving_frames();
// Deselects what was selected only for the move and empties the lists.
void finish_moving_frames();

// --- Edits ---
// A real edit of the diagram: the document is changed and the run must start again.
void note_diagram_edit();

// Fills the editing entries of the store and the nudge seam of the clicks.
void install_object_moves();
