// Chrome clicks, the rectangle-button tracker, tooltips and the hover popup.
//
// Sections: clicks; tooltips; the hover popup; installing.

#include "diagram/tools/tool_tips.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/animation.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/hover.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tools.h"
#include "engine/compiler/compiler.h"
#include "engine/kernel/step.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/windows/window_layer.h"
#include "store/services/shell_services.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The string list with the tips. tool_tip_text reads item tool + 1 from it, and the constants
// below name items with other uses.
constexpr SInt16 kTipList = 6001;
constexpr SInt16 kArrayTip = 47;
constexpr SInt16 kArrayValue = 48;
constexpr SInt16 kSwitchTipUp = 41;
constexpr SInt16 kSwitchTipLayer = 42;
constexpr SInt16 kSwitchTipDown = 43;
constexpr SInt16 kSwitchTipPage = 44;

WindowPtr g_tip_window = nullptr;
WindowPtr g_hover_window = nullptr;
std::string g_tip_text;

// How long the pointer has stayed on one point; rest_timer advances it and clear_rest starts it
// over. The tooltip and the hover popup each have their own.
struct Rest {
    SInt32 tick = -1; // -1 not resting
    Point point{};
    bool shown = false;
};
Rest g_tip_rest;
Rest g_hover_rest;
// What the visible tip is about: a tool number, -2 or lower for a part of the layer switch, or -1
// for none.
SInt16 g_tip_tool = -1;
// The strip button that carries the hover frame now, -1 none.
SInt16 g_hovered_button = -1;
// The variable in the popup. A value of -1 means that no popup is open, and the key and idle
// routines rely on that.
SInt16 g_hover_entity = -1;
// The run's step count when the popup's text was made; hover_idle rebuilds the popup once the
// count has moved on.
SInt32 g_hover_step = 0;
bool g_hover_typeable = false;
TEHandle g_hover_te = nullptr; // the typing record while the popup shows a typeable value
std::string g_hover_text;
SInt16 g_hover_label_width = 0; // the run graph's labels; 0 without a run

bool run_in_progress() { return run_state().state == kRunRunning; }

bool locked_presentation_flag() { return current_parts().play && pref_flag_11(current_parts().play); }

Rect top_strip(WindowPtr w)
{
    // The strips start at -1 to take in the window's edge pixels. The top strip begins at 25,
    // where the left one ends, so they do not overlap.
    return Rect{-1, 25, drawing_top_margin(), w->portRect.right};
}
Rect left_strip(WindowPtr w) { return Rect{-1, -1, w->portRect.bottom, 25}; }

std::string list_string(SInt16 item)
{
    Str255 s;
    GetIndString(s, kTipList, item);
    // The string carries its length in its first byte, so the text starts at the second.
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void draw_text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.data(), 0, SInt16(text.size()));
}

// True once the pointer has kept to exactly the same point for kRestTicks. A move of a single
// pixel starts the wait again, and the first call at a point only records it. The answer then
// stays true until the pointer moves.
bool rest_timer(Rest &rest, Point where)
{
    const UInt32 now = TickCount();
    if (rest.tick < 0 || rest.point.h != where.h || rest.point.v != where.v) {
        rest.tick = SInt32(now);
        rest.point = where;
        rest.shown = false;
        return false;
    }
    if (now - UInt32(rest.tick) >= kRestTicks)
        rest.shown = true;
    return rest.shown;
}

void clear_rest(Rest &rest) { rest = Rest{}; }

// Keeps a popup of the size inside the drawing window's port, `bottom_gap` above its bottom.
Point keep_inside(WindowPtr w, Point global, SInt16 width, SInt16 height, SInt16 bottom_gap)
{
    Rect port = w->portRect;
    // Point takes the vertical coordinate first. The corners are converted with the drawing window
    // as the port, because LocalToGlobal works from the current one.
    Point top_left{port.top, port.left};
    Point bottom_right{port.bottom, port.right};
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(w));
    LocalToGlobal(&top_left);
    LocalToGlobal(&bottom_right);
    SetPort(saved);
    // With a right edge at 500, a popup 80 wide asked for at 450 moves to 420. The left edge is
    // checked afterwards, so it wins when the popup is wider than the window.
    if (global.h + width > bottom_right.h)
        global.h = SInt16(bottom_right.h - width);
    if (global.h < top_left.h)
        global.h = top_left.h;
    if (global.v + bottom_gap > bottom_right.v)
        global.v = SInt16(bottom_right.v - bottom_gap);
    (void)height;
    return global;
}

bool drawing_locked()
{
    Drawing_Handle d = current_drawing_model();
    return d && drawing_flag_4(d);
}

bool story_told() { return hook_story_told_in_model_layer(); }

