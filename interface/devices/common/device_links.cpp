// Device groups and the disabled state.
#include "interface/devices/common/device_links.h"

#include "diagram/drawing/object_drawing.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/hover.h"
#include "engine/kernel/run_order.h"
#include "engine/run/prerun_checks.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/switches/switches.h"
#include "shell/presentation/presentation_hooks.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/shapes.h"

#include <cstring>
#include <vector>

namespace {

// The group master whose deletion is deleting its members, while it does.
Model_Index g_deleted_master = {nullptr, -1};

// Answers the record behind the object's handle, or null for an object that does not exist. The
// pointer is good for short use: code below that edits lists or deletes objects looks the record
// up again instead of keeping it.
diagram_struct *object_in(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = drawing_object_handle(drawing, object);
    return o ? *o : nullptr;
}

// Takes null, so the result of object_in can be passed straight in without a test of its own.
bool grouping_kind(const diagram_struct *o) { return o && (o->kind == 'J' || o->kind == 'W'); }

// Copies the list out of the object's handle. Callers loop over the copy while they delete members
// or shrink the master's own list, which would upset a loop over the handle itself.
std::vector<Model_Index> links_of(Drawing_Handle drawing, SInt16 object)
{
    std::vector<Model_Index> out;
    const SInt16 n = device_link_count_in(drawing, object);
    for (SInt16 i = 0; i < n; ++i)
        out.push_back(device_link_at(drawing, object, i));
    return out;
}

// Lists can hold references to variables that are gone. This tells them apart, so that the loops
// below step over them instead of reading an unused slot.
bool entity_valid(Model_Index v)
{
    auto model = static_cast<Simulation_Handle>(v.container);
    return model && v.index >= 0 && entity_slot_used(model, v.index);
}

// The two kinds keep the mark in different places: a slider in lists_links, a switch in value_40.
// pulse_start in device_records.cpp reads value_40 as a mode of 1 or 2, so the kind must be known
// before the field means anything. The const_cast is there to reach the accessor; nothing is
// written through it.
bool is_master(const Slider_Type &r, UInt8 kind)
{
    return kind == 'J' ? lists_links(const_cast<Slider_Type &>(r)) != 0 : r.value_40 != 0;
}

// The sector object of the model layer that holds the entity (a sector entity: its own object).
SInt16 sector_key(const entity_struct *e)
{
    if (!e)
        return kNoIndex;
    if (e->kind == 'g')
        return e->object_index;
    // Narrows the sector to an object index. A negative value, or one from 0x7FFF up, becomes
    // kNoIndex: 12 stays 12, while 40000 would turn negative in the cast and is refused first.
    return e->sector >= 0 && e->sector < 0x7FFF ? SInt16(e->sector) : kNoIndex;
}

Drawing_Handle model_layer() { return model_layer_drawing(current_parts().model); }

// Stores the flag and tells whether it differed from the old one, which decides about redrawing
// later. A missing record counts as unchanged.
bool set_flag(Slider_Type *r, UInt8 flag)
{
    if (!r)
        return false;
    const bool changed = disabled(*r) != flag;
    disabled(*r) = flag;
    return changed;
}

} // namespace

// --- The link list ---

Handle device_links_in(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    // This is the object's own handle, not a copy. Whoever disposes or resizes it must first take
    // it off the object, as unlink_device does.
    return grouping_kind(o) && o->reference_count > 0 ? o->references : nullptr;
}

Handle device_links(SInt16 object) { return device_links_in(current_drawing_model(), object); }

SInt16 device_link_count_in(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    if (!grouping_kind(o) || !o->references || o->reference_count <= 0)
        return 0;
    // The stored count is not taken at its word: it is cut to the number of whole references the
    // handle has room for. A count of 5 on a handle holding 3 gives 3, which keeps device_link_at
    // inside the block.
    const Size room = GetHandleSize(o->references) / Size(sizeof(Model_Index));
    return SInt16(std::min<Size>(o->reference_count, room));
}

Model_Index device_link_at(Drawing_Handle drawing, SInt16 object, SInt16 position)
{
    // This test also covers a missing object, another kind and a null list, since the count is 0
    // for them; the dereference below relies on it.
    if (position < 0 || position >= device_link_count_in(drawing, object))
        return ref_none();
    return reinterpret_cast<const Model_Index *>(*object_in(drawing, object)->references)[position];
}

