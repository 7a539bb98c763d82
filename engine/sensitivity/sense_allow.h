// Which variables and parameters a sensitivity set-up may vary (the allow rows), and keeping the
// set-up of the current Script valid as the model changes: a deleted variable drops the whole
// selection, a selected variable that is no longer defined and constant makes it invalid.
#pragma once

#include "store/model/sense_setup.h"
#include "toolbox/types.h"

#include <vector>

// What these operations ask of the document and its windows; each entry may be null.
struct Sense_Document_Hooks {
    bool (*document_changed)();             // null: taken as changed
    void (*mark_document_changed)();
    void (*hide_page_window)();
    void (*clear_sense_graphs_and_tables)(SInt16 page);
    void (*redraw_sense_switches)();        // drawing switches that follow the sensitivity state
    void (*forget_dialog_lists)();          // the set-up dialog's lists, when it is open
};
void set_sense_document_hooks(const Sense_Document_Hooks &hooks);
const Sense_Document_Hooks &sense_document_hooks();

// The set-up of the current Script (null when none).
Sense_Setup_Handle current_setup();
// Switches sensitivity runs of the current set-up on or off (Run menu item 6 with the option
// key): the drawing's switches that follow the state are redrawn and Run item 1 is retitled.
void switch_sensitivity_runs(bool on);

// Whether the entity is defined with a constant equation (an arrayed entity: all values constant).
bool sense_entity_constant(SInt16 entity);
// Whether parameter `code` of the entity may be varied now.
bool sense_code_applies(SInt16 entity, SInt16 code);
// Rebuilds the allow rows from the entities in `order` (null: entity index order); a row that was
// unavailable before stays so, and every entry's allow_row follows its entity and code.
bool build_sense_allow_rows(Sense_Setup_Handle setup, const std::vector<SInt16> *order = nullptr);

// True when some entry of the current set-up has the entity (parameter entries too).
bool entity_in_sense_setup(SInt16 entity);
// Before an entity is deleted: a set-up that selects it loses its whole selection.
void drop_entity_from_sense_setup(SInt16 entity);
// 0 when the user refused to discard an invalid selection, else 1.
SInt16 validate_sense_setup();
// Empties the selection (is_reset 1, no entries or allow rows, page_due 1).
void reset_sense_setup(Sense_Setup_Handle setup);
// After reading a set-up from a document: a run count outside 2..1000 becomes 3, the counts
// are bounded by their arrays, and every values handle holds run_count doubles.
void repair_sense_setup(Sense_Setup_Handle setup);

// The copy the dialog keeps while it is open and puts back on Cancel.
struct Sense_Setup_Copy {
    SInt16 current_page = -1;
    SInt16 allow_count = 0;
    SInt16 select_count = 0;
    SInt16 run_count = kSenseDefaultRuns;
    Sense_Cell current_cell{};
    SInt16 sense_on = 0;
    Handle allow_rows = nullptr;
    Handle selections = nullptr; // with copies of every entry's values
};
bool save_sense_setup_copy(Sense_Setup_Handle setup, Sense_Setup_Copy *copy);
void restore_sense_setup_copy(Sense_Setup_Handle setup, Sense_Setup_Copy *copy); // consumes it
void dispose_sense_setup_copy(Sense_Setup_Copy *copy);
