/*
 * Builds the clipboard record of a copy from live diagram objects. add_object_to_scrap runs per
 * object and decides whether it travels, copies its raw record and private data, and fixes its
 * geometry and container fields. finish_scrap runs once afterwards: it adds hidden objects and
 * entity records, turns source indices into record indices, flattens the result and writes the
 * posters. Until that translation is done, selection_state of an object record and range_work of
 * an entity record hold the source index, which ties a record to its live counterpart.
 * finish_scrap empties the record, so nothing can be added to it afterwards.
 */
#include "diagram/clipboard/scrap_writer.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/selection.h"
#include "engine/units/units.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The test for zero is needed because strchr also finds the terminating NUL, so kind 0 would
// otherwise count as a member of every set.
bool in_text(const char *letters, UInt8 kind) { return kind != 0 && std::strchr(letters, kind) != nullptr; }

// Kinds whose object shows no model entity.
bool kind_without_entity(UInt8 kind) { return in_text("@BCDFGHJLMNPRWZadint", kind); }

// Copies at most count items, cut to the whole items the handle really holds: a 7-byte handle
// asked for 4 SInt16 gives 3. A null or empty handle or a count of 0 or less gives an empty
// vector, so a stale count cannot read past the block.
template <class T> std::vector<T> handle_items(Handle h, SInt32 count)
{
    std::vector<T> items;
    if (!h || !*h || count <= 0)
        return items;
    const SInt32 n = std::min<SInt32>(count, SInt32(GetHandleSize(h) / Size(sizeof(T))));
    items.resize(size_t(n));
    std::memcpy(items.data(), *h, size_t(n) * sizeof(T));
    return items;
}

// Stops at the first zero byte, at the handle's end or after most bytes, whichever comes first, so
// the stored text needs no terminator.
std::string handle_text(Handle h, SInt32 most)
{
    if (!h || !*h || most <= 0)
        return std::string();
    const size_t n = strnlen(*h, std::min<size_t>(size_t(GetHandleSize(h)), size_t(most)));
    return std::string(*h, n);
}

// An object record of a live object: its raw copy decoded (the words its handle fields carry,
// every handle null) with private copies of the lists and texts its variable data carries.
Scrap_Object raw_copy_of(const diagram_struct &live)
{
    Scrap_Object so;
    so.attachments = handle_items<SInt16>(live.attachments, live.attach_count);
    so.pipe_points = handle_items<Point>(live.pipe_points, std::min<SInt32>(live.pipe_point_count, kScrapPointsMost));
    // The text handle has several uses: for flows it holds the alternate pipe points, counted by
    // face; for kinds that are neither flow nor connector it is a byte block of text_length. For
    // connectors it is not copied, and their face is an object reference that finish_scrap
    // translates.
    if (scrap_flow_kind(live.kind))
        so.alt_points = handle_items<Point>(live.text, std::min<SInt32>(live.face, kScrapPointsMost));
    else if (!kind_in(live.kind, kConnectorKinds))
        so.block = handle_items<UInt8>(live.text, live.text_length);
    // The trip through the raw image separates the record from the live object: the handle fields
    // come back as plain words, so the copy shares no handle with the diagram.
    UInt8 image[kDiagramImageSize];
    write_raw_object(live, image);
    read_raw_object(image, kDiagramImageSize, 0, &so.record, &so.words);
    return so;
}

// Encodes the live entity and decodes it again, both little-endian, which leaves the handle fields
// as words in se->words. The lists and texts behind them are copied separately by
// entity_record_from.
void take_raw_entity(const entity_struct &live, Scrap_Entity *se)
{
    UInt8 image[kEntityImageSize] = {};
    encode_entity_image(&live, image, Image_Byte_Order::little_endian, nullptr);
    decode_entity_image(image, &se->record, Image_Byte_Order::little_endian, se->words);
}

bool selected_or_in_chosen_container(SInt16 object)
{
    // Any nonzero selection state of the object itself counts, but on its container just the
    // kContainerChosen bit does: a container selected without that bit does not bring its members
    // along.
    const diagram_struct *o = object_record(object);
    if (!o)
        return false;
    if (o->selection_state != 0)
        return true;
    const SInt16 c = container_of(object);
    const diagram_struct *box = object_record(c);
    return box && (box->selection_state & kContainerChosen);
}

