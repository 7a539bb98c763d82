/*
 * Keeps the element tables of arrayed entities and brings them in line with edits to the subscript
 * sets they range over. An arrayed entity owns an Array_Info with its subscript list and a table
 * of element indexes: a flat run of indexes for one dimension, a table of row pointers for two.
 * Building and inserting create element entities and enter them in the table; removal deletes the
 * entities before their cells go. Set edits are collected in a log and replayed in order, and the
 * affected elements are renamed at the end. Entity indexes refer to the current model; functions
 * taking a Model_Index first make its container current.
 */
#include "store/model/arrayed.h"

#include "store/model/array_elements.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Least room a table of indexes is created with, so that an empty set still gives a usable table.
constexpr SInt32 kEntryRoom = 1;
// Room a new edit log starts with; log_sset_edit reserves more as entries arrive.
constexpr SInt32 kLogRoom = 10;

// The array_info field has two meanings: an Array_Info for an arrayed entity, but the bare
// subscript tuple for an element. The kind test keeps a tuple from being read as an Array_Info.
// The result points into a handle's block, so fetch it again after any call that may allocate
// memory or create or delete entities.
Array_Info *info_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || (*e)->array_kind != kArrayedEntity || !(*e)->array_info)
        return nullptr;
    return *reinterpret_cast<Array_Info_Handle>((*e)->array_info);
}

// Entries are stored as 4-byte values although entity indexes are SInt16; append_entry and
// entry_at convert between the two.
Array *new_entries(SInt32 room)
{
    return array_create(nullptr, room > 0 ? room : kEntryRoom, 4, kElementValue);
}

// The reserve may replace the block, hence the pointer to the caller's pointer. The element value
// is stored as given, so a -1 from a failed creation also takes a cell; the result speaks only of
// the table, not of the element.
bool append_entry(Array **entries, SInt16 element)
{
    if (!array_reserve(entries))
        return false;
    SInt32 value = element;
    return array_insert(&value, array_end(*entries), *entries) != array_end(*entries);
}

// Answers kNoIndex for an index outside the table, so callers can pass positions they have not
// checked.
SInt16 entry_at(const Array *entries, SInt32 index)
{
    SInt32 position = array_position(index, entries);
    if (!array_valid(position, entries))
        return kNoIndex;
    SInt32 value = 0;
    array_get(&value, position, entries);
    return SInt16(value);
}

// Valid only on a two-dimensional table, whose cells are row pointers; on a flat table the cell
// would be an entity index. Null when the index is out of range.
Array *row_at(const Array *table, SInt32 index)
{
    SInt32 position = array_position(index, table);
    if (!array_valid(position, table))
        return nullptr;
    Array *row = nullptr;
    array_get(&row, position, table);
    return row;
}

// `dimensions` must match the shape the table was built with: 2 releases the row blocks first,
// anything else treats the cells as plain values. The element entities themselves are not touched.
void free_table(Array *table, SInt32 dimensions)
{
    if (!table)
        return;
    if (dimensions == 2)
        array_dispose_elements(table, nullptr); // rows are pointer blocks
    array_dispose(table);
}

// Every element index of the table, rows in order.
std::vector<SInt16> table_elements(SInt16 entity)
{
    // The result is a copy, so a caller may delete or rename elements while walking it. It can
    // contain kNoIndex or indexes that are no longer valid.
    std::vector<SInt16> out;
    Array_Info *info = info_of(entity);
    if (!info || !info->elements)
        return out;
    Array *table = info->elements;
    if (table->element_kind == kElementPointer) {
        for (SInt32 r = 0; r < array_count(table); ++r) {
            Array *row = row_at(table, r);
            for (SInt32 c = 0; c < array_count(row); ++c)
                out.push_back(entry_at(row, c));
        }
    } else {
        for (SInt32 c = 0; c < array_count(table); ++c)
            out.push_back(entry_at(table, c));
    }
    return out;
}

// The text lies in the entity's name handle and may move or go when memory is allocated or the
// entity is renamed. Copy it before doing either, as rename_array_elements does.
const char *entity_name_text(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    return e && (*e)->name ? *(*e)->name : "";
}

void mark_undefined(SInt16 entity)
{
    svc_set_entity_status_flag(entity, 0);
}

// Length in bytes of the longest label, cut to the 255 that fit the buffer; 0 for an empty set.
SInt32 longest_element_name(Sset_Handle set)
{
    SInt32 longest = 0;
    char text[256];
    for (SInt32 i = 0; i < sset_element_count(set); ++i) {
        sset_element_text(set, i, text, sizeof text);
        SInt32 length = SInt32(std::strlen(text));
        if (length > longest)
            longest = length;
    }
    return longest;
}

} // namespace

// --- Array_Info ---

Handle new_array_info(Subscript_List subscripts)
{
    // The new info takes over the subscript list, which dispose_array_info later disposes. On
    // failure the list stays with the caller. The cleared block leaves the element table null
    // until build_array_elements fills it.
    Handle h = NewHandleClear(sizeof(Array_Info));
    if (!h)
        return nullptr;
    (*reinterpret_cast<Array_Info_Handle>(h))->subscripts = reinterpret_cast<Handle>(subscripts);
    return h;
}

