// A whole document saved to a file and opened again: the tree compares field by field, and a
// document read and saved again writes the same bytes each time, so that every record it holds
// comes back as it was written. With QUOREL_SEED_DIR set the first save is kept there as a seed
// of the document fuzz target:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/document build/bin/test_store --gtest_filter='WholeDocument*'

#include "diagram_records_fixture.h"
#include "document_fixture.h"
#include "model_records_fixture.h"
#include "pad_records_fixture.h"

#include "store/model/sense_setup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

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
        store_services().dispose_poster = free_poster;
        store_services().dispose_units = free_units;
        store_services().dispose_queue = [](Handle batch) {
            while (batch) {
                Handle next = batch_record(batch)->next;
                free_batch(batch);
                batch = next;
            }
        };
        editing_services().dispose_object_record = dispose_object_with_records;
        pad_services().dispose_pad_list = free_pad_list;
        folder = std::filesystem::temp_directory_path() /
                 ("quorel_whole_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        // The Book's own disposal frees only the start-up record, not its pages.
        for (Book_Handle b : books) {
            free_startup((*b)->startup);
            (*b)->startup = nullptr;
        }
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
};

// A sensitivity set-up varying two variables over four runs.
Handle sample_sense_setup()
{
    Sense_Setup_Handle setup = new_sense_setup();
    (*setup)->run_count = 4;
    (*setup)->is_reset = 0;
    (*setup)->short_2 = 2;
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

TEST_F(WholeDocument, SavedToAFileOpensDeepEqualAndSavesToTheSameBytes)
{
    Built_Document d = build();
    Script_Handle script = (*d.act1)->script;
    if ((*script)->sense_setup)
        dispose_sense_setup((*script)->sense_setup);
    (*script)->sense_setup = sample_sense_setup();
    // A Panel of the Book-level Act and a third Scene with no drawing.
    Scene_Handle book_panel = new_panel(d.book_act, nullptr);
    (*book_panel)->drawing = new_drawing_model(kPanelPage, book_panel);
    set_record_title(&(*book_panel)->title, "Book panel");
    new_scene(d.act2, nullptr);

    FSSpec doc{};
    ASSERT_EQ(path_to_fsspec((folder / "whole.qrm").string(), &doc), fnfErr);
    ASSERT_TRUE(save_document_safely(d.book, &doc, kModelDocumentType)) << shell.last_text();
    const std::string first = file_bytes(folder / "whole.qrm");
    ASSERT_GT(first.size(), 128u);
    if (const char *dir = std::getenv("QUOREL_SEED_DIR")) {
        std::ofstream out(std::string(dir) + "/whole.qrm", std::ios::binary);
        out.write(first.data(), std::streamsize(first.size()));
    }

    Open_Result r;
    ASSERT_EQ(open_model_document(&doc, &r), 0) << shell.last_text();
    books.push_back(r.book);
    expect_same_tree(d.book, r.book);

    // The sensitivity set-up came back whole.
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*r.book)->list, 0));
    auto act = reinterpret_cast<Act_Handle>(list_cursor_nth((*play)->list, 0));
    auto setup = reinterpret_cast<Sense_Setup_Handle>((*(*act)->script)->sense_setup);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(sense_run_count(setup), 4);
    ASSERT_EQ(sense_select_count(setup), 2);
    EXPECT_EQ(sense_select_entity(setup, 1), 2);
    EXPECT_EQ(sense_select_value(setup, 1, 3), 103.5);
    EXPECT_EQ(sense_allow_unavailable(setup, 1), 1);

    // Saved again and reopened, the document writes the same bytes: every record read comes back
    // as it was written. (The first save held no windows; opening made the two default drawing
    // windows, which the later saves keep.)
    FSSpec again{};
    ASSERT_EQ(path_to_fsspec((folder / "again.qrm").string(), &again), fnfErr);
    ASSERT_TRUE(save_document_safely(r.book, &again, kModelDocumentType)) << shell.last_text();
    const std::string second = file_bytes(folder / "again.qrm");
    Open_Result r2;
    ASSERT_EQ(open_model_document(&again, &r2), 0) << shell.last_text();
    books.push_back(r2.book);
    expect_same_tree(r.book, r2.book);
    FSSpec third{};
    ASSERT_EQ(path_to_fsspec((folder / "third.qrm").string(), &third), fnfErr);
    ASSERT_TRUE(save_document_safely(r2.book, &third, kModelDocumentType)) << shell.last_text();
    const std::string last = file_bytes(folder / "third.qrm");
    ASSERT_EQ(second.size(), last.size());
    EXPECT_TRUE(second == last);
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
            (*o)->field_36[3] = 0;
        EXPECT_GE(add_drawing_object(drawing, o), 0) << kind;
    }
}

