#include "store/interface/interface_records.h"

#include "toolbox/memory.h"

Handle new_interface_record(Size size) { return size > 0 ? NewHandleClear(size) : nullptr; }
