// The change of a variable's kind letter and everything that follows from it: the status and
// default constant some kinds carry, the flag bits that survive, the marks a queue puts on the
// conveyors it feeds, the range rules of leakage and conveyor outflows, the object on the
// diagram, and the input device that can no longer drive the variable.
#pragma once

#include "toolbox/types.h"

// Gives the entity kind `kind`; nothing for an invalid index or the kind it has.
void change_entity_kind(SInt16 entity, UInt8 kind);
// Sets (on) or clears bit 0x10 of every conveyor 'l' that one of the entity's outflows feeds.
void mark_l_stock_inputs(SInt16 entity, bool on);
// Whether an interface device can drive a variable of this kind with this equation.
bool kind_can_be_driven(UInt8 kind, bool constant_equation);
