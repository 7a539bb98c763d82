// The service tables of the model records and their null-safe wrappers.
#include "store/model/services.h"

#include <utility>

#include "store/containers/list.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/reference.h"
#include "store/model/subscripts.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>

namespace {

// Callers install hooks by writing function pointers into these tables through the accessors that
// return them by reference. A wrapper tests its entry before calling it. With the entry unset it
// does nothing, gives a neutral answer, or falls back on a plain implementation made from the
// store's own records.
Drawing_Services g_drawing{};
Editing_Services g_editing{};
Definition_Services g_definition{};
Settings_Services g_settings{};
Pad_Services g_pads{};
Device_Services g_devices{};
Presentation_Services g_presentation{};
Story_Services g_story{};
Engine_Services g_engine{};
Store_Services g_store{};
Shell_Extras g_shell{};
String_Lookup g_lookup = nullptr;

// Frees just the one block and passes over null. Handles kept inside the block are not followed,
// so where this is the fallback of a dispose wrapper, a record that owns further blocks needs a
// hook to free them.
void dispose_if(Handle h)
{
    if (h)
        DisposeHandle(h);
}

} // namespace

// --- Diagram drawing model ---
Drawing_Services &drawing_services() { return g_drawing; }
// Assigning an empty table drops every hook of the group at once, and its wrappers are back on
// their fallbacks from the next call. Nothing is freed.
void reset_drawing_services() { g_drawing = {}; }

// Without a hook the answer is the defined field of the entity the object points to, the same
// field svc_set_entity_status_flag writes by default. A missing object or entity gives 0.
SInt16 svc_container_status_flags(SInt16 container)
{
    if (g_drawing.container_status_flags)
        return g_drawing.container_status_flags(container);
    Object_Handle o = object_handle(current_drawing_model(), container);
    Entity_Handle e = o ? entity_at((*o)->entity_index) : nullptr;
    return e ? (*e)->defined : SInt16(0);
}

// Either pointer may be null when the caller wants one count. Both counts are cleared before the
// hook is tried, so without a hook they read 0 and not whatever the caller's variables held. The
// pointers go on to the hook as they came, null included.
void svc_selected_s_containers(SInt32 *s_count, SInt32 *selected_count)
{
    if (s_count)
        *s_count = 0;
    if (selected_count)
        *selected_count = 0;
    if (g_drawing.selected_s_containers)
        g_drawing.selected_s_containers(s_count, selected_count);
}
// In the one-line wrappers of this group a missing hook means false for a test and kNoIndex for an
// index, so callers must check for kNoIndex before using the answer as a subscript.
bool svc_flow_fills_aggregate(SInt16 flow) { return g_drawing.flow_fills_aggregate && g_drawing.flow_fills_aggregate(flow); }
SInt16 svc_sourceless_r_flow_of_sink(SInt16 flow) { return g_drawing.sourceless_r_flow_of_sink ? g_drawing.sourceless_r_flow_of_sink(flow) : kNoIndex; }
SInt16 svc_container_outflow_fed_by(SInt16 entity) { return g_drawing.container_outflow_fed_by ? g_drawing.container_outflow_fed_by(entity) : kNoIndex; }
bool svc_contained_sources_check(SInt16 entity) { return g_drawing.contained_sources_check && g_drawing.contained_sources_check(entity); }
bool svc_feeds_container_chain(SInt16 stock) { return g_drawing.feeds_container_chain && g_drawing.feeds_container_chain(stock); }
SInt16 svc_r_flow_first_input(SInt16 flow) { return g_drawing.r_flow_first_input ? g_drawing.r_flow_first_input(flow) : kNoIndex; }
SInt16 svc_container_model_index(SInt16 object) { return g_drawing.container_model_index ? g_drawing.container_model_index(object) : kNoIndex; }
void svc_inval_object(SInt16 object)
{
    if (g_drawing.inval_object)
        g_drawing.inval_object(object);
}
void svc_inval_diagram_window()
{
    if (g_drawing.inval_diagram_window)
        g_drawing.inval_diagram_window();
}
// The fallback is a block of zero length and not null, so the caller gets a real handle that
// svc_dispose_object_grid can free in its own fallback. Null then means that memory failed.
Handle svc_new_object_grid() { return g_drawing.new_object_grid ? g_drawing.new_object_grid() : NewHandleClear(0); }
void svc_dispose_object_grid(Handle grid)
{
    if (g_drawing.dispose_object_grid)
        g_drawing.dispose_object_grid(grid);
    else
        dispose_if(grid);
}
void svc_set_diagram_font()
{
    if (g_drawing.set_diagram_font)
        g_drawing.set_diagram_font();
}
bool svc_containers_expanded() { return g_drawing.containers_expanded && g_drawing.containers_expanded(); }

