// Stream forms of the model records: a whole Model through a memory stream, records of older
// versions built by hand, and compiled equations that must be refused.
#include "store/interface/record_disposal.h"
#include "store/stream/dependents.h"

#include "diagram_records_fixture.h"
#include "model_records_fixture.h"
#include "stream_test_util.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

// --- Streams ---

struct Memory_Stream {
    Handle mem = NewHandle(0);
    Stream reader = nullptr;
    // Runs the callback inside the constructor, so it may refer to locals of the test, and then
    // leaves a reader placed at the first object. Tests must read the objects in the order in
    // which they were written.
    template <typename Write> explicit Memory_Stream(Write write)
    {
        Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
        write(w);
        // The error has to be asked for before the stream is closed. A failure is recorded without
        // stopping, so the reader is opened in any case.
        EXPECT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
        close_stream(w);
        reader = open_handle_stream(&mem, nullptr, false, nullptr);
    }
    ~Memory_Stream()
    {
        // The reader works on the block in mem, so it is closed before the block is disposed of.
        close_stream(reader);
        DisposeHandle(mem);
    }
};

// A record whose bytes a test gives by hand, under a type name and version of its choice.
std::vector<UInt8> g_hand_bytes;
// Kept in a global because a write procedure is a plain function that gets the stream and the
// record. For the same reason a tail must be a function or a lambda without captures.
void (*g_hand_tail)(Stream) = nullptr;
void write_hand_record(Stream s, void *)
{
    stream_write_bytes(s, g_hand_bytes.data(), Size(g_hand_bytes.size()));
    if (g_hand_tail)
        g_hand_tail(s);
}

// Writes g_hand_bytes as the body of an object, followed by the nested objects that the tail
// writes. The caller must fill g_hand_bytes first, and stored_size should agree with its length.
void write_hand_object(Stream s, const char *type, SInt32 version, Size stored_size, void (*tail)(Stream))
{
    g_hand_tail = tail;
    // The handle only gives the object a record of its own, as a null one would be stored as a
    // null object; write_hand_record does not look at its contents.
    Handle h = NewHandleClear(stored_size);
    // Set just before the object is written, as the size goes into that object's header.
    stream_set_stored_size(s, stored_size);
    stream_write_object(s, write_hand_record, type, h, kStoreHandle, false, version);
    DisposeHandle(h);
    g_hand_tail = nullptr;
}

// Writes an object that says there is no record. The type name and version are still given,
// because the readers expect one object at each place, absent records included.
void null_object(Stream s, const char *type, SInt32 version)
{
    stream_write_object(s, nullptr, type, nullptr, kStoreHandle, false, version);
}

// High byte first, the order of the stored records: 0x0201 becomes 02 01. The casts keep the low 8
// bits, so negative values come out in two's complement.
void put16(std::vector<UInt8> &b, size_t at, int v)
{
    b[at] = UInt8(v >> 8);
    b[at + 1] = UInt8(v);
}

// Fills from the last byte back, so the result is big-endian whatever the host's order is. For
// 12.5 the bits are 4029000000000000, giving 40 29 at the first two places and zeros after them.
void put_double(std::vector<UInt8> &b, size_t at, double v)
{
    UInt64 bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 7; i >= 0; --i) {
        b[at + size_t(i)] = UInt8(bits);
        bits >>= 8;
    }
}

// Runs each test with the call states of the fixture and a default read context. Both the hooks
// and the context are process-wide, so they are reset on either side of a test.
class ModelStreams : public ArrayTest {
protected:
    void SetUp() override
    {
        ArrayTest::SetUp();
        // The reset must come first, as it would take away the test hooks installed on the next
        // line.
        reset_record_stream_hooks();
        install_test_state_hooks();
        document_read_context() = Document_Read_Context{};
        g_states.clear();
        g_next_state = 1;
    }
    void TearDown() override
    {
        // Goes before the base class disposes of the model, whose disposal does not free units and
        // run histories; afterwards the entities could no longer be reached.
        free_entity_extras(sim());
        reset_record_stream_hooks();
        document_read_context() = Document_Read_Context{};
        g_states.clear();
        ArrayTest::TearDown();
    }

    // Reads a Model written by write_whole_model, without making anything current.
    Model_Handle read_back(Stream r)
    {
        auto m = static_cast<Model_Handle>(stream_read_object(r, read_model, "Model", nullptr, kStoreHandle, false));
        // An error is reported here but the handle is returned all the same, so the caller still
        // has to check it for null.
        EXPECT_EQ(stream_error(r), 0) << stream_error_text(stream_error(r));
        return m;
    }

    // The extras are freed first, while the entities can still be walked; release_model then gives
    // up the hold the reader had. A null model is accepted.
    void dispose_read_model(Model_Handle m)
    {
        if (!m)
            return;
        free_entity_extras((*m)->simulation);
        release_model(m);
    }

    static void write_whole_model(Stream w, Model_Handle m)
    {
        stream_set_user_value(w, 1);
        stream_write_object(w, write_model, "Model", m, kStoreHandle, false, kModelVersion);
    }

    // Returns the index of a new entity in the test's own model, which TearDown frees with the
    // rest.
    SInt16 make_named(UInt8 kind, const char *name)
    {
        SInt16 i = make(kind);
        set_entity_name(entity_at(i), name, SInt16(std::strlen(name)));
        return i;
    }
};

