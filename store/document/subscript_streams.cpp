/*
 * Converts subscript records between memory and stream in matching pairs, so each reader must take
 * the parts in the order its writer put them. Nested containers are described by type descriptors
 * built for the call, which the readers free after use. Readers null their pointer fields first
 * and check a container's element kind before storing it; a wrong kind sets a stream error, except
 * that an ill-shaped element table is merely dropped. The stream frees what it has on record when
 * a read is refused, so a reader must note what it makes and have the stream forget what it
 * disposes of.
 */
#include "store/document/subscript_streams.h"

#include "store/containers/container_streams.h"
#include "store/document/model_streams.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

// Bytes of a set's fixed block in the stream, which does not depend on the size of the structure
// in memory. The block arrays in write_sset and read_sset are both sized by it.
constexpr Size kSsetStoredSize = 26;
constexpr Size kSmallRecordStoredSize = 8; // Subscript_Set_List, Subscript_Tuple

Type_Descriptor *c_string_descriptor()
{
    return make_type_descriptor("C_String", c_string_write_proc, c_string_read_proc, kCStringVersion, nullptr);
}

// Describes the list from the inside out: the set descriptor is made first and becomes the element
// type of the LIST. Sets carry their stored size, 26, in place of the in-memory one.
Type_Descriptor *sset_list_descriptor()
{
    Type_Descriptor *set = make_type_descriptor("Subscript_Set", write_sset, read_sset, kSubscriptSetVersion, nullptr);
    if (set)
        set->stored_size = kSsetStoredSize;
    return make_type_descriptor("LIST", list_write_proc, list_read_proc, kLISTStreamVersion, set);
}

Type_Descriptor *labels_descriptor()
{
    return make_type_descriptor("Array", array_write_proc, array_read_proc, kArrayStreamVersion, c_string_descriptor());
}

// Passes two sizes for a Model_Index, the stored one and the one in memory; read_sset later checks
// the list's payload against the in-memory size.
Type_Descriptor *users_descriptor()
{
    return value_list_descriptor("Model_Index", write_model_index, read_model_index, kModelIndexVersion,
                                 kIndexStoredSize, sizeof(Model_Index));
}

Type_Descriptor *dimensions_descriptor()
{
    return make_type_descriptor("Array", array_write_proc, array_read_proc, kArrayStreamVersion,
                                make_type_descriptor("A_Subscript", write_a_subscript, read_a_subscript,
                                                     kASubscriptVersion, nullptr));
}

// An array whose elements are arrays. The inner rows have no element descriptor, so their entries
// travel as raw bytes and swap_table has to put them in order.
Type_Descriptor *rows_descriptor()
{
    return make_type_descriptor("Array", array_write_proc, array_read_proc, kArrayStreamVersion,
                                make_type_descriptor("Array", array_write_proc, array_read_proc, kArrayStreamVersion,
                                                     nullptr));
}

// Each byte is widened to unsigned before shifting, so a top byte of 128 or more does not shift
// into the sign of an int. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
SInt32 get32(const UInt8 *b, int at)
{
    return SInt32(UInt32(b[at]) << 24 | UInt32(b[at + 1]) << 16 | UInt32(b[at + 2]) << 8 | UInt32(b[at + 3]));
}

// A stand-in pointer block made while reading, noted with the stream so that a refused read frees
// it with the rest; null (and the block freed) when it cannot be noted or was not made.
void *noted_stand_in(Stream stream, void *block)
{
    // On success the block belongs to the stream's record as well as to the caller. A block that
    // was never made and one that could not be noted both end as null with the same memory error.
    if (block && !stream_note_made_object(stream, block, kStorePointer)) {
        DisposePtr(static_cast<Ptr>(block));
        block = nullptr;
    }
    if (!block)
        stream_set_error(stream, kStreamNoObjectMemory);
    return block;
}

// Disposes of an object the stream has on record. Forgetting comes first: an entry left behind
// would make a refused read free the same block again.
void forget_ptr(Stream s, void *p, void (*dispose)(void *))
{
    if (p) {
        stream_forget_object(s, p);
        dispose(p);
    }
}

// Element tables: entries of 32-bit element indexes.
bool is_entry_array(const Array *a)
{
    // Null answers false, so callers can pass a missing row without a test of their own.
    return a && a->element_kind == kElementValue && a->element_size == 4;
}

// Reverses the entries in place. A second call restores them, which write_array_info relies on.
// Arrays of any other shape are left untouched.
void swap_entries(Array *a)
{
    if (!is_entry_array(a))
        return;
    char *d = array_data(a);
    for (SInt32 p = array_first(a); p != array_end(a); p = array_next(p, a))
        swap32(d + p);
}

