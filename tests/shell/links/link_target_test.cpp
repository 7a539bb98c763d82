// The link target of new DDE links and the palette buttons' press feedback.
#include "shell/palettes/button_feedback.h"
#include "shell/links/link_target.h"
#include "tests/toolbox/quickdraw_support.h"

#include <gtest/gtest.h>

namespace {

// Checks the link target and the inverting of a pressed button. The target is one record shared by
// the whole process, so its tests reset it before and after. The last argument of set_link_target
// is a variable's index or a table's address, according to the kind.
TEST(LinkTarget, ATableKeepsTheVariableAndAVariableDropsTheTable)
{
    reset_link_target();
    EXPECT_EQ(link_target().kind, 0);
    EXPECT_EQ(link_target().variable, -1);
    set_link_target(nullptr, 1, 42);
    EXPECT_EQ(link_target().variable, 42);
    int table = 0;
    set_link_target(nullptr, kLinkToTable, reinterpret_cast<std::intptr_t>(&table));
    EXPECT_EQ(link_target().kind, 3);
    EXPECT_EQ(static_cast<void *>(link_target().table), static_cast<void *>(&table));
    EXPECT_EQ(link_target().variable, 42) << "a table leaves the variable in place";
    set_link_target(nullptr, 2, 7);
    EXPECT_EQ(link_target().table, nullptr);
    EXPECT_EQ(link_target().variable, 7);
    reset_link_target();
}

// Codes 9 and 10 replace the variable with -1 and -2; code 11 is returned as well but leaves the 5
// in place.
TEST(LinkTarget, KeyCodesNineAndTenAloneChangeTheVariable)
{
    reset_link_target();
    set_link_target(nullptr, 1, 5);
    EXPECT_EQ(set_link_target_code(11), 11);
    EXPECT_EQ(link_target().variable, 5);
    EXPECT_EQ(set_link_target_code(9), 9);
    EXPECT_EQ(link_target().variable, -1);
    EXPECT_EQ(set_link_target_code(10), 10);
    EXPECT_EQ(link_target().variable, -2);
    reset_link_target();
}

TEST(ButtonFeedback, InvertsInsideTheButtonOnly)
{
    Test_World world(40, 40);
    EraseRect(&world.world->portRect);
    // The inverted area lies one pixel inside the rectangle: with edges at 10 and 30, pixels 11 to
    // 28 turn black while 10 and 29 stay white.
    invert_button_rect(Rect{10, 10, 30, 30}, false, 0);
    EXPECT_EQ(world.pixel(10, 10), 0xFFFFFFu) << "the edge stays";
    EXPECT_EQ(world.pixel(11, 11), 0x000000u);
    EXPECT_EQ(world.pixel(28, 28), 0x000000u);
    EXPECT_EQ(world.pixel(29, 29), 0xFFFFFFu);
    invert_button_rect(Rect{10, 10, 30, 30}, false, 0);
    EXPECT_EQ(world.pixel(11, 11), 0xFFFFFFu) << "a second press puts it back";
}

} // namespace
