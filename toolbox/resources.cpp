// The resource manager over our resource file layout (toolbox/resource_format.h). A file is read
// whole and checked before anything of it is used; resources are copied into handles on demand.
#include "toolbox/resources.h"

#include "toolbox/memory.h"
#include "toolbox/resource_format.h"
#include "toolbox/text.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One resource of an open file: its index fields, checked and decoded, plus the handle that
// load_entry made for it. The handle field is the only one that changes after the file is read,
// and entry_of_handle works by comparing it.
struct Res_Entry {
    ResType type;
    SInt16 id;
    UInt8 attributes;
    bool has_name;
    std::string name;  // Mac Roman bytes
    // Already moved from data-area terms to file terms by load_file, so it indexes Res_File::bytes
    // directly.
    UInt32 offset;     // from the start of the file
    UInt32 length;
    Handle handle = nullptr; // the loaded handle, until released or detached
};

struct Res_File {
    SInt16 ref_num;
    std::string path;
    // The whole file stays here while it is open. Loads after a release, a detach or a purge copy
    // from this buffer, so changes made on disk after opening are not seen.
    std::vector<unsigned char> bytes;
    // Never resized once the file is open, and the Res_File itself sits behind a unique_ptr, so
    // Res_Entry pointers stay good until the file is closed, even when g_files grows.
    std::vector<Res_Entry> entries; // sorted by type, then id
};

// Open files in the order they were opened; the search chain runs from the current one back to
// the first. Never destroyed: resources stay valid until the process ends, whatever the order in
// which other modules' statics go away.
std::vector<std::unique_ptr<Res_File>> &g_files = *new std::vector<std::unique_ptr<Res_File>>;
SInt16 g_current = -1;
// Only counts up, so the number of a closed file is never given to another one.
SInt16 g_next_ref = 1;
SInt16 g_app_file = -1;
// What ResError reports. CurResFile, ResError and SetResLoad leave it as it was.
OSErr g_res_error = noErr;
// While false, load_entry hands out new handles empty and leaves purged ones empty.
bool g_res_load = true;

constexpr int kMaxSwapTypes = 8;
// Only the first g_swap_count slots count; is_swapped_type never looks at the rest.
ResType g_swap_types[kMaxSwapTypes] = {FOUR_CC('v', 'e', 'r', 's'), FOUR_CC('C', 'U', 'S', 'T'),
                                       FOUR_CC('S', 'I', 'N', ' ')};
int g_swap_count = 3;
ResourceSwapProcPtr g_swap_proc = swap_resource_fields;

constexpr ResType kStringListType = FOUR_CC('S', 'T', 'R', '#');
constexpr ResType kStringType = FOUR_CC('S', 'T', 'R', ' ');

