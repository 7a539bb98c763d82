/*
 * Files the entities of a model into groups, one for the top level and further ones for
 * containers; each group splits its entities by category and keeps every category in name order.
 * An index is reached through a handle, and adding, removing, listing, stepping and type-ahead
 * work on the one made current by set_current_entity_index. A dialog list is built by calling
 * dialog_list_reset, then entity_index_next and dialog_list_append in turn until the walk returns
 * -1. Appending right after stepping notes the row beside the entity, and type_ahead_key later
 * searches only entities that have such a row.
 */
#include "dialogs/listing/entity_index.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/editing/name_editing.h"
#include "diagram/objects/definition_queries.h"
#include "diagram/objects/object_table.h"
#include "dialogs/listing/name_index.h"
#include "store/model/array_elements.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace {

// A dialog row counts only in the dialog list it was given in.
struct Dialog_Row {
    SInt16 row = -1;
    // Generation 0 is never the index's own, so a row that has not been given out cannot pass for
    // a current one.
    UInt32 generation = 0;
};

// The two vectors must grow and shrink together, since one position is used for both.
struct Category_Entry {
    SInt16 category = 0;
    std::vector<SInt16> entities;  // in name order
    std::vector<Dialog_Row> rows;  // parallel to entities
};

struct Entity_Group {
    // Either kTopLevelGroup or the entity number of the container whose members the group holds.
    SInt16 key = kTopLevelGroup;
    std::vector<Category_Entry> slots; // categories 0, 1, 2, 3, 5, and 4 at top level
};

struct Entity_Index {
    // The cursors below hold positions in this vector. Erasing a group makes them stale; appending
    // one keeps positions but may move the groups in memory.
    std::vector<Entity_Group> groups; // in order of creation, the top level first
    // The step cursor
    bool restart = true;
    int step_group = 0;
    int step_slot = 0;
    // Position of the entity returned last; -1 stands before the first one of the slot.
    int step_item = -1;
    // The type-ahead cursor (group -1: none)
    int ta_group = -1;
    int ta_slot = -1;
    int ta_position = -1;
    // The entity of each dialog row, with the row number as position.
    std::vector<SInt16> dialog_list;
    UInt32 generation = 1;
    Sorted_Names names;
};

// Points into a record owned by g_records, so it has to be cleared before that record is erased.
Entity_Index *g_current = nullptr;
Handle g_current_handle = nullptr;

// The records behind the handles the Simulation_Models hold (the handle itself holds a tag).
std::map<Handle, std::unique_ptr<Entity_Index>> g_records;
constexpr UInt32 kIndexTag = 0x656E7478; // 'entx'

// A handle counts only if it is large enough for the tag, carries the tag and has an entry in
// g_records. The size is checked before the tag is copied out.
Entity_Index *record_of(Handle index)
{
    if (!index || !*index || GetHandleSize(index) < Size(sizeof(UInt32)))
        return nullptr;
    UInt32 tag = 0;
    std::memcpy(&tag, *index, sizeof tag);
    const auto it = g_records.find(index);
    return tag == kIndexTag && it != g_records.end() ? it->second.get() : nullptr;
}

Entity_Group *group_for_key(Entity_Index *x, SInt16 key)
{
    if (!x || key == kNoGroup)
        return nullptr;
    for (Entity_Group &g : x->groups)
        if (g.key == key)
            return &g;
    return nullptr;
}

int group_position(Entity_Index *x, SInt16 key)
{
    for (std::size_t i = 0; x && i < x->groups.size(); ++i)
        if (x->groups[i].key == key)
            return int(i);
    return -1;
}

int slot_of(const Entity_Group &g, SInt16 category)
{
    for (std::size_t i = 0; i < g.slots.size(); ++i)
        if (g.slots[i].category == category)
            return int(i);
    return -1;
}

// The condition for being filed at all: a valid entity number, and not a member of an array.
bool filed_kind(SInt16 entity) { return entity_index_valid(entity) && !is_array_member(entity); }

bool is_container_entity(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && ((*e)->kind == 'A' || (*e)->kind == 'S');
}

