// The memory manager over the C heap. Every block carries a small header in front of its data with
// its size, its room and, for relocatable blocks, its master pointer, so that RecoverHandle and
// the size queries need no table. Master pointers are allocated one by one and freed with the
// handle.
#include "toolbox/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr UInt32 kHandleMagic = 0x48444C21; // "HDL!"
constexpr UInt32 kPtrMagic = 0x50545221;    // "PTR!"
constexpr UInt32 kDeadMagic = 0xDEADB10C;
constexpr Size kMaxBlock = Size(1) << 40;   // no single request is ever this large

// The header sits right before the block's data; 32 bytes keep the data 16-byte aligned.
struct Block_Header {
    Size size;      // bytes in use
    Size room;      // bytes allocated after the header
    Handle master;  // the handle owning the block, null for a pointer block
    UInt32 magic;
    SInt8 flags;    // handle state: locked, purgeable, resource
    char pad[3];
};
static_assert(sizeof(Block_Header) == 32);

// A handle's master pointer record: the pointer the handle points at, then its state while empty.
struct Master {
    char *data;
    UInt32 magic;
    SInt8 empty_flags;
};

OSErr g_mem_error = noErr;
GrowZoneProcPtr g_grow_zone = nullptr;
Handle g_gz_handle = nullptr;
long g_fail_after = -1;

Block_Header *header_of(const void *data)
{
    return reinterpret_cast<Block_Header *>(const_cast<char *>(static_cast<const char *>(data)) -
                                            sizeof(Block_Header));
}

Master *master_of(Handle h) { return reinterpret_cast<Master *>(h); }

bool injected_failure()
{
    if (g_fail_after < 0)
        return false;
    if (g_fail_after == 0)
        return true;
    --g_fail_after;
    return false;
}

// Rounds a request up so that repeated growth does not copy the block every time.
Size room_for(Size size)
{
    if (size < 16)
        return 16;
    return size + size / 4;
}

// Allocates or resizes raw storage (old null allocates zero-filled storage), asking the grow-zone
// procedure for memory while it frees any. New storage comes from calloc, which takes large
// blocks straight from fresh zero pages instead of writing every byte.
void *system_realloc(void *old, Size bytes, Handle resizing)
{
    if (bytes <= 0 || bytes > kMaxBlock)
        return nullptr;
    for (;;) {
        void *p = injected_failure() ? nullptr
                  : old             ? std::realloc(old, size_t(bytes))
                                    : std::calloc(1, size_t(bytes));
        if (p)
            return p;
        if (!g_grow_zone)
            return nullptr;
        Handle saved = g_gz_handle;
        g_gz_handle = resizing;
        long freed = g_grow_zone(bytes);
        g_gz_handle = saved;
        if (freed <= 0)
            return nullptr;
    }
}

void *system_alloc(Size bytes, Handle resizing) { return system_realloc(nullptr, bytes, resizing); }

// Makes a new block of the given size and room, zero-filled; answers its data address.
char *new_block(Size size, Handle master)
{
    Size room = master ? room_for(size) : size;
    auto *hdr = static_cast<Block_Header *>(system_alloc(Size(sizeof(Block_Header)) + room, master));
    if (!hdr)
        return nullptr;
    hdr->size = size;
    hdr->room = room;
    hdr->master = master;
    hdr->magic = master ? kHandleMagic : kPtrMagic;
    hdr->flags = 0;
    return reinterpret_cast<char *>(hdr + 1); // zero already
}

void free_block(char *data)
{
    if (!data)
        return;
    Block_Header *hdr = header_of(data);
    hdr->magic = kDeadMagic;
    std::free(hdr);
}

bool valid_handle(Handle h)
{
    if (!h)
        return false;
    Master *m = master_of(h);
    if (m->magic != kHandleMagic)
        return false;
    return !m->data || header_of(m->data)->magic == kHandleMagic;
}

bool valid_ptr(Ptr p) { return p && header_of(p)->magic == kPtrMagic; }

} // namespace

// --- Handles: creating, resizing and freeing ---

Handle NewHandle(Size size)
{
    if (size < 0) {
        g_mem_error = paramErr;
        return nullptr;
    }
    auto *m = static_cast<Master *>(system_alloc(sizeof(Master), nullptr));
    if (!m) {
        g_mem_error = memFullErr;
        return nullptr;
    }
    m->magic = kHandleMagic;
    m->empty_flags = 0;
    Handle h = reinterpret_cast<Handle>(m);
    m->data = new_block(size, h);
    if (!m->data) {
        m->magic = kDeadMagic;
        std::free(m);
        g_mem_error = memFullErr;
        return nullptr;
    }
    g_mem_error = noErr;
    return h;
}

Handle NewHandleClear(Size size) { return NewHandle(size); }

