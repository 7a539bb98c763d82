// Sample streams of every record type the store defines: each must read back without error with
// its reader, written both without and with a measuring pass. With QUOREL_SEED_DIR set the samples
// are also saved there, as the seed corpus of the stream fuzz target:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/stream build/bin/test_store --gtest_filter='StreamSeeds.*'
#include "../fuzz/stream_samples.h"

#include "stream_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace stream_samples;

// Builds one live object graph per record kind and writes it by name, so two tests can check the
// stream readers against it. The struct's constructor fills the containers, its destructor frees
// them, and write() picks the objects and write call that match a reader's name. The first test
// writes each sample with and without a measuring pass, reads it back and can save the bytes to
// disk; the second feeds shortened copies to the same readers and expects an error. Both loop over
// kReaders, whose names are the keys write() compares against.
struct Samples {
    Ptr abc = new_c_string("abc");
    Ptr longer = new_c_string("a longer text of the sample");
    Handle text_handle = nullptr;
    char path[32] = "disk:folder:model";
    Handle alias = NewHandle(12);
    // Cleared on allocation, so the record fields the constructor leaves alone are zero when
    // written.
    Handle section = NewHandleClear(sizeof(Section_Record));
    Array *values = array_create(nullptr, 6, 4, kElementValue);
    Array *strings = array_create(nullptr, 3, kElementAddressSize, kElementPointer);
    Array *rows = array_create(nullptr, 2, kElementAddressSize, kElementPointer);
    Array *row[2] = {array_create(nullptr, 2, kElementAddressSize, kElementPointer),
                     array_create(nullptr, 2, kElementAddressSize, kElementPointer)};
    LIST *ints = list_create(nullptr, 8, 4, kElementValue);
    LIST *texts = list_create(nullptr, 4, kElementAddressSize, kElementPointer);
    // Stays null until the constructor has filled the list it walks.
    List_Handle cursor = nullptr;
    SET *set = bitset_create(nullptr, -1, 70, 70);
    TREE *tree = tree_create(no_compare, 4, kElementValue);
    TREE *other_tree = tree_create(no_compare, 4, kElementValue);
    Dependents_Handle deps = nullptr;
    Handle places[2] = {NewHandle(8), NewHandle(8)};
    // The braces zero the whole struct, so name bytes past those set below have a known value.
    File_Location location{};

