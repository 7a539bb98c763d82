// What the shell's start-up, shutdown and event loop ask of the subsystems built above it: the
// diagram (drawing and editing), the settings dialogs and equation view, graphs, tables and pads,
// input devices, buttons and posters, and storytelling and media. Each subsystem fills its table
// when it starts; until then every entry is null and the wrapper below it does nothing and answers
// the neutral value (none, -1, false), unless a line says another. Entries the store's tables
// (store/model/services.h) already hold, such as the current tool, are not repeated here.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

struct Scroll_State; // shell/windows/generic_window.h

// Answers of a click in the chrome band of a drawing window (the strips, the layer switch, the
// tool buttons above the diagram).
enum : SInt16 {
    kChromeOutside = 0, // not in the band: the click goes on as usual
    kChromeTaken = 1,   // one of the three areas took it
    kChromeDropped = 2, // in the band but outside the areas: nothing happens
};

// --- Diagram drawing and editing ---
struct Diagram_Hooks {
    void (*init_diagram_tools)();
    void (*create_tooltip_window)();
    void (*create_hover_window)();
    void (*init_paste_kind_sets)();
    void (*dispose_paste_kind_sets)();
    void (*read_private_scrap)();
    // Sets the cursor for the mouse over the front drawing; `moving` while the pointer moves.
    void (*adjust_diagram_cursor)(bool moving);
    // The tool the cursor asks for at a global point with the modifiers (-1 none).
    SInt16 (*cursor_for_point)(Point where, UInt16 modifiers);
    SInt16 (*remembered_tool)();          // the tool kept from before a modifier switch; -1 none
    bool (*frame_tool_flag)();
    void (*clear_frame_tool_flag)();
    void (*suspend_tools)(bool suspend);
    // In-place name editing: whether a name is being edited, and the rectangle (local to the
    // front drawing window) of the edited name; commit_name_edit ends the edit and renames.
    bool (*name_edit_active)();
    bool (*name_edit_rect)(Rect *local);
    void (*commit_name_edit)();
    bool (*text_block_editing)(); // a text block's text is open for typing: Home and End move its caret
    // A click in the chrome band of a drawing window (point local to it): kChrome...
    SInt16 (*diagram_chrome_click)(WindowPtr window, Point local, const EventRecord *event);
    bool (*diagram_key)(const EventRecord *event, bool shift); // true when the diagram took the key
    bool (*hover_popup_key)(const EventRecord *event);
    bool (*hover_popup_click)(WindowPtr window, const EventRecord *event);
    bool (*is_hover_window)(WindowPtr window);
    void (*end_hover_popup)();
    void (*layer_switch_action)(SInt16 position);
    void (*zoom_in)();
    void (*zoom_out)();
    // The commands of the Edit and Diagram menus on the current drawing.
    bool (*undo_delete_available)();
    void (*undo_delete)();
    void (*clear_undo_delete)();      // the document closes: the deletion can no longer be undone
    void (*cut_selection)();
    void (*copy_selection)();
    void (*paste_selection)();
    void (*clear_selection)();
    void (*select_all_objects)(bool option);
    void (*adjust_plain_selection_item)();
    bool (*selection_has_plain_objects)();
    void (*export_text_blocks)();
    void (*drawing_scrolled)(); // after the scroll origin of a drawing window changed
    void (*update_window_switch_item)();
    // After a document was read: text blocks laid out again, and the layout of files of formats
    // before 0x600 converted (flows moved by 16 units, pipes re-routed).
    void (*relayout_all_tblocks)();
    void (*convert_old_layout)();
    // The tool layer's 38 tool state bytes (bit 0 available, bit 1 the second state); null none.
    UInt8 *(*tool_states)();
    // What a drawing window asks of the current drawing: the tool buttons' layout (by the whole
    // view, or for the view mode the size limits are asked in), the tool strip, the tools'
    // availability and the diagram's menus (each shown active or not), the clip to the diagram's
    // content and back, the content rectangle (local), the update's drawing and a content click.
    void (*layout_palette_buttons)();
    void (*layout_mode_buttons)(SInt16 view_mode);
    void (*draw_tool_strip)(bool active);
    void (*update_tool_availability)(bool active);
    void (*adjust_diagram_menus)(bool active);
    void (*clip_diagram_content)();
    void (*unclip_diagram_content)();
    bool (*diagram_content_rect)(Rect *local);
    void (*draw_diagram_update)(WindowPtr window);
    void (*drawing_content_click)(WindowPtr window, const EventRecord *event);
    void (*check_drawing_consistency)(); // after a click reached the diagram
    SInt16 (*button_at_point)(Point local); // the button object there; -1 none
    void (*set_remembered_tool)(SInt16 tool);
    void (*grid_cover_point)(Point corner); // the spatial grid reaches the drawing's extent
    // Window pixels of a drawing window's objects under a global rectangle (where a palette
    // placed there would hide the least); -1 when the window shows no drawing.
    long (*diagram_area_under)(WindowPtr window, const Rect *global);
    // The colour palette's needs: whether sectors can run on their own (the time box's popup),
    // the colour swatch of the tool strip (local to the front drawing window; false when none
    // shows) and its look while the colour popup is pressed.
    bool (*sector_run_possible)();
    bool (*colour_swatch_rect)(Rect *local);
    void (*show_colour_swatch)(bool pressed);
    // Cut, Copy, Paste and Clear (Edit items) inside the text being edited in place; false when
    // no such text takes them, so the command goes to the selected objects.
    bool (*active_text_command)(SInt16 item);
    // Diagram items 7 and 17: the pads behind the drawing windows come forward, or the drawing
    // windows come back in front of them.
    void (*switch_diagram_and_pads)();
};
Diagram_Hooks &diagram_hooks();