// An option-click with the colour tool on another tool's button gives that tool the colour tool's
// colour, the colour its new objects take; the pointer comes back once the option key goes.
void give_tool_the_colour(WindowPtr w, SInt16 tool)
{
    Handle prefs = current_parts().play;
    // The pointer, the alias tool and the eraser make no objects and so take no colour.
    if (tool >= 0 && tool != kToolPointer && tool != kToolGhost && tool != kToolDelete && prefs) {
        const SInt16 colour = tool_color_index(prefs, kToolColour);
        // The document is marked changed only when the colour really differs.
        if (tool_color_index(prefs, tool) != colour) {
            set_tool_color_index(prefs, tool, UInt8(colour));
            mark_document_changed();
        }
        GrafPtr saved;
        GetPort(&saved);
        SetPort(reinterpret_cast<GrafPtr>(w));
        const Rect button = tool_button(tool).rect;
        // InvalRect works on the current port, hence the switch to the drawing window.
        InvalRect(&button);
        SetPort(saved);
        set_working_tool(kToolColour);
    }
    // Set even when no colour was given, for instance when the click missed the buttons.
    set_remembered_tool(kToolPointer);
}

} // namespace

// --- Clicks ---

bool track_rect_button(WindowPtr window, const Rect *rect, Point start, Button_Hilite_Proc hilite)
{
    // The start point has to be in the window's local coordinates, as the rectangle is. Null
    // arguments or a start outside end the call before any port or pixel is touched.
    if (!window || !rect || !PtInRect(start, rect))
        return false;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(window));
    auto look = [&](bool on) {
        if (hilite)
            hilite(window, rect, on);
        else
            InvertRect(rect);
    };
    bool inside = true;
    look(true);
    while (StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        const bool now = PtInRect(mouse, rect);
        // The look changes only on a crossing. Without a callback that look is an inversion, so a
        // repeated call would undo itself and leave the button wrong.
        if (now != inside) {
            if (hilite)
                look(now);
            else
                InvertRect(rect);
        }
        inside = now;
    }
    Point mouse;
    // The pointer may have moved between the last poll and the release. Its place is read once
    // more, and that reading decides the answer.
    GetMouse(&mouse);
    if (PtInRect(mouse, rect) != inside) {
        if (hilite)
            look(!inside);
        else
            InvertRect(rect);
        inside = !inside;
    }
    // Only a button left highlighted is set back; one left outside already has its plain look.
    if (inside)
        look(false);
    SetPort(saved);
    return inside;
}

// Tries the window's furniture in order: layer switch, page arrows, colour button, tool palettes,
// then the strip's buttons. The first to take the press ends the search. True tells the caller to
// keep the press from the diagram, even over a blank part of a strip.
bool diagram_chrome_click(Point where, UInt16 modifiers)
{
    WindowPtr w = current_drawing_window();
    if (!w)
        return false;
    if (!locked_presentation_flag() && layer_switch_click(where))
        return true;
    if (tool_seams().page_arrow_click && tool_seams().page_arrow_click(where))
        return true;
    if (!run_in_progress() && tool_seams().color_button_click && tool_enabled(kToolColour) &&
        tool_seams().color_button_click(where))
        return true;
    if (svc_view_mode() == 0) {
        // track_tool_palette answers false for a short press, which then goes on to the strip
        // below and selects the tool as a plain click. During a run the palettes stay shut.
        if (!run_in_progress())
            for (SInt16 n : {kToolStock, kToolFlow, kToolConverter, kToolConnector})
                if (tool_enabled(n) && track_tool_palette(n, where, modifiers))
                    return true;
        // A locked presentation still lets the switch take the story or the locked drawing back.
        if (locked_presentation_flag() && (drawing_locked() || story_told()) && layer_switch_click(where))
            return true;
    }
    const Rect top = top_strip(w);
    const Rect left = left_strip(w);
    // A top margin of zero means that the window has no tool strip.
    const bool in_top = drawing_top_margin() != 0 && PtInRect(where, &top);
    if (!run_in_progress() && in_top && (modifiers & optionKey) && current_tool() == kToolColour) {
        give_tool_the_colour(w, tool_button_at(where, true));
    } else if (!run_in_progress() && in_top) {
        const SInt16 tool = tool_button_at(where, true);
        if (tool >= 0) {
            // Leaves the eyedropper by way of the colour tool before the clicked tool is selected.
            if (current_tool() == kToolEyedropper && tool != kToolColour)
                select_tool(kToolColour);
            select_tool(tool);
        }
        // Runs for a click anywhere in the strip, on a button or not, and drops the alias tool's
        // pick.
        call_tool_seam(tool_seams().forget_ghost_entity);
        if (svc_view_mode() == 2) {
            call_tool_seam(tool_seams().clear_equation_selection);
        } else if (current_tool() != kToolPointer) {
            const SInt16 mode = svc_view_mode();
            // With nothing selected in view modes 1 and 3 there is only editing to end; in the
            // other cases the selection goes.
            if (tool_seams().selection_count && tool_seams().selection_count() == 0 && (mode == 1 || mode == 3)) {
                call_tool_seam(tool_seams().end_device_editing);
                call_tool_seam(tool_seams().end_name_editing);
            } else {
                call_tool_seam(tool_seams().deselect_all);
            }
        }
        unclip_diagram_content();
    }
    if (in_top || PtInRect(where, &left))
        return true;
    // The last pixel row and column, and anything beyond them, count as chrome too.
    return where.v >= w->portRect.bottom - 1 || where.h >= w->portRect.right - 1;
}

