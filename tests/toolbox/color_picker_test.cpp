// The colour picker answered by scripts: typed values, Cancel, the RGB and HSV fields in step, and a
// stored image of the picker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/dialogs/color_picker.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

// Checks the modal colour picker with nobody at the screen: input is arranged first, then GetColor
// runs until something answers it. Fixed answers are queued as scripts, while tests that must look
// inside the open dialog install an idle hook, which reads its fields or image and then posts the
// closing click. A hook receives only the dialog, so it shares state with its test through
// file-level variables, set before the picker opens.
class ColorPicker : public ::testing::Test {
protected:
    void SetUp() override { start_test_session(); }
    void TearDown() override
    {
        // The tests leave their hook installed, and run_session works on a Session local to a
        // test, so the hook must go before another dialog can call it.
        set_modal_idle_hook(nullptr);
        end_test_session();
    }
};

// No channel here repeats its byte: red 0x1234 rounds to level 18, and 18 * 257 is 0x1212. A
// channel rebuilt from its field would fail the exact comparisons.
const RGBColor kStart{0x1234, 0x5678, 0x9ABC};

Point item_centre(DialogPtr d, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    // Point takes the vertical coordinate first.
    return Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
}

Boolean pick(const RGBColor &in, RGBColor *out)
{
    Str255 prompt;
    CopyCToPStr("Choose a colour for entry 6:", prompt);
    return GetColor(Point{60, 60}, prompt, &in, out);
}

// A picker session of its own: types each field in turn, then notes every field and clicks OK.
struct Session {
    std::vector<std::pair<SInt16, std::string>> typing;
    size_t next = 0;
    bool noted = false;
    // Indexed directly by dialog item number, so the entries below kPickerRed stay empty.
    std::string fields[kPickerValue + 1];
};
Session *session = nullptr;

// Returns true while it has supplied input and false once nothing is left. One field is typed per
// call, so the picker can take in the text before the next field is selected.
bool run_session(DialogPtr d)
{
    Session &s = *session;
    if (s.next < s.typing.size()) {
        // Selecting the whole text makes the typing replace the old number instead of adding to
        // it.
        SelIText(d, s.typing[s.next].first, 0, kTEMaxLength);
        post_typed_text(s.typing[s.next].second);
        s.next++;
        return true;
    }
    if (s.noted)
        return false;
    // The fields are read before OK is clicked, because the dialog is gone once GetColor returns.
    // The loop needs the items numbered in a row from red to value.
    for (SInt16 item = kPickerRed; item <= kPickerValue; item++)
        s.fields[item] = dialog_item_text(d, item);
    s.noted = true;
    post_click_in(d, item_centre(d, kPickerOK));
    return true;
}

} // namespace

TEST_F(ColorPicker, TypedValuesChangeTheOutColourAndUntouchedChannelsKeepTheirBits)
{
    RGBColor out{1, 2, 3};
    script_dialog_text(kPickerRed, "200");
    script_dialog_click(kPickerOK);
    EXPECT_TRUE(pick(kStart, &out));
    EXPECT_EQ(dialog_script_left(), 0u);
    // An 8-bit level n becomes n * 257, its byte repeated: 200 gives 51400, or 0xC8C8.
    EXPECT_EQ(out.red, 200 * 257);
    EXPECT_EQ(out.green, kStart.green);
    EXPECT_EQ(out.blue, kStart.blue);

    // A click on the old swatch puts the starting colour back; digits only, three at most, capped.
    UInt32 beeps = beep_count();
    script_dialog_text(kPickerRed, "90");
    script_dialog_click(kPickerOldSwatch);
    script_dialog_text(kPickerGreen, "1x0");
    script_dialog_text(kPickerBlue, "9999");
    script_dialog_click(kPickerOK);
    EXPECT_TRUE(pick(kStart, &out));
    // The swatch click came after 90 was typed, so red returns to the exact 0x1234.
    EXPECT_EQ(out.red, kStart.red);
    EXPECT_EQ(out.green, 10 * 257);
    EXPECT_EQ(out.blue, 255 * 257);
    // One beep is for the refused x, which leaves 10, and one for the fourth 9; capping 999 to 255
    // adds none.
    EXPECT_EQ(beep_count() - beeps, 2u);

    // Return answers OK with what was typed.
    script_dialog_text(kPickerBlue, "0");
    // No OK click is scripted, so a true result has to come from Return.
    script_dialog_text(kPickerBlue, "\r");
    EXPECT_TRUE(pick(kStart, &out));
    EXPECT_EQ(out.blue, 0);
}

TEST_F(ColorPicker, CancelEscapeAndNoInputLeaveTheOutColour)
{
    const RGBColor untouched{7, 8, 9};
    RGBColor out = untouched;
    script_dialog_text(kPickerRed, "10");
    script_dialog_text(kPickerHue, "200");
    script_dialog_click(kPickerCancel);
    EXPECT_FALSE(pick(kStart, &out));
    EXPECT_EQ(out.red, untouched.red);
    EXPECT_EQ(out.green, untouched.green);
    EXPECT_EQ(out.blue, untouched.blue);

    post_key(kEscapeCharCode);
    EXPECT_FALSE(pick(kStart, &out));
    EXPECT_FALSE(pick(kStart, &out)); // headless, with nothing to answer it
    EXPECT_EQ(out.red, untouched.red);
    for (const Window_Info &w : list_windows())
        EXPECT_NE(w.kind, dialogKind) << "the picker stayed open";
}

