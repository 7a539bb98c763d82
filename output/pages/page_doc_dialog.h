// The page documentation dialog: the free text of the current page of a graph or table pad, with
// the pad's name, page and title over it. Graph pages open it from their documentation icon,
// table pages from the sensitivity icon of a page that documents no sensitivity run.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// Items of dialog 166.
enum : SInt16 { kPageDocDialog = 166, kPdOK = 1, kPdCancel = 2, kPdOutline = 3, kPdText = 4, kPdTitle = 5 };
// The longest documentation a page keeps.
constexpr size_t kPageDocLimit = 5000;

// Runs the dialog for the pad's current page; nothing for a pad without such a page. OK stores
// the text (none when empty) and marks the document changed; a text over the limit is refused
// with a message and the dialog stays open with it.
void page_doc_dialog(Handle pad);
// The dialog's filter: Enter and Command-Return OK, Escape and Command-period Cancel, the
// clipboard keys in the text; Return types a line break.
Boolean page_doc_dlog_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