Handle NewEmptyHandle()
{
    auto *m = static_cast<Master *>(system_alloc(sizeof(Master), nullptr));
    if (!m) {
        g_mem_error = memFullErr;
        return nullptr;
    }
    m->data = nullptr;
    m->magic = kHandleMagic;
    m->empty_flags = 0;
    g_mem_error = noErr;
    return reinterpret_cast<Handle>(m);
}

void DisposeHandle(Handle h)
{
    if (!h) {
        g_mem_error = noErr;
        return;
    }
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return;
    }
    Master *m = master_of(h);
    free_block(m->data);
    m->data = nullptr;
    m->magic = kDeadMagic;
    std::free(m);
    g_mem_error = noErr;
}

Size GetHandleSize(Handle h)
{
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return 0;
    }
    g_mem_error = noErr;
    return *h ? header_of(*h)->size : 0;
}

void SetHandleSize(Handle h, Size size)
{
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return;
    }
    if (size < 0) {
        g_mem_error = paramErr;
        return;
    }
    Master *m = master_of(h);
    if (!m->data) {
        m->data = new_block(size, h);
        if (!m->data) {
            g_mem_error = memFullErr;
            return;
        }
        header_of(m->data)->flags = m->empty_flags;
        g_mem_error = noErr;
        return;
    }
    Block_Header *hdr = header_of(m->data);
    if (size <= hdr->room) {
        if (size > hdr->size)
            std::memset(m->data + hdr->size, 0, size_t(size - hdr->size));
        hdr->size = size;
        g_mem_error = noErr;
        return;
    }
    if (hdr->flags & kHandleLockedFlag) {
        // A locked block cannot move, and it has no room to grow where it is.
        g_mem_error = memFullErr;
        return;
    }
    Size old_size = hdr->size;
    Size room = room_for(size);
    auto *moved = static_cast<Block_Header *>(system_realloc(hdr, Size(sizeof(Block_Header)) + room, h));
    if (!moved) {
        g_mem_error = memFullErr;
        return;
    }
    moved->room = room;
    moved->size = size;
    m->data = reinterpret_cast<char *>(moved + 1);
    std::memset(m->data + old_size, 0, size_t(room - old_size));
    g_mem_error = noErr;
}

void SetHandleSizeClear(Handle h, Size size) { SetHandleSize(h, size); }

void EmptyHandle(Handle h)
{
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return;
    }
    Master *m = master_of(h);
    if (m->data) {
        if (header_of(m->data)->flags & kHandleLockedFlag) {
            g_mem_error = memLockedErr;
            return;
        }
        m->empty_flags = header_of(m->data)->flags;
        free_block(m->data);
        m->data = nullptr;
    }
    g_mem_error = noErr;
}

void ReallocateHandle(Handle h, Size size)
{
    EmptyHandle(h);
    if (g_mem_error == noErr)
        SetHandleSize(h, size);
}

// --- Handles: state ---

namespace {
void change_flags(Handle h, SInt8 set, SInt8 clear)
{
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return;
    }
    Master *m = master_of(h);
    SInt8 &flags = m->data ? header_of(m->data)->flags : m->empty_flags;
    flags = SInt8((flags | set) & ~clear);
    g_mem_error = noErr;
}
} // namespace

void HLock(Handle h) { change_flags(h, kHandleLockedFlag, 0); }
void HUnlock(Handle h) { change_flags(h, 0, kHandleLockedFlag); }
void HPurge(Handle h) { change_flags(h, kHandlePurgeableFlag, 0); }
void HNoPurge(Handle h) { change_flags(h, 0, kHandlePurgeableFlag); }
void MoveHHi(Handle h) { change_flags(h, 0, 0); }
void HLockHi(Handle h) { HLock(h); }

SInt8 HGetState(Handle h)
{
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return 0;
    }
    g_mem_error = noErr;
    Master *m = master_of(h);
    return m->data ? header_of(m->data)->flags : m->empty_flags;
}

void HSetState(Handle h, SInt8 flags)
{
    if (!valid_handle(h)) {
        g_mem_error = nilHandleErr;
        return;
    }
    Master *m = master_of(h);
    (m->data ? header_of(m->data)->flags : m->empty_flags) = flags;
    g_mem_error = noErr;
}

bool IsHandleValid(Handle h) { return valid_handle(h); }

// --- Handles: copies and concatenation ---

OSErr HandToHand(Handle *h)
{
    if (!h || !valid_handle(*h))
        return g_mem_error = nilHandleErr;
    Size size = GetHandleSize(*h);
    Handle copy = NewHandle(size);
    if (!copy)
        return g_mem_error = memFullErr;
    if (size > 0)
        std::memcpy(*copy, **h, size_t(size));
    *h = copy;
    return g_mem_error = noErr;
}

OSErr PtrToHand(const void *src, Handle *dst, Size size)
{
    if (!dst || size < 0 || (size > 0 && !src))
        return g_mem_error = paramErr;
    Handle h = NewHandle(size);
    if (!h) {
        *dst = nullptr;
        return g_mem_error = memFullErr;
    }
    if (size > 0)
        std::memcpy(*h, src, size_t(size));
    *dst = h;
    return g_mem_error = noErr;
}

