// Links between variables and interface objects, and the walks over interface objects.
#include "story/play/act_links.h"

#include "diagram/drawing/value_display.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/geometry/object_grid.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/common/device_refresh.h"
#include "interface/devices/inputs/list_input_faces.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/sliders/slider_groups.h"
#include "story/play/list_input_walks.h"
#include "interface/devices/switches/switches.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cstring>

// Ties variables to the interface objects that drive them, and walks those objects to redraw or
// restore them. An Act's sorted map holds the pairs, while the entity itself carries a linked mark
// and a device_ref. Adding or removing an entry touches device_ref only when the Act is the
// current one, so relink_act_objects has to rebuild it from the map when another Act becomes
// current. The restore walk takes each drawing through restore_step in one of the two orders
// below: for bits 0xA a Panel runs 2 then 8, the Model's drawing 8 then 2.
const SInt16 kPanelRestoreOrder[7] = {1, 0x10, 2, 4, 8, 0x20, 0x40};
const SInt16 kModelRestoreOrder[7] = {8, 1, 0x10, 4, 0x20, 0x40, 2};

namespace {

// The map is sorted by entity index: entries compare by the difference of the indexes.
int compare_entry(const void *payload, const void *key)
{
    // The entry is copied out of the list's bytes, so its alignment there does not matter. Both
    // indexes widen to int before the subtraction, which therefore cannot overflow: entry 7
    // against key 5 gives 2.
    Entity_Controller_Map entry;
    std::memcpy(&entry, payload, sizeof entry);
    return int(entry.entity.index) - int(*static_cast<const SInt16 *>(key));
}

// Tests the handle and the pointer it holds, so an Act without a block gives a null map, which the
// lookups take as no links.
LIST *map_of(Act_Handle act) { return act && *act ? (*act)->controller_map : nullptr; }

// The position of the entity's entry; the end position when it has none.
SInt32 entry_position(LIST *map, SInt16 entity)
{
    // The search can stop at a neighbour, since its answer also serves as the insertion point in
    // add_entity_object_link. The index is therefore compared again: asked for 5 in a map holding
    // 3 and 7, a stop at 7 becomes the end position.
    SInt32 p = list_find_sorted(&entity, map, compare_entry);
    if (p == list_end(map))
        return p;
    Entity_Controller_Map entry;
    list_get(&entry, p, map);
    return entry.entity.index == entity ? p : list_end(map);
}

Simulation_Handle current_simulation() { return model_simulation(current_parts().model); }

Entity_Handle current_entity(SInt16 entity) { return model_entity_handle(current_simulation(), entity); }

Act_Handle first_act_of_play(Handle play)
{
    auto p = reinterpret_cast<Book_Handle>(play);
    List_Handle acts = p && *p ? (*p)->list : nullptr;
    return static_cast<Act_Handle>(list_cursor_nth(acts, 0));
}

Handle play_of_model(Model_Handle model)
{
    auto m = reinterpret_cast<Manuscript_Handle>(model_manuscript(model));
    return m ? (*m)->play : nullptr;
}

// Changes only the mark's bit and keeps the entity's other flags. A null handle is passed over, so
// callers may hand in a lookup's result unchecked.
void set_linked_mark(Entity_Handle e, bool on)
{
    if (e)
        (*e)->flags = SInt16(on ? ((*e)->flags | kFlagControllerLink) : ((*e)->flags & ~kFlagControllerLink));
}

// --- The Restore steps ---

// One step of the Restore walk on a drawing; answers whether it found something to restore.
// Value displays are the diagram's; the device kinds' steps come with their records.
bool restore_step(SInt16 bit, Drawing_Handle drawing, bool probe)
{
    // The caller passes one bit at a time; a combined value such as 3 matches no case and answers
    // false.
    switch (bit) {
    case 1: return restore_devices_of_drawing(drawing, 'J', probe);
    case 2: return restore_gf_inputs_of_drawing(drawing, probe);
    case 4: return restore_lids_of_drawing(drawing, probe);
    case 8: return refresh_value_displays(drawing, probe);
    case 0x10: return restore_devices_of_drawing(drawing, '@', probe);
    case 0x20: return restore_flash_indicators(drawing, probe);
    case 0x40: return restore_switches(drawing, probe);
    default: return false;
    }
}

// Each step is called before its answer is joined with `found`, so an earlier hit never keeps a
// later step from running. With bits 0x11 only steps 1 and 0x10 run; a null drawing runs none and
// answers false.
bool restore_drawing(Drawing_Handle drawing, const SInt16 (&order)[7], SInt16 bits, bool probe)
{
    bool found = false;
    for (SInt16 bit : order)
        if (drawing && (bits & bit))
            found = restore_step(bit, drawing, probe) || found;
    return found;
}

} // namespace

