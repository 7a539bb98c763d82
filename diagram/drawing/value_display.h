// Value displays (kind 'R'): a bevelled box that shows the current value of one variable as a
// number, with the variable's name beside it (or, in the compact style, the value field alone).
// The record is an input device's Slider_Type whose words here mean the precision code, whether
// the value shows while stopped and the number style. The module owns the record's defaults, the
// rectangles, the drawing, the number text and the refresh after a run step.
#pragma once

#include "toolbox/events/events.h"
#include "store/model/drawing_model.h"
#include "toolbox/types.h"

#include <string>

struct Slider_Type;

// --- The record ---
Handle new_value_display_record(SInt16 object); // null when memory fails
// The record of an 'R' object (null for other kinds, or one without a record).
Slider_Type *value_display_record(SInt16 object);
// The record to read: the object's, or the defaults for one that has none.
Slider_Type value_display_settings(SInt16 object);
bool value_display_bound(SInt16 object); // bound to a variable that exists

// --- The text ---
// The number the display shows: empty for a value that is not finite, "?" when unbound.
std::string value_display_text(SInt16 object);
// The text of a value by precision code and number style, as the display writes it.
std::string value_text(double value, SInt16 precision, SInt16 style);
// The automatic format of a value for a number style.
std::string format_value_text(double value, SInt16 style);

// --- Rectangles (window pixels) ---
Rect value_display_rect(SInt16 object);
Rect value_display_value_rect(SInt16 object);
Rect value_display_goto_rect(SInt16 object);
Rect value_display_name_rect(SInt16 object);
Rect value_display_bounds(SInt16 object); // the whole box, or the value field when compact

// --- Drawing ---
void draw_value_display(SInt16 object);
void draw_value_display_value(SInt16 object);
void draw_value_display_name(SInt16 object);
// After a run step: the whole display at the start time or when stopped, else the value field.
void update_value_display(SInt16 object);
void refresh_all_value_displays(); // update_value_display of every display of the drawing

// --- The Restore pass ---
// Clears the reported value of every bound display of the drawing and invalidates the value
// fields (nothing while a run goes); in probe mode only answers whether there is one. Outside
// probe mode the Play remembers that the values were restored.
bool refresh_value_displays(Drawing_Handle drawing, bool probe = false);
// Whether either layer of the current Model holds a bound display.
bool has_linked_value_displays();

// --- Tool and click ---
SInt16 create_value_display_at(Point window_point); // the new object, -1 none
// A click on the go-to-variable square of a bound display: true when it took the click.
bool value_display_click(SInt16 object, Point window_point);
constexpr SInt16 kValueDisplayTool = 24;
// The tool's handler in the editing seams, and (while no interface layer refreshes the Act's
// panels after a step) the refresh of the displays in the diagram window.
void install_value_display_tool();