// The object takes ownership of the list. When the object does not exist nothing is stored or
// freed, and the list is still the caller's.
void set_device_links_in(Drawing_Handle drawing, SInt16 object, Handle list, SInt16 count)
{
    diagram_struct *o = object_in(drawing, object);
    if (!o)
        return;
    // The caller may hand back the very handle the object already holds, edited in place. It must
    // survive here, because it is stored again just below.
    if (o->references && o->references != list)
        DisposeHandle(o->references);
    o->references = count > 0 ? list : nullptr;
    o->reference_count = count > 0 ? count : 0;
    // An empty list is never kept on the object. A handle passed with a count of zero is freed
    // here, after the object has let go of it, so it is disposed once even when it was the
    // object's own.
    if (count <= 0 && list)
        DisposeHandle(list);
    svc_mark_changed();
}

Handle remove_link_entry(SInt16 position, SInt16 *count, Handle list)
{
    // A position outside the list returns the handle untouched, with the count as it was.
    if (position < 0 || !count || !list || position >= *count)
        return list;
    auto *entries = reinterpret_cast<Model_Index *>(*list);
    // Closes the gap by moving the entries behind it one place down. With 4 entries and position
    // 1, 4 - 1 - 1 = 2 entries move; for the last entry the size is 0 and nothing moves.
    std::memmove(entries + position, entries + position + 1, size_t(*count - position - 1) * sizeof(Model_Index));
    --*count;
    svc_mark_changed();
    // The handle passed in is dead after this, so the caller must go on with the returned value
    // and drop its own copy.
    if (*count == 0) {
        DisposeHandle(list);
        return nullptr;
    }
    SetHandleSize(list, Size(*count) * Size(sizeof(Model_Index)));
    return list;
}

// --- Members and masters ---

bool device_has_link(SInt16 object)
{
    // Checks the kind and the record's size before the cast, since a smaller record has no
    // place_96 to read.
    const diagram_struct *o = object_record(object);
    if (!grouping_kind(o) || !o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Slider_Type)))
        return false;
    return object_ref_valid(reinterpret_cast<Slider_Type *>(*o->kind_record)->place_96);
}

SInt16 linked_device_of(SInt16 object)
{
    if (!device_has_link(object))
        return kNoIndex;
    const Model_Index m = reinterpret_cast<Slider_Type *>(*object_record(object)->kind_record)->place_96;
    // A bare index has meaning within one drawing only, so a master that lies in another drawing
    // is answered as none.
    return m.container == current_drawing_model() ? m.index : kNoIndex;
}

Model_Index device_of_variable(SInt16 entity)
{
    const Story_Services &story = story_services();
    // The map belongs to the Act and is reached through a hook that may not be set. Without the
    // hook or an Act, the variable counts as having no device; callers test the container for
    // null.
    if (!story.linked_object_ref || !current_parts().act || entity < 0)
        return ref_none();
    return story.linked_object_ref(current_parts().act, entity);
}

UInt8 kind_driving_variable(SInt16 entity)
{
    const Model_Index m = device_of_variable(entity);
    const diagram_struct *o = m.container ? object_in(static_cast<Drawing_Handle>(m.container), m.index) : nullptr;
    return o ? o->kind : 0;
}

void unlink_variable_controller(SInt16 entity)
{
    if (story_services().remove_entity_object_link && current_parts().act && entity >= 0)
        story_services().remove_entity_object_link(current_parts().act, entity);
}

void drop_varying_controller(SInt16 entity)
{
    const UInt8 kind = kind_driving_variable(entity);
    if (kind == '@' || kind == 'N' || kind == 'W')
        unlink_variable_controller(entity);
}

bool variable_controlled_and_constant(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !device_of_variable(entity).container)
        return false;
    // An arrayed variable also qualifies when svc_array_all_constant accepts it, even if its own
    // equation is not constant.
    return svc_is_constant_equation((*e)->tokens, (*e)->token_count) ||
           ((*e)->array_kind == kArrayedEntity && svc_array_all_constant(entity));
}

