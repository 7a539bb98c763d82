// The enabled states and changing titles of the command menus: the adjustment that every pass of
// the event loop makes for the front window, the run and the selection; the Edit and Diagram
// items after a change of selection, window or run state; the states right after a document
// opened and after it closed; the states of a run starting, pausing, resuming and stopping; and
// the menus put back after the movie dialog. Commands act only while their item is enabled, so
// these states are what keys, buttons and the palette may do.
#pragma once

#include "toolbox/types.h"

// The pass's adjustment; `force` after a menu choice (titles that follow the option key are
// set again). Nothing happens while the program is behind another.
void adjust_menus(bool force);
// Edit and Diagram items for the front window; `full` sets them for what is selected, otherwise
// they are only disabled.
void adjust_edit_menus(bool full);
// A document has just opened.
void menus_for_open_document();
// The view mode changed under the document lock, or the document's windows opened: the menus a
// locked document withholds go, or those the lock took come back, as the lock now stands.
void menus_follow_lock();
// No document is open (at start and after closing).
void menus_for_no_document();
// The movie dialog closed: the menus it disabled come back.
void restore_menus_after_movie_dialog();
// Remembers the Diagram menu's enabled items while the movie dialog is up.
void save_menus_for_movie_dialog();

// Edit's Paste for the front window and the scrap: unchanged while running; otherwise on when
// what the scrap holds can go where the user is (a dialog's visible text field, the diagram in
// the model layer, a picture into the one selected frame, text into a text block being edited)
// or when a deletion can be brought back.
void adjust_paste_menu();

// A run starting, pausing, resuming and stopping (the stages of engine/run/run_control.h).
void run_state_menus(SInt16 stage);
// The menus and palette while running, and while paused.
void set_running_menus();
void set_paused_menus();
// Run item 1 takes item `item` of list 901 (1 + 2 x sector run + sensitivity, 5 resume).
void retitle_run_item(SInt16 item);
// The Run menu given (null: the menu bar's) ready for a run: item 1 titled for the runs the
// document makes (plain, with sensitivity runs, a sector run or both) and items 1 and 6 enabled.
void refresh_run_menu(Handle run_menu);
void enable_menu_item(SInt16 menu, SInt16 item, bool enabled);
void set_menu_item_title(SInt16 menu, SInt16 item, SInt16 list, SInt16 list_item);

// Fills the store's shell entries that these answer (menu items, Run item 1's title, the
// run-state menus, the Edit adjustment, the menu bar).
void install_menu_state_services();
