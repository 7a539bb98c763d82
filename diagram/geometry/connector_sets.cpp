/*
 * Keeps three sets of geometry in each connector record and picks the one that fits where the two
 * ends lie: outside containers, in an open one or in a closed one. end_of classifies each end,
 * choose_connector_set turns the pair into a set number from 1 to 3, and the get and set functions
 * pass that number to read_set or write_set. When told which object moved, the choice also marks
 * sets as stale, on the connector and its twin, with the location -1, -1; with kNoIndex it changes
 * nothing. Sets 2 and 3 live in fields with text names, such as font and size.
 */
#include "diagram/geometry/connector_sets.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "store/model/reference.h"
#include "store/model/services.h"

namespace {

constexpr SInt16 kSelectedAsContainer = 0x4; // selection bit of a container selected as a whole

// Where one end of a connector lies.
enum class End_Place { out, open_box, closed_box, nowhere };

struct End {
    SInt16 index;
    SInt16 box; // its container, -1 none
    End_Place place;
};

End end_of(SInt16 index)
{
    // An end stays `nowhere` if its record is missing or if it claims to be in a container that is
    // not of a container kind; its box is then -1.
    End e{index, kNoIndex, End_Place::nowhere};
    const diagram_struct *o = object_record(index);
    if (!o)
        return e;
    if (o->in_container == 0) {
        e.place = End_Place::out;
        return e;
    }
    if (object_kind_in(o->container_index, kContainerKinds)) {
        e.box = o->container_index;
        e.place = is_expanded_container(e.box) ? End_Place::open_box : End_Place::closed_box;
    }
    return e;
}

bool selected_as_container(SInt16 box)
{
    const diagram_struct *o = object_record(box);
    return o && (o->selection_state & kSelectedAsContainer) != 0;
}

// Location field of set 1, 2 or 3.
Point *set_location(diagram_struct *o, SInt16 set)
{
    switch (set) {
    case 1: return &o->location;
    case 2: return &o->alt_location;
    default: return &o->arc3_location;
    }
}

// The order of the three words must match write_set field by field, or a set would come back with
// its words exchanged.
Connector_Geometry read_set(const diagram_struct *o, SInt16 set)
{
    switch (set) {
    case 1: return Connector_Geometry{o->location, o->label_dh, o->label_dv, o->end_word};
    case 2: return Connector_Geometry{o->alt_location, o->font, o->justification, o->text_length};
    default: return Connector_Geometry{o->arc3_location, o->size, o->spare_text_word, o->text_option};
    }
}

void write_set(diagram_struct *o, SInt16 set, const Connector_Geometry &g)
{
    switch (set) {
    case 1: o->location = g.location, o->label_dh = g.word1, o->label_dv = g.word2, o->end_word = g.word3; break;
    case 2: o->alt_location = g.location, o->font = g.word1, o->justification = g.word2, o->text_length = g.word3; break;
    default: o->arc3_location = g.location, o->size = g.word1, o->spare_text_word = g.word2, o->text_option = g.word3; break;
    }
}

// The invalidations of one choice, collected so that a plain query (moved -1) can drop them.
struct Invalidations {
    SInt16 connector;
    SInt16 twin;
    bool act;
    void own(SInt16 set) const
    {
        if (act)
            invalidate_connector_set(connector, set);
    }
    void twins(SInt16 set) const
    {
        if (act && twin >= 0)
            invalidate_connector_set(twin, set);
    }
};

} // namespace

void invalidate_connector_set(SInt16 connector, SInt16 set)
{
    diagram_struct *o = object_record(connector);
    // Only the location is overwritten; the three words keep their old values, so a set must be
    // judged by its location.
    if (o && kind_in(o->kind, kConnectorKinds) && set >= 1 && set <= 3)
        *set_location(o, set) = Point{-1, -1};
}