// Works in a fixed order: the member forgets its master, the master's list loses the variable, and
// then the group is laid out in the master's drawing. A device without a valid master is left as
// it is.
void unlink_device(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    Slider_Type *r = grouping_kind(o) ? device_record_in(drawing, object) : nullptr;
    if (!r || !object_ref_valid(master(*r)))
        return;
    // The kind, the master and the variable are copied now, because the master field is cleared
    // next and the list edit and layout still need them.
    const bool is_switch = o->kind == 'W';
    const Model_Index m = master(*r);
    const Model_Index own = bound_variable(*r);
    master(*r) = ref_none();
    if (ref_equal(m, g_deleted_master))
        return; // the master goes too: its list stays as it was, for Undo
    auto master_drawing = static_cast<Drawing_Handle>(m.container);
    Slider_Type *mr = device_record_in(master_drawing, m.index);
    if (!mr)
        return;
    // The list holds variables, not devices, so the member is found by the variable it is bound
    // to. The first match is removed and the loop ends there, since the list has changed under it.
    std::vector<Model_Index> list = links_of(master_drawing, m.index);
    SInt16 count = SInt16(list.size());
    for (SInt16 i = 0; i < count; ++i)
        if (ref_equal(list[size_t(i)], own)) {
            // The handle must come off the object before the entry is removed. If this was the
            // last entry, remove_link_entry disposes the handle, and set_device_links_in would
            // dispose it a second time if the object still pointed at it. With 3 entries and the
            // match at 1, the same handle goes back holding 2.
            Handle copy = device_links_in(master_drawing, m.index);
            object_in(master_drawing, m.index)->references = nullptr; // the copy is taken over
            copy = remove_link_entry(i, &count, copy);
            set_device_links_in(master_drawing, m.index, copy, count);
            break;
        }
    // The layout calls take an index alone and work on the current drawing, so the master's
    // drawing is made current around them and popped at the end. If that fails, the list is
    // already right and just the layout is skipped.
    if (!push_drawing_model(master_drawing))
        return;
    if (!is_switch) {
        layout_group_members(m.index);
    } else {
        // The record is looked up again after the list edit. holder names the member that is on;
        // if that is the one leaving, the choice is cleared and a default selected, provided the
        // list still has an entry to choose from. This comes before the layout, so that the layout
        // sees the new choice.
        mr = device_record_in(master_drawing, m.index);
        if (mr && ref_equal(holder(*mr), make_ref(drawing, object)) && device_link_count_in(master_drawing, m.index) > 0) {
            holder(*mr) = ref_none();
            select_group_default(master_drawing, m.index);
        }
        layout_switch_group(m.index);
    }
    pop_drawing_model();
}

namespace {

// The devices of the valid variables a slider or switch lists, in the drawing.
std::vector<SInt16> group_member_objects(Drawing_Handle drawing, SInt16 object)
{
    std::vector<SInt16> out;
    for (const Model_Index &v : links_of(drawing, object)) {
        if (!entity_valid(v))
            continue;
        const Model_Index m = device_of_variable(v.index);
        // Members in other drawings are left out, because callers use the bare index in this
        // drawing. The object itself is left out too, so it is not treated twice when one of its
        // own variables names it as the device.
        if (m.container == drawing && m.index != object && object_in(drawing, m.index))
            out.push_back(m.index);
    }
    return out;
}

} // namespace

void hover_device_group(bool on, Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    // The test for a zero kind has to come before strchr, which also finds the string's closing
    // zero and would accept such an object.
    if (!o || !o->kind || !std::strchr("@JWZ", o->kind) || !device_record_in(drawing, object))
        return;
    const bool grouping = grouping_kind(o);
    const bool other = drawing != current_drawing_model();
    // Highlighting takes an index alone, so the object's drawing must be current. The push is made
    // only for another drawing, and the pop below follows the same condition to keep the two in
    // balance.
    if (other && !push_drawing_model(drawing))
        return;
    set_object_hover_highlight(object, on);
    if (grouping)
        for (SInt16 member : group_member_objects(drawing, object))
            set_object_hover_highlight(member, on);
    if (other)
        pop_drawing_model();
}

void colour_switch_members(SInt16 object, SInt16 colour)
{
    Drawing_Handle drawing = current_drawing_model();
    // Any other kind is turned away here, so a slider's members keep their own colours.
    const diagram_struct *o = object_in(drawing, object);
    if (!o || o->kind != 'W')
        return;
    for (SInt16 member : group_member_objects(drawing, object))
        apply_color_to_object(member, colour);
}

