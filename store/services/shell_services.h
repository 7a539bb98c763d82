// What the model store and the engine ask of the application shell: alerts, the modal bracket,
// the event pump, menus and the run-control palette, DDE link queries, and a few window queries.
// The shell fills the table at start-up; until then every entry does nothing visible and answers
// the neutral value (an alert counts as dismissed with its first item). Tests install the
// recording double of shell_recorder.h.
#pragma once

#include "toolbox/types.h"

using Shell_Window = void *;   // a window of the shell, opaque down here
using Shell_Dialog = void *;

struct Shell_Services {
    // Takes at most one event of the mask (an event mask of the event manager) and dispatches it;
    // true when an event was taken.
    bool (*pump_event)(UInt16 mask);
    void (*begin_modal)();
    void (*end_modal)();
    // Shows alert `alert_id` (741 note, 743 question that may be declined, 911 stop, 912 question
    // "go on") with `message` as its first parameter text; true when item 1 was hit.
    bool (*show_message_alert)(short alert_id, ConstStringPtr message);
    void (*set_watch_cursor)(bool busy);
    // A colour index valid for the screen and unlike the background (-1: no background).
    short (*clamp_colour_index)(short colour, short fallback, short background);
    bool (*entity_has_dde_link)(short entity_index, short key);
    bool (*document_has_dde_links)();
    void (*remove_entity_dde_links)(short key);
    Shell_Window (*front_document_window)();
    void (*select_window_in_layer)(Shell_Window window);
    // Brings the current drawing window back in front of the other document windows.
    void (*order_document_windows)();
    void (*deactivate_front_window)();
    void *(*drawing_window_model)(Shell_Window window);
    void (*set_palette_button)(short button, bool disabled);
    void (*setup_page_grid)(bool flag);
    void (*reset_menu_bar)();
    void (*adjust_edit_menus)(bool full);
    void (*run_menu)(Handle run_menu);
    // False when the volume lacks `required_bytes`, after telling the user.
    bool (*check_disk_space)(const char *folder, const char *file_name, double required_bytes);
    void (*flash_button)(Shell_Dialog dialog, short item);
    void (*make_item_static)(Shell_Dialog dialog, short item);
    void (*make_item_editable)(Shell_Dialog dialog, short item);
    void (*show_section_pad)(Handle section);
    void (*hide_info_window)();
    void (*apply_chosen_color)(short colour);
    UInt32 (*frame_decoration_height)();
    void (*rebuild_document_menu)(void *book);
    void (*set_full_screen)(bool flag);
    bool (*resolve_alias_record)(Handle alias, const char *document_location, char *path, Size path_size);
    void (*fatal_exit)(); // ends the program; never returns
};

// The table in force; never null. Entries the shell leaves null fall back to the neutral default.
Shell_Services &shell_services();
void install_shell_services(const Shell_Services &services);
void reset_shell_services(); // back to the neutral defaults
const Shell_Services &default_shell_services();

// Shorthands for the calls the store and the engine make most.
bool show_message_alert(short alert_id, ConstStringPtr message);
bool show_message_alert(short alert_id, const char *message); // converts to a counted string
void begin_modal();
void end_modal();
bool pump_event(UInt16 mask = 0xFFFF);

// Alert resources the store and the engine show.
enum : short {
    kNoteAlert = 741,     // a message to read
    kDeclineAlert = 743,  // a question that may be declined
    kStopAlert = 911,     // a failure that stops what was going on
    kGoOnAlert = 912,     // a question: go on or stop
};

// Small text and number helpers the shell also offers.
double plus_infinity_core();
void line_breaks_to_underscores(char *text);        // in place: CR and LF become "_"
void breaks_and_underscores_to_spaces(char *text);  // in place: CR, LF and "_" become spaces
Ptr resize_ptr(Ptr block, Size new_size); // a new block with the old contents; null keeps the old
