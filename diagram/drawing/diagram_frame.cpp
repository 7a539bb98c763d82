// The diagram window's frame, clipping, cursors and tool buttons.
//
// Sections: the diagram window; clipping; the immediate redraw; tools and cursors; tool buttons;
// the colour command; installing.
#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/tools.h"

#include "diagram/drawing/animation.h"
#include "diagram/tools/colour_swatch.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/presentation_seams.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/connector_sets.h"
#include "shell/printing/page_grid.h"
#include "shell/program/app_main.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/window_layer.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "engine/kernel/step.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/time.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <array>
#include <vector>
#include <cstring>

namespace {

// --- State ---

constexpr SInt16 kRefusalCursor = 813;
constexpr UInt16 kCommandKey = 0x100;
constexpr UInt16 kModifierMask = 0x1B00;
constexpr SInt32 kNoLayerEmphasisBit = 0x8; // of draw_flags: the layers are not told apart
constexpr SInt16 kBarWidth = 15;
constexpr SInt16 kTopStripWithLine = 23;

GrafPtr g_port_override = nullptr;
Rect g_content{0, 0, 0, 0};
bool g_clipped = false;

int g_sector_depth = 0;
RgnHandle g_sector_saved = nullptr;
RgnHandle g_sector_pads_saved = nullptr;
RgnHandle g_container_saved = nullptr;
Drawing_Handle g_container_drawing = nullptr;
RgnHandle g_pads_saved = nullptr;

std::array<Tool_Button, kToolCount> g_buttons{};
std::array<UInt8, kToolCount> g_tool_states{}; // one state byte a tool, contiguous for the tool rules

// The current tool as the editing services answer it (tests stand in for it there).
SInt16 frame_tool() { return editing_services().current_tool ? editing_services().current_tool() : current_tool(); }


bool command_key_down(UInt16 modifiers) { return (modifiers & kModifierMask) == kCommandKey; }

// The modifiers of the input taken so far: asking must not take in the input still to come, or
// a press being handled would find its button already released.
UInt16 modifiers_now() { return current_modifiers(); }

bool printing_picture() { return diagram_draw_state().printing == 2; }

bool colour_screen() { return colour_count() > 240; }

} // namespace

// --- The diagram window ---

GrafPtr diagram_port()
{
    if (g_port_override)
        return g_port_override;
    return reinterpret_cast<GrafPtr>(current_drawing_window());
}

void set_diagram_port(GrafPtr port) { g_port_override = port; }
GrafPtr diagram_port_override() { return g_port_override; }

Rect diagram_content_rect(GrafPtr window)
{
    if (!window)
        return Rect{0, 0, 0, 0};
    const Rect port = window->portRect;
    Rect r;
    r.top = drawing_top_margin() == 0 ? port.top : SInt16(port.top + kTopStripWithLine);
    r.left = SInt16(port.left + kLeftStrip);
    r.bottom = SInt16(port.bottom - kBarWidth);
    r.right = SInt16(port.right - kBarWidth);
    return r;
}

Rect current_content_rect() { return g_content; }
bool diagram_clipped() { return g_clipped; }

// --- Clipping ---

void clip_diagram_content()
{
    Port_Keeper keep;
    GrafPtr window = diagram_port();
    if (!printing_picture()) {
        if (!window)
            return;
        SetPort(window);
    }
    g_content = diagram_content_rect(window);
    if (printing_picture()) {
        // Drawing units of the picture: the content scaled by zoom / 128, moved by the strips.
        const SInt32 zoom = current_zoom();
        OffsetRect(&g_content, SInt16(-kLeftStrip * zoom / 128), SInt16(-drawing_top_margin() * zoom / 128));
        g_content.bottom = SInt16(g_content.top + (g_content.bottom - g_content.top) * zoom / 128);
        g_content.right = SInt16(g_content.left + (g_content.right - g_content.left) * zoom / 128);
    }
    ClipRect(&g_content);
    g_clipped = true;
}

void unclip_diagram_content()
{
    GrafPtr window = diagram_port();
    if (window) {
        Port_Keeper keep;
        SetPort(window);
        ClipRect(&window->portRect);
    }
    g_clipped = false;
}

int sector_clip_depth() { return g_sector_depth; }

