// The units consistency check: each variable's equation is worked out in units and compared with
// the unit it declares, and a flow must join two stocks of the same unit unless it converts. A
// variable that fails carries the mismatch mark (entity_options bit 0); values never change.
#pragma once

#include "store/model/entity.h"
#include "store/model/simulation_model.h"

#include <string>
#include <vector>

// Whether some variable of the model declares a unit. Until one does, the check compares
// nothing: every variable passes and no mark is set.
bool model_declares_units(Simulation_Handle model);
// True when the entity passes (a null entity passes); sets or clears its mismatch mark.
bool entity_units_ok(Entity_Handle entity);

// What the model check asks of the diagram: select a failing entity's object and redraw an object
// whose mark changed. Both default to nothing.
struct Units_Check_Hooks {
    void (*select_object)(SInt16 object) = nullptr;
    void (*redraw_object)(SInt16 object) = nullptr;
};
Units_Check_Hooks &units_check_hooks();

// Checks every entity of the current Simulation_Model in slot order; true when all pass. The
// failing entities are added to *failed when it is given; *problem_index gets the object of the
// last one (-1 when none failed).
bool check_model_units(std::vector<SInt16> *failed = nullptr, SInt16 *problem_index = nullptr);

// The names of the failing entities, one per line (Mac line breaks), for the report of a failed
// check.
std::string unit_mismatch_names(const std::vector<SInt16> &failed);

// A copy of the entity's equation text with every variable it reads replaced by "(" + that
// variable's unit name + ")" (string list 2468 item 1 when it has none), with bracketed subscripts
// dropped when array references occur. Null for an undefined variable, one without compiled
// words, and flows 'm', 'k' and 'y'. The caller disposes the handle.
Handle equation_in_units_text(Entity_Handle entity);
