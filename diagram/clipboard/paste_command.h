// Edit > Paste on the front drawing window. Paste merges the copied subscript sets into the model
// (asking once about a set of the same name with other elements), pastes the object stream
// ('QRLS': text blocks, buttons, pictures, interface objects) and, in the model layer, rebuilds
// the diagram scrap record ('VK2S'): it places the pieces, makes their objects and variables,
// rewrites every list and equation to the new indices and names, recompiles what was pasted and
// leaves the pasted pieces selected. A single selected frame, button or switch takes the
// clipboard picture instead, and a text block being edited takes the clipboard text.
#pragma once

#include "diagram/clipboard/scrap_record.h"
#include "toolbox/types.h"

#include <string>

// --- The command ---
void paste_selection();

// --- The steps after the objects and entities are made ---
// The references between the pasted objects (connectors, clouds, aliases, the entities they
// show), their bounds and grid cells, and their selection.
void relink_pasted_objects(Scrap_Record &scrap);
// Rewrites a list of entity record indices to the new entities' indices in place, dropping the
// entries whose records made no entity; answers the new count.
SInt16 remap_entity_list_to_new(const Scrap_Record &scrap, SInt16 *list, SInt16 count);
// The dependents of each pasted variable whose name changed read its new name: every whole name
// of their equations that names a pasted record is written as that record's final name.
void rename_in_pasted_equations(Scrap_Record &scrap);
// The entity record of that name (at most 70 characters, line breaks read as '_', compared as
// names are), -1 none.
SInt16 scrap_entity_by_name(const char *name, const Scrap_Record &scrap);
// The same for the scrap being pasted, for name scanners; -1 outside a paste.
SInt16 scrap_name_callback(const char *name);
void recompile_pasted_entities(Scrap_Record &scrap);
void recompile_pasted_entity(SInt16 record, UInt8 kind, Scrap_Record &scrap);

// --- Queries ---
// A sector, or an object wholly inside the frame of a sector whose selection is set and whose
// flag word has bit 1 set and bit 0 clear.
bool within_flagged_sector(SInt16 object);
// The name may be given to the object's variable: not empty, and no variable has it but the one
// the object shows.
bool entity_name_free_for_object(const char *name, SInt16 object);

// A flow laid out by a release older than format 0x600 (records older than 1536) moves 16 units
// across its pipe's middle segment, its alternate location too, and its pipes follow; false when
// its route is unknown.
bool move_old_flow(SInt16 flow);

// --- Seams ---
// What Paste asks of the layers above the diagram; every entry may be null (nothing happens).
struct Paste_Hooks {
    // The clipboard picture goes into a selected sector, frame, movie, picture, button or switch.
    void (*paste_picture_into_object)(SInt16 object);
    // The run specifications' stop-watch setting applied again after stop-watch flows arrived.
    void (*apply_stop_watch_setting)();
    // The per-kind data of an entity pasted from a record older than 768, told whether the source
    // document was 768 or newer.
    void (*convert_old_kind_data)(SInt16 entity, bool document_768_or_newer);
};
Paste_Hooks &paste_hooks();
void reset_paste_hooks();

// Fills the Edit menu's Paste entry of the shell's diagram hooks.
void install_paste_command();
