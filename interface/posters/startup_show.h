// The start-up show: a document (its Book) may open with a sequence of full-screen pages, each a
// picture or a movie shown for a number of seconds, with a sound. The user is asked first
// (dialog 1102: item 1 plays, item 3 skips); the show then covers the work area with the menus
// off and the cursor hidden, pumps events while it waits, and ends with a closing effect to
// black. Also the check that a locked presentation makes before the user leaves a page: every
// graph and table pad of the page must be back on it.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kStartupDialog = 1102; // 1 play, 3 skip
constexpr SInt16 kStartupPlayItem = 1, kStartupSkipItem = 3;
constexpr SInt16 kPresentationStrings = 23457; // 5: a pad is shown in a window of its own

// Plays the show of a Startup record; nothing for null or a show without pages.
void play_startup_show(Handle startup);
// The show of a Book that has just been opened, unless the Book skips it while the document
// lock withholds permission 1.
void play_document_startup(Handle book);
bool startup_show_running();

// True when no pad object of the current sequence page shows its pad in a window of its own.
bool act_pads_embedded();
// True when leaving the page is allowed: always unless the lock withholds permission 1; else
// the first detached pad is told (alert 741) and false answered.
bool check_detached_pads();