Subscript_List array_info_subscripts(Handle info)
{
    return info ? reinterpret_cast<Subscript_List>((*reinterpret_cast<Array_Info_Handle>(info))->subscripts)
                : nullptr;
}

void dispose_array_info(Handle info)
{
    if (!info)
        return;
    Array_Info_Handle h = reinterpret_cast<Array_Info_Handle>(info);
    Subscript_List list = reinterpret_cast<Subscript_List>((*h)->subscripts);
    // The table goes before the list, because the list's dimension count decides whether there are
    // row blocks to release.
    free_table((*h)->elements, dimension_count(list));
    dispose_subscript_list(list);
    DisposeHandle(info);
}

void install_array_store_services()
{
    Store_Services &s = store_services();
    s.array_all_constant = [](SInt16 e) { return array_all_constant(e); };
    s.dispose_array_info = dispose_array_info;
    // The service slots take plain handles, so these adapters cast to the typed handle the
    // disposer expects.
    s.dispose_subscript_tuple = [](Handle h) { dispose_subscript_list(reinterpret_cast<Subscript_List>(h)); };
    s.dispose_subscript_set_list = [](Handle h) { dispose_sset_list(reinterpret_cast<Sset_List_Handle>(h)); };
}

// --- Elements ---

SInt16 entity_dimension_count(SInt16 entity)
{
    Array_Info *info = info_of(entity);
    return info ? SInt16(dimension_count(reinterpret_cast<Subscript_List>(info->subscripts))) : 0;
}

// Returns the entity's own list, not a copy: it must not be disposed, and changing its values
// changes which element the entity currently selects. Values that no longer fit their sets are
// reset first.
Subscript_List entity_subscript_list(SInt16 entity)
{
    Array_Info *info = info_of(entity);
    if (!info)
        return nullptr;
    Subscript_List list = reinterpret_cast<Subscript_List>(info->subscripts);
    if (!subscript_values_valid(list))
        reset_subscript_tuple(list);
    return list;
}

// The copy belongs to the caller and starts at the first tuple, whatever the entity has selected
// at the moment.
Subscript_List copy_entity_subscript_list(SInt16 entity)
{
    Array_Info *info = info_of(entity);
    if (!info)
        return nullptr;
    Subscript_List copy = clone_subscript_list(reinterpret_cast<Subscript_List>(info->subscripts));
    reset_subscript_tuple(copy);
    return copy;
}

// Takes over `list` and disposes the old one, unless both are the same handle. When the entity has
// no array info, nothing is stored and `list` stays with the caller. The element table is not
// rebuilt, so a table that stays must fit the new list's dimension count, by which it is later
// freed.
void replace_entity_subscript_list(SInt16 entity, Subscript_List list)
{
    Array_Info *info = info_of(entity);
    if (!info)
        return;
    Subscript_List old = reinterpret_cast<Subscript_List>(info->subscripts);
    info->subscripts = reinterpret_cast<Handle>(list);
    if (old != list)
        dispose_subscript_list(old);
}

// An array without dimensions has no elements to build and so counts as ready even with a null
// table.
bool array_elements_ready(SInt16 entity)
{
    Array_Info *info = info_of(entity);
    return info && (info->elements || dimension_count(reinterpret_cast<Subscript_List>(info->subscripts)) == 0);
}

// Counts from the set sizes, not from the table, so while a set edit is being applied the two can
// differ. Sets of 3 and 4 labels give 12, and an empty set gives 0. The result is capped at
// kMaxEntityIndex so that it fits SInt16.
SInt16 array_element_count(SInt16 entity)
{
    Array_Info *info = info_of(entity);
    if (!info)
        return 0;
    Subscript_List list = reinterpret_cast<Subscript_List>(info->subscripts);
    SInt32 count = dimension_count(list);
    if (count == 0)
        return 0;
    SInt32 product = 1;
    for (SInt32 i = 0; i < count; ++i) {
        product *= sset_element_count(subscript_dimension_set(list, i));
        if (product > kMaxEntityIndex || product < 0)
            return SInt16(kMaxEntityIndex);
    }
    return SInt16(product);
}

// For a one-dimensional array `row` is the element position and `column` is ignored. For two
// dimensions both count: row 2, column 1 is the second entry of the third row. Positions outside
// the table answer kNoIndex.
SInt16 array_element_at(SInt16 entity, SInt32 row, SInt32 column)
{
    Array_Info *info = info_of(entity);
    if (!info || !info->elements || row < 0)
        return kNoIndex;
    if (info->elements->element_kind == kElementPointer)
        return column < 0 ? kNoIndex : entry_at(row_at(info->elements, row), column);
    return entry_at(info->elements, row);
}

