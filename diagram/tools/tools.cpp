// The diagram's tools.
//
// Sections: the tool table; the current tool; button layouts; enabling; drawing; start-up.

#include "diagram/tools/tools.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/diagram_menus.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tool_tips.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

using Tool_Mask = std::uint64_t;

// --- The tool table ---

// The cursor (and icon) resource of each tool; 0 where the number has no record.
constexpr std::array<SInt16, kToolCount> kCursorIds = {
    814, 162, 815, 803, 0,   800, 802, 801, 0,   804, 160, 805, 158, 806, 799, 129, 1001, 807, 154,
    1500, 816, 900, 155, 901, 902, 144, 145, 0,   157, 163, 159, 161, 209, 210, 810, 211, 213, 817,
};

// Builds a set with one bit per tool number: bits({9, 17}) gives 0x200 | 0x20000 = 0x20200. The 1
// is widened to Tool_Mask before the shift because tool numbers run up to 37, past the end of a
// 32-bit int.
constexpr Tool_Mask bits(std::initializer_list<int> tools)
{
    Tool_Mask m = 0;
    for (int t : tools)
        m |= Tool_Mask(1) << t;
    return m;
}
// Both ends are included: range(28, 31) sets four bits, for tools 28, 29, 30 and 31.
constexpr Tool_Mask range(int from, int to)
{
    Tool_Mask m = 0;
    for (int t = from; t <= to; ++t)
        m |= Tool_Mask(1) << t;
    return m;
}

// The tools each view mode lets be made current.
const std::array<Tool_Mask, 7> kAllowed = {
    bits({1, 3, 5, 6, 7, 9, 11, 13, 14, 15, 17, 18, 19, 21, 23, 24, 28}) | range(30, 37),
    bits({0, 2, 9, 12}) | range(15, 26) | range(28, 31),
    range(0, 37),
    bits({9, 12}) | range(15, 24) | bits({26}) | range(28, 31),
    bits({9, 15, 17, 18, 19, 21, 23, 28, 31}),
    bits({9, 15, 17, 18, 19, 28, 31}),
    bits({9, 15, 17, 19, 21, 23, 31}),
};

// The tools enabled in an active and unlocked layer (view modes 0 and 1) or equation view (mode 2);
// the other views' tools follow the shell's tool rules. The model layer keeps every tool of its
// strip enabled and shown: its layout places them there, and the ghost, sector and container
// tools have no other view to be used in.
const std::array<Tool_Mask, 3> kEnabled = {
    kAllowed[0],
    kAllowed[1],
    bits({9, 17, 19, 31}),
};

// One button of a strip: its left edge and the tools that share it, the first one shown by
// default (-1 ends the list).
struct Slot {
    // Pixels from the left of the window. layout_mode_buttons makes the button 23 wide from here.
    SInt16 left;
    // Elements after the end mark are zero-filled, and 0 is a real tool number, so a loop over the
    // list has to stop at E. The longest list, six tools and the mark, fills the array.
    std::array<SInt8, 7> tools;
};
constexpr SInt8 E = -1;

// The sub-model container (14) shares the stock button, beside the conveyor and the aggregate,
// so that it can be chosen from the strip.
const Slot kMode0[] = {
    {26, {1, 32, 33, 34, 35, 14, E}}, {50, {3, 36, E}}, {74, {5, 37, E}}, {98, {7, 6, E}}, {122, {15, E}},
    {170, {18, E}}, {194, {13, E}}, {242, {21, E}}, {266, {23, E}}, {290, {24, E}}, {338, {28, E}},
    {386, {9, E}}, {410, {19, 31, E}}, {434, {17, E}}, {458, {11, E}},
};
const Slot kMode1[] = {
    {26, {25, E}}, {50, {0, E}}, {74, {2, E}}, {122, {30, E}}, {146, {18, E}}, {170, {22, E}},
    {194, {20, E}}, {218, {12, E}}, {242, {26, E}}, {266, {29, E}}, {314, {21, E}}, {338, {23, E}},
    {362, {16, E}}, {386, {24, E}}, {434, {15, E}}, {458, {28, E}}, {506, {9, E}}, {530, {19, 31, E}},
    {554, {17, E}},
};
const Slot kMode2[] = {{362, {9, E}}, {386, {19, 31, E}}, {410, {17, E}}};
const Slot kMode3[] = {
    {26, {29, E}}, {50, {26, E}}, {74, {12, E}}, {98, {22, E}}, {122, {20, E}}, {170, {21, E}},
    {194, {23, E}}, {218, {30, E}}, {242, {16, E}}, {266, {24, E}}, {314, {18, E}}, {338, {15, E}},
    {362, {28, E}}, {410, {9, E}}, {434, {19, 31, E}}, {458, {17, E}},
};
const Slot kMode45[] = {
    {26, {18, E}}, {50, {15, E}}, {74, {28, E}}, {170, {21, E}}, {194, {23, E}},
    {410, {9, E}}, {434, {19, 31, E}}, {458, {17, E}},
};
// The strip of view mode 6. It is shorter than those of modes 4 and 5, so the delete, colour and
// pointer group sits further left.
const Slot kMode6[] = {
    {26, {15, E}}, {50, {28, E}}, {74, {21, E}}, {98, {23, E}},
    {194, {9, E}}, {218, {19, 31, E}}, {242, {17, E}},
};