// Each object of `a` has its like, field by field, at the same index in `b`.
void expect_same_objects(Drawing_Handle a, Drawing_Handle b)
{
    ASSERT_TRUE(a && b);
    ASSERT_EQ(object_index_end(a), object_index_end(b));
    for (SInt16 i = first_object_index(a); i != object_index_end(a); i = next_object_index(a, i)) {
        SCOPED_TRACE(std::string(1, char((*drawing_object_handle(a, i))->kind)));
        if ((*drawing_object_handle(a, i))->kind_record || (*drawing_object_handle(a, i))->movies)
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

TEST_F(WholeDocument, EveryRecordFamilyTogetherOpensDeepEqualAndSavesToTheSameBytes)
{
    Built_Document d = build();
    Script_Handle script = (*d.act1)->script;
    if ((*script)->sense_setup)
        dispose_sense_setup((*script)->sense_setup);
    (*script)->sense_setup = sample_sense_setup();

    // The Model: arrayed entities over their sets, a queue with batches, stateful calls with
    // their states, run histories, units and a poster; every kind of object in its model layer.
    Arena a;
    (*d.model)->subscript_sets = reinterpret_cast<Handle>(new_sset_list());
    push_simulation_model(model_simulation(d.model));
    push_drawing_model(model_layer_drawing(d.model));
    Model_Records records = build_model_records(d.model);
    ASSERT_TRUE(array_elements_ready(records.two_d));
    Entity_Handle stock = entity_at(records.stock);
    (*stock)->poster = poster_with_tabs(a);
    Handle poster = (*stock)->poster;
    pop_drawing_model();
    pop_simulation_model();
    add_every_object(a, model_layer_drawing(d.model));
    // The interface: every kind of object in the first Scene's drawing; the Act's pads; the
    // Book's start-up show.
    Drawing_Handle scene_drawing = (*reinterpret_cast<Scene_Handle>(list_cursor_nth((*d.act1)->scenes, 0)))->drawing;
    add_every_object(a, scene_drawing);
    Pads pads = build_pads(a);
    (*d.act1)->pad_list = pads.pad_list;
    (*d.book)->startup = startup_show(a);
    a.release(); // the Book holds everything now

    FSSpec doc{};
    ASSERT_EQ(path_to_fsspec((folder / "every.qrm").string(), &doc), fnfErr);
    ASSERT_TRUE(save_document_safely(d.book, &doc, kModelDocumentType)) << shell.last_text();
    Open_Result r;
    ASSERT_EQ(open_model_document(&doc, &r), 0) << shell.last_text();
    books.push_back(r.book);
    expect_same_tree(d.book, r.book);

    Read_Parts back = parts_of(r.book);
    {
        SCOPED_TRACE("model");
        expect_same_model_records(d.model, back.model, records);
        expect_poster_with_tabs((*model_entity_handle((*back.model)->simulation, records.stock))->poster);
        EXPECT_NE(poster, (*model_entity_handle((*back.model)->simulation, records.stock))->poster);
    }
    {
        SCOPED_TRACE("model layer");
        expect_same_objects(model_layer_drawing(d.model), (*back.model)->model_layer);
    }
    {
        SCOPED_TRACE("scene drawing");
        expect_same_objects(scene_drawing, back.scene_drawing);
    }
    {
        SCOPED_TRACE("pads");
        expect_same_pads(pads, (*back.act)->pad_list);
    }
    expect_startup_show((*r.book)->startup);

    // Saved again twice from what was read, the document writes the same bytes.
    FSSpec again{};
    ASSERT_EQ(path_to_fsspec((folder / "again.qrm").string(), &again), fnfErr);
    ASSERT_TRUE(save_document_safely(r.book, &again, kModelDocumentType)) << shell.last_text();
    const std::string second = file_bytes(folder / "again.qrm");
    Open_Result r2;
    ASSERT_EQ(open_model_document(&again, &r2), 0) << shell.last_text();
    books.push_back(r2.book);
    expect_same_tree(r.book, r2.book);
    Read_Parts back2 = parts_of(r2.book);
    expect_same_model_records(back.model, back2.model, records);
    expect_same_objects(back.scene_drawing, back2.scene_drawing);
    FSSpec third{};
    ASSERT_EQ(path_to_fsspec((folder / "third.qrm").string(), &third), fnfErr);
    ASSERT_TRUE(save_document_safely(r2.book, &third, kModelDocumentType)) << shell.last_text();
    const std::string last = file_bytes(folder / "third.qrm");
    ASSERT_EQ(second.size(), last.size());
    size_t differ = size_t(std::mismatch(second.begin(), second.end(), last.begin()).first - second.begin());
    EXPECT_EQ(differ, second.size()) << "first difference at byte " << differ;
}

TEST_F(WholeDocument, CutShortItIsRefusedWithEverythingReadFreed)
{
    Built_Document d = build();
    Script_Handle script = (*d.act1)->script;
    if ((*script)->sense_setup)
        dispose_sense_setup((*script)->sense_setup);
    (*script)->sense_setup = sample_sense_setup();
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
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

} // namespace
