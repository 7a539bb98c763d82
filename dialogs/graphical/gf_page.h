// The graphical-function page (dialog 720): the modal page on which a variable's graph is edited,
// reached from the converter and flow definition dialogs through their Page_Switch record. Mode 0
// edits the variable's own table, mode 1 the table of the graphical input that drives it; the page
// works on a copy and writes it back on OK or on the way to the equation page, so that Cancel
// leaves the table as the page found it. Arrayed variables are edited one element at a time or
// with one graph for all.
#pragma once

#include "toolbox/types.h"

#include <string>

// The page; 1, or 0 after Cancel. Sets the Page_Switch record on leaving.
SInt16 graphical_function_dialog(SInt16 entity, SInt16 mode);
// The open page (null when closed), and whether it is in front showing the entity.
void *open_gf_page();
bool gf_page_shows(SInt16 entity);
// Gives back the tables the page's Remove button took away (points and output range), as a
// definition dialog's Cancel does: the shown table to the variable, and an arrayed variable's
// other tables to their own elements; false when no table is kept or memory fails. The kept
// tables are then forgotten.
bool store_gf_table_in_entity(SInt16 entity);

// What the page asks of the input devices and of the Act, filled by their owners at start-up;
// until then an entry stays empty and the page sees no device and no link.
struct Gf_Page_Seams {
    // The Gf_Type record of the graphical input that drives the variable; null when none.
    Handle (*gf_input_info_in)(SInt16 entity);
    // The kind letter of the interface object the current Act links to the variable; 0 none.
    UInt8 (*linked_object_kind)(SInt16 entity);
    // Removes the variable's entry from the current Act's controller map.
    void (*remove_entity_object_link)(SInt16 entity);
};
Gf_Page_Seams &gf_page_seams();
void reset_gf_page_seams();

// Fills the converter dialog's graph-page entry, the Edit-menu handler's target and the link
// layer's graphical-function entries.
void start_gf_page();
