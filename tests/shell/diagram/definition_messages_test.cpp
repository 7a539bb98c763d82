// The refusal of an equation in the definition dialogs as a modeller meets it: opened by a
// double-click on the variable in the example's window, an equation naming a variable that is not
// an input is refused with a message in place of the buttons, and no item that stays shown stands
// over the message; a key then brings the buttons back.
#include "tests/shell/hand_drawing.h"

#include "dialogs/converter/converter_dialog.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/stock/stock_dialog.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

class Definition_Messages : public Hand_Drawing {};

// The shown items whose rectangles meet the message's, as their numbers.
std::string items_over(DialogPtr d, SInt16 message)
{
    SInt16 type;
    Handle h;
    Rect at;
    GetDItem(d, message, &type, &h, &at);
    std::string over;
    for (SInt16 i = 1, n = CountDITL(d); i <= n; ++i) {
        Rect box, both;
        GetDItem(d, i, &type, &h, &box);
        if (i != message && item_shown(d, i) && !EmptyRect(&box) && SectRect(&box, &at, &both))
            over += " " + std::to_string(i);
    }
    return over;
}

TEST_F(Definition_Messages, NoItemStandsOverARefusalInAnyDefinitionDialog)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    const struct {
        const char *variable;
        SInt16 equation, ok, message, cancel, units;
    } dialogs[] = {
        {"birth_rate", kConvEquation, kConvOk, kConvError, kConvCancel, kConvUnits},
        {"births", kFlowEquation, kFlowOk, kFlowError, kFlowCancel, kFlowUnits},
        {"Population", kStockEquation, kStockOk, kStockError, kStockCancel, kStockUnits},
    };
    for (const auto &c : dialogs) {
        SCOPED_TRACE(c.variable);
        std::string message, over = "not checked";
        bool units_back = false;
        script_dialog_text(c.equation, "lifetime_of_every_member_of_the_population_counted_in_years * 2");
        script_dialog_click(c.ok);
        script_dialog_check([&](DialogPtr d) {
            message = item_shown(d, c.message) ? dialog_item_shown_text(d, c.message) : std::string();
            over = items_over(d, c.message);
        });
        script_dialog_key_code(kRightArrowKeyCode); // a key ends the message: the buttons are back
        script_dialog_check([&](DialogPtr d) { units_back = item_shown(d, c.units) && item_shown(d, c.ok); });
        script_dialog_click(c.cancel);
        define(c.variable);
        EXPECT_FALSE(message.empty()) << "the equation was refused with a message";
        EXPECT_EQ(over, "") << "shown items over the message: " << message;
        EXPECT_TRUE(units_back);
    }
}

} // namespace
