// The recording stand-in for the neighbouring subsystems.
#include "tests/shell/neighbour_recorder.h"

#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/windows/generic_window.h"
#include "shell/program/neighbour_hooks.h"

#include <algorithm>

namespace {

// Puts a recorder behind six hook tables, so a test can run the shell without its neighbours and
// see which of them it called, and in what order. The constructor stores the recorder's address
// here and fills the tables with lambdas that capture nothing and so reach the recorder through
// this pointer. A call from the shell lands in a lambda, which in nearly all cases passes its name
// to note and then returns a fixed value or one read from the recorder's fields. The destructor
// undoes both steps. Pointer and tables are shared by the whole program, so one recorder may live
// at a time.
Neighbour_Recorder *g_recorder = nullptr;

// The lambdas call this before they read an answer or store an argument, so a callback can still
// change the answer of the very call it is told about: setting name_editing at "name_edit_active"
// makes that call return true. For the same reason it sees layer_positions without the position
// now arriving.
void note(const char *name)
{
    // With no recorder alive the name is dropped. This covers note alone; the lambdas that read a
    // field go through the pointer unchecked and need a live recorder.
    if (!g_recorder)
        return;
    g_recorder->calls.emplace_back(name);
    // An empty std::function throws when called, hence the test. The callback gets a reference to
    // the element inside calls, good until that vector grows; a callback that makes further hooks
    // fire must copy the string first if it wants it afterwards.
    if (g_recorder->on_call)
        g_recorder->on_call(g_recorder->calls.back());
}

} // namespace

