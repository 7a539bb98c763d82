// Checks of compiled equations read from a document. A token array from a file is never run
// before it passed these checks: every word has a known kind, every entity reference names a
// live entity, jumps only go forward inside the array, built-in calls name a built-in with a
// sound argument count and carry a state slot only as their entry says, and constants and
// trailing words lie inside the array. The word layout is the compiler's: a 16-bit kind in the
// first half of each 32-bit word, a 16-bit operand in the second.
#pragma once

#include "toolbox/types.h"

struct Stored_Token {
    SInt16 kind;
    SInt16 operand;
};
static_assert(sizeof(Stored_Token) == 4, "a token word is 32 bits");

// Kinds and limits of the stored form.
enum : SInt16 {
    kStoredSmallConstant = 0, kStoredValueRef = 1, kStoredEntityRef = 2, kStoredOperator = 3,
    kStoredBuiltin = 4, kStoredJump = 5, kStoredJumpTarget = 6, kStoredRealConstant = 7,
    kStoredConstantList = 8, kStoredSubscriptedValue = 9, kStoredSubscriptedEntity = 10,
};
constexpr SInt16 kStoredOperatorCount = 17;   // operator codes 0 .. 16
constexpr SInt16 kStoredBuiltinCount = 70;    // built-ins 0 .. 69
constexpr SInt16 kStoredDelayBuiltin = 24;    // its state is saved as a "delay_rec"
constexpr SInt16 kStoredMaxCallArgs = 500;    // the evaluation stack's cells

// Words the token at `at` occupies by the stored step rule (1, 2 or 3), whether or not they all
// lie inside the array.
long stored_token_length(const Stored_Token *words, long count, long at);

// Whether `count` words form a sound compiled equation. entity_ok (null: any index >= 0) tells
// whether an entity index names a live entity of the model being read.
bool stored_tokens_valid(const Stored_Token *words, long count, bool (*entity_ok)(SInt16 index, void *data),
                         void *data);

// The 32-bit state slot in the third word of a call, as the engine keeps it.
UInt32 stored_token_slot(const Stored_Token &word);
void set_stored_token_slot(Stored_Token &word, UInt32 slot);

// Frees the call states that the slots of a refused array hold and empties the slots.
void discard_token_states(Stored_Token *words, long count);