// --- Model settings dialogs and equation view ---
struct Settings_Dialog_Hooks {
    void (*load_global_preferences)();
    void (*init_equation_view)();
    void (*dispose_equation_view)();
    bool (*is_page_window)(WindowPtr window);  // the paged picture window of the sensitivity set-up
    void (*click_page_window)(const EventRecord *event);
    void (*update_page_window)(WindowPtr window);
    void (*activate_page_window)(WindowPtr window, bool active);
    void (*close_page_window)(WindowPtr window); // hides it; its pages stay
    void (*dispose_page_windows)();              // before the document's set-ups are freed
    // Centres the front drawing on a model point when that point is not visible.
    void (*center_diagram_on_point)(Point model_point);
    void (*clear_equation_selection)(); // the equation view selects nothing
    // The settings dialogs that commands open.
    void (*global_prefs_dialog)();
    void (*time_specs_dialog)();
    void (*variable_ranges_dialog)();
    void (*sector_run_dialog)();
    void (*sensitivity_setup_dialog)();
    void (*verify_model_dialog)();
    // Dialog 400, shown while Shift is held as a document opens: sets the repair options.
    void (*open_options_dialog)(bool *recompile, bool *detach, bool *detach_and_verify);
    void (*apply_preferences_to_document)(); // the global preferences to both drawings
    void (*equation_view_copy)();
    void (*equation_view_select_all)(bool option);
    bool (*selection_involves_alias)();
    // The equation view shown in a drawing window.
    void (*equation_view_scroll_steps)(Scroll_State *state);
    void (*draw_equation_view)(WindowPtr window);
    void (*click_equation_view)(const EventRecord *event);
    void (*equation_view_menus)(bool active);
    void (*find_dialog)(); // the Find command (item 1 of menu 404)
};
Settings_Dialog_Hooks &settings_dialog_hooks();

