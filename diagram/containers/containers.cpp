// Container membership, the container queries, ports, 'S' naming and the container dialog's
// filter.
//
// Sections: helpers; queries; membership; checking read lists; frames; twins and ports; 'S'
// containers; the dialog filter; installing.
#include "diagram/containers/containers.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/definition_queries.h"
#include "diagram/geometry/connector_sets.h"
#include "diagram/tools/connectors.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "engine/compiler/lexer.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- Helpers ---

constexpr SInt16 kDefaultNameItem = 32; // of list 1002: "Container_%d"
constexpr SInt16 kDiagramMessages = 1002;

// For container kinds name_or_members holds the member list, so the kind is tested before the
// cast. A missing object, another kind, or a container without a list gives nullptr, and the loops
// below test for that.
LIST *members_of(SInt16 container)
{
    diagram_struct *o = object_record(container);
    return o && kind_in(o->kind, kContainerKinds) ? static_cast<LIST *>(o->name_or_members) : nullptr;
}

// Gives the list position, not the object index. The -1 for an absent member is what
// container_add_member uses to refuse duplicates and container_remove_member to do nothing.
SInt32 member_position(const LIST *members, SInt16 member)
{
    for (SInt32 p = list_first(members); members && p != list_end(members); p = list_next(p, members))
        if (container_member_at(members, p) == member)
            return p;
    return -1;
}

// Whether `candidate` is `index` or holds it, at any depth.
bool holds_or_is(SInt16 candidate, SInt16 index)
{
    SInt16 at = index;
    // The guard bounds the climb, so container indexes that form a loop still end it. It leaves
    // room for the object itself and a full chain of containers above it.
    for (int guard = 0; at >= 0 && guard <= kMaxContainerDepth + 1; ++guard) {
        if (at == candidate)
            return true;
        at = container_of(at);
    }
    return false;
}

// The innermost container that holds both objects; -1 none.
SInt16 common_container(SInt16 a, SInt16 b)
{
    // Climbing outward from a makes the first hit the innermost. holds_or_is counts b as holding
    // itself, so when b is a container around a the answer can be b.
    for (SInt16 c = container_of(a), guard = 0; c >= 0 && guard <= kMaxContainerDepth; c = container_of(c), ++guard)
        if (holds_or_is(c, b))
            return c;
    return kNoIndex;
}

// The members of a container take its depth + 1, theirs one more, and so on; false when a
// member would lie deeper than 255 (that one and those below it keep what they had).
bool set_member_depths(SInt16 container, int level)
{
    const diagram_struct *c = object_record(container);
    if (!c)
        return false;
    // An object outside containers has depth 0, so members of an outermost container get 1, and
    // members of a container at depth 1 get 2. The separate level count bounds the recursion
    // whatever the stored depths say.
    const int depth = c->in_container + 1;
    if (depth > kMaxContainerDepth || level > kMaxContainerDepth)
        return false;
    bool all = true;
    LIST *members = members_of(container);
    for (SInt32 p = list_first(members); members && p != list_end(members); p = list_next(p, members)) {
        SInt16 m = container_member_at(members, p);
        diagram_struct *o = object_record(m);
        if (!o)
            continue;
        // The member's own depth must be stored before the recursion, which reads it as the base
        // for the next level down.
        o->container_index = container;
        o->in_container = UInt8(depth);
        // The call stands before "&& all" so that it still runs after an earlier failure;
        // otherwise later nested containers would keep old depths.
        if (kind_in(o->kind, kContainerKinds))
            all = set_member_depths(m, level + 1) && all;
        members = members_of(container);
    }
    return all;
}

// The deepest nesting below a container: 0 without container members.
int levels_below(SInt16 container, int level)
{
    // A level beyond the limit is returned as it is, which makes the sum in container_add_member
    // too large and so refuses the move.
    if (level > kMaxContainerDepth)
        return level;
    int deepest = 0;
    LIST *members = members_of(container);
    for (SInt32 p = list_first(members); members && p != list_end(members); p = list_next(p, members)) {
        SInt16 m = container_member_at(members, p);
        // A plain member counts one level as well. An empty container gives 0, one with only plain
        // members gives 1, and one holding that container gives 2. A plain object passed in has no
        // member list and gives 0.
        const int below = 1 + (object_kind_in(m, kContainerKinds) ? levels_below(m, level + 1) : 0);
        if (below > deepest)
            deepest = below;
    }
    return deepest;
}

// Copies the name up to its NUL, or to the end of the handle if there is none. An entity without a
// name, or whose name handle is empty, gives an empty string.
std::string entity_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(**e).name || !*(**e).name)
        return {};
    const Size size = GetHandleSize((**e).name);
    return std::string(*(**e).name, strnlen(*(**e).name, size_t(size)));
}

