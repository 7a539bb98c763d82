// The list input device settings dialog through the real start-up on the population example: a
// device placed with its tool and double-clicked takes three variables on its first page and one
// on a second, titled pages, kept through saving and reopening; what the allow list grays; Cancel
// leaves every field as it was; a row whose variable went is not listed; the dialog's look.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/field_utilities.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/inputs/list_device_dialog.h"
#include "interface/devices/inputs/list_inputs.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/lists/lists.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kListInputTool = 26;

// The fixture opens the example and works in its document window 2. The script_ calls only queue
// steps; they run once the dialog is open, either through list_device_dialog or through a double
// click handled by the event loop. A test therefore writes the whole script, down to its OK or
// Cancel, before the call that opens the dialog.
class List_Device_Dialog : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        // Set only once the window was found and entered, so a failed assertion above keeps
        // TearDown from leaving a drawing window that was never entered.
        entered = true;
    }
    void TearDown() override
    {
        // A test may end in either state, so the leave depends on the flag.
        if (entered)
            leave_drawing_window();
        make_tool_current(kToolPointer);
        Play_Session::TearDown();
    }
    // Enter and leave do nothing when the state is already the wanted one, so helpers and tests
    // can call them without pairing them by hand. Enter uses the current value of window, which
    // must be fetched again after a document is reopened.
    void enter()
    {
        if (!entered)
            enter_drawing_window(window);
        entered = true;
    }
    void leave()
    {
        if (entered)
            leave_drawing_window();
        entered = false;
    }
    // Makes a variable and returns its entity index, which is a different number from its object
    // index in the drawing. The device's rows hold entity indexes, while deletion needs the
    // object, so the object is remembered for object_of.
    SInt16 converter(const char *equation, Point at)
    {
        const SInt16 object = create_diagram_entity('c', at, kNoIndex, false);
        const SInt16 entity = entity_index_of_object(object);
        EXPECT_TRUE(set_entity_equation(entity_at(entity), equation, SInt16(std::strlen(equation))));
        // The recompile runs after the equation is set, and its result becomes the entity's status
        // flag.
        svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
        deselect_all();
        objects.push_back(object);
        return entity;
    }
    // Searches only the objects made by converter and gives -1 for any other entity, so callers
    // check the result before using it as an object.
    SInt16 object_of(SInt16 entity) const
    {
        for (SInt16 object : objects)
            if (entity_index_of_object(object) == entity)
                return object;
        return -1;
    }
    // A device placed with the tool, as the user does; its object in the window's drawing.
    SInt16 place_device()
    {
        // The click is handled by the event loop, outside the entered state. The drawing is
        // entered again before find_device, which reads the object slots without being told a
        // window.
        leave();
        make_tool_current(kListInputTool);
        // Points are vertical first: 420 down and 620 across, clear of the variables that the
        // tests put at 700 down.
        post_click_in(window, Point{420, 620});
        run_loop_until_idle();
        make_tool_current(kToolPointer);
        enter();
        return find_device();
    }
    // Returns the lowest slot holding an object of kind 'L', or -1 when there is none. With two
    // such devices in the drawing it would not tell them apart, so each test places one.
    static SInt16 find_device()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'L')
                return i;
        return -1;
    }
    static void script_choose(SInt16 entity)
    {
        // The entity is captured by value because the step runs after this function has returned.
        // The row is looked up inside the step, since the allow list belongs to the open dialog.
        script_dialog_check([entity](DialogPtr d) {
            ListHandle allow = list_device_dialog_allow_list();
            ASSERT_NE(allow, nullptr);
            const SInt16 row = list_row_of(allow, entity);
            ASSERT_GE(row, 0) << "entity " << entity << " is not in the allow list";
            // LRect is false for a cell outside the visible part. Scrolling by the distance from
            // the top visible row brings the wanted one into view: with row 12 and top row 3 the
            // list scrolls by 9.
            if (Rect cell; !LRect(&cell, Cell{row, 0}, allow))
                LScroll(0, SInt16(row - (*allow)->visible.top), allow);
            // Asked again after the scroll, because the cell's rectangle has moved with it.
            Rect cell;
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, allow));
            post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)}));
        });
        script_dialog_click(kLidDialogAdd);
    }
    // The device's pages as (title, variables).
    struct Page_Seen {
        std::string title;
        std::vector<SInt16> variables;
        // Compares title and variables together, so an EXPECT_EQ on two vectors of pages also
        // checks page order and row order.
        bool operator==(const Page_Seen &) const = default;
    };
    static std::vector<Page_Seen> pages_of(SInt16 object)
    {
        // Copies what the records hold, so the result can still be compared after the document is
        // closed. A device without pages gives an empty vector, and a page without rows gives an
        // empty variable list.
        std::vector<Page_Seen> out;
        diagram_struct *o = object_record(object);
        Lid_Info *pages = lid_pages_of(o);
        for (SInt32 p = 0; pages && p < lid_page_count_of(o); ++p) {
            Page_Seen seen{lid_page_title(pages[p]), {}};
            Slider_Type *r = lid_rows_of(pages + p);
            for (SInt16 i = 0; r && i < pages[p].row_count; ++i)
                seen.variables.push_back(r[i].variable.index);
            out.push_back(seen);
        }
        return out;
    }
    // A click on a row of the page's list.
    static void script_pick_row(SInt16 row)
    {
        // Rows count from 0 as the list stands when the step runs, after the earlier steps have
        // changed it. Unlike script_choose this does not scroll, so the row must already be
        // visible.
        script_dialog_check([row](DialogPtr d) {
            ListHandle list = open_selected_list();
            ASSERT_NE(list, nullptr);
            Rect cell;
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, list));
            post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)}));
        });
    }
    WindowPtr window = nullptr;
    // Whether the drawing window is entered now; SetUp, enter and leave keep it true to the facts.
    bool entered = false;
    std::vector<SInt16> objects;
};

