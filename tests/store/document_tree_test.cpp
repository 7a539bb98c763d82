/*
 * Builds a small document in memory, stores it, reads it back and checks the tree, the current
 * parts and the callbacks that reading leaves behind. Tests that only compare go through build()
 * and round_trip(); those that look into or alter the stored form use write_document_bytes and
 * read_document_bytes, and two store a single record through a counting stream and then a handle
 * stream. The reader and the tests share current_parts() and the hooks of
 * document_tree_services(), so a hook has to be set before the round trip that should reach it.
 * Hooks report through function-local statics, which outlive a test and are therefore reset at its
 * start.
 */
#include "document_fixture.h"
#include "record_fixture.h"
#include "stream_test_util.h"

#include "store/document/prefs_streams.h"
#include "store/interface/interface_services.h"
#include "store/interface/media_records.h"

#include <algorithm>

namespace {

TEST_F(DocumentTest, BuiltDocumentReopensTheSame)
{
    Built_Document d = build();
    Open_Result r;
    Book_Handle back = round_trip(d.book, &r);
    ASSERT_NE(back, nullptr);
    expect_same_tree(d.book, back);
    // expect_same_tree compares the two trees, while this check looks at the reopened tree alone.
    EXPECT_TRUE(document_tree_sound(back));
    // Reading leaves the parts of the last Play current.
    std::vector<Handle> plays = list_elements((*back)->list);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(current_parts().book, Handle(back));
    EXPECT_EQ(current_parts().play, plays[0]);
    // A Play is held in the same record type as the Book, hence the cast to Book_Handle. The
    // current Act is the first in the Play's list.
    EXPECT_EQ(current_parts().act, list_cursor_nth((*reinterpret_cast<Book_Handle>(plays[0]))->list, 0));
    EXPECT_EQ(current_parts().manuscript, (*reinterpret_cast<Book_Handle>(plays[0]))->manuscript);
    EXPECT_EQ(current_parts().model, (*reinterpret_cast<Manuscript_Handle>(current_parts().manuscript))->model);
}

TEST_F(DocumentTest, ActReferenceListsAreStoredEightBytesAReference)
{
    Built_Document d = build(); // two controller-map entries, for entities 3 and 5
    // A reference to slot 2 of the model layer goes at the end of the Act's draw_indexes, giving
    // that list a count of 1. A controller-map entry holds two references, entity and control, so
    // its stored payload is 2 x 8 = 16 bytes.
    Model_Index where = make_ref((*d.model)->model_layer, 2);
    list_insert(&where, list_end((*d.act1)->draw_indexes), (*d.act1)->draw_indexes);
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    // The length comes from GetHandleSize because the bytes contain zeros. The copy stays usable
    // after the Handle is disposed.
    std::vector<UInt8> all(reinterpret_cast<UInt8 *>(*bytes), reinterpret_cast<UInt8 *>(*bytes) + GetHandleSize(bytes));
    DisposeHandle(bytes);
    // LIST fields: capacity 4, payload size (16 for a Model_Index and a Draw_Index, 8 for a
    // Draw_Index), kind 0, count.
    for (const std::vector<UInt8> &fields : {bytes_of({0, 0, 0, 4, 0, 0, 0, 16, 0, 0, 0, 0, 0, 2}),
                                             bytes_of({0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 0, 0, 1})})
        EXPECT_NE(std::search(all.begin(), all.end(), fields.begin(), fields.end()), all.end());

    // The search shows only that the list fields occur somewhere in the bytes. Reading them back
    // shows that the references behind those fields keep their indexes and their order.
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*back)->list, 0));
    auto act = reinterpret_cast<Act_Handle>(list_cursor_nth((*play)->list, 0));
    std::vector<SInt16> entities;
    for (const Entity_Controller_Map &e : list_values<Entity_Controller_Map>((*act)->controller_map)) {
        entities.push_back(e.entity.index);
        EXPECT_EQ(e.control.index, kNoIndex);
    }
    EXPECT_EQ(entities, (std::vector<SInt16>{3, 5}));
    std::vector<Model_Index> draws = list_values<Model_Index>((*act)->draw_indexes);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].index, 2);
}

TEST_F(DocumentTest, ListsCallTheirChangeCallbacksAfterReading)
{
    static int acts_switched;
    acts_switched = 0;
    document_tree_services().switch_act = [](void *, void *) { ++acts_switched; };
    Built_Document d = build();
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*back)->list, 0));
    // The reader has to put the hook into the new list itself, since the list is a fresh one and
    // not the list that build() made.
    EXPECT_EQ((*(*play)->list)->change_callback, document_tree_services().switch_act);
    list_cursor_go_to((*play)->list, 0);
    // The counter was 0 before the build, so a total of 1 means that neither building nor reading
    // called the hook and that the single cursor move did.
    EXPECT_EQ(acts_switched, 1);
}