// A view of one of the static slot tables above. It owns nothing.
struct Layout {
    const Slot *slots;
    size_t count;
};
// Takes the slot count from the array type, so a slot added to a table needs no count changed
// elsewhere.
template <size_t N> constexpr Layout layout_of(const Slot (&s)[N]) { return Layout{s, N}; }
// Indexed by view mode, 0 to 6. Modes 4 and 5 share one strip, although kAllowed gives mode 4 two
// more tools (21 and 23).
const std::array<Layout, 7> kLayouts = {layout_of(kMode0), layout_of(kMode1), layout_of(kMode2), layout_of(kMode3),
                                        layout_of(kMode45), layout_of(kMode45), layout_of(kMode6)};

// The order in which a point is matched against the buttons.
constexpr SInt8 kSearchOrder[] = {5,  7,  1,  3,  9,  17, 19, 31, 21, 23, 29, 12, 11, 13,
                                  14, 15, 25, 0,  2,  20, 24, 26, 18, 22, 28, 16, 30};

// The extra images: list-row icons and drawing icons.
constexpr SInt16 kExtraIds[] = {130, 131, 132,   133,   142,   143, 150,  151,  700,  701,  809,  811,  812, 813,
                                171, 4675, 23513, 14232, 27885, 798, 2002, 2003, 2004, 2005, 2006, 2007, 164, 165};
// The position of an id here is also its position in g_small and g_small_loaded. No id may appear
// in kExtraIds as well, because extra_icon searches that table first.
constexpr SInt16 kSmallIconIds[] = {500, 502, 501};

// A view kind as hook_view_kind_of_window reports it, not a view mode: the equation view is kind 4
// but uses the masks and the layout of mode 2.
constexpr SInt16 kEquationViewKind = 4;
constexpr SInt16 kPadWindowKind = 25;

// The tool last made current. It also decides which tool a shared button shows, through slot_tool.
SInt16 g_current = kToolPointer;
// Kept apart from the current tool: tool_button_at can set it to -1, and update_tool_availability
// sends it back to the pointer when it is one of the tools an expanded container turns off.
SInt16 g_working = kToolPointer;
SInt16 g_remembered = -1; // the tool a modifier switch returns to
// A copy of the cursor of the current tool, taken in make_tool_current. Loading the cursors again
// does not change it until a tool is made current once more.
Cursor g_current_cursor{};
// The mode the button rectangles were last laid out for, -1 before the first layout.
SInt16 g_layout_mode = -1;
// The number of suspend_tools(true) calls not yet released.
int g_suspend_depth = 0;
// Parallel to kExtraIds. An image is valid only where the flag of the same index in g_extra_loaded
// is set.
std::array<Bits16, std::size(kExtraIds)> g_extra{};
std::array<bool, std::size(kExtraIds)> g_extra_loaded{};
std::array<Bits16, std::size(kSmallIconIds)> g_small{};
std::array<bool, std::size(kSmallIconIds)> g_small_loaded{};

// False for a number out of range and for the tools with a 0 in kCursorIds (4, 8 and 27), which
// have neither cursor nor icon.
bool has_record(SInt16 tool) { return tool >= 0 && tool < kToolCount && kCursorIds[size_t(tool)] != 0; }

bool colour_tools() { return colour_count() > 2; }

// A view mode outside 0 to 6 falls back to mode 0, so the result can index kAllowed and kLayouts
// directly.
SInt16 mode_now()
{
    const SInt16 m = svc_view_mode();
    return m >= 0 && m <= 6 ? m : SInt16(0);
}

