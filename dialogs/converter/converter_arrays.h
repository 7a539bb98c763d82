// The array items of the converter dialog: the array box, the dimension count and the set of
// each dimension, the dimension dialog's button, the one-equation box and, with one equation per
// element, the arrows that step through the elements, committing each one. Closing an arrayed
// converter hands its constants and its equation to every element, or keeps the elements' own.
// The subset pop-up and the dimension count pop-up serve the stock dialog too.
#pragma once

#include "dialogs/kit/dialog_entries.h"
#include "store/model/subscripts.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

enum : SInt16 {
    kConvArrayed = 17,
    kConvDimensionsNoSets = 18,
    kConvDimensionPopup = 19,
    kConvFirstSetPopup = 20,
    kConvSecondSetPopup = 21,
    kConvSetsButton = 22,
    kConvOneEquation = 54,
    kConvRowCaption = 55,
    kConvColumnCaption = 56,
    kConvNextRow = 57,
    kConvPreviousRow = 58,
    kConvNextColumn = 59,
    kConvPreviousColumn = 60,
    kConvRowNumber = 61,
    kConvColumnNumber = 62,
    kConvNextElement = 63,
    kArrayElementItems = 703,
    kDimensionCountMenu = 130,
    kFirstSetMenu = 3030,
    kSecondSetMenu = 1200,
    kMovedToUndefinedElement = 116, // of list 2000
};

// Fills the converter dialog's array entries.
void install_converter_arrays();

// The subset pop-up of `item`: the sets of the list, the one of `dimension` checked; a choice
// puts that set into the dimension. The filter key is the dialog's entity kind letter.
void subset_popup_menu(DialogPtr dialog, SInt16 item, SInt16 menu_id, Sset_List_Handle sets, Subscript_List list,
                       SInt16 dimension, UInt8 filter_key);
// Appends one item per set; answers the 0-based position of the last item appended.
SInt16 fill_subset_menu(DialogPtr dialog, MenuHandle menu, Sset_List_Handle sets, Subscript_List list,
                        SInt16 dimension, UInt8 filter_key);
// The dimension count pop-up: fewer dimensions keep the first ones, more add one on the first set.
// A count for which no array fits the variable (`one_fits`, `two_fit`) is dimmed in the menu.
void dimension_count_popup(DialogPtr dialog, SInt16 item, SInt16 menu_id, Sset_List_Handle sets,
                           Subscript_List *list, bool one_fits = true, bool two_fit = true);
// The same result without the pop-up: the list with `count` dimensions.
void set_dimension_count(Sset_List_Handle sets, Subscript_List *list, SInt16 count);
void dimension_popup_stub(DialogPtr dialog, SInt16 item, SInt16 menu_id, Sset_List_Handle sets, Subscript_List *list);

// Closing with one equation: every element gets its own constant of the converter's list
// "[a, b, ...]", or its copy of the equation with the set names replaced by its labels, compiled;
// then the converter's kind and a copy of its poster (none when it has none). The flow and stock
// dialogs close their one-equation arrays through it too.
void hand_equation_to_elements(SInt16 converter);

// The open dialog's working subscript list (the element shown); null when none is open.
Subscript_List converter_array_tuple();
