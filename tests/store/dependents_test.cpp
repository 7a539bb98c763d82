// The dependents registry: links, detaching, notification and the "Dependents" stream form.
#include "store/stream/dependents.h"

#include "stream_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects the handles that were notified, in call order. It is global because the handler is a
// plain function, and SetUp clears it for each test.
std::vector<Handle> g_told;

void play_where_handler(Handle dependent, SInt32 message, void *) { g_told.push_back(dependent); }

Type_Descriptor *play_where_descriptor()
{
    return make_type_descriptor("Play_Where", raw_write_proc, raw_read_proc, 256, nullptr);
}

struct Registry : ::testing::Test {
    void SetUp() override
    {
        g_told.clear();
        // Registers one code, "plwh", with both a handler and a descriptor. The handler serves
        // notify_dependents and the descriptor the stream form; a code without them can still be
        // added to a record.
        ASSERT_TRUE(register_dependent_handler("plwh", play_where_handler, play_where_descriptor()));
    }
    void TearDown() override
    {
        // The reverse links and the handler table live outside the dependents records, so they are
        // cleared after each test or they would reach into the next one.
        dependents_reset_links();
        dispose_dependent_handlers();
    }
};

// Makes an 8-byte record with every byte set to mark, so its first byte is enough to recognise it
// after a round trip.
Handle new_place(UInt8 mark)
{
    Handle h = NewHandle(8);
    std::memset(*h, mark, 8);
    return h;
}

// Returns the handles in the order in which the list holds them, which lets tests check the
// sorting as well as the contents.
std::vector<Handle> listed(Dependents_Handle record)
{
    std::vector<Handle> out;
    LIST *l = (*record)->list;
    for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l))
        out.push_back(static_cast<Dependent_Entry *>(list_item(p, l))->dependent);
    return out;
}

} // namespace

TEST(DependentCodes, PackedFromUpToFourCharacters)
{
    EXPECT_EQ(pack_handler_code("plwh"), 0x706C7768u);
    // Short codes are not padded: 'a' is 0x61 and 'b' is 0x62, which gives 0x6162 in the low
    // bytes. From a fifth character on the text is ignored, so "butnx" equals "butn".
    EXPECT_EQ(pack_handler_code("ab"), 0x6162u);
    EXPECT_EQ(pack_handler_code("butnx"), pack_handler_code("butn"));
    EXPECT_EQ(pack_handler_code(""), 0u);
}

TEST_F(Registry, ADependentIsListedOncePerRecord)
{
    Dependents_Handle r = dependents_create("dmst");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)->owner_code, pack_handler_code("dmst"));
    EXPECT_FALSE(has_dependents(r));
    Handle d = new_place(1);
    EXPECT_TRUE(add_dependent(r, d, "plwh"));
    EXPECT_FALSE(add_dependent(r, d, "plwh"));
    // The handle alone decides whether an entry is a duplicate; another code does not make a
    // second entry.
    EXPECT_FALSE(add_dependent(r, d, "butn"));
    EXPECT_TRUE(has_dependents(r));
    EXPECT_EQ(dependent_link_count(d), 1);
    dependents_dispose(r);
    // Disposing of the record removes its reverse links, but the dependent itself remains and is
    // freed by the test.
    EXPECT_EQ(dependent_link_count(d), 0);
    DisposeHandle(d);
    EXPECT_FALSE(has_dependents(nullptr));
}

TEST_F(Registry, ManyDependentsStayOrderedAndGrowTheList)
{
    Dependents_Handle r = dependents_create("dmst");
    std::vector<Handle> places;
    for (int i = 0; i < 20; ++i) {
        places.push_back(new_place(UInt8(i)));
        ASSERT_TRUE(add_dependent(r, places.back(), "plwh"));
    }
    std::vector<Handle> got = listed(r);
    EXPECT_EQ(got.size(), 20u);
    // Entries are ordered by handle address, not by the order in which they were added.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), std::less<Handle>()));
    // Removes the places with even index, 10 of the 20. Afterwards place 0 has no link left and
    // place 1 still has its own.
    for (int i = 0; i < 20; i += 2)
        remove_dependent(r, places[size_t(i)]);
    EXPECT_EQ(listed(r).size(), 10u);
    EXPECT_EQ(dependent_link_count(places[0]), 0);
    EXPECT_EQ(dependent_link_count(places[1]), 1);
    dependents_dispose(r);
    for (Handle h : places)
        DisposeHandle(h);
}

