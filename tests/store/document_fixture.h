// A document built in memory for the document tests: a Book with its Book-level Act, one Play
// with two Acts (pages, sequences, a Script with run and sector settings, controller map
// entries), a Manuscript holding a Model, preferences, a print setup and a font map; with helpers
// that save a document to bytes and read it back, and that compare two trees field by field.
#pragma once

#include "model_fixture.h"

#include "store/containers/bitset.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/document/font_map.h"
#include "store/document/print_setup.h"
#include "store/stream/dependents.h"
#include "toolbox/fonts/fonts.h"

#include <algorithm>
#include <string>
#include <vector>


// A null handle becomes the text "<null>", so a missing title and an empty one compare as
// different. Any other title is read as zero-terminated characters.
inline std::string title_of(Handle title) { return title ? std::string(*title) : std::string("<null>"); }

// Copies the handles in index order, not the records behind them. Two vectors taken from one tree
// can therefore be compared by handle to check identity, and later inserts into the list do not
// change a vector already taken.
inline std::vector<Handle> list_elements(List_Handle list)
{
    std::vector<Handle> out;
    for (SInt32 i = 0; i < list_cursor_count(list); ++i)
        out.push_back(static_cast<Handle>(list_cursor_nth(list, i)));
    return out;
}

// Plain handles without a destructor. build registers only the Book in DocumentTest::books, so a
// test that holds this struct must not dispose of the Book itself.
struct Built_Document {
    Book_Handle book = nullptr;
    Book_Handle play = nullptr;
    Act_Handle book_act = nullptr;
    Act_Handle act1 = nullptr, act2 = nullptr;
    Manuscript_Handle manuscript = nullptr;
    Model_Handle model = nullptr;
};

// The services and hooks that these tests replace are shared by the whole process, so they are
// reset both before and after each test. A Book put into books lives until TearDown.
class DocumentTest : public ModelTest {
protected:
    std::vector<Book_Handle> books; // disposed at the end

    // The base fixture is set up first, then the document services are put back to their defaults.
    // A test may install its own procedures afterwards, in its body.
    void SetUp() override
    {
        ModelTest::SetUp();
        story_services().document_prefs = book_record_prefs;
        reset_document_tree_services();
        reset_document_run_hooks();
        reset_document_dde_hooks();
        reset_print_driver_services();
        document_file_words() = Document_File_Words{};
    }
    // Books go first, while the hooks the test installed are still in place and the base fixture
    // is still up. Resetting afterwards keeps a test's own procedures from reaching the next test.
    void TearDown() override
    {
        for (Book_Handle b : books)
            dispose_book(b);
        reset_document_tree_services();
        reset_document_run_hooks();
        reset_document_dde_hooks();
        reset_print_driver_services();
        document_file_words() = Document_File_Words{};
        ModelTest::TearDown();
    }

