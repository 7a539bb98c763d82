// Unit algebra: a unit's composition read from and written as text, products, quotients and
// integer powers, normalising into base factors through the registered units, comparison, and
// the unit that an entity's compiled equation works out to.
#pragma once

#include "engine/units/units.h"
#include "store/model/entity.h"

#include <string>

// Replaces the unit's composition by the one written in its name ("kg*m/s^2").
void parse_unit_text(Unit_Handle unit);
// The composition as text ("kg-m/s^2", "1/s"); empty for an empty composition.
std::string format_unit_text(Unit_Handle unit);
// The left operand is changed and answered; a null left gives a copy of b (or of its inverse).
Unit_Handle multiply_units(Unit_Handle a, Unit_Handle b);
Unit_Handle divide_units(Unit_Handle a, Unit_Handle b);
Unit_Handle power_unit(Unit_Handle a, long exponent);
void invert_unit(Unit_Handle unit);
void cancel_unit_factors(Unit_Handle unit);
Unit_Handle normalise_unit(Unit_Handle unit);
void name_unit_from_library(Unit_Handle unit);
// 0 when equal; two null units are equal and a null unit sorts before any other.
int compare_unit_compositions(Unit_Handle a, Unit_Handle b);
int compare_units_normalised(Unit_Handle a, Unit_Handle b);
// A new unit record for the entity's compiled equation, or null; sets the entity's mismatch mark
// when the equation's units do not agree within themselves.
Unit_Handle infer_equation_units(Entity_Handle entity);