// Tuple values serve directly as table positions, which holds as long as the table is in the order
// of the set labels. The shape is read from the table itself, not from the tuple.
SInt16 array_element_for_tuple(SInt16 entity, Subscript_List tuple)
{
    Array_Info *info = info_of(entity);
    if (!info || !info->elements || !tuple)
        return kNoIndex;
    bool two = info->elements->element_kind == kElementPointer;
    SInt32 first = subscript_value(tuple, 0);
    SInt32 second = two ? subscript_value(tuple, 1) : 0;
    if (first < 0 || second < 0)
        return kNoIndex;
    return array_element_at(entity, first, second);
}

// The element that the entity's own subscript values currently select.
SInt16 entity_array_element(SInt16 entity)
{
    return array_element_for_tuple(entity, entity_subscript_list(entity));
}

SInt16 first_array_element(SInt16 entity)
{
    if (!info_of(entity))
        return kNoIndex;
    return array_element_at(entity, 0, 0);
}

// Shows the alert itself, so a caller only has to give up when this is false. The name test takes
// the worst case: base, two brackets, a comma between dimensions and the longest label of each
// set. A base of 5 bytes with longest labels of 3 and 4 gives 5 + 2 + 1 + 3 + 4 = 15.
bool array_dimensions_fit(const char *base, Subscript_List list, SInt32 new_elements)
{
    SInt32 count = dimension_count(list);
    SInt32 name_length = SInt32(std::strlen(base ? base : "")) + 2 + (count > 1 ? count - 1 : 0);
    for (SInt32 i = 0; i < count; ++i)
        name_length += longest_element_name(subscript_dimension_set(list, i));
    SInt32 slots = entity_slot_count(current_simulation_model());
    Run_Specs *specs = current_run_specs();
    // Without run specs the slot count stands in for the number of entities.
    SInt32 live = specs ? specs->entity_count : slots;
    if (new_elements < 0 || live + new_elements > kMaxEntityIndex) {
        show_message_alert(kNoteAlert, "The array has too many elements for the model.");
        return false;
    }
    if (name_length > kMaxElementName) {
        show_message_alert(kNoteAlert, "The names of the array's elements would be too long.");
        return false;
    }
    return true;
}

// Creates the elements in table order and replaces the entity's table. The table is null when the
// list has neither one nor two dimensions. An earlier table is only freed, its element entities
// stay, and it is freed by the new list's dimension count, so its shape must agree.
bool build_array_elements(SInt16 entity, Subscript_List list, bool link_flows)
{
    Entity_Menu_Batch batch; // the menus follow the count once, not once an element
    Entity_Handle e = entity_at(entity);
    if (!e || !(*e)->array_info || !list)
        return false;
    SInt32 dims = dimension_count(list);
    SInt32 total = 1;
    for (SInt32 i = 0; i < dims; ++i) {
        total *= sset_element_count(subscript_dimension_set(list, i));
        // Stopping at the first excess keeps further factors from overflowing the product; the
        // total is already large enough for array_dimensions_fit to refuse it.
        if (total > kMaxEntityIndex)
            break;
    }
    // The product starts at 1, which would otherwise count one element for a list without
    // dimensions.
    if (dims == 0)
        total = 0;
    if (!array_dimensions_fit(entity_name_text(entity), list, total))
        return false;
    // The loops step a private copy, so the caller's tuple values stay as they were.
    Subscript_List copy = clone_subscript_list(list);
    if (!copy)
        return false;
    reset_subscript_tuple(copy);
    Array *table = nullptr;
    bool ok = true;
    if (dims == 1) {
        table = new_entries(sset_element_count(subscript_dimension_set(list, 0)));
        ok = table != nullptr;
        for (SInt32 k = 0; ok && k < total; ++k) {
            ok = append_entry(&table, create_array_element(entity, copy, link_flows));
            next_subscript_tuple(copy);
        }
    } else if (dims == 2) {
        SInt32 rows = sset_element_count(subscript_dimension_set(list, 0));
        SInt32 columns = sset_element_count(subscript_dimension_set(list, 1));
        table = array_create(nullptr, rows, kElementAddressSize, kElementPointer);
        ok = table != nullptr;
        for (SInt32 r = 0; ok && r < rows; ++r) {
            Array *row = new_entries(columns);
            ok = row != nullptr;
            for (SInt32 c = 0; ok && c < columns; ++c) {
                ok = append_entry(&row, create_array_element(entity, copy, link_flows));
                // The tuple moves in step with the loops, so the last dimension has to run
                // fastest: with 2 rows and 3 columns the order is 0,0 then 0,1 then 0,2 then 1,0.
                next_subscript_tuple(copy);
            }
            // A row belongs to the table only once it is inserted; until then a failure has to
            // release it here.
            if (row && (!ok || !array_reserve(&table))) {
                array_dispose(row);
                ok = false;
            } else if (row) {
                array_insert(&row, array_end(table), table);
            }
        }
    }
    dispose_subscript_list(copy);
    // Creating elements may have moved the info block, so it is looked up again. After a failure
    // the part of the table built so far is still installed, and false tells the caller.
    Array_Info *info = info_of(entity);
    if (info) {
        free_table(info->elements, dims);
        info->elements = table;
    } else {
        free_table(table, dims);
    }
    return ok;
}

