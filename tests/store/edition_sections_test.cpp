// The edition sections of a document: their stream form, the form of earlier builds, lists that
// would share what they own, and a save, which keeps none of them.
#include "document_fixture.h"
#include "record_fixture.h"

#include "store/document/edition_sections.h"
#include "store/document/pad_streams.h"
#include "store/interface/pad_records.h"
#include "toolbox/files/files.h"

#include <cstddef>
#include <filesystem>
#include <fstream>

namespace {

// A section of `kind` whose info says its container is new; a table section gets the table and
// marks on the rows given.
Handle make_section(SInt16 kind, Handle table = nullptr, std::initializer_list<SInt32> marked = {})
{
    // Both blocks start zeroed, so whatever is not set below stays null or 0: a plain section has
    // no table and no marks, and a table section may be given a null table.
    Handle section = NewHandleClear(Size(sizeof(Section_Record)));
    Handle info = NewHandleClear(Size(sizeof(Section_Info)));
    auto *i = reinterpret_cast<Section_Info *>(*info);
    i->kind = kind;
    i->new_container = 1;
    if (kind == kTableSection) {
        i->table = table;
        i->marks = bitset_create(nullptr, 0, 64, 64);
        for (SInt32 row : marked)
            bitset_set(row, i->marks);
    }
    reinterpret_cast<Section_Record *>(*section)->info = info;
    return section;
}

// Gathers the sections into one block, in the order given. Room is taken for one handle more than
// there are sections, so two sections get three slots while the count ends at 2. The handles go in
// as they are, not as copies, so a handle given twice is in the list twice.
Handle make_list(std::initializer_list<Handle> sections)
{
    Handle h = NewHandleClear(Size(offsetof(Section_List, sections)) + Size(sections.size() + 1) * Size(sizeof(Handle)));
    auto *l = reinterpret_cast<Section_List *>(*h);
    for (Handle s : sections)
        l->sections[l->count++] = s;
    return h;
}

// A null handle gives a null pointer here, which a caller must check before it reads the count.
const Section_List *list_of(Handle h) { return h ? reinterpret_cast<const Section_List *>(*h) : nullptr; }
// The section itself must not be null, because it is dereferenced at once; only a missing info is
// answered with null.
const Section_Info *info_of(Handle section)
{
    Handle info = reinterpret_cast<Section_Record *>(*section)->info;
    return info ? reinterpret_cast<const Section_Info *>(*info) : nullptr;
}

using Edition_Sections = DocumentTest;

// The list pairs a plain section with a table section, so one pass covers infos with and without
// something of their own. What is compared is the state after reading, which differs from what was
// written in one field, new_container.
TEST_F(Edition_Sections, ATableSectionReadsBackWithItsTableAndMarksAndItsContainerTakenAsSaved)
{
    Handle table = NewHandleClear(Size(sizeof(Table_Type)));
    Handle list = make_list({make_section(0), make_section(kTableSection, table, {2, 5})});
    Round_Trip trip([&](Stream s) {
        // The table travels first, as its pad writes it; the section refers to it.
        stream_write_object(s, write_table_type, "table_type", table, kStoreHandle, false, kTableTypeVersion);
        write_section_list_object(s, list);
    });
    // The reader must take the objects in the order they were written. With the table read first,
    // the section's reference can resolve to this very handle, which the check on the table below
    // compares.
    Handle read_table = static_cast<Handle>(
        stream_read_object(trip.reader, read_table_type, "table_type", nullptr, kStoreHandle, false));
    Handle back = read_section_list_object(trip.reader);
    ASSERT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(list_of(back)->count, 2);
    const Section_Info *plain = info_of(list_of(back)->sections[0]);
    const Section_Info *tabled = info_of(list_of(back)->sections[1]);
    ASSERT_TRUE(plain && tabled);
    EXPECT_EQ(plain->kind, 0);
    EXPECT_EQ(tabled->kind, kTableSection);
    // make_section wrote a 1 here, so the 0 comes from reading and is not a field left untouched.
    EXPECT_EQ(tabled->new_container, 0) << "nothing registers it here: its container counts as saved";
    EXPECT_EQ(tabled->table, read_table) << "the table page its pad holds";
    ASSERT_NE(tabled->marks, nullptr);
    // Rows 2 and 5 were marked and row 3 lies between them, so the three tests together show that
    // the marks kept their positions and did not spread.
    EXPECT_TRUE(bitset_test(2, tabled->marks));
    EXPECT_TRUE(bitset_test(5, tabled->marks));
    EXPECT_FALSE(bitset_test(3, tabled->marks));
    // The sections only refer to the table, so it is freed by itself after the list has gone.
    dispose_section_list(&list);
    DisposeHandle(table);
}

// Earlier builds wrote a count and SectionRecords whose infos were raw bytes, kind word first.
void write_counted_sections(Stream stream, void *body)
{
    // Serves as the body writer for the earlier form. It puts out the count as 32 bits and then
    // each section through a descriptor whose nested section_info is copied as raw bytes, with no
    // knowledge of the fields inside.
    auto *l = static_cast<Section_List *>(body);
    stream_write_u32(stream, UInt32(l->count));
    Type_Descriptor *d = make_type_descriptor("SectionRecord", section_record_write_proc, section_record_read_proc,
                                              kSectionRecordVersion,
                                              make_type_descriptor("section_info", raw_write_proc, raw_read_proc, 256, nullptr));
    for (SInt32 i = 0; i < l->count; ++i)
        stream_write_using(stream, d, l->sections[i], kStoreHandle, false);
    free_type_descriptor(d);
}

TEST_F(Edition_Sections, TheFormOfEarlierBuildsStillReads)
{
    // The section is built by hand, since make_section would give it a structured Section_Info
    // where this form needs a plain block of bytes.
    Handle section = NewHandleClear(Size(sizeof(Section_Record)));
    // Seven bytes are given and the language fills the other nine with zeros, which makes up the
    // 16 copied below.
    const UInt8 raw_bytes[16] = {0x00, 0x03, 0, 0, 0, 0, 1};
    Handle raw = NewHandle(16);
    std::memcpy(*raw, raw_bytes, 16);
    reinterpret_cast<Section_Record *>(*section)->info = raw;
    Handle list = make_list({section});
    Round_Trip trip([&](Stream s) {
        // The object carries the same name, Section_List, as it is read under, with version 256;
        // the read below goes through the same function that reads the current form.
        stream_write_object(s, write_counted_sections, "Section_List", list, kStoreHandle, false, 256);
    });
    Handle back = read_section_list_object(trip.reader);
    ASSERT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(list_of(back)->count, 1);
    const Section_Info *info = info_of(list_of(back)->sections[0]);
    ASSERT_NE(info, nullptr);
    // The leading bytes 0x00 0x03 come back as kind 3, high byte first. The 1 further on in the
    // raw bytes turns up neither as a new container nor as marks.
    EXPECT_EQ(info->kind, 3);
    EXPECT_EQ(info->new_container, 0);
    EXPECT_EQ(info->marks, nullptr);
    // The info is raw bytes and not a Section_Info whose fields could be followed, so the three
    // blocks are freed one by one.
    DisposeHandle(raw);
    DisposeHandle(section);
    DisposeHandle(list);
}

// Writing such a list goes through; it is the reader that answers null and leaves an error in the
// stream. Both ways of sharing are tried: the same section twice, and two sections with one info
// between them.
TEST_F(Edition_Sections, AListWhoseSectionsShareWhatTheyOwnIsRefused)
{
    struct Case {
        const char *name;
        bool same_section; // the list names one section twice
    };
    for (const Case c : {Case{"one section twice", true}, Case{"two sections, one info", false}}) {
        SCOPED_TRACE(c.name);
        Handle first = make_section(0);
        // In the first case the list becomes first, first. In the second it holds two records
        // whose info handles are equal.
        Handle second = c.same_section ? first : NewHandleClear(Size(sizeof(Section_Record)));
        if (!c.same_section)
            reinterpret_cast<Section_Record *>(*second)->info = reinterpret_cast<Section_Record *>(*first)->info;
        Handle list = make_list({first, second});
        Round_Trip trip([&](Stream s) { write_section_list_object(s, list); });
        EXPECT_EQ(read_section_list_object(trip.reader), nullptr);
        EXPECT_NE(stream_error(trip.reader), 0) << "each section, info and alias is its list's own";
        // What was read is freed once, by the stream's record of it (the round trip's end).
        if (!c.same_section)
            DisposeHandle(second);
        // This frees the shared info along with first. A separate second was therefore released
        // above as a bare block, and the list goes as a bare block too, so nothing shared is freed
        // twice.
        dispose_section(first);
        DisposeHandle(list);
    }
}

class Edition_Sections_Saved : public DocumentTest {
protected:
    std::filesystem::path folder;
    void SetUp() override
    {
        DocumentTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("quorel_sections_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // Clears what an earlier run may have left under the same name, so the test starts from an
        // empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DocumentTest::TearDown();
    }
};

TEST_F(Edition_Sections_Saved, ADocumentKeepsItsSectionsUntilItIsSavedAndNoFileGoesForThem)
{
    Built_Document d = build();
    (*d.book)->section_list = make_list({make_section(kTableSection, nullptr, {1})});
    (*d.play)->section_list = make_list({make_section(0), make_section(0)});

    // Read back from its bytes, the document holds them as records.
    Book_Handle copy = round_trip(d.book);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE((*copy)->section_list, nullptr);
    EXPECT_EQ(list_of((*copy)->section_list)->count, 1);
    // The play is the first item of the book's list, so cursor position 0 finds its copy.
    auto copy_play = static_cast<Book_Handle>(list_cursor_nth((*copy)->list, 0));
    ASSERT_NE(copy_play, nullptr);
    EXPECT_EQ(list_of((*copy_play)->section_list)->count, 2);

    // Saved, none is registered: the file keeps none, and nothing else in the folder goes.
    std::ofstream(folder / "edition container") << "published";
    // The stream above was a temporary, closed at the end of its statement, so the container file
    // is complete on disk before the save starts.
    FSSpec file{};
    // A file that does not exist yet is the expected answer: the spec is still filled in, and the
    // save below creates the file from it.
    ASSERT_EQ(path_to_fsspec((folder / "sections.qrm").string(), &file), fnfErr);
    ASSERT_EQ(write_document_safely(d.book, &file, kModelDocumentType), 0);
    // The save also empties the lists of the document in memory, for the book and for the play
    // inside it, not only those in the file.
    EXPECT_EQ((*d.book)->section_list, nullptr);
    EXPECT_EQ((*d.play)->section_list, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "edition container"));
    Open_Result opened;
    ASSERT_EQ(open_model_document(&file, &opened), 0);
    books.push_back(opened.book);
    EXPECT_EQ((*opened.book)->section_list, nullptr);
    auto opened_play = static_cast<Book_Handle>(list_cursor_nth((*opened.book)->list, 0));
    EXPECT_EQ((*opened_play)->section_list, nullptr);
}

} // namespace