namespace {

// Takes a rectangle out of the current clip.
void subtract_rect(const Rect &r)
{
    RgnHandle clip = NewRgn(), cut = NewRgn();
    if (clip && cut) {
        GetClip(clip);
        RectRgn(cut, &r);
        DiffRgn(clip, cut, clip);
        SetClip(clip);
    }
    if (clip)
        DisposeRgn(clip);
    if (cut)
        DisposeRgn(cut);
}

void subtract_region(RgnHandle r)
{
    RgnHandle clip = NewRgn();
    if (!clip)
        return;
    GetClip(clip);
    DiffRgn(clip, r, clip);
    SetClip(clip);
    DisposeRgn(clip);
}

RgnHandle saved_clip()
{
    RgnHandle r = NewRgn();
    if (r)
        GetClip(r);
    return r;
}

void restore_saved(RgnHandle *saved)
{
    if (!*saved)
        return;
    SetClip(*saved);
    DisposeRgn(*saved);
    *saved = nullptr;
}

bool shows_current_drawing()
{
    GrafPtr port = diagram_port();
    if (!port)
        return false;
    if (g_port_override)
        return true;
    return drawing_window_model(reinterpret_cast<WindowPtr>(port)) == current_drawing_model();
}

} // namespace

void clip_out_sectors(bool with_pads)
{
    if (g_sector_depth++ > 0)
        return;
    GrafPtr port = diagram_port();
    if (!port)
        return;
    g_sector_saved = saved_clip();
    const Rect port_rect = port->portRect;
    const Draw_Specs *specs = current_draw_specs();
    SInt16 left = specs ? specs->sector_count : 0;
    for (SInt16 i = 0; i < object_slot_end() && left > 0; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 'g')
            continue;
        --left;
        if (!o->story_shown)
            continue;
        Rect b = object_bounds(i);
        InsetRect(&b, 8, 8);
        if (o->flag_word & 0x1) {
            if (RgnHandle ring = object_marked_region(i, b, false)) {
                if (RectInRgn(&port_rect, ring))
                    subtract_region(ring);
                DisposeRgn(ring);
            }
        } else {
            Rect meet;
            if (SectRect(&b, &port_rect, &meet))
                subtract_rect(b);
        }
    }
    if (with_pads && shows_current_drawing())
        g_sector_pads_saved = saved_clip(); // the pads shown on the diagram come with the pads
}

void restore_clip_after_sectors()
{
    if (g_sector_depth == 0)
        return;
    if (--g_sector_depth > 0)
        return;
    if (g_sector_pads_saved) {
        DisposeRgn(g_sector_pads_saved);
        g_sector_pads_saved = nullptr;
    }
    restore_saved(&g_sector_saved);
}

void clip_out_open_containers(bool force)
{
    if (g_container_saved || !diagram_port())
        return;
    if (!containers_expanded())
        return;
    const Draw_Specs *specs = current_draw_specs();
    if (!force && !(specs && (specs->draw_flags & 0x1)))
        return;
    g_container_saved = saved_clip();
    g_container_drawing = current_drawing_model();
    const Rect port_rect = diagram_port()->portRect;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!is_expanded_container(i) || container_of(i) >= 0)
            continue;
        // The frame alone: what stands between the box and its frame is drawn as usual.
        const diagram_struct *o = object_record(i);
        if (!rect_is_set(o->frame))
            continue;
        Rect frame = o->frame, meet;
        model_to_window_rect(&frame);
        if (SectRect(&frame, &port_rect, &meet))
            subtract_rect(frame);
    }
}

void restore_clip_after_open_containers()
{
    if (!g_container_saved || g_container_drawing != current_drawing_model())
        return;
    restore_saved(&g_container_saved);
    g_container_drawing = nullptr;
}

void clip_out_pads()
{
    if (g_pads_saved || !shows_current_drawing())
        return;
    g_pads_saved = saved_clip(); // pads on the diagram are taken out by the pads themselves
}

void restore_clip_after_pads() { restore_saved(&g_pads_saved); }

// --- The immediate redraw ---

void update_diagram_window()
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    RgnHandle clip = saved_clip();
    const bool clipped_here = !g_clipped;
    if (clipped_here)
        clip_diagram_content();
    WindowPtr window = g_port_override ? nullptr : reinterpret_cast<WindowPtr>(port);
    if (window)
        BeginUpdate(window);
    if (svc_view_mode() == 2)
        hook_draw_equation_view(window);
    else
        draw_diagram_update();
    if (window)
        EndUpdate(window);
    if (clipped_here) {
        ClipRect(&port->portRect);
        g_clipped = false;
    }
    if (!diagram_draw_state().run_going)
        hook_idle_movie_controllers();
    restore_saved(&clip);
}

// --- Tools and cursors ---

