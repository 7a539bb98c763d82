// Block helpers shared by the containers.
#include "store/containers/blocks.h"

#include "toolbox/memory.h"

void dispose_ptr(void *block)
{
    if (block)
        DisposePtr(static_cast<Ptr>(block));
}

void dispose_handle_proc(void *handle)
{
    DisposeHandle(static_cast<Handle>(handle));
}