// Two dimensions mean a table of pointers to rows, and the entries of each row are swapped; any
// other count means one flat table of entries. The row pointers themselves are never swapped.
void swap_table(Array *table, SInt16 dimensions)
{
    if (!table)
        return;
    if (dimensions != 2) {
        swap_entries(table);
        return;
    }
    if (table->element_kind != kElementPointer)
        return;
    char *d = array_data(table);
    for (SInt32 p = array_first(table); p != array_end(table); p = array_next(p, table)) {
        Array *row;
        // Copied out bytewise because the element data is plain char storage with no promise of
        // pointer alignment.
        std::memcpy(&row, d + p, sizeof row);
        swap_entries(row);
    }
}

// A table read from a file has the shape its dimension count says, every row included.
bool table_sound(const Array *table, SInt16 dimensions)
{
    if (!table)
        return true;
    // A flat table must hold 4-byte values. A table of row pointers stored with a dimension count
    // of 1 therefore fails here.
    if (dimensions != 2)
        return is_entry_array(table);
    if (table->element_kind != kElementPointer)
        return false;
    const char *d = array_data(table);
    for (SInt32 p = array_first(table); p != array_end(table); p = array_next(p, table)) {
        const Array *row;
        std::memcpy(&row, d + p, sizeof row);
        // A missing row is accepted; only a row that exists with the wrong element shape fails the
        // table.
        if (row && !is_entry_array(row))
            return false;
    }
    return true;
}

// Goes by the table's own element kind, not by a dimension count, because it also frees tables
// whose shape contradicts their count. Rows go first, since their addresses are held in the
// table's data.
void dispose_table(Array *table)
{
    if (!table)
        return;
    if (table->element_kind == kElementPointer) {
        char *d = array_data(table);
        for (SInt32 p = array_first(table); p != array_end(table); p = array_next(p, table)) {
            Array *row;
            std::memcpy(&row, d + p, sizeof row);
            if (row)
                array_dispose(row);
        }
    }
    array_dispose(table);
}

} // namespace

// --- Subscript_Set_List ---

void write_sset_list(Stream stream, void *body)
{
    auto *list = static_cast<Subscript_Set_List *>(body);
    stream_write_with(stream, sset_list_descriptor(), list->sets, kStorePointer);
    stream_set_stored_size(stream, kSsetStoredSize);
    // Under the caller flag a null reference is written in place of the current set, so the reader
    // still finds an object at this position. The stored size is set just before the write it
    // applies to.
    stream_write_object(stream, write_sset, "Subscript_Set", stream_caller_flag(stream) ? nullptr : list->current,
                        kStoreHandle, true, kSubscriptSetVersion);
}

void read_sset_list(Stream stream, void *body, SInt32)
{
    // Growing may move the body, so the returned address replaces the old one before any field is
    // touched. If the body is still too small, nothing is read into it.
    body = stream_grow_object(stream, body, Size(sizeof(Subscript_Set_List)));
    if (stream_body_size(stream) < Size(sizeof(Subscript_Set_List)))
        return;
    auto *list = static_cast<Subscript_Set_List *>(body);
    list->sets = nullptr;
    list->current = nullptr;
    Type_Descriptor *d = sset_list_descriptor();
    auto *sets = static_cast<LIST *>(stream_read_using(stream, d, nullptr, kStorePointer, false));
    free_type_descriptor(d);
    // The list must hold sets as handles. Any other kind is disposed of and refused, and an error
    // set earlier is kept rather than overwritten.
    if (sets && (sets->element_kind != kElementHandle)) {
        forget_ptr(stream, sets, [](void *p) { list_dispose(static_cast<LIST *>(p)); });
        sets = nullptr;
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
    }
    list->sets = sets;
    // The address of the field goes along with the read, so that a reference to a set further on
    // in the stream can be filled in later. The field was nulled above and holds no stray value
    // until then.
    list->current = static_cast<Sset_Handle>(
        stream_read_object(stream, read_sset, "Subscript_Set", &list->current, kStoreHandle, true));
}

// --- Subscript_Set ---

void write_sset(Stream stream, void *body)
{
    auto *set = static_cast<Subscript_Set *>(body);
    UInt8 block[kSsetStoredSize] = {}; // the pointer and handle slots stay zero
    // Stores a value high byte first whatever the machine's order: 300 at offset 12 becomes 0, 0,
    // 1, 44 in bytes 12 to 15.
    auto put32 = [&](int at, SInt32 v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = UInt8(UInt32(v) >> (24 - 8 * i));
    };
    put32(4, set->current);
    put32(8, set->low);
    put32(12, set->high);
    block[20] = UInt8(UInt16(set->is_protected) >> 8);
    block[21] = UInt8(UInt16(set->is_protected) & 0xFF);
    // The fixed block precedes the labels, name and users; read_sset depends on this order.
    stream_write_bytes(stream, block, sizeof block);
    stream_write_with(stream, labels_descriptor(), set->labels, kStorePointer);
    stream_write_object(stream, c_string_write_proc, "C_String", set->name, kStoreHandle, false, kCStringVersion);
    stream_write_with(stream, users_descriptor(), set->users, kStorePointer);
}

