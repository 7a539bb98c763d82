// The colour palette of the running program, with the real diagram, on a 16-colour screen: its
// grid and table, a click that picks the drawing colour (kept when the document is saved and
// reopened), option-clicks that edit a colour in the picker or are refused, the swatch's press
// that pops the grid up as a menu and tears it off, and a resource file without the program's
// colour table.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "shell/documents/batch_run.h"
#include "shell/palettes/colour.h"
#include "shell/palettes/colour_palette.h"
#include "shell/palettes/colour_tables.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/windows/window_layer.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/dialogs/color_picker.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Drives the colour palette as a user would: a test opens a copied document, queues mouse events
// and picker answers, runs the event loop until idle, then reads the tool colours, the program's
// table or the palette window. Cells count from 1 and table entries from 0, so cell 5 stands for
// entry 4. Screen depth, colour tables, resource file and current tool outlive a test, so the
// fixtures put back what they change. Two plain tests check the grid sizes and the built-in tables
// without opening a document.
constexpr SInt16 kColourTool = 19;

SInt16 tool_colour(SInt16 tool) { return tool_color_index(current_parts().play, tool); }
// The hook is tested before the call because it may be unset; -1 then stands for no tool.
SInt16 current_tool_now() { return editing_services().current_tool ? editing_services().current_tool() : -1; }

// Reads the table in use at the time of the call, so results taken before and after a click show
// whether the picker changed it.
RGBColor entry(SInt16 index)
{
    RGBColor c;
    GetEntryColor(program_colour_table(), index, &c);
    return c;
}

bool same(const RGBColor &a, const RGBColor &b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

class Colour_Palette : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        reset_tool_tips(); // windows an earlier session left are gone
        forget_colour_tables();
        // Four bits a pixel give 2^4 = 16 colours. The depth is set before a document is opened,
        // so the palette comes up with the small grid.
        set_main_device_depth(4); // 16 colours
        start_diagram();
    }
    void TearDown() override
    {
        // The diagram stops before the shell session it was started in, the reverse of SetUp.
        // Depth and tables follow once the session has ended, so it keeps one depth throughout.
        stop_diagram();
        reset_editing_seams();
        reset_tool_tips();
        make_tool_current(kToolPointer); // the next test starts with the pointer
        Shell_Session::TearDown();
        set_main_device_depth(32);
        forget_colour_tables();
    }
    WindowPtr open_copy()
    {
        // A copy, because one test saves the document; the path is kept so that the test can
        // reopen it.
        path = copy_example("population.qrm");
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        return front_document_window();
    }
    // The centre of a cell, global, in the floating palette.
    static Point cell_point(SInt16 cell)
    {
        SInt16 columns, rows;
        colour_grid_size(16, &columns, &rows);
        // Cells run along the rows: with 4 columns, cell 7 gives row 6 / 4 = 1 and column 6 % 4 =
        // 2. Point takes the vertical coordinate first, hence row before column below.
        const SInt16 row = SInt16((cell - 1) / columns), column = SInt16((cell - 1) % columns);
        return window_point(colour_palette_window(),
                            Point{SInt16(row * kColourCellSize + 4), SInt16(column * kColourCellSize + 4)});
    }
    // Returns once the loop is idle, so results can be checked at once. Picker answers must be
    // scripted beforehand, because the dialog opens and closes inside this call.
    static void click_cell(SInt16 cell, UInt16 modifiers = 0)
    {
        post_click(cell_point(cell), modifiers);
        run_loop_until_idle();
    }
    std::string path;
};

