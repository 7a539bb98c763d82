/*
 * Turns clicks on the page window's two scroll bars into a new page_origin, and passes page clears
 * on to the hooks. Arrow and page parts reach sense_scroll_click through TrackControl, again and
 * again while the button is held; the thumb is tracked first and its value read afterwards. Both
 * ways end in scroll_to, which stores the origin, shifts the pixels, has the pages drawn and sets
 * the bar. The origin is in pixels on both axes, so line_height converts the vertical bar's units.
 */
#include "engine/sensitivity/sense_pages.h"

#include "engine/sensitivity/sense_allow.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/windows/windows.h"

#include <algorithm>

namespace {

constexpr SInt16 kHorizontalStep = 20;

SInt16 line_height()
{
    const SInt16 h = sense_page_hooks().line_height ? sense_page_hooks().line_height() : SInt16(12);
    // A hook result of 0 or less also becomes 12, because scroll_to divides by this height.
    return h > 0 ? h : SInt16(12);
}

// Moves the view to `offset` along the bar, stores it and draws the pages again.
void scroll_to(Sense_Setup_Handle setup, ControlHandle control, bool vertical, SInt16 offset)
{
    Sense_Setup *s = *setup;
    SInt16 &origin = vertical ? s->page_origin.v : s->page_origin.h;
    // Content moves against the view, so ScrollRect gets the negated difference: from 24 to 36 the
    // pixels go up by 12.
    const SInt16 delta = SInt16(offset - origin);
    origin = offset;
    // The content moves by the difference inside its rectangle, which itself stays put.
    if (auto window = static_cast<WindowPtr>(s->page_window)) {
        Port_Keeper keep(window);
        const Rect view = s->page_view_rect;
        auto region = reinterpret_cast<RgnHandle>(s->page_update_region);
        ScrollRect(&view, vertical ? SInt16(0) : SInt16(-delta), vertical ? SInt16(-delta) : SInt16(0), region);
    }
    if (sense_page_hooks().draw_page_window)
        sense_page_hooks().draw_page_window(setup);
    SetCtlValue(control, vertical ? SInt16(offset / line_height()) : offset);
    if ((*setup)->page_hbar)
        Draw1Control(reinterpret_cast<ControlHandle>((*setup)->page_hbar));
    if ((*setup)->page_vbar)
        Draw1Control(reinterpret_cast<ControlHandle>((*setup)->page_vbar));
}

} // namespace

Sense_Page_Hooks &sense_page_hooks()
{
    static Sense_Page_Hooks hooks;
    return hooks;
}

void clear_sense_graphs_and_tables(SInt16 page)
{
    if (sense_page_hooks().clear_graph_sensitivity_runs)
        sense_page_hooks().clear_graph_sensitivity_runs(page);
    if (sense_page_hooks().clear_table_sensitivity_runs)
        sense_page_hooks().clear_table_sensitivity_runs(page);
}

SInt16 sense_scroll_offset(SInt16 offset, SInt16 part, SInt16 step, SInt16 page, SInt16 maximum)
{
    // A long keeps the sum from wrapping before the clamp: offset 10 less a step of 12 is -2,
    // which becomes 0.
    long next = offset;
    switch (part) {
    case inUpButton: next = offset - step; break;
    case inDownButton: next = offset + step; break;
    case inPageUp: next = offset - page; break;
    case inPageDown: next = offset + page; break;
    default: return offset;
    }
    return SInt16(std::clamp<long>(next, 0, std::max<SInt16>(maximum, 0)));
}

void sense_scroll_click(ControlHandle control, SInt16 part)
{
    Sense_Setup_Handle setup = current_setup();
    if (!setup || !control)
        return;
    const long reference = GetCtlRefCon(control);
    if (reference != 0 && reference != 1)
        return;
    const bool vertical = reference == 0;
    const Rect &view = (*setup)->page_view_rect;
    const SInt16 step = vertical ? line_height() : kHorizontalStep;
    const SInt16 page = SInt16(vertical ? view.bottom - view.top : view.right - view.left);
    // The vertical bar's maximum counts lines: 40 at a height of 12 allows offsets up to 480
    // pixels.
    const SInt16 maximum = SInt16(vertical ? GetCtlMax(control) * line_height() : GetCtlMax(control));
    const SInt16 now = vertical ? (*setup)->page_origin.v : (*setup)->page_origin.h;
    const SInt16 next = sense_scroll_offset(now, part, step, page, maximum);
    // At either end the offset stays the same, so holding the button there redraws nothing.
    if (next != now)
        scroll_to(setup, control, vertical, next);
}

bool page_window_click(WindowPtr window, Point local)
{
    Sense_Setup_Handle setup = current_setup();
    ControlHandle control = nullptr;
    const SInt16 part = FindControl(local, window, &control);
    if (!setup || !control || !part)
        return false;
    const long reference = GetCtlRefCon(control);
    if (reference != 0 && reference != 1)
        return false;
    if (part == inThumb) {
        // TrackControl returns 0 when the thumb is let go outside the bar; nothing scrolls then,
        // but the click still counts as taken.
        if (TrackControl(control, local, nullptr)) {
            const bool vertical = reference == 0;
            const SInt16 value = GetCtlValue(control);
            scroll_to(setup, control, vertical, vertical ? SInt16(value * line_height()) : value);
        }
        return true;
    }
    TrackControl(control, local, sense_scroll_click);
    return true;
}