// The default name for a serial: the format's "%d" takes the number (a format without one gets
// the number at its end).
std::string default_name_for(SInt16 serial)
{
    // The format is a Pascal string with its length in byte 0. With serial 3, "Container_%d" gives
    // "Container_3", and a format "Box" without a "%d" gives "Box3".
    Str255 format;
    store_string(format, kDiagramMessages, kDefaultNameItem);
    std::string text(reinterpret_cast<const char *>(format + 1), format[0]);
    if (text.empty())
        text = "Container_%d";
    const std::string number = std::to_string(serial);
    const size_t at = text.find("%d");
    if (at == std::string::npos)
        return text + number;
    return text.replace(at, 2, number);
}

bool kind_is_s_entity(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).kind == 'S';
}

// Calls each(entity) for every 'S' entity of the current model.
template <typename Each> void each_s_entity(Each each)
{
    Simulation_Handle model = current_simulation_model();
    const SInt32 slots = entity_slot_count(model);
    // Entity indexes are 16-bit, so the walk stops at 32767 even if the model has more slots;
    // beyond that the cast would no longer name the slot. Slots without an entity are passed over
    // by the kind test.
    for (SInt32 i = 0; i < slots && i <= 32767; ++i)
        if (kind_is_s_entity(SInt16(i)))
            each(SInt16(i));
}

} // namespace

// Turns an entity index into an object index of the model layer's drawing, and gives -1 when there
// is no model or the slot is unused. Callers that go on to read the object's record make the model
// layer current first, since the index belongs to that drawing.
SInt16 model_object_of(SInt16 entity)
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = sim ? (**sim).model : nullptr;
    const SInt16 object = entity_to_object_index(model, entity);
    return model && object_slot_used(model_layer_drawing(model), object) ? object : kNoIndex;
}

// --- Queries ---

SInt16 container_member_at(const LIST *members, SInt32 position)
{
    // Members are stored as 16-bit object indexes. No list, or no item at the position, gives -1.
    const void *item = members ? list_item(position, members) : nullptr;
    return item ? *static_cast<const SInt16 *>(item) : kNoIndex;
}

// The answer is the entity index of the innermost container, not its object index; -1 for an
// object outside containers.
SInt16 container_model_index(SInt16 index)
{
    SInt16 c = container_of(index);
    return c >= 0 ? entity_index_of_object(c) : kNoIndex;
}

// An index without an object gives false too, so a false answer does not prove that the object
// lies in a container.
bool not_in_container(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && o->in_container == 0;
}

bool entity_not_in_container(SInt16 entity)
{
    Model_Layer_Made_Current layer;
    const SInt16 object = model_object_of(entity);
    return object >= 0 && not_in_container(object);
}

// 0 means either outside containers or no such object; use not_in_container where the two must be
// told apart.
UInt8 container_depth(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o ? o->in_container : UInt8(0);
}

bool object_is_shown(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && o->story_shown == 1;
}

bool is_container_kind(SInt16 index) { return object_kind_in(index, kContainerKinds); }

void set_compressed(SInt16 index)
{
    // Sets only the bit. The members' shown state and the count of expanded containers are left as
    // they are, so a caller that compresses a container must see to those itself.
    if (diagram_struct *o = object_record(index); o && kind_in(o->kind, kContainerKinds))
        o->flag_word = SInt16(o->flag_word | kCompressedBit);
}

SInt32 expanded_container_count()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->expanded_container_count : 0;
}

// Collects the expanded containers of one nesting level: containers_expanded() gives that level
// counted from 1, so mode 1 takes those at depth 0 and mode 2 those at depth 1. The list is new
// and belongs to the caller.
LIST *open_containers()
{
    const SInt16 mode = containers_expanded();
    if (mode == 0)
        return nullptr;
    LIST *list = nullptr;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!is_expanded_container(i) || container_depth(i) + 1 != mode)
            continue;
        // The list is made at the first match, so no match gives nullptr rather than an empty
        // list.
        if (!list && !(list = list_create(nullptr, kMemberListCapacity, 2, kElementValue)))
            return nullptr;
        // When there is no room for another entry, the entries gathered so far are still returned.
        if (!list_reserve(&list))
            break;
        list_insert(&i, list_end(list), list);
    }
    return list;
}

// This is the container's own list, not a copy: the caller must not dispose of it, and adding or
// removing members changes it.
LIST *container_members(SInt16 index) { return members_of(index); }

bool container_has_members(SInt16 index)
{
    const LIST *members = members_of(index);
    return members && !list_is_empty(members);
}

