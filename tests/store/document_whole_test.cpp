// A whole document saved to a file and opened again: the tree compares field by field, and a
// document read and saved again writes the same bytes each time, so that every record it holds
// comes back as it was written. With QUOREL_SEED_DIR set the first save is kept there as a seed
// of the document fuzz target:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/document build/bin/test_store --gtest_filter='WholeDocument*'

#include "document_fixture.h"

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
        store_services().dispose_sense_setup = dispose_sense_setup;
        folder = std::filesystem::temp_directory_path() /
                 ("quorel_whole_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DocumentTest::TearDown();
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
