// Memory kept back for hard times. The low-memory reserve (64 KB, taken at start-up) is what the
// grow-zone procedure gives up when an allocation fails: it warns the user once and lets the
// allocation fail, so that the caller refuses what it was doing and the user can still save; the
// reserve is taken again after a save or a close. The scratch reserve (three blocks of about a
// third of it) is given back while a save writes and taken again afterwards.
#pragma once

#include "toolbox/types.h"

// --- The low-memory reserve ---
constexpr Size kLowMemoryReserveBytes = 65536;
// Takes the reserve when it is not held; true when it is held afterwards. Taking it anew also
// allows the next warning.
bool take_low_memory_reserve();
bool has_low_memory_reserve();
void free_low_memory_reserve(); // shutdown

// The grow-zone procedure the memory manager calls when a request fails: the reserve is released,
// the user warned once (alert 911: a changed document is to be saved now), and the answer is 0,
// so that the request fails. Installed by install_grow_zone.
long growzone_func(Size needed);
void install_grow_zone();
bool grow_zone_warned(); // since the reserve was last taken

// The warning for a system short of memory: while the reserve is held and less than 128 KB are
// free, "Memory is low (%dK remaining)." in alert 741. low_memory_warning asks the system.
void low_memory_warning();
void warn_if_memory_low(UInt32 free_bytes);
// The bytes the system can still give (its available memory).
UInt32 free_memory_bytes();

// --- The scratch reserve ---
constexpr Size kScratchLimit = 65536; // the reserve: a third of free memory, at most this
struct Scratch_Reserve {
    Size reserve_size = 0;
    Handle slots[3] = {nullptr, nullptr, nullptr};
    bool saving = false; // set while a save has it given back
};
Scratch_Reserve &scratch_reserve();
Size scratch_slot_size(Size free_bytes); // the size of each slot for that much free memory
// Start-up: the reserve size from the free memory and the three slots.
void make_scratch_reserve();
// A save gives it back: the slots are freed and the saving flag set.
void release_scratch_reserve();
// After the save: the slots are taken again, each the largest block the heap offers up to what
// is still missing of the reserve size; the saving flag is cleared and the low-memory reserve
// taken again.
void reserve_emergency_memory();
void free_scratch_reserve(); // shutdown
