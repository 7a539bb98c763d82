// The stock definition dialog (dialog 2000): a stock, conveyor, queue, oven or container stock
// gets its kind among those its flows allow, its initial value typed or built from the allow list
// and the keypad (a container's from the sums of its complete flow networks), the options and
// number parameters of its kind, an array over one or two sets, documentation, units that reach
// its whole flow network, and a poster. A refused OK shows in place or selects the refused
// field and leaves the stock as it found it.
#pragma once

#include "dialogs/stock/stock_parameters.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <vector>

// Items of dialog 2000 and its page lists.
enum : SInt16 {
    kStockDialog = 2000,
    kStockDocumentationPage = 2010,
    kStockAllowPage = 2020,
    kConveyorPage = 2040,
    kOvenPage = 2050,
    kContainerPage = 2060,
    kQueueChoiceAlert = 575,
    kUpstreamParametersAlert = 1021,
    kStockOk = 1,
    kStockCancel = 2,
    kStockPageToggle = 3,
    kStockEquation = 4,
    kStockRadio = 5,    // 's'
    kConveyorRadio = 6, // 'l', and 'A' with the container box
    kQueueRadio = 7,
    kOvenRadio = 8,
    kStockEquationTitle = 9,
    kStockIcon = 10,
    kStockName = 11,
    kStockTitleIcon = 12,
    kStockPageAnchor = 13,
    kNonNegativeBox = 14,
    kOption15Box = 15,
    kOption16Box = 16,
    kStockLinkFrame = 17,
    kContainerBox = 18,
    kStockPoster = 19,
    kStockError = 21,
    kStockArrayed = 22,
    kStockDimensionsButton = 23,
    kStockDimensionPopup = 24,
    kStockFirstSetPopup = 25,
    kStockSecondSetPopup = 26,
    kStockSetsButton = 27,
    kStockUnits = 32,
    kStockElementAnchor = 33,
    kStockOneEquation = 34,
    kStockPageFirst = 44, // the documentation text, the allow list, or the first parameter item
    kStockAllowTitle = 45,
    kStockFirstKey = 46, // 20 keys, then the delete key
    kStockDeleteKey = 66,
    // The conveyor's page.
    kQueueLimited = 45,
    kQueueUnlimited = 46,
    kTransitField = 48,
    kConveyorOutflowButton = 49,
    kInflowLimitField = 51,
    kConveyorCapacityField = 54,
    kUpstreamInfoButton = 56,
    // The oven's page.
    kOvenCapacityField = 48,
    kFillTimeField = 50,
    kNoFillLimitBox = 51,
    kCookTimeField = 53,
    kOvenOutflowButton = 54,
};

// The dialog for a stock-like entity ('A', 'l', 'q', 's', 'z'): 1 when the definition was
// accepted (OK, the text kept as typed, or a poster location pick), 0 after Cancel.
SInt16 stock_dialog(SInt16 entity);
// The dialog while it is open (null otherwise).
DialogPtr open_stock_dialog();
// A text the variable's link sent while this dialog is in front showing the variable: the
// equation field takes it, so that OK keeps it. False when the dialog does not show it.
bool stock_dialog_takes_linked_text(SInt16 entity, const char *text);
// The entity the open dialog shows (-1 when none is open).
SInt16 stock_dialog_edited_entity();

// The entities of the open dialog's allow list, row by row (the stock page's variables, or the
// first entity of each network the container page offers).
std::vector<SInt16> stock_dialog_list_rows();
// The working values the open dialog would store.
const Stock_Values &stock_dialog_values();

// The ModalDialog filter of the stock dialog.
Boolean stock_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
// Hides the error display and brings back the buttons it stood for.
void close_error_pane(DialogPtr dialog);

// The list definition of the allow lists (the stock's variables, the container's networks).
void sd_allow_list_def(SInt16 message, Boolean select, Rect *cell, Cell c, SInt16 offset, SInt16 length,
                       ListHandle list);

// Whether one of the entity's inflows comes from a container stock 'A', or one of its outflows
// goes into one.
bool linked_to_aggregate_stock(SInt16 entity);

// Fills the dialog entry and the definition core's parameter store.
void install_stock_dialog();
