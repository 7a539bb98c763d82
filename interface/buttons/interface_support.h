// What the interface layer shares: the Restore menu enabled by what can be restored, the buttons
// that let go of a deleted sector, the background fill of interface objects, and the picture and
// movie frames ('H' and 'M') drawn on the diagram, with their tool.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// Items of the Restore menu
enum : SInt16 {
    kRestoreGraphicalInputs = 3, kRestoreGraphsAndTables = 4, kRestoreKnobs = 5, kRestoreValueDisplays = 6,
    kRestoreSliders = 7, kRestoreListInputs = 8, kRestoreSwitches = 9, kRestoreFlashes = 10,
};

// Each item enabled exactly when something of its kind can be restored; nothing changes while a
// model runs, and Restore All is always enabled.
void adjust_restore_menu();
// The buttons of both layers that add or remove the sector forget it.
void unlink_sector_buttons(Drawing_Handle drawing, SInt16 sector);
// Fills a rectangle (window pixels) with the object's colour, or erases it while a picture of
// the diagram is recorded.
void fill_object_background(SInt16 object, const Rect &r);
// A picture frame 'H' (a double bevel box, the black screen when it has one) or a movie frame
// 'M', then its movie at the value of its variable or else its picture.
void draw_media_frame(SInt16 object);

// The movie frame tool (28): a new 'M' frame at the click, at least 15 units from the left edge,
// selected; a held click drags it at once.
bool create_movie_frame_at_click(SInt16 tool, Point where, const EventRecord *event, bool placement);
void install_interface_support();
