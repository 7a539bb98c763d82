#include "diagram/clipboard/pasted_entities.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/container_access.h"
#include "diagram/drawing/container_drawing.h"
#include "diagram/containers/containers.h"
#include "diagram/editing/entity_names.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/frames/process_frames.h"
#include "diagram/geometry/selection_geometry.h"
#include "engine/compiler/lexer.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "diagram/geometry/diagram_window.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace {

constexpr SInt32 kNameSearchMost = 100000; // numbers tried for a unique name or title
constexpr SInt16 kNotArrayedItem = 71;     // of list 1002: pasted without their subscript sets
constexpr SInt16 kSectorPrefixItem = 18;   // of list 1002: the default sector title
constexpr UInt16 kMembersByTableVersion = 1792;

// The key a name is looked up by: line breaks as '_', upper-cased as the equation compiler does.
std::string name_key(const std::string &name)
{
    if (name.size() > 255)
        return std::string();
    Str255 counted;
    upper_counted_name(name.c_str(), counted);
    return std::string(reinterpret_cast<const char *>(counted + 1), counted[0]);
}

// The names of the variables of the current model for the time of one paste: built once, kept up
// to date with every variable the paste makes or renames, so that a free name is known without a
// walk over the table.
struct Paste_Names {
    Simulation_Handle model = nullptr;
    std::unordered_map<std::string, SInt16> names;
    // Names made of a prefix ending in '_' and a number, by the prefix's key: for each number in
    // use the next number to try, so that a run of taken numbers is passed over at once.
    std::unordered_map<std::string, std::unordered_map<SInt32, SInt32>> numbered;
    bool active = false;
};
Paste_Names g_names;
bool g_in_paste = false;        // paste_entities is making records
bool g_adopting_member = false; // the object adopted is a member of a pasted container
// The containers of the drawing in index order, kept while a paste runs so that adopting an
// object does not walk the whole drawing.
std::vector<SInt16> g_containers;
bool g_containers_kept = false;

void keep_containers()
{
    g_containers.clear();
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
        if (object_kind_in(i, kContainerKinds))
            g_containers.push_back(i);
    g_containers_kept = true;
}

void note_new_container(SInt16 object)
{
    if (!g_containers_kept)
        return;
    g_containers.insert(std::lower_bound(g_containers.begin(), g_containers.end(), object), object);
}

void add_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || (**e).array_kind == kArrayElement || !(**e).name)
        return;
    const std::string key = name_key(std::string(*(**e).name));
    if (key.empty())
        return;
    g_names.names.emplace(key, entity);
    const size_t at = key.find_last_of('_');
    if (at == std::string::npos || at + 1 >= key.size() || key.size() - at > 9 ||
        key.find_first_not_of("0123456789", at + 1) != std::string::npos)
        return;
    const SInt32 number = SInt32(std::strtol(key.c_str() + at + 1, nullptr, 10));
    g_names.numbered[key.substr(0, at + 1)].emplace(number, number + 1);
}

// The first number from `number` on that no name of the prefix is known to use. Only a guide:
// the name it gives is still put to the name rule.
SInt32 first_number_not_known_taken(const std::string &prefix_key, SInt32 number)
{
    auto it = g_names.numbered.find(prefix_key);
    if (it == g_names.numbered.end())
        return number;
    std::unordered_map<SInt32, SInt32> &next = it->second;
    std::vector<SInt32> passed;
    for (auto n = next.find(number); n != next.end(); n = next.find(number)) {
        passed.push_back(number);
        number = n->second;
    }
    for (SInt32 p : passed)
        next[p] = number;
    return number;
}

void note_number_taken(const std::string &prefix_key, SInt32 number)
{
    g_names.numbered[prefix_key].emplace(number, number + 1);
}

void begin_paste_names()
{
    g_names.names.clear();
    g_names.numbered.clear();
    g_names.model = current_simulation_model();
    g_names.active = true;
    Simulation_Handle model = g_names.model;
    if (!model)
        return;
    for (SInt16 i = first_entity_index(model); i >= 0 && i != entity_index_end(model);
         i = next_entity_index(model, i))
        add_name(i);
}

void end_paste_names()
{
    g_names.names.clear();
    g_names.numbered.clear();
    g_names.active = false;
    g_names.model = nullptr;
}

bool index_in_use() { return g_names.active && g_names.model == current_simulation_model(); }

// The variable that has the name, other than `except`; -1 none.
SInt16 variable_named(const std::string &name, SInt16 except)
{
    if (!index_in_use()) {
        const SInt16 e = find_entity_by_name(name.c_str());
        return e == except ? SInt16(-1) : e;
    }
    auto it = g_names.names.find(name_key(name));
    if (it == g_names.names.end())
        return -1;
    // An entry is checked against the entity it names: renames made outside the paste drop it.
    Entity_Handle e = entity_at(it->second);
    if (!e || !(**e).name || name_key(std::string(*(**e).name)) != it->first) {
        g_names.names.erase(it);
        return -1;
    }
    return it->second == except ? SInt16(-1) : it->second;
}