// Builds a new list of entity indexes, which the caller owns. Aliases and members without a valid
// entity, such as ports, are left out, so it can be shorter than the member list; nullptr when
// nothing qualifies.
LIST *container_member_entities(SInt16 entity)
{
    Model_Layer_Made_Current layer;
    const SInt16 object = model_object_of(entity);
    LIST *members = members_of(object);
    LIST *result = nullptr;
    for (SInt32 p = list_first(members); members && p != list_end(members); p = list_next(p, members)) {
        const diagram_struct *m = object_record(container_member_at(members, p));
        if (!m || m->alias_flag)
            continue;
        SInt16 e = entity_index_of_object(container_member_at(members, p));
        if (!entity_index_valid(e))
            continue;
        if (!result && !(result = list_create(nullptr, kMemberListCapacity, 2, kElementValue)))
            return nullptr;
        if (!list_reserve(&result))
            break;
        list_insert(&e, list_end(result), result);
        members = members_of(object);
    }
    return result;
}

// --- Membership ---

bool container_add_member(SInt16 member, SInt16 container)
{
    diagram_struct *c = object_record(container);
    if (!c || !kind_in(c->kind, kContainerKinds) || !object_exists(member))
        return false;
    if (holds_or_is(member, container))
        return false; // no container holds itself, at any depth
    // The sum is the depth of the deepest object after the move. Into a container at depth 254 a
    // plain object goes to 255 and is accepted; a container with one plain member would put that
    // member at 256 and is refused.
    if (c->in_container + 1 + levels_below(member, 0) > kMaxContainerDepth)
        return false;
    auto *members = static_cast<LIST *>(c->name_or_members);
    if (member_position(members, member) >= 0)
        return false;
    if (!members) {
        members = list_create(nullptr, kMemberListCapacity, 2, kElementValue);
        if (!members)
            return false;
        object_record(container)->name_or_members = members;
    }
    if (!list_reserve(&members))
        return false;
    // list_reserve takes the address of the pointer and may replace it, so the container must be
    // given the current one before anything else reads its list.
    object_record(container)->name_or_members = members;
    const SInt16 previous = container_of(member);
    // An object has one container_index, so it must leave its earlier list before it joins this
    // one; otherwise two containers would list it.
    if (previous >= 0 && previous != container)
        container_remove_member(member, previous);
    members = static_cast<LIST *>(object_record(container)->name_or_members);
    list_insert(&member, list_end(members), members);
    diagram_struct *m = object_record(member);
    m->container_index = container;
    m->in_container = UInt8(object_record(container)->in_container + 1);
    // A container brings its members along, and their depths are counted from its own new depth,
    // which is therefore stored first.
    if (kind_in(m->kind, kContainerKinds))
        set_member_depths(member, 0);
    return true;
}

// Does nothing if the object is not in this container's list. A removed object ends outside all
// containers, not in the next one out; to move it there, call container_add_member.
void container_remove_member(SInt16 member, SInt16 container)
{
    LIST *members = members_of(container);
    const SInt32 p = member_position(members, member);
    if (p < 0)
        return;
    list_remove(p, members);
    if (diagram_struct *m = object_record(member)) {
        m->container_index = kNoIndex;
        m->in_container = 0;
        // The removed container now has depth 0, so its members are counted again from 1.
        if (kind_in(m->kind, kContainerKinds))
            set_member_depths(member, 0);
    }
}

// Disposes of the list alone: the members themselves stay, and so do their container_index and
// depth. The field is cleared so that members_of gives nullptr instead of a disposed list.
void dispose_member_list(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kContainerKinds))
        return;
    list_dispose(static_cast<LIST *>(o->name_or_members));
    o->name_or_members = nullptr;
}

void dispose_undo_member_list(SInt16 index) { dispose_member_list(index); }

// --- Checking read lists ---