// Installs by plain assignment, so whatever the tables held before is replaced and not kept. A
// test that wants a hook of its own must set it after the recorder is built.
Neighbour_Recorder::Neighbour_Recorder()
{
    // Set before the tables are filled, so that no entry is in place without a recorder behind it.
    g_recorder = this;
    // Designated initialisers must follow the declaration order of the members, so a new hook goes
    // in at its declared place. Three entries here note nothing and cannot be counted:
    // text_block_editing, drawing_scrolled and active_text_command. Two add their flag to the
    // name, so draw_tool_strip(true) is recorded as "draw_tool_strip active". tool_states returns
    // the recorder's own array, not a copy, so bytes written through it are seen by the test.
    // commit_name_edit ends the edit, so a later name_edit_active answers false.
    diagram_hooks() = Diagram_Hooks{
        .init_diagram_tools = []() -> void { note("init_diagram_tools"); },
        .create_tooltip_window = []() -> void { note("create_tooltip_window"); },
        .create_hover_window = []() -> void { note("create_hover_window"); },
        .init_paste_kind_sets = []() -> void { note("init_paste_kind_sets"); },
        .dispose_paste_kind_sets = []() -> void { note("dispose_paste_kind_sets"); },
        .read_private_scrap = []() -> void { note("read_private_scrap"); },
        .adjust_diagram_cursor = [](bool moving) -> void { note("adjust_diagram_cursor"); },
        .cursor_for_point = [](Point where, UInt16 modifiers) -> SInt16 { note("cursor_for_point"); return -1; },
        .remembered_tool = []() -> SInt16 { note("remembered_tool"); return -1; },
        .frame_tool_flag = []() -> bool { note("frame_tool_flag"); return false; },
        .clear_frame_tool_flag = []() -> void { note("clear_frame_tool_flag"); },
        .suspend_tools = [](bool suspend) -> void { note("suspend_tools"); },
        .name_edit_active = []() -> bool { note("name_edit_active"); return g_recorder->name_editing; },
        .name_edit_rect = [](Rect *local) -> bool { note("name_edit_rect"); return false; },
        .commit_name_edit = []() -> void { note("commit_name_edit"); g_recorder->name_editing = false; g_recorder->quit_at_commit = quit_flag(); },
        .text_block_editing = []() -> bool { return false; },
        .diagram_chrome_click = [](WindowPtr window, Point local, const EventRecord *event) -> SInt16 { note("diagram_chrome_click"); return g_recorder->chrome_answer; },
        .diagram_key = [](const EventRecord *event, bool shift) -> bool { note("diagram_key"); return false; },
        .hover_popup_key = [](const EventRecord *event) -> bool { note("hover_popup_key"); return false; },
        .hover_popup_click = [](WindowPtr window, const EventRecord *event) -> bool { note("hover_popup_click"); return false; },
        .is_hover_window = [](WindowPtr window) -> bool { note("is_hover_window"); return false; },
        .end_hover_popup = []() -> void { note("end_hover_popup"); },
        .layer_switch_action = [](SInt16 position) -> void { note("layer_switch_action"); g_recorder->layer_positions.push_back(position); },
        .zoom_in = []() -> void { note("zoom_in"); },
        .zoom_out = []() -> void { note("zoom_out"); },
        .undo_delete_available = []() -> bool { note("undo_delete_available"); return false; },
        .undo_delete = []() -> void { note("undo_delete"); },
        .clear_undo_delete = []() -> void { note("clear_undo_delete"); },
        .cut_selection = []() -> void { note("cut_selection"); },
        .copy_selection = []() -> void { note("copy_selection"); },
        .paste_selection = []() -> void { note("paste_selection"); },
        .clear_selection = []() -> void { note("clear_selection"); },
        .select_all_objects = [](bool option) -> void { note("select_all_objects"); },
        .adjust_plain_selection_item = []() -> void { note("adjust_plain_selection_item"); },
        .selection_has_plain_objects = []() -> bool { note("selection_has_plain_objects"); return false; },
        .export_text_blocks = []() -> void { note("export_text_blocks"); },
        .drawing_scrolled = []() -> void {},
        .update_window_switch_item = []() -> void { note("update_window_switch_item"); },
        .relayout_all_tblocks = []() -> void { note("relayout_all_tblocks"); },
        .convert_old_layout = []() -> void { note("convert_old_layout"); },
        .tool_states = []() -> UInt8 * { note("tool_states"); return g_recorder->tool_states; },
        .layout_palette_buttons = []() -> void { note("layout_palette_buttons"); },
        .layout_mode_buttons = [](SInt16 view_mode) -> void { note("layout_mode_buttons"); },
        .draw_tool_strip = [](bool active) -> void { note(active ? "draw_tool_strip active" : "draw_tool_strip inactive"); },
        .update_tool_availability = [](bool active) -> void { note("update_tool_availability"); },
        .adjust_diagram_menus = [](bool active) -> void { note(active ? "adjust_diagram_menus active" : "adjust_diagram_menus inactive"); },
        .clip_diagram_content = []() -> void { note("clip_diagram_content"); },
        .unclip_diagram_content = []() -> void { note("unclip_diagram_content"); },
        .diagram_content_rect = [](Rect *local) -> bool { note("diagram_content_rect"); return false; },
        .draw_diagram_update = [](WindowPtr window) -> void { note("draw_diagram_update"); },
        .drawing_content_click = [](WindowPtr window, const EventRecord *event) -> void { note("drawing_content_click"); },
        .check_drawing_consistency = []() -> void { note("check_drawing_consistency"); },
        .button_at_point = [](Point local) -> SInt16 { note("button_at_point"); return -1; },
        .set_remembered_tool = [](SInt16 tool) -> void { note("set_remembered_tool"); g_recorder->remembered_tools.push_back(tool); },
        .grid_cover_point = [](Point corner) -> void { note("grid_cover_point"); },
        .diagram_area_under = [](WindowPtr, const Rect *) -> long { note("diagram_area_under"); return -1; },
        .sector_run_possible = []() -> bool { note("sector_run_possible"); return false; },
        .colour_swatch_rect = [](Rect *local) -> bool { note("colour_swatch_rect"); return false; },
        .show_colour_swatch = [](bool pressed) -> void { note("show_colour_swatch"); },
        .active_text_command = [](SInt16 item) -> bool { return false; },
        .switch_diagram_and_pads = []() -> void { note("switch_diagram_and_pads"); },
    };
    // Both questions in this table, is_page_window and selection_involves_alias, are answered
    // false. The dialog entries return as soon as they are noted, so a test gets past them without
    // scripting a dialog.
    settings_dialog_hooks() = Settings_Dialog_Hooks{
        .load_global_preferences = []() -> void { note("load_global_preferences"); },
        .init_equation_view = []() -> void { note("init_equation_view"); },
        .dispose_equation_view = []() -> void { note("dispose_equation_view"); },
        .is_page_window = [](WindowPtr window) -> bool { note("is_page_window"); return false; },
        .click_page_window = [](const EventRecord *event) -> void { note("click_page_window"); },
        .update_page_window = [](WindowPtr window) -> void { note("update_page_window"); },
        .activate_page_window = [](WindowPtr window, bool active) -> void { note("activate_page_window"); },
        .close_page_window = [](WindowPtr window) -> void { note("close_page_window"); },
        .dispose_page_windows = []() -> void {}, // at every document release: not noted
        .center_diagram_on_point = [](Point model_point) -> void { note("center_diagram_on_point"); },
        .clear_equation_selection = []() -> void { note("clear_equation_selection"); },
        .global_prefs_dialog = []() -> void { note("global_prefs_dialog"); },
        .time_specs_dialog = []() -> void { note("time_specs_dialog"); },
        .variable_ranges_dialog = []() -> void { note("variable_ranges_dialog"); },
        .sector_run_dialog = []() -> void { note("sector_run_dialog"); },
        .sensitivity_setup_dialog = []() -> void { note("sensitivity_setup_dialog"); },
        .verify_model_dialog = []() -> void { note("verify_model_dialog"); },
        .open_options_dialog = [](bool *recompile, bool *detach, bool *detach_and_verify) -> void {
            // Noted first, so on_call may still alter open_options before the values are copied
            // out. As an example, {false, true, false} sets detach alone. All three pointers are
            // written on every call and without a check, so the caller must pass three valid
            // addresses.
            note("open_options_dialog");
            *recompile = g_recorder->open_options[0];
            *detach = g_recorder->open_options[1];
            *detach_and_verify = g_recorder->open_options[2];
        },
        .apply_preferences_to_document = []() -> void { note("apply_preferences_to_document"); },
        .equation_view_copy = []() -> void { note("equation_view_copy"); },
        .equation_view_select_all = [](bool option) -> void { note("equation_view_select_all"); },
        .selection_involves_alias = []() -> bool { note("selection_involves_alias"); return false; },
        .equation_view_scroll_steps = [](Scroll_State *state) -> void { note("equation_view_scroll_steps"); },
        .draw_equation_view = [](WindowPtr window) -> void { note("draw_equation_view"); },
        .click_equation_view = [](const EventRecord *event) -> void { note("click_equation_view"); },
        .equation_view_menus = [](bool active) -> void { note("equation_view_menus"); },
        .find_dialog = []() -> void { note("find_dialog"); },
    };
    // No field of the recorder feeds this table: window_pad gives null for every window and each
    // yes-or-no entry gives false. print_pad and pad_selection give -1. A test that needs a pad
    // has to replace entries after the recorder is built.
    pad_hooks() = Pad_Hooks{
        .init_pads = []() -> void { note("init_pads"); },
        .init_graphs = []() -> void { note("init_graphs"); },
        .init_tables = []() -> void { note("init_tables"); },
        .window_pad = [](WindowPtr window) -> Handle { note("window_pad"); return nullptr; },
        .update_pad = [](Handle pad) -> void { note("update_pad"); },
        .activate_pad = [](Handle pad, bool active) -> void { note("activate_pad"); },
        .reopen_pad_windows = []() -> void { note("reopen_pad_windows"); },
        .pad_takes_commands = [](WindowPtr window) -> bool { note("pad_takes_commands"); return false; },
        .pad_key = [](Handle pad, const EventRecord *event) -> bool { note("pad_key"); return false; },
        .click_pad = [](Handle pad, const EventRecord *event) -> void { note("click_pad"); },
        .print_pad = [](Handle pad) -> SInt16 { note("print_pad"); return -1; },
        .pad_copy = [](Handle pad) -> void { note("pad_copy"); },
        .pad_clear = [](Handle pad) -> void { note("pad_clear"); },
        .pad_select_all = [](Handle pad) -> void { note("pad_select_all"); },
        .pad_selection = [](Handle pad) -> SInt16 { note("pad_selection"); return -1; },
        .pad_page_is_graph = [](Handle pad) -> bool { note("pad_page_is_graph"); return false; },
        .pad_table_block_selectable = [](Handle pad) -> bool { note("pad_table_block_selectable"); return false; },
        .clear_graph_and_table_pages = []() -> void { note("clear_graph_and_table_pages"); },
        .pad_at_point = [](Point local) -> bool { note("pad_at_point"); return false; },
        .edit_pad_page = [](Handle pad) -> void { note("edit_pad_page"); },
        .hilite_pad_scroll_bars = [](SInt16 hilite) -> void { note("hilite_pad_scroll_bars"); },
    };
    // With restorable = {3}, can_restore(3) is true and can_restore(4) false; the set starts
    // empty, so at first nothing can be restored. check_detached_pads turns its field round:
    // pads_refuse is false by default, so the check passes until a test sets it.
    // lock_allows_preferences answers true, while the other fixed answers in this table are false.
    device_hooks() = Device_Hooks{
        .slider_key = [](SInt16 object, const EventRecord *event) -> void { note("slider_key"); },
        .lid_key = [](SInt16 object, const EventRecord *event) -> void { note("lid_key"); },
        .can_restore = [](SInt16 item) -> bool { note("can_restore"); return g_recorder->restorable.count(item) > 0; },
        .lock_allows_preferences = []() -> bool { note("lock_allows_preferences"); return true; },
        .update_all_device_states = [](bool redraw) -> void { note("update_all_device_states"); },
        .refresh_sensitivity_switches = []() -> void { note("refresh_sensitivity_switches"); },
        .device_click = [](const EventRecord *event) -> bool { note("device_click"); return false; },
        .check_detached_pads = []() -> bool { note("check_detached_pads"); return !g_recorder->pads_refuse; },
        .place_scroll_bars = [](bool scrolled) -> void { note("place_scroll_bars"); },
        .hilite_lid_controls = [](SInt16 hilite) -> void { note("hilite_lid_controls"); },
        .choose_button_converter = [](SInt16 object) -> bool { note("choose_button_converter"); return false; },
    };
    // Every bool entry here answers false whatever the test sets, so clicks and keys offered to
    // this table are noted and declined, and no presentation is ever under way.
    presentation_hooks() = Presentation_Hooks{
        .init_poster_window = []() -> void { note("init_poster_window"); },
        .register_button_dependents = []() -> void { note("register_button_dependents"); },
        .button_press_pending = []() -> bool { note("button_press_pending"); return false; },
        .track_pending_button = [](Point where) -> bool { note("track_pending_button"); return false; },
        .button_window_click = [](WindowPtr window, Point local) -> bool { note("button_window_click"); return false; },
        .button_key = [](const EventRecord *event) -> bool { note("button_key"); return false; },
        .is_poster_window = [](WindowPtr window) -> bool { note("is_poster_window"); return false; },
        .click_poster_window = [](const EventRecord *event) -> void { note("click_poster_window"); },
        .location_pick_active = []() -> bool { note("location_pick_active"); return false; },
        .clear_button_clicks = []() -> void { note("clear_button_clicks"); },
        .lock_document_menus = []() -> void { note("lock_document_menus"); },
        .button_object_click = [](SInt16 object, const EventRecord *event) -> bool { note("button_object_click"); return false; },
        .button_file_command_issued = []() -> bool { note("button_file_command_issued"); return false; },
        .presentation_under_way = []() -> bool { note("presentation_under_way"); return false; },
        .play_document_startup = [](Handle book) -> void { note("play_document_startup"); },
        .return_to_model_layer = []() -> void { note("return_to_model_layer"); },
    };
    // view_kind_of_window hands on a real answer: inside the lambda the name means the function
    // outside the table, so windows keep their true kinds while the question is still noted.
    // lock_forbids_any and story_told_in_model_layer read their fields at the time of the call, so
    // a test may switch them midway. refresh_act_panels keeps its masks in call order: 1 and then
    // 4 leave panel_masks as {1, 4}.
    story_hooks() = Story_Hooks{
        .init_movies = []() -> void { note("init_movies"); },
        .init_sounds = []() -> void { note("init_sounds"); },
        .dispose_movies = []() -> void { note("dispose_movies"); },
        .register_place_dependents = []() -> void { note("register_place_dependents"); },
        .view_kind_of_window = [](WindowPtr window) -> SInt16 { note("view_kind_of_window"); return view_kind_of_window(window); },
        .is_movie_dialog = [](WindowPtr window) -> bool { note("is_movie_dialog"); return false; },
        .movie_dialog_filter = [](const EventRecord *event) -> bool { note("movie_dialog_filter"); return true; },
        .movie_dialog_item = [](SInt16 item) -> void { note("movie_dialog_item"); },
        .click_movie_dialog = [](const EventRecord *event) -> void { note("click_movie_dialog"); },
        .idle_movie_controllers = []() -> void { note("idle_movie_controllers"); },
        .lock_forbids_any = []() -> bool { note("lock_forbids_any"); return g_recorder->lock_forbids; },
        .story_told_in_model_layer = []() -> bool { note("story_told_in_model_layer"); return g_recorder->story_told; },
        .story_restore_step_view = []() -> void { note("story_restore_step_view"); },
        .story_reselect_page = []() -> void { note("story_reselect_page"); },
        .end_story = []() -> void { note("end_story"); },
        .bind_interface_references = []() -> void { note("bind_interface_references"); },
        .restart_book = []() -> void { note("restart_book"); },
        .refresh_act_panels = [](SInt16 mask) -> void { note("refresh_act_panels"); g_recorder->panel_masks.push_back(mask); },
        .movie_dialog_edit = [](SInt16 item) -> bool { note("movie_dialog_edit"); return false; },
        .entity_has_object_link = [](SInt16 entity) -> bool { note("entity_has_object_link"); return false; },
        .sync_diagram_movies = [](bool show) -> void { note("sync_diagram_movies"); },
        .draw_movie_controllers = [](WindowPtr window) -> void { note("draw_movie_controllers"); },
    };
}

