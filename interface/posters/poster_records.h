// A variable's poster: its thresholds and their tabs. A poster keeps two lists of thresholds,
// rising and falling, each sorted by value with at most one threshold at a value; a threshold is
// a List of tabs that all carry its value, whose current position says which tab shows next.
// This module finds, adds, moves, re-values and removes thresholds, keeps the one program-wide
// selected threshold following them, reads and changes tabs, and hands posters to entities.
// The records and their stream form are the store's (store/interface/interface_records.h).
#pragma once

#include "store/containers/list_cursor.h"
#include "store/interface/interface_records.h"
#include "toolbox/types.h"

#include <string>

// Directions of thresholds.
enum : SInt16 { kNoDirection = 0, kRising = 1, kFalling = 2, kBothDirections = 3 };
// Tab kinds.
enum : SInt16 { kTabText = 0, kTabMovie = 1, kTabSound = 2, kTabPicture = 3 };
// Tab flag bits.
enum : SInt16 { kTabStopsRun = 0x1, kTabBeeps = 0x2 };
// Tab timings: once a run, at every crossing, repeatedly while beyond; -1 a once tab that fired.
enum : SInt16 { kTimingFired = -1, kTimingOnce = 0, kTimingEvery = 1, kTimingRepeat = 2 };

// --- Posters ---
// A poster on the axis 0..100 with one rising threshold at 0 holding one empty text tab, which
// becomes the selected threshold; null (nothing left) when memory fails.
Handle new_poster();
// True for a poster as new_poster makes it (axis 0..100, one rising threshold at 0 whose first
// tab is an empty text tab at 0).
bool poster_is_untouched(Handle poster);
double poster_low(Handle poster);  // -infinity for null
double poster_high(Handle poster); // +infinity for null
void set_poster_low(Handle poster, double value);
void set_poster_high(Handle poster, double value);
SInt32 poster_threshold_count(Handle poster);
// The direction lists (null when a direction has no threshold).
LIST *poster_thresholds(Handle poster, SInt16 direction);
// The entity takes *poster (its old poster freed) and *poster is cleared; a null *poster only
// frees the old one. The entity's current tab and direction are cleared. Nothing for an invalid
// index.
void set_entity_poster(SInt16 entity, Handle *poster);
void remove_entity_poster(SInt16 entity);

// --- Thresholds (every search is by exact value) ---
// Direction 1 searches the rising list, any other the falling list.
List_Handle threshold_at(Handle poster, SInt16 direction, double value);
Handle threshold_tab_at(Handle poster, SInt16 direction, double value); // its current tab
Handle threshold_current_tab(List_Handle threshold); // null once past the last tab
double threshold_value(List_Handle threshold);        // of its first tab; 0 without tabs
SInt16 threshold_directions(Handle poster, double value); // 1 rising + 2 falling
// True when no tab of the threshold holds content, or there is no such threshold.
bool threshold_is_empty(Handle poster, SInt16 direction, double value);
// A new threshold with one empty text tab at its sorted place, selected; false when the list
// already has one at the value or memory fails (the direction list may have been created).
bool add_threshold(Handle poster, SInt16 direction, double value);
// Frees the threshold; a selection on it moves to the next threshold of its list, else the
// previous, else none. A list left empty is freed.
void delete_threshold(Handle poster, SInt16 direction, double value);
// Into the other list at its sorted place, unless that list has a threshold at the value; the
// selection follows it; a list left empty is freed.
void move_threshold(Handle poster, SInt16 from, double value, SInt16 to);
// Re-places the threshold at new_value and gives every tab that value; nothing when there is no
// threshold at old_value or the list has one at new_value.
void change_threshold_value(Handle poster, SInt16 direction, double old_value, double new_value);
void set_threshold_value(List_Handle threshold, double value);
// The nearest threshold value strictly above (below) value in either list, or in one list;
// +infinity (-infinity) when none.
double next_threshold_value(Handle poster, double value);
double next_threshold_value_in(Handle poster, SInt16 direction, double value);
double previous_threshold_value(Handle poster, double value);
double previous_threshold_value_in(Handle poster, SInt16 direction, double value);
// Direction 1 or 3 looks in the rising list, 2 in the falling list; found, that threshold is
// selected, else nothing is.
bool select_threshold(Handle poster, SInt16 direction, double value);
List_Handle selected_threshold(Handle poster);
double selected_threshold_value(Handle poster); // +infinity when none
SInt16 selected_threshold_direction(Handle poster);

// --- Tabs ---
// An empty tab of the kind at the value: no sound, no place, timing 1 (every crossing), interval
// 1; null when memory fails. (dispose_poster_tab and duplicate_poster_tab: record_disposal.h.)
Handle new_poster_tab(SInt16 kind, double value);
double tab_value(Handle tab); // 0 for null
void set_tab_value(Handle tab, double value);
SInt16 tab_kind(Handle tab); // 0 for null
// Releases the old content (a text, a movie, a picture) and clears the media part; the value
// stays.
void set_tab_kind(Handle tab, SInt16 kind);
SInt16 tab_timing(Handle tab); // 0 for null
void set_tab_timing(Handle tab, SInt16 timing);
double tab_interval(Handle tab); // 1 for null
void set_tab_interval(Handle tab, double interval); // rounded to a whole number
std::string tab_text(Handle tab); // empty for other kinds
void set_tab_text(Handle tab, const std::string &text); // text and sound tabs only
Handle poster_movie_tab(Handle tab); // the tab itself when it is a movie tab
Handle tab_picture(Handle tab); // the tab itself when it is a picture tab
Handle tab_movie_media(Handle tab);
Handle tab_picture_media(Handle tab);
Handle tab_sound(Handle tab); // its Sound_Tab
// Frees the old sound; a tab that had none loses its beep flag.
void set_tab_sound(Handle tab, Handle sound);
Handle tab_sound_media(Handle tab);
std::string tab_sound_name(Handle tab); // the sound's file name; empty when none
std::string tab_file_name(Handle tab);  // the tab's own media file name
Handle tab_location(Handle tab);
void set_tab_location(Handle tab, Handle place); // the old place disposed
bool tab_stops_run(Handle tab);
void set_tab_stops_run(Handle tab, bool on);
bool tab_beeps(Handle tab);
// True when the tab holds something: a text, a loaded movie, a named sound, a picture.
bool tab_has_content(Handle tab);
// True when the tab has something the window shows: a text, a loaded movie, a picture.
bool tab_has_display_content(Handle tab);

// The record of a tab (no check beyond null and size).
Poster_Tab *poster_tab(Handle tab);
