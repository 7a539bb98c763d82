// Stream forms of pads with their graph, table and loop pages, and of picture arrays.
#include "store/document/pad_streams.h"

#include "record_fixture.h"
#include "store/document/diagram_streams.h"
#include "store/interface/pad_records.h"
#include "store/model/diagram_object.h"
#include "store/model/sense_setup.h"
#include "toolbox/quickdraw/region.h"

#include <cmath>

namespace {

template <class F> void visit(Graph_Type &g, F &&f)
{
    f(g.value_8), f(g.value_10), f(g.value_12), f(g.value_14), f(g.value_16), f(g.bytes_18), f(g.value_20);
    f(g.value_22), f(g.bytes_24), f(g.value_26), f(g.value_28), f(g.value_30), f(g.time_start), f(g.time_end);
    f(g.value_60), f(g.value_64), f(g.value_66), f(g.value_68), f(g.shown_start), f(g.shown_end), f(g.bytes_86);
    f(g.byte_96), f(g.byte_97);
}

template <class F> void visit(Curve_Type &c, F &&f)
{
    f(c.value_8), f(c.value_10), f(c.value_12), f(c.value_20), f(c.value_28), f(c.value_36), f(c.value_38);
    f(c.value_40), f(c.value_48), f(c.value_62);
}

template <class F> void visit(Curve_Annotation &a, F &&f)
{
    f(a.value_0), f(a.value_2), f(a.value_4), f(a.value_6), f(a.value_8);
}

template <class F> void visit(Table_Type &t, F &&f)
{
    f(t.value_8), f(t.value_10), f(t.value_12), f(t.value_14), f(t.bytes_24), f(t.value_32), f(t.value_34);
    f(t.value_36), f(t.value_38), f(t.value_46), f(t.value_54), f(t.value_56), f(t.value_58), f(t.bytes_60);
    f(t.value_68), f(t.value_70), f(t.value_72), f(t.value_74), f(t.value_78), f(t.value_80), f(t.value_82);
    f(t.value_84), f(t.value_86), f(t.value_88), f(t.value_90), f(t.value_92);
}

template <class F> void visit(Table_Var_Type &c, F &&f)
{
    f(c.value_0), f(c.value_2), f(c.value_4), f(c.value_6), f(c.value_8), f(c.value_10), f(c.value_12);
    f(c.value_22), f(c.value_24), f(c.value_26);
}

template <class F> void visit(Loop &l, F &&f) { f(l.value_8), f(l.value_22), f(l.bytes_24), f(l.value_26), f(l.value_28); }

template <class F> void visit(Pad &p, F &&f) { f(p.rect), f(p.page_number), f(p.bytes_24); }

template <class T> void fill(T &record, int start)
{
    Field_Filler filler{start};
    visit(record, filler);
}

template <class T> std::vector<double> fields(T &record)
{
    Field_Collector c;
    visit(record, c);
    return c.values;
}

// --- Builders ---

Handle curve_with_note(Arena &a, int start)
{
    Handle curves = a.keep(NewHandleClear(2 * Size(sizeof(Curve_Type))));
    for (int i = 0; i < 2; ++i) {
        Curve_Annotation *note;
        Handle n = a.record<Curve_Annotation>(&note);
        fill(*note, start + 50 + i * 10);
        note->label = a.text("peak");
        note->text = a.text("rises\r\nthen falls");
        LIST *notes = a.handles_list({n});
        Handle list = a.array<SInt16>({1, 2, 3});
        Handle values = a.array<double>({0.5, 1.5});
        auto *c = rec<Curve_Type>(curves) + i;
        fill(*c, start + i * 20);
        c->variable = make_ref(nullptr, SInt16(10 + i));
        c->list = list;
        c->list_count = 3;
        c->values = values;
        c->value_count = 2;
        c->state = SInt16(i + 1);
        c->annotation_count = 1;
        c->annotations = notes;
    }
    return curves;
}

struct Pads {
    Handle pad_list, graph_pad, table_pad, loop_pad, graph, table, loop;
};

Handle pad_of(Arena &a, SInt16 kind, Handle page, Handle pad_list, int start)
{
    Pad *p;
    Handle h = a.record<Pad>(&p);
    fill(*p, start);
    p->kind = kind;
    p->page_number = 0;
    p->own_window = 3;
    p->showing_window = 4;
    p->field_26 = 26;
    p->field_30 = 30;
    p->object = make_ref(nullptr, SInt16(start));
    p->pad_list = pad_list;
    p->pages = a.handles_list({page});
    return h;
}

Pads build_pads(Arena &a)
{
    Pads s{};
    s.pad_list = a.record<Pad_List>();
    Graph_Type *g;
    s.graph = a.record<Graph_Type>(&g);
    fill(*g, 100);
    g->title = a.text("Population");
    g->curves = curve_with_note(a, 300);
    g = rec<Graph_Type>(s.graph);
    g->curve_count = 2;
    g->list = a.array<SInt16>({4, 5});
    g->list_count = 2;
    g->note = a.text("note\r\none");
    g->note_length = 9;
    Table_Type *t;
    s.table = a.record<Table_Type>(&t);
    fill(*t, 500);
    t->title = a.text("Stocks");
    t->variable = make_ref(nullptr, 21);
    Handle columns = a.keep(NewHandleClear(2 * Size(sizeof(Table_Var_Type))));
    for (int i = 0; i < 2; ++i) {
        fill(rec<Table_Var_Type>(columns)[i], 600 + 20 * i);
        rec<Table_Var_Type>(columns)[i].variable = make_ref(nullptr, SInt16(30 + i));
    }
    SET *marks = bitset_create(nullptr, 0, 64, 64);
    a.pointers.push_back(marks);
    bitset_set(3, marks);
    bitset_set(40, marks);
    t = rec<Table_Type>(s.table);
    t->columns = columns;
    t->column_count = 2;
    t->marks = marks;
    t->footer = a.text("sum\r\n");
    t->footer_length = 5;
    Loop *l;
    s.loop = a.record<Loop>(&l);
    fill(*l, 700);
    l->title = a.text("Loop 1");
    l->variable = make_ref(nullptr, 2);
    l->path = a.list(kElementValue, SInt32(sizeof(Model_Index)));
    for (SInt16 i : {SInt16(2), SInt16(5)}) {
        Model_Index ref = make_ref(nullptr, i);
        list_insert(&ref, list_end(l->path), l->path);
    }
    l->members = a.list(kElementValue, 2);
    for (SInt16 i : {SInt16(2), SInt16(5), SInt16(300)})
        list_insert(&i, list_end(l->members), l->members);
    s.graph_pad = pad_of(a, kGraphPad, s.graph, s.pad_list, 40);
    s.table_pad = pad_of(a, kTablePad, s.table, s.pad_list, 60);
    s.loop_pad = pad_of(a, kLoopPad, s.loop, s.pad_list, 80);
    rec<Graph_Type>(s.graph)->pad = s.graph_pad;
    rec<Table_Type>(s.table)->pad = s.table_pad;
    rec<Loop>(s.loop)->pad = s.loop_pad;
    rec<Pad_List>(s.pad_list)->pads = a.handles_list({s.graph_pad, s.table_pad, s.loop_pad});
    return s;
}

void write_pad_list_object(Stream s, Handle pad_list)
{
    stream_set_stored_size(s, kPadListImageSize);
    stream_write_object(s, write_pad_list, "Pad_List", pad_list, kStoreHandle, false, kPadListVersion);
}

Handle read_pad_list_object(Stream s)
{
    return static_cast<Handle>(stream_read_object(s, read_pad_list, "Pad_List", nullptr, kStoreHandle, false));
}

Handle only_page(Handle pad) { return list_values<Handle>(rec<Pad>(pad)->pages).at(0); }

void free_regions(Handle pad_list)
{
    for (Handle pad : list_values<Handle>(rec<Pad_List>(pad_list)->pads))
        DisposeRgn(reinterpret_cast<RgnHandle>(rec<Pad>(pad)->region));
}

class PadStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_fail_after(-1);
        reset_interface_stream_services();
    }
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
    ASSERT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
    std::vector<Handle> read = list_values<Handle>(rec<Pad_List>(back)->pads);
    ASSERT_EQ(read.size(), 3u);
    Handle originals[] = {pads.graph_pad, pads.table_pad, pads.loop_pad};
    for (int i = 0; i < 3; ++i) {
        auto *p = rec<Pad>(originals[i]), *q = rec<Pad>(read[size_t(i)]);
        EXPECT_EQ(q->kind, p->kind);
        EXPECT_EQ(fields(*p), fields(*q));
        EXPECT_EQ(q->pad_list, back); // each pad knows the list that holds it
        EXPECT_EQ(list_count(q->pages), 1);
        EXPECT_REF_EQ(p->object, q->object);
    }
    // Graph page.
    Handle graph = only_page(read[0]);
    auto *g = rec<Graph_Type>(pads.graph), *h = rec<Graph_Type>(graph);
    EXPECT_EQ(h->pad, read[0]);
    EXPECT_EQ(fields(*g), fields(*h));
    EXPECT_EQ(str(h->title), "Population");
    EXPECT_EQ(str(h->note), "note\r\none");
    EXPECT_EQ(h->note_length, 9);
    EXPECT_EQ(contents(h->list), contents(g->list));
    ASSERT_EQ(h->curve_count, 2);
    for (int i = 0; i < 2; ++i) {
        auto *c = rec<Curve_Type>(g->curves) + i, *d = rec<Curve_Type>(h->curves) + i;
        EXPECT_EQ(fields(*c), fields(*d));
        EXPECT_EQ(d->state, i + 1);
        EXPECT_EQ(contents(d->list), contents(c->list));
        EXPECT_EQ(contents(d->values), contents(c->values));
        EXPECT_REF_EQ(c->variable, d->variable);
        auto notes = list_values<Handle>(d->annotations);
        ASSERT_EQ(notes.size(), 1u);
        auto *m = rec<Curve_Annotation>(list_values<Handle>(c->annotations)[0]), *n = rec<Curve_Annotation>(notes[0]);
        EXPECT_EQ(fields(*m), fields(*n));
        EXPECT_EQ(str(n->label), "peak");
        EXPECT_EQ(str(n->text), "rises\r\nthen falls");
        EXPECT_EQ(n->text_length, 17);
    }
    // Table page.
    Handle table = only_page(read[1]);
    auto *t = rec<Table_Type>(pads.table), *u = rec<Table_Type>(table);
    EXPECT_EQ(u->pad, read[1]);
    EXPECT_EQ(fields(*t), fields(*u));
    EXPECT_EQ(str(u->title), "Stocks");
    EXPECT_EQ(str(u->footer), "sum\r\n");
    EXPECT_EQ(u->footer_length, 5);
    ASSERT_EQ(u->column_count, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(fields(rec<Table_Var_Type>(t->columns)[i]), fields(rec<Table_Var_Type>(u->columns)[i]));
    ASSERT_NE(u->marks, nullptr);
    EXPECT_TRUE(bitset_test(3, u->marks));
    EXPECT_TRUE(bitset_test(40, u->marks));
    EXPECT_FALSE(bitset_test(4, u->marks));
    // Loop page.
    Handle loop = only_page(read[2]);
    auto *l = rec<Loop>(pads.loop), *m = rec<Loop>(loop);
    EXPECT_EQ(m->pad, read[2]);
    EXPECT_EQ(fields(*l), fields(*m));
    EXPECT_EQ(str(m->title), "Loop 1");
    EXPECT_EQ(list_values<SInt16>(m->members), (std::vector<SInt16>{2, 5, 300}));
    ASSERT_EQ(list_count(m->path), 2);
    if (index_records_travel()) {
        EXPECT_EQ(list_values<Model_Index>(m->path)[1].index, 5);
    }
    free_regions(back);
}

