/*
 * Connects the button code to its callers by storing function pointers in tables that are reached
 * by reference. install_buttons fills the entries and then runs three further installers, of which
 * install_interface_support adds more entries to some of the same tables. Storing a function does
 * not run it: register_button_dependents, for example, is kept as a hook and does its work only
 * when that hook is called.
 */
#include "interface/buttons/button_start.h"

#include "diagram/drawing/interface_drawers.h"
#include "diagram/drawing/presentation_seams.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/tools.h"
#include "interface/buttons/button_actions.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/button_faces.h"
#include "interface/buttons/interface_support.h"
#include "interface/buttons/page_arrows.h"
#include "interface/buttons/process_mirror.h"
#include "shell/presentation/button_support.h"
#include "shell/presentation/info_window.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/diagram_streams.h"
#include "store/model/services.h"
#include "store/stream/dependents.h"
#include "store/stream/objects.h"

namespace {

void register_button_dependents()
{
    Type_Descriptor *d = make_type_descriptor("diagram_struct", write_diagram_struct, read_diagram_struct,
                                              kDiagramStructVersion, nullptr);
    // The handler is handed the descriptor at registration, so without one nothing is registered
    // under this tag.
    if (d)
        register_dependent_handler("butn", button_dependent_handler, d);
}

} // namespace

void install_buttons()
{
    Presentation_Services &services = presentation_services();
    services.init_button_object = new_button_info;
    services.close_finished_button_movie = close_button_movie_if_done;
    presentation_seams().draw_button = draw_button_released;
    // The same released drawing serves both tables, so a button looks alike whichever one a caller
    // draws through.
    interface_drawers().button = draw_button_released;
    presentation_seams().button_click = button_click;
    presentation_seams().button_cursor = button_cursor;
    Presentation_Hooks &hooks = presentation_hooks();
    hooks.register_button_dependents = register_button_dependents;
    hooks.button_press_pending = erase_button_message;
    hooks.track_pending_button = click_in_button_message;
    hooks.button_window_click = button_movie_window_click;
    // The event is ignored; the answer depends only on button_movie_playing.
    hooks.button_key = [](const EventRecord *) { return button_movie_playing(); };
    hooks.clear_button_clicks = clear_button_clicks;
    hooks.button_object_click = run_control_button_click;
    hooks.button_file_command_issued = button_file_command_issued;
    editing_seams().tool_handler[kButtonTool] = create_button_at_click;
    // The answer is turned round: the seam reports true exactly when button_action_dialog returned
    // false.
    editing_seams().open_button_action = [](SInt16 object) { return !button_action_dialog(object); };
    tool_seams().drawing_has_mode_zero_button = drawing_has_hidden_button;
    tool_seams().end_object_info = hide_info_window; // a layer switch ends the button's information
    install_process_mirror();
    install_interface_support();
    install_page_arrows();
}
