// The stock definition dialog driven through the test driver on the production line example (a
// queue, a conveyor, a queue, an oven and a stock in a line): the conveyor's and the oven's
// parameter fields with their refusals, the kind radios and pages, the option boxes, the queue
// choice, the outflow buttons, the allow list and the keypad, the key map, units through the flow
// network, and a refused OK followed by Cancel, checked on the model.
#include "tests/shell/shell_session.h"

#include "diagram/tools/connectors.h"
#include "diagram/containers/containers.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/definition_queries.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/stock/stock_dialog.h"
#include "dialogs/stock/stock_parameters.h"
#include "engine/compiler/compiler.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/units/units.h"
#include "shell/menus/menu_commands.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/program/window_routing.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/subscripts.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Runs the stock dialog on the production line example by means of a script: a test queues clicks,
// text, keys and checks, calls stock_dialog() with an entity index, and the modal loop works
// through the queue. The call gives 1 when the definition was accepted and 0 when it was
// cancelled, after which the tests read the entity records, the flows beside the stock and the
// recorded alerts. The fixture sets up the shell session, the diagram and the dialogs, enters the
// drawing window and hides the other windows. Helpers look up entities by name, set the time step
// and read dialog items, and later helpers add subscript sets, links and pop-up choices.
class Stock_Dialog : public Shell_Session {
protected:
    WindowPtr window = nullptr;
    // True while the drawing window is entered. SetUp can stop at a failed assertion before
    // entering, and some tests leave the window to run the event loop; TearDown uses the flag so
    // that it leaves only what was entered.
    bool entered = false;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("production_line.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
        // The floating palettes stand over the dialog; the tests click the dialog's own items.
        for (const Window_Info &w : list_windows())
            if (w.window != window)
                HideWindow(w.window);
    }
    void TearDown() override
    {
        // Tests that leave the window themselves clear the flag first, so this is not done twice.
        if (entered)
            leave_drawing_window();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    SInt16 named(const char *name)
    {
        Simulation_Handle sim = current_simulation_model();
        // Gives the first entity whose name matches exactly, or kNoIndex when there is no model or
        // no such name. Entity indexes belong to the loaded document, so look them up again after
        // it is reopened.
        for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i) {
            Entity_Handle e = entity_at(SInt16(i));
            if (e && (**e).name && std::strcmp(*(**e).name, name) == 0)
                return SInt16(i);
        }
        return kNoIndex;
    }
    // Gives a reference straight into the model's record, so a test can write parameters without
    // the dialog. The index is not checked here: the result of named() has to be a real slot.
    entity_struct &rec(SInt16 e) { return **entity_at(e); }
    std::string equation(SInt16 e) { return rec(e).equation ? *rec(e).equation : ""; }
    void set_dt(double dt)
    {
        Run_Specs *specs = current_run_specs();
        specs->dt = dt;
        // steps_per_unit has to agree with dt, so both are set together. Adding 0.5 before the
        // cast rounds to the nearest whole number: 0.25 gives 4, 0.5 gives 2, and 2 gives 1
        // because 0.5 + 0.5 reaches 1.
        specs->steps_per_unit = SInt32(1 / dt + 0.5);
    }
    static bool dimmed(DialogPtr d, SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        // The ctrlItem bit is tested before the cast, since the handle of a text or user item is
        // not a control. Items of other kinds, and items without a handle, count as not dimmed.
        return h && (type & ctrlItem) && (**reinterpret_cast<ControlHandle>(h)).contrlHilite == 255;
    }
    static bool on(DialogPtr d, SInt16 item) { return get_item_control_value(d, item) != 0; }
    static std::string field(DialogPtr d, SInt16 item)
    {
        // Prefers the live edit record, which holds what has been typed so far. Its text has no
        // terminating zero, so the length comes from teLength.
        TEHandle te = dialog_item_edit_record(d, item);
        return te ? std::string(*(**te).hText, size_t((**te).teLength)) : item_text(d, item);
    }
    std::vector<std::string> alert_texts() const
    {
        std::vector<std::string> out;
        for (const Shown_Alert &a : alerts)
            out.push_back(a.text);
        return out;
    }
};

const double kInf = std::numeric_limits<double>::infinity();

// A double-click on a number in a field selects the whole number, as in every text of the program.
TEST_F(Stock_Dialog, ADoubleClickInTheTransitTimeSelectsTheNumber)
{
    const SInt16 belt = named("Belt");
    ASSERT_GE(belt, 0);
    script_dialog_text(kTransitField, "12.5");
    script_dialog_check([](DialogPtr d) {
        advance_ticks(100);
        const Rect box = dialog_item_rect(d, kTransitField);
        // The click lands at half the height of the field and 4 pixels from its left edge, near
        // the start of the number, so the selection has to spread to the right from there.
        post_double_click(window_point(d, Point{SInt16((box.top + box.bottom) / 2), SInt16(box.left + 4)}));
    });
    script_dialog_check([](DialogPtr d) {
        TEHandle te = dialog_item_edit_record(d, kTransitField);
        ASSERT_NE(te, nullptr);
        EXPECT_EQ((**te).selStart, 0);
        // "12.5" has four characters. A selection that stopped at the decimal point would end at
        // 2.
        EXPECT_EQ((**te).selEnd, 4) << "the whole of 12.5";
    });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(belt), 0);
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Stock_Dialog, AConveyorsFieldsTakeInfInAnyCaseAndTimesRoundToDt)
{
    const SInt16 belt = named("Belt"), unload = named("unload");
    ASSERT_GE(belt, 0);
    // With a DT of 0.5 the typed 1.3 is 2.6 steps. The dialog stores 3 whole steps, 1.5, and the
    // outflow gets the rounded time too.
    set_dt(0.5);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(CountDITL(d), 56) << "the conveyor's page is appended";
        EXPECT_EQ(field(d, kTransitField), "4");
    });
    script_dialog_text(kTransitField, "1.3");
    // The spaces around the word and the different capitals in the next field are deliberate: both
    // texts have to be read as infinity.
    script_dialog_text(kInflowLimitField, "  inf ");
    script_dialog_text(kConveyorCapacityField, "Inf");
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(belt), 1);
    EXPECT_EQ(rec(belt).stock_params[kParamTransitTime], 1.5);
    EXPECT_EQ(rec(belt).stock_params[kParamInflowLimit], kInf);
    EXPECT_EQ(rec(belt).stock_params[kParamCapacity], kInf);
    EXPECT_EQ(equation(unload), "1.5") << "the time is the primary outflow's constant";
    EXPECT_EQ(rec(belt).kind, 'l');
    // After the dialog has closed, neither the stock dialog nor the stack of definition dialogs
    // may still report one open.
    EXPECT_EQ(open_stock_dialog(), nullptr);
    EXPECT_FALSE(definition_dialog_open());
}

