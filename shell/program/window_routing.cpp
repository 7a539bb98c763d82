// Activation, update and clicks by window kind.
#include "shell/program/window_routing.h"

#include "shell/program/app_main.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/generic_window.h"
#include "shell/presentation/info_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "toolbox/dialogs/dialogs.h"

namespace {

// Sends activation, updates and mouse-downs to whichever module owns the window, and handles the
// remaining windows with plain Toolbox calls. The tests run in a fixed order and the first match
// takes the window: for activation and update, windows with a handler, then page windows, then
// pads. Clicks ask for the info window and the palettes first, and after that a single flag
// chooses between the handler's routine and the Toolbox one.
constexpr SInt16 kWhiteFilledKind = 128; // a window that is only ever filled white

} // namespace

void activate_window_by_kind(WindowPtr window, bool active)
{
    if (window_has_handler(window))
        activate_window(window, active);
    else if (hook_is_page_window(window))
        hook_activate_page_window(window, active);
    else if (Handle pad = hook_window_pad(window))
        hook_activate_pad(pad, active);
}

void update_window_by_kind(WindowPtr window)
{
    if (!is_window(window))
        return;
    if (window_has_handler(window)) {
        update_window(window);
        return;
    }
    if (hook_is_page_window(window)) {
        hook_update_page_window(window); // it brackets its own update
        return;
    }
    if (Handle pad = hook_window_pad(window)) {
        hook_update_pad(pad); // it brackets its own update
        return;
    }
    // The owners above have returned by now, so this pair brackets only the windows drawn here. It
    // also runs for a window that matches no branch: the pair empties the update region, without
    // which the same update event would keep coming.
    BeginUpdate(window);
    if (is_dialog(window)) {
        // Between BeginUpdate and EndUpdate visRgn is cut down to the part that needs drawing, so
        // only the items touching it are redrawn.
        UpdateDialog(window, window->visRgn);
    } else if (palette_record(window)) {
        redraw_palette(window);
    } else if (GetWindowKind(window) == kWhiteFilledKind) {
        GrafPtr saved;
        GetPort(&saved);
        // FillRect paints into the current port, so the window is made current and the previous
        // port put back afterwards.
        SetPort(window);
        Rect port = window->portRect;
        FillRect(&port, &kPatWhite);
        SetPort(saved);
    }
    EndUpdate(window);
}

void deactivate_front_window()
{
    if (WindowPtr w = front_document_window())
        activate_window_by_kind(w, false);
}

void click_window_part(WindowPtr window, SInt16 part, const EventRecord &event)
{
    if (is_info_window(window)) {
        info_window_click(&event, part);
        return;
    }
    if (palette_record(window)) {
        click_palette_window(window, event.where, part);
        return;
    }
    const bool scrolling = window_has_handler(window);
    switch (part) {
    case inContent:
        if (scrolling)
            click_window_content(window, event);
        break;
    case inDrag:
        if (scrolling)
            drag_window(window, event.where, event.modifiers);
        else
            drag_window_layered(window, event.where, event.modifiers, nullptr);
        break;
    case inGrow:
        if (scrolling) {
            grow_window(window, event.where);
        } else {
            Rect limits = window_size_limits();
            // The low word is the new width and the high word the new height: 0x012C0190 gives 400
            // by 300. Zero means the size did not change.
            if (long size = GrowWindow(window, event.where, &limits))
                SizeWindow(window, SInt16(size & 0xFFFF), SInt16(size >> 16), true);
        }
        break;
    case inGoAway:
        if (scrolling)
            click_close_box(window, event.where);
        else if (TrackGoAway(window, event.where))
            HideWindow(window);
        break;
    case inZoomIn:
    case inZoomOut:
        if (scrolling)
            zoom_window(window, event.where, part);
        else if (TrackBox(window, event.where, part))
            ZoomWindow(window, part, false);
        break;
    default:
        break;
    }
}

void resume_application(bool)
{
    loop_state().drawing_active = true;
    if (front_document_window())
        save_or_restore_palettes(true);
    // The scrap hook runs before the paste menu is adjusted, so the menu is set after the scrap
    // has been read.
    hook_read_private_scrap();
    adjust_paste_menu();
}