Rect tool_item_rect(SInt16 tool, Point p)
{
    auto centred = [&](SInt32 w, SInt32 d) {
        const SInt16 sw = SInt16(scale_length(w)), sd = SInt16(scale_length(d));
        return Rect{SInt16(p.v - sd / 2), SInt16(p.h - sw / 2), SInt16(p.v + sd / 2 + 1), SInt16(p.h + sw / 2 + 1)};
    };
    Rect r{0, 0, 0, 0};
    switch (tool) {
    case 1: r = centred(45, 35); break;
    case 3: {
        const SInt16 s = SInt16(scale_length(8) / 2 + 2 * scale_length(9));
        r = Rect{SInt16(p.v - scale_length(16) / 2), SInt16(p.h - scale_length(16) / 2), SInt16(p.v + s + 1),
                 SInt16(p.h + s + 1)};
        break;
    }
    case 5: {
        const SInt16 radius = SInt16(scale_length(object_radius(-1)));
        r = Rect{SInt16(p.v - radius), SInt16(p.h - radius), SInt16(p.v + radius + 1), SInt16(p.h + radius + 1)};
        break;
    }
    case 12: r = centred(78, 86); break;
    case 15:
        r = Rect{p.v, p.h, SInt16(p.v + scale_length(58)), SInt16(p.h + scale_length(260))};
        InsetRect(&r, -8, -8);
        return r;
    case 21:
    case 23: r = centred(24, 24); break;
    case 24: r = centred(177, 16); break;
    case 29: r = centred(193, 39); break;
    default: return r;
    }
    InsetRect(&r, -1, -1);
    return r;
}

bool tool_target_in_open_container(SInt16 tool, Point p)
{
    if (!containers_expanded())
        return true;
    Rect item{0, 0, 0, 0};
    bool has_item = false;
    switch (tool) {
    case 1: case 3: case 5: case 21: case 23: case 24: case 30:
        item = tool_item_rect(tool, p);
        has_item = !EmptyRect(&item);
        break;
    default:
        break;
    }
    // A text block starts at the point and is narrowed to the frame, inside its margin of 8.
    const SInt16 inset = tool == kToolText ? SInt16(scale_length(8)) : SInt16(3);
    const Draw_Specs *specs = current_draw_specs();
    const bool may = !command_key_down(modifiers_now()) || (specs && (specs->draw_flags & 0x1));
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!is_expanded_container(i) || container_of(i) >= 0)
            continue;
        Rect frame = container_rect(i);
        if (has_item) {
            Rect both;
            if (may && SectRect(&item, &frame, &both) && EqualRect(&both, &item))
                return true;
        } else {
            Rect inner = frame;
            InsetRect(&inner, inset, inset);
            if (may && PtInRect(p, &inner))
                return true;
        }
    }
    return false;
}

namespace {

bool cursor_is_set(const Cursor &c)
{
    static const Cursor empty{};
    return std::memcmp(&c, &empty, sizeof c) != 0;
}

// The cursor of a tool: the one its button carries, else the arrow.
Cursor tool_cursor(SInt16 tool)
{
    if (tool >= 0 && tool < kToolCount && cursor_is_set(g_buttons[size_t(tool)].cursor))
        return g_buttons[size_t(tool)].cursor;
    return arrow_cursor();
}

// A cursor of the resource file. GetCursor makes a handle of its own for a resource cursor (only
// the four built-in ones stay the platform's), so it is let go once copied.
Cursor resource_cursor(SInt16 id)
{
    if (CursHandle h = GetCursor(id)) {
        const Cursor c = **h;
        if (id < iBeamCursor || id > watchCursor)
            DisposeHandle(reinterpret_cast<Handle>(h));
        return c;
    }
    return arrow_cursor();
}

bool near_frame(Point p, SInt16 index, SInt16 by)
{
    Rect r = object_rect_with_label(index);
    Rect outer = r;
    InsetRect(&outer, SInt16(-by), SInt16(-by));
    return PtInRect(p, &outer) && !PtInRect(p, &r);
}

// A box or lever switch's frame outside its control (the box inset by 2, the lever's handle grown
// by 2), where the pointer shows the arrow.
bool on_switch_border(SInt16 index, Point p)
{
    const Device_Services &d = device_services();
    const SInt16 style = d.switch_style ? d.switch_style(index) : 0;
    if (style != 2 && style != 3)
        return false;
    Rect frame = object_record(index)->frame;
    model_to_window_rect(&frame);
    const Rect control = switch_control_rect(index);
    return PtInRect(p, &frame) && !PtInRect(p, &control);
}

// Step 4 of the cursor: the current tool with the arrow where frames and devices keep it.
void ordinary_cursor(Point p, bool on_frame, Cursor *cursor, SInt16 *tool)
{
    const SInt16 current = frame_tool();
    *tool = current;
    if (on_frame) {
        *cursor = arrow_cursor();
        return;
    }
    const SInt16 hit = grid_hit_object(p, true);
    const UInt8 kind = object_kind(hit);
    if (kind == 't' && cursor_over_object(hit, p, cursor))
        return;
    if (kind == 'N' && presentation_seams().button_cursor && presentation_seams().button_cursor(hit, p, cursor))
        return;
    if (kind == 'H') {
        Rect outer = object_bounds(hit), inner, corner;
        object_nub_rects(hit, &inner, &corner);
        if (PtInRect(p, &outer) && !PtInRect(p, &inner)) {
            *cursor = current == kToolPointer ? arrow_cursor() : tool_cursor(current);
            return;
        }
    }
    if (current == kToolPointer)
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            const UInt8 k = object_kind(i);
            if (((k == 'L' || k == 'M' || k == 'H') && near_frame(p, i, 8)) || (k == 'W' && on_switch_border(i, p))) {
                *cursor = arrow_cursor();
                return;
            }
        }
    *cursor = tool_cursor(current);
}

} // namespace