TEST_F(ColorPicker, RgbAndHsvFieldsFollowEachOther)
{
    // Expected values are rounded to whole units: 255, 128, 0 has hue 60 * 128 / 255 = 30.1, shown
    // as 30, and a value of 50 percent is 127.5, shown as 128. Greys have no hue and show 0.
    struct Case {
        bool typing_rgb; // else the hue, saturation and value are typed
        int typed[3];
        const char *shown[3]; // the other group's fields afterwards
    } cases[] = {
        {true, {255, 0, 0}, {"0", "100", "100"}},
        {true, {0, 255, 0}, {"120", "100", "100"}},
        {true, {0, 0, 255}, {"240", "100", "100"}},
        {true, {255, 255, 0}, {"60", "100", "100"}},
        {true, {255, 128, 0}, {"30", "100", "100"}},
        {true, {128, 128, 128}, {"0", "0", "50"}},
        {true, {0, 0, 0}, {"0", "0", "0"}},
        {false, {180, 100, 100}, {"0", "255", "255"}},
        {false, {120, 100, 100}, {"0", "255", "0"}},
        {false, {240, 100, 50}, {"0", "0", "128"}},
        {false, {0, 0, 100}, {"255", "255", "255"}},
        {false, {360, 100, 100}, {"255", "0", "0"}}, // 360 degrees is red again
    };
    for (const Case &c : cases) {
        SInt16 first = c.typing_rgb ? kPickerRed : kPickerHue, other = c.typing_rgb ? kPickerHue : kPickerRed;
        Session s;
        for (int i = 0; i < 3; i++)
            s.typing.push_back({SInt16(first + i), std::to_string(c.typed[i])});
        session = &s;
        set_modal_idle_hook(run_session);
        RGBColor out{};
        EXPECT_TRUE(pick(RGBColor{0x4000, 0x8000, 0xC000}, &out));
        ASSERT_TRUE(s.noted);
        std::string typed = std::to_string(c.typed[0]) + " " + std::to_string(c.typed[1]) + " " +
                            std::to_string(c.typed[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(s.fields[other + i], c.shown[i]) << "typed " << typed << ", field " << other + i;
        if (c.typing_rgb) {
            EXPECT_EQ(out.red, c.typed[0] * 257) << typed;
            EXPECT_EQ(out.green, c.typed[1] * 257) << typed;
            EXPECT_EQ(out.blue, c.typed[2] * 257) << typed;
        } else {
            // The out colour is what the red, green and blue fields showed.
            auto screen = [](UInt16 v) { return std::to_string((v + 128) / 257); };
            // Rounding to the nearest level makes the 16-bit results comparable with the fields:
            // 0x8000 gives (32768 + 128) / 257 = 128.
            EXPECT_EQ(screen(out.red) + " " + screen(out.green) + " " + screen(out.blue),
                      std::string(c.shown[0]) + " " + c.shown[1] + " " + c.shown[2])
                << typed;
        }
    }
    session = nullptr;
}

namespace {
bool shot_checked = false;
bool snapshot_then_cancel(DialogPtr d)
{
    if (shot_checked)
        return false;
    shot_checked = true;
    EXPECT_EQ(CountDITL(d), kPickerItemCount);
    const std::string name = "color_picker.png";
    std::string path = std::string(QUOREL_FIXTURES) + "/dialogs/" + name;
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        EXPECT_EQ(write_window_png(d, path), noErr);
    } else {
        std::string got = testing::TempDir() + "color_picker.actual.png";
        EXPECT_EQ(write_window_png(d, got), noErr);
        Png_Image want, have;
        EXPECT_EQ(read_png(path, &want), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
        EXPECT_EQ(read_png(got, &have), noErr);
        EXPECT_EQ(want.width, have.width);
        EXPECT_EQ(want.height, have.height);
        EXPECT_TRUE(want.pixels == have.pixels) << name << " differs; the drawn image is in " << got;
        if (want.width == have.width && want.height == have.height && want.pixels == have.pixels)
            std::remove(got.c_str()); // kept only to show a difference
    }
    // Cancel ends the dialog in both modes, which is why the test expects pick to return false.
    post_click_in(d, item_centre(d, kPickerCancel));
    return true;
}
} // namespace

TEST_F(ColorPicker, LooksAsStored)
{
    // A repeated run in the same process would find the flag still set, and the hook would do
    // nothing.
    shot_checked = false;
    set_modal_idle_hook(snapshot_then_cancel);
    RGBColor out{};
    EXPECT_FALSE(pick(RGBColor{0xFFFF, 0x8080, 0x0000}, &out));
    // False alone would also come from a picker that nothing answered, so the flag proves the hook
    // ran.
    EXPECT_TRUE(shot_checked);
}
