// The update passes, the per-kind dispatcher and the invalidations.
//
// Sections: state; drawing; the dispatcher; invalidation; installing.
#include "diagram/drawing/diagram_update.h"

#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/interface_drawers.h"
#include "diagram/frames/process_frames.h"
#include "diagram/frames/sectors.h"

#include "diagram/drawing/animation.h"
#include "diagram/tools/connectors.h"
#include "diagram/tools/tools.h"
#include "diagram/containers/container_access.h"
#include "diagram/drawing/container_drawing.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/drawing/pipe_drawing.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/drawing/value_display.h"
#include "engine/kernel/step.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "shell/printing/page_grid.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "diagram/drawing/presentation_seams.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <cstring>
#include <vector>

namespace {

// --- State ---

Diagram_Draw_State g_state;
// Below this text size draw_diagram_contents leaves the in-place editor's text undrawn.
constexpr SInt16 kSmallestLabelSize = 3;
constexpr SInt32 kDimOutsideBit = 0x8; // of draw_flags: no dimming while containers are expanded

// With two colours or fewer the screen counts as black and white, and most palette calls here are
// skipped.
bool colour_drawing() { return colour_count() > 2; }

// The bounding box of the port's visible region, or the whole port rectangle when that region is
// empty or cannot be allocated.
Rect visible_bounds(GrafPtr port)
{
    Rect r = port->portRect;
    if (RgnHandle vis = NewRgn()) {
        GetPortVisibleRegion(reinterpret_cast<CGrafPtr>(port), vis);
        if (!EmptyRgn(vis))
            r = (*vis)->rgnBBox;
        DisposeRgn(vis);
    }
    return r;
}

// The test for zero is needed because strchr also finds the terminator, so kind 0 would otherwise
// match any letter string.
bool in_kinds(UInt8 kind, const char *letters) { return kind && std::strchr(letters, kind) != nullptr; }

// One pass: the shown objects of the list that `take` accepts, in list order.
template <typename Take> void pass(LIST *list, Take take)
{
    // Minus one starts the walk; next_object_in_rect_list moves the position on and answers a
    // negative index at the end.
    SInt32 position = -1;
    for (SInt16 i = next_object_in_rect_list(list, &position); i >= 0; i = next_object_in_rect_list(list, &position)) {
        const diagram_struct *o = object_record(i);
        if (o && o->story_shown && take(o))
            draw_object(i);
    }
}

// Objects outside a sector that lie under its title bar are drawn again above the bar, within
// the bar, which would otherwise hide them.
void draw_objects_over_title_bars(LIST *list)
{
    SInt32 position = -1;
    for (SInt16 g = next_object_in_rect_list(list, &position); g >= 0; g = next_object_in_rect_list(list, &position)) {
        const diagram_struct *sector = object_record(g);
        // Only shown sectors with a title bar have anything to repair; other objects in the list
        // are passed over.
        if (!sector || !sector->story_shown || sector->kind != 'g' || !(sector->flag_word & kFrameTitleBar))
            continue;
        Rect bar = frame_title_rect(g);
        model_to_window_rect(&bar);
        RgnHandle saved = NewRgn(), within = NewRgn();
        GetClip(saved);
        RectRgn(within, &bar);
        // The bar is cut with the clip already in force, so the repeated drawing cannot spill
        // outside what the caller allowed.
        SectRgn(within, saved, within);
        SetClip(within);
        // The inner walk goes over the same list as the outer one, so it needs a position of its
        // own.
        SInt32 at = -1;
        for (SInt16 i = next_object_in_rect_list(list, &at); i >= 0; i = next_object_in_rect_list(list, &at)) {
            const diagram_struct *o = object_record(i);
            // Left out are the kinds with passes of their own, contained objects, and the objects
            // belonging to this very sector.
            if (!o || !o->story_shown || in_kinds(o->kind, "gtNPMH") || o->in_container || object_sector(i) == g)
                continue;
            Rect bounds = object_bounds(i), meet;
            if (SectRect(&bounds, &bar, &meet))
                draw_object(i);
        }
        SetClip(saved);
        DisposeRgn(within);
        DisposeRgn(saved);
    }
}

} // namespace

