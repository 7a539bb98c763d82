// The dialog manager: dialogs built from 'DLOG' and 'DITL' resources (or by hand), modal and
// modeless event handling, edit-text items through TextEdit, and alerts from 'ALRT' resources.
#pragma once

#include <string>
#include <vector>

#include "toolbox/controls/controls.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

struct Dialog_Items; // the layer's item list, owned by the dialog

struct DialogRecord {
    WindowRecord window;
    Handle items;       // the 'DITL' data the dialog was built from (a copy)
    TEHandle textH;     // the current edit field's TextEdit record, or null
    SInt16 editField;   // the current edit item's number less one, -1 when none
    SInt16 editOpen;
    SInt16 aDefItem;    // default item (outlined, answered by Return and Enter); 0 none
    SInt16 cancelItem;  // answered by Escape and Command-period; 0 none
    Dialog_Items *list;
};
using DialogPeek = DialogRecord *;
using DialogPtr = WindowPtr;
using DialogRef = DialogPtr;

// Item types
enum : SInt16 {
    userItem = 0,
    ctrlItem = 4,
    btnCtrl = 0,
    chkCtrl = 1,
    radCtrl = 2,
    resCtrl = 3,
    statText = 8,
    editText = 16,
    iconItem = 32,
    picItem = 64,
    itemDisable = 128,
};

using ModalFilterProcPtr = Boolean (*)(DialogPtr dialog, EventRecord *event, SInt16 *item);
using UserItemProcPtr = void (*)(DialogPtr dialog, SInt16 item);

DialogPtr NewDialog(void *storage, const Rect *bounds, ConstStringPtr title, Boolean visible, SInt16 procID,
                    WindowPtr behind, Boolean goAwayFlag, long refCon, Handle items); // items: 'DITL' data, kept
DialogPtr GetNewDialog(SInt16 id, void *storage, WindowPtr behind); // from 'DLOG'; null when missing
void CloseDialog(DialogPtr d);
void DisposeDialog(DialogPtr d);
inline void DisposDialog(DialogPtr d) { DisposeDialog(d); }
bool is_dialog(WindowPtr w);

// Takes events until an enabled item is hit (or the filter answers true) and answers its number.
// Return and Enter answer the default item and Escape the cancel item when the filter does not.
// Headless, with no input left, it answers 0 rather than waiting for ever.
void ModalDialog(ModalFilterProcPtr filter, SInt16 *item);
// Called when a modal dialog has nothing to take, so that the test driver's scripts can answer
// it; the hook answers true when it gave the dialog input. Null removes it.
using Modal_Idle_Hook = bool (*)(DialogPtr dialog);
void set_modal_idle_hook(Modal_Idle_Hook hook);
// Whether the idle hook still holds input to give (a test script with steps left), so that a
// headless dialog that finds nothing pending does not take it that no input will ever come.
// Null: it holds none.
using Modal_Pending_Hook = bool (*)();
void set_modal_pending_hook(Modal_Pending_Hook hook);
bool modal_input_still_to_come();
// The program's drawing of a window behind a modal dialog, given each update event of a window
// that is not a dialog while ModalDialog runs, so that what a closed alert or file dialog uncovers
// is drawn at once. Without it, or where it leaves a region undrawn, the update is held back until
// the dialog returns. Null removes it.
using Modal_Update_Hook = void (*)(WindowPtr window);
void set_modal_update_hook(Modal_Update_Hook hook);
// The program's handling of its own application events (app1Evt to app3Evt), which it posts for
// work that must wait for the next pass of a loop: while ModalDialog runs, each such event that
// the filter let pass is handed to the hook, so that the work is done while the dialog stays up
// (without a hook the event is dropped, as no dialog takes it). Null removes it.
using Modal_Application_Hook = void (*)(const EventRecord &event);
void set_modal_application_hook(Modal_Application_Hook hook);
// The hook's look for a dialog that takes its events from the program's own event pump rather
// than ModalDialog: called when nothing is pending; false without a hook or when it gave nothing.
bool run_modal_idle_hook(DialogPtr dialog);
Boolean IsDialogEvent(const EventRecord *event);
Boolean DialogSelect(const EventRecord *event, DialogPtr *dialog, SInt16 *item);
void DrawDialog(DialogPtr d);
void UpdateDialog(DialogPtr d, RgnHandle update);

