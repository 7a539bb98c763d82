// The names of model variables: the rule a typed name must meet (a name start, name characters,
// not the name of another variable, a built-in function, a keyword, a subscript set or one of its
// elements) and the renaming of the entity an object shows, which rewrites the name in every
// equation that uses it. Both work on the current Simulation_Model and the current drawing.
#pragma once

#include "toolbox/types.h"

#include <string>

// --- The name rule ---
// Normalises `text` in place (leading and trailing blanks cut, trailing line breaks cut, inner
// blanks written as '_') and answers whether it is a name that `entity` (-1: a new variable) may
// take; a variable may keep its own name. On a refusal the text is left normalised.
bool validate_entity_name(char *text, SInt16 entity);
// The same rule for a name typed in a dialog field: line breaks are kept, and only the names of
// subscript sets (not their elements) are refused besides the others.
bool validate_new_entity_name(char *text, SInt16 entity);
// The rule of validate_entity_name, answering which part of it a refused name breaks.
enum class Name_Refusal { none, not_a_name, other_variable, reserved, subscript };
Name_Refusal entity_name_refusal(char *text, SInt16 entity);
// The same rule apart from the look-up of other variables (the text normalised in place): for a
// caller that keeps its own index of the names in use.
Name_Refusal entity_name_refusal_apart_from_variables(char *text);
// Alert 741 with item `item` of list 1002, its %s replaced by the text (at most 70 characters,
// line breaks shown as blanks).
void name_message_alert(SInt16 item, const std::string &text);

// --- Renaming ---
// Gives the entity of `object` the name `name` as it stands (a caller validates it first): the
// entity leaves and re-enters the entity index, its dependents' equations name it anew, its
// objects are redrawn and the default-name counter follows the highest default name in use.
// Nothing happens for an empty name or an object without a valid entity.
void rename_entity(SInt16 object, const char *name);
// Rewrites every word of `entity`'s equation that names `changing` (whatever its case, outside
// braces) as `new_name`, line breaks written as '_'. The compiled form is left to a recompile.
// False when the new text did not fit or memory ran out: the equation is left as it was.
bool rewrite_entity_references(SInt16 entity, SInt16 changing, const char *new_name);

// --- Names in an equation's text ---
// Scans the text from *position for a word that names `entity`: white space and comments in
// braces are passed over, a word is read from a name start through name characters (up to a
// line break) and `lookup` tells which variable it names. True at the first such word, with
// *position just past it; false at the end of the text, *position there.
using Name_Lookup = SInt16 (*)(const char *word);
bool equation_names_entity(const char *text, SInt16 entity, SInt32 *position, Name_Lookup lookup);
