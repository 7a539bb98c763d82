// The edition sections of a document.
#include "store/document/edition_sections.h"

#include "store/containers/container_streams.h"
#include "store/containers/list.h"
#include "store/document/pad_streams.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Reads, writes and frees the list of edition sections held by a Book or a Play. A list is one
// handle whose block has a count and then section handles, and a section may in turn own an info
// and an alias. Writing uses the LIST form alone, while reading also takes the older counted form,
// picked by version, and turns its raw infos into Section_Info records. A read checks the header,
// grows the block, reads the elements, confirms that none is shared, and only then takes them from
// the stream's references. That order lets disposal later free each piece once.
constexpr SInt32 kMaxSections = 10000;
// Fills the payload slot of the LIST form; read_section_list steps over that word without using
// it.
constexpr UInt32 kStoredAddressSize = 4;

// Keeps the first error: a later failure that follows from it does not replace the original cause.
void set_error(Stream stream, SInt32 err)
{
    if (!stream_error(stream))
        stream_set_error(stream, err);
}

// The kind goes out high byte first, so 0x0102 is stored as 01 02; byte 6 holds new_container and
// the remaining bytes are zero. Only a table section is followed by two objects, table then marks,
// and read_section_info must take them in that same order.
void write_section_info(Stream stream, void *body)
{
    auto *info = static_cast<Section_Info *>(body);
    UInt8 image[kSectionInfoStoredSize] = {};
    image[0] = UInt8(UInt16(info->kind) >> 8);
    image[1] = UInt8(info->kind);
    image[6] = info->new_container;
    stream_write_bytes(stream, image, kSectionInfoStoredSize);
    if (info->kind != kTableSection)
        return;
    stream_write_object(stream, write_table_type, "table_type", info->table, kStoreHandle, false, kTableTypeVersion);
    stream_write_object(stream, set_write_proc, "SET", info->marks, kStorePointer, false, kSetStreamVersion);
}

void read_section_info(Stream stream, void *body, SInt32)
{
    // The record in memory also holds pointers that the stored image lacks, so the block is grown
    // before any field is set. From here on, use the returned pointer, as growing may move the
    // block.
    auto *info = static_cast<Section_Info *>(stream_grow_object(stream, body, Size(sizeof(Section_Info))));
    if (!info || stream_body_size(stream) < Size(sizeof(Section_Info)))
        return;
    UInt8 image[kSectionInfoStoredSize] = {};
    stream_read_bytes(stream, image, kSectionInfoStoredSize);
    info->kind = SInt16(UInt16((image[0] << 8) | image[1]));
    // Nothing registers the section here: its container is taken as saved.
    info->new_container = 0;
    // Cleared before the kind is tested, so that an early return leaves no stray pointer for
    // dispose_section to follow.
    info->table = nullptr;
    info->marks = nullptr;
    if (info->kind != kTableSection || stream_error(stream))
        return;
    info->table = static_cast<Handle>(stream_read_object(stream, read_table_type, "table_type", nullptr, kStoreHandle, false));
    // The section owns its marks: a SET read here for the first time is kept from later
    // references (which answer null), and one that refers to a SET read before stays its owner's.
    const long before = stream_objects_read(stream);
    auto *marks = static_cast<SET *>(stream_read_object(stream, set_read_proc, "SET", nullptr, kStorePointer, false));
    // The count rises only when the call built a new SET. If it is still equal to `before`, the
    // result belongs to another section and marks stays null here, which keeps that SET from being
    // disposed twice.
    if (marks && stream_objects_read(stream) > before && !stream_error(stream)) {
        stream_forget_object(stream, marks);
        if (!stream_note_made_object(stream, marks, kStorePointer)) {
            // The stream has already forgotten this SET and could not note it again, so it has to
            // be freed here.
            bitset_dispose(marks);
            set_error(stream, kStreamNoObjectMemory);
            return;
        }
        info->marks = marks;
    }
}

