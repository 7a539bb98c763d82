// Block helpers shared by the containers: the element kinds that tell what a container's elements
// are, and the dispose procedures that free a container or the blocks its elements point to.
// Containers grow with resize_ptr (store/services/shell_services.h).
#pragma once

#include "toolbox/types.h"

// Element kinds of the Array, LIST and TREE (stored in their element kind fields).
enum : SInt32 {
    kElementValue = 0,   // the element's bytes are kept in place
    kElementPointer = 1, // each element is a pointer block address
    kElementHandle = 2,  // each element is a handle
};

// Width of an element of kinds 1 and 2 in memory: a native address. Stored forms write 4 bytes for
// these elements' size fields as the file format has it; the stream code converts.
constexpr SInt32 kElementAddressSize = SInt32(sizeof(void *));

// A procedure that frees one element of kind 1 or 2; it receives the stored pointer or handle.
using Element_Dispose_Proc = void (*)(void *element);

// Frees a pointer block when it is not null; the way an Array, a LIST, a set or a STACK block
// itself is freed. Also a dispose procedure for pointer elements.
void dispose_ptr(void *block);

// Dispose procedure for handle elements: DisposeHandle.
void dispose_handle_proc(void *handle);