void check_container_membership()
{
    // Treats the member lists as the authority and rebuilds container_index and depth from them,
    // ignoring the stored values. holder[m] is the container whose list took m; when several lists
    // name m, the container with the lowest index keeps it.
    const SInt16 end = object_slot_end();
    std::vector<SInt16> holder(size_t(end), kNoIndex);
    // Whether `m` already holds `c` through the lists taken so far.
    auto holds = [&](SInt16 m, SInt16 c) {
        for (SInt32 guard = 0, at = c; at >= 0 && guard <= end; at = holder[size_t(at)], ++guard)
            if (at == m)
                return true;
        return false;
    };
    // Entries that name nothing, the container itself or one that holds it, or a member an
    // earlier list took, leave the list.
    for (SInt16 c = 0; c < end; ++c) {
        LIST *members = members_of(c);
        for (SInt32 p = list_first(members); members && p != list_end(members);) {
            const SInt32 next = list_next(p, members);
            const SInt16 m = container_member_at(members, p);
            // The holder test also drops a second entry for the same member in one list. If A has
            // taken B and B lists A, holds finds A above B, and the entry in B goes. This keeps
            // the holder chains free of loops, which the depth pass relies on to end.
            if (!object_exists(m) || holder[size_t(m)] != kNoIndex || holds(m, c))
                list_remove(p, members);
            else
                holder[size_t(m)] = c;
            p = next;
        }
    }
    // Depths from the lists; a member deeper than the depth byte holds leaves its list.
    std::vector<SInt16> depth(size_t(end), -1);
    // Gathers the containers above an object whose depth is still unknown (-1), innermost first.
    // Working back from the outer end means each holder's depth is known before its member needs
    // it. For C in B in A the chain is C, B, A, and the depths become A 0, B 1, C 2.
    std::vector<SInt16> chain;
    for (SInt16 i = 0; i < end; ++i) {
        if (!object_exists(i))
            continue;
        chain.clear();
        for (SInt16 at = i; at >= 0 && depth[size_t(at)] < 0; at = holder[size_t(at)])
            chain.push_back(at);
        for (size_t k = chain.size(); k-- > 0;) {
            const SInt16 m = chain[k];
            const SInt16 h = holder[size_t(m)];
            SInt16 d = h < 0 ? SInt16(0) : SInt16(depth[size_t(h)] + 1);
            // The member that would reach 256 becomes an outermost object with depth 0. The rest
            // of the chain is then counted from it, so its own contents stay together.
            if (d > kMaxContainerDepth) {
                LIST *members = members_of(h);
                list_remove(member_position(members, m), members);
                holder[size_t(m)] = kNoIndex;
                d = 0;
            }
            depth[size_t(m)] = d;
        }
    }
    for (SInt16 i = 0; i < end; ++i)
        if (diagram_struct *o = object_record(i)) {
            o->in_container = UInt8(depth[size_t(i)] < 0 ? 0 : depth[size_t(i)]);
            o->container_index = holder[size_t(i)];
        }
}

// Puts a connector that lies in no container into the innermost one around both its ends. It
// climbs by container_index, so those must already agree with the member lists, as after
// check_container_membership.
void join_loose_member_connectors()
{
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !kind_in(o->kind, kConnectorKinds) || container_of(i) >= 0)
            continue;
        const SInt16 k = common_container(o->source_index, o->entity_index);
        if (k < 0 || !container_add_member(i, k))
            continue;
        // Members of a container that is not expanded are hidden, and a connector that joins them
        // must be hidden as well.
        if (!is_expanded_container(k))
            object_record(i)->story_shown = 0;
    }
}

// --- Frames ---

void container_frame_rect(SInt16 index, Rect *out)
{
    if (!out)
        return;
    const diagram_struct *o = object_record(index);
    *out = o && kind_in(o->kind, kContainerKinds) ? o->frame : Rect{-1, -1, -1, -1};
}

void set_container_frame_rect(SInt16 index, const Rect &r)
{
    if (diagram_struct *o = object_record(index); o && kind_in(o->kind, kContainerKinds))
        o->frame = r;
}

// One side at -1 is enough to make the frame invalid, which matches the all -1 rectangle that
// container_frame_rect gives for objects other than containers.
bool frame_rect_valid(const Rect &r) { return r.top != -1 && r.left != -1 && r.bottom != -1 && r.right != -1; }

// --- Twins and ports ---

SInt16 twin_connector(SInt16 connector)
{
    const diagram_struct *o = object_record(connector);
    if (!o || !kind_in(o->kind, kConnectorKinds))
        return kNoIndex;
    const SInt16 target = o->entity_index;
    const SInt16 source = connector_drawn_source(connector);
    // With both ends outside containers there is no frame to cross, so the answer is -1 whatever
    // the twin field holds. The drawn source is tested, not source_index.
    if (not_in_container(target) && not_in_container(source))
        return kNoIndex;
    return o->twin;
}

