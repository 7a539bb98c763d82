// Links made and fed while a variable's definition dialog is open, on the population example
// drawn in the program's window, against a spreadsheet partner of the tests' own: Paste Link in
// the equation field reaches the partner and links the variable; a value the partner sends while
// the dialog shows the variable appears in the dialog's field, and OK keeps it.
#include "tests/peers/sheet_partner.h"
#include "tests/shell/hand_drawing.h"

#include "dialogs/converter/converter_dialog.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/stock/stock_dialog.h"
#include "diagram/tools/tools.h"
#include "shell/documents/open_document.h"
#include "shell/links/client_links.h"
#include "shell/links/link_target.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/model/entity.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

constexpr const char *kTopic = "[Book1]Sheet1";

class Definition_Links : public Hand_Drawing {
protected:
    void open_population()
    {
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(dde_available());
    }
    // The partner's cells copied there: their text and the "Link" block naming them.
    static void partner_copies(const std::string &item, const std::string &text)
    {
        const std::string block = make_link_block("Sheet", kTopic, item);
        other_program_copies({Scrap_Offer{"text/plain;charset=utf-8", std::vector<UInt8>(text.begin(), text.end())},
                              Scrap_Offer{"application/x-quorel-link", std::vector<UInt8>(block.begin(), block.end())}});
        LoadScrap();
    }
    static std::vector<const Dde_Trans *> links()
    {
        std::vector<const Dde_Trans *> all;
        LIST *list = dde_link_list();
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
            all.push_back(static_cast<const Dde_Trans *>(list_item(p, list)));
        return all;
    }
    // The equation field's text, editable or made static by a link.
    static std::string field(DialogPtr d, SInt16 item)
    {
        TEHandle te = dialog_item_edit_record(d, item);
        return te ? std::string(*(**te).hText, size_t((**te).teLength)) : item_text(d, item);
    }
    static std::string equation_of(const char *name)
    {
        Entity_Handle e = entity_at(entity_named(name));
        return e && (**e).equation ? std::string(*(**e).equation) : std::string("<none>");
    }
};

TEST_F(Definition_Links, PasteLinkInTheEquationFieldLinksTheVariableToThePartner)
{
    Sheet_Partner sheet(kTopic);
    open_population();
    partner_copies("R1C1", "12");
    std::string shown;
    bool static_field = false;
    script_dialog_key('v', cmdKey);               // the converter's equation, all of it selected
    script_dialog_click(kPasteSpecialLink);       // the Paste Special dialog
    script_dialog_click(kPasteSpecialOk);
    script_dialog_check([&](DialogPtr d) {
        shown = field(d, kConvEquation);
        static_field = dialog_item_edit_record(d, kConvEquation) == nullptr;
    });
    script_dialog_click(kConvOk);
    define("lifetime");
    EXPECT_EQ(shown, "12") << "the pasted cells show in the field";
    EXPECT_TRUE(static_field) << "a linked equation is changed only in the other program";
    ASSERT_EQ(links().size(), 1u) << "the link was made";
    EXPECT_NE(links()[0]->conversation, nullptr);
    EXPECT_EQ(links()[0]->key, SInt32(entity_named("lifetime")));
    EXPECT_EQ(Sheet_Partner::advise_starts, 1) << "the partner was asked for the cells";
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
    EXPECT_EQ(equation_of("lifetime"), "12");
    sheet.push("15");
    EXPECT_TRUE(serve_links_until([] { return equation_of("lifetime") == "15"; })) << equation_of("lifetime");
}

// Each definition dialog shows the linked variable's new text in its equation field the moment it
// arrives, and OK keeps it, where the field's older text once went over it.
TEST_F(Definition_Links, ALinkedTextArrivingWhileTheDialogIsOpenIsWhatOkKeeps)
{
    Sheet_Partner sheet(kTopic);
    open_population();
    // A flow between two clouds, which no connector feeds: the flows of the example have inputs.
    choose_tool(kToolFlow);
    post_drag(at(440, 80), at(440, 260), 8);
    run_loop_until_idle();
    name_it("spill");
    ASSERT_GE(entity_named("spill"), 0) << variables();
    const struct {
        const char *variable, *item, *text;
        SInt16 equation, ok;
    } cases[] = {
        {"Population", "R1C1", "250", kStockEquation, kStockOk},
        {"lifetime", "R2C1", "35", kConvEquation, kConvOk},
        {"spill", "R3C1", "12", kFlowEquation, kFlowOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variable);
        partner_copies(c.item, "1");
        set_link_target(nullptr, kLinkToEquation, entity_named(c.variable));
        ASSERT_TRUE(paste_link_from_clipboard());
        std::string shown;
        script_dialog_check([&](DialogPtr d) {
            sheet.push(c.text);
            serve_links_until([&] { return field(d, c.equation) == c.text; });
            shown = field(d, c.equation);
        });
        script_dialog_click(c.ok);
        define(c.variable);
        EXPECT_EQ(shown, c.text) << "the field shows the linked text";
        EXPECT_EQ(equation_of(c.variable), c.text) << "OK keeps the linked text";
    }
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
}

// The graph page: clicking the output column's title selects the whole column, which makes the
// table the target of a link, and Paste Link then feeds the graph's points from the partner.
TEST_F(Definition_Links, PasteLinkOnTheWholeOutputColumnFeedsTheGraphsPoints)
{
    Sheet_Partner sheet(kTopic);
    open_population();
    const SInt16 rate = entity_named("birth_rate");
    partner_copies("R1C1:R11C1", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    Link_Target target;
    script_dialog_text(kConvEquation, "TIME");
    script_dialog_click(kConvGraph);
    script_dialog_click(kGfOutputTitle);
    script_dialog_check([&](DialogPtr) { target = link_target(); });
    script_dialog_key('v', cmdKey);
    script_dialog_click(kPasteSpecialLink);
    script_dialog_click(kPasteSpecialOk);
    script_dialog_click(kGfOk);
    define("birth_rate");
    EXPECT_EQ(target.kind, kLinkToGraph);
    EXPECT_EQ(target.variable, rate);
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(links()[0]->key, SInt32(1 << 16 | rate)) << "a link of the graph's points";
    EXPECT_NE(links()[0]->conversation, nullptr);
    auto outputs = [rate] {
        Entity_Handle e = entity_at(rate);
        const double *y = (**e).gf_y ? reinterpret_cast<const double *>(*(**e).gf_y) : nullptr;
        return y ? std::vector<double>(y, y + (**e).gf_point_count) : std::vector<double>();
    };
    EXPECT_EQ(outputs(), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "the pasted points";
    sheet.push("3\n4\n5");
    EXPECT_TRUE(serve_links_until([&] { return outputs() == std::vector<double>{3, 4, 5}; }));
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
}

} // namespace
