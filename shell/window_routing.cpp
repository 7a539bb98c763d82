// The window layer's part of the event loop, for windows whose kind has no handlers of its own.
#include "shell/window_routing.h"

#include "shell/event_loop.h"
#include "toolbox/dialogs/dialogs.h"

#include <vector>

namespace {

// Finds the front document window by walking the window list, and gives windows the basic
// activation, update and frame behaviour through Toolbox calls. Activation also records the window
// in the loop state, which deactivation leaves as it was. Hiding and showing the floating windows
// must come in pairs: g_hide_depth counts the open hides, and g_hidden keeps the windows that the
// outermost hide found visible.
int g_hide_depth = 0;
std::vector<WindowPtr> g_hidden; // the floating windows the first hide took off the screen

} // namespace

WindowPtr front_document_window()
{
    for (WindowPtr w = GetWindowList(); w; w = next_window(w))
        if (window_peek(w)->visible && !is_floating_window(w) && !is_dialog(w))
            return w;
    return nullptr;
}

void activate_window_by_kind(WindowPtr window, bool active)
{
    if (!is_window(window))
        return;
    // Floating windows keep their highlighting whichever window is active.
    if (!is_floating_window(window))
        HiliteWindow(window, active);
    if (active)
        loop_state().front_window = window;
}

void update_window_by_kind(WindowPtr window)
{
    if (!is_window(window))
        return;
    if (is_dialog(window)) {
        BeginUpdate(window);
        UpdateDialog(window, window_peek(window)->port.visRgn);
        EndUpdate(window);
        return;
    }
    // Nothing is drawn, but the pair empties the update region so that the event does not come
    // back.
    BeginUpdate(window);
    EndUpdate(window);
}

void deactivate_front_document()
{
    if (WindowPtr w = front_document_window())
        activate_window_by_kind(w, false);
}

void reactivate_front_document()
{
    if (WindowPtr w = front_document_window())
        activate_window_by_kind(w, true);
}

void click_window_part(WindowPtr window, SInt16 part, const EventRecord &event)
{
    switch (part) {
    case inDrag:
        DragWindow(window, event.where, nullptr);
        break;
    case inGrow: {
        // Size limits, not a place: at least 70 high and 70 wide, at most 32767 each way.
        Rect limits{70, 70, 32767, 32767};
        long size = GrowWindow(window, event.where, &limits);
        if (size)
            SizeWindow(window, SInt16(size & 0xFFFF), SInt16(size >> 16), true);
        break;
    }
    case inGoAway:
        if (TrackGoAway(window, event.where))
            HideWindow(window);
        break;
    case inZoomIn:
    case inZoomOut:
        if (TrackBox(window, event.where, part))
            ZoomWindow(window, part, true);
        break;
    default:
        break;
    }
}

void hide_floating_windows()
{
    // Only the outermost hide records windows. For hide, hide, show, show the depth runs 1, 2, 1,
    // 0, and just the first and last calls touch the screen.
    if (g_hide_depth++ > 0)
        return;
    g_hidden.clear();
    for (WindowPtr w = GetWindowList(); w; w = next_window(w))
        if (is_floating_window(w) && window_peek(w)->visible)
            g_hidden.push_back(w);
    // ShowHide changes visibility alone, without the reordering and highlighting that HideWindow
    // brings.
    for (WindowPtr w : g_hidden)
        ShowHide(w, false);
}

void show_floating_windows()
{
    // A show without a hide returns before the decrement, so the depth cannot fall below 0.
    if (g_hide_depth == 0 || --g_hide_depth > 0)
        return;
    for (WindowPtr w : g_hidden)
        if (is_window(w))
            ShowHide(w, true);
    g_hidden.clear();
}

int floating_hide_depth() { return g_hide_depth; }

void sort_window_layers()
{
    // The layer keeps floating palettes above the other windows by itself.
}

void resume_application(bool convert_clipboard)
{
    loop_state().drawing_active = true;
    reactivate_front_document();
}
