// Pads for the stream and document tests: field lists of the pad, graph, curve, table and loop
// records, a builder of a Pad_List holding a graph pad (curves with annotations), a table pad
// (columns and marks) and a loop pad, and the comparison of a Pad_List read back with it.
#pragma once

#include "record_fixture.h"

#include "store/document/pad_streams.h"
#include "store/interface/pad_records.h"
#include "store/model/entity.h"
#include "toolbox/quickdraw/region.h"

#include <vector>

// Builds a linked set of pad records, writes and reads them as one Pad_List, and compares what
// comes back. The visit overloads hand a record's plain members to a callable; handles, counts and
// a few special members are left out there and dealt with by name. build_pads makes the list
// first, then the pages, then the pads, and closes the links last, because pads and list name each
// other. expect_same_pads relies on the pad order and the literal texts of build_pads, so a change
// in one needs the same change in the other.
template <class F> void visit(Graph_Type &g, F &&f)
{
    f(g.value_8), f(g.value_10), f(g.value_12), f(g.value_14), f(g.value_16), f(g.bytes_18), f(g.value_20);
    f(g.value_22), f(g.bytes_24), f(g.value_26), f(g.value_28), f(g.value_30), f(g.time_start), f(g.time_end);
    f(g.value_60), f(g.value_64), f(g.value_66), f(g.value_68), f(g.shown_start), f(g.shown_end), f(g.bytes_86);
    f(g.byte_96), f(g.byte_97);
}

// state is left out because reading can change it, depending on the stored value and version; the
// tests check it by name.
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

// own_window, showing_window, field_26 and field_30 must stay out of this list. Reading a pad
// resets them, so a comparison through fields would fail on a good round trip.
template <class F> void visit(Pad &p, F &&f) { f(p.rect), f(p.page_number), f(p.bytes_24); }

// --- Builders ---

