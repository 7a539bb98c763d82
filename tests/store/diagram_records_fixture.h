// Diagram objects for the stream and document tests: field lists of the object, interface and
// media records, builders of one object of each per-kind record (sliders and other input
// devices, graphical inputs, list inputs, buttons with conditions and stories, text blocks,
// containers, flows) with its media, movie and picture attachments, of a poster with tabs and
// of a start-up show, and their field-by-field comparisons.
#pragma once

#include "record_fixture.h"

#include "store/containers/blocks.h"
#include "store/containers/list_cursor.h"
#include "store/document/diagram_streams.h"
#include "store/interface/interface_records.h"
#include "store/interface/media_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// --- Field lists (the numbers a test fills and compares; counts and lengths are set apart) ---

template <class F> void visit(diagram_struct &d, F &&f)
{
    // The kind, flag_word, text_mode, link_field, the counts and the handle slots stay off this
    // list, because object_of sets them by kind and expect_objects_equal checks them by name where
    // the kind calls for it. A plain number added to the record belongs here, or a round trip that
    // loses it would still pass.
    f(d.location), f(d.colour_index), f(d.label_place), f(d.story_saved), f(d.story_shown), f(d.selection_state);
    f(d.alias_flag), f(d.entity_index), f(d.partner), f(d.owner_sector), f(d.source_index);
    // The reader clears has_scroll_bar in objects without a per-kind record, so a test that
    // compares such an object must zero it in the original first.
    f(d.label_dh), f(d.label_dv), f(d.end_word), f(d.has_scroll_bar), f(d.serial);
    f(d.sector_id), f(d.container_index), f(d.twin), f(d.frame), f(d.font);
    f(d.size), f(d.justification), f(d.spare_text_word), f(d.slot_index), f(d.text_option);
    f(d.arc3_location), f(d.bounds), f(d.alt_location), f(d.in_container), f(d.inner_frame);
}

template <class F> void visit(Slider_Type &r, F &&f)
{
    f(r.value_0), f(r.value_8), f(r.value_16), f(r.value_24), f(r.value_32), f(r.value_40), f(r.value_42);
    f(r.value_44), f(r.value_46), f(r.bytes_56), f(r.value_60), f(r.bytes_62), f(r.value_68);
}

template <class F> void visit(Gf_Type &g, F &&f) { f(g.value_0), f(g.value_8), f(g.value_34), f(g.value_36), f(g.bytes_38); }

template <class F> void visit(Lid_Info &l, F &&f) { f(l.value_6), f(l.value_8), f(l.value_16), f(l.value_22); }

template <class F> void visit(Button_Type &b, F &&f)
{
    // The words value_10 and value_84 are missing on purpose. The first helps choose the kind of
    // the button's media and the second counts steps in an older layout, so the builder and the
    // tests set them by hand.
    f(b.value_0), f(b.value_12), f(b.command_14), f(b.value_16), f(b.value_18), f(b.bytes_34), f(b.value_48);
    f(b.value_50), f(b.value_52), f(b.value_54), f(b.value_62), f(b.value_64), f(b.position_66), f(b.value_68);
    f(b.value_76), f(b.value_78), f(b.value_80), f(b.value_82);
}

template <class F> void visit(Movie_Attach &a, F &&f)
{
    // The order matters beyond the comparison: value_0 comes first, so a record filled from 700
    // holds 701 there, and the damaged-count test finds the record in the stream by those two
    // bytes.
    f(a.value_0), f(a.value_2), f(a.value_12), f(a.value_20), f(a.value_28), f(a.value_32), f(a.bytes_34);
}

