// What the model records ask of the subsystems above the store: the diagram drawing model and
// editing, the definition and settings dialogs, graphs and pads, input devices, presentation,
// storytelling, the engine, the store modules written later, the resource texts and the few
// shell entries that the shell table lacks. Each subsystem fills its table at start-up; until
// then every entry is null, and the wrapper below each table calls it only when it is set,
// answering the neutral value otherwise (none, -1, false, 0) unless a line says another.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"
#include "toolbox/types.h"

#include <initializer_list>
#include <string>

// --- Diagram drawing model ---
struct Drawing_Services {
    // The status bits of a container's entity, worked out from its members and links and stored
    // (the container's object index); null: the entity's defined flag as it stands.
    SInt16 (*container_status_flags)(SInt16 container);
    void (*selected_s_containers)(SInt32 *s_count, SInt32 *selected_count);
    bool (*flow_fills_aggregate)(SInt16 flow);
    SInt16 (*sourceless_r_flow_of_sink)(SInt16 flow);
    SInt16 (*container_outflow_fed_by)(SInt16 entity);
    bool (*contained_sources_check)(SInt16 entity);
    bool (*feeds_container_chain)(SInt16 stock);
    SInt16 (*r_flow_first_input)(SInt16 flow);
    SInt16 (*container_model_index)(SInt16 object);  // entity of the object's container
    void (*inval_object)(SInt16 object);
    void (*inval_diagram_window)();
    Handle (*new_object_grid)();
    void (*dispose_object_grid)(Handle grid);
    void (*set_diagram_font)();
    bool (*containers_expanded)();
    SInt16 (*object_segment_direction)(SInt16 object, SInt16 segment); // 0..3; above 3 none
    bool (*has_alt_location)(SInt16 object);
    void (*container_remove_member)(SInt16 member, SInt16 container);
    // Run control (null: nothing happens; the link count reads 1, a connected object).
    void (*run_redraw_model_diagram)(bool first, bool has_unsectored_containers);
    SInt16 (*object_link_count)(SInt16 object); // links of a process-layer object
    void (*set_object_in_run_mark)(SInt16 object, bool in_run);
    // A drawing of a document just accepted, once the whole document is read: its references
    // checked, its zoom made usable and its grid filled.
    void (*drawing_read)(Drawing_Handle drawing);
    // Every object's cached bounds in the current drawing worked out again, after a change that
    // resized objects (null: nothing happens).
    void (*refit_all_bounds)();
};
Drawing_Services &drawing_services();
void reset_drawing_services();
SInt16 svc_container_status_flags(SInt16 container);
void svc_selected_s_containers(SInt32 *s_count, SInt32 *selected_count); // 0, 0 by default
bool svc_flow_fills_aggregate(SInt16 flow);
SInt16 svc_sourceless_r_flow_of_sink(SInt16 flow);
SInt16 svc_container_outflow_fed_by(SInt16 entity);
bool svc_contained_sources_check(SInt16 entity);
bool svc_feeds_container_chain(SInt16 stock);
SInt16 svc_r_flow_first_input(SInt16 flow);
SInt16 svc_container_model_index(SInt16 object);
void svc_inval_object(SInt16 object);
void svc_inval_diagram_window();
Handle svc_new_object_grid(); // default: an empty handle, so a drawing always has a grid
void svc_dispose_object_grid(Handle grid); // default: disposes the handle
void svc_set_diagram_font();
bool svc_containers_expanded();
SInt16 svc_object_segment_direction(SInt16 object, SInt16 segment); // default 4: none
bool svc_has_alt_location(SInt16 object);
void svc_container_remove_member(SInt16 member, SInt16 container);
void svc_drawing_read(Drawing_Handle drawing);
void svc_refit_all_bounds();