// --- Looking up ---

Model_Index linked_object_ref(Act_Handle act, SInt16 entity)
{
    LIST *map = map_of(act);
    if (!map || entity < 0)
        return ref_none();
    SInt32 p = entry_position(map, entity);
    if (p == list_end(map))
        return ref_none();
    Entity_Controller_Map entry;
    list_get(&entry, p, map);
    return entry.control;
}

// Presence is judged by the container alone, so an entry that names no drawing reads as no link.
bool entity_has_object_link(Act_Handle act, SInt16 entity) { return linked_object_ref(act, entity).container != nullptr; }

bool entity_linked_in_play(Model_Handle model, SInt16 entity)
{
    return entity_has_object_link(first_act_of_play(play_of_model(model)), entity);
}

// --- Adding and removing ---

bool add_entity_object_link(Act_Handle act, SInt16 entity, Drawing_Handle drawing, SInt16 object)
{
    if (!act || !(*act)->controller_map)
        return false;
    // The object is linked in its own drawing (the current one when none is named), not always
    // in the process layer: devices stand on Panels too.
    if (!drawing)
        drawing = current_drawing_model();
    Simulation_Handle sim = current_simulation();
    if (!entity_slot_used(sim, entity) || !object_slot_used(drawing, object))
        return false;
    LIST *map = (*act)->controller_map;
    // The position is either the entity's own entry or the place where a new one keeps the map
    // sorted. Refusing the first case is what holds the map to one entry per variable.
    SInt32 p = list_find_sorted(&entity, map, compare_entry);
    if (p != list_end(map)) {
        Entity_Controller_Map there;
        list_get(&there, p, map);
        if (there.entity.index == entity)
            return false; // the first link stays
    }
    // Space is reserved before the entry or the mark is written, so a failure here adds no link.
    // The call takes the addresses of both map and position and may change them, so the Act's
    // field is set to the map handed back before the insertion.
    if (!list_reserve_at(&map, &p))
        return false;
    (*act)->controller_map = map;
    const Entity_Controller_Map entry{make_ref(sim, entity), make_ref(drawing, object)};
    list_insert(&entry, p, map);
    set_linked_mark(model_entity_handle(sim, entity), true);
    // For an Act that is not current only the map and the mark change; the driving object waits
    // for relink_act_objects.
    if (Handle(act) == current_parts().act)
        set_entity_interface_link(sim, entity, drawing, object);
    return true;
}

void remove_entity_object_link(Act_Handle act, SInt16 entity)
{
    LIST *map = map_of(act);
    if (!map || entity < 0)
        return;
    SInt32 p = entry_position(map, entity);
    if (p == list_end(map))
        return;
    // The entry must go before the mark is judged. entity_linked_in_play reads the first Act's
    // map, and when that is this very Act, an entry still in it would keep the mark on.
    list_remove(p, map);
    Model_Handle model = current_parts().model;
    if (!entity_linked_in_play(model, entity))
        set_linked_mark(current_entity(entity), false);
    if (Handle(act) == current_parts().act)
        set_entity_interface_link(current_simulation(), entity, nullptr, kNoIndex);
}

void unlink_entity_and_object(Act_Handle act, SInt16 entity)
{
    // Copied before the removal, because the map entry that names the object is gone after it.
    const Model_Index object = linked_object_ref(act, entity);
    if (!object.container)
        return;
    remove_entity_object_link(act, entity);
    auto drawing = static_cast<Drawing_Handle>(object.container);
    Object_Handle o = drawing_object_handle(drawing, object.index);
    if (!o)
        return;
    // The redraw is asked for while the object still exists, since the default case deletes it.
    redraw_drawing_object(drawing, object.index);
    switch ((*o)->kind) {
    case 'L':
        remove_lid_row_for_entity(drawing, object.index, make_ref(current_simulation(), entity));
        break;
    case 'N':
        // The service receives an index without a drawing, so the button's drawing is made current
        // around the call. The pop belongs to a push that succeeded.
        if (presentation_services().relink_button_variable && push_drawing_model(drawing)) {
            presentation_services().relink_button_variable(object.index);
            pop_drawing_model();
        }
        break;
    default:
        delete_drawing_object(drawing, object.index); // a grouped device leaves its group there
        break;
    }
}

void drop_entity_controller_link(Model_Handle model, SInt16 entity)
{
    Simulation_Handle sim = model_simulation(model);
    Entity_Handle e = model_entity_handle(sim, entity);
    // An unmarked entity returns here, before any Act's map is searched.
    if (!e || !((*e)->flags & kFlagControllerLink))
        return;
    unlink_entity_and_object(first_act_of_play(play_of_model(model)), entity);
}