// Finds the button that holds a tool, whether the tool is its default or one of the others. Tool
// 33 in mode 0 gives the slot at 26, beside tool 1; in mode 1 no slot lists it and the result is
// null.
const Slot *slot_of(SInt16 tool, SInt16 mode)
{
    if (mode < 0 || mode > 6)
        return nullptr;
    const Layout &l = kLayouts[size_t(mode)];
    for (size_t i = 0; i < l.count; ++i)
        for (SInt8 t : l.slots[i].tools) {
            if (t == E)
                break;
            if (t == tool)
                return &l.slots[i];
        }
    return nullptr;
}

// Bit 0x1 of a tool's state means enabled and bit 0x2 means shown in the strip. Only the first is
// touched here, so turning a tool off does not take its button away.
void set_enabled(SInt16 tool, bool on)
{
    UInt8 &state = tool_state(tool);
    state = UInt8(on ? (state | 0x1) : (state & ~0x1));
}

// Only adds: tools outside the mask keep the state they had, so a caller wanting exactly this set
// has to clear the others first.
void enable_mask(Tool_Mask mask)
{
    for (SInt16 t = 0; t < kToolCount; ++t)
        if (mask & (Tool_Mask(1) << t))
            set_enabled(t, true);
}

GrafPtr strip_port()
{
    if (GrafPtr port = diagram_port())
        return port;
    return reinterpret_cast<GrafPtr>(current_drawing_window());
}

bool is_highlighted_pad_window(WindowPtr w) { return w && GetWindowKind(w) == kPadWindowKind && window_peek(w)->hilited; }

// The front document window counts only when it belongs to a pad and is highlighted.
bool front_is_pad_window()
{
    WindowPtr front = front_document_window();
    return front && hook_window_pad(front) != nullptr && window_peek(front)->hilited;
}

// Any one of three conditions locks the view: a lock reported by the shell, flag 4 of the current
// drawing, or a story being told in the model layer. No drawing at all does not count as locked by
// itself.
bool view_locked()
{
    Drawing_Handle d = current_drawing_model();
    return hook_lock_forbids_any() || (d && drawing_flag_4(d)) || hook_story_told_in_model_layer();
}

Tool_Seams g_seams{};

} // namespace

Tool_Seams &tool_seams() { return g_seams; }
void reset_tool_seams() { g_seams = Tool_Seams{}; }

// --- The tool table ---

SInt16 base_tool_number(SInt16 tool)
{
    // Folds the variants of a tool onto the tool they stand beside, so that two of them can be
    // compared as one: 32 and 35 both give kToolStock. Other numbers, out of range included, come
    // back unchanged.
    switch (tool) {
    case kToolConnectorI:
        return kToolConnector;
    case 32:
    case 33:
    case 34:
    case 35:
        return kToolStock;
    case kToolFlowB:
        return kToolFlow;
    case kToolConverterE:
        return kToolConverter;
    default:
        return tool;
    }
}

bool tool_allowed_in_mode(SInt16 tool, SInt16 mode)
{
    // The range test has to come before the table lookup and the shift. With both in range the
    // answer is one bit: tool 1 in mode 1 gives false, since kAllowed[1] holds 0 and 2 but not 1.
    if (tool < 0 || tool >= kToolCount || mode < 0 || mode > 6)
        return false;
    return (kAllowed[size_t(mode)] >> tool) & 1;
}

SInt16 tool_cursor_id(SInt16 tool) { return tool >= 0 && tool < kToolCount ? kCursorIds[size_t(tool)] : SInt16(0); }

// --- The current tool ---

SInt16 current_tool() { return g_current; }
SInt16 working_tool() { return g_working; }
void set_working_tool(SInt16 tool) { g_working = tool; }
SInt16 remembered_tool() { return g_remembered; }
// A number out of range is stored as -1, meaning nothing to return to.
void set_remembered_tool(SInt16 tool) { g_remembered = tool >= -1 && tool < kToolCount ? tool : SInt16(-1); }
const Cursor &current_tool_cursor() { return g_current_cursor; }

// Sets the tool without asking whether the view mode allows it and without redrawing; select_tool
// does both. The cursor is copied from the button table, so load_tool_cursors has to run before
// the first call that matters. A number out of range changes nothing.
void make_tool_current(SInt16 tool)
{
    if (tool < 0 || tool >= kToolCount)
        return;
    g_current = tool;
    g_current_cursor = tool_button(tool).cursor;
}