// Adds the elements for a label that already stands in `set` at `index`; the set must be edited
// first, because the counts and tuple values used here include the new label. One call covers both
// dimensions when they share the set. New tuples and the shifted old ones get their final values
// and names in rename_array_elements.
bool insert_array_element(SInt16 entity, Sset_Handle set, SInt32 index)
{
    Entity_Menu_Batch batch; // the menus follow the count once, not once an element
    Array_Info *info = info_of(entity);
    if (!info || !info->elements)
        return false;
    Subscript_List own = entity_subscript_list(entity);
    SInt32 dims = dimension_count(own);
    SInt32 added = 0;
    if (dims == 2) {
        // When both dimensions use the set, a 3 by 3 array growing to 4 by 4 adds 3 for the new
        // column and then 4 for the new row, since the set already counts 4 labels: 7, which is 16
        // - 9.
        if (subscript_dimension_set(own, 1) == set)
            added += array_count(info->elements);
        if (subscript_dimension_set(own, 0) == set)
            added += sset_element_count(subscript_dimension_set(own, 1));
    } else {
        added = 1;
    }
    if (!array_dimensions_fit(entity_name_text(entity), own, added))
        return false;
    Subscript_List c = clone_subscript_list(own);
    if (!c)
        return false;
    bool ok = true;
    if (dims == 2 && subscript_dimension_set(c, 1) == set) {
        set_subscript_value(c, 1, index);
        SInt32 rows = array_count(info_of(entity)->elements);
        for (SInt32 r = 0; r < rows; ++r) {
            Array *table = info_of(entity)->elements;
            Array *row = row_at(table, r);
            if (!array_reserve(&row)) {
                ok = false;
                continue;
            }
            // Reserving may have given the row another block, so its new address goes back into
            // the table before create_array_element runs.
            array_set(&row, array_position(r, table), table);
            set_subscript_value(c, 0, r);
            SInt32 value = create_array_element(entity, c, true);
            // The table is reached afresh through the entity, since creating an element can move
            // the info block.
            row = row_at(info_of(entity)->elements, r);
            array_insert(&value, array_position(index, row) == array_end(row) ? array_end(row)
                                                                               : array_position(index, row),
                         row);
        }
    }
    // This comes after the column step, so when both dimensions share the set the first row
    // already has its new cell and the added row gets the full width.
    if (dims == 2 && subscript_dimension_set(c, 0) == set) {
        set_subscript_value(c, 0, index);
        Array *first = row_at(info_of(entity)->elements, 0);
        SInt32 columns = array_count(first);
        Array *row = new_entries(columns);
        ok = ok && row != nullptr;
        for (SInt32 col = 0; row && col < columns; ++col) {
            set_subscript_value(c, 1, col);
            append_entry(&row, create_array_element(entity, c, true));
        }
        Array *table = info_of(entity)->elements;
        if (row && array_reserve(&table)) {
            // The table may have a new address after the reserve; the info must hold it before its
            // old pointer is used again.
            info_of(entity)->elements = table;
            SInt32 position = index >= array_count(table) ? array_end(table) : array_position(index, table);
            array_insert(&row, position, table);
        } else if (row) {
            array_dispose(row);
            ok = false;
        }
    }
    if (dims == 1 && subscript_dimension_set(c, 0) == set) {
        Array *table = info_of(entity)->elements;
        if (array_reserve(&table)) {
            info_of(entity)->elements = table;
            set_subscript_value(c, 0, index);
            // The element is made before the position is worked out, and the table is fetched
            // again in between. An index at or past the end appends.
            SInt32 value = create_array_element(entity, c, true);
            table = info_of(entity)->elements;
            SInt32 position = index >= array_count(table) ? array_end(table) : array_position(index, table);
            array_insert(&value, position, table);
        } else {
            ok = false;
        }
    }
    dispose_subscript_list(c);
    return ok;
}

