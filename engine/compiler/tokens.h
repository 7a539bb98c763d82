// Compiled equations: flat arrays of 32-bit token words in postfix order, each word a kind and an
// operand (two signed 16-bit halves). Kinds 4, 7, 9 and 10 are followed by trailing words that
// belong to them. This module fixes the layout and the small accessors the engine uses on it.
#pragma once

#include "toolbox/types.h"

struct token_type {
    SInt16 kind;
    SInt16 operand;
};
static_assert(sizeof(token_type) == 4, "a token word is 32 bits");

// Token kinds.
enum : SInt16 {
    kTokenEnd = -1,                 // the lexer's end of text; never stored
    kTokenSmallConstant = 0,        // operand: the value, -32767 .. 32767
    kTokenValueRef = 1,             // operand: entity index; pushes its value
    kTokenEntityRef = 2,            // operand: entity index; pushes the index itself
    kTokenOperator = 3,             // operand: operator code 0 .. 16
    kTokenBuiltin = 4,              // operand: built-in 0 .. 69; argument word, state slot
    kTokenJump = 5,                 // operand: kJumpWhenFalse, kJumpAlways, kJumpWhenOne
    kTokenJumpTarget = 6,           // operand: word index to continue at
    kTokenRealConstant = 7,         // two words hold the double, in memory byte order
    kTokenConstantList = 8,         // operand: n; n constants follow
    kTokenSubscriptedValue = 9,     // operand: arrayed entity; subscript word
    kTokenSubscriptedEntity = 10,   // operand: arrayed entity; subscript word
};

enum : SInt16 { kJumpWhenFalse = -1, kJumpAlways = -2, kJumpWhenOne = -3 };

// Operator codes (operand of kind 3).
enum : SInt16 {
    kOpSelect = 0,
    kOpOr = 1,
    kOpAnd = 2,
    kOpEqual = 3,
    kOpNotEqual = 4,
    kOpLess = 5,
    kOpLessEqual = 6,
    kOpGreater = 7,
    kOpGreaterEqual = 8,
    kOpAdd = 9,
    kOpSubtract = 10,
    kOpMultiply = 11,
    kOpDivide = 12,
    kOpModulo = 13,
    kOpNot = 14,
    kOpNegate = 15,
    kOpPower = 16,
};

constexpr SInt16 kSubscriptSetName = -1;  // the element being defined
constexpr SInt16 kSubscriptWildcard = -2; // all elements; also the second half of 1-D words

// Trailing words
void store_token_double(token_type *words, double value);   // into the two words at `words`
double load_token_double(const token_type *words);
UInt32 load_token_slot(const token_type &word);              // a state slot as 32 bits
void store_token_slot(token_type &word, UInt32 slot);

// Number of words the token starting at `words[at]` occupies (at least 1), never running past
// `count`.
long token_length(const token_type *words, long count, long at);

// Compiled constants: one kind 0 word, or one kind 7 token.
bool is_constant_tokens(const token_type *words, long count);
double constant_tokens_value(const token_type *words, long count); // 0 when not constant

// Reads the constant at word `*position` of a value list: kind 0 and 7 set `*value`; any other
// kind only advances; at or past `count` the position becomes -1.
void next_list_constant_in(const token_type *words, long count, long *position, double *value);

// The same on a tokens handle with its word count (a null handle is no compiled form).
bool is_constant_equation(Handle tokens, long count);
double constant_equation_value(Handle tokens, long count);
void next_list_constant(Handle tokens, long count, long *position, double *value);
