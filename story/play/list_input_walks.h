// The walks over list input devices that the Act's links and object deletion need: a variable's
// row leaves its device when the variable's link goes, and a device being deleted unlinks every
// variable it lists and releases its pages.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

// Removes the first row bound to the variable (in the first page that has one); the page's other
// rows are linked to the device again so that their row keys stay right.
void remove_lid_row_for_entity(Drawing_Handle drawing, SInt16 object, Model_Index variable);
// Every valid variable the device lists leaves the current Act's links.
void unlink_lid_variables(SInt16 object);
// The device's pages, titles, selections and rows disposed; no pages left.
void dispose_lid_pages(SInt16 object);
// What deleting a list input device does first: its typing ended, its variables unlinked.
void drop_lid_links(SInt16 object);