TEST_F(Registry, DetachingFromEveryRecord)
{
    Dependents_Handle a = dependents_create("dmst");
    Dependents_Handle b = dependents_create("dmst");
    Handle d = new_place(1);
    Handle other = new_place(2);
    add_dependent(a, d, "plwh");
    add_dependent(b, d, "plwh");
    add_dependent(b, other, "plwh");
    EXPECT_EQ(dependent_link_count(d), 2);
    // A null record means every record: d leaves both a and b in one call, while other stays in b.
    remove_dependent(nullptr, d);
    EXPECT_EQ(dependent_link_count(d), 0);
    EXPECT_FALSE(has_dependents(a));
    EXPECT_EQ(listed(b), std::vector<Handle>{other});

    // Disposing a record leaves the links of its dependents in other records.
    add_dependent(a, other, "plwh");
    EXPECT_EQ(dependent_link_count(other), 2);
    // Only the link held by b goes away, so the count of other falls from 2 to 1 and its entry in
    // a still works.
    dependents_dispose(b);
    EXPECT_EQ(dependent_link_count(other), 1);
    remove_dependent(nullptr, other);
    EXPECT_FALSE(has_dependents(a));
    dependents_dispose(a);
    DisposeHandle(d);
    DisposeHandle(other);
}

TEST_F(Registry, NotifyCallsOnlyRegisteredHandlers)
{
    Dependents_Handle r = dependents_create("dmst");
    Handle place = new_place(1);
    Handle unknown = new_place(2);
    add_dependent(r, place, "plwh");
    // An unregistered code is accepted into the list; its entry is passed over when the record
    // notifies.
    add_dependent(r, unknown, "zzzz");
    notify_dependents(r, kDependentItemDeleted, nullptr);
    EXPECT_EQ(g_told, std::vector<Handle>{place});
    notify_dependents(nullptr, kDependentItemDeleted, nullptr);
    dependents_dispose(r);
    DisposeHandle(place);
    DisposeHandle(unknown);
}

namespace {

// An owner record holding a dependents record, as a diagram object does.
struct Owner {
    Dependents_Handle deps;
};

void owner_write(Stream s, void *body)
{
    stream_write_object(s, dependents_write_proc, "Dependents", static_cast<Owner *>(body)->deps, kStoreHandle, false,
                        kDependentsVersion);
}

void owner_read(Stream s, void *body, SInt32)
{
    static_cast<Owner *>(body)->deps = static_cast<Dependents_Handle>(
        stream_read_object(s, dependents_read_proc, "Dependents", nullptr, kStoreHandle, false));
}

// The body is the vector itself, passed as a plain pointer. The type name and version repeat those
// of the registered descriptor, so these records match the ones the dependents refer to.
void places_write(Stream s, void *body)
{
    auto *list = static_cast<std::vector<Handle> *>(body);
    for (Handle h : *list)
        stream_write_object(s, raw_write_proc, "Play_Where", h, kStoreHandle, false, 256);
}

} // namespace

TEST_F(Registry, DependentsRoundTripThroughAStream)
{
    Dependents_Handle r = dependents_create("dmst");
    std::vector<Handle> places{new_place(10), new_place(20), new_place(30)};
    for (Handle h : places)
        add_dependent(r, h, "plwh");
    Owner owner{r};
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    owner_write(w, &owner);
    EXPECT_EQ(stream_error(w), 0);
    close_stream(w);

    Stream rd = open_handle_stream(&mem, nullptr, false, nullptr);
    Owner back{};
    owner_read(rd, &back, 256);
    EXPECT_EQ(stream_error(rd), 0);
    close_stream(rd);
    ASSERT_NE(back.deps, nullptr);
    EXPECT_EQ((*back.deps)->owner_code, pack_handler_code("dmst"));
    std::vector<Handle> got = listed(back.deps);
    ASSERT_EQ(got.size(), 3u);
    std::vector<UInt8> marks;
    for (Handle h : got) {
        // The original places are still allocated, so a read handle can equal none of them unless
        // the old record was reused.
        EXPECT_EQ(std::find(places.begin(), places.end(), h), places.end()) << "a new record was read";
        ASSERT_EQ(GetHandleSize(h), 8);
        marks.push_back(UInt8((*h)[0]));
    }
    // List order follows the new handle addresses, which say nothing about the marks, so these are
    // sorted before the comparison.
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, bytes_of({10, 20, 30}));
    LIST *l = (*back.deps)->list;
    EXPECT_EQ(static_cast<Dependent_Entry *>(list_item(list_first(l), l))->code, pack_handler_code("plwh"));
    // Right after reading, detaching works through the rebuilt reverse links.
    remove_dependent(nullptr, got[1]);
    EXPECT_EQ(listed(back.deps).size(), 2u);
    EXPECT_EQ(dependent_link_count(got[0]), 1);
    dependents_dispose(back.deps);
    for (Handle h : got)
        DisposeHandle(h);
    dependents_dispose(r);
    for (Handle h : places)
        DisposeHandle(h);
    DisposeHandle(mem);
}