template <class F> void visit(Movie_Rate &r, F &&f) { f(r.value_0), f(r.value_8), f(r.value_16), f(r.bytes_18); }
template <class F> void visit(Picture_Data &p, F &&f) { f(p.frame), f(p.value_8), f(p.value_12), f(p.value_18); }
template <class F> void visit(Annotation_Info &a, F &&f) { f(a.where), f(a.value_6), f(a.value_8), f(a.value_16); }
// The place and the annotation of a step hold references and handles, which cannot be compared as
// numbers after a round trip; expect_story follows them instead.
template <class F> void visit(Story_Entity &e, F &&f) { f(e.value_12), f(e.value_14); }

// --- Builders ---

inline Handle media(Arena &a, const char *name, double value = 0.5)
{
    Media_Tab *m;
    Handle h = a.record<Media_Tab>(&m);
    set_name(m->location.name, name);
    // A negative volume shows whether the sign survives the stream.
    m->location.volume = -3;
    m->location.directory = 77;
    m->value = value;
    return h;
}

// A picture attachment with its picture embedded: 12 bytes, size and frame in machine order.
inline Handle embedded_picture(Arena &a)
{
    // The first word is the length of the block itself, 6 words of 2 bytes. The last one, 0x1101,
    // lies in memory as 01 11 on a little-endian machine, and the byte-order test looks for
    // exactly that pair.
    SInt16 pict[6] = {12, 1, 2, 30, 40, 0x1101};
    Handle picture = a.bytes(pict, sizeof pict);
    Picture_Data *p;
    Handle data = a.record<Picture_Data>(&p);
    fill(*p, 900);
    p->picture = picture;
    // No file name is set here. A picture that names a file comes back without its embedded data,
    // so a test that wants that case adds the name afterwards.
    Media_Tab *m;
    Handle tab = a.record<Media_Tab>(&m);
    m->data = data;
    return tab;
}

// The name and value are those that button gives its own media, so a test can put this tab in
// place of the first one and still expect the same file name.
inline Handle media_of_movie(Arena &a) { return media(a, "/media/button.mov", 2.0); }

inline Handle movie_attachment(Arena &a)
{
    // The entries lie behind the head in the same block, so the size has to be worked out for both
    // of them before count is set to 2.
    Handle h = a.keep(NewHandleClear(movie_attach_size(2)));
    auto *m = rec<Movie_Attach>(h);
    fill(*m, 700);
    m->count = 2;
    Movie_Rate *r;
    Handle rate = a.record<Movie_Rate>(&r);
    fill(*r, 750);
    // The record is looked up through its handle again, because allocating the rate came between
    // and the earlier pointer is not relied on afterwards.
    m = rec<Movie_Attach>(h);
    m->rate = rate;
    set_name(movie_attach_entry(m, 0)->location.name, "/media/first.mov");
    movie_attach_entry(m, 0)->value = 1.5;
    // The second entry keeps the zero value of the cleared block while the first has 1.5, so
    // entries that changed places would fail the comparison by value as well as by name.
    set_name(movie_attach_entry(m, 1)->location.name, "/media/second.mov");
    return h;
}

// The start number sets both the filled fields and the index of the variable. Sliders built with
// different starts, such as the two of lid_pages, can therefore be told apart.
inline Handle slider(Arena &a, int start)
{
    Slider_Type *r;
    Handle h = a.record<Slider_Type>(&r);
    fill(*r, start);
    r->variable = make_ref(nullptr, SInt16(start));
    r->place_88 = make_ref(nullptr, 3);
    r->place_96 = ref_none();
    Log_Condn *c;
    r->log_condn = a.record<Log_Condn>(&c);
    // The bytes run 0, 3, 6 up to 45. No two are alike, so a shifted or swapped byte shows up when
    // the whole block is compared.
    for (int i = 0; i < 16; ++i)
        c->bytes[i] = UInt8(i * 3);
    return h;
}