    // Fills nearly every field with a distinct value other than zero, so that a field that is
    // dropped, swapped or read from the wrong offset shows up in the comparison. Nothing is
    // asserted here; the caller checks what it needs.
    Built_Document build()
    {
        Built_Document d;
        d.book = new_book();
        // Registered as soon as it exists, so TearDown disposes of it even if an assertion ends
        // the test early.
        books.push_back(d.book);
        set_record_title(&(*d.book)->title, "The Book");
        Book_Prefs *bp = reinterpret_cast<Book_Prefs *>(*(*d.book)->prefs);
        // Four different bytes: reading them in the wrong order would give 0x04030201.
        bp->word_0 = 0x01020304;
        bp->permission_mask = 0xF0F0;
        bp->flag_word = kBookSkipStartup | kBookFillScreen;
        bp->window_size_code = 5;
        bp->bytes_14[3] = 14;
        // By the offsets in the names, index 31 is the last byte before word_62 (30 + 31 = 61). In
        // the same way 84 + 15 = 99 comes just before byte_100 and 101 + 32 = 133 just before
        // bytes_134, so a copy one byte short is noticed.
        bp->bytes_30[31] = 30;
        bp->word_62 = -62;
        bp->word_64 = 64;
        bp->bytes_68[0] = 68;
        bp->bytes_84[15] = 84;
        bp->byte_100 = 100;
        bp->bytes_101[32] = 101;
        // Index 32 is the last of the 33 bytes that are saved from this array. A value set further
        // on would not come back, and the memcmp over the whole record in expect_same_tree would
        // fail.
        bp->bytes_134[32] = 134;
        bp->bytes_262[0] = 62;

        d.book_act = new_act(Handle(d.book), true);
        (*d.book)->act = Handle(d.book_act);
        set_record_title(&(*d.book_act)->title, "Book act");
        new_scene(d.book_act, nullptr);

        d.play = new_play(d.book);
        set_record_title(&(*d.play)->title, "Play one");
        Play_Prefs *pp = reinterpret_cast<Play_Prefs *>(*(*d.play)->prefs);
        // 0.25, 1.5 and -2.75 are exact in binary, so they can be compared byte for byte, and the
        // test of the stored layout can search for the bytes of 0.25.
        pp->report_interval = 0.25;
        pp->movie_seconds_per_time = 1.5;
        pp->seconds_per_time = -2.75;
        pp->word_24 = 0xDEADBEEF;
        pp->flag_word = kPrefReportEveryDt | kPrefDocumentLock;
        // Only the highest and lowest bits are set; with its bytes swapped the word would be
        // 0x0180.
        pp->option_word = 0x8001;
        pp->word_34 = 34;
        pp->word_36 = 36;
        // Slot i holds i + 1, so no slot looks unset; slot 0 holds 1, which the layout test
        // expects at offset 38.
        for (int i = 0; i < kToolColourSlots; ++i)
            pp->tool_colours[i] = UInt8(i + 1);
        pp->graph_options = 3;
        pp->high_tool_colour = 70;
        pp->byte_71 = 71;
        // A negative value shows whether the sign survives: as 16 bits, -72 is 0xFFB8.
        pp->table_default = -72;
        pp->word_74 = 74;
        pp->word_76 = 76;
        pp->short_78 = 1;
        auto print = reinterpret_cast<Print_Setup_Handle>((*d.play)->print_setup);
        // The product is cut to one byte: index 37 gives 259, stored as 3. Neighbouring bytes
        // always differ, so a swapped pair that is not swapped back is noticed.
        for (Size i = 0; i < kTPrintSize; ++i)
            (*(*print)->print_record)[i] = char(i * 7);

        d.act1 = new_act(Handle(d.play), false);
        d.act2 = new_act(Handle(d.play), false);
        // act2 goes in first and act1 is then inserted with the cursor at 0, so act1 comes to
        // stand before act2. The index used in the last step depends on this order.
        list_cursor_insert((*d.play)->list, Handle(d.act2));
        list_cursor_go_to((*d.play)->list, 0);
        list_cursor_insert((*d.play)->list, Handle(d.act1));
        // The cursor rests on act2 while the Play's act slot names act1. A reader that reset the
        // cursor to 0, or took one of the two from the other, would fail expect_same_tree.
        list_cursor_go_to((*d.play)->list, 1); // act2 current
        (*d.play)->act = Handle(d.act1);
        set_record_title(&(*d.act1)->title, "Act one");
        set_record_title(&(*d.act2)->title, "Act two");
        (*d.act1)->word_36 = 1234;
        // s1 gets a drawing and s2 does not, so expect_same_pages meets both cases.
        Scene_Handle s1 = new_scene(d.act1, nullptr);
        (*s1)->drawing = new_drawing_model(kScenePage, s1);
        Scene_Handle s2 = new_scene(d.act1, nullptr);
        set_record_title(&(*s1)->title, "Scene one");
        set_record_title(&(*s2)->title, "Scene two");
        Scene_Handle p1 = new_panel(d.act1, nullptr);
        (*p1)->drawing = new_drawing_model(kPanelPage, p1);
        set_record_title(&(*p1)->title, "Panel one");
        // The sequences take the handles of Scenes already made for this Act, with s2 in both
        // sequences. After reading, they must again refer to the Act's own Scene records.
        list_cursor_insert((*d.act1)->sequence_1, Handle(s2));
        list_cursor_insert((*d.act1)->sequence_1, Handle(s1));
        list_cursor_insert((*d.act1)->sequence_2, Handle(s2));
        Script *script = *(*d.act1)->script;
        (*script->run_specs)->start_time = 1;
        (*script->run_specs)->stop_time = 99;
        (*script->run_specs)->dt = 0.125;
        (*script->sector_specs)->sector_run_on = 1;
        (*script->sector_specs)->byte_5 = 5;
        // Bits 7 and 200 lie in different bytes, far apart, and both fall within the 300 bits that
        // expect_same_act compares.
        bitset_set(7, reinterpret_cast<SET *>((*script->sector_specs)->sector_set));
        bitset_set(200, reinterpret_cast<SET *>((*script->sector_specs)->sector_set));

        d.model = new_model();
        d.manuscript = new_manuscript(d.play, d.model);
        // The Model's variables, with their diagram objects in the model layer.
        push_simulation_model(model_simulation(d.model));
        // create_diagram_entity is given no Model, so the new Model's simulation and drawing have
        // to be current while the variables are made.
        push_drawing_model(model_layer_drawing(d.model));
        const struct { UInt8 kind; const char *name; const char *equation; } vars[] = {
            {'s', "Population", "1000"}, {'f', "births", "Population * birth_rate"}, {'c', "birth_rate", "0.03"}};
        for (const auto &v : vars) {
            SInt16 object = create_diagram_entity(v.kind, Point{40, 40}, kNoIndex, false);
            // The object's index in the drawing is not its entity index, so it is translated
            // through the Model before the entity is looked up. A null entity is passed over
            // without a name or equation.
            Entity_Handle e = entity_at(object_to_entity_index(d.model, object));
            if (e) {
                set_entity_name(e, v.name, SInt16(std::strlen(v.name)));
                set_entity_equation(e, v.equation, SInt16(std::strlen(v.equation)));
            }
        }
        // Popped in the reverse order of the pushes, so that what was current before build is
        // current again.
        pop_drawing_model();
        pop_simulation_model();
        const char *path = "/models/population/world.qrm";
        (*d.manuscript)->location.name[0] = UInt8(std::strlen(path));
        // The name is length-prefixed: name[0] holds 28 and the characters fill name[1] to
        // name[28]. No closing zero is copied, so a reader has to go by the count, as
        // expect_same_tree does.
        std::memcpy((*d.manuscript)->location.name + 1, path, std::strlen(path));

        // The two entries differ in their first reference (3 and 5) and have an empty second one.
        // expect_same_act compares only the number of entries.
        add_controller_map_entry(d.act1, make_ref(model_simulation(d.model), 3), make_ref(nullptr, -1));
        add_controller_map_entry(d.act1, make_ref(model_simulation(d.model), 5), make_ref(nullptr, -1));
        return d;
    }

