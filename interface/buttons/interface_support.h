// What the interface layer shares: the Restore menu enabled by what can be restored, the buttons
// that let go of a deleted sector, the dependents record of a diagram object, the background fill
// of interface objects, the picture and movie frames ('H' and 'M') drawn on the diagram with their
// tool and clicks, scrolling a drawing to an object, and the menu items a closed or locked
// document withholds, and the return to the model layer before work on the Model.
#pragma once

#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/stream/dependents.h"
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
// The object's dependents record, made on first use and kept in the object; null for no object.
// Buttons that must learn when the object goes are listed in it under "butn".
Dependents_Handle object_dependents(Object_Handle object);
// Fills a rectangle (window pixels) with the object's colour, or erases it while a picture of
// the diagram is recorded.
void fill_object_background(SInt16 object, const Rect &r);
// A picture frame 'H' (a double bevel box, the black screen when it has one) or a movie frame
// 'M', then its movie at the value of its variable or else its picture.
void draw_media_frame(SInt16 object);

// The movie frame tool (28): a new 'M' frame at the click, at least 15 units from the left edge,
// selected; a held click drags it at once.
bool create_movie_frame_at_click(SInt16 tool, Point where, const EventRecord *event, bool placement);
// A press on a picture or movie frame: on a handle of a selected frame it resizes the frame
// (unless the frame keeps its size) and answers true; on the border of an unselected frame it
// selects it and answers false, so that a drag can follow.
bool media_frame_click(SInt16 object, Point where);
// Whether a frame keeps its size: its handles do not resize it.
bool media_frame_fixed_size(const diagram_struct *o);

// The scroll origin that shows the object's frame at the top left of the drawing's window, kept
// inside the drawing's extent less 25 (a window of view type 4 does not scroll sideways).
Point object_scroll_origin(Drawing_Handle drawing, SInt16 object);
// The current drawing scrolled so: its front window's scroll bars follow and it is drawn anew.
void scroll_to_object(SInt16 object);

// A variable's definition changed to a constant: the devices that drive it take its value again,
// first a group master slider on a Panel of the Play's first Act, else the device that Act links
// to the variable: a slider or knob, or a list input device's row of the variable on each page.
void restore_devices_of_entity(SInt16 entity);

// From a page view the window that shows the Model comes to the front with its model layer, and
// from the equation view the model layer comes back; the layers themselves are left alone. The
// selection then keeps one container level.
void return_to_model_layer();

// A closed document, or one whose lock withholds them: the Edit menu, the Diagram items that
// change the drawing and Preferences are disabled, and the lock menu leaves the bar.
void disable_document_menu_items();
void install_interface_support();
