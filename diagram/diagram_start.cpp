/*
 * Connects the diagram to the rest of the program by filling function tables that the store, the
 * compiler, the shell, printing and the units check call through. start_diagram first sets the
 * entries that need no more than a function or a small adapter, then runs the installers of the
 * single diagram parts. The order of the installers matters where one takes over an entry that
 * another has filled. stop_diagram only closes the measuring port.
 */
#include "diagram/diagram_start.h"

#include "diagram/drawing/animation.h"
#include "diagram/tools/colour_swatch.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/tools/connectors.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_picture.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/drawing_checks.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/editing/label_drag.h"
#include "diagram/editing/name_editing.h"
#include "diagram/editing/object_drag.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/old_layout.h"
#include "diagram/editing/object_clicks.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/tools/pipe_tool.h"
#include "diagram/containers/prerun_display.h"
#include "diagram/editing/route_editing.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/geometry/sine_table.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tool_placement.h"
#include "diagram/drawing/value_display.h"
#include "diagram/tools/tools.h"
#include "diagram/clipboard/undo_delete.h"
#include "diagram/editing/editing_seams.h"
#include "engine/compiler/compiler_model.h"
#include "engine/units/units_check.h"
#include "shell/palettes/colour_palette.h"
#include "shell/program/event_dispatch.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "store/model/services.h"
#include "toolbox/quickdraw/port.h"

#include <cstdio>