// Places a port just inside the frame on the side facing the object, then moves it along that side
// until it is clear of other ports. Each case picks a starting point and the direction of that
// movement, mostly toward the side's middle or away from a corner.
Point port_position(SInt16 container, SInt16 object)
{
    Rect f{-1, -1, -1, -1};
    container_frame_rect(container, &f);
    const SInt16 h_mid = SInt16((f.left + f.right) / 2), v_mid = SInt16((f.top + f.bottom) / 2);
    const SInt16 left = SInt16(f.left + 6), top = SInt16(f.top + 6);
    // Right and bottom edges lie one past the last pixel, hence the extra 1. A frame from 0 to 100
    // gives an inset range of 6 to 93. Note that Point lists v before h.
    const SInt16 right = SInt16(f.right - 6 - 1), bottom = SInt16(f.bottom - 6 - 1);
    const Point p = object_location(object);
    enum Step { up, rightward, down, leftward };
    Point at;
    Step step;
    if (p.h < left) {
        if (p.v < top) {
            at = Point{top, left};
            // Off a corner, the larger distance decides which side the ports line up on. With left
            // and top at 6 and the object at h -40, v -10, the distances are 46 and 16, so they go
            // down the left side; with equal distances they go along the top.
            step = left - p.h > top - p.v ? down : rightward;
        } else if (p.v > bottom) {
            at = Point{bottom, left};
            step = left - p.h <= p.v - bottom ? rightward : up;
        } else {
            at = Point{p.v, left};
            step = p.v <= v_mid ? down : up;
        }
    } else if (p.h > right) {
        if (p.v < top) {
            at = Point{top, right};
            step = p.h - right <= top - p.v ? leftward : down;
        } else if (p.v > bottom) {
            at = Point{bottom, right};
            step = p.h - right <= p.v - bottom ? leftward : up;
        } else {
            at = Point{p.v, right};
            step = p.v <= v_mid ? down : up;
        }
    } else {
        // The object is level with the frame horizontally, possibly inside it, so the port keeps
        // its h and goes to the nearer of top and bottom.
        at = Point{p.v < v_mid ? top : bottom, p.h};
        step = p.h <= h_mid ? rightward : leftward;
    }
    // Past every port already there, never beyond the inset frame.
    const LIST *members = members_of(container);
    for (int round = 0; round < 32767 / kPortStep + 2; ++round) { // each move is a step along R
        bool moved = false;
        for (SInt32 p2 = list_first(members); members && p2 != list_end(members); p2 = list_next(p2, members)) {
            const SInt16 m = container_member_at(members, p2);
            if (object_kind(m) != 'n' || m == object)
                continue;
            const Point q = object_location(m);
            // A port within 6 pixels in both directions counts as occupying the spot.
            if (at.h < q.h - 6 || at.h > q.h + 6 || at.v < q.v - 6 || at.v > q.v + 6)
                continue;
            Point next = at;
            switch (step) {
            case up: next.v = SInt16(next.v - kPortStep); break;
            case rightward: next.h = SInt16(next.h + kPortStep); break;
            case down: next.v = SInt16(next.v + kPortStep); break;
            case leftward: next.h = SInt16(next.h - kPortStep); break;
            }
            // The end of the side is final: the spot is pulled back to the inset frame and
            // returned, even if a port already lies there.
            if (next.v < top || next.v > bottom || next.h < left || next.h > right) {
                next.v = std::clamp(next.v, top, bottom);
                next.h = std::clamp(next.h, left, right);
                return next;
            }
            at = next;
            moved = true;
            // After a move the scan starts again from the first member, because the new spot may
            // meet a port that was already passed.
            break;
        }
        if (!moved)
            break;
    }
    return at;
}

// A connector arc from the source's outline toward the target's.
Connector_Geometry connector_arc_between(SInt16 source, SInt16 target)
{
    const Point to = object_location(target);
    // The plain location-to-location geometry is the answer when the source gives no attach point.
    // Otherwise make_arc replaces it, and the target's attach point needs the direction found at
    // the source, so the source comes first.
    Connector_Geometry g{object_location(source), to.h, to.v, 0};
    Point start{}, direction{};
    if (!source_attach_point(kNoIndex, to, source, &start, &direction))
        return g;
    make_arc(start, target_attach_point(source, target, direction), direction, &g);
    return g;
}