// Built byte by byte, so neither alignment nor the machine's byte order matters: 00 00 01 2C gives
// 300. The casts come before the shifts because a plain p[0] << 24 would be done in signed int.
UInt32 read_u32(const unsigned char *p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt16 read_u16(const unsigned char *p) { return UInt16(p[0] << 8 | p[1]); }

// --- Reading and checking a file ---

// Reads and checks the file; answers noErr and fills the record, or the reason it is refused.
OSErr load_file(const std::string &path, Res_File &file)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fnfErr;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got;
    bool too_big = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before the chunk is appended, so the buffer never grows past the limit.
        if (bytes.size() + got > kResMaxFileSize) {
            too_big = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // A read error also ends the loop above with a count of 0; only ferror, asked before the
    // stream is closed, tells it from the end of the file.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return ioErr;
    // A full header must be present before the fixed offsets below are read.
    if (too_big || bytes.size() < kResHeaderSize)
        return mapReadErr;

    const unsigned char *h = bytes.data();
    const unsigned long long size = bytes.size();
    if (read_u32(h) != kResFileMagic || read_u16(h + 4) != kResFileVersion)
        return mapReadErr;
    // Held in 64 bits so that the sums and the product in the checks cannot wrap. In 32 bits an
    // offset of 0xFFFFFFF0 plus a length of 0x20 would come to 0x10 and pass.
    unsigned long long count = read_u32(h + 8), index_at = read_u32(h + 12);
    unsigned long long names_at = read_u32(h + 16), names_len = read_u32(h + 20);
    unsigned long long data_at = read_u32(h + 24), data_len = read_u32(h + 28);
    if (index_at < kResHeaderSize || index_at + count * kResEntrySize > size || names_at + names_len > size ||
        data_at + data_len > size || count > 32767)
        return mapReadErr;

    std::vector<Res_Entry> entries;
    entries.reserve(count);
    for (unsigned long long i = 0; i < count; ++i) {
        const unsigned char *e = h + index_at + i * kResEntrySize;
        Res_Entry entry{};
        entry.type = read_u32(e);
        entry.id = SInt16(read_u16(e + 4));
        entry.attributes = e[6];
        unsigned long long name_at = read_u32(e + 8), offset = read_u32(e + 12), length = read_u32(e + 16);
        // A resource of length 0 may sit exactly at the end of the data area.
        if (offset + length > data_len)
            return mapReadErr;
        // Fits 32 bits, since the data area was found to end within the file and the file is no
        // larger than kResMaxFileSize.
        entry.offset = UInt32(data_at + offset);
        entry.length = UInt32(length);
        if (name_at != kResNoName) {
            // The first test must come first, as the second reads the length byte at name_at. With
            // a name area of 10 bytes, a name at 6 with length 3 ends at 10 and passes; length 4
            // would end at 11 and is refused.
            if (name_at >= names_len || name_at + 1 + h[names_at + name_at] > names_len)
                return mapReadErr;
            entry.has_name = true;
            entry.name.assign(reinterpret_cast<const char *>(h + names_at + name_at + 1), h[names_at + name_at]);
        }
        if (!entries.empty()) { // strictly ascending: no type and id twice
            const Res_Entry &last = entries.back();
            if (last.type > entry.type || (last.type == entry.type && last.id >= entry.id))
                return mapReadErr;
        }
        entries.push_back(std::move(entry));
    }
    // The record is filled only after every entry has passed, so a refused file leaves it
    // untouched.
    file.path = path;
    file.bytes = std::move(bytes);
    file.entries = std::move(entries);
    return noErr;
}

// --- Finding files and entries ---

int file_position(SInt16 ref_num)
{
    for (size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i]->ref_num == ref_num)
            return int(i);
    return -1;
}

Res_Entry *find_entry(Res_File &file, ResType type, SInt16 id)
{
    for (Res_Entry &e : file.entries)
        if (e.type == type && e.id == id)
            return &e;
    return nullptr;
}

// Resource names compare as the classic manager compares them: letter case ignored, marks kept.
bool names_equal(const std::string &a, ConstStringPtr b)
{
    Str255 name;
    string_to_pstring(a, name);
    return EqualString(name, b, false, true);
}

// The entry that owns a loaded handle, and its file.
Res_Entry *entry_of_handle(Handle h, Res_File **owner = nullptr)
{
    // Entries that are not loaded hold a null handle, so without this test a null argument would
    // match the first of them.
    if (!h)
        return nullptr;
    for (auto &f : g_files)
        for (Res_Entry &e : f->entries)
            if (e.handle == h) {
                if (owner)
                    *owner = f.get();
                return &e;
            }
    return nullptr;
}

// The files to search, current first: only the current one, or the chain down to the first.
std::vector<Res_File *> search_files(bool chain)
{
    // With files 1, 2 and 3 open and 2 current, the chain is 2, 1; file 3 is not searched. With no
    // current file the list is empty and lookups end in resNotFound.
    std::vector<Res_File *> out;
    int at = file_position(g_current);
    for (int i = at; i >= 0; --i) {
        out.push_back(g_files[size_t(i)].get());
        if (!chain)
            break;
    }
    return out;
}

bool is_swapped_type(ResType type)
{
    for (int i = 0; i < g_swap_count; ++i)
        if (g_swap_types[i] == type)
            return true;
    return false;
}

// --- Loading ---

