// Slider groups: a master slider bound to a stock lists the variables that share it; each listed
// variable has a member slider whose value is its share in percent, and the model receives that
// share of the stock. The shares total 100: raising one member lowers the others. The master is
// drawn as one framed block with its members and two lines of totals.
#pragma once

#include "interface/devices/common/device_records.h"
#include "toolbox/quickdraw/port.h"

struct EventRecord;

constexpr SInt16 kSliderMemberSpacing = 47; // model units between the locations of members

// --- Layout ---
// Places (and creates) one member per listed variable below the master, gives them the master's
// settings and shares, and fits the master's frame around them.
void layout_group_members(SInt16 master_index);
void fit_master_frame(SInt16 master_index);
void copy_master_settings(Drawing_Handle member_drawing, SInt16 member, Drawing_Handle master_drawing, SInt16 master_index);
// The share of a variable among listed values totalling `total` (+0.5 then truncated).
double member_share(double value, double total);
// The master's frame in window pixels: its object frame grown around the members and the totals.
Rect group_frame(SInt16 master_index);

// --- Values ---
// The value the model takes from a member: its share of the master's stock.
double group_member_value(Drawing_Handle drawing, SInt16 member);
// Whether that value holds while the devices' change count stands: always, watching the
// master's stock (*watch, an entity of the current model; -1 for a master on no stock).
bool group_member_steady(Drawing_Handle drawing, SInt16 member, SInt16 *watch);
double group_base(Drawing_Handle drawing, SInt16 master_index); // at least 0.0001
double group_used_total(Drawing_Handle drawing, SInt16 master_index);
// After a member moved: the other shares are lowered until the shares total 100 at most.
void rebalance_group(Drawing_Handle drawing, SInt16 member);
// Restore of a master: the base from its stock and each member's share from its variable.
void restore_slider_group(SInt16 master_index);
// During a run: the base follows the stock and the totals are drawn again.
void draw_group_member_totals(Drawing_Handle drawing, SInt16 master_index);

// --- Drawing and clicks ---
void draw_slider_with_group(SInt16 object);
void draw_group_totals(SInt16 master_index, SInt16 heading);
// The totals lines alone, as the master's face shows them (during a run its stock moves them).
void draw_group_totals_of(SInt16 master_index);
// A click on a master: its restore button, else the member under the click. True when used.
bool group_click(SInt16 master_index, Point where, const EventRecord *event);
// Clears a pasted slider's list and group flag and centres it on its cached bounds.
void clear_device_links(Object_Handle object);