// Counterpart of insert_array_element, but it must run while the label is still in the set. A null
// container means the current model; nothing happens when the given model cannot be made current.
void remove_array_element(Model_Index ref, Sset_Handle set, SInt32 index)
{
    Simulation_Handle model = static_cast<Simulation_Handle>(ref.container);
    if (model && !push_simulation_model(model))
        return;
    SInt16 entity = ref.index;
    Array_Info *info = info_of(entity);
    if (info && info->elements) {
        Subscript_List own = reinterpret_cast<Subscript_List>(info->subscripts);
        SInt32 dims = dimension_count(own);
        bool by_column = dims == 2 && subscript_dimension_set(own, 1) == set;
        bool by_row = dims == 2 && subscript_dimension_set(own, 0) == set;
        if (by_column) {
            for (SInt32 r = 0; r < array_count(info_of(entity)->elements); ++r) {
                // The entity is deleted while its cell still names it, and then the cell goes. The
                // row is fetched again because the deletion may change the table.
                Array *row = row_at(info_of(entity)->elements, r);
                delete_entity_with_links(entry_at(row, index));
                row = row_at(info_of(entity)->elements, r);
                if (array_valid(array_position(index, row), row))
                    array_remove(row, array_position(index, row), nullptr);
            }
        }
        if (by_row) {
            Array *row = row_at(info_of(entity)->elements, index);
            // The indexes are copied first, so deleting entities does not disturb the walk over
            // the row.
            std::vector<SInt16> doomed;
            for (SInt32 c = 0; c < array_count(row); ++c)
                doomed.push_back(entry_at(row, c));
            for (SInt16 x : doomed)
                delete_entity_with_links(x);
            Array *table = info_of(entity)->elements;
            // The row pointer is taken before its cell is removed, as it is the last way to reach
            // the block that must then be freed.
            row = row_at(table, index);
            if (array_valid(array_position(index, table), table))
                array_remove(table, array_position(index, table), nullptr);
            if (row)
                array_dispose(row);
        }
        if (dims == 1 && subscript_dimension_set(own, 0) == set) {
            delete_entity_with_links(entry_at(info_of(entity)->elements, index));
            Array *table = info_of(entity)->elements;
            if (array_valid(array_position(index, table), table))
                array_remove(table, array_position(index, table), nullptr);
        }
        // Values that pointed at the removed index (or past the new end) move to the last index.
        Subscript_List list = reinterpret_cast<Subscript_List>(info_of(entity)->subscripts);
        for (SInt32 i = 0; i < dimension_count(list); ++i) {
            if (subscript_dimension_set(list, i) != set)
                continue;
            SInt32 last = sset_last_index(set) - 1; // the label leaves the set after this
            // With 4 labels the last index is 3 and `last` becomes 2, so a selected 3 moves to 2.
            // A lower value stays, even one equal to the removed index, and then selects the label
            // that slides into its place. Removing the sole label gives -1, stored as 0.
            if (subscript_value(list, i) > last)
                set_subscript_value(list, i, last < 0 ? 0 : last);
        }
    }
    if (model)
        pop_simulation_model();
}

// Run once the label has left the set: values of this set that are now out of range go to its last
// index. Other dimensions are left alone.
void fix_subscript_values(SInt16 entity, Sset_Handle set)
{
    Array_Info *info = info_of(entity);
    if (!info)
        return;
    Subscript_List list = reinterpret_cast<Subscript_List>(info->subscripts);
    for (SInt32 i = 0; i < dimension_count(list); ++i)
        if (subscript_dimension_set(list, i) == set && !sset_index_in_range(set, subscript_value(list, i)))
            set_subscript_value(list, i, sset_last_index(set));
}

// Deletes the element entities, takes the entity out of its sets and frees the array info. The
// entity keeps its arrayed kind; changing that is up to the caller, and only afterwards, since
// info_of finds nothing on an entity of another kind.
void delete_entity_array(Model_Index ref)
{
    Simulation_Handle model = static_cast<Simulation_Handle>(ref.container);
    if (model && !push_simulation_model(model))
        return;
    SInt16 entity = ref.index;
    if (info_of(entity)) {
        for (SInt16 element : table_elements(entity)) {
            if (!entity_index_valid(element))
                continue;
            // Both shell services are optional. Links to other programs are dropped while the
            // element still exists.
            if (shell_services().remove_entity_dde_links && shell_services().entity_has_dde_link &&
                shell_services().entity_has_dde_link(element, 0))
                shell_services().remove_entity_dde_links(element);
            delete_entity_with_links(element);
        }
        Model_Index self = make_ref(current_simulation_model(), entity);
        remove_entity_from_ssets(self, nullptr);
        Entity_Handle e = entity_at(entity);
        dispose_array_info((*e)->array_info);
        (*e)->array_info = nullptr;
        // With no elements left, the entity goes back to one equation and one graphical function
        // for the whole array.
        ref_set_array_single_equation(self, true);
        set_array_single_gf(entity, true);
    }
    if (model)
        pop_simulation_model();
}

// Releases only the memory of the array info. Unlike delete_entity_array, it leaves the element
// entities and the sets' user lists as they are.
void free_entity_array_info(Model_Index ref)
{
    Simulation_Handle model = static_cast<Simulation_Handle>(ref.container);
    if (model && !push_simulation_model(model))
        return;
    Entity_Handle e = entity_at(ref.index);
    if (e && (*e)->array_kind == kArrayedEntity && (*e)->array_info) {
        dispose_array_info((*e)->array_info);
        (*e)->array_info = nullptr;
    }
    if (model)
        pop_simulation_model();
}

// --- Renaming ---

