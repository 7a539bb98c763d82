// The array element chooser (dialogs 1015 and 1016): when the user picks an arrayed variable, one
// list per dimension asks which of its elements are meant. Its rows are the element labels of
// the dimension's set, after "*" (every element) and the set's name (the whole dimension) as the
// mode asks. It answers either the element variables chosen or the text of a subscripted name.
#pragma once

#include "store/model/reference.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

enum : SInt16 {
    kElementDialog1D = 1015,
    kElementDialog2D = 1016,
    kChooserFirstList = 5,
    kChooserSecondList = 10,
    kChooserFirstListDefinition = 132,
    kChooserSecondListDefinition = 130,
};

// Rows and selection of each list.
enum : SInt16 {
    kChooseOneElement = 0,    // the elements; one row
    kChooseSeveral = 1,       // "*", the elements; several rows
    kChooseStarOrWhole = 2,   // "*", the set's name, the elements; one row
    kChooseWholeOrOne = 3,    // the set's name, the elements; one row
};

// A filter answers true for an element variable that must not be chosen.
using Element_Refusal = bool (*)(SInt16 element);

// Appends to *indexes (16-bit entity indexes, *count of them) the element variables the user
// chose, or the arrayed variable itself for the set-name row; nothing after Cancel.
void choose_array_elements(SInt16 entity, Handle *indexes, SInt16 *count, SInt16 mode, Element_Refusal filter);
// The subscripted name of the chosen rows, "name[a]" or "name[a,b]"; empty after Cancel.
std::string choose_element_reference(SInt16 entity, SInt16 mode, bool initial_row);
// The dialog itself: the chosen rows of each list as values (an element index, -1 the set-name
// row, every element for "*"); true when cancelled.
bool array_element_dialog(Model_Index entity, std::vector<SInt32> *rows, std::vector<SInt32> *columns,
                          bool initial_row);

// List definitions of the two lists (draw and highlight).
void Sub_List_Def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16 offset, SInt16 length, ListHandle list);
void Sub_List_Def2(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16 offset, SInt16 length, ListHandle list);
// The open chooser's list (0 first, 1 second); null when none is open.
ListHandle element_chooser_list(SInt16 which);