OSErr PtrToXHand(const void *src, Handle dst, Size size)
{
    if (size < 0 || (size > 0 && !src))
        return g_mem_error = paramErr;
    SetHandleSize(dst, size);
    if (g_mem_error != noErr)
        return g_mem_error;
    if (size > 0)
        std::memmove(*dst, src, size_t(size));
    return g_mem_error = noErr;
}

OSErr PtrAndHand(const void *src, Handle dst, Size size)
{
    if (size < 0 || (size > 0 && !src))
        return g_mem_error = paramErr;
    Size old = GetHandleSize(dst);
    if (g_mem_error != noErr)
        return g_mem_error;
    // The source may lie inside the destination's own block, which may move: copy it first.
    char *scratch = nullptr;
    if (size > 0 && *dst && static_cast<const char *>(src) >= *dst && static_cast<const char *>(src) < *dst + old) {
        scratch = static_cast<char *>(std::malloc(size_t(size)));
        if (!scratch)
            return g_mem_error = memFullErr;
        std::memcpy(scratch, src, size_t(size));
        src = scratch;
    }
    SetHandleSize(dst, old + size);
    if (g_mem_error == noErr && size > 0)
        std::memcpy(*dst + old, src, size_t(size));
    std::free(scratch);
    return g_mem_error;
}

OSErr HandAndHand(Handle src, Handle dst)
{
    if (!valid_handle(src) || !valid_handle(dst))
        return g_mem_error = nilHandleErr;
    return PtrAndHand(*src, dst, GetHandleSize(src));
}

Handle RecoverHandle(Ptr p)
{
    if (!p || header_of(p)->magic != kHandleMagic) {
        g_mem_error = nilHandleErr;
        return nullptr;
    }
    Handle h = header_of(p)->master;
    if (!valid_handle(h) || *h != p) {
        g_mem_error = nilHandleErr;
        return nullptr;
    }
    g_mem_error = noErr;
    return h;
}

// --- Pointer blocks ---

Ptr NewPtr(Size size)
{
    if (size < 0) {
        g_mem_error = paramErr;
        return nullptr;
    }
    char *p = new_block(size, nullptr);
    g_mem_error = p ? noErr : memFullErr;
    return p;
}

Ptr NewPtrClear(Size size) { return NewPtr(size); }

void DisposePtr(Ptr p)
{
    if (!p) {
        g_mem_error = noErr;
        return;
    }
    if (!valid_ptr(p)) {
        g_mem_error = paramErr;
        return;
    }
    free_block(p);
    g_mem_error = noErr;
}

void HintHugePages(Ptr p)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (!valid_ptr(p))
        return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (start + std::uintptr_t(header_of(p)->size)) & ~(kHuge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), size_t(to - from), MADV_HUGEPAGE);
}

Size GetPtrSize(Ptr p)
{
    if (!valid_ptr(p)) {
        g_mem_error = paramErr;
        return 0;
    }
    g_mem_error = noErr;
    return header_of(p)->size;
}

void SetPtrSize(Ptr p, Size size)
{
    if (!valid_ptr(p) || size < 0) {
        g_mem_error = paramErr;
        return;
    }
    Block_Header *hdr = header_of(p);
    if (size > hdr->room) {
        g_mem_error = memFullErr;
        return;
    }
    if (size > hdr->size)
        std::memset(p + hdr->size, 0, size_t(size - hdr->size));
    hdr->size = size;
    g_mem_error = noErr;
}

// --- Copying bytes ---

void BlockMove(const void *src, void *dst, Size count)
{
    if (count > 0 && src && dst)
        std::memmove(dst, src, size_t(count));
}

// --- The heap as a whole ---

OSErr MemError() { return g_mem_error; }

Size FreeMem()
{
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    // Callers work in 32-bit figures ("%dK remaining"), so the answer stays below 2 GB, and a
    // system that cannot tell still answers a usable figure.
    constexpr Size kCap = 0x7FFFFFFF;
    if (pages <= 0 || page_size <= 0)
        return kCap;
    Size bytes = Size(pages) * Size(page_size);
    return bytes > kCap ? kCap : (bytes < 1 ? 1 : bytes);
}

Size MaxMem(Size *grow)
{
    if (grow)
        *grow = 0;
    return FreeMem();
}

Size MaxBlock() { return FreeMem(); }

void ReserveMem(Size size) { g_mem_error = size > FreeMem() ? memFullErr : noErr; }
void PurgeMem(Size size) { ReserveMem(size); }
void CompactMem(Size size) { g_mem_error = noErr; }

void SetGrowZone(GrowZoneProcPtr proc) { g_grow_zone = proc; }
GrowZoneProcPtr GetGrowZone() { return g_grow_zone; }
Handle GZSaveHnd() { return g_gz_handle; }

void memory_fail_after(long count) { g_fail_after = count; }