// Appends a new group for `key` with its empty categories; null when memory fails.
Entity_Group *new_entity_group(Entity_Index *x, SInt16 key)
{
    try {
        Entity_Group g;
        g.key = key;
        // This order is also the order in which entity_index_next walks the categories. Containers
        // come last, and only at the top level; a container's own group has no slot for them.
        for (SInt16 c : {kCategoryStocks, kCategoryFlows, kCategoryConverters, kCategoryGfConverters, kCategorySectors})
            g.slots.push_back(Category_Entry{c, {}, {}});
        if (key == kTopLevelGroup)
            g.slots.push_back(Category_Entry{kCategoryContainers, {}, {}});
        x->groups.push_back(std::move(g));
        // Valid only until another group is appended, as push_back may move the whole vector.
        return &x->groups.back();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void report_no_memory()
{
    const std::string text = fill_placeholders(message_text(1002, 20, ""), {std::to_string(int(memFullErr))});
    show_message_alert(741, text.c_str());
}

// Files every entity of the group's key, each category in the order of the sorted name index.
void fill_entity_group(Entity_Group &g)
{
    // Works in two passes: the first counts the entities for each slot, the second collects them
    // from the sorted names. Knowing the counts, both vectors can reserve their full size at once,
    // so the later push_back calls cannot fail between entities and rows, and the second pass can
    // stop at the last member.
    std::vector<SInt32> counts(g.slots.size(), 0);
    const SInt32 slots = entity_slot_count(current_simulation_model());
    // Entity numbers are SInt16, hence the limit of 32767.
    for (SInt32 i = 0; i < slots && i <= 32767; ++i) {
        const SInt16 e = SInt16(i);
        if (!filed_kind(e) || entity_group_key(e) != g.key)
            continue;
        const int s = slot_of(g, entity_category(e));
        if (s >= 0)
            ++counts[std::size_t(s)];
    }
    const Sorted_Names &names = sorted_entity_names();
    for (std::size_t s = 0; s < g.slots.size(); ++s) {
        Category_Entry &c = g.slots[s];
        c.entities.clear();
        c.rows.clear();
        if (counts[s] == 0)
            continue;
        try {
            c.entities.reserve(std::size_t(counts[s]));
            c.rows.reserve(std::size_t(counts[s]));
        } catch (const std::bad_alloc &) {
            report_no_memory();
            // The category stays empty, and the remaining ones are still filled.
            continue;
        }
        for (SInt16 e : names.order) {
            if (SInt32(c.entities.size()) >= counts[s])
                break;
            if (entity_category(e) == c.category && entity_group_key(e) == g.key) {
                c.entities.push_back(e);
                c.rows.push_back(Dialog_Row{});
            }
        }
    }
}

void forget_cursors(Entity_Index *x)
{
    x->restart = true;
    x->step_group = 0;
    x->step_slot = 0;
    x->step_item = -1;
    x->ta_group = -1;
    x->ta_slot = -1;
    x->ta_position = -1;
}

SInt16 row_of(const Entity_Index *x, const Category_Entry &c, std::size_t i)
{
    // Raising the index's generation thus cancels every stored row at once, without visiting the
    // entries.
    return c.rows[i].generation == x->generation ? c.rows[i].row : SInt16(-1);
}

// Takes the entity out of one category; true when it was there.
bool remove_from(Category_Entry &c, SInt16 entity)
{
    auto it = std::find(c.entities.begin(), c.entities.end(), entity);
    if (it == c.entities.end())
        return false;
    // The offset is taken before the erase, which makes the iterator unusable, and then finds the
    // parallel row.
    const auto at = it - c.entities.begin();
    c.entities.erase(it);
    c.rows.erase(c.rows.begin() + at);
    return true;
}

} // namespace

// --- Creating and freeing ---

Handle new_entity_index()
{
    // The handle comes first because it is the key of the record. The tag is written last, when
    // the record is stored; on a failure before that, both the map entry and the handle are
    // dropped and null is returned.
    Handle h = NewHandleClear(Size(sizeof(UInt32)));
    if (!h)
        return nullptr;
    try {
        // A new model's entities are filed as they come: the top level is there from the start.
        auto record = std::make_unique<Entity_Index>();
        if (!new_entity_group(record.get(), kTopLevelGroup))
            throw std::bad_alloc();
        g_records[h] = std::move(record);
    } catch (const std::bad_alloc &) {
        g_records.erase(h);
        DisposeHandle(h);
        return nullptr;
    }
    std::memcpy(*h, &kIndexTag, sizeof kIndexTag);
    return h;
}

void dispose_entity_index(Handle index)
{
    if (!index)
        return;
    Entity_Index *record = record_of(index);
    // The sorted names lie inside the record, so use_sorted_names has to let go of them before the
    // record is erased below.
    if (record == g_current) {
        g_current = nullptr;
        g_current_handle = nullptr;
        use_sorted_names(nullptr);
    }
    if (record)
        g_records.erase(index);
    DisposeHandle(index);
}

// The sorted names in use change together with the index. A null or unknown handle leaves no
// current index; entity_index_add then does nothing and entity_index_next returns -1.
void set_current_entity_index(Handle index)
{
    Entity_Index *record = record_of(index);
    if (record == g_current && index == g_current_handle)
        return;
    g_current = record;
    g_current_handle = record ? index : nullptr;
    use_sorted_names(record ? &record->names : nullptr);
}

Handle current_entity_index() { return g_current_handle; }

void rebuild_entity_index(Model_Handle model)
{
    Simulation_Handle sim = model_simulation(model);
    if (!sim || !record_of((*sim)->name_index))
        return;
    // Filling the groups reads the current simulation and the model layer, so those of `model` are
    // pushed for the rebuild. They are popped in reverse order, each only if its push returned
    // true.
    const bool drawing_pushed = push_drawing_model(model_layer_drawing(model));
    const bool model_pushed = push_simulation_model(sim);
    Entity_Index *x = record_of((*sim)->name_index);
    x->groups.clear();
    // The old positions mean nothing once the groups are cleared.
    forget_cursors(x);
    // Has to come before the filling, which takes the order of every category from the sorted
    // names.
    ensure_sorted_entity_names(false);
    if (Entity_Group *top = new_entity_group(x, kTopLevelGroup)) {
        fill_entity_group(*top);
        // The list is copied because new_entity_group appends to the groups, and a reference into
        // the first group would dangle once the vector moves.
        const std::vector<SInt16> containers = x->groups[0].slots[std::size_t(slot_of(x->groups[0], kCategoryContainers))].entities;
        for (SInt16 c : containers)
            if (Entity_Group *g = new_entity_group(x, c))
                fill_entity_group(*g);
    } else {
        report_no_memory();
    }
    if (model_pushed)
        pop_simulation_model();
    if (drawing_pushed)
        pop_drawing_model();
}

// --- What an entity is filed under ---

SInt16 entity_category(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // No slot has category -1, so an entity without a record is filed nowhere.
    if (!e)
        return -1;
    switch ((*e)->kind) {
    case 'b': case 'f': case 'k': case 'm': case 'o': case 'r': case 'u': case 'x': case 'y':
        return kCategoryFlows;
    case 'E': case 'c': case 'h':
        // When entity_has_gf changes its answer, the entity belongs in the other category, but it
        // stays filed where it was until it is removed and added again.
        return entity_has_gf(entity) ? kCategoryGfConverters : kCategoryConverters;
    case 'A': case 'S':
        return kCategoryContainers;
    case 'g':
        return kCategorySectors;
    // Any kind not named above is filed with the stocks.
    default:
        return kCategoryStocks;
    }
}

SInt16 entity_group_key(SInt16 entity)
{
    if (!entity_index_valid(entity))
        return kNoGroup;
    Model_Layer_Made_Current layer;
    const SInt16 object = entity_diagram_object(entity);
    if (object < 0 || not_in_container(object))
        return kTopLevelGroup; // an entity without an object stands at the top level
    const SInt16 container = container_of(object);
    // The key of a member is the entity number of its container. If the container's object is
    // gone, kNoGroup keeps the entity out of every group.
    return object_exists(container) ? entity_index_of_object(container) : kNoGroup;
}

SInt16 entity_container_level(SInt16 entity)
{
    Model_Layer_Made_Current layer;
    const diagram_struct *o = object_record(entity_diagram_object(entity));
    // Says only whether the entity is inside a container, not how deep.
    return o && o->in_container ? 1 : 0;
}

// --- Filing ---

void entity_index_add(SInt16 entity)
{
    Entity_Index *x = g_current;
    if (!x || !filed_kind(entity))
        return;
    ensure_sorted_entity_names(false);
    Entity_Group *g = group_for_key(x, entity_group_key(entity));
    const int s = g ? slot_of(*g, entity_category(entity)) : -1;
    if (s < 0)
        return;
    Category_Entry &c = g->slots[std::size_t(s)];
    // Bisects for the last entry whose upper-case name does not come after the new one. Among A, C
    // and E the name D passes C, which sets insert_after to 1, then stops below E and goes in at
    // position 2. If insert_after stays -1, the entity goes to the front.
    const std::string key = upper_display_name(entity);
    int low = 0, high = int(c.entities.size()) - 1, insert_after = -1;
    bool equal = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int cmp = compare_upper_names(key, upper_display_name(c.entities[std::size_t(middle)]));
        if (cmp < 0) {
            high = middle - 1;
        } else if (cmp > 0) {
            insert_after = middle;
            low = middle + 1;
        } else {
            insert_after = middle;
            equal = true;
            break;
        }
    }
    // Equal names: the entity may already stand among them; a new one goes after the last.
    if (equal) {
        const auto same_name = [&](int i) { return compare_upper_names(key, upper_display_name(c.entities[std::size_t(i)])) == 0; };
        // The bisection may stop anywhere in a run of equal names, so the run is searched both
        // ways for the entity. Adding it a second time therefore changes nothing.
        for (int i = insert_after; i >= 0 && same_name(i); --i)
            if (c.entities[std::size_t(i)] == entity)
                return;
        while (insert_after + 1 < int(c.entities.size()) && same_name(insert_after + 1)) {
            if (c.entities[std::size_t(insert_after + 1)] == entity)
                return;
            ++insert_after;
        }
    }
    try {
        c.entities.insert(c.entities.begin() + (insert_after + 1), entity);
        c.rows.insert(c.rows.begin() + (insert_after + 1), Dialog_Row{});
    } catch (const std::bad_alloc &) {
        // If the second insert fails, the first is undone, so that both vectors keep the same
        // length.
        if (c.entities.size() != c.rows.size())
            c.entities.erase(c.entities.begin() + (insert_after + 1));
        report_no_memory();
        return;
    }
    // A new container gets its own group, filled with the members that already exist. Appending it
    // may move the groups, so g and c must not be used after this point.
    if (c.category == kCategoryContainers && !group_for_key(x, entity))
        if (Entity_Group *own = new_entity_group(x, entity))
            fill_entity_group(*own);
}

