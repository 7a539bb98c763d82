/*
 * Walks compiled equations token by token and decides whether an array from a document may be
 * used. stored_token_length gives the step for each walk, so the checks, the stream code and the
 * freeing of states agree on where a token starts. stored_tokens_valid stops at the first unsound
 * word and changes nothing; the states of a refused array are freed separately by
 * discard_token_states. The slot helpers copy a whole word as one 32-bit number.
 */
#include "store/document/token_validation.h"

#include "store/document/record_hooks.h"

#include <cstring>

long stored_token_length(const Stored_Token *words, long count, long at)
{
    switch (words[at].kind) {
    case kStoredRealConstant:
        return 3;
    case kStoredSubscriptedValue:
    case kStoredSubscriptedEntity:
        return 2;
    case kStoredBuiltin:
        // The word after a call holds the argument count as its kind and, as its operand, whether
        // a slot word follows. A call in the last word counts as 2, which runs past the end and so
        // fails validation.
        return at + 1 < count && words[at + 1].operand != 0 ? 3 : 2;
    default:
        return 1;
    }
}

bool stored_tokens_valid(const Stored_Token *words, long count, bool (*entity_ok)(SInt16 index, void *data),
                         void *data)
{
    if (count < 0 || (count > 0 && !words))
        return false;
    // A negative index is refused even when no callback is given.
    auto entity_valid = [&](SInt16 index) { return index >= 0 && (!entity_ok || entity_ok(index, data)); };
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    for (long at = 0; at < count;) {
        const Stored_Token w = words[at];
        long length = stored_token_length(words, count, at);
        // Must come before the switch, whose cases read words[at + 1] without a test of their own.
        if (at + length > count)
            return false;
        switch (w.kind) {
        case kStoredSmallConstant:
        case kStoredRealConstant:
            break;
        case kStoredValueRef:
        case kStoredEntityRef:
            if (!entity_valid(w.operand))
                return false;
            break;
        case kStoredOperator:
            if (w.operand < 0 || w.operand >= kStoredOperatorCount)
                return false;
            break;
        case kStoredBuiltin: {
            const Stored_Token args = words[at + 1];
            if (w.operand < 0 || w.operand >= kStoredBuiltinCount)
                return false;
            if (args.kind < 0 || args.kind > kStoredMaxCallArgs || (args.operand != 0 && args.operand != 1))
                return false;
            if (hooks.builtin_call_ok && !hooks.builtin_call_ok(w.operand, args.kind, args.operand != 0))
                return false;
            break;
        }
        case kStoredJump:
            if (w.operand != -1 && w.operand != -2 && w.operand != -3)
                return false;
            break;
        case kStoredJumpTarget:
            // The target is pushed before its jump, which lies after it: only forward, at most
            // to the end of the array.
            if (w.operand <= at + 1 || w.operand > count)
                return false;
            break;
        case kStoredConstantList:
            // At index 2 of 10 words the list may claim up to 7. Its length is 1, so the claimed
            // words are themselves checked as tokens next.
            if (w.operand < 0 || w.operand > count - at - 1)
                return false;
            break;
        case kStoredSubscriptedValue:
        case kStoredSubscriptedEntity:
            if (!entity_valid(w.operand) || words[at + 1].kind < -2 || words[at + 1].operand < -2)
                return false;
            break;
        default:
            return false;
        }
        at += length;
    }
    return true;
}

UInt32 stored_token_slot(const Stored_Token &word)
{
    UInt32 slot;
    std::memcpy(&slot, &word, sizeof slot);
    return slot;
}

void set_stored_token_slot(Stored_Token &word, UInt32 slot) { std::memcpy(&word, &slot, sizeof slot); }

void discard_token_states(Stored_Token *words, long count)
{
    if (!words)
        return;
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    for (long at = 0; at < count; at += stored_token_length(words, count, at)) {
        if (words[at].kind != kStoredBuiltin || at + 2 >= count || words[at + 1].operand == 0)
            continue;
        UInt32 slot = stored_token_slot(words[at + 2]);
        if (slot && hooks.discard_call_state)
            hooks.discard_call_state(slot);
        // Emptied even without a hook, and so that a second call does not free the same state
        // again.
        set_stored_token_slot(words[at + 2], 0);
    }
}