// Passes the model of build_model_records through a stream and compares the result field by field,
// then checks what the reader itself has to set up: back pointers, slot numbers and the drawing
// grid that is left for later.
TEST_F(ModelStreams, WholeModelReadsBackDeepEqual)
{
    document_read_context().run_state = 2; // saved paused: the run count is kept
    Model_Records records = build_model_records(model);
    ASSERT_GE(records.two_d, 0);
    // The element entities must have been made before the model is written, or the element tables
    // would have nothing to compare.
    ASSERT_TRUE(array_elements_ready(records.two_d));
    Entity_Handle s = entity_at(records.stock);
    const char *eq = kRecordsEquation;
    Run_Specs *rs = specs();

    Memory_Stream io([&](Stream wr) { write_whole_model(wr, model); });
    Model_Handle back = read_back(io.reader);
    ASSERT_NE(back, nullptr);

    // The write left the record as it was.
    EXPECT_EQ(text((*s)->equation), eq);
    EXPECT_EQ((*s)->equation_length, SInt16(std::strlen(eq)));

    Simulation_Handle sim2 = (*back)->simulation;
    ASSERT_NE(sim2, nullptr);
    // The simulation must point to the model it was read with and not to the one still in memory.
    EXPECT_EQ((*sim2)->model, back);
    const Run_Specs *r2 = *(*sim2)->run_specs;
    EXPECT_EQ(r2->completed_runs, 3);
    EXPECT_EQ(r2->integration_method, kRungeKutta4);
    EXPECT_STREQ(r2->time_label, "Quarters");
    EXPECT_EQ(r2->entity_slot_count, rs->entity_slot_count);
    EXPECT_EQ(r2->entity_count, rs->entity_count);
    // Compared by bits, so that even a change in the last place of the step would be found.
    EXPECT_TRUE(same_double(r2->dt, rs->dt));
    EXPECT_TRUE(same_double(r2->pause_interval, rs->pause_interval));
    // Entities, arrayed ones sharing the read sets by reference, and the drawings.
    expect_same_model_records(model, back, records);
    Drawing_Handle layer2 = (*back)->model_layer;
    EXPECT_EQ((*layer2)->grid, nullptr); // derived: made once the document is whole
    EXPECT_TRUE(build_drawing_grid(layer2));
    EXPECT_NE((*layer2)->grid, nullptr);
    for (SInt16 i = first_object_index(layer2); i != object_index_end(layer2); i = next_object_index(layer2, i))
        EXPECT_EQ((*drawing_object_handle(layer2, i))->slot_index, i);
    dispose_read_model(back);
}

// In memory a line ends with CR LF, in the stream with CR. The two functions are tried on a text
// first, then the writer is checked to store the short form without changing the entity.
TEST_F(ModelStreams, TextsTravelWithCrLineEnds)
{
    Handle h = new_text_handle("a\r\n\nb\rc");
    SInt16 length = 7;
    // The text has 7 characters. CR LF LF becomes one CR and the single CR stays, which leaves 5.
    collapse_line_ends(&h, &length);
    EXPECT_EQ(text(h), "a\rb\rc");
    EXPECT_EQ(length, 5);
    // Each CR becomes CR LF, so 5 characters grow to 7 again. It is not the first text: the
    // doubled LF is gone and the single CR has gained one.
    expand_line_ends(&h, &length);
    EXPECT_EQ(text(h), "a\r\nb\r\nc");
    EXPECT_EQ(length, 7);
    // A length field that does not describe the text leaves it alone.
    SInt16 wrong = 3;
    expand_line_ends(&h, &wrong);
    EXPECT_EQ(text(h), "a\r\nb\r\nc");
    DisposeHandle(h);

    // In the stream the equation has CR only.
    SInt16 e = make_named('c', "x");
    set_entity_equation(entity_at(e), "1\r\n\n+2", 6);
    Memory_Stream io([&](Stream w) {
        stream_set_caller_flag(w, true); // the entity alone, without its model
        stream_write_object(w, write_entity_struct, "entity_struct", entity_at(e), kStoreHandle, false,
                            kEntityStructVersion);
    });
    std::string bytes(*io.mem, size_t(GetHandleSize(io.mem)));
    // The string is built with a length of 5 so that the terminating zero belongs to it; the
    // stored equation must end right after "+2".
    EXPECT_NE(bytes.find(std::string("1\r+2\0", 5)), std::string::npos);
    EXPECT_EQ(bytes.find("1\r\n"), std::string::npos);
    // Writing left the record's text as it was, the doubled line end included.
    EXPECT_EQ(text((*entity_at(e))->equation), "1\r\n\n+2");
    EXPECT_EQ((*entity_at(e))->equation_length, 6);
}