void read_sset(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Subscript_Set)));
    if (stream_body_size(stream) < Size(sizeof(Subscript_Set)))
        return;
    auto *set = static_cast<Subscript_Set *>(body);
    // Cleared before any stream read, so a set whose reading fails part way holds nulls and zeros
    // rather than leftover bytes.
    std::memset(static_cast<void *>(set), 0, sizeof *set);
    UInt8 block[kSsetStoredSize] = {};
    stream_read_bytes(stream, block, sizeof block);
    set->current = get32(block, 4);
    set->low = get32(block, 8);
    set->high = get32(block, 12);
    set->is_protected = SInt16(UInt16(block[20] << 8 | block[21]));
    Type_Descriptor *d = labels_descriptor();
    auto *labels = static_cast<Array *>(stream_read_using(stream, d, nullptr, kStorePointer, false));
    free_type_descriptor(d);
    // The set frees its labels as handles: a table of anything else is refused.
    if (labels && labels->element_kind != kElementHandle) {
        forget_ptr(stream, labels, [](void *p) { array_dispose(static_cast<Array *>(p)); });
        labels = nullptr;
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
    }
    // The stand-ins of missing parts are no records of the stream: made only for a set that
    // was read whole and noted with the stream, they go with what was read when a later part of
    // the document is refused.
    if (!labels && !stream_error(stream))
        labels = static_cast<Array *>(noted_stand_in(stream, array_create(nullptr, 5, kElementAddressSize, kElementHandle)));
    // Null only when the stream has an error; a set read without one has a label array, even if
    // empty.
    set->labels = labels;
    set->name = static_cast<Handle>(
        stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
    d = users_descriptor();
    auto *users = static_cast<LIST *>(stream_read_using(stream, d, nullptr, kStorePointer, false));
    free_type_descriptor(d);
    // Both the kind and the element size must match, because the list's elements are taken as
    // Model_Index values of the in-memory size.
    if (users && (users->element_kind != kElementValue || list_payload_size(users) != SInt32(sizeof(Model_Index)))) {
        forget_ptr(stream, users, [](void *p) { list_dispose(static_cast<LIST *>(p)); });
        users = nullptr;
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
    }
    if (!users && !stream_error(stream))
        users = static_cast<LIST *>(noted_stand_in(stream, list_create(nullptr, 10, SInt32(sizeof(Model_Index)), kElementValue)));
    set->users = users;
    // Keeps the range from running backwards: low 5 with high 3 becomes 5 to 5.
    if (set->high < set->low)
        set->high = set->low;
}

// --- Subscript_Tuple and A_Subscript ---

void write_subscript_tuple(Stream stream, void *body)
{
    // The dimensions are written in full, while the model is only a reference, replaced by null
    // under the caller flag.
    auto *t = static_cast<Subscript_Tuple *>(body);
    stream_write_with(stream, dimensions_descriptor(), t->dimensions, kStorePointer);
    stream_set_stored_size(stream, kModelStoredSize);
    stream_write_object(stream, write_model, "Model", stream_caller_flag(stream) ? nullptr : t->model, kStoreHandle,
                        true, kModelVersion);
}

void read_subscript_tuple(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Subscript_Tuple)));
    if (stream_body_size(stream) < Size(sizeof(Subscript_Tuple)))
        return;
    auto *t = static_cast<Subscript_Tuple *>(body);
    t->dimensions = nullptr;
    t->model = nullptr;
    Type_Descriptor *d = dimensions_descriptor();
    auto *dims = static_cast<Array *>(stream_read_using(stream, d, nullptr, kStorePointer, false));
    free_type_descriptor(d);
    // Elements are used as A_Subscript structures in place, so an array with any other element
    // size would be misread and is refused.
    if (dims && (dims->element_kind != kElementValue || dims->element_size != SInt32(sizeof(A_Subscript)))) {
        forget_ptr(stream, dims, [](void *p) { array_dispose(static_cast<Array *>(p)); });
        dims = nullptr;
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
    }
    // Made only when the stream has no error, so a refused array above is not replaced by an empty
    // one.
    if (!dims && !stream_error(stream))
        dims = static_cast<Array *>(noted_stand_in(stream, array_create(nullptr, 2, SInt32(sizeof(A_Subscript)), kElementValue)));
    t->dimensions = dims;
    // The Model read starts with a user value of 0, whatever reading the dimensions left there.
    stream_set_user_value(stream, 0);
    t->model = static_cast<Model **>(stream_read_object(stream, read_model, "Model", &t->model, kStoreHandle, true));
}