// Works from the inside out: the notes come first, then the two steps in one block, then the
// Story_List that holds them, and last a cursor over a list with that single story. The cursor is
// what a button keeps in its story slot.
inline Handle story(Arena &a)
{
    Handle steps = a.keep(NewHandleClear(2 * Size(sizeof(Story_Entity))));
    Annotation_Info *text_note;
    Handle note1 = a.record<Annotation_Info>(&text_note);
    fill(*text_note, 600);
    text_note->kind = kAnnotationText;
    text_note->text = a.text("Step one\r\nand more");
    Annotation_Info *sound_note;
    Handle note2 = a.record<Annotation_Info>(&sound_note);
    fill(*sound_note, 620);
    sound_note->kind = kAnnotationSound;
    // The path has to lie under /media/, since the reader drops the annotation of a step whose
    // sound cannot be found.
    sound_note->media = media(a, "/media/step.wav");
    auto *e = rec<Story_Entity>(steps);
    fill(e[0], 640);
    fill(e[1], 650);
    e[0].place = make_ref(nullptr, 4);
    e[1].place = make_ref(nullptr, 5);
    // The first step gets the text note and the second the sound note, so that both kinds of
    // annotation pass through the stream in one story.
    e[0].annotation = note1;
    e[1].annotation = note2;
    Story_List *s;
    Handle story_list = a.record<Story_List>(&s);
    s->steps = steps;
    // The count has to agree with the size of the block allocated for the steps, as the block is
    // indexed by it.
    s->step_count = 2;
    LIST *l = a.list(kElementHandle);
    // The list takes its element by address, so the address of the handle variable is passed and
    // not the handle itself.
    list_insert(&story_list, list_end(l), l);
    List_Handle cursor = list_cursor_create(l, nullptr);
    // The cursor has taken over the LIST, so the arena's entry for it is removed and the pointer
    // held by the cursor is entered below; otherwise the same LIST could be listed twice. The
    // search must find the entry, because erasing at end() is undefined.
    a.pointers.erase(std::find(a.pointers.begin(), a.pointers.end(), static_cast<void *>(l)));
    a.keep(reinterpret_cast<Handle>(cursor));
    a.pointers.push_back((*cursor)->list);
    return reinterpret_cast<Handle>(cursor);
}

inline Handle button(Arena &a)
{
    Button_Type *b;
    Handle h = a.record<Button_Type>(&b);
    fill(*b, 300);
    // Both words are outside the field list and would otherwise keep whatever the record began
    // with. With no option bits in value_10, the movie below is stored as a movie.
    b->value_10 = 0;
    b->value_84 = 0;
    Condition *c;
    b->condition = a.record<Condition>(&c);
    c->left = make_ref(nullptr, 8);
    c->right = make_ref(nullptr, 9);
    c->bytes_16[0] = 0xC0;
    c->bytes_16[1] = 2; // below; a read condition is never met, so the last two stay 0
    b->media = media(a, "/media/button.mov", 2.0);
    b->sound = media(a, "/media/click.wav");
    b->text_44 = a.text("Go");
    b->text_56 = a.text("first\r\nsecond");
    // The length counts the line break as two characters and leaves out the closing zero: 5 + 2 +
    // 6 = 13. The help text below comes to 4 + 2 = 6 in the same way.
    b->text_56_length = 13;
    b->text_70 = a.text("help\r\n");
    b->text_70_length = 6;
    b->variable = make_ref(nullptr, 12);
    b->story = story(a);
    b->place = make_ref(nullptr, 2);
    return h;
}

inline Handle lid_pages(Arena &a)
{
    Handle h = a.keep(NewHandleClear(2 * Size(sizeof(Lid_Info))));
    for (int i = 0; i < 2; ++i) {
        // The title, the values and the slider are allocated before the page is looked up, so no
        // pointer into the page block is held across an allocation.
        Handle title = a.text(i ? "Second page" : "First page");
        // The three values cover a small number that differs between the pages, a negative one,
        // and 300, which needs both bytes of the word and so shows a wrong byte order.
        Handle values = a.array<SInt16>({SInt16(i), -2, 300});
        Handle ranges = slider(a, 400 + 20 * i);
        auto *l = rec<Lid_Info>(h) + i;
        fill(*l, 500 + 10 * i);
        l->title = title;
        l->values = values;
        l->value_count = 3;
        l->ranges = ranges;
        l->row_count = 1;
    }
    return h;
}

