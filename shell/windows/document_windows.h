// The windows of the open document: opening a document shows them, closing it takes them away.
// For now a document has one window, its model window: a drawing window of kind 11 over the
// current drawing of the first Play's Model, filling the frame's usable rectangle and titled with
// the document's name. This module also answers which window shows which view of a Book, and
// fills the shell's window entries of the tables the lower layers call.
#pragma once

#include "store/document/document_tree.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

#include <string>

// Shows the windows of a document just read and made the open one. Answers noErr, or an error
// after telling the user (the caller then closes the document, untouched on disk).
OSErr open_document_windows(Book_Handle book);
// Disposes of every window that belongs to the document (before its Book is freed).
void close_document_windows(Book_Handle book);

// --- Views and their windows ---
// The view kind of a drawing window: kind 9 gives 0, 10 gives 1, 11 the layer its Model shows
// (2 process layer, 3 model layer, 4 equation view; 3 without a Model), 12 gives 5, 13 gives 6;
// -1 for any other window.
SInt16 view_kind_of_window(WindowPtr window);
// The same for a window of that kind over the drawing.
SInt16 view_kind_of_drawing(SInt16 window_kind, Drawing_Handle drawing);
// The slot of Book_Record::windows that holds a view type's window (2 to 4 share one); -1 none.
int book_window_slot(SInt16 view_type);
// The Book's window of a view type (0, 1, 2 to 4, 5, 6); null when none.
WindowPtr document_window(Book_Handle book, SInt16 view_type);
// The document's main view window: closing it closes the document.
bool is_main_view_window(Book_Handle book, WindowPtr window);
void show_view_window(Book_Handle book, SInt16 view_type);
WindowPtr document_first_window(Book_Handle book); // the first of its view windows; null none
// After a dialog left another document window in front (the summary page, a pad), the current
// drawing window comes back in front of the documents and is activated; the others keep their
// order behind it. Nothing happens when it is hidden or already in front.
void order_document_windows();
// The titles of a Book or Play (Mac Roman): its own, else a default numbered by its place in
// its parent's list; a Play's name is its title, else the default of another form.
std::string document_title(Book_Handle record);
std::string play_name(Book_Handle play);
Book_Handle first_play(Book_Handle book); // null when it has none

// Fills the window entries of the store's shell and story tables (those still empty for the story).
void install_window_services();