// Looks first where the entity would be filed today and searches all groups only if it is not
// there. With dispose_group a container's own group goes as well, which requires that the entity's
// record can still be read.
void entity_index_remove(SInt16 entity, bool dispose_group)
{
    Entity_Index *x = g_current;
    if (!x || is_array_member(entity))
        return;
    bool found = false;
    if (Entity_Group *g = group_for_key(x, entity_group_key(entity)))
        if (const int s = slot_of(*g, entity_category(entity)); s >= 0)
            found = remove_from(g->slots[std::size_t(s)], entity);
    // Filed under an older group or category (its object or kind changed since): look everywhere,
    // so that no stale number stays behind.
    for (std::size_t gi = 0; !found && gi < x->groups.size(); ++gi)
        for (Category_Entry &c : x->groups[gi].slots)
            if (remove_from(c, entity)) {
                found = true;
                break;
            }
    if (dispose_group && is_container_entity(entity)) {
        const int at = group_position(x, entity);
        // Position 0 is the top level, which is never erased. Later groups move down by one, so
        // the cursors are reset.
        if (at > 0) {
            x->groups.erase(x->groups.begin() + at);
            forget_cursors(x);
        }
    }
}

// --- Category lists ---

const std::vector<SInt16> *group_category_list(SInt16 category, SInt16 key)
{
    // The result points into the index and is good only until entities are added or removed or the
    // index is rebuilt. It is null without a current index, for an unknown group, and for the
    // containers of a container's group, which has no such slot.
    Entity_Group *g = group_for_key(g_current, key);
    const int s = g ? slot_of(*g, category) : -1;
    return s >= 0 ? &g->slots[std::size_t(s)].entities : nullptr;
}
const std::vector<SInt16> *group_stock_list(SInt16 key) { return group_category_list(kCategoryStocks, key); }
const std::vector<SInt16> *group_flow_list(SInt16 key) { return group_category_list(kCategoryFlows, key); }
const std::vector<SInt16> *group_converter_list(SInt16 key) { return group_category_list(kCategoryConverters, key); }
const std::vector<SInt16> *group_gf_converter_list(SInt16 key) { return group_category_list(kCategoryGfConverters, key); }
const std::vector<SInt16> *group_container_list(SInt16 key) { return group_category_list(kCategoryContainers, key); }