// --- Graphs, tables and pads ---
struct Pad_Hooks {
    void (*init_pads)();
    void (*init_graphs)();
    void (*init_tables)();
    Handle (*window_pad)(WindowPtr window);     // the pad the window shows; null none
    // A pad's own window (kind 25) is updated and activated through its pad.
    void (*update_pad)(Handle pad);
    void (*activate_pad)(Handle pad, bool active);
    void (*reopen_pad_windows)(); // after a document's windows are opened
    bool (*pad_takes_commands)(WindowPtr window);
    bool (*pad_key)(Handle pad, const EventRecord *event); // true when the pad took the key
    void (*click_pad)(Handle pad, const EventRecord *event);
    SInt16 (*print_pad)(Handle pad);
    // The Edit menu on a pad: copy, clear and select all of its current page, and what its
    // current page has selected (above 0 a selection, 0 none, below 0 nothing can be selected).
    void (*pad_copy)(Handle pad);
    void (*pad_clear)(Handle pad);
    void (*pad_select_all)(Handle pad);
    SInt16 (*pad_selection)(Handle pad);
    bool (*pad_page_is_graph)(Handle pad);
    bool (*pad_table_block_selectable)(Handle pad);
    void (*clear_graph_and_table_pages)(); // every graph page and every unlocked table page
    bool (*pad_at_point)(Point local); // a pad icon of the current drawing lies there
    // Diagram item 5 on a pad: the define dialog of its current page (graph, table or loops).
    void (*edit_pad_page)(Handle pad);
    // The controls of the current document window go active (0) or inactive (255): the scroll
    // bars of the pads it shows follow.
    void (*hilite_pad_scroll_bars)(SInt16 hilite);
};
Pad_Hooks &pad_hooks();

// --- Input devices ---
struct Device_Hooks {
    void (*slider_key)(SInt16 object, const EventRecord *event);
    void (*lid_key)(SInt16 object, const EventRecord *event);
    // Whether the open document has something that Restore item `item` (3, 5 to 10) brings back.
    bool (*can_restore)(SInt16 item);
    bool (*lock_allows_preferences)();
    void (*update_all_device_states)(bool redraw);
    void (*refresh_sensitivity_switches)();
    bool (*device_click)(const EventRecord *event); // true when a device took a click during a run
    bool (*check_detached_pads)();                  // false keeps a sequence window open
    void (*place_scroll_bars)(bool scrolled);       // the devices' own bars follow the drawing
    // The bars of the current drawing's list input devices: 0 active, 255 inactive.
    void (*hilite_lid_controls)(SInt16 hilite);
    // The button dialog's choice of the constant converter a navigation button sets: the link
    // dialog in its button mode on the button object; true after OK.
    bool (*choose_button_converter)(SInt16 object);
};
Device_Hooks &device_hooks();

// --- Buttons, posters and presentation ---
struct Presentation_Hooks {
    void (*init_poster_window)();
    void (*register_button_dependents)(); // "diagram_struct" dependents under 'butn'
    // A button shown pressed is released; true when one was.
    bool (*button_press_pending)();
    bool (*track_pending_button)(Point where);   // true when the click lies in its areas
    bool (*button_window_click)(WindowPtr window, Point local);
    bool (*button_key)(const EventRecord *event); // true while it takes the key
    bool (*is_poster_window)(WindowPtr window);
    void (*click_poster_window)(const EventRecord *event);
    bool (*location_pick_active)();              // a definition dialog waits for a location
    void (*clear_button_clicks)();  // a document opened: no button press is pending
    void (*lock_document_menus)();  // a locked document withholds its menu items
    bool (*button_object_click)(SInt16 object, const EventRecord *event); // true when it took the click
    bool (*button_file_command_issued)();        // the click ran a File command (the document may be gone)
    bool (*presentation_under_way)();            // a presentation holds the screen: no run starts
    void (*play_document_startup)(Handle book);  // a document opened: its full-screen show
    // A page view or the equation view goes back to the model layer, in the window that shows it.
    void (*return_to_model_layer)();
};
Presentation_Hooks &presentation_hooks();

