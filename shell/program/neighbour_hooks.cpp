// The neighbouring subsystems' hook tables and their null-safe wrappers.
#include "shell/program/neighbour_hooks.h"

#include "shell/windows/document_windows.h"

namespace {

// Calls from the shell to its neighbouring subsystems pass through six tables of procedure
// pointers kept here. A neighbour fills in its entries through the accessor of its table, and
// shell code calls the matching wrapper, which looks the entry up at that moment. When the entry
// is empty, a wrapper without an answer does nothing and one with an answer gives a fallback, so
// the shell can run with some neighbours absent. The choice of fallback is therefore part of the
// behaviour: it decides what the shell does when nobody is there to ask.
Diagram_Hooks g_diagram_hooks{};
Settings_Dialog_Hooks g_settings_dialog_hooks{};
Pad_Hooks g_pad_hooks{};
Device_Hooks g_device_hooks{};
Presentation_Hooks g_presentation_hooks{};
Story_Hooks g_story_hooks{};

// Calls an entry when it is set; answers `fallback` otherwise.
template <typename Proc, typename Answer, typename... Args>
Answer ask(Proc proc, Answer fallback, Args... args)
{
    // The answer's type is deduced from the fallback alone, which is why the wrappers cast theirs:
    // a bare -1 would make it int, and a bare nullptr would make it a type that cannot hold a real
    // pointer. The fallback is an ordinary argument, so it is evaluated even when the entry is
    // set. The other arguments are taken by value, and a pointer among them still refers to the
    // caller's variable.
    return proc ? proc(args...) : fallback;
}

template <typename Proc, typename... Args>
void call(Proc proc, Args... args)
{
    // An empty entry is passed over without any record, so the caller cannot tell whether
    // something ran.
    if (proc)
        proc(args...);
}

} // namespace

// The accessors hand out the table itself, not a copy. An entry written through the reference
// takes effect at the next wrapper call, and writing an entry again replaces the earlier
// procedure.
Diagram_Hooks &diagram_hooks() { return g_diagram_hooks; }
Settings_Dialog_Hooks &settings_dialog_hooks() { return g_settings_dialog_hooks; }
Pad_Hooks &pad_hooks() { return g_pad_hooks; }
Device_Hooks &device_hooks() { return g_device_hooks; }
Presentation_Hooks &presentation_hooks() { return g_presentation_hooks; }
Story_Hooks &story_hooks() { return g_story_hooks; }

void reset_neighbour_hooks()
{
    // Assigning over the tables keeps their addresses, so references obtained earlier from the
    // accessors remain valid and show the emptied entries. A neighbour has to fill in its entries
    // again after this before its wrappers reach it.
    g_diagram_hooks = Diagram_Hooks{};
    g_settings_dialog_hooks = Settings_Dialog_Hooks{};
    g_pad_hooks = Pad_Hooks{};
    g_device_hooks = Device_Hooks{};
    g_presentation_hooks = Presentation_Hooks{};
    g_story_hooks = Story_Hooks{};
}