SInt16 top_level_container_count()
{
    const std::vector<SInt16> *list = group_container_list(kTopLevelGroup);
    return list ? SInt16(list->size()) : SInt16(0);
}

// --- Stepping and the dialog list ---

void dialog_list_reset()
{
    Entity_Index *x = g_current;
    if (!x)
        return;
    // The flag is enough for the step cursor, because the next entity_index_next sets its
    // positions afresh.
    x->restart = true;
    x->ta_group = -1;
    x->ta_slot = -1;
    x->ta_position = -1;
    x->dialog_list.clear();
    ++x->generation;
    // After wrapping round, 0 is skipped, as it marks rows that were never given out.
    if (x->generation == 0)
        x->generation = 1;
}

// Walks the top level category by category and, straight after each container, the members of that
// container. If the containers are 12 and 30 and group 12 holds 4 and 7, the walk gives 12, 4, 7,
// 30. Once it has returned -1 it goes on doing so until the cursor is reset.
SInt16 entity_index_next()
{
    Entity_Index *x = g_current;
    if (!x || x->groups.empty())
        return -1;
    if (x->restart) {
        x->restart = false;
        x->step_group = 0;
        x->step_slot = 0;
        x->step_item = -1;
    } else if (x->step_group >= 0 && std::size_t(x->step_group) < x->groups.size()) {
        // After a container come its members.
        const Entity_Group &g = x->groups[std::size_t(x->step_group)];
        if (x->step_slot >= 0 && std::size_t(x->step_slot) < g.slots.size() && x->step_item >= 0) {
            const Category_Entry &c = g.slots[std::size_t(x->step_slot)];
            if (std::size_t(x->step_item) < c.entities.size()) {
                const SInt16 last = c.entities[std::size_t(x->step_item)];
                const int own = is_container_entity(last) ? group_position(x, last) : -1;
                // Position 0 is the top level and -1 means no group; in both cases the walk simply
                // goes on in the present category.
                if (own > 0) {
                    x->step_group = own;
                    x->step_slot = 0;
                    x->step_item = -1;
                }
            }
        }
    }
    while (x->step_group >= 0 && std::size_t(x->step_group) < x->groups.size()) {
        const Entity_Group &g = x->groups[std::size_t(x->step_group)];
        for (; x->step_slot >= 0 && std::size_t(x->step_slot) < g.slots.size(); ++x->step_slot) {
            const Category_Entry &c = g.slots[std::size_t(x->step_slot)];
            // step_item + 1 is the next entity, also at the start of a slot, where step_item is
            // -1.
            if (std::size_t(x->step_item + 1) < c.entities.size()) {
                ++x->step_item;
                return c.entities[std::size_t(x->step_item)];
            }
            x->step_item = -1;
        }
        // Running out of slots ends the walk at the top level; in a container's group it only ends
        // that container.
        if (g.key == kTopLevelGroup || !is_container_entity(g.key))
            break;
        // Back at the top level, after the container.
        const SInt16 container = g.key;
        x->step_group = 0;
        x->step_slot = slot_of(x->groups[0], kCategoryContainers);
        const std::vector<SInt16> &list = x->groups[0].slots[std::size_t(x->step_slot)].entities;
        const auto it = std::find(list.begin(), list.end(), container);
        if (it == list.end())
            break;
        // This is the container already returned before its members, so the next turn of the loop
        // goes on to the one after it.
        x->step_item = int(it - list.begin());
    }
    // The walk has ended; it stays at the end.
    x->step_group = int(x->groups.size());
    x->step_slot = 0;
    x->step_item = -1;
    return -1;
}