void object_nub_rects(SInt16 index, Rect *rect, Rect *corner)
{
    const Object_Nubs &nubs = compute_object_nubs(index);
    // The nubs sit outside the corners of the object's rectangle: bottom-left, bottom-right,
    // top-right, top-left.
    *rect = Rect{nubs.nub[3].bottom, nubs.nub[3].right, nubs.nub[1].top, nubs.nub[1].left};
    *corner = nubs.nub[1];
}

bool cursor_over_open_container(Point p)
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (is_expanded_container(i) && container_of(i) < 0) {
            // The frame reaches out to its border ring, and, selected as an object, to its nubs:
            // both lie outside the frame, and the nubs resize it.
            Rect frame = container_rect(i);
            InsetRect(&frame, -3, -3);
            bool over = PtInRect(p, &frame);
            if (!over && (object_record(i)->selection_state & kSelectBit)) {
                const Object_Nubs &nubs = compute_object_nubs(i);
                for (const Rect &nub : nubs.nub)
                    over = over || PtInRect(p, &nub);
            }
            if (over) {
                SetCursor(&arrow_cursor());
                return true;
            }
        }
    return false;
}

bool cursor_over_object(SInt16 block, Point p, Cursor *cursor)
{
    const diagram_struct *o = object_record(block);
    if (!o || o->kind != 't')
        return false;
    Rect bounds = object_bounds(block);
    if (o->text_option == 0 && (o->flag_word & 0x2000))
        InsetRect(&bounds, 3, 3);
    // A block in a container answers only while the point is in an open container's frame, and
    // a block outside only while it is not (command held reaches through the frames).
    const bool in_open = open_container_at(p) >= 0 && !command_key_down(modifiers_now());
    const bool addressed = o->in_container == 1 ? in_open : o->in_container == 0 && !in_open;
    if (!addressed || !PtInRect(p, &bounds) || frame_tool() != kToolPointer)
        return false;
    const Draw_Specs *specs = current_draw_specs();
    SInt16 line_height = 0, lines = 0;
    const Rect view = tblock_rects(block, &line_height, &lines);
    if ((!specs || specs->selection_count <= 1) && PtInRect(p, &view) && o->serial == 0 && line_height > 0) {
        if (CursHandle beam = GetCursor(iBeamCursor)) {
            *cursor = **beam;
            return true;
        }
    }
    // A locked document keeps the block's text as it is: its outline shows the arrow.
    if (seam_document_locked()) {
        RgnHandle ring = object_marked_region(block, bounds, false);
        const bool on = ring ? PtInRgn(p, ring) : true;
        if (ring)
            DisposeRgn(ring);
        if (on) {
            *cursor = arrow_cursor();
            return true;
        }
    }
    return false;
}