// --- Diagram editing ---
struct Editing_Services {
    SInt16 (*view_mode)(); // 0 model layer, 1 process layer, 2 equation view
    void (*set_view_mode)(SInt16 mode);
    SInt16 (*new_diagram_object)(UInt8 kind, Point where, SInt16 entity_index, bool in_container);
    void (*dispose_diagram_object)(SInt16 object);
    void (*dispose_object_record)(SInt16 object);
    bool (*attach_list_add)(SInt16 index, SInt16 object); // false when memory ran out
    void (*assign_object_to_sector)(SInt16 object);
    void (*toggle_all_containers)();
    void (*reroute_attached_pipes)(SInt16 object, SInt16 a, SInt16 b);
    SInt16 (*base_tool_number)(SInt16 tool);
    // Run control and the pre-run checks (null: nothing happens; the tool reads 9, the run tool).
    SInt16 (*current_tool)();
    void (*select_tool)(SInt16 tool);
    void (*deselect_all)();
    void (*select_object)(SInt16 object);
    void (*track_mouse_hover)(); // reads the mouse; palette tooltip and hover popup
    void (*blink_name_editor)(Drawing_Handle drawing, SInt16 object);
    SInt16 (*sector_containing_object)(SInt16 object); // -1 none
    SInt16 (*pipe_end_cloud)(SInt16 flow, SInt16 end);  // 0 source, 1 sink; -1 none
    // Hit tests of one object at a window point (null: nothing is hit).
    SInt16 (*hit_test_object)(Point where, SInt16 object, bool names); // the object hit, -1 none
    bool (*hit_test_pipe)(Point where, SInt16 object);                  // on the pipe's route
    // The object's kind follows its entity's new kind (after the entity changed kind).
    void (*apply_object_kind_change)(SInt16 object, UInt8 new_kind, UInt8 old_kind);
    // Sectors and frames (null: nothing happens): a new sector's set-up, the release of a
    // disposed sector's contents, and the movie of a frame that goes.
    void (*new_sector)(SInt16 sector);
    void (*release_sector_contents)(SInt16 sector);
    void (*detach_frame_movie)(SInt16 object);
    // Pointer editing's pipe routines (null: the moves of diagram editing do without them): the
    // tidying of a route at one end (0, 1; 2 keeps both ends), the move of a pipe whose two ends
    // are selected, the move of a flow's valve along its pipe by an arrow key, and the release of
    // an object's sector before it moves.
    void (*normalize_pipe_route)(SInt16 pipe, SInt16 end);
    void (*move_pipe)(SInt16 dh, SInt16 dv, SInt16 pipe, SInt16 frame_dh, SInt16 frame_dv);
    void (*nudge_flow)(SInt16 flow, UInt8 key, bool shift);
    void (*detach_from_sector)(SInt16 object);
    // Flow links (null: links are made bare): the element links of a new element of an arrayed
    // flow, and the naming ties that a new link between two entities cuts.
    void (*relink_flow_element)(SInt16 flow, SInt16 element);
    void (*refresh_link_names)(SInt16 entity);
};
Editing_Services &editing_services();
void reset_editing_services();
SInt16 svc_view_mode();
void svc_set_view_mode(SInt16 mode);
SInt16 svc_current_tool();           // default: the pointer (9)
void svc_select_tool(SInt16 tool);   // default: nothing
// Default: a zeroed object record of the kind at the place, shown, with no partner, no twin and
// no alternate location, filed in the current drawing.
SInt16 svc_new_diagram_object(UInt8 kind, Point where, SInt16 entity_index, bool in_container);
void svc_dispose_diagram_object(SInt16 object);  // default: svc_dispose_object_record
void svc_dispose_object_record(SInt16 object); // default: store_dispose_object_record
// The store's own part: frees the record's attachments, pipe points, name (or a container's
// member LIST), text and dependents, then the record; empties the slot and counts it out of
// object_count. The per-kind records are the seam's (store/interface/record_disposal.h).
void store_dispose_object_record(SInt16 object);
// The same for a record in no slot (one read but not filed); its per-kind records go first
// (store/interface/record_disposal.h).
void store_dispose_loose_object(Object_Handle object);
bool svc_attach_list_add(SInt16 index, SInt16 object); // default: adds it unless present
void svc_assign_object_to_sector(SInt16 object);
void svc_toggle_all_containers();
void svc_reroute_attached_pipes(SInt16 object, SInt16 a, SInt16 b);
// Default: 6 -> 7, 32..35 -> 1, 36 -> 3, 37 -> 5, others unchanged.
SInt16 svc_base_tool_number(SInt16 tool);
SInt16 svc_hit_test_object(Point where, SInt16 object, bool names);
bool svc_hit_test_pipe(Point where, SInt16 object);