// Why `entity` may not take the name (none when it may): validate_entity_name's rule, the look-up
// of other variables going through the paste's index while it is kept. The name is normalised.
Name_Refusal entity_name_refusal_for(std::string &name, SInt16 entity)
{
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    Name_Refusal refusal;
    if (!index_in_use()) {
        refusal = entity_name_refusal(buffer.data(), entity);
        name = buffer.data();
        return refusal;
    }
    refusal = entity_name_refusal_apart_from_variables(buffer.data());
    name = buffer.data();
    if (refusal == Name_Refusal::none && variable_named(name, entity) >= 0)
        refusal = Name_Refusal::other_variable;
    return refusal;
}

std::string entity_name_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).name ? std::string(*(**e).name) : std::string();
}

void rename_entity_to(SInt16 entity, const std::string &name)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !set_entity_name(e, name.c_str(), SInt16(name.size())))
        return;
    if (index_in_use())
        add_name(entity);
    svc_mark_entity_names_stale();
}

// Splits "base<sep>digits" into base and the number after it; false when the name does not end so.
bool numbered_name(const std::string &name, char separator, std::string *base, SInt32 *number)
{
    const size_t at = name.find_last_of(separator);
    if (at == std::string::npos || at + 1 >= name.size() || name.size() - at > 9)
        return false;
    if (name.find_first_not_of("0123456789", at + 1) != std::string::npos)
        return false;
    *base = name.substr(0, at);
    *number = SInt32(std::strtol(name.c_str() + at + 1, nullptr, 10));
    return true;
}

std::string numbered_candidate(const std::string &base, char separator, SInt32 number)
{
    const std::string suffix = std::string(1, separator) + std::to_string(number);
    std::string candidate = base;
    if (candidate.size() + suffix.size() > size_t(kMaxNameLength))
        candidate.resize(size_t(kMaxNameLength) > suffix.size() ? size_t(kMaxNameLength) - suffix.size() : 0);
    return candidate + suffix;
}

// --- Records ---

template <class T> Handle handle_of(const std::vector<T> &items)
{
    if (items.empty())
        return nullptr;
    Handle h = NewHandle(Size(items.size() * sizeof(T)));
    if (h)
        std::memcpy(*h, items.data(), items.size() * sizeof(T));
    return h;
}

Handle text_handle(const std::string &text)
{
    Handle h = NewHandle(Size(text.size() + 1));
    if (h) {
        std::memcpy(*h, text.data(), text.size());
        (*h)[text.size()] = 0;
    }
    return h;
}

void replace_handle(Handle *field, Handle with)
{
    if (*field)
        DisposeHandle(*field);
    *field = with;
}

// The units a units text names: the registered unit of that name, else a new one interned.
Handle units_for_text(const std::string &text)
{
    if (text.empty())
        return nullptr;
    if (Unit_Handle known = find_unit_by_name(text.c_str()))
        return Handle(known);
    Unit_Handle unit = new_unit_record(text.c_str(), "");
    if (!unit)
        return nullptr;
    parse_unit_text(unit);
    return Handle(intern_unit(unit));
}

Handle clone_poster(Handle poster)
{
    if (!poster || !array_element_hooks().clone_poster)
        return nullptr;
    return array_element_hooks().clone_poster(poster);
}

