// The Model record: its parts, users, layers, and the entity <-> object mapping.
#include "store/model/model.h"

#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"

namespace {

// Builds a Model out of its parts, counts its users, tears it down with the last of them, switches
// its shown layer and maps entities to model-layer objects and back. The lookups go through the
// record's own simulation and model layer, so they need no model to be current. Disposing the pads
// and restoring a place do need one, and save the current model around the work. A failed index
// lookup gives the end index of the table searched, not -1, which is kept for a null Model.
Model *record(Model_Handle m) { return m ? *m : nullptr; }

// The Model's Simulation_Model entity, read without making the model current.
Entity_Handle model_entity(Model_Handle m, SInt16 index) { return model_entity_handle(record(m) ? (*m)->simulation : nullptr, index); }

void swap_points(Point &a, Point &b)
{
    Point t = a;
    a = b;
    b = t;
}

} // namespace

// --- Creating and releasing ---

Model_Handle new_model()
{
    // The record starts zeroed, so the pads and the manuscript, which are not set below, read as
    // null.
    auto m = reinterpret_cast<Model_Handle>(NewHandleClear(sizeof(Model)));
    if (!m)
        return nullptr;
    // Each part is made only when the one before it succeeded, so a failure anywhere leaves `sets`
    // null and the single test below catches it.
    Simulation_Handle simulation = new_simulation_model();
    Drawing_Handle process = simulation ? new_drawing_model(kProcessLayer, m) : nullptr;
    Drawing_Handle layer = process ? new_drawing_model(kModelLayer, m) : nullptr;
    // The Model owns its sets from the start: arrayed variables name sets of this list only.
    Sset_List_Handle sets = layer ? new_sset_list() : nullptr;
    // Parts that were never reached are passed on as null. If the model layer fails, for example,
    // `layer` is null while `process` and `simulation` are real.
    if (!sets) {
        dispose_drawing_model(layer);
        dispose_drawing_model(process);
        dispose_simulation_model(simulation);
        DisposeHandle(Handle(m));
        return nullptr;
    }
    (*simulation)->model = m;
    (*m)->simulation = simulation;
    (*m)->process_layer = process;
    (*m)->model_layer = layer;
    (*m)->subscript_sets = reinterpret_cast<Handle>(sets);
    (*m)->current_layer = kLayerModel;
    (*m)->user_count = 1;
    (*m)->equation_view = svc_new_equation_view();
    return m;
}

void retain_model(Model_Handle m)
{
    // The count stops at 32767, the largest SInt16. One more would make it negative, and the next
    // release would then destroy a Model still in use.
    if (m && (*m)->user_count < 32767)
        (*m)->user_count += 1;
}

void release_model(Model_Handle m)
{
    if (!m)
        return;
    // With two users the count drops to 1 and the Model stays; with one, control falls through to
    // the teardown.
    if ((*m)->user_count > 1) {
        (*m)->user_count -= 1;
        return;
    }
    // The last holder lets go; a count already at 0 (a record that was never counted) is
    // destroyed too rather than left behind at -1 with nobody to free it.
    (*m)->user_count = 0;
    // The pads go first because their disposal wants the simulation current, so it must still
    // exist here.
    if ((*m)->pads) {
        // The pads are disposed with their model current; without room to save the current model
        // they are disposed as they stand.
        bool pushed = push_simulation_model((*m)->simulation);
        svc_dispose_pad_list((*m)->pads);
        (*m)->pads = nullptr;
        // Pops only what was pushed; an unmatched pop would take an entry saved by someone else.
        if (pushed)
            pop_simulation_model();
    }
    dispose_simulation_model((*m)->simulation);
    (*m)->simulation = nullptr;
    dispose_drawing_model((*m)->process_layer);
    (*m)->process_layer = nullptr;
    dispose_drawing_model((*m)->model_layer);
    (*m)->model_layer = nullptr;
    if ((*m)->equation_view)
        svc_dispose_equation_view((*m)->equation_view);
    (*m)->equation_view = nullptr;
    if ((*m)->subscript_sets)
        svc_dispose_subscript_set_list((*m)->subscript_sets);
    (*m)->subscript_sets = nullptr;
    // Must come before the handle is freed, or the current parts would keep pointing at a dead
    // Model.
    if (current_parts().model == m)
        current_parts().model = nullptr;
    DisposeHandle(Handle(m));
}

// --- Accessors ---

Simulation_Handle model_simulation(Model_Handle m) { return m ? (*m)->simulation : nullptr; }
Drawing_Handle model_layer_drawing(Model_Handle m) { return m ? (*m)->model_layer : nullptr; }
Drawing_Handle process_layer_drawing(Model_Handle m) { return m ? (*m)->process_layer : nullptr; }
Handle model_pad_list(Model_Handle m) { return m ? (*m)->pads : nullptr; }
Handle model_manuscript(Model_Handle m) { return m ? (*m)->manuscript : nullptr; }
Handle model_sset_list(Model_Handle m) { return m ? (*m)->subscript_sets : nullptr; }
Handle model_equation_view(Model_Handle m) { return m ? (*m)->equation_view : nullptr; }
SInt16 model_current_layer(Model_Handle m) { return m ? (*m)->current_layer : SInt16(-1); }

Drawing_Handle model_current_drawing(Model_Handle m)
{
    if (!m)
        return nullptr;
    return (*m)->current_layer == kLayerProcess ? (*m)->process_layer : (*m)->model_layer;
}

Drawing_Handle model_current_drawing_or_null(Model_Handle m)
{
    if (!m || (*m)->current_layer == kLayerEquation)
        return nullptr;
    return model_current_drawing(m);
}