bool in_chosen_container(SInt16 object)
{
    // Looks at the container alone and ignores the object's own selection; kind 'd' needs this,
    // since it otherwise follows the selection of its flow.
    const diagram_struct *box = object_record(container_of(object));
    return box && (box->selection_state & kContainerChosen);
}

// Record indices by source index, so that finding a record does not walk the record.
struct Record_Index {
    // 32768 slots cover every nonnegative SInt16, so a source index needs no upper check. A
    // negative source, like one without a record, gives -1.
    std::vector<SInt32> object_of = std::vector<SInt32>(32768, -1);
    std::vector<SInt32> entity_of = std::vector<SInt32>(32768, -1);
    SInt32 object(SInt16 source) const { return source >= 0 ? object_of[size_t(source)] : -1; }
    SInt32 entity(SInt16 source) const { return source >= 0 ? entity_of[size_t(source)] : -1; }
    void add_object(const Scrap_Record &r)
    {
        // Reads the last record, so it must be called right after the push_back. When a source
        // index occurs twice the first record keeps the slot.
        const SInt16 source = r.objects.back().record.selection_state;
        if (source >= 0 && object_of[size_t(source)] < 0)
            object_of[size_t(source)] = SInt32(r.objects.size() - 1);
    }
    void add_entity(const Scrap_Record &r)
    {
        const SInt16 source = r.entities.back().record.range_work;
        if (source >= 0 && entity_of[size_t(source)] < 0)
            entity_of[size_t(source)] = SInt32(r.entities.size() - 1);
    }
};

// Linear search for callers that have no Record_Index. It works while range_work still holds
// source indices.
SInt32 entity_record_of(const Scrap_Record &record, SInt16 entity)
{
    if (entity < 0)
        return -1;
    for (size_t i = 0; i < record.entities.size(); ++i)
        if (record.entities[i].record.range_work == entity)
            return SInt32(i);
    return -1;
}

// The variable data and units of a live entity, privately copied; tokens and the run-time flag
// bits cleared.
Scrap_Entity entity_record_from(const entity_struct &e, bool hidden)
{
    Scrap_Entity se;
    take_raw_entity(e, &se);
    se.name = handle_text(e.name, kScrapNameMost);
    if (e.equation)
        se.equation = handle_text(e.equation, kScrapEquationMost);
    if (!hidden) {
        se.inputs = handle_items<SInt16>(e.inputs, e.input_count);
        se.dependents = handle_items<SInt16>(e.dependents, e.dependent_count);
    } else {
        // A hidden variable travels without inputs and dependents, and their words are zeroed to
        // match the empty lists. Its links are still copied.
        se.words[kEntityInputsWord] = se.words[kEntityDependentsWord] = 0;
    }
    se.in_links = handle_items<SInt16>(e.in_links, e.in_link_count);
    se.out_links = handle_items<SInt16>(e.out_links, e.out_link_count);
    const SInt32 points = std::clamp<SInt32>(e.gf_point_count, 0, kMaxGfPoints);
    se.gf_x = handle_items<double>(e.gf_x, points);
    se.gf_y = handle_items<double>(e.gf_y, points);
    // The points are x and y pairs, so when the two handles yield different lengths both lists are
    // dropped rather than paired wrongly.
    if (se.gf_x.size() != se.gf_y.size()) {
        se.gf_x.clear();
        se.gf_y.clear();
    }
    se.document = handle_text(e.document, kScrapDocumentMost);
    se.record.token_count = 0;
    se.words[kEntityTokensWord] = 0;
    // Goes through UInt16 because 0x8000 is the sign bit of the field: flags of 0x8001 become
    // 0x0001, the other bits staying as they were.
    se.record.flags = SInt16(UInt16(se.record.flags) & ~UInt16(0x0400 | 0x4000 | 0x8000));
    // The source index is the key by which Record_Index and entity_record_of find this record, so
    // it must be set before add_entity is called.
    se.record.range_work = e.index;
    if (e.units)
        se.units = unit_display_text(reinterpret_cast<Unit_Handle>(e.units));
    return se;
}