TEST_F(Stock_Dialog, RefusedFieldsKeepTheDialogOpenAndReadingStopsAtTheFirst)
{
    struct Case {
        const char *stock;
        double dt;
        SInt16 item;
        const char *text;
        std::string message;
    };
    // The message ends with the current DT, right-aligned in ten characters: 0.25 appears as
    // 0.250000 after two spaces, 2 as 2.00 after six. The fill times below are refused because 0.1
    // is less than 0.25 and 1 is less than 2.
    const std::string dt_small = dialog_string(2000, 50) + "  0.250000.";
    const std::string dt_large = dialog_string(2000, 50) + "      2.00.";
    // Each row types one text into one field and names the message expected. Infinity is refused
    // as a cook time though other fields take it, and an empty field, a word and a negative number
    // each have a message of their own.
    const Case cases[] = {
        {"Oven", 0.25, kCookTimeField, "INF", dialog_string(2000, 113)},
        {"Oven", 0.25, kFillTimeField, "0.1", dt_small},
        {"Oven", 2, kFillTimeField, "1", dt_large},
        {"Oven", 0.25, kOvenCapacityField, "0", dialog_string(2000, 54)},
        {"Belt", 0.25, kTransitField, "abc", dialog_string(2000, 46)},
        {"Belt", 0.25, kInflowLimitField, "", dialog_string(2000, 45)},
        {"Belt", 0.25, kInflowLimitField, "-1", dialog_string(2000, 52)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stock) + " item " + std::to_string(c.item) + " \"" + c.text + "\"");
        const SInt16 stock = named(c.stock);
        set_dt(c.dt);
        // A copy of the record, not a reference, so the parameters can be compared after the
        // dialog has had its chance to change them.
        const entity_struct before = rec(stock);
        alerts.clear();
        if (c.item == kFillTimeField)
            script_dialog_click(kNoFillLimitBox); // the fill time shows only with a limit
        script_dialog_text(c.item, c.text);
        if (c.item == kTransitField && std::strcmp(c.stock, "Belt") == 0)
            script_dialog_text(kInflowLimitField, "bad too"); // never read
        script_dialog_click(kStockOk);
        script_dialog_click(1); // the message
        // Runs after the message has been answered, with the dialog still open, to see that the
        // user is brought back to the field at fault with the text as typed.
        script_dialog_check([&](DialogPtr d) {
            TEHandle te = dialog_item_edit_record(d, c.item);
            ASSERT_NE(te, nullptr);
            // The Dialog Manager keeps editField as the item number less one, hence the + 1.
            EXPECT_EQ(reinterpret_cast<DialogPeek>(d)->editField + 1, c.item) << "the refused field is active";
            EXPECT_EQ((**te).selEnd - (**te).selStart, (**te).teLength) << "and selected";
            EXPECT_EQ(field(d, c.item), c.text);
        });
        script_dialog_click(kStockCancel);
        EXPECT_EQ(stock_dialog(stock), 0);
        // Exactly one alert also shows that reading stopped at the first bad field: in the Belt
        // case with two bad fields a second message would make it two.
        ASSERT_EQ(alert_texts().size(), 1u);
        EXPECT_EQ(alert_texts()[0], c.message);
        for (int p = 0; p < kStockParamCount; ++p)
            EXPECT_EQ(std::memcmp(&rec(stock).stock_params[p], &before.stock_params[p], sizeof(double)), 0) << p;
        EXPECT_EQ(dialog_script_left(), 0u);
        // Drops any steps left over, so that a case that went wrong does not feed its clicks to
        // the next one.
        clear_dialog_script();
    }
}

// A stored fill time of 0 runs as one DT, so the dialog shows DT with the limit on and stores what
// it shows; only an infinite fill time is "no limit".
TEST_F(Stock_Dialog, AFillTimeOf0IsShownAndStoredAsOneDtAndOnlyInfinityIsNoLimit)
{
    const SInt16 oven = named("Oven");
    ASSERT_GE(oven, 0);
    set_dt(0.25);
    struct Case {
        double stored;
        bool unlimited;
        double after_ok;
    };
    // With a DT of 0.25 both 0 and 0.1 are shorter than one step and come back as 0.25, 2 is kept
    // as it is, and infinity alone checks the no-limit box and hides the field.
    const Case cases[] = {{0, false, 0.25}, {0.1, false, 0.25}, {2, false, 2}, {kInf, true, kInf}};
    for (const Case &c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        // Written straight into the record, because the dialog itself refuses a fill time below
        // DT.
        rec(oven).stock_params[kParamRoom] = c.stored;
        script_dialog_check([&](DialogPtr d) {
            EXPECT_EQ(on(d, kNoFillLimitBox), c.unlimited);
            EXPECT_EQ(item_shown(d, kFillTimeField), !c.unlimited);
        });
        script_dialog_click(kStockOk);
        EXPECT_EQ(stock_dialog(oven), 1);
        EXPECT_EQ(rec(oven).stock_params[kParamRoom], c.after_ok);
        EXPECT_EQ(dialog_script_left(), 0u);
        clear_dialog_script();
    }
}

TEST_F(Stock_Dialog, KindRadiosFollowTheAllowedKindsAndTheKindChoosesThePage)
{
    const SInt16 shipped = named("Shipped");
    script_dialog_check([=](DialogPtr d) {
        for (SInt16 item = kStockRadio; item <= kOvenRadio; ++item) {
            // The radios are numbered in the order stock, conveyor, queue, oven, and the string
            // holds the kind letters in that same order. A change in the item numbering has to be
            // followed here.
            const UInt8 letter = "slqz"[item - kStockRadio];
            if (letter != 's') {
                EXPECT_EQ(dimmed(d, item), !stock_kind_allowed(shipped, letter)) << "radio " << item;
            }
        }
        EXPECT_TRUE(on(d, kStockRadio));
        // The items of a page are appended to the common ones, so the item count tells which page
        // is up. Here the last item is the keypad's delete key.
        EXPECT_EQ(CountDITL(d), kStockDeleteKey) << "the allow list and the keypad";
        EXPECT_TRUE(item_shown(d, kNonNegativeBox));
    });
    script_dialog_click(kQueueRadio);
    script_dialog_check([](DialogPtr d) {
        // 43 is the count with no page appended. The conveyor's page brings it to 56 and the
        // oven's to 54.
        EXPECT_EQ(CountDITL(d), 43) << "a queue has no page";
        EXPECT_FALSE(on(d, kStockRadio));
        EXPECT_FALSE(item_shown(d, kNonNegativeBox));
    });
    script_dialog_click(kStockOk);
    ASSERT_TRUE(stock_kind_allowed(shipped, 'q'));
    EXPECT_EQ(stock_dialog(shipped), 1);
    EXPECT_EQ(rec(shipped).kind, 'q');
}

TEST_F(Stock_Dialog, SwitchingTheKindAwayAndBackLoadsTheStocksOwnValues)
{
    const SInt16 belt = named("Belt");
    // Makes sure that the example still has the value on which the check after the switch relies.
    ASSERT_EQ(rec(belt).stock_params[kParamInflowLimit], 3);
    // Leaving the conveyor kind takes its page and fields away. On the way back the fields are
    // filled from the stock's record, so the limit reads 3 again.
    script_dialog_click(kStockRadio);
    script_dialog_click(kConveyorRadio);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kInflowLimitField), "3"); });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(belt), 0);
    EXPECT_EQ(rec(belt).kind, 'l');
}

TEST_F(Stock_Dialog, OkKeepsTheControllerAndStopWatchMarks)
{
    const SInt16 shipped = named("Shipped");
    // Three marks that the dialog does not edit are set together with one bit that it does decide.
    // The fourth bit has to be cleared by OK, which shows that the flags are really rewritten and
    // the three marks carried over on purpose.
    rec(shipped).flags = SInt16(kFlagControllerLink | kFlagCycleTimeStats | kFlagRestamp | kFlagBudgetPerTime);
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(shipped), 1);
    const SInt16 flags = rec(shipped).flags;
    EXPECT_EQ(flags & (kFlagControllerLink | kFlagCycleTimeStats | kFlagRestamp),
              kFlagControllerLink | kFlagCycleTimeStats | kFlagRestamp);
    EXPECT_EQ(flags & kFlagBudgetPerTime, 0) << "the other bits are the dialog's";
}

