// Menu commands: the choice of a menu (from the menu bar, a command key, the run-control palette
// or a button) goes to the group of its menu. The Apple menu (401) is the only menu in the bar and
// holds About; the layer's own menu (206) holds Page Setup, Print and Quit, which are File items.
// The other menus are loaded but not shown: they keep the titles and enabled states of the
// commands that keys and buttons issue by item number.
#pragma once

#include "toolbox/menus/menus.h"

// Menu ids
enum : SInt16 {
    kAppleMenu = 401,
    kFileMenu = 402,
    kEditMenu = 403,
    kDiagramMenu = 404,
    kRunMenu = 406,
    kColourMenu = 407,
    kRestoreMenu = 203,
    kLayerMenu = 206, // the platform layer's print and quit menu
};

// Items named by the loop and the entry
enum : SInt16 {
    kAboutItem = 1,       // Apple menu
    kPageSetupItem = 12,  // File menu
    kPrintItem = 13,
    kQuitItem = 18,
    kCopyItem = 4,        // Edit menu
    kRevertItem = 10,     // File menu
};

// Carries out a menu choice ((menu << 16) | item, as MenuSelect answers); 0 does nothing.
void do_menu_command(long choice);
void do_menu_item(SInt16 menu, SInt16 item);
// The File group; item 18 (Quit) sets the quit flag.
void file_command(SInt16 item);

// Brings the menus' enabled states up to the front window, the run and the selection; `full`
// after a menu choice.
void adjust_menus(bool full);

// The menus loaded at start-up (null when missing); the Apple menu is in the bar, the others are
// kept hidden.
MenuHandle loaded_menu(SInt16 menu_id);
void keep_loaded_menu(SInt16 menu_id, MenuHandle menu);
void forget_loaded_menus(); // disposes of the hidden ones