    Samples()
    {
        // Seven bytes are the six letters of "sample" plus the terminating zero.
        PtrToHand("sample", &text_handle, 7);
        // The text is exactly 12 characters, filling the handle; no terminating zero is stored.
        std::memcpy(*alias, "alias-record", 12);
        auto *r = reinterpret_cast<Section_Record *>(*section);
        r->field2 = 2;
        r->field4 = 4;
        // The section shares the handle that is also written alone as "alias", so the destructor
        // must dispose of it once, separately from the section.
        r->alias = alias;
        r->info = nullptr;
        for (SInt32 v : {1, -2, 300000}) {
            array_insert(&v, array_end(values), values);
        }
        // abc goes in twice, so the array holds a repeated pointer as well as distinct ones.
        for (Ptr p : {abc, longer, abc})
            array_insert(&p, array_end(strings), strings);
        // Both rows hold the same two string pointers, and rows holds pointers to the row arrays,
        // so strings are shared across the nested levels.
        for (Array *a : row) {
            array_insert(&abc, array_end(a), a);
            array_insert(&longer, array_end(a), a);
            array_insert(&a, array_end(rows), rows);
        }
        for (int v : {5, 6, 7})
            list_insert(&v, list_end(ints), ints);
        // No member keeps this list or its two strings; they are reached only through cursor,
        // which is why the destructor passes dispose_ptr there and not for the lists of shared
        // strings.
        LIST *owned = list_create(nullptr, 4, kElementAddressSize, kElementPointer);
        for (const char *t : {"act one", "act two"}) {
            Ptr p = new_c_string(t);
            list_insert(&p, list_end(owned), owned);
        }
        cursor = list_cursor_create(owned, nullptr);
        list_cursor_go_to(cursor, 1);
        list_insert(&abc, list_end(texts), texts);
        list_insert(&longer, list_end(texts), texts);
        // -1 to 68 spans 70 values, the count given at creation, so both ends are set along with
        // neighbours in between.
        for (int b : {-1, 0, 31, 32, 68})
            bitset_set(b, set);
        for (int i = 1; i <= 7; ++i)
            tree_insert(&i, tree);
        for (int i = 20; i <= 22; ++i)
            tree_insert(&i, other_tree);
        // Handlers are registered before the dependents record is built and removed only after it
        // has been disposed of.
        register_handlers();
        deps = dependents_create("dmst");
        for (Handle h : places) {
            // Fills all 8 bytes of the handle so that no uninitialised memory gets into the
            // stream.
            std::memset(*h, 7, 8);
            add_dependent(deps, h, "plwh");
        }
        location.volume = -1;
        location.directory = 2;
        // The name is a length byte followed by text: 10 counts "model.qrl" (9 characters) plus
        // its trailing space.
        location.name[0] = 10;
        std::memcpy(location.name + 1, "model.qrl ", 10);
    }
    ~Samples()
    {
        // The record goes before the handles it refers to, and the containers below go before the
        // strings abc and longer that they point to.
        dependents_dispose(deps);
        for (Handle h : places)
            DisposeHandle(h);
        dispose_dependent_handlers();
        tree_dispose(tree);
        tree_dispose(other_tree);
        bitset_dispose(set);
        list_cursor_dispose(cursor, dispose_ptr);
        list_dispose(texts);
        list_dispose(ints);
        for (Array *a : row)
            array_dispose(a);
        array_dispose(rows);
        array_dispose(strings);
        array_dispose(values);
        DisposeHandle(section);
        DisposeHandle(alias);
        DisposeHandle(text_handle);
        DisposePtr(longer);
        DisposePtr(abc);
    }

    // Writes two objects of the reader's type (the second a reference where the type allows).
    void write(Stream s, const std::string &name)
    {
        // A name that matches no branch writes nothing. A reader added to kReaders therefore needs
        // a branch here; with an empty stream the truncation test would make no cuts and pass
        // without testing it.
        for (int i = 0; i < 2; ++i) {
            if (name == "c_string")
                stream_write_object(s, c_string_write_proc, "C_String", i ? abc : longer, kStorePointer, false, kCStringVersion);
            else if (name == "c_string_handle")
                stream_write_object(s, c_string_write_proc, "C_String", text_handle, kStoreHandle, false, kCStringVersion);
            else if (name == "pathname")
                stream_write_object(s, c_string_write_proc, "Pathname", path, kStoreInline, false, kPathnameVersion);
            else if (name == "alias")
                stream_write_object(s, raw_write_proc, "AliasRecord", alias, kStoreHandle, false, kAliasRecordVersion);
            else if (name == "section")
                stream_write_with(s, section_type(), section, kStoreHandle);
            else if (name == "array_values")
                stream_write_object(s, array_write_proc, "Array", values, kStorePointer, false, kArrayStreamVersion);
            else if (name == "array_strings")
                stream_write_with(s, array_type(c_string_type()), strings, kStorePointer);
            else if (name == "array_2d")
                stream_write_with(s, array_type(array_type(c_string_type())), rows, kStorePointer);
            else if (name == "list_values")
                stream_write_object(s, list_write_proc, "LIST", ints, kStorePointer, false, kLISTStreamVersion);
            else if (name == "list_strings")
                stream_write_with(s, list_type(c_string_type()), texts, kStorePointer);
            else if (name == "list_cursor")
                stream_write_with(s, list_cursor_type(c_string_type()), cursor, kStoreHandle);
            else if (name == "set")
                stream_write_object(s, set_write_proc, "SET", set, kStorePointer, false, kSetStreamVersion);
            else if (name == "tree")
                tree_write(s, i ? other_tree : tree); // a node belongs to one TREE only
            else if (name == "dependents") {
                // The places belong to another owner, which writes them after the record.
                stream_write_object(s, dependents_write_proc, "Dependents", deps, kStoreHandle, false, kDependentsVersion);
                // Runs in both rounds, giving record, two places, record, two places.
                for (Handle h : places)
                    stream_write_object(s, raw_write_proc, "Play_Where", h, kStoreHandle, false, 256);
            }
            else if (name == "file_location")
                write_file_spec(s, &location);
        }
    }
};

