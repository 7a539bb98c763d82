/*
 * Pastes the clipboard into the front drawing: subscript sets merge into the model, the object
 * stream's own objects land, then the scrap record becomes new objects and entities.
 * paste_selection drives it all and hands the record through creation, list mapping, relinking,
 * renaming, recompiling and settling in that order, since later steps read indices and links that
 * earlier ones wrote. The scrap record doubles as the translation table: an entity record's
 * range_work and an object record's selection_state hold the index of what was made from it.
 * Paste-wide state sits in the paste session, the placement and g_pasting, and free_run ends the
 * session and clears g_pasting.
 */
#include "diagram/clipboard/paste_command.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/pasted_entities.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/clipboard/undo_delete.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/progress_window.h"
#include "shell/program/shell_utilities.h"
#include "store/document/subscript_streams.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The three k...Messages and Titles constants are string list numbers; the ...Item constants are
// positions within such a list, except kContainersItem, which is a menu position.
constexpr SInt16 kDiagramMessages = 1002;
constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kDiagramItemTitles = 1500;
constexpr short kSetDiffersAlert = 917;
constexpr SInt16 kNoObjectMemoryItem = 10; // list 1002
constexpr SInt16 kBadVersionItem = 12;
constexpr SInt16 kExpandedRefusalItem = 21;
constexpr SInt16 kOldPosterItem = 43;
constexpr SInt16 kProgressItem = 49;
constexpr SInt16 kSetDiffersItem = 11; // list 2500, then the set's name, then 12
constexpr SInt16 kSetDiffersTailItem = 12;
constexpr SInt16 kContainersItem = 8; // of the Diagram menu
constexpr SInt16 kFlowStepUnits = 16; // flows of records older than 1536 sit this far off
// A limit for matching, not for cutting: scrap_entity_by_name finds no match for a longer name on
// either side.
constexpr SInt16 kNameMost = 70;

// Every entry starts out null, so each call through it tests the pointer first.
Paste_Hooks g_hooks{};
const Scrap_Record *g_pasting = nullptr; // the record scrap_name_callback answers for

// --- Small helpers ---

bool in_text(const char *letters, UInt8 kind) { return kind != 0 && std::strchr(letters, kind) != nullptr; }

// The tail is appended directly to the list's text, without a separator, as with the poster name
// in refuse.
void note_alert(SInt16 list, SInt16 item, const std::string &tail = {}, short alert = kNoteAlert)
{
    show_message_alert(alert, (string_list_text(list, item) + tail).c_str());
}

// Returns a copy, empty when the entity, its name handle or either block is missing, so callers
// need no null test of their own.
std::string entity_name_text(Entity_Handle e)
{
    return e && *e && (*e)->name && *(*e)->name ? std::string(*(*e)->name) : std::string();
}

// A name as names are compared: line breaks as '_', at most 70 characters.
std::string compared_name(const char *name)
{
    // A null name becomes an empty one. The text keeps its full length here; the length test is
    // left to scrap_entity_by_name.
    std::string s = name ? name : "";
    for (char &c : s)
        if (c == '\r' || c == '\n')
            c = '_';
    return s;
}

// A record index outside the list, -1 included, gives null, so index fields meaning "none" can be
// passed straight in. The pointer reaches into scrap.entities and is good only while that vector
// stays as it is.
const Scrap_Entity *record_entity(const Scrap_Record &scrap, SInt16 record)
{
    return record >= 0 && size_t(record) < scrap.entities.size() ? &scrap.entities[size_t(record)] : nullptr;
}

// The new entity made for an entity record, -1 none.
SInt16 new_entity_of(const Scrap_Record &scrap, SInt16 record)
{
    const Scrap_Entity *se = record_entity(scrap, record);
    // range_work of the scrap's copy holds the new entity's index. It is set to -1 for each record
    // before the paste creates anything, and an index whose entity does not exist also counts as
    // none.
    const SInt16 e = se ? se->record.range_work : SInt16(-1);
    return entity_at(e) ? e : SInt16(-1);
}

// The new object made for an object record, -1 none.
SInt16 new_object_of(const Scrap_Record &scrap, SInt16 record)
{
    if (record < 0 || size_t(record) >= scrap.objects.size())
        return -1;
    // selection_state of the scrap's copy is used as the index of the new object. It is a
    // different field from the selection_state of the object on the drawing, which relinking
    // resets to 0 without harming this mapping.
    const SInt16 o = scrap.objects[size_t(record)].record.selection_state;
    return object_exists(o) ? o : SInt16(-1);
}

bool record_has_entity(const diagram_struct &r)
{
    // An alias shows another object's entity and so has none of its own. 'g' is ruled out here
    // whatever kEntityKinds lists.
    return r.alias_flag == 0 && r.kind != 'g' && kind_in(r.kind, kEntityKinds);
}

// A handle of 16-bit indices made from a list, null for an empty one.
Handle list_handle(const std::vector<SInt16> &list)
{
    if (list.empty())
        return nullptr;
    // Two bytes for each index. Null comes back both for an empty list and when memory runs out,
    // so replace_list looks at the list itself to tell the two apart.
    Handle h = NewHandle(Size(list.size() * 2));
    if (h)
        std::memcpy(*h, list.data(), list.size() * 2);
    return h;
}

// Swaps a list and its count together. The new handle is made before the old one is disposed, so a
// failed allocation leaves both as they were; an empty list leaves a null handle and a count of 0.
void replace_list(Handle *field, SInt16 *count, const std::vector<SInt16> &list)
{
    Handle h = list_handle(list);
    if (!list.empty() && !h)
        return; // memory: the old list stays
    if (*field)
        DisposeHandle(*field);
    *field = h;
    *count = SInt16(list.size());
}

// Translates record indices to new entity indices in the same order and drops those without a new
// entity. With records {4, 7, 9}, where 7 made nothing, the result holds two indices, those made
// from 4 and 9.
std::vector<SInt16> mapped_entities(const Scrap_Record &scrap, const std::vector<SInt16> &records)
{
    std::vector<SInt16> out;
    out.reserve(records.size());
    for (SInt16 r : records) {
        const SInt16 e = new_entity_of(scrap, r);
        if (e >= 0)
            out.push_back(e);
    }
    return out;
}

// The counterpart of mapped_entities for object records, dropping the ones whose object was not
// made.
std::vector<SInt16> mapped_objects(const Scrap_Record &scrap, const std::vector<SInt16> &records)
{
    std::vector<SInt16> out;
    out.reserve(records.size());
    for (SInt16 r : records) {
        const SInt16 o = new_object_of(scrap, r);
        if (o >= 0)
            out.push_back(o);
    }
    return out;
}

// --- Subscript sets ---

struct Merge_State {
    Sset_List_Handle pasted = nullptr; // the copy's Subscript_Set_List, null none
};