TEST_F(DocumentTest, ActOwnerIsStoredUnderTheNameItsOwnerKindSelects)
{
    Built_Document d = build();
    // Changing the kind word without the owner breaks the document: the Play would be stored
    // under the name "Book". The save refuses it rather than write a document that cannot be read.
    (*d.act1)->owner_kind = kActOwnedByBook;
    Handle bytes = nullptr;
    // A refused save leaves the Handle null, so there is nothing to dispose. The tree itself is
    // not spoiled: once owner_kind is 0 again, the same document makes the round trip below.
    EXPECT_NE(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
    EXPECT_EQ(bytes, nullptr);
    (*d.act1)->owner_kind = 0;
    // An Act of the Book keeps the Book as its owner through the name "Book".
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    // This is the Act hung directly from the Book, not one from a Play's list. Its owner must be
    // the Book just read and not the one that was saved.
    auto act = reinterpret_cast<Act_Handle>((*back)->act);
    EXPECT_EQ((*act)->owner_kind, kActOwnedByBook);
    EXPECT_EQ((*act)->owner, Handle(back));
}

TEST_F(DocumentTest, ManuscriptPathIsDataWithPortableSeparators)
{
    Built_Document d = build();
    const char *path = "Disk:models\\world:pop.qrm";
    (*d.manuscript)->location.name[0] = UInt8(std::strlen(path));
    // The name is a Pascal string: byte 0 holds the length, here 25, and the characters start at
    // byte 1. No closing zero is copied, so readers must go by the length byte.
    std::memcpy((*d.manuscript)->location.name + 1, path, std::strlen(path));
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*back)->list, 0));
    auto m = reinterpret_cast<Manuscript_Handle>((*play)->manuscript);
    EXPECT_EQ(std::string(reinterpret_cast<char *>((*m)->location.name + 1), (*m)->location.name[0]),
              "Disk/models/world/pop.qrm");
    // After reading, the name alone carries the location: volume and directory are 0 and there is
    // no alias.
    EXPECT_EQ((*m)->location.volume, 0);
    EXPECT_EQ((*m)->location.directory, 0);
    EXPECT_EQ((*m)->alias, nullptr);
}

TEST_F(DocumentTest, LongManuscriptPathKeepsItsWholePath)
{
    Built_Document d = build();
    // The parts add up to 1 + 100 + 1 + 120 + 10 = 232 characters, which still fits the length
    // byte with its limit of 255.
    std::string path = "/" + std::string(100, 'd') + "/" + std::string(120, 'e') + "/model.qrm";
    (*d.manuscript)->location.name[0] = UInt8(path.size());
    std::memcpy((*d.manuscript)->location.name + 1, path.data(), path.size());
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*back)->list, 0));
    auto m = reinterpret_cast<Manuscript_Handle>((*play)->manuscript);
    EXPECT_EQ(std::string(reinterpret_cast<char *>((*m)->location.name + 1), (*m)->location.name[0]), path);
}

// A Manuscript record of version 256 has no Pathname: it reads with an empty name.
TEST_F(DocumentTest, OldManuscriptHasNoPath)
{
    Built_Document d = build();
    Handle bytes = NewHandle(0);
    // The record is written twice, first to a counting stream and then to the handle stream opened
    // with it. Flag, record and version must be the same in both passes, or the counts would
    // describe another record than the one stored.
    Stream counting = open_counting_stream(nullptr);
    stream_set_caller_flag(counting, true); // no owner: the Play is not written here
    stream_write_object(counting, write_manuscript, "Manuscript", d.manuscript, kStoreHandle, false, 256);
    Stream w = open_handle_stream(&bytes, nullptr, true, counting);
    stream_set_caller_flag(w, true);
    stream_write_object(w, write_manuscript, "Manuscript", d.manuscript, kStoreHandle, false, 256);
    ASSERT_EQ(stream_error(w), 0);
    // The writing stream was opened with the counting stream, so it is closed first.
    close_stream(w);
    close_stream(counting);
    Stream r = open_handle_stream(&bytes, nullptr, false, nullptr);
    auto m = static_cast<Manuscript_Handle>(stream_read_object(r, read_manuscript, "Manuscript", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((*m)->location.name[0], 0);
    EXPECT_EQ(stream_user_value(r), 1);
    close_stream(r);
    DisposeHandle(bytes);
    // No Book holds this Manuscript, so the test frees it by hand. The Model goes first because it
    // is reached through the Manuscript.
    release_model((*m)->model);
    DisposeHandle(Handle(m));
    // Reading sets the current parts, so they could still name the records just freed. They are
    // all cleared and the fixture's own Model is made current again.
    current_parts() = Current_Parts{};
    current_parts().model = model;
}

TEST_F(DocumentTest, PlaysOfRelease5AndBeforeGetAnEmptyFontMap)
{
    Built_Document d = build();
    auto map = reinterpret_cast<Font_Map_Handle>((*d.play)->font_map);
    // A text object with a known font gives the map something to collect; the object goes into the
    // Model's own layer.
    Object_Handle t = new_object_record('t');
    (*t)->font = font_number_at(0);
    add_drawing_object(model_layer_drawing(d.model), t);
    // collect_font_map is given only the map, so the Model holding the new object is made current
    // before the call.
    current_parts().model = d.model;
    collect_font_map(map);
    SInt32 fonts = font_map_count(map);
    // With no fonts collected, both releases below would expect 0 and the test could not tell them
    // apart.
    ASSERT_GT(fonts, 0);
    // The two releases lie on either side of the change: 0x0500 gets an empty map and 0x0501 keeps
    // its fonts. The release is patched into bytes 2 and 3, high byte first, so 0x0501 is stored
    // as 5 and 1 in an otherwise equal document.
    for (UInt16 release : {UInt16(0x0500), UInt16(0x0501)}) {
        Handle bytes = nullptr;
        ASSERT_EQ(write_document_bytes(d.book, kModelDocumentType, &bytes), 0);
        (*bytes)[2] = char(release >> 8);
        (*bytes)[3] = char(release);
        Open_Result r;
        ASSERT_EQ(read_document_bytes(bytes, &r), 0) << shell.last_text();
        DisposeHandle(bytes);
        // The fixture disposes the Books in this list at the end, so the Book is added as soon as
        // the read has succeeded.
        books.push_back(r.book);
        EXPECT_EQ(r.release, release);
        auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*r.book)->list, 0));
        auto read_map = reinterpret_cast<Font_Map_Handle>((*play)->font_map);
        ASSERT_NE(read_map, nullptr);
        EXPECT_EQ(font_map_count(read_map), release == 0x0500 ? 0 : fonts);
        // Outside a read the words are the program's own again.
        EXPECT_EQ(document_file_words().release, kProgramRelease);
    }
}