// The set positions of an arrayed entity's dimensions in the copied set list.
std::vector<SInt32> set_positions_of(SInt16 entity, Sset_List_Handle copied_sets)
{
    // Matches sets by name, since the copied list is separate from the model's own. At most two
    // dimensions are looked at: if the first set is at position 3 of the copied list and the
    // second was not copied, the result is {3, -1}. An entity without a subscript list gives an
    // empty vector, which finish_scrap takes as not arrayed.
    std::vector<SInt32> positions;
    Subscript_List list = entity_subscript_list(entity);
    const SInt32 dims = list ? dimension_count(list) : 0;
    for (SInt32 i = 0; i < dims && i < 2; ++i) {
        Sset_Handle set = subscript_dimension_set(list, i);
        Handle name = set ? sset_name(set) : nullptr;
        Sset_Handle copied = name && *name && copied_sets ? find_sset_by_name(copied_sets, *name) : nullptr;
        positions.push_back(copied ? sset_position(copied_sets, copied) : -1);
    }
    return positions;
}

// What add_element_record needs, passed through the untyped data pointer of
// for_each_array_element.
struct Element_Walk {
    Scrap_Record *record;
    Record_Index *index;
};

// Appends the element unless it already has a record. The elements so land directly behind their
// arrayed entity, an order finish_scrap relies on when it gives them their object index.
bool add_element_record(SInt16 element, void *data)
{
    auto *walk = static_cast<Element_Walk *>(data);
    Entity_Handle el = entity_at(element);
    if (el && walk->index->entity(element) < 0) {
        walk->record->entities.push_back(entity_record_from(**el, false));
        walk->index->add_entity(*walk->record);
    }
    return true;
}

// Takes a record index, not a source index, and tests the zero story_shown that finish_scrap gives
// to aliased objects it adds. An index outside the record counts as not hidden.
bool hidden_record(const Scrap_Record &record, SInt16 object_record)
{
    return object_record >= 0 && size_t(object_record) < record.objects.size() &&
           record.objects[size_t(object_record)].record.story_shown == 0;
}

} // namespace

bool connector_ends_copied(SInt16 target, SInt16 source)
{
    return selected_or_in_chosen_container(target) && selected_or_in_chosen_container(source);
}

// An 'n' object goes along when both ends of its connector do. With one attachment that is the
// connector; with more, the second is taken unless its source object is of kind 'S', in which case
// the first is. Attachments past the second are not looked at.
bool n_object_copied(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || o->attach_count <= 0 || !o->attachments)
        return false;
    std::vector<SInt16> list = handle_items<SInt16>(o->attachments, o->attach_count);
    if (list.empty())
        return false;
    SInt16 connector = list[0];
    if (list.size() >= 2) {
        const diagram_struct *second = object_record(list[1]);
        connector = second && object_kind(second->source_index) == 'S' ? list[0] : list[1];
    }
    const diagram_struct *c = object_record(connector);
    return c && connector_ends_copied(c->entity_index, c->source_index);
}

