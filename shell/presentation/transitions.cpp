// Sections: effects; the redraw through a world; page steps.
#include "shell/presentation/transitions.h"

#include "shell/presentation/button_support.h"
#include "shell/palettes/colour.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/time.h"

namespace {

// --- Effects ---

// Effect n is shown reversed as kReversed[n].
constexpr SInt16 kReversed[kLastEffect + 1] = {0,  2,  1,  3,  4,  5,  7,  6,  8,  9,  10,
                                               11, 13, 12, 15, 14, 16, 20, 19, 18, 17, 21,
                                               22, 23, 27, 26, 25, 24, 31, 30, 29, 28};

constexpr UInt32 kReverseDelay = 250; // ms between hiding the old view and showing the new

// The controls made inactive for the off-screen picture come back once the page shows; they
// would otherwise stay grey on the new page.
void reactivate_view_controls(WindowPtr window)
{
    if (presentation_support_hooks().reactivate_view_controls)
        presentation_support_hooks().reactivate_view_controls(window);
}

// Validates what the transition drew: the palette strip, the top strip and the diagram content.
void validate_drawn(WindowPtr window)
{
    // ValidRect works on the current port in its local coordinates, so the window has to be the
    // port first. Without these calls the pending update event would draw the areas again after
    // the reveal.
    Port_Keeper keep;
    SetPort(window);
    const Rect strip{-1, -1, window->portRect.bottom, kToolStripWidth};
    ValidRect(&strip);
    const Rect top{window->portRect.top, window->portRect.left, top_strip_height(), window->portRect.right};
    ValidRect(&top);
    const Rect content = drawing_content_rect(window);
    ValidRect(&content);
}

// The position of the front window's page among its view's pages; -1 outside the page views and
// in the sequence (view mode 6), which shows no page of its own to reveal.
SInt32 page_position()
{
    // The view mode is tested before the hook is asked, so the callers can take any negative
    // answer as no page to reveal. A missing window, a missing hook and a hook that answers false
    // all end the same way.
    WindowPtr front = front_document_window();
    const SInt16 mode = front ? view_mode_of_window(front) : SInt16(-1);
    SInt32 index = 0, count = 0;
    const auto position = presentation_support_hooks().act_page_position;
    if (mode < 3 || mode > 5 || !position || !position(mode, &index, &count))
        return -1;
    return index;
}

} // namespace

// The pairs in the table are mutual, so reversing twice gives the first effect again: 17 becomes
// 20 and 20 becomes 17. Effects such as 3 or 16 are their own reverse. The range test keeps the
// index inside the table.
SInt16 reversed_effect(SInt16 effect) { return effect >= 0 && effect <= kLastEffect ? kReversed[effect] : effect; }

bool run_transition(SInt16 effect, GWorldPtr world, const Rect *rect)
{
    if (effect < 1 || effect > kLastEffect || !presentation_support_hooks().transition_effect)
        return true;
    return presentation_support_hooks().transition_effect(effect, world, rect);
}

// --- The redraw through a world ---