Diagram_Draw_State &diagram_draw_state() { return g_state; }

SInt16 clamp_colour(SInt32 colour, SInt32 fallback, SInt32 avoid)
{
    // An avoid of -1 becomes the largest unsigned value in the cast, which no real colour index
    // equals, so nothing is avoided.
    return SInt16(resolve_colour_index(UInt32(colour), UInt32(fallback), UInt32(avoid)));
}

// Without draw specs the background is colour 0, which is also the fallback for an index out of
// range.
SInt16 drawing_background_colour()
{
    const Draw_Specs *specs = current_draw_specs();
    return clamp_colour(specs ? specs->background_colour : 0, 0, -1);
}

SInt16 object_pen_colour(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    // The background is passed as the colour to avoid, so an object never merges into it. A
    // missing object counts as colour 1.
    return clamp_colour(o ? o->colour_index : 1, 1, drawing_background_colour());
}

// --- Drawing ---

void draw_diagram_update()
{
    if (svc_view_mode() == 2)
        return;
    // Printing draws into whatever port the caller made current; otherwise the diagram port is
    // used.
    GrafPtr port = g_state.printing ? current_port() : diagram_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    if (!g_state.printing)
        update_colour_count(0, 1); // the screen's colours, and the palette once the resources are open
    if (!g_state.printing)
        forget_last_click_outside(current_content_rect()); // zoom-in no longer centres on it
    // The clip may already be open in an outer call, so it is closed here only if it was opened
    // here. The other functions that clip the content follow the same rule.
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    // A counter rather than a flag, so a nested update does not end the suppression of the outer
    // one.
    ++g_state.pass_suppression;
    draw_diagram_contents();
    --g_state.pass_suppression;
    if (!was_clipped)
        unclip_diagram_content();
}

