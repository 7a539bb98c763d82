// Run > Check Units in the running program on examples/population.qrm: without any unit declared
// it says so and marks nothing; once units are declared, the variables that disagree are
// selected and the alert names them after its message.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "engine/units/units.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

class Check_Units : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        alerts.clear();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    static Entity_Handle named(const char *name) { return entity_at(entity_named(name)); }
    static bool marked(const char *name) { return (*named(name))->entity_options & kOptionUnitMismatch; }
    // Run > Check Units through the menu bar; the alert is answered.
    static void check_units()
    {
        post_menu_choice(kRunMenu, kCheckUnitsItem);
        run_loop_until_idle();
    }
    bool selected(const char *name)
    {
        enter_drawing_window(window);
        const bool on = object_selected((*named(name))->object_index);
        leave_drawing_window();
        return on;
    }
    WindowPtr window = nullptr;
};

TEST_F(Check_Units, WithoutAnyUnitItSaysSoAndMarksNothing)
{
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim); e = next_entity_index(sim, e))
        ASSERT_EQ((*entity_at(e))->units, nullptr) << "the example declares no unit";
    (*named("births"))->entity_options |= kOptionUnitMismatch; // left from an earlier check
    check_units();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, string_list_text(1001, 72));
    EXPECT_FALSE(marked("births")) << "births = Population * birth_rate reads variables without units";
    EXPECT_FALSE(marked("Population"));
}

// Population in persons (the library's), birth_rate and death_rate without units: births and
// deaths (person times a variable with no unit) disagree with their declared person; Population
// (a lone constant) agrees.
TEST_F(Check_Units, TheAlertNamesTheVariablesItSelects)
{
    Unit_Handle person = find_unit_by_name("person");
    ASSERT_NE(person, nullptr);
    for (const char *name : {"Population", "births", "deaths"})
        (*named(name))->units = reinterpret_cast<Handle>(person);
    check_units();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, string_list_text(1001, 62) + "\rbirths\rdeaths");
    EXPECT_TRUE(marked("births"));
    EXPECT_TRUE(marked("deaths"));
    EXPECT_FALSE(marked("Population"));
    EXPECT_TRUE(selected("births"));
    EXPECT_TRUE(selected("deaths"));
    EXPECT_FALSE(selected("Population"));
}

} // namespace
