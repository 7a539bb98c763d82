// A whole document saved to a file and opened again: the tree compares field by field, and a
// document read and saved again writes the same bytes each time, so that every record it holds
// comes back as it was written. With QUOREL_SEED_DIR set the first saves are kept there as seeds
// of the document fuzz target:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/document build/bin/test_store --gtest_filter='WholeDocument*'

#include "diagram_records_fixture.h"
#include "document_fixture.h"
#include "model_records_fixture.h"
#include "pad_records_fixture.h"

#include "store/interface/record_disposal.h"
#include "store/model/sense_setup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// A sensitivity set-up varying two variables over four runs.
Handle sample_sense_setup()
{
    Sense_Setup_Handle setup = new_sense_setup();
    (*setup)->run_count = 4;
    (*setup)->is_reset = 0;
    (*setup)->mode_word = 2;
    (*setup)->short_12 = 12;
    EXPECT_TRUE(add_sense_allow_row(setup, 0, kSenseEquation, false));
    EXPECT_TRUE(add_sense_allow_row(setup, 2, kSenseEquation, true));
    EXPECT_TRUE(add_sense_entry(setup, 0, kSenseEquation, 0));
    EXPECT_TRUE(add_sense_entry(setup, 2, kSenseEquation, 1));
    for (SInt16 e = 0; e < 2; ++e) {
        select_struct *s = sense_entry(setup, e);
        s->variation = kVariationIncremental;
        s->first = 1 + e;
        s->second = 10 + e;
        s->seed = SInt16(7 + e);
        Handle values = sense_entry_values(setup, e);
        for (SInt16 r = 0; r < 4; ++r)
            reinterpret_cast<double *>(*values)[r] = e * 100 + r + 0.5;
    }
    return Handle(setup);
}

// The kinds of diagram object, one of each per-kind record among them.
constexpr UInt8 kObjectKinds[] = {'@', 'J', 'R', 'W', 'Z', 'G', 'L', 'N', 't', 'A', 'f', 'c', 'S'};

// Every object of every kind, added to the drawing; objects without a per-kind record travel with
// the field at 42 cleared.
void add_every_object(Arena &a, Drawing_Handle drawing)
{
    for (UInt8 kind : kObjectKinds) {
        Object_Handle o = object_of(a, kind);
        if (!std::strchr("@JRWZGLNt", kind))
            (*o)->has_scroll_bar = 0;
        EXPECT_GE(add_drawing_object(drawing, o), 0) << kind;
    }
}

// Each object of add_every_object in `a` has its like, field by field, at the same index in `b`.
void expect_same_objects(Drawing_Handle a, Drawing_Handle b)
{
    ASSERT_TRUE(a && b);
    ASSERT_EQ(object_index_end(a), object_index_end(b));
    for (SInt16 i = first_object_index(a); i != object_index_end(a); i = next_object_index(a, i)) {
        SCOPED_TRACE(std::string(1, char((*drawing_object_handle(a, i))->kind)));
        if ((*drawing_object_handle(a, i))->movies) // one of add_every_object's
            expect_objects_equal(drawing_object_handle(a, i), drawing_object_handle(b, i));
    }
}

struct Read_Parts {
    Book_Handle play = nullptr;
    Act_Handle act = nullptr;
    Model_Handle model = nullptr;
    Drawing_Handle scene_drawing = nullptr;
};

// The first Play's first Act, its first Scene's drawing and the Play's Model.
Read_Parts parts_of(Book_Handle book)
{
    Read_Parts p;
    p.play = reinterpret_cast<Book_Handle>(list_cursor_nth((*book)->list, 0));
    p.act = reinterpret_cast<Act_Handle>(list_cursor_nth((*p.play)->list, 0));
    p.model = (*reinterpret_cast<Manuscript_Handle>((*p.play)->manuscript))->model;
    auto scene = reinterpret_cast<Scene_Handle>(list_cursor_nth((*p.act)->scenes, 0));
    p.scene_drawing = (*scene)->drawing;
    return p;
}

// A document with every record family and what the comparisons need of it.
struct Every_Family {
    Built_Document d;
    Model_Records records{};
    Pads pads{};
    Drawing_Handle scene_drawing = nullptr;
};