TEST_F(Registry, DependentsWrittenAfterTheirRecordAreFilledIn)
{
    // The places are written by their own owner after the dependents record: the file pass
    // writes references to them, and reading fills the entries in and orders them when linked.
    Dependents_Handle r = dependents_create("dmst");
    std::vector<Handle> places{new_place(1), new_place(2), new_place(3), new_place(4)};
    for (Handle h : places)
        add_dependent(r, h, "plwh");
    Owner owner{r};
    // The counting pass writes the same objects in the same order as the real pass, which is then
    // opened with it. This way the real pass can know that the places come later, under their own
    // owner.
    Stream counting = open_counting_stream(nullptr);
    stream_write_object(counting, owner_write, "Owner", &owner, kStoreInline, false, 256);
    stream_write_object(counting, places_write, "Places", &places, kStoreInline, false, 256);
    long measure = stream_size(counting);
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, counting);
    stream_write_object(w, owner_write, "Owner", &owner, kStoreInline, false, 256);
    stream_write_object(w, places_write, "Places", &places, kStoreInline, false, 256);
    EXPECT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
    // Both passes must agree to the byte. A reference written in one pass and a full record in the
    // other would show up here as a different length.
    EXPECT_EQ(stream_position(w), measure);
    close_stream(w);
    // The writing stream was opened with the counting stream, so it is closed first.
    close_stream(counting);

    Stream rd = open_handle_stream(&mem, nullptr, false, nullptr);
    Owner back{};
    // The dependents record is read before the places it refers to, so its entries can be
    // completed only by the next read.
    stream_read_object(rd, owner_read, "Owner", &back, kStoreInline, false, sizeof back);
    auto places_read = [](Stream s, void *body, SInt32) {
        auto *out = static_cast<Handle *>(body);
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<Handle>(stream_read_object(s, raw_read_proc, "Play_Where", nullptr, kStoreHandle, false));
    };
    Handle read_places[4] = {};
    stream_read_object(rd, places_read, "Places", read_places, kStoreInline, false, sizeof read_places);
    EXPECT_EQ(stream_error(rd), 0);
    ASSERT_NE(back.deps, nullptr);
    std::vector<Handle> got = listed(back.deps);
    close_stream(rd);
    ASSERT_EQ(got.size(), 4u);
    // Checks that each place is listed, but not the order, since entries filled in late are sorted
    // only when they are linked.
    for (Handle h : read_places)
        EXPECT_NE(std::find(got.begin(), got.end(), h), got.end()) << "an entry was not filled in";
    // Builds the reverse links and puts the entries in handle order, so the list is fetched again
    // afterwards. Each handle then counts exactly one link.
    EXPECT_TRUE(link_pending_dependents());
    got = listed(back.deps);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), std::less<Handle>()));
    for (Handle h : got) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dependent_link_count(h), 1);
    }
    dependents_dispose(back.deps);
    for (Handle h : got)
        DisposeHandle(h);
    dependents_dispose(r);
    for (Handle h : places)
        DisposeHandle(h);
    DisposeHandle(mem);
}

TEST_F(Registry, ClipboardCopyLeavesDependentsOutAndUnknownCodesFail)
{
    Dependents_Handle r = dependents_create("dmst");
    Handle place = new_place(5);
    add_dependent(r, place, "plwh");
    Owner owner{r};
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    // The flag has to be set before anything is written. The record itself is still stored, but
    // without its dependents, so it reads back as a valid, empty record.
    stream_set_caller_flag(w, true);
    owner_write(w, &owner);
    EXPECT_EQ(stream_error(w), 0);
    close_stream(w);
    Stream rd = open_handle_stream(&mem, nullptr, false, nullptr);
    Owner back{};
    owner_read(rd, &back, 256);
    EXPECT_EQ(stream_error(rd), 0);
    close_stream(rd);
    ASSERT_NE(back.deps, nullptr);
    link_pending_dependents();
    EXPECT_FALSE(has_dependents(back.deps));
    dependents_dispose(back.deps);

    Handle stranger = new_place(6);
    // Adding the unknown code succeeds; the failure comes on writing, because no descriptor is
    // registered to say how the dependent is stored.
    add_dependent(r, stranger, "zzzz");
    Stream w2 = open_handle_stream(&mem, nullptr, true, nullptr);
    owner_write(w2, &owner);
    EXPECT_EQ(stream_error(w2), kStreamUntyped);
    close_stream(w2);
    dependents_dispose(r);
    DisposeHandle(place);
    DisposeHandle(stranger);
    DisposeHandle(mem);
}
