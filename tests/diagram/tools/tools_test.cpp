// The diagram's tools: the tool numbers, the view-mode rules of select_tool, the strip layouts,
// the enabling without a window, the hover popup's number forms, the display name of entities
// and what a view change ends.
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "diagram/drawing/diagram_frame.h"
#include "shell/windows/drawing_window.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/resources.h"

#include <string>
#include <vector>

namespace {

// Exercises tool selection, the button strips, the hover texts and the layer changes through their
// global state. SetUp enables every tool and makes the pointer current, and a test then narrows
// that state and checks what the calls answer. Tests that change layers point the editing service
// at this function, so the service and the checks read the same value. Replaced seams are reset in
// TearDown, and tests put back the other globals they change, because these outlive a single test.
SInt16 view_mode_now() { return view_mode(); } // the shell's global

class ToolsTest : public DiagramTest {
protected:
    void SetUp() override
    {
        DiagramTest::SetUp();
        reset_tool_seams();
        current_parts().play = nullptr; // the top strip shows
        // Bit 0x1 means enabled and 0x2 shown, so 0x2 alone is a visible button that cannot be
        // chosen.
        for (SInt16 t = 0; t < kToolCount; ++t)
            tool_state(t) = 0x3; // every tool enabled and shown
        make_tool_current(kToolPointer);
    }
    void TearDown() override
    {
        reset_tool_seams();
        make_tool_current(kToolPointer);
        editing_services().toggle_all_containers = nullptr;
        DiagramTest::TearDown();
    }
};

TEST_F(ToolsTest, BaseToolNumbersShareTheirButtons)
{
    // Variants map to the tool whose button they share, such as 32 to 35 onto 1. A tool without
    // variants maps to itself.
    const std::pair<SInt16, SInt16> cases[] = {{6, 7}, {32, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 3},
                                               {37, 5}, {12, 12}, {9, 9},  {31, 31}, {0, 0}};
    for (auto [tool, base] : cases)
        EXPECT_EQ(base_tool_number(tool), base) << "tool " << tool;
    EXPECT_EQ(svc_base_tool_number(34), 1); // the store reaches it through its table
}

TEST_F(ToolsTest, SelectToolFollowsTheViewMode)
{
    view_mode = 1;
    // select_tool answers the tool that is current afterwards. A tool that does not belong to the
    // layer gives the pointer, unlike a disabled one, which leaves the current tool alone.
    EXPECT_EQ(select_tool(13), kToolPointer) << "no sector tool in the process layer";
    EXPECT_EQ(select_tool(25), 25);
    view_mode = 0;
    make_tool_current(kToolPointer);
    EXPECT_EQ(select_tool(25), kToolPointer) << "no process frame in the model layer";
    view_mode = 2;
    EXPECT_EQ(select_tool(25), 25) << "the equation layer takes any tool";
    view_mode = 0;
    make_tool_current(kToolPointer);
    // The tools are chosen one after another without a reset, so each must also be reachable from
    // the one before it.
    for (SInt16 t : {1, 3, 5, 6, 7, 11, 13, 14, 15, 17, 18, 19, 21, 23, 24, 28, 30, 32, 33, 34, 35, 36, 37, 9})
        EXPECT_EQ(select_tool(t), t) << "tool " << t;
}

TEST_F(ToolsTest, LeavingTheEyedropperPassesThroughTheColourTool)
{
    make_tool_current(kToolEyedropper);
    // The change happens in two steps, first to the colour tool and then to the target. When the
    // target is disabled the second step fails and the first one stands.
    tool_state(kToolConverter) = 0x2; // shown, not enabled: the selection stops at 19
    EXPECT_EQ(select_tool(kToolConverter), kToolColour);
    make_tool_current(kToolEyedropper);
    tool_state(kToolConverter) = 0x3;
    EXPECT_EQ(select_tool(kToolConverter), kToolConverter);
}

TEST_F(ToolsTest, ARefusedToolLeavesTheCurrentOne)
{
    make_tool_current(kToolText);
    tool_state(kToolStock) = 0x2;
    EXPECT_EQ(select_tool(kToolStock), kToolText);
    // Numbers outside the range of tools are refused in the same way as a disabled tool.
    EXPECT_EQ(select_tool(-3), kToolText);
    EXPECT_EQ(select_tool(40), kToolText);
}

TEST_F(ToolsTest, TheStripsLayOutTheirButtons)
{
    struct Case {
        SInt16 mode, tool, left;
    };
    // Buttons are 23 wide and stand 24 apart from 26 on, so the fourth slot begins at 26 + 3 * 24
    // = 98. In mode 0 tools 1 and 35 are variants and share the slot at 26.
    const Case cases[] = {{0, 1, 26},  {0, 35, 26}, {0, 36, 50},  {0, 6, 98},   {0, 15, 122}, {0, 18, 170},
                          {0, 28, 338}, {0, 9, 386}, {0, 31, 410}, {0, 11, 458}, {1, 25, 26},  {1, 29, 266},
                          {1, 17, 554}, {2, 9, 362}, {2, 17, 410}, {3, 29, 26},  {3, 17, 458}, {4, 21, 170},
                          {5, 9, 410},  {6, 23, 98}, {6, 17, 242}};
    for (const Case &c : cases) {
        layout_mode_buttons(c.mode);
        const Rect r = tool_button(c.tool).rect;
        EXPECT_EQ(r.left, c.left) << "mode " << c.mode << " tool " << c.tool;
        EXPECT_EQ(r.right - r.left, 23);
        EXPECT_EQ(r.top, -1);
        EXPECT_EQ(r.bottom, 22);
    }
    layout_mode_buttons(1);
    // A tool the mode does not use gets an empty rectangle, so one left from another layout cannot
    // be hit.
    EXPECT_TRUE(EmptyRect(&tool_button(1).rect)) << "no stock button in the process layer";
    layout_mode_buttons(0);
    // Across 60 falls in the slot from 50 to 73. The false argument asks without acting as a
    // click.
    EXPECT_EQ(tool_button_at(Point{10, 60}, false), kToolFlow);
    make_tool_current(kToolFlowB);
    EXPECT_EQ(tool_button_at(Point{10, 60}, false), kToolFlowB) << "the slot shows its current variant";
    EXPECT_EQ(tool_button_at(Point{10, 150}, false), -1) << "the gap holds no button";
    tool_state(kToolDelete) = 0x2;
    EXPECT_EQ(tool_button_at(Point{10, 440}, false), -1) << "a disabled button is not hit";
}

// Behind a pad that takes the commands, the top strip's band around the pointer, colour and
// delete buttons keeps its clicks: what the three buttons do not take is dropped there, and
// outside the band the click goes on as usual.
TEST_F(ToolsTest, BehindAPadOnlyTheViewToolsBandAnswers)
{
    layout_mode_buttons(0);
    struct Case {
        Point where;
        SInt16 answer;
        const char *what;
    };
    // An answer of 0 means the click is outside the band and goes on, 2 that it is inside and
    // dropped. The pointer's button starts at 386, so 380 is margin, and 462 lies on the button
    // that starts at 458.
    const Case cases[] = {{{10, 300}, 0, "a button left of the band"},
                          {{10, 380}, 2, "the band's margin before the pointer"},
                          {{10, 462}, 2, "a button inside the band that is not one of the three"},
                          {{10, 490}, 0, "right of the band"},
                          {{40, 400}, 0, "below the strip"}};
    for (const Case &c : cases)
        EXPECT_EQ(pad_chrome_band_click(c.where, 0), c.answer) << c.what;
}

TEST_F(ToolsTest, ClickingAButtonForgetsTheWorkingTool)
{
    layout_mode_buttons(0);
    // The working tool is set first so that the click has something to forget. Passing true makes
    // the lookup count as a click.
    set_working_tool(kToolStock);
    EXPECT_EQ(tool_button_at(Point{10, 30}, true), kToolStock);
    EXPECT_EQ(working_tool(), -1);
}

TEST_F(ToolsTest, WithoutAWindowEveryToolIsDisabled)
{
    update_tool_availability(nullptr, true);
    for (SInt16 t = 0; t < kToolCount; ++t)
        EXPECT_FALSE(tool_enabled(t)) << "tool " << t;
}

TEST_F(ToolsTest, SuspendingNests)
{
    suspend_tools(true);
    suspend_tools(true);
    EXPECT_FALSE(tool_enabled(kToolStock));
    suspend_tools(false);
    EXPECT_FALSE(tool_enabled(kToolStock)) << "still one level down";
    suspend_tools(false);
    EXPECT_TRUE(tool_enabled(kToolStock));
    // If the depth fell to -1 here, the next suspend would only bring it back to 0 and the tools
    // would stay enabled.
    suspend_tools(false); // not below 0
    suspend_tools(true);
    EXPECT_FALSE(tool_enabled(kToolStock));
    suspend_tools(false);
}

TEST_F(ToolsTest, ViewOnlyToolsArePointerDeleteAndColour)
{
    enable_view_only_tools();
    for (SInt16 t = 0; t < kToolCount; ++t) {
        // SetUp enabled everything, so the call must also switch off all the tools not listed
        // here.
        const bool expected = t == 9 || t == 14 || t == 17 || t == 19 || t == 31;
        EXPECT_EQ(tool_enabled(t), expected) << "tool " << t;
    }
}

TEST_F(ToolsTest, PaletteItemsGiveTheirTools)
{
    // Palettes go by base tool and items count from 1. An item past the last cell, or a tool
    // without a palette, gives -1.
    const std::pair<std::pair<SInt16, SInt16>, SInt16> cases[] = {
        {{1, 1}, 1}, {{1, 2}, 32}, {{3, 1}, 3}, {{3, 2}, 36}, {{5, 1}, 5}, {{5, 2}, -1},
        {{7, 1}, 7}, {{7, 2}, 6},  {{7, 3}, -1}, {{9, 1}, -1}};
    for (auto [palette_item, tool] : cases)
        EXPECT_EQ(palette_item_tool(palette_item.first, palette_item.second), tool)
            << "palette " << palette_item.first << " item " << palette_item.second;
    EXPECT_EQ(find_converter_item(Point{30, 5}), 0) << "the converter palette has one cell";
    // The cells are stacked downwards, so 30 down is the second one. These lookups answer 0 where
    // there is no cell.
    EXPECT_EQ(find_flow_item(Point{30, 5}), 2);
    EXPECT_EQ(find_stock_item(Point{5, 5}), 1);
}

TEST_F(ToolsTest, HoverValuesAreFormattedByTheirMagnitude)
{
    // The larger the magnitude, the fewer the decimals: two for 0.5, one for 5.26, none for 123.4.
    // The sign does not count, so -12.6 rounds to -13. A value too small for two decimals takes an
    // exponent instead of showing as 0.00.
    const std::pair<double, const char *> cases[] = {
        {123.4, "123"}, {5.26, "5.3"}, {0.5, "0.50"}, {0.05, "0.05"}, {500000, "500000"}, {-12.6, "-13"}, {1e-7, "1e-07"}};
    for (auto [value, text] : cases)
        EXPECT_EQ(format_hover_value(value, false), text) << value;
    EXPECT_EQ(format_hover_value(123.4, true), "123.4") << "a typeable value shows by %g";
}

TEST_F(ToolsTest, TypedValuesMustReadAsOneNumber)
{
    // D is accepted as an exponent letter beside e, so 1d2 reads as 100.
    const std::pair<const char *, double> good[] = {{"1e3", 1000}, {"2.5", 2.5}, {"-4", -4}, {"1d2", 100}, {"3D-1", 0.3}};
    for (auto [text, value] : good) {
        double v = 0;
        EXPECT_TRUE(read_hover_number(text, &v)) << text;
        EXPECT_DOUBLE_EQ(v, value) << text;
    }
    // The whole text must be one number, so a trailing x or an exponent without digits fails, and
    // so does 1e999, which overflows a double.
    for (const char *text : {"e", "", "1e", "abc", "1.2.3", "5x", "1e999"}) {
        double v = 0;
        EXPECT_FALSE(read_hover_number(text, &v)) << text;
    }
}

TEST_F(ToolsTest, DisplayNamesAreShortAndOnOneLine)
{
    const SInt16 stock = entity_of(add_entity('s', 100, 100, std::string(80, 'x').c_str()));
    // Names are cut at 70 characters.
    EXPECT_EQ(std::string(entity_display_name(stock)), std::string(70, 'x'));
    const SInt16 conv = entity_of(add_entity('c', 200, 100, "a\rb\nc"));
    EXPECT_STREQ(entity_display_name(conv), "a_b_c");
    EXPECT_STREQ(entity_display_name(-1), "");
    EXPECT_STREQ(entity_display_name(9999), "");
    // A writable array, because the breaks are replaced in place. They become spaces here, but
    // underscores in a display name.
    char text[] = "one\rtwo\nthree";
    line_breaks_to_spaces(text);
    EXPECT_STREQ(text, "one two three");
    line_breaks_to_spaces(nullptr);
}

// Kept at file scope so that the lambda can count without capturing anything.
int g_toggles = 0;

TEST_F(ToolsTest, LeavingTheModelLayerCompressesContainersButNotForTheEquations)
{
    g_toggles = 0;
    editing_services().toggle_all_containers = [] { ++g_toggles; };
    editing_services().view_mode = view_mode_now;
    // Sets the bare value, so the work of a view change does not run while the test prepares its
    // start.
    set_view_mode_value(0);
    expand_containers(true);
    set_view_mode(2);
    EXPECT_EQ(g_toggles, 0) << "the equation layer keeps them";
    EXPECT_EQ(view_mode_now(), 2);
    set_view_mode(0);
    // Going from the model to the process layer compresses the expanded containers, once.
    set_view_mode(1);
    EXPECT_EQ(g_toggles, 1);
    EXPECT_EQ(view_mode_now(), 1);
    set_view_mode(0);
    expand_containers(false);
}

TEST_F(ToolsTest, AViewChangeToAPageViewKeepsOneSelectionLevel)
{
    // Static, so the lambdas below can use it without a capture, and therefore emptied at the
    // start.
    static std::vector<std::string> calls;
    calls.clear();
    editing_services().view_mode = view_mode_now;
    set_view_mode_value(0);
    // The answer stays 2 even after deselect_all has run, so the reduction is still called. The
    // check also fixes the order of the two calls.
    tool_seams().selection_count = [] { return SInt16(2); };
    tool_seams().reduce_selection_to_one_level = [] { calls.push_back("reduce"); };
    tool_seams().deselect_all = [] { calls.push_back("deselect"); };
    set_view_mode(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"deselect", "reduce"}));
    set_view_mode(0);
}

