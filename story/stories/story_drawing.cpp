/*
 * Switches objects of a model-layer drawing between shown and hidden by two bytes, story_shown and
 * story_saved: a hide copies the first into the second and then resets it, and a restore copies it
 * back. In between, reveals and conceals go through set_object_shown, which pairs the byte with a
 * redraw, while most tests ask shown_by_container. A trace click or key asks next_hidden_neighbour
 * what comes next, shows the connector it names, then the neighbour. Flag 4 marks the drawing as
 * hidden and flag 10 as telling a story, so the order in which they are set and cleared matters.
 */
#include "story/stories/story_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/containers.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/drawing/value_display.h"
#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "shell/presentation/button_support.h"
#include "shell/program/release_variants.h"
#include "shell/program/shell_utilities.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "story/play/places.h"
#include "story/stories/loop_trace.h"
#include "story/stories/story_telling.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The pointer comes from a dereferenced handle, so it holds only until the object's block moves or
// is disposed of. Look the object up again after a call that may do either.
diagram_struct *story_object(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = drawing && object >= 0 ? drawing_object_handle(drawing, object) : nullptr;
    return o ? *o : nullptr;
}

// Copies the entries out, so a caller can loop over them while reveals and redraws go on. The
// count is cut to what the block holds: a count of 5 on a 6-byte handle gives 6 / 2 = 3 entries. A
// null or empty handle gives an empty vector.
std::vector<SInt16> index_entries(Handle list, SInt16 count)
{
    std::vector<SInt16> out;
    if (!list || !*list || count <= 0)
        return out;
    const SInt32 n = std::min<SInt32>(count, SInt32(GetHandleSize(list) / 2));
    out.resize(size_t(n));
    std::memcpy(out.data(), *list, size_t(n) * 2);
    return out;
}

std::vector<SInt16> object_attachments(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = story_object(drawing, object);
    return o ? index_entries(o->attachments, o->attach_count) : std::vector<SInt16>{};
}

bool is_connector_object(const diagram_struct *o) { return o && (o->kind == 'a' || o->kind == 'i'); }

namespace {

// The alias stands for the object.
bool alias_of(Drawing_Handle d, SInt16 alias, SInt16 object)
{
    diagram_struct *o = story_object(d, alias);
    // An alias keeps the index of the object it stands for in entity_index, so here the field
    // holds an object index and not an entity index.
    return o && o->alias_flag && o->entity_index == object;
}

SInt16 entity_of(Drawing_Handle d, SInt16 i) { return story_object(d, i) ? object_entity_index(d, i) : SInt16(-1); }

Model_Handle owner_model(Drawing_Handle d)
{
    return d && drawing_kind(d) == kModelLayer ? static_cast<Model_Handle>((*d)->owner) : nullptr;
}

// The model-layer object of an entity, -1 when it has none.
SInt16 object_of_entity(Drawing_Handle d, SInt16 e)
{
    Model_Handle m = owner_model(d);
    if (!m || !entity_at(e))
        return -1;
    const SInt16 o = entity_to_object_index(m, e);
    return story_object(d, o) ? o : SInt16(-1);
}


Handle book_record() { return current_parts().book; }

// Gathers the entities linked into and out of the object's entity, since their own answer to
// object_has_hidden_links can change when this object appears.
void redraw_links_of(Drawing_Handle d, SInt16 object)
{
    Entity_Handle e = entity_at(entity_of(d, object));
    if (!e)
        return;
    std::vector<SInt16> linked = index_entries((*e)->in_links, (*e)->in_link_count);
    std::vector<SInt16> out = index_entries((*e)->out_links, (*e)->out_link_count);
    linked.insert(linked.end(), out.begin(), out.end());
    redraw_shown_entities(linked.data(), SInt16(linked.size()));
}

void compress_all_containers(Drawing_Handle d)
{
    Drawing_Scope scope(d);
    // The toggle is called only while some container is expanded, because with none expanded it
    // could open them instead of closing them.
    if (expanded_container_count() != 0)
        toggle_all_containers();
}

} // namespace

// --- Hiding and restoring ---

bool drawing_hidden(Drawing_Handle drawing) { return drawing_flag_4(drawing); }
bool drawing_tells_story(Drawing_Handle drawing) { return drawing_flag_10(drawing); }
SInt8 drawing_trace_directions(Drawing_Handle drawing) { return SInt8(drawing_spec_60(drawing)); }