// A call made while the entry is empty is not repeated later. A neighbour must therefore register
// its start-up procedures before the shell calls the wrappers for them; the same holds for the
// pad, movie and sound start-up wrappers further down.
void hook_init_diagram_tools() { call(g_diagram_hooks.init_diagram_tools); }
void hook_create_tooltip_window() { call(g_diagram_hooks.create_tooltip_window); }
void hook_create_hover_window() { call(g_diagram_hooks.create_hover_window); }
void hook_init_paste_kind_sets() { call(g_diagram_hooks.init_paste_kind_sets); }
void hook_dispose_paste_kind_sets() { call(g_diagram_hooks.dispose_paste_kind_sets); }
void hook_read_private_scrap() { call(g_diagram_hooks.read_private_scrap); }
void hook_adjust_diagram_cursor(bool moving) { call(g_diagram_hooks.adjust_diagram_cursor, moving); }
// The fallback is -1 here, as for the remembered tool and the button at a point, so callers must
// expect a negative number and not use the answer as an index untested.
SInt16 hook_cursor_for_point(Point where, UInt16 modifiers) { return ask(g_diagram_hooks.cursor_for_point, SInt16(-1), where, modifiers); }
SInt16 hook_remembered_tool() { return ask(g_diagram_hooks.remembered_tool, SInt16(-1)); }
bool hook_frame_tool_flag() { return ask(g_diagram_hooks.frame_tool_flag, false); }
void hook_clear_frame_tool_flag() { call(g_diagram_hooks.clear_frame_tool_flag); }
void hook_suspend_tools(bool suspend) { call(g_diagram_hooks.suspend_tools, suspend); }
bool hook_name_edit_active() { return ask(g_diagram_hooks.name_edit_active, false); }
bool hook_text_block_editing() { return ask(g_diagram_hooks.text_block_editing, false); }
// Without a hook the answer is false and the rectangle is left as the caller had it. Its contents
// may be used only after a true answer, unless the caller filled it in beforehand. The content and
// swatch rectangles below follow the same rule.
bool hook_name_edit_rect(Rect *local) { return ask(g_diagram_hooks.name_edit_rect, false, local); }
void hook_commit_name_edit() { call(g_diagram_hooks.commit_name_edit); }
// With no diagram code to ask, the click counts as outside the chrome. The cast gives the constant
// the same type as the hook's answer.
SInt16 hook_diagram_chrome_click(WindowPtr window, Point local, const EventRecord *event) { return ask(g_diagram_hooks.diagram_chrome_click, SInt16(kChromeOutside), window, local, event); }
// False is the fallback for the key and click wrappers that answer a bool, so a caller that takes
// true to mean handled goes on with its own treatment of the event.
bool hook_diagram_key(const EventRecord *event, bool shift) { return ask(g_diagram_hooks.diagram_key, false, event, shift); }
bool hook_hover_popup_key(const EventRecord *event) { return ask(g_diagram_hooks.hover_popup_key, false, event); }
bool hook_hover_popup_click(WindowPtr window, const EventRecord *event) { return ask(g_diagram_hooks.hover_popup_click, false, window, event); }
bool hook_is_hover_window(WindowPtr window) { return ask(g_diagram_hooks.is_hover_window, false, window); }
void hook_end_hover_popup() { call(g_diagram_hooks.end_hover_popup); }
void hook_layer_switch_action(SInt16 position) { call(g_diagram_hooks.layer_switch_action, position); }
void hook_zoom_in() { call(g_diagram_hooks.zoom_in); }
void hook_zoom_out() { call(g_diagram_hooks.zoom_out); }
void hook_layout_palette_buttons() { call(g_diagram_hooks.layout_palette_buttons); }
void hook_layout_mode_buttons(SInt16 view_mode) { call(g_diagram_hooks.layout_mode_buttons, view_mode); }
void hook_draw_tool_strip(bool active) { call(g_diagram_hooks.draw_tool_strip, active); }
void hook_update_tool_availability(bool active) { call(g_diagram_hooks.update_tool_availability, active); }
void hook_adjust_diagram_menus(bool active) { call(g_diagram_hooks.adjust_diagram_menus, active); }
void hook_clip_diagram_content() { call(g_diagram_hooks.clip_diagram_content); }
void hook_unclip_diagram_content() { call(g_diagram_hooks.unclip_diagram_content); }
bool hook_diagram_content_rect(Rect *local) { return ask(g_diagram_hooks.diagram_content_rect, false, local); }
void hook_draw_diagram_update(WindowPtr window) { call(g_diagram_hooks.draw_diagram_update, window); }
// The event is handed on by pointer, without a copy, so the hook sees the caller's own record,
// which lasts only as long as the caller keeps it.
void hook_drawing_content_click(WindowPtr window, const EventRecord *event) { call(g_diagram_hooks.drawing_content_click, window, event); }
void hook_check_drawing_consistency() { call(g_diagram_hooks.check_drawing_consistency); }
SInt16 hook_button_at_point(Point local) { return ask(g_diagram_hooks.button_at_point, SInt16(-1), local); }
void hook_set_remembered_tool(SInt16 tool) { call(g_diagram_hooks.set_remembered_tool, tool); }
void hook_grid_cover_point(Point corner) { call(g_diagram_hooks.grid_cover_point, corner); }
bool hook_sector_run_possible() { return ask(g_diagram_hooks.sector_run_possible, false); }
bool hook_colour_swatch_rect(Rect *local) { return ask(g_diagram_hooks.colour_swatch_rect, false, local); }
void hook_show_colour_swatch(bool pressed) { call(g_diagram_hooks.show_colour_swatch, pressed); }
// This entry belongs to the settings dialog table, although its neighbours here use the diagram
// table. Setting it in the wrong table would leave the wrapper without effect.
void hook_clear_equation_selection() { call(g_settings_dialog_hooks.clear_equation_selection); }
// Answered from the presentation table; without that subsystem no presentation counts as running.
bool hook_presentation_under_way() { return ask(g_presentation_hooks.presentation_under_way, false); }
void hook_load_global_preferences() { call(g_settings_dialog_hooks.load_global_preferences); }
void hook_init_equation_view() { call(g_settings_dialog_hooks.init_equation_view); }
void hook_dispose_equation_view() { call(g_settings_dialog_hooks.dispose_equation_view); }
bool hook_is_page_window(WindowPtr window) { return ask(g_settings_dialog_hooks.is_page_window, false, window); }
void hook_click_page_window(const EventRecord *event) { call(g_settings_dialog_hooks.click_page_window, event); }
void hook_update_page_window(WindowPtr window) { call(g_settings_dialog_hooks.update_page_window, window); }
void hook_activate_page_window(WindowPtr window, bool active) { call(g_settings_dialog_hooks.activate_page_window, window, active); }
void hook_close_page_window(WindowPtr window) { call(g_settings_dialog_hooks.close_page_window, window); }
void hook_dispose_page_windows() { call(g_settings_dialog_hooks.dispose_page_windows); }
// The entry is in the settings dialog table, not the diagram table that the name suggests.
void hook_center_diagram_on_point(Point model_point) { call(g_settings_dialog_hooks.center_diagram_on_point, model_point); }
// Without a hook the scroll state is not touched, so the steps the caller put there remain in
// force.
void hook_equation_view_scroll_steps(Scroll_State *state) { call(g_settings_dialog_hooks.equation_view_scroll_steps, state); }
void hook_draw_equation_view(WindowPtr window) { call(g_settings_dialog_hooks.draw_equation_view, window); }
void hook_click_equation_view(const EventRecord *event) { call(g_settings_dialog_hooks.click_equation_view, event); }
void hook_equation_view_menus(bool active) { call(g_settings_dialog_hooks.equation_view_menus, active); }
void hook_init_pads() { call(g_pad_hooks.init_pads); }
void hook_init_graphs() { call(g_pad_hooks.init_graphs); }
void hook_init_tables() { call(g_pad_hooks.init_tables); }
// A null handle is the answer both when no hook is set and when the hook itself answers null. The
// pad wrappers below test only their table entry and pass the handle on unchanged, so a caller
// should test it before handing it to them.
Handle hook_window_pad(WindowPtr window) { return ask(g_pad_hooks.window_pad, Handle(nullptr), window); }
void hook_update_pad(Handle pad) { call(g_pad_hooks.update_pad, pad); }
void hook_activate_pad(Handle pad, bool active) { call(g_pad_hooks.activate_pad, pad, active); }
void hook_hilite_pad_scroll_bars(SInt16 hilite) { call(g_pad_hooks.hilite_pad_scroll_bars, hilite); }
void hook_reopen_pad_windows() { call(g_pad_hooks.reopen_pad_windows); }
bool hook_pad_takes_commands(WindowPtr window) { return ask(g_pad_hooks.pad_takes_commands, false, window); }
bool hook_pad_key(Handle pad, const EventRecord *event) { return ask(g_pad_hooks.pad_key, false, pad, event); }
void hook_click_pad(Handle pad, const EventRecord *event) { call(g_pad_hooks.click_pad, pad, event); }
// The fallback of 0 is also the code print_front_window uses for success, so without a pad
// subsystem nothing is printed and no error is reported.
SInt16 hook_print_pad(Handle pad) { return ask(g_pad_hooks.print_pad, SInt16(0), pad); }
bool hook_pad_at_point(Point local) { return ask(g_pad_hooks.pad_at_point, false, local); }
void hook_edit_pad_page(Handle pad) { call(g_pad_hooks.edit_pad_page, pad); }
void hook_slider_key(SInt16 object, const EventRecord *event) { call(g_device_hooks.slider_key, object, event); }
void hook_lid_key(SInt16 object, const EventRecord *event) { call(g_device_hooks.lid_key, object, event); }
bool hook_device_click(const EventRecord *event) { return ask(g_device_hooks.device_click, false, event); }
// One of three wrappers here that fall back to true, with hook_movie_dialog_filter and
// hook_lock_allows_preferences. Changing it to false for uniformity would turn an absent check
// into a failed one.
bool hook_check_detached_pads() { return ask(g_device_hooks.check_detached_pads, true); }
bool hook_choose_button_converter(SInt16 object) { return ask(g_device_hooks.choose_button_converter, false, object); }
void hook_place_scroll_bars(bool scrolled) { call(g_device_hooks.place_scroll_bars, scrolled); }
// The entry has a shorter name than the wrapper, hilite_lid_controls; a search for the wrapper's
// name does not find it.
void hook_hilite_lid_and_tblock_controls(SInt16 hilite) { call(g_device_hooks.hilite_lid_controls, hilite); }
void hook_init_poster_window() { call(g_presentation_hooks.init_poster_window); }
void hook_register_button_dependents() { call(g_presentation_hooks.register_button_dependents); }
bool hook_button_press_pending() { return ask(g_presentation_hooks.button_press_pending, false); }
bool hook_track_pending_button(Point where) { return ask(g_presentation_hooks.track_pending_button, false, where); }
bool hook_button_window_click(WindowPtr window, Point local) { return ask(g_presentation_hooks.button_window_click, false, window, local); }
bool hook_button_key(const EventRecord *event) { return ask(g_presentation_hooks.button_key, false, event); }
bool hook_is_poster_window(WindowPtr window) { return ask(g_presentation_hooks.is_poster_window, false, window); }
void hook_click_poster_window(const EventRecord *event) { call(g_presentation_hooks.click_poster_window, event); }
bool hook_location_pick_active() { return ask(g_presentation_hooks.location_pick_active, false); }
bool hook_button_object_click(SInt16 object, const EventRecord *event) { return ask(g_presentation_hooks.button_object_click, false, object, event); }
bool hook_button_file_command_issued() { return ask(g_presentation_hooks.button_file_command_issued, false); }
void hook_init_movies() { call(g_story_hooks.init_movies); }
void hook_init_sounds() { call(g_story_hooks.init_sounds); }
void hook_dispose_movies() { call(g_story_hooks.dispose_movies); }
void hook_register_place_dependents() { call(g_story_hooks.register_place_dependents); }
// The fallback is itself a function call, so the test is written out here: passed to ask,
// view_kind_of_window would run on every call, even when the hook answers. The hook replaces the
// shell's own answer entirely and is not combined with it.
SInt16 hook_view_kind_of_window(WindowPtr window)
{
    return g_story_hooks.view_kind_of_window ? g_story_hooks.view_kind_of_window(window) : view_kind_of_window(window);
}
bool hook_is_movie_dialog(WindowPtr window) { return ask(g_story_hooks.is_movie_dialog, false, window); }
// Falls back to true, unlike hook_is_movie_dialog above, which answers false when its entry is
// empty.
bool hook_movie_dialog_filter(const EventRecord *event) { return ask(g_story_hooks.movie_dialog_filter, true, event); }
void hook_movie_dialog_item(SInt16 item) { call(g_story_hooks.movie_dialog_item, item); }
void hook_click_movie_dialog(const EventRecord *event) { call(g_story_hooks.click_movie_dialog, event); }
void hook_idle_movie_controllers() { call(g_story_hooks.idle_movie_controllers); }
// Without a hook nothing is forbidden. Together with the true fallback of
// hook_lock_allows_preferences, this leaves the shell unrestricted when no subsystem supplies a
// lock.
bool hook_lock_forbids_any() { return ask(g_story_hooks.lock_forbids_any, false); }
bool hook_story_told_in_model_layer() { return ask(g_story_hooks.story_told_in_model_layer, false); }
void hook_story_restore_step_view() { call(g_story_hooks.story_restore_step_view); }
void hook_story_reselect_page() { call(g_story_hooks.story_reselect_page); }