void delete_group_members(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    Slider_Type *r = grouping_kind(o) ? device_record_in(drawing, object) : nullptr;
    if (!r)
        return;
    // A device that is not a master has no members to take along; it just leaves the group it may
    // belong to.
    if (!is_master(*r, o->kind)) {
        unlink_device(drawing, object);
        return;
    }
    // Each member is deleted still naming its master, so that Undo brings the group back whole;
    // its own unlinking then leaves the master's list alone.
    const Model_Index outer = g_deleted_master;
    // The earlier value is kept in `outer` and put back after the loop, so a deletion that happens
    // inside another one does not end the outer one's protection too early.
    g_deleted_master = make_ref(drawing, object);
    for (const Model_Index &v : links_of(drawing, object)) {
        const Model_Index member = device_of_variable(v.index);
        auto member_drawing = static_cast<Drawing_Handle>(member.container);
        // A variable without a device gives a null drawing, for which device_record_in answers
        // null. A device that names some other master, or none, is not part of this group and
        // stays.
        Slider_Type *mr = device_record_in(member_drawing, member.index);
        if (!mr || !ref_equal(master(*mr), make_ref(drawing, object)))
            continue;
        if (story_services().remove_entity_object_link)
            story_services().remove_entity_object_link(current_parts().act, v.index);
        if (member_drawing == current_drawing_model()) {
            svc_delete_diagram_object(member.index);
        } else {
            // In another drawing the master field is cleared first, so that an unlinking finds no
            // master. In the current drawing the member keeps it, and unlink_device stops at its
            // g_deleted_master test.
            master(*mr) = ref_none();
            delete_drawing_object(member_drawing, member.index);
        }
    }
    g_deleted_master = outer;
    // Looked up again, because objects were deleted since the record was first fetched. The member
    // that holder named may be among them, so the reference is cleared.
    if (Slider_Type *again = device_record_in(drawing, object))
        holder(*again) = ref_none();
}

void remove_dropped_links(SInt16 device, Handle old_list, SInt16 old_count, Handle new_list, SInt16 new_count)
{
    if (!old_list || old_count <= 0)
        return;
    // The dropped variables are collected before anything is deleted, so the deletions cannot
    // disturb the comparison of the two lists. Old A, B, C against new A, C leaves B. A null new
    // list drops every valid variable; references to variables that are gone are passed over.
    std::vector<Model_Index> dropped;
    const auto *old_entries = reinterpret_cast<const Model_Index *>(*old_list);
    for (SInt16 i = 0; i < old_count; ++i) {
        const Model_Index v = old_entries[i];
        bool kept = false;
        for (SInt16 j = 0; new_list && j < new_count && !kept; ++j)
            kept = ref_equal(v, reinterpret_cast<const Model_Index *>(*new_list)[j]);
        if (entity_valid(v) && !kept)
            dropped.push_back(v);
    }
    Drawing_Handle drawing = current_drawing_model();
    for (const Model_Index &v : dropped) {
        const Model_Index member = device_of_variable(v.index);
        if (!member.container)
            continue;
        // A switch must not go on naming a member that is about to be deleted as the one that is
        // on. No other member is chosen here.
        if (Slider_Type *r = device_record_in(drawing, device);
            r && object_kind(device) == 'W' && ref_equal(holder(*r), member))
            holder(*r) = ref_none();
        if (Slider_Type *mr = device_record_in(static_cast<Drawing_Handle>(member.container), member.index))
            master(*mr) = ref_none(); // the member goes without touching the edited list
        if (story_services().remove_entity_object_link)
            story_services().remove_entity_object_link(current_parts().act, v.index);
        if (member.container == drawing)
            svc_delete_diagram_object(member.index);
        else
            delete_drawing_object(static_cast<Drawing_Handle>(member.container), member.index);
    }
}

double sum_linked_values(SInt16 count, Handle list)
{
    double total = 0;
    // Before an entry is read, its end is checked against the handle's size. With a count of 3 on
    // a handle of 2 entries, the loop stops at i = 2. Null lists give 0, and references to missing
    // variables add nothing.
    for (SInt16 i = 0; list && i < count && Size(i + 1) * Size(sizeof(Model_Index)) <= GetHandleSize(list); ++i) {
        const Model_Index v = reinterpret_cast<const Model_Index *>(*list)[i];
        if (entity_valid(v))
            total += entity_current_value(static_cast<Simulation_Handle>(v.container), v.index);
    }
    return total;
}

