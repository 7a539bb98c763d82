// The table define dialog: one table page of a pad at a time, edited through the working table:
// its columns (the time column and one per variable, at most 500 a page) or, on a multi-run page,
// the one variable whose runs are the columns; the title and orientation; the document's
// reporting choices; the calendar and control options; the run option of converter columns.
// With Shift the multi-run box fills the pad with every variable of the model, page after page.
#pragma once

#include "toolbox/types.h"

// Items of dialog 135.
enum : SInt16 {
    kTableDefineDialog = 135,
    kTdOK = 1, kTdCancel = 2, kTdSelectList = 4, kTdAllowList = 5, kTdRemove = 6, kTdReplace = 7, kTdAdd = 8,
    kTdMultiRun = 9, kTdTimeDown = 10, kTdNextIcon = 11, kTdNextNumber = 12, kTdCurrentNumber = 13,
    kTdPreviousIcon = 14, kTdPreviousNumber = 15, kTdTitle = 16, kTdAllowTitle = 18, kTdSelectTitle = 19,
    kTdRunOption = 21, kTdFocus = 22, kTdNarrowed = 24, kTdInterval = 25, kTdEveryDt = 26, kTdStartOfInterval = 29,
    kTdEndOfInterval = 30, kTdOutline = 31, kTdLock = 32, kTdFlowsAsTheyAre = 33, kTdFlowsSummed = 34,
    kTdCalendar = 35, kTdHideControls = 36, kTdDialogOption = 37,
};
constexpr SInt16 kMaxTableColumns = 500;

// Runs the dialog on the pad's current page (none: a new page), then redraws the pad when OK
// wrote a page. The pads open it when a table pad is made and on a double click on a table page.
void edit_table_page(Handle pad);
// The dialog itself; true when OK closed it.
bool table_define_dialog(Handle pad);

// After every change in the dialog: Add, Remove, Replace and the run option button.
void update_table_dialog_controls();
// Whether a column of the open dialog's working table shows the entity (-1 never counts).
bool table_dialog_has_variable(SInt16 entity);

// The page's time runs the other way: the first row and column, and the label and column widths,
// change places; the scroll bars follow and the page is redrawn.
void transpose_table(Handle page);