SInt16 svc_object_segment_direction(SInt16 object, SInt16 segment)
{
    return g_drawing.object_segment_direction ? g_drawing.object_segment_direction(object, segment) : SInt16(4);
}
bool svc_has_alt_location(SInt16 object) { return g_drawing.has_alt_location && g_drawing.has_alt_location(object); }
void svc_container_remove_member(SInt16 member, SInt16 container)
{
    if (g_drawing.container_remove_member)
        g_drawing.container_remove_member(member, container);
}
void svc_drawing_read(Drawing_Handle drawing)
{
    if (g_drawing.drawing_read)
        g_drawing.drawing_read(drawing);
}

void svc_refit_all_bounds()
{
    if (g_drawing.refit_all_bounds)
        g_drawing.refit_all_bounds();
}

// --- Diagram editing ---
Editing_Services &editing_services() { return g_editing; }
void reset_editing_services() { g_editing = {}; }

SInt16 svc_current_tool() { return g_editing.current_tool ? g_editing.current_tool() : SInt16(9); }
void svc_select_tool(SInt16 tool)
{
    if (g_editing.select_tool)
        g_editing.select_tool(tool);
}
SInt16 svc_view_mode() { return g_editing.view_mode ? g_editing.view_mode() : 0; }
void svc_set_view_mode(SInt16 mode)
{
    if (g_editing.set_view_mode)
        g_editing.set_view_mode(mode);
}

// Makes a diagram object and answers its index in the current drawing, or kNoIndex when there is
// no drawing, memory fails or the drawing does not take the record. A hook replaces the whole
// procedure.
SInt16 svc_new_diagram_object(UInt8 kind, Point where, SInt16 entity_index, bool in_container)
{
    if (g_editing.new_diagram_object)
        return g_editing.new_diagram_object(kind, where, entity_index, in_container);
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing)
        return kNoIndex;
    // The record is filled in completely before add_drawing_object sees it, so the drawing does
    // not hold a half-made object. Partner and twin start at kNoIndex because 0 could be read as a
    // real object.
    Object_Handle object = new_object_record(kind);
    if (!object)
        return kNoIndex;
    (*object)->location = where;
    (*object)->entity_index = entity_index;
    (*object)->in_container = in_container ? 1 : 0;
    (*object)->story_shown = 1;
    (*object)->partner = kNoIndex;
    (*object)->twin = kNoIndex;
    (*object)->alt_location = Point{-1, -1};
    SInt16 index = add_drawing_object(drawing, object);
    // Success is proved by reading the slot back: it must be in use and hold this very handle.
    // Otherwise the record still belongs to this function and is freed here, or it would leak.
    if (!object_slot_used(drawing, index) || object_handle(drawing, index) != object) {
        DisposeHandle(Handle(object));
        return kNoIndex;
    }
    return index;
}

// Frees the object in a slot of the current drawing. The store's version is a separate function,
// so it can also be called directly, without going through the hook.
void svc_dispose_object_record(SInt16 object)
{
    if (g_editing.dispose_object_record)
        g_editing.dispose_object_record(object);
    else
        store_dispose_object_record(object);
}

