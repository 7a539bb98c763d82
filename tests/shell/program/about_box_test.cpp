// The About box through the Apple menu, its pressed picture, and the texts of its version and
// memory lines; with them the small start-up figures: the scratch reserve's slots and the model
// name that 'CUST' 1000 holds.
#include "tests/shell/shell_session.h"

#include "shell/program/about_box.h"
#include "shell/program/memory_reserve.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "shell/program/shell_utilities.h"
#include "store/model/services.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>

namespace {

class About_Box : public Shell_Session {};

// A hook that is a plain function has no test object to write to, so both hooks leave their
// results in these file-level variables, and the test body reads them after the loop has run.
int g_about_waits = 0;
int g_press_waits = 0;
SInt16 g_about_items = 0;

// The About box waits: the user presses its picture and holds the button.
bool press_picture(DialogPtr dialog)
{
    // The count goes up before the check, so a second wait presses nothing but still leaves 2
    // here, which fails the test's check for exactly 1.
    if (++g_about_waits > 1)
        return false;
    g_about_items = CountDITL(dialog);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, kAboutPictureItem, &type, &h, &box);
    // Aiming at the middle of the item's rectangle keeps the press inside the picture wherever the
    // dialog's item list puts it.
    post_mouse_down(window_point(dialog, Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)}));
    return true;
}

// While the button is held the second picture shows; then the user lets go.
void look_then_release(Shell_Wait what)
{
    // The kind of wait is tested first, so waits of other kinds never raise the count.
    if (what != Shell_Wait::about_press || ++g_press_waits > 1)
        return;
    WindowPtr about = FrontWindow();
    // A failed assertion returns from this function only: the release below is then not posted,
    // and the test body carries on.
    ASSERT_TRUE(is_dialog(about));
    expect_window_image(about, "about_pressed");
    post_mouse_up(window_point(about, Point{20, 20}));
}

TEST_F(About_Box, TheAppleMenuOpensItAndAPressShowsTheSecondPictureUntilRelease)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    // Both counts must be zero before the hooks are set, since each hook acts only on its first
    // call.
    g_about_waits = g_press_waits = 0;
    set_modal_idle_hook(press_picture);
    set_shell_wait_watch(look_then_release);
    post_menu_choice(401, 1);
    run_loop_until_idle(50);
    EXPECT_EQ(g_about_waits, 1);
    EXPECT_EQ(g_about_items, 5) << "dialog 10000's items";
    EXPECT_EQ(g_press_waits, 1) << "the pressed picture stayed until the release";
    // The whole window list is walked, so a dialog left behind another window is found too.
    for (WindowPtr w = GetWindowList(); w; w = next_window(w))
        EXPECT_FALSE(is_dialog(w)) << "the About box is gone";
}

TEST(About_Texts, VersionsWithAndWithoutTheResource)
{
    ASSERT_GT(InitResources(), 0);
    // The length byte is a literal of its own because a hex escape takes every hex digit that
    // follows: written as one literal, the 8 would become part of the escape.
    const unsigned char short_version[] = "\x05" "8.0.1";
    struct Case {
        ConstStringPtr short_version;
        // The high byte is the major number and the two low hex digits are the minor ones: 0x0712
        // gives 7.1.2. A last digit of zero is dropped, and a short version, when given, wins over
        // the number.
        UInt16 version;
        const char *text;
    } cases[] = {
        {nullptr, 0x0801, "Version 8.0.1"}, // string 35 with (8, 0, 1)
        {nullptr, 0x0800, "Version 8.0"},   // string 34 with (8, 0)
        {nullptr, 0x0712, "Version 7.1.2"},
        {short_version, 0x0800, "Version 8.0.1"}, // string 62 with the resource's short version
    };
    for (const Case &c : cases)
        EXPECT_EQ(version_text(c.short_version, c.version), c.text) << std::hex << c.version;
}

TEST(About_Texts, FreeMemoryInKilobytesOrMegabytesAndTenths)
{
    ASSERT_GT(InitResources(), 0);
    struct Case {
        Size bytes;
        // The tenths are cut, not rounded: 2097151 is 1 MB and 1048575 bytes over, 9.99 tenths,
        // which gives 9. Below 1 MB the text turns to kilobytes, 524288 / 1024 = 512, though the
        // figures still say 0 and 5.
        long whole, tenths;
        const char *text;
    } cases[] = {
        {3500000, 3, 3, "3.3 MB free"},
        {2097151, 1, 9, "1.9 MB free"}, // the remainder in tenths never reaches 10
        {1048576, 1, 0, "1.0 MB free"},
        {524288, 0, 5, "512 K free"},
    };
    for (const Case &c : cases) {
        // Starting from -1, which no case expects, shows up a figure that was never written.
        long whole = -1, tenths = -1;
        memory_figures(c.bytes, &whole, &tenths);
        EXPECT_EQ(whole, c.whole) << c.bytes;
        EXPECT_EQ(tenths, c.tenths) << c.bytes;
        EXPECT_EQ(memory_text(c.bytes), c.text) << c.bytes;
    }
}

TEST(Startup_Figures, EachScratchSlotHoldsAThirdOfTheReserve)
{
    // 16666 is 150000 / 9 cut to a whole number. The same division of 600000 would give 66666, but
    // the result stops at 21845, a third of 65535.
    EXPECT_EQ(scratch_slot_size(150000), 16666);
    EXPECT_EQ(scratch_slot_size(600000), 21845);
    EXPECT_EQ(scratch_slot_size(0), 0);
}

TEST(Startup_Figures, TheNamedModelIsReadWithinTheResource)
{
    auto custom = [](UInt32 kind, const std::string &rest) {
        std::string data(4, '\0');
        std::memcpy(data.data(), &kind, 4); // native order, as loaded
        return data + rest;
    };
    // After the four bytes of the kind, the name ends at the first zero byte, at the end of the
    // data or at 255 characters, whichever comes first. Kind 2 and data too short to hold a kind
    // give an empty name. The explicit lengths keep the embedded zeros, where a plain C string
    // would stop.
    struct Case {
        std::string data;
        std::string name;
    } cases[] = {
        {custom(3, std::string("examples/population.qrm\0junk", 28)), "examples/population.qrm"},
        {custom(3, "no zero at the end"), "no zero at the end"},
        {custom(3, std::string(300, 'x')), std::string(255, 'x')},
        {custom(2, std::string("other.qrm\0", 10)), ""},
        {std::string("\x03\x00", 2), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(custom_model_name(reinterpret_cast<const UInt8 *>(c.data.data()), Size(c.data.size())), c.name);
}

TEST(Startup_Figures, PlaceholdersAreFilledInOrder)
{
    EXPECT_EQ(fill_placeholders("%ld.%ld MB free", {"3", "3"}), "3.3 MB free");
    EXPECT_EQ(fill_placeholders("The document \"%s\" cannot be opened.", {"/tmp/a b.qrm"}),
              "The document \"/tmp/a b.qrm\" cannot be opened.");
    // A doubled percent sign prints one and uses up no value, and the surplus "8" is ignored; in
    // the next case the placeholder without a value becomes empty.
    EXPECT_EQ(fill_placeholders("100%% of %d", {"7", "8"}), "100% of 7");
    EXPECT_EQ(fill_placeholders("%d and %d", {"1"}), "1 and ");
}

} // namespace
