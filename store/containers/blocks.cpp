// Block helpers shared by the containers.
#include "store/containers/blocks.h"

#include "toolbox/memory.h"

Ptr resize_ptr(Ptr block, Size new_size)
{
    Ptr moved = NewPtrClear(new_size);
    if (!moved)
        return nullptr;
    if (block) {
        Size old_size = GetPtrSize(block);
        BlockMove(block, moved, old_size < new_size ? old_size : new_size);
        DisposePtr(block);
    }
    return moved;
}

void dispose_ptr(void *block)
{
    if (block)
        DisposePtr(static_cast<Ptr>(block));
}

void dispose_handle_proc(void *handle)
{
    DisposeHandle(static_cast<Handle>(handle));
}