// The query and the action are separate entries. With both empty, the query answers false and the
// action does nothing, so the two agree; a neighbour that sets the query should set the action as
// well, or the shell would offer an undo without effect.
bool hook_undo_delete_available() { return ask(g_diagram_hooks.undo_delete_available, false); }
void hook_undo_delete() { call(g_diagram_hooks.undo_delete); }
void hook_clear_undo_delete() { call(g_diagram_hooks.clear_undo_delete); }
bool hook_active_text_command(SInt16 item) { return ask(g_diagram_hooks.active_text_command, false, item); }
void hook_cut_selection() { call(g_diagram_hooks.cut_selection); }
void hook_copy_selection() { call(g_diagram_hooks.copy_selection); }
void hook_paste_selection() { call(g_diagram_hooks.paste_selection); }
void hook_clear_selection() { call(g_diagram_hooks.clear_selection); }
void hook_select_all_objects(bool option) { call(g_diagram_hooks.select_all_objects, option); }
void hook_adjust_plain_selection_item() { call(g_diagram_hooks.adjust_plain_selection_item); }
bool hook_selection_has_plain_objects() { return ask(g_diagram_hooks.selection_has_plain_objects, false); }
void hook_export_text_blocks() { call(g_diagram_hooks.export_text_blocks); }
void hook_drawing_scrolled() { call(g_diagram_hooks.drawing_scrolled); }
void hook_update_window_switch_item() { call(g_diagram_hooks.update_window_switch_item); }
void hook_switch_diagram_and_pads() { call(g_diagram_hooks.switch_diagram_and_pads); }
void hook_relayout_all_tblocks() { call(g_diagram_hooks.relayout_all_tblocks); }
void hook_convert_old_layout() { call(g_diagram_hooks.convert_old_layout); }
// Callers must test for null before indexing. Otherwise the answer is the hook's own pointer, so a
// write through it changes the states it points to, not a copy.
UInt8 *hook_tool_states() { return ask(g_diagram_hooks.tool_states, static_cast<UInt8 *>(nullptr)); }