SInt16 entity_index_next_non_sector()
{
    for (;;) {
        const SInt16 e = entity_index_next();
        Entity_Handle h = entity_at(e);
        // Skips only entities of kind 'g'. The end mark -1 and an entity without a record are
        // passed on to the caller.
        if (e < 0 || !h || (*h)->kind != 'g')
            return e;
    }
}

void dialog_list_append(SInt16 entity)
{
    Entity_Index *x = g_current;
    // The limit keeps row numbers and the count within SInt16.
    if (!x || x->dialog_list.size() >= 32767)
        return;
    const SInt16 row = SInt16(x->dialog_list.size());
    if (x->step_group >= 0 && std::size_t(x->step_group) < x->groups.size()) {
        Entity_Group &g = x->groups[std::size_t(x->step_group)];
        if (x->step_slot >= 0 && std::size_t(x->step_slot) < g.slots.size()) {
            Category_Entry &c = g.slots[std::size_t(x->step_slot)];
            // The row is noted only if the step cursor stands on this very entity. One appended at
            // any other moment gets into the list but gives its index entry no row, so type-ahead
            // passes over it.
            if (x->step_item >= 0 && std::size_t(x->step_item) < c.entities.size() &&
                c.entities[std::size_t(x->step_item)] == entity)
                c.rows[std::size_t(x->step_item)] = Dialog_Row{row, x->generation};
        }
    }
    try {
        x->dialog_list.push_back(entity);
    } catch (const std::bad_alloc &) {
        report_no_memory();
    }
}