TEST_F(Stock_Dialog, TheOutflowButtonSetsTheOutflowAtOnceAndCancelKeepsIt)
{
    const SInt16 belt = named("Belt"), unload = named("unload");
    script_dialog_text(kTransitField, "2");
    // The button writes the transit time into the primary outflow there and then, outside what OK
    // and Cancel decide. So after Cancel the flow's equation is still "2" and its kind is 'm'.
    script_dialog_click(kConveyorOutflowButton);
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(belt), 0);
    EXPECT_EQ(equation(unload), "2");
    EXPECT_EQ(rec(unload).kind, 'm');
}

TEST_F(Stock_Dialog, AQueueChoiceNeitherZeroNorInfIsToldAndNoRadioIsChecked)
{
    const SInt16 oven = named("Oven");
    // The two radios stand for 0 and infinity, so a stored 3 fits neither of them.
    rec(oven).stock_params[kParamQueueFeed] = 3;
    // The alert comes up while the dialog is opening, so its answer has to be the first step in
    // the script, ahead of anything meant for the dialog.
    script_dialog_click(1); // the stop alert
    script_dialog_check([](DialogPtr d) {
        EXPECT_FALSE(on(d, kQueueLimited));
        EXPECT_FALSE(on(d, kQueueUnlimited));
    });
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(oven), 1);
    // With no radio checked OK has no choice to store, so the odd value outlives it.
    EXPECT_EQ(rec(oven).stock_params[kParamQueueFeed], 3) << "kept unless the user chooses";
}

// An alert over the model window while the dialog is up: once every dialog has closed, the
// window shows what a full redraw shows, no patch where the alert stood.
TEST_F(Stock_Dialog, WhatAnAlertUncoveredIsRedrawnOnceTheDialogsClose)
{
    const SInt16 oven = named("Oven");
    rec(oven).stock_params[kParamQueueFeed] = 3; // the dialog opens with a stop alert
    Rect alert{}, dialog{};
    // While the alert is up it is the front dialog, so this check is handed the alert itself. The
    // following click answers it, and the next check then gets the stock dialog.
    script_dialog_check([&alert](DialogPtr d) { alert = window_structure_rect(d); });
    script_dialog_click(1);
    script_dialog_check([&dialog](DialogPtr d) { dialog = window_structure_rect(d); });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(oven), 0);
    // The event loop must run outside the drawing window so that pending updates are drawn before
    // any pixels are read.
    leave_drawing_window();
    entered = false;
    run_loop_until_idle();
    const Rect content = window_content_rect(window);
    Rect over{};
    // These two conditions keep the test from passing for nothing: the alert must have covered
    // part of the model window and must have reached beyond the dialog.
    ASSERT_TRUE(SectRect(&alert, &content, &over)) << "the alert stood over the model window";
    Rect both{};
    SectRect(&alert, &dialog, &both);
    ASSERT_FALSE(EqualRect(&both, &alert)) << "and not only over the dialog";

    auto pixels = [&content]() {
        std::vector<UInt32> out;
        for (SInt16 v = content.top; v < content.bottom; ++v)
            for (SInt16 h = content.left; h < content.right; ++h)
                out.push_back(frame_pixel(h, v));
        return out;
    };
    // Read before the window is invalidated. The order matters, since this is the picture that the
    // program reached without help.
    const std::vector<UInt32> shown = pixels();
    expect_window_image(window, "model_window_after_alert_over_dialog");
    SetPort(window);
    // Marks the whole window as needing a redraw. The loop pass that follows draws it complete, as
    // the reference for the comparison.
    InvalRect(&window->portRect);
    run_loop_until_idle();
    const std::vector<UInt32> redrawn = pixels();
    size_t stale = 0;
    for (size_t i = 0; i < redrawn.size(); ++i)
        stale += shown[i] != redrawn[i] ? 1 : 0;
    EXPECT_EQ(stale, 0u) << "pixels that only a full redraw put right";
    // Brings the window and the flag back to the state SetUp left, so TearDown has something to
    // leave.
    enter_drawing_window(window);
    entered = true;
}

// The same alert, answered while the dialog stays up: the part of the model window it
// uncovered beside the dialog is drawn at once, as a redraw of the whole window draws it.
TEST_F(Stock_Dialog, WhatAnAlertUncoveredIsRedrawnWhileTheDialogStaysUp)
{
    const SInt16 oven = named("Oven");
    rec(oven).stock_params[kParamQueueFeed] = 3; // the dialog opens with a stop alert
    // The line of stocks comes down to where the alert stands beside the dialog.
    MoveWindow(window, window_content_rect(window).left, 160, false);
    run_loop_until_idle();
    Rect alert{};
    script_dialog_check([&alert](DialogPtr d) { alert = window_structure_rect(d); });
    script_dialog_click(1);
    // The alert's rectangle is captured by reference, as it is filled by an earlier step of the
    // same script and is still empty while the steps are being queued.
    script_dialog_check([this, &alert](DialogPtr d) {
        const Rect content = window_content_rect(window), dialog = window_structure_rect(d);
        Rect over{};
        ASSERT_TRUE(SectRect(&alert, &content, &over)) << "the alert stood over the model window";
        // Looks only at what the alert covered of the model window, and leaves out points under
        // the dialog, which is still on the screen and belongs to another window.
        auto pixels = [&over, &dialog]() {
            std::vector<UInt32> out;
            for (SInt16 v = over.top; v < over.bottom; ++v)
                for (SInt16 h = over.left; h < over.right; ++h)
                    if (!PtInRect(Point{v, h}, &dialog))
                        out.push_back(frame_pixel(h, v));
            return out;
        };
        const std::vector<UInt32> shown = pixels();
        // The redraw needs the model window as the current port. The old port is put back
        // afterwards because the dialog is still running around this check.
        GrafPtr saved;
        GetPort(&saved);
        SetPort(window);
        InvalRect(&window->portRect);
        // Draws at once instead of waiting for the event loop, which this check cannot return to
        // before it has compared the pixels.
        update_window_by_kind(window);
        SetPort(saved);
        const std::vector<UInt32> redrawn = pixels();
        ASSERT_EQ(shown.size(), redrawn.size());
        size_t stale = 0, ink = 0;
        for (size_t i = 0; i < redrawn.size(); ++i) {
            stale += shown[i] != redrawn[i] ? 1 : 0;
            // Counts pixels that are not white, ignoring the top byte. Without some of the diagram
            // in the area, the comparison would be of white with white and would prove nothing.
            ink += (redrawn[i] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        }
        EXPECT_GT(ink, 0u) << "the uncovered part holds some of the diagram";
        EXPECT_EQ(stale, 0u) << "pixels left as the alert left them";
    });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(oven), 0);
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Stock_Dialog, UnderCycleTimeModeAStockIsAlwaysNonNegative)
{
    const SInt16 shipped = named("Shipped");
    // Set in the run specs before the dialog opens. The box is then shown checked and cannot be
    // changed, whatever the stock itself says.
    current_run_specs()->run_flags |= kRunCycleTime;
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(on(d, kNonNegativeBox));
        EXPECT_TRUE(dimmed(d, kNonNegativeBox));
    });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(shipped), 0);
}