inline Handle gf(Arena &a)
{
    Gf_Type *g;
    Handle h = a.record<Gf_Type>(&g);
    fill(*g, 200);
    g->x_points = a.array<double>({0, 1, 2.5});
    g->y_points = a.array<double>({-1, 0.125, 9});
    // One count serves both arrays, so x_points and y_points must have the same length.
    g->point_count = 3;
    g->variable = make_ref(nullptr, 6);
    return h;
}

// An object of the kind with its common parts and its per-kind record.
inline Object_Handle object_of(Arena &a, UInt8 kind)
{
    auto h = reinterpret_cast<Object_Handle>(a.keep(NewHandleClear(Size(sizeof(diagram_struct)))));
    diagram_struct *d = *h;
    fill(*d, 10);
    d->kind = kind;
    // These two are not reached by fill and start at zero; a text block sets its own text_mode
    // further down.
    d->flag_word = 0;
    d->text_mode = 0;
    d->attachments = a.array<SInt16>({4, -1, 9});
    // The count must match the array above, and the same goes for the pipe points that follow.
    d->attach_count = 3;
    d->pipe_points = a.array<Point>({{1, 2}, {3, 4}});
    d->pipe_point_count = 2;
    d->movies = movie_attachment(a);
    d->picture = embedded_picture(a);
    d = *h;
    bool flow = kind == 'f';
    if (flow) {
        // A flow uses the text slot for an array of points and face for their number, here 2.
        // Other kinds keep a string in the same slot, so code that handles text has to look at the
        // kind first.
        d->text = a.array<Point>({{5, 6}, {7, 8}});
        d->face = 2;
    } else {
        d->face = 44;
        d->text = a.text("Name of\r\nthe thing");
        // The text has 7 characters, a line break of 2 and 9 more, which makes 18.
        d->text_length = 18;
    }
    if (kind == 'A' || kind == 'S') {
        LIST *members = a.list(kElementValue, 2);
        // The value 258 is 0x0102, which would turn into 513 if its bytes were swapped, while 3
        // checks a small number. Kinds L and t skip both branches and keep a null slot.
        for (SInt16 v : {SInt16(3), SInt16(258)})
            list_insert(&v, list_end(members), members);
        (*h)->name_or_members = members;
    } else if (kind != 'L' && kind != 't') {
        (*h)->name_or_members = a.text("stock one");
    }
    d = *h;
    // The number 123456 does not fit in 16 bits, so a link cut to a word would be noticed. Kinds L
    // and t replace it below with numbers that belong to their records.
    d->link_field = 123456;
    switch (kind) {
    case '@': case 'J': case 'R': case 'W': case 'Z': d->kind_record = slider(a, 100); break;
    case 'G': d->kind_record = gf(a); break;
    // The link field of this kind holds the number of pages, so it must stay 2 as long as
    // lid_pages builds two.
    case 'L': d->kind_record = lid_pages(a), (*h)->link_field = 2; break;
    case 'N': d->kind_record = button(a); break;
    case 't':
        // The low word of the link field is the length of this text, 5 + 2 + 5 = 12, and the high
        // word carries a separate 7. The text_mode of 1 is needed too, since without it the reader
        // takes no text.
        d->kind_record = a.text("line1\r\nline2");
        (*h)->text_mode = 1;
        (*h)->link_field = (7 << 16) | 12;
        break;
    default: break;
    }
    d = *h;
    if (kind == 'Z') {
        // For this kind the reference slot holds a sound tab instead of an array of indexes, and
        // reference_count is left alone. Buttons get nothing in the slot.
        d->references = media(a, "/media/bell.wav");
    } else if (kind != 'N') {
        Model_Index refs[2] = {make_ref(nullptr, 1), make_ref(nullptr, 2)};
        Handle r = a.bytes(refs, sizeof refs);
        (*h)->references = r;
        (*h)->reference_count = 2;
    }
    return h;
}

