// The layer switch in the left strip of a drawing window and the view mode changes: the model
// window shows the model, process or equation layer of one Model, the page views one page of a
// list of Panels or Scenes. Every view change goes through set_view_mode, which ends the state
// of the view being left.
#pragma once

#include "toolbox/types.h"

enum : SInt16 { kSwitchUp = 0, kSwitchNext = 1, kSwitchDown = 2, kSwitchPrevious = 3 };

// --- Geometry and drawing ---
void layout_layer_switch(); // for the current view mode and top margin
Rect layer_switch_rect();
Rect layer_switch_part_rect(SInt16 part); // 0 upper (left in page views), 1 lower (right)
void draw_layer_switch(SInt16 direction, bool pressed);
void draw_layer_switch_frame();

// --- Clicks ---
// A press in the left strip (window coordinates): tracked on a part that acts; true when the
// switch took it.
bool layer_switch_click(Point where);
// The part under a point that would act (0 upper, 1 lower) and its rectangle; -1 none.
SInt16 layer_switch_part_at(Point where, Rect *part_rect);
// Moves the view in a direction: between the layers, or to the page before or after in a page
// view; answers whether the view changed.
bool layer_switch_action(SInt16 direction);

// --- The view mode ---
void set_view_mode(SInt16 mode);
// The drawing window brought up to date for the view it now shows: page grid, background colour,
// font, scroll bars, tool buttons, the pointer tool, the menus (the button commands withheld while
// the document lock forbids something, the pad items while the drawing holds a pad icon) and the
// text blocks laid out again.
void refresh_after_view_switch();
// Of a selection of several objects keeps those of one container level: containers and objects
// inside compressed containers leave it, and the deepest level shown wins over the others.
void reduce_selection_to_one_level();