TEST_F(DocumentTest, DocumentWithoutWindowsGetsTheDefaultWindows)
{
    static int defaults;
    defaults = 0;
    document_tree_services().make_default_windows = [](Handle) { ++defaults; };
    Built_Document d = build();
    ASSERT_NE(round_trip(d.book), nullptr);
    // One call comes from the one reading. The next test stores windows and expects no call at
    // all.
    EXPECT_EQ(defaults, 1);
}

TEST_F(DocumentTest, ModelWindowsAreSavedAndRecreated)
{
    static std::vector<std::pair<SInt16, Rect>> made;
    static int defaults;
    made.clear();
    defaults = 0;
    document_tree_services().window_count = [] { return SInt32(2); };
    // Window 0 answers with view 6 and top 10, window 1 with view 3 and top 11, so the checks
    // below can tell them apart and see their order.
    document_tree_services().window_at = [](SInt32 n, SInt16 *kind, SInt16 *view, SInt16 *visible, Rect *frame, Handle *pad) {
        *kind = SInt16(n == 0 ? 13 : 11);
        *view = SInt16(n == 0 ? 6 : 3);
        *visible = 1;
        *frame = Rect{SInt16(10 + n), 20, 300, 400};
        *pad = nullptr;
    };
    document_tree_services().make_model_window = [](Handle book, SInt16 view, SInt16, Rect frame) {
        // The Book being read must already be current when its windows are made.
        EXPECT_EQ(book, current_parts().book);
        made.push_back({view, frame});
        return true;
    };
    document_tree_services().make_default_windows = [](Handle) { ++defaults; };
    Built_Document d = build();
    ASSERT_NE(round_trip(d.book), nullptr);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].first, 6);
    EXPECT_EQ(made[1].first, 3);
    EXPECT_EQ(made[1].second.top, 11);
    EXPECT_EQ(made[1].second.right, 400);
    EXPECT_EQ(defaults, 0);
}

TEST_F(DocumentTest, SoundTabThatNamesNoFileIsDroppedAndMarksTheDocumentChanged)
{
    reset_interface_stream_services();
    long marks = document_change_marks();
    Built_Document d = build();
    (*d.book)->sound_tab = new_media_tab();
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->sound_tab, nullptr);
    // The count was taken before build() and is compared by difference, because it runs on from
    // earlier tests. Exactly one mark means that building adds none and that dropping the tab adds
    // one.
    EXPECT_EQ(document_change_marks(), marks + 1);
}

TEST_F(DocumentTest, ClipboardCopiesCarryNoOwners)
{
    Built_Document d = build();
    Handle bytes = NewHandle(0);
    Stream counting = open_counting_stream(nullptr);
    // With the caller flag set the owner is left out, so the Script's Act is not written along
    // with it. Both writing streams need the flag.
    stream_set_caller_flag(counting, true);
    stream_write_object(counting, write_script, "Script", (*d.act1)->script, kStoreHandle, false, kScriptVersion);
    Stream w = open_handle_stream(&bytes, nullptr, true, counting);
    stream_set_caller_flag(w, true);
    stream_write_object(w, write_script, "Script", (*d.act1)->script, kStoreHandle, false, kScriptVersion);
    ASSERT_EQ(stream_error(w), 0);
    close_stream(w);
    close_stream(counting);
    Stream r = open_handle_stream(&bytes, nullptr, false, nullptr);
    auto s = static_cast<Script_Handle>(stream_read_object(r, read_script, "Script", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)->act, nullptr);
    EXPECT_TRUE(sector_run_on((*s)->sector_specs));
    // The stream reads from the Handle, so it is closed before the bytes are disposed.
    close_stream(r);
    DisposeHandle(bytes);
    dispose_script(s);
}

} // namespace