// Copies the entry's bytes into the (already sized) handle and applies the byte-swap hook.
void fill_handle(const Res_File &file, const Res_Entry &e, Handle h)
{
    if (e.length > 0)
        std::memcpy(*h, file.bytes.data() + e.offset, e.length);
    // The hook is called even for a resource of length 0, so it must check the size before it
    // touches the data.
    if (g_swap_proc && is_swapped_type(e.type))
        g_swap_proc(e.type, *h, Size(e.length));
}

// Answers the entry's existing handle, refilling it if it was emptied, or makes a new one and
// records it in the entry. Each fill starts from the untouched file bytes, so the swap hook never
// runs twice over the same copy. Null means memory ran out, with memFullErr set.
Handle load_entry(Res_File &file, Res_Entry &e)
{
    if (e.handle && !IsHandleValid(e.handle))
        e.handle = nullptr; // disposed of behind our back: start afresh
    if (e.handle) {
        // A null master pointer marks a purged or never filled handle. It is given memory again in
        // place, so copies of the handle held by callers stay usable. A resource of length 0 has
        // nothing to bring back.
        if (g_res_load && e.length > 0 && *e.handle == nullptr) {
            ReallocateHandle(e.handle, Size(e.length));
            if (MemError() != noErr) {
                g_res_error = memFullErr;
                return nullptr;
            }
            fill_handle(file, e, e.handle);
        }
        g_res_error = noErr;
        return e.handle;
    }
    Handle h = g_res_load ? NewHandle(Size(e.length)) : NewEmptyHandle();
    if (!h) {
        g_res_error = memFullErr;
        return nullptr;
    }
    if (g_res_load)
        fill_handle(file, e, h);
    // Or-ed into the current state so that the handle's other flags are kept.
    HSetState(h, SInt8(HGetState(h) | kHandleIsResourceFlag));
    if (e.attributes & resLocked)
        HLock(h);
    if (e.attributes & resPurgeable)
        HPurge(h);
    // Recorded only now, so a failed allocation leaves the entry unloaded and a later fetch tries
    // again.
    e.handle = h;
    g_res_error = noErr;
    return h;
}

Handle get_resource(ResType type, SInt16 id, bool chain)
{
    // The first file that has the entry decides: if loading it fails, the answer is null with
    // memFullErr, and earlier files are not tried.
    for (Res_File *f : search_files(chain))
        if (Res_Entry *e = find_entry(*f, type, id))
            return load_entry(*f, *e);
    g_res_error = resNotFound;
    return nullptr;
}

// Within a file the entry with the lowest id wins when several of the type share a name. A null
// name counts as not found.
Handle get_named(ResType type, ConstStringPtr name, bool chain)
{
    if (name)
        for (Res_File *f : search_files(chain))
            for (Res_Entry &e : f->entries)
                if (e.type == type && e.has_name && names_equal(e.name, name))
                    return load_entry(*f, e);
    g_res_error = resNotFound;
    return nullptr;
}

// Entries of a type visible through the search: a type and id in a later file hides the same
// type and id in earlier ones.
std::vector<std::pair<Res_File *, Res_Entry *>> visible_entries(ResType type, bool chain)
{
    std::vector<std::pair<Res_File *, Res_Entry *>> out;
    for (Res_File *f : search_files(chain))
        for (Res_Entry &e : f->entries) {
            if (e.type != type)
                continue;
            bool hidden = false;
            // Only ids need comparing, as everything in out has the same type. If the current file
            // has ids 128 and 130 and an earlier one 128 and 129, the result is 128, 130, 129, and
            // index 3 reaches the earlier file's 129.
            for (auto &seen : out)
                hidden = hidden || seen.second->id == e.id;
            if (!hidden)
                out.emplace_back(f, &e);
        }
    return out;
}

Handle get_indexed(ResType type, SInt16 index, bool chain)
{
    auto visible = visible_entries(type, chain);
    if (index < 1 || size_t(index) > visible.size()) {
        g_res_error = resNotFound;
        return nullptr;
    }
    return load_entry(*visible[size_t(index - 1)].first, *visible[size_t(index - 1)].second);
}