// --- Storytelling, loops, movies and sounds ---
struct Story_Hooks {
    void (*init_movies)();
    void (*init_sounds)();
    void (*dispose_movies)();
    void (*register_place_dependents)(); // "Play_Where" dependents under 'plwh'
    // -1 for a window that shows no view; null entry: view_kind_of_window (document_windows.h).
    SInt16 (*view_kind_of_window)(WindowPtr window);
    bool (*is_movie_dialog)(WindowPtr window);
    bool (*movie_dialog_filter)(const EventRecord *event); // false: the event is not let through
    void (*movie_dialog_item)(SInt16 item);
    void (*click_movie_dialog)(const EventRecord *event);
    void (*idle_movie_controllers)();
    bool (*lock_forbids_any)();            // the document lock forbids at least one operation
    bool (*story_told_in_model_layer)();
    void (*story_restore_step_view)();
    void (*story_reselect_page)(); // a story being composed selects its page's objects again
    void (*end_story)();
    void (*bind_interface_references)(); // a document of format 0x600 or later was read
    void (*restart_book)();
    void (*refresh_act_panels)(SInt16 mask);
    bool (*movie_dialog_edit)(SInt16 edit_item); // Edit items 3 to 6 on the movie dialog in front
    bool (*entity_has_object_link)(SInt16 entity);
    void (*sync_diagram_movies)(bool show);
    void (*draw_movie_controllers)(WindowPtr window);
};
Story_Hooks &story_hooks();

// Every table back to empty (tests).
void reset_neighbour_hooks();

// --- Null-safe wrappers, one per entry ---
void hook_init_diagram_tools();
void hook_create_tooltip_window();
void hook_create_hover_window();
void hook_init_paste_kind_sets();
void hook_dispose_paste_kind_sets();
void hook_read_private_scrap();
void hook_adjust_diagram_cursor(bool moving);
SInt16 hook_cursor_for_point(Point where, UInt16 modifiers); // -1
SInt16 hook_remembered_tool();                               // -1
bool hook_frame_tool_flag();
void hook_clear_frame_tool_flag();
void hook_suspend_tools(bool suspend);
bool hook_name_edit_active();
bool hook_text_block_editing();
bool hook_name_edit_rect(Rect *local);
void hook_commit_name_edit();
SInt16 hook_diagram_chrome_click(WindowPtr window, Point local, const EventRecord *event); // kChromeOutside
bool hook_diagram_key(const EventRecord *event, bool shift);
bool hook_hover_popup_key(const EventRecord *event);
bool hook_hover_popup_click(WindowPtr window, const EventRecord *event);
bool hook_is_hover_window(WindowPtr window);
void hook_end_hover_popup();
void hook_layer_switch_action(SInt16 position);
void hook_zoom_in();
void hook_zoom_out();
void hook_layout_palette_buttons();
void hook_layout_mode_buttons(SInt16 view_mode);
void hook_draw_tool_strip(bool active);
void hook_update_tool_availability(bool active);
void hook_adjust_diagram_menus(bool active);
void hook_clip_diagram_content();
void hook_unclip_diagram_content();
bool hook_diagram_content_rect(Rect *local);
void hook_draw_diagram_update(WindowPtr window);
void hook_drawing_content_click(WindowPtr window, const EventRecord *event);
void hook_check_drawing_consistency();
SInt16 hook_button_at_point(Point local); // -1
void hook_set_remembered_tool(SInt16 tool);
void hook_grid_cover_point(Point corner);
bool hook_sector_run_possible();
bool hook_colour_swatch_rect(Rect *local);
void hook_show_colour_swatch(bool pressed);
void hook_clear_equation_selection();
bool hook_presentation_under_way();

void hook_load_global_preferences();
void hook_init_equation_view();
void hook_dispose_equation_view();
bool hook_is_page_window(WindowPtr window);
void hook_click_page_window(const EventRecord *event);
void hook_update_page_window(WindowPtr window);
void hook_activate_page_window(WindowPtr window, bool active);
void hook_close_page_window(WindowPtr window);
void hook_dispose_page_windows();
void hook_center_diagram_on_point(Point model_point);
void hook_equation_view_scroll_steps(Scroll_State *state);
void hook_draw_equation_view(WindowPtr window);
void hook_click_equation_view(const EventRecord *event);
void hook_equation_view_menus(bool active);