// --- The disabled state ---

bool sector_runs_on() { return sector_run_on(current_sector_specs()); }

namespace {

// Whether the variable takes part in a sector run (no side effects on the run's flags).
bool variable_in_run(SInt16 entity)
{
    Sector_Specs_Handle specs = current_sector_specs();
    return in_run_selection(entity, false, specs);
}

} // namespace

// A group shares one state: a single listed variable outside the run disables the master and all
// members found. With three variables and the second one outside, the master and the devices of
// all three get 1. With sector runs off, the flag is 0 and earlier marks are cleared. An empty
// list changes nothing.
void update_group_disabled(Drawing_Handle drawing, SInt16 master_index)
{
    Slider_Type *mr = device_record_in(drawing, master_index);
    const std::vector<Model_Index> list = links_of(drawing, master_index);
    if (!mr || list.empty())
        return;
    bool flag = false;
    if (sector_runs_on())
        for (const Model_Index &v : list)
            if (entity_valid(v) && !variable_in_run(v.index)) {
                flag = true;
                break;
            }
    disabled(*mr) = flag ? 1 : 0;
    for (const Model_Index &v : list) {
        if (!entity_valid(v))
            continue;
        const Model_Index member = device_of_variable(v.index);
        if (Slider_Type *r = device_record_in(static_cast<Drawing_Handle>(member.container), member.index))
            disabled(*r) = flag ? 1 : 0;
    }
}

// The cases are tried from the special to the plain: a sector switch, a master, a member, and last
// a device on its own. A member hands the work to its master, so that it cannot get a state
// different from the rest of its group.
void update_device_disabled(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    Slider_Type *r = grouping_kind(o) ? device_record_in(drawing, object) : nullptr;
    if (!r)
        return;
    if (o->kind == 'W' && switch_kind(*r) == kSectorSwitch) {
        const entity_struct *e = device_entity(*r);
        bool fails = false;
        // The check runs only with off_flag set and sector runs on; without the hook or the entity
        // it counts as passed. The result is 1 when off_flag is set and either sector runs are off
        // or the check fails. With off_flag clear it is 0.
        if (off_flag(*r) && sector_runs_on()) {
            auto check = prerun_hooks().check_sector_entities;
            fails = check && e && !check(e->object_index, false);
        }
        disabled(*r) = off_flag(*r) && (!sector_runs_on() || fails) ? 1 : 0;
        return;
    }
    if (is_master(*r, o->kind)) {
        update_group_disabled(drawing, object);
        return;
    }
    if (object_ref_valid(master(*r))) {
        const Model_Index m = master(*r);
        update_group_disabled(static_cast<Drawing_Handle>(m.container), m.index);
        return;
    }
    // A device whose variable is missing keeps the flag it had.
    if (device_variable_valid(*r))
        disabled(*r) = sector_runs_on() && !variable_in_run(bound_variable(*r).index) ? 1 : 0;
}