// --- Variable definition dialogs ---
struct Definition_Services {
    void (*set_entity_status_flag)(SInt16 entity, SInt16 status);
    bool (*r_flow_target_ok)(SInt16 stock);
};
Definition_Services &definition_services();
void reset_definition_services();
void svc_set_entity_status_flag(SInt16 entity, SInt16 status); // default: stores `defined`
bool svc_r_flow_target_ok(SInt16 stock);

// --- Model settings dialogs and equation view ---
struct Settings_Services {
    void (*mark_entity_names_stale)();
    void (*entity_index_add)(SInt16 entity);
    void (*entity_index_remove)(SInt16 entity); // before a change of its name or category
    void (*dispose_entity_index)(Handle index);
    void (*set_current_entity_index)(Handle index);
    void (*dispose_equation_view)(Handle view);
    // Run control (null: nothing happens, no containers outside sectors).
    void (*goto_entity_in_view)(SInt16 view_type, SInt16 index);
    void (*ensure_sorted_entity_names)(bool rebuild);
    SInt32 (*unsectored_container_count)();
    // The entity index of a new or read Simulation_Model, and its filling once a Model is read
    // whole (null: none); the equation view of a new or read Model (null: none).
    Handle (*new_entity_index)();
    void (*rebuild_entity_index)(Handle model);
    Handle (*new_equation_view)();
    // An entity that is being deleted leaves the index (a container with its own group).
    void (*entity_index_delete)(SInt16 entity);
    // The compiler's name look-up: the entity whose upper-cased display name is the counted
    // string, elements of arrays apart; -1 when none.
    SInt16 (*find_upper_name)(ConstStringPtr upper);
};
Settings_Services &settings_services();
void reset_settings_services();
// Names changed: entity's name (a name given or changed), or any (-1: entities pasted, restored
// or deleted, a table read or gone).
void svc_mark_entity_names_stale(SInt16 entity = -1);
// A table of names read or gone: only the compiler's keyed names hear of it.
void note_entity_names_replaced();
// The lowest entity whose name changed since the last call (0 after a change of any), -1 none;
// for the compiler's names keyed for look-up, its one caller.
SInt16 take_lowest_renamed_entity();
void svc_entity_index_add(SInt16 entity);
void svc_entity_index_remove(SInt16 entity);
void svc_dispose_entity_index(Handle index);     // default: disposes the handle
void svc_set_current_entity_index(Handle index);
void svc_dispose_equation_view(Handle view);     // default: disposes the handle
Handle svc_new_entity_index();
void svc_rebuild_entity_index(Handle model);
Handle svc_new_equation_view();
void svc_entity_index_delete(SInt16 entity);

