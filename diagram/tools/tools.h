// The diagram's tools: what each view mode allows of the tools (whose numbers and view rules the
// shell's tool rules hold), the current tool (the one a click in the drawing uses) and the working
// tool (the one whose creation was last carried out), the layout of the tool buttons in the top
// strip for each view mode, the enabling and showing of tools by view, lock and activation, the
// strip's drawing and the module's start-up that loads the tools' cursors. The button records
// themselves are the frame's (diagram_frame.h).
#pragma once

#include "shell/menus/tool_rules.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// --- Work of later modules ---
// What tools, palettes, the switch and the popup ask of modules built after them (selection,
// in-place editing, pads, the equation view, movies, stories). Each entry stays null until that
// module fills it; a null entry does nothing and answers the neutral value.
struct Tool_Seams {
    void (*clear_pending_pad)();
    void (*clear_remembered_tool)();    // the tool to return to after the option key
    void (*end_name_editing)();         // in-place editing ends (a text block is deselected too)
    void (*activate_name_editing)(bool active); // the in-place editor follows the window's activation
    void (*deselect_all)();
    SInt16 (*selection_count)();
    void (*forget_ghost_entity)();
    void (*clear_equation_selection)();
    void (*end_device_editing)();       // list input devices leave editing
    void (*end_object_info)();
    void (*hide_movies)();
    void (*clear_undo_delete)();
    void (*redraw_window_pads)();
    void (*rebuild_equation_view)();
    void (*reduce_selection_to_one_level)();
    void (*choose_active_object)();
    void (*story_restore_step_view)();
    bool (*color_button_click)(Point where);
    bool (*drawing_has_mode_zero_button)();
    void (*zoom_effect)(const Rect &from, const Rect &to);
    // The page arrows of the page views: their images read once, drawn with the strips, and a
    // press in the corner offered to them (true when an arrow took it).
    void (*load_page_arrow_images)();
    void (*draw_page_arrows)(WindowPtr window);
    bool (*page_arrow_click)(Point where);
};
Tool_Seams &tool_seams();
void reset_tool_seams();
template <typename F, typename... A> void call_tool_seam(F f, A... a)
{
    if (f)
        f(a...);
}

// --- Tool numbers ---
// The tool whose button a tool shares: 6 -> 7, 32..35 -> 1, 36 -> 3, 37 -> 5, others unchanged.
SInt16 base_tool_number(SInt16 tool);
// Whether the view mode (0 model layer ... 6 sequence Scene) lets the tool be made current.
bool tool_allowed_in_mode(SInt16 tool, SInt16 view_mode);
// The cursor resource of a tool; 0 for numbers without a record.
SInt16 tool_cursor_id(SInt16 tool);

// --- The current and the working tool ---
SInt16 current_tool();
SInt16 working_tool();
void set_working_tool(SInt16 tool);
// The tool kept from before a switch by modifier keys (-1 none); a drawing window keeps its own
// and gives it back when it comes in front.
SInt16 remembered_tool();
void set_remembered_tool(SInt16 tool);
const Cursor &current_tool_cursor();
// Makes a tool current without any test and copies its cursor (the frame's button selection).
void make_tool_current(SInt16 tool);
// Makes the tool current when the view mode allows it and it is enabled (leaving the eyedropper
// passes through the colour tool) and redraws the buttons that change; answers the current tool.
SInt16 select_tool(SInt16 tool);
void reset_to_pointer_tool();

// --- Buttons ---
// Sets the button rectangles for the view mode (tools not in its strip get an empty one).
void layout_mode_buttons(SInt16 view_mode);
void layout_palette_buttons(); // for the current view mode
// The first enabled tool whose button holds the point (window coordinates), in the fixed search
// order; -1 none. With clear_working the working tool becomes -1 on a hit.
SInt16 tool_button_at(Point where, bool clear_working);
// The tool the button of a slot shows: the current tool where it shares the slot, else the
// slot's first tool.
SInt16 slot_tool(SInt16 tool);
// Redraws the button of the slot the tool belongs to in the drawing window.
void redraw_tool_slot(SInt16 tool);

// --- Enabling ---
void update_tool_availability(WindowPtr window, bool active);
void disable_all_tools();
void enable_all_tools(); // leaves the colour tools alone
void enable_view_only_tools();
void suspend_tools(bool on); // nests; the first level disables all, the last enables all
bool tool_enabled(SInt16 tool);

// --- Drawing ---
// The left strip (with the layer switch) and, where the top strip shows, the tool buttons.
void draw_tool_strip(WindowPtr window, bool active);

// --- Start-up ---
void load_tool_cursors();
void load_extra_cursors();
// The 16 x 16 image of an extra icon (list rows, drawing icons) or of a small icon 500-502; null
// when the id is not one of them or its resource was missing.
const Bits16 *extra_icon(SInt16 id);
// The 16 x 16 icon of a model entity in lists (dialog rows, the entity index, the equation view):
// its kind's tool icon when defined, a kind's undefined image when not; null when its image was
// missing.
const Bits16 *entity_small_icon(SInt16 entity);
// The tool icon of a stock kind ('A', 'l', 'q', 's', 'z'); null for another letter.
const Bits16 *stock_kind_icon(UInt8 kind);
// The icon of an object kind without an entity icon of its own in lists (devices, buttons,
// frames, pipes, connectors, text blocks): the icon of the tool that places it; null for another
// kind.
const Bits16 *object_kind_icon(UInt8 kind);
void init_diagram_tools();
// When a document closes: the buttons laid out again, the pointer current and working.
void reset_diagram_tools();
// Fills the editing services and diagram hooks this module answers.
void install_diagram_tools();