bool recompute_entity_device_state(SInt16 entity, bool redraw, bool force)
{
    Simulation_Handle model = current_simulation_model();
    Entity_Handle e = model && entity >= 0 ? model_entity_handle(model, entity) : nullptr;
    if (!e)
        return false;
    const SInt16 key = sector_key(*e);
    Drawing_Handle layer = model_layer();
    // The key is an object index on the model layer and may point to nothing. Only a used slot
    // counts as being inside a sector.
    const bool sector_valid = key >= 0 && object_slot_used(layer, key);
    const Model_Index device = device_of_variable(entity);
    auto drawing = static_cast<Drawing_Handle>(device.container);
    const diagram_struct *d = object_in(drawing, device.index);
    if (!d)
        return false;
    bool changed = false;
    bool at_once = false;
    switch (d->kind) {
    case '@': {
        // A knob follows its variable's sector, not variable_in_run. Inside a sector it is
        // disabled when sector runs are on and that sector is not among them, with sector entities
        // exempt. Outside any sector it is disabled whenever sector runs are on, and at_once asks
        // for a redraw even when the flag stayed the same.
        UInt8 flag;
        if (sector_valid)
            flag = (*e)->kind != 'g' && !sector_in_run(current_sector_specs(), layer, key) && sector_runs_on();
        else {
            flag = sector_runs_on();
            at_once = true;
        }
        changed = set_flag(device_record_in(drawing, device.index), flag);
        break;
    }
    case 'J':
    case 'W': {
        Slider_Type *r = device_record_in(drawing, device.index);
        // The update may rewrite the whole group, so the old flag is saved first and the record
        // looked up again afterwards. The answer concerns this device alone, not the others in its
        // group.
        const UInt8 before = r ? disabled(*r) : 0;
        update_device_disabled(drawing, device.index);
        r = device_record_in(drawing, device.index);
        changed = r && disabled(*r) != before;
        break;
    }
    case 'L': {
        // The variable's row on the device's current page.
        Slider_Type row{};
        const UInt8 flag = sector_runs_on() && !variable_in_run(entity) ? 1 : 0;
        // The row is first read, to compare its old flag, and then written by the second call with
        // the new flag. If the row cannot be read, the call ends here without a redraw.
        if (!copy_lid_row_of_variable(&row, entity, drawing, device.index, 0, false))
            return false;
        changed = disabled(row) != flag;
        copy_lid_row_of_variable(&row, entity, drawing, device.index, flag, true);
        break;
    }
    case 'G':
        // This kind keeps its flag in a Gf_Type record, so set_flag and the Slider_Type accessors
        // do not apply.
        if (Handle h = gf_input_info_in(drawing, device.index)) {
            Gf_Type &g = *reinterpret_cast<Gf_Type *>(*h);
            const bool flag = sector_runs_on() && !variable_in_run(entity);
            changed = gf_disabled(g) != flag;
            set_gf_disabled(g, flag);
        }
        break;
    default:
        return false;
    }
    // Without `redraw` the flags are still up to date at this point; just the drawing is left to
    // the caller.
    if (!redraw || (!changed && !force && !at_once))
        return changed;
    SInt16 shown = device.index;
    // A member is shown through its master, so the redraw goes to the master's object, which may
    // lie in a different drawing from the member.
    if (Slider_Type *r = device_record_in(drawing, device.index);
        r && !is_master(*r, d->kind) && object_ref_valid(master(*r))) {
        const Model_Index m = master(*r);
        drawing = static_cast<Drawing_Handle>(m.container);
        shown = m.index;
    }
    redraw_drawing_object(drawing, shown);
    return changed;
}

void update_all_device_states(bool force)
{
    Simulation_Handle model = current_simulation_model();
    if (!model)
        return;
    // A group's first variable sets the flags of the whole group and redraws the master. Its other
    // variables then find before and after equal and draw nothing, so three members cost one
    // redraw unless `force` is set.
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i))
        if (device_of_variable(i).container)
            recompute_entity_device_state(i, true, force);
}

void set_sector_switch_state(Handle switch_record, bool now_disabled, bool now_off)
{
    note_device_change();
    if (!switch_record || GetHandleSize(switch_record) < Size(sizeof(Slider_Type)))
        return;
    Slider_Type &r = *reinterpret_cast<Slider_Type *>(*switch_record);
    // Both flags are stored as given and nothing is redrawn; a later update_device_disabled works
    // out the disabled flag afresh from off_flag.
    disabled(r) = now_disabled ? 1 : 0;
    off_flag(r) = now_off ? 1 : 0;
}

void dim_device_rect(const Rect &r, SInt16 object, const Slider_Type &record)
{
    Slider_Type copy = record;
    // An idle sector switch is dimmed whatever its own flag says, so a switch with its flag at 0
    // still looks grey while sector runs are off.
    const bool sector_idle = object_kind(object) == 'W' && switch_kind(copy) == kSectorSwitch && !sector_runs_on();
    if (!sector_idle && disabled(copy) != 1)
        return;
    PenState pen;
    // The pen belongs to the port and is shared with other drawing. It is saved and put back, or
    // the grey pattern and the clearing mode would carry over into whatever is drawn next.
    GetPenState(&pen);
    PenPat(&kPatGray);
    PenMode(notPatBic);
    Rect area = r;
    PaintRect(&area);
    SetPenState(&pen);
}