// Returns the tool that is current afterwards, which is the old one when the mode does not allow
// the request. Callers should use the result rather than assume the tool they asked for.
SInt16 select_tool(SInt16 tool)
{
    // Leaving the eyedropper goes through the colour tool first. The inner call asks for
    // kToolColour itself, so this test fails there and the recursion is one level deep.
    if (g_current == kToolEyedropper && tool != kToolColour)
        select_tool(kToolColour);
    if (!tool_allowed_in_mode(tool, mode_now()))
        return g_current;
    const SInt16 old = g_current;
    select_tool_button(tool);
    // Compared after the change, so the old button is drawn with the tool it now falls back to.
    // Going from 32 to 33 both reduce to kToolStock: this redraw is skipped and the shared button
    // is drawn once, by the next one.
    if (g_current != old && base_tool_number(old) != base_tool_number(g_current))
        redraw_tool_slot(old);
    if (g_current != old)
        redraw_tool_slot(g_current);
    // A pad waiting to be placed survives only while one of the two pad tools is current.
    if (g_current != kToolGraphPad && g_current != kToolTablePad)
        call_tool_seam(tool_seams().clear_pending_pad);
    return g_current;
}

void reset_to_pointer_tool() { make_tool_current(kToolPointer); }

// --- Button layouts ---

void layout_mode_buttons(SInt16 mode)
{
    if (mode < 0 || mode > 6)
        mode = 0;
    // Remembered so that slot_tool resolves shared buttons by the strip whose rectangles are in
    // force, even if the view mode has changed since.
    g_layout_mode = mode;
    const SInt16 bottom = drawing_top_margin();
    // Every rectangle is emptied first. Tools the new strip lacks keep an empty one, which
    // tool_button_at passes over, so no button of the previous strip can still be hit.
    for (SInt16 t = 0; t < kToolCount; ++t)
        tool_button(t).rect = Rect{0, 0, 0, 0};
    const Layout &l = kLayouts[size_t(mode)];
    for (size_t i = 0; i < l.count; ++i)
        for (SInt8 t : l.slots[i].tools) {
            if (t == E)
                break;
            // All tools of a slot get the same rectangle. A slot at 26 spans 26 to 49, which
            // leaves one pixel before the next at 50. The top of -1 puts the upper edge just
            // outside the window.
            tool_button(t).rect = Rect{-1, l.slots[i].left, bottom, SInt16(l.slots[i].left + 23)};
        }
    layout_layer_switch();
}

void layout_palette_buttons() { layout_mode_buttons(mode_now()); }

// Finds the enabled button under a point and returns the tool it shows, or -1. Tools 32 to 37 are
// not in the search order: they are reached through another tool of their button, and slot_tool
// then gives the one on view.
SInt16 tool_button_at(Point where, bool clear_working)
{
    for (SInt8 t : kSearchOrder) {
        const Tool_Button &b = tool_button(t);
        if ((tool_state(t) & 0x1) && !EmptyRect(&b.rect) && PtInRect(where, &b.rect)) {
            // The working tool is cleared only on a hit; a miss leaves it alone.
            if (clear_working)
                g_working = -1;
            return slot_tool(t);
        }
    }
    return -1;
}

// The tool a shared button shows: the current tool if it belongs to the button, otherwise the
// first in the list. With 34 current, slot_tool(1) in mode 0 gives 34; with 9 current it gives 1.
// A tool without a button in this strip is returned as it is.
SInt16 slot_tool(SInt16 tool)
{
    const Slot *s = slot_of(tool, g_layout_mode < 0 ? mode_now() : g_layout_mode);
    if (!s)
        return tool;
    for (SInt8 t : s->tools) {
        if (t == E)
            break;
        if (t == g_current)
            return g_current;
    }
    return s->tools[0];
}

void redraw_tool_slot(SInt16 tool)
{
    GrafPtr port = strip_port();
    // A top margin of 0 means that there is no top strip, so there is nothing to redraw.
    if (!port || drawing_top_margin() == 0)
        return;
    const SInt16 shown = slot_tool(tool);
    if (has_record(shown))
        draw_tool_button(port, tool_button(shown), shown);
}

// --- Enabling ---

void disable_all_tools()
{
    for (SInt16 t = 0; t < kToolCount; ++t)
        set_enabled(t, false);
}

// The colour tool and the eyedropper keep the state they have, since they depend on the number of
// colours.
void enable_all_tools()
{
    for (SInt16 t = 0; t < kToolCount; ++t)
        if (t != kToolColour && t != kToolEyedropper)
            set_enabled(t, true);
}

