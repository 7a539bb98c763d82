// The array dimension dialog driven through the test driver on the population example: paging
// past the last set and element, refused names and labels, digits-only labels, OK applying the
// edits to the model's sets and its arrays, and Cancel leaving both as they were.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/windows/drawing_window.h"
#include "shell/documents/open_document.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "toolbox/resources.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The script_dialog calls only queue steps; they play out once the dialog function is called. So
// each test writes its whole script first, ending with the click that closes the dialog, then
// makes the call and looks at the model afterwards. Checks that need the open dialog must be
// queued among the steps.
class Array_Dialogs : public Shell_Session {
protected:
    WindowPtr window = nullptr;
    std::string path;
    bool entered = false;

    void SetUp() override
    {
        // The base session comes first, then the diagram and the dialogs, and only then is the
        // copied example opened, so the tests edit a copy and not the example itself.
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        // Set only once the window has been entered. An ASSERT that fails earlier returns from
        // SetUp with this still false, and TearDown, which runs all the same, then skips leaving a
        // window that was never entered.
        entered = true;
    }
    void TearDown() override
    {
        // Undoes SetUp from the inside out: the drawing window is left while the diagram still
        // runs, and the base session is torn down last.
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
        // Looked up afresh at each call, so a test that compares the sets after a dialog reads the
        // list the model holds at that moment.
        Simulation_Handle sim = current_simulation_model();
        return reinterpret_cast<Sset_List_Handle>(model_sset_list((**sim).model));
    }
    // Each set as "name:label,label".
    static std::vector<std::string> set_texts()
    {
        std::vector<std::string> out;
        Sset_List_Handle list = sets();
        // Positions are opaque and come from the list itself: start at first, step with next, stop
        // at end. An empty list gives an empty vector.
        for (SInt32 p = sset_list_first(list); p != sset_list_end(list); p = sset_list_next(list, p)) {
            Sset_Handle s = sset_at_position(list, p);
            std::string text = sset_name(s) ? *sset_name(s) : "";
            text += ":";
            for (SInt32 i = 0; i < sset_element_count(s); ++i) {
                char label[64];
                sset_element_text(s, i, label, sizeof label);
                // The comma goes before every label but the first, so two labels read
                // "region:north,south" and a set without elements would read "region:".
                text += (i ? "," : "") + std::string(label);
            }
            out.push_back(text);
        }
        return out;
    }
    // A set appended to the model's list straight away.
    static Sset_Handle add_set(const char *name, std::vector<const char *> labels)
    {
        // The set is named and given its labels before it is appended, so the model's list never
        // holds a half-built one. Labels go in at 0, 1, 2 and so on, which keeps the order of the
        // argument.
        Sset_Handle s = new_sset();
        unprotect_sset(s);
        set_sset_name(s, new_text_handle(name));
        for (size_t i = 0; i < labels.size(); ++i)
            insert_sset_label(s, SInt32(i), new_text_handle(labels[i]));
        append_sset(sets(), s);
        return s;
    }
    static void expect_field(SInt16 item, const std::string &text)
    {
        // The item and text are captured by value because the check runs later, inside the dialog,
        // when the caller's temporary string is already gone.
        script_dialog_check([item, text](DialogPtr d) { EXPECT_EQ(item_text(d, item), text) << "item " << item; });
    }
};

TEST_F(Array_Dialogs, PagingPastTheLastSetAndElementMakesThemAndOkAppliesTheEdits)
{
    // The names and numbers expected below, such as "Set_1", depend on starting with no sets at
    // all.
    ASSERT_EQ(sset_list_count(sets()), 0) << "the example has no subscript sets";
    const SInt16 state_before = open_document().change_state;
    // A model without sets shows a new one at once.
    expect_field(kDimSetName, "Set_1");
    expect_field(kDimLabel, "1");
    script_dialog_text(kDimSetName, "region");
    script_dialog_click(kDimNextElement); // past the last element: "2"
    expect_field(kDimLabel, "2");
    expect_field(kDimElementNumber, "2");
    // Replaces the default label "2" of the second element. Paging on must store it, which the
    // final "region:1,north,3" confirms: 1 and 3 keep their defaults.
    script_dialog_text(kDimLabel, "north");
    script_dialog_click(kDimNextElement);
    expect_field(kDimLabel, "3");
    script_dialog_click(kDimNextSet); // past the last set: "Set_2" with one element labelled 1
    expect_field(kDimSetName, "Set_2");
    expect_field(kDimSetNumber, "2");
    expect_field(kDimLabel, "1");
    // Going back shows that the name typed earlier was kept when the dialog paged to the new set.
    script_dialog_click(kDimPreviousSet);
    expect_field(kDimSetName, "region");
    script_dialog_check([](DialogPtr d) {
        DrawDialog(d);
        expect_window_image(d, "array_dimension_dialog");
    });
    script_dialog_click(kDimOk);
    // Plays everything queued above. The return is true for OK and false for Cancel, as the Cancel
    // test shows.
    EXPECT_TRUE(array_dimension_dialog());

    EXPECT_EQ(set_texts(), (std::vector<std::string>{"region:1,north,3", "Set_2:1"}));
    EXPECT_EQ(open_document().change_state, 2) << "from " << state_before;
}

