/*
 * Connects the document store to the engine by filling a table of function pointers with small
 * adapters. On saving, a state's values are read by number; on loading, they are copied into a new
 * record whose number is returned, while compiled calls are checked against the built-in table.
 */
#include "engine/builtins/record_stream_services.h"

#include "engine/builtins/builtin_table.h"
#include "engine/builtins/call_state.h"
#include "engine/units/units.h"
#include "store/document/record_hooks.h"

#include <cstring>

namespace {

const double *saved_state(UInt32 number, long *count)
{
    return call_state_by_number(number, count);
}

UInt32 restored_state(const double *values, long count)
{
    // The new number need not equal the saved one, so the reader has to store the number answered
    // here; 0 means memory failed.
    UInt32 slot = 0;
    double *state = create_call_state(&slot, count);
    if (!state)
        return 0;
    std::memcpy(state, values, size_t(count) * sizeof(double));
    return slot;
}

// The number is a copy, so the caller's own slot is not emptied.
void discarded_state(UInt32 number) { dispose_call_state(&number); }

bool call_ok(SInt16 number, SInt16 args, bool has_slot)
{
    const Builtin_Entry *entry = builtin_entry(number);
    if (!entry)
        return true; // the table is not built yet: the store's own checks stand
    // A stateful built-in must come with a state slot and others must not.
    if ((entry->stateful != 0) != has_slot)
        return false;
    if (args < entry->min_args)
        return false;
    short most = entry->max_args == kUnlimitedArgs ? kMaxCallArgs : entry->max_args;
    return args <= most;
}

Handle adopted_units(Handle units)
{
    return reinterpret_cast<Handle>(adopt_document_unit(reinterpret_cast<Unit_Handle>(units)));
}

void released_units(Handle units) { give_back_document_unit(reinterpret_cast<Unit_Handle>(units)); }

} // namespace

void install_record_stream_hooks()
{
    Record_Stream_Hooks &h = record_stream_hooks();
    h.call_state_values = saved_state;
    h.restore_call_state = restored_state;
    h.discard_call_state = discarded_state;
    h.builtin_call_ok = call_ok;
    h.adopt_document_units = adopted_units;
    h.release_document_units = released_units;
}