SInt16 dialog_list_get(SInt16 row)
{
    Entity_Index *x = g_current;
    if (!x || row < 0 || std::size_t(row) >= x->dialog_list.size())
        return -1;
    return x->dialog_list[std::size_t(row)];
}

SInt16 dialog_list_count() { return g_current ? SInt16(g_current->dialog_list.size()) : SInt16(0); }

void entity_index_no_op(SInt16) {}

// --- Type-ahead ---

namespace {

constexpr std::size_t kMostTyped = 70;

// The letters typed so far, the tick of the last one, and whether no row was selected when the
// typing began.
struct Typed_Text {
    std::string text;
    UInt32 last_tick = 0;
    bool began_without_selection = false;
};
Typed_Text g_typed;

// Position counts within the category, row within the dialog list. Match is true if the text is
// the whole name or its beginning; otherwise the hit is only a nearby entry.
struct Category_Hit {
    int position = -1;
    SInt16 row = -1;
    bool match = false;
};

bool same_over_shorter(const std::string &text, const std::string &name)
{
    const std::size_t n = std::min(text.size(), name.size());
    return compare_upper_names(text.substr(0, n), name.substr(0, n)) == 0;
}

// Bisection over the entries of one category that have a row in the current dialog list.
Category_Hit type_ahead_search_category(const Entity_Index *x, const Category_Entry &c, const std::string &text)
{
    Category_Hit hit;
    const auto has_row = [&](int i) { return row_of(x, c, std::size_t(i)) != -1; };
    int low = 0, high = int(c.entities.size()) - 1, candidate = -1;
    while (low <= high) {
        int middle = (low + high) / 2;
        // An entry without a row cannot be an answer, so the nearest one with a row is taken
        // instead, first looking up to high and then down to low. If there is none, the search
        // ends.
        if (!has_row(middle)) {
            int m = middle + 1;
            while (m <= high && !has_row(m))
                ++m;
            if (m > high) {
                m = middle - 1;
                while (m >= low && !has_row(m))
                    --m;
                if (m < low)
                    break;
            }
            middle = m;
        }
        const std::string name = upper_display_name(c.entities[std::size_t(middle)]);
        const std::size_t n = std::min(text.size(), name.size());
        // Only the length both have is compared, so a text that begins a name counts as equal to
        // it.
        const int cmp = compare_upper_names(text.substr(0, n), name.substr(0, n));
        if (cmp < 0) {
            high = middle - 1;
        } else if (cmp > 0) {
            // Kept as the nearest entry before the text in case nothing matches.
            candidate = middle;
            low = middle + 1;
        } else {
            candidate = middle;
            if (text.size() == name.size()) {
                hit.match = true;
                break;
            }
            // Moves left so that the first fitting name wins. For "ST" among STOCK 1, STOCK 2 and
            // STOCK 3, the middle one fits, its left neighbour fits too, and the search ends at
            // position 0.
            if (middle > low && has_row(middle - 1) &&
                same_over_shorter(text, upper_display_name(c.entities[std::size_t(middle - 1)]))) {
                high = middle - 1;
                continue;
            }
            // A name shorter than the text is no match: ST agrees with STO over two letters but
            // does not begin with it.
            hit.match = text.size() < name.size();
            break;
        }
    }
    // The text sorts before the entries that were tried, so the first one with a row is offered,
    // not as a match.
    if (candidate < 0) {
        hit.match = false;
        for (std::size_t i = 0; i < c.entities.size(); ++i)
            if (has_row(int(i))) {
                candidate = int(i);
                break;
            }
    } else if (!hit.match && std::size_t(candidate + 1) < c.entities.size() && text.size() > 1) {
        const std::string here = upper_display_name(c.entities[std::size_t(candidate)]);
        const std::string next = upper_display_name(c.entities[std::size_t(candidate + 1)]);
        const auto begins = [&](const std::string &name) { return !name.empty() && name[0] == text[0]; };
        // Prefers the following entry if only that one shares the first letter. For "MX" between
        // LAKE and MZ the bisection ends on LAKE, and this moves it to MZ.
        if (!begins(here) && begins(next))
            ++candidate;
    }
    hit.position = candidate;
    hit.row = candidate >= 0 ? row_of(x, c, std::size_t(candidate)) : SInt16(-1);
    return hit;
}

} // namespace