// Expects the port to be set and clip_diagram_content to have run, since the content rectangle
// read below is the one computed by that last call. When printing, the background, the page frame
// and the in-place editor are left out.
void draw_diagram_contents()
{
    GrafPtr port = current_port();
    if (!port)
        return;
    const SInt16 background = drawing_background_colour();
    const Rect content = current_content_rect();
    if (!g_state.printing) {
        if (colour_drawing())
            PmBackColor(background);
        // Erases with the background colour set just above, over the whole port; the clip limits
        // it to the content.
        EraseRect(&port->portRect);
        PenState pen;
        GetPenState(&pen);
        PenNormal();
        PenPat(&kPatLtGray);
        if (colour_drawing()) {
            // Picks a band colour that differs from the background: on background 3 it is 8, on
            // background 0 it is 3 if the screen shows it. A colour other than 0 and 1 is painted
            // solid, while 0 and 1 keep the light gray pattern.
            const SInt16 fore = background == 3 ? SInt16(8) : clamp_colour(3, 1, background);
            PmForeColor(fore);
            PmBackColor(clamp_colour(0, 1, fore));
            if (fore != 0 && fore != 1)
                PenPat(&kPatBlack);
        }
        // The area beyond the drawing's pages.
        const Rect extent = page_grid().extent;
        // The page edges in pixels can pass the 16-bit range at large zooms or scroll offsets, so
        // they are clamped before they go into a Rect.
        const SInt16 x = clamp_coordinate(model_to_screen_x(extent.right));
        const SInt16 y = clamp_coordinate(model_to_screen_y(extent.bottom));
        const Rect visible = visible_bounds(port);
        // For example, with a content rectangle from 25 to 600 across and the page edge at x =
        // 500, the right band covers 500 to 600. With the edge at 700 the band is empty, SectRect
        // answers false and nothing is painted.
        Rect right{content.top, x, content.bottom, content.right}, below{y, content.left, content.bottom, content.right};
        Rect band;
        if (SectRect(&right, &visible, &band))
            PaintRect(&band);
        if (SectRect(&below, &visible, &band))
            PaintRect(&band);
        // The page outline is drawn from zoom 64 upwards and left out below that.
        if (current_zoom() >= 64) {
            PenNormal();
            PmForeColor(colour_drawing() ? clamp_colour(1, 0, background) : SInt16(1));
            Rect page{0, 0, extent.bottom, extent.right};
            model_to_window_rect(&page);
            // Moves the outline's left side one pixel out, so that line falls beside the page and
            // not on its first column.
            --page.left;
            FrameRect(&page);
        }
        SetPenState(&pen);
        // The objects drawn next expect foreground 1 and the drawing's own background, not the
        // colours of the bands.
        PmForeColor(1);
        PmBackColor(background);
    }
    const Rect visible = visible_bounds(port);
    Rect wanted;
    // When the visible area and the content do not meet, the whole visible area is searched for
    // objects instead.
    if (!SectRect(&visible, &content, &wanted))
        wanted = visible;
    // The list belongs to this function and is disposed of here; a null list means no objects are
    // drawn.
    if (LIST *list = objects_in_rect(wanted)) {
        draw_objects_in_list(list, false);
        list_dispose(list);
    }
    // Run values are drawn after the objects because they lie on top of them, and only in view
    // mode 0.
    if (g_state.run_values_shown && svc_view_mode() == 0) {
        clip_out_sectors(true);
        clip_out_open_containers(false);
        redraw_animated_objects(true, true, true);
        restore_clip_after_sectors();
    }
    call_tool_seam(tool_seams().redraw_window_pads); // the pads lying on the diagram, over it
    if (g_state.printing)
        return;
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 active = specs ? specs->active_object : SInt16(-1);
    // A slider or knob draws the text of its value field itself: the shared record over the field
    // is empty, and drawing it would blank the field.
    const UInt8 active_kind = object_kind(active);
    if (active >= 0 && object_exists(active) && active_kind != 't' && active_kind != 'J' && active_kind != '@' &&
        diagram_text_size() >= kSmallestLabelSize)
        if (TEHandle te = shared_text_edit()) {
            Rect r = port->portRect;
            TEUpdate(&r, te);
        }
}

// The order of the passes is the stacking order: a later pass paints over an earlier one, and
// within a pass the list order decides. Up to the connectors, the areas of sectors, pads and open
// containers are cut out of the clip, so those lower objects cannot paint into them.
void draw_objects_in_list(LIST *list, bool members_too)
{
    if (!list)
        return;
    clip_out_sectors(true);
    clip_out_open_containers(false);
    set_diagram_font();
    // Picture and movie frames come first and so lie beneath all other objects.
    pass(list, [](const diagram_struct *o) { return o->kind == 'H'; });
    pass(list, [](const diagram_struct *o) { return o->kind == 'M'; });
    // Both conditions are needed: contained objects join the main pass only while a picture is
    // recorded and the caller asks for them.
    const bool members = g_state.recording && members_too;
    pass(list, [members](const diagram_struct *o) {
        // The letters named here are the kinds that a pass of their own draws before or after this
        // one.
        return !in_kinds(o->kind, "aigtNPMH") && (!o->in_container || members);
    });
    pass(list, [](const diagram_struct *o) {
        if (!kind_in(o->kind, kConnectorKinds))
            return false;
        if (!o->in_container)
            return true;
        // A connector inside a container is drawn only while that container is expanded; one
        // outside is drawn regardless.
        return is_expanded_container(o->container_index);
    });
    // The brackets close in the reverse order of opening, and before the sectors are drawn, since
    // those need the area that was cut out.
    restore_clip_after_open_containers();
    restore_clip_after_sectors();
    pass(list, [](const diagram_struct *o) { return o->kind == 'g'; });
    draw_objects_over_title_bars(list);
    draw_expanded_containers(list);
    // Set again because the drawing in between may have changed the port's font.
    set_diagram_font();
    pass(list, [](const diagram_struct *o) { return o->kind == 'P'; });
    if (!members_too)
        set_diagram_font();
    // Opened a second time for the text blocks, now without the pads, so a text block does not
    // cover a sector.
    clip_out_sectors(false);
    pass(list, [](const diagram_struct *o) { return o->kind == 't' && !o->in_container; });
    restore_clip_after_sectors();
    pass(list, [](const diagram_struct *o) { return o->kind == 'N'; });
}