// Answers 0 outside the band, 1 when the click was taken, and 2 when it fell in the band without
// being taken, either between the buttons or on one that declined it.
SInt16 pad_chrome_band_click(Point where, UInt16 modifiers)
{
    const SInt16 buttons[] = {kToolPointer, current_tool() == kToolEyedropper ? kToolEyedropper : kToolColour, kToolDelete};
    // The sides start crossed over, left at 32767 and right at -32768, so the first real button
    // sets both. Buttons at 30 to 53 and 60 to 83 give a band from 20 to 93. If no button has a
    // rectangle the sides stay crossed and the answer is 0.
    Rect band{-1, 32767, drawing_top_margin(), -32768};
    for (SInt16 tool : buttons) {
        const Rect &r = tool_button(tool).rect;
        if (EmptyRect(&r))
            continue;
        band.left = std::min(band.left, SInt16(r.left - 10));
        band.right = std::max(band.right, SInt16(r.right + 10));
    }
    if (band.left >= band.right || !PtInRect(where, &band))
        return 0;
    for (SInt16 tool : buttons)
        if (PtInRect(where, &tool_button(tool).rect))
            return diagram_chrome_click(where, modifiers) ? 1 : 2;
    return 2;
}

// --- Tooltips ---

void create_tooltip_window()
{
    if (g_tip_window && is_window(g_tip_window))
        return; // made once for the program's life
    const Rect bounds{40, 40, 60, 100};
    g_tip_window = register_palette_window(kTooltipWindowId, &bounds, 0, tooltip_palette_draw, nullptr, nullptr, 0,
                                           plainDBox);
}

WindowPtr tooltip_window() { return g_tip_window; }

// Tool 0 reads item 1, as string lists count from one. A number out of range gives an empty text,
// not a neighbour's tip.
std::string tool_tip_text(SInt16 tool) { return tool >= 0 && tool < kToolCount ? list_string(SInt16(tool + 1)) : ""; }

// True only with a text to show. The tool answer identifies the tip's subject, so that
// tooltip_idle can tell whether the pointer has moved on to another one.
bool tooltip_text_at(Point where, SInt16 *tool, std::string *text)
{
    WindowPtr w = current_drawing_window();
    *tool = -1;
    text->clear();
    if (!w)
        return false;
    const Rect top = top_strip(w);
    if (drawing_top_margin() != 0 && PtInRect(where, &top)) {
        SInt16 t = tool_button_at(where, false);
        if (t < 0)
            return false;
        // A slot stands for a base tool and its variants; when it holds the current tool, the tip
        // names the variant in use.
        if (t == base_tool_number(current_tool()))
            t = current_tool();
        *tool = t;
        *text = tool_tip_text(t);
        return !text->empty();
    }
    if (locked_presentation_flag())
        return false;
    Rect part_rect;
    const SInt16 part = layer_switch_part_at(where, &part_rect);
    if (part < 0)
        return false;
    // At view mode 3 or above the lower part of the switch has the tip for pages.
    const bool page = svc_view_mode() >= 3;
    *tool = SInt16(-2 - part);
    if (part == 1 && svc_view_mode() == 0) {
        // Down to the equation layer: the tip is the title of the Diagram menu's item for it.
        Str255 title{};
        // The title starts out empty, so a menu that is not loaded means no tip.
        if (MenuHandle menu = loaded_menu(kDiagramMenu))
            GetItem(menu, kEquationViewItem, title);
        *text = std::string(reinterpret_cast<const char *>(title + 1), title[0]);
        return !text->empty();
    }
    *text = list_string(part == 0 ? (svc_view_mode() == 0 ? kSwitchTipUp : kSwitchTipLayer)
                                  : (page ? kSwitchTipPage : kSwitchTipDown));
    return !text->empty();
}

// Works out the size, places the window and then draws at once without waiting for an update
// event. g_tip_text has to be set before the drawing, which reads it.
void show_tooltip(Point global, const std::string &text)
{
    WindowPtr w = current_drawing_window();
    if (!g_tip_window || !w)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(g_tip_window));
    TextSize(12);
    TextFace(bold);
    // Measured in the tip's own port with the size and face that tooltip_palette_draw uses. The 4
    // leaves two pixels on each side of the text, which is drawn from 2.
    const SInt16 width = SInt16(TextWidth(text.data(), 0, SInt16(text.size())) + 4);
    SetPort(saved);
    g_tip_text = text;
    SizeWindow(g_tip_window, width, 14, false);
    global = keep_inside(w, global, width, 14, 14);
    set_palette_position(g_tip_window, global);
    ShowWindow(g_tip_window);
    Rect area = g_tip_window->portRect;
    SetPort(reinterpret_cast<GrafPtr>(g_tip_window));
    tooltip_palette_draw(&area);
    SetPort(saved);
}

