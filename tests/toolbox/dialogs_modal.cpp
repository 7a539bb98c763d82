// Dialogs and alerts driven by scripted keys and clicks; stored images of a dialog and an alert.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <cstring>

#include "toolbox/backend/backend.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_session();
        SInt16 app = InitResources();
        ASSERT_GT(app, 0);
        UseResFile(app);
    }
    void TearDown() override { end_test_session(); }
};

// Compares a window's image with the stored one (written when QUOREL_UPDATE_GOLDEN=1).
void check_image(WindowPtr w, const std::string &name)
{
    std::string path = std::string(QUOREL_FIXTURES) + "/dialogs/" + name;
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_EQ(write_window_png(w, path), noErr);
        return;
    }
    std::string got = testing::TempDir() + name.substr(0, name.rfind('.')) + ".actual.png";
    ASSERT_EQ(write_window_png(w, got), noErr);
    Png_Image want, have;
    ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    ASSERT_EQ(read_png(got, &have), noErr);
    ASSERT_EQ(want.width, have.width);
    ASSERT_EQ(want.height, have.height);
    EXPECT_TRUE(want.pixels == have.pixels) << name << " differs; the drawn image is in " << got;
    if (want.pixels == have.pixels)
        std::remove(got.c_str()); // kept only to show a difference
}

std::string edit_text(DialogPtr d, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    Str255 s;
    GetIText(h, s);
    return std::string(reinterpret_cast<char *>(s + 1), s[0]);
}

bool alert_shot_taken = false;
Boolean snapshot_alert(DialogPtr d, EventRecord *, SInt16 *)
{
    if (!alert_shot_taken) {
        alert_shot_taken = true;
        check_image(d, "alert_741.png");
    }
    return false;
}

Boolean escape_is_two(DialogPtr, EventRecord *e, SInt16 *item)
{
    if (e->what == keyDown && (e->message & charCodeMask) == kEscapeCharCode) {
        *item = 2;
        return true;
    }
    return false;
}

} // namespace

TEST_F(Dialogs, AlertShowsItsParameterAndEnterAnswersTheDefault)
{
    Str255 p0;
    CopyCToPStr("The disk is full.", p0);
    ParamText(p0, nullptr, nullptr, nullptr);
    post_key(kEnterCharCode);
    alert_shot_taken = false;
    EXPECT_EQ(NoteAlert(741, snapshot_alert), 1);
    EXPECT_TRUE(alert_shot_taken);
    // The alert is gone afterwards.
    for (const Window_Info &w : list_windows())
        EXPECT_NE(w.kind, dialogKind);
    // Return on a two-button question answers item 1; Escape its other button.
    post_key(kReturnCharCode);
    EXPECT_EQ(CautionAlert(912, nullptr), 1);
    post_key(kEscapeCharCode);
    EXPECT_EQ(StopAlert(743, nullptr), 2);
}

namespace {
int g_filter_looks = 0;
Boolean count_looks(DialogPtr, EventRecord *, SInt16 *)
{
    ++g_filter_looks;
    return false;
}
} // namespace

// With a back end that waits, an alert waits in it for the user's key instead of looking for
// events over and over: its filter sees a handful of events in the time, not thousands.
TEST_F(Dialogs, AnAlertWaitsInTheBackEndForItsAnswer)
{
    set_headless_waiting(true);
    Raw_Input key;
    key.kind = Input_Kind::key_down;
    key.key_code = kReturnKeyCode;
    key.char_code = kReturnCharCode;
    post_raw_input_after(300, key);
    g_filter_looks = 0;
    const SInt16 answer = NoteAlert(741, count_looks);
    set_headless_waiting(false);
    EXPECT_EQ(answer, 1) << "Return, when it came, answered the default";
    EXPECT_LT(g_filter_looks, 30) << "the alert spun instead of waiting";
}

TEST_F(Dialogs, FilterMapsEscapeToItemTwo)
{
    DialogPtr d = GetNewDialog(30001, nullptr, in_front_of_all());
    ASSERT_NE(d, nullptr);
    run_until_idle();
    post_key(kEscapeCharCode);
    SInt16 item = 0;
    ModalDialog(escape_is_two, &item);
    EXPECT_EQ(item, 2);
    // Without a filter and with no cancel item, Escape goes to the edit field as a key.
    post_key(kReturnCharCode);
    ModalDialog(nullptr, &item);
    EXPECT_EQ(item, 1);
    DisposeDialog(d);
}

namespace {
// Runs the modal loop until no input is left; answers the items it reported, in order.
std::vector<SInt16> run_modal(ModalFilterProcPtr filter = nullptr)
{
    std::vector<SInt16> items;
    for (;;) {
        SInt16 item = 0;
        ModalDialog(filter, &item);
        if (item == 0)
            return items;
        items.push_back(item);
    }
}
} // namespace