bool object_visible_in_window(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !o->story_shown)
        return false;
    if (g_state.printing)
        return true;
    // Rests on the content rectangle of the last clip_diagram_content, so the caller should have
    // the content clip open. Bounds that only touch the edge do not count as visible.
    Rect b = object_bounds(index), content = current_content_rect(), meet;
    return SectRect(&b, &content, &meet);
}

// --- The dispatcher ---

namespace {

void draw_pipe_object(SInt16 index, diagram_struct *o)
{
    const UInt8 kind = o->kind;
    // An alias of a flow has no pipe of its own to show and is drawn as its circle alone.
    if (o->alias_flag && kind_in(kind, kFlowKinds)) {
        draw_circle_object(index);
        return;
    }
    Pipe_Geometry g{};
    // A negative answer means there is no geometry to draw, so the circle is left out too.
    if (get_pipe_geometry(index, &g) < 0)
        return;
    // The paired picture comments mark which drawing operations make up one pipe. They go only
    // into a recorded picture, not into printed pages.
    const bool bracket = g_state.recording && !g_state.printing;
    if (bracket)
        PicComment(kPipeBeginComment, 0, nullptr);
    draw_pipe(g, kind, o->selection_state, index, true);
    if (bracket)
        PicComment(kPipeEndComment, 0, nullptr);
    // The circle follows the pipe so that it lies over it, and it stays outside the picture
    // comments.
    if (kind_in(kind, kFlowKinds))
        draw_circle_object(index);
}

} // namespace

// Sets up pen, colour and dimming, hands over to the drawer for the kind letter, and puts the pen
// state and foreground back, so each object starts from the same port state.
void draw_object(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    PenState pen;
    GetPenState(&pen);
    // Kept so that recording can clear the selection while the drawers run and give it back below;
    // the drawers read it from the record.
    const SInt16 selection = o->selection_state;
    if (g_state.recording)
        o->selection_state = 0;
    if (colour_drawing())
        PmForeColor(object_pen_colour(index));
    PenPat(&kPatBlack);
    const Draw_Specs *specs = current_draw_specs();
    // While containers are expanded, the objects outside them are drawn in gray. Holding command
    // turns this round and grays the objects inside.
    if (containers_expanded() && specs && !(specs->draw_flags & kDimOutsideBit) && !g_state.printing) {
        // The mask covers command, shift, option and control, so the test holds for command alone;
        // caps lock is not in the mask and makes no difference.
        const bool command = (current_modifiers() & 0x1B00) == 0x100;
        if (command ? o->in_container != 0 : o->in_container == 0)
            PenPat(&kPatGray);
    }
    const UInt8 kind = o->kind;
    // Published in the shared state so that code called by the drawers can tell which kind is
    // being drawn.
    g_state.kind_drawn = kind;
    switch (kind) {
    case 's': draw_stock_box(index, 35, 45, 0); break;
    case 'q':
    case 'l':
    case 'z': draw_stock_box(index, 35, 45, kind); break;
    case 'A': draw_stock_box(index, 40, 50, 'A'); break;
    case 'S': draw_s_box(index); break;
    case 'E':
    case 'c':
    case 'h':
    case 'n': draw_circle_object(index); break;
    case 'd': draw_cloud(index); break;
    case 'D': draw_pad_icon(index); break;
    case 'a':
    case 'i': draw_connector_object(index); break;
    case 'R': draw_value_display(index); break;
    case 't': draw_tblock(index); break;
    case 'g': draw_sector(index); break;
    case 'P': draw_process_frame(index); break;
    case 'N':
        if (presentation_seams().draw_button)
            presentation_seams().draw_button(index);
        break;
    case 'H':
    case 'M':
        if (presentation_seams().draw_media_frame)
            presentation_seams().draw_media_frame(index);
        break;
    default:
        // The remaining letters are tried as pipe kinds first and then in the table of interface
        // drawers; a kind found in neither draws nothing.
        if (kind_in(kind, kPipeKinds))
            draw_pipe_object(index, o);
        else if (Kind_Draw_Proc draw = interface_drawer(kind))
            draw(index);
        // Sectors, process frames, connectors, text blocks, containers, devices, buttons, media
        // frames and value displays are drawn by their own modules.
        break;
    }
    // The record is looked up again because a drawer may have moved or removed it, and the old
    // pointer would then be stale.
    if ((o = object_record(index)) && g_state.recording)
        o->selection_state = selection;
    SetPenState(&pen);
    if (colour_drawing())
        PmForeColor(1);
}