void hide_tooltip_window()
{
    // Hidden as the hover popup is, with no mark for the window layer: a modal dialog's end
    // would otherwise show the old tip again where it lies in the window list, below the windows
    // brought forward since, and the layer's sort would turn their order round.
    if (g_tip_window && window_peek(g_tip_window)->visible)
        ShowHide(g_tip_window, false);
    // Forgetting the subject lets the same tip come up again at the next rest.
    g_tip_tool = -1;
}

void tooltip_palette_draw(Rect *area)
{
    TextSize(12);
    TextFace(bold);
    PmBackColor(80);
    EraseRect(area);
    draw_text_at(g_tip_text, 2, 12);
    TextFace(normal);
    TextSize(0);
}

// Draws into the current port, so the caller sets it; diagram_port is consulted only to see
// whether there is a diagram. The left and top edges get one colour and the right and bottom edges
// another.
void draw_hover_frame(const Rect &button, SInt16 tool)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    PmForeColor(0);
    MoveTo(button.left, SInt16(button.bottom - 1));
    LineTo(button.left, button.top);
    LineTo(SInt16(button.right - 1), button.top);
    PmForeColor(249);
    LineTo(SInt16(button.right - 1), SInt16(button.bottom - 1));
    LineTo(button.left, SInt16(button.bottom - 1));
    // Buttons that lead to further choices get a small mark pointing down: three pixels in a row
    // and one below the middle. For a button ending at right 53 and bottom 40 these are 47 to 49
    // on row 35 and 48 on row 36.
    if (tool == kToolStock || tool == kToolFlow || tool == kToolConverter || tool == kToolConnector ||
        tool == kToolColour) {
        PmForeColor(1);
        const SInt16 h = SInt16(button.right - 6), v = SInt16(button.bottom - 5);
        MoveTo(h, v);
        LineTo(SInt16(h + 2), v);
        MoveTo(SInt16(h + 1), SInt16(v + 1));
        LineTo(SInt16(h + 1), SInt16(v + 1));
    }
    // The pen state does not include the colour, which is therefore set back separately.
    PmForeColor(1);
    SetPenState(&pen);
}

void hover_button_frame(Point where, bool in_top_strip)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    // The framed button has become the current tool since, so its frame is forgotten without a
    // redraw here. Base numbers are compared because a variant shares its base tool's slot.
    if (g_hovered_button >= 0 && base_tool_number(current_tool()) == base_tool_number(g_hovered_button))
        g_hovered_button = -1;
    const SInt16 hit = in_top_strip ? tool_button_at(where, false) : -1;
    // Called at each idle; leaving here when nothing has changed keeps the strip from being
    // redrawn all the time.
    if (hit == g_hovered_button)
        return;
    // Redrawing the slot is what removes the old frame.
    if (g_hovered_button >= 0)
        redraw_tool_slot(g_hovered_button);
    g_hovered_button = -1;
    if (hit >= 0 && base_tool_number(hit) != base_tool_number(current_tool())) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(port);
        draw_hover_frame(tool_button(hit).rect, base_tool_number(hit));
        SetPort(saved);
        g_hovered_button = hit;
    }
}

// The idle step for everything that follows the pointer: the button frame, the tips, the eraser's
// highlight and the hover popup. The drawing window is made the port first because GetMouse
// answers in the current port's coordinates.
void tooltip_idle()
{
    WindowPtr w = current_drawing_window();
    if (!w)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(w));
    Point local;
    GetMouse(&local);
    // A run suspends the frame, the tips and the eraser's highlight, but the hover popup below
    // goes on, so values can be watched as they change.
    if (!run_in_progress()) {
        Point global = local;
        LocalToGlobal(&global);
        WindowPtr under = nullptr;
        FindWindow(global, &under);
        const Rect top = top_strip(w);
        const Rect left = left_strip(w);
        const bool in_top = drawing_top_margin() != 0 && PtInRect(local, &top);
        const bool in_left = PtInRect(local, &left);
        // The tip window counts as part of the strip. Otherwise a tip under the pointer would hide
        // itself and come back over and over.
        if ((under != w && under != g_tip_window) || (!in_top && !in_left)) {
            hover_button_frame(local, false);
            clear_rest(g_tip_rest);
            if (g_tip_tool != -1 || (g_tip_window && window_peek(g_tip_window)->visible))
                hide_tooltip_window();
        } else {
            hover_button_frame(local, in_top);
            if (rest_timer(g_tip_rest, local)) {
                SInt16 tool;
                std::string text;
                if (tooltip_text_at(local, &tool, &text)) {
                    // A tip already up for the same subject is left where it is.
                    if (tool != g_tip_tool || !window_peek(g_tip_window)->visible) {
                        // Twenty pixels below the pointer and thirteen to its right, the vertical
                        // offset first.
                        show_tooltip(Point{SInt16(global.v + 20), SInt16(global.h + 13)}, text);
                        g_tip_tool = tool;
                    }
                } else if (g_tip_tool != -1) {
                    hide_tooltip_window();
                }
            }
        }
        if (current_tool() == kToolDelete)
            update_hover_object(local);
    }
    // Without a document's preferences the popups are allowed.
    const bool popups = !current_parts().play || pref_flag_4_clear(current_parts().play);
    if (popups && current_tool() == kToolPointer)
        hover_idle(local);
    SetPort(saved);
}