void cursor_for_point(Point p, UInt16 modifiers, Cursor *cursor, SInt16 *tool)
{
    const SInt16 current = frame_tool();
    *tool = current;
    *cursor = tool_cursor(current);
    // A button under the point may set its own cursor.
    if (const SInt16 hit = hit_test_objects(p, false, false);
        object_kind(hit) == 'N' && presentation_seams().button_cursor && presentation_seams().button_cursor(hit, p, cursor))
        return;
    if (hook_pad_at_point(p))
        return;
    const bool expanded = containers_expanded() != 0;
    const bool command = command_key_down(modifiers);
    const Draw_Specs *specs = current_draw_specs();
    const bool expanded_option = specs && (specs->draw_flags & 0x1);
    bool on_frame = false;
    if (current == kToolPointer && (!expanded || (command && expanded_option && !tool_target_in_open_container(current, p))))
        for (SInt16 i = 0; i < object_slot_end() && !on_frame; ++i) {
            const diagram_struct *o = object_record(i);
            if (!o || (o->kind != 'g' && o->kind != 'P') || !o->story_shown)
                continue;
            // The frame whose title is edited in place counts over the title's text; the only
            // selected object there, with the title bar's buttons shown, takes the I-beam.
            if (TEHandle te = shared_text_edit(); specs && specs->active_object == i && te && (*te)->active) {
                on_frame = PtInRect(p, &(*te)->viewRect);
                if (on_frame && specs->selection_count == 1 && (o->selection_state & kSelectBit) &&
                    diagram_text_size() >= 3) {
                    *cursor = resource_cursor(iBeamCursor);
                    return;
                }
                continue;
            }
            Rect b = object_bounds(i);
            if (o->flag_word & 0x1) {
                if (RgnHandle ring = object_marked_region(i, b, false)) {
                    on_frame = PtInRgn(p, ring);
                    DisposeRgn(ring);
                }
            } else {
                on_frame = PtInRect(p, &b);
            }
        }
    if (!expanded) {
        ordinary_cursor(p, on_frame, cursor, tool);
        return;
    }
    if (current == kToolPointer && cursor_over_open_container(p)) {
        *tool = kToolPointer;
        *cursor = arrow_cursor();
        return;
    }
    if (tool_target_in_open_container(current, p)) {
        if (expanded_option && command) {
            *tool = kToolPointer;
            *cursor = tool_cursor(kToolPointer);
        } else {
            ordinary_cursor(p, on_frame, cursor, tool);
        }
        return;
    }
    if (!command) {
        *tool = -1;
        *cursor = resource_cursor(kRefusalCursor);
    } else if (current == kToolSector) {
        *tool = kToolPointer;
        *cursor = tool_cursor(kToolPointer);
    } else {
        ordinary_cursor(p, on_frame, cursor, tool);
    }
}

namespace {

// The command key's state as the layer emphasis last drew it, and the timing of a new press.
struct Command_Emphasis {
    bool down = false;
    SInt32 mark = -1; // tick of the press being timed; -1 none
    SInt32 held = 0;
};
Command_Emphasis g_emphasis;

// While containers are expanded the command key swaps which layer is dimmed: a release shows at
// once, a press once it has been held more than half a second (a quick command key passes by).
void follow_command_emphasis(WindowPtr window)
{
    const Draw_Specs *specs = current_draw_specs();
    const bool down = command_key_down(modifiers_now());
    if (!specs || (specs->draw_flags & kNoLayerEmphasisBit) || svc_view_mode() != 0 || window != current_drawing_window() ||
        !drawing_window_is_active() || containers_expanded() == 0 || down == g_emphasis.down) {
        g_emphasis.mark = -1;
        g_emphasis.held = 0;
        return;
    }
    if (!down || g_emphasis.held > 30) {
        Rect content = diagram_content_rect(reinterpret_cast<GrafPtr>(window));
        InvalRect(&content);
        g_emphasis.down = down;
        g_emphasis.mark = -1;
        g_emphasis.held = 0;
    } else if (g_emphasis.mark < 0) {
        g_emphasis.mark = SInt32(TickCount());
        g_emphasis.held = 0;
    } else {
        g_emphasis.held = SInt32(TickCount()) - g_emphasis.mark;
    }
}

} // namespace

