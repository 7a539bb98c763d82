// Stream forms of pads with their graph, table and loop pages, and of picture arrays.
#include "store/document/pad_streams.h"

#include "pad_records_fixture.h"
#include "store/document/diagram_streams.h"
#include "store/model/diagram_object.h"
#include "store/model/sense_setup.h"
#include "toolbox/quickdraw/region.h"

#include <cmath>

namespace {

// Writes records to a stream with a chosen version, stored size or flag, reads them back through
// the reader of a Round_Trip, and checks the result together with the stream's error. Tests for
// older or damaged data either pass a lower version to the writer or supply a small writer of
// their own that puts down raw bytes. Some settings, such as the document versions, lie outside
// the stream, and the tests that change them put them back. Regions of the pads that were read are
// disposed by the tests.
class PadStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_fail_after(-1);
        reset_interface_stream_services();
    }
    // Reset after the test as well as before it, so that a test of another fixture does not start
    // with services left by this one.
    void TearDown() override { reset_interface_stream_services(); }
};

} // namespace

TEST_F(PadStreams, PadsWithGraphsTablesAndLoopsReadBackDeepEqual)
{
    Arena a;
    Pads pads = build_pads(a);
    Round_Trip trip([&](Stream s) { write_pad_list_object(s, pads.pad_list); });
    Handle back = read_pad_list_object(trip.reader);
    ASSERT_NE(back, nullptr);
    // Checked apart from the null test: a handle can come back although the stream has recorded an
    // error.
    ASSERT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
    expect_same_pads(pads, back);
    free_regions(back);
}