// Frees the handle and marks the entry unloaded. A handle that its holder has already disposed of
// fails the validity test and is merely forgotten, not freed a second time.
void release_entry(Res_Entry &e)
{
    if (e.handle && IsHandleValid(e.handle)) {
        HSetState(e.handle, SInt8(HGetState(e.handle) & ~kHandleIsResourceFlag));
        DisposeHandle(e.handle);
    }
    e.handle = nullptr;
}

std::string executable_folder()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buf, size_t(n));
    size_t slash = path.rfind('/');
    // For a program directly under the root this gives an empty string, which still works because
    // InitResources appends a path that starts with a slash.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Resolves links and relative parts so that two spellings of one file compare equal in
// OpenResFilePath. A path that cannot be resolved comes back unchanged, and opening it then
// reports the error.
std::string canonical_path(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

// --- Opening and closing resource files ---

SInt16 OpenResFilePath(const char *path)
{
    if (!path || !*path) {
        g_res_error = paramErr;
        return -1;
    }
    std::string real = canonical_path(path);
    for (auto &f : g_files)
        if (f->path == real) { // already open: it becomes current again
            // The file keeps its place in the chain, so files opened after it are not searched
            // while it is current.
            g_current = f->ref_num;
            g_res_error = noErr;
            return f->ref_num;
        }
    // Owned locally until it joins g_files, so the failure returns below free it and leave the
    // current file and the chain as they were.
    auto file = std::make_unique<Res_File>();
    OSErr err = load_file(real, *file);
    if (err != noErr) {
        g_res_error = err;
        return -1;
    }
    // Stops before the counter could overflow into negative numbers, which would clash with -1 as
    // the failure answer; 32766 is the last number given out.
    if (g_next_ref == INT16_MAX) {
        g_res_error = paramErr;
        return -1;
    }
    file->ref_num = g_next_ref++;
    // Must be read before the push below, which moves the pointer out of file.
    g_current = file->ref_num;
    g_files.push_back(std::move(file));
    g_res_error = noErr;
    return g_current;
}

SInt16 OpenResFile(ConstStringPtr file_name)
{
    if (!file_name) {
        g_res_error = paramErr;
        return -1;
    }
    std::string path = mac_roman_to_utf8(pstring_to_string(file_name));
    return OpenResFilePath(path.c_str());
}

SInt16 InitResources()
{
    // Answers the earlier file only while it is still open, and does not make it current again.
    if (g_app_file > 0 && file_position(g_app_file) >= 0) {
        g_res_error = noErr;
        return g_app_file;
    }
    std::string path;
    const char *env = std::getenv("QUOREL_RESOURCES");
    struct stat st;
    if (env && *env) // a folder that holds the file, or the file itself
        path = stat(env, &st) == 0 && S_ISDIR(st.st_mode) ? std::string(env) + "/VAVIDED.RSR" : std::string(env);
    else
        path = executable_folder() + "/VAVIDED.RSR";
    // A failure stores -1 here, so the next call tries again.
    g_app_file = OpenResFilePath(path.c_str());
    return g_app_file;
}

void CloseResFile(SInt16 ref_num)
{
    int at = file_position(ref_num);
    if (at < 0) {
        g_res_error = resFNotFound;
        return;
    }
    // The handles must go before the record is erased, as the entries are what ties them to this
    // file. Detached handles are no longer listed here and survive.
    for (Res_Entry &e : g_files[size_t(at)]->entries)
        release_entry(e);
    g_files.erase(g_files.begin() + at);
    // After the erase, at - 1 is the file opened just before the closed one. With files 1, 2 and
    // 3, closing a current 2 makes 1 current; closing a current 1 has nothing before it and falls
    // to the last, 3. Closing a file that is not current changes nothing here.
    if (g_current == ref_num)
        g_current = g_files.empty() ? -1 : g_files[size_t(at > 0 ? at - 1 : int(g_files.size()) - 1)]->ref_num;
    if (g_app_file == ref_num)
        g_app_file = -1;
    g_res_error = noErr;
}

SInt16 CurResFile() { return g_current; }

void UseResFile(SInt16 ref_num)
{
    // With no file open, 0 stays 0, matches no reference number and ends in resFNotFound.
    if (ref_num == 0 && !g_files.empty()) // 0: the bottom of the chain
        ref_num = g_files.front()->ref_num;
    if (file_position(ref_num) < 0) {
        g_res_error = resFNotFound;
        return;
    }
    g_current = ref_num;
    g_res_error = noErr;
}

SInt16 HomeResFile(Handle resource)
{
    Res_File *owner = nullptr;
    if (!entry_of_handle(resource, &owner)) {
        g_res_error = resNotFound;
        return -1;
    }
    g_res_error = noErr;
    return owner->ref_num;
}

// Reading the error does not clear it.
OSErr ResError() { return g_res_error; }

// --- Fetching resources ---

Handle GetResource(ResType type, SInt16 id) { return get_resource(type, id, true); }
Handle Get1Resource(ResType type, SInt16 id) { return get_resource(type, id, false); }
Handle GetNamedResource(ResType type, ConstStringPtr name) { return get_named(type, name, true); }
Handle Get1NamedResource(ResType type, ConstStringPtr name) { return get_named(type, name, false); }

void SetResLoad(Boolean load) { g_res_load = load; }

// Forces loading on for this one call, whatever SetResLoad said, then restores the setting. A
// handle that already has its data is left alone, so changes made to it in memory are not
// overwritten.
void LoadResource(Handle resource)
{
    Res_File *owner = nullptr;
    Res_Entry *e = entry_of_handle(resource, &owner);
    if (!e) {
        g_res_error = resNotFound;
        return;
    }
    bool saved = g_res_load;
    g_res_load = true;
    load_entry(*owner, *e);
    g_res_load = saved;
}

// --- Counting and indexing ---

SInt16 CountResources(ResType type)
{
    g_res_error = noErr;
    return SInt16(visible_entries(type, true).size());
}

SInt16 Count1Resources(ResType type)
{
    g_res_error = noErr;
    return SInt16(visible_entries(type, false).size());
}

Handle GetIndResource(ResType type, SInt16 index) { return get_indexed(type, index, true); }
Handle Get1IndResource(ResType type, SInt16 index) { return get_indexed(type, index, false); }

// --- Information about a resource handle ---

void GetResInfo(Handle resource, SInt16 *id, ResType *type, Str255 name)
{
    Res_Entry *e = entry_of_handle(resource);
    if (!e) {
        g_res_error = resNotFound;
        return;
    }
    // The outputs are written only for a known resource; on resNotFound they keep their old
    // contents.
    if (id)
        *id = e->id;
    if (type)
        *type = e->type;
    if (name) {
        // The name came from a counted string, so it is at most 255 bytes and fits a Str255 with
        // its length byte. A resource without a name gives an empty string.
        name[0] = static_cast<unsigned char>(e->name.size());
        std::memcpy(name + 1, e->name.data(), e->name.size());
    }
    g_res_error = noErr;
}

// 0 can mean no attributes or no such resource; ResError tells the two apart.
SInt16 GetResAttrs(Handle resource)
{
    Res_Entry *e = entry_of_handle(resource);
    g_res_error = e ? noErr : resNotFound;
    return e ? e->attributes : 0;
}

long SizeResource(Handle resource)
{
    Res_Entry *e = entry_of_handle(resource);
    g_res_error = e ? noErr : resNotFound;
    return e ? long(e->length) : -1;
}

long GetResourceSizeOnDisk(Handle resource) { return SizeResource(resource); }

long GetMaxResourceSize(Handle resource)
{
    // Asked first because -1 also covers a null handle, which must not be dereferenced below.
    long size = SizeResource(resource);
    if (size < 0)
        return size;
    // The holder may have resized the handle: 100 bytes in the file and 140 in memory answer 140,
    // while a purged handle counts as 0 and answers 100.
    long in_memory = *resource ? long(GetHandleSize(resource)) : 0;
    return in_memory > size ? in_memory : size;
}

// --- Giving resources back ---

void ReleaseResource(Handle resource)
{
    Res_Entry *e = entry_of_handle(resource);
    if (!e) {
        g_res_error = resNotFound;
        return;
    }
    release_entry(*e);
    g_res_error = noErr;
}

// The entry forgets the handle without freeing it, so closing the file no longer disposes of it,
// and the next fetch makes a separate handle with a fresh copy of the data.
void DetachResource(Handle resource)
{
    Res_Entry *e = entry_of_handle(resource);
    if (!e) {
        g_res_error = resNotFound;
        return;
    }
    if (IsHandleValid(resource))
        HSetState(resource, SInt8(HGetState(resource) & ~kHandleIsResourceFlag));
    e->handle = nullptr;
    g_res_error = noErr;
}

// --- Strings ---

void GetIndString(Str255 out, SInt16 list_id, SInt16 index)
{
    // Set first, so that every early return below answers an empty string.
    out[0] = 0;
    Handle h = GetResource(kStringListType, list_id);
    if (!h)
        return;
    // The handle comes back empty while SetResLoad is false, so the data are asked for explicitly.
    if (!*h)
        LoadResource(h);
    if (!*h)
        return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(*h);
    Size size = GetHandleSize(h);
    // The size test comes first because read_u16 needs two bytes. The count is read as big-endian,
    // which holds as long as the swap hook does not reorder this type.
    if (size < 2 || index < 1 || index > read_u16(p))
        return;
    Size at = 2;
    // Items have no index, so each one before the wanted item is stepped over by its length byte.
    // For 00 02, 02 'a' 'b', 03 'x' 'y' 'z', item 2 is found by going from 2 to 5; it ends at 5 +
    // 1 + 3 = 9, exactly the size, and is accepted.
    for (SInt16 i = 1; i < index; ++i) {
        if (at >= size)
            return; // a damaged list: items missing
        at += 1 + p[at];
    }
    if (at >= size || at + 1 + p[at] > size)
        return;
    // The length byte goes along with the text, at most 256 bytes in all, which a Str255 holds.
    std::memcpy(out, p + at, size_t(1 + p[at]));
}

// The handle's data start with the string's length byte. Like any fetch, it may be empty while
// SetResLoad is false.
StringHandle GetString(SInt16 id) { return reinterpret_cast<StringHandle>(GetResource(kStringType, id)); }

// --- The byte-swap hook ---

void SetResourceSwapHook(const ResType *types, int count, ResourceSwapProcPtr proc)
{
    // Checked before anything is stored, so a refused call leaves the former hook working.
    if (count < 0 || count > kMaxSwapTypes || (count > 0 && !types)) {
        g_res_error = paramErr;
        return;
    }
    for (int i = 0; i < count; ++i)
        g_swap_types[i] = types[i];
    g_swap_count = count;
    g_swap_proc = proc;
    g_res_error = noErr;
}

void swap_resource_fields(ResType type, Ptr data, Size size)
{
    if constexpr (std::endian::native == std::endian::big)
        return;
    auto swap2 = [](char *p) { std::swap(p[0], p[1]); };
    if (type == FOUR_CC('v', 'e', 'r', 's')) {
        if (size >= 6)
            swap2(data + 4); // the country code
    } else if (type == FOUR_CC('C', 'U', 'S', 'T')) {
        if (size >= 4) { // the kind word
            // Reverses the four bytes: 00 00 00 05 becomes 05 00 00 00, which a little-endian
            // machine reads as 5.
            std::swap(data[0], data[3]);
            std::swap(data[1], data[2]);
        }
    } else if (type == FOUR_CC('S', 'I', 'N', ' ')) {
        // Limited by the data as well as by the table: 100 bytes swap 50 values, 721 bytes swap
        // 360, and an odd last byte is left alone.
        Size n = size / 2 < 360 ? size / 2 : 360;
        for (Size i = 0; i < n; ++i)
            swap2(data + 2 * i);
    }
}