// Frees an object record and what it owns without touching the table of any drawing. It suits a
// record that is in no slot. For one that is, the caller must empty the slot afterwards, as
// store_dispose_object_record does.
void store_dispose_loose_object(Object_Handle h)
{
    if (!h)
        return;
    diagram_struct *o = *h;
    dispose_if(o->attachments);
    dispose_if(o->pipe_points);
    // The field name_or_members holds a LIST for kinds 'A' and 'S' and a plain handle for the
    // others. The kind must still be intact here, because it decides which way of freeing fits.
    if (o->kind == 'A' || o->kind == 'S')
        list_dispose(static_cast<LIST *>(o->name_or_members));
    else
        dispose_if(static_cast<Handle>(o->name_or_members));
    dispose_if(o->text);
    // The null test is needed because svc_dispose_dependents passes its argument to an installed
    // hook without checking it.
    if (o->dependents)
        svc_dispose_dependents(o->dependents);
    // The record goes last, since the handles freed above are read out of it.
    DisposeHandle(Handle(h));
}

// An index without an object is ignored, so a second call for the same slot does nothing.
void store_dispose_object_record(SInt16 object)
{
    Drawing_Handle drawing = current_drawing_model();
    Object_Handle h = object_handle(drawing, object);
    if (!h)
        return;
    store_dispose_loose_object(h);
    // The slot is emptied in place and the table is not closed up, so other objects keep their
    // indices: after object 3 of 0 to 5 goes, 4 and 5 are still found under 4 and 5. Only
    // object_count falls by one, so it must not be taken for the highest index plus one.
    Handle table = (*drawing)->objects;
    reinterpret_cast<Object_Handle *>(*table)[object] = nullptr;
    (*(*drawing)->specs)->object_count -= 1;
}

void svc_dispose_diagram_object(SInt16 object)
{
    if (g_editing.dispose_diagram_object)
        g_editing.dispose_diagram_object(object);
    else
        svc_dispose_object_record(object);
}

// Adds index to the attachment list of an object. The answer is true when the index is in the list
// afterwards, whether it was added now or was there before, and false when the object is missing
// or memory fails.
bool svc_attach_list_add(SInt16 index, SInt16 object)
{
    if (g_editing.attach_list_add)
        return g_editing.attach_list_add(index, object);
    Object_Handle h = object_handle(current_drawing_model(), object);
    if (!h)
        return false;
    SInt16 count = (*h)->attach_count;
    Handle list = (*h)->attachments;
    // Keeps each index in the list once. A repeated add ends here with the list and count
    // unchanged.
    for (SInt16 i = 0; list && i < count; ++i)
        if (reinterpret_cast<SInt16 *>(*list)[i] == index)
            return true;
    // The first attachment makes the block, and later ones lengthen it by one element. With two
    // entries present the block grows from 4 to 6 bytes and the new index goes into element 2.
    if (!list) {
        list = NewHandle(sizeof(SInt16));
        if (!list)
            return false;
    } else {
        // SetHandleSize returns nothing, so MemError has to be read straight after it, before
        // another memory call replaces the result. On failure the old list and its count still
        // agree.
        SetHandleSize(list, Size(count + 1) * Size(sizeof(SInt16)));
        if (MemError() != noErr)
            return false;
    }
    // The element is written before the count is raised, and the record is reached through its
    // handle again because the allocation above may have moved it. A pointer taken before that
    // step could be stale.
    reinterpret_cast<SInt16 *>(*list)[count] = index;
    (*h)->attachments = list;
    (*h)->attach_count = SInt16(count + 1);
    return true;
}

void svc_assign_object_to_sector(SInt16 object)
{
    if (g_editing.assign_object_to_sector)
        g_editing.assign_object_to_sector(object);
}
void svc_toggle_all_containers()
{
    if (g_editing.toggle_all_containers)
        g_editing.toggle_all_containers();
}
void svc_reroute_attached_pipes(SInt16 object, SInt16 a, SInt16 b)
{
    if (g_editing.reroute_attached_pipes)
        g_editing.reroute_attached_pipes(object, a, b);
}
// The fallback maps several tool numbers onto one base number and leaves the rest as they are: 33
// and 35 both answer 1, 6 answers 7, and 12 answers 12.
SInt16 svc_base_tool_number(SInt16 tool)
{
    if (g_editing.base_tool_number)
        return g_editing.base_tool_number(tool);
    if (tool == 6)
        return 7;
    if (tool >= 32 && tool <= 35)
        return 1;
    if (tool == 36)
        return 3;
    if (tool == 37)
        return 5;
    return tool;
}
// Without a hook no point hits an object, so the answer is kNoIndex wherever the point lies.
SInt16 svc_hit_test_object(Point where, SInt16 object, bool names)
{
    return g_editing.hit_test_object ? g_editing.hit_test_object(where, object, names) : kNoIndex;
}
bool svc_hit_test_pipe(Point where, SInt16 object)
{
    return g_editing.hit_test_pipe && g_editing.hit_test_pipe(where, object);
}

