/*
 * Connects the colour button of the tool strip to the shell's colour popup through two hook
 * tables. One gives the popup the swatch's place and pressed look; the other passes a click on the
 * strip to it with the current modifier keys.
 */
#include "diagram/tools/colour_swatch.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/tools.h"
#include "shell/palettes/colour_palette.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

namespace {

bool swatch_rect(Rect *local)
{
    const Rect button = tool_button(kToolColour).rect;
    if (!diagram_port() || EmptyRect(&button) || !(tool_state(kToolColour) & 0x2))
        return false;
    *local = tool_colour_swatch(button);
    return true;
}

// Pressed, the button shows inverted; released, it is drawn again as the strip shows it.
void show_swatch(bool pressed)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    if (!pressed) {
        redraw_tool_slot(kToolColour);
        return;
    }
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    // InvertRect draws in the current port, so the diagram's port is made current and the earlier
    // one put back.
    InvertRect(&tool_button(kToolColour).rect);
    SetPort(saved);
}

} // namespace

Rect tool_colour_swatch(const Rect &button)
{
    // A button with bottom 30 and right 40 gives top 22, left 24, bottom 28 and right 38.
    return Rect{SInt16(button.bottom - 8), SInt16(button.right - 16), SInt16(button.bottom - 2),
                SInt16(button.right - 2)};
}

void install_colour_swatch()
{
    Diagram_Hooks &d = diagram_hooks();
    d.colour_swatch_rect = swatch_rect;
    d.show_colour_swatch = show_swatch;
    tool_seams().color_button_click = [](Point where) { return colour_popup_click(where, current_modifier_keys()); };
}