// The descriptors of the two forms: the elements (SectionRecords) and their infos.
Type_Descriptor *section_descriptor(SInt32 version)
{
    // Selects the whole pairing of names, versions and procedures: the counted form copies infos
    // as raw bytes, the LIST form reads them field by field.
    const bool counted = version < kSectionListLISTVersion;
    Type_Descriptor *info = counted
        ? make_type_descriptor("section_info", raw_write_proc, raw_read_proc, 256, nullptr)
        : make_type_descriptor("section_info", write_section_info, read_section_info, kSectionInfoVersion, nullptr);
    if (info && !counted) {
        info->stored_size = kSectionInfoStoredSize;
        info->native_size = Size(sizeof(Section_Info));
    }
    return make_type_descriptor(counted ? "SectionRecord" : "quorel_section", section_record_write_proc,
                                section_record_read_proc, counted ? kSectionRecordVersion : kQuorelSectionVersion, info);
}

// Answers null for a null or empty handle and for a block too short to hold the count. The result
// points into the block, so it is good only until that block moves or is resized.
Section_List *section_list_of(Handle h)
{
    if (!h || !*h || GetHandleSize(h) < Size(offsetof(Section_List, sections)))
        return nullptr;
    return reinterpret_cast<Section_List *>(*h);
}

// Trusts the block size over the stored count. With 8-byte handles, a 32-byte block has room for
// (32 - 8) / 8 = 3 sections, so a count of 5 gives 3; a negative count gives 0.
SInt32 sections_held(Handle h)
{
    Section_List *l = section_list_of(h);
    if (!l)
        return 0;
    const Size room = (GetHandleSize(h) - Size(offsetof(Section_List, sections))) / Size(sizeof(Handle));
    return l->count < 0 ? 0 : (l->count > room ? SInt32(room) : l->count);
}

// An info read in the counted form holds the raw bytes written then: its kind word comes first.
// The raw block, one of the stream's objects, gives way to a Section_Info the stream also knows,
// so that a read that fails later frees each once.
void convert_raw_info(Stream stream, Handle section)
{
    if (!section || GetHandleSize(section) < Size(sizeof(Section_Record)))
        return;
    Handle raw = reinterpret_cast<Section_Record *>(*section)->info;
    if (!raw)
        return;
    Handle info = NewHandleClear(Size(sizeof(Section_Info)));
    if (!info || !stream_note_made_object(stream, info, kStoreHandle)) {
        if (info)
            DisposeHandle(info);
        set_error(stream, kStreamNoObjectMemory);
        return;
    }
    // Fetched after the new handle is allocated, since an allocation can move the raw block.
    const UInt8 *bytes = reinterpret_cast<const UInt8 *>(*raw);
    // Bytes 00 03 give kind 3, and a block under two bytes gives 0. The other fields stay zero
    // from NewHandleClear, so dispose_section finds no marks even if the kind is a table.
    reinterpret_cast<Section_Info *>(*info)->kind =
        GetHandleSize(raw) >= 2 ? SInt16(UInt16((bytes[0] << 8) | bytes[1])) : SInt16(0);
    stream_forget_object(stream, raw);
    DisposeHandle(raw);
    reinterpret_cast<Section_Record *>(*section)->info = info;
}

void read_counted_form(Stream stream, Section_List *l, SInt32 n, const Type_Descriptor *d)
{
    l->count = 0;
    for (SInt32 i = 0; i < n && !stream_error(stream); ++i) {
        l->sections[i] = static_cast<Handle>(stream_read_using(stream, d, nullptr, kStoreHandle, false));
        // Raised one element at a time, so a read that stops midway leaves a count covering only
        // slots that were filled.
        l->count = i + 1;
    }
}

// A list owns its sections with their infos and aliases: each must be one read inside the list
// for the first time, none shared, or the list is refused.
bool sections_are_own(Stream stream, const Section_List *l, long mark)
{
    std::vector<void *> seen;
    auto fresh = [&](void *object) {
        if (!object)
            return true;
        if (!stream_object_read_since(stream, object, mark) || std::find(seen.begin(), seen.end(), object) != seen.end())
            return false;
        seen.push_back(object);
        return true;
    };
    for (SInt32 i = 0; i < l->count; ++i) {
        Handle section = l->sections[i];
        if (!section)
            continue;
        if (!fresh(section))
            return false;
        if (GetHandleSize(section) >= Size(sizeof(Section_Record))) {
            auto *r = reinterpret_cast<Section_Record *>(*section);
            if (!fresh(r->info) || !fresh(r->alias))
                return false;
        }
    }
    return true;
}

