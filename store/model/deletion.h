// Deleting entities and diagram objects: the cascade that unhooks a variable from its inputs,
// dependents and the flows and stocks it is linked to (re-kinding flows and putting clouds at
// the pipe ends a deleted stock leaves), deletes an arrayed entity's elements, and shrinks the
// entity table. It acts on the current Simulation_Model and, for objects and clouds, the current
// Drawing_Model (the model layer).
#pragma once

#include "toolbox/types.h"

// What the cascade asks of the run control, the dialogs and the subsystems that show entities.
// Null entries answer "stopped" and do nothing, except change_entity_kind, which stores the kind.
struct Deletion_Services {
    SInt16 (*run_state)();                              // 0 stopped, 1 running, 2 paused
    void (*change_entity_kind)(SInt16 entity, UInt8 kind);
    void (*rebind_flow_ends)(SInt16 flow);
    // Graphs, tables, sensitivity, value displays, flash indicators, loop pages, posters, the
    // controller maps and the name index let go of the entity.
    void (*detach_entity_links)(SInt16 entity);
    // The object is about to go: Edit > Undo may put it back.
    void (*save_for_undo)(SInt16 object);
    // Diagram editing's part of deleting an object of the current drawing (null: nothing happens,
    // no text is selected).
    bool (*delete_edited_text)(SInt16 text_block); // false when the block has no text selected
    void (*deselect_object)(SInt16 object);        // an open name edit of it is committed first
    void (*commit_name_edit)();
    void (*delete_connector)(SInt16 connector);    // its ends let go of it and of each other
    void (*compress_container)(SInt16 container);
    void (*last_container_gone)(SInt16 container); // the last one outside sectors is going
    void (*detach_r_flow)(SInt16 flow);            // an 'r' flow leaves the aggregate it feeds
    void (*update_device_state)(SInt16 entity);    // after the entity went
};
Deletion_Services &deletion_services();
void reset_deletion_services();

// Deletes an entity and unhooks it from every other entity. Answers the index when it was
// deleted; an index with the sign bit set or beyond the slot count is answered unchanged; -1 when
// there is no table or the slot is free.
SInt16 delete_entity_with_links(SInt16 index);

// Deletes a diagram object of the current drawing with everything that hangs from it: its
// entity with its links (flows keep a cloud where a deleted stock was), its connectors and
// aliases, a flow's clouds, a container's members, a sector's or process frame's twin in the
// other layer, and its place in the run's sector set; each object is recorded for Undo first.
// A stock that is the first of its sector asks first. False, with nothing changed, while a run
// is going or paused, for an index that is not a live object, or when the user declines; an
// edited text block with text selected loses only that text (true).
bool delete_diagram_object(SInt16 object);
// The same for an object the current gesture has just made and gives up (it does not fit): it
// was never the user's, so Edit > Undo does not offer it back.
bool discard_new_diagram_object(SInt16 object);

// Puts delete_diagram_object into the store's service table.
void install_deletion_store_services();

// --- Clipboard fix-ups ---
// The record of entity `index` of a copied table; null when there is none.
struct entity_struct;
using Copied_Entity_Proc = entity_struct *(*)(SInt16 index, void *data);
// Copying: a conveyor's initial value travels per unit of transit time, its limits in their
// stored order, a leak flow's fraction as an amount. A transit time of 0 (or not finite) leaves
// the value as it stands. `lookup_handle` compares the record with the live table's slot.
void scale_pasted_conveyor(SInt16 index, Copied_Entity_Proc accessor, void *data, bool lookup_handle);
// Pasting: puts back what scale_pasted_conveyor changed and, unless links stay, drops the links
// to devices and option entities, for every entity of the current table (only those whose object
// is selected, when asked).
void reset_pasted_entities(bool selected_only, bool keep_links);
