// Small routines every modal dialog of the program shares: the standard keyboard filter, the
// default button's outline, flashing a button, dimming and redrawing text items, switching a text
// item between editable and static, appending and removing item lists at run time, and clusters
// of check boxes and radio buttons described by tables.
#pragma once

#include "toolbox/dialogs/dialogs.h"

// --- Filters ---
// Enter and command-Return answer item 1, Escape and command-period item 2 (a control item is
// flashed); anything else, plain Return included, is left to the dialog manager.
Boolean standard_dialog_filter(DialogPtr dialog, EventRecord *event, SInt16 *item);
// The standard filter, with the titles of disabled clusters dimmed as the dialog is updated.
Boolean cluster_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
void win_cluster_filter(DialogPtr dialog, EventRecord *event, SInt16 *item); // the same, answering nothing

// --- Items ---
// A user item's procedure: a 3-pixel rounded outline 4 pixels outside the item.
void draw_default_button_outline(DialogPtr dialog, SInt16 item);
void flash_button(DialogPtr dialog, SInt16 item); // control items only: 9 ticks pressed
void dim_static_text_item(DialogPtr dialog, SInt16 item);
void refresh_item_text(DialogPtr dialog, SInt16 item); // a static text drawn anew, undimmed
void make_item_static(DialogPtr dialog, SInt16 item);   // edit text becomes disabled static text
void make_item_editable(DialogPtr dialog, SInt16 item); // and back
SInt16 get_item_control_value(DialogPtr dialog, SInt16 item); // 0 for an item that is no control
void set_item_control_value(DialogPtr dialog, SInt16 item, SInt16 value);

// --- Item lists added at run time ---
// Appends the items of 'DITL' id: method 0 at their own places, -n at the top-left of item n;
// any other method appends nothing. With no active text field, the last text item appended
// becomes active with its text selected.
void append_ditl_items(DialogPtr dialog, SInt16 list_id, SInt16 method);
// Removes from the end as many items as 'DITL' id holds, keeping at least one.
void remove_ditl_items(DialogPtr dialog, SInt16 list_id);

// --- Clusters ---
// A cluster list: its kind, its controls' item numbers, 0, then its title's item number. A table
// is a null-terminated array of cluster lists; the current one serves the calls below.
enum : SInt16 { kCheckBoxCluster = 1, kRadioCluster = 2 };
using Cluster_List = const SInt16 *;
using Cluster_Table = const Cluster_List *;
void set_radio_cluster_table(Cluster_Table table); // null keeps the current one
void reset_radio_cluster_table();                  // the program's own table
// The first cluster listing the item: a check box toggles, a radio button is set and the others
// of its group cleared. False when no cluster lists it.
bool set_radio_cluster(DialogPtr dialog, SInt16 item);
// A radio group's first control that is set: its item, negated when its value is not 1; 0 none.
SInt16 radio_cluster_choice(DialogPtr dialog, Cluster_List cluster);
void select_radio_in_cluster(DialogPtr dialog, Cluster_List cluster, SInt16 item);
// read false clears the group; read true answers its choice.
SInt16 radio_cluster_value(DialogPtr dialog, Cluster_List cluster, bool read);
// Disabling keeps each control's value and shows it off and dimmed; enabling gives the values back.
void enable_radio_cluster(DialogPtr dialog, Cluster_List cluster, bool enable);
void disable_radio_cluster(DialogPtr dialog, Cluster_List cluster);
