// The units dialogs: choosing a variable's units from the units pop-up and checking them against
// its equation (dialog 4110), and the unit editor (dialog 4100), where units are shown, defined
// and deleted; the user's own units are kept in the settings file.
#pragma once

#include "engine/units/units.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <string>

enum : SInt16 {
    kChooseUnitsDialog = 4110,
    kUnitsName = 6,
    kUnitsPopupTitle = 7,
    kUnitsPopup = 8,
    kUnitsCheck = 9,
    kUnitsEquation = 11,
    kUnitsCompared = 13,
    kUnitsVerdict = 15,
    kUnitsPopupMenu = 12220,

    kUnitEditorDialog = 4100,
    kEditorListFrame = 4,
    kEditorList = 6,
    kEditorShow = 7,
    kEditorDelete = 8,
    kEditorMinus = 9,
    kEditorSlash = 10,
    kEditorPower = 11,
    kEditorBlank = 12,
    kEditorBackspace = 13,
    kEditorName = 15,
    kEditorDefinition = 17,
    kEditorFurtherName = 19,
    kEditorDefine = 20,
    kEditorClear = 21,
    kEditorListDefinition = 44,
};

// Texts of list 2468 (item 1, no units, is kUnitStringList's).
enum : SInt16 {
    kUnitsAgree = 2,
    kUnitsUndefined = 3,
    kUnitsDerived = 4,
    kUnitsNoneDerived = 5,
    kUnitsDiffer = 6,
    kUnitsInnerMismatch = 7,
    kUnitsNotChecked = 9,
    kUnitsFlowStocks = 10,
    kUnitNameTaken = 11,
    kUnitDefinitionTaken = 12,
    kUnitDefineAsked = 13,
    kUnitInUse = 14,
};

// The dialog for the entity, judging `equation` (the calling dialog's text; null: the entity's
// own). With `units`, the user chooses them (*units replaced on OK); without, the report is shown
// at once and there is nothing to choose. False after Cancel.
bool choose_units_dialog(SInt16 entity, const char *equation, Unit_Handle *units);
Boolean units_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
void draw_units_popup(DialogPtr dialog, SInt16 item);
void show_units_report(DialogPtr dialog, SInt16 entity, Unit_Handle units);
// The verdict of the report (item 15) for the entity under candidate units.
std::string units_verdict(SInt16 entity, Unit_Handle units);
// A choice of the units pop-up: (menu << 16) | item. Item 1 of menu 12220 chooses no units, its
// last item opens the unit editor, an item of a submenu the unit it names; true when *units changed.
bool apply_units_choice(long choice, Unit_Handle *units);

// The unit editor; with `units`, the unit chosen or defined is returned there. False after Cancel.
bool unit_editor_dialog(Unit_Handle *units);
// Its steps, on the open editor.
void insert_unit_char(DialogPtr dialog, UInt8 c);
Unit_Handle define_unit_from_fields(DialogPtr dialog);
void clear_unit_fields(DialogPtr dialog);
void build_unit_list(DialogPtr dialog);
void redraw_unit_list(DialogPtr dialog);
// Deletes the unit when no variable uses it, with the units defined as equal to it; tells the
// user when a unit of their own is in use. True when it went.
bool delete_library_unit(Unit_Handle unit);
void Allow_List_Def_units(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16 offset, SInt16 length,
                          ListHandle list);
// The open editor's list; null when none is open.
ListHandle unit_editor_list();

// Puts choose_units_dialog into the definition dialogs' entries.
void install_units_dialogs();