// --- Variable definition dialogs ---
Definition_Services &definition_services() { return g_definition; }
void reset_definition_services() { g_definition = {}; }
void svc_set_entity_status_flag(SInt16 entity, SInt16 status)
{
    // A hook takes over completely: the field is not written here as well, so the hook must store
    // the status itself if it is to be kept.
    if (g_definition.set_entity_status_flag) {
        g_definition.set_entity_status_flag(entity, status);
        return;
    }
    if (Entity_Handle e = entity_at(entity))
        (*e)->defined = status;
}
bool svc_r_flow_target_ok(SInt16 stock) { return g_definition.r_flow_target_ok && g_definition.r_flow_target_ok(stock); }

// --- Model settings dialogs and equation view ---
Settings_Services &settings_services() { return g_settings; }
void reset_settings_services() { g_settings = {}; }
namespace {
// The lowest entity index whose name was marked stale since the mark was last taken; -1 means
// none.
SInt16 g_lowest_renamed = -1;
} // namespace
// Answers the mark and clears it in one step. The caller must act on the answer, because the next
// call gives -1 until another name is marked.
SInt16 take_lowest_renamed_entity() { return std::exchange(g_lowest_renamed, SInt16(-1)); }
// Index 0 is the lowest possible mark, so it covers all entities and later marks cannot narrow it.
void note_entity_names_replaced() { g_lowest_renamed = 0; }
// Keeps the minimum of the marks: 7, then 3, then 5 leaves 3. A negative entity counts as 0, which
// marks the names from the first entity on.
void svc_mark_entity_names_stale(SInt16 entity)
{
    const SInt16 from = entity < 0 ? SInt16(0) : entity;
    if (g_lowest_renamed < 0 || from < g_lowest_renamed)
        g_lowest_renamed = from;
    // The hook runs at every call, even when the mark did not move, and after the mark is stored,
    // so a hook that takes the mark finds this change in it.
    if (g_settings.mark_entity_names_stale)
        g_settings.mark_entity_names_stale();
}
void svc_entity_index_add(SInt16 entity)
{
    if (g_settings.entity_index_add)
        g_settings.entity_index_add(entity);
}
void svc_entity_index_remove(SInt16 entity)
{
    if (g_settings.entity_index_remove)
        g_settings.entity_index_remove(entity);
}
void svc_dispose_entity_index(Handle index)
{
    if (g_settings.dispose_entity_index)
        g_settings.dispose_entity_index(index);
    else
        dispose_if(index);
}
void svc_set_current_entity_index(Handle index)
{
    if (g_settings.set_current_entity_index)
        g_settings.set_current_entity_index(index);
}
void svc_dispose_equation_view(Handle view)
{
    if (g_settings.dispose_equation_view)
        g_settings.dispose_equation_view(view);
    else
        dispose_if(view);
}
// There is no fallback index, so null is a normal answer here and not only a sign of failed
// memory. The same holds for svc_new_equation_view, and both dispose wrappers pass over null in
// their fallbacks.
Handle svc_new_entity_index() { return g_settings.new_entity_index ? g_settings.new_entity_index() : nullptr; }
void svc_rebuild_entity_index(Handle model)
{
    if (g_settings.rebuild_entity_index)
        g_settings.rebuild_entity_index(model);
}
Handle svc_new_equation_view() { return g_settings.new_equation_view ? g_settings.new_equation_view() : nullptr; }
void svc_entity_index_delete(SInt16 entity)
{
    if (g_settings.entity_index_delete)
        g_settings.entity_index_delete(entity);
}

// --- Graphs, tables and pads ---
Pad_Services &pad_services() { return g_pads; }
void reset_pad_services() { g_pads = {}; }
void svc_dispose_pad_list(Handle pads)
{
    if (g_pads.dispose_pad_list)
        g_pads.dispose_pad_list(pads);
    else
        dispose_if(pads);
}
Model_Index svc_pad_linked_entity_ref(Handle pad) { return g_pads.pad_linked_entity_ref ? g_pads.pad_linked_entity_ref(pad) : ref_none(); }