void write_a_subscript(Stream stream, void *body)
{
    auto *a = static_cast<A_Subscript *>(body);
    stream_write_u32(stream, UInt32(a->value));
    // Holds no address, but keeps the record's layout; read_a_subscript reads these four bytes and
    // discards them.
    stream_write_u32(stream, 0); // the set's address slot
    stream_set_stored_size(stream, kSsetStoredSize);
    stream_write_object(stream, write_sset, "Subscript_Set", stream_caller_flag(stream) ? nullptr : a->set,
                        kStoreHandle, true, kSubscriptSetVersion);
}

void read_a_subscript(Stream stream, void *body, SInt32)
{
    // Unlike the other readers this one does not grow its body: the enclosing array must already
    // provide room for a whole element.
    if (stream_body_size(stream) < Size(sizeof(A_Subscript)))
        return;
    auto *a = static_cast<A_Subscript *>(body);
    a->value = SInt32(stream_read_u32(stream));
    stream_read_u32(stream);
    a->set = nullptr;
    a->set = static_cast<Sset_Handle>(stream_read_object(stream, read_sset, "Subscript_Set", &a->set, kStoreHandle, true));
}

// --- Array_Info ---

void write_array_info(Stream stream, void *body)
{
    auto *info = static_cast<Array_Info *>(body);
    auto tuple = reinterpret_cast<Subscript_List>(info->subscripts);
    // Counted from the subscript list, not from the table, and written first because the reader
    // needs it to choose between the row form and the flat form.
    SInt16 dimensions = SInt16(dimension_count(tuple));
    stream_write_u16(stream, UInt16(dimensions));
    stream_set_stored_size(stream, kSmallRecordStoredSize);
    stream_write_object(stream, write_subscript_tuple, "Subscript_Tuple", info->subscripts, kStoreHandle, false,
                        kSubscriptTupleVersion);
    // The entries go big-endian in place and come back after the write.
    swap_table(info->elements, dimensions);
    if (dimensions == 2)
        stream_write_with(stream, rows_descriptor(), info->elements, kStorePointer);
    else
        stream_write_object(stream, array_write_proc, "Array", info->elements, kStorePointer, false,
                            kArrayStreamVersion);
    // Must run with the same count as the first swap. Between the two calls the live table is in
    // stream order, so leaving early would corrupt it in memory.
    swap_table(info->elements, dimensions);
}

void read_array_info(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Array_Info)));
    if (stream_body_size(stream) < Size(sizeof(Array_Info)))
        return;
    auto *info = static_cast<Array_Info *>(body);
    info->subscripts = nullptr;
    info->elements = nullptr;
    SInt16 dimensions = SInt16(stream_read_u16(stream));
    info->subscripts = static_cast<Handle>(
        stream_read_object(stream, read_subscript_tuple, "Subscript_Tuple", nullptr, kStoreHandle, false));
    Array *table;
    if (dimensions == 2) {
        Type_Descriptor *d = rows_descriptor();
        table = static_cast<Array *>(stream_read_using(stream, d, nullptr, kStorePointer, false));
        free_type_descriptor(d);
    } else {
        table = static_cast<Array *>(stream_read_object(stream, array_read_proc, "Array", nullptr, kStorePointer, false));
    }
    // Checks the table against the stored count, then that count against the subscript list just
    // read. A stored 2 beside a list of one subscript drops the table without setting a stream
    // error, and elements ends up null.
    if (!table_sound(table, dimensions) ||
        dimensions != SInt16(dimension_count(reinterpret_cast<Subscript_List>(info->subscripts)))) {
        // A table of another shape than its dimensions is dropped: the elements are rebuilt.
        if (table) {
            // The rows are forgotten while the table still holds their addresses, then the table
            // itself; only after that does dispose_table free them all.
            if (table->element_kind == kElementPointer) {
                char *d = array_data(table);
                for (SInt32 p = array_first(table); p != array_end(table); p = array_next(p, table)) {
                    void *row;
                    std::memcpy(&row, d + p, sizeof row);
                    stream_forget_object(stream, row);
                }
            }
            stream_forget_object(stream, table);
            dispose_table(table);
        }
        table = nullptr;
    }
    // Turns the entries to memory order once the shape is confirmed; does nothing for a dropped
    // table.
    swap_table(table, dimensions);
    info->elements = table;
}
