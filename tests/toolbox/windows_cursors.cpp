// Cursors: the arrow, the built-in watch and a 'CURS' resource.
#include <gtest/gtest.h>

#include "toolbox/cursors/cursors.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

// Follows the current cursor from arrow to watch and back, and loads one from a resource once
// InitResources has answered a file.
TEST(WindowsCursors, ArrowWatchAndResourceCursors)
{
    start_test_session();
    InitCursor();
    EXPECT_TRUE(cursor_is_arrow());
    CursHandle watch = GetCursor(watchCursor);
    ASSERT_NE(watch, nullptr);
    SetCursor(*watch);
    EXPECT_FALSE(cursor_is_arrow());
    EXPECT_EQ(current_cursor().hotSpot.v, 8);

    ASSERT_GT(InitResources(), 0);
    CursHandle c = GetCursor(30000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*c)->hotSpot.v, 3);
    EXPECT_EQ((*c)->hotSpot.h, 5);
    EXPECT_EQ((*c)->data.data[0], 0x80);
    // A 16 by 16 one-bit image takes 32 bytes, so 31 is the last index.
    EXPECT_EQ((*c)->data.data[31], 0x01);
    EXPECT_EQ((*c)->mask.data[10], 0xFF);
    DisposeHandle(reinterpret_cast<Handle>(c));
    // An id with no cursor answers null.
    EXPECT_EQ(GetCursor(30999), nullptr);
    InitCursor();
    EXPECT_TRUE(cursor_is_arrow());
    end_test_session();
}