// Returns 1 for an object that is not a connector, which looks like a real choice, so callers
// check the kind first. In each branch the set returned is one that the branch does not mark stale
// on the connector itself.
SInt16 choose_connector_set(SInt16 connector, SInt16 moved)
{
    const diagram_struct *c = object_record(connector);
    if (!c || !kind_in(c->kind, kConnectorKinds))
        return 1;
    End s = end_of(c->source_index);
    End t = end_of(c->entity_index);
    SInt16 twin = object_kind_in(c->twin, kConnectorKinds) ? c->twin : kNoIndex;
    Invalidations inv{connector, twin, moved != kNoIndex};
    bool moved_is_t = moved != kNoIndex && moved == t.index;
    bool t_expanded_container = is_expanded_container(t.index);
    bool both_alt = has_alt_location(s.index) && has_alt_location(t.index);

    // With no container open, set 1 is used wherever the ends lie.
    if (containers_expanded() == 0) {
        if (t.place == End_Place::out) {
            if (!has_alt_location(moved)) {
                inv.own(2), inv.own(3);
                inv.twins(1), inv.twins(2), inv.twins(3);
            }
        } else if (s.place == End_Place::out && !both_alt) {
            inv.own(2);
            inv.twins(3);
        }
        return 1;
    }

    bool s_box_selected = selected_as_container(s.box);
    bool t_box_selected = selected_as_container(t.box);
    bool s_hidden = s.place == End_Place::closed_box || s.place == End_Place::nowhere;
    bool t_open = t.place == End_Place::open_box;

    if (t.place == End_Place::out) {
        // Both ends outside while some container is open: set 2 applies, and set 1 becomes stale
        // unless both ends have an alternate location.
        if (s.place == End_Place::out) {
            if (!both_alt)
                inv.own(1);
            if (twin >= 0 && !t_expanded_container)
                inv.twins(3);
            return 2;
        }
        bool carried = moved_is_t || s_box_selected;
        bool open = s.place == End_Place::open_box;
        // If the target moved or the source's container is selected as a whole, the set for the
        // container's other state no longer fits: 2 goes stale while it is open, 3 while it is
        // closed.
        if (carried)
            inv.own(open ? 2 : 3);
        if (twin >= 0 && !t_expanded_container) {
            inv.twins(2);
            if (carried)
                inv.twins(1);
        }
        return open ? 3 : 2;
    }
    // Ends in the same container move together, so nothing goes stale. Two ends that are both
    // `nowhere` share box -1 and leave here too.
    if (s.place != End_Place::out && s.box == t.box)
        return 1;
    if (s.place == End_Place::out) {
        if (t_open) {
            if (moved == s.index || t_box_selected)
                inv.twins(2);
            return 3;
        }
        inv.twins(3);
        return 2;
    }
    if (!t_open && s.place == End_Place::open_box) {
        if (moved_is_t || s_box_selected)
            inv.own(2);
        inv.twins(2);
        if (moved_is_t)
            inv.twins(1);
        return 3;
    }
    // Both ends lie in different open containers. Which sets go stale depends on whether the
    // target moved and on whether the container at the other side of the test is selected.
    if (t_open && s.place == End_Place::open_box) {
        if (!moved_is_t) {
            inv.twins(3);
            if (s_box_selected)
                inv.twins(2), inv.own(1);
        } else {
            inv.own(1);
            if (t_box_selected)
                inv.twins(2), inv.twins(3);
        }
        return 2;
    }
    if (!t_open && s_hidden) {
        inv.own(3);
        inv.twins(1), inv.twins(2);
        return 2;
    }
    // The target in an open box, the source hidden.
    inv.own(2);
    // The twin keeps its sets only when the target moved by itself, without its container being
    // selected.
    if (!(moved_is_t && !t_box_selected))
        inv.twins(2), inv.twins(3);
    return 1;
}

SInt16 get_connector_geometry(SInt16 index, Connector_Geometry *out)
{
    *out = Connector_Geometry{Point{-1, -1}, -1, -1, -1};
    if (!object_kind_in(index, kConnectorKinds))
        return -1;
    SInt16 set = choose_connector_set(index, kNoIndex);
    *out = read_set(object_record(index), set);
    return set;
}

SInt16 get_connector_other_geometry(SInt16 index, Connector_Geometry *out)
{
    *out = Connector_Geometry{Point{-1, -1}, -1, -1, -1};
    if (!object_kind_in(index, kConnectorKinds))
        return -1;
    SInt16 current = choose_connector_set(index, kNoIndex);
    const diagram_struct *o = object_record(index);
    // Steps round the sets: 1 to 2, 2 to 3, 3 to 1. With set 2 current, set 3 is tried and set 1
    // taken if 3 is stale. That last one is not tested, so the result can still hold -1, -1.
    SInt16 next = SInt16(current % 3 + 1);
    SInt16 other = read_set(o, next).location.h != -1 ? next : SInt16(next % 3 + 1);
    *out = read_set(o, other);
    return other;
}

void set_connector_geometry(SInt16 index, const Connector_Geometry &g, SInt16 moved)
{
    if (!object_kind_in(index, kConnectorKinds))
        return;
    // The choice comes first because it marks the outdated sets; the geometry is then written to
    // the one that applies.
    SInt16 set = choose_connector_set(index, moved);
    if (diagram_struct *o = object_record(index))
        write_set(o, set, g);
}

void drop_other_connector_sets(SInt16 index)
{
    if (!object_kind_in(index, kConnectorKinds))
        return;
    SInt16 current = choose_connector_set(index, kNoIndex);
    for (SInt16 set = 1; set <= 3; ++set)
        if (set != current)
            invalidate_connector_set(index, set);
}

void set_connector_source(SInt16 connector, SInt16 other_end, SInt16 source)
{
    diagram_struct *c = object_record(connector);
    if (!c || !kind_in(c->kind, kConnectorKinds))
        return;
    // The new source is stored in any case; the steps below matter only when it lies in a
    // container.
    c->source_index = source;
    End s = end_of(source);
    End other = end_of(other_end);
    if (s.place == End_Place::out || s.box < 0)
        return;
    // The connector crosses the container's border, so it records the container as its face and
    // joins its attach list. With both ends in the same container neither is needed.
    if (other.place == End_Place::out || s.box != other.box) {
        c->face = s.box;
        svc_attach_list_add(connector, s.box);
    }
}

SInt16 connector_drawn_source(SInt16 connector)
{
    const diagram_struct *c = object_record(connector);
    if (!c || !kind_in(c->kind, kConnectorKinds))
        return kNoIndex;
    End s = end_of(c->source_index);
    if (s.place == End_Place::out)
        return s.index;
    if (s.box >= 0 && is_expanded_container(s.box))
        return s.index;
    // The source is hidden in a container that is not open, so the line starts at the container
    // recorded by set_connector_source; without one the source itself is returned.
    if (object_kind_in(c->face, kContainerKinds))
        return c->face;
    return s.index;
}