// Later references to what the list owns answer null; a read that fails later still frees each
// once. `infos` false leaves the infos, which the caller has made anew.
void take_sections(Stream stream, const Section_List *l, bool infos)
{
    auto take = [&](void *object) {
        if (!object)
            return true;
        stream_forget_object(stream, object);
        return stream_note_made_object(stream, object, kStoreHandle);
    };
    for (SInt32 i = 0; i < l->count; ++i) {
        Handle section = l->sections[i];
        if (!section)
            continue;
        // Stops at the first object the stream cannot note again and reports it as a memory
        // failure.
        bool ok = take(section);
        if (ok && GetHandleSize(section) >= Size(sizeof(Section_Record))) {
            auto *r = reinterpret_cast<Section_Record *>(*section);
            ok = (!infos || take(r->info)) && take(r->alias);
        }
        if (!ok) {
            set_error(stream, kStreamNoObjectMemory);
            return;
        }
    }
}

} // namespace

void write_section_list(Stream stream, void *body)
{
    // The procedure receives only the block, but sections_held needs its handle to measure the
    // room; without a handle the list is written as empty.
    Handle self = RecoverHandle(static_cast<Ptr>(body));
    const SInt32 n = self ? sections_held(self) : 0;
    auto *l = static_cast<Section_List *>(body);
    // The LIST's own form: capacity, payload, kind, count, then the elements.
    stream_write_u32(stream, UInt32(n));
    stream_write_u32(stream, kStoredAddressSize);
    stream_write_u16(stream, UInt16(kElementHandle));
    // Equal to the capacity written first, because the reader refuses a count above the capacity.
    stream_write_u32(stream, UInt32(n));
    for (SInt32 i = 0; i < n && !stream_error(stream); ++i)
        stream_write_element(stream, l->sections[i], 0, kStoreHandle);
}

void read_section_list(Stream stream, void *body, SInt32 version)
{
    SInt32 n = 0;
    if (version < kSectionListLISTVersion) {
        n = SInt32(stream_read_u32(stream));
    } else {
        const SInt32 capacity = SInt32(stream_read_u32(stream));
        stream_read_u32(stream); // the payload: an address
        const SInt16 kind = SInt16(stream_read_u16(stream));
        n = SInt32(stream_read_u32(stream));
        if (!stream_error(stream) && (kind != kElementHandle || n > capacity)) {
            set_error(stream, kStreamUnknownObject);
            return;
        }
    }
    if (stream_error(stream))
        return;
    const long mark = stream_objects_read(stream);
    // Checked before memory is asked for, allowing at least two stored bytes per element: a count
    // of 500 with 900 bytes left needs 1000 and is refused.
    if (n < 0 || n > kMaxSections || Size(n) * 2 > stream_size(stream) - stream_position(stream)) {
        set_error(stream, kStreamUnknownObject);
        return;
    }
    // An empty list still gets one slot, matching the array of one in Section_List.
    const Size size = Size(offsetof(Section_List, sections)) + Size(n > 0 ? n : 1) * Size(sizeof(Handle));
    auto *l = static_cast<Section_List *>(grow_record(stream, body, size));
    if (!l)
        return;
    if (version < kSectionListLISTVersion) {
        Type_Descriptor *d = section_descriptor(version);
        if (!d) {
            set_error(stream, kStreamNoObjectMemory);
            return;
        }
        read_counted_form(stream, l, n, d);
        free_type_descriptor(d);
        if (!stream_error(stream) && !sections_are_own(stream, l, mark))
            set_error(stream, kStreamUnknownObject);
        // Must follow the ownership check: conversion disposes the raw info, so one shared by two
        // sections would be disposed twice.
        for (SInt32 i = 0; i < l->count && !stream_error(stream); ++i)
            convert_raw_info(stream, l->sections[i]);
        if (!stream_error(stream))
            take_sections(stream, l, false);
        return;
    }
    l->count = 0;
    for (SInt32 i = 0; i < n && !stream_error(stream); ++i) {
        l->sections[i] = static_cast<Handle>(stream_read_element(stream, nullptr, 0, kStoreHandle));
        l->count = i + 1;
    }
    if (!stream_error(stream) && !sections_are_own(stream, l, mark))
        set_error(stream, kStreamUnknownObject);
    if (!stream_error(stream))
        take_sections(stream, l, true);
}