// The up-arrow and down-arrow keys page the elements as the arrows do; past the last element
// the up arrow adds one.
TEST_F(Array_Dialogs, TheArrowKeysPageTheElements)
{
    add_set("region", {"north", "south"});
    expect_field(kDimLabel, "north");
    // Up goes forward and Down goes back. From "north" (1): south (2), then past the end to a new
    // "3" (3), back to south (2) and north (1). The last Down is already at the first element and
    // stays there.
    const struct {
        UInt8 key;
        const char *label, *number;
    } steps[] = {{kUpArrowKeyCode, "south", "2"}, {kUpArrowKeyCode, "3", "3"}, {kDownArrowKeyCode, "south", "2"},
                 {kDownArrowKeyCode, "north", "1"}, {kDownArrowKeyCode, "north", "1"}};
    for (const auto &step : steps) {
        script_dialog_key_code(step.key);
        expect_field(kDimLabel, step.label);
        expect_field(kDimElementNumber, step.number);
    }
    script_dialog_click(kDimOk);
    EXPECT_TRUE(array_dimension_dialog());
    // The element added by paging stays in the set although the dialog had moved back to the first
    // one before OK.
    EXPECT_EQ(set_texts(), (std::vector<std::string>{"region:north,south,3"}));
}

TEST_F(Array_Dialogs, RefusedNamesAndLabelsKeepTheDialogOpenWithTheirMessage)
{
    // The second set supplies the name "age" that the label is refused for, and gives the next-set
    // click somewhere to go if the name were wrongly accepted.
    add_set("region", {"north", "south"});
    add_set("age", {"young", "old"});
    // Emptied so that indexes 0 and 1 below are the two refusals of this dialog, in the order they
    // are provoked.
    alerts.clear();
    // The set name "north" is an element's label: refused, the dialog stays on the set.
    script_dialog_text(kDimSetName, "north");
    script_dialog_click(kDimNextSet);
    script_dialog_click(1); // the alert
    expect_field(kDimSetNumber, "1");
    // A label that is a set's name is refused; one of digits only is taken.
    script_dialog_text(kDimSetName, "area");
    script_dialog_text(kDimLabel, "age");
    script_dialog_click(kDimNextElement);
    script_dialog_click(1);
    expect_field(kDimElementNumber, "1");
    script_dialog_text(kDimLabel, "42");
    script_dialog_click(kDimNextElement);
    expect_field(kDimElementNumber, "2");
    script_dialog_click(kDimOk);
    EXPECT_TRUE(array_dimension_dialog());

    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].id, 911);
    EXPECT_EQ(alerts[0].text, dialog_string(kDialogTexts, kSetNameRefusedText));
    EXPECT_EQ(alerts[1].text, dialog_string(kDialogTexts, kLabelRefusedText));
    // The refused texts left no trace: "42" took the place of "north" in the renamed set, and
    // "age" is as it was.
    EXPECT_EQ(set_texts(), (std::vector<std::string>{"area:42,south", "age:young,old"}));
}

