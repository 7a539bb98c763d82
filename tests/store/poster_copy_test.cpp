// The deep copy of a poster: every block the disposal frees is copied, so that the original can
// be freed while the copy is read, and the copy freed after; a copy that runs out of memory at
// any allocation answers null and leaves nothing behind.
#include "record_fixture.h"

#include "store/containers/blocks.h"
#include "store/containers/list_cursor.h"
#include "store/interface/interface_records.h"
#include "store/interface/media_records.h"
#include "store/interface/record_disposal.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The terminating zero is stored with the characters, so "Read me" takes 8 bytes. str() relies on
// it to find the end of the text.
Handle text(const char *s)
{
    Handle h = NewHandle(Size(std::strlen(s) + 1));
    std::memcpy(*h, s, std::strlen(s) + 1);
    return h;
}

// The block starts zeroed, so a field the test doesn't set reads as null or 0. The pointer handed
// out is only the block's present address; code that has allocated since then should take it again
// from the handle with rec.
template <class T> Handle record(T **out)
{
    Handle h = NewHandleClear(Size(sizeof(T)));
    *out = rec<T>(h);
    return h;
}

// Writes a length byte followed by the characters, with no terminating zero. The length has to fit
// one byte, so the text may have at most 255 characters.
void name(Str255 n, const char *s)
{
    n[0] = UInt8(std::strlen(s));
    std::memcpy(n + 1, s, n[0]);
}

// Each handle goes in at the end, so the list keeps the order of the braces. An empty pair of
// braces gives a list without elements, not a null list.
LIST *handles(std::initializer_list<Handle> elements)
{
    LIST *l = list_create(nullptr, 4, kElementAddressSize, kElementHandle);
    for (Handle h : elements)
        list_insert(&h, list_end(l), l);
    return l;
}

// A poster with two collections: the first of two pages (a text tab and a picture tab, the
// cursor on the second; a movie tab with a sound), the second of one empty page.
Handle full_poster()
{
    Poster_Tab *t;
    Handle text_tab = record(&t);
    // The kind decides how media.data is read: owned_blocks treats it as a Picture_Data record for
    // kind 3 and as a plain block otherwise.
    t->tab_kind = 0;
    t->value_290 = 7;
    t->media.data = text("Read me");
    // The address is taken from the handle again because text() has just allocated.
    rec<Poster_Tab>(text_tab)->media.alias = text("alias of the text");
    rec<Poster_Tab>(text_tab)->play_where = text("place");

    Handle picture_tab = record(&t);
    t->tab_kind = 3;
    Picture_Data *pd;
    // A picture tab nests one level deeper than the others: the tab holds a Picture_Data handle,
    // which in turn holds the picture's handle. A copy that duplicated only the outer record would
    // still share the inner one.
    Handle data = record(&pd);
    pd->frame = Rect{1, 2, 30, 40};
    rec<Picture_Data>(data)->picture = text("picture bytes");
    rec<Poster_Tab>(picture_tab)->media.data = data;

    Handle movie_tab = record(&t);
    t->tab_kind = 1;
    name(t->media.location.name, "/media/tab.mov");
    t->media.value = 3.5;
    // This is the one block that the copy is expected to leave out. It is filled here so that the
    // null found in the copy later means something.
    rec<Poster_Tab>(movie_tab)->media.data = text("movie state");
    Media_Tab *sound;
    Handle sound_tab = record(&sound);
    name(sound->location.name, "/media/tab.wav");
    rec<Media_Tab>(sound_tab)->alias = text("alias of the sound");
    rec<Poster_Tab>(movie_tab)->sound = sound_tab;

    List_Handle first = list_cursor_create(handles({text_tab, picture_tab}), nullptr);
    // Positions count from 0, so this is the picture tab. It differs from where an untouched
    // cursor could be expected to stand, which lets the test see that the position was copied.
    list_cursor_go_to(first, 1);
    List_Handle second = list_cursor_create(handles({movie_tab}), nullptr);
    List_Handle empty = list_cursor_create(handles({}), nullptr);

    Poster_Info *p;
    Handle poster = record(&p);
    p->value_8 = 1.25;
    // A page is itself a handle, so it can be an element of a handle list. Ownership thus runs
    // from poster to collection list, to page, to the page's own list, to tab.
    p->tabs_0 = handles({reinterpret_cast<Handle>(first), reinterpret_cast<Handle>(second)});
    rec<Poster_Info>(poster)->tabs_4 = handles({reinterpret_cast<Handle>(empty)});
    return poster;
}

std::vector<List_Handle> pages(LIST *l) { return list_values<List_Handle>(l); }
Poster_Tab *tab(List_Handle page, SInt32 i) { return rec<Poster_Tab>(static_cast<Handle>(list_cursor_nth(page, i))); }

// Every handle the poster owns, for telling that a copy shares none.
std::vector<void *> owned_blocks(Handle poster)
{
    // The walk goes from the outside in and leaves out null members, so two posters can be
    // compared by count as well as by address. The full poster gives 20 blocks: the poster and its
    // 2 lists, 6 for the three pages and their lists, 4 for the text tab, 3 for the picture tab
    // and 4 for the movie tab.
    std::vector<void *> out{poster, rec<Poster_Info>(poster)->tabs_0, rec<Poster_Info>(poster)->tabs_4};
    for (LIST *c : {rec<Poster_Info>(poster)->tabs_0, rec<Poster_Info>(poster)->tabs_4})
        for (List_Handle page : pages(c)) {
            out.push_back(page);
            out.push_back((*page)->list);
            for (SInt32 i = 0; i < list_cursor_count(page); ++i) {
                Poster_Tab *t = tab(page, i);
                out.push_back(list_cursor_nth(page, i));
                for (void *h : {static_cast<void *>(t->media.data), static_cast<void *>(t->media.alias),
                                static_cast<void *>(t->sound), static_cast<void *>(t->play_where)})
                    if (h)
                        out.push_back(h);
                // Needs a picture tab whose data is set, since the record is read without a null
                // check.
                if (t->tab_kind == 3)
                    out.push_back(rec<Picture_Data>(t->media.data)->picture);
                if (t->sound)
                    out.push_back(rec<Media_Tab>(t->sound)->alias);
            }
        }
    return out;
}

