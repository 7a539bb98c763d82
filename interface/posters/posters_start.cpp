/*
 * Connects the poster code to the rest of the program by storing its functions in shared tables,
 * through which the other layers call it. install_posters fills the step table by way of
 * install_poster_steps, then the stream, run control, shell, device and dialog tables;
 * install_poster_steps alone is enough where posters only have to fire during a run. Nothing is
 * shown or created while the tables are filled: the window is made when the init_poster_window
 * entry is called.
 */
#include "interface/posters/posters_start.h"

#include "dialogs/kit/dialog_entries.h"
#include "engine/kernel/step.h"
#include "interface/posters/poster_editor.h"
#include "interface/posters/poster_firing.h"
#include "interface/posters/poster_window.h"
#include "interface/posters/startup_show.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/diagram_streams.h"
#include "store/document/record_hooks.h"
#include "store/model/services.h"

void install_poster_steps()
{
    step_services().update_entity_poster = update_entity_poster;
    step_services().entity_poster_quiet_range = entity_poster_quiet_range;
}

void install_posters()
{
    install_poster_steps();
    // A variable's poster is saved and read with its threshold lists of tabs.
    Record_Stream_Hooks &streams = record_stream_hooks();
    streams.write_poster = write_poster_info;
    streams.read_poster = read_poster_info;
    Presentation_Services &services = presentation_services();
    services.poster_window_open = [] { return poster_window() != nullptr; };
    services.refresh_poster_window = close_poster_window_for_run;
    services.poster_window_idle = poster_window_idle;
    services.pause_poster_window = pause_poster_window;
    Presentation_Hooks &hooks = presentation_hooks();
    // The bool answer of create_poster_window is dropped, so the caller of this entry is not told
    // when the window could not be made.
    hooks.init_poster_window = [] { create_poster_window(); };
    hooks.is_poster_window = is_poster_window;
    hooks.click_poster_window = poster_window_click;
    hooks.presentation_under_way = [] { return posters_left_to_see() || startup_show_running(); };
    hooks.play_document_startup = play_document_startup;
    device_hooks().check_detached_pads = check_detached_pads;
    Dialog_Entries &entries = dialog_entries();
    entries.poster_dialog = [](SInt16 entity, bool *changed, Handle copy) {
        bool accepted = false;
        Handle result = poster_dialog(entity, &accepted, copy);
        // Cancel gives back the poster as it was at opening, edits accepted before included, so
        // an earlier change still counts.
        if (changed && accepted)
            *changed = true;
        return result;
    };
    entries.poster_edit_requested = poster_edit_requested;
    entries.clear_poster_edit_request = clear_poster_edit_request;
}