class WholeDocument : public DocumentTest {
protected:
    std::filesystem::path folder;
    void SetUp() override
    {
        DocumentTest::SetUp();
        install_array_store_services();
        reset_record_stream_hooks();
        install_test_state_hooks();
        g_states.clear();
        g_next_state = 1;
        document_read_context() = Document_Read_Context{};
        reset_interface_stream_services();
        interface_stream_services().lookup_media = media_under_media_dir;
        // What later subsystems free: the records hung from objects, entities and Acts.
        store_services().dispose_sense_setup = dispose_sense_setup;
        store_services().dispose_units = free_units;
        install_record_disposals(); // objects' per-kind records, posters, pads and queues
        // A folder of each test's own: ctest runs the tests of this file side by side.
        folder = std::filesystem::temp_directory_path() /
                 ("quorel_whole_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DocumentTest::TearDown();
        reset_record_stream_hooks();
        reset_interface_stream_services();
        document_read_context() = Document_Read_Context{};
        g_states.clear();
    }
    std::string file_bytes(const std::filesystem::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The document of build() with a sensitivity set-up in its first Act's Script.
    Built_Document build_with_sense_setup()
    {
        Built_Document d = build();
        Script_Handle script = (*d.act1)->script;
        if ((*script)->sense_setup)
            dispose_sense_setup((*script)->sense_setup);
        (*script)->sense_setup = sample_sense_setup();
        return d;
    }
    // The document of build_with_sense_setup holding every record family. The Model: arrayed
    // entities over their sets, a queue with batches, stateful calls with their states, run
    // histories, units, a poster, and every kind of object in its model layer. The interface:
    // every kind of object in the first Scene's drawing, pads with graphs, tables and loops in
    // the first Act, and the Book's start-up show.
    Every_Family build_every_family()
    {
        Every_Family f;
        f.d = build_with_sense_setup();
        Arena a;
        push_simulation_model(model_simulation(f.d.model));
        push_drawing_model(model_layer_drawing(f.d.model));
        f.records = build_model_records(f.d.model);
        EXPECT_TRUE(array_elements_ready(f.records.two_d));
        (*entity_at(f.records.stock))->poster = poster_with_tabs(a);
        pop_drawing_model();
        pop_simulation_model();
        add_every_object(a, model_layer_drawing(f.d.model));
        f.scene_drawing = (*reinterpret_cast<Scene_Handle>(list_cursor_nth((*f.d.act1)->scenes, 0)))->drawing;
        add_every_object(a, f.scene_drawing);
        f.pads = build_pads(a);
        (*f.d.act1)->pad_list = f.pads.pad_list;
        (*f.d.book)->startup = startup_show(a);
        a.release(); // the Book holds everything now
        return f;
    }
    // With QUOREL_SEED_DIR set, keeps the bytes there as a seed of the document fuzz target.
    static void keep_seed(const char *name, const std::string &bytes)
    {
        if (const char *dir = std::getenv("QUOREL_SEED_DIR")) {
            std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
    }
    // Saves `book` to the file `name` in the folder and opens it again; the Book read is
    // disposed at the end. *bytes, when given, receives the file.
    void save_and_open(Book_Handle book, const char *name, Book_Handle *read, std::string *bytes = nullptr)
    {
        FSSpec spec{};
        ASSERT_EQ(path_to_fsspec((folder / name).string(), &spec), fnfErr);
        ASSERT_TRUE(save_document_safely(book, &spec, kModelDocumentType)) << shell.last_text();
        if (bytes)
            *bytes = file_bytes(folder / name);
        Open_Result r;
        ASSERT_EQ(open_model_document(&spec, &r), 0) << shell.last_text();
        books.push_back(r.book);
        *read = r.book;
    }
    // A Book read, saved again and reopened, then saved once more, writes the same bytes both
    // times: every record read comes back as it was written. *again gets the Book read second.
    void expect_saves_the_same(Book_Handle read, Book_Handle *again)
    {
        std::string second, last;
        ASSERT_NO_FATAL_FAILURE(save_and_open(read, "again.qrm", again, &second));
        expect_same_tree(read, *again);
        Book_Handle third = nullptr;
        ASSERT_NO_FATAL_FAILURE(save_and_open(*again, "third.qrm", &third, &last));
        ASSERT_EQ(second.size(), last.size());
        size_t differ = size_t(std::mismatch(second.begin(), second.end(), last.begin()).first - second.begin());
        EXPECT_EQ(differ, second.size()) << "first difference at byte " << differ;
    }
};

TEST_F(WholeDocument, SavedToAFileOpensDeepEqualAndSavesToTheSameBytes)
{
    Built_Document d = build_with_sense_setup();
    // A Panel of the Book-level Act and a third Scene with no drawing.
    Scene_Handle book_panel = new_panel(d.book_act, nullptr);
    (*book_panel)->drawing = new_drawing_model(kPanelPage, book_panel);
    set_record_title(&(*book_panel)->title, "Book panel");
    new_scene(d.act2, nullptr);

    std::string first;
    Book_Handle read = nullptr;
    ASSERT_NO_FATAL_FAILURE(save_and_open(d.book, "whole.qrm", &read, &first));
    ASSERT_GT(first.size(), 128u);
    keep_seed("whole.qrm", first);
    expect_same_tree(d.book, read);

    // The sensitivity set-up came back whole.
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*read)->list, 0));
    auto act = reinterpret_cast<Act_Handle>(list_cursor_nth((*play)->list, 0));
    auto setup = reinterpret_cast<Sense_Setup_Handle>((*(*act)->script)->sense_setup);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(sense_run_count(setup), 4);
    ASSERT_EQ(sense_select_count(setup), 2);
    EXPECT_EQ(sense_select_entity(setup, 1), 2);
    EXPECT_EQ(sense_select_value(setup, 1, 3), 103.5);
    EXPECT_EQ(sense_allow_unavailable(setup, 1), 1);