TEST_F(Stock_Dialog, TheAllowListOffersEveryOtherVariableAndTheKeypadTypes)
{
    const SInt16 shipped = named("Shipped"), belt = named("Belt");
    script_dialog_check([=](DialogPtr) {
        const std::vector<SInt16> rows = stock_dialog_list_rows();
        // A stock is not offered as an input to its own equation, while another stock stands in
        // the list exactly once.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), shipped), 0);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), belt), 1);
    });
    script_dialog_text(kStockEquation, "");
    // The keys are counted from kStockFirstKey. The clicks build "1+2", the delete key takes the 2
    // away, and the last key makes it "1+3".
    script_dialog_click(kStockFirstKey + 12); // 1
    script_dialog_click(kStockFirstKey + 18); // +
    script_dialog_click(kStockFirstKey + 13); // 2
    script_dialog_click(kStockDeleteKey);
    script_dialog_click(kStockFirstKey + 14); // 3
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(shipped), 1);
    EXPECT_EQ(equation(shipped), "1+3");
    EXPECT_NE(rec(shipped).defined, 0);
}

// A click at a point of the dialog, posted from a look at it (the modal loop takes it next).
void click_item_at(SInt16 item, SInt16 dv, SInt16 dh, UInt16 modifiers = 0)
{
    script_dialog_check([=](DialogPtr d) {
        // Posts a raw click at an offset from the item's top left corner, dv down and dh across,
        // for cases that need a certain spot in the item or a modifier key. The rectangle is read
        // when the step runs, as items can move when pages change.
        const Rect r = dialog_item_rect(d, item);
        post_click_in(d, Point{SInt16(r.top + dv), SInt16(r.left + dh)}, modifiers);
    });
}

TEST_F(Stock_Dialog, WithAltHeldTheKeypadTypesTheComparisons)
{
    const SInt16 shipped = named("Shipped");
    script_dialog_text(kStockEquation, "");
    click_item_at(kStockFirstKey + 2, 5, 5, optionKey); // Alt going down changes the labels only
    // The labels have changed by now, so these three clicks type "<=", ">=" and "<>". Had the
    // click before them typed as well, the field would start with one sign more.
    for (SInt16 key : {SInt16(kStockFirstKey + 2), SInt16(kStockFirstKey + 3), SInt16(kStockFirstKey + 15)})
        click_item_at(key, 5, 5, optionKey);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kStockEquation), "<=>=<>"); });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(shipped), 0);
}

TEST_F(Stock_Dialog, EnterAcceptsEscapeCancelsAndReturnIsRefusedInAParameterField)
{
    const SInt16 belt = named("Belt");
    script_dialog_text(kInflowLimitField, "5");
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kInflowLimitField), "5") << "typed"; });
    // Return neither adds a line break to the parameter field nor closes the dialog. The checks
    // before and after it see the same 5.
    script_dialog_key(kReturnCharCode);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kInflowLimitField), "5"); });
    script_dialog_key(kEnterCharCode);
    EXPECT_EQ(stock_dialog(belt), 1);
    EXPECT_EQ(rec(belt).stock_params[kParamInflowLimit], 5);
    // The second round opens the dialog anew and leaves it with Escape, so the 7 has to be lost
    // and the 5 accepted before has to stay.
    script_dialog_text(kInflowLimitField, "7");
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(stock_dialog(belt), 0);
    EXPECT_EQ(rec(belt).stock_params[kParamInflowLimit], 5);
}

TEST_F(Stock_Dialog, AConveyorWhoseEquationIsOneReferenceIsToldAndCloses)
{
    const SInt16 belt = named("Belt");
    script_dialog_text(kStockEquation, "Shipped");
    script_dialog_click(kStockOk);
    // Answers a notice, not a refusal: the dialog closes by itself afterwards and returns 1, with
    // the equation stored as typed.
    script_dialog_click(1);
    EXPECT_EQ(stock_dialog(belt), 1);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().id, 911);
    EXPECT_EQ(alerts.back().text, dialog_string(2001, 108));
    EXPECT_EQ(equation(belt), "Shipped");
}

// A conveyor whose equation is just the name of another variable is told so on OK and keeps it;
// it starts each run holding that variable's value, in the window and in a run of the document
// saved and opened again.
TEST_F(Stock_Dialog, AConveyorGivenAVariableByNameStartsEachRunHoldingItsValue)
{
    // Gives the variable a fixed value that is easy to recognise, 12, which the conveyor has to
    // hold later. The compiler returns 1 when the text was accepted.
    ASSERT_EQ(compile_equation("12", named("arrival_rate"), nullptr, -1), 1);
    script_dialog_text(kStockEquation, "arrival_rate");
    script_dialog_click(kStockOk);
    script_dialog_click(1);
    EXPECT_EQ(stock_dialog(named("Belt")), 1);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().id, 911);
    EXPECT_EQ(alerts.back().text, dialog_string(2001, 108));
    EXPECT_EQ(equation(named("Belt")), "arrival_rate");
    leave_drawing_window();
    entered = false;
    run_control().pacing_off = true;
    // Shared by the run before saving and the one after reopening. The first loop call lets the
    // posted menu choice take effect, then single passes follow until the run stops or the guard
    // runs out. An assertion that fails in here leaves the lambda, not the test.
    auto run_to_the_end = [&] {
        post_menu_choice(kRunMenu, kRunItem);
        run_loop_until_idle();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
        // Looks the conveyor up by name each time, since the second call works on a document that
        // has been loaded again.
        EXPECT_EQ(rec(named("Belt")).value_slots[kSlotCurrent], 12) << "the conveyor's content at the start";
    };
    run_to_the_end();
    post_key('s', cmdKey);
    run_loop_until_idle();
    // Copied before the session is shut down, because the open document's record cannot be relied
    // on after that.
    const std::string path = open_document().path;
    shut_down();
    // Clears the session's own marks of having been started and shut, so that the same fixture can
    // start the program a second time on the saved file.
    started = shut = false;
    ASSERT_TRUE(start_with({path}));
    run_loop_until_idle();
    EXPECT_EQ(equation(named("Belt")), "arrival_rate");
    run_control().pacing_off = true;
    run_to_the_end();
}

// Units: a fake units dialog gives "parts".
Handle g_parts = nullptr;
// Takes the place of the units dialog and answers at once. It hands over its result through
// g_parts, which each test using it has to fill first.
void choose_parts(SInt16, const char *, Handle *units) { *units = g_parts; }

TEST_F(Stock_Dialog, ARefusedOkThenCancelLeavesTheStockAndItsNetworkAsTheyWere)
{
    const SInt16 belt = named("Belt"), unload = named("unload");
    Unit_Handle parts = new_unit_record("parts", "");
    add_unit_factor(parts, false, "parts");
    g_parts = Handle(intern_unit(parts));
    // Put back by reset_dialog_entries in TearDown.
    dialog_entries().choose_units_dialog = choose_parts;
    const std::string text = equation(belt);
    const SInt16 status = rec(belt).defined;
    // Handles are kept, not texts, so the later comparison asks whether the very same unit records
    // are still attached to the stock and to the flow.
    const Handle units = rec(belt).units, flow_units = rec(unload).units;
    // The units are chosen before the equation is refused, so there is a pending change that
    // Cancel has to throw away.
    script_dialog_click(kStockUnits);
    // An equation that ends in an operator cannot be compiled. OK then shows the error item and
    // keeps the dialog open until Escape.
    script_dialog_text(kStockEquation, "Waiting +");
    script_dialog_click(kStockOk);
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(item_shown(d, kStockError)); });
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(stock_dialog(belt), 0);
    EXPECT_EQ(equation(belt), text);
    EXPECT_EQ(rec(belt).defined, status);
    EXPECT_EQ(rec(belt).kind, 'l');
    EXPECT_EQ(rec(belt).units, units);
    EXPECT_EQ(rec(unload).units, flow_units);
    // A successful OK gives the units to the network.
    script_dialog_click(kStockUnits);
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(belt), 1);
    EXPECT_EQ(rec(belt).units, g_parts);
    EXPECT_EQ(rec(named("Waiting")).units, g_parts);
    ASSERT_NE(rec(unload).units, nullptr);
    // The unit was given "parts" as a factor with false; asking with true reads the other side of
    // the fraction. One factor there is the time unit, so the flow carries parts per time.
    EXPECT_EQ(unit_factors(Unit_Handle(rec(unload).units), true).size(), 1u) << "parts per time unit";
}

