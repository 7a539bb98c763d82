/*
 * Reads and writes the packed words of compiled equations, including the values that span trailing
 * words. The functions on raw words do the work; the handle versions unwrap the handle and pass
 * on. Code that walks an array depends on token_length and next_list_constant_in moving forward by
 * at least one word within it.
 */
#include "engine/compiler/tokens.h"

#include <cstring>

void store_token_double(token_type *words, double value)
{
    // Copied bytewise because a token word is aligned for 16-bit halves, not for a double.
    std::memcpy(words, &value, sizeof value);
}

double load_token_double(const token_type *words)
{
    double value;
    std::memcpy(&value, words, sizeof value);
    return value;
}

UInt32 load_token_slot(const token_type &word)
{
    UInt32 slot;
    std::memcpy(&slot, &word, sizeof slot);
    return slot;
}

void store_token_slot(token_type &word, UInt32 slot)
{
    std::memcpy(&word, &slot, sizeof slot);
}

long token_length(const token_type *words, long count, long at)
{
    if (at < 0 || at >= count)
        return 1;
    long length = 1;
    switch (words[at].kind) {
    case kTokenBuiltin:
        length = 2;
        // The operand of the argument word is nonzero when a state slot follows it.
        if (at + 1 < count && words[at + 1].operand != 0)
            length = 3;
        break;
    case kTokenRealConstant:
        length = 3;
        break;
    case kTokenSubscriptedValue:
    case kTokenSubscriptedEntity:
        length = 2;
        break;
    default:
        break;
    }
    // A token cut off by the end is shortened: a real constant at word 4 of 5 has length 1.
    if (at + length > count)
        length = count - at;
    return length;
}

bool is_constant_tokens(const token_type *words, long count)
{
    if (!words)
        return false;
    if (count == 1)
        return words[0].kind == kTokenSmallConstant;
    // The kind test is needed because three words can also be, for example, two operands and an
    // operator.
    return count == 3 && words[0].kind == kTokenRealConstant;
}

double constant_tokens_value(const token_type *words, long count)
{
    if (!is_constant_tokens(words, count))
        return 0;
    if (count == 1)
        return words[0].operand;
    return load_token_double(words + 1);
}

// A real constant at word 2 moves the position to 5. Other kinds, and a real constant lacking its
// two trailing words, advance by 1 and leave `*value` untouched.
void next_list_constant_in(const token_type *words, long count, long *position, double *value)
{
    long at = *position;
    if (!words || at < 0 || at >= count) {
        *position = -1;
        return;
    }
    if (words[at].kind == kTokenSmallConstant) {
        *value = words[at].operand;
        *position = at + 1;
    } else if (words[at].kind == kTokenRealConstant && at + 2 < count) {
        *value = load_token_double(words + at + 1);
        *position = at + 3;
    } else {
        *position = at + 1;
    }
}

namespace {

// The pointer holds just as long as the handle's block does not move, so it is used at once and
// not kept.
const token_type *words_of(Handle tokens)
{
    return tokens ? reinterpret_cast<const token_type *>(*tokens) : nullptr;
}

} // namespace

bool is_constant_equation(Handle tokens, long count)
{
    return is_constant_tokens(words_of(tokens), count);
}

double constant_equation_value(Handle tokens, long count)
{
    return constant_tokens_value(words_of(tokens), count);
}

void next_list_constant(Handle tokens, long count, long *position, double *value)
{
    next_list_constant_in(words_of(tokens), count, position, value);
}