// Null when there is no simulation model or it holds no model; merge_subscript_sets then has
// nothing to merge into and lets the paste go on.
Sset_List_Handle model_sets()
{
    Simulation_Handle sim = current_simulation_model();
    if (!sim || !*sim || !(*sim)->model)
        return nullptr;
    return reinterpret_cast<Sset_List_Handle>(model_sset_list((*sim)->model));
}

std::string set_name_text(Sset_Handle set)
{
    Handle name = set ? sset_name(set) : nullptr;
    return name && *name ? std::string(*name) : std::string();
}

// The model gets a clone because the pasted list keeps its own sets until free_run disposes it.
// The clone belongs to the model once append_sset succeeds; before that it is disposed here.
bool clone_into_model(Sset_List_Handle model, Sset_Handle set)
{
    Sset_Handle clone = clone_sset(set);
    if (!clone)
        return false;
    // The clone drops the user list it took over from the copied set before it joins the model.
    drop_sset_user_list(clone);
    if (!append_sset(model, clone)) {
        dispose_sset(clone);
        return false;
    }
    return true;
}

// Merges the pasted sets into the model's; false when the user declined a renaming (the paste
// ends, the sets merged before stay).
bool merge_subscript_sets(Sset_List_Handle pasted)
{
    // Without a pasted list or a model there is nothing to reconcile, which counts as success.
    Sset_List_Handle model = model_sets();
    if (!pasted || !model)
        return true;
    // A set is handled in one of three ways: a name the model lacks is cloned in, a set of the
    // same name and elements is shared as it stands, and one whose elements differ is renamed
    // first, if the user agrees.
    for (SInt32 p = sset_list_first(pasted); p != sset_list_end(pasted) && p >= 0; p = sset_list_next(pasted, p)) {
        Sset_Handle set = sset_at_position(pasted, p);
        const std::string name = set_name_text(set);
        if (name.empty())
            continue;
        Sset_Handle own = find_sset_by_name(model, name.c_str());
        if (!own) {
            clone_into_model(model, set);
            continue;
        }
        if (same_sset_elements(own, set))
            continue;
        const std::string message = string_list_text(kFileMessages, kSetDiffersItem) + " \"" + name + "\" " +
                                    string_list_text(kFileMessages, kSetDiffersTailItem);
        // A zero answer from the alert is the user declining, which ends the whole paste in
        // paste_selection.
        if (!show_message_alert(kSetDiffersAlert, message.c_str()))
            return false;
        std::string renamed;
        // Looks for the first free numbered name in both lists: "Region" becomes "Region_1", or
        // "Region_2" when either list already has "Region_1". The pasted list is searched too,
        // since one of its later sets could bring that very name.
        for (int n = 1; n < 32000; ++n) {
            renamed = name + "_" + std::to_string(n);
            if (!find_sset_by_name(model, renamed.c_str()) && !find_sset_by_name(pasted, renamed.c_str()))
                break;
        }
        Handle text = new_text_handle(renamed.c_str());
        if (!text)
            return false;
        // The old name handle is fetched before the new one replaces it, as the set could not give
        // it back afterwards. The renaming is made on the pasted set; the model's own set keeps
        // its name.
        Handle old = sset_name(set);
        set_sset_name(set, text);
        if (old)
            DisposeHandle(old);
        try {
            // The session keeps the set's position in the pasted list and its name from before the
            // renaming.
            paste_session().renamed_sets.push_back(Renamed_Set{p, name});
        } catch (const std::bad_alloc &) {
            return false;
        }
        // Cloned only after the renaming, so that the model receives the set under its new name.
        clone_into_model(model, set);
    }
    return true;
}

// Reads the set list that may stand at the stream's current position. A null result means no
// stream, no list or a failed read, and the caller goes on without sets in each case. The list
// returned is the caller's to dispose.
Sset_List_Handle read_pasted_sets(Stream stream)
{
    if (!stream)
        return nullptr;
    const bool skipping = stream_skips_other_types(stream);
    // With skipping off, a record of another type is reported as an error instead of being passed
    // over in search of a set list, which would lose the objects in between.
    stream_set_skip_other_types(stream, false);
    // The number of objects read so far tells the two failures apart: an unchanged count means
    // that no record was taken, a higher one that reading broke off inside the list.
    const long mark = stream_objects_read(stream);
    auto list = static_cast<Sset_List_Handle>(
        stream_read_object(stream, read_sset_list, "Subscript_Set_List", nullptr, kStoreHandle, false));
    if (stream_error(stream)) {
        list = nullptr;
        if (stream_objects_read(stream) == mark)
            stream_take_error(stream); // a stream without the record is read on from where it stands
        else
            free_objects_read_since(stream, mark); // a record cut inside: the stream stays damaged
    }
    // The caller's setting comes back on the failing paths as well.
    stream_set_skip_other_types(stream, skipping);
    return list;
}

// --- Refusals ---

bool arrayed_refused_kind(UInt8 kind) { return in_text("sAlqz", kind) || is_flow_kind(kind); }

// The refusal of a record read for this drawing: the item of list 1002 (0 none); for old posters
// the name of the first entity carrying one.
SInt16 record_refusal(const Scrap_Record &scrap, std::string *poster_name)
{
    // The tests run from version to open containers to posters, and the first that applies decides
    // the message.
    const UInt16 version = scrap.header.version;
    if (!scrap_version_accepted(version))
        return kBadVersionItem;
    // While containers are expanded, a record with a sector, a container or an arrayed entity of
    // certain kinds is turned away whole; no part of it is pasted.
    if (svc_containers_expanded()) {
        if (scrap.header.sector_flag)
            return kExpandedRefusalItem;
        for (const Scrap_Object &so : scrap.objects)
            if (kind_in(so.record.kind, kContainerKinds) || so.record.kind == 'g')
                return kExpandedRefusalItem;
        for (const Scrap_Entity &se : scrap.entities)
            if (se.record.array_kind == kArrayedEntity && arrayed_refused_kind(se.record.kind))
                return kExpandedRefusalItem;
    }
    // Records below version 1026 are refused when an entity has a poster, found either as poster
    // data or as a nonzero poster word. This is the one case that fills *poster_name.
    if (version < 1026)
        for (const Scrap_Entity &se : scrap.entities)
            if (se.poster || se.words[kEntityPosterWord]) {
                *poster_name = se.name;
                return kOldPosterItem;
            }
    return 0;
}

// --- Progress ---

struct Progress {
    // Steps expected and steps taken. Both are set afresh when a paste begins its progress window.
    SInt32 total = 0;
    SInt32 done = 0;
};
Progress g_progress;

void advance_progress(void *)
{
    ++g_progress.done;
    // The window is updated at every 64th step, at 64, 128, 192 and so on. The count is capped at
    // the total because the total is an estimate made from the number of object records.
    if (g_progress.total > 0 && (g_progress.done & 63) == 0)
        update_progress(nullptr, std::min(g_progress.done, g_progress.total));
}

