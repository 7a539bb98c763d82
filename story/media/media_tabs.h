// Media tabs: the one record (Media_Tab) in which a sound, a movie entry or a picture names its
// file and holds what was opened of it. The operations every owner uses on a tab (clear, close,
// duplicate after a byte copy, choose a file, emptiness tests), and the lookup that finds a tab's
// file when a document is read: at its stored path, else in the Sounds, Graphics or Movies folder
// beside the document (names compared without case); a file still missing asks the user (dialog
// 918), whose answer may hold for the rest of the open.
#pragma once

#include "store/interface/media_records.h"
#include "story/media/media_strings.h"
#include "toolbox/quickdraw.h"
#include "toolbox/types.h"

#include <string>

// --- Emptiness ---
bool media_tab_is_empty(Handle tab);        // null, or no name (what it holds is not looked at)
bool tab_has_picture(Handle tab);   // a loaded picture, or a name
bool picture_tab_is_empty(Handle tab);

// --- Operations (each ignores a null tab) ---
void clear_media_tab(Media_Tab *tab);
void close_sound_tab(Media_Tab *tab);   // sounds hold nothing open: the alias goes
void close_picture_tab(Media_Tab *tab); // the picture record and the alias go
void dispose_picture_tab(Handle tab);
// After a byte copy of a tab: its own copies of the alias and (pictures) of the picture record.
void duplicate_sound_tab_handles(Media_Tab *tab);
void duplicate_media_tab_handles(Media_Tab *tab);
bool choose_picture_tab_file(Media_Tab *tab);
// A new tab filled from the chosen file; false (and null) on a cancel.
bool new_picture_tab_from_file(Handle *tab);
Rect tab_picture_frame(Handle tab); // the picture's frame; empty for a null tab

// --- Lookup ---
enum : SInt16 { kKeepMissingOnce = 1, kKeepMissingAll = 2, kDropMissingOnce = 4, kDropMissingAll = 5 };
// Opens the file the tab names (kind kMediaSound, kMediaMovie or kMediaPicture): at its path, else
// by its own name in the kind's folder beside the document being read, the tab then naming the
// file found. When it is still missing and report is set, the user is told and asked (or the
// answer remembered for this open applies); answers 4 and 5 clear the tab's name. True when the
// tab still names a file.
bool resolve_media_tab(Media_Tab *tab, SInt32 kind, bool report);
// Whether the file the tab names is found at its path or in the kind's folder beside the document
// being read (the tab then names the file found); nothing is told or asked. When it is not, why
// (if given) says what is wrong with the file.
bool find_media_file(Media_Tab *tab, SInt32 kind, Media_Problem *why = nullptr);
// What to do about a missing file of this open: the answer remembered (keep every one, drop every
// one), else the user's answer to the message in dialog 918, remembered in its turn.
SInt16 missing_media_answer(const std::string &message);
// Dialog 918 with the message: answers 1, 2, 4 or 5 (1 when no answer can be had).
SInt16 ask_missing_media(const std::string &message);

// Fills the store's media lookup entry.
void install_media_tabs();