void subscript_name_variant(char *out, Size size, const char *name, Subscript_List tuple, SInt32 dimension,
                            SInt32 mode)
{
    // `out` is emptied first, so a name without a bracket yields an empty string, which
    // rename_array_element takes as nothing to rewrite.
    if (!out || size <= 0)
        return;
    out[0] = 0;
    const char *open = std::strchr(name, '[');
    if (!open)
        return;
    const char *comma = std::strchr(open, ',');
    Sset_Handle set = subscript_dimension_set(tuple, dimension);
    const char *set_name = set && sset_name(set) ? *sset_name(set) : "";
    const char *middle = mode == kSubscriptWildcardValue ? "*" : set_name;
    int head = int(open - name) + 1;
    // The wildcard mode turns "Pay[East,Men]" into "Pay[*,Men]" for dimension 0 and "Pay[East, *]"
    // for dimension 1, with a space after the comma. Other modes put the set's name there.
    // Dimension 1 of a name without a comma returns the name unchanged.
    if (dimension == 0)
        std::snprintf(out, std::size_t(size), "%.*s%s%s", head, name, middle, comma ? comma : "]");
    else if (comma)
        std::snprintf(out, std::size_t(size), "%.*s %s]", int(comma - name) + 1, name, middle);
    else
        std::snprintf(out, std::size_t(size), "%s", name);
}

namespace {

// The spellings under which equations can refer to an element: its full name and four variants
// with one subscript generalized. The old and new sets are compared slot by slot, so both must be
// filled in the same order.
struct Name_Texts {
    char name[256];
    char variants[4][256];
};

void name_texts(Name_Texts &t, SInt16 element, bool variants)
{
    std::snprintf(t.name, sizeof t.name, "%s", entity_name_text(element));
    Entity_Handle x = entity_at(element);
    Subscript_List tuple = x ? reinterpret_cast<Subscript_List>((*x)->array_info) : nullptr;
    const SInt32 dims[4] = {0, 1, 0, 1};
    const SInt32 modes[4] = {-2, -2, -1, -1};
    for (int k = 0; k < 4; ++k) {
        t.variants[k][0] = 0;
        if (variants)
            subscript_name_variant(t.variants[k], sizeof t.variants[k], t.name, tuple, dims[k], modes[k]);
    }
}

// An arrayed entity whose elements have their own equations is left out; plain entities, elements
// and arrays with a single equation are rewritten.
bool takes_rewrite(SInt16 d)
{
    Entity_Handle e = entity_at(d);
    if (!e)
        return false;
    return (*e)->array_kind != kArrayedEntity || ((*e)->entity_options & kOptionOwnEquations) == 0;
}

// A copy, since rewriting an equation or marking entities may change the dependents block while
// the caller loops.
std::vector<SInt16> dependents_of(SInt16 index)
{
    std::vector<SInt16> out;
    Entity_Handle e = entity_at(index);
    if (!e || !(*e)->dependents)
        return out;
    const SInt16 *deps = reinterpret_cast<const SInt16 *>(*(*e)->dependents);
    for (SInt16 k = 0; k < (*e)->dependent_count; ++k)
        out.push_back(deps[k]);
    return out;
}

} // namespace

namespace {

// The interface object that drives an element in the current Act shows its name: it is redrawn
// where it stands, in its own drawing.
void inval_linked_object(SInt16 element)
{
    if (!story_services().linked_object_ref)
        return;
    const Model_Index ref = story_services().linked_object_ref(current_parts().act, element);
    auto drawing = static_cast<Drawing_Handle>(ref.container);
    if (!drawing || ref.index < 0 || !push_drawing_model(drawing))
        return;
    svc_inval_object(ref.index);
    pop_drawing_model();
}

} // namespace

// Renames one element and carries the change into equations that use it. When the new name is
// refused, the function stops before any equation is touched, so names and equations stay in
// agreement.
void rename_array_element(SInt16 element, SInt16 arrayed, const char *base, bool variants)
{
    Entity_Handle x = entity_at(element);
    if (!x)
        return;
    Name_Texts old_texts{}, new_texts{};
    // The old spellings must be captured before set_element_name replaces the name they are made
    // from.
    name_texts(old_texts, element, variants);
    // Redrawn before and after the change, so that the area of the old name is covered as well as
    // that of the new one.
    inval_linked_object(element);
    if (!set_element_name(base, element, reinterpret_cast<Subscript_List>((*x)->array_info)))
        return;
    inval_linked_object(element);
    name_texts(new_texts, element, variants);
    // An equation may depend on the element itself or on the array as a whole, so the dependents
    // of both are rewritten.
    std::vector<SInt16> targets = dependents_of(element);
    for (SInt16 d : dependents_of(arrayed))
        targets.push_back(d);
    for (SInt16 d : targets) {
        if (!takes_rewrite(d))
            continue;
        rewrite_equation_name(d, old_texts.name, new_texts.name);
        // Unchanged variants are skipped. If the label Men becomes Males, "Pay[*,Men]" turns into
        // "Pay[*,Males]", while "Pay[East, *]" is the same before and after.
        for (int k = 0; variants && k < 4; ++k)
            if (old_texts.variants[k][0] && std::strcmp(old_texts.variants[k], new_texts.variants[k]) != 0)
                rewrite_equation_name(d, old_texts.variants[k], new_texts.variants[k]);
    }
    // Graph legends and table headings show the element's name.
    if (pad_services().refresh_graphs_of_entity)
        pad_services().refresh_graphs_of_entity(element);
    if (pad_services().refresh_tables_of_entity)
        pad_services().refresh_tables_of_entity(element);
}

