/*
 * Allocates one zeroed pad record; a size of zero or less gives null.
 */
#include "store/interface/pad_records.h"

#include "toolbox/memory.h"

Handle new_pad_record(Size size) { return size > 0 ? NewHandleClear(size) : nullptr; }