// --- Identity mode ---

bool drawing_and_model_empty()
{
    // True only when both the drawing and the simulation model exist and hold nothing. A missing
    // one gives false, so the paste takes the general way that maps indices.
    Drawing_Handle d = current_drawing_model();
    Simulation_Handle sim = current_simulation_model();
    if (!d || !sim)
        return false;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i))
            return false;
    return first_entity_index(sim) == entity_index_end(sim);
}

// --- Step 11: lists to the new indices ---

void remap_entity_record(const Scrap_Record &scrap, const Scrap_Entity &se, UInt16 document_version)
{
    // Replaces the record indices inside one new entity by entity indices. The four lists go first
    // because the conversion and option fields below depend on how many inputs are left.
    Entity_Handle e = entity_at(se.record.range_work);
    if (!e)
        return;
    entity_struct *x = *e;
    replace_list(&x->inputs, &x->input_count, mapped_entities(scrap, se.inputs));
    x = *e;
    replace_list(&x->dependents, &x->dependent_count, mapped_entities(scrap, se.dependents));
    x = *e;
    replace_list(&x->in_links, &x->in_link_count, mapped_entities(scrap, se.in_links));
    x = *e;
    replace_list(&x->out_links, &x->out_link_count, mapped_entities(scrap, se.out_links));
    x = *e;
    // A conversion factor or option entity is kept only while the entity still has an input after
    // the mapping.
    const bool has_inputs = x->input_count > 0;
    if (x->conversion_mode == kConversionEntity) {
        const SInt16 factor = has_inputs ? new_entity_of(scrap, SInt16(se.record.conversion_value)) : SInt16(-1);
        if (factor >= 0) {
            x->conversion_value = factor;
        } else {
            // The factor was not pasted, so the mode goes back to none together with its value; a
            // mode left at kConversionEntity would take the 0 for an entity index.
            x->conversion_mode = kConversionNone;
            x->conversion_value = 0;
        }
    }
    // Older documents kept raw record indexes here, which would name arbitrary variables.
    const bool rewrite = document_version >= 768;
    const SInt16 a = rewrite && has_inputs ? new_entity_of(scrap, se.record.option_entity_a) : SInt16(-1);
    // -1 means no entity. Only option_entity_a has a flag bit of its own that must be cleared
    // along with it.
    x->option_entity_a = a;
    if (a < 0)
        x->flags = SInt16(x->flags & ~kFlagOptionEntityA);
    x->option_entity_b = rewrite && has_inputs ? new_entity_of(scrap, se.record.option_entity_b) : SInt16(-1);
}

// Turns attachment and entity lists from record indices into new ones. Each list is replaced
// whole, so entries added beforehand would be lost; for that reason relinking, which adds members
// and aliases, comes afterwards.
void remap_pasted_lists(Scrap_Record &scrap)
{
    for (const Scrap_Object &so : scrap.objects) {
        const SInt16 o = so.record.selection_state;
        if (!so.record.story_shown || !object_exists(o))
            continue;
        diagram_struct *x = object_record(o);
        std::vector<SInt16> list = mapped_objects(scrap, so.attachments);
        replace_list(&x->attachments, &x->attach_count, list);
    }
    const UInt16 document_version = UInt16(scrap.header.document_version);
    for (const Scrap_Entity &se : scrap.entities)
        remap_entity_record(scrap, se, document_version);
}

// --- Relinking ---

SInt16 object_container(SInt16 object)
{
    // A container index that names no existing object counts as no container.
    const diagram_struct *o = object_record(object);
    return o && object_exists(o->container_index) ? o->container_index : SInt16(-1);
}

bool container_open(SInt16 container)
{
    return container >= 0 && is_expanded_container(container);
}

// A pasted connector crossing its container's edge without a companion of its own gets one
// from the container's edge (the twin drawn while the container is compressed); nothing for a
// missing object or a container of another kind.
void relink_connector_container(UInt8 kind, SInt16 connector, SInt16 container)
{
    if (!object_exists(connector) || !is_container_kind(container))
        return;
    // Only a twin that was really made needs drawing; a negative result means none was.
    const SInt16 twin = add_twin_connector(kind, connector, container);
    if (twin >= 0)
        svc_inval_object(twin);
}

void relink_connector(const Scrap_Record &scrap, SInt16 object)
{
    diagram_struct *x = object_record(object);
    // Up to here the end fields still hold record indices from the scrap. For a connector
    // entity_index is the target object and source_index the source object; an end that was not
    // pasted becomes -1.
    x->entity_index = new_object_of(scrap, x->entity_index);
    x->source_index = new_object_of(scrap, x->source_index);
    // Noted before the mapping, which can itself turn twin into -1 when the companion was not
    // pasted.
    const bool had_twin = x->twin != -1;
    if (x->face != -1)
        x->face = new_object_of(scrap, x->face);
    if (x->twin != -1)
        x->twin = new_object_of(scrap, x->twin);
    const SInt16 source = x->source_index, target = x->entity_index;
    const SInt16 source_box = object_container(source), target_box = object_container(target);
    // The connector becomes a member of the container its source is in.
    if (source_box >= 0)
        container_add_member(object, source_box);
    // Both ends in the same container, or both in none: no edge is crossed, and neither a twin nor
    // new points are needed.
    if (source_box == target_box)
        return;
    if (!had_twin && source_box >= 0)
        relink_connector_container(object_record(object)->kind, object, source_box);
    // Fetched again because making the twin adds an object, after which the earlier pointer may no
    // longer hold.
    x = object_record(object);
    // A point of {-1, -1} counts as unset. arc3_location is cleared for every connector that
    // crosses an edge, location also when it enters an open container from outside, and location
    // and alt_location when it runs between two containers.
    x->arc3_location = Point{-1, -1};
    if (source_box < 0 && container_open(target_box))
        x->location = Point{-1, -1};
    if (source_box >= 0 && target_box >= 0) {
        x->location = Point{-1, -1};
        x->alt_location = Point{-1, -1};
    }
    // The twin's own points are cleared as well when it lies in an open container.
    if (had_twin && object_exists(x->twin) && container_open(object_container(x->twin))) {
        diagram_struct *t = object_record(x->twin);
        t->location = t->alt_location = t->arc3_location = Point{-1, -1};
    }
}

// The highest N among the entity names "CONTAINER_N" (the 'S' default prefix, upper-cased).
SInt16 highest_s_number()
{
    Str255 format;
    GetIndString(format, kDiagramMessages, 32);
    // Byte 0 of a Pascal string is its length, so an empty or missing list entry gives 0. The
    // result is capped at 32767 to fit the 16-bit serial: names up to CONTAINER_7 give 7.
    if (format[0] == 0)
        return 0;
    return SInt16(std::min<SInt32>(highest_name_number_for_prefix(format), 32767));
}

} // namespace

// --- Queries ---