inline void write_object(Stream s, Object_Handle h)
{
    // The stored size has to be announced before the object is opened, because the reading side
    // can ask for it while the object is being read.
    stream_set_stored_size(s, kDiagramImageSize);
    stream_write_object(s, write_diagram_struct, "diagram_struct", h, kStoreHandle, false, kDiagramStructVersion);
}

inline Object_Handle read_object(Stream s)
{
    // The result belongs to the reading stream's round trip, which frees it, so a test must not
    // use it after the Round_Trip is gone or dispose of it itself.
    return static_cast<Object_Handle>(
        stream_read_object(s, read_diagram_struct, "diagram_struct", nullptr, kStoreHandle, false));
}

// A poster with one collection of two tabs (a text tab and a movie tab with a sound), its
// cursor past the first, and an empty second collection.
inline Handle poster_with_tabs(Arena &a)
{
    Poster_Tab *text_tab;
    Handle t1 = a.record<Poster_Tab>(&text_tab);
    text_tab->tab_kind = 0;
    text_tab->value_280 = 5;
    text_tab->value_292 = -6;
    // A text tab keeps its words in the data slot of its media, where a movie tab has a file name
    // and a value instead.
    text_tab->media.data = a.text("Read me");
    Poster_Tab *movie_tab;
    Handle t2 = a.record<Poster_Tab>(&movie_tab);
    movie_tab->tab_kind = 1;
    set_name(movie_tab->media.location.name, "/media/tab.mov");
    movie_tab->media.value = 3.5;
    movie_tab->sound = media(a, "/media/tab.wav");
    LIST *tabs = a.handles_list({t1, t2});
    List_Handle page = list_cursor_create(tabs, nullptr);
    a.pointers.pop_back(); // the List owns the LIST now
    // The cursor is moved away from the start so that index 0 after reading shows that the reader
    // placed it there, and not that the old position was carried over.
    list_cursor_go_to(page, 2);
    a.keep(reinterpret_cast<Handle>(page));
    a.pointers.push_back((*page)->list);
    Poster_Info *p;
    Handle poster = a.record<Poster_Info>(&p);
    p->value_8 = 1.25;
    p->value_16 = -2;
    p->tabs_0 = a.handles_list({reinterpret_cast<Handle>(page)});
    // The poster is looked up again after the list of tab collections was allocated.
    p = rec<Poster_Info>(poster);
    // An empty list and not a null slot, because the comparison asks the list that comes back for
    // its count.
    p->tabs_4 = a.list(kElementHandle);
    return poster;
}

// A start-up show of three pages: a movie, an embedded picture and a movie whose file is gone,
// with its state, place and counts set as a running show leaves them.
inline Handle startup_show(Arena &a)
{
    Startup_Page *movie_page;
    Handle p1 = a.record<Startup_Page>(&movie_page);
    movie_page->kind = kStartupPageMovie;
    movie_page->value_2 = 22;
    movie_page->media = media(a, "/media/intro.mov");
    Startup_Page *picture_page;
    Handle p2 = a.record<Startup_Page>(&picture_page);
    picture_page->kind = kStartupPagePicture;
    picture_page->value_8 = -8;
    picture_page->media = embedded_picture(a);
    Startup_Page *lost_page;
    Handle p3 = a.record<Startup_Page>(&lost_page);
    lost_page->kind = kStartupPageMovie;
    lost_page->media = media(a, "/gone/intro.mov");
    Startup *s;
    Handle show = a.record<Startup>(&s);
    // State, position, page count and page number are all wrong for a fresh show on purpose. The
    // reader must replace them with 0, the first page, 3 and 1, so none of these numbers may equal
    // its expected result.
    s->state = 3;
    s->position = 77;
    // More than 16 bits are used so that the two halves, 0001 and 2345, can be told apart in the
    // stored bytes.
    s->page_count = 0x12345;
    s->page_number = 9;
    s->value_22 = 0x0102;
    s->pages = a.handles_list({p1, p2, p3});
    return show;
}