void hook_global_prefs_dialog() { call(g_settings_dialog_hooks.global_prefs_dialog); }
void hook_time_specs_dialog() { call(g_settings_dialog_hooks.time_specs_dialog); }
void hook_variable_ranges_dialog() { call(g_settings_dialog_hooks.variable_ranges_dialog); }
void hook_sector_run_dialog() { call(g_settings_dialog_hooks.sector_run_dialog); }
void hook_sensitivity_setup_dialog()
{
    // The set-up works on the Model: a page or the equation view in front gives way to its model layer.
    call(g_presentation_hooks.return_to_model_layer);
    call(g_settings_dialog_hooks.sensitivity_setup_dialog);
}
void hook_verify_model_dialog() { call(g_settings_dialog_hooks.verify_model_dialog); }
// The three flags are results. Without a hook none of them is written, so the caller must give
// them values before the call, or it would go on to read undefined ones.
void hook_open_options_dialog(bool *recompile, bool *detach, bool *detach_and_verify)
{
    call(g_settings_dialog_hooks.open_options_dialog, recompile, detach, detach_and_verify);
}
void hook_apply_preferences_to_document() { call(g_settings_dialog_hooks.apply_preferences_to_document); }
void hook_equation_view_copy() { call(g_settings_dialog_hooks.equation_view_copy); }
void hook_equation_view_select_all(bool option) { call(g_settings_dialog_hooks.equation_view_select_all, option); }
bool hook_selection_involves_alias() { return ask(g_settings_dialog_hooks.selection_involves_alias, false); }
void hook_find_dialog() { call(g_settings_dialog_hooks.find_dialog); }

