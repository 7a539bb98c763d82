// The stream state shared by the byte layer (stream.cpp) and the object layer (objects.cpp).
// Nothing outside store/stream/ includes this header.
#pragma once

#include "store/stream/objects.h"
#include "store/stream/stream.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Write side: one entry per type, in type id order (id = index + 1).
struct Write_Type {
    std::string name;
    SInt32 version = 0;
    bool declared = false;      // its declaration has been written in this stream
    long prototype = -1;        // object id of the first object of the type written in full
    long usual_size = -1;       // the prototype's values, -1 until it has been measured
    long usual_lead = -1;
    long usual_nest = -1;
};

// Write side: one entry per object id.
struct Write_Object {
    const void *address = nullptr; // null for inline objects, which are never referenced
    SInt32 size = 0;
    SInt32 lead = -1;
    UInt32 nest = 0;               // valid when measured
    UInt16 type = 0;
    bool written = false;
    bool measured = false;
};

// A forward back-link that a counting pass wrote as a null tag; the file pass writes a reference
// in its place, so the measure counts the difference once the object's id is known.
struct Forward_Mark {
    const void *address;
    UInt16 type;
};

// Object map of the write side: object address -> object id, open addressing (no allocation per
// object, so that a million records stay quick).
struct Address_Map {
    std::vector<std::pair<const void *, long>> slots;
    size_t count = 0;

    static size_t hash(const void *p, size_t mask)
    {
        // Records are mostly allocated and written in address order: a hash that keeps nearby
        // addresses in nearby slots keeps the lookups in the cache.
        auto v = std::uint64_t(reinterpret_cast<std::uintptr_t>(p));
        return size_t((v >> 4) ^ (v >> 26)) & mask;
    }
    long find(const void *key) const
    {
        if (slots.empty())
            return -1;
        size_t mask = slots.size() - 1;
        for (size_t i = hash(key, mask);; i = (i + 1) & mask) {
            if (slots[i].first == key)
                return slots[i].second;
            if (!slots[i].first)
                return -1;
        }
    }
    void insert(const void *key, long id) // throws std::bad_alloc
    {
        if ((count + 1) * 2 > slots.size()) {
            std::vector<std::pair<const void *, long>> old;
            old.swap(slots);
            slots.assign(old.empty() ? 64 : old.size() * 2, {nullptr, 0});
            count = 0;
            for (const auto &e : old)
                if (e.first)
                    insert(e.first, e.second);
        }
        size_t mask = slots.size() - 1;
        for (size_t i = hash(key, mask);; i = (i + 1) & mask) {
            if (slots[i].first == key) {
                slots[i].second = id;
                return;
            }
            if (!slots[i].first) {
                slots[i] = {key, id};
                ++count;
                return;
            }
        }
    }
    void clear()
    {
        slots.clear();
        count = 0;
    }
};

// The new object whose write procedure is running (innermost first).
struct Write_Frame {
    long id;
    long body_start;     // position of the first body byte
    long header_end;     // position right after an F4 header to patch, -1 when none is patched
    long tag_index;
    bool lead_settled;
    long lead;
    Size size;
    Write_Frame *outer;
};

struct Read_Type {
    std::string name;
    SInt32 version = 0;
    bool known = false;
    long usual_size = -1;
    long usual_lead = -1;
    long usual_nest = -1;
};

struct Read_Fixup {
    long referrer;      // read-map id of the object holding the field
    long offset;        // byte offset of the field in that object's body
    UInt16 type;        // what the field expects
    SInt8 storage;
    UInt64 shape;       // element types expected, 0 when the reader names none
};

struct Read_Entry {
    void *object = nullptr;
    UInt16 type = 0;
    SInt8 storage = kStoreInline;
    UInt64 shape = 0;   // the element types it was read with (a digest of the descriptor chain)
    bool closed = false; // taken or freed by the reader: a later reference to it fails
};

// A block the stream did not read as an object of its own: an empty handle (which takes no id)
// or one a read procedure made. made_at is the number of objects read when it was made.
struct Made_Object {
    void *object;
    SInt32 storage;
    long made_at;
};

// The header of the object being read.
enum : SInt32 { kTagNull = 0, kTagEmpty = 1, kTagReference = 2, kTagAddress = 3, kTagNew = 4 };
struct Object_Header {
    SInt32 what = kTagNull;
    UInt16 type = 0;
    long id = 0;          // reference id, or address token
    long size = 0;
    long lead = 0;
    long nest = 0;
    long body = -1;       // older encoding: body bytes in all
    SInt32 version = 0;
    long tag_start = 0;   // position of the tag (after any declarations)
};

// The object whose read procedure is running (innermost first).
struct Read_Frame {
    long id;              // read-map id, -1 for an inline object that keeps the outer one current
    void *object;         // as allocated (handle, pointer block or target)
    SInt32 storage;
    Size capacity;        // bytes of the body
    long recorded_size;
    void *registered;     // set by stream_register_object
    Read_Frame *outer;
};

struct Stream_Rec {
    SInt32 kind = kHandleStream;
    SInt32 error = 0;
    SInt32 status = 0;
    UInt8 flags = 1;
    bool has_location = false;
    File_Location location{};
    std::string path;          // the file's name, for the diagnostics file
    std::FILE *file = nullptr;
    Handle memory = nullptr;
    bool owns_handle = false;
    long position = 0;
    long size = 0;
    std::intptr_t user_value = 0;
    UInt16 format_version = kStreamFormatVersion;

    // Write side.
    std::vector<Write_Type> types;
    std::unordered_map<std::string, UInt16> type_ids;
    std::vector<Write_Object> objects;
    Address_Map object_ids; // key: address; the entry's type must match
    long next_id = 0;
    long tag_count = 0;
    Write_Frame *writing = nullptr;  // innermost object being written
    Size inline_size = 0;            // size of the inline element being written
    bool measured_tables = false;    // took over a measuring pass's tables
    bool write_type_table = false;   // writes the type table after its header
    std::vector<Forward_Mark> forwards;
    long headers_measured = -1;      // cached header bytes of a counting stream, -1 when stale
    UInt16 last_type = 0;            // small cache for repeated type names
    std::string last_name;

    // Element descriptors.
    const Type_Descriptor *element = nullptr;

    // Read side.
    std::vector<Read_Type> read_types;           // index = type id
    long read_named = 0;                         // declarations that carried a name
    std::vector<Read_Entry> read_map;            // index = object id
    std::unordered_map<long, std::vector<Read_Fixup>> fixups;
    long limit = -1;                             // end of the current object's leading data
    long read_tags = 0;
    int read_depth = 0;                          // objects being read inside one another
    long read_budget = 0;                        // bytes that reading may still allocate
    std::vector<Made_Object> extra_objects;      // empty handles and blocks read procedures made
    Read_Frame *reading = nullptr;
    long current_entry = -1;                     // read-map id of the object holding fields
    Object_Header header;
};

// Byte layer services for the object layer.
void stream_seek_to(Stream stream, long target);       // clamped; sets error 5 on failure
void stream_patch_bytes(Stream stream, long at, const void *bytes, Size count); // earlier bytes
long stream_counted_headers(Stream stream);             // counting streams: header bytes of the file pass