void hide_all_objects(Drawing_Handle drawing, bool keep_saved)
{
    if (!drawing)
        return;
    compress_all_containers(drawing);
    const bool telling = drawing_tells_story(drawing);
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i)) {
        diagram_struct *o = story_object(drawing, i);
        if (!o)
            continue;
        // Without keep_saved this must not run twice before a restore: shown 1 becomes saved 1 and
        // shown 0, and a second pass would make saved 0 and lose the state.
        if (!keep_saved)
            o->story_saved = o->story_shown;
        // Outside a story a text block is set to 1 even when it was hidden before; during a story
        // it is cleared like the other kinds.
        o->story_shown = (o->kind == 't' && !telling) ? 1 : 0;
    }
    if (telling && release_variants().attach_story_notes)
        release_variants().attach_story_notes(drawing);
}

void story_hide_drawing(Drawing_Handle drawing, SInt8 directions)
{
    // The test for an already hidden drawing protects the saved bytes from being overwritten by
    // the cleared ones. The call reports nothing back, so start_variable_trace asks drawing_hidden
    // afterwards.
    if (!drawing || drawing_hidden(drawing) || drawing_kind(drawing) != kModelLayer)
        return;
    hide_all_objects(drawing, false);
    set_drawing_flag_4(drawing, true, directions);
    attach_view_drawing(book_record(), kModelLayer);
}

void story_restore_drawing(Drawing_Handle drawing)
{
    if (!drawing || !drawing_hidden(drawing))
        return;
    compress_all_containers(drawing);
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i)) {
        if (diagram_struct *o = story_object(drawing, i)) {
            o->story_shown = o->story_saved;
            o->story_saved = 0;
        }
    }
    set_drawing_flag_1(drawing, false);
    forget_loop_trace();
    set_drawing_flag_2(drawing, false);
    // Either sign of a story is enough, the drawing's flag or the telling's own answer. Flag 10 is
    // read by this test, so it is cleared only inside the block, after the notes are detached and
    // the telling has ended.
    if (drawing_tells_story(drawing) || story_told_in(drawing)) {
        if (release_variants().detach_story_notes)
            release_variants().detach_story_notes(drawing);
        end_story_telling();
        set_drawing_flag_10(drawing, false);
        Model_Handle model = owner_model(drawing);
        Simulation_Handle sim = model_simulation(model);
        if (sim && !run_flag_7(sim))
            svc_prune_run_histories(sim);
    }
    // Once flag 4 is cleared, a second restore returns at the first test and a later hide may save
    // the bytes again.
    set_drawing_flag_4(drawing, false, 0);
    enable_main_menus();
    attach_view_drawing(book_record(), kModelLayer);
}

// --- Shown tests ---

bool shown_by_container(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o)
        return false;
    if (drawing_tells_story(drawing)) {
        Drawing_Scope scope(drawing);
        const SInt16 c = container_of(object);
        if (diagram_struct *k = story_object(drawing, c))
            return k->story_shown != 0;
    }
    return story_object(drawing, object)->story_shown != 0;
}

bool entity_shown_in_model_layer(SInt16 entity)
{
    Model_Handle model = current_parts().model;
    Simulation_Handle sim = current_simulation_model();
    if (sim && (*sim)->model)
        model = (*sim)->model;
    Drawing_Handle layer = model_layer_drawing(model);
    const SInt16 o = object_of_entity(layer, entity);
    return o >= 0 && shown_by_container(layer, o);
}

bool object_shown_ref(Model_Index object)
{
    return object_ref_valid(object) && shown_by_container(static_cast<Drawing_Handle>(object.container), object.index);
}

namespace {

// The trace part: what a click or key could still reveal from the object itself.
bool trace_has_hidden_links(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o)
        return false;
    SInt16 connector = -1;
    if (!o->alias_flag)
        return next_hidden_neighbour(drawing, object, &connector) >= 0;
    if (find_hidden_connector(drawing, object, true, &connector) >= 0)
        return true;
    return (drawing_trace_directions(drawing) & kTraceOutgoing) && find_out_connector_to_hidden(drawing, object, &connector) != -1;
}

} // namespace

bool object_has_hidden_links(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o)
        return false;
    if (drawing_tells_story(drawing))
        return story_next_step_names(drawing, object);
    if (trace_has_hidden_links(drawing, object))
        return true;
    // Where the configuration asks, an object's aliases count for it.
    if (SInt16 (*next)(Drawing_Handle, SInt16) = release_variants().next_alias) {
        // The walk over the aliases ends at a negative index or back at the object. The guard ends
        // a chain that circles without passing the object again.
        SInt16 guard = 0;
        for (SInt16 a = next(drawing, object); a >= 0 && a != object && guard < 32767; a = next(drawing, a), ++guard)
            if (trace_has_hidden_links(drawing, a))
                return true;
    }
    return false;
}