void hook_pad_copy(Handle pad) { call(g_pad_hooks.pad_copy, pad); }
void hook_pad_clear(Handle pad) { call(g_pad_hooks.pad_clear, pad); }
void hook_pad_select_all(Handle pad) { call(g_pad_hooks.pad_select_all, pad); }
// The fallback is -1, not 0, so a caller that treats the answer as a truth value would take an
// absent hook for a selection.
SInt16 hook_pad_selection(Handle pad) { return ask(g_pad_hooks.pad_selection, SInt16(-1), pad); }
bool hook_pad_page_is_graph(Handle pad) { return ask(g_pad_hooks.pad_page_is_graph, false, pad); }
bool hook_pad_table_block_selectable(Handle pad) { return ask(g_pad_hooks.pad_table_block_selectable, false, pad); }
void hook_clear_graph_and_table_pages() { call(g_pad_hooks.clear_graph_and_table_pages); }

// The two lock and restore queries differ on purpose in their fallback: restoring is refused
// without a hook, whereas preferences are allowed.
bool hook_can_restore(SInt16 item) { return ask(g_device_hooks.can_restore, false, item); }
bool hook_lock_allows_preferences() { return ask(g_device_hooks.lock_allows_preferences, true); }
void hook_update_all_device_states(bool redraw) { call(g_device_hooks.update_all_device_states, redraw); }
void hook_refresh_sensitivity_switches() { call(g_device_hooks.refresh_sensitivity_switches); }

void hook_clear_button_clicks() { call(g_presentation_hooks.clear_button_clicks); }
void hook_play_document_startup(Handle book) { call(g_presentation_hooks.play_document_startup, book); }
void hook_lock_document_menus() { call(g_presentation_hooks.lock_document_menus); }

void hook_end_story() { call(g_story_hooks.end_story); }
void hook_bind_interface_references() { call(g_story_hooks.bind_interface_references); }
void hook_restart_book() { call(g_story_hooks.restart_book); }
void hook_refresh_act_panels(SInt16 mask) { call(g_story_hooks.refresh_act_panels, mask); }
// False when the entry is empty, so a caller that reads true as handled goes on to its other
// targets for the edit command.
bool hook_movie_dialog_edit(SInt16 edit_item) { return ask(g_story_hooks.movie_dialog_edit, false, edit_item); }
bool hook_entity_has_object_link(SInt16 entity) { return ask(g_story_hooks.entity_has_object_link, false, entity); }

void hook_sync_diagram_movies(bool show) { call(g_story_hooks.sync_diagram_movies, show); }
void hook_draw_movie_controllers(WindowPtr window) { call(g_story_hooks.draw_movie_controllers, window); }