void adjust_diagram_cursor(SInt16 object_under_mouse, bool force)
{
    static WindowPtr last_window = nullptr;
    static Point last_point{-32768, -32768};
    static bool colour_cursor = false;
    Shell_Window front = shell_services().front_document_window();
    if (!front) {
        SetCursor(&arrow_cursor());
        return;
    }
    WindowPtr window = reinterpret_cast<WindowPtr>(front);
    Port_Keeper keep;
    SetPort(window);
    Point mouse;
    GetMouse(&mouse);
    follow_command_emphasis(window);
    // The colour tool over the tool strip with the option key gives its colour to the buttons.
    const Rect strip{-1, kToolStripWidth, SInt16(drawing_top_margin() != 0 ? kTopStripWithLine : 1), window->portRect.right};
    if (window == current_drawing_window() && (modifiers_now() & optionKey) && frame_tool() == kToolColour &&
        PtInRect(mouse, &strip)) {
        Cursor c = tool_cursor(kToolColour);
        SetCursor(&c);
        colour_cursor = true;
        return;
    }
    if (!force && !colour_cursor && window == last_window && mouse.h == last_point.h && mouse.v == last_point.v)
        return;
    last_window = window;
    last_point = mouse;
    colour_cursor = false;
    if (palette_cursor_at(mouse))
        return; // a floating window over the point keeps its own cursor
    const SInt16 tool = frame_tool();
    if (window != current_drawing_window() || svc_view_mode() == 2) {
        // The equations of an active drawing window take the tools over their content only.
        const Rect area = window == current_drawing_window() && drawing_window_is_active()
                              ? diagram_content_rect(reinterpret_cast<GrafPtr>(window))
                              : window->portRect;
        if (PtInRect(mouse, &area)) {
            if (tool != kToolPointer && tool != kToolDelete && tool != kToolColour && tool != kToolEyedropper &&
                editing_services().select_tool)
                editing_services().select_tool(kToolPointer);
            Cursor c = tool_cursor(frame_tool());
            SetCursor(&c);
        } else {
            SetCursor(&arrow_cursor());
        }
        return;
    }
    const Rect content = diagram_content_rect(reinterpret_cast<GrafPtr>(window));
    if (!PtInRect(mouse, &content) || !drawing_window_is_active()) {
        SetCursor(&arrow_cursor());
        return;
    }
    if (hook_location_pick_active()) {
        // A pick shows its own cursor; without it the pick has ended and the arrow shows.
        const Cursor *pick = editing_seams().location_pick_cursor ? editing_seams().location_pick_cursor() : nullptr;
        SetCursor(pick ? pick : &arrow_cursor());
        return;
    }
    // Over the name being edited in place for the object given, the pointer types.
    TEHandle te = shared_text_edit();
    if (object_exists(object_under_mouse) && object_kind(object_under_mouse) != 't' && !command_key_down(modifiers_now()) &&
        window->txSize > 2 && te && PtInRect(mouse, &(*te)->viewRect) && frame_tool() == kToolPointer) {
        const Cursor beam = resource_cursor(iBeamCursor);
        SetCursor(&beam);
        return;
    }
    Cursor c;
    SInt16 t;
    cursor_for_point(mouse, modifiers_now(), &c, &t);
    SetCursor(&c);
}

bool object_in_active_layer(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return false;
    if (!containers_expanded() && o->in_container)
        return true;
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 filter = specs ? specs->display_filter : 0;
    if (o->kind == 'D')
        return !(filter & 0x4);
    if (o->kind == 'C' && (filter & 0x8))
        return false;
    if (filter & 0x1) {
        if (kind_in(o->kind, kConverterKinds) || o->alias_flag)
            return false;
        if (kind_in(o->kind, kConnectorKinds)) {
            if (filter & 0x2)
                return false;
            for (SInt16 end : {connector_drawn_source(index), o->entity_index}) {
                const diagram_struct *e = object_record(end);
                if (e && (e->alias_flag || kind_in(e->kind, kConverterKinds)))
                    return false;
            }
        }
    }
    if (kind_in(o->kind, kConnectorKinds) && o->twin >= 0) {
        const SInt16 target = o->entity_index;
        if (is_expanded_container(target))
            return false;
        const SInt16 holder = container_of(target);
        if (holder >= 0 && !is_expanded_container(holder))
            return false;
    }
    return true;
}

// --- Tool buttons ---

Tool_Button &tool_button(SInt16 tool)
{
    return g_buttons[size_t(tool >= 0 && tool < kToolCount ? tool : 0)];
}

UInt8 &tool_state(SInt16 tool) { return g_tool_states[size_t(tool >= 0 && tool < kToolCount ? tool : 0)]; }
UInt8 *tool_states() { return g_tool_states.data(); }

void draw_tool_button(GrafPtr window, const Tool_Button &button, SInt16 tool)
{
    if (!window)
        return;
    Port_Keeper keep;
    SetPort(window);
    RgnHandle clip = saved_clip();
    Rect area = button.rect;
    InsetRect(&area, -1, -1);
    ClipRect(&area);
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    const bool colour = colour_screen();
    const bool raised = (tool_state(tool) & 0x3) == 0x3;
    const bool current = tool == frame_tool();
    Rect face = button.rect;
    ++face.top;
    --face.bottom;
    if (raised && colour) {
        PmForeColor(241);
        PaintRect(&face);
        if (current) {
            PmForeColor(249);
            FrameRect(&button.rect);
            PmForeColor(0);
            MoveTo(button.rect.left, button.rect.top);
            LineTo(button.rect.left, SInt16(button.rect.bottom - 1));
            LineTo(SInt16(button.rect.right - 1), SInt16(button.rect.bottom - 1));
        }
    }
    if (tool_state(tool) & 0x2) {
        Rect icon{SInt16(button.rect.top + 3), SInt16(button.rect.left + 4), SInt16(button.rect.top + 19),
                  SInt16(button.rect.left + 20)};
        PmForeColor(1);
        if (colour && current)
            OffsetRect(&icon, 0, 1);
        PlotBits16(&button.icon, &icon, srcOr);
        if (tool == kToolColour && raised) {
            Rect swatch = tool_colour_swatch(button.rect);
            PmForeColor(tool_color_index(current_parts().play, kToolColour));
            PaintRect(&swatch);
            PmForeColor(1);
            FrameRect(&swatch);
        }
        if (!colour && !(tool_state(tool) & 0x1)) {
            PenPat(&kPatGray);
            PenMode(patBic);
            PaintRect(&button.rect);
        }
    } else {
        if (colour && drawing_window_is_active())
            PmForeColor(241);
        else
            PmForeColor(0);
        if (!colour && drawing_window_is_active())
            FillRect(&button.rect, &kPatLtGray);
        else
            PaintRect(&button.rect);
    }
    PmForeColor(1);
    SetPenState(&pen);
    restore_saved(&clip);
}

