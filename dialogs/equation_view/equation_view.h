// The equation view of a model's drawing window: the listing of the current Model drawn line by
// line with each variable's kind icon and graph thumbnail, scrolled vertically in 2-pixel steps,
// hit by the pointer, colour and delete tools, selected together with the diagram objects of its
// variables, copied as text and printed. The listing itself (lines, tops, heights) is
// dialogs/listing/equation_listing.h.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

#include <string>

struct Equation_Line;
struct Scroll_State;

constexpr SInt16 kEquationPaletteStrip = 25; // pixels of the tool strip left of the listing

// --- Listing coordinates ---
// A rectangle of the listing (x from the window's left, y from the first line's top) in window
// pixels: on screen past the strip and the top margin, less the scroll; while printing less the
// scroll alone. False, with (-32767, -32767, -32767, -32767), when a vertical edge leaves the
// 16-bit range. The rows form keeps the given left and right.
bool listing_rect_to_window(Rect *out, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
bool listing_rows_to_window(Rect *out, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
// The line under a window point, -1 for none (the strip at the left never hits).
SInt32 equation_line_at_point(Point where);

// --- Drawing ---
// The visible lines into the current port (the drawing window or the printing port), then page
// numbers and page breaks. Lines selected while a tool other than the pointer is current lose
// their selection, with their variables' diagram objects.
void draw_equation_view();
void draw_line_text(const std::string &text, const Equation_Line &line, bool bold);
void draw_line_icon(const Equation_Line &line);
// A graphical function's curve over a gray grid in r: its points evenly spaced, steps when the
// function is discrete; a flat function is drawn as if its range were one unit wider each side.
void draw_gf_thumbnail(SInt16 entity, const Rect &r);
// The listing of the drawing window showing the equation view is drawn again at its next update
// (after the lines were rebuilt, their selection with them).
void inval_equation_view();

// --- The window's messages ---
// Steps, pages and maxima of the window's scroll bars for the view (port: the window's port
// rectangle; position: the vertical and horizontal scroll values).
void equation_view_scroll_steps(const Rect &port, Point position, Scroll_State *state);
// A mouse-down in the content (global point); ignored while a run is going or paused.
void equation_view_click(const EventRecord *event);
void equation_view_menus(bool entering);

// --- Selection and the Edit commands ---
// Unmarks every selected line (and, in the equation view, deselects its variable's object);
// *flag (when given) becomes 0 when a line was unmarked.
void clear_equation_view_selection(bool deselect, SInt16 *flag);
// Select All; linked only (the Option key): only variables with a link, no headings.
void select_all_equation_lines(bool linked_only);
// Copy and Cut: the selected lines' texts, each ending with CR LF, as 'TEXT'.
void copy_equation_lines();
std::string selected_equation_text();

// --- The colour and delete tools on a line ---
void colour_line_entity(Point where);
void delete_line_entity(Point where);

// The listing's height in pixels (the last line's bottom), 0 without lines.
SInt32 equation_listing_height();

// Fills the drawing window's, the printing's and the tools' entries of the view.
void install_equation_view();