TEST_F(List_Device_Dialog, TwoPagesChosenFromTheDiagramAreKeptInTheSavedDocument)
{
    const SInt16 a = converter("1", Point{700, 100}), b = converter("2", Point{700, 200});
    const SInt16 c = converter("5", Point{700, 300}), d = converter("0", Point{700, 400});
    const SInt16 device = place_device();
    ASSERT_GE(device, 0);
    const Rect frame = lid_frame_rect(device);
    const Point at = window_point(window, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});

    // An empty first page cannot step to a new one.
    script_dialog_click(kLidDialogNextPage);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(list_device_dialog_page_count(), 1);
        EXPECT_EQ(list_device_dialog_page(), 0);
    });
    // The order of choosing becomes the row order, which the row keys checked below depend on: a
    // is row 0, b row 1 and c row 2.
    script_choose(a);
    script_choose(b);
    script_choose(c);
    // Typed before the step to the next page, so this title belongs to the first page and the
    // later one to the second.
    script_dialog_text(kLidDialogTitle, "Rates");
    script_dialog_click(kLidDialogNextPage);
    script_choose(d);
    script_dialog_text(kLidDialogTitle, "Growth");
    script_dialog_check([a, b, c, d](DialogPtr dialog) {
        EXPECT_EQ(list_device_dialog_page(), 1);
        EXPECT_EQ(list_device_dialog_page_count(), 2);
        EXPECT_EQ(list_device_dialog_variables(0), (std::vector<SInt16>{a, b, c}));
        EXPECT_EQ(list_device_dialog_variables(1), (std::vector<SInt16>{d}));
        EXPECT_TRUE(lid_entry_refused(a)) << "listed on another page: gray";
        expect_window_image(reinterpret_cast<WindowPtr>(dialog), "list_device_dialog");
    });
    script_dialog_click(kLidDialogOK);
    leave();
    post_click(at);
    post_double_click(at);
    run_loop_until_idle();
    // Nothing left in the script means every step ran, down to the OK.
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog";

    enter();
    const std::vector<Page_Seen> expected{{"Rates", {a, b, c}}, {"Growth", {d}}};
    EXPECT_EQ(pages_of(device), expected);
    const Model_Index linked = story_services().linked_object_ref(current_parts().act, d);
    EXPECT_EQ(linked.container, current_drawing_model()) << "the Act's map holds the device";
    EXPECT_EQ(linked.index, device);
    // The key holds the page index in the high half and the row index in the low half, both from
    // 0. For d that is page 1, row 0, so 65536; for c it is page 0, row 2, so 2.
    EXPECT_EQ((*entity_at(d))->device_value, (1u << 16) | 0u) << "the row key: page 2, row 1";
    EXPECT_EQ((*entity_at(c))->device_value, 2u);
    // Row 2 of the first page is c, whose equation is 5.
    Slider_Type &row = lid_rows_of(lid_pages_of(object_record(device)))[2];
    EXPECT_DOUBLE_EQ(device_value(row), 5) << "a new row starts at the variable's value";

    leave();
    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file((folder / "population.qrm").string()), noErr);
    run_loop_until_idle();
    // The old window went with the closed document, so the pointer is fetched anew before enter
    // uses it.
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter();
    // The device is searched for again instead of trusting its old slot. The expected pages still
    // hold the old entity indexes, so those must survive saving and reopening.
    const SInt16 found = find_device();
    ASSERT_GE(found, 0);
    EXPECT_EQ(pages_of(found), expected) << "kept in the saved document";
}