void hook_init_pads();
void hook_init_graphs();
void hook_init_tables();
Handle hook_window_pad(WindowPtr window);
void hook_update_pad(Handle pad);
void hook_activate_pad(Handle pad, bool active);
void hook_hilite_pad_scroll_bars(SInt16 hilite);
void hook_reopen_pad_windows();
bool hook_pad_takes_commands(WindowPtr window);
bool hook_pad_key(Handle pad, const EventRecord *event);
void hook_click_pad(Handle pad, const EventRecord *event);
SInt16 hook_print_pad(Handle pad);
bool hook_pad_at_point(Point local);
void hook_edit_pad_page(Handle pad);

void hook_slider_key(SInt16 object, const EventRecord *event);
void hook_lid_key(SInt16 object, const EventRecord *event);
bool hook_device_click(const EventRecord *event);
bool hook_check_detached_pads(); // true
void hook_place_scroll_bars(bool scrolled);
void hook_hilite_lid_and_tblock_controls(SInt16 hilite);
bool hook_choose_button_converter(SInt16 object); // false: nothing chosen

void hook_init_poster_window();
void hook_register_button_dependents();
bool hook_button_press_pending();
bool hook_track_pending_button(Point where);
bool hook_button_window_click(WindowPtr window, Point local);
bool hook_button_key(const EventRecord *event);
bool hook_is_poster_window(WindowPtr window);
void hook_click_poster_window(const EventRecord *event);
bool hook_location_pick_active();
bool hook_button_object_click(SInt16 object, const EventRecord *event);
bool hook_button_file_command_issued();

void hook_init_movies();
void hook_init_sounds();
void hook_dispose_movies();
void hook_register_place_dependents();
SInt16 hook_view_kind_of_window(WindowPtr window);
bool hook_is_movie_dialog(WindowPtr window);
bool hook_movie_dialog_filter(const EventRecord *event); // true: let through
void hook_movie_dialog_item(SInt16 item);
void hook_click_movie_dialog(const EventRecord *event);
void hook_idle_movie_controllers();
bool hook_lock_forbids_any();
bool hook_story_told_in_model_layer();
void hook_story_restore_step_view();
void hook_story_reselect_page();

bool hook_undo_delete_available();
void hook_undo_delete();
void hook_clear_undo_delete();
bool hook_active_text_command(SInt16 item);
void hook_cut_selection();
void hook_copy_selection();
void hook_paste_selection();
void hook_clear_selection();
void hook_select_all_objects(bool option);
void hook_adjust_plain_selection_item();
bool hook_selection_has_plain_objects();
void hook_export_text_blocks();
void hook_drawing_scrolled();
void hook_update_window_switch_item();
void hook_switch_diagram_and_pads();
void hook_relayout_all_tblocks();
void hook_convert_old_layout();
UInt8 *hook_tool_states(); // null

void hook_global_prefs_dialog();
void hook_time_specs_dialog();
void hook_variable_ranges_dialog();
void hook_sector_run_dialog();
void hook_sensitivity_setup_dialog();
void hook_verify_model_dialog();
void hook_open_options_dialog(bool *recompile, bool *detach, bool *detach_and_verify);
void hook_apply_preferences_to_document();
void hook_equation_view_copy();
void hook_equation_view_select_all(bool option);
bool hook_selection_involves_alias();
void hook_find_dialog();

void hook_pad_copy(Handle pad);
void hook_pad_clear(Handle pad);
void hook_pad_select_all(Handle pad);
SInt16 hook_pad_selection(Handle pad); // -1
bool hook_pad_page_is_graph(Handle pad);
bool hook_pad_table_block_selectable(Handle pad);
void hook_clear_graph_and_table_pages();

bool hook_can_restore(SInt16 item);
bool hook_lock_allows_preferences(); // true
void hook_update_all_device_states(bool redraw);
void hook_refresh_sensitivity_switches();

void hook_clear_button_clicks();
void hook_play_document_startup(Handle book);
void hook_lock_document_menus();

void hook_end_story();
void hook_bind_interface_references();
void hook_restart_book();
void hook_refresh_act_panels(SInt16 mask);
bool hook_movie_dialog_edit(SInt16 edit_item);
bool hook_entity_has_object_link(SInt16 entity);

void hook_sync_diagram_movies(bool show);
void hook_draw_movie_controllers(WindowPtr window);
