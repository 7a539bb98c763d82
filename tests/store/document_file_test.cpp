#include "document_fixture.h"
#include "store/document/record_hooks.h"
#include "store/interface/record_disposal.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

UInt32 be(const char *at, int width)
{
    UInt32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | UInt8(at[i]);
    return v;
}

TEST_F(DocumentTest, HeaderBytesFollowTheDocumentLayout)
{
    static double time_saved;
    time_saved = 42.5;
    document_run_hooks().run_state = [] { return SInt16(2); };
    document_run_hooks().plotted_points = [] { return SInt32(0x01020304); };
    document_run_hooks().sim_time = [] { return time_saved; };
    Built_Document d = build();
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kRunnerDocumentType, &bytes), 0);
    ASSERT_GE(GetHandleSize(bytes), 128);
    const char *h = *bytes;
    EXPECT_EQ(be(h + 0, 2), 0x0800u);
    EXPECT_EQ(be(h + 2, 2), kProgramRelease);
    EXPECT_EQ(be(h + 4, 2), kProgramStage);
    EXPECT_EQ(be(h + 6, 2), 128u);
    EXPECT_EQ(be(h + 8, 4), 0xFAD5FADEu);
    EXPECT_EQ(std::string(h + 12, 4), "VKQ2");
    EXPECT_EQ(std::string(h + 16, 4), "VKR2");
    EXPECT_EQ(be(h + 20, 2), 256u);
    for (int i = 22; i < 64; ++i)
        EXPECT_EQ(h[i], 0) << i;
    // Run state, plotted points and time in the writing machine's (little-endian) order.
    EXPECT_EQ(std::string(h + 64, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(std::string(h + 68, 4), std::string("\x04\x03\x02\x01", 4));
    double t;
    std::memcpy(&t, h + 72, 8);
    EXPECT_EQ(t, 42.5);
    for (int i = 80; i < 128; ++i)
        EXPECT_EQ(h[i], 0) << i;
    // The type table follows, then the root object "Book".
    EXPECT_EQ(std::string(h + 128, 4), "Book");
    DisposeHandle(bytes);
}

TEST_F(DocumentTest, DocumentSavedPausedReopensPausedAtTheSavedTime)
{
    static double resumed_at;
    static SInt32 resumed_points;
    static int resumes;
    static SInt16 state;
    resumes = 0;
    document_run_hooks().plotted_points = [] { return SInt32(17); };
    document_run_hooks().sim_time = [] { return 12.25; };
    document_run_hooks().run_state = [] { return state; };
    document_run_hooks().resume_saved_run = [](double t, SInt32 points) {
        resumed_at = t;
        resumed_points = points;
        ++resumes;
    };
    Built_Document d = build();
    struct Case { SInt16 saved; SInt16 reopened; };
    for (Case c : {Case{2, 2}, Case{0, 0}, Case{1, 0}}) {
        state = c.saved;
        resumes = 0;
        Open_Result r;
        ASSERT_NE(round_trip(d.book, &r), nullptr);
        EXPECT_EQ(r.run.state, c.reopened) << c.saved;
        EXPECT_EQ(resumes, c.reopened == 2 ? 1 : 0) << c.saved;
        if (c.reopened == 2) {
            EXPECT_EQ(resumed_at, 12.25);
            EXPECT_EQ(resumed_points, 17);
        }
    }
}

class DocumentFileTest : public DocumentTest {
protected:
    std::filesystem::path folder;
    void SetUp() override
    {
        DocumentTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("quorel_doc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DocumentTest::TearDown();
    }
    FSSpec spec(const std::string &name)
    {
        FSSpec s{};
        OSErr e = path_to_fsspec((folder / name).string(), &s);
        EXPECT_TRUE(e == noErr || e == fnfErr) << e;
        return s;
    }
    std::string contents(const std::string &name)
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DocumentFileTest, SavedDocumentOpensTheSameAndLeavesNoTemporaryFile)
{
    Built_Document d = build();
    FSSpec doc = spec("world.qrm");
    ASSERT_TRUE(save_document_safely(d.book, &doc, kModelDocumentType)) << shell.last_text();
    EXPECT_FALSE(std::filesystem::exists(folder / "world.st$"));
    Open_Result r;
    ASSERT_EQ(open_model_document(&doc, &r), 0) << shell.last_text();
    books.push_back(r.book);
    expect_same_tree(d.book, r.book);
    EXPECT_EQ(r.format, 0x0800);
    EXPECT_EQ(r.document_type, kModelDocumentType);
}

TEST_F(DocumentFileTest, FailedSaveSaysSoAndLeavesTheOldDocument)
{
    Built_Document d = build();
    FSSpec doc = spec("world.qrm");
    ASSERT_TRUE(save_document_safely(d.book, &doc, kModelDocumentType));
    std::string before = contents("world.qrm");
    set_record_title(&(*d.book)->title, "A changed title that makes the document longer");
    // Memory running out in the middle of the save.
    bool failed = false;
    for (long n = 0; n < 400 && !failed; n += 7) {
        shell.alerts.clear();
        memory_fail_after(n);
        bool saved = save_document_safely(d.book, &doc, kModelDocumentType);
        memory_fail_after(-1);
        if (!saved) {
            failed = true;
            EXPECT_TRUE(shell.alerted(911));
            EXPECT_EQ(contents("world.qrm"), before);
            EXPECT_FALSE(std::filesystem::exists(folder / "world.st$"));
        } else {
            ASSERT_TRUE(save_document_safely(d.book, &doc, kModelDocumentType));
            break;
        }
    }
    EXPECT_TRUE(failed);
    // A folder that does not exist: nothing can be written.
    FSSpec nowhere{};
    path_to_fsspec((folder / "missing" / "world.qrm").string(), &nowhere);
    shell.alerts.clear();
    EXPECT_FALSE(save_document_safely(d.book, &nowhere, kModelDocumentType));
    EXPECT_TRUE(shell.alerted(911));
}

TEST_F(DocumentTest, FormatNumbersOutsideTheRangeAreRefused)
{
    Built_Document d = build();
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    struct Case { UInt16 format; bool answer; SInt32 expected; short alert; };
    for (Case c : {Case{0x04FF, true, kOpenRefusedTooOld, 741}, Case{0x0801, true, kOpenRefusedTooNew, 741},
                   Case{0x0700, false, kOpenDeclined, 743}, Case{0x0500, true, 0, 743}}) {
        (*bytes)[0] = char(c.format >> 8);
        (*bytes)[1] = char(c.format);
        shell.alerts.clear();
        shell.answers = {c.answer};
        Open_Result r;
        EXPECT_EQ(read_document_bytes(bytes, &r), c.expected) << std::hex << c.format;
        EXPECT_TRUE(shell.alerted(c.alert)) << std::hex << c.format;
        EXPECT_EQ(r.book != nullptr, c.expected == 0);
        if (r.book)
            books.push_back(r.book);
    }
    DisposeHandle(bytes);
}

TEST_F(DocumentTest, BookPrefsWindowCodesOfOlderFormatsAreTranslated)
{
    Built_Document d = build();
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    struct Case { UInt16 format; SInt16 code, expected; };
    for (Case c : {Case{0x0600, 5, 9}, Case{0x0600, 2, 7}, Case{0x0600, 3, 8}, Case{0x0600, 4, 4},
                   Case{0x0800, 5, 5}}) {
        reinterpret_cast<Book_Prefs *>(*(*d.book)->prefs)->window_size_code = c.code;
        DisposeHandle(bytes);
        ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
        (*bytes)[0] = char(c.format >> 8);
        (*bytes)[1] = char(c.format);
        shell.answers = {true};
        Open_Result r;
        ASSERT_EQ(read_document_bytes(bytes, &r), 0);
        books.push_back(r.book);
        EXPECT_EQ(reinterpret_cast<Book_Prefs *>(*(*r.book)->prefs)->window_size_code, c.expected)
            << std::hex << c.format << " " << c.code;
    }
    DisposeHandle(bytes);
}

// The equation views and name indexes that the modules above make for models read, counted.
int g_live_parts = 0;
Handle new_counted_part()
{
    ++g_live_parts;
    return NewHandleClear(4);
}
void dispose_counted_part(Handle part)
{
    --g_live_parts;
    DisposeHandle(part);
}

// Every cut and many damaged bytes of a real document: each open ends in a refusal or a sound
// tree, never a crash or a leak, and a refused one leaves nothing of itself current; the views
// and indexes made for its models go with it.
TEST_F(DocumentTest, DamagedDocumentsAreRefusedCleanly)
{
    Built_Document d = build();
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    Size size = GetHandleSize(bytes);
    Current_Parts before = current_parts();
    Settings_Services &parts = settings_services();
    parts.new_equation_view = parts.new_entity_index = new_counted_part;
    parts.dispose_equation_view = parts.dispose_entity_index = dispose_counted_part;
    g_live_parts = 0;
    auto check = [&](Handle damaged) {
        Open_Result r;
        SInt32 err = read_document_bytes(damaged, &r);
        EXPECT_GE(g_live_parts, 0);
        if (err) {
            EXPECT_EQ(r.book, nullptr);
            EXPECT_EQ(current_parts().book, before.book);
            EXPECT_EQ(current_parts().model, before.model);
            EXPECT_EQ(g_live_parts, 0) << GetHandleSize(damaged);
            g_live_parts = 0;
        } else {
            ASSERT_NE(r.book, nullptr);
            EXPECT_TRUE(document_tree_sound(r.book));
            dispose_book(r.book);
            current_parts() = before;
            EXPECT_EQ(g_live_parts, 0);
            g_live_parts = 0;
        }
    };
    for (Size cut = 0; cut < size; cut += 5) {
        Handle h = NewHandle(cut);
        std::memcpy(*h, *bytes, size_t(cut));
        check(h);
        DisposeHandle(h);
    }
    for (Size at = 128; at < size; at += 2) {
        for (UInt8 value : {UInt8(0xFF), UInt8((*bytes)[at] ^ 0x01)}) {
            Handle h = NewHandle(size);
            std::memcpy(*h, *bytes, size_t(size));
            (*h)[at] = char(value);
            check(h);
            DisposeHandle(h);
        }
    }
    DisposeHandle(bytes);
}

} // namespace

namespace {

// The built document as a seed of the document fuzz target, saved when QUOREL_SEED_DIR is set:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/document build/bin/test_store --gtest_filter='DocumentTest.Seed*'
TEST_F(DocumentTest, SeedDocumentOpens)
{
    Built_Document d = build();
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    if (const char *dir = std::getenv("QUOREL_SEED_DIR")) {
        std::ofstream out(std::string(dir) + "/built.qrm", std::ios::binary);
        out.write(*bytes, std::streamsize(GetHandleSize(bytes)));
    }
    Open_Result r;
    EXPECT_EQ(read_document_bytes(bytes, &r), 0);
    if (r.book)
        books.push_back(r.book);
    DisposeHandle(bytes);
}

} // namespace

namespace {

// A document whose header names a development build of release 4.0 (stage 0x20, build 9): the
// read procedures see those words while the Book is read and apply that build's conversions,
// and the words of the open document are back afterwards.
TEST_F(DocumentTest, HeaderOfAnOldDevelopmentBuildSteersTheReading)
{
    Built_Document d = build();
    Simulation_Handle sim = model_simulation(d.model);
    const SInt16 entity = first_entity_index(sim);
    Entity_Handle e = model_entity_handle(sim, entity);
    ASSERT_NE(e, nullptr);
    (*e)->flags = SInt16((*e)->flags | 0x200 | 0x400); // subscript match; own equations not set
    (*e)->entity_options = 0;
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    const UInt8 words[] = {0x04, 0x00, 0x20, 0x09}; // release 0x0400, stage 0x20, build 9
    std::memcpy(*bytes + 2, words, sizeof words);

    document_read_context() = Document_Read_Context{0x0800, 0x80, 0, 0};
    Open_Result r;
    ASSERT_EQ(read_document_bytes(bytes, &r), 0) << shell.last_text();
    DisposeHandle(bytes);
    books.push_back(r.book);
    EXPECT_EQ(r.release, 0x0400);
    EXPECT_EQ(r.stage, 0x2009);
    // The early build's entity flags became entity options.
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*r.book)->list, 0));
    Model_Handle model = (*reinterpret_cast<Manuscript_Handle>((*play)->manuscript))->model;
    Entity_Handle read = model_entity_handle(model_simulation(model), entity);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ((*read)->flags & 0x600, 0);
    EXPECT_EQ((*read)->entity_options, kOptionSubscriptMatch | kOptionOwnGf);
    // A release up to 5.0 has no saved Font_Map: the Play's is empty.
    EXPECT_EQ(font_map_count(reinterpret_cast<Font_Map_Handle>((*play)->font_map)), 0);
    // The words of the document read are gone once reading ends.
    EXPECT_EQ(document_read_context().release, 0x0800);
    EXPECT_EQ(document_read_context().stage, 0x80);
    EXPECT_FALSE(read_from_early_dev_build());
}

} // namespace

// A document (found by fuzzing) whose input device record fails part-way through its parts: the
// record and what it read are freed with the document, never left behind as if it were missing.
TEST_F(DocumentTest, ObjectRecordFailingPartWayLeavesNothingBehind)
{
    install_record_disposals();
    std::ifstream in(std::string(QUOREL_FIXTURES) + "/documents/slider_failed_inside.qrm", std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(file.size(), 128u);
    Handle bytes = NewHandle(Size(file.size()));
    std::memcpy(*bytes, file.data(), file.size());
    Open_Result r;
    if (read_document_bytes(bytes, &r) == 0)
        books.push_back(r.book); // disposed at the end; the leak checker sees what stays
    DisposeHandle(bytes);
}