namespace {

// The sectors of the drawing, gathered once for a whole paste (a paste makes none while it
// relinks); empty when not gathered.
struct Sector_Cache {
    // The list counts only while this is set and the drawing is still the one it was gathered
    // from.
    bool gathered = false;
    Drawing_Handle drawing = nullptr;
    std::vector<SInt16> sectors;
};
Sector_Cache g_sectors;

// Returns either the cache or the caller's scratch list filled by a scan of all slots, so the
// reference must not outlive scratch.
const std::vector<SInt16> &drawing_sectors(std::vector<SInt16> &scratch)
{
    if (g_sectors.gathered && g_sectors.drawing == current_drawing_model())
        return g_sectors.sectors;
    scratch.clear();
    for (SInt16 s = 0; s < object_slot_end(); ++s)
        if (object_kind(s) == 'g')
            scratch.push_back(s);
    return scratch;
}

void gather_sectors()
{
    // Cleared first, so that drawing_sectors scans the drawing instead of handing back the old
    // list.
    g_sectors.gathered = false;
    g_sectors.sectors.clear();
    std::vector<SInt16> scratch;
    g_sectors.sectors = drawing_sectors(scratch);
    g_sectors.drawing = current_drawing_model();
    g_sectors.gathered = true;
}

void forget_sectors() { g_sectors = Sector_Cache{}; }

} // namespace

// Tells whether an object lies wholly inside a selected sector with the right flag bits; relinking
// then leaves it unselected. A sector itself always counts as inside.
bool within_flagged_sector(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return false;
    if (o->kind == 'g')
        return true;
    std::vector<SInt16> scratch;
    bool measured = false;
    Rect r{};
    for (SInt16 s : drawing_sectors(scratch)) {
        const diagram_struct *g = object_record(s);
        // The slot is checked again because the list may come from the cache. The sector must be
        // selected, with bit 1 of flag_word set and bit 0 clear.
        if (!g || g->kind != 'g' || g->selection_state == 0 || (g->flag_word & 0x3) != 0x2)
            continue;
        // The bounds are worked out once, at the first sector that qualifies, and converted from
        // window to model units to be comparable with the sector's frame.
        if (!measured) {
            r = object_bounds(object); // a container's box, another object's rectangle
            window_to_model_rect(&r);
            measured = true;
        }
        // Touching edges count as inside: a frame from 0 to 100 holds an object that also runs
        // from 0 to 100.
        const Rect &f = g->frame;
        if (r.top >= f.top && r.left >= f.left && r.bottom <= f.bottom && r.right <= f.right)
            return true;
    }
    return false;
}

// A name is free when no entity has it or when its holder is the object's own entity, so an object
// may keep its name. A null or empty name is never free.
bool entity_name_free_for_object(const char *name, SInt16 object)
{
    if (!name || !name[0])
        return false;
    const short holder = find_entity_by_name(name);
    return holder < 0 || holder == entity_index_of_object(object);
}

// Finds the first entity record with this name, or -1. Line breaks on both sides are compared as
// '_', which lets a name found in an equation match a record whose name is broken over two lines.
SInt16 scrap_entity_by_name(const char *name, const Scrap_Record &scrap)
{
    if (!name || !name[0])
        return -1;
    const std::string wanted = compared_name(name);
    if (wanted.size() > size_t(kNameMost))
        return -1;
    for (size_t i = 0; i < scrap.entities.size(); ++i) {
        const std::string &n = scrap.entities[i].name;
        if (n.empty() || n.size() > size_t(kNameMost))
            continue;
        if (names_equal(compared_name(n.c_str()).c_str(), wanted.c_str()))
            return SInt16(i);
    }
    return -1;
}

// The callback has no argument for the record, so it takes it from g_pasting; outside a paste it
// answers -1.
SInt16 scrap_name_callback(const char *name) { return g_pasting ? scrap_entity_by_name(name, *g_pasting) : SInt16(-1); }

// Works in place and returns the new count. The write position never passes the read position, so
// no unread entry is overwritten: {3, 5, 8} with 5 not pasted leaves two entries. A null list
// gives 0.
SInt16 remap_entity_list_to_new(const Scrap_Record &scrap, SInt16 *list, SInt16 count)
{
    SInt16 kept = 0;
    for (SInt16 k = 0; list && k < count; ++k) {
        const SInt16 e = new_entity_of(scrap, list[k]);
        if (e >= 0)
            list[kept++] = e;
    }
    return kept;
}

// Joins each new object to its new neighbours and entity, then selects it. It needs the objects
// and entities already made and the lists mapped, and it leaves the scrap record's own indices
// untouched for the steps that follow.
void relink_pasted_objects(Scrap_Record &scrap)
{
    gather_sectors();
    // Selected one by one like a group's members: the active object is chosen once afterwards.
    Selection_State &selecting = selection_state();
    const bool member_select = selecting.member_select;
    selecting.member_select = true;
    bool holds_containers = false;
    // Whether the paste brings a container of its own; only then does lying in a container keep an
    // object unselected below.
    for (const Scrap_Object &so : scrap.objects)
        holds_containers = holds_containers || (so.record.story_shown && kind_in(so.record.kind, kContainerKinds));
    for (size_t r = 0; r < scrap.objects.size(); ++r) {
        const Scrap_Object &so = scrap.objects[r];
        const SInt16 object = new_object_of(scrap, SInt16(r));
        if (!so.record.story_shown || object < 0)
            continue;
        advance_progress(nullptr);
        diagram_struct *x = object_record(object);
        const UInt8 kind = x->kind;
        if (kind_in(kind, kConnectorKinds)) {
            relink_connector(scrap, object);
        } else if (kind == 'd') {
            // For kind 'd' entity_index is the index of another object, not of an entity.
            x->entity_index = new_object_of(scrap, x->entity_index);
        } else if (kind == 'g' || kind == 't') {
            // Sectors are always selected; a text block only when no selected sector holds it.
            // Neither needs the entity and grid steps below.
            x->selection_state = 0;
            if (kind == 'g' || !within_flagged_sector(object))
                select_object(object);
            svc_inval_object(object);
            continue;
        } else if (x->alias_flag != 0 && kind != 'n') {
            // An alias points at the object it shows. A partner of 0 or more names an entity
            // already in the model and the object comes from there; otherwise it is the one pasted
            // from the record's entity_index.
            const SInt16 existing = so.record.partner;
            SInt16 shown = -1;
            if (existing >= 0 && entity_at(existing))
                shown = entity_diagram_object(existing);
            else
                shown = new_object_of(scrap, so.record.entity_index);
            x->entity_index = shown;
            x->partner = -1;
            // Only an object outside the record has to be told of its new alias here; a pasted one
            // brought its attachments along in its own record.
            if (existing >= 0 && shown >= 0)
                svc_attach_list_add(shown, object);
        } else if (record_has_entity(so.record)) {
            const SInt16 e = new_entity_of(scrap, so.record.entity_index);
            x->entity_index = e;
            // The link is written in both directions. The elements of an arrayed entity follow one
            // another in the table, and their object_index holds the index of the arrayed entity
            // rather than of an object.
            if (Entity_Handle h = entity_at(e)) {
                (*h)->object_index = object;
                for (SInt16 el = first_array_element(e), k = 0; el >= 0 && k < array_element_count(e); ++k)
                    if (Entity_Handle eh = entity_at(SInt16(el + k)); eh && (*eh)->array_kind == kArrayElement)
                        (*eh)->object_index = e;
            }
        }
        x = object_record(object);
        // These kinds enter the grid only now, after their links have been written, with their
        // bounds cached just before.
        if (kind_in(x->kind, kFlowKinds) || x->kind == 'd' || x->kind == 'n') {
            cache_object_bounds(object);
            grid_insert_object(object);
        }
        x = object_record(object);
        // The field on the drawn object starts from unselected, so that the select calls below
        // decide its state.
        x->selection_state = 0;
        if (x->kind == 'S')
            x->serial = highest_s_number();
        const bool in_box = object_container(object) >= 0;
        // What lies in a selected sector, or in a container when the paste holds containers, is
        // redrawn but not selected on its own.
        if (within_flagged_sector(object) || (holds_containers && in_box)) {
            svc_inval_object(object);
            continue;
        }
        if (kind_in(x->kind, kContainerKinds))
            select_container(object);
        else
            select_object(object);
        svc_inval_object(object);
    }
    // The caller's selection mode comes back, and the sector cache goes, since it is valid only
    // while no sector is added or removed.
    selecting.member_select = member_select;
    forget_sectors();
}

