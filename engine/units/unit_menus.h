// The menus the units dialogs show below their units pop-up: the units in use in the current
// model (menu 78), the user's own units (menu 67), and one menu per category of the unit library
// (the id of each 'Unit' resource, titled by its name, listing its units in definition order).
// Every item carries a unit's shown text.
#pragma once

#include "toolbox/types.h"

#include <vector>

enum : SInt16 { kUnitsInUseMenu = 78, kUserUnitsMenu = 67 };

// Removes menus 78 and 67 and the category menus when present, builds them anew from the
// registry and inserts them as hierarchical menus.
void build_unit_menus();
// Removes and frees every menu build_unit_menus inserted.
void remove_unit_menus();
// The ids of the library's categories, in resource order.
std::vector<SInt16> unit_category_menus();
