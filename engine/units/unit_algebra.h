// Unit algebra: a unit's composition read from and written as text, products, quotients and
// integer powers, normalising into base factors through the registered units, comparison, and
// the unit that an entity's compiled equation works out to.
#pragma once

#include "engine/units/units.h"
#include "store/model/entity.h"

#include <string>
#include <vector>

// Replaces the unit's composition by the one written in its name ("kg*m/s^2").
void parse_unit_text(Unit_Handle unit);
// The composition as text ("kg-m/s^2", "1/s"); empty for an empty composition.
std::string format_unit_text(Unit_Handle unit);
// The left operand is changed and answered; a null left gives a copy of b (or of its inverse).
// A result of more than kMaxUnitFactors factors, or a power beyond kMaxUnitExponent either way,
// cannot be held: the left operand is freed and null (no unit) answered.
Unit_Handle multiply_units(Unit_Handle a, Unit_Handle b);
Unit_Handle divide_units(Unit_Handle a, Unit_Handle b);
Unit_Handle power_unit(Unit_Handle a, long exponent);
void invert_unit(Unit_Handle unit);
void cancel_unit_factors(Unit_Handle unit);
// Rewrites the unit in base factors; a unit whose normal form cannot be had (see below) is left
// as it was.
Unit_Handle normalise_unit(Unit_Handle unit);
// The normal form of the unit's composition: every factor expanded through the registered unit
// its name finds until only base factors remain (a base unit's only factor is its own name), and
// common factors cancelled; unsorted. `defining`, when given, is a unit about to be registered:
// its own name finds it. Circular when a definition leads back to one being expanded, too large
// past kMaxUnitFactors factors; the lists are then incomplete.
enum Normal_Form_Result { kNormalForm, kNormalFormCircular, kNormalFormTooLarge };
Normal_Form_Result unit_normal_form(Unit_Handle unit, Unit_Handle defining, std::vector<std::string> *numerator,
                                    std::vector<std::string> *denominator);
void name_unit_from_library(Unit_Handle unit);
// 0 when equal; two null units are equal and a null unit sorts before any other.
int compare_unit_compositions(Unit_Handle a, Unit_Handle b);
int compare_units_normalised(Unit_Handle a, Unit_Handle b);
// A new unit record for the entity's compiled equation, or null; sets the entity's mismatch mark
// when the equation's units do not agree within themselves.
Unit_Handle infer_equation_units(Entity_Handle entity);
