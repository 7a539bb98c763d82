// The shell-services table and its neutral defaults.
#include "store/services/shell_services.h"

#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Keeps one process-wide table of shell functions, g_services, which starts as a copy of
// kDefaults, where entries do nothing or give a neutral answer. install_shell_services replaces
// the whole table after completing its null entries, so that installing never leaves a null
// function behind. The free functions further down forward to the table in force at the moment of
// the call. A few text and memory helpers stand beside the table and do not use it.
void no_op() {}
bool no_event(UInt16) { return false; }
bool first_item(short, ConstStringPtr) { return true; }
void no_cursor(bool) {}
// Only 0 to 255 pass: 255 comes back as it is, while 256 and -1 give the fallback. The background
// plays no part here, and the fallback is returned without a range check.
short clamp_colour(short colour, short fallback, short) { return colour < 0 || colour > 255 ? fallback : colour; }
bool no_link(short, short) { return false; }
bool no_links() { return false; }
void no_key(short) {}
Shell_Window no_window() { return nullptr; }
void no_window_arg(Shell_Window) {}
void *no_model(Shell_Window) { return nullptr; }
void no_button(short, bool) {}
void no_flag(bool) {}
void no_menu(Handle) {}
bool enough_space(const char *, const char *, double) { return true; }
void no_item(Shell_Dialog, short) {}
void no_section(Handle) {}
void no_colour(short) {}
UInt32 no_height() { return 0; }
void no_book(void *) {}
bool no_alias(Handle, const char *, char *, Size) { return false; }
[[noreturn]] void exit_now() { std::exit(1); }

const Shell_Services kDefaults = {
    .pump_event = no_event,
    .begin_modal = no_op,
    .end_modal = no_op,
    .show_message_alert = first_item,
    .set_watch_cursor = no_cursor,
    .clamp_colour_index = clamp_colour,
    .entity_has_dde_link = no_link,
    .document_has_dde_links = no_links,
    .remove_entity_dde_links = no_key,
    .front_document_window = no_window,
    .select_window_in_layer = no_window_arg,
    .order_document_windows = no_op,
    .deactivate_front_window = no_op,
    .drawing_window_model = no_model,
    .set_palette_button = no_button,
    .setup_page_grid = no_flag,
    .reset_menu_bar = no_op,
    .adjust_edit_menus = no_flag,
    .run_menu = no_menu,
    .check_disk_space = enough_space,
    .flash_button = no_item,
    .make_item_static = no_item,
    .make_item_editable = no_item,
    .show_section_pad = no_section,
    .hide_info_window = no_op,
    .apply_chosen_color = no_colour,
    .frame_decoration_height = no_height,
    .rebuild_document_menu = no_book,
    .set_full_screen = no_flag,
    .resolve_alias_record = no_alias,
    .fatal_exit = exit_now,
};

// A copy, not a reference: changes made through shell_services() leave kDefaults intact for the
// next reset.
Shell_Services g_services = kDefaults;

// Every null entry of `s` takes the default's function, entry by entry.
template <typename T> void fill(T &entry, T fallback)
{
    if (!entry)
        entry = fallback;
}

} // namespace

Shell_Services &shell_services() { return g_services; }
const Shell_Services &default_shell_services() { return kDefaults; }

void install_shell_services(const Shell_Services &services)
{
    // Completed in a local copy, so the caller's table stays as it was. Nothing of the table in
    // force before is kept: installing one with only pump_event set puts the other entries back to
    // the defaults. A new entry in Shell_Services needs its fill line below, or a null left by the
    // shell would reach the callers.
    Shell_Services s = services;
    const Shell_Services &d = kDefaults;
    fill(s.pump_event, d.pump_event);
    fill(s.begin_modal, d.begin_modal);
    fill(s.end_modal, d.end_modal);
    fill(s.show_message_alert, d.show_message_alert);
    fill(s.set_watch_cursor, d.set_watch_cursor);
    fill(s.clamp_colour_index, d.clamp_colour_index);
    fill(s.entity_has_dde_link, d.entity_has_dde_link);
    fill(s.document_has_dde_links, d.document_has_dde_links);
    fill(s.remove_entity_dde_links, d.remove_entity_dde_links);
    fill(s.front_document_window, d.front_document_window);
    fill(s.select_window_in_layer, d.select_window_in_layer);
    fill(s.order_document_windows, d.order_document_windows);
    fill(s.deactivate_front_window, d.deactivate_front_window);
    fill(s.drawing_window_model, d.drawing_window_model);
    fill(s.set_palette_button, d.set_palette_button);
    fill(s.setup_page_grid, d.setup_page_grid);
    fill(s.reset_menu_bar, d.reset_menu_bar);
    fill(s.adjust_edit_menus, d.adjust_edit_menus);
    fill(s.run_menu, d.run_menu);
    fill(s.check_disk_space, d.check_disk_space);
    fill(s.flash_button, d.flash_button);
    fill(s.make_item_static, d.make_item_static);
    fill(s.make_item_editable, d.make_item_editable);
    fill(s.show_section_pad, d.show_section_pad);
    fill(s.hide_info_window, d.hide_info_window);
    fill(s.apply_chosen_color, d.apply_chosen_color);
    fill(s.frame_decoration_height, d.frame_decoration_height);
    fill(s.rebuild_document_menu, d.rebuild_document_menu);
    fill(s.set_full_screen, d.set_full_screen);
    fill(s.resolve_alias_record, d.resolve_alias_record);
    fill(s.fatal_exit, d.fatal_exit);
    g_services = s;
}

void reset_shell_services() { g_services = kDefaults; }

bool show_message_alert(short alert_id, ConstStringPtr message) { return g_services.show_message_alert(alert_id, message); }

bool show_message_alert(short alert_id, const char *message)
{
    Str255 text;
    CopyCToPStr(message, text);
    return g_services.show_message_alert(alert_id, text);
}

void begin_modal() { g_services.begin_modal(); }
void end_modal() { g_services.end_modal(); }
bool pump_event(UInt16 mask) { return g_services.pump_event(mask); }

double plus_infinity_core() { return std::numeric_limits<double>::infinity(); }

void line_breaks_to_underscores(char *text)
{
    // The null test in the condition ends the loop at once for null text. Characters are replaced
    // one for one, so the length stays: "a\r\nb" becomes "a__b".
    for (; text && *text; ++text)
        if (*text == '\r' || *text == '\n')
            *text = '_';
}

void breaks_and_underscores_to_spaces(char *text)
{
    // As above, each character is replaced on its own: a CR LF pair leaves two spaces, not one.
    for (; text && *text; ++text)
        if (*text == '\r' || *text == '\n' || *text == '_')
            *text = ' ';
}

Ptr resize_ptr(Ptr block, Size new_size)
{
    // The new block is made before the old one is touched, so after a failure the caller still
    // owns an intact old block. After success the old pointer is dead and the result must take its
    // place.
    Ptr fresh = NewPtr(new_size);
    if (!fresh)
        return nullptr;
    if (block) {
        Size old = GetPtrSize(block);
        // The smaller size bounds the copy: 100 to 40 bytes copies 40, and 40 to 100 also copies
        // 40, leaving the last 60 unset here.
        BlockMove(block, fresh, old < new_size ? old : new_size);
        DisposePtr(block);
    }
    return fresh;
}