namespace {

// Every whole name of the text that names a renamed record is written as its final name. One
// pass over the text, so that a name taken by one renaming is not renamed again.
bool rewrite_pasted_names(const std::string &text, const Scrap_Record &scrap,
                          const std::vector<std::string> &final_names, std::string *out)
{
    // Scans comments, numbers, names and single characters in turn. With A renamed to B and B to
    // C, "A + B" becomes "B + C"; two separate replacements would have given "C + C".
    bool changed = false;
    out->clear();
    out->reserve(text.size() + 16);
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const UInt8 c = UInt8(text[i]);
        // Text in braces is copied as it is, names included; without a closing brace it runs to
        // the end of the equation.
        if (c == '{') {
            const size_t end = text.find('}', i);
            const size_t stop = end == std::string::npos ? n : end + 1;
            out->append(text, i, stop - i);
            i = stop;
            continue;
        }
        // A number is taken whole, so that the e in 2.5e-3 is not read as the start of a name. A
        // sign belongs to it only right after an e, so 2-3 stops after the 2.
        if ((c >= '0' && c <= '9') || c == '.') {
            size_t j = i;
            while (j < n && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.' || text[j] == 'e' || text[j] == 'E' ||
                             ((text[j] == '+' || text[j] == '-') && j > i && (text[j - 1] == 'e' || text[j - 1] == 'E'))))
                ++j;
            out->append(text, i, j - i);
            i = j;
            continue;
        }
        if (is_name_start(c)) {
            // The longest run of name characters is compared, so a renamed "rate" leaves "rate_2"
            // alone.
            size_t j = i + 1;
            while (j < n && is_name_char(UInt8(text[j])))
                ++j;
            const std::string name = text.substr(i, j - i);
            const SInt16 r = scrap_entity_by_name(name.c_str(), scrap);
            if (r >= 0 && size_t(r) < final_names.size() && !final_names[size_t(r)].empty() &&
                final_names[size_t(r)] != name) {
                *out += final_names[size_t(r)];
                changed = true;
            } else {
                *out += name;
            }
            i = j;
            continue;
        }
        *out += char(c);
        ++i;
    }
    return changed;
}

} // namespace

// Brings equations in line with names that changed because the model already used them. It relies
// on dependents lists that hold new entity indices, so it runs after remap_pasted_lists.
void rename_in_pasted_equations(Scrap_Record &scrap)
{
    // The final name of each record whose new entity exists; empty when unchanged or none.
    std::vector<std::string> final_names(scrap.entities.size());
    bool any = false;
    for (size_t r = 0; r < scrap.entities.size(); ++r) {
        Entity_Handle e = entity_at(new_entity_of(scrap, SInt16(r)));
        if (!e)
            continue;
        // Both names are compared in their '_' form, which is also the form written into the
        // equations, so a mere difference in line breaks is no renaming.
        std::string now = compared_name(entity_name_text(e).c_str());
        if (now != compared_name(scrap.entities[r].name.c_str())) {
            final_names[r] = now;
            any = true;
        }
    }
    if (!any)
        return;
    // The dependents of renamed records, each rewritten once.
    std::vector<SInt16> dependents;
    for (size_t r = 0; r < scrap.entities.size(); ++r) {
        if (final_names[r].empty())
            continue;
        Entity_Handle e = entity_at(new_entity_of(scrap, SInt16(r)));
        if (!e || !(*e)->dependents)
            continue;
        // The stored count is limited to what the handle really holds, at two bytes an index.
        const SInt16 count = SInt16(std::min<Size>((*e)->dependent_count, GetHandleSize((*e)->dependents) / 2));
        for (SInt16 k = 0; k < count; ++k)
            dependents.push_back(reinterpret_cast<SInt16 *>(*(*e)->dependents)[k]);
    }
    // An equation that uses two renamed entities is listed twice. Sorting and dropping duplicates
    // keeps it to one rewriting, as a second would rename names the first had just written.
    std::sort(dependents.begin(), dependents.end());
    dependents.erase(std::unique(dependents.begin(), dependents.end()), dependents.end());
    std::string rewritten;
    for (SInt16 d : dependents) {
        Entity_Handle e = entity_at(d);
        if (!e || !(*e)->equation || !*(*e)->equation || !(*(*e)->equation)[0])
            continue;
        const std::string text = *(*e)->equation;
        // The length is passed on as a 16-bit number, so a text of 32767 characters or more is not
        // stored and the equation stays as it was.
        if (rewrite_pasted_names(text, scrap, final_names, &rewritten) && rewritten.size() < 32767)
            set_entity_equation(e, rewritten.c_str(), SInt16(rewritten.size()));
    }
}