void select_tool_button(SInt16 tool)
{
    if (tool < 0 || tool >= kToolCount || !(tool_state(tool) & 0x1))
        return;
    make_tool_current(tool);
    if (GrafPtr port = diagram_port())
        draw_tool_button(port, g_buttons[size_t(tool)], tool);
}

void clear_button_states(bool active)
{
    for (UInt8 &state : g_tool_states)
        state = UInt8(state & ~0x3);
    bool enable = active;
    if (!enable) {
        Shell_Window front = shell_services().front_document_window();
        enable = front && hook_window_pad(reinterpret_cast<WindowPtr>(front)) != nullptr &&
                 hook_pad_takes_commands(reinterpret_cast<WindowPtr>(front));
    }
    if (!enable)
        return;
    g_tool_states[kToolPointer] |= 0x1;
    g_tool_states[kToolDelete] |= 0x1;
    if (colour_count() > 2)
        g_tool_states[kToolColour] |= 0x1;
}

// --- The colour command ---

void apply_chosen_color(SInt16 colour)
{
    Draw_Specs *specs = current_draw_specs();
    if (!specs || !diagram_port())
        return;
    if (specs->selection_count > 0) {
        apply_color_to_selection(colour);
        return;
    }
    if (frame_tool() != kToolColour)
        return;
    if (colour != specs->background_colour && shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
    const SInt16 clamped = clamp_colour(colour, 0, -1);
    specs = current_draw_specs();
    specs->background_colour = clamped;
    Port_Keeper keep;
    SetPort(diagram_port());
    PmBackColor(clamped);
    inval_diagram_window();
}

// --- The window items of the Diagram menu ---

namespace {

constexpr SInt16 kDiagramMenuId = 404, kSwitchItem = 7, kLayerItem = 17, kSwitchTitles = 1500;
constexpr SInt16 kPadWindow = 25; // the pads' window kind

bool is_drawing_window_kind(WindowPtr w)
{
    const SInt16 kind = w ? GetWindowKind(w) : SInt16(0);
    return kind >= 9 && kind <= 13;
}

bool holds_pad(WindowPtr w) { return w && GetWindowKind(w) == kPadWindow && hook_window_pad(w); }

// The front visible window that is no palette, null none (a closed pad keeps its place in the
// window list, hidden).
WindowPtr front_non_palette()
{
    WindowPtr front = FrontWindow();
    while (front && (is_palette_window(front) || !window_peek(front)->visible))
        front = next_window(front);
    return front;
}

// The first visible window behind `w` that is neither a drawing window nor a palette.
WindowPtr first_other_behind(WindowPtr w)
{
    WindowPtr behind = w ? next_window(w) : nullptr;
    while (behind && (!window_peek(behind)->visible || is_drawing_window_kind(behind) || is_palette_window(behind)))
        behind = next_window(behind);
    return behind;
}

} // namespace

void update_window_switch_item()
{
    WindowPtr front = front_non_palette();
    if (!front || !is_drawing_window_kind(front)) {
        set_menu_item_title(kDiagramMenuId, kSwitchItem, kSwitchTitles, 2);
        svc_enable_menu_item(kDiagramMenuId, kSwitchItem, holds_pad(front));
        svc_enable_menu_item(kDiagramMenuId, kLayerItem, false);
        return;
    }
    const SInt16 mode = svc_view_mode();
    svc_enable_menu_item(kDiagramMenuId, kLayerItem, !(run_state().state == kRunRunning && mode != 0 && mode != 2));
    set_menu_item_title(kDiagramMenuId, kSwitchItem, kSwitchTitles, 1);
    svc_enable_menu_item(kDiagramMenuId, kSwitchItem, holds_pad(first_other_behind(front)));
}

void switch_diagram_and_pads()
{
    WindowPtr front = front_non_palette();
    if (!front)
        return;
    if (is_drawing_window_kind(front))
        svc_enable_menu_item(kDiagramMenuId, kLayerItem, false);
    // The drawing windows in front, front to back, and the window behind them.
    std::vector<WindowPtr> leading;
    WindowPtr w = front;
    for (; w && (is_drawing_window_kind(w) || !window_peek(w)->visible || is_palette_window(w)); w = next_window(w))
        if (is_drawing_window_kind(w) && window_peek(w)->visible)
            leading.push_back(w);
    if (!leading.empty() && holds_pad(w)) {
        // Each goes to the back in turn, so they keep their order there and the pads come forward.
        for (WindowPtr d : leading)
            SendBehind(d, nullptr);
        return;
    }
    std::vector<WindowPtr> drawings;
    for (w = front; w; w = next_window(w))
        if (is_drawing_window_kind(w) && window_peek(w)->visible)
            drawings.push_back(w);
    if (drawings.empty())
        return;
    show_and_select_window(drawings.front());
    for (size_t i = 1; i < drawings.size(); ++i)
        SendBehind(drawings[i], drawings[i - 1]);
}

// --- Installing ---

namespace {

bool hook_content(Rect *content)
{
    GrafPtr port = diagram_port();
    if (!port)
        return false;
    *content = diagram_content_rect(port);
    return true;
}

void hook_inval(const Rect &r)
{
    GrafPtr port = diagram_port();
    if (!port || g_port_override)
        return;
    Port_Keeper keep;
    SetPort(port);
    InvalRect(&r);
}

// In-place editing follows the zoom: a text block's editor is built again at the new size (its
// typing kept), a name is loaded again where its label now lies, or, when names are too small to
// be drawn, the shared editor is emptied and put aside; the text blocks and the devices' scroll
// bars are laid out again.
void editors_follow_zoom()
{
    const SInt16 active = active_object();
    const bool text_block = object_kind(active) == 't' && tblock_editing(active);
    if (text_block)
        end_tblock_edit(active);
    relayout_all_tblocks();
    if (text_block) {
        begin_tblock_edit(active);
    } else if (object_exists(active)) {
        const UInt8 kind = object_kind(active);
        const bool device = kind == 'J' || kind == '@';
        if (!device && diagram_text_size() < 3) {
            if (TEHandle te = shared_text_edit()) {
                TEDeactivate(te);
                (*te)->destRect = Rect{0, 0, 0, 0};
                (*te)->viewRect = Rect{0, 0, 0, 0};
            }
        } else if (kind == 'g') {
            set_active_object(-1);
            set_active_object(active);
        } else {
            begin_name_edit(active);
        }
    }
    hook_place_scroll_bars(false);
}

void zoom_changed(SInt16, SInt16)
{
    editors_follow_zoom();
    forget_needle_ends();
    inval_diagram_window();
    if (WindowPtr w = current_drawing_window())
        update_scroll_bars(w);
    svc_mark_changed(); // the zoom and scroll origin are kept with the drawing
}

SInt16 tool_at(Point where, UInt16 modifiers)
{
    GrafPtr port = diagram_port();
    if (!port)
        return frame_tool();
    Port_Keeper keep;
    SetPort(port);
    GlobalToLocal(&where);
    Cursor c;
    SInt16 tool;
    cursor_for_point(where, modifiers, &c, &tool);
    return tool;
}

} // namespace

void install_diagram_frame()
{
    Diagram_Window_Hooks &w = diagram_window();
    w.content_rect = hook_content;
    w.port = diagram_port;
    w.clip_to_content = clip_diagram_content;
    w.unclip = unclip_diagram_content;
    w.inval_rect = hook_inval;
    w.page_extent = [] {
        const Page_Grid &grid = page_grid();
        return Point{grid.extent.bottom, grid.extent.right};
    };
    // The largest whole number of the drawing's pages within 15999 pixels each way.
    w.drawing_limit = [] {
        const Page_Grid &grid = page_grid();
        return Point{grid.limit_height, grid.limit_width};
    };
    if (!w.zoom_changed)
        w.zoom_changed = zoom_changed;

    Diagram_Hooks &d = diagram_hooks();
    d.clip_diagram_content = clip_diagram_content;
    d.unclip_diagram_content = unclip_diagram_content;
    d.diagram_content_rect = [](Rect *local) {
        GrafPtr port = diagram_port();
        if (!port)
            return false;
        *local = diagram_content_rect(port);
        return true;
    };
    d.draw_diagram_update = [](WindowPtr) { draw_diagram_update(); };
    d.cursor_for_point = tool_at;
    d.adjust_diagram_cursor = [](bool moving) { adjust_diagram_cursor(-1, moving); };
    d.update_window_switch_item = update_window_switch_item;
    d.switch_diagram_and_pads = switch_diagram_and_pads;
    shell_services().apply_chosen_color = [](short colour) { apply_chosen_color(colour); };

    update_colour_count(0, 1);
}
