// The low-memory reserve, the grow-zone procedure and the scratch reserve.
#include "shell/program/memory_reserve.h"

#include "shell/documents/open_document.h"
#include "shell/windows/modal.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"

#include <cstdio>

namespace {

// Two stores of memory are held back and given up at different moments: one when an allocation
// fails, the other while a save runs. The saving flag ties them together: release_scratch_reserve
// sets it, growzone_func chooses its message by it, and reserve_emergency_memory clears it and
// then takes the low-memory reserve again. Taking that reserve anew also rearms the single
// warning.
constexpr SInt16 kMemoryMessages = 3000;
constexpr SInt16 kSaveNow = 1;       // a changed document: save it now
constexpr SInt16 kNoMemory = 7;      // nothing to save: there is not enough memory
constexpr SInt16 kSavingWithReserve = 8;
constexpr UInt32 kLowMemoryBytes = 131072;

Handle g_reserve = nullptr;
bool g_warned = false;
bool g_in_grow_zone = false;
Scratch_Reserve g_scratch;

} // namespace

// --- The low-memory reserve ---

bool take_low_memory_reserve()
{
    if (g_reserve)
        return true;
    // Room is made first, and the handle is asked for only if that succeeded.
    ReserveMem(kLowMemoryReserveBytes);
    if (MemError() == noErr)
        g_reserve = NewHandle(kLowMemoryReserveBytes);
    if (g_reserve)
        g_warned = false;
    return g_reserve != nullptr;
}

bool has_low_memory_reserve() { return g_reserve != nullptr; }

void free_low_memory_reserve()
{
    if (g_reserve)
        DisposeHandle(g_reserve);
    g_reserve = nullptr;
}

long growzone_func(Size)
{
    // The alert below may itself ask for memory: a request made while this runs simply fails.
    if (g_in_grow_zone)
        return 0;
    g_in_grow_zone = true;
    set_grow_zone_emergency(true);
    hide_palettes_nested();
    // This must be read before the release below, which nulls the handle. Failures that come after
    // the reserve is gone therefore stay silent until it is taken again.
    const bool had_reserve = g_reserve != nullptr;
    free_low_memory_reserve();
    if (had_reserve && !g_warned) {
        g_warned = true;
        SInt16 message = kNoMemory;
        if (document_change_state() == 2) {
            message = scratch_reserve().saving ? kSavingWithReserve : kSaveNow;
        } else {
            deactivate_front_window();
        }
        show_message_alert(kStopAlert, string_list_text(kMemoryMessages, message).c_str());
        // Clicks queued while the alert stood are dropped, so that they do not reach the windows
        // behind it.
        FlushEvents(mDownMask | mUpMask, 0);
    }
    show_palettes_nested();
    set_grow_zone_emergency(false);
    g_in_grow_zone = false;
    return 0;
}

void install_grow_zone() { SetGrowZone(growzone_func); }

bool grow_zone_warned() { return g_warned; }

void low_memory_warning() { warn_if_memory_low(free_memory_bytes()); }

void warn_if_memory_low(UInt32 free_bytes)
{
    // 131071 free bytes round down to 127K and warn; 131072 do not.
    if (!g_reserve || (free_bytes & ~UInt32(1023)) >= kLowMemoryBytes)
        return;
    InitCursor();
    char text[64];
    std::snprintf(text, sizeof text, "Memory is low (%dK remaining).", int(free_bytes >> 10));
    show_message_alert(kNoteAlert, text);
    FlushEvents(mDownMask | mUpMask, 0);
}

UInt32 free_memory_bytes()
{
    const Size free_bytes = FreeMem();
    // The cap keeps the count within a signed 32-bit integer.
    return free_bytes > 0x7FFFFFFF ? 0x7FFFFFFFu : UInt32(free_bytes);
}

// --- The scratch reserve ---

Scratch_Reserve &scratch_reserve() { return g_scratch; }

Size scratch_slot_size(Size free_bytes)
{
    // 150000 free bytes give a third of 50000 and slots of 16666; 300000 hit the limit of 65536
    // and give slots of 21845.
    const Size third = free_bytes / 3;
    return (third < kScratchLimit ? third : kScratchLimit) / 3;
}

void make_scratch_reserve()
{
    // Measured once before allocating, so that the earlier slots do not shrink the later ones.
    const Size free_bytes = FreeMem();
    g_scratch.reserve_size = free_bytes / 3 < kScratchLimit ? free_bytes / 3 : kScratchLimit;
    for (Handle &slot : g_scratch.slots)
        slot = NewHandle(scratch_slot_size(free_bytes));
    g_scratch.saving = false;
}

void release_scratch_reserve()
{
    free_scratch_reserve();
    g_scratch.saving = true;
}

void reserve_emergency_memory()
{
    // Freeing first also nulls the slots, so those the loop does not reach stay null.
    free_scratch_reserve();
    Size missing = g_scratch.reserve_size;
    for (Handle &slot : g_scratch.slots) {
        if (missing <= 0)
            break;
        CompactMem(missing);
        const Size largest = MaxBlock();
        // For 60000 missing and largest blocks of 25000, 25000 and 40000, the slots get 25000,
        // 25000 and 10000. A first block of 60000 or more fills the reserve alone.
        const Size size = missing < largest ? missing : largest;
        slot = size > 0 ? NewHandle(size) : nullptr;
        if (!slot)
            break;
        missing -= size;
    }
    g_scratch.saving = false;
    take_low_memory_reserve();
}

void free_scratch_reserve()
{
    for (Handle &slot : g_scratch.slots) {
        if (slot)
            DisposeHandle(slot);
        slot = nullptr;
    }
}