// --- The hover popup ---

void create_hover_window()
{
    // Checked with is_window as well, so a pointer whose window is gone leads to a new one.
    if (g_hover_window && is_window(g_hover_window))
        return;
    const Rect bounds{40, 40, 69, 100};
    g_hover_window = register_palette_window(kHoverWindowId, &bounds, 0, hover_popup_draw, find_hover_item, nullptr,
                                             -1, plainDBox);
}

WindowPtr hover_window() { return g_hover_window; }
SInt16 hover_entity() { return g_hover_entity; }
const std::string &hover_text() { return g_hover_text; }

// Larger numbers get fewer decimals: 123.6 gives 124, 3.14159 gives 3.1 and 0.256 gives 0.26. The
// rest, such as 0.05 or 1234567, go through %g, the latter as 1.23457e+06. The band is chosen
// before rounding, so 9.96 shows as 10.0. A typeable value uses %g throughout, so an equation's
// small decimals are not rounded off to one or two places.
std::string format_hover_value(double value, bool typeable)
{
    char text[64];
    // The size alone picks the band, so negative values are formatted like positive ones.
    const double m = std::fabs(value);
    if (typeable || !std::isfinite(value))
        std::snprintf(text, sizeof text, "%g", value);
    else if (m >= 10 && m < 100000)
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (m >= 1 && m < 10)
        std::snprintf(text, sizeof text, "%.1f", value);
    else if (m >= 0.1 && m < 1)
        std::snprintf(text, sizeof text, "%.2f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

namespace {

} // namespace

// Accepts a text only if the whole of it is one finite number; on false the value is left
// untouched.
bool read_hover_number(const std::string &text, double *value)
{
    std::string s = text;
    // The letter d serves as an exponent mark too: 1d3 is read as 1e3, which is 1000.
    for (char &c : s)
        if (c == 'd' || c == 'D')
            c = 'e';
    if (s.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Refuses trailing characters, as in 12x, and numbers too large for a double, which strtod
    // gives as infinity.
    if (!end || *end != 0 || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

namespace {

// A variable whose equation is a plain number takes a typed value.
bool entity_typeable(Entity_Handle e)
{
    // Arrayed variables and those with a graph function are left out, since one typed number could
    // not stand for them.
    if ((*e)->array_kind != kPlainEntity || !(*e)->equation || (*e)->gf_point_count > 0)
        return false;
    double v;
    return read_hover_number(std::string(*(*e)->equation), &v);
}

// Hidden for good, not as the layer hides palettes that it shows again later: a popup brought back
// after its variable went would stand empty.
void dispose_hover_text_record()
{
    if (g_hover_te)
        TEDispose(g_hover_te);
    // Cleared because the other routines take a non-null record as the sign that typing is
    // possible.
    g_hover_te = nullptr;
}

// Puts all the popup's state back to none and may be called with no popup open. The window itself
// is kept for the next one.
void close_popup()
{
    if (g_hover_window && window_peek(g_hover_window)->visible)
        ShowHide(g_hover_window, false);
    dispose_hover_text_record();
    g_hover_entity = -1;
    g_hover_text.clear();
    g_hover_typeable = false;
}

// The typed text as the record holds it.
void read_hover_text_record()
{
    if (!g_hover_te)
        return;
    Handle text = (*g_hover_te)->hText;
    // The record's text has no closing zero, so its length is taken from teLength.
    g_hover_text.assign(text && *text ? *text : "", size_t((*g_hover_te)->teLength));
}

// The record's rectangles for the popup's width: right of the run graph when there is one.
void place_hover_text_record()
{
    if (!g_hover_te || !g_hover_window)
        return;
    // Follows the window's present width, so size_popup has to come before this whenever the text
    // has changed.
    const SInt16 width = SInt16(g_hover_window->portRect.right - g_hover_window->portRect.left);
    // With labels 20 wide the text starts at 54, the same place at which hover_popup_draw puts an
    // untyped value.
    const SInt16 left = g_hover_label_width > 0 ? SInt16(g_hover_label_width + 34) : SInt16(4);
    // Room for the caret past the last character, whatever the window's width.
    const Rect r{6, left, 23, std::max<SInt16>(SInt16(width - 4), SInt16(left + 8))};
    (*g_hover_te)->destRect = r;
    (*g_hover_te)->viewRect = r;
    // The line breaks have to be worked out again once the rectangles have changed.
    TECalText(g_hover_te);
}

// The variable whose name is open for typing shows no popup: the popup would take the keys meant
// for the name.
bool popup_over_renamed_variable()
{
    const SInt16 renamed = active_object();
    return g_hover_entity >= 0 && renamed >= 0 &&
           object_to_entity_index(current_parts().model, renamed) == g_hover_entity;
}

// Measures with the current port's font, so callers set the port, size and face first.
SInt16 text_width(const std::string &text) { return SInt16(TextWidth(text.data(), 0, SInt16(text.size()))); }

// Wide enough for the value and, with a run, the small graph and its range labels.
void size_popup()
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(g_hover_window));
    TextSize(14);
    TextFace(bold);
    // The value is measured in bold 14, the range labels later in plain 8, as hover_popup_draw
    // draws them.
    SInt16 width = SInt16(text_width(g_hover_text) + 8);
    TextFace(normal);
    g_hover_label_width = 0;
    std::string low, high;
    if (hover_range_texts(g_hover_entity, &low, &high)) {
        TextSize(8);
        g_hover_label_width = SInt16(std::max(text_width(low), text_width(high)) + 2);
        // A value 30 wide with labels of 20 gives 38 - 8 + 20 + 38 = 88: the value starts at 54
        // and ends at 84, with four pixels to spare.
        width = SInt16(width - 8 + g_hover_label_width + 38);
    }
    TextSize(0);
    SetPort(saved);
    // The width never goes below 20; the height is fixed at 29.
    SizeWindow(g_hover_window, std::max<SInt16>(width, 20), 29, false);
}

void redraw_popup()
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(g_hover_window));
    Rect area = g_hover_window->portRect;
    hover_popup_draw(&area);
    SetPort(saved);
}

// The typed text becomes the entity's constant equation, written as the shortest text from six
// digits up that reads back to the same number. A text that is not one number beeps and keeps the popup; an equation
// the compiler refuses shows its message and keeps the old one.
bool commit_hover_value()
{
    double value;
    if (!read_hover_number(g_hover_text, &value)) {
        SysBeep(1);
        return false;
    }
    char text[40];
    format_double_exact(value, 6, text, sizeof text); // "%g" where that reads back exactly
    const SInt16 entity = g_hover_entity;
    // The variable may have gone while the popup was open.
    if (!entity_at(entity))
        return false;
    Compiler_State &state = compiler_state();
    // Cleared so that a message found after the compile belongs to this equation.
    state.compile_message = nullptr;
    if (!compile_equation(text, entity, nullptr, -1)) {
        const std::string message = state.compile_message ? state.compile_message : ""; // the entity is as it was
        if (!message.empty())
            show_message_alert(kStopAlert, message.c_str());
        else
            SysBeep(1);
        return false;
    }
    (*entity_at(entity))->defined = 1;
    // A run that has not stopped still works from a plan made with the old equation, so it is
    // rebuilt before the next step.
    if (run_state().state != kRunStopped)
        rebuild_run_plan_before_next_step();
    mark_document_changed();
    return true;
}

} // namespace

// Fills the popup for one variable, sizes it, places it and shows it; it also serves to refresh an
// open one. The text has to be ready before size_popup measures it, and the width before
// keep_inside can hold the popup within the window.
void show_hover_popup(Point global, SInt16 entity)
{
    WindowPtr w = current_drawing_window();
    Entity_Handle e = entity_at(entity);
    if (!g_hover_window || !w || !e)
        return;
    // A record left from the variable shown before is given up first, as a new one may be made
    // below.
    dispose_hover_text_record();
    g_hover_entity = entity;
    g_hover_step = run_state().step_count;
    if ((*e)->array_kind == kArrayedEntity) {
        g_hover_typeable = false;
        g_hover_text = list_string(kArrayTip);
    } else {
        g_hover_typeable = entity_typeable(e);
        double v = (*e)->value;
        // For a typeable variable the number in its equation is shown, not its value in the run,
        // because that is what typing replaces.
        if (g_hover_typeable)
            read_hover_number(std::string(*(*e)->equation), &v);
        g_hover_text = format_hover_value(v, g_hover_typeable);
    }
    size_popup();
    const SInt16 width = SInt16(g_hover_window->portRect.right - g_hover_window->portRect.left);
    global = keep_inside(w, global, width, 29, 29);
    SetWRefCon(g_hover_window, entity);
    set_palette_position(g_hover_window, global);
    ShowWindow(g_hover_window);
    if (g_hover_typeable) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(reinterpret_cast<GrafPtr>(g_hover_window));
        // TENew takes its font from the current port, so size and face are set before it and put
        // back after.
        TextSize(14);
        TextFace(bold);
        // Only a starting size; place_hover_text_record sets the real rectangles at once.
        const Rect r{6, 4, 23, 40};
        g_hover_te = TENew(&r, &r);
        TextFace(normal);
        TextSize(0);
        SetPort(saved);
        // If no record could be made, the popup shows its value as plain text and takes no typing.
        if (g_hover_te) {
            place_hover_text_record();
            TESetText(g_hover_text.data(), long(g_hover_text.size()), g_hover_te);
            // Everything is selected, so the first character typed replaces the old number.
            TESetSelect(0, 32767, g_hover_te);
            TEActivate(g_hover_te);
        }
    }
    redraw_popup();
}