// --- Comparisons ---

inline void expect_media(Handle a, Handle b, SInt32 kind)
{
    // An ASSERT in a helper leaves that helper and not the test that called it, so the caller goes
    // on after a failure here. Two null handles count as equal.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    auto *x = rec<Media_Tab>(a), *y = rec<Media_Tab>(b);
    EXPECT_EQ(name_of(x->location.name), name_of(y->location.name));
    EXPECT_EQ(x->location.volume, y->location.volume);
    EXPECT_EQ(x->location.directory, y->location.directory);
    EXPECT_EQ(x->value, y->value);
    // Data is compared for pictures that have it in the original; movies and sounds are settled by
    // name, place and value.
    if (kind == kMediaPicture && x->data) {
        ASSERT_NE(y->data, nullptr);
        auto *p = rec<Picture_Data>(x->data), *q = rec<Picture_Data>(y->data);
        EXPECT_EQ(fields(*p), fields(*q));
        EXPECT_EQ(contents(p->picture), contents(q->picture));
    }
}

inline void expect_slider(Handle a, Handle b)
{
    ASSERT_NE(b, nullptr);
    auto *x = rec<Slider_Type>(a), *y = rec<Slider_Type>(b);
    EXPECT_EQ(fields(*x), fields(*y));
    EXPECT_REF_EQ(x->variable, y->variable);
    EXPECT_REF_EQ(x->place_88, y->place_88);
    EXPECT_EQ(contents(x->log_condn), contents(y->log_condn));
}

inline void expect_story(Handle a, Handle b)
{
    ASSERT_NE(b, nullptr);
    auto ca = reinterpret_cast<List_Handle>(a), cb = reinterpret_cast<List_Handle>(b);
    // The count is asserted before the first element is taken, so a list that came back empty ends
    // the comparison here. The step count below guards the two indexed steps in the same way.
    ASSERT_EQ(list_cursor_count(cb), 1);
    auto sa = static_cast<Handle>(list_cursor_nth(ca, 0)), sb = static_cast<Handle>(list_cursor_nth(cb, 0));
    ASSERT_EQ(rec<Story_List>(sb)->step_count, 2);
    for (int i = 0; i < 2; ++i) {
        auto *ea = rec<Story_Entity>(rec<Story_List>(sa)->steps) + i;
        auto *eb = rec<Story_Entity>(rec<Story_List>(sb)->steps) + i;
        EXPECT_EQ(fields(*ea), fields(*eb));
        EXPECT_REF_EQ(ea->place, eb->place);
        auto *na = rec<Annotation_Info>(ea->annotation), *nb = rec<Annotation_Info>(eb->annotation);
        ASSERT_NE(nb, nullptr);
        EXPECT_EQ(na->kind, nb->kind);
        EXPECT_EQ(fields(*na), fields(*nb));
        EXPECT_EQ(str(na->text), str(nb->text));
        // The text note has no media, so for it this call checks that none appeared, and for the
        // sound note it checks the file.
        expect_media(na->media, nb->media, kMediaSound);
    }
}

