// Record types of the store as the stream fuzz target reads them, and sample objects of each that
// the seed test writes. Shared by tests/fuzz/stream_fuzz.cpp and tests/store/stream_seeds_test.cpp.
#pragma once

#include "store/containers/container_streams.h"
#include "store/stream/dependents.h"
#include "store/stream/objects.h"
#include "toolbox/memory.h"

#include <cstring>

namespace stream_samples {

// Does nothing when called: register_handlers needs a function to pass for both of its tags, and
// this one leaves the objects it is given untouched.
inline void play_where_handler(Handle, SInt32, void *) {}
// Calls any two items equal, so it gives no usable order; read_tree supplies it where a comparison
// function is expected.
inline int no_compare(const void *, const void *) { return 0; }

inline Type_Descriptor *c_string_type()
{
    return make_type_descriptor("C_String", c_string_write_proc, c_string_read_proc, kCStringVersion, nullptr);
}
inline Type_Descriptor *array_type(Type_Descriptor *element)
{
    // The last argument describes one element, so calls nest:
    // array_type(array_type(c_string_type())) describes an array whose elements are arrays of
    // strings.
    return make_type_descriptor("Array", array_write_proc, array_read_proc, kArrayStreamVersion, element);
}
inline Type_Descriptor *list_type(Type_Descriptor *element)
{
    return make_type_descriptor("LIST", list_write_proc, list_read_proc, kLISTStreamVersion, element);
}
inline Type_Descriptor *list_cursor_type(Type_Descriptor *element)
{
    return make_type_descriptor("List", list_cursor_write_proc, list_cursor_read_proc, kListCursorStreamVersion, element);
}
inline Type_Descriptor *section_type()
{
    // The nested descriptor stands for the section_info part, which is read and written as raw
    // bytes under version 256.
    return make_type_descriptor("SectionRecord", section_record_write_proc, section_record_read_proc,
                                kSectionRecordVersion,
                                make_type_descriptor("section_info", raw_write_proc, raw_read_proc, 256, nullptr));
}

// The handlers that documents register at start-up, with stand-in descriptors.
inline void register_handlers()
{
    // Both tags share the empty handler and raw read and write procs, but their descriptors carry
    // different versions, 256 and 513. The stream fuzz target calls this once per process, behind
    // a static flag.
    register_dependent_handler("plwh", play_where_handler,
                               make_type_descriptor("Play_Where", raw_write_proc, raw_read_proc, 256, nullptr));
    register_dependent_handler("butn", play_where_handler,
                               make_type_descriptor("diagram_struct", raw_write_proc, raw_read_proc, 513, nullptr));
}

// --- Readers: each reads one object of its type ---

inline void read_c_string(Stream s) { stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStorePointer, false); }
// Same record as read_c_string, but stored in a handle, so free_read_object has to release it with
// DisposeHandle.
inline void read_c_string_handle(Stream s) { stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStoreHandle, false); }
inline void read_pathname(Stream s)
{
    char buffer[256];
    // Inline storage puts the text into the local buffer, and the last argument carries its
    // capacity of 256 bytes. Keep it as sizeof buffer so that it follows the array if that is
    // resized.
    stream_read_object(s, c_string_read_proc, "Pathname", buffer, kStoreInline, false, sizeof buffer);
}
inline void read_alias(Stream s) { stream_read_object(s, raw_read_proc, "AliasRecord", nullptr, kStoreHandle, false); }
inline void read_section(Stream s) { stream_read_with(s, section_type(), kStoreHandle); }
// Passes no element descriptor, unlike read_array_strings, which describes the elements as C
// strings.
inline void read_array_values(Stream s) { stream_read_object(s, array_read_proc, "Array", nullptr, kStorePointer, false); }
inline void read_array_strings(Stream s) { stream_read_with(s, array_type(c_string_type()), kStorePointer); }
inline void read_array_2d(Stream s) { stream_read_with(s, array_type(array_type(c_string_type())), kStorePointer); }
inline void read_list_values(Stream s) { stream_read_object(s, list_read_proc, "LIST", nullptr, kStorePointer, false); }
inline void read_list_strings(Stream s) { stream_read_with(s, list_type(c_string_type()), kStorePointer); }
inline void read_list_cursor(Stream s) { stream_read_with(s, list_cursor_type(c_string_type()), kStoreHandle); }
inline void read_set(Stream s) { stream_read_object(s, set_read_proc, "SET", nullptr, kStorePointer, false); }
inline void read_tree(Stream s)
{
    TREE holder{};
    // The comparison function travels as the stream's user value, cast to an integer, so it is set
    // before tree_read runs.
    stream_set_user_value(s, reinterpret_cast<std::intptr_t>(&no_compare));
    tree_read(s, &holder); // the nodes read are freed with everything else the stream read
}
inline void read_dependents(Stream s)
{
    stream_read_object(s, dependents_read_proc, "Dependents", nullptr, kStoreHandle, false);
}
inline void read_file_location(Stream s)
{
    File_Location loc;
    read_file_spec(s, &loc);
}

// A reader returns nothing: failure shows only in the stream's error state, which read_all tests
// before every call.
struct Reader {
    const char *name;
    void (*read)(Stream s);
};

// Order matters for the first entry: the stream fuzz target runs the whole table with skipping on,
// then entry 0 once more with it off.
inline const Reader kReaders[] = {
    {"c_string", read_c_string},       {"c_string_handle", read_c_string_handle},
    {"pathname", read_pathname},       {"alias", read_alias},
    {"section", read_section},         {"array_values", read_array_values},
    {"array_strings", read_array_strings}, {"array_2d", read_array_2d},
    {"list_values", read_list_values}, {"list_strings", read_list_strings},
    {"list_cursor", read_list_cursor}, {"set", read_set},
    {"tree", read_tree},               {"dependents", read_dependents},
    {"file_location", read_file_location},
};
constexpr int kReaderCount = int(sizeof kReaders / sizeof kReaders[0]);

// The storage kind reported for an object picks the matching release call; whatever is not a
// handle is released as a pointer.
inline void free_read_object(void *object, SInt32 storage, void *)
{
    if (storage == kStoreHandle)
        DisposeHandle(static_cast<Handle>(object));
    else
        DisposePtr(static_cast<Ptr>(object));
}

// Reads up to limit objects with the reader, then frees everything the stream read.
inline SInt32 read_all(Handle bytes, const Reader &reader, int limit, bool skip_other_types)
{
    // The stream is given the address of the local parameter, so it must be closed before this
    // function returns. The handle stays the caller's, who passes it to one reader after another
    // and disposes of it at the end.
    Stream s = open_handle_stream(&bytes, nullptr, false, nullptr);
    if (!s)
        return kStreamNull;
    stream_set_skip_other_types(s, skip_other_types);
    // Stops at the limit or the first error: with limit 16 and a failure in the fourth object, the
    // reader runs four times.
    for (int i = 0; i < limit && !stream_error(s); ++i)
        reader.read(s);
    // Taken now because the stream can't be asked once it is closed.
    SInt32 error = stream_error(s);
    // Takes no stream, so what it resets lives outside this one and would otherwise carry over
    // into the next read_all.
    dependents_reset_links();
    // Has to come before close_stream, since the stream is what knows the objects read. It also
    // runs after an error, so objects read before the failure are released too.
    stream_for_each_read_object(s, free_read_object, nullptr);
    close_stream(s);
    return error;
}

} // namespace stream_samples