// --- Input devices ---
Device_Services &device_services() { return g_devices; }
void reset_device_services() { g_devices = {}; }

namespace {
// One of the two parts of device_change_count. Callers can compare that sum with one they kept
// earlier; a difference means that something moved, while the size of the number says nothing.
UInt32 g_device_notes = 0;
}

void note_device_change() { ++g_device_notes; }
// Both counts only grow, so their sum moves whenever either does.
UInt32 device_change_count() { return g_device_notes + input_serial(); }
void svc_unlink_device(Drawing_Handle drawing, SInt16 object)
{
    if (g_devices.unlink_device)
        g_devices.unlink_device(drawing, object);
}
// Row 0 can be a real row, so no row is answered as -1.
SInt32 svc_lid_row_of_entity(Drawing_Handle drawing, SInt16 object, Simulation_Handle model, SInt16 entity)
{
    return g_devices.lid_row_of_entity ? g_devices.lid_row_of_entity(drawing, object, model, entity) : -1;
}
Model_Index svc_lid_linked_entity_ref(Drawing_Handle drawing, SInt16 object)
{
    return g_devices.lid_linked_entity_ref ? g_devices.lid_linked_entity_ref(drawing, object) : ref_none();
}
bool svc_slider_active_in(Drawing_Handle drawing, SInt16 object) { return g_devices.slider_active_in && g_devices.slider_active_in(drawing, object); }
bool svc_switch_active_in(Drawing_Handle drawing, SInt16 object) { return g_devices.switch_active_in && g_devices.switch_active_in(drawing, object); }
bool svc_lid_drives_entity(Drawing_Handle drawing, SInt16 object, Simulation_Handle model, SInt16 entity)
{
    return g_devices.lid_drives_entity && g_devices.lid_drives_entity(drawing, object, model, entity);
}
// The 0.0 given without a hook looks just like a real reading of 0.0, here and in the two value
// wrappers that follow.
double svc_slider_value_in(Drawing_Handle drawing, SInt16 object) { return g_devices.slider_value_in ? g_devices.slider_value_in(drawing, object) : 0.0; }
double svc_switch_value_in(Drawing_Handle drawing, SInt16 object) { return g_devices.switch_value_in ? g_devices.switch_value_in(drawing, object) : 0.0; }
double svc_lid_value_at(Drawing_Handle drawing, SInt16 object, SInt32 row) { return g_devices.lid_value_at ? g_devices.lid_value_at(drawing, object, row) : 0.0; }
Model_Index svc_slider_entity_ref(Handle slider_record) { return g_devices.slider_entity_ref ? g_devices.slider_entity_ref(slider_record) : ref_none(); }

// --- Buttons, posters and presentation ---
Presentation_Services &presentation_services() { return g_presentation; }
void reset_presentation_services() { g_presentation = {}; }
// Takes over the place handle. With no hook to keep it the handle is freed here, so the caller
// must neither use nor free it after the call.
void svc_push_nav_history(Handle place)
{
    if (g_presentation.push_nav_history)
        g_presentation.push_nav_history(place);
    else
        dispose_if(place);
}
Model_Index svc_gf_input_entity_ref(Handle gf_record) { return g_presentation.gf_input_entity_ref ? g_presentation.gf_input_entity_ref(gf_record) : ref_none(); }

