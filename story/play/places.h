// Places and views: which window shows which view of the document, how a page's drawing is put
// into its window, how a missing window is taken over from another view, and the remembered
// place (Play_Where: a drawing, scrolled where, at which zoom) with its capture, copy, apply and
// go-to. A place may be registered as a dependent "plwh" of its drawing, which then forgets it
// when the drawing goes away.
#pragma once

#include "store/document/document_tree.h"
#include "store/model/model.h"
#include "toolbox/windows/windows.h"

// --- Views and windows (record: the Book or a Play) ---
// Puts the drawing of the view type into the document's window for it (types 2 to 4 only when
// the type is the current Model's layer); answers that drawing, null when there is none.
Drawing_Handle attach_view_drawing(Handle record, SInt16 view_type);
// Shows the window of the view type; a document without it, but with a sequence window, hands
// the first existing window of the other views over to it (unless the Book keeps its windows).
void show_view_window_taking_over(Handle record, SInt16 view_type);
// The Pad_List of the view a window shows: 2 and 3 the current Model's, 5 the Book's own Act's,
// 0, 1 and 6 the current Act's; null for 4 and for windows of other kinds.
Handle pad_list_of_window(Handle record, WindowPtr window);
// True when no view window of types 0, 1, 2-4 and 5 other than this one is visible.
bool only_visible_view_window(Handle record, WindowPtr window);

// --- Places ---
// The place of the front document window; null when it shows no drawing.
Play_Where_Handle play_where_capture(bool register_place);
// The place of an object (index -1: of the whole drawing); null when the object is not valid.
Play_Where_Handle play_where_of_object(Drawing_Handle drawing, SInt16 object, bool register_place);
// Replaces *place by a copy of it (registered when asked); the original stays with its holder.
void play_where_copy(Play_Where_Handle *place, bool register_place);
void play_where_dispose(Play_Where_Handle place); // unregistered, then freed
// Restores the place's scroll origin and zoom without changing windows; null when the lock
// refuses to leave the current sequence page or Act while pads are in windows of their own.
Play_Where_Handle play_where_apply(Play_Where_Handle place);
// Goes to the place: its window is shown, its Act made current, its page shown and scrolled.
// A place whose drawing is gone does nothing; a refusal of the lock is told with alert 741.
void play_where_goto(Play_Where_Handle place);
// The page switch of a go-to inside the Act.
void goto_play_where_view(Act_Handle act, Play_Where_Handle place);
// The Act that owns a drawing's page (a Scene's, a Panel's); the current Act for the layers.
Act_Handle act_of_drawing(Drawing_Handle drawing);