TEST_F(PadStreams, PadKindWordIsLittleEndianAndWindowsAreResetOnReading)
{
    Arena a;
    Pads pads = build_pads(a);
    auto *p = rec<Pad>(pads.table_pad);
    p->rect = Rect{0x1112, 0x1314, 0x1516, 0x1718};
    p->own_window = 9;
    p->showing_window = 9;
    Round_Trip trip([&](Stream s) {
        stream_set_stored_size(s, kPadImageSize);
        stream_write_object(s, write_pad, "Pad", pads.table_pad, kStoreHandle, false, kPadVersion);
    });
    std::vector<UInt8> rect = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    auto at = std::search(trip.bytes.begin(), trip.bytes.end(), rect.begin(), rect.end());
    ASSERT_NE(at, trip.bytes.end());
    EXPECT_EQ(at[-10], 1); // the kind word, low byte first
    EXPECT_EQ(at[-9], 0);
    Handle back = static_cast<Handle>(stream_read_object(trip.reader, read_pad, "Pad", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    auto *q = rec<Pad>(back);
    EXPECT_EQ(q->kind, kTablePad);
    EXPECT_EQ(q->showing_window, kNoPadWindow);
    EXPECT_EQ(q->own_window, kNoPadWindow);
    EXPECT_EQ(q->field_26, 0);
    EXPECT_EQ(q->field_30, 0);
    ASSERT_NE(q->region, nullptr);
    EXPECT_EQ(q->page_position, list_first(q->pages));
    DisposeRgn(reinterpret_cast<RgnHandle>(q->region));
    // The pad list that the pad names comes with it; free the regions of the pads it holds.
    if (q->pad_list)
        for (Handle other : list_values<Handle>(rec<Pad_List>(q->pad_list)->pads))
            if (other != back)
                DisposeRgn(reinterpret_cast<RgnHandle>(rec<Pad>(other)->region));
}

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
    image[0] = 7;
    auto writer = [](Stream s, void *) { stream_write_bytes(s, image, 54); };
    Round_Trip trip([&](Stream s) { stream_write_object(s, writer, "Pad", pad, kStoreHandle, false, kPadVersion); });
    EXPECT_EQ(stream_read_object(trip.reader, read_pad, "Pad", nullptr, kStoreHandle, false), nullptr);
    EXPECT_EQ(stream_error(trip.reader), kStreamUnknownObject);
}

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
        set_document_versions(c.format, 0x0800, 0x8000);
        Handle back =
            static_cast<Handle>(stream_read_object(trip.reader, read_graph_type, "graph_type", nullptr, kStoreHandle, false));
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
        Curve_Type curve{};
        curve.state = c.stored;
        curve.value_62 = 0x01020304;
        Handle note = a.record<Curve_Annotation>();
        curve.annotations = a.handles_list({note});
        curve.annotation_count = 1;
        Round_Trip trip([&](Stream s) {
            stream_set_stored_size(s, kCurveTypeImageSize);
            stream_write_object(s, write_curve_type, "curve_type", &curve, kStoreInline, false, c.version);
            stream_write_u32(s, 0xBEEF);
        });
        Curve_Type back{};
        ASSERT_NE(stream_read_object(trip.reader, read_curve_type, "curve_type", &back, kStoreInline, false,
                                     Size(sizeof back)),
                  nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0);
        EXPECT_EQ(back.state, c.read);
        EXPECT_EQ(back.value_62, 0x01020304);
        EXPECT_EQ(back.annotations != nullptr, c.notes);
        EXPECT_EQ(back.annotation_count, c.notes ? 1 : 0);
        EXPECT_EQ(stream_read_u32(trip.reader), 0xBEEFu); // an unread annotation LIST is passed over
    }
}