// --- Storytelling, loops, movies and sounds ---
Story_Services &story_services() { return g_story; }
void reset_story_services() { g_story = {}; }
// Answers null for a null book or play without calling the hook, so the hook need not allow for
// one.
Handle document_prefs(Handle book_or_play) { return book_or_play && g_story.document_prefs ? g_story.document_prefs(book_or_play) : nullptr; }
void svc_story_restore_drawing(Drawing_Handle drawing)
{
    if (g_story.story_restore_drawing)
        g_story.story_restore_drawing(drawing);
}
void svc_attach_view_drawing(Handle play, SInt16 view_type)
{
    if (g_story.attach_view_drawing)
        g_story.attach_view_drawing(play, view_type);
}
void *svc_document_window(Handle book, SInt16 view_type) { return g_story.document_window ? g_story.document_window(book, view_type) : nullptr; }
Handle svc_manuscript_play(Handle manuscript) { return g_story.manuscript_play ? g_story.manuscript_play(manuscript) : nullptr; }
Handle svc_play_record_owner(void *scene_or_panel) { return g_story.play_record_owner ? g_story.play_record_owner(scene_or_panel) : nullptr; }
Handle svc_play_where_of_object(Drawing_Handle drawing, SInt16 object, bool register_place)
{
    return g_story.play_where_of_object ? g_story.play_where_of_object(drawing, object, register_place) : nullptr;
}
Handle svc_play_where_capture(bool register_place) { return g_story.play_where_capture ? g_story.play_where_capture(register_place) : nullptr; }
void svc_play_where_goto(Handle place)
{
    if (g_story.play_where_goto)
        g_story.play_where_goto(place);
}
Handle svc_play_where_apply(Handle place) { return g_story.play_where_apply ? g_story.play_where_apply(place) : nullptr; }
// Answers a separate handle that the caller owns and gives back through svc_play_where_dispose, or
// null when place is null or the copy fails.
Handle svc_play_where_copy(Handle place)
{
    if (!place)
        return nullptr;
    if (g_story.play_where_copy)
        return g_story.play_where_copy(place);
    // HandToHand overwrites the variable it is given with the new handle, so it works on a local
    // one and place stays as it was. The copy is byte for byte: a handle stored inside the block
    // would be shared by both.
    Handle copy = place;
    return HandToHand(&copy) == noErr ? copy : nullptr;
}
void svc_play_where_dispose(Handle place)
{
    if (g_story.play_where_dispose)
        g_story.play_where_dispose(place);
    else
        dispose_if(place);
}

// --- The engine ---
Engine_Services &engine_services() { return g_engine; }
void reset_engine_services() { g_engine = {}; }
// Without an engine no equation counts as constant, so callers that ask this first do not go on to
// the 0.0 that svc_constant_equation_value answers in that case.
bool svc_is_constant_equation(Handle tokens, SInt16 token_count)
{
    return g_engine.is_constant_equation && g_engine.is_constant_equation(tokens, token_count);
}
double svc_constant_equation_value(Handle tokens, SInt16 token_count)
{
    return g_engine.constant_equation_value ? g_engine.constant_equation_value(tokens, token_count) : 0.0;
}
void svc_prune_run_histories(Simulation_Handle model)
{
    if (g_engine.prune_run_histories)
        g_engine.prune_run_histories(model);
}
SInt16 svc_recompile_entity(SInt16 entity) { return g_engine.recompile_entity ? g_engine.recompile_entity(entity) : 0; }
SInt16 svc_run_phase() { return g_engine.run_phase ? g_engine.run_phase() : -1; }
SInt16 svc_run_substep() { return g_engine.run_substep ? g_engine.run_substep() : 0; }
bool svc_sensitivity_run_on() { return g_engine.sensitivity_run_on && g_engine.sensitivity_run_on(); }

// --- Store modules written later ---
Store_Services &store_services() { return g_store; }
void reset_store_services() { g_store = {}; }
bool svc_array_all_constant(SInt16 entity) { return g_store.array_all_constant && g_store.array_all_constant(entity); }

// Builds svc_ plus the given name, which must also be an entry of Store_Services: dispose_units
// makes svc_dispose_units, which calls g_store.dispose_units. The hook is called even with a null
// handle; only the fallback tests for null.
#define DISPOSE_WRAPPER(name)                                                                      \
    void svc_##name(Handle h)                                                                      \
    {                                                                                              \
        if (g_store.name)                                                                          \
            g_store.name(h);                                                                       \
        else                                                                                       \
            dispose_if(h);                                                                         \
    }