TEST_F(Array_Dialogs, CancelLeavesTheSetsAndTheArraysAsTheyWere)
{
    Sset_Handle region = add_set("region", {"north", "south"});
    // Finds the slot index of the entity by its stored name. Empty slots and nameless entities are
    // passed over, and -1 for no match is caught by the ASSERT that follows.
    const SInt16 rate = [] {
        Simulation_Handle sim = current_simulation_model();
        for (SInt32 i = 0; i < entity_slot_count(sim); ++i) {
            Entity_Handle e = entity_at(SInt16(i));
            if (e && (**e).name && std::strcmp(*(**e).name, "birth_rate") == 0)
                return SInt16(i);
        }
        return SInt16(-1);
    }();
    ASSERT_GE(rate, 0);
    // Makes birth_rate an array over region: the subscript list first, then the entity's kind and
    // info, then its elements, and last the link between the array and its sets. Two labels give
    // two elements.
    Subscript_List tuple = new_subscript_list(current_simulation_model() ? (**current_simulation_model()).model : nullptr, 1);
    append_subscript_dimension(tuple, region);
    ref_set_entity_array_kind(make_ref(current_simulation_model(), rate), 1);
    ref_set_entity_array_info(make_ref(current_simulation_model(), rate), new_array_info(tuple));
    ASSERT_TRUE(build_array_elements(rate, tuple, false));
    attach_array_to_sets(rate, tuple);
    ASSERT_EQ(array_element_count(rate), 2);

    // An insertion and a deletion of the whole set are both made before Cancel, so neither the
    // sets nor the array built over them may show any change afterwards.
    script_dialog_click(kDimInsertElement);
    script_dialog_click(kDimDeleteSet);
    script_dialog_click(kDimNextSet);
    script_dialog_click(kDimCancel);
    EXPECT_FALSE(array_dimension_dialog());
    EXPECT_EQ(set_texts(), (std::vector<std::string>{"region:north,south"}));
    EXPECT_EQ(array_element_count(rate), 2);

    // The same insertion confirmed reaches the array.
    script_dialog_click(kDimInsertElement);
    script_dialog_click(kDimOk);
    EXPECT_TRUE(array_dimension_dialog());
    // The new element goes in after the one shown, "north", and takes its position, 2, as its
    // label; "south" moves to third place and the array grows from 2 elements to 3.
    EXPECT_EQ(set_texts(), (std::vector<std::string>{"region:north,2,south"}));
    EXPECT_EQ(array_element_count(rate), 3);
}

} // namespace

// --- The element chooser ---

#include "dialogs/arrays_units/element_chooser.h"
#include "toolbox/lists/lists.h"

namespace {

// Adds two sets, region with three labels and age with two, to the opened example. A test calls
// make_arrayed to choose the dimensions, queues rows and a closing click, then runs the chooser
// through chosen() or choose_element_reference().
class Element_Chooser : public Array_Dialogs {
protected:
    SInt16 rate = -1;
    Sset_Handle region = nullptr, age = nullptr;

    void SetUp() override
    {
        Array_Dialogs::SetUp();
        region = add_set("region", {"north", "south", "east"});
        age = add_set("age", {"young", "old"});
        Simulation_Handle sim = current_simulation_model();
        for (SInt32 i = 0; i < entity_slot_count(sim); ++i) {
            Entity_Handle e = entity_at(SInt16(i));
            if (e && (**e).name && std::strcmp(*(**e).name, "birth_rate") == 0)
                rate = SInt16(i);
        }
        ASSERT_GE(rate, 0);
    }
    void make_arrayed(std::vector<Sset_Handle> over)
    {
        Simulation_Handle sim = current_simulation_model();
        // Lets one test call this twice with different dimensions: the earlier array is deleted
        // and the kind put back to 0 before the new one is built.
        if (is_arrayed_entity(rate)) {
            delete_entity_array(make_ref(sim, rate));
            ref_set_entity_array_kind(make_ref(sim, rate), 0);
        }
        Subscript_List tuple = new_subscript_list((**sim).model, 2);
        // The order of the sets matters: the first becomes the rows and the second the columns
        // that element(row, column) counts.
        for (Sset_Handle s : over)
            append_subscript_dimension(tuple, s);
        ref_set_entity_array_kind(make_ref(sim, rate), 1);
        ref_set_entity_array_info(make_ref(sim, rate), new_array_info(tuple));
        ASSERT_TRUE(build_array_elements(rate, tuple, false));
        attach_array_to_sets(rate, tuple);
    }
    // Selects exactly the given rows of list `which` in the open chooser.
    static void select_rows(SInt16 which, std::vector<SInt16> rows)
    {
        script_dialog_check([which, rows](DialogPtr) {
            ListHandle list = element_chooser_list(which);
            ASSERT_NE(list, nullptr);
            // Clears every row first, so whatever the chooser selected on opening does not join
            // the answer. The bottom of dataBounds is one past the last row.
            for (SInt16 r = 0; r < (*list)->dataBounds.bottom; ++r)
                LSetSelect(false, Cell{r, 0}, list);
            for (SInt16 r : rows)
                LSetSelect(true, Cell{r, 0}, list);
        });
    }
    std::vector<SInt16> chosen(SInt16 mode)
    {
        Handle h = nullptr;
        SInt16 count = 0;
        // Runs the chooser against the script queued so far. The handle starts null and is
        // disposed of here; after Cancel the count is 0, so the loop never reads through it.
        choose_array_elements(rate, &h, &count, mode, nullptr);
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < count; ++i)
            out.push_back(reinterpret_cast<SInt16 *>(*h)[i]);
        if (h)
            DisposeHandle(h);
        return out;
    }
    SInt16 element(SInt32 row, SInt32 column = 0) { return array_element_at(rate, row, column); }
};

