// The release-6 configuration in the same build as the program: its start-up fills the variant
// table and its stop empties it, so each behaviour is tried both ways. Scale numbers, the
// vertical axis label, container frames refused, pipe vertex handles, the pad routines, and
// the print hand-off to a partner of ours served in this process.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "output/pads/pads.h"
#include "output/text/value_text.h"
#include "interface/devices/inputs/list_inputs.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/palettes/run_palette.h"
#include "shell/documents/open_document.h"
#include "shell/documents/settings_file.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "release6/diagram_variants.h"
#include "release6/flat_stories.h"
#include "release6/list_rows.h"
#include "release6/pad_routines.h"
#include "release6/print_handoff.h"
#include "release6/release6_start.h"
#include "release6/scale_labels.h"
#include "release6/vertical_label.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/program/release_variants.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "story/stories/story_records.h"
#include "story/story_start.h"
#include "toolbox/files/profile.h"
#include "toolbox/links/dde.h"
#include "toolbox/printing/printing.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Tries the release-6 configuration against fixed values and, in places, against the program's own
// behaviour in the same process. The tests without a fixture call the text, placement and step
// routines directly, while those on Release6_Session work in the started program with
// population.qrm open, through its drawing, menus and event loop. Starting and stopping the
// configuration changes a table that the whole process shares, so a test that starts it must also
// stop it. The print tests share more such state: the commands the partner's callback collects,
// and whether the hand-off is still on, which they reset at their end.
TEST(Release6_Variants, StartUpFillsTheTableAndStopEmptiesIt)
{
    // Empties the table first, so that the text taken next is the program's own whatever ran
    // before.
    reset_release_variants();
    char text[kValueTextSize];
    graph_scale_text(text, 2.5, 3);
    // Copied, because the same buffer is written again below.
    const std::string release8 = text;
    start_release6();
    EXPECT_TRUE(release6_configuration());
    EXPECT_NE(release_variants().hand_off_print, nullptr);
    graph_scale_text(text, 2.5, 3);
    EXPECT_STREQ(text, "2.50") << "graph scales take the two-decimal form";
    stop_release6();
    EXPECT_FALSE(release6_configuration());
    graph_scale_text(text, 2.5, 3);
    EXPECT_EQ(std::string(text), release8);
}

