#include "store/model/slot_table.h"

#include "toolbox/memory.h"

namespace {

void **slots(Handle table) { return reinterpret_cast<void **>(*table); }

SInt32 capacity_of(Handle table) { return SInt32(GetHandleSize(table) / Size(sizeof(void *))); }

} // namespace

SInt32 first_free_slot(Handle table, SInt32 count, SInt32 live)
{
    if (table && live < count)
        for (SInt32 i = 0; i < count; ++i)
            if (!slots(table)[i])
                return i;
    return count;
}

Handle grow_slot_table(Handle table, SInt32 count, SInt32 max)
{
    if (count >= max)
        return nullptr;
    if (!table) {
        table = NewHandleClear(Size(sizeof(void *)) * 16);
        if (!table)
            return nullptr;
    } else if (count >= capacity_of(table)) {
        SInt32 capacity = count < 16 ? 16 : count + count / 2;
        if (capacity > max)
            capacity = max;
        SetHandleSize(table, Size(capacity) * Size(sizeof(void *)));
        if (MemError() != noErr)
            return nullptr;
    }
    slots(table)[count] = nullptr;
    return table;
}
