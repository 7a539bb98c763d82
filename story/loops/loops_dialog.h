// The loops dialog of a loop pad: the user chooses the stocks every listed loop must pass
// (the first chosen is the start variable), picks one of the loops found through them, and sets
// the page's title, polarity letter and whether every variable or only the stocks show; the page
// icons move between the pad's pages, applying the one being left. OK applies and redraws.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kLoopsDialog = 152;
enum : SInt16 {
    kLoopsOK = 1, kLoopsCancel = 2, kLoopList = 4, kLoopListTitle = 5, kLoopsDefaultOutline = 6,
    kLoopsHidden = 7, kLoopPathList = 8, kLoopPathTitle = 10, kLoopStockList = 11, kLoopStockTitle = 13,
    kLoopsAdd = 15, kLoopChosenList = 16, kLoopChosenTitle = 17, kLoopsRemove = 18, kLoopsReplace = 19,
    kLoopsTitle = 20, kLoopsNextPage = 22, kLoopsNextNumber = 23, kLoopsPageNumber = 24,
    kLoopsPrevPage = 25, kLoopsPrevNumber = 26, kLoopsNoLetter = 29, kLoopsLetterR = 31,
    kLoopsLetterC = 32, kLoopsEveryVariable = 33,
};
// The list definitions of the four lists.
enum : SInt16 { kLoopListDefinition = 43, kLoopPathDefinition = 49, kLoopStockDefinition = 128, kLoopChosenDefinition = 44 };

// Opens the dialog on the pad's current page; the pad is drawn again at the end.
void loops_dialog(Handle pad);

// While the dialog is open (tests read it from their scripts): the rows of the loop list, the
// path list, the stock list and the chosen list.
SInt16 loops_dialog_rows(SInt16 list_item);
struct ListRec;
ListRec **loops_dialog_list(SInt16 list_item);
// The variable of a row: a stock, a chosen variable, a variable of the path, or the start of a
// listed loop; -1 outside the list.
SInt16 loops_dialog_row_entity(SInt16 list_item, SInt16 row);