// Decides whether the popup opens, stays, is refreshed or closes. The point is in the current
// port's coordinates, which tooltip_idle has set to the drawing window. The checks that close a
// popup come before the rest timer, so they act without waiting for the pointer to be still.
void hover_idle(Point where)
{
    WindowPtr w = current_drawing_window();
    if (!w || svc_view_mode() != 0)
        return;
    Point global = where;
    LocalToGlobal(&global);
    WindowPtr under = nullptr;
    FindWindow(global, &under);
    const Rect content = diagram_content_rect(reinterpret_cast<GrafPtr>(w));
    // The popup's own window is allowed here, so the pointer can move onto it to click or type
    // without closing it.
    if (!PtInRect(where, &content) || (under != w && under != g_hover_window)) {
        if (g_hover_entity >= 0)
            close_popup();
        clear_rest(g_hover_rest);
        return;
    }
    if (g_hover_entity >= 0 && !entity_index_valid(g_hover_entity)) {
        close_popup();
        return;
    }
    // Shown again by the window layer with nothing to show (its variable went meanwhile).
    if (g_hover_entity < 0 && g_hover_window && window_peek(g_hover_window)->visible)
        close_popup();
    // One shown before the variable's name opened for typing goes at once.
    if (popup_over_renamed_variable()) {
        close_popup();
        return;
    }
    if (g_hover_te && g_hover_entity >= 0) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(reinterpret_cast<GrafPtr>(g_hover_window));
        // Makes the caret blink, which needs the popup as the port.
        TEIdle(g_hover_te);
        SetPort(saved);
    }
    if (!rest_timer(g_hover_rest, where))
        return;
    const SInt16 object = hit_test_objects(where, true, false);
    const SInt16 entity = object >= 0 ? object_to_entity_index(current_parts().model, object) : SInt16(-1);
    Entity_Handle e = entity >= 0 ? entity_at(entity) : nullptr;
    const bool renaming = object >= 0 && object == active_object();
    // A variable the sector run leaves out has no run value to show.
    if (e && object_left_out_of_run(object))
        e = nullptr;
    // With the pointer on the popup itself neither branch runs, so what lies underneath does not
    // replace it. A variable that is undefined or not allowed a value opens nothing, but does not
    // close an open popup either.
    if (e && !renaming && (*e)->defined && under != g_hover_window && hover_value_allowed(entity)) {
        // An open popup is rebuilt only for another variable or after the run has moved on a step.
        // Otherwise typing in progress would be thrown away at each idle.
        if (entity != g_hover_entity || run_state().step_count != g_hover_step)
            show_hover_popup(Point{SInt16(global.v - 30), SInt16(global.h + 1)}, entity);
    } else if ((!e || renaming) && under != g_hover_window && g_hover_entity >= 0) {
        close_popup();
    }
}