TEST_F(Element_Chooser, EachModeAnswersTheElementsOfItsRows)
{
    make_arrayed({region});
    // The leading rows differ by mode. One-element has none, so row 1 is element 1. Several starts
    // with "*", so rows 1 and 3 are elements 0 and 2. Star-or-whole has "*" and the set's name, so
    // row 3 is element 1. Whole-or-one has the name alone, so row 2 is element 1.
    struct Case {
        SInt16 mode;
        std::vector<SInt16> rows;
        std::vector<SInt32> expected; // element positions; -1 the arrayed variable
    } cases[] = {
        {kChooseOneElement, {1}, {1}},
        {kChooseSeveral, {0}, {0, 1, 2}},       // "*": every element
        {kChooseSeveral, {1, 3}, {0, 2}},
        {kChooseStarOrWhole, {0}, {0, 1, 2}},   // "*"
        {kChooseStarOrWhole, {1}, {-1}},        // the set's name
        {kChooseStarOrWhole, {3}, {1}},
        {kChooseWholeOrOne, {0}, {-1}},
        {kChooseWholeOrOne, {2}, {1}},
    };
    for (const Case &c : cases) {
        select_rows(0, c.rows);
        script_dialog_click(1);
        std::vector<SInt16> expected;
        // Turns positions into entity indexes, which is what the chooser answers; -1 stands for
        // the arrayed variable itself.
        for (SInt32 p : c.expected)
            expected.push_back(p < 0 ? rate : element(p));
        EXPECT_EQ(chosen(c.mode), expected) << "mode " << c.mode << " first row " << c.rows[0];
    }
    // Cancel appends nothing and leaves a reference empty.
    script_dialog_click(2);
    EXPECT_TRUE(chosen(kChooseOneElement).empty());
    script_dialog_click(2);
    EXPECT_EQ(choose_element_reference(rate, kChooseStarOrWhole, true), "");
    select_rows(0, {0});
    script_dialog_click(1);
    EXPECT_EQ(choose_element_reference(rate, kChooseStarOrWhole, true), "birth rate[*]");
    // Two leading rows in this mode, so row 4 is element 2, "east". The reference shows the name
    // with a space where the stored name has an underscore.
    select_rows(0, {4});
    script_dialog_click(1);
    EXPECT_EQ(choose_element_reference(rate, kChooseStarOrWhole, true), "birth rate[east]");
}

TEST_F(Element_Chooser, ADoubleClickIsOkOnlyInOneDimension)
{
    make_arrayed({region});
    // No OK click is queued here, so an answer of one element can only mean that the second click
    // closed the dialog.
    script_dialog_click(kChooserFirstList);
    script_dialog_click(kChooserFirstList);
    const std::vector<SInt16> one = chosen(kChooseOneElement);
    ASSERT_EQ(one.size(), 1u) << "the double click was OK";

    make_arrayed({region, age});
    script_dialog_click(kChooserFirstList);
    script_dialog_click(kChooserFirstList);
    // With two lists the same clicks must leave the dialog open, since each list needs its own
    // choice. Cancel then closes it, and the empty answer shows that nothing was chosen before.
    script_dialog_check([](DialogPtr d) { EXPECT_NE(d, nullptr) << "still open"; });
    script_dialog_click(2);
    EXPECT_TRUE(chosen(kChooseOneElement).empty());
}

TEST_F(Element_Chooser, TwoDimensionsPairTheRowsWithTheColumns)
{
    make_arrayed({region, age});
    // A row with the second list's set-name row: every element of that row.
    select_rows(0, {2});
    select_rows(1, {0});
    script_dialog_click(1);
    EXPECT_EQ(chosen(kChooseWholeOrOne), (std::vector<SInt16>{element(1, 0), element(1, 1)}));
    // Each list has the set's name in row 0, so the labels start at row 1: row 3 is "east" (2) and
    // row 2 is "old" (1), giving element(2, 1).
    select_rows(0, {3});
    select_rows(1, {2});
    script_dialog_click(1);
    EXPECT_EQ(chosen(kChooseWholeOrOne), (std::vector<SInt16>{element(2, 1)}));
    select_rows(0, {1});
    select_rows(1, {2});
    script_dialog_click(1);
    EXPECT_EQ(choose_element_reference(rate, kChooseWholeOrOne, true), "birth rate[north,old]");
}

} // namespace
