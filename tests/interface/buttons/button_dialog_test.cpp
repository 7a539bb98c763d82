// The button action dialog through the real start-up on the population example: the title kept
// to 70 characters, Cancel leaving the record as it was, a navigation password that reaches the
// saved document only as its hash and still opens the button after a reopen, and the information
// text refused above 5000 characters.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/button_actions.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/location_pick.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/presentation/button_support.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/interface/button_password.h"
#include "store/model/drawing_model.h"
#include "store/model/simulation_model.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Drives the dialog from a script queued beforehand: a test queues texts, clicks and checks, calls
// the dialog, which uses them up in that order, then reads the button's record. The fixture opens
// the example, enters its drawing window and hands out new buttons. The event loop is run, and the
// document closed, with the drawing window left, so a test that does either clears entered and
// sets it again on re-entry; TearDown relies on that flag to leave the window exactly when it is
// still entered.
class Button_Dialog : public Play_Session {
protected:
    WindowPtr window = nullptr;
    bool entered = false;

    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        // Set last, so that when the assertion above ends SetUp early, TearDown does not leave a
        // window that was not entered.
        entered = true;
    }
    void TearDown() override
    {
        end_location_pick();
        if (entered)
            leave_drawing_window();
        Play_Session::TearDown();
    }
    // Returns the slot of a new button with nothing selected, so a test that needs a selection
    // makes its own. A negative slot is reported as a failure but still returned.
    SInt16 new_button()
    {
        const SInt16 object = svc_new_diagram_object('N', Point{320, 420}, kNoIndex, false);
        EXPECT_GE(object, 0);
        deselect_all();
        return object;
    }
    // Looks the record up again on each call, so it follows the current drawing model after a
    // reopen. The slot must hold a button, since the pointer is dereferenced unchecked.
    Button_Type &record(SInt16 object) { return *button_record(current_drawing_model(), object); }
    // The length comes from value_48, not from a terminating zero in the handle. A null handle
    // reads as an empty title.
    std::string title(SInt16 object)
    {
        const Button_Type &b = record(object);
        return b.text_44 ? std::string(*b.text_44, size_t(b.value_48)) : std::string();
    }
};

TEST_F(Button_Dialog, TheTitleIsKeptToSeventyCharactersAndCancelChangesNothing)
{
    const SInt16 button = new_button();
    const std::string before = title(button);
    // Both the title and the action are changed before Cancel, so the two checks after it show
    // that neither reached the record.
    script_dialog_text(kBtnTitle, std::string(80, 'x'));
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnCancel);
    EXPECT_FALSE(button_action_dialog(button));
    EXPECT_EQ(title(button), before);
    EXPECT_EQ(record(button).value_0, kActInformation);

    // A double click on the selected button opens the dialog (a click on one not selected
    // performs it).
    const Rect face = object_rect_with_label(button);
    const Point centre = window_point(window, Point{SInt16(face.top + 4), SInt16(face.left + 4)});
    // The cut at 70 keeps all 60 a's and the first 10 b's, so the comparison below also shows that
    // the end is dropped, not the start.
    const std::string typed = std::string(60, 'a') + std::string(20, 'b');
    script_dialog_text(kBtnTitle, typed);
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnOK);
    select_object(button);
    leave_drawing_window();
    entered = false;
    post_double_click(centre);
    run_loop_until_idle();
    // An empty script is the proof that the dialog ran: had the double click performed the button
    // instead, the text and the two clicks would still be queued.
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog";
    enter_drawing_window(window);
    entered = true;
    EXPECT_EQ(title(button), typed.substr(0, 70));
    EXPECT_EQ(record(button).value_0, kActNavigate);
}