// The fallback of each wrapper made here frees the outer block alone. For a Sense_Setup that
// leaves out the selections, their values, the allow rows and the page pictures, which are freed
// only when the installed hook follows those handles.
DISPOSE_WRAPPER(dispose_array_info)
DISPOSE_WRAPPER(dispose_subscript_tuple)
DISPOSE_WRAPPER(dispose_units)
DISPOSE_WRAPPER(dispose_run_work)
DISPOSE_WRAPPER(dispose_queue)
DISPOSE_WRAPPER(dispose_poster)
DISPOSE_WRAPPER(dispose_dependents)
DISPOSE_WRAPPER(dispose_sense_setup)
#undef DISPOSE_WRAPPER

// Every Model owns a list of sets from its making, so the default frees the list whole.
void svc_dispose_subscript_set_list(Handle list)
{
    if (g_store.dispose_subscript_set_list)
        g_store.dispose_subscript_set_list(list);
    else
        dispose_sset_list(reinterpret_cast<Sset_List_Handle>(list));
}

// Deleting passes through up to four stages: this hook, the editing hook for the diagram object,
// the editing hook for its record, and last store_dispose_object_record. The first hook found ends
// the chain, so it must do the work of the later stages or call them itself.
void svc_delete_diagram_object(SInt16 object)
{
    if (g_store.delete_diagram_object)
        g_store.delete_diagram_object(object);
    else
        svc_dispose_diagram_object(object);
}
void svc_notify_dependents_gone(Handle registry)
{
    // A null registry is not passed on. The wrapper frees nothing, so disposing of the registry
    // remains a separate step.
    if (g_store.notify_dependents_gone && registry)
        g_store.notify_dependents_gone(registry);
}

// --- Shell entries ---
Shell_Extras &shell_extras() { return g_shell; }
void reset_shell_extras() { g_shell = {}; }
void svc_enable_menu_item(SInt16 menu, SInt16 item, bool enabled)
{
    if (g_shell.enable_menu_item)
        g_shell.enable_menu_item(menu, item, enabled);
}
void svc_retitle_run_menu(SInt16 item_of_list_901)
{
    if (g_shell.retitle_run_menu)
        g_shell.retitle_run_menu(item_of_list_901);
}
void svc_reset_release_word()
{
    if (g_shell.reset_release_word)
        g_shell.reset_release_word();
}
void svc_mark_changed()
{
    if (g_shell.mark_document_changed)
        g_shell.mark_document_changed();
}

// Gives the pipe points of an object. By default the handle is the record's own and not a copy, so
// the caller must not dispose of it, and it is valid only as long as the object keeps it.
void svc_flow_pipe_points(SInt16 object, SInt16 *count, Handle *points)
{
    *count = 0;
    *points = nullptr;
    if (g_shell.flow_pipe_points) {
        g_shell.flow_pipe_points(object, count, points);
        return;
    }
    if (Object_Handle o = object_handle(current_drawing_model(), object)) {
        *count = (*o)->pipe_point_count;
        *points = (*o)->pipe_points;
        // The stored count is used only when the block is large enough for it. Five points of 4
        // bytes need 20, so a block of 16 bytes gives a count of 0. The handle may then still be
        // set, so callers must go by the count and not by the handle.
        if (!*points || GetHandleSize(*points) < Size(*count) * Size(sizeof(Point)))
            *count = 0;
    }
}
void svc_flow_alt_pipe_points(SInt16 object, SInt16 *count, Handle *points)
{
    *count = 0;
    *points = nullptr;
    // The alternative points have no fallback in the object record: without a hook the count stays
    // 0 and the handle null.
    if (g_shell.flow_alt_pipe_points)
        g_shell.flow_alt_pipe_points(object, count, points);
}