// --- Graphs, tables and pads ---
struct Pad_Services {
    void (*dispose_pad_list)(Handle pads);
    Model_Index (*pad_linked_entity_ref)(Handle pad);
    // Run control (null: nothing happens, no page takes part).
    bool (*prepare_graphs_for_run)(SInt16 flag);
    bool (*prepare_tables_for_run)();
    void (*update_graphs_for_step)();
    void (*update_tables_for_step)();
    void (*add_pending_table_rows)();
    void (*refresh_pending_table_rows)();
    void (*finish_pads_after_run)();
    bool (*any_graph_page)();
    bool (*document_has_table_pad)();
    void (*set_graph_plot_position)(SInt32 position);
    // The graph pages' count of plotted time points of the run in progress (null: none).
    SInt32 (*graph_point_count)();
    // Every graph page that keeps one curve per run and has curves: the entity of its first
    // curve, its curve count and the entity of its second curve when paired (-1 otherwise).
    void (*each_multi_run_graph)(void (*visit)(SInt16 first_entity, SInt16 curve_count, SInt16 paired_entity));
    // Diagram editing (null: nothing happens, no pad is shown): loop-listing pages whose loops
    // are gone are dropped; the union of the stored rectangles of the pads shown in the current
    // drawing window (model units), false when none is shown.
    void (*purge_stale_loop_pages)();
    bool (*window_pads_bounds)(Rect *bounds);
    // The pad of a pad icon 'D' that is being deleted goes with it (an embedded pad's window area
    // is invalidated first); null: the icon goes alone.
    void (*dispose_object_pad)(SInt16 icon);
    // The time specs (null: no page keeps runs to compare, nothing is reset): whether a graph
    // page that keeps one curve per run holds runs, clearing those graphs and the tables' runs,
    // and whether a page holds a curve the user drew.
    bool (*any_multi_run_graph_in_use)();
    void (*reset_multi_run_graphs)();
    void (*reset_tables)();
    bool (*any_user_curve_page)();
    // An Act switch: flag 1 saves each graph and table page's lock flag and locks the page,
    // flag 0 gives each page back its saved flag.
    void (*swap_pad_locks)(Handle pads, SInt16 flag);
    // Variables (null: pages keep the curves and columns of a gone variable): a variable being
    // deleted leaves the graph and table pages; a renamed one has their labels drawn again.
    void (*remove_entity_from_graphs)(SInt16 entity);
    void (*refresh_graphs_of_entity)(SInt16 entity);
    void (*drop_entity_from_tables)(SInt16 entity);
    void (*refresh_tables_of_entity)(SInt16 entity);
};
Pad_Services &pad_services();
void reset_pad_services();
void svc_dispose_pad_list(Handle pads);          // default: disposes the handle
Model_Index svc_pad_linked_entity_ref(Handle pad);

// --- Input devices ---
struct Device_Services {
    void (*unlink_device)(Drawing_Handle drawing, SInt16 object);
    SInt32 (*lid_row_of_entity)(Drawing_Handle drawing, SInt16 object, Simulation_Handle model, SInt16 entity);
    Model_Index (*lid_linked_entity_ref)(Drawing_Handle drawing, SInt16 object);
    bool (*slider_active_in)(Drawing_Handle drawing, SInt16 object);
    bool (*switch_active_in)(Drawing_Handle drawing, SInt16 object);
    bool (*lid_drives_entity)(Drawing_Handle drawing, SInt16 object, Simulation_Handle model, SInt16 entity);
    double (*slider_value_in)(Drawing_Handle drawing, SInt16 object);
    double (*switch_value_in)(Drawing_Handle drawing, SInt16 object);
    double (*lid_value_at)(Drawing_Handle drawing, SInt16 object, SInt32 row);
    Model_Index (*slider_entity_ref)(Handle slider_record); // the bound variable of a slider_type
    // Run control: the list of sliders with a change limit (null: nothing happens).
    void (*collect_sliders)();
    void (*reset_slider_change_counts)();
    void (*rewind_limited_sliders)();
    void (*record_limited_slider_values)();
    void (*drop_limited_sliders)();
    // Diagram editing (null: nothing happens; no linked device, switch style 1, empty rectangles).
    void (*init_device_record)(SInt16 object); // the record of a new '@', 'J', 'L', 'R', 'W' or 'Z'
    void (*unlink_flash_from_switch)(Drawing_Handle drawing, SInt16 object); // both drawings
    void (*drop_lid_links)(SInt16 object);
    SInt16 (*linked_device_of)(SInt16 object); // the device a slider's or switch's record names, -1
    SInt16 (*switch_style)(SInt16 object);
    Rect (*switch_label_rect)(SInt16 object);  // window pixels
    Rect (*switch_lever_rect)(SInt16 object);
    // A sector's switch (a 'W' record) after the sector run dialog: dimmed while sectors do not
    // run by themselves, and active unless its sector runs (null: switches stay as they are).
    void (*set_sector_switch_state)(Handle switch_record, bool disabled, bool active);
};
Device_Services &device_services();
void reset_device_services();
// The devices' change count: moves with every change that can alter whether a device drives a
// variable, the value it hands or what it shows, so that a run and the run-time refresh can keep
// their answers while it stands. Every input the program takes in moves it (what the user does
// reaches a device only through input); the routines that change a device without input (a
// run's pulses, a group's shares, an Act's links, Restore) note their change.
void note_device_change();
UInt32 device_change_count();
void svc_unlink_device(Drawing_Handle drawing, SInt16 object);
SInt32 svc_lid_row_of_entity(Drawing_Handle drawing, SInt16 object, Simulation_Handle model, SInt16 entity);
Model_Index svc_lid_linked_entity_ref(Drawing_Handle drawing, SInt16 object);
bool svc_slider_active_in(Drawing_Handle drawing, SInt16 object);
bool svc_switch_active_in(Drawing_Handle drawing, SInt16 object);
bool svc_lid_drives_entity(Drawing_Handle drawing, SInt16 object, Simulation_Handle model, SInt16 entity);
double svc_slider_value_in(Drawing_Handle drawing, SInt16 object);
double svc_switch_value_in(Drawing_Handle drawing, SInt16 object);
double svc_lid_value_at(Drawing_Handle drawing, SInt16 object, SInt32 row);
Model_Index svc_slider_entity_ref(Handle slider_record);