    // The first save held no windows; opening made the two default drawing windows, which the
    // later saves keep.
    Book_Handle again = nullptr;
    expect_saves_the_same(read, &again);
}

TEST_F(WholeDocument, EveryRecordFamilyTogetherOpensDeepEqualAndSavesToTheSameBytes)
{
    Every_Family f = build_every_family();
    const Built_Document &d = f.d;
    const Model_Records &records = f.records;
    std::string first;
    Book_Handle read = nullptr;
    ASSERT_NO_FATAL_FAILURE(save_and_open(d.book, "every.qrm", &read, &first));
    keep_seed("every.qrm", first);
    expect_same_tree(d.book, read);

    Read_Parts back = parts_of(read);
    {
        SCOPED_TRACE("model");
        expect_same_model_records(d.model, back.model, records);
        expect_poster_with_tabs((*model_entity_handle((*back.model)->simulation, records.stock))->poster);
    }
    {
        SCOPED_TRACE("model layer");
        expect_same_objects(model_layer_drawing(d.model), (*back.model)->model_layer);
    }
    {
        SCOPED_TRACE("scene drawing");
        expect_same_objects(f.scene_drawing, back.scene_drawing);
    }
    {
        SCOPED_TRACE("pads");
        expect_same_pads(f.pads, (*back.act)->pad_list);
    }
    expect_startup_show((*read)->startup);

    // Saved again twice from what was read, the document writes the same bytes.
    Book_Handle again = nullptr;
    expect_saves_the_same(read, &again);
    ASSERT_NE(again, nullptr);
    Read_Parts back2 = parts_of(again);
    expect_same_model_records(back.model, back2.model, records);
    expect_same_objects(back.scene_drawing, back2.scene_drawing);
}

TEST_F(WholeDocument, CutShortItIsRefusedWithEverythingReadFreed)
{
    for (bool every : {false, true}) {
        SCOPED_TRACE(every ? "every record family" : "tree");
        Book_Handle book = every ? build_every_family().d.book : build_with_sense_setup().book;
        Handle bytes = nullptr;
        ASSERT_EQ(write_document_bytes(book, kModelDocumentType, &bytes), 0);
        const Size whole = GetHandleSize(bytes);
        // Every cut past the header ends in a refusal; the sanitizer sees that nothing read is lost.
        for (Size cut = 129; cut < whole; cut += 97) {
            Handle part = NewHandle(cut);
            std::memcpy(*part, *bytes, size_t(cut));
            Open_Result r;
            EXPECT_NE(read_document_bytes(part, &r), 0) << cut;
            EXPECT_EQ(r.book, nullptr);
            DisposeHandle(part);
        }
        DisposeHandle(bytes);
    }
}

} // namespace