// Reads the two objects back with the reader; answers the stream error.
SInt32 read_two(Handle bytes, const Reader &reader) { return read_all(bytes, reader, 2, true); }

void save_seed(const char *dir, const std::string &name, Handle bytes)
{
    std::string path = std::string(dir) + "/" + name + ".qst";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this helper only, so after a failed open the calling test carries on
    // and still disposes of the handle.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(*bytes, 1, size_t(GetHandleSize(bytes)), f);
    std::fclose(f);
}

} // namespace

TEST(StreamSeeds, EverySampleReadsBack)
{
    // One set of objects serves every reader and both passes, so writing must leave them fit to be
    // written again.
    Samples samples;
    const char *dir = std::getenv("QUOREL_SEED_DIR");
    for (const Reader &reader : kReaders) {
        for (bool measured : {false, true}) {
            Stream counting = nullptr;
            if (measured) {
                // The measuring pass makes the same write() call on a counting stream, which is
                // then handed to the real stream when that is opened.
                counting = open_counting_stream(nullptr);
                samples.write(counting, reader.name);
            }
            Handle mem = NewHandle(0);
            Stream w = open_handle_stream(&mem, nullptr, true, counting);
            samples.write(w, reader.name);
            EXPECT_EQ(stream_error(w), 0) << reader.name;
            if (measured) {
                // The real pass must produce exactly as many bytes as were measured.
                EXPECT_EQ(stream_position(w), stream_size(counting)) << reader.name;
            }
            // Taken before closing, while the stream can still be asked for its position.
            long length = stream_position(w);
            close_stream(w);
            close_stream(counting);
            // Sizes the handle to the bytes written, because save_seed takes its length from the
            // handle size.
            SetHandleSize(mem, length);
            EXPECT_EQ(read_two(mem, reader), 0) << reader.name << (measured ? " (measured)" : "");
            // Each reader gives two files, for example set.qst and set_measured.qst.
            if (dir)
                save_seed(dir, std::string(reader.name) + (measured ? "_measured" : ""), mem);
            DisposeHandle(mem);
        }
    }
}

TEST(StreamSeeds, TruncatedSamplesEndInAnError)
{
    Samples samples;
    for (const Reader &reader : kReaders) {
        Handle mem = NewHandle(0);
        Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
        samples.write(w, reader.name);
        long length = stream_position(w);
        close_stream(w);
        // Keeps a separate copy of the full stream from which each shortened handle is cut.
        std::vector<UInt8> whole = handle_bytes(mem, 0, length);
        // Starts with an empty stream and tries every length up to 16, then widens the step: 16
        // goes to 18, 32 to 35, 160 to 171. Long samples thus need far fewer reads, and the full
        // length is never tried.
        for (long cut = 0; cut < length; cut += 1 + cut / 16) {
            Handle part = handle_with(std::vector<UInt8>(whole.begin(), whole.begin() + cut));
            // Holds only while both objects are needed to the last byte; a sample ending in bytes
            // its reader ignores would fail here.
            EXPECT_NE(read_two(part, reader), 0) << reader.name << " cut at " << cut;
            DisposeHandle(part);
        }
        DisposeHandle(mem);
    }
}