// Items are numbered from 1. The handle of a control item is its ControlHandle, of a text item
// its text, of a user item its procedure, of icon and picture items their resource.
void GetDItem(DialogPtr d, SInt16 item, SInt16 *type, Handle *h, Rect *box);
void SetDItem(DialogPtr d, SInt16 item, SInt16 type, Handle h, const Rect *box);
// Changes an item's type keeping its text: an edit-text item that becomes static text (with or
// without the disabled bit) gives up its TextEdit record, and a static one that becomes edit
// text gets one. Other changes only set the type.
void set_dialog_item_type(DialogPtr d, SInt16 item, SInt16 type);
// The TextEdit record of an edit-text item (null for other items), whether or not it is the
// current field.
TEHandle dialog_item_edit_record(DialogPtr d, SInt16 item);
void GetIText(Handle item, Str255 text);
void SetIText(Handle item, ConstStringPtr text);
void SelIText(DialogPtr d, SInt16 item, SInt16 selStart, SInt16 selEnd);
// The text of a static or edit-text item as a string ("" for other items), and setting it anew.
std::string dialog_item_text(DialogPtr d, SInt16 item);
std::string dialog_item_shown_text(DialogPtr d, SInt16 item); // a static text as drawn: ^0..^3 filled in
void set_dialog_item_text(DialogPtr d, SInt16 item, const std::string &mac_roman); // cut at 255
void HideDItem(DialogPtr d, SInt16 item);
void ShowDItem(DialogPtr d, SInt16 item);
SInt16 FindDItem(DialogPtr d, Point pt); // the item number less one, -1 when none
SInt16 CountDITL(DialogPtr d);
// Appends the items of 'DITL' data (the handle stays the caller's). The method places them:
// overlayDITL at their own coordinates, appendDITLRight offset by the dialog's top-right corner,
// appendDITLBottom by its bottom-left corner, and -n by the top-left of item n (overlay when
// there is no item n). The dialog grows to hold the new items.
enum : SInt16 { overlayDITL = 0, appendDITLRight = 1, appendDITLBottom = 2 };
void AppendDITL(DialogPtr d, Handle ditl, SInt16 method);
void ShortenDITL(DialogPtr d, SInt16 count); // removes the last count items

// Item lists built in code: 'DITL' data one item at a time (the layer's own dialogs use it).
struct Item_List_Data {
    std::vector<UInt8> bytes; // the items, without the count word
    SInt16 count = 0;
};
void add_item_data(Item_List_Data *list, const Rect &box, SInt16 type, const std::string &data);
Handle item_list_handle(const Item_List_Data &list); // a new handle of the 'DITL' data; null when short of memory
void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3);
void DialogCut(DialogPtr d);
void DialogCopy(DialogPtr d);
void DialogPaste(DialogPtr d);
void DialogDelete(DialogPtr d);
void SetDialogDefaultItem(DialogPtr d, SInt16 item);
void SetDialogCancelItem(DialogPtr d, SInt16 item);

// Alerts: the icon (stop, note, caution, none for Alert) beside the item list.
enum : SInt16 { kStopIcon = 0, kNoteIcon = 1, kCautionIcon = 2 };
SInt16 Alert(SInt16 id, ModalFilterProcPtr filter);
SInt16 StopAlert(SInt16 id, ModalFilterProcPtr filter);
SInt16 NoteAlert(SInt16 id, ModalFilterProcPtr filter);
SInt16 CautionAlert(SInt16 id, ModalFilterProcPtr filter);
void draw_alert_icon(SInt16 which, const Rect *box); // the layer's own 32 x 32 drawing
