// Placeholder implementation; replaced by the full memory manager.
#include "toolbox/memory.h"