// Settles kind, conversion and status of one new entity, in that order, because the kind decides
// whether the equation is compiled at all.
void recompile_pasted_entity(SInt16 record, UInt8 kind, Scrap_Record &scrap)
{
    const SInt16 e = new_entity_of(scrap, record);
    Entity_Handle h = entity_at(e);
    if (!h)
        return;
    // 1. Discrete flows without a source are plain flows; so is an 'r' flow with neither.
    const bool no_source = (*h)->in_link_count == 0;
    if (no_source && (in_text("kmouy", kind) || (kind == 'r' && r_flow_first_input(e) < 0))) {
        rule_change_entity_kind(e, 'f');
        // The handle is looked up again after the change of kind, and the new kind is used for the
        // status below.
        h = entity_at(e);
        if (!h)
            return;
        kind = 'f';
    }
    // 2. A conversion by another entity keeps it only when that one was pasted with it.
    if ((*h)->conversion_mode == kConversionEntity) {
        // The factor is found by way of its name: record index to record, name to the first record
        // of that name, and from there to the new entity. A miss anywhere ends at -1 and removes
        // the conversion.
        SInt16 factor = -1;
        if ((*h)->input_count > 0) {
            const Scrap_Entity &se = scrap.entities[size_t(record)];
            const Scrap_Entity *named = record_entity(scrap, SInt16(se.record.conversion_value));
            const SInt16 r = named ? scrap_entity_by_name(named->name.c_str(), scrap) : SInt16(-1);
            factor = new_entity_of(scrap, r);
        }
        if (factor >= 0) {
            (*h)->conversion_value = factor;
        } else {
            (*h)->conversion_mode = kConversionNone;
            (*h)->conversion_value = 0;
        }
    }
    // 3. The status.
    if (kind == 'o' || kind == 'u') {
        // These two kinds get status 1 without their equation being compiled.
        svc_set_entity_status_flag(e, 1);
        return;
    }
    std::string text = (*h)->equation && *(*h)->equation ? std::string(*(*h)->equation) : std::string();
    // An empty equation is not compiled and leaves the status at 0; otherwise the compiler's
    // result decides.
    const short ok = text.empty() ? 0 : compile_equation(text.c_str(), e, nullptr, -1);
    svc_set_entity_status_flag(e, ok ? 1 : 0);
}

// Goes by object records, so aliases and kind 'S' are passed over and array elements are reached
// through their arrayed entity.
void recompile_pasted_entities(Scrap_Record &scrap)
{
    for (const Scrap_Object &so : scrap.objects) {
        if (!so.record.story_shown || !record_has_entity(so.record) || so.record.kind == 'S')
            continue;
        const SInt16 record = so.record.entity_index;
        const Scrap_Entity *se = record_entity(scrap, record);
        if (!se || new_entity_of(scrap, record) < 0)
            continue;
        advance_progress(nullptr);
        recompile_pasted_entity(record, so.record.kind, scrap);
        const SInt16 e = new_entity_of(scrap, record);
        Entity_Handle h = entity_at(e);
        if (!h || (*h)->array_kind != kArrayedEntity)
            continue;
        // Unless the elements have equations of their own, the arrayed entity's equation is spread
        // over them first, so that the loop below compiles the final texts.
        if (!((*h)->entity_options & kOptionOwnEquations)) {
            distribute_array_equation(e);
            set_element_flow_constants(e);
        }
        // The element records follow their arrayed entity's record.
        for (size_t k = size_t(record) + 1; k < scrap.entities.size(); ++k) {
            if (scrap.entities[k].record.array_kind != kArrayElement)
                break;
            recompile_pasted_entity(SInt16(k), scrap.entities[k].record.kind, scrap);
        }
    }
}

namespace {

// --- Finishing ---

// Whether the middle segment of a route runs horizontally; false without a segment.
bool middle_segment_horizontal(const Point *points, SInt16 count, bool *known)
{
    *known = points && count >= 2;
    if (!*known)
        return false;
    const SInt16 segments = SInt16(count - 1);
    // Four points make three segments and the index is 1, the true middle; five points make four
    // and the index is again 1, the earlier of the two middle ones.
    const SInt16 first = SInt16((segments - 1) / 2);
    return points[first].v == points[first + 1].v;
}

void shift_point(Point *p, bool horizontal)
{
    // An unset point stays unset; shifting it would turn {-1, -1} into a real position.
    if (!point_is_set(*p))
        return;
    if (horizontal)
        p->v = SInt16(p->v - kFlowStepUnits);
    else
        p->h = SInt16(p->h - kFlowStepUnits);
}

} // namespace

// Moves a flow from an old record 16 units across its run: up when the middle segment is
// horizontal, left otherwise. Returns false, having changed nothing, when the flow has fewer than
// two route points; true tells the caller to redraw.
bool move_old_flow(SInt16 flow)
{
    diagram_struct *x = object_record(flow);
    if (!x)
        return false;
    bool known = false;
    // The number of points is limited by the size of the handle, at four bytes a point.
    SInt16 n = x->pipe_points ? SInt16(std::min<Size>(x->pipe_point_count, GetHandleSize(x->pipe_points) / 4)) : 0;
    const bool horizontal =
        middle_segment_horizontal(n > 0 ? reinterpret_cast<Point *>(*x->pipe_points) : nullptr, n, &known);
    if (!known)
        return false;
    const Point before = x->location;
    shift_point(&x->location, horizontal);
    if (has_alt_location(flow) && x->text) {
        // For a flow with an alternative location the text handle holds the points of its second
        // route and face their number; that route picks its own direction.
        const SInt16 m = SInt16(std::min<Size>(x->face, GetHandleSize(x->text) / 4));
        bool alt_known = false;
        const bool alt_horizontal =
            middle_segment_horizontal(m > 0 ? reinterpret_cast<Point *>(*x->text) : nullptr, m, &alt_known);
        if (alt_known)
            shift_point(&x->alt_location, alt_horizontal);
    }
    // The attached pipes get the distance actually moved, (0, -16) as h and v for a horizontal
    // flow.
    reroute_attached_pipes(flow, SInt16(x->location.h - before.h), SInt16(x->location.v - before.v));
    return true;
}

namespace {

void finish_by_history(const Scrap_Record &scrap, bool container_expanded)
{
    Run_Specs *run = current_run_specs();
    if (run && run->flagged_entity_count > 0 && g_hooks.apply_stop_watch_setting)
        g_hooks.apply_stop_watch_setting();
    // When no container was laid out again, the menu item gets its title from the list back, and
    // it and the item after it are enabled.
    if (!container_expanded) {
        if (MenuHandle menu = loaded_menu(kDiagramMenu)) {
            Str255 text;
            GetIndString(text, kDiagramItemTitles, 6);
            if (text[0])
                SetItem(menu, kContainersItem, text);
        }
        svc_enable_menu_item(kDiagramMenu, kContainersItem, true);
        svc_enable_menu_item(kDiagramMenu, kContainersItem + 1, true);
    }
    const UInt16 version = scrap.header.version;
    const bool document_768 = UInt16(scrap.header.document_version) >= 768;
    bool redraw = false;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        // deselect_all ran before the paste, so what is selected now is what relinking selected.
        if (!o || !o->selection_state || !o->story_shown)
            continue;
        if (version < 768 && g_hooks.convert_old_kind_data && record_has_entity(*o))
            g_hooks.convert_old_kind_data(o->entity_index, document_768);
        // Fetched again because the hook may have changed the object's data.
        o = object_record(i);
        if (version < 1536 && o->alias_flag == 0 && kind_in(o->kind, kFlowKinds))
            redraw = move_old_flow(i) || redraw;
    }
    // The record comes from a display with other settings, so the pipes at the selected converters
    // are routed again with no displacement.
    if (scrap.header.display_bits != scrap_display_bits())
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            const diagram_struct *o = object_record(i);
            if (o && o->selection_state && o->story_shown && kind_in(o->kind, kConverterKinds)) {
                reroute_attached_pipes(i, 0, 0);
                redraw = true;
            }
        }
    if (redraw)
        svc_inval_diagram_window();
}