// --- Rebuilding and refreshing ---

void relink_act_objects(Act_Handle act)
{
    note_device_change();
    Simulation_Handle sim = current_simulation();
    if (!sim)
        return;
    // Every entity is cleared first, including those the map does not list, so none keeps an
    // object from the Act shown before. Entries whose entity slot is free or whose object is not
    // active then leave their entity with none.
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
        (*model_entity_handle(sim, i))->device_ref = ref_none();
    LIST *map = map_of(act);
    for (SInt32 p = list_first(map); map && p != list_end(map); p = list_next(p, map)) {
        Entity_Controller_Map entry;
        list_get(&entry, p, map);
        auto drawing = static_cast<Drawing_Handle>(entry.control.container);
        if (!entity_slot_used(sim, entry.entity.index))
            continue;
        // The handle is read again on each turn, because its block may move during the calls in
        // this loop and a pointer kept from an earlier turn could be stale.
        Simulation_Model *model = *sim;
        if (interface_object_active(drawing, entry.control.index, &model, entry.entity.index))
            set_entity_interface_link(sim, entry.entity.index, drawing, entry.control.index);
    }
}

void refresh_interface_objects(Act_Handle act)
{
    // The Act only decides whether to refresh at all; the drawing comes from the current Model.
    // When there is none, the walk's own test ends it.
    if (act)
        refresh_interface_objects_of_drawing(model_current_drawing_or_null(current_parts().model));
}

void refresh_interface_objects_of_drawing(Drawing_Handle drawing)
{
    auto window = static_cast<WindowPtr>(drawing_window(drawing));
    if (!drawing || !window)
        return;
    write_run_values_to_records(); // the objects shown read their variables' values
    // Knobs, list inputs and graphical inputs are drawn whole only when the run is at its start
    // or not going; meanwhile a graphical input shows its marker at the variable's value.
    const Run_Specs *specs = current_run_specs();
    // With a start time of 0, a running model at time 0 still draws whole, but at 0.25 it does
    // not. Without run specs only the stopped state counts.
    const bool whole = run_state().state == kRunStopped || (specs && run_clock().sim_time == specs->start_time);
    const bool markers = sense_setup_type(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup())) != 1;
    enter_drawing_window(window);
    Rect content{};
    if (diagram_window().content_rect && diagram_window().content_rect(&content)) {
        hook_clip_diagram_content();
        LIST *shown = objects_in_rect(content);
        // The walk starts from -1, the call advances the position itself, and a negative object
        // index ends the loop.
        SInt32 position = -1;
        for (SInt16 o = next_object_in_rect_list(shown, &position); o >= 0; o = next_object_in_rect_list(shown, &position)) {
            Object_Handle h = drawing_object_handle(drawing, o);
            // An index without a record gives kind 0, which falls to the default case and draws
            // nothing.
            switch (h ? (*h)->kind : 0) {
            case '@':
                if (whole)
                    draw_knob(o);
                break;
            case 'L':
                if (whole)
                    draw_lid(o);
                break;
            case 'G':
                if (whole)
                    draw_gf_input(o);
                else if (markers)
                    draw_gf_input_marker(o);
                break;
            case 'J':
                if (device_lists_links(o))
                    draw_group_member_totals(drawing, o);
                break;
            case 'R': update_value_display(o); break;
            case 'W': refresh_device_if_changed(o); break;
            case 'Z': update_flash_indicator(o); break;
            default: break;
            }
        }
        // The list made for this walk is freed here, and the clip set before it is taken off.
        // Leaving the window stands outside the block, so it matches the enter above even when no
        // content rectangle was found.
        if (shown)
            list_dispose(shown);
        hook_unclip_diagram_content();
    }
    leave_drawing_window();
}

bool refresh_act_panels(Act_Handle act, SInt16 bits, bool probe)
{
    if (!act)
        return false;
    bool found = false;
    List_Handle panels = (*act)->panels;
    for (SInt32 i = 0; i < list_cursor_count(panels); ++i) {
        auto page = static_cast<Scene_Handle>(list_cursor_nth(panels, i));
        if (page)
            found = restore_drawing((*page)->drawing, kPanelRestoreOrder, bits, probe) || found;
    }
    Model_Handle model = current_parts().model;
    found = restore_drawing(process_layer_drawing(model), kModelRestoreOrder, bits, probe) || found;
    // The model layer gets the value display step alone; the other kinds are restored only on
    // Panels and the process layer.
    if (bits & 8)
        found = restore_step(8, model_layer_drawing(model), probe) || found;
    return found;
}