TEST_F(Stock_Dialog, UnitsReachTheNetworkButNotThroughAConvertingFlow)
{
    const SInt16 belt = named("Belt"), fill = named("fill"), oven = named("Oven");
    Unit_Handle parts = new_unit_record("parts", "");
    add_unit_factor(parts, false, "parts");
    Handle u = Handle(intern_unit(parts));
    // Turns the flow between Staging and the Oven into a converting one. Units may differ on its
    // two sides, so the walk has to end there.
    rec(fill).conversion_mode = kConversionConstant;
    const Handle oven_units = rec(oven).units;
    spread_stock_units(belt, u);
    // Starting from the Belt the units go both ways along the line, back to Waiting and on to
    // Staging.
    for (const char *stock : {"Waiting", "Belt", "Staging"})
        EXPECT_EQ(rec(named(stock)).units, u) << stock;
    // The flows have units as well, the converting one included, but not the stocks' own record,
    // since a flow is an amount per time.
    for (const char *flow : {"load", "unload", "fill"}) {
        ASSERT_NE(rec(named(flow)).units, nullptr) << flow;
        EXPECT_NE(rec(named(flow)).units, u) << flow;
    }
    EXPECT_EQ(rec(oven).units, oven_units) << "the walk does not pass the converting flow";
    EXPECT_EQ(rec(named("Shipped")).units, oven_units);
}

TEST_F(Stock_Dialog, TheArrayedBoxMakesAnArrayAndIsDimmedWhileContainersAreExpanded)
{
    Simulation_Handle sim = current_simulation_model();
    // A newly created stock, not the one named Shipped in the example, in spite of the variable's
    // name.
    const SInt16 shipped = object_to_entity_index((**sim).model, create_diagram_entity('s', Point{300, 300}, kNoIndex, false));
    ASSERT_GE(shipped, 0);
    Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>(model_sset_list((**sim).model));
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("line"));
    // The highest index counts from 0, so 2 means three elements. The array made below has that
    // many.
    set_sset_high(set, 2);
    append_sset(sets, set);
    // The first dialog opens with containers marked as expanded and must dim the box. The mark is
    // then cleared, and the second dialog lets the same stock become an array.
    current_run_specs()->expanded_flag = 1;
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(dimmed(d, kStockArrayed)); });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(shipped), 0);
    current_run_specs()->expanded_flag = 0;
    script_dialog_check([](DialogPtr d) { EXPECT_FALSE(dimmed(d, kStockArrayed)); });
    script_dialog_click(kStockArrayed);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(on(d, kStockArrayed));
        EXPECT_TRUE(item_shown(d, kStockDimensionPopup));
        EXPECT_FALSE(item_shown(d, kStockFirstKey)) << "no keypad for an array";
        EXPECT_TRUE(dimmed(d, kContainerBox));
    });
    script_dialog_text(kStockEquation, "5");
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(shipped), 1);
    ASSERT_TRUE(is_arrayed_entity(shipped));
    EXPECT_EQ(array_element_count(shipped), 3);
    const SInt16 element = first_array_element(shipped);
    ASSERT_GE(element, 0);
    // The equation typed once for the whole array is stored in the elements, so the first element
    // is asked and not the array.
    EXPECT_EQ(equation(element), "5");
    EXPECT_NE(rec(element).defined, 0);
}

TEST_F(Stock_Dialog, OneEquationPerElementOkMovesToTheNextUndefinedElementAndCancelKeepsTheMoves)
{
    Simulation_Handle sim = current_simulation_model();
    const SInt16 spare = object_to_entity_index((**sim).model, create_diagram_entity('s', Point{300, 300}, kNoIndex, false));
    Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>(model_sset_list((**sim).model));
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("line"));
    set_sset_high(set, 2);
    append_sset(sets, set);
    script_dialog_click(kStockArrayed);
    // One equation for all is the state in which a new array starts, so this click turns it off
    // and brings up the row controls. Item 37 steps to the next row and item 41 shows the number
    // of the current one.
    script_dialog_click(kStockOneEquation); // one equation per element
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_shown(d, 37));
        EXPECT_EQ(item_text(d, 41), "1");
    });
    script_dialog_text(kStockEquation, "10");
    // With elements still undefined, OK stores the first element and moves on to the second
    // instead of closing. The error item tells the user so.
    script_dialog_click(kStockOk);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_shown(d, kStockError)) << "told that the dialog moved on";
        EXPECT_EQ(item_text(d, 41), "2");
    });
    script_dialog_text(kStockEquation, "20");
    script_dialog_click(37); // the next row commits the element shown
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, 41), "3"); });
    // Cancel drops the third element, where nothing was typed, but not the work of the moves: the
    // array itself and the equations 10 and 20 stay.
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(spare), 0);
    ASSERT_TRUE(is_arrayed_entity(spare));
    // Elements are counted from 0 here while the dialog counts from 1, so its rows 1 and 2 are the
    // indexes 0 and 1.
    EXPECT_EQ(equation(array_element_at(spare, 0, 0)), "10");
    EXPECT_EQ(equation(array_element_at(spare, 1, 0)), "20");
    EXPECT_EQ(rec(array_element_at(spare, 2, 0)).defined, 0);
}

TEST_F(Stock_Dialog, AContainerTakesTheSumOfANetworkInsideItAndRefusesTyping)
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = (**sim).model;
    // Returns both numbers of a new entity: first the object index, which the container functions
    // take, and second the entity index, which the links and the dialog take. The arguments are x
    // and y, while Point wants the vertical value first.
    auto make = [&](UInt8 kind, SInt16 x, SInt16 y) {
        const SInt16 object = create_diagram_entity(kind, Point{y, x}, kNoIndex, false);
        return std::pair<SInt16, SInt16>{object, object_to_entity_index(model, object)};
    };
    const auto box = make('A', 400, 100);
    const auto a = make('s', 420, 120), f = make('f', 460, 120), b = make('s', 500, 120);
    const auto in = make('f', 380, 120), out = make('f', 540, 120);
    for (auto member : {a, f, b, in, out})
        ASSERT_TRUE(container_add_member(member.first, box.first));
    // Records both ends of a flow, and each end on both sides: at the stock and at the flow. A
    // negative index leaves that end open, as for the flow that enters the network and the one
    // that leaves it.
    auto link = [](SInt16 source, SInt16 flow, SInt16 target) {
        if (source >= 0) {
            ASSERT_TRUE(add_out_link(source, flow) && add_in_link(flow, source));
        }
        if (target >= 0) {
            ASSERT_TRUE(add_in_link(target, flow) && add_out_link(flow, target));
        }
    };
    link(-1, in.second, a.second);
    link(a.second, f.second, b.second);
    link(b.second, out.second, -1);
    // The names were given when the stocks were created, so the expected sum is built from the
    // model instead of being written out here.
    const std::string name_a = *rec(a.second).name, name_b = *rec(b.second).name;
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(stock_dialog_list_rows().size(), 1u) << "one complete network";
        EXPECT_EQ(CountDITL(d), 45);
    });
    // Clicks in the list, where the one row stands for the whole network and enters the sum of its
    // stocks. The 'x' typed after it must leave no trace.
    click_item_at(kStockPageFirst, 8, 20); // the first row
    script_dialog_key('x');
    script_dialog_check([&](DialogPtr d) { EXPECT_EQ(field(d, kStockEquation), name_a + " + " + name_b); });
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(box.second), 1);
    EXPECT_EQ(equation(box.second), name_a + " + " + name_b);
    EXPECT_EQ(rec(box.second).kind, 'A');
}

