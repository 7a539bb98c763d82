// Menu commands: a choice from the menu bar, a command key, the run-control palette or a button
// goes to the group of its menu by item number, and acts only while its item is enabled. The bar
// holds the Apple menu (About), File (documents, printing, preferences, Quit), Edit (the
// clipboard and selection, for the drawing, the pad or the equation view in front), Run (run,
// pause, stop, the run settings, the unit check) and Restore (values of the interface objects).
// Diagram (Find, the define dialog of the page in front, the switch between drawings and pads,
// the containers, a button's information, the equation view) stands between Edit and Run; the
// tool pop-ups are loaded but kept out of the bar. This module also keeps the loaded menus and
// the colour-index clamp.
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
    kLockMenu = 408,
    kRestoreMenu = 203,
    kToolPopupMenu = 201,
    kWindowPopupMenu = 202,
    kLayerMenu = 206, // the platform layer's print and quit menu: never shown here
};

// Items
enum : SInt16 {
    kAboutItem = 1, // Apple menu
    // File menu
    kNewItem = 1,
    kOpenItem = 2,
    kCloseItem = 3,
    kCloseWindowItem = 4,
    kSaveItem = 6,
    kSaveAsItem = 7,
    kExportTextItem = 8,
    kSavePictureItem = 9,
    kRevertItem = 10,
    kPageSetupItem = 12,
    kPrintItem = 13,
    kPreferencesItem = 16,
    kQuitItem = 18,
    // Edit menu
    kUndoItem = 1,
    kCutItem = 3,
    kCopyItem = 4,
    kPasteItem = 5,
    kClearItem = 6,
    kSelectAllItem = 7,
    kPublishItem = 9,
    // Diagram menu
    kFindItem = 1,
    // Run menu
    kRunItem = 1,
    kPauseItem = 2,
    kStopItem = 3,
    kSectorRunItem = 5,
    kSensitivityItem = 6,
    kTimeSpecsItem = 8,
    kRangeSpecsItem = 9,
    kCheckUnitsItem = 11,
    kVerifyItem = 13,
    // Restore menu
    kRestoreAllItem = 1,
};
// Diagram menu
constexpr SInt16 kFindAliasItem = 2;
constexpr SInt16 kFindInterfaceItem = 3;
constexpr SInt16 kMakePlainItem = 4;
constexpr SInt16 kPageSpecsItem = 5;      // a page's define dialog; "Select Pasted" in a drawing
constexpr SInt16 kShowPadsItem = 7;       // the switch between the drawing windows and the pads
constexpr SInt16 kAllContainersItem = 8;  // expand or compress all containers
constexpr SInt16 kContainerListItem = 9;
constexpr SInt16 kSwitchWindowsItem = 17;
constexpr SInt16 kObjectInfoItem = 19;
constexpr SInt16 kEquationViewItem = 20;  // the model window's equation listing, checked while shown

// Carries out a menu choice ((menu << 16) | item, as MenuSelect and MenuKey answer); 0 does
// nothing. The title highlight is taken away in every case.
void do_menu_command(long choice);
// A command by menu and item, as keys, the palette and buttons issue it: only while the item is
// enabled (Quit always; Copy also while the Edit menu is disabled as a whole).
void do_menu_item(SInt16 menu, SInt16 item, UInt16 modifiers = 0);

// The groups. Each acts on the item as the menu's item says; unknown items do nothing.
void do_file_command(SInt16 item, UInt16 modifiers = 0);
void do_edit_command(SInt16 item, UInt16 modifiers = 0);
void do_diagram_command(SInt16 item);
void do_restore_command(SInt16 item);
void do_run_command(SInt16 item, UInt16 modifiers = 0);
// The value-restoring half of Restore: every variable's saved value becomes its value again.
void restore_all_values();

// MenuSelect and MenuKey on the bar. The Diagram menu offers only the items that act for the
// window in front: while it is open, those without a command (2, 3, 4, 9, 11 to 13), item 5
// without a pad or the sensitivity summary in front and item 19 without one selected button show
// dimmed; the states the views keep are left as they were.
long bar_menu_select(Point where);
long bar_menu_key(SInt16 ch);
// Whether the bar offers the Diagram item now (its kept state and a command for the front window).
bool diagram_item_offered(SInt16 item);

// The one selected object of the current drawing when it is a button; -1 otherwise (Diagram
// item 19 shows its information).
SInt16 selected_button();

// Front window none, front view kind -1.
void forget_front_window();

// A colour index made valid for the screen's colour count and kept off the background (-1: none).
SInt16 clamp_colour_index(SInt16 colour, SInt16 fallback, SInt16 background);
SInt16 clamp_colour_index_for(SInt16 colour, SInt16 fallback, SInt16 background, SInt16 colour_count);

// The menus loaded at start-up (null when missing).
MenuHandle loaded_menu(SInt16 menu_id);
void keep_loaded_menu(SInt16 menu_id, MenuHandle menu);
void forget_loaded_menus(); // disposes of them
// The menus the bar shows, in order after the Apple menu.
constexpr SInt16 kBarMenus[] = {kFileMenu, kEditMenu, kDiagramMenu, kRunMenu, kRestoreMenu};
