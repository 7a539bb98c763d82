// Sections: layers; end sectors; the core step; syncing before a run; hand-drawn pipes.
#include "interface/buttons/process_mirror.h"

#include "diagram/editing/object_moves.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/pipe_tool.h"
#include "shell/printing/page_grid.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cstring>
#include <vector>

namespace {

// --- Layers ---

Drawing_Handle model_layer()
{
    Model_Handle m = current_parts().model;
    return m && *m ? model_layer_drawing(m) : nullptr;
}

Drawing_Handle process_layer()
{
    // Tests the handle and what it points to, so an emptied model handle also gives no layer.
    Model_Handle m = current_parts().model;
    return m && *m ? process_layer_drawing(m) : nullptr;
}

// The process layer current for the scope; open() is false when it could not be made so.
class In_Process_Layer {
public:
    // The layer is tested first, so a null layer is never pushed. The destructor pops only after a
    // successful push, which keeps pushes and pops paired on every way out of the scope.
    In_Process_Layer() : pushed_(process_layer() && push_drawing_model(process_layer())) {}
    ~In_Process_Layer()
    {
        if (pushed_)
            pop_drawing_model();
    }
    // A copy would pop the drawing model a second time.
    In_Process_Layer(const In_Process_Layer &) = delete;
    In_Process_Layer &operator=(const In_Process_Layer &) = delete;
    bool open() const { return pushed_; }

private:
    bool pushed_;
};

// Returns a copy of the list, so callers can add or remove attachments while they walk it.
std::vector<SInt16> attachments_of(SInt16 object)
{
    std::vector<SInt16> out;
    const diagram_struct *o = object_record(object);
    if (!o || !o->attachments)
        return out;
    // The count is held to what the handle really contains: a count of 5 over a 6-byte handle
    // gives 3 entries.
    const SInt16 n = std::min<SInt16>(o->attach_count, SInt16(GetHandleSize(o->attachments) / Size(sizeof(SInt16))));
    const SInt16 *list = reinterpret_cast<const SInt16 *>(*o->attachments);
    out.assign(list, list + std::max<SInt16>(n, 0));
    return out;
}

bool is_sector(SInt16 object) { return object_kind(object) == 'g'; }

// The sector an end object lies in: a cloud by its place, anything else by its variable.
SInt16 sector_of(SInt16 object)
{
    if (!object_exists(object))
        return -1;
    if (object_kind(object) == 'd')
        return sector_containing_object(object);
    Entity_Handle e = entity_at(entity_index_of_object(object));
    if (!e)
        return -1;
    const SInt32 sector = (*e)->sector;
    // The sector number must be a slot of the current drawing, because callers use it as an object
    // index.
    return sector >= 0 && sector < object_slot_end() ? SInt16(sector) : SInt16(-1);
}

// --- Making a pipe ---

// The route of a new pipe between two frames: out of the start frame's side that faces the end
// frame, across, and into the end frame's facing side; moved aside by the offset so that the
// 'C' and 'F' pipes between the same frames lie side by side.
SInt16 make_pipe(SInt16 from, SInt16 to, UInt8 kind)
{
    const Point target = pipe_end_centre(to);
    Pipe_Geometry route{};
    const SInt16 heading = pipe_start_segment(target, from, &route, 0);
    std::vector<Point> pts = route_point_list(route);
    if (pts.empty()) {
        dispose_handle_if(route.points);
        return -1;
    }
    const Point start = pts.front();
    const bool across = heading == 1 || heading == 3;
    if (across) {
        // With a start at h 100, v 50 and a target at h 300, v 90, the route runs level to h 200,
        // down to v 90, then level to h 300. The other branch does the same with the axes
        // exchanged.
        const SInt16 mid = SInt16((start.h + target.h) / 2);
        pts = {start, Point{start.v, mid}, Point{target.v, mid}, Point{target.v, target.h}};
    } else {
        const SInt16 mid = SInt16((start.v + target.v) / 2);
        pts = {start, Point{mid, start.h}, Point{mid, target.h}, Point{target.v, target.h}};
    }
    store_route_points(&route, pts);
    route.point_count = SInt16(pts.size());
    const SInt16 last = route_segment_direction(pts.data(), SInt16(pts.size()), SInt16(pts.size() - 1));
    // The last point is still the centre that was aimed at. The direction of the last segment
    // tells which side of the end frame the pipe should stop on.
    set_route_end_on_side(to, &route, last);
    // Aside by the direction of the middle segment.
    const SInt16 offset = kind == 'C' ? kConnectorPipeOffset : kFlowPipeOffset;
    // The points are read again because the step above was given the route to alter.
    pts = route_point_list(route);
    const SInt16 direction = route_segment_direction(pts.data(), SInt16(pts.size()), pipe_middle_segment(route));
    SInt16 dh = 0, dv = 0;
    // The shift is at right angles to the middle segment: for direction 0 an 'F' pipe moves 30 to
    // the left and a 'C' pipe 10, leaving 20 between them. Direction 2 moves to the right instead,
    // so pipes running opposite ways separate too.
    switch (direction) {
    case 0: dh = SInt16(-offset); break;
    case 1: dv = SInt16(-offset); break;
    case 2: dh = offset; break;
    default: dv = offset; break;
    }
    for (Point &p : pts) {
        p.h = SInt16(p.h + dh);
        p.v = SInt16(p.v + dv);
    }
    store_route_points(&route, pts);
    // The stored location must move with the points, or the two would disagree by the offset.
    route.location.h = SInt16(route.location.h + dh);
    route.location.v = SInt16(route.location.v + dv);
    const SInt16 pipe = create_pipe_from_route(route, to, from, kind);
    // The point handle belongs to this method and is disposed whether or not a pipe was made.
    dispose_handle_if(route.points);
    if (pipe >= 0)
        deselect_all(); // made by the program, not chosen by the user
    return pipe;
}

} // namespace