TEST_F(Dialogs, EditingTextWithKeysClicksShiftClicksCutAndPaste)
{
    DialogPtr d = GetNewDialog(30001, nullptr, in_front_of_all());
    ASSERT_NE(d, nullptr);
    run_until_idle();
    TEHandle te = reinterpret_cast<DialogPeek>(d)->textH;
    ASSERT_NE(te, nullptr);
    // The first edit field starts all selected; typing replaces it.
    EXPECT_EQ((*te)->selStart, 0);
    EXPECT_EQ((*te)->selEnd, 10);
    post_typed_text("gamma");
    std::vector<SInt16> items = run_modal();
    EXPECT_EQ(items, std::vector<SInt16>(5, 3));
    EXPECT_EQ(edit_text(d, 3), "gamma");
    // Click before the first letter, shift-click after the third: "gam" selected.
    Point start = TEGetPoint(0, te), third = TEGetPoint(3, te);
    post_click_in(d, Point{SInt16(start.v - 4), SInt16(start.h + 1)});
    advance_ticks(100);
    post_click_in(d, Point{SInt16(third.v - 4), third.h}, shiftKey);
    run_modal();
    EXPECT_EQ((*te)->selStart, 0);
    EXPECT_EQ((*te)->selEnd, 3);
    // Cut with Command-X, then paste at the end with Command-V.
    post_key('x', cmdKey);
    run_modal();
    EXPECT_EQ(edit_text(d, 3), "ma");
    advance_ticks(100);
    Point end = TEGetPoint(2, te);
    post_click_in(d, Point{SInt16(end.v - 4), SInt16(end.h + 20)});
    post_key('v', cmdKey);
    run_modal();
    EXPECT_EQ(edit_text(d, 3), "magam");
    EXPECT_EQ((*te)->selStart, 5);
    EXPECT_EQ((*te)->selEnd, 5);
    // SetIText and SelIText reach the field; DialogDelete takes the selection away.
    Str255 t;
    CopyCToPStr("one two", t);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, 3, &type, &h, &box);
    SetIText(h, t);
    SelIText(d, 3, 3, 7);
    DialogDelete(d);
    EXPECT_EQ(edit_text(d, 3), "one");
    DisposeDialog(d);
}

TEST_F(Dialogs, RadioGroupAndHiddenItem)
{
    Str255 p0;
    CopyCToPStr("Stock", p0);
    ParamText(p0, nullptr, nullptr, nullptr);
    DialogPtr d = GetNewDialog(30000, nullptr, in_front_of_all());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CountDITL(d), 12);
    run_until_idle();
    auto control = [&](SInt16 item) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        return reinterpret_cast<ControlHandle>(h);
    };
    SetCtlValue(control(4), 1);
    // Clicking radio 5 answers 5; the program moves the mark.
    post_click_in(d, Point{137, 30});
    std::vector<SInt16> items = run_modal();
    ASSERT_EQ(items, std::vector<SInt16>{5});
    SetCtlValue(control(4), 0);
    SetCtlValue(control(5), 1);
    EXPECT_EQ(GetCtlValue(control(4)), 0);
    // A click on a check box answers it.
    post_click_in(d, Point{89, 30});
    EXPECT_EQ(run_modal(), std::vector<SInt16>{3});
    // A hidden item is not found and answers nothing; shown again, it does.
    HideDItem(d, 3);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, 3, &type, &h, &box);
    EXPECT_GE(box.left, 16384);
    EXPECT_EQ(FindDItem(d, Point{89, 30}), -1);
    post_click_in(d, Point{89, 30});
    EXPECT_TRUE(run_modal().empty());
    ShowDItem(d, 3);
    EXPECT_EQ(FindDItem(d, Point{89, 30}), 2);
    // The default item moves; Return answers it.
    SetDialogDefaultItem(d, 2);
    run_until_idle();
    post_key(kReturnCharCode);
    EXPECT_EQ(run_modal().front(), 2);
    SetDialogDefaultItem(d, 1);
    run_until_idle();
    DrawDialog(d);
    check_image(d, "every_item.png");
    ShortenDITL(d, 2);
    EXPECT_EQ(CountDITL(d), 10);
    DisposeDialog(d);
}

TEST_F(Dialogs, ModelessDialogAnswersThroughDialogSelect)
{
    DialogPtr d = GetNewDialog(30001, nullptr, in_front_of_all());
    ASSERT_NE(d, nullptr);
    run_until_idle();
    post_click_in(d, Point{55, 30}); // the check box, item 4
    post_typed_text("z");
    std::vector<SInt16> hits;
    EventRecord e;
    for (int i = 0; i < 100 && (GetNextEvent(everyEvent, &e) || queued_events_pending() || raw_input_pending()); i++) {
        if (!IsDialogEvent(&e))
            continue;
        DialogPtr which = nullptr;
        SInt16 item = 0;
        if (DialogSelect(&e, &which, &item)) {
            EXPECT_EQ(which, d);
            hits.push_back(item);
        }
    }
    EXPECT_EQ(hits, (std::vector<SInt16>{4, 3}));
    // The typed key went to the edit field, all selected at first.
    EXPECT_EQ(edit_text(d, 3), "z");
    DisposeDialog(d);
}