TEST_F(PadStreams, OlderTableHasNoFooterAndAnUnsetValueAt86)
{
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

TEST_F(PadStreams, LoopStoredWithThirtyBytesGetsAMemberList)
{
    Arena a;
    static UInt8 image[30];
    std::memset(image, 0, sizeof image);
    image[9] = 6; // the value at 8
    auto writer = [](Stream s, void *) {
        stream_write_bytes(s, image, 30);
        stream_write_object(s, raw_write_proc, "Pad", nullptr, kStoreHandle, false, 256);
        Model_Index ref = make_ref(nullptr, 4);
        stream_write_object(s, write_model_index, "Model_Index", &ref, kStoreInline, false, kModelIndexVersion);
        stream_write_object(s, raw_write_proc, "C_String", nullptr, kStoreHandle, false, 256);
        stream_write_object(s, raw_write_proc, "LIST", nullptr, kStorePointer, false, 256);
    };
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
    EXPECT_EQ(list_payload_size(l->members), 2);
    // The variable names no live entity here (no model is current), so the LIST stays empty.
    EXPECT_EQ(list_count(l->members), 0);
    list_dispose(l->members);
}

// --- Picture arrays ---

namespace {

Handle picture(Arena &a, SInt16 size)
{
    SInt16 words[6] = {size, 1, 2, 3, 4, 0x0011};
    return a.bytes(words, sizeof words);
}

} // namespace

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
    EXPECT_EQ(UInt8((*p)[0]), 0x0C);
    EXPECT_EQ(UInt8((*p)[1]), 0x00);
}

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
        auto writer = [](Stream s, void *) { stream_write_u32(s, 0x40000000); };
        Round_Trip trip([&](Stream s) { stream_write_object(s, writer, s_name, dummy, kStoreHandle, false, 512); });
        EXPECT_EQ(stream_read_object(trip.reader, c.read, c.name, nullptr, kStoreHandle, false), nullptr);
        EXPECT_EQ(stream_error(trip.reader), kStreamUnknownObject);
    }
}