// --- Invalidation ---

namespace {

// The invalidation bracket: the drawing window's port with the content clip.
class Inval_Scope {
public:
    Inval_Scope() : port_(reinterpret_cast<GrafPtr>(current_drawing_window()))
    {
        GetPort(&saved_);
        // The scope stays closed in view mode 2 or when the window shows a drawing other than the
        // current one, whose object positions would mean nothing there.
        if (!port_ || svc_view_mode() == 2 ||
            drawing_window_model(reinterpret_cast<WindowPtr>(port_)) != current_drawing_model()) {
            port_ = nullptr;
            return;
        }
        SetPort(port_);
        was_clipped_ = diagram_clipped();
        clip_diagram_content();
    }
    ~Inval_Scope()
    {
        if (port_ && !was_clipped_)
            unclip_diagram_content();
        // The port is put back even when the scope never opened, since the constructor saves it
        // before its tests.
        SetPort(saved_);
    }
    // Not copyable, as a second destructor would close the clip and restore the port twice.
    Inval_Scope(const Inval_Scope &) = delete;
    Inval_Scope &operator=(const Inval_Scope &) = delete;
    bool open() const { return port_ != nullptr; }

private:
    GrafPtr port_;
    GrafPtr saved_ = nullptr;
    bool was_clipped_ = false;
};

// InvalRgn pays no heed to the clip, so the bounds are cut with it by hand. This is what makes the
// sector clip-out of inval_object take effect.
void inval_bounds_in_clip(SInt16 index)
{
    Rect b = object_bounds(index);
    RgnHandle area = NewRgn(), clip = NewRgn();
    if (area && clip) {
        RectRgn(area, &b);
        GetClip(clip);
        SectRgn(area, clip, area);
        InvalRgn(area);
    }
    if (area)
        DisposeRgn(area);
    if (clip)
        DisposeRgn(clip);
}

} // namespace

void inval_object(SInt16 index)
{
    Inval_Scope scope;
    if (!scope.open() || !object_exists(index))
        return;
    const diagram_struct *o = object_record(index);
    bool sectors = false;
    // An unselected object outside containers may lie beneath a sector or pad, where its change
    // cannot be seen, so those areas are spared. Sectors, buttons and selected objects are
    // invalidated in full.
    if (o->kind != 'g' && !(o->selection_state & 0x1) && o->kind != 'N' && svc_view_mode() == 0 && !o->in_container) {
        clip_out_sectors(true);
        sectors = true;
    }
    // Done before the visibility test, so the grid also learns the new place of an object that has
    // left the window.
    grid_move_object(index);
    if (object_visible_in_window(index)) {
        inval_bounds_in_clip(index);
        // For a flow of another kind than 'r', the r flow that the service finds for its entity is
        // invalidated too, if it has a visible object.
        if (object_kind(index) != 'r' && kind_in(object_kind(index), kFlowKinds)) {
            Entity_Handle r_flow = entity_at(svc_sourceless_r_flow_of_sink(entity_index_of_object(index)));
            const SInt16 r = r_flow ? (*r_flow)->object_index : SInt16(-1);
            if (r >= 0 && object_visible_in_window(r))
                inval_bounds_in_clip(r);
        }
    }
    if (sectors)
        restore_clip_after_sectors();
}