// The lambdas below capture nothing, so they stay usable after this routine returns and read the
// current drawing or window anew at each call.
void start_diagram()
{
    // Held by reference, so the assignments land in the store's own table and not in a copy.
    Drawing_Services &drawing = drawing_services();
    drawing.new_object_grid = new_grid;
    drawing.dispose_object_grid = dispose_grid;
    drawing.set_diagram_font = set_diagram_font;
    drawing.containers_expanded = [] { return containers_expanded() != 0; };
    drawing.object_segment_direction = object_segment_direction;
    drawing.has_alt_location = has_alt_location;
    drawing.drawing_read = accept_read_drawing;
    drawing.refit_all_bounds = refit_all_bounds;
    // A variable's object left out of a sector run carries 0 in its twin word (else -1), which
    // animation reads. Connectors keep their twin.
    drawing.set_object_in_run_mark = [](SInt16 object, bool in_run) {
        // A missing object or one of another kind is left as it is. The 0 written here is what
        // object_left_out_of_run looks for, and kNoIndex takes the mark away again.
        diagram_struct *o = object_record(object);
        if (o && kind_in(o->kind, kStockKinds | kFlowKinds | kConverterKinds))
            o->twin = in_run ? kNoIndex : SInt16(0);
    };

    Editing_Services &editing = editing_services();
    editing.hit_test_object = hit_test_object;
    editing.hit_test_pipe = hit_test_pipe;
    editing.new_diagram_object = new_diagram_object;
    editing.dispose_diagram_object = dispose_diagram_object;
    editing.dispose_object_record = free_diagram_object;
    editing.attach_list_add = attach_list_add;
    editing.apply_object_kind_change = apply_object_kind_change;

    shell_extras().flow_pipe_points = flow_pipe_points;
    shell_extras().flow_alt_pipe_points = flow_alt_pipe_points;
    // Messages, lists and sorts show a variable by its display name (at most 70 characters);
    // what builds or rewrites equations reads the whole name instead.
    shell_extras().entity_display_name = [](SInt16 entity, char *out, Size size) {
        // The test keeps out a negative size, which would become a huge std::size_t in the cast.
        // snprintf cuts a longer name to size - 1 characters and always ends it with a zero.
        if (size > 0)
            std::snprintf(out, std::size_t(size), "%s", entity_display_name(entity));
    };

    compiler_model_table().path_reaches_entity = path_reaches_entity_clean;

    diagram_hooks().zoom_in = zoom_in;
    diagram_hooks().zoom_out = zoom_out;
    diagram_hooks().drawing_scrolled = forget_needle_ends; // the next step draws the dials in full
    diagram_hooks().grid_cover_point = [](Point corner) { grid_cover_point(corner); };
    diagram_hooks().diagram_area_under = [](WindowPtr window, const Rect *global) -> long {
        // This return comes before the window is entered, so there is nothing to leave; -1 tells
        // the caller that no area was measured.
        if (!is_drawing_window(window))
            return -1;
        // From here on each path must reach leave_drawing_window; a new early return below would
        // leave the window entered.
        enter_drawing_window(window);
        Port_Keeper keep;
        // GlobalToLocal converts with the origin of the current port, so the window has to be the
        // port before the two corners are converted.
        SetPort(window);
        Point top_left{global->top, global->left}, bottom_right{global->bottom, global->right};
        GlobalToLocal(&top_left);
        GlobalToLocal(&bottom_right);
        // Point names its vertical part first, as Rect does, so the converted corners go back in
        // the order top, left, bottom, right.
        const long covered = objects_area_in(Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h});
        leave_drawing_window();
        return covered;
    };
    settings_dialog_hooks().selection_involves_alias = selection_involves_alias;
    diagram_hooks().button_at_point = button_at_point;
    diagram_hooks().convert_old_layout = convert_old_layout;

    print_view_hooks().make_diagram_picture = make_diagram_picture;
    // The mode is kept in the draw state, where the drawing routines look it up; draw_stock_level,
    // for one, then leaves out the erasing above the level.
    print_view_hooks().printing_mode_changed = [](SInt16 mode) { diagram_draw_state().printing = mode; };
    presentation_support_hooks().draw_fitted_text = draw_fitted_text;
    presentation_support_hooks().set_diagram_port = set_diagram_port;

    // The units check selects each failing variable's object and redraws a changed mark.
    units_check_hooks().select_object = select_object;
    units_check_hooks().redraw_object = inval_object;
    // The eyedropper's colour becomes the colour palette's chosen cell when the palette is open.
    editing_seams().tool_colour_picked = [](SInt16 colour) {
        // With the palette closed the picked colour changes nothing here. Items count one higher
        // than colours: colour 0 selects item 1.
        if (WindowPtr palette = colour_palette_window())
            select_palette_item(palette, SInt16(colour + 1));
    };

    editing_seams().document_locked = current_book_locked;
    // A view switch zooms its frames from the whole content to a small rectangle or back.
    tool_seams().zoom_effect = [](const Rect &from, const Rect &to) {
        // Only the widths decide the direction. Going from 500 wide to 20 wide is a closing and
        // passes `to`; going from 20 to 500 is an opening and passes `from`, so both animations
        // receive the smaller rectangle. Equal widths count as an opening.
        const bool closing = (to.right - to.left) < (from.right - from.left);
        if (closing)
            zoom_close_animation(to, false);
        else
            zoom_rect_animation(from, false);
    };

    // Treat the calls below as a sequence: an installer that wraps an entry takes what the table
    // holds at that moment, so moving it ahead of the one it builds on would lose that one's
    // behaviour.
    install_diagram_frame();
    install_diagram_update();
    install_containers();
    install_container_rules();
    install_diagram_tools();
    install_selection();
    install_diagram_clicks();
    install_container_expansion();
    install_prerun_display();
    install_text_block_editing();
    install_value_display_tool();
    install_colour_swatch();
    install_connector_tools();
    install_pipe_tool();
    install_flow_binding();
    install_object_moves();
    install_object_drag();
    install_route_editing();
    install_object_clicks(); // after the drag, whose seam it takes
    install_tool_placement();
    install_name_editing();
    install_label_drag();
    install_clipboard_stream();
    install_undo_delete();
    install_copy_commands();
    install_paste_command();
    install_sectors();
    install_frame_contents();
    install_frame_titles(); // after the name editing, whose key and click entries it wraps
    install_frame_tool();
    sin_deg(0); // the sine table is read now, not in the middle of a drawing
}

void stop_diagram() { close_measuring_port(); }