TEST(Colour_Grid, TheGridFollowsTheColourCount)
{
    struct Case {
        SInt16 count, columns, rows;
    };
    // Columns times rows equals the count; where the count is no square the grid is wider than
    // high, as 8 gives 4 by 2.
    for (const Case &c : {Case{2, 2, 1}, Case{4, 2, 2}, Case{8, 4, 2}, Case{16, 4, 4}, Case{256, 16, 16}}) {
        SInt16 columns = 0, rows = 0;
        colour_grid_size(c.count, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.count << " colours";
        EXPECT_EQ(rows, c.rows) << c.count << " colours";
    }
}

// The built-in table is used when the resource is absent, so the two must agree entry for entry; a
// change to one has to be made in the other.
TEST(Colour_Tables, TheBuiltInCopiesEqualTheResourceTables)
{
    ASSERT_GT(InitResources(), 0);
    for (SInt16 id : {kProgramPalette, kSixteenPalette}) {
        PaletteHandle stored = GetNewPalette(id);
        ASSERT_NE(stored, nullptr) << id;
        SInt16 count = 0;
        const RGBColor *built_in = builtin_colour_table(id, &count);
        // Fatal on a mismatch, because the loop below uses count as the bound for both tables.
        ASSERT_EQ(palette_entries(stored), count) << id;
        for (SInt16 i = 0; i < count; ++i) {
            RGBColor c;
            GetEntryColor(stored, i, &c);
            EXPECT_TRUE(same(c, built_in[i])) << "table " << id << " entry " << i;
        }
        DisposePalette(stored);
    }
}

TEST_F(Colour_Palette, SixteenColoursMakeAFourByFourGridOfTable510)
{
    ASSERT_NE(open_copy(), nullptr);
    WindowPtr w = colour_palette_window();
    ASSERT_NE(w, nullptr);
    // Four cells of 9 pixels plus 1: 4 * 9 + 1 = 37.
    EXPECT_EQ(w->portRect.right - w->portRect.left, 37);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 37);
    EXPECT_EQ(GetPalette(w), program_colour_table());
    PaletteHandle sixteen = GetNewPalette(kSixteenPalette);
    ASSERT_EQ(palette_entries(program_colour_table()), palette_entries(sixteen));
    for (SInt16 i = 0; i < 16; ++i) {
        RGBColor c;
        GetEntryColor(sixteen, i, &c);
        EXPECT_TRUE(same(entry(i), c)) << "entry " << i;
    }
    DisposePalette(sixteen);
    // A colour out of the grid's range stands as a valid one before it is shown.
    set_tool_color_index(current_parts().play, kColourTool, 200);
    // Index 200 is beyond the 16 entries; the cell shown is 2, which is entry 1.
    EXPECT_EQ(drawing_colour_cell(), 2);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Colour_Palette, AClickPicksTheDrawingColourWhichTheDocumentKeeps)
{
    ASSERT_NE(open_copy(), nullptr);
    show_palette_at_saved_position(colour_palette_window());
    run_loop_until_idle();
    ASSERT_EQ(document_change_state(), 1);
    // If the colour were 4 already, the click on cell 5 would prove nothing.
    ASSERT_NE(tool_colour(kColourTool), 4);

    click_cell(5);
    EXPECT_EQ(tool_colour(kColourTool), 4);
    EXPECT_EQ(tool_colour(31), 4);
    EXPECT_EQ(current_tool_now(), kColourTool) << "the colour tool is current";
    EXPECT_EQ(document_change_state(), 2) << "a picked colour is an edit";
    // The palette keeps the cell number, one more than the colour index.
    EXPECT_EQ((*palette_record(colour_palette_window()))->current_item, 5);

    ASSERT_TRUE(save_document());
    ASSERT_TRUE(close_model_document());
    ASSERT_EQ(open_document_file(path), 0);
    set_quit_flag(false);
    EXPECT_EQ(tool_colour(kColourTool), 4) << "saved and reopened";
}

TEST_F(Colour_Palette, OptionClicksEditAColourInThePickerExceptTheFirstTwoCells)
{
    ASSERT_NE(open_copy(), nullptr);
    show_palette_at_saved_position(colour_palette_window());
    run_loop_until_idle();
    const RGBColor first = entry(0), second = entry(1);

    // Cells 1 and 2 open no picker: the step scripted for one stays unused.
    for (SInt16 cell : {1, 2}) {
        script_dialog_click(kPickerCancel);
        click_cell(cell, optionKey);
        // A step still queued shows that no dialog took it; it is cleared afterwards so that it
        // cannot feed the next picker.
        EXPECT_EQ(dialog_script_left(), 1u) << "cell " << cell;
        clear_dialog_script();
    }
    EXPECT_TRUE(same(entry(0), first));
    EXPECT_TRUE(same(entry(1), second));

    // Cell 7: the values typed change entry 6.
    script_dialog_text(kPickerRed, "10");
    script_dialog_text(kPickerGreen, "20");
    script_dialog_text(kPickerBlue, "30");
    script_dialog_click(kPickerOK);
    click_cell(7, optionKey);
    EXPECT_EQ(dialog_script_left(), 0u);
    // The table holds 16 bits a channel. Multiplying by 257 repeats a byte in both halves, so 10
    // becomes 2570 and 255 would become 65535.
    EXPECT_TRUE(same(entry(6), RGBColor{10 * 257, 20 * 257, 30 * 257}));
    EXPECT_EQ(drawing_colour_cell(), 7);

    // Cancelled, the picker changes nothing but the current cell.
    click_cell(5);
    // Moves the current cell off 7, so that finding 7 at the end must come from the cancelled
    // option-click.
    ASSERT_EQ(drawing_colour_cell(), 5);
    script_dialog_text(kPickerRed, "200");
    script_dialog_click(kPickerCancel);
    click_cell(7, optionKey);
    EXPECT_TRUE(same(entry(6), RGBColor{10 * 257, 20 * 257, 30 * 257}));
    EXPECT_EQ(drawing_colour_cell(), 7);
}