TEST_F(Button_Dialog, APasswordReachesTheFileOnlyAsItsHashAndStillVerifies)
{
    const SInt16 button = new_button();
    const std::string secret = "Zebra-42-secret";
    script_dialog_click(kBtnNavigate);
    // This click opens the navigation dialog inside the action dialog, so the answers up to kNavOK
    // go to the inner one and kBtnOK then closes the outer one.
    script_dialog_click(kBtnNavigation);
    script_dialog_click(kNavPassword);
    script_dialog_text(kNavPasswordText, secret);
    script_dialog_click(kNavOK);
    script_dialog_click(kBtnOK);
    ASSERT_TRUE(button_action_dialog(button));
    EXPECT_TRUE(button_password_matches(&record(button), secret));

    // Opening the dialogs again and pressing OK keeps it: the field shows a stand-in, never it.
    script_dialog_click(kBtnNavigation);
    // Queued between the opening click and kNavOK, so it runs while the navigation dialog is up.
    // Capturing secret by reference works because the script is used up before the test returns.
    script_dialog_check([&secret](DialogPtr d) {
        EXPECT_NE(field_text(d, kNavPasswordText), secret);
    });
    script_dialog_click(kNavOK);
    script_dialog_click(kBtnOK);
    ASSERT_TRUE(button_action_dialog(button));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(button_password_matches(&record(button), secret));

    ASSERT_TRUE(save_document());
    std::ifstream in((folder / "population.qrm").string(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty read would let the search below succeed without proving anything.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "the password is in the file in the clear";

    set_document_change_state(1);
    leave_drawing_window(); // the port goes back before the window it was is freed
    entered = false;
    close_open_document();
    ASSERT_EQ(open_document_file((folder / "population.qrm").string()), noErr);
    run_loop_until_idle();
    // The earlier pointer belonged to the closed document, so the window is looked up again before
    // it is entered.
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    // The slot is searched for by kind instead of reusing the old number, which need not survive a
    // save and reopen. With several buttons the highest slot wins.
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_TRUE(UInt16(record(found).value_10) & kButtonAsksPassword);
    EXPECT_TRUE(button_password_matches(&record(found), secret));
    // Differs from the password only in the case of its first letter, so the match has to be
    // case-sensitive.
    EXPECT_FALSE(button_password_matches(&record(found), "zebra-42-secret"));

    // An emptied field clears the password.
    script_dialog_click(kBtnNavigation);
    script_dialog_text(kNavPasswordText, "");
    script_dialog_click(kNavOK);
    script_dialog_click(kBtnOK);
    ASSERT_TRUE(button_action_dialog(found));
    EXPECT_FALSE(button_password_matches(&record(found), secret));
}

TEST_F(Button_Dialog, TheNavigationDialogKeepsTheConditionMessage)
{
    const SInt16 button = new_button();
    const char message[] = "Run the model first.";
    // The handle takes 21 bytes, the terminating zero included, while the length recorded below is
    // 20, the characters alone.
    Handle h = NewHandle(Size(sizeof message));
    std::memcpy(*h, message, sizeof message);
    record(button).text_70 = h;
    record(button).text_70_length = SInt16(sizeof message - 1);
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnNavigation);
    // The navigation dialog is accepted with nothing edited, so whatever its OK writes back must
    // leave text_70 and its length intact.
    script_dialog_click(kNavOK);
    script_dialog_click(kBtnOK);
    ASSERT_TRUE(button_action_dialog(button));
    ASSERT_NE(record(button).text_70, nullptr);
    EXPECT_EQ(std::string(*record(button).text_70, size_t(record(button).text_70_length)), message);
}

TEST_F(Button_Dialog, ATraceButtonOfSeveralVariablesAsksWhichOne)
{
    const SInt16 button = new_button();
    const SInt16 first = entity_named("birth_rate"), second = entity_named("births");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    Handle refs = NewHandle(Size(2 * sizeof(Model_Index)));
    auto *m = reinterpret_cast<Model_Index *>(*refs);
    m[0] = make_ref(current_simulation_model(), first);
    m[1] = make_ref(current_simulation_model(), second);
    record(button).references = refs;
    // The count must agree with the two entries stored in the handle.
    record(button).reference_count = 2;
    // A double click on the second row chooses it.
    script_dialog_check([](DialogPtr d) {
        const Rect list = dialog_item_rect(d, kTraceList);
        // The click lands 28 pixels below the top of the list: 1 for its edge, 18 for the first
        // row and 9 to reach the middle of the second.
        post_double_click(window_point(d, Point{SInt16(list.top + 1 + 18 + 9), SInt16(list.left + 30)}));
    });
    const Model_Index chosen = trace_variable_dialog(button);
    EXPECT_EQ(chosen.index, second);
    // OK with nothing selected, and Cancel, choose none.
    script_dialog_click(kTraceOK);
    // The list opens with no row selected, so the choice made in the previous call is not carried
    // over.
    EXPECT_EQ(trace_variable_dialog(button).index, kNoIndex);
    script_dialog_click(kTraceCancel);
    EXPECT_EQ(trace_variable_dialog(button).index, kNoIndex);
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Button_Dialog, AnInformationTextAboveFiveThousandCharactersIsRefused)
{
    const SInt16 button = new_button();
    script_dialog_click(kBtnInformation);
    script_dialog_click(kBtnInfoContents);
    // One character over the limit, so the first OK brings up the message instead of closing the
    // dialog.
    script_dialog_text(kInfoText, std::string(5001, 'w'));
    script_dialog_click(kInfoOK);
    script_dialog_click(1); // the message's OK
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field_text(d, kInfoText).size(), 5001u) << "the dialog stays"; });
    // The same dialog is still open, so this replaces the refused text, and the second kInfoOK is
    // accepted.
    script_dialog_text(kInfoText, std::string(300, 'w'));
    script_dialog_click(kInfoLarge);
    script_dialog_click(kInfoOK);
    script_dialog_click(kBtnOK);
    ASSERT_TRUE(button_action_dialog(button));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(record(button).text_56_length, 300);
    EXPECT_EQ(record(button).value_68, 16);
}

} // namespace