TEST_F(Stock_Dialog, TheDocumentationPageKeepsItsTextForOk)
{
    const SInt16 oven = named("Oven");
    script_dialog_click(kStockPageToggle);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(CountDITL(d), kStockPageFirst); });
    script_dialog_text(kStockPageFirst, "Bakes six at a time.");
    // Going back to the oven's page removes the text item from the dialog, so the text has to be
    // kept elsewhere until OK stores it with the stock.
    script_dialog_click(kStockPageToggle);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(CountDITL(d), 54) << "the oven's page is back"; });
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(oven), 1);
    ASSERT_NE(rec(oven).document, nullptr);
    EXPECT_STREQ(*rec(oven).document, "Bakes six at a time.");
    EXPECT_EQ(rec(oven).document_option, 0);
}

TEST_F(Stock_Dialog, TheDialogsOfAStockAndOfAConveyor)
{
    for (const char *name : {"Shipped", "Belt"}) {
        const std::string image = std::string("stock_dialog_") + (name[0] == 'S' ? "stock" : "conveyor");
        script_dialog_check([=](DialogPtr d) {
            // Draws the dialog in full before it is compared, so the picture does not depend on an
            // update that is still waiting.
            DrawDialog(d);
            expect_window_image(d, image);
        });
        script_dialog_click(kStockCancel);
        EXPECT_EQ(stock_dialog(named(name)), 0);
    }
}

TEST_F(Stock_Dialog, ADoubleClickOpensTheStockDialog)
{
    // The diagram opens definitions through this entry, which start_dialogs has to have filled.
    // The test calls it directly with the stock instead of posting the double-click.
    EXPECT_FALSE(editing_seams().open_variable_definition == nullptr);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(d, open_stock_dialog()); });
    script_dialog_click(kStockCancel);
    // The answer has the opposite sense of stock_dialog(), which gives 0 for a cancelled dialog.
    EXPECT_TRUE(editing_seams().open_variable_definition(named("Staging"))) << "true: cancelled";
}

} // namespace

namespace {

// A subscript set of the model with `high` + 1 elements.
Sset_Handle add_set(const char *name, SInt32 high)
{
    Simulation_Handle sim = current_simulation_model();
    Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>(model_sset_list((**sim).model));
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle(name));
    set_sset_high(set, high);
    // The set goes to the end of the model's list, so sets appear in the pop-ups in the order in
    // which a test adds them.
    append_sset(sets, set);
    return set;
}

// A choice in the pop-up of `item`: pressed there, moved `down` items, let go.
void script_popup_choice(SInt16 item, SInt16 down)
{
    script_dialog_check([item, down](DialogPtr d) {
        Rect r = dialog_item_rect(d, item);
        Point at = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 8)});
        post_mouse_down(at);
        // The pop-up opens with its checked item under the pointer, so down counts from the
        // current choice: 1 is the item below it and -1 the one above. All three mouse events are
        // posted beforehand and wait for the menu's tracking to take them.
        Point to{SInt16(at.v + down * kMenuItemHeight), at.h};
        post_mouse_move(to);
        post_mouse_up(to);
    });
}

void link_flow(SInt16 source, SInt16 flow, SInt16 target)
{
    // A negative source or target leaves that end of the flow open. Each link is entered at the
    // stock and at the flow; entering one side alone would leave the model contradicting itself.
    if (source >= 0) {
        ASSERT_TRUE(add_out_link(source, flow) && add_in_link(flow, source));
    }
    if (target >= 0) {
        ASSERT_TRUE(add_in_link(target, flow) && add_out_link(flow, target));
    }
}

TEST_F(Stock_Dialog, TheOvensOutflowButtonGivesTheCookTimeToItsOutflowAtOnce)
{
    const SInt16 oven = named("Oven"), release = named("release");
    script_dialog_text(kCookTimeField, "3");
    // Works like the conveyor's button: the cook time goes into the oven's outflow at once, which
    // becomes kind 'y' and counts as defined, and Cancel does not take it back.
    script_dialog_click(kOvenOutflowButton);
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(oven), 0);
    EXPECT_EQ(equation(release), "3") << "kept after Cancel";
    EXPECT_EQ(rec(release).kind, 'y');
    EXPECT_NE(rec(release).defined, 0);
}

TEST_F(Stock_Dialog, AConveyorWhoseSecondOutflowLiesOnACircularPathKeepsAnInfiniteCapacity)
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = (**sim).model;
    const SInt16 belt = named("Belt");
    const SInt16 leak_object = create_diagram_entity('f', Point{420, 340}, kNoIndex, false);
    const SInt16 leak = object_to_entity_index(model, leak_object);
    const SInt16 loop_object = create_diagram_entity('c', Point{460, 380}, kNoIndex, false);
    // The Belt already has unload as its first outflow, so this flow becomes the second one. The
    // check that follows makes sure of it.
    link_flow(belt, leak, -1);
    ASSERT_EQ(secondary_out_link(belt), leak);
    // Two connectors, one each way, close the circle from the flow to the converter and back. They
    // join object indexes, while the outflow link above uses entity indexes.
    new_connector('a', leak_object, loop_object, Connector_Geometry{object_location(leak_object), 10, 10, 0});
    new_connector('a', loop_object, leak_object, Connector_Geometry{object_location(loop_object), 20, 20, 0});
    ASSERT_TRUE(entity_on_circular_path(leak));
    for (const char *capacity : {"10", "INF"}) {
        SCOPED_TRACE(capacity);
        alerts.clear();
        script_dialog_text(kConveyorCapacityField, capacity);
        script_dialog_click(kStockOk);
        // Only the finite capacity is refused, so only that case needs a click for the message and
        // a Cancel to leave the dialog. INF closes with the OK itself.
        if (std::strcmp(capacity, "10") == 0) {
            script_dialog_click(1); // the message
            script_dialog_click(kStockCancel);
        }
        EXPECT_EQ(stock_dialog(belt), std::strcmp(capacity, "INF") == 0 ? 1 : 0);
        if (std::strcmp(capacity, "10") == 0) {
            ASSERT_EQ(alert_texts().size(), 1u);
            EXPECT_EQ(alert_texts()[0], dialog_string(2000, 117));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        // Holds in both cases: the 10 was refused and cancelled, and INF is the value accepted.
        EXPECT_EQ(rec(belt).stock_params[kParamCapacity], kInf);
    }
}

