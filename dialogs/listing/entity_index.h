// The entity index of a Simulation_Model: its entities filed by the container they sit in (a
// group: the top level, key -1, or one container, keyed by its entity number) and by category,
// each category in name order. Listings read whole categories; list dialogs step through the
// index and keep the entities they want in its dialog list; Find jumps to a typed name. Every
// operation works on the current index, the one of the current Simulation_Model.
#pragma once

#include "store/model/model.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// Categories, by kind letter.
enum : SInt16 {
    kCategoryStocks = 0,        // stocks and every kind not named below
    kCategoryFlows = 1,
    kCategoryConverters = 2,    // converters without a graphical function
    kCategoryGfConverters = 3,  // converters with one
    kCategoryContainers = 4,    // 'A' and 'S'; filed at top level only
    kCategorySectors = 5,
};
constexpr SInt16 kTopLevelGroup = -1;
constexpr SInt16 kNoGroup = -2;

// --- Creating and freeing ---
Handle new_entity_index();
void dispose_entity_index(Handle index);
// Makes the record current (null: none) with its copy of the sorted entity-name index.
void set_current_entity_index(Handle index);
Handle current_entity_index();
// Files every entity of the Model's Simulation_Model again.
void rebuild_entity_index(Model_Handle model);

// --- What an entity is filed under ---
SInt16 entity_category(SInt16 entity);  // -1 for an invalid entity
SInt16 entity_group_key(SInt16 entity); // -1 top level, a container's entity, kNoGroup unfiled
SInt16 entity_container_level(SInt16 entity); // 1 when its object sits inside a container

// --- Filing ---
void entity_index_add(SInt16 entity);
// Takes the entity out; with dispose_group a container's own group goes with it.
void entity_index_remove(SInt16 entity, bool dispose_group);

// --- Category lists (null when the group or category is missing) ---
const std::vector<SInt16> *group_category_list(SInt16 category, SInt16 key);
const std::vector<SInt16> *group_stock_list(SInt16 key);
const std::vector<SInt16> *group_flow_list(SInt16 key);
const std::vector<SInt16> *group_converter_list(SInt16 key);
const std::vector<SInt16> *group_gf_converter_list(SInt16 key);
const std::vector<SInt16> *group_container_list(SInt16 key);
SInt16 top_level_container_count();

// --- Stepping and the dialog list ---
// Reset, step to the end, append the wanted entities, then read row n with dialog_list_get.
void dialog_list_reset();
SInt16 entity_index_next();             // -1 at the end
SInt16 entity_index_next_non_sector();  // the same without sectors
void dialog_list_append(SInt16 entity); // the entity the last step returned
SInt16 dialog_list_get(SInt16 row);     // -1 outside the list
SInt16 dialog_list_count();
void entity_index_no_op(SInt16 entity);

// --- Type-ahead ---
// The row to select after a typed key (rows: a handle of 16-bit entity numbers per row, null
// for the dialog list); the current row when the key cannot stand in a name; -1 for none.
SInt16 type_ahead_key(const EventRecord *event, SInt16 current_row, Handle rows);
void reset_type_ahead(); // the next key starts a new text (a dialog opens or closes)
// The search behind it: the row of the entity the upper-cased text leads to; -1 for none.
SInt16 type_ahead_search(const std::string &text);