    // Saves to bytes (asserting success) and reads back; the read Book is disposed at the end.
    Book_Handle round_trip(Book_Handle book, Open_Result *result = nullptr)
    {
        Handle bytes = nullptr;
        SInt32 err = write_document_bytes(book, kModelDocumentType, &bytes);
        // EXPECT is used because the fatal ASSERT macros need a function that returns void. A
        // failure therefore gives a null Book, and the caller has to check for null before going
        // on.
        EXPECT_EQ(err, 0) << stream_error_text(err);
        if (err)
            return nullptr;
        Open_Result r;
        err = read_document_bytes(bytes, &r);
        // The bytes are gone before the caller sees the tree, so the read Book has to stand
        // without them.
        DisposeHandle(bytes);
        EXPECT_EQ(err, 0) << shell.last_text();
        // Registered even when an error came back along with a Book, so that Book is disposed of
        // too.
        if (r.book)
            books.push_back(r.book);
        if (result)
            *result = r;
        return r.book;
    }
};

// a is the expected drawing. A fatal assertion here leaves only this function; the calling
// comparison carries on.
inline void expect_same_drawing(Drawing_Handle a, Drawing_Handle b)
{
    ASSERT_TRUE(a && b);
    EXPECT_EQ(drawing_kind(a), drawing_kind(b));
    // The index ends have to agree before the loop, since the indexes of a are used to look up
    // objects in b.
    ASSERT_EQ(object_index_end(a), object_index_end(b));
    for (SInt16 i = first_object_index(a); i != object_index_end(a); i = next_object_index(a, i)) {
        Object_Handle oa = drawing_object_handle(a, i), ob = drawing_object_handle(b, i);
        ASSERT_NE(ob, nullptr) << i;
        EXPECT_EQ((*oa)->kind, (*ob)->kind);
        EXPECT_EQ((*oa)->location.h, (*ob)->location.h);
        EXPECT_EQ((*oa)->location.v, (*ob)->location.v);
        EXPECT_EQ((*oa)->entity_index, (*ob)->entity_index);
    }
}

