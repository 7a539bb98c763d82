// A variable of the population example made arrayed in its definition dialog, and plain again,
// for each kind the dialogs give arrays to: a stock (its dialog's Arrayed box), a flow (arrayed
// with the stock it fills) and a converter. The equations of the variables that read it name it
// with its set and wait to be defined again, the run is refused naming one of them until they
// are, and a Cancel leaves the saved document as it was, byte for byte.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/value_display.h"
#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/connectors.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/converter/converter_arrays.h"
#include "engine/compiler/compiler.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_open.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/stock/stock_dialog.h"
#include "engine/run/run_control.h"
#include "shell/documents/batch_run.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class Becoming_Arrayed : public Shell_Session {
protected:
    std::string path;
    bool entered = false;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
        Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>(model_sset_list((**current_simulation_model()).model));
        Sset_Handle region = new_sset();
        unprotect_sset(region);
        set_sset_name(region, new_text_handle("region"));
        insert_sset_label(region, 0, new_text_handle("north"));
        insert_sset_label(region, 1, new_text_handle("south"));
        append_sset(sets, region);
    }
    void TearDown() override
    {
        if (entered)
            leave_drawing_window();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    static std::string equation(const char *name)
    {
        Entity_Handle e = entity_at(entity_named(name));
        return e && (**e).equation ? std::string(*(**e).equation) : std::string();
    }
    // The object of the variable's kind letter in the window.
    static SInt16 object_of(const char *name, UInt8 kind)
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind && object_to_entity_index(current_parts().model, i) == entity_named(name))
                return i;
        return kNoIndex;
    }
    static SInt16 defined(const char *name) { return (**entity_at(entity_named(name))).defined; }
    std::string saved_bytes()
    {
        EXPECT_TRUE(save_document());
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The dialog of `name` with its Arrayed box clicked (on the first set when turned on), then
    // `close` (OK or Cancel).
    static void click_arrayed(const char *name, bool stock, bool ok)
    {
        script_dialog_click(stock ? SInt16(kStockArrayed) : SInt16(kConvArrayed));
        script_dialog_click(ok ? SInt16(kStockOk) : SInt16(kStockCancel));
        open_variable_definition(entity_named(name));
        EXPECT_EQ(dialog_script_left(), 0u) << name << "'s dialog took every scripted step";
    }
    // The dialog of `name` given `text` and OK.
    static void define(const char *name, const char *text, SInt16 field)
    {
        script_dialog_text(field, text);
        script_dialog_click(kStockOk);
        open_variable_definition(entity_named(name));
        EXPECT_EQ(dialog_script_left(), 0u) << name << "'s dialog took every scripted step";
    }
    // Runs the model in the window; the variable the refusal names, "" when it ran.
    static std::string refused_at()
    {
        if (run_to_end("", ""))
            return "";
        Entity_Handle e = entity_at(run_problem_entity());
        return e && (**e).name ? std::string(*(**e).name) : std::string("?");
    }
};

struct Arrayed_Case {
    const char *kind;
    const char *owner;       // whose dialog has the Arrayed box
    bool stock;              // the owner is a stock, else a converter
    const char *entity;      // the variable that becomes arrayed with it
    const char *dependent;   // a variable that reads it
    // The dependent's equation before and once the variable is arrayed; lifetime's follow its
    // own constant.
    const char *before;
    const char *arrayed;
};

const Arrayed_Case kCases[] = {
    {"stock", "Population", true, "Population", "births", "Population * birth_rate", "Population[region] * birth_rate"},
    {"flow", "Population", true, "births", "lifetime", " + 0 * births", " + 0 * births[region]"},
    {"converter", "birth_rate", false, "birth_rate", "births", "Population * birth_rate",
     "Population * birth_rate[region]"},
};

