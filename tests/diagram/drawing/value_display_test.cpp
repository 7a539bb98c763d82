// Value displays: the number text by precision and style, the widths of bound and unbound
// displays, the text of an unbound one.
#include "diagram/drawing/value_display.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "diagram/objects/object_utilities.h"
#include "toolbox/memory.h"
#include "store/interface/interface_records.h"
#include "tests/diagram/diagram_fixture.h"

#include <cmath>
#include <limits>

namespace {

class Value_Displays : public DiagramTest {
protected:
    SInt16 display(SInt16 v, SInt16 h)
    {
        const SInt16 o = add('R', v, h);
        rec(o).kind_record = new_value_display_record(o);
        return o;
    }
};

TEST_F(Value_Displays, TextTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        SInt16 precision, style;
        const char *text;
    };
    const Case cases[] = {
        {2.5e8, 2, 2, "2.50000e+08"},      // above 10^8 the precision code is not used
        {0.0005, 0, 2, "5.00000e-04"},     // automatic, below 0.001
        {12.5, 2, 0, "12.5"},
        {12.5, 1, 0, "12"},
        {12.345, 3, 0, "12.35"},
        {0, 0, 2, "0.000000"},             // automatic zero, whatever the style
        {0, 0, 4, "0.000000%"},
        {1234567.0, 2, 2, "1,234,567.0"},
        {-1234.5, 2, 3, "-$1,234.5"},
        {42, 2, 4, "42.0%"},
        {nan, 2, 2, ""},
        {std::numeric_limits<double>::infinity(), 0, 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value_text(c.value, c.precision, c.style), c.text) << c.value << " " << c.precision << " " << c.style;
}

TEST_F(Value_Displays, BoundAndUnbound)
{
    const SInt16 unbound = display(100, 200);
    EXPECT_EQ(value_display_text(unbound), "?");
    Rect r = value_display_rect(unbound);
    EXPECT_EQ(r.right - r.left, 158 + 1);
    EXPECT_EQ(r.bottom - r.top, 16 + 1);

    const SInt16 converter = add_entity('c', 50, 50, "growth");
    const SInt16 bound = display(150, 200);
    Slider_Type *record = value_display_record(bound);
    ASSERT_NE(record, nullptr);
    record->variable = Model_Index{sim(), entity_of(converter)};
    entity_at(entity_of(converter))[0]->previous_value = 12.25;
    r = value_display_rect(bound);
    EXPECT_EQ(r.right - r.left, 177);
    EXPECT_EQ(value_display_text(bound), "12.2");
    Rect field = value_display_value_rect(bound);
    EXPECT_EQ(field.right - field.left, 70);
    rec(bound).face = 1; // compact: the bounds are the value field alone
    Rect b = value_display_bounds(bound);
    EXPECT_TRUE(same_rect(b, field));
}

TEST_F(Value_Displays, TheSquareGoesToTheVariablesObject)
{
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0; // not locked
    const SInt16 converter = add_entity('c', 50, 50, "growth");
    const SInt16 bound = display(150, 200);
    value_display_record(bound)->variable = Model_Index{sim(), entity_of(converter)};
    set_object_lock(bound, true); // a new display is locked: no square
    static SInt16 asked;
    static int went;
    asked = -1;
    went = 0;
    story_services().play_where_of_object = [](Drawing_Handle, SInt16 object, bool) {
        asked = object;
        return NewHandle(1);
    };
    story_services().play_where_goto = [](Handle) { ++went; };
    story_services().play_where_dispose = [](Handle h) { DisposeHandle(h); };
    const Rect square = value_display_goto_rect(bound);
    const Point in{SInt16((square.top + square.bottom) / 2), SInt16((square.left + square.right) / 2)};
    EXPECT_TRUE(value_display_click(bound, in));
    EXPECT_EQ(asked, converter);
    EXPECT_EQ(went, 1);
    EXPECT_FALSE(value_display_click(bound, Point{SInt16(square.top - 3), SInt16(square.left - 30)}));
    EXPECT_EQ(went, 1);
    story_services().play_where_of_object = nullptr;
    story_services().play_where_goto = nullptr;
    story_services().play_where_dispose = nullptr;
}

TEST_F(Value_Displays, ObjectWithoutRecordReadsTheDefaults)
{
    const SInt16 o = add('R', 100, 100);
    EXPECT_EQ(value_display_record(o), nullptr);
    EXPECT_EQ(value_display_settings(o).value_40, 2);
    EXPECT_EQ(value_display_settings(o).value_44, 2);
    EXPECT_EQ(value_display_text(o), "?");
}

// With the report option on, a report time shows the value reported then; the Restore pass
// clears that value for every bound display and remembers the restore in the Play.
TEST_F(Value_Displays, ReportedValueAndTheRestorePass)
{
    const SInt16 converter = add_entity('c', 50, 50, "growth");
    const SInt16 shown = display(150, 200);
    value_display_record(shown)->variable = Model_Index{sim(), entity_of(converter)};
    entity_struct *e = *entity_at(entity_of(converter));
    e->previous_value = 3;
    e->display_value = 7;
    Handle play = current_parts().play;
    EXPECT_EQ(value_display_text(shown), "3.0"); // the option is off
    set_pref_opt_0(play, true);
    set_report_interval(play, 0.5);
    g_run_clock.sim_time = 1.5;
    EXPECT_EQ(value_display_text(shown), "7.0");
    g_run_clock.sim_time = 1.25; // between report times
    EXPECT_EQ(value_display_text(shown), "3.0");
    g_run_clock.sim_time = 1.5;

    EXPECT_TRUE(has_linked_value_displays());
    EXPECT_TRUE(refresh_value_displays(current_drawing_model()));
    EXPECT_TRUE(pref_flag_7(play));
    EXPECT_FALSE(std::isfinite(e->display_value));
    EXPECT_EQ(value_display_text(shown), "0.0"); // no reported value: the restore value
    // Once restored, the probe finds nothing more to do; an unbound display never counts.
    EXPECT_FALSE(refresh_value_displays(current_drawing_model(), true));
    set_pref_flag_7(play, false);
    value_display_record(shown)->variable = Model_Index{nullptr, kNoIndex};
    EXPECT_FALSE(has_linked_value_displays());
    g_run_clock.sim_time = 0;
}

} // namespace