// --- Showing and hiding single objects ---

void set_object_shown(Drawing_Handle drawing, SInt16 object, bool show)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o)
        return;
    if (show) {
        if (o->story_shown)
            return;
        o->story_shown = 1;
        if (o->kind == 'g')
            o->flag_word = SInt16(o->flag_word | 0x1);
        redraw_drawing_object(drawing, object);
        return;
    }
    if (!o->story_shown)
        return;
    redraw_drawing_object(drawing, object);
    {
        Drawing_Scope scope(drawing);
        if (object_selected(object))
            deselect_object(object);
    }
    // Looked up again, because the redraw and the deselection come in between and the earlier
    // pointer may no longer hold.
    if ((o = story_object(drawing, object)) != nullptr)
        o->story_shown = 0;
}

void set_flow_clouds_shown(Drawing_Handle drawing, SInt16 object, bool show)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o || !is_flow_kind(o->kind))
        return;
    for (SInt16 end : {0, 1}) {
        SInt16 cloud;
        {
            Drawing_Scope scope(drawing);
            cloud = pipe_end_cloud(object, end);
        }
        // A pipe end that has an entity, such as a stock, is shown or hidden in its own right;
        // only an end without one goes along with the flow.
        if (story_object(drawing, cloud) && entity_of(drawing, cloud) < 0)
            set_object_shown(drawing, cloud, show);
    }
}

void set_value_displays_shown(Drawing_Handle drawing, SInt16 object, bool show)
{
    const SInt16 e = entity_of(drawing, object);
    if (e < 0)
        return;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i)) {
        diagram_struct *o = story_object(drawing, i);
        if (!o || o->kind != 'R')
            continue;
        bool bound;
        {
            Drawing_Scope scope(drawing);
            const Slider_Type *r = value_display_record(i);
            bound = r && r->variable.index == e;
        }
        if (bound)
            set_object_shown(drawing, i, show);
    }
}

void set_aliases_shown(Drawing_Handle drawing, SInt16 object, bool show)
{
    for (SInt16 k : object_attachments(drawing, object)) {
        if (!alias_of(drawing, k, object))
            continue;
        set_object_shown(drawing, k, show);
        if (!show)
            hide_attached_connectors(drawing, k);
    }
}

void hide_attached_connectors(Drawing_Handle drawing, SInt16 object)
{
    for (SInt16 k : object_attachments(drawing, object))
        if (is_connector_object(story_object(drawing, k)))
            set_object_shown(drawing, k, false);
}

void show_entity_sector(Drawing_Handle drawing, SInt16 object)
{
    Entity_Handle e = entity_at(entity_of(drawing, object));
    if (e && (*e)->sector >= 0 && (*e)->sector < 0x7fff && story_object(drawing, SInt16((*e)->sector)))
        set_object_shown(drawing, SInt16((*e)->sector), true);
}

void hide_sector_if_unused(Drawing_Handle drawing, SInt16 object)
{
    const SInt16 entity = entity_of(drawing, object);
    Entity_Handle e = entity_at(entity);
    if (!e || (*e)->sector < 0 || (*e)->sector >= 0x7fff || !story_object(drawing, SInt16((*e)->sector)))
        return;
    const SInt32 sector = (*e)->sector;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i)) {
        const SInt16 other = entity_of(drawing, i);
        Entity_Handle oe = entity_at(other);
        // The object's own entity is left out of the search, so the result is the same whether the
        // object is already hidden or not. One shown object of another entity in the sector keeps
        // the sector visible.
        if (other >= 0 && other != entity && oe && (*oe)->sector == sector && shown_by_container(drawing, i))
            return;
    }
    set_object_shown(drawing, SInt16(sector), false);
}