TEST_F(Stock_Dialog, ALockedDrawingShowsOnlyTheDocumentationAndKeepsTheDefinition)
{
    const SInt16 oven = named("Oven");
    const entity_struct before = rec(oven);
    const std::string text = equation(oven);
    // Makes the drawing report itself as locked before the dialog opens, which decides at its
    // start what to show.
    editing_seams().document_locked = [] { return true; };
    script_dialog_check([](DialogPtr d) {
        EXPECT_FALSE(item_shown(d, kStockEquation));
        EXPECT_FALSE(item_shown(d, kStockPageToggle));
        EXPECT_FALSE(item_shown(d, kStockArrayed));
        EXPECT_EQ(CountDITL(d), kStockPageFirst) << "the documentation page alone";
    });
    script_dialog_text(kStockPageFirst, "Bakes in loads.");
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(oven), 1);
    editing_seams().document_locked = nullptr;
    EXPECT_EQ(equation(oven), text);
    EXPECT_EQ(rec(oven).kind, 'z');
    // OK returns 1 and stores the documentation, but the parameters have to be the same to the
    // byte, along with the equation and the kind.
    for (int p = 0; p < kStockParamCount; ++p)
        EXPECT_EQ(std::memcmp(&rec(oven).stock_params[p], &before.stock_params[p], sizeof(double)), 0) << p;
    ASSERT_NE(rec(oven).document, nullptr);
    EXPECT_STREQ(*rec(oven).document, "Bakes in loads.");
}

// Read by the link functions that the next two tests install. It lives outside them because those
// functions capture nothing, and because script steps change it while the dialog is open.
bool g_linked = false;

TEST_F(Stock_Dialog, ALinkTakesTheAllowPageAwayAndTheMenuBarBringsItBackOnceTheLinkIsGone)
{
    const SInt16 shipped = named("Shipped");
    auto saved = shell_services().entity_has_dde_link;
    g_linked = false;
    // Ignores the entity and looks only at the key, so while the flag is set every entity appears
    // linked under key 0.
    shell_services().entity_has_dde_link = [](short, short key) { return g_linked && key == 0; };
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(CountDITL(d), kStockDeleteKey) << "the allow list and the keypad";
        g_linked = true; // a link is pasted onto the stock while its dialog is open
        // The dialog looks at the link again when it redraws. Marking its whole area as stale
        // causes that redraw before the next check runs.
        InvalRect(&d->portRect);
    });
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(CountDITL(d), 43) << "gone at the update";
        EXPECT_TRUE(stock_dialog_list_rows().empty());
    });
    // The field has to go on showing "0", the equation the stock had when the dialog opened.
    script_dialog_key('7'); // typing into a linked equation is refused
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(field(d, kStockEquation), "0");
        // Removing the link alone does not bring the page back; the click in the menu bar makes
        // the dialog look again.
        g_linked = false;
        post_click(Point{5, 40}); // the menu bar
    });
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(CountDITL(d), kStockDeleteKey) << "back after the menu bar click";
        EXPECT_FALSE(stock_dialog_list_rows().empty());
    });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(shipped), 0);
    // Puts the former function back, since the shell services outlast this test's own variables.
    shell_services().entity_has_dde_link = saved;
}

TEST_F(Stock_Dialog, WithAnAltDoubleClickALinkedEquationTellsWhereItIsChanged)
{
    const SInt16 shipped = named("Shipped");
    auto saved = shell_services().entity_has_dde_link;
    g_linked = true;
    shell_services().entity_has_dde_link = [](short, short key) { return g_linked && key == 0; };
    script_dialog_check([](DialogPtr d) {
        const Rect r = dialog_item_rect(d, kStockEquation);
        // The modifier matters: with Alt held, the double-click on the linked equation brings up
        // the note that says where it is changed.
        post_double_click(window_point(d, Point{SInt16(r.top + 5), SInt16(r.left + 5)}), optionKey);
    });
    script_dialog_click(1); // the note
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(d, open_stock_dialog()) << "the note went, the dialog stays"; });
    script_dialog_click(kStockCancel);
    // Cancel asks what to do with the link, and the second button keeps it. Without this answer
    // the dialog could not close.
    script_dialog_click(2); // the link is kept
    EXPECT_EQ(stock_dialog(shipped), 0);
    g_linked = false;
    shell_services().entity_has_dde_link = saved;
    ASSERT_EQ(alerts.size(), 2u) << "the note, then Cancel's question about the link";
    EXPECT_EQ(alerts[0].id, 741);
    EXPECT_EQ(alerts[0].text, dialog_string(4000, 16));
}

// OK with one equation for all elements resets what each element had of its own: its
// documentation goes, and each takes the stock's equation.
TEST_F(Stock_Dialog, OneEquationForAllResetsTheElementsOwnDocumentation)
{
    Simulation_Handle sim = current_simulation_model();
    const SInt16 stock = object_to_entity_index((**sim).model, create_diagram_entity('s', Point{300, 300}, kNoIndex, false));
    add_set("line", 1);
    script_dialog_click(kStockArrayed);
    script_dialog_click(kStockOneEquation); // one equation per element
    script_dialog_text(kStockEquation, "10");
    // The first OK stores 10 in the first element and moves to the second. The OK after the 20
    // finds nothing left undefined and closes the dialog.
    script_dialog_click(kStockOk);
    script_dialog_text(kStockEquation, "20");
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(stock), 1);
    const SInt16 second = array_element_at(stock, 1, 0);
    // Gives the second element a text of its own, outside the dialog, and checks that it is there.
    // Otherwise the empty text at the end would prove nothing.
    store_documentation_text("the second line", second);
    ASSERT_EQ(entity_documentation(second), "the second line");

    // The box was left off by the first dialog, so one click turns it on again. OK then writes 7
    // over both the 10 and the 20.
    script_dialog_click(kStockOneEquation); // one equation for all again
    script_dialog_text(kStockEquation, "7");
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(stock), 1);
    EXPECT_EQ(equation(array_element_at(stock, 0, 0)), "7");
    EXPECT_EQ(equation(second), "7");
    EXPECT_EQ(entity_documentation(second), "") << "the element's own documentation went";
}

TEST_F(Stock_Dialog, TheArrayedBoxIsDimmedForAStockLinkedToAContainerStock)
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = (**sim).model;
    add_set("line", 2);
    auto make = [&](UInt8 kind, SInt16 v, SInt16 h) {
        return object_to_entity_index(model, create_diagram_entity(kind, Point{v, h}, kNoIndex, false));
    };
    const SInt16 box = make('A', 400, 500), fed = make('s', 400, 300), flow = make('f', 400, 400);
    const SInt16 plain = make('s', 500, 300);
    // The container stock is at the far end of a flow that leaves the other stock, so the two are
    // neighbours in one network. The second stock has no links and serves as the contrast.
    link_flow(fed, flow, box);
    EXPECT_TRUE(linked_to_aggregate_stock(fed));
    EXPECT_FALSE(linked_to_aggregate_stock(plain));
    for (auto [stock, dims] : {std::pair{fed, true}, {plain, false}}) {
        // The copy dims = dims is needed because a name from a structured binding cannot be
        // captured directly before C++20.
        script_dialog_check([dims = dims](DialogPtr d) { EXPECT_EQ(dimmed(d, kStockArrayed), dims); });
        script_dialog_click(kStockCancel);
        EXPECT_EQ(stock_dialog(stock), 0);
    }
}