inline void expect_objects_equal(Object_Handle a, Object_Handle b)
{
    ASSERT_NE(b, nullptr);
    diagram_struct *x = *a, *y = *b;
    UInt8 kind = x->kind;
    EXPECT_EQ(kind, y->kind);
    EXPECT_EQ(fields(*x), fields(*y));
    EXPECT_EQ(contents(x->attachments), contents(y->attachments));
    EXPECT_EQ(x->attach_count, y->attach_count);
    EXPECT_EQ(contents(x->pipe_points), contents(y->pipe_points));
    EXPECT_EQ(x->pipe_point_count, y->pipe_point_count);
    auto *ma = rec<Movie_Attach>(x->movies), *mb = rec<Movie_Attach>(y->movies);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(fields(*ma), fields(*mb));
    // This must hold before the loop below reads two entries behind the head.
    ASSERT_EQ(mb->count, 2);
    EXPECT_EQ(fields(*rec<Movie_Rate>(ma->rate)), fields(*rec<Movie_Rate>(mb->rate)));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(name_of(movie_attach_entry(ma, i)->location.name), name_of(movie_attach_entry(mb, i)->location.name));
        EXPECT_EQ(movie_attach_entry(ma, i)->value, movie_attach_entry(mb, i)->value);
    }
    // The members are compared with the numbers that object_of put in, not with the original list,
    // so the builder and this line have to change together.
    if (kind == 'A' || kind == 'S')
        EXPECT_EQ(list_values<SInt16>(static_cast<LIST *>(y->name_or_members)), (std::vector<SInt16>{3, 258}));
    else if (kind == 'L' || kind == 't')
        EXPECT_EQ(y->name_or_members, nullptr);
    else
        EXPECT_EQ(str(static_cast<Handle>(x->name_or_members)), str(static_cast<Handle>(y->name_or_members)));
    expect_media(x->picture, y->picture, kMediaPicture);
    if (kind == 'f') {
        EXPECT_EQ(contents(x->text), contents(y->text));
        EXPECT_EQ(x->face, y->face);
    } else {
        EXPECT_EQ(str(x->text), str(y->text));
        EXPECT_EQ(x->text_length, y->text_length);
    }
    EXPECT_EQ(x->link_field, y->link_field);
    EXPECT_EQ(x->text_mode, y->text_mode);
    switch (kind) {
    case '@': case 'J': case 'R': case 'W': case 'Z': expect_slider(x->kind_record, y->kind_record); break;
    case 'G': {
        auto *g = rec<Gf_Type>(x->kind_record), *h = rec<Gf_Type>(y->kind_record);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(fields(*g), fields(*h));
        EXPECT_EQ(h->point_count, 3);
        EXPECT_EQ(contents(g->x_points), contents(h->x_points));
        EXPECT_EQ(contents(g->y_points), contents(h->y_points));
        EXPECT_REF_EQ(g->variable, h->variable);
        break;
    }
    case 'L':
        // Both pages are compared as entries of one block, each with its own title, values and
        // slider. The counts are checked against the builder's literals.
        for (int i = 0; i < 2; ++i) {
            auto *l = rec<Lid_Info>(x->kind_record) + i, *m = rec<Lid_Info>(y->kind_record) + i;
            EXPECT_EQ(fields(*l), fields(*m));
            EXPECT_EQ(str(l->title), str(m->title));
            EXPECT_EQ(contents(l->values), contents(m->values));
            EXPECT_EQ(m->value_count, 3);
            EXPECT_EQ(m->row_count, 1);
            expect_slider(l->ranges, m->ranges);
        }
        break;
    case 'N': {
        auto *p = rec<Button_Type>(x->kind_record), *q = rec<Button_Type>(y->kind_record);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(fields(*p), fields(*q));
        ASSERT_NE(q->condition, nullptr);
        // The four condition bytes include the last two, which the builder left at 0, so a
        // condition that comes back marked as met fails here.
        EXPECT_EQ(std::memcmp(rec<Condition>(p->condition)->bytes_16, rec<Condition>(q->condition)->bytes_16, 4), 0);
        EXPECT_REF_EQ(rec<Condition>(p->condition)->right, rec<Condition>(q->condition)->right);
        expect_media(p->media, q->media, kMediaMovie);
        expect_media(p->sound, q->sound, kMediaSound);
        EXPECT_EQ(str(p->text_44), str(q->text_44));
        EXPECT_EQ(str(p->text_56), str(q->text_56));
        EXPECT_EQ(q->text_56_length, 13);
        EXPECT_EQ(str(p->text_70), str(q->text_70));
        EXPECT_EQ(q->text_70_length, 6);
        EXPECT_REF_EQ(p->place, q->place);
        expect_story(p->story, q->story);
        break;
    }
    case 't':
        EXPECT_EQ(str(x->kind_record), str(y->kind_record));
        break;
    default:
        // Kinds without a record of their own must come back with an empty slot and not with a
        // leftover address.
        EXPECT_EQ(y->kind_record, nullptr);
        break;
    }
    if (kind == 'Z')
        expect_media(x->references, y->references, kMediaSound);
    else if (kind == 'N')
        EXPECT_EQ(y->references, nullptr);
    else if (index_records_travel()) {
        // The count is looked at only when index records travel in the stream; until then the
        // reference arrays do not come back whole and nothing is claimed about them.
        EXPECT_EQ(y->reference_count, 2);
    }
}