// Copies an entity record over the new entity `index`: everything from the record but the
// entity's own model link, index and the handles the record cannot carry; the lists keep the
// record's indices (the paste rewrites them); status and run fields as for a fresh entity.
bool fill_entity(SInt16 index, const Scrap_Entity &se, bool keep_own_name)
{
    Entity_Handle h = entity_at(index);
    if (!h)
        return false;
    const entity_struct fresh = **h;
    entity_struct &e = **h;
    e = se.record;
    e.model = fresh.model;
    e.index = index;
    e.name = fresh.name;
    e.name_length = fresh.name_length;
    e.equation = fresh.equation;
    e.equation_length = fresh.equation_length;
    e.inputs = e.dependents = e.in_links = e.out_links = nullptr;
    e.gf_x = e.gf_y = nullptr;
    e.run_work = nullptr;
    e.tokens = nullptr;
    e.token_count = 0;
    e.run_histories = nullptr;
    e.history_count = 0;
    e.history_capacity = fresh.history_capacity;
    e.history_index = fresh.history_index;
    std::memcpy(e.stat_values, fresh.stat_values, sizeof e.stat_values);
    e.document = nullptr;
    e.queue = e.queue_slot_a = e.queue_slot_b = nullptr;
    e.poster = nullptr;
    e.array_info = nullptr;
    e.units = nullptr;
    e.device_ref = fresh.device_ref;
    e.sector = -1;
    e.flags = SInt16(UInt16(e.flags) & ~UInt16(kFlagControllerLink));
    e.defined = e.kind == 'g' ? 1 : 0;
    // The batch chain does not travel, so neither does its count; containers keep their status.
    if (e.kind != 'A' && e.kind != 'S')
        e.status_bits = 0;
    e.eval_state = fresh.eval_state;
    e.walk_mark = fresh.walk_mark;
    e.queue_position = fresh.queue_position;
    e.discrete_long = fresh.discrete_long;
    e.range_work = -1;
    e.array_kind = kPlainEntity;
    bool ok = true;
    if (!keep_own_name && !se.name.empty())
        ok = set_entity_name(h, se.name.c_str(), SInt16(se.name.size())) && ok;
    if (se.words[kEntityEquationWord] != 0)
        ok = set_entity_equation(h, se.equation.c_str(), SInt16(se.equation.size())) && ok;
    auto list = [&](const std::vector<SInt16> &items, SInt16 *count, Handle *field) {
        Handle l = handle_of(items);
        if (!items.empty() && !l)
            ok = false;
        entity_struct &now = **h;
        (void)now;
        *field = l;
        *count = l ? SInt16(items.size()) : SInt16(0);
    };
    list(se.inputs, &(**h).input_count, &(**h).inputs);
    list(se.dependents, &(**h).dependent_count, &(**h).dependents);
    list(se.in_links, &(**h).in_link_count, &(**h).in_links);
    list(se.out_links, &(**h).out_link_count, &(**h).out_links);
    Handle gx = handle_of(se.gf_x), gy = handle_of(se.gf_y);
    if (gx && gy && se.gf_x.size() == se.gf_y.size()) {
        (**h).gf_x = gx;
        (**h).gf_y = gy;
        (**h).gf_point_count = SInt16(se.gf_x.size());
    } else {
        if (gx)
            DisposeHandle(gx);
        if (gy)
            DisposeHandle(gy);
        (**h).gf_point_count = 0;
    }
    if (!se.document.empty()) {
        (**h).document = text_handle(se.document);
        (**h).document_length = (**h).document ? SInt16(se.document.size()) : SInt16(0);
    } else {
        (**h).document_length = 0;
    }
    (**h).poster = clone_poster(se.poster);
    (**h).units = units_for_text(se.units);
    if ((**h).flags & kFlagRestamp)
        current_run_specs()->flagged_entity_count += 1;
    current_run_specs()->all_defined = 0;
    return ok;
}

// Copies an object record over the new object `index`, keeping the object's own slot, drawing
// and the handles the record cannot carry; its attachments keep the record's indices.
void fill_object(SInt16 index, const Scrap_Object &so)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    const diagram_struct own = *o;
    *o = so.record;
    o->attachments = nullptr;
    o->attach_count = 0;
    o->pipe_points = own.pipe_points;
    o->pipe_point_count = own.pipe_point_count;
    o->movies = own.movies;
    o->name_or_members = own.name_or_members;
    o->picture = own.picture;
    o->text = own.text;
    o->pad = own.pad;
    o->kind_record = own.kind_record;
    o->references = own.references;
    o->reference_count = own.reference_count;
    o->drawing = own.drawing;
    o->dependents = own.dependents;
    o->slot_index = index;
    o->selection_state = 0;
    // Links into the source drawing do not travel: the twin in the other layer (an alias's +24
    // names an existing variable for the relinking, read from the record) and a variable's
    // user-curve converter.
    o->partner = own.partner;
    if (kind_has_entity(o->kind))
        o->link_field = own.link_field;
    if (!kind_in(o->kind, kFlowKinds | kConnectorKinds))
        o->text_length = own.text_length;
    if (o->kind == 'g')
        o->container_index = own.container_index; // the length of its own +60 name
    if (Handle a = handle_of(so.attachments)) {
        o = object_record(index);
        o->attachments = a;
        o->attach_count = SInt16(so.attachments.size());
    }
    if (kind_in(so.record.kind, kFlowKinds)) {
        Handle points = handle_of(so.pipe_points);
        o = object_record(index);
        replace_handle(&o->pipe_points, points);
        o->pipe_point_count = points ? SInt16(so.pipe_points.size()) : SInt16(0);
        Handle alt = handle_of(so.alt_points);
        o = object_record(index);
        replace_handle(&o->text, alt);
        o->face = alt ? SInt16(so.alt_points.size()) : SInt16(0);
    } else if (!kind_in(so.record.kind, kConnectorKinds) && !so.block.empty() && so.record.kind != 'g') {
        Handle block = handle_of(so.block);
        o = object_record(index);
        if (block) {
            replace_handle(&o->text, block);
            o->text_length = SInt16(so.block.size());
        }
    }
}

// A sector record's title: the +94 text it carries, else the title of +60.
std::string sector_title_of(const Scrap_Object &so)
{
    if (!so.block.empty())
        return std::string(reinterpret_cast<const char *>(so.block.data()),
                           strnlen(reinterpret_cast<const char *>(so.block.data()), so.block.size()));
    return so.title;
}

