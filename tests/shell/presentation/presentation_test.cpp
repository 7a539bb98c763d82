// The presentation services on a real document: the password of a protected button through its
// dialog and through save and reopen, the info window beside its button, transitions through a
// recording effect, tables and pad pages printed to PNG sheets and PDF files, and the report of
// chosen objects. Pads, tables and effects are fakes in the presentation hooks.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/geometry/diagram_window.h"
#include "engine/compiler/compiler_model.h"
#include "shell/presentation/button_support.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/presentation/info_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/pad_printing.h"
#include "shell/printing/page_grid.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "shell/printing/report_printing.h"
#include "shell/palettes/run_palette.h"
#include "shell/documents/save_document.h"
#include "shell/presentation/transitions.h"
#include "store/document/document_file.h"
#include "store/interface/button_password.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "toolbox/events/events.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/password_hash.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the presentation and printing code end to end and checks what it leaves behind: PNG sheets,
// the text of PDF files, saved documents and pixels on the screen. The fixture opens a copy of an
// example document, and its TearDown resets the presentation and print hooks that tests replace.
// The fakes are mostly lambdas without captures, so they report through g_ variables, and a test
// clears the lists among these before it counts on them. Dialog answers and mouse events are
// queued before the call that consumes them.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the password search needs. A file that
// cannot be opened gives an empty string and no failure.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program (no shell) and answers its standard output.
std::string run_output(const std::vector<std::string> &argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. Standard error is left alone, so a
    // tool's complaints show in the test log and do not mix with the answer.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The pointers go into the strings of argv, which stay alive for the whole call. posix_spawnp
    // wants a mutable array ended by a null pointer.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own copy of the write end before it reads. While that copy is open,
    // read would never report the end of the output and the loop would hang.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    // Collects the finished child so that no zombie stays. Its exit status is dropped: a tool that
    // fails or cannot be started shows up as short or empty output.
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

// The page count pdfinfo reports.
int pdf_pages(const fs::path &pdf)
{
    const std::string info = run_output({"pdfinfo", pdf.string()});
    const size_t at = info.find("Pages:");
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow. With no such
    // line, for example when pdfinfo is not installed, the answer is -1, which matches no expected
    // count.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The handle holds the text and its closing zero, while the length fields that tests set beside it
// count the text alone: "Zebra-42" takes 9 bytes and has length 8.
Handle c_string(const std::string &text)
{
    Handle h = NewHandle(Size(text.size() + 1));
    std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

// Compares a printed sheet with tests/fixtures/shell/NAME.png, written instead when
// QUOREL_UPDATE_GOLDEN=1.
void expect_sheet_file(const fs::path &file, const std::string &name)
{
    const fs::path golden = fs::path(QUOREL_FIXTURES) / "shell" / (name + ".png");
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    // In update mode the sheet becomes the new reference and nothing is compared, so the test
    // passes whatever the sheet shows.
    if (update && std::string(update) == "1") {
        fs::copy_file(file, golden, fs::copy_options::overwrite_existing);
        return;
    }
    Png_Image want, have;
    ASSERT_EQ(read_png(golden.string(), &want), noErr) << "missing " << golden << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    ASSERT_EQ(read_png(file.string(), &have), noErr);
    // Both sizes must agree before the loop, which indexes the printed sheet by the reference's
    // pixel count. A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(want.width, have.width);
    ASSERT_EQ(want.height, have.height);
    size_t differ = 0;
    // The mask keeps the three colour bytes and ignores the top byte of the pixel.
    for (size_t i = 0; i < want.pixels.size(); ++i)
        differ += (want.pixels[i] & 0xFFFFFF) != (have.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u) << name;
}

// Fixture for the tests below. The members window and diagram_started double as flags that tell
// TearDown what has to be undone, so a test that replaces the document has to keep window up to
// date, as save_and_reopen does.
class Presentation : public Shell_Session {
protected:
    // The drawing window is left and the diagram stopped while the session still exists. Hooks and
    // services are reset after the session has closed its document, and the compiler's
    // path_reaches_entity is then set back to the store's own function.
    void TearDown() override
    {
        if (window)
            leave_drawing_window(); // entered when opened: the next session starts with no saved port
        if (diagram_started)
            stop_diagram();
        Shell_Session::TearDown();
        set_print_png_folder("");
        reset_print_services();
        reset_print_view_hooks();
        reset_presentation_support_hooks();
        if (diagram_started) {
            reset_diagram_window();
            compiler_model_table().path_reaches_entity = store_compiler_model().path_reaches_entity;
        }
    }

    // population.qrm in its model window, sheets going to PNG files.
    WindowPtr open_model(bool real_diagram = false)
    {
        if (real_diagram) {
            start_diagram();
            diagram_hooks().init_diagram_tools = nullptr;
            diagram_started = true;
        }
        if (!start_with({copy_example("population.qrm")}))
            return nullptr;
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        if (!window)
            return nullptr;
        // Saves the current port and makes the window the drawing target; leave_drawing_window
        // undoes it, in TearDown or before a reopen. The null check above comes first so that
        // TearDown leaves only a window that was entered.
        enter_drawing_window(window);
        print_services().find_print_command = [] { return std::string(); };
        sheets = folder / "sheets";
        fs::create_directories(sheets);
        set_print_png_folder(sheets.string());
        return window;
    }
    // Looked up afresh at each call, so after a reopen it answers the layer of the new document
    // and not a handle from the closed one.
    Drawing_Handle model_layer() const { return (*current_parts().model)->model_layer; }
    // A new object of the kind in the model layer, at a location.
    SInt16 add_object(UInt8 kind, Point at, Drawing_Handle drawing = nullptr)
    {
        // The record is filled in before it joins the drawing, and the answer is the object's
        // index there, which is what tests keep.
        Object_Handle o = new_object_record(kind);
        (*o)->location = at;
        (*o)->story_shown = 1;
        // A button keeps its settings in a second record. It starts zeroed, so a test sets just
        // the fields it is about.
        if (kind == 'N')
            (*o)->kind_record = NewHandleClear(Size(sizeof(Button_Type)));
        return add_drawing_object(drawing ? drawing : model_layer(), o);
    }
    // Answers a pointer into the current document's data. It is stale once the document is closed,
    // which is why tests keep the object index and ask again after each reopen.
    Button_Type *button(SInt16 object) const { return button_record(model_layer(), object); }
    // Counts page-1, page-2 and so on up to the first gap. Sheets left by an earlier job count
    // too, so a test that prints twice has to empty the folder in between.
    int sheet_count() const
    {
        int n = 0;
        while (fs::exists(sheets / ("page-" + std::to_string(n + 1) + ".png")))
            ++n;
        return n;
    }
    Png_Image sheet(int n) const
    {
        Png_Image image;
        EXPECT_EQ(read_png((sheets / ("page-" + std::to_string(n) + ".png")).string(), &image), noErr) << n;
        return image;
    }
    // Writes the open document under a new name, closes it and opens the written file, so what
    // follows works on data that went through the disk. Afterwards handles and pointers into the
    // old document are invalid, while object indexes are still used.
    std::string save_and_reopen(const std::string &name)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary).flush(); // the save replaces a file that is there
        FSSpec spec;
        EXPECT_EQ(path_to_fsspec(path, &spec), noErr);
        EXPECT_TRUE(save_document_safely(reinterpret_cast<Book_Handle>(open_document().book), &spec, kModelDocumentTypeAlt));
        // The window is about to be closed, so it must stop being the drawing target first. The
        // pair is completed below, where the reopened document's window is entered.
        leave_drawing_window();
        set_document_change_state(1);
        close_open_document();
        EXPECT_EQ(open_document_file(path), noErr);
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        enter_drawing_window(window);
        return path;
    }

    WindowPtr window = nullptr;
    fs::path sheets;
    bool diagram_started = false;
};

// --- The password ---

TEST_F(Presentation, PasswordDialogAnswersByTheEntry)
{
    ASSERT_NE(open_model(), nullptr);
    const std::string hash = make_password_hash("Open Sesame");
    struct Case {
        const char *entry; // null: Cancel
        SInt16 answer;
        UInt32 beeps;
    };
    // 1 means the entry matched, 0 that it was wrong, with one beep, and -1 that nothing was
    // decided: Cancel or an empty entry, both silent. Case and a trailing space count, as the
    // second and third cases show.
    const Case cases[] = {{"Open Sesame", 1, 0}, {"open sesame", 0, 1}, {"Open Sesame ", 0, 1}, {"", -1, 0}, {nullptr, -1, 0}};
    for (const Case &c : cases) {
        const UInt32 before = beep_count();
        if (c.entry) {
            script_dialog_text(kPasswordEntryItem, c.entry);
            script_dialog_click(kPasswordOK);
        } else {
            // The right password is entered before Cancel, so -1 can only come from the button and
            // not from the text.
            script_dialog_text(kPasswordEntryItem, "Open Sesame");
            script_dialog_click(kPasswordCancel);
        }
        EXPECT_EQ(ask_button_password(hash), c.answer) << (c.entry ? c.entry : "Cancel");
        EXPECT_EQ(beep_count() - before, c.beeps) << (c.entry ? c.entry : "Cancel");
        // A leftover answer would be taken by the next case's dialog and shift the results from
        // there on.
        EXPECT_EQ(dialog_script_left(), 0u);
    }
    // Typed keys show as bullets and still count as the entry.
    post_typed_text("Open Sesame");
    script_dialog_click(kPasswordOK);
    EXPECT_EQ(ask_button_password(hash), 1);
}

TEST_F(Presentation, ClearPasswordOfAnOlderDocumentIsHashedAndNeverSaved)
{
    ASSERT_NE(open_model(), nullptr);
    const SInt16 object = add_object('N', Point{100, 100});
    Button_Type *b = button(object);
    ASSERT_NE(b, nullptr);
    b->value_0 = 1;
    b->value_10 = kButtonAsksPassword;
    b->text_70 = c_string("Zebra-42");  // as an older release kept it
    b->text_70_length = 8;
    // The first save still writes the clear text; the hash is made when the file is opened again.
    // That is why a second round trip is needed to see a file without the password.
    const std::string older = save_and_reopen("older.qrm");
    EXPECT_NE(slurp(older).find("Zebra-42"), std::string::npos) << "the fixture holds the clear text";
    b = button(object);
    ASSERT_NE(b, nullptr);
    // The text is read by its stored length and not up to a closing zero.
    EXPECT_TRUE(is_password_hash(std::string(*b->text_70, size_t(b->text_70_length))));
    EXPECT_TRUE(button_password_matches(b, "Zebra-42"));
    EXPECT_FALSE(button_password_matches(b, "zebra-42"));
    const std::string saved = save_and_reopen("hashed.qrm");
    EXPECT_EQ(slurp(saved).find("Zebra-42"), std::string::npos) << "the clear text is gone from the file";
    b = button(object);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(button_password_matches(b, "Zebra-42"));
    script_dialog_text(kPasswordEntryItem, "Zebra-42");
    // The dialog must also accept the password against a hash that has itself been saved and
    // loaded.
    script_dialog_click(kPasswordOK);
    EXPECT_EQ(ask_button_password(std::string(*b->text_70, size_t(b->text_70_length))), 1);
    // A button without the option keeps its message as it stands.
    ASSERT_TRUE(make_button_password(b, "new one"));
    EXPECT_TRUE(button_password_matches(b, "new one"));
    EXPECT_FALSE(button_password_matches(b, "Zebra-42"));
}

// --- The info window ---

struct Info_Case {
    SInt16 zoom, offset_h, offset_v;
};

// The button sits at v 120, h 160 in the model. position_66 and value_80 are the window's
// horizontal and vertical offsets from it, and value_64 is its width, as the checks below show.
TEST_F(Presentation, InfoWindowStandsBesideItsButtonInsideTheDrawingWindow)
{
    ASSERT_NE(open_model(true), nullptr);
    const SInt16 object = add_object('N', Point{120, 160});
    Button_Type *b = button(object);
    b->value_0 = kButtonInfoAction;
    b->text_56 = c_string("Births add to the population; deaths take from it.");
    b->text_56_length = SInt16(std::strlen(*b->text_56));
    b->value_62 = 110;
    b->value_64 = 130;
    b->value_68 = 12;
    // Shows the window for one zoom and one pair of offsets and answers its content in global
    // coordinates. Scrolling is set to zero each time so that zoom and offsets alone decide the
    // place.
    auto place = [&](SInt16 zoom, SInt16 h, SInt16 v) {
        current_draw_specs()->zoom = zoom;
        current_draw_specs()->scroll_origin = Point{0, 0};
        button(object)->position_66 = h;
        button(object)->value_80 = v;
        show_info_window(object);
        run_loop_until_idle();
        return window_content_rect(info_window());
    };
    const Rect port = window_content_rect(window);
    // Offsets beyond the right or the bottom edge: flush with that edge.
    Rect r = place(128, 30000, 0);
    EXPECT_EQ(r.right, port.right);
    r = place(128, 0, 30000);
    EXPECT_EQ(r.bottom, port.bottom);
    EXPECT_EQ(r.right - r.left, 130);
    // A negative offset keeps its pixel distance from the button whatever the zoom; a positive
    // one scales with it.
    for (SInt16 zoom : {SInt16(64), SInt16(256)}) {
        const Rect at = place(zoom, -40, -20);
        // An empty rectangle at the button's location is turned into window coordinates by the
        // diagram's own mapping, then into a global point to measure from.
        Rect spot{120, 160, 120, 160};
        diagram_window_rect(&spot);
        const Point button_global = window_point(window, Point{spot.top, spot.left});
        EXPECT_EQ(at.left - button_global.h, -40) << zoom;
        EXPECT_EQ(at.top - button_global.v, -20) << zoom;
        const Rect scaled = place(zoom, 40, 20);
        // A zoom of 128 is 100 %. The offset of 40 becomes 20 pixels at zoom 64 and 80 at zoom
        // 256, while -40 stayed 40 pixels at both.
        EXPECT_EQ(scaled.left - button_global.h, 40 * zoom / 128) << zoom;
    }
    EXPECT_EQ(info_window_button(), object);
    place(128, 38, 0);
    expect_window_image(info_window(), "info_window_text");
    // A drag stores the new place as offsets, model units at 100 %.
    const Rect before = window_content_rect(info_window());
    const Rect frame = window_structure_rect(info_window());
    // Four pixels below the top of the structure, which includes the title bar, and midway across,
    // clear of a close box at the side.
    const Point grip{SInt16(frame.top + 4), SInt16((before.left + before.right) / 2)};
    post_mouse_down(grip);
    post_mouse_move(Point{SInt16(grip.v + 30), SInt16(grip.h + 50)});
    post_mouse_up(Point{SInt16(grip.v + 30), SInt16(grip.h + 50)});
    // GetNextEvent takes the press off the queue, so the move and the release are left for the
    // drag that info_window_click tracks.
    EventRecord down{};
    down.what = mouseDown;
    down.where = grip;
    GetNextEvent(mDownMask, &down);
    info_window_click(&down, inDrag);
    // At zoom 128 a pixel is one model unit, so the drag by 50 and 30 adds straight to the offsets
    // 38 and 0, giving 88 and 30.
    EXPECT_EQ(button(object)->position_66, 38 + 50);
    EXPECT_EQ(button(object)->value_80, 30);
    // Closed, it shows no button.
    hide_info_window();
    EXPECT_EQ(info_window_button(), -1);
}

// --- Transitions ---

std::vector<std::pair<SInt16, bool>> g_effects; // the effect and whether it had a world
// A copy of the last world an effect was given, taken during the effect so that the comparison
// does not depend on how long the world lives.
Png_Image g_world_image;

TEST_F(Presentation, TransitionRunsTheReversedEffectOverAWorldOfThePage)
{
    ASSERT_NE(open_model(true), nullptr);
    presentation_support_hooks().transition_effect = [](SInt16 effect, GWorldPtr world, const Rect *rect) {
        g_effects.emplace_back(effect, world != nullptr);
        if (world)
            g_world_image = image_of_bits(&world->portBits, &world->portRect);
        return true;
    };
    // Static, so that the lambda can set it without a capture.
    static WindowPtr g_deactivated;
    g_deactivated = nullptr;
    presentation_support_hooks().deactivate_view_controls = [](WindowPtr w) { g_deactivated = w; };
    struct Case {
        SInt16 effect;
        bool reverse;
        std::vector<std::pair<SInt16, bool>> runs;
    };
    // A reversed run plays the effect first without a world, then its counterpart with the world
    // of the page: 6 is answered by 7, 17 by 20, and 3 by itself. Without reverse there is just
    // the run with the world.
    const Case cases[] = {
        {6, true, {{6, false}, {7, true}}},
        {3, true, {{3, false}, {3, true}}},
        {3, false, {{3, true}}},
        {17, true, {{17, false}, {20, true}}},
    };
    for (const Case &c : cases) {
        g_effects.clear();
        EXPECT_TRUE(redraw_window_with_effect(c.effect, c.reverse)) << c.effect;
        EXPECT_EQ(g_effects, c.runs) << c.effect;
    }
    EXPECT_EQ(g_deactivated, window) << "the page's controls are drawn inactive in the world";
    g_effects.clear();
    EXPECT_TRUE(run_transition(0, nullptr, nullptr));
    EXPECT_TRUE(run_transition(32, nullptr, nullptr));
    EXPECT_TRUE(g_effects.empty()) << "numbers outside 1 to 31 do nothing";
    // The world holds what a direct redraw of the page shows (the run palette, which floats over
    // the page on the screen, is put away).
    if (WindowPtr palette = control_palette_window())
        HideWindow(palette);
    // Forces a full redraw, so the screen shows the page as drawn directly and not what the
    // transitions left there.
    SetPort(window);
    InvalRect(&window->portRect);
    run_loop_until_idle();
    const Rect content = drawing_content_rect(window);
    size_t differ = 0, ink = 0;
    // The scroll bars' outlines lie over the content's last columns and rows.
    for (int v = content.top; v < content.bottom - 3; ++v)
        for (int h = content.left; h < content.right - 3; ++h) {
            // The world is indexed by window coordinates, the screen by global ones, so the same
            // spot needs converting for one of them.
            const Point at = window_point(window, Point{SInt16(v), SInt16(h)});
            const UInt32 screen = frame_pixel(at.h, at.v) & 0xFFFFFF;
            const UInt32 world = g_world_image.pixels[size_t(v) * size_t(g_world_image.width) + size_t(h)] & 0xFFFFFF;
            ink += world != 0xFFFFFF;
            // The counter goes up for each differing pixel, but just the first five are reported,
            // which keeps a wholly wrong page from flooding the log.
            if (screen != world && differ++ < 5)
                ADD_FAILURE() << "differs at " << h << "," << v << ": " << std::hex << screen << " " << world;
        }
    // Two blank images would also agree, so the page must hold a fair amount of non-white pixels
    // for the comparison to mean anything.
    EXPECT_GT(ink, 500u);
    EXPECT_EQ(differ, 0u);
}

// --- Tables and pad pages ---

std::vector<std::pair<SInt16, SInt16>> g_blocks; // first column and first row of each drawn block
// Global because the draw_page step is a lambda without captures; a test sets it up before it
// prints.
Print_Table g_table;

// Notes which block was asked for and frames a single cell, enough to leave a mark on the sheet.
void draw_fake_table(const Print_Table *table)
{
    g_blocks.emplace_back(table->first_column, table->first_row);
    Rect cell{0, 0, kTableRowHeight, table->first_column_width};
    FrameRect(&cell);
}

// Prints the fake table page through the common job, its sheets opened by the table printing.
OSErr print_fake_table()
{
    // The job calls draw_page once, since it has one page, but own_sheets leaves opening sheets to
    // the table printing, so that one call can give several sheets. The click that answers the
    // print dialog has to be scripted before run_print_job opens it.
    Print_Job_Steps steps;
    steps.pages = 1;
    steps.own_sheets = true;
    steps.draw_page = [](void *, SInt16) {
        const Rect block = table_print_layout(g_table);
        print_table_pages(&g_table, block, 1, 1);
    };
    script_dialog_click(1);
    return run_print_job(steps);
}

TEST_F(Presentation, TablesPrintInBlocksThatFitTheSheet)
{
    ASSERT_NE(open_model(), nullptr);
    presentation_support_hooks().draw_table_page = draw_fake_table;
    g_table = Print_Table{};
    g_table.title = "Population";
    g_table.variables = 3;
    g_table.rows = 100;
    g_blocks.clear();
    EXPECT_EQ(print_fake_table(), noErr);
    EXPECT_EQ(table_print_layout_now().rows_per_block, 40) << "730 / 18";
    // Of the 40 rows that fit, 3 go to the header, leaving 37 for data. Blocks therefore start at
    // rows 1, 38 and 75, and the last holds the remaining 26 of 100.
    const std::vector<std::pair<SInt16, SInt16>> tall{{1, 1}, {1, 38}, {1, 75}};
    EXPECT_EQ(g_blocks, tall) << "37 data rows a block under the repeated header rows";
    EXPECT_EQ(sheet_count(), 3);
    // Printing moves first_row from block to block and has to put it back, or the table would
    // afterwards be shown from its last block.
    EXPECT_EQ(g_table.first_row, 1);
    // No rows or columns: one empty block.
    fs::remove_all(sheets);
    fs::create_directories(sheets);
    g_table.rows = 0;
    g_table.variables = 0;
    g_blocks.clear();
    EXPECT_EQ(print_fake_table(), noErr);
    EXPECT_EQ(g_blocks.size(), 1u);
    EXPECT_EQ(sheet_count(), 1);
}

TEST_F(Presentation, WideTableFootersCountTheBlocksInPrintOrder)
{
    ASSERT_NE(open_model(), nullptr);
    set_print_png_folder("");
    set_standard_file_folder(folder.string());
    presentation_support_hooks().draw_table_page = draw_fake_table;
    g_table = Print_Table{};
    g_table.title = "Wide";
    g_table.variables = 20; // (542 - 80) / 60 = 7 columns a block: 7, 7 and 6
    g_table.rows = 10;
    g_blocks.clear();
    Print_Job_Steps steps;
    steps.pages = 1;
    steps.own_sheets = true;
    steps.draw_page = [](void *, SInt16) { print_table_pages(&g_table, table_print_layout(g_table), 1, 1); };
    // The first click answers the print dialog; the file name and the second click answer the save
    // dialog that follows it. The order of the script must match the order in which the dialogs
    // open.
    script_dialog_click(1);
    script_dialog_text(sfItemNameField, "wide.pdf");
    script_dialog_click(sfItemOpenButton);
    EXPECT_EQ(run_print_job(steps), noErr);
    const std::vector<std::pair<SInt16, SInt16>> wide{{1, 1}, {8, 1}, {15, 1}};
    EXPECT_EQ(g_blocks, wide);
    const fs::path pdf = folder / "wide.pdf";
    // With -raw the text comes in the order in which it was drawn, and the closing dash sends it
    // to standard output.
    const std::string text = run_output({"pdftotext", "-raw", pdf.string(), "-"});
    const size_t one = text.find("Wide: (1)"), two = text.find("Wide: (2)"), three = text.find("Wide: (3)");
    // The footers must be found before their places are compared, since npos is the largest value
    // and could satisfy EXPECT_LT.
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    ASSERT_NE(three, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_EQ(pdf_pages(pdf), 3);
}

TEST_F(Presentation, NarrowBlockHasNoTitle)
{
    ASSERT_NE(open_model(), nullptr);
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 60, 200};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    // Draws a header into the cleared world and counts the non-white pixels where the title would
    // stand. For the wide block that is rows 37 to 47 and columns 3 to 103. The 200 in the index
    // is the width of the world and must follow bounds.
    auto title_ink = [&](Rect block) {
        EraseRect(&bounds);
        Print_Table table;
        table.title = "T";
        draw_table_print_header(table, 0, block);
        const Png_Image image = image_of_bits(&world->portBits, &bounds);
        int ink = 0; // inside the frame, between the rule and the bottom
        for (int v = block.bottom - 13; v < block.bottom - 2; ++v)
            for (int h = block.left + 3; h < block.right - 16; ++h)
                ink += (image.pixels[size_t(v) * 200 + size_t(h)] & 0xFFFFFF) != 0xFFFFFF;
        return ink;
    };
    EXPECT_GT(title_ink(Rect{0, 0, 50, 120}), 0);
    // A block 29 wide still leaves columns 3 to 12 to look at, so the zero means that no title was
    // drawn and not that nothing was searched.
    EXPECT_EQ(title_ink(Rect{0, 0, 50, 29}), 0);
    DisposeGWorld(world);
}

TEST_F(Presentation, SmallPadPrintsOnOneSheetFramedThirtyPixelsIn)
{
    ASSERT_NE(open_model(), nullptr);
    // A wide, flat oval stands in for the graph, giving the reference image something inside the
    // frames.
    presentation_support_hooks().draw_pad_page = [](SInt16, Handle) {
        Rect curve{40, 20, 60, 280};
        PaintOval(&curve);
    };
    Print_Job_Steps steps;
    steps.pages = 1;
    steps.own_sheets = true;
    steps.draw_page = [](void *, SInt16) {
        print_pad_page(kGraphPage, nullptr, Print_Pad_Style{}, Rect{0, 0, 200, 300}, 1, 1);
    };
    script_dialog_click(1);
    EXPECT_EQ(run_print_job(steps), noErr);
    EXPECT_EQ(pad_print_grid_now().across, 1);
    EXPECT_EQ(pad_print_grid_now().down, 1);
    ASSERT_EQ(sheet_count(), 1);
    // The page starts at (30, 31) of the sheet; the pad 30 more in, its outer frame 9 out.
    const Png_Image s = sheet(1);
    // Takes positions relative to the pad, so negative ones lie in its margin: (-9, 100) is column
    // 51, row 161 of the sheet. The two frames are black with white between them at -6.
    auto pixel = [&](int h, int v) { return s.pixels[size_t(v + 31 + 30) * size_t(s.width) + size_t(h + 30 + 30)] & 0xFFFFFF; };
    EXPECT_EQ(pixel(-9, 100), 0u) << "outer frame";
    EXPECT_EQ(pixel(-3, 100), 0u) << "inner frame";
    EXPECT_EQ(pixel(-6, 100), 0xFFFFFFu);
    expect_sheet_file(sheets / "page-1.png", "pad_page_frames");
}

// --- The report ---

Rect g_sector_frame{100, 100, 1300, 1114}; // 1014 wide: twice the room of an item
std::vector<SInt16> g_draw_zooms;
// Index of the pad whose pages the report_pages fake offers; -1 matches no object.
SInt16 g_pad_object = -1;

TEST_F(Presentation, ReportPrintsChosenObjectsInNameOrderWithTablesLast)
{
    ASSERT_NE(open_model(), nullptr);
    set_print_png_folder("");
    set_standard_file_folder(folder.string());
    // The example's own note is framed, which the report takes as titled: plain, it is left out.
    Drawing_Handle layer = model_layer();
    // Unframes text objects that came with the example, so that with nothing added yet the report
    // has nothing to print and the alert below is reached.
    for (SInt16 i = first_object_index(layer), end = object_index_end(layer); i >= 0 && i < end; i = next_object_index(layer, i))
        if (Object_Handle o = drawing_object_handle(layer, i); o && (*o)->kind == 't')
            (*o)->text_option = 0;
    // Nothing chosen: the alert, no job.
    print_chosen_objects();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Choose something to print first.");
    alerts.clear();
    // Three titled text blocks, a sector and a pad with a marked table page.
    const char *names[] = {"Gamma notes", "Alpha notes", "Beta notes"};
    for (int i = 0; i < 3; ++i) {
        const SInt16 t = add_object('t', Point{SInt16(50 + 40 * i), 50});
        Object_Handle o = drawing_object_handle(model_layer(), t);
        (*o)->text_option = 1;
        (*o)->name_or_members = c_string(names[i]);
        (*o)->text = c_string(std::string("Text of ") + names[i]);
        (*o)->text_length = SInt16(std::strlen(*(*o)->text));
    }
    const SInt16 untitled = add_object('t', Point{300, 50});
    (*drawing_object_handle(model_layer(), untitled))->text_option = 0;
    const SInt16 sector = add_object('g', Point{100, 100});
    Object_Handle so = drawing_object_handle(model_layer(), sector);
    (*so)->text_option = 1;
    (*so)->frame = g_sector_frame;
    (*so)->name_or_members = c_string("Sector of births");
    g_pad_object = add_object('D', Point{400, 400});
    // Replaces the drawing of the diagram with a note of the zoom in force, which shows at what
    // scale the sector was asked for.
    diagram_hooks().draw_diagram_update = [](WindowPtr) { g_draw_zooms.push_back(current_draw_specs()->zoom); };
    Presentation_Support_Hooks &h = presentation_support_hooks();
    // The report asks about an object and gets its pages through the add callback. Only the pad
    // answers, with one table page numbered 2; other objects add nothing.
    h.report_pages = [](SInt16 object, void (*add)(SInt16, SInt16, void *), void *context) {
        if (object == g_pad_object)
            add(kReportTable, 2, context);
    };
    // A title that sorts before "Alpha notes". The table still has to come last, so its place
    // cannot come from the name.
    h.report_page_title = [](SInt16, SInt16, Str255 title) { CopyCToPStr("Aardvark table", title); };
    h.print_report_table = [](SInt16, SInt16 page) {
        g_table = Print_Table{};
        g_table.title = "Marked";
        g_table.variables = 2;
        g_table.rows = 5;
        print_table_pages(&g_table, table_print_layout(g_table), page, 2);
    };
    h.draw_table_page = draw_fake_table;
    g_draw_zooms.clear();
    script_dialog_click(1);
    script_dialog_text(sfItemNameField, "report.pdf");
    script_dialog_click(sfItemOpenButton);
    print_chosen_objects();
    EXPECT_EQ(dialog_script_left(), 0u);
    // The earlier alert was cleared, so an empty list shows that this time the objects were
    // accepted as chosen.
    EXPECT_TRUE(alerts.empty());
    // The model window behind the dialogs is drawn on the screen at its own zoom meanwhile.
    EXPECT_EQ(std::count(g_draw_zooms.begin(), g_draw_zooms.end(), SInt16(64)), 1) << "the sector drawn once at half size";
    EXPECT_EQ(std::count(g_draw_zooms.begin(), g_draw_zooms.end(), SInt16(128)), SInt32(g_draw_zooms.size()) - 1)
        << "no other zoom";
    // The report changes the shared zoom to draw the sector and must restore it, or the model
    // window would stay at half size.
    EXPECT_EQ(current_draw_specs()->zoom, 128);
    const fs::path pdf = folder / "report.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(pdf_pages(pdf), 3);
    // Page by page: the text items by name and the first number, the sector and the second, the
    // table alone with its footer.
    auto page_text = [&](int n) {
        // Giving the same number as first and last page limits the text to that one page.
        return run_output({"pdftotext", "-raw", "-f", std::to_string(n), "-l", std::to_string(n), pdf.string(), "-"});
    };
    const std::string one = page_text(1), two = page_text(2), three = page_text(3);
    EXPECT_NE(one.find("Report of"), std::string::npos) << one;
    const size_t a = one.find("Alpha notes"), b = one.find("Beta notes"), g = one.find("Gamma notes");
    ASSERT_NE(a, std::string::npos) << one;
    ASSERT_NE(b, std::string::npos) << one;
    ASSERT_NE(g, std::string::npos) << one;
    EXPECT_LT(a, b);
    EXPECT_LT(b, g);
    // The page number is looked for as a line of its own, so a digit within other text does not
    // count.
    EXPECT_NE(one.find("\n1\n"), std::string::npos) << one;
    EXPECT_NE(two.find("Sector of births"), std::string::npos) << two;
    EXPECT_NE(two.find("\n2\n"), std::string::npos) << two;
    EXPECT_NE(three.find("Marked: (1)"), std::string::npos) << three;
    // No text item may run on to the table's page.
    EXPECT_EQ(three.find("Alpha"), std::string::npos);
}

} // namespace
