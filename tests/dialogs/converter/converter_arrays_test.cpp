// Arrays in the converter dialog on the population example: the array box, the set and
// dimension pop-ups, stepping through the elements (each move commits), OK moving on to an
// element still undefined, the wrap of the next-element button, closing that hands constants and
// equations to the elements, Cancel after clearing the box, and a model made through the dialogs
// saved, reopened and run by the program.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/dialogs_start.h"
#include "engine/compiler/compiler.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test queues its steps with the script_dialog_ calls, which do nothing until
// edit_converter_definition opens the dialog and plays them in order; the assertions after that
// call read the model. Checks that must see the open dialog are therefore queued too, as lambdas.
// The fixture opens a fresh copy of the example for each test and keeps the index of birth_rate in
// rate, the converter that all the tests edit. Subscript sets are added straight to the model,
// except in the test that makes one through the dimension dialog.
class Converter_Arrays : public Shell_Session {
protected:
    std::string path;
    bool entered = false;
    SInt16 rate = -1;

    // The ASSERT lines leave SetUp early on failure, and TearDown still runs then. That is why
    // entered is set just after enter_drawing_window: it tells TearDown whether there is a window
    // to leave.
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
        rate = entity_named("birth_rate");
        ASSERT_GE(rate, 0);
    }
    // Undoes SetUp in reverse: the drawing window is left before the diagram stops, and the shell
    // session ends last. The resets keep dialog entries, open definitions and replaced seams from
    // reaching the next test.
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

    static Sset_List_Handle sets()
    {
        return reinterpret_cast<Sset_List_Handle>(model_sset_list((**current_simulation_model()).model));
    }
    // Builds a set with its labels in the order given and appends it to the open model's list. The
    // returned handle is the one in the list, so tests can compare it with a dimension's set by
    // identity.
    static Sset_Handle add_set(const char *name, std::vector<const char *> labels)
    {
        Sset_Handle s = new_sset();
        unprotect_sset(s);
        set_sset_name(s, new_text_handle(name));
        for (size_t i = 0; i < labels.size(); ++i)
            insert_sset_label(s, SInt32(i), new_text_handle(labels[i]));
        append_sset(sets(), s);
        return s;
    }
    // An entity that is missing and one without an equation both read as an empty string.
    static std::string equation(SInt16 entity)
    {
        Entity_Handle e = entity_at(entity);
        return e && (**e).equation ? std::string(*(**e).equation) : std::string();
    }
    // Unlike equation(), this has no check for a missing entity, so the index must be valid.
    static SInt16 defined(SInt16 entity) { return (**entity_at(entity)).defined; }
    // Lists the elements' equations in order and adds "?" to each that is not defined, so
    // comparing with {"1", "2"} checks the texts and the defined state at once. The second index
    // stays 0, which suits arrays of one dimension: on a 3 by 2 array it would ask for rows 0 to 5
    // instead of walking both columns.
    std::vector<std::string> element_equations()
    {
        std::vector<std::string> out;
        for (SInt16 k = 0; k < array_element_count(rate); ++k)
            out.push_back(equation(array_element_at(rate, k, 0)) + (defined(array_element_at(rate, k, 0)) ? "" : "?"));
        return out;
    }
    static void expect_shown(SInt16 item, bool shown)
    {
        // The step runs after this function has returned, so the lambda must hold copies of item
        // and shown.
        script_dialog_check([item, shown](DialogPtr d) { EXPECT_EQ(item_shown(d, item), shown) << "item " << item; });
    }
    // A choice in the pop-up of `item`: pressed there, moved `down` items, let go.
    static void script_popup_choice(SInt16 item, SInt16 down)
    {
        // The distance counts from the item the pop-up opens on, the checked one, so a negative
        // down moves up the menu. Press, move and release are all posted in one step, ready for
        // the pop-up to read while it tracks the mouse.
        script_dialog_check([item, down](DialogPtr d) {
            Rect r = dialog_item_rect(d, item);
            Point at = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 8)});
            post_mouse_down(at);
            Point to{SInt16(at.v + down * kMenuItemHeight), at.h};
            post_mouse_move(to);
            post_mouse_up(to);
        });
    }
    // Makes the converter arrayed over region with one equation per element (element 1 shown).
    void per_element_steps()
    {
        // This click toggles the box, so the converter must not be arrayed yet; on an arrayed one
        // it would clear the array instead.
        script_dialog_click(kConvArrayed);
        script_dialog_click(kConvOneEquation);
    }
};

