/*
 * Carries out the story and trace variants: scrolling to a revealed step, following connectors and
 * aliases, hiding a traced object, and lending note records to diagram objects. The lending shares
 * g_notes: attaching puts a record into an object's empty kind_record and lists it, and detaching
 * copies its place back to the note, clears the field and disposes of the record. Attaching starts
 * with a detach, so repeated calls do not pile up records.
 */
#include "release6/story_variants.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "dialogs/find/go_to_object.h"
#include "store/interface/interface_records.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <cstring>

namespace {

// The note records made at the hide: which object carries one, and the note it came from.
struct Note_Record {
    Drawing_Handle drawing;
    SInt16 object;
    Handle record;
    // Borrowed from the story: detaching writes to it but does not dispose of it.
    Handle note;
};
std::vector<Note_Record> g_notes;

} // namespace

bool object_in_view(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->story_shown)
        return false;
    const Point p = model_to_window_point(o->location);
    const Rect content = current_content_rect();
    return PtInRect(p, &content);
}

void bring_step_into_view(Drawing_Handle drawing, SInt16 object)
{
    // The view test and the centring work on the current drawing, so a step in another drawing is
    // left alone.
    if (!drawing || drawing != current_drawing_model())
        return;
    const diagram_struct *o = object_record(object);
    if (o && !object_in_view(object))
        center_diagram_on_point(o->location);
}

SInt16 connector_trace_target(Drawing_Handle drawing, SInt16 connector)
{
    const diagram_struct *c = story_object(drawing, connector);
    if (!is_connector_object(c))
        return -1;
    const diagram_struct *from = story_object(drawing, c->source_index);
    if (!from)
        return -1;
    // As UInt16 the word -1 becomes 0xFFFF and passes, while another value such as 12 is below it
    // and ends the trace.
    if (c->kind == 'a' && kind_in(from->kind, kContainerKinds) && UInt16(c->face) < 0xFFFF)
        return -1;
    return story_object(drawing, c->entity_index) ? c->entity_index : SInt16(-1);
}

SInt16 next_alias(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = story_object(drawing, object);
    if (!o)
        return -1;
    const SInt16 owner = o->alias_flag ? o->entity_index : object;
    const std::vector<SInt16> list = object_attachments(drawing, owner);
    auto at = list.begin();
    // An alias starts its search just behind itself, and one missing from the list gives -1. With
    // attachments 4, 7 and 9, where 7 and 9 are aliases of object 2, object 2 gives 7, 7 gives 9
    // and 9 gives -1.
    if (o->alias_flag) {
        at = std::find(list.begin(), list.end(), object);
        if (at != list.end())
            ++at;
    }
    for (; at != list.end(); ++at) {
        const diagram_struct *a = story_object(drawing, *at);
        if (a && a->alias_flag && a->entity_index == owner && *at != object)
            return *at;
    }
    return -1;
}