TEST_F(List_Device_Dialog, WhatTheAllowListGrays)
{
    const SInt16 driven = converter("2", Point{700, 100}), free = converter("3", Point{700, 200});
    const SInt16 listed = converter("4", Point{700, 300});
    // Binding the slider gives this variable a controller other than the list device, which is
    // what makes its entry gray.
    const SInt16 slider = svc_new_diagram_object('J', Point{320, 420}, kNoIndex, false);
    ASSERT_TRUE(bind_device(slider, driven));
    // A variable of kind 'q' may be listed only while its equation is a constant.
    const SInt16 queued = converter("Population * 2", Point{700, 400}), queued_constant = converter("7", Point{700, 500});
    (*entity_at(queued))->kind = 'q';
    (*entity_at(queued_constant))->kind = 'q';
    const SInt16 device = place_device();
    ASSERT_GE(device, 0);
    // A first run of the dialog links this variable to the device, so the second run can tell a
    // variable linked to this device from one driven by another.
    script_choose(listed);
    script_dialog_click(kLidDialogOK);
    ASSERT_TRUE(list_device_dialog(device));
    ASSERT_TRUE(entity_has_controller(listed)) << "now linked to the device";

    // Capturing by reference works here because list_device_dialog runs the steps before this test
    // returns.
    script_dialog_check([&](DialogPtr) {
        EXPECT_TRUE(lid_entry_refused(driven)) << "driven by a slider";
        EXPECT_FALSE(lid_entry_refused(free));
        EXPECT_TRUE(lid_entry_refused(queued)) << "'q' without a constant";
        EXPECT_FALSE(lid_entry_refused(queued_constant));
        EXPECT_TRUE(lid_entry_refused(listed)) << "already on the page";
    });
    // Taken off its page, the device's own variable is offered again, linked as it is.
    script_pick_row(0);
    script_dialog_click(kLidDialogRemove);
    script_dialog_check([&](DialogPtr) {
        EXPECT_TRUE(list_device_dialog_variables(0).empty());
        EXPECT_FALSE(lid_entry_refused(listed));
    });
    script_dialog_click(kLidDialogCancel);
    EXPECT_FALSE(list_device_dialog(device));
    // The same variable was refused while the dialog was open; without one the answer is false for
    // it.
    EXPECT_FALSE(lid_entry_refused(driven)) << "no dialog open";
}