TEST_F(Converter_Arrays, TheBoxThePopupsAndTheDimensionButtonFollowTheModelsSets)
{
    // Without subscript sets only the box and the dimension button show.
    script_dialog_click(kConvArrayed);
    expect_shown(kConvDimensionsNoSets, true);
    expect_shown(kConvFirstSetPopup, false);
    script_dialog_click(kConvCancel);
    edit_converter_definition(rate, 0);
    EXPECT_FALSE(is_arrayed_entity(rate));

    // The sets come between two openings of the dialog, so the next opening is the first to see
    // them. The cancelled one left the converter plain, and the click on the box ticks it again.
    Sset_Handle region = add_set("region", {"north", "south"});
    Sset_Handle age = add_set("age", {"young", "old", "aged"});
    script_dialog_click(kConvArrayed);
    expect_shown(kConvFirstSetPopup, true);
    expect_shown(kConvSecondSetPopup, false);
    script_popup_choice(kConvDimensionPopup, 1); // "2-D"
    expect_shown(kConvSecondSetPopup, true);
    script_popup_choice(kConvFirstSetPopup, 1); // the first set is checked: one down is "age"
    script_dialog_text(kConvEquation, "7");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    ASSERT_TRUE(is_arrayed_entity(rate));
    Subscript_List own = entity_subscript_list(rate);
    ASSERT_EQ(dimension_count(own), 2);
    EXPECT_EQ(subscript_dimension_set(own, 0), age);
    EXPECT_EQ(subscript_dimension_set(own, 1), region);
    // Three labels of age times two of region.
    EXPECT_EQ(array_element_count(rate), 6);
    // k / 2 is the row and k % 2 the column, so k = 5 reads row 2, column 1, the last element.
    for (SInt16 k = 0; k < 6; ++k)
        EXPECT_EQ(equation(array_element_at(rate, k / 2, k % 2)), "7") << "one equation for every element";

    // Back to one dimension through the pop-up: the second set pop-up goes.
    script_popup_choice(kConvDimensionPopup, -1);
    expect_shown(kConvSecondSetPopup, false);
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(entity_dimension_count(rate), 1);
}

// Three elements are filled out of order: 1, then 2, then 3 by way of the refused OK, with a step
// back to 2 before the OK that closes.
TEST_F(Converter_Arrays, EachStepCommitsTheElementAndOkMovesToTheFirstUndefinedOne)
{
    add_set("region", {"north", "south", "east"});
    per_element_steps();
    script_dialog_text(kConvEquation, "1");
    // Leaving the element stores its "1"; without that the final list could not hold it, as
    // element 1 is not visited again.
    script_dialog_click(kConvNextRow);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kConvRowNumber), "2"); });
    script_dialog_text(kConvEquation, "2");
    script_dialog_click(kConvOk); // the third element is still undefined: the dialog moves there
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kConvRowNumber), "3");
        EXPECT_TRUE(item_shown(d, kConvError));
    });
    script_dialog_text(kConvEquation, "3"); // a key ends the message
    // Stepping back commits the "3", so the OK pressed on element 2 finds no undefined element
    // left and closes the dialog.
    script_dialog_click(kConvPreviousRow);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kConvRowNumber), "2"); });
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    ASSERT_TRUE(is_arrayed_entity(rate));
    EXPECT_FALSE(ref_array_single_equation(make_ref(current_simulation_model(), rate)));
    EXPECT_EQ(element_equations(), (std::vector<std::string>{"1", "2", "3"}));
    // With every element defined, the converter itself counts as defined.
    EXPECT_EQ(defined(rate), 1);
}

