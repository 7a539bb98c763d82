/*
 * Hands this layer's functions to the rest of the program through shared tables of function
 * pointers: navigation history, picking a location, device records and control hiliting.
 * start_interface fills single slots itself, then lets the devices, buttons, posters and effects
 * install their own. Code that calls through one of these slots depends on start_interface having
 * run first.
 */
#include "interface/interface_start.h"

#include "diagram/editing/editing_seams.h"
#include "dialogs/kit/dialog_entries.h"
#include "interface/buttons/button_start.h"
#include "interface/buttons/location_pick.h"
#include "interface/buttons/nav_history.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/common/devices_start.h"
#include "interface/devices/inputs/list_input_faces.h"
#include "interface/posters/posters_start.h"
#include "interface/effects/visual_effects.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/services.h"

namespace {

// The pads' scroll bars and the list input devices' controls, active (0) or inactive (255).
void hilite_view_controls(SInt16 hilite)
{
    hook_hilite_pad_scroll_bars(hilite);
    hilite_lid_and_tblock_controls(hilite);
}

} // namespace

void start_interface()
{
    Presentation_Services &services = presentation_services();
    services.push_nav_history = push_nav_history;
    services.goto_place = svc_play_where_goto;
    presentation_hooks().location_pick_active = location_pick_active;
    presentation_support_hooks().clear_back_history = clear_nav_history;
    // The window passed in is ignored: both hooks act on the pads' scroll bars and the list device
    // controls whatever window is meant.
    presentation_support_hooks().deactivate_view_controls = [](WindowPtr) { hilite_view_controls(255); };
    presentation_support_hooks().reactivate_view_controls = [](WindowPtr) { hilite_view_controls(0); };
    Dialog_Entries &entries = dialog_entries();
    entries.begin_location_pick = begin_location_pick;
    entries.end_location_pick = end_location_pick;
    // The wrapper gives the slot a plain one-argument call and drops any result.
    entries.set_defined_object = [](SInt16 object) { set_defined_object(object); };
    entries.copy_device_record_for_dialog = copy_device_record_for_dialog;
    editing_seams().location_pick_click = complete_location_pick;
    editing_seams().location_pick_cursor = location_pick_cursor;
    install_devices();
    install_buttons();
    install_posters();
    install_visual_effects();
}