// Writes the entity's name as a zero-terminated string of at most size - 1 characters, with line
// breaks replaced. A missing entity or name gives an empty string.
void plain_entity_display_name(SInt16 entity, char *out, Size size)
{
    // With no room even for the terminator, out must not be touched at all.
    if (size <= 0)
        return;
    out[0] = 0;
    Entity_Handle h = entity_at(entity);
    if (!h || !(*h)->name)
        return;
    // A positive name_length is used but capped at the block's size, so 12 in a 9-byte block gives
    // 9. Otherwise the name runs to its first zero byte or to the end of the block: "Rate" and a
    // zero in 8 bytes gives 4.
    const Size have = GetHandleSize((*h)->name);
    Size length = (*h)->name_length > 0 ? std::min<Size>((*h)->name_length, have)
                                        : Size(strnlen(*(*h)->name, std::size_t(have)));
    // Leaves one byte for the terminator: with size 8, a name of 10 characters is cut to 7.
    length = std::min<Size>(length, size - 1);
    std::memcpy(out, *(*h)->name, std::size_t(length));
    out[length] = 0;
    // Names of kinds 'S' and 'D' take a space for a line break and the others an underscore, so a
    // name of two lines, birth and rate, becomes "birth rate" or "birth_rate". The result keeps
    // its length, because one character replaces one.
    const bool spaces = (*h)->kind == 'S' || (*h)->kind == 'D';
    for (char *p = out; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = spaces ? ' ' : '_';
}

void svc_entity_display_name(SInt16 entity, char *out, Size size)
{
    if (size <= 0)
        return;
    // Emptied before the hook is called, so a hook that writes nothing still leaves a valid empty
    // string.
    out[0] = 0;
    if (g_shell.entity_display_name) {
        g_shell.entity_display_name(entity, out, size);
        return;
    }
    plain_entity_display_name(entity, out, size);
}

// --- Resource texts ---
void set_string_lookup(String_Lookup lookup) { g_lookup = lookup; }

// The result is a Pascal string with its length in byte 0, so clearing that byte makes it empty if
// the lookup writes nothing. The buffer should have the room of a Str255, as GetIndString can fill
// it.
void store_string(StringPtr out, SInt16 list, SInt16 item)
{
    out[0] = 0;
    if (g_lookup)
        g_lookup(out, list, item);
    else
        GetIndString(out, list, item);
}

// Fetches a text and works detail into it. "Cannot open %s." with "Model" gives "Cannot open
// Model.", while "Cannot open" gives "Cannot open Model".
std::string message_text(SInt16 list, SInt16 item, const std::string &detail)
{
    Str255 s = {};
    store_string(s, list, item);
    std::string text(reinterpret_cast<const char *>(s + 1), s[0]);
    size_t at = text.find("%s");
    // Only the first %s is replaced, and an empty detail simply removes it. Without a %s the
    // detail is added after a space, or stands alone when the text is empty, so that a missing
    // resource still shows the detail.
    if (at != std::string::npos)
        text.replace(at, 2, detail);
    else if (!detail.empty())
        text += text.empty() ? detail : " " + detail;
    return text;
}

// Fills printf-style placeholders with ready-made strings in order. Widths, precisions and
// conversion letters are skipped and not applied, so values must arrive already formatted: "%d of
// %5.2f, 100%%" with "3" and "12" gives "3 of 12, 100%".
std::string fill_placeholders(const std::string &format, std::initializer_list<std::string> values)
{
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has nothing after it to read and is copied as it stands.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 1;
            continue;
        }
        // Steps over flags, width and precision, then over any letters l, so that end stops at the
        // conversion letter. A space counts as a flag, so a literal percent sign before a word
        // should be doubled: "50% of" would read "% o" as a placeholder.
        size_t end = i + 1;
        while (end < format.size() && std::strchr("-+ #0123456789.", format[end]))
            ++end;
        while (end < format.size() && format[end] == 'l')
            ++end;
        // Without a known conversion letter only the percent sign is copied and the scan goes on
        // right after it, so "5% tax" comes out unchanged.
        if (end >= format.size() || !std::strchr("diouxXeEfFgGs", format[end])) {
            out += format[i];
            continue;
        }
        // When the values run out, the remaining placeholders vanish from the text; surplus values
        // are ignored.
        if (next != values.end())
            out += *next++;
        // Stops on the conversion letter, which the loop's own increment then steps past.
        i = end;
    }
    return out;
}

// Puts every wrapper and the string lookup back on the fallbacks. The stale-name mark and the
// device change count are not part of the tables and keep their values, so the count does not jump
// back for callers that compare it.
void reset_all_model_services()
{
    reset_drawing_services();
    reset_editing_services();
    reset_definition_services();
    reset_settings_services();
    reset_pad_services();
    reset_device_services();
    reset_presentation_services();
    reset_story_services();
    reset_engine_services();
    reset_store_services();
    reset_shell_extras();
    g_lookup = nullptr;
}
