// Pasted objects and entities: turns the records of a diagram scrap record into new diagram
// objects and new model variables of the current drawing and Simulation_Model. Each shown record
// is moved by the paste offset, gets a new variable and a new object, arrays are bound to the
// receiving model's subscript sets, clashing names are made unique, sectors and containers are
// set up and every pasted object is given its container. The paste command fills a
// Paste_Session for the whole paste; the routines here read and update it.
#pragma once

#include "diagram/clipboard/scrap_record.h"
#include "store/model/subscripts.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// One container made during a paste: its object record and the new object.
struct Pasted_Container {
    SInt16 record;
    SInt16 object;
};

// A subscript set renamed by the set merge of the paste: its position in the pasted
// Subscript_Set_List and its name before renaming.
struct Renamed_Set {
    SInt32 position;
    std::string old_name;
};

// The paste-wide state these routines read and write. The paste command fills it before calling
// paste_entities: identity mode decided, the member offset set to the paste offset, the rename
// table filled by the set merge, and a progress callback (may be null) advanced once per record.
struct Paste_Session {
    bool identity = false;         // new indices equal their records' while this holds
    Point member_offset{0, 0};     // offset (v, h) of members of a pasted container
    std::vector<Pasted_Container> containers; // made so far during this paste
    std::vector<Renamed_Set> renamed_sets;
    bool holds_containers = false; // the record carries container objects ('A' or 'S')
    void (*advance_progress)(void *context) = nullptr;
    void *progress_context = nullptr;
    // Set by paste_entities when a creation failed part-way: records from there on were not made.
    bool creation_failed = false;
};
Paste_Session &paste_session();
void reset_paste_session();

// Creates the objects and entities of all records of `scrap` in the current drawing and model, the
// arrays bound to the model's sets named by `pasted_sets` (the Subscript_Set_List carried by the
// copy; may be null). True when at least one shown record was pasted. When making an object or an
// entity fails, no further records are made (Paste_Session::creation_failed) and what was made
// stays; entity records' +76 and object records' +12 name only what exists (-1 otherwise).
bool paste_entities(Scrap_Record &scrap, Sset_List_Handle pasted_sets);

// Gives an entity whose name clashes the next free numbered name: "NAME_2", "NAME_3", ... ("NAME
// 2" among 'S' containers); a name already ending in the separator and digits continues from
// that number.
void make_unique_entity_name(SInt16 entity);

// Gives a pasted sector whose title clashes the next free numbered title, and its entity the same
// name.
void number_pasted_sector_title(SInt16 sector);

// Fills one new array element from its element record `record` of the scrap.
void paste_array_element(Scrap_Record &scrap, SInt16 element, SInt16 record);

// Makes the object a member of the first container of the drawing that wholly holds it (aliases
// skipped, compressed containers only when included).
void adopt_into_enclosing_container(SInt16 object, bool include_compressed);