// --- Sensitivity set-ups ---

namespace {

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
    s->current_page = 1;
    s->short_2 = 2;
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
    std::memcpy(*(*setup)->page_pictures, pictures, sizeof pictures);
    Round_Trip *trip = nullptr;
    Handle back = write_and_read_setup(trip, setup);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip->reader), 0) << stream_error_text(stream_error(trip->reader));
    auto read = reinterpret_cast<Sense_Setup_Handle>(back);
    Sense_Setup *r = *read;
    EXPECT_EQ(r->current_page, 1);
    EXPECT_EQ(r->short_2, 2);
    EXPECT_EQ(r->short_12, 12);
    EXPECT_EQ(r->run_count, kSenseDefaultRuns);
    EXPECT_EQ(r->current_cell.row, 3);
    EXPECT_EQ(r->current_cell.column, 4);
    EXPECT_EQ(r->page_line_unit, 16);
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
    dispose_sense_setup(reinterpret_cast<Handle>(setup));
}

TEST_F(PadStreams, SenseSetupWhoseFirstPictureSlotIsEmptyStoresNoPictures)
{
    Sense_Setup_Handle setup = new_sense_setup();
    ASSERT_NE(setup, nullptr);
    (*setup)->current_page = 0;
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
    size_t at = bytes.find("Picture_array");
    ASSERT_NE(at, std::string::npos);
    delete trip;
    dispose_sense_setup(reinterpret_cast<Handle>(setup));
}

// --- Pad objects ---

TEST_F(PadStreams, PadObjectCarriesItsPadExceptOnTheClipboard)
{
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
            continue;
        }
        ASSERT_NE((*back)->pad, nullptr);
        auto *p = rec<Pad>((*back)->pad);
        EXPECT_EQ(p->kind, kGraphPad);
        EXPECT_EQ(rec<Graph_Type>(only_page((*back)->pad))->pad, (*back)->pad);
        free_regions(p->pad_list);
    }
}
