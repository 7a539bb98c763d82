// The modal bracket and the one-message alert.
#include "shell/windows/modal.h"

#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/menus/menus.h"
#include "toolbox/text.h"

#include <cstring>

namespace {

int g_depth = 0;
bool g_emergency = false;
Alert_Watch g_alert_watch = nullptr;

// The first level of modal work: the palettes go, the front window is deactivated and the
// updates and activations that this causes are handled before the dialog shows.
void enter_first_level()
{
    hide_palettes_nested();
    if (g_emergency)
        return;
    deactivate_front_window();
    // The pending updates and activations only; a guard in case a window never validates.
    EventRecord pending;
    for (int guard = 0; guard < 256 && EventAvail(updateMask | activMask, &pending); ++guard)
        pump_event(updateMask | activMask);
}

} // namespace

int modal_depth() { return g_depth; }

void shell_begin_modal()
{
    InitCursor();
    HiliteMenu(0); // the menu whose item opened the dialog is done with
    if (g_depth++ == 0)
        enter_first_level();
}

void shell_end_modal()
{
    if (g_depth > 0 && --g_depth == 0 && !g_emergency) {
        show_palettes_nested();
        // Modal work that put up no window of its own leaves no activation behind to undo its
        // deactivation: the document in front takes it up again.
        WindowPtr front = front_document_window();
        if (front && front == active_window())
            activate_window_by_kind(front, true);
    }
    FlushEvents(mDownMask | mUpMask, 0);
}

namespace {

SInt16 alert_item(short alert_id, const Str255 text)
{
    if (g_alert_watch)
        g_alert_watch(alert_id, text);
    shell_begin_modal();
    const unsigned char none[1] = {0};
    ParamText(text, none, none, none);
    SInt16 item = StopAlert(alert_id, nullptr);
    shell_end_modal();
    return item;
}

} // namespace

bool shell_message_alert(short alert_id, ConstStringPtr message)
{
    Str255 text{};
    if (message)
        std::memcpy(text, message, size_t(message[0]) + 1);
    return alert_item(alert_id, text) == 1;
}

SInt16 alert_with_message(short alert_id, const std::string &message)
{
    Str255 text{};
    string_to_pstring(message, text);
    return alert_item(alert_id, text);
}

void set_alert_watch(Alert_Watch watch) { g_alert_watch = watch; }

void set_grow_zone_emergency(bool on) { g_emergency = on; }
bool grow_zone_emergency() { return g_emergency; }