// Draws into the current port, which the caller sets to the popup, and leaves the text face and
// size plain again.
void hover_popup_draw(Rect *area)
{
    TextSize(14);
    TextFace(bold);
    PmBackColor(80);
    EraseRect(area);
    std::string shown = g_hover_text;
    if (!g_hover_typeable) {
        Entity_Handle e = entity_at(g_hover_entity);
        if (e && (*e)->array_kind == kArrayedEntity)
            shown = list_string(kArrayValue);
    }
    std::string low, high;
    SInt16 text_left = 4;
    // The label width comes from size_popup; zero means that no room was made for the graph.
    if (g_hover_label_width > 0 && hover_range_texts(g_hover_entity, &low, &high)) {
        TextSize(8);
        TextFace(normal);
        // Both labels end at the label width, so they line up against the graph: the high value at
        // the top, the low one at the bottom.
        draw_text_at(high, SInt16(g_hover_label_width - text_width(high)), 7);
        draw_text_at(low, SInt16(g_hover_label_width - text_width(low)), 28);
        // A square of 29 beside the labels, drawn 25 wide after the inset.
        Rect graph{area->top, g_hover_label_width, SInt16(area->top + 29), SInt16(g_hover_label_width + 29)};
        InsetRect(&graph, 2, 2);
        draw_hover_graph(g_hover_entity, graph);
        TextSize(14);
        TextFace(bold);
        text_left = SInt16(g_hover_label_width + 34);
    }
    if (g_hover_te) {
        // The record draws its own text, selection and caret, so the plain text is left out.
        place_hover_text_record();
        TEUpdate(area, g_hover_te);
    } else {
        draw_text_at(shown, text_left, 20);
    }
    TextFace(normal);
    TextSize(0);
}