// Step 13: the index, containers laid out, 'r' flows named, sectors assigned.
bool settle_pasted_objects(const Scrap_Record &scrap)
{
    // Becomes true when a container was laid out again, which keeps finish_by_history from
    // resetting the Diagram menu.
    bool expanded = false;
    for (size_t r = 0; r < scrap.objects.size(); ++r) {
        const SInt16 object = new_object_of(scrap, SInt16(r));
        const diagram_struct *o = object_record(object);
        if (!o || !scrap.objects[r].record.story_shown)
            continue;
        const SInt16 entity = o->alias_flag == 0 && record_has_entity(*o) ? o->entity_index : SInt16(-1);
        if (!entity_at(entity))
            continue;
        svc_entity_index_add(entity);
        if (kind_in(o->kind, kContainerKinds) && (o->selection_state & kContainerChosen) && container_open(object)) {
            // Closing and opening an open container again lays it out with the contents it has
            // now.
            compress_container(object);
            expand_container(object);
            expanded = true;
        }
        o = object_record(object);
        if (kind_in(o->kind, kFlowKinds)) {
            // A flow that fills an aggregate can change what an 'r' flow without a source is
            // called, so that flow is renamed and redrawn.
            if (flow_fills_aggregate(entity)) {
                const SInt16 r_flow = sourceless_r_flow_of_sink(entity);
                if (r_flow >= 0 && flow_binding_hooks().rename_r_flow) {
                    flow_binding_hooks().rename_r_flow(r_flow);
                    svc_inval_object(entity_diagram_object(r_flow));
                }
            }
            Entity_Handle e = entity_at(entity);
            if (e && (*e)->kind == 'r' && (*e)->in_link_count > 0 && flow_binding_hooks().refresh_r_flow_inflows)
                flow_binding_hooks().refresh_r_flow_inflows(entity);
        }
    }
    // Goes over all objects, not only the new ones, since a pasted sector may enclose objects that
    // were there before.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i))
            assign_object_to_sector(i);
    return expanded;
}

// Step 14: each new flow takes the kind its ends call for.
void settle_flow_kinds(const Scrap_Record &scrap)
{
    for (size_t r = 0; r < scrap.objects.size(); ++r) {
        const Scrap_Object &so = scrap.objects[r];
        if (!so.record.story_shown || so.record.alias_flag || !kind_in(so.record.kind, kFlowKinds))
            continue;
        const SInt16 flow = new_entity_of(scrap, so.record.entity_index);
        Entity_Handle e = entity_at(flow);
        if (!e)
            continue;
        // The kind follows from the entities at the flow's two ends; '?' and 255 are answers that
        // name no kind and leave the flow as it is.
        const UInt8 wanted = pipe_flow_kind(first_in_link(flow), flow, first_out_link(flow));
        if (wanted != '?' && wanted != UInt8(-1) && wanted != (*e)->kind)
            rule_change_entity_kind(flow, wanted);
        e = entity_at(flow);
        // Looked up again after the possible change of kind; an arrayed flow then has its ends
        // bound anew.
        if (e && (*e)->array_kind == kArrayedEntity)
            rebind_flow_ends(flow);
    }
}

// What one paste holds while it runs. The stream and the sets are owned and released by free_run;
// the drawing is only referred to.
struct Paste_Run {
    Drawing_Handle drawing = nullptr;
    Stream stream = nullptr;
    Sset_List_Handle sets = nullptr;
    bool clipped = false;
};

// Releases the stream and the sets and ends the session. Each pointer is nulled after its release,
// so a stream closed earlier in the paste is not closed twice.
void free_run(Paste_Run &run)
{
    if (run.stream)
        close_scrap_stream(run.stream);
    run.stream = nullptr;
    if (run.sets)
        dispose_sset_list(run.sets);
    run.sets = nullptr;
    reset_paste_session();
    // The record lives on paste_selection's stack, so the pointer must not outlast the paste.
    g_pasting = nullptr;
}

// The end of a paste that made nothing from the scrap record: the click is used up.
void end_without_scrap(Paste_Run &run)
{
    free_run(run);
    paste_placement().paste_point = Point{-1, -1};
}

// A model paste that goes no further still lands the object stream's own objects (text blocks,
// buttons, pictures), as a paste outside the model layer does; the stream is read again from its
// start, since reading the scrap record moved it past them.
void paste_stream_objects_only(Paste_Run &run)
{
    if (run.stream)
        close_scrap_stream(run.stream);
    run.stream = nullptr;
    if (Stream objects = open_scrap_stream()) {
        paste_stream(run.drawing, objects);
        close_scrap_stream(objects);
    }
}

// Turns down the scrap record but not the rest: the stream's own objects are pasted first, then
// the alert appears, then the state is released.
void refuse(Paste_Run &run, SInt16 item, const std::string &tail = {}, short alert = kNoteAlert)
{
    paste_stream_objects_only(run);
    note_alert(kDiagramMessages, item, tail, alert);
    end_without_scrap(run);
}

// The 'VK2S' flavour, empty when missing.
std::vector<UInt8> scrap_model_flavour()
{
    std::vector<UInt8> out;
    Handle h = NewHandle(0);
    if (!h)
        return out;
    SInt32 offset = 0;
    // GetScrap sizes the handle to the data. A result of 0 or less means no such flavour or an
    // error, and the list stays empty.
    if (GetScrap(h, kScrapModel, &offset) > 0 && GetHandleSize(h) > 0)
        out.assign(reinterpret_cast<UInt8 *>(*h), reinterpret_cast<UInt8 *>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    return out;
}

// A single selected object that takes the paste itself; true when it did.
bool single_selection_paste(SInt16 *target)
{
    *target = -1;
    // Looks at the selection before paste_selection clears it. Some kinds take the paste
    // themselves and end it; a selected container only becomes the target, and the paste goes on.
    const SInt16 one = single_selection();
    const diagram_struct *o = object_record(one);
    if (!o || !o->story_shown || o->selection_state == 0)
        return false;
    if (in_text("gPMHNW", o->kind)) {
        if (g_hooks.paste_picture_into_object)
            g_hooks.paste_picture_into_object(one);
        // The paste ends here for these kinds even when no hook is installed.
        return true;
    }
    if (o->kind == 't' && (o->selection_state & kTextEditing)) {
        tblock_edit_command(kEditPaste);
        return true;
    }
    if (kind_in(o->kind, kContainerKinds) && (o->selection_state & kSelectBit))
        *target = one;
    return false;
}

} // namespace