// Sets each element's tuple to its table position and renames it accordingly, so run it after
// labels were inserted or removed. If X enters the set A, B at index 1, the element for B moves to
// position 2 while its tuple still says 1; the tuple becomes 2 and the element is named after B
// again.
void rename_array_elements(SInt16 entity)
{
    Array_Info *info = info_of(entity);
    if (!info || !info->elements)
        return;
    char base[256];
    std::snprintf(base, sizeof base, "%s", entity_name_text(entity));
    bool two = entity_dimension_count(entity) == 2;
    SInt32 rows = two ? array_count(info->elements) : 1;
    for (SInt32 r = 0; r < rows; ++r) {
        SInt32 columns = two ? array_count(row_at(info_of(entity)->elements, r)) : array_count(info_of(entity)->elements);
        for (SInt32 c = 0; c < columns; ++c) {
            SInt16 element = two ? array_element_at(entity, r, c) : array_element_at(entity, c, 0);
            Entity_Handle x = entity_at(element);
            if (!x)
                continue;
            Subscript_List tuple = reinterpret_cast<Subscript_List>((*x)->array_info);
            if (two) {
                set_subscript_value(tuple, 0, r);
                set_subscript_value(tuple, 1, c);
            } else {
                set_subscript_value(tuple, 0, c);
            }
            rename_array_element(element, entity, base, two);
        }
    }
}

// For a change of the base name while the labels stay. Tuples are kept and only full element names
// are replaced in equations, not the wildcard or set-name variants. The arrayed entity's own name
// is not changed here.
void rename_array_elements_as(SInt16 entity, const char *base)
{
    for (SInt16 element : table_elements(entity))
        rename_array_element(element, entity, base, false);
}

// --- Set change log ---

Sset_Edit_Log_Handle new_sset_edit_log()
{
    Sset_Edit_Log_Handle log = reinterpret_cast<Sset_Edit_Log_Handle>(NewHandleClear(sizeof(Sset_Edit_Log)));
    if (!log)
        return nullptr;
    LIST *entries = list_create(nullptr, kLogRoom, SInt32(sizeof(Sset_Edit)), kElementValue);
    if (!entries) {
        DisposeHandle(reinterpret_cast<Handle>(log));
        return nullptr;
    }
    (*log)->entries = entries;
    (*log)->cursor = list_first(entries);
    return log;
}

// Appends the edit at the end, as replay depends on the order. For a renamed set and an inserted
// or replaced label the log stores its own copy of `data`, and the caller keeps the original. For
// other kinds the handle is stored as it is, and the log does not dispose it.
bool log_sset_edit(Sset_Edit_Log_Handle log, SInt32 kind, SInt32 set_position, SInt32 index, Handle data)
{
    if (!log)
        return false;
    Handle copy = data;
    if ((kind == kSsetRenamed || kind == kLabelInserted || kind == kLabelReplaced) && data) {
        if (HandToHand(&copy) != noErr)
            return false;
    }
    if (!list_reserve(&(*log)->entries)) {
        // Only the copy made above is released; the caller's handle must survive a failure.
        if (copy != data)
            DisposeHandle(copy);
        return false;
    }
    Sset_Edit entry{kind, set_position, index, copy};
    (*log)->cursor = list_insert(&entry, list_end((*log)->entries), (*log)->entries);
    return true;
}

// Works before or after the log is applied: handles taken over by a set have been cleared in their
// entries by then.
void dispose_sset_edit_log(Sset_Edit_Log_Handle log)
{
    if (!log)
        return;
    LIST *entries = (*log)->entries;
    for (SInt32 p = list_first(entries); p != list_end(entries); p = list_next(p, entries)) {
        Sset_Edit entry{};
        list_get(&entry, p, entries);
        // Copies not yet taken over by a set are the log's.
        if (entry.data && (entry.kind == kSsetRenamed || entry.kind == kLabelInserted || entry.kind == kLabelReplaced))
            DisposeHandle(entry.data);
    }
    if (entries)
        list_dispose(entries);
    DisposeHandle(reinterpret_cast<Handle>(log));
}

namespace {

// Collected in advance, so that changing the arrays does not disturb the walk over the set's user
// list. Stale references, without a container, are skipped.
std::vector<SInt16> arrayed_users(Sset_Handle set)
{
    std::vector<SInt16> out;
    for (SInt32 p = sset_users_first(set); p != sset_users_end(set); p = sset_users_next(set, p)) {
        Model_Index ref = sset_user_at(set, p);
        if (ref.container && is_arrayed_entity(ref.index))
            out.push_back(ref.index);
    }
    return out;
}

void add_once(std::vector<SInt16> &list, SInt16 entity)
{
    for (SInt16 x : list)
        if (x == entity)
            return;
    list.push_back(entity);
}

} // namespace

