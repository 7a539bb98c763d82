// The windows of the open document: opening a document shows them, closing it takes them away.
// The window layer decides which windows a document has (its main model window at least); the
// document code only calls these two at the moments a document comes and goes.
#pragma once

#include "store/document/document_tree.h"
#include "toolbox/types.h"

// Shows the windows of a document just read and made the open one. Answers noErr, or an error
// after telling the user (the caller then closes the document, untouched on disk).
OSErr open_document_windows(Book_Handle book);
// Disposes of every window that belongs to the document (before its Book is freed).
void close_document_windows(Book_Handle book);