void set_model_current_layer(Model_Handle m, SInt16 layer)
{
    // The equal-layer exit matters for more than speed: going from layer 4 to layer 4 would take
    // the leaving branch below and bring back the diagram's view while the equation view is still
    // shown.
    if (!m || (*m)->current_layer == layer)
        return;
    SInt16 leaving = (*m)->current_layer;
    if (leaving == kLayerModel)
        svc_story_restore_drawing((*m)->model_layer);
    // The view settings come from the model layer even when the switch is to or from the process
    // layer, because the equation view borrows that drawing.
    Draw_Specs_Handle specs = drawing_specs((*m)->model_layer);
    if (specs && leaving == kLayerEquation) {
        Draw_Specs *s = *specs;
        // Swapping keeps both positions: the diagram's scroll comes back and the equation view's
        // waits in the saved slot for the next visit. Zoom and check state are only copied back,
        // as the equation view sets its own on entry.
        swap_points(s->scroll_origin, s->saved_scroll_origin);
        s->zoom = s->saved_zoom;
        s->check_state = s->saved_check_state;
        svc_set_diagram_font();
    } else if (specs && layer == kLayerEquation) {
        Draw_Specs *s = *specs;
        swap_points(s->scroll_origin, s->saved_scroll_origin);
        // A diagram zoom of 200 is saved here, 128 is shown in the equation view, and 200 returns
        // on leaving.
        s->saved_zoom = s->zoom;
        s->zoom = kEquationZoom;
        svc_set_diagram_font();
        // The pointer is fetched from the handle again because a relocatable block may move during
        // a call that allocates memory.
        s = *specs;
        s->saved_check_state = s->check_state;
        s->check_state = 0;
    }
    (*m)->current_layer = layer;
    // The equation layer has no drawing of its own, so it uses the model layer's.
    set_drawing_model(layer == kLayerProcess ? (*m)->process_layer : (*m)->model_layer);
    svc_attach_view_drawing(svc_manuscript_play((*m)->manuscript), layer);
}

// --- Entities and their model-layer objects ---

SInt16 entity_to_object_index(Model_Handle m, SInt16 entity_index)
{
    if (!m)
        return kNoIndex;
    Drawing_Handle layer = (*m)->model_layer;
    Entity_Handle e = model_entity(m, entity_index);
    // For an array element, `object_index` holds the index of its arrayed entity, not an object,
    // so one more step is needed before the object can be read.
    if (e && (*e)->array_kind == kArrayElement)
        e = model_entity(m, (*e)->object_index);
    if (e) {
        SInt16 object = (*e)->object_index;
        // The stored index counts only while its slot is in use; otherwise the end index is the
        // answer.
        if (object_slot_used(layer, object))
            return object;
    }
    return object_index_end(layer);
}

SInt16 object_to_entity_index(Model_Handle m, SInt16 object_index)
{
    if (!m)
        return kNoIndex; // never 0, which would name a real entity
    Simulation_Handle simulation = (*m)->simulation;
    SInt16 entity = object_entity_index((*m)->model_layer, object_index);
    if (entity_slot_used(simulation, entity))
        return entity;
    return entity_index_end(simulation);
}

Model_Index object_to_entity_ref(Model_Index object_ref)
{
    auto d = static_cast<Drawing_Handle>(object_ref.container);
    // The owner is untyped, so the drawing kind is checked before it is cast to a Model. An object
    // that passes but has no live entity yields a reference built on the simulation's end index,
    // not `ref_none()`.
    if (!object_slot_used(d, object_ref.index) || (*d)->drawing_kind != kModelLayer || !(*d)->owner)
        return ref_none();
    auto m = static_cast<Model_Handle>((*d)->owner);
    return make_ref((*m)->simulation, object_to_entity_index(m, object_ref.index));
}

// --- Places and documents ---

void restore_place_view(Handle holder, Play_Where_Handle place)
{
    if (!holder || !place || !(*place)->where.container)
        return;
    SInt16 view = (*place)->view_type;
    if (view == 2) {
        svc_set_view_mode(1);
        return;
    }
    if (view == 4) {
        svc_set_view_mode(2);
        return;
    }
    svc_set_view_mode(0);
    if (!(*place)->container_flag)
        return;
    auto d = static_cast<Drawing_Handle>((*place)->where.container);
    // For other kinds of drawing the owner is not taken as a Model, and a null simulation is
    // pushed instead.
    auto owner = (*d)->drawing_kind == kModelLayer || (*d)->drawing_kind == kProcessLayer
                     ? static_cast<Model_Handle>((*d)->owner) : nullptr;
    if (!push_drawing_model(d))
        return;
    // The two pushes are undone in reverse order, and a failure of the second takes back the
    // first, so both stacks leave at the depth they had.
    if (!push_simulation_model(model_simulation(owner))) {
        pop_drawing_model();
        return;
    }
    // Two toggles when already expanded and one when collapsed, so both ways end expanded.
    if (svc_containers_expanded()) {
        svc_toggle_all_containers();
        svc_toggle_all_containers();
    } else {
        svc_toggle_all_containers();
    }
    pop_simulation_model();
    pop_drawing_model();
}

void reset_document_release() { svc_reset_release_word(); }

// --- The equation view's listing ---

namespace {
// One flag for the whole program, not one per Model. It starts false, so a listing counts as out
// of date until it is first laid out.
bool g_equation_view_current = false;
} // namespace

bool equation_view_current() { return g_equation_view_current; }
void set_equation_view_current(bool current) { g_equation_view_current = current; }
