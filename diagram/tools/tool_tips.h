// The first look at a mouse-down in a diagram window (the strips, the layer switch and the tool
// buttons), the rectangle-button tracker shared by small buttons, the tooltip that names the
// button under a resting mouse and the hover popup that shows, and lets the user type, the value
// of the model variable under a resting mouse in the model layer.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

#include <string>

constexpr SInt16 kTooltipWindowId = 2109;
constexpr SInt16 kHoverWindowId = 2110;
constexpr UInt32 kRestTicks = 61; // ticks without movement before a tooltip or popup shows

// --- Clicks ---
// A mouse-down in the diagram window (point local to it): true when taken by the strips.
bool diagram_chrome_click(Point where, UInt16 modifiers);
// A mouse-down in an inactive diagram window while a pad in front takes the commands: the band
// of the top strip around the pointer, colour and delete buttons. A click on one of the three
// goes to diagram_chrome_click; 0 outside the band, 1 taken, 2 dropped (in the band, not taken).
SInt16 pad_chrome_band_click(Point where, UInt16 modifiers);
using Button_Hilite_Proc = void (*)(WindowPtr window, const Rect *rect, bool on);
// Follows a press on a rectangle button; true when released inside.
bool track_rect_button(WindowPtr window, const Rect *rect, Point start, Button_Hilite_Proc hilite);

// --- Tooltips ---
void create_tooltip_window();
WindowPtr tooltip_window();
std::string tool_tip_text(SInt16 tool); // string tool + 1 of the tooltip list
// The text for a point of the drawing window, and the tool it names (-1 for the switch).
bool tooltip_text_at(Point where, SInt16 *tool, std::string *text);
void show_tooltip(Point global, const std::string &text);
void hide_tooltip_window();
void tooltip_palette_draw(Rect *area);
void draw_hover_frame(const Rect &button, SInt16 tool);
void hover_button_frame(Point where, bool in_top_strip);
// One idle pass: tooltip, button hover frame and hover popup.
void tooltip_idle();

// --- The hover popup ---
void create_hover_window();
WindowPtr hover_window();
// The value as the popup shows it: typeable values by "%g", others by their magnitude.
std::string format_hover_value(double value, bool typeable);
// Reads a whole text as one number ('d' and 'D' as exponent letters); false when any of it is
// left over or nothing is there.
bool read_hover_number(const std::string &text, double *value);
void hover_idle(Point where);
void show_hover_popup(Point global, SInt16 entity);
SInt16 hover_entity(); // -1 none
const std::string &hover_text();
void hover_popup_draw(Rect *area);
SInt16 find_hover_item(Point local);
// The labels of the popup's small run graph: the bounds of the range the curve is drawn in, by
// the magnitude rule of shown values; false (both empty) without a run.
bool hover_range_texts(SInt16 entity, std::string *low, std::string *high);
bool hover_popup_key(const EventRecord *event);
bool hover_popup_click(WindowPtr window, const EventRecord *event);
// The popup's typing record follows the popup's activation; the popup is drawn again.
void update_hover_window(bool active);
void end_hover_popup();
// Forgets the idle state (tests, a closed document).
void reset_tool_tips();