TEST_F(Converter_Arrays, TheNextElementButtonWrapsWithABeep)
{
    // Both sets have two labels, so the array is 2 by 2 whichever set stands for which dimension.
    add_set("region", {"north", "south"});
    add_set("age", {"young", "old"});
    script_dialog_click(kConvArrayed);
    script_popup_choice(kConvDimensionPopup, 1);
    script_dialog_click(kConvOneEquation);
    const char *texts[] = {"1", "2", "3", "4"};
    // The button runs through the columns before the rows: "1" goes to (1,1), "2" to (1,2), "3" to
    // (2,1) and "4" to (2,2). The fourth click stores "4" and then wraps to (1,1).
    for (const char *t : texts) {
        script_dialog_text(kConvEquation, t);
        script_dialog_click(kConvNextElement);
    }
    // Read while the steps are still being queued, before the dialog opens. The check for one more
    // beep therefore covers the whole run so far: the first three moves must be silent.
    const UInt32 beeps = beep_count();
    script_dialog_check([beeps](DialogPtr d) {
        EXPECT_EQ(beep_count(), beeps + 1);
        EXPECT_EQ(item_text(d, kConvRowNumber), "1");
        EXPECT_EQ(item_text(d, kConvColumnNumber), "1");
    });
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(equation(array_element_at(rate, 0, 1)), "2");
    EXPECT_EQ(equation(array_element_at(rate, 1, 1)), "4");
}

TEST_F(Converter_Arrays, ClosingHandsConstantsAndEquationsToTheElements)
{
    add_set("region", {"north", "south", "east"});
    script_dialog_click(kConvArrayed);
    // A bracketed list is dealt out by position, so it needs one value for each of the three
    // labels.
    script_dialog_text(kConvEquation, "[1, 2, 3]");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(element_equations(), (std::vector<std::string>{"1", "2", "3"}));

    // The converter is arrayed by now, so the box is left alone. A text that is no list goes
    // unchanged to each element, not worked out to 2.
    script_dialog_text(kConvEquation, "0.5 * 4");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(element_equations(), (std::vector<std::string>{"0.5 * 4", "0.5 * 4", "0.5 * 4"}));
    EXPECT_EQ(defined(rate), 1);
}

// Closing on one equation after one equation per element clears what each element held of its
// own (its documentation among it): one equation and one text serve them all.
TEST_F(Converter_Arrays, ClosingOnOneEquationClearsEachElementsOwnDefinition)
{
    add_set("region", {"north", "south"});
    per_element_steps();
    script_dialog_text(kConvEquation, "1");
    script_dialog_click(kConvNextRow);
    script_dialog_text(kConvEquation, "2");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    // Proves the starting point: if the array already had one equation, the clearing below would
    // show nothing.
    ASSERT_FALSE(ref_array_single_equation(make_ref(current_simulation_model(), rate)));
    // Written straight into the elements, not through the dialog, so that each has a text of its
    // own to lose.
    for (SInt16 k = 0; k < 2; ++k)
        store_documentation_text(k ? "the south's own" : "the north's own", array_element_at(rate, k, 0));

    // The same click that chose one equation per element now turns it back to one for all.
    script_dialog_click(kConvOneEquation);
    script_dialog_text(kConvEquation, "3");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    ASSERT_TRUE(ref_array_single_equation(make_ref(current_simulation_model(), rate)));
    EXPECT_EQ(element_equations(), (std::vector<std::string>{"3", "3"}));
    for (SInt16 k = 0; k < 2; ++k)
        EXPECT_EQ(entity_documentation(array_element_at(rate, k, 0)), "") << "element " << k;
}

TEST_F(Converter_Arrays, CancelAfterClearingTheBoxKeepsTheArray)
{
    add_set("region", {"north", "south"});
    script_dialog_click(kConvArrayed);
    script_dialog_text(kConvEquation, "[4, 5]");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    ASSERT_EQ(array_element_count(rate), 2);

    // The converter is arrayed now, so this click clears the box. The dialog hides the set pop-up
    // at once, but the model keeps its elements until OK.
    script_dialog_click(kConvArrayed);
    expect_shown(kConvFirstSetPopup, false);
    script_dialog_click(kConvCancel);
    edit_converter_definition(rate, 0);
    EXPECT_TRUE(is_arrayed_entity(rate));
    EXPECT_EQ(element_equations(), (std::vector<std::string>{"4", "5"}));

    // Confirmed, the box's clearing deletes the array.
    script_dialog_click(kConvArrayed);
    script_dialog_text(kConvEquation, "0.04");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_FALSE(is_arrayed_entity(rate));
    EXPECT_EQ(equation(rate), "0.04");
}