TEST_F(Becoming_Arrayed, DependentsNameTheArrayAndWaitToBeDefinedAgainAndCancelChangesNothing)
{
    const std::string lifetime = equation("lifetime");
    auto arrayed = [&lifetime](const Arrayed_Case &c) {
        return std::string(c.dependent) == "lifetime" ? lifetime + c.arrayed : std::string(c.arrayed);
    };
    const double rate = std::stod(equation("birth_rate"));
    for (const Arrayed_Case &c : kCases) {
        SCOPED_TRACE(c.kind);
        if (std::string(c.dependent) == "lifetime") {
            const SInt16 from = object_of("births", 'f'), to = object_of("lifetime", 'c');
            ASSERT_GE(new_connector('a', from, to, Connector_Geometry{object_location(to), 0, 0, 0}), 0);
            define("lifetime", (lifetime + c.before).c_str(), kConvEquation);
        }
        const std::string own_lifetime = equation("lifetime"); // with the connector from births, it reads births
        ASSERT_EQ(equation(c.dependent), std::string(c.dependent) == "lifetime" ? lifetime + c.before : c.before);
        ASSERT_EQ(defined(c.dependent), 1);
        ASSERT_EQ(refused_at(), "") << "the model runs before";

        const std::string before = saved_bytes();
        click_arrayed(c.owner, c.stock, false);
        EXPECT_FALSE(is_arrayed_entity(entity_named(c.owner)));
        const std::string after = saved_bytes();
        const size_t differs = std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin();
        EXPECT_TRUE(after == before) << "Cancel leaves the document as it was; the bytes differ from offset " << differs
                                     << " of " << before.size() << " (" << after.size() << " after)";

        click_arrayed(c.owner, c.stock, true);
        ASSERT_TRUE(is_arrayed_entity(entity_named(c.entity)));
        EXPECT_EQ(equation(c.dependent), arrayed(c));
        EXPECT_EQ(defined(c.dependent), 0);
        const std::string refused = refused_at();
        EXPECT_NE(refused, "") << "an undefined dependent stops the run";
        if (!refused.empty() && refused != "?") {
            EXPECT_EQ(defined(refused.c_str()), 0) << refused << " is named";
        }

        // The way back: the dependents keep their text until they are defined again.
        click_arrayed(c.owner, c.stock, true);
        EXPECT_FALSE(is_arrayed_entity(entity_named(c.entity)));
        EXPECT_EQ(equation(c.dependent), arrayed(c));
        EXPECT_NE(refused_at(), "");
        struct Plain {
            const char *name, *text;
            SInt16 field;
        };
        for (const Plain &p : {Plain{"births", "Population * birth_rate", kFlowEquation},
                               Plain{"deaths", "Population / lifetime", kFlowEquation},
                               Plain{"lifetime", own_lifetime.c_str(), kConvEquation}})
            if (defined(p.name) == 0)
                define(p.name, p.text, p.field);
        ASSERT_EQ(refused_at(), "") << "defined again, the model runs";
        double population = 100;
        for (int step = 0; step < 400; ++step)
            population += 0.25 * (population * rate - population / std::stod(equation("lifetime")));
        EXPECT_NEAR((**entity_at(entity_named("Population"))).value, population, population * 1e-6);
    }
}

// With the stock arrayed and its flows defined again over the set, each element runs on its own,
// a value display of the array shows an element's value, and the batch report gives each element
// under its name.
TEST_F(Becoming_Arrayed, TheDisplaysAndTheBatchReportGiveTheElementsOfAnArrayedStock)
{
    const double rate = std::stod(equation("birth_rate")), lifetime = std::stod(equation("lifetime"));
    click_arrayed("Population", true, true);
    define("births", "Population[region] * birth_rate", kFlowEquation);
    define("deaths", "Population[region] / lifetime", kFlowEquation);
    ASSERT_EQ(refused_at(), "");
    // A value display of the array shows an element's number, as one of the element does.
    const SInt16 whole = create_value_display_at(Point{340, 200}), north = create_value_display_at(Point{380, 200});
    ASSERT_GE(whole, 0);
    ASSERT_GE(north, 0);
    value_display_record(whole)->variable = Model_Index{current_simulation_model(), entity_named("Population")};
    value_display_record(north)->variable = Model_Index{current_simulation_model(), entity_named("Population[north]")};
    EXPECT_NE(value_display_text(north), "0.0");
    EXPECT_EQ(value_display_text(whole), value_display_text(north));
    // Its label names the element it shows: drawn, the two displays look alike.
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    const Rect a = value_display_rect(whole), b = value_display_rect(north);
    deselect_all();
    inval_diagram_window();
    leave_drawing_window();
    run_loop_until_idle();
    int differing = 0;
    for (SInt16 v = 0; v < a.bottom - a.top; ++v)
        for (SInt16 h = 0; h < a.right - a.left; ++h) {
            const Point pa = window_point(window, Point{SInt16(a.top + v), SInt16(a.left + h)});
            const Point pb = window_point(window, Point{SInt16(b.top + v), SInt16(b.left + h)});
            differing += frame_pixel(pa.h, pa.v) != frame_pixel(pb.h, pb.v);
        }
    EXPECT_EQ(differing, 0) << "the array's display reads as its element's";
    enter_drawing_window(window);
    ASSERT_TRUE(save_document());
    leave_drawing_window();
    entered = false;
    shut_down();

    Batch_Report report;
    ASSERT_TRUE(run_document_headless(path, &report)) << report.error;
    double population = 100;
    for (int step = 0; step < 400; ++step)
        population += 0.25 * (population * rate - population / lifetime);
    std::vector<std::string> names;
    for (const Stock_Result &s : report.stocks) {
        names.push_back(s.name);
        EXPECT_NEAR(s.value, population, population * 1e-6) << s.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Population[north]", "Population[south]"}));
    char printed[2048] = "";
    if (std::FILE *out = fmemopen(printed, sizeof printed - 1, "w")) {
        print_batch_report(report, out);
        std::fclose(out);
    }
    EXPECT_NE(std::string(printed).find("  Population[south]  "), std::string::npos) << printed;
}

} // namespace