TEST_F(Stock_Dialog, ThePopupsAndTheDimensionDialogChooseTheSetsOfTheArray)
{
    Simulation_Handle sim = current_simulation_model();
    const SInt16 stock = object_to_entity_index((**sim).model, create_diagram_entity('s', Point{300, 300}, kNoIndex, false));
    // The order matters: line comes first and is the checked choice of the first pop-up, so one
    // step down reaches shift.
    Sset_Handle line = add_set("line", 2), shift = add_set("shift", 1);
    script_dialog_click(kStockArrayed);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_shown(d, kStockFirstSetPopup));
        EXPECT_FALSE(item_shown(d, kStockSecondSetPopup));
    });
    script_popup_choice(kStockDimensionPopup, 1); // two dimensions
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(item_shown(d, kStockSecondSetPopup)); });
    script_popup_choice(kStockFirstSetPopup, 1); // the set after the checked one
    script_dialog_text(kStockEquation, "4");
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(stock), 1);
    ASSERT_TRUE(is_arrayed_entity(stock));
    Subscript_List own = entity_subscript_list(stock);
    ASSERT_EQ(dimension_count(own), 2);
    EXPECT_EQ(subscript_dimension_set(own, 0), shift);
    EXPECT_EQ(subscript_dimension_set(own, 1), line);
    // Two elements of shift times three of line.
    EXPECT_EQ(array_element_count(stock), 6);

    // Back to one dimension (over shift); the sets button opens the dimension dialog, and when it
    // deletes shift the array follows to the set that is left.
    script_popup_choice(kStockDimensionPopup, -1);
    script_dialog_check([](DialogPtr d) { EXPECT_FALSE(item_shown(d, kStockSecondSetPopup)); });
    // From here the dimension dialog is in front and takes the steps, until its OK hands the
    // script back to the stock dialog.
    script_dialog_click(kStockSetsButton);
    script_dialog_check([](DialogPtr d) { EXPECT_NE(d, open_stock_dialog()) << "the dimension dialog is in front"; });
    script_dialog_click(kDimNextSet);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kDimSetName), "shift"); });
    // Deletes the set over which the array now runs. The stock then has to fall back on line, with
    // its three elements.
    script_dialog_click(kDimDeleteSet);
    script_dialog_click(kDimOk);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(d, open_stock_dialog()); });
    script_dialog_click(kStockOk);
    EXPECT_EQ(stock_dialog(stock), 1);
    // Read again, as the list fetched before describes the array from before the second dialog.
    own = entity_subscript_list(stock);
    ASSERT_EQ(dimension_count(own), 1);
    EXPECT_EQ(subscript_dimension_set(own, 0), line);
    EXPECT_EQ(array_element_count(stock), 3);
}

TEST_F(Stock_Dialog, AnArrayedNameFromTheListGoesThroughTheElementChooser)
{
    const SInt16 shipped = named("Shipped"), rate = named("arrival_rate");
    Simulation_Handle sim = current_simulation_model();
    add_set("line", 2);
    Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>(model_sset_list((**sim).model));
    // Turns arrival_rate into an array directly in the model, with no dialog: the list of
    // dimensions first, then the mark and the info on the entity, then the elements, and last the
    // tie to the sets.
    Subscript_List tuple = new_subscript_list((**sim).model, 1);
    append_subscript_dimension(tuple, sset_at_position(sets, sset_list_first(sets)));
    ref_set_entity_array_kind(make_ref(sim, rate), 1);
    ref_set_entity_array_info(make_ref(sim, rate), new_array_info(tuple));
    ASSERT_TRUE(build_array_elements(rate, tuple, false));
    attach_array_to_sets(rate, tuple);
    script_dialog_text(kStockEquation, "");
    script_dialog_check([=](DialogPtr d) {
        const std::vector<SInt16> rows = stock_dialog_list_rows();
        const auto at = std::find(rows.begin(), rows.end(), rate);
        ASSERT_NE(at, rows.end());
        const SInt16 row = SInt16(at - rows.begin());
        const Rect r = dialog_item_rect(d, kStockPageFirst);
        // Rows are 18 pixels high below a 1 pixel edge, so the middle of row n lies at 1 + 18n +
        // 9, which is 46 for row 2. The test stops if the row lies outside the visible list, as
        // the click would then miss it.
        ASSERT_LT(1 + row * 18 + 9, r.bottom - r.top) << "the row shows";
        post_click_in(d, Point{SInt16(r.top + 1 + row * 18 + 9), SInt16(r.left + 20)});
    });
    script_dialog_check([](DialogPtr d) {
        EXPECT_NE(d, open_stock_dialog()) << "the chooser is in front";
        ListHandle list = element_chooser_list(0);
        ASSERT_NE(list, nullptr);
        // Sets or clears each row in turn, so exactly one stays selected whatever the chooser
        // selected when it opened.
        for (SInt16 r = 0; r < (*list)->dataBounds.bottom; ++r)
            LSetSelect(r == 2, Cell{r, 0}, list); // the second element
    });
    script_dialog_click(1);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(d, open_stock_dialog());
        // The bracket shows that the name was entered with a subscript and not as the bare array.
        EXPECT_NE(field(d, kStockEquation).find('['), std::string::npos) << field(d, kStockEquation);
    });
    script_dialog_click(kStockCancel);
    EXPECT_EQ(stock_dialog(shipped), 0);
}

// What the queue's store does to its outflows: an outflow without inputs is defined; with one,
// only when it converts from that input.
TEST_F(Stock_Dialog, AQueuesOutflowsStayDefinedOnlyWithoutInputsOrConvertingTheirFirst)
{
    const SInt16 waiting = named("Waiting"), load = named("load"), rate = named("arrival_rate");
    const SInt16 rate_object = rec(rate).object_index, load_object = rec(load).object_index;
    struct Case {
        bool wired;
        SInt16 mode;
        bool defined;
    } cases[] = {
        {false, 0, true},
        {true, 0, false},
        {true, kConversionEntity, true},
    };
    SInt16 connector = kNoIndex;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.wired) + " mode " + std::to_string(c.mode));
        // The connector is made once, at the first case that needs it, and stays for the next one.
        // So the cases have to keep their order, with the one without inputs first.
        if (c.wired && connector == kNoIndex)
            connector = new_connector('a', rate_object, load_object,
                                      Connector_Geometry{object_location(rate_object), 10, 10, 0});
        rec(load).conversion_mode = c.mode;
        rec(load).conversion_value = rate;
        // Cleared before each dialog, so a defined outflow afterwards can only be the work of OK
        // on the queue.
        rec(load).defined = 0;
        script_dialog_click(kStockOk);
        EXPECT_EQ(stock_dialog(waiting), 1);
        EXPECT_EQ(rec(load).defined != 0, c.defined);
    }
}

// The error message answers a press only when it is let go over it; the text is then kept as typed.
TEST_F(Stock_Dialog, APressOnTheErrorMessageLetGoOutsideLeavesItUp)
{
    const SInt16 shipped = named("Shipped");
    script_dialog_text(kStockEquation, "1 +");
    script_dialog_click(kStockOk);
    script_dialog_click(kStockError); // the first click after the message is taken
    script_dialog_check([](DialogPtr d) {
        const Rect r = dialog_item_rect(d, kStockError);
        const Point inside = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        // One full width to the left of the centre, at the same height, which lies half a width
        // beyond the message's left edge.
        const Point outside{inside.v, SInt16(inside.h - (r.right - r.left))};
        post_mouse_down(inside);
        post_mouse_move(outside);
        post_mouse_up(outside);
    });
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_shown(d, kStockError)) << "still up";
        // While the message is up the OK button is hidden, so the message has to be answered
        // first.
        EXPECT_FALSE(item_shown(d, kStockOk));
    });
    // A complete click on the message accepts the text as it is: the dialog closes with 1, and the
    // stock keeps "1 +" but stays undefined.
    script_dialog_click(kStockError);
    EXPECT_EQ(stock_dialog(shipped), 1);
    EXPECT_EQ(equation(shipped), "1 +") << "kept as typed";
    EXPECT_EQ(rec(shipped).defined, 0);
}

} // namespace
