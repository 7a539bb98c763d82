// Small screen, keyboard and text utilities that start-up and the other shell modules share:
// starting the platform layer's managers, waiting, the modifier keys, window tests, the full-screen
// switch, placing windows at the alert position, and the texts of the string lists.
#pragma once

#include "store/model/services.h" // fill_placeholders
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <string>

// --- Starting ---
// The first call starts the managers: the resource file, windows and the menu bar, menus,
// the arrow cursor, an empty event queue, and `master_blocks` blocks of master pointers tried
// once; true when memory held. Later calls answer true at once.
bool init_toolbox(int master_blocks);

// --- Time and keys ---
// Waits until (ms + 16) / 17 ticks have passed since start_tick (now when 0 is given); answers the
// ticks that passed.
UInt32 wait_milliseconds(UInt32 ms, UInt32 start_tick = 0);
// The modifier keys held now: command, shift, option and control (never caps lock).
UInt16 current_modifier_keys();
bool shift_key_down();

// --- Windows ---
bool is_program_window(WindowPtr window);       // kind 2 or above 7
bool is_desk_accessory_window(WindowPtr window); // a negative kind
// Remembers the flag; set, the frame covers the whole screen.
void set_full_screen(bool on);
bool full_screen();
RgnHandle screen_region(); // a new region of the whole screen; null when none can be made
// A visible, selected window without a frame over the whole work area (presentations).
WindowPtr new_work_area_window();
PixMapHandle port_pixmap(GrafPtr port);
// Centres a window on its parent, or without one across the work area at the alert position.
void centre_window(WindowPtr window, WindowPtr parent);
// The rectangle of that size at the alert position: horizontally centred in the work area; when
// half the free height is less than the height, top = menu bar + (free - height) / 2, else
// top = menu bar + free / 3 - height / 2.
Rect alert_position_rect(SInt16 width, SInt16 height);
// The file's type ('????' when its information cannot be read).
OSType file_type_of(SInt16 volume, SInt32 directory, ConstStringPtr name);

// --- Stubs that procedure tables take ---
bool always_true();
SInt32 always_zero();

// --- Texts ---
// Item `item` of string list `list` (Mac Roman); empty when there is none.
std::string string_list_text(SInt16 list, SInt16 item);
// fill_placeholders, which fills a string list's text with values, is in store/model/services.h.