Neighbour_Recorder::~Neighbour_Recorder()
{
    // Has to come before the pointer is cleared: entries such as tool_states and can_restore read
    // fields through it with no null check, so they must be out of the tables by then.
    reset_neighbour_hooks();
    g_recorder = nullptr;
}

// Compares whole strings, so a name must be given just as it was noted: after one
// draw_tool_strip(false), "draw_tool_strip" counts 0 and "draw_tool_strip inactive" counts 1. A
// misspelt name also gives 0, so a check for zero calls means something only if the name is right.
size_t Neighbour_Recorder::count(const std::string &name) const
{
    return size_t(std::count(calls.begin(), calls.end(), name));
}

// Lets a test check the relative order of a few calls and ignore the rest. Order and repeats come
// from calls, not from names: the calls zoom_in, zoom_out, zoom_in with the names {zoom_out,
// zoom_in} give zoom_in, zoom_out, zoom_in.
std::vector<std::string> Neighbour_Recorder::among(std::initializer_list<const char *> names) const
{
    std::vector<std::string> out;
    // The inner loop does not stop at a match, so a name listed twice would yield each of its
    // calls twice; list each name once.
    for (const std::string &call : calls)
        for (const char *name : names)
            if (call == name)
                out.push_back(call);
    // Empty when none of the names was noted, so comparing with an empty vector checks that those
    // hooks stayed silent.
    return out;
}
