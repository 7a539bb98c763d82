// The preferences dialog's lock page: the open document's lock (the current Play's lock bit) and
// the Book's settings that the lock reads: what users may still do while it holds, the start-up
// show, windows for missing views, the printing order, the full screen and the window size. The
// page edits a copy taken from the document when the dialog opens; OK writes what changed back
// and marks the document changed. No password is kept: the document holds none.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

// Items of the page (appended after item 7 of the dialog).
enum : SInt16 {
    kLockLocked = 8,
    kLockLookOnly = 10, kLockLeavePages = 11, kLockEverything = 12, // the permission mask 0, 1, all
    kLockSkipStartup = 13, kLockNoTakeover = 14, kLockRowsFirst = 15, kLockLastPageFirst = 16,
    kLockFillScreen = 17,
    kLockFirstSize = 19, // 19 to 28: window sizes 1 to 10
};

struct Lock_Settings {
    bool document = false; // a document is open: the page edits its settings
    bool locked = false;
    UInt32 mask = 0;
    UInt32 book_flags = 0; // the whole flag word; the page changes only its own bits
    SInt16 size_code = 2;
};

// The open document's settings (document false without one).
Lock_Settings document_lock_settings();
void show_lock_page(DialogPtr dialog, const Lock_Settings &settings);
// A click on one of the page's items.
void click_lock_page(DialogPtr dialog, SInt16 item);
void store_lock_page(DialogPtr dialog, Lock_Settings *settings);
// Writes the settings that differ from the document's into it and marks it changed.
void apply_lock_settings(const Lock_Settings &settings);