TEST_F(Colour_Palette, PressingTheSwatchPopsTheGridUpAndATearOffFloatsIt)
{
    WindowPtr doc = open_copy();
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(window_peek(colour_palette_window())->visible);
    Rect swatch;
    SetPort(doc);
    ASSERT_TRUE(hook_colour_swatch_rect(&swatch)) << "the tool strip shows the colour tool";
    const Point on = window_point(doc, Point{SInt16((swatch.top + swatch.bottom) / 2), SInt16((swatch.left + swatch.right) / 2)});
    // The mouse starts off the diagram, where the loop's cursor tracking takes no input ahead.
    post_mouse_move(Point{2, 2});
    run_loop_until_idle();
    // Held over the swatch past 9 ticks, then into the menu and far out of it.
    const Point far{400, 600};
    // The whole gesture is queued before the loop runs, since the press is followed to its release
    // inside that one call.
    post_mouse_down(on);
    for (int i = 0; i < 12; ++i)
        post_mouse_move(on);
    const Point in_menu{SInt16(on.v + 12), SInt16(on.h + 4)};
    post_mouse_move(in_menu);
    post_mouse_move(Point{SInt16(in_menu.v + 60), SInt16(in_menu.h + 60)});
    post_mouse_move(far);
    post_mouse_up(far);
    run_loop_until_idle();
    WindowPtr w = colour_palette_window();
    ASSERT_TRUE(window_peek(w)->visible) << "torn off, the palette floats";
    const Rect content = window_content_rect(w);
    // With the release at 400 down and 600 across, the top is 406 and the left 600 - 20 + 1 = 581,
    // which centres the 37-pixel window under the pointer.
    EXPECT_EQ(content.top, far.v + 6);
    EXPECT_EQ(content.left, far.h - (37 + 3) / 2 + 1);
}

// A copy of the resource file in which table 500 answers to another id.
std::string resource_file_without_table_500(const fs::path &folder)
{
    const fs::path from = fs::path(resource_folder()) / "VAVIDED.RSR";
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Reads four bytes, highest first. The UInt8 casts matter where char is signed: without them a
    // byte of 0x80 or more would spread its sign over the higher bits.
    auto u32 = [&](size_t at) {
        return UInt32(UInt8(bytes[at])) << 24 | UInt32(UInt8(bytes[at + 1])) << 16 | UInt32(UInt8(bytes[at + 2])) << 8 |
               UInt32(UInt8(bytes[at + 3]));
    };
    const UInt32 count = u32(8), index = u32(12);
    for (UInt32 i = 0; i < count; ++i) {
        // Index entries are 20 bytes long, with the type in the first four and the id in the next
        // two.
        const size_t e = index + i * 20;
        const SInt16 id = SInt16(UInt16(UInt8(bytes[e + 4]) << 8 | UInt8(bytes[e + 5])));
        // 500 is 0x01F4 and 501 is 0x01F5, so changing the low byte is enough.
        if (u32(e) == FOUR_CC('p', 'l', 't', 't') && id == 500)
            bytes[e + 5] = char(501 & 0xFF); // 500 -> 501: still in order, no longer found
    }
    const fs::path to = folder / "VAVIDED.RSR";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(to, std::ios::binary) << bytes;
    return to.string();
}

class Missing_Table : public Shell_Session {
protected:
    void TearDown() override
    {
        Shell_Session::TearDown();
        // The patched file is closed and the variable removed before InitResources runs again, so
        // that later tests get the usual file. The tables are forgotten last, so none of this
        // test's colours carry over.
        CloseResFile(InitResources());
        unsetenv("QUOREL_RESOURCES");
        InitResources();
        forget_colour_tables();
    }
};

TEST_F(Missing_Table, TheProgramStartsWithTheBuiltInTableAfterOneAlert)
{
    const std::string patched = resource_file_without_table_500(folder);
    CloseResFile(InitResources());
    setenv("QUOREL_RESOURCES", patched.c_str(), 1);
    ASSERT_GT(InitResources(), 0);
    // Without this check a patch that missed its entry would show up only as a puzzling lack of
    // the alert.
    ASSERT_EQ(GetResource(FOUR_CC('p', 'l', 't', 't'), 500), nullptr);
    forget_colour_tables();

    EXPECT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, 741);
    EXPECT_NE(alerts[0].text.find("colour table"), std::string::npos) << alerts[0].text;
    WindowPtr w = colour_palette_window();
    ASSERT_NE(w, nullptr);
    // This fixture leaves the depth alone, and the grid has the 16 columns of 256 colours: 16 * 9
    // + 1 = 145.
    EXPECT_EQ(w->portRect.right - w->portRect.left, 16 * 9 + 1);
    SInt16 count = 0;
    const RGBColor *built_in = builtin_colour_table(kProgramPalette, &count);
    ASSERT_EQ(palette_entries(program_colour_table()), count);
    EXPECT_TRUE(same(entry(2), built_in[2]));
    // The palette must also come up on screen with the built-in table, not merely exist, so it is
    // shown and the loop run once more.
    show_palette_at_saved_position(w);
    run_loop_until_idle();
    EXPECT_TRUE(window_peek(w)->visible);
}

} // namespace