// Searches the category of the cursor first, then the other categories of the same group; it never
// changes the group. The cursor is left on the entry whose row is returned, which type_ahead_key
// relies on.
SInt16 type_ahead_search(const std::string &text)
{
    Entity_Index *x = g_current;
    if (!x || x->ta_group < 0 || std::size_t(x->ta_group) >= x->groups.size())
        return -1;
    const Entity_Group &g = x->groups[std::size_t(x->ta_group)];
    const bool valid_slot = x->ta_slot >= 0 && std::size_t(x->ta_slot) < g.slots.size();
    Category_Hit own;
    if (valid_slot) {
        const Category_Entry &c = g.slots[std::size_t(x->ta_slot)];
        own = type_ahead_search_category(x, c, text);
        x->ta_position = own.position;
        // A single letter stays in the present category, whether or not it matched there.
        if (text.size() == 1)
            return own.row;
        if (x->ta_position == -1 && !c.entities.empty())
            x->ta_position = 0;
        if (own.match)
            return own.row;
    }
    const int saved_slot = x->ta_slot, saved_position = x->ta_position;
    int taken_slot = -1;
    Category_Hit taken;
    bool taken_match = false;
    std::string taken_name;
    for (std::size_t s = 0; s < g.slots.size(); ++s) {
        if (valid_slot && int(s) == saved_slot)
            continue;
        const Category_Entry &c = g.slots[s];
        const Category_Hit hit = type_ahead_search_category(x, c, text);
        // With a category to fall back on, only true matches elsewhere count. Without one, near
        // misses count too until a match has been found.
        const bool considered = (hit.row != -1 && hit.match) || (!valid_slot && !taken_match);
        if (!considered || hit.position < 0)
            continue;
        const std::string name = upper_display_name(c.entities[std::size_t(hit.position)]);
        bool take = taken_slot < 0;
        // The first match beats any near miss. Otherwise a name replaces the taken one if it is
        // closer to the text from the same side: for M, K replaces C and P replaces T.
        if (!take && hit.match && !taken_match)
            take = true;
        else if (!take && compare_upper_names(name, taken_name) != 0 &&
                 ((compare_upper_names(taken_name, name) < 0 && compare_upper_names(name, text) <= 0) ||
                  (compare_upper_names(text, name) <= 0 && compare_upper_names(name, taken_name) < 0)))
            take = true;
        if (take) {
            taken_slot = int(s);
            taken = hit;
            taken_match = taken_match || hit.match;
            taken_name = name;
        }
    }
    if (taken_slot >= 0) {
        x->ta_slot = taken_slot;
        x->ta_position = taken.position;
        return taken.row;
    }
    // No other category offered anything better, so the present one keeps its own nearest row.
    if (valid_slot) {
        x->ta_slot = saved_slot;
        x->ta_position = saved_position;
        return own.row;
    }
    return -1;
}

void reset_type_ahead() { g_typed = Typed_Text{}; }