SInt16 capped(SInt32 value, SInt16 limit)
{
    const SInt32 most = SInt32(limit) - 25;
    return SInt16(std::clamp<SInt32>(value, -32768, std::max<SInt32>(most, -32768)));
}

Point moved_point(Point p, Point offset, Point limit)
{
    return Point{capped(SInt32(p.v) + offset.v, limit.v), capped(SInt32(p.h) + offset.h, limit.h)};
}

bool is_sector_title(const std::string &a, const std::string &b) { return names_equal(a.c_str(), b.c_str()); }

// The sectors of the drawing other than `except` whose title equals `title`.
bool drawing_has_sector_titled(const std::string &title, SInt16 except)
{
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        const diagram_struct *g = object_record(i);
        if (i == except || !g || g->kind != 'g')
            continue;
        if (is_sector_title(std::string(frame_title_text(i)), title))
            return true;
    }
    return false;
}

std::string list_text(SInt16 list, SInt16 item)
{
    Str255 s{};
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// The highest N among the sector titles of the drawing made of the default prefix and digits.
SInt16 highest_default_sector_number()
{
    std::string prefix = list_text(1002, kSectorPrefixItem);
    if (prefix.size() >= 2)
        prefix.resize(prefix.size() - 2);
    for (char &c : prefix)
        c = char(std::toupper(UInt8(c)));
    SInt32 highest = 0;
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        const diagram_struct *g = object_record(i);
        if (!g || g->kind != 'g')
            continue;
        std::string title(frame_title_text(i));
        for (char &c : title)
            c = char(std::toupper(UInt8(c)));
        if (prefix.empty() || title.size() <= prefix.size() || title.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (title.size() - prefix.size() > 5 ||
            title.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        highest = std::max<SInt32>(highest, std::strtol(title.c_str() + prefix.size(), nullptr, 10));
    }
    return SInt16(std::min<SInt32>(highest, SHRT_MAX));
}

// --- Containers ---

SInt16 pasted_container_object(SInt16 record)
{
    for (const Pasted_Container &c : paste_session().containers)
        if (c.record == record)
            return c.object;
    return -1;
}

// The object's rectangle with its label in model units, as containers' frames are compared.
Rect member_rect(SInt16 object)
{
    Rect r = object_rect_with_label(object);
    window_to_model_rect(&r);
    return r;
}

bool rect_within(const Rect &inner, const Rect &outer)
{
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// --- Arrays ---

// The model's set for a dimension stored at `position` of the pasted list; null when the position
// names no pasted set or the model lacks a set of that name.
Sset_Handle model_set_at(Sset_List_Handle pasted_sets, SInt32 position)
{
    if (!pasted_sets || position < 0)
        return nullptr;
    if (position >= sset_list_end(pasted_sets))
        return nullptr;
    Sset_Handle pasted = sset_at_position(pasted_sets, position);
    Handle name = pasted ? sset_name(pasted) : nullptr;
    if (!name || !*name || !**name)
        return nullptr;
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = sim ? (**sim).model : nullptr;
    Sset_List_Handle own = model ? Sset_List_Handle(model_sset_list(model)) : nullptr;
    return own ? find_sset_by_name(own, *name) : nullptr;
}

const Renamed_Set *renamed_set_at(SInt32 position)
{
    for (const Renamed_Set &r : paste_session().renamed_sets)
        if (r.position == position)
            return &r;
    return nullptr;
}

struct Element_Fill {
    Scrap_Record *scrap;
    SInt16 next_record;
    SInt16 end_record;
};

bool fill_next_element(SInt16 element, void *data)
{
    auto *fill = static_cast<Element_Fill *>(data);
    if (fill->next_record >= fill->end_record)
        return false;
    paste_array_element(*fill->scrap, element, fill->next_record);
    ++fill->next_record;
    return true;
}

// One past the last element record following arrayed entity record `record`.
SInt16 element_records_end(const Scrap_Record &scrap, SInt16 record)
{
    SInt16 end = SInt16(record + 1);
    while (size_t(end) < scrap.entities.size() && scrap.entities[size_t(end)].record.array_kind == kArrayElement)
        ++end;
    return end;
}

// Binds a pasted arrayed entity to the model's sets and builds its elements from the element
// records; false (the entity left plain) when a set cannot be found or the array not built.
bool paste_array(Scrap_Record &scrap, SInt16 entity, SInt16 record, Sset_List_Handle pasted_sets)
{
    const Scrap_Entity &se = scrap.entities[size_t(record)];
    if (se.set_positions.empty() || se.set_positions.size() > 2)
        return false;
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = sim ? (**sim).model : nullptr;
    std::vector<Sset_Handle> sets;
    for (SInt32 position : se.set_positions) {
        Sset_Handle set = model_set_at(pasted_sets, position);
        if (!set)
            return false;
        sets.push_back(set);
    }
    Subscript_List list = new_subscript_list(reinterpret_cast<Model **>(model), SInt32(sets.size()));
    if (!list)
        return false;
    for (Sset_Handle set : sets)
        if (!append_subscript_dimension(list, set)) {
            dispose_subscript_list(list);
            return false;
        }
    Entity_Handle e = entity_at(entity);
    Handle info = new_array_info(list);
    if (!info) {
        dispose_subscript_list(list);
        return false;
    }
    (**e).array_kind = kArrayedEntity;
    (**e).array_info = info;
    if (!build_array_elements(entity, list, false)) {
        delete_entity_array(make_ref(sim, entity));
        e = entity_at(entity);
        if (e) {
            (**e).array_kind = kPlainEntity;
            (**e).array_info = nullptr;
        }
        return false;
    }
    for (SInt32 position : se.set_positions)
        if (const Renamed_Set *renamed = renamed_set_at(position)) {
            Sset_Handle now = sset_at_position(pasted_sets, position);
            Handle name = now ? sset_name(now) : nullptr;
            if (name && *name)
                rewrite_equation_name(entity, renamed->old_name.c_str(), *name);
        }
    attach_array_to_sets(entity, list);
    Element_Fill fill{&scrap, SInt16(record + 1), element_records_end(scrap, record)};
    for_each_array_element(entity, fill_next_element, &fill);
    return true;
}

// --- One record ---

struct Record_Paste {
    Scrap_Record &scrap;
    Sset_List_Handle sets;
    std::vector<std::string> not_arrayed; // names pasted without their subscript sets
    bool pasted = false;
};

void advance_progress()
{
    Paste_Session &s = paste_session();
    if (s.advance_progress)
        s.advance_progress(s.progress_context);
}

bool is_alias_record(const diagram_struct &o) { return o.alias_flag != 0; }

bool record_has_entity(const diagram_struct &o)
{
    return kind_has_entity(o.kind) && !is_alias_record(o) && o.kind != 'd' && !kind_in(o.kind, kConnectorKinds);
}

// Whether the record's object belongs to a container pasted with it.
bool member_record(const Scrap_Record &scrap, const diagram_struct &o)
{
    return o.kind != 'g' && o.container_index >= 0 && size_t(o.container_index) < scrap.objects.size() &&
           kind_in(scrap.objects[size_t(o.container_index)].record.kind, kContainerKinds);
}

// The first container that wholly holds the object, as adopt_into_enclosing_container chooses.
void adopt_member(SInt16 object)
{
    g_adopting_member = true;
    adopt_into_enclosing_container(object, true);
    g_adopting_member = false;
}

// Makes the entity of a shown record; -1 when creating it failed.
SInt16 make_record_entity(Record_Paste &p, SInt16 object_record_index, bool *failed)
{
    Scrap_Object &so = p.scrap.objects[size_t(object_record_index)];
    const diagram_struct &o = so.record;
    const SInt16 er = o.entity_index;
    if (er < 0 || size_t(er) >= p.scrap.entities.size())
        return -1;
    Scrap_Entity &se = p.scrap.entities[size_t(er)];
    const Paste_Session &session = paste_session();
    const bool clash = !session.identity && o.kind != 'S' && o.kind != 'g' && !se.name.empty() &&
                       variable_named(se.name, -1) >= 0;
    const SInt16 entity = create_entity(o.kind, true);
    if (entity < 0) {
        *failed = true;
        return -1;
    }
    const bool old_sector = o.kind == 'g' && p.scrap.header.version < 1024;
    if (!fill_entity(entity, se, old_sector)) {
        *failed = true;
        delete_entity(entity);
        return -1;
    }
    if (old_sector) {
        const std::string title = sector_title_of(so);
        Entity_Handle e = entity_at(entity);
        set_entity_name(e, title.c_str(), SInt16(title.size()));
    }
    se.record.range_work = entity;
    // Identity mode lasts while every new index equals its record's.
    if (entity != er)
        paste_session().identity = false;
    if (index_in_use())
        add_name(entity);
    if (clash)
        make_unique_entity_name(entity);
    if (se.record.array_kind == kArrayedEntity) {
        if (!paste_array(p.scrap, entity, er, p.sets)) {
            Entity_Handle e = entity_at(entity);
            if (e) {
                (**e).defined = 0;
                p.not_arrayed.push_back(entity_name_of(entity));
            }
        }
    }
    svc_mark_entity_names_stale();
    return entity;
}

// Moves the new object's geometry by the offset, as the record lies.
void move_new_object(SInt16 object, Point offset, Point limit)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    const Point raised{offset.v == 0 ? SInt16(1) : offset.v, offset.h == 0 ? SInt16(1) : offset.h};
    if (o->kind == 't') {
        OffsetRect(&o->frame, raised.h, raised.v);
        return;
    }
    o->location = moved_point(o->location, raised, limit);
    if (kind_in(o->kind, kFlowKinds) && point_is_set(o->alt_location))
        o->alt_location = moved_point(o->alt_location, raised, limit);
    if (o->kind == 'g')
        OffsetRect(&o->frame, offset.h, offset.v);
    if (kind_in(o->kind, kConnectorKinds) && o->end_word == 0) {
        o->label_dh = SInt16(o->label_dh + offset.h);
        o->label_dv = SInt16(o->label_dv + offset.v);
    }
    if (kind_in(o->kind, kFlowKinds))
        offset_pipe_points(object, offset.h, offset.v);
}

// The process frame that shows a pasted sector, when the layers are linked.
void make_process_frame(SInt16 sector)
{
    Model_Handle model = current_parts().model;
    Drawing_Handle process = model ? process_layer_drawing(model) : nullptr;
    if (!process || process == current_drawing_model() || !layers_linked() || !push_drawing_model(process))
        return;
    Point place{0, 0};
    const bool found = find_free_frame_place(&place, 'P');
    pop_drawing_model();
    if (found)
        add_sector_process_frame(sector, place);
}

// The step part of the paste's displacement: step x step size in each coordinate.
Point step_term()
{
    const Point whole = paste_displacement(), offset = paste_placement().paste_offset;
    return Point{SInt16(whole.v - offset.v), SInt16(whole.h - offset.h)};
}

void finish_container(Record_Paste &p, SInt16 record, SInt16 object, Point offset)
{
    Paste_Session &session = paste_session();
    diagram_struct *o = object_record(object);
    const Rect pasted{SInt16(o->frame.top + offset.v), SInt16(o->frame.left + offset.h),
                      SInt16(o->frame.bottom + offset.v), SInt16(o->frame.right + offset.h)};
    if (!is_alias_record(*o) && rect_is_set(o->frame)) {
        Rect frame = pasted;
        Rect box = container_box_model_rect(object);
        align_frame_with_icon(&frame, box);
        if (container_frame_fits(object, &frame, Point{0, 0})) {
            const Rect &before = p.scrap.objects[size_t(record)].record.frame;
            const Point steps = step_term();
            session.member_offset.v = SInt16(frame.top - before.top - steps.v);
            session.member_offset.h = SInt16(frame.left - before.left - steps.h);
        } else {
            set_container_frame_rect(object, pasted);
        }
    }
    session.containers.push_back(Pasted_Container{record, object});
}

// Creates the object (and entity) of one shown record; false when creating failed.
bool paste_shown_record(Record_Paste &p, SInt16 record)
{
    Paste_Session &session = paste_session();
    Scrap_Object &so = p.scrap.objects[size_t(record)];
    const diagram_struct r = so.record;
    const UInt8 kind = r.kind;
    const Paste_Placement &place = paste_placement();
    const bool member = member_record(p.scrap, r);
    if (!member || kind == 'g')
        session.member_offset = place.paste_offset;
    const Point base = member ? session.member_offset : place.paste_offset;
    const Point steps = step_term();
    const Point offset{SInt16(steps.v + base.v), SInt16(steps.h + base.h)};
    const Point limit = drawing_limit();

    bool renumber = false;
    if (kind == 'g' && !session.identity)
        renumber = drawing_has_sector_titled(sector_title_of(so), -1);

    bool failed = false;
    SInt16 entity = -1;
    if (record_has_entity(r)) {
        entity = make_record_entity(p, record, &failed);
        if (failed)
            return false;
    }

    const Point where = moved_point(r.location, offset, limit);
    const SInt16 object = new_diagram_object(kind, where, entity, false);
    if (object < 0) {
        if (entity >= 0) {
            delete_entity(entity);
            p.scrap.entities[size_t(r.entity_index)].record.range_work = -1;
        }
        return false;
    }
    if (object != record)
        session.identity = false;
    SInt16 new_sector_id = 0;
    if (kind == 'g')
        new_sector_id = object_record(object)->sector_id;
    if (!kind_in(kind, kFlowKinds | kConnectorKinds))
        grid_remove_object(object);
    fill_object(object, so);
    move_new_object(object, offset, limit);
    diagram_struct *o = object_record(object);
    if (entity >= 0) {
        o->entity_index = entity;
        Entity_Handle e = entity_at(entity);
        (**e).object_index = object;
    }

    // Containers 'S' keep their record's name (the new object was given a default one) unless
    // another 'S' has it.
    if (kind == 'S' && entity >= 0) {
        const std::string &name = p.scrap.entities[size_t(r.entity_index)].name;
        if (!name.empty())
            rename_entity_to(entity, name);
        if (!session.identity && !s_name_unique(entity_name_of(entity).c_str(), entity))
            make_unique_entity_name(entity);
    }

    o = object_record(object);
    const bool in_pasted_container = member;
    if (!in_pasted_container && !kind_in(kind, kConnectorKinds | kFlowKinds)) {
        clear_alt_geometry(object);
        o = object_record(object);
        if (kind != 'g') {
            o->container_index = -1;
            o->in_container = 0;
        }
    }
    if (kind_in(kind, kFlowKinds) && p.scrap.header.version < 768) {
        Handle copy = handle_of(so.pipe_points);
        o = object_record(object);
        replace_handle(&o->text, copy);
        o->face = copy ? SInt16(so.pipe_points.size()) : SInt16(0);
        o->font = o->owner_sector;
        o->text_length = o->end_word;
    }
    if (kind_in(kind, kConnectorKinds)) {
        // The record names its container by record index: the relinking of connectors joins them.
        o = object_record(object);
        o->arc3_location = Point{-1, -1};
        o->alt_location = Point{-1, -1};
        o->container_index = -1;
        o->in_container = 0;
    }
    if (member) {
        o = object_record(object);
        o->container_index = -1;
        o->in_container = 0;
    }

    // Membership.
    if (!kind_in(kind, kContainerKinds | kConnectorKinds) && kind != 'g') {
        const bool in_record_container = r.in_container != 0 || member;
        const SInt16 container = member && p.scrap.header.version >= kMembersByTableVersion
                                     ? pasted_container_object(r.container_index)
                                     : SInt16(-1);
        if (container >= 0)
            container_add_member(object, container);
        else if (in_record_container)
            adopt_member(object);
        else
            adopt_into_enclosing_container(object, false);
    }

    o = object_record(object);
    o->story_shown = 1;
    if (kind == 'g') {
        o->entity_index = entity;
        o->sector_id = new_sector_id;
        const std::string title = sector_title_of(so);
        store_frame_title(object, title.c_str(), SInt16(title.size() + 1));
        if (renumber)
            number_pasted_sector_title(object);
        make_process_frame(object);
        update_drawing_extent();
    }
    if (kind_in(kind, kContainerKinds)) {
        note_new_container(object);
        finish_container(p, record, object, offset);
    }

    o = object_record(object);
    const SInt16 holder = container_of(object);
    if (holder >= 0 && !is_expanded_container(holder))
        o->story_shown = 0;
    so.record.selection_state = object;
    if (kind_in(kind, kContainerKinds) || is_stock_kind(kind) || kind_in(kind, kFlowKinds) || is_converter_kind(kind))
        o->flag_word = SInt16(UInt16(o->flag_word) | 0x80u);
    if (!kind_in(kind, kFlowKinds | kConnectorKinds))
        grid_insert_object(object);
    p.pasted = true;
    return true;
}

// The hidden aliased object of a copied alias: its entity record names the model's variable of
// that name (and its elements the variable's elements).
void settle_hidden_record(Record_Paste &p, SInt16 record)
{
    const diagram_struct &r = p.scrap.objects[size_t(record)].record;
    if (!record_has_entity(r) || r.entity_index < 0 || size_t(r.entity_index) >= p.scrap.entities.size())
        return;
    if (r.kind == 'g' && p.scrap.header.version < 1024)
        return;
    Scrap_Entity &se = p.scrap.entities[size_t(r.entity_index)];
    const SInt16 existing = se.name.empty() ? SInt16(-1) : variable_named(se.name, -1);
    se.record.range_work = existing;
    if (existing < 0 || se.record.array_kind != kArrayedEntity || !is_arrayed_entity(existing))
        return;
    struct Walk {
        Scrap_Record *scrap;
        SInt16 next, end;
        static bool visit(SInt16 element, void *data)
        {
            auto *w = static_cast<Walk *>(data);
            if (w->next >= w->end)
                return false;
            w->scrap->entities[size_t(w->next++)].record.range_work = element;
            return true;
        }
    } walk{&p.scrap, SInt16(r.entity_index + 1), element_records_end(p.scrap, r.entity_index)};
    for_each_array_element(existing, Walk::visit, &walk);
}

void report_not_arrayed(const std::vector<std::string> &names)
{
    if (names.empty())
        return;
    std::string joined;
    for (const std::string &n : names) {
        if (!joined.empty())
            joined += ", ";
        joined += n;
    }
    name_message_alert(kNotArrayedItem, joined);
}

} // namespace

Paste_Session &paste_session()
{
    static Paste_Session session;
    return session;
}

void reset_paste_session() { paste_session() = Paste_Session{}; }

bool paste_entities(Scrap_Record &scrap, Sset_List_Handle pasted_sets)
{
    Paste_Session &session = paste_session();
    session.creation_failed = false;
    session.holds_containers = false;
    for (Scrap_Object &so : scrap.objects) {
        so.record.selection_state = -1;
        if (so.record.story_shown && kind_in(so.record.kind, kContainerKinds))
            session.holds_containers = true;
    }
    for (Scrap_Entity &se : scrap.entities)
        se.record.range_work = -1;
    Record_Paste p{scrap, pasted_sets, {}, false};
    begin_paste_names();
    keep_containers();
    g_in_paste = true;
    Entity_Menu_Batch batch;
    try {
        for (size_t i = 0; i < scrap.objects.size(); ++i) {
            advance_progress();
            const diagram_struct &r = scrap.objects[i].record;
            if (!kind_pastable_in_view(kModelLayer, r.kind))
                continue;
            if (r.story_shown) {
                if (!paste_shown_record(p, SInt16(i))) {
                    session.creation_failed = true;
                    break;
                }
            } else {
                settle_hidden_record(p, SInt16(i));
            }
        }
    } catch (const std::bad_alloc &) {
        session.creation_failed = true;
    }
    g_in_paste = false;
    g_containers_kept = false;
    g_containers.clear();
    end_paste_names();
    report_not_arrayed(p.not_arrayed);
    return p.pasted;
}

void make_unique_entity_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    const bool container = (**e).kind == 'S';
    const char separator = container ? ' ' : '_';
    std::string base = entity_name_of(entity);
    SInt32 number = 2;
    std::string cut;
    SInt32 found = 0;
    if (numbered_name(base, separator, &cut, &found)) {
        base = cut;
        number = found + 1;
    }
    // Numbers the paste's index knows to be in use are passed over without a try.
    std::string prefix;
    if (!container && index_in_use()) {
        std::string normal = base;
        for (char &c : normal)
            if (c == ' ')
                c = '_';
        prefix = name_key(normal + "_");
    }
    for (SInt32 tries = 0; tries < kNameSearchMost; ++tries, ++number) {
        if (!prefix.empty())
            number = first_number_not_known_taken(prefix, number);
        std::string candidate = numbered_candidate(base, separator, number);
        if (container) {
            if (s_name_unique(candidate.c_str(), entity)) {
                rename_entity_to(entity, candidate);
                return;
            }
            continue;
        }
        const Name_Refusal refusal = entity_name_refusal_for(candidate, entity);
        if (refusal == Name_Refusal::none) {
            rename_entity_to(entity, candidate);
            // A paste recomputes the counter once at its end.
            if (!index_in_use())
                if (Run_Specs *specs = current_run_specs())
                    specs->default_name_counter = highest_default_name_number();
            return;
        }
        if (refusal == Name_Refusal::not_a_name)
            return; // no number makes it a name: it keeps the one it has
        if (!prefix.empty())
            note_number_taken(prefix, number);
    }
}

