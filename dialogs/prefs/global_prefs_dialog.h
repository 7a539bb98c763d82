// The preferences dialog (File > Preferences, dialog 156): six pages of the program's defaults
// (the model diagram, value displays, stocks and flows, tables and graphs, text blocks and the
// run times) and a seventh of the open document's lock, chosen from a popup at the top. It edits
// a working copy; OK checks the page shown, applies what changed to the open document, keeps the
// record and writes the settings file; Cancel drops the copy.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

enum : SInt16 {
    kPrefsDialog = 156,
    kPrefsOK = 1, kPrefsCancel = 2, kPrefsOutline = 4, kPrefsPagePopup = 5, kPrefsPageTitle = 6,
    kPrefsPageAnchor = 7, // the pages' items are appended at its top-left, numbered from 8
    kPrefsPageMenu = 1206,
};

// Page numbers (the working copy's selected_prefs_item) and their item lists.
enum : SInt16 {
    kModelPage = 1, kObjectsPage = 2, kStocksFlowsPage = 3, kTablesGraphsPage = 4, kTextBlocksPage = 5,
    kTimeSpecsPage = 6, kLockPage = 7,
};
SInt16 prefs_page_ditl(SInt16 page); // 0 outside 1 to 7

// Items of the pages.
enum : SInt16 {
    // model
    kModelSizeLabel = 8, kModelSizeBox = 9, kModelFontBox = 10, kModelFontLabel = 11,
    kModelAnimStock = 13, kModelAnimFlow = 14, kModelAnimConv = 15, kModelPages = 16, kModelLinkMap = 17,
    kModelBit8 = 18, kModelBit9 = 19, kModelBit11 = 20, kModelBit13 = 21,
    // objects
    kObjectsBit10 = 8, kObjectsRetain = 9, kObjectsText = 10, kObjectsHideName = 11,
    // stocks and flows
    kFlowsNonNegative = 8, kFlowsUniflow = 9, kFlowsBiflow = 10,
    kFlowsDisplay0 = 13, kFlowsDisplay1 = 14, kFlowsDisplay2 = 15,
    // tables and graphs
    kTablesInterval = 16, kTablesEveryDt = 17, kTablesVertical = 19,
    // text blocks
    kBlocksFontBox = 8, kBlocksSizeBox = 9, kBlocksFontLabel = 10, kBlocksSizeLabel = 11,
    kBlocksThin = 12, kBlocksThick = 13, kBlocksThickThin = 14, kBlocksThinThin = 15, kBlocksNoBorder = 16,
    kBlocksFirstSample = 18, // 18 to 21 stand for 12 to 15
    kBlocksItalic = 22, kBlocksOutline = 23, kBlocksShadow = 24, kBlocksBold = 26, kBlocksSample = 27,
    kBlocksLeft = 29, kBlocksCentre = 30, kBlocksRight = 31,
    // time specs
    kPrefsStart = 9, kPrefsStop = 11, kPrefsDt = 19, kPrefsPause = 22,
    kPrefsEuler = 23, kPrefsRk2 = 24, kPrefsRk4 = 25, kPrefsUnitLabel = 30, kPrefsReciprocal = 31,
    kPrefsReciprocalLabel = 32,
};

// Runs the dialog to OK or Cancel.
void global_prefs_dialog();
// The dialog open now and the page it shows (tests look at them); null and 0 when none is.
DialogPtr global_prefs_dialog_open();
SInt16 global_prefs_page();
// What choosing a page from the popup does: the page shown is stored (and stays when its checks
// refuse), then the chosen page is shown. Answers whether the page changed.
bool choose_prefs_page(SInt16 page);

// Its filter and user items.
Boolean global_pref_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
void draw_global_prefs_popbox(DialogPtr dialog, SInt16 item);
void draw_global_prefs_title(DialogPtr dialog, SInt16 item);
void draw_anim_stock(DialogPtr dialog, SInt16 item);
void draw_anim_flow(DialogPtr dialog, SInt16 item);
void draw_anim_conv(DialogPtr dialog, SInt16 item);

// The record's defaults (the program's start-up) and the hooks of the preferences.
void init_global_prefs();
void install_global_prefs_dialog();
