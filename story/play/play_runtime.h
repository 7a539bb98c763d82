// The play runtime: the document tree at run time. One Play, one Act and, within the Act, one
// Scene, one Panel and one sequence page are current, and the document's windows show them. This
// module moves between pages, Acts and Plays (every move goes through a List whose change
// callback does the work: the switch_... routines below), restarts a document and frees the
// tree. Under the document lock the two sequence lists of an Act form one sequence, A first.
#pragma once

#include "store/document/document_tree.h"

#include <string>

// --- Scenes and Panels of an Act (a null Act answers 0, null or false) ---
// The moves answer whether the position changed; leaving must be allowed (pads in windows of
// their own may keep the page).
bool act_next_scene(Act_Handle act);
bool act_prev_scene(Act_Handle act);
bool act_goto_scene(Act_Handle act, SInt32 n);
Scene_Handle act_current_scene(Act_Handle act);
Scene_Handle act_scene_at(Act_Handle act, SInt32 n);
SInt32 act_scene_index(Act_Handle act);
SInt32 act_scene_count(Act_Handle act);
bool act_next_panel(Act_Handle act);
bool act_prev_panel(Act_Handle act);
Scene_Handle act_current_panel(Act_Handle act);
Scene_Handle act_panel_at(Act_Handle act, SInt32 n);
SInt32 act_panel_index(Act_Handle act);
SInt32 act_panel_count(Act_Handle act);

// --- The sequence (lists A and B joined while the lock withholds permission 1) ---
bool sequence_lists_joined(Act_Handle act);
bool act_next_sequence_scene(Act_Handle act);
bool act_prev_sequence_scene(Act_Handle act);
Scene_Handle act_current_sequence_scene(Act_Handle act);
SInt32 act_sequence_index(Act_Handle act);
SInt32 act_sequence_count(Act_Handle act);
Scene_Handle current_sequence_scene(); // of the current Act
// Moves the sequence to n (clamped to the last page); joined and beyond A, A stands past its end
// and B at the remainder. False when leaving is not allowed.
bool act_goto_sequence_index(Act_Handle act, SInt32 n);

// --- Book and Play ---
Act_Handle book_act(Handle record);
Handle act_pad_list(Act_Handle act);
Handle book_list_item(Handle record, SInt32 n);
SInt32 book_list_index_of(Handle parent, Handle child); // the count when absent
// Goes to child n (a Play of the Book, an Act of a Play) when no run is going on and leaving is
// allowed; answers whether it went.
bool book_go_to_item(Handle record, SInt32 n);
// The record's title, else the numbered default (string 1 of list 4096 with its place + 1);
// child_title uses string 12 and answers empty for a record without a parent.
std::string record_title(Handle record);
std::string child_title(Handle record);

// --- The change callbacks ---
void switch_scene(void *new_page, void *old_page);
void switch_panel(void *new_page, void *old_page);
void switch_act(void *new_act, void *old_act);
void switch_play(void *new_play, void *old_play);
// The next or previous page of a view kind of the current Act (3 Panels, 4 and 5 Scenes, 6 the
// sequence), moved to; null when there is none.
void *adjacent_act_page(SInt16 view_kind, bool next);
// The position of the current page among the pages of a view mode (3 Panels, 4 and 5 Scenes, 6
// the sequence) and their count; false for another mode or without an Act.
bool act_page_position(SInt16 view_mode, SInt32 *index, SInt32 *count);
bool act_goto_first_scene();

// --- Restarting and freeing ---
// Back to the first Play (unless a run goes on), its first Act's devices restored, the run flag
// cleared and, when stopped, its graphs and tables cleared.
void restart_book(Book_Handle book);
// The document closes: the Book and everything it owns are freed, the Book global cleared.
void close_book();