// Entities are paired by index, not by name, so the read Model has to keep each one at its old
// index.
inline void expect_same_model(Model_Handle a, Model_Handle b, Handle manuscript_b)
{
    EXPECT_EQ((*b)->manuscript, manuscript_b);
    EXPECT_EQ((*a)->current_layer, (*b)->current_layer);
    Simulation_Handle sa = (*a)->simulation, sb = (*b)->simulation;
    ASSERT_TRUE(sa && sb);
    // The back reference has to name the read Model itself, not the one that was saved.
    EXPECT_EQ((*b)->simulation[0]->model, b);
    EXPECT_EQ((*(*sa)->run_specs)->entity_count, (*(*sb)->run_specs)->entity_count);
    EXPECT_EQ((*(*sa)->run_specs)->dt, (*(*sb)->run_specs)->dt);
    for (SInt16 i = first_entity_index(sa); i != entity_index_end(sa); i = next_entity_index(sa, i)) {
        Entity_Handle ea = model_entity_handle(sa, i), eb = model_entity_handle(sb, i);
        ASSERT_NE(eb, nullptr) << i;
        EXPECT_EQ((*ea)->kind, (*eb)->kind);
        EXPECT_EQ(title_of((*ea)->name), title_of((*eb)->name));
        EXPECT_EQ(title_of((*ea)->equation), title_of((*eb)->equation));
    }
    expect_same_drawing((*a)->model_layer, (*b)->model_layer);
    expect_same_drawing((*a)->process_layer, (*b)->process_layer);
}

// Field-by-field comparison of two trees (owners checked against each tree's own records).
inline void expect_same_pages(List_Handle a, List_Handle b, Handle owner_b)
{
    // Fatal, because the loop below indexes eb by the size of ea.
    ASSERT_EQ(list_cursor_count(a), list_cursor_count(b));
    EXPECT_EQ(list_cursor_index(a), list_cursor_index(b));
    std::vector<Handle> ea = list_elements(a), eb = list_elements(b);
    for (size_t i = 0; i < ea.size(); ++i) {
        auto sa = reinterpret_cast<Scene_Handle>(ea[i]);
        auto sb = reinterpret_cast<Scene_Handle>(eb[i]);
        EXPECT_EQ(title_of((*sa)->title), title_of((*sb)->title));
        EXPECT_EQ((*sb)->owner, owner_b);
        // Either both pages have a drawing or neither has, so testing only sb below is enough to
        // dereference both.
        ASSERT_EQ((*sa)->drawing == nullptr, (*sb)->drawing == nullptr);
        if ((*sb)->drawing) {
            EXPECT_EQ(drawing_kind((*sa)->drawing), drawing_kind((*sb)->drawing));
            EXPECT_EQ((*(*sb)->drawing)->owner, static_cast<void *>(sb));
        }
    }
}

inline void expect_same_act(Act_Handle a, Act_Handle b, Handle owner_b)
{
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*b)->owner, owner_b);
    EXPECT_EQ((*a)->owner_kind, (*b)->owner_kind);
    EXPECT_EQ((*a)->word_36, (*b)->word_36);
    EXPECT_EQ(title_of((*a)->title), title_of((*b)->title));
    expect_same_pages((*a)->scenes, (*b)->scenes, Handle(b));
    expect_same_pages((*a)->panels, (*b)->panels, Handle(b));
    expect_same_pages((*a)->sequence_1, (*b)->sequence_1, Handle(b));
    expect_same_pages((*a)->sequence_2, (*b)->sequence_2, Handle(b));
    // The sequences hold the Act's own Scenes, not copies.
    std::vector<Handle> scenes = list_elements((*b)->scenes);
    // Compared by handle: a Scene read a second time as a separate record would have equal fields
    // and still fail here.
    for (Handle s : list_elements((*b)->sequence_1))
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), s), scenes.end());
    Script_Handle sa = (*a)->script, sb = (*b)->script;
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ((*sb)->act, Handle(b));
    Sector_Specs_Handle xa = (*sa)->sector_specs, xb = (*sb)->sector_specs;
    ASSERT_TRUE(xa && xb);
    EXPECT_EQ((*xa)->sector_run_on, (*xb)->sector_run_on);
    EXPECT_EQ((*xa)->byte_5, (*xb)->byte_5);
    const SET *ta = reinterpret_cast<const SET *>((*xa)->sector_set);
    const SET *tb = reinterpret_cast<const SET *>((*xb)->sector_set);
    for (SInt32 bit = 0; bit < 300; ++bit)
        EXPECT_EQ(bitset_test(bit, ta), bitset_test(bit, tb)) << bit;
    EXPECT_EQ(list_count((*a)->controller_map), list_count((*b)->controller_map));
    EXPECT_EQ(list_count((*a)->draw_indexes), list_count((*b)->draw_indexes));
}