// The counts decide what is stored, not the handles. The entity gets a graph array and a document
// whose counts are zero, and neither may come back.
TEST_F(ModelStreams, EntityWithoutGraphOrDocumentStoresNullObjects)
{
    SInt16 e = make_named('c', "plain");
    Entity_Handle h = entity_at(e);
    // Arrays left behind with a zero count are not written.
    (*h)->gf_x = handle_of(std::vector<double>{1});
    (*h)->gf_point_count = 0;
    (*h)->document = new_text_handle("stale");
    (*h)->document_length = 0;
    Memory_Stream io([&](Stream w) {
        stream_set_caller_flag(w, true); // the entity alone, without its model
        stream_write_object(w, write_entity_struct, "entity_struct", h, kStoreHandle, false, kEntityStructVersion);
    });
    auto back = static_cast<Entity_Handle>(
        stream_read_object(io.reader, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->gf_x, nullptr);
    EXPECT_EQ((*back)->gf_y, nullptr);
    EXPECT_EQ((*back)->document, nullptr);
    EXPECT_EQ(text((*back)->name), "plain");
    // A stored length that disagrees with the text read is replaced by the text's.
    EXPECT_EQ((*back)->name_length, 5);
    std::string bytes(*io.mem, size_t(GetHandleSize(io.mem)));
    // The null handle alone would not show whether the text was written and then skipped, so the
    // bytes themselves are searched.
    EXPECT_EQ(bytes.find("stale"), std::string::npos);
    // Puts the read entity in the slot after the last one of the test's simulation, so that it is
    // freed with that simulation.
    SInt16 slot = put_entity_at(sim(), back, SInt16(entity_slot_count(sim())));
    ASSERT_GE(slot, 0);
}

// Writes the same count of 5 under three run states. For states 0 and 1 the reader gives 1; for
// state 2 it keeps 5.
TEST_F(ModelStreams, RunCountIsOneAfterOpeningUnlessSavedPaused)
{
    specs()->completed_runs = 5;
    for (SInt16 state : {0, 1, 2}) {
        document_read_context().run_state = state;
        Memory_Stream io([&](Stream w) {
            stream_write_object(w, write_run_specs, "Run_Specs", sim()[0]->run_specs, kStoreHandle, false,
                                kRunSpecsVersion);
        });
        // Shows that the record was written at all, before its contents are judged.
        EXPECT_EQ(GetHandleSize(io.mem) > 0, true);
        auto r = static_cast<Run_Specs_Handle>(
            stream_read_object(io.reader, read_run_specs, "Run_Specs", nullptr, kStoreHandle, false));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ((*r)->completed_runs, state == 2 ? 5 : 1) << state;
        DisposeHandle(reinterpret_cast<Handle>(r));
    }
}

// The probes are plain functions handed to stream_read_object, so they return what they saw
// through these two globals.
Size g_seen_size = 0;
Size g_seen_inner_size = 0;
// Reads none of the body and notes the size from the header. The test goes on to read the next
// object, so stream_read_object has to step over what a reader leaves unread.
void size_probe(Stream s, void *, SInt32) { g_seen_size = stream_object_size(s); }
// Reads the table's number and then the entity nested in it. The inner probe overwrites
// g_seen_size, so that value is saved first and the table's size is asked for again; it must be
// the outer object's size once more.
void table_probe(Stream s, void *, SInt32)
{
    g_seen_size = stream_object_size(s);
    stream_read_u32(s);
    Handle e = static_cast<Handle>(stream_read_object(s, size_probe, "entity_struct", nullptr, kStoreHandle, false));
    g_seen_inner_size = g_seen_size;
    g_seen_size = stream_object_size(s);
    if (e)
        DisposeHandle(e);
}

// The stored sizes are those of the record in the document, not of the struct in memory: a table
// with one entry has 4 bytes, however large a pointer is on the host.
TEST_F(ModelStreams, HeadersRecordTheStoredSizesOfTheRecords)
{
    SInt16 e = make_named('c', "sized");
    Entity_Handle h = entity_at(e);
    // A table of one entry, made from the bytes of the entity's handle. Disposing of it later
    // frees the table and not the entity.
    Handle table = handle_of(&h, Size(sizeof h));
    Memory_Stream io([&](Stream w) {
        stream_set_caller_flag(w, true);
        stream_set_stored_size(w, kRunSpecsStoredSize);
        stream_write_object(w, write_run_specs, "Run_Specs", sim()[0]->run_specs, kStoreHandle, false,
                            kRunSpecsVersion);
        // For an array the user value is the number of elements, here one; the array writers in
        // the other tests get their word or reference count in the same way.
        stream_set_user_value(w, 1);
        stream_set_stored_size(w, 4);
        stream_write_object(w, write_entity_struct_array, "entity_struct_array", table, kStoreHandle, false,
                            kEntityStructArrayVersion);
    });
    DisposeHandle(table);
    Handle specs_read = static_cast<Handle>(stream_read_object(io.reader, size_probe, "Run_Specs", nullptr, kStoreHandle, false));
    EXPECT_EQ(g_seen_size, 106);
    Handle table_read = static_cast<Handle>(
        stream_read_object(io.reader, table_probe, "entity_struct_array", nullptr, kStoreHandle, false));
    EXPECT_EQ(g_seen_size, 4);          // one slot of 4 bytes
    EXPECT_EQ(g_seen_inner_size, 394);  // the entity's stored image
    DisposeHandle(specs_read);
    DisposeHandle(table_read);
}

// Gives fields from the start, the middle and the end of the block values whose bytes all differ,
// so that a wrong offset or byte order shows up in the raw stream.
TEST_F(ModelStreams, RunSpecsAreOneBigEndianBlockOf106Bytes)
{
    Run_Specs *rs = specs();
    rs->start_time = 1.5;
    rs->entity_slot_count = 0x01020304;
    rs->completed_runs = 0x0A0B0C0D;
    rs->biflow_default = 0x0708;
    Memory_Stream io([&](Stream w) {
        stream_write_object(w, write_run_specs, "Run_Specs", sim()[0]->run_specs, kStoreHandle, false,
                            kRunSpecsVersion);
    });
    std::string bytes(*io.mem, size_t(GetHandleSize(io.mem)));
    // 1.5 is 3F F8 and six zeros. The start time is the first field, so the place where these
    // bytes are found is the start of the block; the length is given because the literal holds
    // zeros.
    const std::string start("\x3F\xF8\0\0\0\0\0\0", 8);
    size_t at = bytes.find(start);
    ASSERT_NE(at, std::string::npos);
    // Offsets count from the start of the block. The patterns contain no zero byte, so plain
    // literals can be compared with them.
    EXPECT_EQ(bytes.substr(at + 40, 4), "\x01\x02\x03\x04");
    EXPECT_EQ(bytes.substr(at + 98, 4), "\x0A\x0B\x0C\x0D");
    // These are the last two bytes: 104 + 2 makes the 106 of the block.
    EXPECT_EQ(bytes.substr(at + 104, 2), "\x07\x08");
}

// --- Older records built by hand ---

// A 394-byte entity image of version 256 whose handle slots hold addresses of the writer.
std::vector<UInt8> old_entity_image()
{
    // Starts from zeros, so fields that are not set below read as 0.
    std::vector<UInt8> b(kEntityImageSize, 0);
    // The offsets of the 4-byte address slots. They are filled with a value other than zero, so an
    // address that the reader failed to clear would not pass for null.
    for (int at : {4, 10, 16, 22, 28, 34, 40, 44, 66, 72, 166, 192, 200, 204, 356, 360, 364, 378, 390})
        for (int k = 0; k < 4; ++k)
            b[size_t(at + k)] = 0xDE;
    b[0] = 's';
    b[1] = 0;
    put16(b, 2, 3);    // name_length
    put16(b, 8, 0);    // equation_length
    put16(b, 14, 5);   // input_count, but no array follows
    put_double(b, 178, 12.5); // value
    put16(b, 338, 0);
    put16(b, 350, 0x0201);    // flags: bit 9 set, bits 10 and 14 clear
    put_double(b, 382, -4);   // end_value
    put16(b, 164, 0);
    return b;
}

// A global because old_entity_tail has no way to receive it; the test makes it before writing and
// disposes of it afterwards, once for each round.
Handle g_old_name = nullptr;

// The nested objects of an old entity in the order its reader takes them. Places are not named in
// the stream, so an absent record still needs its null object; leaving one out would shift
// everything after it.
void old_entity_tail(Stream s)
{
    stream_write_object(s, c_string_write_proc, "C_String", g_old_name, kStoreHandle, false, kCStringVersion);
    null_object(s, "C_String", kCStringVersion);
    for (int i = 0; i < 4; ++i)
        null_object(s, "int16_array", kInt16ArrayVersion);
    null_object(s, "double_array", kDoubleArrayVersion);
    null_object(s, "double_array", kDoubleArrayVersion);
    null_object(s, "token_type_array", kTokenTypeArrayVersion);
    null_object(s, "run_handle_array", kRunHandleArrayVersion);
    null_object(s, "C_String", kCStringVersion);
    // The Draw_Index as an old 8-byte image: an address, then index 7.
    static UInt8 index_image[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 7, 0, 0};
    // The index is stored inline with its own nested drawing, here a null one. The image is
    // static, so the lambda can use it without a capture. Its address bytes must be ignored, and
    // 00 07 gives the device index 7.
    stream_write_object(
        s,
        [](Stream st, void *) {
            stream_write_bytes(st, index_image, 8);
            null_object(st, "Drawing_Model", kDrawingModelVersion);
        },
        "Draw_Index", index_image, kStoreInline, false, 256);
    null_object(s, "Poster_Info", 512);
    null_object(s, "Simulation_Model", kSimulationModelVersion);
}

// Reads the same image under a default context and under one that makes the reader rebuild the
// options from the flags. Numbers must survive in both, and no address of the writing program may
// remain.
TEST_F(ModelStreams, OldEntityImageKeepsNumbersAndClearsEveryAddress)
{
    for (bool early : {false, true}) {
        document_read_context() = Document_Read_Context{};
        // With this context the reader takes the options from the flag word; with the default one
        // it leaves the flags as they are.
        if (early)
            document_read_context() = Document_Read_Context{0x0400, 0x20, 9, 0};
        g_old_name = new_text_handle("Old");
        Memory_Stream io([&](Stream w) {
            Handle h = NewHandleClear(kEntityImageSize);
            // The image and the tail are written from a lambda without captures, as the write
            // procedure is a plain function pointer; that is why the name travels through
            // g_old_name.
            stream_write_object(w, [](Stream st, void *) {
                std::vector<UInt8> bytes = old_entity_image();
                stream_write_bytes(st, bytes.data(), Size(bytes.size()));
                old_entity_tail(st);
            }, "entity_struct", h, kStoreHandle, false, 256);
            DisposeHandle(h);
        });
        DisposeHandle(g_old_name);
        g_old_name = nullptr;
        auto e = static_cast<Entity_Handle>(
            stream_read_object(io.reader, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
        ASSERT_EQ(stream_error(io.reader), 0) << stream_error_text(stream_error(io.reader));
        ASSERT_NE(e, nullptr);
        const entity_struct *x = *e;
        EXPECT_EQ(x->kind, 's');
        EXPECT_EQ(text(x->name), "Old");
        EXPECT_EQ(x->value, 12.5);
        EXPECT_EQ(x->end_value, -4);
        EXPECT_EQ(x->device_ref.index, 7);
        EXPECT_EQ(x->device_ref.container, nullptr);
        // Every address slot of the image is cleared; counts follow what was read.
        for (const void *p : {static_cast<const void *>(x->equation), static_cast<const void *>(x->inputs),
                              static_cast<const void *>(x->run_work), static_cast<const void *>(x->tokens),
                              static_cast<const void *>(x->run_histories), static_cast<const void *>(x->queue),
                              static_cast<const void *>(x->queue_slot_a), static_cast<const void *>(x->queue_slot_b),
                              static_cast<const void *>(x->poster), static_cast<const void *>(x->model),
                              static_cast<const void *>(x->array_info), static_cast<const void *>(x->units)})
            EXPECT_EQ(p, nullptr);
        // The image says 5 inputs but the array object is null, so the count must follow the
        // array; otherwise later code would walk a list that is not there.
        EXPECT_EQ(x->input_count, 0);
        if (early) {
            // Options rebuilt from the flags: bit 9 gives 2, clear bits 10 and 14 add 4 and 8.
            EXPECT_EQ(x->entity_options, 2 | 4 | 8);
            // 0x0201 has bits 9 and 0 set. Bit 9 has moved into the options and is taken out of
            // the flags, while bit 0 stays.
            EXPECT_EQ(x->flags, 0x0001);
        } else {
            EXPECT_EQ(x->flags, 0x0201);
        }
        // The entity belongs to no model, so its parts are freed here by hand. The name is the one
        // text that was stored.
        Handle name = x->name;
        DisposeHandle(name);
        DisposeHandle(reinterpret_cast<Handle>(e));
    }
}

// Writes one entity with units and a batch at three versions. 512 stores neither, 513 stores the
// batch and 514 both, so reader and writer must draw the line at the same versions.
TEST_F(ModelStreams, EntityVersionsBefore514HaveNoUnitsAndBefore513NoQueue)
{
    SInt16 i = make_named('q', "u");
    (*entity_at(i))->units = make_units("kg", {"kg"}, {});
    ASSERT_TRUE(link_batch(*entity_at(i), make_batch(3), nullptr));
    for (SInt32 version : {512, 513, 514}) {
        Memory_Stream io([&](Stream w) {
            stream_set_caller_flag(w, true);
            stream_write_object(w, write_entity_struct, "entity_struct", entity_at(i), kStoreHandle, false, version);
        });
        auto e = static_cast<Entity_Handle>(
            stream_read_object(io.reader, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
        ASSERT_NE(e, nullptr) << version;
        EXPECT_EQ((*e)->units != nullptr, version == 514) << version;
        EXPECT_EQ((*e)->queue != nullptr, version >= 513) << version;
        if ((*e)->queue) {
            EXPECT_EQ(batch_record((*e)->queue)->amount, 3);
            EXPECT_EQ((*e)->queue_slot_a, (*e)->queue); // the caller flag wrote no tail: the chain's is taken
        }
        // The chain and the units hang on the entity, which is not part of any model, so they go
        // before its record does.
        free_batch_chain(*e);
        EXPECT_EQ(text((*e)->name), "u");
        free_units((*e)->units);
        (*e)->units = nullptr;
        DisposeHandle((*e)->name);
        DisposeHandle((*e)->equation);
        DisposeHandle(reinterpret_cast<Handle>(e));
    }
}

void write_sets_tail(Stream s)
{
    Sset_List_Handle list = new_sset_list();
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Kept"));
    append_sset(list, set);
    // The name "Kept" tells this stored set apart from a set the reader might make itself.
    stream_write_object(s, write_sset_list, "Subscript_Set_List", list, kStoreHandle, false, kSubscriptSetListVersion);
    dispose_sset_list(list);
}

// The tail of an old Model: manuscript, variables, two drawings and pads, with the set list last.
// Without the list the stream ends after the pads, and the reader has to provide a list of its
// own.
void old_model_tail(Stream s, bool with_sets)
{
    null_object(s, "Manuscript", 257);
    null_object(s, "Simulation_Model", kSimulationModelVersion);
    null_object(s, "Drawing_Model", kDrawingModelVersion);
    null_object(s, "Drawing_Model", kDrawingModelVersion);
    null_object(s, "Pad_List", 256);
    if (with_sets)
        write_sets_tail(s);
}

// The same hand-made record is read with its stored sets under a default context and without them
// under the context of a dev build. Either way the model must end up with one set.
TEST_F(ModelStreams, OldModelReadsItsSetsLastOrMakesDefaultOnesForDevBuilds)
{
    for (bool dev : {false, true}) {
        document_read_context() = dev ? Document_Read_Context{0x0400, 0x20, 13, 0} : Document_Read_Context{};
        Memory_Stream io([&](Stream w) {
            // 32 bytes filled with a value other than zero, so an address taken from the block
            // would not look like null. Offset 24 holds the current layer and offset 26 the count
            // of holders, which the reader must replace with 1.
            std::vector<UInt8> block(32, 0xEE); // addresses of the writer
            put16(block, 24, kLayerProcess);
            put16(block, 26, 7); // a count of holders from the writing program
            g_hand_bytes = block;
            // Two lambdas, because the tail is a plain function pointer and cannot capture dev.
            if (dev)
                write_hand_object(w, "Model", 256, 32, [](Stream s) { old_model_tail(s, false); });
            else
                write_hand_object(w, "Model", 256, 32, [](Stream s) { old_model_tail(s, true); });
        });
        auto m = static_cast<Model_Handle>(stream_read_object(io.reader, read_model, "Model", nullptr, kStoreHandle, false));
        ASSERT_EQ(stream_error(io.reader), 0) << stream_error_text(stream_error(io.reader));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((*m)->current_layer, kLayerProcess);
        EXPECT_EQ((*m)->user_count, 1); // held once, by its reader
        EXPECT_EQ((*m)->manuscript, nullptr);
        EXPECT_EQ((*m)->equation_view, nullptr);
        auto sets2 = reinterpret_cast<Sset_List_Handle>((*m)->subscript_sets);
        ASSERT_NE(sets2, nullptr);
        // One set in both cases: the stored one, or the one made by the reader.
        ASSERT_EQ(sset_list_count(sets2), 1);
        if (!dev) {
            EXPECT_NE(find_sset_by_name(sets2, "Kept"), nullptr);
        }
        release_model(m);
    }
}

// A record of 40 bytes ends inside today's settings. The sector count at offset 38 fills the last
// two bytes and is still read; the font, the zoom and the text defaults come later and must be 0.
TEST_F(ModelStreams, ShortDrawSpecsLeaveTheMissingFieldsZero)
{
    Memory_Stream io([&](Stream w) {
        g_hand_bytes.assign(40, 0);
        put16(g_hand_bytes, 0, 11);  // scroll origin v
        put16(g_hand_bytes, 14, 3);  // pages across
        put16(g_hand_bytes, 38, 6);  // sector count
        write_hand_object(w, "Draw_Specs", kDrawSpecsVersion, 40, nullptr);
    });
    auto d = static_cast<Draw_Specs_Handle>(
        stream_read_object(io.reader, read_draw_specs, "Draw_Specs", nullptr, kStoreHandle, false));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((*d)->scroll_origin.v, 11);
    EXPECT_EQ((*d)->pages_across, 3);
    EXPECT_EQ((*d)->sector_count, 6);
    EXPECT_EQ((*d)->name_font, 0);
    EXPECT_EQ((*d)->zoom, 0);
    EXPECT_EQ((*d)->text_block_defaults[3], 0);
    DisposeHandle(reinterpret_cast<Handle>(d));
}

// The colour 999 is written as it is and comes back as 0: the check belongs to reading, so a
// document from elsewhere is covered as well.
TEST_F(ModelStreams, ColourOutsideTheScreenIsClampedOnReading)
{
    (*drawing_specs(layer()))->background_colour = 999;
    Memory_Stream io([&](Stream w) {
        stream_write_object(w, write_draw_specs, "Draw_Specs", drawing_specs(layer()), kStoreHandle, false,
                            kDrawSpecsVersion);
    });
    auto d = static_cast<Draw_Specs_Handle>(
        stream_read_object(io.reader, read_draw_specs, "Draw_Specs", nullptr, kStoreHandle, false));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((*d)->background_colour, 0);
    DisposeHandle(reinterpret_cast<Handle>(d));
}

// --- Compiled equations ---

TEST_F(ModelStreams, ConstantIsStoredBigEndianAcrossItsTwoWords)
{
    SInt16 e = make_named('c', "k");
    std::vector<Stored_Token> w;
    push_constant(w, 1.5);
    set_tokens(entity_at(e), w);
    Memory_Stream io([&](Stream wr) {
        // The writer is told the number of words: one for the kind of the constant and two for the
        // double.
        stream_set_user_value(wr, 3);
        stream_write_object(wr, write_token_type_array, "token_type_array", (*entity_at(e))->tokens, kStoreHandle,
                            false, kTokenTypeArrayVersion);
    });
    std::string bytes(*io.mem, size_t(GetHandleSize(io.mem)));
    // 1.5 is 3F F8 00 ... ; the first word's halves carry 3FF8 and 0000.
    EXPECT_NE(bytes.find(std::string("\x3F\xF8", 2)), std::string::npos);
    auto back = static_cast<Handle>(
        stream_read_object(io.reader, read_token_type_array, "token_type_array", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    auto words = values_of<Stored_Token>(back);
    ASSERT_GE(words.size(), 3u);
    double v;
    // words[0] is the constant's kind; its double lies across words[1] and words[2], back in the
    // host's byte order.
    std::memcpy(&v, &words[1], 8);
    EXPECT_EQ(v, 1.5);
    DisposeHandle(back);
}

// Live slot numbers depend on what the program did before, so they must not reach the document.
// The test saves, reads back and saves again, and expects identical bytes although the live
// numbers have changed in between.
TEST_F(ModelStreams, SavedStatesAreStoredByTheirPlaceSoThatASecondSaveWritesTheSameBytes)
{
    SInt16 e = make_named('c', "k");
    std::vector<Stored_Token> w;
    // The two saved states get the numbers 40 and 41. 40 is 28 in hexadecimal, which is what the
    // search for a live number below looks for.
    g_next_state = 40; // live slot numbers of a program that has run a while
    push_call(w, kStoredDelayBuiltin, 2, test_restore_state(std::vector<double>{3, 1, 10, 11, 12}.data(), 5));
    push_call(w, 28, 2, 0); // no state: stored as 0
    push_call(w, 28, 2, test_restore_state(std::vector<double>{0.5, -2}.data(), 2));
    set_tokens(entity_at(e), w);
    // Returns a callback that holds the handle by value, so the original and the read words go
    // through the same code. The word count is the block size divided by 4, the size of one word.
    auto write = [](Handle tokens) {
        return [tokens](Stream wr) {
            stream_set_user_value(wr, long(GetHandleSize(tokens) / 4));
            stream_write_object(wr, write_token_type_array, "token_type_array", tokens, kStoreHandle, false,
                                kTokenTypeArrayVersion);
        };
    };
    Memory_Stream first(write((*entity_at(e))->tokens));
    std::string bytes(*first.mem, size_t(GetHandleSize(first.mem)));
    EXPECT_EQ(bytes.find(std::string("\0\0\0\x28", 4)), std::string::npos); // no live number
    auto back = static_cast<Handle>(
        stream_read_object(first.reader, read_token_type_array, "token_type_array", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    auto words = values_of<Stored_Token>(back);
    // Three calls of three words each, with their slots at 2, 5 and 8.
    ASSERT_EQ(words.size(), 9u);
    long count = 0;
    const double *state = test_state_values(stored_token_slot(words[8]), &count);
    ASSERT_EQ(count, 2);
    // The third call must get its own two values back and not the delay's five, so an empty slot
    // between two states may not shift them.
    EXPECT_EQ(state[1], -2);
    EXPECT_EQ(stored_token_slot(words[5]), 0u);
    // Read back under other live numbers, the words write the same bytes.
    Memory_Stream second(write(back));
    EXPECT_EQ(std::string(*second.mem, size_t(GetHandleSize(second.mem))), bytes);
    DisposeHandle(back);
}

// The poster comes from an arena, while the reader makes separate records, so the two are released
// in different ways.
TEST_F(ModelStreams, EntityReadsItsPosterBackWithItsTabs)
{
    reset_interface_stream_services();
    // The media lookup of the tests, set before writing and reading; it belongs to process-wide
    // services, which are reset at the end.
    interface_stream_services().lookup_media = media_under_media_dir;
    SInt16 e = make_named('s', "p");
    // The arena owns the poster and ends with the test body, before TearDown runs. The entity's
    // pointer must be cleared by then, or the disposal of the model would meet it.
    Arena a;
    Entity_Handle h = entity_at(e);
    (*h)->poster = poster_with_tabs(a);
    Memory_Stream io([&](Stream w) {
        stream_set_caller_flag(w, true); // the entity alone, without its model
        stream_write_object(w, write_entity_struct, "entity_struct", h, kStoreHandle, false, kEntityStructVersion);
    });
    (*h)->poster = nullptr; // the arena's
    auto back = static_cast<Entity_Handle>(
        stream_read_object(io.reader, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(io.reader), 0) << stream_error_text(stream_error(io.reader));
    expect_poster_with_tabs((*back)->poster);
    // The read poster is freed and its pointer cleared before the entity joins the test's
    // simulation, which takes care of the rest.
    dispose_poster_records((*back)->poster);
    (*back)->poster = nullptr;
    put_entity_at(sim(), back, SInt16(entity_slot_count(sim())));
    reset_interface_stream_services();
}

// Two doubles make 16 bytes, and both must come back.
TEST_F(ModelStreams, SixteenByteTokenDataKeepsBothDoubles)
{
    double values[2] = {1.25, -1e-300};
    Memory_Stream io([&](Stream w) {
        stream_set_stored_size(w, 16);
        stream_write_object(w, write_token_data, "token_data", values, kStoreInline, false, kTokenDataVersion);
    });
    std::string bytes(*io.mem, size_t(GetHandleSize(io.mem)));
    // Looks for the size 16 as four big-endian bytes, followed directly by 3F F4, the start of
    // 1.25.
    EXPECT_NE(bytes.find(std::string("\0\0\0\x10\x3F\xF4", 6)), std::string::npos);
    auto h = static_cast<Handle>(stream_read_object(io.reader, read_token_data, "token_data", nullptr, kStoreHandle, false));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(values_of<double>(h), (std::vector<double>{1.25, -1e-300}));
    DisposeHandle(h);
}

// A damaged array together with the words that name its fault in the failure message.
struct Bad_Tokens {
    const char *what;
    std::vector<Stored_Token> words;
};

// Checks the validator directly, without a stream. One array uses jumps correctly; each array of
// the table below it breaks the rule named beside it.
TEST(StoredTokens, SoundArraysPassAndDamagedOnesAreRefused)
{
    // Three entities exist, with the indexes 0 to 2, so a reference to 3 or to -1 has to be
    // refused.
    auto live = [](SInt16 index, void *) { return index >= 0 && index < 3; };
    // Jump operands are word positions counted from the start and must lead forward. The second
    // jump goes to 7, which is the length of the array, so a target just past the last word is
    // allowed.
    std::vector<Stored_Token> good = {word(1, 0), word(6, 5), word(5, -1), word(0, 2), word(6, 7), word(5, -2),
                                      word(0, 3)};
    EXPECT_TRUE(stored_tokens_valid(good.data(), long(good.size()), live, nullptr));
    // Lengths matter as much as values here: the constant needs two words after its kind and has
    // one, the flagged call ends before its slot, and the constant list announces more than the
    // array holds.
    const Bad_Tokens bad[] = {
        {"missing entity", {word(1, 3)}},
        {"negative entity", {word(2, -1)}},
        {"subscripted missing entity", {word(9, 7), word(0, 0)}},
        {"backward jump", {word(0, 1), word(6, 0), word(5, -1)}},
        {"jump past the end", {word(0, 1), word(6, 9), word(5, -1)}},
        {"unknown jump", {word(6, 3), word(5, 4), word(0, 0)}},
        {"built-in 70", {word(4, 70), word(1, 0)}},
        {"negative built-in", {word(4, -1), word(1, 0)}},
        {"argument count past the stack", {word(4, 0), word(501, 0)}},
        {"negative argument count", {word(4, 0), word(-1, 0)}},
        {"slot flag other than 0 or 1", {word(4, 24), word(2, 7), word(0, 0)}},
        {"call without its argument word", {word(4, 0)}},
        {"slot word missing", {word(4, 24), word(2, 1)}},
        {"constant cut short", {word(7, 0), word(0, 0)}},
        {"unknown kind", {word(11, 0)}},
        {"unknown operator", {word(3, 17)}},
        {"constant list longer than the array", {word(8, 4), word(0, 1)}},
    };
    for (const Bad_Tokens &b : bad)
        EXPECT_FALSE(stored_tokens_valid(b.words.data(), long(b.words.size()), live, nullptr)) << b.what;
}

// With builtin_call_ok set, the hook decides whether a built-in may have this argument count and
// slot. The same call passes with its slot and fails without it.
TEST(StoredTokens, TheEngineTableDecidesArgumentsAndSlots)
{
    reset_record_stream_hooks();
    // Accepts one call: built-in 24 with two arguments and a slot.
    record_stream_hooks().builtin_call_ok = [](SInt16 n, SInt16 args, bool slot) { return n == 24 && args == 2 && slot; };
    std::vector<Stored_Token> delay = {word(0, 1), word(0, 2), word(4, 24), word(2, 1), word(0, 0)};
    // These words refer to no entity, so no test for live entities is needed.
    EXPECT_TRUE(stored_tokens_valid(delay.data(), long(delay.size()), nullptr, nullptr));
    std::vector<Stored_Token> no_slot = {word(0, 1), word(0, 2), word(4, 24), word(2, 0)};
    EXPECT_FALSE(stored_tokens_valid(no_slot.data(), long(no_slot.size()), nullptr, nullptr));
    // These tests do not use the ModelStreams fixture, so no TearDown would take the hook away for
    // the tests that follow.
    reset_record_stream_hooks();
}

// Two entities get equations that must be refused for different reasons, one for a missing entity
// and one for its structure. Both must come back uncompiled but with their text, and the state
// restored for the refused delay must not stay behind.
TEST_F(ModelStreams, RefusedEquationIsDroppedWithItsStatesAndNeverKept)
{
    SInt16 a = make_named('c', "a");
    SInt16 b = make_named('c', "b");
    // b reads an entity that does not exist, and carries a saved delay.
    std::vector<Stored_Token> w = {word(kStoredValueRef, 40), word(0, 3)};
    push_call(w, kStoredDelayBuiltin, 2, test_restore_state(std::vector<double>{1, 0, 5}.data(), 3));
    set_tokens(entity_at(b), w);
    (*entity_at(b))->defined = 1;
    // Its inputs name a live entity and a missing one.
    (*entity_at(b))->inputs = handle_of(std::vector<SInt16>{40, a});
    (*entity_at(b))->input_count = 2;
    // a has a structurally damaged array: a backward jump.
    set_tokens(entity_at(a), {word(0, 1), word(6, 0), word(5, -2)});
    (*entity_at(a))->defined = 1;
    // Set by hand so that the check below shows the reader clearing it: once an equation is
    // dropped, the simulation can no longer count as fully defined.
    specs()->all_defined = 1;
    (*sim())->model = nullptr; // the variables alone, without their Model
    Memory_Stream io([&](Stream wr) {
        stream_write_object(wr, write_simulation_model, "Simulation_Model", sim(), kStoreHandle, false,
                            kSimulationModelVersion);
    });
    (*sim())->model = model;
    // One state exists here, the one made for b. Reading restores a second and has to discard it
    // when b's equation is refused, so the number must be the same afterwards.
    size_t states_before = g_states.size();
    auto sim2 = static_cast<Simulation_Handle>(
        stream_read_object(io.reader, read_simulation_model, "Simulation_Model", nullptr, kStoreHandle, false));
    ASSERT_NE(sim2, nullptr);
    for (SInt16 i : {a, b}) {
        Entity_Handle e = model_entity_handle(sim2, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((*e)->tokens, nullptr) << i;
        EXPECT_EQ((*e)->token_count, 0) << i;
        EXPECT_EQ((*e)->defined, 0) << i;
        EXPECT_EQ(text((*e)->equation), text((*entity_at(i))->equation)); // the text stays to compile again
    }
    EXPECT_EQ((*(*sim2)->run_specs)->all_defined, 0);
    Entity_Handle b2 = model_entity_handle(sim2, b);
    EXPECT_EQ((*b2)->input_count, 1); // the missing entity is dropped from the list
    // The list was {40, a}; the remaining entry has to move to the front.
    EXPECT_EQ(values_of<SInt16>((*b2)->inputs)[0], a);
    EXPECT_EQ(g_states.size(), states_before); // the restored delay state was freed again
    (*sim2)->model = nullptr;
    dispose_simulation_model(sim2);
}

// The name and its length field both say 300. After reading, the text is cut to
// kMaxStoredNameLength and the length agrees with it.
TEST_F(ModelStreams, OverLongNamesAreCutOnReading)
{
    SInt16 e = make_named('c', "n");
    std::string long_name(300, 'x');
    Entity_Handle h = entity_at(e);
    DisposeHandle((*h)->name);
    (*h)->name = new_text_handle(long_name.c_str());
    (*h)->name_length = 300;
    Memory_Stream io([&](Stream w) {
        stream_set_caller_flag(w, true); // the entity alone, without its model
        stream_write_object(w, write_entity_struct, "entity_struct", h, kStoreHandle, false, kEntityStructVersion);
    });
    auto back = static_cast<Entity_Handle>(
        stream_read_object(io.reader, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->name_length, kMaxStoredNameLength);
    EXPECT_EQ(text((*back)->name), std::string(size_t(kMaxStoredNameLength), 'x'));
    // The simulation becomes the owner of the read entity and frees it in TearDown.
    put_entity_at(sim(), back, SInt16(entity_slot_count(sim())));
}

// --- References ---

TEST_F(ModelStreams, PlaceRoundTripsAndForgetsItsDrawingWhenTold)
{
    Handle place = NewHandleClear(Size(sizeof(Play_Where)));
    auto *p = reinterpret_cast<Play_Where *>(*place);
    p->where = make_ref(layer(), 4);
    p->view_type = 4;
    // The values are v = -5 and h = 300: the sign must survive, and so must a number that needs
    // more than one byte.
    p->scroll_origin = Point{-5, 300};
    p->zoom = 96;
    p->container_flag = 1;
    // Kept so that the test's drawing gets its model back after writing; TearDown still needs it
    // intact.
    void *owner = (*layer())->owner;
    (*layer())->owner = nullptr; // the drawing alone, without its Model
    Memory_Stream io([&](Stream w) {
        // The drawing goes first. The place then refers to an object the stream already knows, and
        // on reading the reference leads to the drawing just read.
        stream_write_object(w, write_drawing_model, "Drawing_Model", layer(), kStoreHandle, false, kDrawingModelVersion);
        stream_write_object(w, write_play_where, "Play_Where", place, kStoreHandle, false, kPlayWhereVersion);
    });
    (*layer())->owner = owner;
    stream_set_user_value(io.reader, 0);
    auto d = static_cast<Drawing_Handle>(
        stream_read_object(io.reader, read_drawing_model, "Drawing_Model", nullptr, kStoreHandle, false));
    auto back = static_cast<Handle>(
        stream_read_object(io.reader, read_play_where, "Play_Where", nullptr, kStoreHandle, false));
    ASSERT_EQ(stream_error(io.reader), 0) << stream_error_text(stream_error(io.reader));
    ASSERT_NE(back, nullptr);
    auto *q = reinterpret_cast<Play_Where *>(*back);
    EXPECT_EQ(q->where.container, d);
    EXPECT_EQ(q->where.index, 4);
    EXPECT_EQ(q->view_type, 4);
    EXPECT_EQ(q->scroll_origin.v, -5);
    EXPECT_EQ(q->scroll_origin.h, 300);
    EXPECT_EQ(q->zoom, 96);
    EXPECT_EQ(q->container_flag, 1);
    play_where_dependent_handler(back, kDependentItemDeleted, layer()); // another drawing
    EXPECT_EQ(q->where.container, d);
    play_where_dependent_handler(back, kDependentItemDeleted, d);
    EXPECT_EQ(q->where.container, nullptr);
    // Forgetting a drawing clears both halves of the reference: the container becomes null and the
    // index -1, the same pair that ref_none gives.
    EXPECT_EQ(q->where.index, -1);
    DisposeHandle(back);
    DisposeHandle(place);
    (*d)->owner = nullptr;
    dispose_drawing_model(d);
}

// Follows a registry of four places through the stream with its drawing. The read registry must
// list places that refer to the read drawing, and must then work for removal, for refusing a
// duplicate and for notices.
TEST_F(ModelStreams, PlacesRegisteredWithADrawingAreToldAfterReading)
{
    // The handler must be registered first: the registry entries name their kind as "plwh", and a
    // notice is delivered through the handler of that kind.
    ASSERT_TRUE(register_play_where_handler());
    Dependents_Handle registry = dependents_create("dmst");
    (*layer())->dependents_registry = reinterpret_cast<Handle>(registry);
    std::vector<Handle> places;
    for (SInt16 i = 0; i < 4; ++i) {
        Handle place = NewHandleClear(Size(sizeof(Play_Where)));
        reinterpret_cast<Play_Where *>(*place)->where = make_ref(layer(), i);
        ASSERT_TRUE(add_dependent(registry, place, "plwh"));
        places.push_back(place);
    }
    void *owner = (*layer())->owner;
    (*layer())->owner = nullptr; // the drawing alone, without its Model
    Memory_Stream io([&](Stream w) {
        stream_write_object(w, write_drawing_model, "Drawing_Model", layer(), kStoreHandle, false, kDrawingModelVersion);
    });
    (*layer())->owner = owner;
    auto d = static_cast<Drawing_Handle>(
        stream_read_object(io.reader, read_drawing_model, "Drawing_Model", nullptr, kStoreHandle, false));
    ASSERT_EQ(stream_error(io.reader), 0) << stream_error_text(stream_error(io.reader));
    ASSERT_NE(d, nullptr);
    // Reading leaves the links between dependents and registries pending. They are made in this
    // separate step, and the link counts checked below rely on it.
    ASSERT_TRUE(link_pending_dependents());
    auto read_registry = reinterpret_cast<Dependents_Handle>(drawing_dependents(d));
    ASSERT_NE(read_registry, nullptr);
    std::vector<Handle> read_places;
    LIST *l = (*read_registry)->list;
    for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l))
        read_places.push_back(static_cast<Dependent_Entry *>(list_item(p, l))->dependent);
    ASSERT_EQ(read_places.size(), 4u);
    for (Handle h : read_places)
        EXPECT_EQ(reinterpret_cast<Play_Where *>(*h)->where.container, d);
    // Each place is found again by the lookups that keep the list in order.
    remove_dependent(read_registry, read_places[2]);
    // Removing one place must drop its own link and leave that of its neighbour.
    EXPECT_EQ(dependent_link_count(read_places[2]), 0);
    EXPECT_EQ(dependent_link_count(read_places[3]), 1);
    EXPECT_FALSE(add_dependent(read_registry, read_places[0], "plwh")); // listed already
    // Sent by hand in place of a real deletion. The three listed places must forget the drawing,
    // while the removed one still holds it.
    notify_dependents(read_registry, kDependentItemDeleted, d);
    for (Handle h : {read_places[0], read_places[1], read_places[3]})
        EXPECT_EQ(reinterpret_cast<Play_Where *>(*h)->where.index, -1);
    EXPECT_EQ(reinterpret_cast<Play_Where *>(*read_places[2])->where.container, d); // no longer listed
    // The registry goes before the places it lists, and the drawing's field is cleared so that its
    // disposal does not meet the registry again.
    dependents_dispose(read_registry);
    (*d)->dependents_registry = nullptr;
    for (Handle h : read_places)
        DisposeHandle(h);
    dispose_drawing_model(d);
    (*layer())->dependents_registry = nullptr;
    dependents_dispose(registry);
    for (Handle h : places)
        DisposeHandle(h);
    // Links and handlers are kept outside the fixture's objects, so they are cleared here for the
    // tests that follow.
    dependents_reset_links();
    dispose_dependent_handlers();
}

// Stores a reference to entity 0, one to index 9 and an empty one. The first must lead to the
// simulation that was read, the second must keep its index, and the last must stay empty with
// index -1.
TEST_F(ModelStreams, ModelIndexArrayKeepsEveryReference)
{
    std::vector<Model_Index> refs = {make_ref(sim(), 0), make_ref(sim(), 9), ref_none()};
    Handle h = handle_of(refs);
    (*sim())->model = nullptr; // the variables alone, without their Model
    Memory_Stream io([&](Stream w) {
        stream_write_object(w, write_simulation_model, "Simulation_Model", sim(), kStoreHandle, false,
                            kSimulationModelVersion);
        stream_set_user_value(w, 3);
        // A stored reference takes 8 bytes, so three make 24; the size is given for the stored
        // form and not taken from the struct in memory.
        stream_set_stored_size(w, 3 * 8);
        stream_write_object(w, write_model_index_array, "Model_Index_array", h, kStoreHandle, false,
                            kModelIndexArrayVersion);
    });
    (*sim())->model = model;
    auto sim2 = static_cast<Simulation_Handle>(
        stream_read_object(io.reader, read_simulation_model, "Simulation_Model", nullptr, kStoreHandle, false));
    auto back = static_cast<Handle>(stream_read_object(io.reader, read_model_index_array, "Model_Index_array", nullptr,
                                                       kStoreHandle, false));
    ASSERT_EQ(stream_error(io.reader), 0) << stream_error_text(stream_error(io.reader));
    auto got = values_of<Model_Index>(back);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].container, sim2);
    EXPECT_EQ(got[1].index, 9);
    EXPECT_EQ(got[2].container, nullptr);
    EXPECT_EQ(got[2].index, -1);
    DisposeHandle(back);
    DisposeHandle(h);
    (*sim2)->model = nullptr;
    dispose_simulation_model(sim2);
}

} // namespace