bool untrace_object(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = story_object(drawing, object);
    if (!o || !drawing_hidden(drawing) || !shown_by_container(drawing, object))
        return false;
    Drawing_Scope scope(drawing);
    if (is_connector_object(o)) {
        const SInt16 target = o->entity_index;
        // When the trace leads nowhere and face names an object, that object is the end to redraw
        // instead of source_index.
        const SInt16 from = connector_trace_target(drawing, object) >= 0 ? o->source_index
                            : story_object(drawing, o->face)                    ? o->face
                                                                       : o->source_index;
        set_object_shown(drawing, object, false);
        for (SInt16 end : {from, target})
            if (story_object(drawing, end) && shown_by_container(drawing, end))
                redraw_drawing_object(drawing, end);
        return true;
    }
    // From here on the number is that of the object behind the alias, so the steps below hide it
    // together with its aliases.
    if (o->alias_flag && story_object(drawing, o->entity_index))
        object = o->entity_index;
    // Compressed while it is still shown, so that no container stays expanded after it is hidden.
    if (kind_in(story_object(drawing, object)->kind, kContainerKinds) && is_expanded_container(object))
        compress_container(object);
    set_object_shown(drawing, object, false);
    set_flow_clouds_shown(drawing, object, false);
    set_aliases_shown(drawing, object, false);
    set_value_displays_shown(drawing, object, false);
    for (SInt16 a : object_attachments(drawing, object))
        if (is_connector_object(story_object(drawing, a)))
            set_object_shown(drawing, a, false);
    // This comes after the hiding above, because the sector may go only when nothing else in it is
    // shown.
    hide_sector_if_unused(drawing, object);
    // The objects linked to the variable show whether something hidden hangs on them.
    if (Entity_Handle e = entity_at(object_entity_index(drawing, object))) {
        // The four index lists are joined as they are, so an entity found in two of them is passed
        // twice.
        std::vector<SInt16> linked = index_entries((*e)->in_links, (*e)->in_link_count);
        for (const auto &more : {index_entries((*e)->out_links, (*e)->out_link_count), index_entries((*e)->inputs, (*e)->input_count),
                                 index_entries((*e)->dependents, (*e)->dependent_count)})
            linked.insert(linked.end(), more.begin(), more.end());
        redraw_shown_entities(linked.data(), SInt16(linked.size()));
    }
    return true;
}

void detach_story_notes(Drawing_Handle drawing)
{
    std::vector<Note_Record> kept;
    for (const Note_Record &n : g_notes) {
        // A null drawing matches every entry, so all the notes are detached.
        if (drawing && n.drawing != drawing) {
            kept.push_back(n);
            continue;
        }
        diagram_struct *o = story_object(n.drawing, n.object);
        if (!o || o->kind_record != n.record)
            continue; // the object went (and its record with it) or carries another record now
        if (n.record && *n.record && GetHandleSize(n.record) >= Size(sizeof(Button_Type)) && n.note && *n.note) {
            const Button_Type b = *reinterpret_cast<Button_Type *>(*n.record);
            auto *a = reinterpret_cast<Annotation_Info *>(*n.note);
            a->value_8 = b.value_62;
            a->value_6 = b.value_64;
            a->where.h = b.position_66;
            a->where.v = b.value_80;
        }
        // Cleared before the record is disposed of, so that the object does not point to a freed
        // handle.
        o->kind_record = nullptr;
        DisposeHandle(n.record); // only the record: the note keeps its text and media
    }
    g_notes = kept;
}

void attach_story_notes(Drawing_Handle drawing)
{
    detach_story_notes(drawing);
    const Story_Telling_State &told = story_telling_state();
    if (!drawing || told.told_drawing != drawing || !told.told_page)
        return;
    Handle steps = story_entities(told.told_page);
    for (SInt16 i = 0; i < story_entity_count(told.told_page); ++i) {
        const Model_Index place = story_entity_ref(steps, i);
        Handle note = story_entity_annotation(steps, i);
        diagram_struct *o = place.container == drawing ? story_object(drawing, place.index) : nullptr;
        // A step is passed over when its object is in another drawing, has a record already or has
        // no note. When two steps name the same object, the first one's record fills the field and
        // the second is skipped here.
        if (!o || o->kind_record || !note)
            continue;
        Handle record = note_button_record(note);
        if (!record)
            continue;
        // Looked up again so that the pointer from before note_button_record is not relied on
        // after that call.
        o = story_object(drawing, place.index);
        o->kind_record = record;
        g_notes.push_back(Note_Record{drawing, place.index, record, note});
    }
}

std::vector<std::pair<SInt16, Handle>> story_note_records()
{
    std::vector<std::pair<SInt16, Handle>> out;
    for (const Note_Record &n : g_notes)
        out.emplace_back(n.object, n.note);
    return out;
}

SInt16 entity_status_word(SInt16 entity)
{
    Entity_Handle e = entity_index_valid(entity) ? entity_at(entity) : nullptr;
    return e ? (*e)->status_bits : SInt16(-1);
}