TEST_F(ToolsTest, TheSwitchMovesBetweenTheLayers)
{
    editing_services().view_mode = view_mode_now;
    struct Case {
        SInt16 from, direction, to;
    };
    // Up leads from the equations (2) to the model (0) and on to the processes (1). Down leads
    // from 1 to 0 and stops there, so it does not reach the equations. Next and previous change
    // nothing in the layers tried.
    const Case cases[] = {{0, kSwitchUp, 1},   {2, kSwitchUp, 0},   {1, kSwitchDown, 0}, {1, kSwitchUp, 1},
                          {0, kSwitchDown, 0}, {2, kSwitchDown, 2}, {0, kSwitchNext, 0}, {1, kSwitchPrevious, 1}};
    for (const Case &c : cases) {
        set_view_mode_value(c.from);
        layer_switch_action(c.direction);
        EXPECT_EQ(view_mode_now(), c.to) << "from " << c.from << " direction " << c.direction;
    }
    set_view_mode_value(0);
}

TEST_F(ToolsTest, SmallIconsFollowKindAndDefinedState)
{
    ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
    // The images must be loaded before the table is built, because its entries look up their icon
    // pointers at once.
    load_tool_cursors();
    load_extra_cursors();
    struct Case {
        UInt8 kind;
        bool defined;
        bool graph;
        const Bits16 *icon;
        const char *what;
    };
    const Case cases[] = {
        {'s', false, false, extra_icon(23513), "undefined stock"},
        {'s', true, false, &tool_button(kToolStock).icon, "defined stock"},
        {'c', false, false, extra_icon(14232), "undefined converter"},
        {'c', true, false, extra_icon(809), "converter with an equation"},
        {'c', true, true, extra_icon(500), "converter defined by a graph"},
        {'f', false, false, extra_icon(27885), "undefined flow"},
        {'f', true, false, &tool_button(kToolFlow).icon, "defined flow"},
        {'b', true, false, &tool_button(36).icon, "defined biflow"},
    };
    for (const Case &c : cases) {
        // Without this check, a missing image could match a null answer and the case would pass
        // for nothing.
        ASSERT_NE(c.icon, nullptr) << c.what << ": its image is in the resource file";
        const SInt16 object = add_entity(c.kind, 200, 200);
        const SInt16 entity = entity_of(object);
        ASSERT_GE(entity, 0) << c.what;
        (*entity_at(entity))->defined = c.defined ? 1 : 0;
        (*entity_at(entity))->gf_point_count = c.graph ? 2 : 0;
        // Compares addresses, so the answer must be the loaded image itself. A graph counts as
        // present here once it has points.
        EXPECT_EQ(entity_small_icon(entity), c.icon) << c.what;
        (*entity_at(entity))->gf_point_count = 0;
    }
    // An index below 0 or past the table gets a fixed icon, not a null pointer.
    EXPECT_EQ(entity_small_icon(-1), extra_icon(4675)) << "no entity";
    EXPECT_EQ(entity_small_icon(999), extra_icon(4675)) << "past the table";
}

} // namespace