bool tool_enabled(SInt16 tool) { return tool >= 0 && tool < kToolCount && (tool_state(tool) & 0x1); }

void enable_view_only_tools()
{
    // The container tool is skipped here and not set below, so it stays as the caller left it. The
    // colour pair is skipped too, and turned on only when there are enough colours.
    for (SInt16 t = 0; t < kToolCount; ++t)
        if (t != kToolPointer && t != kToolContainer && t != kToolDelete && t != kToolColour && t != kToolEyedropper)
            set_enabled(t, false);
    set_enabled(kToolPointer, true);
    set_enabled(kToolDelete, true);
    if (colour_tools()) {
        set_enabled(kToolColour, true);
        set_enabled(kToolEyedropper, true);
    }
}

// Calls nest. Two suspends and one release leave the depth at 1 and the tools off; the second
// release turns them on. Earlier states are not saved: the last release runs enable_all_tools. A
// release without a suspend is ignored.
void suspend_tools(bool on)
{
    if (on) {
        if (g_suspend_depth++ == 0)
            disable_all_tools();
    } else if (g_suspend_depth > 0 && --g_suspend_depth == 0) {
        enable_all_tools();
    }
}

// Works out every tool's state from nothing, in layers: shown bits, the rule of the view, then the
// restrictions that override it. The order matters, because each later step may undo an earlier
// one. Without a window, or with an unknown view kind or mode, all tools stay off and hidden.
void update_tool_availability(WindowPtr window, bool active)
{
    for (SInt16 t = 0; t < kToolCount; ++t)
        tool_state(t) = 0;
    if (!window)
        return;
    const SInt16 kind = hook_view_kind_of_window(window);
    if (kind < 0 || kind > 6)
        return;
    // The kind chooses which rule applies; the mode chooses the strip and the masks.
    const SInt16 mode = view_mode_of_window(window);
    if (mode < 0)
        return;
    // The buttons of the view's strip are shown.
    if (drawing_top_margin() != 0) {
        const Layout &l = kLayouts[size_t(mode)];
        for (size_t i = 0; i < l.count; ++i)
            for (SInt8 t : l.slots[i].tools) {
                if (t == E)
                    break;
                tool_state(t) |= 0x2;
            }
    }
    if (kind == 0 || kind == 1 || kind == 5 || kind == 6) {
        // The Scenes and the Panel take the shell's rule of their view kind, and keep enabled
        // only the tools their view mode lets be made current.
        apply_tool_rule(kind, active, view_locked(), tool_states(), front_is_pad_window(), colour_tools());
        // Runs after the shell's rule and only takes away: a tool that rule enabled stays on only
        // if select_tool would accept it in this mode.
        for (SInt16 t = 0; t < kToolCount; ++t)
            if (!(kAllowed[size_t(mode)] & (Tool_Mask(1) << t)))
                set_enabled(t, false);
    } else if (active) {
        // The equation view is tested before the lock, so a locked view still keeps its four tools
        // there. Elsewhere a lock leaves the pointer alone. kEnabled has three masks, so a mode
        // above 2 must not reach the last branch.
        if (kind == kEquationViewKind)
            enable_mask(kEnabled[2]);
        else if (view_locked())
            set_enabled(kToolPointer, true);
        else
            enable_mask(kEnabled[size_t(mode)]);
        // While a container is expanded in the model layer these four tools are off. The working
        // tool is reset with them, so that a tool just disabled does not stay in use.
        if (mode == 0 && containers_expanded() > 0) {
            for (SInt16 t : {kToolSector, kToolContainerStock, kToolContainer, kToolButtonObject})
                set_enabled(t, false);
            if (g_working == kToolSector || g_working == kToolContainerStock || g_working == kToolContainer ||
                g_working == kToolButtonObject)
                g_working = kToolPointer;
        }
    } else if (front_is_pad_window()) {
        // An inactive window behind a highlighted pad keeps the same four tools as the equation
        // view, so their buttons can still act for the pad.
        enable_mask(bits({9, 17, 19, 31}));
    }
    // Comes after the masks, which include the colour tools whatever the screen can show.
    if (!colour_tools()) {
        set_enabled(kToolColour, false);
        set_enabled(kToolEyedropper, false);
    }
    if (is_highlighted_pad_window(window))
        enable_view_only_tools();
    // Last, so that picking a location overrides everything decided above.
    if (hook_location_pick_active())
        disable_all_tools();
}

// --- Drawing ---