namespace {

void refile(SInt16 index)
{
    cache_object_bounds(index);
    grid_move_object(index);
}

// Changing a connector's ends makes its other stored geometry sets out of date, so they are
// dropped, and the bounds and grid entry are renewed from the new arc.
void store_arc(SInt16 connector, const Connector_Geometry &g)
{
    set_connector_geometry(connector, g, kNoIndex);
    drop_other_connector_sets(connector);
    refile(connector);
}

// The innermost container of `kind` holding `inner` that does not hold `outer`; -1 none.
SInt16 crossed_container(SInt16 inner, SInt16 outer, UInt8 kind)
{
    for (SInt16 c = container_of(inner), guard = 0; c >= 0 && guard <= kMaxContainerDepth; c = container_of(c), ++guard)
        if (object_kind(c) == kind && !holds_or_is(c, outer))
            return c;
    return kNoIndex;
}

bool g_splitting = false; // connectors made while a connector is split are not split again

// A connector drawn from inside an open container is split where it crosses a frame; the piece
// that c keeps joins the innermost container holding both its ends, so that it hides and shows
// with them and is saved as that container's. A piece leaving every container stays outside.
void connector_made(SInt16 connector)
{
    // Runs for each new connector and splits it at one container at most: first an 'S' around the
    // target alone, then an 'S' around the source alone, then an 'A' around the target alone.
    // Connectors made by the split itself, and those that already end at a port, are left whole.
    const diagram_struct *o = object_record(connector);
    if (g_splitting || !o)
        return;
    const SInt16 source = o->source_index, target = o->entity_index;
    if (object_kind(source) == 'n' || object_kind(target) == 'n')
        return;
    // Decided before the split, since the split can replace the connector's source with a port.
    const bool joins = containers_expanded() && container_of(source) >= 0;
    g_splitting = true;
    const UInt8 kind = o->kind;
    if (SInt16 k = crossed_container(target, source, 'S'); k >= 0)
        add_port_connectors(kind, connector, k, source);
    else if (SInt16 k2 = crossed_container(source, target, 'S'); k2 >= 0)
        add_port_connectors(kind, connector, k2, target);
    else if (SInt16 a = crossed_container(target, source, 'A'); a >= 0)
        add_twin_connector(kind, connector, a);
    g_splitting = false;
    // The split adds objects and can change the connector's ends, so the record is read again and
    // the common container is worked out from the new ends. For a connector leaving an outermost
    // 'S', the ends are now the port and the outside object, which share no container, so it stays
    // outside.
    o = object_record(connector);
    if (joins && o && container_of(connector) < 0)
        if (const SInt16 k = common_container(o->source_index, o->entity_index); k >= 0)
            container_add_member(connector, k);
}

// A port the connector leaves behind: one no other connector than the pair uses.
bool port_left_unused(SInt16 port, SInt16 connector, SInt16 twin)
{
    const diagram_struct *p = object_record(port);
    if (!p || p->kind != 'n')
        return false;
    // The walk is bounded by the count and by the handle's real size, at two bytes an entry. A
    // port with no attachments counts as unused.
    for (SInt16 k = 0; p->attachments && k < p->attach_count && Size(k) < GetHandleSize(p->attachments) / 2; ++k) {
        const SInt16 a = reinterpret_cast<const SInt16 *>(*p->attachments)[k];
        if (a != connector && a != twin)
            return false;
    }
    return true;
}

// Takes the connector and its unused ports out of their containers and removes the model link of a
// pair. It must run while both connectors' records still exist, because the far ends are read from
// them.
void connector_deleting(SInt16 connector, SInt16 *port_a, SInt16 *port_b)
{
    const diagram_struct *o = object_record(connector);
    if (!o)
        return;
    const SInt16 source = o->source_index, target = o->entity_index, twin = o->twin;
    SInt16 *slots[2] = {port_a, port_b};
    int used = 0;
    for (SInt16 end : {source, target})
        if (port_left_unused(end, connector, twin)) {
            container_remove_member(end, container_of(end));
            // The slots fill in the order ports are found: port_a may be the source's or the
            // target's port. A slot without a port is not written, so the caller must set both
            // beforehand.
            if (used < 2 && slots[used])
                *slots[used] = end;
            ++used;
        }
    if (const SInt16 k = container_of(connector); k >= 0)
        container_remove_member(connector, k);
    // The pair's model link runs between its far ends; the port ends have no entity.
    const diagram_struct *t = object_record(twin);
    if (t && kind_in(t->kind, kConnectorKinds)) {
        // For X to Y split at a port, one half runs X to port and the other port to Y. Whichever
        // half is deleted, its port end is replaced by the twin's far end, so the link removed is
        // X to Y. A pair around an 'A' has no ports and uses its own ends.
        const SInt16 from = object_kind(source) == 'n' ? t->source_index : source;
        const SInt16 to = object_kind(target) == 'n' ? t->entity_index : target;
        unlink_entity_input(entity_index_of_object(from), entity_index_of_object(to));
    }
}

} // namespace

