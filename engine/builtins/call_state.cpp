/*
 * Keeps numbered arrays of doubles and hands them out through slots that hold only the number.
 * create_call_state takes a freed number or adds one at the end, dispose_call_state gives it back,
 * and lookups go through record_of, which turns a number naming no live record into null. The
 * table, the free numbers, the live count and the generation are shared by all functions and must
 * change together.
 */
#include "engine/builtins/call_state.h"

#include <memory>
#include <new>
#include <vector>

namespace {

struct Call_State_Record {
    // The array lives outside the vector, so its address stays good when the table grows.
    std::unique_ptr<double[]> data; // null when the number is free
    long size = 0;
};

std::vector<Call_State_Record> g_states; // number n lives at n - 1
std::vector<UInt32> g_free_numbers;
long g_live = 0;
UInt32 g_generation = 0;

Call_State_Record *record_of(UInt32 number)
{
    // Number 0 means no record, so it must be refused before the subtraction below.
    if (number == 0 || number > g_states.size())
        return nullptr;
    Call_State_Record &r = g_states[number - 1];
    return r.data ? &r : nullptr;
}

} // namespace

double *call_state(const UInt32 *slot)
{
    if (!slot)
        return nullptr;
    Call_State_Record *r = record_of(*slot);
    return r ? r->data.get() : nullptr;
}

long call_state_size(const UInt32 *slot)
{
    Call_State_Record *r = slot ? record_of(*slot) : nullptr;
    return r ? r->size : 0;
}

double *create_call_state(UInt32 *slot, long size)
{
    if (!slot)
        return nullptr;
    // A record already held is freed first, so its number can be taken again at once and the slot
    // is empty if a later step fails.
    dispose_call_state(slot);
    if (size < 1)
        size = 1;
    // The array is allocated before a number is taken, so a failure here costs no number. The
    // trailing parentheses fill it with zeros.
    std::unique_ptr<double[]> data(new (std::nothrow) double[std::size_t(size)]());
    if (!data)
        return nullptr;
    UInt32 number;
    try {
        if (!g_free_numbers.empty()) {
            number = g_free_numbers.back();
            g_free_numbers.pop_back();
        } else {
            g_states.emplace_back();
            number = UInt32(g_states.size());
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    Call_State_Record &r = g_states[number - 1];
    r.data = std::move(data);
    r.size = size;
    ++g_live;
    ++g_generation;
    *slot = number;
    return r.data.get();
}

void dispose_call_state(UInt32 *slot)
{
    if (!slot)
        return;
    if (Call_State_Record *r = record_of(*slot)) {
        r->data.reset();
        r->size = 0;
        --g_live;
        ++g_generation;
        try {
            g_free_numbers.push_back(*slot);
        } catch (const std::bad_alloc &) {
            // the number is simply not reused
        }
    }
    *slot = 0;
}

void dispose_all_call_states()
{
    g_states.clear();
    g_free_numbers.clear();
    g_live = 0;
    ++g_generation;
}

long live_call_state_count()
{
    return g_live;
}

UInt32 call_states_generation()
{
    return g_generation;
}

double *call_state_by_number(UInt32 number, long *size)
{
    Call_State_Record *r = record_of(number);
    if (size)
        *size = r ? r->size : 0;
    return r ? r->data.get() : nullptr;
}