// --- Buttons, posters and presentation ---
struct Presentation_Services {
    void (*push_nav_history)(Handle place);
    Model_Index (*gf_input_entity_ref)(Handle gf_record); // the linked entity of a gf_type
    // Run control and the pre-run checks (null: nothing happens, no poster window, no place).
    bool (*poster_window_open)();
    void (*refresh_poster_window)();
    void (*poster_window_idle)();
    void (*pause_poster_window)(); // opens it when the preference asks, else refreshes it when open
    void (*close_finished_button_movie)();
    Handle (*slider_change_limit_place)();
    void (*goto_place)(Handle place);
    void (*build_process_frames)();
    // Diagram editing (null: nothing happens).
    void (*init_button_object)(SInt16 object);
    void (*unlink_sector_buttons)(Drawing_Handle drawing, SInt16 sector); // buttons of both drawings
    void (*relink_button_variable)(SInt16 button);
    void (*adjust_restore_menu)();
    // The process-layer twins of pipes, while the document keeps the layers in step (null: no
    // twin): of a new model flow, of the model flows a new 'F' or 'C' pipe matches, of an
    // object's flows and of the connectors attached to an object.
    void (*twin_new_flow)(SInt16 flow_object, SInt16 start, SInt16 end);
    void (*twin_new_f_pipe)(SInt16 pipe);
    void (*twin_new_c_pipe)(SInt16 pipe);
    void (*refresh_process_twin)(SInt16 object);
    void (*refresh_connector_twins)(SInt16 object);
};
Presentation_Services &presentation_services();
void reset_presentation_services();
void svc_push_nav_history(Handle place);
Model_Index svc_gf_input_entity_ref(Handle gf_record);