// Returns false just when memory runs out; an object that is left out also returns true. A slot of
// 0 or more is the record index of a copied container the object belongs to, and a negative one
// means it stands outside any.
bool add_object_to_scrap(SInt16 object, Rect *bounds, Scrap_Record &record, bool *first, SInt16 slot,
                         SInt16 *pending_slot)
{
    const diagram_struct *live = object_record(object);
    if (!live)
        return true;
    const UInt8 kind = live->kind;
    // A connector with one end left behind would refer to an object that is not in the record, so
    // it stays out.
    if (kind_in(kind, kConnectorKinds) && !connector_ends_copied(live->entity_index, live->source_index))
        return true;
    // For kind 'd' entity_index names its flow object, not an entity. It goes along with a
    // selected flow or a chosen container.
    if (kind == 'd') {
        const diagram_struct *flow = object_record(live->entity_index);
        if (!(flow && flow->selection_state != 0) && !in_chosen_container(object))
            return true;
    }
    if (kind == 'n' && !n_object_copied(object))
        return true;
    try {
        Scrap_Object so = raw_copy_of(*live);
        diagram_struct &o = so.record;
        const bool on_alternate = uses_alternate_geometry(live);
        if (scrap_flow_kind(kind)) {
            // The geometry on show travels as the main one, and as the alternate one too.
            if (on_alternate && point_is_set(o.alt_location)) {
                // For flows font, face and text_length are the alternate counterparts of
                // owner_sector, pipe_point_count and end_word. The alternate values must move to
                // the main fields before the main ones are copied back below: with 3 main points
                // and 5 alternate ones on show, both lists end with the 5.
                o.location = o.alt_location;
                o.owner_sector = o.font;
                o.pipe_point_count = o.face;
                so.pipe_points = so.alt_points;
                o.end_word = o.text_length;
            }
            o.alt_location = o.location;
            o.font = o.owner_sector;
            o.face = o.pipe_point_count;
            so.alt_points = so.pipe_points;
            o.text_length = o.end_word;
        } else if (kind_in(kind, kConnectorKinds)) {
            Connector_Geometry g;
            // A negative result leaves the geometry of the raw copy in place.
            if (get_connector_geometry(object, &g) >= 0) {
                o.location = g.location;
                o.label_dh = g.word1;
                o.label_dv = g.word2;
                o.end_word = g.word3;
            }
        } else {
            if (on_alternate) {
                // A 't' object with a set alternate frame takes that frame; without one it falls
                // back to the alternate location like the other kinds.
                if (kind == 't' && rect_is_set(alternate_frame(live)))
                    o.frame = alternate_frame(live);
                else if (point_is_set(live->alt_location))
                    o.location = live->alt_location;
            }
            reset_alt_geometry(&o);
        }
        if (kind == 'd')
            o.end_word = 0;
        if (kind == 'g')
            record.header.sector_flag = 1;
        so.words.word[2] = 0; // +48: no movie attachment travels
        so.words.word[4] = 0; // +68: nor a picture
        // From here on the field holds the source index instead of the selection; finish_scrap
        // uses it to find the live object and its entity.
        o.selection_state = object;
        o.partner = -1;
        const SInt16 index = SInt16(record.objects.size());
        // Hands out the container's record index; a later call that gets it as slot stores it in
        // the member's container_index.
        if (kind_in(kind, kContainerKinds) && pending_slot)
            *pending_slot = index;
        const bool in_copied_container = slot >= 0;
        // Members of a copied container do not widen the bounds, nor do objects that are not
        // shown.
        if (live->story_shown && !in_copied_container)
            unite_object_bounds(object, bounds, first);
        if (!in_copied_container) {
            o.in_container = 0;
            // For kind 'g' container_index is the length of the title, read just below, so it must
            // not be overwritten with -1.
            if (kind != 'g')
                o.container_index = -1;
        } else {
            o.container_index = slot;
        }
        if (kind == 'g' && o.container_index > 0 && live->name_or_members)
            so.title = handle_text(static_cast<Handle>(live->name_or_members), o.container_index);
        // Marks the record as shown whatever the live object says, because 0 is the mark of the
        // hidden objects finish_scrap adds.
        o.story_shown = 1;
        record.objects.push_back(std::move(so));
        record.header.object_count = SInt16(record.objects.size());
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

namespace {

// Translates source indices to record indices in place and returns the new length. Entities
// without a record are dropped, as are those shown by a hidden object, except array elements. If
// 12 is record 0, 40 has none and 7 is record 3, {12, 40, 7} becomes {0, 3}. object_index must
// already be a record index here.
template <class Find> SInt16 remap_entity_list(const Scrap_Record &record, std::vector<SInt16> *list, Find find)
{
    std::vector<SInt16> kept;
    for (SInt16 entity : *list) {
        const SInt32 r = find(entity);
        if (r < 0)
            continue;
        const Scrap_Entity &se = record.entities[size_t(r)];
        if (se.record.array_kind != kArrayElement && hidden_record(record, se.record.object_index))
            continue;
        kept.push_back(SInt16(r));
    }
    *list = std::move(kept);
    return SInt16(list->size());
}

} // namespace

// The same translation by linear search, for use without a Record_Index; the record must still
// carry its source indices in range_work.
SInt16 remap_scrap_entity_list(const Scrap_Record &record, std::vector<SInt16> *list)
{
    return remap_entity_list(record, list, [&record](SInt16 entity) { return entity_record_of(record, entity); });
}

// Returns null when memory runs out, and then writes no poster. After a stream error the remaining
// posters are skipped but the block is still returned. The record is emptied either way.
Handle finish_scrap(Scrap_Record &record, Stream stream, Sset_List_Handle copied_sets)
{
    Handle flat = nullptr;
    // Borrowed handles of the live entities, one per entity record in the same order. They stay
    // out of Scrap_Entity::poster, because the record's destructor frees the posters held there.
    std::vector<Handle> posters;
    try {
        Record_Index ix;
        for (size_t i = 0; i < record.objects.size(); ++i) {
            const SInt16 source = record.objects[i].record.selection_state;
            // Filled by hand because add_object looks at the last record alone; as there, the
            // first record of a source wins.
            if (source >= 0 && ix.object_of[size_t(source)] < 0)
                ix.object_of[size_t(source)] = SInt32(i);
        }
        auto to_object_record = [&ix](SInt16 source) { return SInt16(ix.object(source)); };
        auto entity_record = [&ix](SInt16 entity) { return ix.entity(entity); };
        // 1. The aliased objects of copied aliases travel hidden.
        for (size_t i = 0; i < record.objects.size(); ++i) {
            const diagram_struct &o = record.objects[i].record;
            // Here entity_index is still the source index of the aliased object. One that was
            // copied in its own right needs no hidden record.
            if (o.alias_flag != 1 || ix.object(o.entity_index) >= 0)
                continue;
            // Taken by value because the push_back below may move the records, after which o no
            // longer refers to a valid one. The loop reads the size anew each time, so appended
            // objects are visited too.
            const SInt16 aliased = o.entity_index;
            const diagram_struct *live = object_record(aliased);
            if (!live)
                continue;
            Scrap_Object so = raw_copy_of(*live);
            // Zero marks the object as hidden: its variable then travels without inputs and
            // dependents, and other variables' lists leave it out.
            so.record.story_shown = 0;
            so.record.selection_state = aliased;
            so.record.partner = -1;
            so.words.word[2] = so.words.word[4] = 0;
            record.objects.push_back(std::move(so));
            ix.add_object(record);
        }
        // 2. The entity records, each arrayed entity followed by its elements.
        for (size_t i = 0; i < record.objects.size(); ++i) {
            const diagram_struct o = record.objects[i].record;
            // An alias adds no entity record of its own; the variable comes in through the aliased
            // object, which step 1 has made sure is present if it exists.
            if (o.alias_flag == 1 || kind_without_entity(o.kind))
                continue;
            const SInt16 entity = entity_index_of_object(o.selection_state);
            Entity_Handle e = entity_at(entity);
            if (!e || ix.entity(entity) >= 0)
                continue;
            record.entities.push_back(entity_record_from(**e, o.story_shown == 0));
            ix.add_entity(record);
            // Must follow each entity record pushed, so that posters[i] belongs to entities[i].
            posters.push_back((*e)->poster);
            if ((*e)->array_kind == kArrayedEntity) {
                record.entities.back().set_positions = set_positions_of(entity, copied_sets);
                // Without any dimension found the array word is cleared, so the record does not
                // announce an array setup it lacks.
                if (record.entities.back().set_positions.empty())
                    record.entities.back().words[kEntityArrayWord] = 0;
                const size_t before = record.entities.size();
                Element_Walk walk{&record, &ix};
                for_each_array_element(entity, add_element_record, &walk);
                for (size_t k = before; k < record.entities.size(); ++k) {
                    Entity_Handle el = entity_at(record.entities[k].record.range_work);
                    // A null is stored for a missing poster to keep the two lists in step.
                    posters.push_back(el ? (*el)->poster : nullptr);
                }
            }
        }
        // 4. Object references become record indices.
        for (size_t i = 0; i < record.objects.size(); ++i) {
            // This pass must precede the entity pass, whose test for hidden objects reads the
            // object_index set here.
            Scrap_Object &so = record.objects[i];
            diagram_struct &o = so.record;
            std::vector<SInt16> attachments;
            for (SInt16 a : so.attachments) {
                const SInt32 r = ix.object(a);
                if (r >= 0)
                    attachments.push_back(SInt16(r));
            }
            so.attachments = std::move(attachments);
            if (so.attachments.empty())
                so.words.word[0] = 0;
            if (kind_in(o.kind, kConnectorKinds)) {
                // References to objects outside the record become -1.
                o.source_index = to_object_record(o.source_index);
                o.entity_index = to_object_record(o.entity_index);
                o.face = to_object_record(o.face);
                o.twin = to_object_record(o.twin);
            } else if (o.kind == 'd' || o.alias_flag == 1) {
                o.entity_index = to_object_record(o.entity_index);
            } else {
                // The entity is looked up through the source index, because entity_index is about
                // to be replaced by a record index.
                const SInt16 entity = entity_index_of_object(o.selection_state);
                const SInt32 r = kind_without_entity(o.kind) ? -1 : ix.entity(entity);
                o.entity_index = SInt16(r);
                if (r >= 0) {
                    Scrap_Entity &se = record.entities[size_t(r)];
                    se.record.object_index = SInt16(i);
                    // The elements stand directly behind their arrayed entity and share its
                    // object: with the entity at record 4 and elements at 5 to 7, the walk stops
                    // at 8, the first record that is not an element.
                    for (size_t k = size_t(r) + 1; k < record.entities.size() &&
                                                   record.entities[k].record.array_kind == kArrayElement;
                         ++k)
                        record.entities[k].record.object_index = SInt16(i);
                }
            }
        }
        // 5. Entity references become record indices.
        for (Scrap_Entity &se : record.entities) {
            remap_entity_list(record, &se.inputs, entity_record);
            remap_entity_list(record, &se.dependents, entity_record);
            remap_entity_list(record, &se.in_links, entity_record);
            remap_entity_list(record, &se.out_links, entity_record);
            if (se.inputs.empty())
                se.words[kEntityInputsWord] = 0;
            if (se.dependents.empty())
                se.words[kEntityDependentsWord] = 0;
            if (se.in_links.empty())
                se.words[kEntityInLinksWord] = 0;
            if (se.out_links.empty())
                se.words[kEntityOutLinksWord] = 0;
            entity_struct &e = se.record;
            if (e.conversion_mode == kConversionEntity) {
                // In this mode conversion_value is an entity index stored as a double. If that
                // entity was not copied, mode and value go back to 0; in other modes the value is
                // left alone.
                const SInt32 r = ix.entity(SInt16(e.conversion_value));
                if (r >= 0) {
                    e.conversion_value = double(r);
                } else {
                    e.conversion_mode = 0;
                    e.conversion_value = 0;
                }
            }
            e.option_entity_a = SInt16(ix.entity(e.option_entity_a));
            e.option_entity_b = SInt16(ix.entity(e.option_entity_b));
            // Flag 0x0800 stays set only while option_entity_a names a record; losing
            // option_entity_b does not clear it.
            if (e.option_entity_a < 0)
                e.flags = SInt16(UInt16(e.flags) & ~UInt16(0x0800));
            // With no incoming link left both options are dropped, even if their entities are in
            // the record.
            if (se.in_links.empty()) {
                e.option_entity_a = -1;
                e.option_entity_b = -1;
                e.flags = SInt16(UInt16(e.flags) & ~UInt16(0x0800));
            }
        }
        // The word becomes a plain 1 or 0 telling whether a poster belongs to the record; the
        // posters are written below in this same order, so a reader can match them.
        for (size_t i = 0; i < record.entities.size(); ++i)
            record.entities[i].words[kEntityPosterWord] = i < posters.size() && posters[i] ? 1 : 0;
        flat = flatten_scrap(record);
    } catch (const std::bad_alloc &) {
        flat = nullptr;
    }
    // 7. The posters of the entity records, in their order.
    if (flat && stream)
        for (Handle poster : posters)
            if (poster && !stream_error(stream))
                write_poster_object(stream, poster);
    record = Scrap_Record{};
    return flat;
}