// Adds the key to the typed text and returns the row to select. A key that is no name character
// leaves current_row as it was; a search that ends on no listed row gives -1.
SInt16 type_ahead_key(const EventRecord *event, SInt16 current_row, Handle rows)
{
    Entity_Index *x = g_current;
    if (!event || !x)
        return current_row;
    const UInt8 c = UInt8(event->message & 0xFF);
    if (!(name_char_class(c) & 1))
        return current_row;
    const UInt32 when = UInt32(event->when);
    // A pause longer than the double-click time starts a new text: with a limit of 30 and the last
    // key at tick 100, a key at 120 extends the text and one at 131 begins afresh. The unsigned
    // difference stays right when the tick count wraps.
    if (g_typed.text.empty() || when - g_typed.last_tick > GetDblTime()) {
        g_typed.text.clear();
        g_typed.began_without_selection = current_row == -1;
    } else {
        // The first letter may have led to a selected row. Going back to -1 lets the longer text
        // search all top-level categories again, not just the category of that row.
        if (g_typed.began_without_selection)
            current_row = -1;
        if (g_typed.text.size() >= kMostTyped)
            return current_row;
    }
    g_typed.text.push_back(char(c));
    g_typed.last_tick = when;
    std::string key = g_typed.text;
    for (char &ch : key)
        if (ch == '\r' || ch == '\n')
            ch = '_';
    Str255 counted;
    string_to_pstring(key, counted);
    // The index compares upper-case names, so the typed text is brought to upper case, with
    // accents kept.
    UprString(counted, true);
    key.assign(reinterpret_cast<const char *>(counted + 1), counted[0]);

    // The entity at the current row decides where the search starts.
    SInt16 entity = -1;
    if (current_row >= 0) {
        if (rows) {
            // The handle is an array of SInt16 entity numbers, one for each row, so its size gives
            // the number of rows.
            const Size held = *rows ? GetHandleSize(rows) / Size(sizeof(SInt16)) : 0;
            if (current_row < held)
                entity = reinterpret_cast<SInt16 *>(*rows)[current_row];
        } else {
            entity = dialog_list_get(current_row);
        }
    }
    if (current_row < 0 || !entity_index_valid(entity)) {
        // Without a usable current entity the search covers the whole top level, with no category
        // preferred; members of containers are not reached this way.
        x->ta_group = 0;
        x->ta_slot = -1;
        x->ta_position = -1;
    } else {
        const SInt16 key_of_entity = entity_group_key(entity);
        const SInt16 category = entity_category(entity);
        const bool stays = x->ta_group >= 0 && std::size_t(x->ta_group) < x->groups.size() &&
                           x->groups[std::size_t(x->ta_group)].key == key_of_entity && x->ta_slot >= 0 &&
                           std::size_t(x->ta_slot) < x->groups[std::size_t(x->ta_group)].slots.size() &&
                           x->groups[std::size_t(x->ta_group)].slots[std::size_t(x->ta_slot)].category == category;
        // The cursor moves only if the current entity lies in another group or category than the
        // one it stands in.
        if (!stays) {
            x->ta_group = group_position(x, key_of_entity);
            x->ta_slot = x->ta_group >= 0 ? slot_of(x->groups[std::size_t(x->ta_group)], category) : -1;
            x->ta_position = -1;
        }
    }
    const SInt16 row = type_ahead_search(key);
    // A row counts only while it is in the list and names the entity the search stopped at.
    if (row < 0 || x->ta_group < 0 || std::size_t(x->ta_group) >= x->groups.size())
        return -1;
    const Entity_Group &g = x->groups[std::size_t(x->ta_group)];
    if (x->ta_slot < 0 || std::size_t(x->ta_slot) >= g.slots.size())
        return -1;
    const Category_Entry &entry = g.slots[std::size_t(x->ta_slot)];
    if (x->ta_position < 0 || std::size_t(x->ta_position) >= entry.entities.size())
        return -1;
    const SInt16 found = entry.entities[std::size_t(x->ta_position)];
    SInt16 listed = -1;
    if (rows) {
        if (*rows && row < GetHandleSize(rows) / Size(sizeof(SInt16)))
            listed = reinterpret_cast<SInt16 *>(*rows)[row];
    } else {
        listed = dialog_list_get(row);
    }
    // Stored rows refer to the dialog list, while `rows` may be a different list. Comparing the
    // entity found there keeps a row number from selecting the wrong entity.
    return listed == found ? row : SInt16(-1);
}