void number_pasted_sector_title(SInt16 sector)
{
    diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    std::string base(frame_title_text(sector));
    SInt32 number = 2;
    std::string cut;
    SInt32 found = 0;
    if (numbered_name(base, ' ', &cut, &found)) {
        base = cut;
        number = found + 1;
    }
    const SInt16 own = object_record(sector)->entity_index;
    std::string title;
    for (SInt32 tries = 0; tries < kNameSearchMost; ++tries, ++number) {
        std::string candidate = base + " " + std::to_string(number);
        const SInt16 holder = variable_named(candidate, own);
        const SInt16 shown = holder >= 0 ? entity_diagram_object(holder) : SInt16(-1);
        if (holder < 0 || shown < 0 || !object_is_shown(shown)) {
            title = candidate;
            break;
        }
    }
    if (title.empty())
        return;
    store_frame_title(sector, title.c_str(), SInt16(title.size() + 1));
    g = object_record(sector);
    g->serial = highest_default_sector_number();
    if (entity_at(own))
        rename_entity_to(own, title);
}

void paste_array_element(Scrap_Record &scrap, SInt16 element, SInt16 record)
{
    Entity_Handle e = entity_at(element);
    if (!e || record < 0 || size_t(record) >= scrap.entities.size())
        return;
    Scrap_Entity &se = scrap.entities[size_t(record)];
    const Handle tuple = (**e).array_info;
    const Handle units = (**e).units;
    const SInt16 owner = (**e).object_index;
    (**e).array_info = nullptr;
    fill_entity(element, se, true);
    e = entity_at(element);
    (**e).array_kind = kArrayElement;
    (**e).array_info = tuple;
    (**e).object_index = owner;
    if (element != record)
        paste_session().identity = false;
    if (!(**e).units)
        (**e).units = units;
    se.record.range_work = element;
}

void adopt_into_enclosing_container(SInt16 object, bool include_compressed)
{
    if (!object_exists(object))
        return;
    const bool cached = g_in_paste && g_containers_kept;
    const SInt16 end = cached ? SInt16(g_containers.size()) : object_slot_end();
    bool measured = false;
    Rect r{0, 0, 0, 0};
    for (SInt16 k = 0; k < end; ++k) {
        const SInt16 i = cached ? g_containers[size_t(k)] : k;
        const diagram_struct *c = object_record(i);
        if (i == object || !c || !kind_in(c->kind, kContainerKinds) || c->alias_flag)
            continue;
        if (!include_compressed && !is_expanded_container(i))
            continue;
        Rect frame;
        container_frame_rect(i, &frame);
        if (!frame_rect_valid(frame))
            continue;
        if (!measured) {
            r = member_rect(object);
            measured = true;
        }
        if (!rect_within(r, frame))
            continue;
        // While a paste holds containers, only members of pasted containers are adopted.
        if (!(g_in_paste && paste_session().holds_containers && !g_adopting_member))
            container_add_member(object, i);
        return;
    }
}
