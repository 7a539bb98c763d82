// The graphical-function page on a model built in the test: an arrayed variable edited one element
// at a time (stepped with item 34, which beeps when it wraps), a graphical input's own table
// (mode 1), a switch that controlled the variable, and a table whose output range is empty.
#include "tests/dialogs/definition_fixture.h"

#include "dialogs/graphical/gf_page.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_table.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>

namespace {

// Runs the graphical-function page from queued script steps on variables made in the test, then
// checks the tables that graphical_function_dialog leaves behind. The page's seams are replaced
// with lambdas that read and write the three globals here: the device table to offer, the kind of
// the linked object, and the entities whose link was removed. Each test sets these before the
// call, and the fixture clears them before every test. Checks queued in the script look at the
// open page, while stored point counts are read after it closes.
Handle g_device = nullptr;
UInt8 g_linked_kind = 0;
std::vector<SInt16> g_unlinked;

class Gf_Page_Devices : public DefinitionTest {
protected:
    // The seam lambdas capture nothing and reach their state through the globals, so the globals
    // are reset before the seams are installed.
    void SetUp() override
    {
        DefinitionTest::SetUp();
        g_device = nullptr;
        g_linked_kind = 0;
        g_unlinked.clear();
        Gf_Page_Seams &s = gf_page_seams();
        s.gf_input_info_in = [](SInt16) { return g_device; };
        s.linked_object_kind = [](SInt16) { return g_linked_kind; };
        s.remove_entity_object_link = [](SInt16 e) { g_unlinked.push_back(e); };
    }
    // The seams are reset before the device is disposed, so none can hand out a dead handle. The
    // point arrays go before the record, which holds the handles to them.
    void TearDown() override
    {
        reset_gf_page_seams();
        if (g_device) {
            Gf_Type &d = **reinterpret_cast<Gf_Type **>(g_device);
            if (d.x_points)
                DisposeHandle(d.x_points);
            if (d.y_points)
                DisposeHandle(d.y_points);
            DisposeHandle(g_device);
        }
        g_device = nullptr;
        DefinitionTest::TearDown();
    }
    // Makes a set with labels numbered from 0, so "Row" with 2 gives Row0 and Row1. Inserting at
    // the current label count appends, which keeps them in order. The set joins the model's list
    // before it is returned.
    Sset_Handle set_of(const char *name, int n)
    {
        Sset_Handle set = new_sset();
        unprotect_sset(set);
        set_sset_name(set, new_text_handle(name));
        for (int i = 0; i < n; ++i) {
            std::string label = std::string(name) + std::to_string(i);
            insert_sset_label(set, sset_label_count(set), new_text_handle(label.c_str()));
        }
        append_sset(Sset_List_Handle(model_sset_list(model)), set);
        return set;
    }
    // An arrayed converter over two sets of two labels, each element with its own graph.
    SInt16 arrayed_by_element(const char *name)
    {
        // The kind, the dimensions and the array info are set before the elements are built from
        // the same list. Two sets of two labels give 2 x 2 = 4 elements.
        SInt16 e = var('c', name);
        (*entity_at(e))->array_kind = kArrayedEntity;
        Subscript_List list = new_subscript_list(model, 2);
        append_subscript_dimension(list, set_of("Row", 2));
        append_subscript_dimension(list, set_of("Col", 2));
        (*entity_at(e))->array_info = new_array_info(list);
        EXPECT_TRUE(build_array_elements(e, list, false));
        set_array_single_gf(e, false);
        return e;
    }
    // A count of 0 means the entity has no table of its own.
    static SInt16 count_of(SInt16 entity) { return (**entity_at(entity)).gf_point_count; }
    static std::string field(DialogPtr d, SInt16 item)
    {
        // The text in a TextEdit handle has no terminating zero, so the length comes from
        // teLength. An item without an edit record reads as empty.
        TEHandle te = dialog_item_edit_record(d, item);
        return te ? std::string(*(**te).hText, size_t((**te).teLength)) : std::string();
    }
    static bool visible(DialogPtr d, SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        // The Toolbox hides a dialog item by moving its box 16384 pixels to the right, so an item
        // at left 100 reads 16484 when hidden. Any left edge below 8192 therefore counts as shown.
        return box.left < 8192;
    }
    // Return enters the typed count but must not close the page, since callers queue more steps
    // after it.
    static void type_count(const char *count)
    {
        script_dialog_text(kGfCount, count);
        script_dialog_key(kReturnCharCode);
    }
};

TEST_F(Gf_Page_Devices, ElementsAreEditedOneByOneAndTheNextElementButtonWrapsWithABeep)
{
    const SInt16 a = arrayed_by_element("demand");
    std::vector<SInt16> elements;
    // The comma expression stores the element and then yields true for the callback's result. The
    // vector travels through the void pointer.
    for_each_array_element(a, [](SInt16 e, void *data) { return static_cast<std::vector<SInt16> *>(data)->push_back(e), true; },
                           &elements);
    ASSERT_EQ(elements.size(), 4u);
    // The beep count is a running total, so the test compares the difference.
    const UInt32 beeps = beep_count();
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(visible(d, kGfOneForAll));
        EXPECT_TRUE(visible(d, kGfNextElement)) << "two dimensions";
        EXPECT_EQ(dialog_item_text(d, kGfRowShown), "1");
    });
    type_count("5"); // the first element
    // Four clicks over four elements go 0, 1, 2, 3 and back to 0, so only the last one wraps.
    for (int i = 0; i < 4; ++i)
        script_dialog_click(kGfNextElement);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(field(d, kGfCount), "5") << "back at the first element, with its own table";
        EXPECT_EQ(dialog_item_text(d, kGfRowShown), "1");
    });
    script_dialog_click(kGfOk);
    EXPECT_EQ(graphical_function_dialog(a, 0), 1);
    EXPECT_EQ(beep_count() - beeps, 1u) << "one beep when the elements wrapped";
    // Only the first element had a count typed, so 5 here and 11 in the others shows that stepping
    // did not carry one element's table over to the next.
    EXPECT_EQ(count_of(elements[0]), 5);
    for (size_t i = 1; i < elements.size(); ++i)
        EXPECT_EQ(count_of(elements[i]), 11) << "element " << i << " has the default table";
    EXPECT_EQ(count_of(a), 0) << "no table of its own while each element has one";
    EXPECT_FALSE(array_single_gf(a));
}