void draw_tool_strip(WindowPtr window, bool active)
{
    // Draws the left strip, the dividing lines, the top strip and its buttons, then puts back the
    // port, clip and pen it found. It also recomputes the state of every tool when there is a top
    // strip, so a redraw is not free of side effects.
    if (!window)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(window));
    const Rect port = window->portRect;
    // The strips lie outside the diagram's content, to which the caller may have clipped.
    RgnHandle kept_clip = NewRgn();
    // The region may fail to be allocated, so it is tested here and again before the clip is
    // restored.
    if (kept_clip)
        GetClip(kept_clip);
    ClipRect(&port);
    const Rect left{port.top, port.left, port.bottom, SInt16(port.left + 24)};
    EraseRect(&left);
    draw_layer_switch_frame();
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    // The dividing lines of an inactive window are drawn in gray.
    if (!active)
        PenPat(&kPatGray);
    MoveTo(24, port.top);
    LineTo(24, SInt16(port.bottom - 15));
    const SInt16 margin = drawing_top_margin();
    if (margin != 0) {
        // Done before the buttons are drawn, so that they follow the window's present activation.
        update_tool_availability(window, active);
        const Rect top{SInt16(port.top), 25, margin, port.right};
        EraseRect(&top);
        MoveTo(25, margin);
        LineTo(port.right, margin);
        // The pen goes back before the buttons are drawn, or the gray pattern of an inactive
        // window would still be set. The second restore below covers a window without a top strip
        // and whatever the drawing in between changed.
        SetPenState(&pen);
        const SInt16 mode = view_mode_of_window(window);
        if (mode >= 0) {
            // Lays the buttons out again only when the strip differs. From here g_layout_mode
            // equals mode, so slot_tool looks in the same table as the loop below.
            if (g_layout_mode != mode)
                layout_mode_buttons(mode);
            const Layout &l = kLayouts[size_t(mode)];
            for (size_t i = 0; i < l.count; ++i) {
                const SInt16 shown = slot_tool(l.slots[i].tools[0]);
                draw_tool_button(reinterpret_cast<GrafPtr>(window), tool_button(shown), shown);
            }
        }
        call_tool_seam(tool_seams().draw_page_arrows, window);
    }
    SetPenState(&pen);
    if (kept_clip) {
        SetClip(kept_clip);
        DisposeRgn(kept_clip);
    }
    SetPort(saved);
}

// --- Start-up ---

void load_tool_cursors()
{
    for (SInt16 t = 0; t < kToolCount; ++t) {
        if (!has_record(t))
            continue;
        Tool_Button &b = tool_button(t);
        CursHandle c = reinterpret_cast<CursHandle>(GetResource(FOUR_CC('C', 'U', 'R', 'S'), kCursorIds[size_t(t)]));
        if (c && *c) {
            b.cursor = **c;
            // The icon of a button is the image part of its cursor, without the mask.
            b.icon = (**c).data;
            // The resource can go, since both the cursor and the icon have been copied out of it.
            ReleaseResource(reinterpret_cast<Handle>(c));
        } else {
            b.cursor = arrow_cursor();
            b.icon = Bits16{}; // a missing image leaves a blank button
        }
        // Loaded tools start shown but not enabled. The assignments after the loop enable the
        // pointer and delete, and the colour pair if there are enough colours.
        tool_state(t) = 0x2;
    }
    tool_state(kToolPointer) = 0x3;
    tool_state(kToolDelete) = 0x3;
    const UInt8 colour = colour_tools() ? 0x3 : 0x2;
    tool_state(kToolColour) = colour;
    tool_state(kToolEyedropper) = colour;
    for (size_t i = 0; i < std::size(kSmallIconIds); ++i) {
        Handle h = GetResource(FOUR_CC('S', 'I', 'C', 'N'), kSmallIconIds[i]);
        // 32 bytes are one 16 by 16 image at one bit per pixel. A shorter or missing resource is
        // marked as not loaded, which keeps the copy below within the block.
        g_small_loaded[i] = h && *h && GetHandleSize(h) >= 32;
        if (g_small_loaded[i]) {
            std::memcpy(g_small[i].data, *h, 32);
            ReleaseResource(h);
        }
    }
}

void load_extra_cursors()
{
    for (size_t i = 0; i < std::size(kExtraIds); ++i) {
        Handle h = GetResource(FOUR_CC('C', 'U', 'R', 'S'), kExtraIds[i]);
        g_extra_loaded[i] = h && *h && GetHandleSize(h) >= 32;
        if (g_extra_loaded[i]) {
            // A cursor resource begins with its image, so the first 32 bytes are the picture; the
            // mask and the hot spot after them are left out.
            std::memcpy(g_extra[i].data, *h, 32);
            ReleaseResource(h);
        }
    }
}