void reveal_story_object(Drawing_Handle drawing, SInt16 object)
{
    if (!story_object(drawing, object))
        return;
    SInt16 container;
    {
        Drawing_Scope scope(drawing);
        container = container_of(object);
    }
    // reveal_object leads back here for a container that is itself hidden, so nested containers
    // are shown from the outside in. The container is expanded before the object's own byte is
    // set.
    if (container >= 0) {
        reveal_object(drawing, container);
        Drawing_Scope scope(drawing);
        if (!is_expanded_container(container))
            expand_container(container);
    }
    set_object_shown(drawing, object, true);
    set_flow_clouds_shown(drawing, object, true);
    set_value_displays_shown(drawing, object, true);
    if (!drawing_tells_story(drawing)) {
        set_aliases_shown(drawing, object, true);
        show_entity_sector(drawing, object);
    }
}

void reveal_object(Drawing_Handle drawing, SInt16 object)
{
    if (story_object(drawing, object) && !shown_by_container(drawing, object))
        reveal_story_object(drawing, object);
}

void conceal_object(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o || !shown_by_container(drawing, object))
        return;
    if (o->kind == 'A') {
        Drawing_Scope scope(drawing);
        if (is_expanded_container(object))
            compress_container(object);
    }
    const bool telling = drawing_tells_story(drawing);
    set_object_shown(drawing, object, false);
    set_flow_clouds_shown(drawing, object, false);
    set_value_displays_shown(drawing, object, false);
    if (!telling)
        hide_attached_connectors(drawing, object);
    // Aliases are hidden in a story too, although reveal_story_object shows them only outside one.
    set_aliases_shown(drawing, object, false);
    if (!telling)
        hide_sector_if_unused(drawing, object);
}

void redraw_shown_entities(const SInt16 *entities, SInt16 count)
{
    Drawing_Handle layer = model_layer_drawing(current_parts().model);
    for (SInt16 i = 0; entities && i < count; ++i) {
        const SInt16 o = object_of_entity(layer, entities[i]);
        if (o >= 0 && shown_by_container(layer, o))
            redraw_drawing_object(layer, o);
    }
}

// --- Connectors ---

bool is_traceable_connector(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = story_object(drawing, object);
    if (release_variants().connector_trace_target)
        return is_connector_object(o) && release_variants().connector_trace_target(drawing, object) >= 0;
    return is_connector_object(o) && story_object(drawing, o->source_index) != nullptr;
}

SInt16 connector_to_ref(Drawing_Handle drawing, SInt16 object)
{
    return is_traceable_connector(drawing, object) ? story_object(drawing, object)->entity_index : SInt16(-1);
}

// Direction counts: a connector with source_index 4 and entity_index 9 is found for a = 4 and b =
// 9, but not for a = 9 and b = 4. In a connector both fields are object indexes.
SInt16 connector_between(Drawing_Handle a_drawing, SInt16 a, Drawing_Handle b_drawing, SInt16 b)
{
    if (a_drawing != b_drawing || !story_object(a_drawing, a) || !story_object(b_drawing, b))
        return -1;
    for (SInt16 k : object_attachments(a_drawing, a)) {
        const diagram_struct *c = story_object(a_drawing, k);
        if (is_connector_object(c) && c->source_index == a && c->entity_index == b)
            return k;
    }
    return -1;
}

SInt16 find_connector_via_aliases(Drawing_Handle a_drawing, SInt16 a, Drawing_Handle b_drawing, SInt16 b)
{
    SInt16 c = connector_between(a_drawing, a, b_drawing, b);
    if (c >= 0 || !story_object(a_drawing, a))
        return c;
    for (SInt16 k : object_attachments(a_drawing, a))
        if (alias_of(a_drawing, k, a) && (c = connector_between(a_drawing, k, b_drawing, b)) >= 0)
            return c;
    return -1;
}

SInt16 find_hidden_connector(Drawing_Handle drawing, SInt16 object, bool outgoing, SInt16 *connector)
{
    *connector = -1;
    for (SInt16 k : object_attachments(drawing, object)) {
        if (!is_traceable_connector(drawing, k))
            continue;
        const diagram_struct *c = story_object(drawing, k);
        const bool from_here = c->source_index == object;
        if (from_here != outgoing)
            continue;
        const SInt16 far = from_here ? c->entity_index : c->source_index;
        // The far end is visible and only the line to it is missing, so the caller has just the
        // connector to show. A far end that is still hidden does not match here and is left to the
        // other searches.
        if (story_object(drawing, far) && shown_by_container(drawing, far) && !shown_by_container(drawing, k)) {
            *connector = k;
            return far;
        }
    }
    return -1;
}