void inval_object_name(SInt16 index)
{
    Inval_Scope scope;
    if (!scope.open() || !object_exists(index))
        return;
    grid_move_object(index);
    if (!object_visible_in_window(index))
        return;
    // Only the part of the name inside the content is invalidated, so the strips and scroll bars
    // are not redrawn.
    Rect name = object_name_rect(index), content = current_content_rect(), meet;
    if (SectRect(&name, &content, &meet))
        InvalRect(&meet);
}

namespace {

template <typename Each> void each_alias(SInt16 entity, Each each)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    const SInt16 object = (*e)->object_index;
    const diagram_struct *o = object_record(object);
    if (!o || !o->attachments)
        return;
    // The count is held to what the handle really has room for: a count of 5 with a handle of 8
    // bytes gives 4 entries.
    const SInt16 n = SInt16(std::min<Size>(o->attach_count, GetHandleSize(o->attachments) / Size(sizeof(SInt16))));
    for (SInt16 k = 0; k < n; ++k) {
        // Looked up afresh on each turn, because the callback may cause object records to move or
        // the object to go away.
        o = object_record(object);
        if (!o)
            return;
        const SInt16 a = reinterpret_cast<const SInt16 *>(*o->attachments)[k];
        const diagram_struct *alias = object_record(a);
        // The attachments can hold other objects as well, so the flag decides which are aliases.
        if (alias && alias->alias_flag)
            each(a);
    }
}

} // namespace

void inval_entity_and_aliases(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    inval_object((*e)->object_index);
    each_alias(entity, [](SInt16 a) { inval_object(a); });
}

void inval_alias_names(SInt16 entity)
{
    // The entity's own object is not touched; a caller that needs its name redrawn must ask for it
    // separately.
    each_alias(entity, [](SInt16 a) { inval_object_name(a); });
}

void inval_undefined_entities()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        // Sectors and hidden objects are passed over before the entity lookup; the rest are
        // invalidated if their entity exists and is not defined.
        if (!o || o->kind == 'g' || !o->story_shown)
            continue;
        Entity_Handle e = entity_at(entity_index_of_object(i));
        if (e && !(*e)->defined && (g_state.printing || object_visible_in_window(i)))
            inval_object(i);
    }
}

void inval_diagram_window()
{
    if (svc_view_mode() == 2)
        return;
    GrafPtr port = reinterpret_cast<GrafPtr>(current_drawing_window());
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    // InvalRect works on the current port, hence the SetPort before it. The rectangle is the whole
    // port, strips and scroll bars included.
    InvalRect(&port->portRect);
}

void run_redraw_model_diagram(bool erase, bool clip_containers)
{
    // Set before any early return, so that a later full update draws the run values even if this
    // call draws nothing.
    g_state.run_values_shown = true;
    if (svc_view_mode() != 0)
        return;
    GrafPtr port = diagram_port();
    if (!port)
        return;
    // Must come before the redraw, which would otherwise show the values of the previous step.
    write_run_values_to_records(); // the animated objects read their variables' values
    Port_Keeper keep;
    SetPort(port);
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    clip_out_sectors(true);
    if (clip_containers)
        clip_out_open_containers(false);
    redraw_animated_objects(erase, clip_containers);
    restore_clip_after_sectors();
    if (!was_clipped)
        unclip_diagram_content();
}

// Reads no more than n characters of the source, which therefore needs no terminator within them.
// With n = 3, "stock" becomes "sto" plus the terminator. The two buffers must not overlap.
char *strcpy_limited(char *destination, const char *source, size_t n)
{
    const size_t length = strnlen(source, n);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
    return destination;
}

// --- Installing ---

void install_diagram_update()
{
    // The store calls these three through its table of services, so it needs no dependency on the
    // diagram code.
    Drawing_Services &d = drawing_services();
    d.inval_object = inval_object;
    d.inval_diagram_window = inval_diagram_window;
    d.run_redraw_model_diagram = run_redraw_model_diagram;
}