inline Handle curve_with_note(Arena &a, int start)
{
    Handle curves = a.keep(NewHandleClear(2 * Size(sizeof(Curve_Type))));
    for (int i = 0; i < 2; ++i) {
        Curve_Annotation *note;
        Handle n = a.record<Curve_Annotation>(&note);
        // With start 300 the curves are filled from 300 and 320 and their annotations from 350 and
        // 360, so no two of these records start from the same value.
        fill(*note, start + 50 + i * 10);
        note->label = a.text("peak");
        note->text = a.text("rises\r\nthen falls");
        LIST *notes = a.handles_list({n});
        Handle list = a.array<SInt16>({1, 2, 3});
        Handle values = a.array<double>({0.5, 1.5});
        // The pointer is taken after the allocations of this pass. A handle's block may move when
        // memory is allocated, so a pointer into it is not kept across them.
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

// Handles to the originals: the list, the pads and their pages. The comparison needs them to reach
// the records that were written.
struct Pads {
    Handle pad_list, graph_pad, table_pad, loop_pad, graph, table, loop;
};

// Makes a pad with a single page. It sets the link from pad to list only; the page's link to its
// pad and the list's entry for the pad are added by build_pads once the pad exists.
inline Handle pad_of(Arena &a, SInt16 kind, Handle page, Handle pad_list, int start)
{
    Pad *p;
    Handle h = a.record<Pad>(&p);
    fill(*p, start);
    p->kind = kind;
    p->page_number = 0;
    // The two window numbers differ, and these four members are nonzero, so a reader that failed
    // to reset them would leave visible values behind.
    p->own_window = 3;
    p->showing_window = 4;
    p->field_26 = 26;
    p->field_30 = 30;
    p->object = make_ref(nullptr, SInt16(start));
    p->pad_list = pad_list;
    p->pages = a.handles_list({page});
    return h;
}

inline Pads build_pads(Arena &a)
{
    Pads s{};
    // The list comes first, still without pads, since pad_of stores its handle in each pad. Its
    // pads member is filled at the end.
    s.pad_list = a.record<Pad_List>();
    Graph_Type *g;
    s.graph = a.record<Graph_Type>(&g);
    fill(*g, 100);
    g->title = a.text("Population");
    g->curves = curve_with_note(a, 300);
    // Fetched again because building the curves allocated memory, after which the earlier pointer
    // may be stale.
    g = rec<Graph_Type>(s.graph);
    g->curve_count = 2;
    g->list = a.array<SInt16>({4, 5});
    g->list_count = 2;
    g->note = a.text("note\r\none");
    // Must equal the length of the text above: 4 + 2 + 3 characters, with the line end counted as
    // two.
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
    // Marks 3 and 40 lie in different bytes of the 64-bit set, so losing part of it in the stream
    // shows up in the comparison.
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
    // 300 does not fit in one byte (0x012C), so a member cut to 8 bits or read in the wrong byte
    // order would not compare equal.
    for (SInt16 i : {SInt16(2), SInt16(5), SInt16(300)})
        list_insert(&i, list_end(l->members), l->members);
    s.graph_pad = pad_of(a, kGraphPad, s.graph, s.pad_list, 40);
    s.table_pad = pad_of(a, kTablePad, s.table, s.pad_list, 60);
    s.loop_pad = pad_of(a, kLoopPad, s.loop, s.pad_list, 80);
    // Page and pad now point at each other. A reader has to restore this link to the new pad, not
    // to the original, which expect_same_pads checks.
    rec<Graph_Type>(s.graph)->pad = s.graph_pad;
    rec<Table_Type>(s.table)->pad = s.table_pad;
    rec<Loop>(s.loop)->pad = s.loop_pad;
    rec<Pad_List>(s.pad_list)->pads = a.handles_list({s.graph_pad, s.table_pad, s.loop_pad});
    return s;
}

// Sets the stored size on the stream first, then writes the list by handle. The pads and their
// pages are reached from the list, so one call stores the whole set.
inline void write_pad_list_object(Stream s, Handle pad_list)
{
    stream_set_stored_size(s, kPadListImageSize);
    stream_write_object(s, write_pad_list, "Pad_List", pad_list, kStoreHandle, false, kPadListVersion);
}

inline Handle read_pad_list_object(Stream s)
{
    return static_cast<Handle>(stream_read_object(s, read_pad_list, "Pad_List", nullptr, kStoreHandle, false));
}

// Takes the first page. at(0) throws on an empty list instead of reading past its end.
inline Handle only_page(Handle pad) { return list_values<Handle>(rec<Pad>(pad)->pages).at(0); }

// Disposes only the regions that the read pads carry. Call it last, since the pads still hold the
// handles of the freed regions afterwards.
inline void free_regions(Handle pad_list)
{
    for (Handle pad : list_values<Handle>(rec<Pad_List>(pad_list)->pads))
        DisposeRgn(reinterpret_cast<RgnHandle>(rec<Pad>(pad)->region));
}

// Compares a Pad_List read back with the one build_pads made, page by page.
inline void expect_same_pads(const Pads &pads, Handle back)
{
    // A failed ASSERT leaves only this function, not the test that called it, so the caller goes
    // on with its next line.
    ASSERT_NE(back, nullptr);
    std::vector<Handle> read = list_values<Handle>(rec<Pad_List>(back)->pads);
    ASSERT_EQ(read.size(), 3u);
    // The order must match the one in which build_pads puts the pads into the list, because
    // originals and read pads are paired by index.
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
        // The builder never sets text_length, so this value comes from the round trip: 5 + 2 + 10
        // characters.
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
    // An unmarked number next to 3 shows that the set did not come back with too many bits on.
    EXPECT_FALSE(bitset_test(4, u->marks));
    // Loop page.
    Handle loop = only_page(read[2]);
    auto *l = rec<Loop>(pads.loop), *m = rec<Loop>(loop);
    EXPECT_EQ(m->pad, read[2]);
    EXPECT_EQ(fields(*l), fields(*m));
    EXPECT_EQ(str(m->title), "Loop 1");
    EXPECT_EQ(list_values<SInt16>(m->members), (std::vector<SInt16>{2, 5, 300}));
    ASSERT_EQ(list_count(m->path), 2);
    // The number of path entries is checked in either case; the index inside an entry only when
    // index_records_travel says that it is stored.
    if (index_records_travel()) {
        EXPECT_EQ(list_values<Model_Index>(m->path)[1].index, 5);
    }
}
