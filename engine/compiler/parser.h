// The equation parser: recursive descent with one function per precedence level, appending the
// postfix token words of each construct after its operands. Checks built-in calls against the
// built-in table (argument counts, and the reference arguments some built-ins take).
#pragma once

#include "toolbox/types.h"

// Reads one expression from the current token on and appends its words; on return the current
// token is the first one not part of it. Refusals abandon the compilation.
void parse_expression();

// Appends one token: a kind 7 token takes the current real value into its two trailing words, a
// kind 9 or 10 token the current subscripts. The equation of an 'r' flow may hold only value
// references and "+".
void emit_token(SInt16 kind, SInt16 operand);