TEST(Release6_Variants, ScaleNumbersHaveTwoDecimals)
{
    // The rows sit on both sides of each limit. A size of 0.01 is still written plainly and 0.009
    // takes the exponent form; 9999999.99 is plain and 9999999.995, which would round up to eight
    // digits, is not. Zero stays plain and loses its minus sign. `special` is the expected return
    // value, true for infinities and NaN, whose text is a question mark.
    const struct {
        double value;
        const char *text;
        bool special;
    } cases[] = {
        {0.0, "0.00", false},
        {-0.0, "0.00", false},
        {0.01, "0.01", false},
        {-0.01, "-0.01", false},
        {0.009, "9.00e-03", false},
        {1234.5, "1234.50", false},
        {9999999.99, "9999999.99", false},
        {9999999.995, "1.00e+07", false},
        {-12345678.0, "-1.23e+07", false},
        {std::numeric_limits<double>::infinity(), "?", true},
        {-std::numeric_limits<double>::infinity(), "?", true},
        {std::nan(""), "?", true},
    };
    for (const auto &c : cases) {
        std::string text;
        EXPECT_EQ(format_scale_label(c.value, &text), c.special) << c.value;
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST(Release6_Variants, VerticalLabelLinesAreCentredAndNeverClipped)
{
    // An empty text and a null pointer both count as no characters.
    EXPECT_EQ(c_string_length(""), 0);
    EXPECT_EQ(c_string_length(nullptr), 0);
    const Rect rect{0, 0, 200, 40};
    // Thirty characters in 200 pixels: the block of 390 pixels starts above the rectangle.
    const Point first = vertical_character_place(rect, 30, 0), last = vertical_character_place(rect, 30, 29);
    // The middle at 100, less half the block, plus one line: 100 - 195 + 13 = -82. A long label
    // runs out of the rectangle at both ends instead of being cut or squeezed.
    EXPECT_EQ(first.v, 100 - 195 + 13);
    EXPECT_LT(first.v, rect.top);
    // Thirty characters are 29 steps of 13 pixels apart.
    EXPECT_EQ(last.v - first.v, 29 * 13);
    EXPECT_EQ(first.h, 20);
    // One character sits a half line below the middle.
    EXPECT_EQ(vertical_character_place(rect, 1, 0).v, 100 - 6 + 13);
}

// The started program with the configuration on and an example open. It changes the process's
// environment as well as the shared tables, and puts both back when the test ends.
class Release6_Session : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        // Links of this test only: a private links folder.
        links_root = folder / "links";
        fs::create_directories(links_root);
        // Remembers whether the variable was set at all, since TearDown must unset one that was
        // missing rather than set it to nothing.
        if (const char *was = std::getenv("XDG_RUNTIME_DIR"))
            saved_runtime = was, had_runtime = true;
        // Set before the subsystems start, so that nothing they do with links can reach the user's
        // own folder.
        setenv("XDG_RUNTIME_DIR", links_root.c_str(), 1);
        hooks.reset();
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
        // Started after the program's own subsystems and before the document is opened, so the
        // example is opened with the configuration already in force.
        start_release6();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    }
    void TearDown() override
    {
        // The configuration goes first, while the subsystems it was laid over are still there; the
        // environment is put back last, once the base class has shut the session down.
        stop_release6();
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
        if (had_runtime)
            setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    fs::path links_root;
    std::string saved_runtime;
    // `saved_runtime` means something only when this is true.
    bool had_runtime = false;
};

// A container object of the model layer at the location, its frame 40 units round it.
SInt16 add_container(Point location)
{
    // Gives -1 when no record can be made, so callers check the index first. A location of 200,
    // 200 gets a frame from 160 to 240 each way.
    Object_Handle o = new_object_record('S');
    if (!o)
        return -1;
    (*o)->location = location;
    (*o)->story_shown = 1;
    (*o)->frame = Rect{SInt16(location.v - 40), SInt16(location.h - 40), SInt16(location.v + 40), SInt16(location.h + 40)};
    return add_drawing_object(current_drawing_model(), o);
}

TEST_F(Release6_Session, AContainerFrameMayNotOverlapAnotherNorComeNearTheTopOrLeft)
{
    const SInt16 a = add_container(Point{200, 200}), b = add_container(Point{400, 600});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Rectangles are top, left, bottom, right. Object `a` stands at 160 to 240 both ways, and the
    // first case overlaps that yet is free: a container's own frame does not count against it.
    // Object `b` covers 360 to 440 down and 560 to 640 across, so the second case hits it. The
    // last three show the limit at the edges: 5 and 7 are refused, 8 is taken.
    const struct {
        const char *name;
        Rect rect;
        bool free;
    } cases[] = {
        {"clear of the other", Rect{150, 150, 250, 250}, true},
        {"onto the other", Rect{370, 560, 430, 640}, false},
        {"left at 5", Rect{150, 5, 250, 100}, false},
        {"top at 7", Rect{7, 150, 100, 250}, false},
        {"top and left at 8", Rect{8, 8, 100, 100}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(container_rect_is_free(c.rect, a, Point{0, 0}), c.free) << c.name;
}

// Containers dragged with the pointer through the diagram window: onto another container, or
// so far that the frame's left edge would stand at 5, the drag is refused and the container
// stays; to a free place it moves. Without the configuration the drag toward the edge is taken.
TEST_F(Release6_Session, DraggingAContainerOntoAnotherOrToTheLeftEdgeIsRefused)
{
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    // The containers are added with the window entered, and the window is left again before the
    // event loop runs.
    enter_drawing_window(window);
    const SInt16 a = add_container(Point{450, 300}), b = add_container(Point{600, 700});
    // The new objects must be in the grid before a click can find them.
    rebuild_grid();
    leave_drawing_window();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Hidden so that the palette cannot cover a container and take the press.
    ShowHide(control_palette_window(), false);
    // Enters the window just for the reading, because the object is looked up in the current
    // drawing.
    auto location = [&] {
        enter_drawing_window(window);
        const Point p = object_location(a);
        leave_drawing_window();
        return p;
    };
    // A press on the container's box, which chooses it whole, moved by (dv, dh) and released.
    auto drag_by = [&](SInt16 dv, SInt16 dh) {
        // The starting point is worked out afresh for each drag, as an earlier one may have moved
        // the container.
        enter_drawing_window(window);
        const Point from = window_point(window, model_to_window_point(object_location(a)));
        leave_drawing_window();
        // Lets time pass, so that this press is not taken together with an earlier click as a
        // double click.
        advance_ticks(100);
        const Point to{SInt16(from.v + dv), SInt16(from.h + dh)};
        post_mouse_down(from);
        // Moves on the spot keep the button held down for a while before the jump.
        for (int held = 0; held < 10; ++held)
            post_mouse_move(from);
        post_mouse_move(to); // in one jump, so that no place on the way is taken instead
        post_mouse_up(to);
        run_loop_until_idle();
    };
    // A click on the box chooses the container whole; a press on the box then drags it.
    enter_drawing_window(window);
    post_click(window_point(window, model_to_window_point(object_location(a))));
    leave_drawing_window();
    run_loop_until_idle();
    // Container `a` starts at 450 down and 300 across, its frame's left edge at 260. The first
    // drag puts it exactly on `b` at 600, 700, and the second would bring the edge to 260 - 255 =
    // 5. Both are refused, so the third starts from the same place and ends at 400 across, clear
    // of `b`.
    const struct {
        const char *name;
        SInt16 dv, dh;
        bool moves;
    } cases[] = {
        {"onto the other container", 150, 400, false},
        {"the left edge at 5", 0, -(260 - 5), false},
        {"to a free place", 0, 100, true},
    };
    for (const auto &c : cases) {
        const Point before = location();
        drag_by(c.dv, c.dh);
        const Point after = location();
        if (c.moves)
            EXPECT_EQ(after.h - before.h, c.dh) << c.name;
        else
            EXPECT_TRUE(after.h == before.h && after.v == before.v) << c.name;
    }
    stop_release6();
    const Point before = location();
    // The container is now at 400 across, so this is -(400 - 40 - 5) = -355, which again aims the
    // left edge at 5.
    drag_by(0, SInt16(-(before.h - 40 - 5)));
    // Only the direction is checked, not the exact place.
    EXPECT_LT(location().h, before.h) << "without the configuration the drag toward the edge is taken";
}

TEST_F(Release6_Session, PadTitlesNameThePageWhenThereAreSeveral)
{
    Model_Handle m = current_manuscript_model();
    // The model may have no pad list yet, and create_pad needs one to add to.
    if (!(*m)->pads)
        (*m)->pads = new_pad_list();
    Handle pad = create_pad((*m)->pads, kTablePad, model_layer_drawing(m), -1);
    ASSERT_NE(pad, nullptr);
    const std::string one = compose_pad_page_title(pad, false);
    EXPECT_EQ(one.find("Page"), std::string::npos);
    ASSERT_TRUE(insert_pad_page(pad));
    const std::string two = compose_pad_page_title(pad, false);
    // A search that may only match at position 0, so the title must begin with these words. The
    // inserted page has become the current one, hence number 2.
    EXPECT_EQ(two.rfind("Page 2 ", 0), 0u) << two;
    EXPECT_EQ(graph_series_at_point(pad_current_page(pad), Point{0, 0}), -1) << "not a graph page";
    EXPECT_EQ(graph_series_at_point(nullptr, Point{0, 0}), -1);
}

TEST_F(Release6_Session, ASelectedPipeHasAHandleOnEachVertex)
{
    SInt16 pipe = -1;
    // Takes the first flow that is not an alias; the condition on `pipe` ends the search once one
    // is found.
    for (SInt16 i = 0; i < object_slot_end() && pipe < 0; ++i)
        if (object_exists(i) && kind_in(object_kind(i), kFlowKinds) && !object_record(i)->alias_flag)
            pipe = i;
    ASSERT_GE(pipe, 0) << "the example has a flow";
    Pipe_Geometry g{};
    ASSERT_TRUE(drawn_pipe_geometry(pipe, &g));
    // The expected vertices come from the drawn geometry, so the handles are held against the
    // route as it is on screen, in the same order.
    const std::vector<Point> route = route_point_list(g);
    const std::vector<Rect> handles = pipe_vertex_handle_rects(pipe);
    ASSERT_EQ(handles.size(), route.size());
    // A handle is a square reaching this far on each side of its vertex: with 3 and a vertex at
    // 100 it would run from 97 to 103, 6 wide with its middle at 100.
    const SInt16 half = pipe_hit_tolerance();
    for (size_t i = 0; i < route.size(); ++i) {
        const Point w = model_to_window_point(route[i]);
        EXPECT_EQ(handles[i].right - handles[i].left, 2 * half);
        EXPECT_EQ((handles[i].left + handles[i].right) / 2, w.h);
        EXPECT_EQ((handles[i].top + handles[i].bottom) / 2, w.v);
    }
    // An index that is no object gives no handles.
    EXPECT_TRUE(pipe_vertex_handle_rects(-1).empty());
}

// The partner of ours: serves the print service in this process and keeps each command.
std::vector<std::string> g_commands;
// When false, the callback still records a command but does not acknowledge it.
bool g_answer_commands = true;
// Accepts any conversation, so the service name registered below decides who connects. Kinds of
// transaction not handled here get null.
HDDEDATA partner_callback(UInt32 type, UInt32, HCONV, HSZ, HSZ, HDDEDATA data, std::uintptr_t, std::uintptr_t)
{
    switch (type) {
    case XTYP_CONNECT: return DDE_DATA_TRUE;
    case XTYP_EXECUTE: {
        // The first call has no buffer and only asks for the size; the second copies that many
        // bytes. The text therefore keeps a trailing zero if the sender included one.
        UInt32 size = DdeGetData(data, nullptr, 0, 0);
        std::string text(size, '\0');
        DdeGetData(data, text.data(), size, 0);
        g_commands.push_back(text);
        return g_answer_commands ? DDE_DATA_FACK : nullptr;
    }
    default: return nullptr;
    }
}

// A partner exists as long as this object does: the constructor registers the service and the
// destructor withdraws it, so a scope decides when it is running.
struct Partner {
    UInt32 instance = 0;
    HSZ service = nullptr;
    Partner()
    {
        // Clears the shared list, so that what is found there later was sent to this partner.
        g_commands.clear();
        if (DdeInitialize(&instance, partner_callback, 0, 0) != DMLERR_NO_ERROR)
            return;
        service = DdeCreateStringHandle(instance, "PrintKey", CP_WINANSI);
        DdeNameService(instance, service, nullptr, DNS_REGISTER);
    }
    ~Partner()
    {
        // Skipped when the instance was never set up. With null for the name, all the services of
        // the instance are unregistered.
        if (instance) {
            DdeNameService(instance, nullptr, nullptr, DNS_UNREGISTER);
            DdeUninitialize(instance);
        }
    }
};

// Print from the File menu, the job dialog answered; the sheets printed.
int print_once(const fs::path &sheets)
{
    // Old sheets would be counted as printed by this job.
    fs::remove_all(sheets);
    fs::create_directories(sheets);
    // Pages are written as numbered PNG files here; the folder is set back after the job so that
    // later printing does not land in it.
    set_print_png_folder(sheets.string());
    print_services().find_print_command = [] { return std::string(); };
    // Queued before the menu choice, since the dialog comes up inside the loop.
    script_dialog_click(1);
    post_menu_choice(kFileMenu, kPrintItem);
    run_loop_until_idle();
    // An answer that no dialog used would otherwise go to the next one that opens.
    clear_dialog_script();
    set_print_png_folder("");
    int printed = 0;
    // Counts page-1.png, page-2.png and so on up to the first number that is missing.
    while (fs::exists(sheets / ("page-" + std::to_string(printed + 1) + ".png")))
        ++printed;
    return printed;
}

TEST_F(Release6_Session, PrintGoesToARunningPartnerAndPrintsItselfWithoutOne)
{
    const fs::path sheets = folder / "sheets";
    {
        // The inner scope ends the partner, so that the next print finds none.
        Partner partner;
        ASSERT_NE(partner.instance, 0u);
        EXPECT_EQ(print_once(sheets), 0) << "the partner took the job";
        ASSERT_EQ(g_commands.size(), 1u);
        // The word has 11 characters; the length of 12 takes in the ending zero, which a plain
        // comparison with the literal would leave out.
        EXPECT_EQ(g_commands[0], std::string("PRINTSCREEN", 12)) << "the command with its zero";
        EXPECT_TRUE(print_handoff_on());
    }
    // The partner has gone: Print prints at once, and the hand-off stays off.
    EXPECT_GE(print_once(sheets), 1);
    // One failed try turns the hand-off off.
    EXPECT_FALSE(print_handoff_on());
    // Its constructor empties the command list, so the list staying empty below means that the
    // returned partner was not asked.
    Partner back;
    EXPECT_GE(print_once(sheets), 1);
    EXPECT_TRUE(g_commands.empty()) << "no second try until the program quits";
    // The switched-off state outlives the session, and a later test in this process needs the
    // hand-off on again.
    reset_print_handoff();
}

// A partner that is not running is started when the settings name its program; one that never
// answers leaves the job to the program's own printing, and the hand-off goes off.
TEST_F(Release6_Session, PrintStartsAKnownPartnerAndPrintsItselfWhenItNeverAnswers)
{
    const fs::path marker = folder / "started.txt", program = folder / "printkey.sh";
    std::ofstream(program) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    // Without the execute permission the script could not be started as a program.
    chmod(program.c_str(), 0755);
    // Must be in the settings before the print, which is when the partner's program is looked up.
    ASSERT_TRUE(WritePrivateProfileString("programs", "PrintKey", program.c_str(), settings_file().c_str()));
    EXPECT_GE(print_once(folder / "sheets"), 1) << "no answer: printed as usual";
    // The script runs in a process of its own and may finish after the print, so the file is
    // waited for, at most 50 times 20 ms, about one second.
    for (int i = 0; i < 50 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(marker)) << "the partner's program was started";
    EXPECT_FALSE(print_handoff_on());
    reset_print_handoff();
}

} // namespace

// --- List input rows and flat stories ---

namespace {

// A list input device whose pages bind rows to the entities listed; page 0 is current.
SInt16 add_list_input(const std::vector<std::vector<SInt16>> &pages)
{
    Object_Handle o = new_object_record('L');
    if (!o)
        return -1;
    // One record per page in a single block, each with its own handle of rows. Cleared memory
    // leaves the fields not set below at zero, which also makes page 0 the current one.
    Handle record = NewHandleClear(Size(pages.size() * sizeof(Lid_Info)));
    for (size_t p = 0; p < pages.size(); ++p) {
        Handle rows_h = NewHandleClear(Size(pages[p].size() * sizeof(Slider_Type)));
        for (size_t r = 0; r < pages[p].size(); ++r)
            reinterpret_cast<Slider_Type *>(*rows_h)[r].variable = make_ref(current_simulation_model(), pages[p][r]);
        // Read from the handle after the rows are allocated, not kept across that allocation,
        // which could move the block.
        auto *info = reinterpret_cast<Lid_Info *>(*record);
        info[p].ranges = rows_h;
        info[p].row_count = SInt16(pages[p].size());
        info[p].value_8 = 100;  // the name column
        info[p].value_16 = -1;  // no focus row
    }
    (*o)->kind_record = record;
    (*o)->link_field = SInt32(pages.size());
    (*o)->location = Point{300, 300};
    return add_drawing_object(current_drawing_model(), o);
}

} // namespace

TEST_F(Release6_Session, AListInputRowIsFoundThroughTheDeviceAsRelease8FindsIt)
{
    const SInt16 births = entity_named("births"), deaths = entity_named("deaths"), lifetime = entity_named("lifetime");
    // `births` is bound twice on page 0, to show that the first row wins, and `lifetime` only on
    // page 1, which is not current.
    const SInt16 lid = add_list_input({{births, deaths, births}, {lifetime}});
    ASSERT_GE(lid, 0);
    Drawing_Handle d = current_drawing_model();
    EXPECT_NE(release_variants().copy_lid_row, nullptr);
    // Each variable is looked up through the variant table and through the program's own routine,
    // and both the answer and the copied row must agree.
    for (SInt16 entity : {births, deaths, lifetime}) {
        Slider_Type six{}, eight{};
        // A value left over from here would show up in the comparison if only one of the two
        // routines wrote its result.
        six.value_44 = eight.value_44 = 77; // overwritten: all zero when no row matches
        const bool found6 = release_variants().copy_lid_row(d, lid, entity, &six);
        const bool found8 = copy_lid_row_of_variable(&eight, entity, d, lid, 0, false);
        EXPECT_EQ(found6, found8) << entity;
        EXPECT_EQ(std::memcmp(&six, &eight, sizeof six), 0) << entity;
    }
    // Rows count from 0 within the page given as the last argument: `deaths` is second on page 0,
    // and `lifetime` is first on page 1.
    EXPECT_EQ(lid_row_of_ref(make_ref(current_simulation_model(), deaths), lid_pages_of_ref(d, lid), 0), 1);
    EXPECT_EQ(lid_row_of_ref(make_ref(current_simulation_model(), births), lid_pages_of_ref(d, lid), 0), 0) << "the first";
    EXPECT_EQ(lid_row_of_ref(make_ref(current_simulation_model(), lifetime), lid_pages_of_ref(d, lid), 1), 0);
    EXPECT_EQ(lid_current_page_of_ref(d, lid), 0);
    // The pages are 0 and 1. An index past them gives -1 for the current page, and no row is found
    // even for a variable that is on page 0.
    lid_page_index(object_record(lid)) = 2; // past the last page
    EXPECT_EQ(lid_current_page_of_ref(d, lid), -1);
    Slider_Type none{};
    EXPECT_FALSE(release_variants().copy_lid_row(d, lid, births, &none));
    // A stock is no list input: it gives null for its pages and -1 for the current one, so the
    // lookup can be tried on any object.
    const SInt16 stock = (*entity_at(entity_named("Population")))->object_index;
    EXPECT_EQ(lid_pages_of_ref(d, stock), nullptr);
    EXPECT_EQ(lid_current_page_of_ref(d, stock), -1);
    // A valid page again before the window is drawn.
    lid_page_index(object_record(lid)) = 0;
    // Drawn in both configurations with the row it finds.
    WindowPtr w = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(w, nullptr);
    // Forces a redraw with the device in place. Nothing is compared, the drawing only has to get
    // through.
    InvalRect(&w->portRect);
    run_loop_until_idle();
}

TEST(Release6_Flat_Stories, RemovingAStepDisposesItsNoteAndShrinksTheSteps)
{
    Handle steps = NewHandleClear(Size(3 * sizeof(Story_Entity)));
    auto *s = reinterpret_cast<Story_Entity *>(*steps);
    // Numbers 10, 11 and 12 mark the steps, so that the ones left over can be recognised after a
    // removal.
    for (SInt16 i = 0; i < 3; ++i)
        s[i].place = make_ref(nullptr, SInt16(10 + i));
    s[1].annotation = new_annotation(); // the leak checker sees it go
    SInt16 count = 3;
    // An index equal to the count is already outside. Both refusals answer -1 and leave the count
    // alone.
    EXPECT_EQ(remove_flat_story_step(steps, &count, 3), -1) << "past the end";
    EXPECT_EQ(remove_flat_story_step(steps, &count, -1), -1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(remove_flat_story_step(steps, &count, 1), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(GetHandleSize(steps), Size(2 * sizeof(Story_Entity)));
    // Read again from the handle, because the resize may have moved the block; the old pointer
    // must not be used. Step 12 has moved down into the gap.
    s = reinterpret_cast<Story_Entity *>(*steps);
    EXPECT_EQ(s[0].place.index, 10);
    EXPECT_EQ(s[1].place.index, 12);
    EXPECT_EQ(remove_flat_story_step(steps, &count, 0), 0);
    EXPECT_EQ(remove_flat_story_step(steps, &count, 0), 0) << "the only step";
    EXPECT_EQ(count, 0);
    // The last removal empties the block but keeps the handle, which is still the caller's to
    // dispose of.
    EXPECT_EQ(GetHandleSize(steps), Size(0));
    EXPECT_EQ(remove_flat_story_step(steps, &count, 0), -1);
    DisposeHandle(steps);
}