TEST_F(PadStreams, PadKindWordIsLittleEndianAndWindowsAreResetOnReading)
{
    Arena a;
    Pads pads = build_pads(a);
    auto *p = rec<Pad>(pads.table_pad);
    // Eight different bytes make the rectangle easy to find in the stored data. Its words are
    // stored high byte first, so 0x1112 appears as 11 12, unlike the kind word in front of it.
    p->rect = Rect{0x1112, 0x1314, 0x1516, 0x1718};
    // Both numbers are the same: the pad was showing in its own window. Such a pad reads back with
    // no window at all, while differing numbers mark it as lying on a drawing.
    p->own_window = 9;
    p->showing_window = 9;
    Round_Trip trip([&](Stream s) {
        stream_set_stored_size(s, kPadImageSize);
        stream_write_object(s, write_pad, "Pad", pads.table_pad, kStoreHandle, false, kPadVersion);
    });
    std::vector<UInt8> rect = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    auto at = std::search(trip.bytes.begin(), trip.bytes.end(), rect.begin(), rect.end());
    ASSERT_NE(at, trip.bytes.end());
    // The kind word starts ten bytes before the rectangle. at must be a found position, which the
    // ASSERT above ensures, or these negative offsets would read from the end of the data.
    EXPECT_EQ(at[-10], 1); // the kind word, low byte first
    EXPECT_EQ(at[-9], 0);
    Handle back = static_cast<Handle>(stream_read_object(trip.reader, read_pad, "Pad", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    auto *q = rec<Pad>(back);
    EXPECT_EQ(q->kind, kTablePad);
    EXPECT_EQ(q->showing_window, kNoPadWindow);
    EXPECT_EQ(q->own_window, kNoPadWindow);
    // pad_of stored 26 and 30 in these two members, so the zeros show that reading clears them.
    EXPECT_EQ(q->field_26, 0);
    EXPECT_EQ(q->field_30, 0);
    // Reading gives the pad a region of its own and sets its page position to the first page.
    ASSERT_NE(q->region, nullptr);
    EXPECT_EQ(q->page_position, list_first(q->pages));
    // This pad is also in the list that it names. The loop below therefore skips it, since
    // disposing its region there again would free it twice.
    DisposeRgn(reinterpret_cast<RgnHandle>(q->region));
    // The pad list that the pad names comes with it; free the regions of the pads it holds.
    if (q->pad_list)
        for (Handle other : list_values<Handle>(rec<Pad_List>(q->pad_list)->pads))
            if (other != back)
                DisposeRgn(reinterpret_cast<RgnHandle>(rec<Pad>(other)->region));
}

TEST_F(PadStreams, APadThatLayOnADrawingReadsMarkedSoWithNoWindow)
{
    Arena a;
    Pads pads = build_pads(a);
    auto *p = rec<Pad>(pads.table_pad);
    p->own_window = 9;
    // The showing window differs from the pad's own window, 9. That difference is what turns into
    // kPadOnDrawing; neither number survives, as window numbers mean nothing in a later session.
    p->showing_window = 12; // the drawing window of the saving session
    Round_Trip trip([&](Stream s) {
        stream_set_stored_size(s, kPadImageSize);
        stream_write_object(s, write_pad, "Pad", pads.table_pad, kStoreHandle, false, kPadVersion);
    });
    Handle back = static_cast<Handle>(stream_read_object(trip.reader, read_pad, "Pad", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    auto *q = rec<Pad>(back);
    EXPECT_EQ(q->showing_window, kPadOnDrawing);
    EXPECT_EQ(q->own_window, kNoPadWindow);
    // Same order as in the test before: free the region of this pad, then those of the other pads
    // in its list, leaving this one out.
    DisposeRgn(reinterpret_cast<RgnHandle>(q->region));
    if (q->pad_list)
        for (Handle other : list_values<Handle>(rec<Pad_List>(q->pad_list)->pads))
            if (other != back)
                DisposeRgn(reinterpret_cast<RgnHandle>(rec<Pad>(other)->region));
}

// The refusal is checked in both directions. Writing reports error 1001, and reading gives a null
// handle with kStreamUnknownObject. The second half needs its own writer, because write_pad
// refuses to produce such data.
TEST_F(PadStreams, PadOfAnUnknownKindIsRefused)
{
    Arena a;
    Pad *p;
    Handle pad = a.record<Pad>(&p);
    p->kind = 7;
    SInt32 error = 0;
    written_bytes([&](Stream s) { stream_write_object(s, write_pad, "Pad", pad, kStoreHandle, false, kPadVersion); },
                  &error);
    EXPECT_EQ(error, 1001);
    // A stored pad of kind 7: the 54 bytes, nothing after.
    static UInt8 image[54];
    // The kind word is stored low byte first, so setting byte 0 alone makes the kind 7.
    image[0] = 7;
    auto writer = [](Stream s, void *) { stream_write_bytes(s, image, 54); };
    Round_Trip trip([&](Stream s) { stream_write_object(s, writer, "Pad", pad, kStoreHandle, false, kPadVersion); });
    EXPECT_EQ(stream_read_object(trip.reader, read_pad, "Pad", nullptr, kStoreHandle, false), nullptr);
    EXPECT_EQ(stream_error(trip.reader), kStreamUnknownObject);
}

// Each row changes one thing against the first. Version 512 brings back 2 and 0 for the two bytes
// instead of the stored 97 and 98. A shown range of 0 to NaN is replaced by the graph's time
// range, 10 to 20. Document format 0x0600 turns value_22 into 0.
TEST_F(PadStreams, GraphVersionsAndTheShownRange)
{
    struct Case {
        SInt32 version;
        UInt16 format;
        double shown_start, shown_end;
        bool note;
        UInt8 byte_96, byte_97;
        SInt16 value_22;
        double read_start, read_end;
    } cases[] = {
        {513, 0x0800, 3, 4, true, 97, 98, 22, 3, 4},
        {512, 0x0800, 3, 4, true, 2, 0, 22, 3, 4},
        {513, 0x0800, 0, NAN, true, 97, 98, 22, 10, 20},
        {513, 0x0600, 3, 4, true, 97, 98, 0, 3, 4},
    };
    for (const Case &c : cases) {
        // Version and format make up the trace number, for example 513 * 100 + 0x0800 = 53348. The
        // third row gives the same number as the first, because only its range differs.
        SCOPED_TRACE(c.version * 100 + c.format);
        Arena a;
        Graph_Type *g;
        Handle graph = a.record<Graph_Type>(&g);
        g->value_22 = 22;
        g->time_start = 10;
        g->time_end = 20;
        g->shown_start = c.shown_start;
        g->shown_end = c.shown_end;
        g->byte_96 = 97;
        g->byte_97 = 98;
        g->note = a.text("remark");
        Round_Trip trip([&](Stream s) {
            stream_set_stored_size(s, kGraphTypeImageSize);
            stream_write_object(s, write_graph_type, "graph_type", graph, kStoreHandle, false, c.version);
        });
        // Set after writing, so the older format affects the reader alone.
        set_document_versions(c.format, 0x0800, 0x8000);
        Handle back =
            static_cast<Handle>(stream_read_object(trip.reader, read_graph_type, "graph_type", nullptr, kStoreHandle, false));
        // Restored before the first ASSERT. A failed ASSERT returns at once and would otherwise
        // leave the older format in force for the tests that follow.
        set_document_versions(kCurrentDocumentFormat, kCurrentDocumentFormat, 0x8000);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0);
        auto *r = rec<Graph_Type>(back);
        EXPECT_EQ(str(r->note), c.note ? "remark" : "<null>");
        EXPECT_EQ(r->byte_96, c.byte_96);
        EXPECT_EQ(r->byte_97, c.byte_97);
        EXPECT_EQ(r->value_22, c.value_22);
        EXPECT_EQ(r->shown_start, c.read_start);
        EXPECT_EQ(r->shown_end, c.read_end);
    }
}

// 768 is 0x0300 and 256 is 0x0100: the state lies in the high byte, and they read as 3 and 1. A
// plain 1 stays 1. Both 600 and -1 read as 2. In version 256 a stored 1 also reads as 2, while
// version 512 keeps its 3.
TEST_F(PadStreams, CurveStateWordsAndOlderCurvesWithoutAnnotations)
{
    struct Case {
        SInt32 version;
        SInt16 stored, read;
        bool notes;
    } cases[] = {{513, 768, 3, true}, {513, 256, 1, true}, {513, 600, 2, true}, {513, 1, 1, true},
                 {513, -1, 2, true}, {512, 3, 3, false},  {256, 1, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version * 1000 + c.stored);
        Arena a;
        // This record is stored inline, not through a handle, so the test keeps it on the stack
        // and reads into a second one, passing its size.
        Curve_Type curve{};
        curve.state = c.stored;
        // Four different bytes, so that a swapped or shortened value cannot compare equal.
        curve.value_62 = 0x01020304;
        Handle note = a.record<Curve_Annotation>();
        curve.annotations = a.handles_list({note});
        curve.annotation_count = 1;
        Round_Trip trip([&](Stream s) {
            stream_set_stored_size(s, kCurveTypeImageSize);
            stream_write_object(s, write_curve_type, "curve_type", &curve, kStoreInline, false, c.version);
            // A marker right behind the curve. It reads back correctly only if the reader stops
            // exactly at the curve's end, even when it drops the annotations of an older version.
            stream_write_u32(s, 0xBEEF);
        });
        Curve_Type back{};
        ASSERT_NE(stream_read_object(trip.reader, read_curve_type, "curve_type", &back, kStoreInline, false,
                                     Size(sizeof back)),
                  nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0);
        EXPECT_EQ(back.state, c.read);
        EXPECT_EQ(back.value_62, 0x01020304);
        // Only version 513 returns annotations. For the two older versions the pointer stays null
        // and the count becomes 0, although the writer was given one annotation.
        EXPECT_EQ(back.annotations != nullptr, c.notes);
        EXPECT_EQ(back.annotation_count, c.notes ? 1 : 0);
        EXPECT_EQ(stream_read_u32(trip.reader), 0xBEEFu); // an unread annotation LIST is passed over
    }
}

TEST_F(PadStreams, OlderTableHasNoFooterAndAnUnsetValueAt86)
{
    // The three versions lie on both sides of two limits: the value at 86 is kept from 512 on and
    // is -1 below, while the footer needs a version above 512.
    for (SInt32 version : {256, 512, 513}) {
        SCOPED_TRACE(version);
        Arena a;
        Table_Type *t;
        Handle table = a.record<Table_Type>(&t);
        t->value_86 = 4;
        t->footer = a.text("footer");
        Round_Trip trip([&](Stream s) {
            stream_set_stored_size(s, kTableTypeImageSize);
            stream_write_object(s, write_table_type, "table_type", table, kStoreHandle, false, version);
        });
        Handle back =
            static_cast<Handle>(stream_read_object(trip.reader, read_table_type, "table_type", nullptr, kStoreHandle, false));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0);
        EXPECT_EQ(rec<Table_Type>(back)->value_86, version < 512 ? -1 : 4);
        EXPECT_EQ(str(rec<Table_Type>(back)->footer), version > 512 ? "footer" : "<null>");
    }
}

// Builds the older, 30-byte form by hand: the raw bytes, then a null pad, the variable, a null
// title and a null path, in that order. No member list follows, so the reader has to make one
// itself.
TEST_F(PadStreams, LoopStoredWithThirtyBytesGetsAMemberList)
{
    Arena a;
    static UInt8 image[30];
    std::memset(image, 0, sizeof image);
    // The stored word is high byte first, so its low byte is at 9 and the value reads as 6.
    image[9] = 6; // the value at 8
    auto writer = [](Stream s, void *) {
        stream_write_bytes(s, image, 30);
        stream_write_object(s, raw_write_proc, "Pad", nullptr, kStoreHandle, false, 256);
        Model_Index ref = make_ref(nullptr, 4);
        stream_write_object(s, write_model_index, "Model_Index", &ref, kStoreInline, false, kModelIndexVersion);
        stream_write_object(s, raw_write_proc, "C_String", nullptr, kStoreHandle, false, 256);
        stream_write_object(s, raw_write_proc, "LIST", nullptr, kStorePointer, false, 256);
    };
    // The writer ignores this handle and puts down image instead; it only stands for the object
    // being written.
    Handle holder = a.keep(NewHandleClear(30));
    Round_Trip trip([&](Stream s) {
        stream_set_stored_size(s, 30);
        stream_write_object(s, writer, "Loop", holder, kStoreHandle, false, 256);
    });
    Handle back = static_cast<Handle>(stream_read_object(trip.reader, read_loop, "Loop", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    auto *l = rec<Loop>(back);
    EXPECT_EQ(l->value_8, 6);
    ASSERT_NE(l->members, nullptr);
    EXPECT_EQ(l->members->capacity, kLoopMemberCapacity);
    // The members are 2-byte numbers, the same payload that build_pads gives its member list.
    EXPECT_EQ(list_payload_size(l->members), 2);
    // The variable names no live entity here (no model is current), so the LIST stays empty.
    EXPECT_EQ(list_count(l->members), 0);
    // The LIST made here goes with what was read (the reader frees it): a refused read keeps none.
}

// --- Picture arrays ---

namespace {

// Makes a 12-byte block of six words. The caller chooses the first one, which lets a test tell two
// pictures apart.
Handle picture(Arena &a, SInt16 size)
{
    SInt16 words[6] = {size, 1, 2, 3, 4, 0x0011};
    return a.bytes(words, sizeof words);
}

} // namespace

// The stream's user value asks for a number of pictures, and the two slots limit it: 5 gives 2, 1
// gives 1 and -3 gives 0. With an empty first slot nothing is written, even though the second
// holds a picture.
TEST_F(PadStreams, PictureArrayNeverWritesMorePicturesThanItsSlots)
{
    struct Case {
        long user_value;
        bool first_null;
        UInt32 written;
    } cases[] = {{2, false, 2}, {5, false, 2}, {1, false, 1}, {2, true, 0}, {-3, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user_value);
        Arena a;
        Handle slots[2] = {c.first_null ? nullptr : picture(a, 12), picture(a, 13)};
        Handle array = a.bytes(slots, sizeof slots);
        Round_Trip trip([&](Stream s) {
            stream_set_user_value(s, c.user_value);
            stream_set_stored_size(s, 8);
            stream_write_object(s, write_picture_array, "Picture_array", array, kStoreHandle, false,
                                kPictureArrayVersion);
        });
        Handle back = static_cast<Handle>(
            stream_read_object(trip.reader, read_picture_array, "Picture_array", nullptr, kStoreHandle, false));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0);
        UInt32 read = 0;
        // Empty slots are skipped, so read counts the pictures that came back and not the slots of
        // the array.
        for (Size i = 0; i < GetHandleSize(back) / Size(sizeof(Handle)); ++i)
            if (Handle p = reinterpret_cast<Handle *>(*back)[i]) {
                ++read;
                EXPECT_EQ(contents(p), contents(slots[i])); // the head words come back in machine order
            }
        EXPECT_EQ(read, c.written);
    }
}

TEST_F(PadStreams, OlderPictureArrayKeepsItsHeadWordsAsStored)
{
    Arena a;
    // In the memory of a little-endian machine 0x0C00 lies as 00 0C, so it can be told which byte
    // order comes back.
    Handle slots[1] = {picture(a, 0x0C00)};
    Handle array = a.bytes(slots, sizeof slots);
    Round_Trip trip([&](Stream s) {
        stream_set_user_value(s, 1);
        stream_write_object(s, write_picture_array, "Picture_array", array, kStoreHandle, false, 256);
    });
    // Written big-endian (00 0C ...), read as version 256: the bytes stay as they came.
    Handle back = static_cast<Handle>(
        stream_read_object(trip.reader, read_picture_array, "Picture_array", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    Handle p = reinterpret_cast<Handle *>(*back)[0];
    ASSERT_NE(p, nullptr);
    // 0C first is the stored, high-byte-first order. A reader that turned the word into machine
    // order, as it does for the current version, would give 00 here on a little-endian machine.
    EXPECT_EQ(UInt8((*p)[0]), 0x0C);
    EXPECT_EQ(UInt8((*p)[1]), 0x00);
}

// The same bad count goes to three array readers. A size check has to hold against overflow:
// 0x40000000 elements of 4 bytes are 2^32 bytes, which is 0 in 32 bits.
TEST_F(PadStreams, DamagedArrayCountsAreRefused)
{
    struct Case {
        const char *name;
        Stream_Read_Proc read;
    } cases[] = {{"curve_type_array", read_curve_type_array},
                 {"table_var_type_array", read_table_var_type_array},
                 {"Picture_array", read_picture_array}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        static const char *s_name;
        s_name = c.name;
        Handle dummy = a.keep(NewHandleClear(8));
        // Stores the count and nothing else, so there are no elements to back it up.
        auto writer = [](Stream s, void *) { stream_write_u32(s, 0x40000000); };
        Round_Trip trip([&](Stream s) { stream_write_object(s, writer, s_name, dummy, kStoreHandle, false, 512); });
        EXPECT_EQ(stream_read_object(trip.reader, c.read, c.name, nullptr, kStoreHandle, false), nullptr);
        EXPECT_EQ(stream_error(trip.reader), kStreamUnknownObject);
    }
}

// --- Sensitivity set-ups ---

namespace {

// Hands the Round_Trip back through trip, because the caller still needs its reader for the error
// and its bytes for a search. It is made with new, and the caller deletes it.
Handle write_and_read_setup(Round_Trip *&trip, Sense_Setup_Handle setup)
{
    trip = new Round_Trip([&](Stream s) {
        stream_write_object(s, write_sense_setup, "Sense_Setup", setup, kStoreHandle, false, kSenseSetupVersion);
    });
    return static_cast<Handle>(stream_read_object(trip->reader, read_sense_setup, "Sense_Setup", nullptr,
                                                  kStoreHandle, false));
}

} // namespace

TEST_F(PadStreams, SenseSetupReadsBackWithItsSelectionsRowsAndEveryPagePicture)
{
    Arena a;
    Sense_Setup_Handle setup = new_sense_setup();
    ASSERT_NE(setup, nullptr);
    // This becomes allow row 0 and the next one row 1. The entry added after them names entity 7
    // and kSenseCapacity like row 1, so its allow row must read back as 1.
    ASSERT_TRUE(add_sense_allow_row(setup, 4, kSenseEquation, false));
    ASSERT_TRUE(add_sense_allow_row(setup, 7, kSenseCapacity, true));
    ASSERT_TRUE(add_sense_entry(setup, 7, kSenseCapacity, 1));
    Handle values = sense_entry_values(setup, 0);
    ASSERT_NE(values, nullptr);
    reinterpret_cast<double *>(*values)[1] = 42.5;
    select_struct *e = sense_entry(setup, 0);
    e->variation = kVariationUniform;
    e->seed = 99;
    e->first = 1.5;
    e->second = 2.5;
    Sense_Setup *s = *setup;
    // Index of the second page. It goes with the two pictures below, so a count that stopped one
    // short would lose the picture of page 1.
    s->current_page = 1;
    s->mode_word = 2;
    s->short_12 = 12;
    s->current_cell = Sense_Cell{3, 4};
    s->page_line_unit = 16;
    s->page_origin = Point{5, 6};
    s->page_view_rect = Rect{1, 2, 300, 400};
    s->page_per_line = 3;
    s->next_run = 2;
    s->page_due = 1;
    s->sense_on = 1;
    Handle pictures[2] = {NewHandleClear(12), NewHandleClear(12)};
    (*pictures[0])[0] = 12;
    (*pictures[1])[0] = 12;
    (*pictures[1])[2] = 7;
    (*setup)->page_pictures = NewHandle(Size(sizeof pictures));
    // Copies the handles, not the pictures: from here on the set-up refers to the same two blocks
    // as the local array.
    std::memcpy(*(*setup)->page_pictures, pictures, sizeof pictures);
    Round_Trip *trip = nullptr;
    Handle back = write_and_read_setup(trip, setup);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip->reader), 0) << stream_error_text(stream_error(trip->reader));
    auto read = reinterpret_cast<Sense_Setup_Handle>(back);
    Sense_Setup *r = *read;
    EXPECT_EQ(r->current_page, 1);
    EXPECT_EQ(r->mode_word, 2);
    EXPECT_EQ(r->short_12, 12);
    // The test never sets the run count, so this is the value that new_sense_setup gave it,
    // carried through the stream.
    EXPECT_EQ(r->run_count, kSenseDefaultRuns);
    EXPECT_EQ(r->current_cell.row, 3);
    EXPECT_EQ(r->current_cell.column, 4);
    EXPECT_EQ(r->page_line_unit, 16);
    // A Point holds the vertical coordinate first, so Point{5, 6} has h = 6. A Rect runs top,
    // left, bottom, right, which makes 400 the right edge.
    EXPECT_EQ(r->page_origin.h, 6);
    EXPECT_EQ(r->page_view_rect.right, 400);
    EXPECT_EQ(r->page_per_line, 3);
    EXPECT_EQ(r->next_run, 2);
    EXPECT_EQ(r->page_due, 1);
    EXPECT_EQ(r->sense_on, 1);
    EXPECT_EQ(r->page_window, nullptr);
    ASSERT_EQ(sense_select_count(read), 1);
    EXPECT_EQ(sense_select_entity(read, 0), 7);
    EXPECT_EQ(sense_select_code(read, 0), kSenseCapacity);
    EXPECT_EQ(sense_select_allow_row(read, 0), 1);
    EXPECT_EQ(sense_entry(read, 0)->variation, kVariationUniform);
    EXPECT_EQ(sense_entry(read, 0)->seed, 99);
    EXPECT_EQ(sense_entry(read, 0)->second, 2.5);
    EXPECT_EQ(sense_select_value(read, 0, 1), 42.5);
    ASSERT_EQ(r->allow_count, 2);
    EXPECT_EQ(sense_allow_entity(read, 1), 7);
    EXPECT_EQ(sense_allow_unavailable(read, 1), 1);
    // Both page pictures, the last one included.
    ASSERT_NE(sense_page_picture(read, 0), nullptr);
    ASSERT_NE(sense_page_picture(read, 1), nullptr);
    EXPECT_EQ(contents(sense_page_picture(read, 1)), contents(pictures[1]));
    delete trip;
    // Disposed only after the comparison above, which still reads pictures[1] through the set-up's
    // own block.
    dispose_sense_setup(reinterpret_cast<Handle>(setup));
}

TEST_F(PadStreams, SenseSetupWhoseFirstPictureSlotIsEmptyStoresNoPictures)
{
    Sense_Setup_Handle setup = new_sense_setup();
    ASSERT_NE(setup, nullptr);
    (*setup)->current_page = 0;
    // Only the second slot holds a picture. Both must read back empty, because an empty first slot
    // means that no pictures are stored.
    Handle pictures[2] = {nullptr, NewHandleClear(12)};
    (*setup)->page_pictures = NewHandle(Size(sizeof pictures));
    std::memcpy(*(*setup)->page_pictures, pictures, sizeof pictures);
    Round_Trip *trip = nullptr;
    Handle back = write_and_read_setup(trip, setup);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip->reader), 0);
    auto read = reinterpret_cast<Sense_Setup_Handle>(back);
    EXPECT_EQ(sense_page_picture(read, 0), nullptr);
    EXPECT_EQ(sense_page_picture(read, 1), nullptr);
    std::string bytes(trip->bytes.begin(), trip->bytes.end());
    // The array's type name must still be in the data: the object is written to the stream
    // although it brings no pictures.
    size_t at = bytes.find("Picture_array");
    ASSERT_NE(at, std::string::npos);
    delete trip;
    dispose_sense_setup(reinterpret_cast<Handle>(setup));
}

// --- Pad objects ---

TEST_F(PadStreams, PadObjectCarriesItsPadExceptOnTheClipboard)
{
    // The same object is written twice, and only the caller flag differs. With the flag set the
    // pad is left out.
    for (bool clipboard : {false, true}) {
        SCOPED_TRACE(clipboard);
        Arena a;
        Pads pads = build_pads(a);
        auto object = reinterpret_cast<Object_Handle>(a.keep(NewHandleClear(Size(sizeof(diagram_struct)))));
        (*object)->kind = 'D';
        (*object)->pad = pads.graph_pad;
        Round_Trip trip([&](Stream s) {
            stream_set_caller_flag(s, clipboard);
            stream_write_object(s, write_diagram_struct, "diagram_struct", object, kStoreHandle, false,
                                kDiagramStructVersion);
        });
        auto back = static_cast<Object_Handle>(
            stream_read_object(trip.reader, read_diagram_struct, "diagram_struct", nullptr, kStoreHandle, false));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
        if (clipboard) {
            EXPECT_EQ((*back)->pad, nullptr);
            // Without a pad there is no page to check and no region to free.
            continue;
        }
        ASSERT_NE((*back)->pad, nullptr);
        auto *p = rec<Pad>((*back)->pad);
        EXPECT_EQ(p->kind, kGraphPad);
        // The graph page has to point to the pad that was read with it, not to the original one.
        EXPECT_EQ(rec<Graph_Type>(only_page((*back)->pad))->pad, (*back)->pad);
        // The pad brings its whole list along, so the regions of the table and loop pads are freed
        // here too.
        free_regions(p->pad_list);
    }
}