TEST_F(List_Device_Dialog, CancelLeavesEveryFieldAsItWasAndAGoneVariableIsNotListed)
{
    const SInt16 a = converter("1", Point{700, 100}), b = converter("2", Point{700, 200});
    const SInt16 c = converter("3", Point{700, 300});
    const SInt16 device = place_device();
    ASSERT_GE(device, 0);
    script_choose(a);
    script_choose(b);
    script_dialog_click(kLidDialogOK);
    ASSERT_TRUE(list_device_dialog(device));

    // Field by field: the object's page words, each page record, each row record.
    diagram_struct before_object = *object_record(device);
    // These are copies, not references, so they keep the state from before the dialog whatever it
    // does to the records.
    const Lid_Info before_page = lid_pages_of(object_record(device))[0];
    const std::vector<Slider_Type> before_rows(lid_rows_of(lid_pages_of(object_record(device))),
                                               lid_rows_of(lid_pages_of(object_record(device))) + 2);
    // The script touches each kind of edit before cancelling: a row removed, a title changed, a
    // page added and a variable chosen on it.
    script_pick_row(0);
    script_dialog_click(kLidDialogRemove);
    script_dialog_text(kLidDialogTitle, "Other");
    script_dialog_click(kLidDialogNextPage);
    script_choose(c);
    script_dialog_click(kLidDialogCancel);
    EXPECT_FALSE(list_device_dialog(device));
    diagram_struct *o = object_record(device);
    EXPECT_EQ(o->kind_record, before_object.kind_record);
    EXPECT_EQ(o->link_field, before_object.link_field);
    EXPECT_EQ(lid_page_index(o), lid_page_index(&before_object));
    const Lid_Info &page = lid_pages_of(o)[0];
    // Compares the whole record byte by byte, so a change in a field this test does not name also
    // fails.
    EXPECT_EQ(std::memcmp(&page, &before_page, sizeof page), 0);
    EXPECT_EQ(lid_page_title(page), lid_page_title(before_page));
    for (size_t i = 0; i < before_rows.size(); ++i)
        EXPECT_EQ(std::memcmp(lid_rows_of(lid_pages_of(o)) + i, &before_rows[i], sizeof(Slider_Type)), 0) << "row " << i;
    // Choosing c in the dialog did not link it, since links are made only when OK is taken.
    EXPECT_FALSE(entity_has_controller(c));

    // The first row's variable goes: the dialog lists only the other.
    Slider_Type &first = lid_rows_of(lid_pages_of(object_record(device)))[0];
    // The index is copied out before the deletion, which may change the rows that the reference
    // points into.
    const SInt16 gone = first.variable.index;
    ASSERT_GE(object_of(gone), 0);
    svc_delete_diagram_object(object_of(gone));
    if (lid_pages_of(object_record(device))[0].row_count == 2) { // a row the deletion left behind
        EXPECT_FALSE(entity_ref_valid(lid_rows_of(lid_pages_of(object_record(device)))[0].variable));
    }
    // Whether the deletion dropped the row or left it with an invalid reference, the dialog must
    // show b alone, both in its own page data and in the list on screen.
    script_dialog_check([b](DialogPtr) {
        EXPECT_EQ(list_device_dialog_variables(0), std::vector<SInt16>{b});
        EXPECT_EQ(list_row_count(open_selected_list()), 1);
    });
    script_dialog_click(kLidDialogCancel);
    EXPECT_FALSE(list_device_dialog(device));
}

TEST_F(List_Device_Dialog, ReorderedRemovedRowsAndADeletedPageRelinkTheVariables)
{
    const SInt16 a = converter("1", Point{700, 100}), b = converter("2", Point{700, 200});
    const SInt16 c = converter("3", Point{700, 300}), d = converter("4", Point{700, 400});
    const SInt16 device = place_device();
    ASSERT_GE(device, 0);
    for (SInt16 e : {a, b, c})
        script_choose(e);
    script_dialog_click(kLidDialogNextPage);
    script_choose(d);
    script_dialog_click(kLidDialogOK);
    ASSERT_TRUE(list_device_dialog(device));
    ASSERT_EQ(pages_of(device).size(), 2u);

    // Page 2 deleted; on page 1, c moved above b and a removed.
    script_dialog_check([](DialogPtr) { EXPECT_EQ(list_device_dialog_page(), 0) << "opens on the device's page"; });
    // A second page exists here, so the step goes to it instead of adding one, and the delete that
    // follows takes the page holding d.
    script_dialog_click(kLidDialogNextPage);
    script_dialog_click(kLidDialogDeletePage);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(list_device_dialog_page_count(), 1);
        EXPECT_EQ(list_device_dialog_page(), 0);
    });
    // The rows go from a, b, c to a, c, b when row 2 moves up, and then to c, b when row 0 is
    // removed.
    script_pick_row(2);
    script_dialog_click(kLidDialogMoveUp);
    script_pick_row(0);
    script_dialog_click(kLidDialogRemove);
    script_dialog_click(kLidDialogOK);
    ASSERT_TRUE(list_device_dialog(device));
    // The title is read from the device because this test never sets one; the comparison is about
    // the page count and the rows.
    const std::vector<Page_Seen> expected{{lid_page_title(lid_pages_of(object_record(device))[0]), {c, b}}};
    EXPECT_EQ(pages_of(device), expected);
    // The key of c falls from 2 to 0. That of b is 1 before and after, since it moved down one row
    // and then up one.
    EXPECT_EQ((*entity_at(c))->device_value, 0u) << "c's row key follows it to row 1";
    EXPECT_EQ((*entity_at(b))->device_value, 1u);
    EXPECT_FALSE(entity_has_controller(a)) << "a removed variable leaves the device's links";
    EXPECT_FALSE(entity_has_controller(d)) << "and so does one of a deleted page";
    EXPECT_TRUE(entity_has_controller(b));
}

} // namespace
