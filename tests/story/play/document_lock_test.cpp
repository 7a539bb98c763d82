// The document lock's tests against a document made here: the lock holds only in the model layer
// of a locked Play, and then answers by the Book's permission mask.
#include "story/play/document_lock.h"

#include "store/document/document_tree.h"
#include "store/model/prefs.h"
#include "store/model/services.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Makes a fresh Book in memory for each lock test and sets by hand what the lock answers from: the
// Play's flag word, the Book's permission mask and the view mode. The view mode reaches the lock
// through an editing service hook that returns this variable. TearDown puts the variable and the
// services back, so one test's settings do not reach the next. The key string test at the end uses
// no document.
SInt16 g_view_mode = 0;

class DocumentLock : public ::testing::Test {
protected:
    New_Document doc;

    void SetUp() override
    {
        ASSERT_TRUE(new_document("Lock", &doc));
        make_new_document_current(doc);
        story_services().document_prefs = book_record_prefs;
        // The hook reads the variable at each call, so a test can change the view mode without
        // installing it again.
        editing_services().view_mode = [] { return g_view_mode; };
    }
    void TearDown() override
    {
        dispose_book(doc.book);
        // The current parts were set from this Book, so they are emptied once it is disposed and
        // keep no handles to its records.
        current_parts() = Current_Parts{};
        reset_all_model_services();
        g_view_mode = 0;
    }

    Handle book() const { return Handle(doc.book); }
    Book_Prefs &book_prefs() const { return **reinterpret_cast<Book_Prefs_Handle>((*doc.book)->prefs); }
    void lock(bool on) const
    {
        // The whole word is assigned, so the Play's other preference flags are cleared as well.
        auto prefs = reinterpret_cast<Play_Prefs_Handle>((*doc.play)->prefs);
        (*prefs)->flag_word = on ? UInt32(kPrefDocumentLock) : 0u;
    }
};

TEST_F(DocumentLock, PredicatesFollowTheMaskOnlyWhileLockedInTheModelLayer)
{
    struct Case {
        bool locked;
        SInt16 view_mode;
        UInt32 mask;
        bool denied_1, permitted_all, equals_1, equals_all, forbids_any;
    };
    // A set bit permits. With mask 1 in force, operation 1 is allowed but not all bits, so
    // something is still forbidden. The same mask in view mode 1 is not in force, and even
    // equals_1 is false.
    const Case cases[] = {
        {true, 0, 0, true, false, false, false, true},
        {true, 0, 1, false, false, true, false, true},
        {true, 0, 0xFFFFFFFFu, false, true, false, true, false},
        {true, 2, 0, false, true, false, false, false},   // another view: everything permitted
        {true, 1, 1, false, true, false, false, false},
        {false, 0, 0, false, true, false, false, false},  // not locked
    };
    for (const Case &c : cases) {
        lock(c.locked);
        g_view_mode = c.view_mode;
        book_prefs().permission_mask = c.mask;
        SCOPED_TRACE(testing::Message() << "locked " << c.locked << ", view mode " << c.view_mode << ", mask " << c.mask);
        EXPECT_EQ(operation_denied(book(), 1), c.denied_1);
        EXPECT_EQ(operation_permitted(book(), kAllLockBits), c.permitted_all);
        EXPECT_EQ(operation_permitted(book(), kAllLockBits), !document_lock_forbids(book(), kAllLockBits));
        EXPECT_EQ(permission_mask_equals(book(), 1), c.equals_1);
        EXPECT_EQ(permission_mask_equals(book(), kAllLockBits), c.equals_all);
        EXPECT_EQ(lock_forbids_any(), c.forbids_any);
    }
}

TEST_F(DocumentLock, NullRecordsAnswerAsUnlocked)
{
    // The strictest setting, so the lenient answers below can come only from the null Book.
    lock(true);
    book_prefs().permission_mask = 0;
    EXPECT_FALSE(operation_denied(nullptr, 1));
    EXPECT_TRUE(operation_permitted(nullptr, kAllLockBits));
    EXPECT_FALSE(permission_mask_equals(nullptr, 0));
    EXPECT_FALSE(lock_hides_windows(nullptr));
    EXPECT_EQ(book_prefs_level(nullptr), 2);
}

TEST_F(DocumentLock, WindowSizeCodesOutsideTheTableAreStoredBackAsTwo)
{
    const struct {
        SInt16 stored, level, kept;
        UInt32 size;
    } cases[] = {
        {0, 2, 2, (621u << 16) | 383}, {11, 2, 2, (621u << 16) | 383}, {2, 2, 2, (621u << 16) | 383},
        {1, 1, 1, (505u << 16) | 317}, {10, 10, 10, (1273u << 16) | 999},
    };
    for (const auto &c : cases) {
        book_prefs().window_size_code = c.stored;
        // Reading the level is what rewrites a code outside 1 to 10, so this call comes before the
        // look at the record.
        EXPECT_EQ(book_prefs_level(book()), c.level) << "stored " << c.stored;
        EXPECT_EQ(book_prefs().window_size_code, c.kept) << "stored " << c.stored;
        EXPECT_EQ(packed_window_size(book_prefs_level(book())), c.size) << "stored " << c.stored;
    }
}

TEST_F(DocumentLock, BookFlagsReadTheirOwnBits)
{
    book_prefs().flag_word = kBookNoWindowTakeover | kBookFillScreen;
    EXPECT_TRUE(lock_hides_windows(book()));
    EXPECT_TRUE(book_fills_screen(book()));
    EXPECT_FALSE(skip_startup_flag(book()));
    EXPECT_FALSE(print_down_then_across(book()));
    EXPECT_FALSE(print_last_page_first(book()));
}

TEST(XorWithKeyString, ScramblingTwiceGivesTheBytesBack)
{
    UInt8 text[] = "a buffer of text";
    UInt8 copy[sizeof text];
    std::memcpy(copy, text, sizeof text);
    // Leaves out the closing zero: 17 bytes in the array, 16 scrambled.
    const SInt32 n = SInt32(sizeof text - 1);
    EXPECT_EQ(xor_with_key_string(text, n, "key"), 1); // 16 bytes: the key runs 5 times and 1 more
    EXPECT_NE(std::memcmp(text, copy, sizeof text), 0);
    // XOR undoes itself only if each byte meets the same key byte again, so both calls start at
    // the key's beginning.
    xor_with_key_string(text, n, "key");
    EXPECT_EQ(std::memcmp(text, copy, sizeof text), 0);

    UInt8 one[3] = {0x10, 0x20, 0x30};
    // A key of one byte repeats for each byte: 0x10 becomes 0x11, 0x20 becomes 0x21.
    xor_with_key_string(one, 3, "\x01");
    EXPECT_EQ(one[0], 0x11);
    EXPECT_EQ(one[1], 0x21);
    EXPECT_EQ(one[2], 0x31);
}

} // namespace