SInt16 find_out_connector_to_hidden(Drawing_Handle drawing, SInt16 object, SInt16 *connector)
{
    *connector = -1;
    for (SInt16 k : object_attachments(drawing, object)) {
        if (!is_traceable_connector(drawing, k) || story_object(drawing, k)->source_index != object)
            continue;
        const SInt16 to = story_object(drawing, k)->entity_index;
        // The connector's own shown byte plays no part here. The index returned may name no live
        // object, which is why next_hidden_neighbour looks it up before using it.
        if (!story_object(drawing, to) || !shown_by_container(drawing, to)) {
            *connector = k;
            return to;
        }
    }
    return -1;
}

// --- Traces ---

SInt16 next_hidden_neighbour(Drawing_Handle drawing, SInt16 object, SInt16 *connector)
{
    *connector = -1;
    const diagram_struct *x = story_object(drawing, object);
    if (!x)
        return -1;
    const SInt16 entity = entity_of(drawing, object);
    Sector_Specs_Handle specs = current_sector_specs();
    if (Entity_Handle e = entity_at(entity); e && sector_run_on(specs) && (*e)->sector >= 0 && (*e)->sector < 0x7fff &&
                                             !sector_in_run(specs, drawing, SInt16((*e)->sector)))
        return -1;
    const SInt8 directions = drawing_trace_directions(drawing);
    if (!x->alias_flag) {
        if (Entity_Handle e = entity_at(entity)) {
            for (bool out : {false, true}) {
                for (SInt16 link : out ? index_entries((*e)->out_links, (*e)->out_link_count) : index_entries((*e)->in_links, (*e)->in_link_count)) {
                    const SInt16 o = object_of_entity(drawing, link);
                    if (o >= 0 && !shown_by_container(drawing, o))
                        return o; // through a pipe: no connector
                }
            }
            if ((directions & kTraceIncoming) && !is_stock_kind((*e)->kind)) {
                // Take an input A that is shown with its connector hidden, and an input B that is
                // hidden: the first call returns A with its connector, and once that is shown the
                // next returns B.
                SInt16 n = find_hidden_connector(drawing, object, false, connector);
                if (n >= 0)
                    return n;
                e = entity_at(entity);
                for (SInt16 input : index_entries((*e)->inputs, (*e)->input_count)) {
                    const SInt16 o = object_of_entity(drawing, input);
                    if (o >= 0 && !shown_by_container(drawing, o)) {
                        *connector = find_connector_via_aliases(drawing, o, drawing, object);
                        return o;
                    }
                }
            }
        }
    }
    if (directions & kTraceOutgoing) {
        SInt16 n = find_hidden_connector(drawing, object, true, connector);
        if (n < 0)
            n = find_out_connector_to_hidden(drawing, object, connector);
        if (n >= 0 && story_object(drawing, n))
            return n;
        *connector = -1;
    }
    return -1;
}

// A hidden object uses up the click on itself, and its neighbours follow with later clicks. An
// object without an entity gives false.
bool story_reveal_entity(Drawing_Handle drawing, SInt16 object)
{
    if (!story_object(drawing, object) || entity_of(drawing, object) < 0)
        return false;
    if (!shown_by_container(drawing, object)) {
        reveal_story_object(drawing, object);
        return true;
    }
    SInt16 connector = -1;
    const SInt16 n = next_hidden_neighbour(drawing, object, &connector);
    if (connector >= 0)
        set_object_shown(drawing, connector, true);
    if (n < 0)
        return false;
    // The neighbour may be visible already, when only the connector to it was hidden; then the
    // objects linked to it need no redraw.
    const bool was_shown = shown_by_container(drawing, n);
    reveal_object(drawing, n);
    if (!object_has_hidden_links(drawing, object))
        redraw_drawing_object(drawing, object);
    if (!was_shown)
        redraw_links_of(drawing, n);
    else if (!object_has_hidden_links(drawing, n))
        redraw_drawing_object(drawing, n);
    return true;
}

void reveal_neighbour(Drawing_Handle drawing, SInt16 object, SInt16 neighbour)
{
    if (!story_object(drawing, neighbour))
        return;
    const bool was_hidden = !shown_by_container(drawing, neighbour);
    if (was_hidden)
        reveal_story_object(drawing, neighbour);
    if (!object_has_hidden_links(drawing, object))
        redraw_drawing_object(drawing, object);
    if (was_hidden)
        redraw_links_of(drawing, neighbour);
    else if (!object_has_hidden_links(drawing, neighbour))
        redraw_drawing_object(drawing, neighbour);
}