// Returns a pointer into static storage, not to be freed. Null means either an id in neither table
// or an image that did not load, so callers have to test it.
const Bits16 *extra_icon(SInt16 id)
{
    for (size_t i = 0; i < std::size(kExtraIds); ++i)
        if (kExtraIds[i] == id)
            return g_extra_loaded[i] ? &g_extra[i] : nullptr;
    for (size_t i = 0; i < std::size(kSmallIconIds); ++i)
        if (kSmallIconIds[i] == id)
            return g_small_loaded[i] ? &g_small[i] : nullptr;
    return nullptr;
}

namespace {

// The kind an icon shows: a container flow 'r' shows as the flow it reads.
UInt8 icon_kind(SInt16 entity, Entity_Handle e)
{
    const UInt8 kind = (*e)->kind;
    if (kind != 'r')
        return kind;
    SInt16 position = 0;
    // Looks one step back only. A flow that reads nothing, itself or another 'r' keeps the kind
    // 'r'.
    const SInt16 read = next_r_flow_input(entity, &position);
    Entity_Handle f = read >= 0 && read != entity ? entity_at(read) : nullptr;
    return f && (*f)->kind != 'r' ? (*f)->kind : kind;
}

bool entity_counts_defined(SInt16 entity, Entity_Handle e, UInt8 kind)
{
    if (kind == 'g')
        return true;
    // A container counts as defined when its members are. If it has no object index in the model,
    // its own flag decides.
    if (kind == 'A' || kind == 'S') {
        const SInt16 object = entity_to_object_index(current_parts().model, entity);
        return object >= 0 ? container_members_defined(object) : (*e)->defined != 0;
    }
    return (*e)->defined != 0;
}

const Bits16 *tool_icon(SInt16 tool) { return has_record(tool) ? &tool_button(tool).icon : nullptr; }

} // namespace

const Bits16 *object_kind_icon(UInt8 kind)
{
    // The tool that places each kind: its icon stands for the kind in lists.
    static constexpr struct {
        UInt8 kind;
        SInt16 tool;
    } kPlacedBy[] = {{'@', 12}, {'B', kToolProcessPipe}, {'F', kToolProcessPipe}, {'C', kToolProcessPipe},
                     {'G', 20}, {'H', 28}, {'M', 28}, {'J', 29}, {'L', 26}, {'N', kToolButtonObject},
                     {'P', kToolProcessFrame}, {'R', 24}, {'W', 22}, {'Z', 16}, {'a', kToolConnector},
                     {'i', kToolConnectorI}, {'t', kToolText}};
    // Several kinds may share a tool, as 'B', 'F' and 'C' do. A kind not in the table gives null.
    for (const auto &k : kPlacedBy)
        if (k.kind == kind)
            return tool_icon(k.tool);
    return nullptr;
}

const Bits16 *entity_small_icon(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // An index without an entity still gets the general icon, so a list row has something to show
    // if that image is loaded.
    if (!e)
        return extra_icon(4675);
    // The kind may be that of the flow read, but whether it is defined is still judged on the
    // entity itself.
    const UInt8 kind = icon_kind(entity, e);
    // An undefined entity gets an icon for its family (stock, converter, container or flow)
    // instead of the icon of its own tool. The order of the tests decides for a kind that belongs
    // to more than one.
    if (!entity_counts_defined(entity, e, kind)) {
        if (is_stock_kind(kind))
            return extra_icon(23513);
        if (is_converter_kind(kind))
            return extra_icon(14232);
        if (kind == 'S')
            return extra_icon(798);
        return extra_icon(is_flow_kind(kind) ? 27885 : 4675);
    }
    switch (kind) {
    case 'A':
        return tool_icon(kToolContainerStock);
    case 'E':
    case 'c':
    case 'h':
        // Kind 'h', and a converter with graph points, show the small icon 500 instead of the
        // plain converter's.
        if (kind == 'h' || (*e)->gf_point_count > 0)
            return extra_icon(500);
        return (*e)->defined ? extra_icon(809) : tool_icon(kToolConverter);
    case 'S':
        return tool_icon(kToolContainer);
    case 'b':
        return tool_icon(kToolFlowB);
    case 'g':
        return tool_icon(kToolSector);
    case 'l':
        return tool_icon(kToolStockL);
    case 'q':
        return tool_icon(33);
    case 's':
        return tool_icon(kToolStock);
    case 'z':
        return tool_icon(34);
    default:
        return is_flow_kind(kind) ? tool_icon(kToolFlow) : extra_icon(4675);
    }
}