// --- Storytelling, loops, movies and sounds ---
struct Story_Services {
    Handle (*document_prefs)(Handle book_or_play);
    void (*story_restore_drawing)(Drawing_Handle drawing);
    void (*attach_view_drawing)(Handle play, SInt16 view_type);
    void *(*document_window)(Handle book, SInt16 view_type);
    Handle (*manuscript_play)(Handle manuscript);
    Handle (*play_record_owner)(void *scene_or_panel); // the Act of a Scene or Panel
    Handle (*play_where_of_object)(Drawing_Handle drawing, SInt16 object, bool register_place);
    Handle (*play_where_capture)(bool register_place);
    void (*play_where_goto)(Handle place);
    // Restores the place's scroll origin and zoom; null when the document lock refuses it.
    Handle (*play_where_apply)(Handle place);
    void (*play_where_dispose)(Handle place);
    Handle (*play_where_copy)(Handle place); // a registered copy; null when memory fails
    // Run control, partial runs and the pre-run checks (null: nothing happens, everything shown,
    // no connector, no movie).
    void (*refresh_interface_objects)(Handle act);
    void (*sync_movies_to_values)();
    void (*stop_all_movies)();
    void (*reset_button_conditions)(SInt16 kind);
    void (*check_button_conditions)();
    void (*clear_act_transient_state)();
    bool (*movie_playing)();
    bool (*entity_shown_in_model_layer)(SInt16 entity);
    bool (*object_shown)(Drawing_Handle drawing, SInt16 object);
    SInt16 (*connector_between_objects)(Drawing_Handle drawing, SInt16 from, SInt16 to); // -1 none
    // In trace state: the object still leads to something hidden, and carries the trace mark in
    // place of its centre mark (null: no mark).
    bool (*has_trace_mark)(Drawing_Handle drawing, SInt16 object);
    SInt16 (*loop_trace_object)(); // the model-layer object of the variable a loop trace follows; -1 none
    void (*show_view_window)(Handle play, SInt16 view_type);
    // The object's movie attachment: false when it has none; else its entity, its flag byte and
    // whether one of its entries has no loaded movie.
    bool (*movie_attachment)(Drawing_Handle drawing, SInt16 object, SInt16 *entity, UInt8 *flags, bool *missing);
    // Diagram editing (null: nothing happens; no linked object).
    void (*remove_act_button)(Handle act, Drawing_Handle drawing, SInt16 button);
    void (*remove_entity_object_link)(Handle act, SInt16 entity); // the Entity_Controller_Map entry
    void (*remove_object_from_stories)(Drawing_Handle drawing, SInt16 object); // both drawings
    Model_Index (*linked_object_ref)(Handle act, SInt16 entity); // (drawing, object) of its device
    // The current Act's sequence and scene positions and counts; false without a current Act.
    bool (*current_act_positions)(SInt32 *sequence, SInt32 *sequence_count, SInt32 *scene, SInt32 *scene_count);
};
Story_Services &story_services();
void reset_story_services();
Handle document_prefs(Handle book_or_play); // null for a null record or without the service
void svc_story_restore_drawing(Drawing_Handle drawing);
void svc_attach_view_drawing(Handle play, SInt16 view_type);
void *svc_document_window(Handle book, SInt16 view_type);
Handle svc_manuscript_play(Handle manuscript);
Handle svc_play_record_owner(void *scene_or_panel);
Handle svc_play_where_of_object(Drawing_Handle drawing, SInt16 object, bool register_place);
Handle svc_play_where_capture(bool register_place);
void svc_play_where_goto(Handle place);
Handle svc_play_where_apply(Handle place); // null without the service
void svc_play_where_dispose(Handle place); // default: disposes the handle
Handle svc_play_where_copy(Handle place);   // default: a byte copy

// --- The engine ---
struct Engine_Services {
    bool (*is_constant_equation)(Handle tokens, SInt16 token_count);
    double (*constant_equation_value)(Handle tokens, SInt16 token_count);
    void (*prune_run_histories)(Simulation_Handle model);
    // Recompiles the entity's equation; answers the status to store (0 refused).
    SInt16 (*recompile_entity)(SInt16 entity);
    SInt16 (*run_phase)();     // 0 initialising, 1 stepping, 2 final pass, 3 resumed
    SInt16 (*run_substep)();   // 0 Euler, 1-2 Runge-Kutta 2, 3-6 Runge-Kutta 4
    bool (*sensitivity_run_on)();
};
Engine_Services &engine_services();
void reset_engine_services();
bool svc_is_constant_equation(Handle tokens, SInt16 token_count);
double svc_constant_equation_value(Handle tokens, SInt16 token_count);
void svc_prune_run_histories(Simulation_Handle model);
SInt16 svc_recompile_entity(SInt16 entity);
SInt16 svc_run_phase();   // default -1: no run, so no device values apply
SInt16 svc_run_substep();
bool svc_sensitivity_run_on();