// A poster of poster_with_tabs as read back: its tabs whole, the cursor at the first.
inline void expect_poster_with_tabs(Handle back)
{
    ASSERT_NE(back, nullptr);
    auto *q = rec<Poster_Info>(back);
    EXPECT_EQ(q->value_8, 1.25);
    EXPECT_EQ(q->value_16, -2);
    EXPECT_EQ(list_count(q->tabs_4), 0);
    auto lists = list_values<List_Handle>(q->tabs_0);
    ASSERT_EQ(lists.size(), 1u);
    // The poster was written with its cursor at 2, so this 0 comes from the reader.
    EXPECT_EQ(list_cursor_index(lists[0]), 0);
    ASSERT_EQ(list_cursor_count(lists[0]), 2);
    auto *r1 = rec<Poster_Tab>(static_cast<Handle>(list_cursor_nth(lists[0], 0)));
    auto *r2 = rec<Poster_Tab>(static_cast<Handle>(list_cursor_nth(lists[0], 1)));
    EXPECT_EQ(str(r1->media.data), "Read me");
    EXPECT_EQ(r1->value_280, 5);
    EXPECT_EQ(r1->value_292, -6);
    EXPECT_EQ(r2->tab_kind, 1);
    EXPECT_EQ(name_of(r2->media.location.name), "/media/tab.mov");
    EXPECT_EQ(r2->media.value, 3.5);
    ASSERT_NE(r2->sound, nullptr);
    EXPECT_EQ(name_of(rec<Media_Tab>(r2->sound)->location.name), "/media/tab.wav");
}

// A show of startup_show as read back: reset to its first page, the missing movie dropped.
inline void expect_startup_show(Handle back)
{
    ASSERT_NE(back, nullptr);
    auto *r = rec<Startup>(back);
    EXPECT_EQ(r->state, 0);
    EXPECT_EQ(r->page_count, 3);
    EXPECT_EQ(r->page_number, 1);
    // The position was written as 77, which means nothing in the new list, and must now be the
    // place of its first page.
    EXPECT_EQ(r->position, list_first(r->pages));
    EXPECT_EQ(r->value_22, 0x0102);
    auto pages = list_values<Handle>(r->pages);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(rec<Startup_Page>(pages[0])->value_2, 22);
    ASSERT_NE(rec<Startup_Page>(pages[1])->media, nullptr); // the embedded picture stays
    EXPECT_NE(rec<Media_Tab>(rec<Startup_Page>(pages[1])->media)->data, nullptr);
    EXPECT_EQ(rec<Startup_Page>(pages[1])->value_8, -8);
    EXPECT_EQ(rec<Startup_Page>(pages[2])->media, nullptr); // the missing movie is dropped
}