TEST(PosterCopy, TheCopyOwnsItsOwnBlocksAndOutlivesTheOriginal)
{
    Handle original = full_poster();
    // A sound's open data belongs to whoever opened it, never to a copy.
    rec<Media_Tab>(tab(pages(rec<Poster_Info>(original)->tabs_0)[1], 0)->sound)->data = original;
    Handle copy = copy_poster_records(original);
    ASSERT_NE(copy, nullptr);
    // Both sets of addresses are gathered while both posters are alive. Once the original is freed
    // its addresses could be handed out again, and comparing them would prove nothing.
    const std::vector<void *> mine = owned_blocks(original), theirs = owned_blocks(copy);
    // With the full poster this is 20 against 19.
    ASSERT_EQ(mine.size(), theirs.size() + 1) << "all but the movie's open state are copied";
    for (void *h : theirs)
        EXPECT_EQ(std::find(mine.begin(), mine.end(), h), mine.end()) << "a block is shared";
    // From here on, everything is read through the copy alone, so a block still shared with the
    // original would be read after it was freed.
    dispose_poster_records(original);

    const Poster_Info *p = rec<Poster_Info>(copy);
    EXPECT_EQ(p->value_8, 1.25);
    const auto first = pages(p->tabs_0);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(list_cursor_count(first[0]), 2);
    EXPECT_EQ(list_cursor_index(first[0]), 1) << "the cursor stays on the tab it was on";
    EXPECT_EQ(str(tab(first[0], 0)->media.data), "Read me");
    EXPECT_EQ(str(tab(first[0], 0)->media.alias), "alias of the text");
    EXPECT_EQ(str(tab(first[0], 0)->play_where), "place");
    EXPECT_EQ(tab(first[0], 0)->value_290, 7);
    const Picture_Data *pd = rec<Picture_Data>(tab(first[0], 1)->media.data);
    EXPECT_EQ(pd->frame.bottom, 30);
    EXPECT_EQ(str(pd->picture), "picture bytes");
    const Poster_Tab *movie = tab(first[1], 0);
    // The length byte of "/media/tab.mov", which has 14 characters.
    EXPECT_EQ(movie->media.location.name[0], 14);
    EXPECT_EQ(movie->media.value, 3.5);
    EXPECT_EQ(movie->media.data, nullptr) << "a movie tab's copy opens its own movie when shown";
    ASSERT_NE(movie->sound, nullptr);
    EXPECT_EQ(str(rec<Media_Tab>(movie->sound)->alias), "alias of the sound");
    // The original's field was pointed at a real handle before the copy, so null here shows that
    // the copy cleared it and didn't merely find it empty.
    EXPECT_EQ(rec<Media_Tab>(movie->sound)->data, nullptr);
    const auto second = pages(p->tabs_4);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(list_cursor_count(second[0]), 0);
    dispose_poster_records(copy);
}

TEST(PosterCopy, NullShortAndEmptyPosters)
{
    EXPECT_EQ(copy_poster_records(nullptr), nullptr);
    // Three bytes, too few for a Poster_Info. Such a block is copied as plain bytes, and both copy
    // and disposal have to accept it without reading list fields that aren't there.
    Handle short_block = text("ab");
    Handle copy = copy_poster_records(short_block);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, short_block);
    EXPECT_EQ(str(copy), "ab");
    dispose_poster_records(copy);
    dispose_poster_records(short_block);
    Poster_Info *p;
    // Null collections stay null in the copy, unlike the full poster's second collection, which is
    // a list holding one empty page.
    Handle bare = record(&p);
    copy = copy_poster_records(bare);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(rec<Poster_Info>(copy)->tabs_0, nullptr);
    EXPECT_EQ(rec<Poster_Info>(copy)->tabs_4, nullptr);
    dispose_poster_records(copy);
    dispose_poster_records(bare);
}

// Memory failing at each allocation in turn: null and nothing left behind (the leak checker
// reads the rest), until the copy needs no more than it is given.
TEST(PosterCopy, FailingMemoryAnswersNullAndFreesWhatWasMade)
{
    Handle original = full_poster();
    Handle copy = nullptr;
    long failures = 0;
    // n is how many allocations succeed before one fails. The first n that suffices ends the loop;
    // the limit of 500 ends it too if no attempt succeeds, and the assertion below then reports
    // it.
    for (long n = 0; n < 500 && !copy; ++n) {
        memory_fail_after(n);
        copy = copy_poster_records(original);
        // Failing is switched off straight after the call, so that nothing but the copy runs short
        // of memory.
        memory_fail_after(-1);
        failures += copy ? 0 : 1;
    }
    ASSERT_NE(copy, nullptr);
    // The copy owns 19 blocks by the count of owned_blocks, so a figure above 20 also takes in
    // allocations which that walk doesn't list.
    EXPECT_GT(failures, 20) << "every block is allocated apart";
    // The original has been through every failed attempt by now, so this also shows that they left
    // its text intact.
    EXPECT_EQ(str(tab(pages(rec<Poster_Info>(copy)->tabs_0)[0], 0)->media.data), "Read me");
    dispose_poster_records(copy);
    dispose_poster_records(original);
}

} // namespace