bool redraw_window_with_effect(SInt16 effect, bool reverse)
{
    WindowPtr window = front_document_window();
    if (!window)
        return false;
    Port_Keeper keep;
    SetPort(window);
    Rect rect = drawing_content_rect(window);
    // The reveal reaches up to the window's top edge, so the strip above the diagram content
    // changes together with the page.
    rect.top = 0;
    RgnHandle saved_clip = NewRgn();
    if (saved_clip)
        GetClip(saved_clip);
    ClipRect(&rect);
    bool prepared = true;
    UInt32 start = 0;
    // A reversed effect needs its preparation on the window before the new page is drawn. The tick
    // count taken after it is the starting point handed to the wait further down.
    if (reverse) {
        prepared = run_transition(effect, nullptr, &rect);
        start = TickCount();
    }
    GWorldPtr world = nullptr;
    // The world takes the window's whole rectangle, not just the revealed part, so that the
    // diagram can be drawn at the coordinates it has in the window.
    const Rect bounds = window->portRect;
    if (NewGWorld(&world, 0, &bounds, nullptr, nullptr, noNewDevice) != noErr || !world) {
        // This early exit must undo the clip itself, because the normal clean-up lies further
        // down.
        if (saved_clip) {
            SetClip(saved_clip);
            DisposeRgn(saved_clip);
        }
        return false;
    }
    PixMapHandle pixels = GetGWorldPixMap(world);
    // The pixels must stay locked for as long as anything draws into the world; LockPixels answers
    // false when their memory has been purged.
    if (prepared && LockPixels(pixels)) {
        hook_sync_diagram_movies(false);
        svc_set_diagram_font();
        // The matching reactivation is left to the callers, which do it after the reveal.
        if (presentation_support_hooks().deactivate_view_controls)
            presentation_support_hooks().deactivate_view_controls(window);
        CGrafPtr saved_world;
        GDHandle saved_device;
        GetGWorld(&saved_world, &saved_device);
        SetGWorld(world, nullptr);
        if (colour_count() > 2)
            SetPalette(reinterpret_cast<GrafPtr>(world), GetDefaultPalette(), false);
        // A new world's pixels have no dependable content, so the drawing's background colour is
        // set and the whole rectangle erased before the diagram goes in.
        const Draw_Specs *specs = current_draw_specs();
        PmBackColor(shell_services().clamp_colour_index(specs ? specs->background_colour : 0, 0, -1));
        EraseRect(&bounds);
        const Presentation_Support_Hooks &hooks = presentation_support_hooks();
        // The diagram and the page marks each keep their own substitute port. Both are set back to
        // null before the world is disposed, or later drawing would go to a port that no longer
        // exists.
        if (hooks.set_diagram_port)
            hooks.set_diagram_port(reinterpret_cast<GrafPtr>(world));
        hook_draw_diagram_update(window);
        set_page_marks_port(reinterpret_cast<GrafPtr>(world));
        draw_diagram_page_breaks();
        draw_diagram_page_numbers();
        set_page_marks_port(nullptr);
        if (hooks.set_diagram_port)
            hooks.set_diagram_port(nullptr);
        SetGWorld(saved_world, saved_device);
        UnlockPixels(pixels);
    }
    // SetClip changes the current port, so the window must be the port again before its saved clip
    // is put back.
    SetPort(window);
    if (saved_clip) {
        SetClip(saved_clip);
        DisposeRgn(saved_clip);
    }
    // The preparation ran with the effect as given and the reveal uses its partner: a button with
    // effect 6 prepares with 6 and reveals with 7.
    if (reverse) {
        wait_milliseconds(kReverseDelay, start);
        effect = reversed_effect(effect);
    }
    const bool ran = run_transition(effect, world, &rect);
    DisposeGWorld(world);
    return ran;
}

// --- Page steps ---

void button_step_page(SInt16 part, SInt16 button, SInt16 direction)
{
    // The effect and the reverse flag are read before the layer switch changes the page. Effect 0
    // means a plain switch with no off-screen drawing.
    const Button_Type *b = current_button(button);
    const SInt16 effect = b ? b->value_12 : SInt16(0);
    if (effect == 0) {
        hook_layer_switch_action(direction);
        return;
    }
    const bool reverse = b->value_52 != 0;
    const SInt32 before = page_position();
    hook_layer_switch_action(direction);
    // A step that leaves the position unchanged, as at the last page when there is nowhere to go,
    // must not play a transition over the same page.
    if (before < 0 || page_position() == before)
        return; // no page to reveal
    const bool shown = redraw_window_with_effect(effect, reverse);
    WindowPtr window = front_document_window();
    if (shown && window)
        validate_drawn(window);
    // Done even when the reveal failed, since the controls may already have been made inactive by
    // then.
    reactivate_view_controls(window);
    if (shown)
        hook_sync_diagram_movies(true);
}

void button_go_home(SInt16 button)
{
    const Button_Type *b = current_button(button);
    const SInt16 effect = b ? b->value_12 : SInt16(0);
    const bool reverse = b && b->value_52 != 0;
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    // The move comes before the front window is looked up, so the code below works with the window
    // that is in front afterwards.
    const bool has_first = hooks.act_goto_first_scene && hooks.act_goto_first_scene();
    WindowPtr window = front_document_window();
    if (effect != 0 && window) {
        if (top_strip_hidden() && svc_view_mode() == 0) {
            Port_Keeper keep;
            SetPort(window);
            const Rect port = window->portRect;
            // The bands are the tool strip at the left and 16 pixels along the bottom and right
            // edges. In a port 400 high and 600 wide they start at 384 and 584. Validating each
            // one keeps the next update from drawing over the paint.
            const Rect bands[] = {{port.top, -1, port.bottom, kToolStripWidth},
                                  {SInt16(port.bottom - 16), port.left, port.bottom, port.right},
                                  {port.top, SInt16(port.right - 16), port.bottom, port.right}};
            for (const Rect &band : bands) {
                PaintRect(&band);
                ValidRect(&band);
            }
        }
        // Without a first Scene nothing is redrawn or revealed, though the bands above may have
        // been painted.
        if (has_first && redraw_window_with_effect(effect, reverse)) {
            validate_drawn(window);
            hook_sync_diagram_movies(true);
        }
        if (has_first)
            reactivate_view_controls(window);
    }
    // The history is emptied with or without an effect, and also when no first Scene was found.
    if (hooks.clear_back_history)
        hooks.clear_back_history();
}
