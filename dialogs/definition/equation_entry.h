// The one road by which a variable takes a new equation, whether a definition dialog commits it,
// a DDE link sends it, a kind change or a paste asks for it: the text is compiled under the kind
// the dialog shows, circular definitions are refused, a run that is going or paused keeps a
// constant it cannot do without, the defined status is recorded, dependents are recompiled, and
// on OK the kind chosen in the dialog is applied and stale input names are renamed.
#pragma once

#include "toolbox/types.h"

// The answer of set_entity_equation_text when a run kept the entity's constant: its definition
// and defined status are as before, and the compiler's message says why.
constexpr SInt16 kEquationHeldBack = -1;

// Commits `text` (writable, zero-terminated; trailing line breaks are cut in place) as the
// entity's equation, compiled under `kind` (kinds that come from the pipe connections, 'k', 'm',
// 'o', 'u', 'x' and 'y', stay as they are) with the inputs the dialog was given. Answers the
// entity's defined flag, or kEquationHeldBack. A refusal leaves the compiler's message and
// selection for the dialog to show and the entity not defined; a built-in barred in a conditional
// branch is told with alert 911. Invalid indexes change nothing and answer 0.
SInt16 set_entity_equation_text(SInt16 entity, UInt8 kind, char *text, Handle inputs, SInt16 input_count);
// On OK, after the dialog stored its other settings: applies the dialog's kind (re-kinding a
// stock's flows), renames the names that follow the definition, and brings the input devices
// bound to the entity in line. True when an interface object controls the entity and its
// equation is constant.
bool finish_entity_definition(SInt16 entity);
// Compiles every dependent of the entity again and records its status; true when some dependent
// was defined and no longer is.
bool recompile_dependents(SInt16 entity);
// The constant `value` as the entity's equation, written as the shortest text that reads back to
// the same value; stored as the text even when it does not compile.
void set_entity_constant_equation(SInt16 entity, double value);
// A new equation text sent by a DDE link (`length` bytes). A dialog in front that shows the
// entity takes it into its field; while a run is going or paused a varying text waits (the event
// is put back); a text over 2000 characters is refused with a message naming the variable.
void set_equation_from_link(SInt16 entity, Handle text, SInt32 length);

// True when the entity's compiled equation is a constant, or it is an arrayed entity whose
// elements all are.
bool entity_equation_constant(SInt16 entity);