bool trace_step(Drawing_Handle drawing)
{
    const SInt8 directions = drawing_trace_directions(drawing);
    SInt16 chosen = -1;
    // The search goes by the object's own byte and stops at the first match in the drawing's
    // order, so a later object gets its turn only when no earlier one has anything left to show.
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing) && chosen < 0;
         i = next_object_index(drawing, i)) {
        const diagram_struct *o = story_object(drawing, i);
        if (!o || !o->story_shown)
            continue;
        SInt16 connector = -1;
        bool has;
        if (o->alias_flag)
            has = find_hidden_connector(drawing, i, true, &connector) >= 0 ||
                  ((directions & kTraceOutgoing) && find_out_connector_to_hidden(drawing, i, &connector) >= 0);
        else
            has = next_hidden_neighbour(drawing, i, &connector) >= 0;
        if (has)
            chosen = i;
    }
    if (chosen < 0 || entity_of(drawing, chosen) < 0)
        return false;
    if (!shown_by_container(drawing, chosen)) {
        reveal_story_object(drawing, chosen);
        return true;
    }
    SInt16 connector = -1;
    const SInt16 n = next_hidden_neighbour(drawing, chosen, &connector);
    if (connector >= 0)
        set_object_shown(drawing, connector, true);
    reveal_neighbour(drawing, chosen, n);
    return true;
}

void trace_loop_path(const Model_Index *loop, SInt32 count, bool animate)
{
    Drawing_Handle layer = model_layer_drawing(current_parts().model);
    if (!layer || !loop || count <= 0)
        return;
    // A reference whose container is the layer carries an object index; any other is read as an
    // entity index. -1 means that nothing in the layer stands for it.
    auto object_of_ref = [&](Model_Index ref) -> SInt16 {
        if (ref.container == layer)
            return story_object(layer, ref.index) ? ref.index : SInt16(-1);
        return object_of_entity(layer, ref.index);
    };
    UInt32 start = TickCount();
    SInt16 prev = -1;
    for (SInt32 n = 0; n < count; ++n) {
        const SInt16 cur = object_of_ref(loop[n]);
        const SInt16 c = prev >= 0 ? find_connector_via_aliases(layer, prev, layer, cur) : SInt16(-1);
        if (c >= 0 && !shown_by_container(layer, c))
            set_object_shown(layer, c, true);
        // Objects already visible take no pause. A reference without an object leaves prev alone:
        // in a loop of A, a missing one and B, the connector looked for next is the one from A to
        // B.
        if (cur < 0 || shown_by_container(layer, cur)) {
            if (cur >= 0)
                prev = cur;
            continue;
        }
        reveal_object(layer, cur);
        if (prev >= 0 && !object_has_hidden_links(layer, prev))
            redraw_drawing_object(layer, prev);
        redraw_links_of(layer, cur);
        if (animate) {
            wait_milliseconds(500, start);
            start = TickCount();
            // Update events are handled here so that a reveal can be drawn before the next one; at
            // most 100 are taken, so a steady supply cannot hold up the trace.
            for (int guard = 0; guard < 100 && pump_event(updateMask); ++guard) {
            }
        }
        prev = cur;
    }
    const SInt16 first = object_of_ref(loop[0]);
    Entity_Handle e = entity_at(entity_of(layer, first));
    // prev is now the last object found, so for A, B, C this is the connector from C back to A.
    // One that is already shown is left alone by set_object_shown.
    if (first >= 0 && prev >= 0 && e && !is_stock_kind((*e)->kind)) {
        const SInt16 c = find_connector_via_aliases(layer, prev, layer, first);
        if (c >= 0)
            set_object_shown(layer, c, true);
    }
}

void start_variable_trace(SInt16 entity)
{
    Drawing_Handle layer = model_layer_drawing(current_parts().model);
    const SInt16 object = object_of_entity(layer, entity);
    if (object < 0)
        return;
    story_hide_drawing(layer, kTraceIncoming);
    // A layer hidden by an earlier trace also passes. Its revealed objects stay, and the call
    // below then reveals the variable or, if that is shown, its next hidden neighbour.
    if (!drawing_hidden(layer))
        return;
    set_drawing_flag_2(layer, true);
    story_reveal_entity(layer, object);
    // The trace shows itself where it is told: the window goes to the variable in the model
    // layer, whichever layer the button lies in.
    goto_object_location(layer, object);
    {
        Drawing_Scope scope(layer);
        deselect_object(object);
    }
    // story_restore_drawing turns the menus on again.
    disable_main_menus();
}
