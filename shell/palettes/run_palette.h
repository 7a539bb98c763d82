// The run-control palette: the floating window (406) with the Run, Pause and Stop buttons and the
// time box, whose popup opens the run settings. It is the user's main way to run a model; its
// buttons follow the run state through set_palette_button, which the menu states and run control
// call, and it redraws only when a button's state changes.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kControlPaletteId = 406;
constexpr SInt16 kRunSettingsMenu = 1205; // the time box's popup

// Items of the palette (find_control_palette_item); 5 to 8 are indicator areas kept empty.
enum : SInt16 {
    kPaletteRunItem = 1,
    kPalettePauseItem = 2,
    kPaletteStopItem = 3,
    kPaletteTimeItem = 4,
};

// Items of the time box's popup
enum : SInt16 {
    kSettingsSectorItem = 1,
    kSettingsSensitivityItem = 2,
    kSettingsTimeItem = 3,
    kSettingsRangeItem = 4,
};

// The arrow of a popup box: a filled triangle pointing down, 12 pixels wide and 6 high, its tip
// 12 pixels in from the box's right edge and 5 up from its bottom. Every popup box draws it.
void draw_popup_arrow(const Rect &box);

// --- Making and showing ---
// Makes the palette hidden at its place (left 100, top 300, 135 x 45); once for the program's life.
void create_control_palette();
WindowPtr control_palette_window(); // null before create_control_palette
bool is_control_palette(WindowPtr window);
// Shows the palette at its saved place (a document window has just opened).
void show_control_palette();
// The palette's content in global coordinates; false while it is hidden (or not made).
bool control_palette_rect(Rect *global);

// --- Button states ---
// Button 1 Run, 2 Pause, 3 Stop, 4 the sector state (with the time box), 6 sensitivity, 8 the
// spare state; state 0 active, 1 dimmed. A change invalidates what the button shows; other
// numbers do nothing.
void set_palette_button(SInt16 button, UInt8 state);
UInt8 palette_button_state(SInt16 button); // 1 for a number without a state

// --- The palette's procedures (the floating-window layer calls them) ---
void draw_control_palette(Rect *area);
SInt16 find_control_palette_item(Point local); // 0 outside every item
void hilite_control_palette_item(Rect *area, SInt16 item, bool on);
// The rectangle of an item, local to the palette (empty before the first drawing).
Rect control_palette_item_rect(SInt16 item);

// --- Clicks ---
// A mouse-down in the palette, by FindWindow part: the close box and the drag bar as every
// palette's; a press on Run, Pause or Stop acts when released on the button; the time box, only
// while the model is stopped, pops up the run settings.
void click_control_palette(const EventRecord *event, SInt16 part);