// The preference is a switch-off: mirroring is on while the flag is clear, and off when there is
// no Play.
bool mirroring_on() { return current_parts().play && pref_flag_4_clear(current_parts().play); }

// --- End sectors ---

void flow_end_sectors(SInt16 flow, SInt16 *start, SInt16 *end)
{
    SInt16 s = -1, e = -1;
    const SInt16 source = pipe_end_object(flow, 0), sink = pipe_end_object(flow, 1);
    // Both ends must exist. With one missing, both answers stay -1 rather than giving half a pair.
    if (object_exists(source) && object_exists(sink)) {
        s = sector_of(source);
        e = sector_of(sink);
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
}

void connector_end_sectors(SInt16 connector, SInt16 *start, SInt16 *end)
{
    SInt16 s = -1, e = -1;
    const diagram_struct *c = object_record(connector);
    if (c && kind_in(c->kind, kConnectorKinds)) {
        SInt16 target = c->entity_index;
        const SInt16 source = c->source_index;
        const diagram_struct *t = object_record(target);
        // The stand-in that joins a container for a connector inside it has no pipe of its own:
        // the connector it stands for has.
        if (t && t->kind == 'A' && c->twin != -1)
            t = nullptr;
        if (t && t->alias_flag)
            target = t->entity_index; // an alias stands for its object
        // A target record cleared above fails this test, so both sectors stay -1 and
        // mirror_link_pipe leaves the connector without a pipe.
        if (t && object_exists(target) && object_exists(source)) {
            s = sector_of(target);
            e = sector_of(source);
        }
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
}

// --- The core step ---

SInt16 frame_pipe(SInt16 frame, SInt16 other, UInt8 kind)
{
    // The match is directional: the pipe must start at this frame and end at the other. Links
    // running the opposite way therefore gather in a pipe of their own.
    for (SInt16 pipe : attachments_of(frame)) {
        const diagram_struct *p = object_record(pipe);
        if (p && p->kind == kind && p->entity_index == frame && p->source_index == other)
            return pipe;
    }
    return -1;
}

bool pipe_has_member(SInt16 object, SInt16 pipe)
{
    for (SInt16 member : attachments_of(pipe))
        if (member == object)
            return true;
    return false;
}

void mirror_link_pipe(SInt16 object, SInt16 start, SInt16 end, SInt16 expected_start, SInt16 expected_end, UInt8 kind)
{
    // Object and sector numbers are read from the current drawing, so the work stops if the
    // process layer is the current one.
    if (!mirroring_on() || !object_exists(object) || !process_layer() || process_layer() == current_drawing_model())
        return;
    // Kept because the object's record is written further down while the process layer is current.
    Drawing_Handle model = current_drawing_model();
    // Out of the pipe it was in; a pipe left without members goes unless it is used again.
    SInt16 emptied = -1;
    const SInt16 old_pipe = object_partner(object);
    if (old_pipe >= 0) {
        // The partner number names an object in the process layer, so that layer is current only
        // for this block. The partner field is cleared after it, back in the model layer.
        In_Process_Layer layer;
        if (layer.open() && object_exists(old_pipe)) {
            attach_list_remove(object, old_pipe);
            // Only remembered, not deleted yet. If the object was the sole member of pipe 12 and
            // still joins the same frames, the search below finds 12 again and the pipe survives
            // with its route.
            if (attachments_of(old_pipe).empty())
                emptied = old_pipe;
        }
    }
    if (old_pipe >= 0)
        set_object_partner(object, -1);
    if (start >= 0 && end >= 0 && start != end && is_sector(start) && is_sector(end)) {
        // The frames are read before the process layer is opened, because start and end are
        // model-layer numbers.
        const SInt16 from = object_partner(start), to = object_partner(end);
        const bool any = expected_start == -1 && expected_end == -1;
        In_Process_Layer layer;
        // A partner number may no longer name a frame, so both kinds are checked in the process
        // layer before a pipe is sought or made.
        if (layer.open() && object_kind(from) == 'P' && object_kind(to) == 'P' &&
            (any || (from == expected_start && to == expected_end))) {
            SInt16 pipe = frame_pipe(from, to, kind);
            if (pipe < 0)
                pipe = make_pipe(from, to, kind);
            if (pipe == emptied)
                emptied = -1;
            // The partner field is set only after the pipe's list has accepted the object, so a
            // failed add does not leave the object naming a pipe that does not list it.
            if (pipe >= 0 && !pipe_has_member(object, pipe) && attach_list_add(object, pipe))
                if (Object_Handle h = drawing_object_handle(model, object))
                    (*h)->partner = pipe; // in the model layer
        }
    }
    // Deletion comes last, when it is certain that the pipe was not taken up again.
    if (emptied >= 0) {
        In_Process_Layer layer;
        if (layer.open() && object_exists(emptied))
            svc_delete_diagram_object(emptied);
    }
}

// The sectors are worked out afresh at each call, so calling this after an end has moved is enough
// to shift the flow to the right pipe.
void mirror_flow(SInt16 flow, SInt16 expected_start, SInt16 expected_end)
{
    SInt16 s = -1, e = -1;
    flow_end_sectors(flow, &s, &e);
    mirror_link_pipe(flow, s, e, expected_start, expected_end, 'F');
}

void mirror_connector(SInt16 connector, SInt16 expected_start, SInt16 expected_end)
{
    SInt16 s = -1, e = -1;
    connector_end_sectors(connector, &s, &e);
    mirror_link_pipe(connector, s, e, expected_start, expected_end, 'C');
}

void mirror_object_flows(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    if (kind_in(o->kind, kFlowKinds)) {
        mirror_flow(object, -1, -1);
        return;
    }
    // This kind names its flow in the entity index, so only that one flow needs mirroring.
    if (o->kind == 'd') {
        mirror_flow(o->entity_index, -1, -1);
        return;
    }
    // A stock: each of its inflows and outflows.
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
        if (object_kind_in(i, kFlowKinds) && (pipe_end_object(i, 0) == object || pipe_end_object(i, 1) == object))
            mirror_flow(i, -1, -1);
}

void mirror_object_links(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    if (kind_in(o->kind, kConnectorKinds)) {
        mirror_connector(object, -1, -1);
        return;
    }
    static constexpr char kNoLinks[] = "@BCDFGHJLMNPRWZdntg";
    // A kind of 0 also returns here, because strchr finds the string's terminating zero.
    if (std::strchr(kNoLinks, o->kind))
        return;
    // Connectors are mirrored at once, while aliases are only collected, and only when a list is
    // given. The second pass gives none, so the search goes one level deep and cannot loop.
    auto mirror_connectors_of = [](SInt16 holder, std::vector<SInt16> *aliases) {
        for (SInt16 attached : attachments_of(holder)) {
            const diagram_struct *a = object_record(attached);
            if (a && kind_in(a->kind, kConnectorKinds))
                mirror_connector(attached, -1, -1);
            else if (a && a->alias_flag && aliases)
                aliases->push_back(attached);
        }
    };
    std::vector<SInt16> aliases;
    mirror_connectors_of(object, &aliases);
    for (SInt16 alias : aliases) // the connectors of its aliases too
        mirror_connectors_of(alias, nullptr);
}

// --- Syncing before a run ---

void sync_process_layer()
{
    Drawing_Handle model = model_layer(), process = process_layer();
    // The push is the last test, so an early return leaves nothing to pop.
    if (!mirroring_on() || !model || !process || !push_drawing_model(model))
        return;
    std::vector<SInt16> lonely; // sectors without a twin
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
        if (is_sector(i) && object_partner(i) < 0)
            lonely.push_back(i);
    // Popped before the view changes below, so that the current drawing is the caller's when it is
    // noted.
    pop_drawing_model();
    // The frames are placed on the process layer's page grid; the drawing current before comes
    // back with the view.
    Drawing_Handle current = current_drawing_model();
    const SInt16 mode = svc_view_mode();
    // The view is switched only when there are frames to place and mode 1 is not already showing.
    // The same condition guards the way back.
    if (!lonely.empty() && mode != 1)
        svc_set_view_mode(1);
    for (SInt16 sector : lonely) {
        bool found = false;
        Point place{0, 0};
        {
            // The search needs the process layer current and the adding needs the model layer, so
            // each has its own push. Searching once per sector lets the next search take account
            // of the frame just added.
            In_Process_Layer layer;
            found = layer.open() && find_free_frame_place(&place, 'P');
        }
        // Without room the sector waits for the next run.
        if (found && push_drawing_model(model)) {
            add_sector_process_frame(sector, place);
            pop_drawing_model();
        }
    }
    if (!lonely.empty() && mode != 1) {
        svc_set_view_mode(mode);
        setup_page_grid(mode);
    }
    // The view changes may have left another drawing current, so the caller's is put back.
    if (current_drawing_model() != current)
        set_drawing_model(current);
    // Links come after the frames, because mirror_link_pipe makes a pipe only when both sectors
    // already have a frame as partner.
    if (!push_drawing_model(model))
        return;
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        if (object_kind_in(i, kFlowKinds))
            mirror_flow(i, -1, -1);
        else if (object_kind_in(i, kConnectorKinds))
            mirror_connector(i, -1, -1);
    }
    pop_drawing_model();
}

// --- Hand-drawn pipes ---

namespace {

void attach_to_pipe(SInt16 pipe, UInt32 kinds)
{
    const diagram_struct *p = object_record(pipe);
    Drawing_Handle model = model_layer();
    if (!p || !model || model == current_drawing_model())
        return;
    // Both ends are copied while the process layer is still current; after the push, object
    // numbers refer to the model layer.
    const SInt16 from = p->entity_index, to = p->source_index;
    if (!push_drawing_model(model))
        return;
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        if (!object_kind_in(i, kinds))
            continue;
        SInt16 s = -1, e = -1;
        if (kinds == kFlowKinds)
            flow_end_sectors(i, &s, &e);
        else
            connector_end_sectors(i, &s, &e);
        // The pair is ordered: for a pipe from frame 4 to frame 7, a link from 7's sector to 4's
        // is passed over. The ends also go along as the expected frames, so mirror_link_pipe
        // checks them again.
        if (s >= 0 && e >= 0 && s != e && object_partner(s) == from && object_partner(e) == to)
            mirror_link_pipe(i, s, e, from, to, kinds == kFlowKinds ? UInt8('F') : UInt8('C'));
    }
    pop_drawing_model();
}

} // namespace

void attach_flows_to_pipe(SInt16 pipe) { attach_to_pipe(pipe, kFlowKinds); }

void attach_connectors_to_pipe(SInt16 pipe) { attach_to_pipe(pipe, kConnectorKinds); }

void install_process_mirror()
{
    // Both service tables receive the same two refresh methods, so a change to either method
    // affects callers of both.
    Presentation_Services &p = presentation_services();
    p.build_process_frames = sync_process_layer;
    p.twin_new_flow = mirror_flow;
    p.twin_new_f_pipe = attach_flows_to_pipe;
    p.twin_new_c_pipe = attach_connectors_to_pipe;
    p.refresh_process_twin = mirror_object_flows;
    p.refresh_connector_twins = mirror_object_links;
    Frame_Seams &f = frame_seams();
    f.refresh_process_twin = mirror_object_flows;
    f.refresh_connector_twins = mirror_object_links;
}