// Pairs a connector with a second one that ends at the container's edge instead of at the object
// inside. Each names the other as twin, and one of the two is shown depending on whether the
// container is expanded.
SInt16 add_twin_connector(UInt8 kind, SInt16 connector, SInt16 container)
{
    const diagram_struct *c = object_record(connector);
    if (!c || !is_container_kind(container))
        return kNoIndex;
    // Leaving the container the twin runs from its edge to c's target, else from c's source to it.
    const bool leaving = holds_or_is(container, c->source_index) && !holds_or_is(container, c->entity_index);
    const SInt16 from = leaving ? container : c->source_index, to = leaving ? c->entity_index : container;
    // The earlier value is restored rather than cleared, because connector_made calls this with
    // the flag already set and still needs it.
    const bool was = g_splitting;
    g_splitting = true;
    const SInt16 d = new_connector(kind, from, to, connector_arc_between(from, to));
    g_splitting = was;
    if (d < 0)
        return kNoIndex;
    object_record(d)->twin = connector;
    object_record(connector)->twin = d;
    // Expanded, the original reaches the object inside and the twin is hidden; compressed, the
    // original is hidden and the twin stands in for it at the container's edge.
    object_record(d)->story_shown = is_expanded_container(container) ? 0 : 1;
    object_record(connector)->story_shown = is_expanded_container(container) ? 1 : 0;
    store_arc(d, connector_arc_between(from, to));
    return d;
}

// Splits a connector at a new port in an 'S' container. For X outside and Y inside, X to Y becomes
// X to port, and the new twin runs port to Y; a connector going out is split the same way with its
// direction kept. Returns the twin, or -1.
SInt16 add_port_connectors(UInt8 kind, SInt16 connector, SInt16 container, SInt16 outside)
{
    diagram_struct *c = object_record(connector);
    if (!c || object_kind(container) != 'S' || !object_exists(outside))
        return kNoIndex;
    const bool inward = c->source_index == outside; // from outside to an object inside
    const SInt16 inner = inward ? c->entity_index : c->source_index;
    const SInt16 port = svc_new_diagram_object('n', port_position(container, outside), kNoIndex, false);
    if (port < 0)
        return kNoIndex;
    object_record(port)->colour_index = object_record(connector)->colour_index;
    object_record(port)->twin = kNoIndex;
    // Up to here the connector itself is unchanged, so disposing of the port undoes everything.
    if (!container_add_member(port, container)) {
        svc_dispose_diagram_object(port);
        return kNoIndex;
    }
    const bool open = is_expanded_container(container);
    object_record(port)->story_shown = open ? 1 : 0;
    refile(port);
    // The outside side: the connector now ends (or starts) at the port.
    if (inward) {
        // The inner object must forget this connector before its end moves to the port; the new
        // twin is what attaches to that object from now on.
        attach_list_remove_all(connector, inner);
        object_record(connector)->entity_index = port;
    } else {
        attach_list_remove_all(connector, inner);
        set_connector_source(connector, outside, port);
    }
    svc_attach_list_add(connector, port);
    store_arc(connector, inward ? connector_arc_between(outside, port) : connector_arc_between(port, outside));
    // The inside side.
    const bool was = g_splitting;
    g_splitting = true;
    const SInt16 from = inward ? port : inner, to = inward ? inner : port;
    const SInt16 twin = new_connector(kind, from, to, connector_arc_between(from, to));
    g_splitting = was;
    if (twin < 0)
        return kNoIndex;
    object_record(twin)->twin = connector;
    object_record(connector)->twin = twin;
    object_record(twin)->colour_index = object_record(connector)->colour_index;
    // The twin lies wholly inside, so it is a member and shows only while the container is
    // expanded. The outer piece is not added here; connector_made places it afterwards.
    container_add_member(twin, container);
    object_record(twin)->story_shown = open ? 1 : 0;
    store_arc(twin, connector_arc_between(from, to));
    return twin;
}

// --- 'S' containers ---

void default_s_name(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || o->kind != 'S')
        return;
    SInt16 highest = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *other = object_record(i);
        if (other && i != index && other->kind == 'S' && other->serial > highest)
            highest = other->serial;
    }
    const SInt16 serial = highest < 32767 ? SInt16(highest + 1) : highest;
    object_record(index)->serial = serial;
    const std::string name = default_name_for(serial);
    set_entity_name(entity_at(entity_index_of_object(index)), name.data(), SInt16(name.size()));
}

// An empty or null name is refused as well. The given entity is left out of the comparison, so a
// container may keep its own name.
bool s_name_unique(const char *name, SInt16 entity)
{
    if (!name || !*name)
        return false;
    bool unique = true;
    each_s_entity([&](SInt16 e) {
        if (e != entity && names_equal(entity_name(e).c_str(), name))
            unique = false;
    });
    return unique;
}

// Returns an entity index, not an object index: the lowest one whose name matches, or -1.
SInt16 find_s_by_name(const char *name)
{
    SInt16 found = kNoIndex;
    if (!name)
        return found;
    each_s_entity([&](SInt16 e) {
        if (found < 0 && names_equal(entity_name(e).c_str(), name))
            found = e;
    });
    return found;
}