// Works from the kind alone, so it cannot tell an undefined stock. Kinds other than these five
// give null.
const Bits16 *stock_kind_icon(UInt8 kind)
{
    switch (kind) {
    case 'A': return tool_icon(kToolContainerStock);
    case 'l': return tool_icon(kToolStockL);
    case 'q': return tool_icon(33);
    case 's': return tool_icon(kToolStock);
    case 'z': return tool_icon(34);
    default: return nullptr;
    }
}

// The cursors have to be loaded before the pointer is made current, because make_tool_current
// copies the cursor from the button table.
void init_diagram_tools()
{
    layout_palette_buttons();
    load_tool_cursors();
    layout_layer_switch();
    make_tool_current(kToolPointer);
    g_working = kToolPointer;
    call_tool_seam(tool_seams().load_page_arrow_images);
    load_extra_cursors();
    make_tool_palettes();
}

// Name editing ends first, while the old tool is still current. Images are not loaded again and
// the enabled states stay as they are.
void reset_diagram_tools()
{
    call_tool_seam(tool_seams().end_name_editing);
    layout_palette_buttons();
    make_tool_current(kToolPointer);
    g_working = kToolPointer;
}

// --- Installing ---

void install_diagram_tools()
{
    // Only fills in function pointers, and calls none of them; the tools themselves are set up
    // later by init_diagram_tools.
    Editing_Services &e = editing_services();
    e.base_tool_number = base_tool_number;
    e.current_tool = current_tool;
    // Wrapped because the service does not pass on the tool that select_tool returns.
    e.select_tool = [](SInt16 tool) { select_tool(tool); };
    e.set_view_mode = set_view_mode;
    e.track_mouse_hover = tooltip_idle;

    Diagram_Hooks &d = diagram_hooks();
    d.init_diagram_tools = init_diagram_tools;
    d.create_tooltip_window = create_tooltip_window;
    d.create_hover_window = create_hover_window;
    d.suspend_tools = suspend_tools;
    d.layout_palette_buttons = layout_palette_buttons;
    d.layout_mode_buttons = layout_mode_buttons;
    // The hook carries no window, so the current drawing window is looked up at each call. Without
    // one, draw_tool_strip returns at once.
    d.draw_tool_strip = [](bool active) { draw_tool_strip(current_drawing_window(), active); };
    d.update_tool_availability = [](bool active) { update_tool_availability(current_drawing_window(), active); };
    d.diagram_chrome_click = [](WindowPtr window, Point local, const EventRecord *event) -> SInt16 {
        // A click may come without an event record; it then counts as one without modifier keys.
        const UInt16 modifiers = event ? event->modifiers : 0;
        // Behind a pad that takes the commands, only the band of the view tools answers.
        if (window && !window_is_active_in_layer(window))
            return pad_chrome_band_click(local, modifiers);
        // diagram_chrome_click only says whether the click was taken, so this path never reports a
        // dropped click; only the pad band does.
        return diagram_chrome_click(local, modifiers) ? kChromeTaken : kChromeOutside;
    };
    d.hover_popup_key = hover_popup_key;
    d.hover_popup_click = hover_popup_click;
    // The null test matters: before the popup window exists, a null argument would otherwise
    // compare equal to it.
    d.is_hover_window = [](WindowPtr w) { return w && w == hover_window(); };
    d.end_hover_popup = end_hover_popup;
    d.layer_switch_action = [](SInt16 direction) { layer_switch_action(direction); };
    d.adjust_diagram_menus = adjust_diagram_menus;
    d.remembered_tool = remembered_tool;
    d.set_remembered_tool = set_remembered_tool;
    d.tool_states = tool_states;

    // What a view change ends of the selection and of in-place editing.
    Tool_Seams &s = tool_seams();
    // Name editing ends by making no object active. reset_diagram_tools relies on this seam.
    s.end_name_editing = [] { set_active_object(-1); };
    s.activate_name_editing = activate_name_editor;
    s.deselect_all = deselect_all;
    s.selection_count = selected_count;
    s.choose_active_object = choose_active_object;
    s.reduce_selection_to_one_level = reduce_selection_to_one_level;
    s.clear_remembered_tool = [] { set_remembered_tool(-1); };
}