// --- Store modules written later (array elements, arrayed entities, subscripts, deletion) ---
struct Store_Services {
    bool (*array_all_constant)(SInt16 entity);
    void (*dispose_array_info)(Handle array_info);
    void (*dispose_subscript_tuple)(Handle tuple);
    void (*dispose_subscript_set_list)(Handle list);
    void (*delete_diagram_object)(SInt16 object);
    void (*dispose_units)(Handle units);
    void (*dispose_run_work)(Handle work);
    void (*dispose_queue)(Handle first_batch);
    void (*dispose_poster)(Handle poster);
    void (*notify_dependents_gone)(Handle registry); // message 1 to a drawing's dependents
    void (*dispose_dependents)(Handle registry);
    void (*dispose_sense_setup)(Handle setup);
};
Store_Services &store_services();
void reset_store_services();
bool svc_array_all_constant(SInt16 entity);
void svc_dispose_array_info(Handle array_info);   // default: disposes the handle
void svc_dispose_subscript_tuple(Handle tuple);   // default: disposes the handle
void svc_dispose_subscript_set_list(Handle list); // default: dispose_sset_list
void svc_delete_diagram_object(SInt16 object);    // default: svc_dispose_diagram_object
void svc_dispose_units(Handle units);             // default: disposes the handle
void svc_dispose_run_work(Handle work);           // default: disposes the handle
void svc_dispose_queue(Handle first_batch);       // default: disposes the handle
void svc_dispose_poster(Handle poster);           // default: disposes the handle
void svc_notify_dependents_gone(Handle registry);
void svc_dispose_dependents(Handle registry);     // default: disposes the handle
void svc_dispose_sense_setup(Handle setup);       // default: disposes the handle

// --- Shell entries the shell table lacks ---
struct Shell_Extras {
    void (*enable_menu_item)(SInt16 menu, SInt16 item, bool enabled);
    void (*retitle_run_menu)(SInt16 item_of_list_901);
    // The pipe points of a flow object (and the alternate list); the caller neither changes nor
    // frees the handle. Default: the object's own pipe point fields.
    void (*flow_pipe_points)(SInt16 object, SInt16 *count, Handle *points);
    void (*flow_alt_pipe_points)(SInt16 object, SInt16 *count, Handle *points);
    void (*reset_release_word)(); // also clears the palette's changed flag
    // Run control (null: nothing happens; the display name is the name with breaks as "_").
    void (*entity_display_name)(SInt16 entity, char *out, Size size);
    void (*mark_document_changed)();
    bool (*help_window_in_front)();
    void (*post_dde_advise)();
    void (*redraw_menu_bar)();
    void (*hide_colour_palette)();
    void (*run_state_menus)(SInt16 stage); // kRunMenus... of engine/run/run_control.h
    bool (*run_palette_rect)(Rect *port);  // false while the run-control palette is hidden
};
Shell_Extras &shell_extras();
void reset_shell_extras();
void svc_enable_menu_item(SInt16 menu, SInt16 item, bool enabled);
void svc_retitle_run_menu(SInt16 item_of_list_901);
void svc_reset_release_word();
// Marks the open document changed (an edit, never a selection or a scroll); nothing while the
// entry is empty.
void svc_mark_changed();
void svc_flow_pipe_points(SInt16 object, SInt16 *count, Handle *points);
void svc_flow_alt_pipe_points(SInt16 object, SInt16 *count, Handle *points); // default: none
// The name a message shows for an entity; default: its name, line breaks as "_" (as blanks in
// sub-models and their kin 'D'). Empty for a free slot.
void svc_entity_display_name(SInt16 entity, char *out, Size size);
// The entity's name with line breaks as '_' (spaces for 'S' and 'D'), at most size - 1
// characters; empty for an index that names no entity.
void plain_entity_display_name(SInt16 entity, char *out, Size size);

// --- Resource texts ---
// Item `item` of string list `list` as a counted string; empty when there is no such text. The
// texts come from the resource file (GetIndString) unless a stand-in lookup is set (tests).
using String_Lookup = void (*)(StringPtr out, SInt16 list, SInt16 item);
void set_string_lookup(String_Lookup lookup); // null puts the resource file back
void store_string(StringPtr out, SInt16 list, SInt16 item);
// The same text with its "%s" (or, lacking one, its end) taking `detail`.
std::string message_text(SInt16 list, SInt16 item, const std::string &detail);
// Replaces the printf placeholders of `format` ("%s", "%d", "%ld", "%g", "%.0f" and their kin:
// flags, width and precision, then one conversion letter), in order, by the values, each already
// a text; "%%" gives "%"; a placeholder without a value is left out.
std::string fill_placeholders(const std::string &format, std::initializer_list<std::string> values);

// Every table back to empty (tests).
void reset_all_model_services();