// The descriptor lives only for this call and carries the LIST version, so the counted form is
// never written.
void write_section_list_object(Stream stream, Handle list)
{
    Type_Descriptor *d = make_type_descriptor("Section_List", write_section_list, read_section_list,
                                              kSectionListLISTVersion, section_descriptor(kSectionListLISTVersion));
    if (!d) {
        set_error(stream, kStreamNoMapMemory);
        return;
    }
    stream_write_using(stream, d, list, kStoreHandle, false);
    free_type_descriptor(d);
}

// The list is returned without a look at the stream error, so the caller has to test that before
// using it.
Handle read_section_list_object(Stream stream)
{
    Type_Descriptor *d = make_type_descriptor("Section_List", write_section_list, read_section_list,
                                              kSectionListLISTVersion, section_descriptor(kSectionListLISTVersion));
    if (!d) {
        set_error(stream, kStreamNoObjectMemory);
        return nullptr;
    }
    auto list = static_cast<Handle>(stream_read_using(stream, d, nullptr, kStoreHandle, false));
    free_type_descriptor(d);
    return list;
}

void dispose_section(Handle section)
{
    if (!section)
        return;
    if (GetHandleSize(section) >= Size(sizeof(Section_Record))) {
        auto *r = reinterpret_cast<Section_Record *>(*section);
        // Both handles are copied out first, so the section's block is not read again once
        // disposal begins. The marks are reached through the info and therefore go before it.
        Handle info = r->info, alias = r->alias;
        if (info && GetHandleSize(info) >= Size(sizeof(Section_Info))) {
            auto *i = reinterpret_cast<Section_Info *>(*info);
            if (i->kind == kTableSection && i->marks)
                bitset_dispose(i->marks);
        }
        if (info)
            DisposeHandle(info);
        if (alias)
            DisposeHandle(alias);
    }
    DisposeHandle(section);
}

// Takes the slot rather than the handle so it can clear it, which makes a second call on the same
// slot harmless. A block too short for a count is simply disposed.
void dispose_section_list(Handle *list)
{
    if (!list || !*list)
        return;
    Section_List *l = section_list_of(*list);
    const SInt32 n = sections_held(*list);
    for (SInt32 i = 0; l && i < n; ++i)
        dispose_section(l->sections[i]);
    DisposeHandle(*list);
    *list = nullptr;
}

// Removes only the section lists; the Book, its Plays and their other records stay as they are.
void drop_unregistered_sections(Book_Handle book)
{
    if (!book)
        return;
    // A list that two records share goes once; both slots forget it.
    std::vector<Handle *> slots{&(*book)->section_list};
    List_Handle plays = (*book)->list;
    for (SInt32 i = 0; plays && i < list_cursor_count(plays); ++i)
        if (auto play = static_cast<Book_Handle>(list_cursor_nth(plays, i)))
            slots.push_back(&(*play)->section_list);
    std::vector<Handle> gone;
    for (Handle *slot : slots) {
        if (!*slot)
            continue;
        // Compares handle values without following them, since those in `gone` are already
        // disposed. If the Book and a Play both hold list H, the Book's slot disposes it and the
        // Play's slot is merely cleared.
        if (std::find(gone.begin(), gone.end(), *slot) == gone.end()) {
            gone.push_back(*slot);
            Handle list = *slot;
            dispose_section_list(&list);
        }
        *slot = nullptr;
    }
}