SInt16 find_hover_item(Point local)
{
    Entity_Handle e = entity_at(g_hover_entity);
    // Item 2 is the graph's part, which needs recorded history; item 1 is the value.
    return e && (*e)->history_count >= 1 && local.h < 29 ? 2 : 1;
}

bool hover_range_texts(SInt16 entity, std::string *low, std::string *high)
{
    // Emptied first, so a caller that ignores a false answer does not see old labels.
    low->clear();
    high->clear();
    double bottom = 0, top = 0;
    if (!hover_graph_range(entity, &bottom, &top))
        return false;
    *low = format_hover_value(bottom, false);
    *high = format_hover_value(top, false);
    return true;
}

// True means that the key was used up here and must not reach the diagram. Escape closes the
// popup, Return and Enter store the number, and the keys of a number edit the text. A popup that
// cannot be typed in takes Escape only.
bool hover_popup_key(const EventRecord *event)
{
    if (g_hover_entity < 0 || !g_hover_window || !window_peek(g_hover_window)->visible)
        return false;
    if (popup_over_renamed_variable()) {
        close_popup();
        return false;
    }
    const char ch = char(event->message & 0xFF);
    if (ch == 0x1B) {
        close_popup();
        return true;
    }
    if (!g_hover_typeable)
        return false;
    if (ch == '\r' || ch == 0x03 || ch == '\n') {
        // When the number is refused the popup stays open with its text, so it can be corrected.
        if (commit_hover_value())
            close_popup();
        return true;
    }
    const bool arrow = ch == 0x1C || ch == 0x1D || ch == 0x1E || ch == 0x1F;
    // The test against zero is needed because strchr also finds the string's closing zero. 0x08
    // and 0x7F are the two delete keys.
    const bool accepted = (ch >= '0' && ch <= '9') || (ch != 0 && std::strchr("eEdD.+-", ch) != nullptr) ||
                          ch == 0x08 || ch == 0x7F || arrow;
    if (!accepted || !g_hover_te)
        return true; // refused, but the popup keeps the key from the diagram
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(g_hover_window));
    // The record draws as it takes the key, so the font has to be in place beforehand.
    TextSize(14);
    TextFace(bold);
    te_key(SInt16(UInt8(ch)), UInt16(event->modifiers), g_hover_te);
    TextFace(normal);
    TextSize(0);
    SetPort(saved);
    // In this order: the text is read back from the record, the window is sized from that text,
    // and the drawing then fits the new width.
    read_hover_text_record();
    size_popup();
    redraw_popup();
    return true;
}

// Any click in the popup counts as taken, even one that does nothing, so it does not fall through
// to the diagram.
bool hover_popup_click(WindowPtr window, const EventRecord *event)
{
    if (window != g_hover_window)
        return false;
    click_palette_window(window, event->where, inContent);
    Point local = event->where;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(window));
    // The event's point is global, while the record and find_hover_item both need it in the
    // popup's own coordinates.
    GlobalToLocal(&local);
    // A click on the graph's part does not move the caret.
    if (g_hover_typeable && g_hover_te && find_hover_item(local) == 1) {
        TextSize(14);
        TextFace(bold);
        TEClick(local, (event->modifiers & shiftKey) != 0, g_hover_te);
        TextFace(normal);
        TextSize(0);
    }
    SetPort(saved);
    return true;
}

void update_hover_window(bool active)
{
    if (!g_hover_window || !window_peek(g_hover_window)->visible)
        return;
    if (g_hover_te) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(reinterpret_cast<GrafPtr>(g_hover_window));
        // Shows or hides the caret as the popup gains or loses the typing.
        if (active)
            TEActivate(g_hover_te);
        else
            TEDeactivate(g_hover_te);
        SetPort(saved);
    }
    redraw_popup();
}

void end_hover_popup() { close_popup(); clear_rest(g_hover_rest); }

// Forgets the windows without closing them, so the two create routines make new ones afterwards.
// The typing record is disposed of here, since nothing else would still hold it.
void reset_tool_tips()
{
    g_tip_window = nullptr;
    g_hover_window = nullptr;
    clear_rest(g_tip_rest);
    clear_rest(g_hover_rest);
    g_tip_tool = -1;
    g_hovered_button = -1;
    g_hover_entity = -1;
    g_hover_text.clear();
    dispose_hover_text_record();
}