TEST_F(Gf_Page_Devices, ModeOneEditsTheGraphicalInputsTableAndCanUnlinkIt)
{
    const SInt16 v = var('c', "price");
    create_default_gf_table(v, false);
    // The cleared record starts with value_34 at 0, so the 1 expected later must come from the
    // page. Its three points differ from the variable's 11, which tells the two tables apart.
    g_device = NewHandleClear(sizeof(Gf_Type));
    Gf_Type &d = **reinterpret_cast<Gf_Type **>(g_device);
    const double xs[] = {0, 1, 2}, ys[] = {5, 6, 7};
    d.x_points = NewHandle(sizeof xs);
    d.y_points = NewHandle(sizeof ys);
    std::memcpy(*d.x_points, xs, sizeof xs);
    std::memcpy(*d.y_points, ys, sizeof ys);
    d.point_count = 3;
    d.value_0 = 0;
    d.value_8 = 10;
    script_dialog_check([](DialogPtr dialog) {
        EXPECT_FALSE(visible(dialog, kGfEquation));
        EXPECT_TRUE(visible(dialog, kGfRemove)) << "a device can be unlinked";
        EXPECT_EQ(field(dialog, kGfCount), "3");
    });
    // Changes the device's count from 3 to 4; the variable's 11 must survive.
    type_count("4");
    script_dialog_click(kGfOk);
    EXPECT_EQ(graphical_function_dialog(v, 1), 1);
    const Gf_Type &after = **reinterpret_cast<Gf_Type **>(g_device);
    EXPECT_EQ(after.point_count, 4);
    EXPECT_EQ(after.value_34, 1) << "the device's table differs from its variable's";
    EXPECT_EQ(count_of(v), 11) << "the variable's own table is not touched";

    // No OK is queued: the remove button ends the page by itself, and the call still returns 1.
    script_dialog_click(kGfRemove);
    EXPECT_EQ(graphical_function_dialog(v, 1), 1);
    EXPECT_EQ(g_unlinked, std::vector<SInt16>{v});
    // The record outlives the unlinking: its table is emptied and value_8 goes from 10 to 100.
    EXPECT_EQ((**reinterpret_cast<Gf_Type **>(g_device)).point_count, 0);
    EXPECT_EQ((**reinterpret_cast<Gf_Type **>(g_device)).value_8, 100);

    // Without a driving device, mode 1 edits the variable's own table.
    Handle device = g_device;
    // The seam now returns null. The handle is kept aside and put back at the end so that TearDown
    // can dispose of it.
    g_device = nullptr;
    type_count("6");
    script_dialog_click(kGfOk);
    EXPECT_EQ(graphical_function_dialog(v, 1), 1);
    EXPECT_EQ(count_of(v), 6);
    g_device = device;
}

TEST_F(Gf_Page_Devices, AcceptingAGraphKeepsTheSwitchThatControlledTheVariableButDropsItsLink)
{
    // Unlike the other tests on a single variable, this one creates no table first, so the graph
    // found at the end comes from accepting the page.
    const SInt16 v = var('c', "rate");
    g_linked_kind = 'W';
    script_dialog_click(kGfOk);
    EXPECT_EQ(graphical_function_dialog(v, 0), 1);
    EXPECT_EQ(record.dropped_controller, std::vector<SInt16>{v});
    EXPECT_TRUE(entity_has_gf(v));
}

TEST_F(Gf_Page_Devices, AnEmptyOutputRangeIsDrawnAsASpanOfOne)
{
    const SInt16 v = var('c', "flat");
    // The table must exist before its range is flattened to 5..5. Dividing by that zero span would
    // give an infinite scale.
    create_default_gf_table(v, false);
    (**entity_at(v)).gf_y_min = 5;
    (**entity_at(v)).gf_y_max = 5;
    script_dialog_check([](DialogPtr dialog) {
        const Rect g = gf_item_box(kGfGraph);
        // Posts a click 10 pixels below the graph's top and 40 from its left edge. It is handled
        // after this check returns, so the results are read in a second check.
        post_click_in(dialog, Point{SInt16(g.top + 10), SInt16(g.left + 40)});
    });
    script_dialog_check([](DialogPtr) {
        const Gf_Page &p = gf_page();
        EXPECT_TRUE(std::isfinite(p.pixels_per_unit));
        for (SInt32 y : p.y_pixels)
            EXPECT_TRUE(y >= -16000 && y <= 16000);
        EXPECT_TRUE(std::isfinite(p.outputs[2]));
        // A click near the top must give an output above the minimum of 5, which a span of zero
        // could not express.
        EXPECT_GT(p.outputs[2], 5);
    });
    script_dialog_click(kGfCancel);
    // Cancel returns 0, where the accepting tests get 1.
    EXPECT_EQ(graphical_function_dialog(v, 0), 0);
}

} // namespace