bool rename_s_container_to(SInt16 index, const char *text, SInt16 length)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 'S' || !text || length <= 0)
        return false;
    const std::string name(text, size_t(length));
    // Names are compared as C strings, so a NUL inside would hide the rest of the text from the
    // uniqueness test.
    if (name.find('\0') != std::string::npos)
        return false;
    const SInt16 entity = entity_index_of_object(index);
    Entity_Handle e = entity_at(entity);
    if (!e || !s_name_unique(name.c_str(), entity))
        return false;
    // A name other than the default for the current serial gives up the serial, so default_s_name
    // no longer counts it. With serial 3, "Container_3" keeps the 3, while "Pump" sets it to 0.
    if (name != default_name_for(o->serial))
        object_record(index)->serial = 0;
    return set_entity_name(e, name.data(), SInt16(name.size()));
}

bool rename_s_container(SInt16 index)
{
    TEHandle te = shared_text_edit();
    if (!te || !(**te).hText)
        return false;
    // The text handle can move in memory, so it is locked while its characters are copied; the
    // rename then works on the copy.
    HLock((**te).hText);
    const std::string text(*(**te).hText, size_t(std::max<SInt16>((**te).teLength, 0)));
    HUnlock((**te).hText);
    return rename_s_container_to(index, text.data(), SInt16(text.size()));
}

// Walks the model's 'S' entities, so first receives an entity index, and s_count covers those
// without a usable object too. Selection is read from the object's record, which is why the model
// layer is made current. Either pointer may be null.
SInt16 selected_s_containers(SInt16 *first, SInt32 *s_count)
{
    Model_Layer_Made_Current layer;
    SInt16 selected = 0, first_found = kNoIndex;
    SInt32 count = 0;
    each_s_entity([&](SInt16 e) {
        ++count;
        const diagram_struct *o = object_record(model_object_of(e));
        if (o && (o->selection_state & kSelectedAsContainer)) {
            if (first_found < 0)
                first_found = e;
            ++selected;
        }
    });
    if (first)
        *first = first_found;
    if (s_count)
        *s_count = count;
    return selected;
}

// --- The dialog filter ---

Boolean compress_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    constexpr SInt16 kTextItem = 4;
    if (!dialog || !event)
        return false;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(dialog));
    Boolean handled = false;
    if (event->what == keyDown || event->what == autoKey) {
        // The standard filter goes first, and the editing keys are looked at only if it leaves the
        // event alone.
        handled = standard_dialog_filter(dialog, event, item);
        const UInt8 ch = UInt8(event->message & charCodeMask);
        // The mask covers Command, Shift, Option and Control but not Caps Lock, so Command must be
        // the only one of those four held, while Caps Lock makes no difference. Setting bit 0x20
        // of the character then turns 'X' (0x58) into 'x' (0x78).
        if (!handled && (event->modifiers & 0x1B00) == cmdKey) {
            const char key = char(ch | 0x20);
            if (key == 'x' || key == 'c' || key == 'v') {
                if (key == 'x')
                    DialogCut(dialog);
                else if (key == 'c')
                    DialogCopy(dialog);
                else
                    DialogPaste(dialog);
                handled = true;
                // The edit is reported as a hit in the text item, so the dialog's loop can react
                // as it does to typing.
                if (item)
                    *item = kTextItem;
            }
        }
    } else if (event->what == nullEvent) {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(dialog, kTextItem, &type, &h, &box);
        Point mouse = event->where;
        // Event positions are in screen coordinates, and the conversion uses the current port, so
        // the dialog had to be made current above. handled stays false for idle events, which lets
        // the Dialog Manager go on blinking the caret.
        GlobalToLocal(&mouse);
        if (PtInRect(mouse, &box)) {
            if (CursHandle beam = GetCursor(1))
                SetCursor(*beam);
        } else {
            InitCursor();
        }
    }
    SetPort(saved);
    return handled;
}

// --- Installing ---

void install_containers()
{
    Drawing_Services &d = drawing_services();
    d.container_model_index = container_model_index;
    d.container_remove_member = container_remove_member;
    // The service reports both numbers through pointers, while the function returns the selected
    // count, so this adapter passes them on and allows either pointer to be null.
    d.selected_s_containers = [](SInt32 *s_count, SInt32 *selected) {
        SInt32 count = 0;
        const SInt16 n = selected_s_containers(nullptr, &count);
        if (s_count)
            *s_count = count;
        if (selected)
            *selected = n;
    };
    // From here on new and deleted connectors reach the splitting and clean-up code above through
    // these hooks.
    connector_hooks().connector_made = connector_made;
    connector_hooks().connector_deleting = connector_deleting;
}
