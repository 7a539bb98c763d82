// The memory manager: relocatable blocks reached through handles (a pointer to a master pointer,
// so a block may move when it is resized and every holder of the handle sees the new address),
// non-relocatable pointer blocks, and the result code of the last call. New and grown bytes are
// always zero. A grow-zone procedure, when installed, is asked to free memory before a request
// fails.
#pragma once

#include "toolbox/types.h"

// Handles: creating, resizing and freeing
Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
Handle NewEmptyHandle();
void DisposeHandle(Handle h);
inline void DisposHandle(Handle h) { DisposeHandle(h); }
Size GetHandleSize(Handle h);       // 0 (and nilHandleErr) for a null or empty handle
void SetHandleSize(Handle h, Size size); // moves an unlocked block when it must; new bytes are zero
void SetHandleSizeClear(Handle h, Size size); // the same; names the zero fill at the call
void EmptyHandle(Handle h);
void ReallocateHandle(Handle h, Size size);

// Handles: state
void HLock(Handle h);
void HUnlock(Handle h);
void HPurge(Handle h);
void HNoPurge(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void MoveHHi(Handle h);
void HLockHi(Handle h);
enum : SInt8 { kHandleLockedFlag = SInt8(0x80), kHandlePurgeableFlag = 0x40, kHandleIsResourceFlag = 0x20 };
bool IsHandleValid(Handle h); // a live handle made by this manager

// Handles: copies and concatenation
OSErr HandToHand(Handle *h);  // replaces *h by a new copy of it
OSErr PtrToHand(const void *src, Handle *dst, Size size);
OSErr PtrToXHand(const void *src, Handle dst, Size size);
OSErr PtrAndHand(const void *src, Handle dst, Size size);
OSErr HandAndHand(Handle src, Handle dst);
Handle RecoverHandle(Ptr p); // the handle whose block starts at p, or null

// Pointer blocks
Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
inline void DisposPtr(Ptr p) { DisposePtr(p); }
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size size); // never moves the block; fails with memFullErr beyond its room
// Asks the system to back a large pointer block with huge pages before it is first written, so
// that filling it takes a few hundred page faults instead of one per 4 KB; a hint only (nothing
// happens for a small block or where the system has no huge pages).
void HintHugePages(Ptr p);

// Copying bytes (overlapping ranges are safe)
void BlockMove(const void *src, void *dst, Size count);
inline void BlockMoveData(const void *src, void *dst, Size count) { BlockMove(src, dst, count); }

// The heap as a whole
OSErr MemError();
Size FreeMem();  // bytes the system can still give, from its available memory; never 0
Size MaxMem(Size *grow);
Size MaxBlock();
void ReserveMem(Size size);
void PurgeMem(Size size);
void CompactMem(Size size);

// The grow-zone procedure answers how many bytes it freed; it is called when a request fails,
// and the request is tried again while it frees something.
using GrowZoneProcPtr = long (*)(Size needed);
void SetGrowZone(GrowZoneProcPtr proc);
GrowZoneProcPtr GetGrowZone();
Handle GZSaveHnd(); // the handle being resized while the grow-zone procedure runs, else null

// Tests use these to make the next allocations fail.
void memory_fail_after(long count); // -1 never fails (the default)