// Replays the edits on the live set list. Set positions and label indexes are those at the moment
// of each edit, so entries must run in the order they were logged. Renaming waits until the end,
// so an array hit by several edits is renamed once, from its final table.
void apply_sset_edit_log(Sset_Edit_Log_Handle log, Sset_List_Handle list)
{
    if (!log || !list)
        return;
    // The objects redrawn below are those of the model layer.
    Drawing_Handle layer = model_layer_drawing(current_manuscript_model());
    const bool pushed = layer && push_drawing_model(layer);
    std::vector<SInt16> rename;
    LIST *entries = (*log)->entries;
    for (SInt32 p = list_first(entries); p != list_end(entries); p = list_next(p, entries)) {
        Sset_Edit entry{};
        list_get(&entry, p, entries);
        Sset_Handle s = sset_at_position(list, entry.set_position);
        bool taken = false;
        switch (entry.kind) {
        case kSsetAdded:
            // The list receives the logged set itself. Neither logging nor disposing the log
            // copies or frees this handle.
            append_sset(list, reinterpret_cast<Sset_Handle>(entry.data));
            break;
        case kSsetRemoved:
            while (s && sset_user_count(s) > 0) {
                Model_Index u = sset_user_at(s, sset_users_first(s));
                if (u.container) {
                    // The object loses its array mark.
                    if (const SInt16 object = entity_diagram_object(u.index); object >= 0)
                        svc_inval_object(object);
                    remove_entity_from_ssets(u, nullptr);
                    delete_entity_array(u);
                    // The kind changes only after delete_entity_array, which finds the array info
                    // through the arrayed kind.
                    ref_set_entity_array_kind(u, kPlainEntity);
                    mark_undefined(u.index);
                }
                // A stale reference or one the entity no longer holds is dropped here.
                list_remove(sset_users_first(s), (*s)->users);
            }
            remove_sset_at(list, entry.set_position);
            break;
        case kSsetRenamed: {
            if (!s)
                break;
            char old_name[256];
            // Copied because the name handle is disposed a few lines further on, while the old
            // text is still needed for the rewriting.
            std::snprintf(old_name, sizeof old_name, "%s", sset_name(s) ? *sset_name(s) : "");
            // A protected set keeps its name; the logged copy is then not taken and goes with the
            // log.
            if (!sset_protected(s) && entry.data) {
                if (sset_name(s))
                    DisposeHandle(sset_name(s));
                set_sset_name(s, entry.data);
                taken = true;
            }
            const char *new_name = sset_name(s) ? *sset_name(s) : "";
            for (SInt32 q = sset_users_first(s); q != sset_users_end(s); q = sset_users_next(s, q)) {
                Model_Index u = sset_user_at(s, q);
                if (u.container)
                    rewrite_equation_name(u.index, old_name, new_name);
            }
            break;
        }
        case kLabelInserted:
            if (!s || sset_protected(s))
                break;
            // The label goes in first, because insert_array_element counts and addresses the new
            // label through the set.
            if (!insert_sset_label(s, entry.index, entry.data))
                break;
            taken = true;
            for (SInt16 u : arrayed_users(s)) {
                insert_array_element(u, s, entry.index);
                add_once(rename, u);
                mark_undefined(u);
                // The shape of the array has changed, so entities that depend on it have to be
                // checked again as well.
                for (SInt16 d : dependents_of(u))
                    mark_undefined(d);
            }
            break;
        case kLabelRemoved: {
            if (!s || sset_protected(s))
                break;
            std::vector<SInt16> users = arrayed_users(s);
            for (SInt16 u : users) {
                // Elements go before the label: remove_array_element works out the future last
                // index from a set that still contains it.
                remove_array_element(make_ref(current_simulation_model(), u), s, entry.index);
                add_once(rename, u);
            }
            remove_sset_label(s, entry.index);
            for (SInt16 u : users) {
                // Only now does the set have its final size, so the range test is meaningful. The
                // defined mark is worked out again because a deleted element may have been the
                // undefined one.
                fix_subscript_values(u, s);
                update_array_defined_flag(u);
            }
            break;
        }
        case kLabelReplaced:
            if (!s || sset_protected(s) || !entry.data)
                break;
            set_sset_label(s, entry.index, entry.data);
            taken = true;
            for (SInt16 u : arrayed_users(s))
                add_once(rename, u);
            break;
        default:
            break;
        }
        if (taken) {
            // The list hands out entries by value, so the cleared handle has to be written back;
            // otherwise dispose_sset_edit_log would free a name or label the set now owns.
            entry.data = nullptr;
            list_set(&entry, p, entries);
        }
    }
    // An array that lost its elements to a later set removal has no array info left and is passed
    // over by rename_array_elements.
    for (SInt16 u : rename)
        rename_array_elements(u);
    if (pushed)
        pop_drawing_model();
}