// The Paste command from start to finish. Each early return after the scrap stream is opened goes
// through end_without_scrap or refuse, so stream, sets and session are released whichever way the
// paste ends.
void paste_selection()
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing)
        return;
    SInt16 target = -1;
    if (single_selection_paste(&target))
        return;

    // 1. A fresh selection; the last deletion can no longer be undone.
    deselect_all();
    clear_undo_delete();
    reset_paste_session();

    // 2. The copied subscript sets.
    Paste_Run run;
    run.drawing = drawing;
    run.stream = open_scrap_stream();
    // The sets must be read first, while the stream still stands at its start; pasting objects
    // later continues from where this leaves it.
    run.sets = read_pasted_sets(run.stream);
    if (!merge_subscript_sets(run.sets)) {
        end_without_scrap(run);
        return;
    }

    // 3 and 4. Outside the model layer only the object stream is pasted.
    const bool model_layer = drawing_kind(drawing) == kModelLayer && svc_view_mode() == 0;
    const std::vector<UInt8> block = model_layer ? scrap_model_flavour() : std::vector<UInt8>{};
    // A block shorter than the header cannot be a scrap record and is treated like a missing one.
    if (!model_layer || block.size() < kScrapHeaderSize) {
        if (run.stream)
            paste_stream(drawing, run.stream);
        end_without_scrap(run);
        return;
    }

    // 5. The scrap record, its posters from the stream past the stream's own objects.
    Scrap_Record scrap;
    // The stream now stands before its own objects, and skipping lets the reader pass over them to
    // the posters behind.
    if (run.stream)
        stream_set_skip_other_types(run.stream, true);
    const Scrap_Read read = read_scrap(block.data(), Size(block.size()), run.stream, &scrap);
    if (read == Scrap_Read::bad_version) {
        refuse(run, kBadVersionItem);
        return;
    }
    if (read != Scrap_Read::read) {
        paste_stream_objects_only(run);
        report_scrap_refusal(read);
        end_without_scrap(run);
        return;
    }

    // 6. Refusals.
    std::string poster_name;
    if (const SInt16 item = record_refusal(scrap, &poster_name)) {
        refuse(run, item, item == kOldPosterItem ? poster_name : std::string(),
               item == kOldPosterItem ? kStopAlert : kNoteAlert);
        return;
    }

    // 7. Placement; the stream's own objects then land with the same offset.
    const Paste_Placement before = paste_placement();
    Rect stream_bounds{};
    const bool has_stream_bounds = scrap_bounds(&stream_bounds);
    SInt16 message = 0;
    if (!place_scrap_paste(scrap, target, has_stream_bounds ? &stream_bounds : nullptr, &message)) {
        paste_placement().paste_step = before.paste_step;
        refuse(run, message);
        return;
    }
    const Point shift = paste_displacement();
    // Reading the record moved the stream past its objects, so it is closed and opened anew from
    // the start to paste them.
    close_scrap_stream(run.stream);
    run.stream = nullptr;
    if (Stream objects = open_scrap_stream()) {
        paste_stream_at(drawing, objects, shift);
        close_scrap_stream(objects);
    }

    // 8. The paste-wide state.
    Paste_Session &session = paste_session();
    session.member_offset = paste_placement().paste_offset;
    for (Scrap_Entity &se : scrap.entities)
        se.record.range_work = -1;
    // Tested after the stream's objects have landed, so one of them in the drawing is enough to
    // choose the general way, but before the record creates anything.
    session.identity = drawing_and_model_empty();
    for (const Scrap_Object &so : scrap.objects)
        session.holds_containers = session.holds_containers ||
                                   (so.record.story_shown && kind_in(so.record.kind, kContainerKinds));
    session.advance_progress = advance_progress;
    session.progress_context = nullptr;
    g_pasting = &scrap;

    // 9. Progress.
    const SInt32 records = SInt32(scrap.objects.size());
    // Three steps for each object record, or four when indices have to be mapped: 100 records give
    // 300 or 400.
    g_progress = Progress{records * (session.identity ? 3 : 4), 0};
    const std::string progress_text =
        fill_placeholders(string_list_text(kDiagramMessages, kProgressItem), {std::to_string(records)});
    begin_progress(progress_text.c_str(), g_progress.total, false);

    // 10 to 15. The objects and entities, then their links, names and statuses.
    const bool pasted = paste_entities(scrap, run.sets);
    if (session.creation_failed)
        note_alert(kDiagramMessages, kNoObjectMemoryItem);
    if (pasted) {
        const bool identity = session.identity;
        // In an empty drawing and model the mapping of lists, the renaming and the settling of
        // flow kinds are left out; relinking and recompiling are done either way.
        if (!identity)
            remap_pasted_lists(scrap);
        relink_pasted_objects(scrap);
        if (!identity) {
            rename_in_pasted_equations(scrap);
            recompile_pasted_entities(scrap);
            choose_active_object();
        } else {
            recompile_pasted_entities(scrap);
        }
        // Runs before settle_flow_kinds and gives finish_by_history its answer about containers.
        const bool expanded = settle_pasted_objects(scrap);
        if (!identity)
            settle_flow_kinds(scrap);
        finish_by_history(scrap, expanded);
        update_drawing_extent();
    }

    // 16 and 17.
    free_run(run);
    Paste_Placement &p = paste_placement();
    // The next paste is placed one step further in both directions, and the clicked point is
    // cleared so that it serves for one paste only.
    p.paste_step = Point{SInt16(p.paste_step.v + 1), SInt16(p.paste_step.h + 1)};
    p.paste_point = Point{-1, -1};
    svc_mark_changed();
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(true);
    // The pasted names may include default names with higher numbers, so the counter is set again
    // from the names now in the model.
    if (Run_Specs *specs = current_run_specs())
        specs->default_name_counter = highest_default_name_number();
    end_progress();
    adjust_diagram_cursor(single_selection(), true);
}

// --- Seams and installation ---

Paste_Hooks &paste_hooks() { return g_hooks; }
// Sets every hook back to null, after which the calls guarded by them are passed over.
void reset_paste_hooks() { g_hooks = Paste_Hooks{}; }

// Connects the command to the shell and gives the stream paste its way of fitting text blocks into
// containers; until this has run, the shell's hook does not lead here.
void install_paste_command()
{
    diagram_hooks().paste_selection = paste_selection;
    // A text block pasted from the object stream while containers are open joins the open
    // container that wholly holds it.
    clipboard_seams().fit_text_to_container = [](SInt16 object) { adopt_into_enclosing_container(object, false); };
}