inline void expect_same_tree(Book_Handle a, Book_Handle b)
{
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*b)->owner, nullptr);
    EXPECT_EQ(title_of((*a)->title), title_of((*b)->title));
    ASSERT_TRUE((*a)->prefs && (*b)->prefs);
    // The comparison covers the whole record, including bytes that are not saved. It holds because
    // build leaves those at zero and the reader gives zero for them.
    EXPECT_EQ(std::memcmp(*(*a)->prefs, *(*b)->prefs, sizeof(Book_Prefs)), 0);
    expect_same_act(reinterpret_cast<Act_Handle>((*a)->act), reinterpret_cast<Act_Handle>((*b)->act), Handle(b));
    std::vector<Handle> pa = list_elements((*a)->list), pb = list_elements((*b)->list);
    ASSERT_EQ(pa.size(), pb.size());
    EXPECT_EQ(list_cursor_index((*a)->list), list_cursor_index((*b)->list));
    for (size_t i = 0; i < pa.size(); ++i) {
        // A Play uses the same record type as a Book; what differs is its prefs block, which is
        // why sizeof(Play_Prefs) is compared below.
        auto qa = reinterpret_cast<Book_Handle>(pa[i]);
        auto qb = reinterpret_cast<Book_Handle>(pb[i]);
        EXPECT_EQ((*qb)->owner, Handle(b));
        EXPECT_EQ(title_of((*qa)->title), title_of((*qb)->title));
        ASSERT_TRUE((*qa)->prefs && (*qb)->prefs);
        EXPECT_EQ(std::memcmp(*(*qa)->prefs, *(*qb)->prefs, sizeof(Play_Prefs)), 0);
        auto pra = reinterpret_cast<Print_Setup_Handle>((*qa)->print_setup);
        auto prb = reinterpret_cast<Print_Setup_Handle>((*qb)->print_setup);
        ASSERT_TRUE(pra && prb);
        EXPECT_EQ((*pra)->valid, (*prb)->valid);
        EXPECT_EQ(std::memcmp(*(*pra)->print_record, *(*prb)->print_record, kTPrintSize), 0);
        std::vector<Handle> aa = list_elements((*qa)->list), ab = list_elements((*qb)->list);
        ASSERT_EQ(aa.size(), ab.size());
        EXPECT_EQ(list_cursor_index((*qa)->list), list_cursor_index((*qb)->list));
        for (size_t k = 0; k < aa.size(); ++k)
            expect_same_act(reinterpret_cast<Act_Handle>(aa[k]), reinterpret_cast<Act_Handle>(ab[k]), pb[i]);
        // The Play's Act slot names one of its own Acts.
        if ((*qa)->act) {
            // Handles differ between the trees, so the Act is matched by position: act1 at index 0
            // of a must be ab[0] in b. If the slot names no Act of the list, the search gives
            // aa.size(), which equals ab.size(), and the next check fails.
            size_t at = size_t(std::find(aa.begin(), aa.end(), (*qa)->act) - aa.begin());
            ASSERT_LT(at, ab.size());
            EXPECT_EQ((*qb)->act, ab[at]);
        }
        auto ma = reinterpret_cast<Manuscript_Handle>((*qa)->manuscript);
        auto mb = reinterpret_cast<Manuscript_Handle>((*qb)->manuscript);
        ASSERT_EQ(ma == nullptr, mb == nullptr);
        if (ma) {
            EXPECT_EQ((*mb)->play, pb[i]);
            EXPECT_EQ(std::string(reinterpret_cast<char *>((*ma)->location.name + 1), (*ma)->location.name[0]),
                      std::string(reinterpret_cast<char *>((*mb)->location.name + 1), (*mb)->location.name[0]));
            ASSERT_EQ((*ma)->model == nullptr, (*mb)->model == nullptr);
            if ((*ma)->model)
                expect_same_model((*ma)->model, (*mb)->model, Handle(mb));
        }
        auto fa = reinterpret_cast<Font_Map_Handle>((*qa)->font_map);
        auto fb = reinterpret_cast<Font_Map_Handle>((*qb)->font_map);
        ASSERT_TRUE(fa && fb);
        ASSERT_EQ(font_map_count(fa), font_map_count(fb));
        // current_font is left out, since matching sets it from the fonts installed where the
        // document is read.
        for (SInt32 k = 0; k < font_map_count(fa); ++k) {
            EXPECT_EQ(font_map_entry(fa, k)->saved_font, font_map_entry(fb, k)->saved_font);
            EXPECT_EQ(title_of(font_map_entry(fa, k)->name), title_of(font_map_entry(fb, k)->name));
        }
    }
}