TEST_F(Converter_Arrays, AModelMadeThroughTheDialogsSavesReopensAndRuns)
{
    // The set through the dimension dialog, opened from the converter's dimension button.
    script_dialog_click(kConvArrayed);
    // Opens the dimension dialog on top of the converter's. The steps up to kDimOk are played
    // there, and those after it go to the converter dialog again.
    script_dialog_click(kConvDimensionsNoSets);
    script_dialog_text(kDimSetName, "region");
    script_dialog_text(kDimLabel, "north");
    script_dialog_click(kDimNextElement);
    script_dialog_text(kDimLabel, "south");
    script_dialog_click(kDimOk);
    script_dialog_click(kConvOneEquation);
    script_dialog_text(kConvEquation, "0.01");
    script_dialog_click(kConvNextRow);
    script_dialog_text(kConvEquation, "0.02");
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    ASSERT_EQ(element_equations(), (std::vector<std::string>{"0.01", "0.02"}));
    // Births read every element.
    const SInt16 births = entity_named("births");
    // The elements sum to 0.01 + 0.02 = 0.03, the rate used in the expected run below. The
    // equation is compiled directly, without a dialog, so the test also sets the status flag of
    // births itself.
    ASSERT_EQ(compile_equation("Population * ARRAYSUM(birth_rate[*])", births, nullptr, -1), 1);
    set_entity_status_flag(births, 1);
    // Taken from the model so that the expected run follows the example; the equation must start
    // with a plain number for stod to read it.
    const double lifetime = std::stod(equation(entity_named("lifetime")));
    ASSERT_TRUE(save_document());

    // The program reads the file back and runs it: Euler over 0..100 by 0.25.
    const std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    // The quotes keep paths with spaces whole, and 2>&1 brings error messages into the text that a
    // failed check prints.
    const std::string command = "QUOREL_HEADLESS=1 '" + folder + "/quorel' --batch '" + path + "' 2>&1";
    std::string out;
    // If the pipe cannot be opened, out stays empty and the search for "Population " below fails
    // the test.
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    double population = 100;
    // 400 steps of 0.25 cover 0 to 100. Both flows use the population from before the step, as
    // Euler's method requires: with a lifetime of 60 the first step adds 0.25 * (3 - 1.667),
    // giving 100.333.
    for (int step = 0; step < 400; ++step)
        population += 0.25 * (population * 0.03 - population / lifetime);
    const size_t at = out.find("Population ");
    ASSERT_NE(at, std::string::npos) << out;
    // "Population " is 11 characters long, so the number is read from just after it. The tolerance
    // is relative, one part in ten thousand, as the value comes from printed text.
    EXPECT_NEAR(std::stod(out.substr(at + 11)), population, population * 1e-4) << out;
}

} // namespace

namespace {

TEST_F(Converter_Arrays, OkRefusesAnArrayWithADimensionWithoutASet)
{
    script_dialog_click(kConvArrayed); // the model has no set to give the dimension
    // A valid equation, so the missing set is the sole ground for refusing.
    script_dialog_text(kConvEquation, "0.02");
    script_dialog_click(kConvOk);
    script_dialog_click(1); // the message
    // The refused OK leaves the converter dialog open behind the message, so it still has to be
    // closed.
    script_dialog_click(kConvCancel);
    edit_converter_definition(rate, 0);
    // Must stop the test when no alert came, as back() on an empty vector is undefined.
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().id, 741);
    EXPECT_EQ(alerts.back().text, dialog_string(kDialogTexts, kDimensionWithoutSetText));
    EXPECT_FALSE(is_arrayed_entity(rate));
}

} // namespace
