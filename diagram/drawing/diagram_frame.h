// The frame of the diagram window: the content rectangle inside the tool strip, the top strip and
// the scroll bars, the clip to it and the clip-out brackets that keep sectors, expanded containers
// and pads from being painted over, the immediate redraw, the idle cursor and the cursor of the
// current tool at a point, the outline of what a tool would create, the tool buttons' faces and
// the colour command. The diagram window is the current drawing window, or while none is (tests,
// rendering a document off screen) a port set with set_diagram_port.
#pragma once

#include "toolbox/cursors/cursors.h"
#include "shell/menus/tool_rules.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

// --- The diagram window ---
// The port drawing goes to: the port set last with set_diagram_port, else the current drawing
// window; null when neither.
GrafPtr diagram_port();
void set_diagram_port(GrafPtr port); // null gives the drawing window back
GrafPtr diagram_port_override();      // the port set, null none
// The content of a window's port: right of the 25-pixel strip, below the top strip (23 pixels
// with its line, none while the strip is hidden), left of and above the 15-pixel scroll bars;
// (0, 0, 0, 0) without a window.
Rect diagram_content_rect(GrafPtr window);
Rect current_content_rect(); // as computed by the last clip_diagram_content
bool diagram_clipped();

// --- Clipping ---
void clip_diagram_content();
void unclip_diagram_content();
// Each takes regions out of the current clip; the sector bracket nests (counted), the other two
// ignore a second open until the first is restored.
void clip_out_sectors(bool with_pads);
void restore_clip_after_sectors();
void clip_out_open_containers(bool force);
void restore_clip_after_open_containers();
void clip_out_pads();
void restore_clip_after_pads();
int sector_clip_depth(); // nesting of the sector bracket

// Redraws the diagram window at once (inside its update bracket).
void update_diagram_window();

// --- Tools and cursors ---
// The rectangle, in window pixels, of the item the current tool would create at a window point;
// empty for tools that create none.
Rect tool_item_rect(SInt16 tool, Point window_point);
// Whether a tool creating at the point would create inside an open container (true while the
// expanded mode is off). The text tool needs only the point inside a frame's margin: its block
// is narrowed to the frame.
bool tool_target_in_open_container(SInt16 tool, Point window_point);
// The cursor and the tool in effect at a window point of the diagram with the modifiers: the
// current tool and its cursor, the arrow over frames, -1 and the refusal cursor where no tool can
// act while containers are expanded.
void cursor_for_point(Point window_point, UInt16 modifiers, Cursor *cursor, SInt16 *tool);
// The object's rectangle inside its selection nubs and its bottom-right nub, in window pixels.
void object_nub_rects(SInt16 index, Rect *rect, Rect *corner);
// Over the frame of an expanded top-level container: the arrow is shown and the answer is true.
bool cursor_over_open_container(Point window_point);
// The text cursor over a text block's text, where the pointer would edit it; false when the
// block leaves the cursor to the tool.
bool cursor_over_object(SInt16 text_block, Point window_point, Cursor *cursor);
// Sets the cursor for the mouse over the front drawing window.
void adjust_diagram_cursor(SInt16 object_under_mouse, bool force);
// Whether the object may be taken by a click in the drawing's layer filter.
bool object_in_active_layer(SInt16 index);

// --- Tool buttons ---
// A tool button's record: its cursor, its 16 x 16 icon and the button rectangle. Each tool's
// state byte (bit 0 enabled, bit 1 shown) lies apart, the 38 bytes together, as the tool rules of
// the shell change them at once.
struct Tool_Button {
    Cursor cursor;
    Bits16 icon;
    Rect rect;
};
Tool_Button &tool_button(SInt16 tool); // tools 0 to 37
UInt8 &tool_state(SInt16 tool);
UInt8 *tool_states(); // kToolCount bytes
void draw_tool_button(GrafPtr window, const Tool_Button &button, SInt16 tool);
void select_tool_button(SInt16 tool);
// Hides every tool button and disables every tool; with `active` (or a front pad window that
// takes commands) the pointer, delete and, on colour screens, colour tools are enabled again.
void clear_button_states(bool active);

// The colour command: recolours the selection, or with the colour tool makes the colour the
// drawing's background.
void apply_chosen_color(SInt16 colour);

// Diagram items 7 (the switch between the drawing and the pads, titled by what is in front) and
// 17 (the layer switch) follow the front window and the run.
void update_window_switch_item();
// Item 17: the pads come forward when a visible pad window lies behind the drawing windows in
// front; otherwise the first drawing window comes forward with the others right behind it.
void switch_diagram_and_pads();

// Fills the diagram's entries of the window hooks and the shell's diagram hooks.
void install_diagram_frame();
