// Printing through the program: a drawing printed over a 2 x 3 page grid to the PNG destination
// (page order, range, copies), to a PDF file checked with poppler's tools, the equation view and
// the paged picture window through fake views, the page marks on screen, Page Setup kept through
// save and reopen, and Save as Picture. The diagram is a fake drawing in the diagram hook that
// marks each grid page with a square at a place of its own.
#include "tests/shell/shell_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/geometry/diagram_window.h"
#include "engine/compiler/compiler_model.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/page_grid.h"
#include "shell/printing/print_jobs.h"
#include "shell/palettes/run_palette.h"
#include "shell/printing/view_picture.h"
#include "store/document/document_file.h"
#include "store/document/print_setup.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the whole program through scripted dialogs and checks what printing leaves behind.
// Printing_test's fixture opens a copied example document, lays its drawing over a grid of pages
// and sends printed sheets to a folder as page-1.png, page-2.png and so on. The tests queue dialog
// answers first, then call the print or save command, then read sheets, alerts, hook records and
// the dialog script's remainder. Pages are recognised by the squares that the fake drawing paints
// and the helpers look for at the same places. Flags, hooks and destinations are shared program
// state, so teardown puts them back.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// Items of the page setup and job dialogs.
enum : SInt16 { kOK = 1, kCancel = 2, kA4 = 6, kLandscape = 10 };
enum : SInt16 { kFromText = 6, kToText = 8, kCopiesText = 10 };

// The place of grid page (column, row)'s square, in the page's own coordinates.
Point marker_at(int column, int row) { return Point{SInt16(40 + 40 * row), SInt16(40 + 40 * column)}; }

// The fake diagram: each grid page framed, with its square and a label, in model coordinates.
void draw_fake_pages(WindowPtr)
{
    // Drawing is skipped when no drawing is current, since the page counts below come from its
    // specs.
    const Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return;
    const Page_Grid &grid = page_grid();
    PenNormal();
    for (int row = 1; row <= specs->pages_down; ++row)
        for (int column = 1; column <= specs->pages_across; ++column) {
            // Columns and rows count from 1, so page (2, 3) starts one page width across and two
            // page heights down.
            const SInt16 top = SInt16((row - 1) * grid.page_height), left = SInt16((column - 1) * grid.page_width);
            Rect frame{SInt16(top + 20), SInt16(left + 20), SInt16(top + grid.page_height - 40), SInt16(left + grid.page_width - 20)};
            // Going through the model-to-window mapping lets the same drawing follow the zoom and
            // scroll origin, which the printing tests rely on to tell pages apart.
            model_to_window_rect(&frame);
            FrameRect(&frame);
            const Point m = marker_at(column, row);
            Rect square{SInt16(top + m.v), SInt16(left + m.h), SInt16(top + m.v + 20), SInt16(left + m.h + 20)};
            model_to_window_rect(&square);
            PaintRect(&square);
            // The label sits at 300 down, below the lowest square of a three-row grid, which ends
            // at 40 + 120 + 20 = 180, so its ink cannot be taken for a marker.
            Point at = model_to_window_point(Point{SInt16(top + 300), SInt16(left + 200)});
            MoveTo(at.h, at.v);
            Str255 label;
            CopyCToPStr(("column " + std::to_string(column) + ", row " + std::to_string(row)).c_str(), label);
            DrawString(label);
        }
}

// Reads in binary mode so that bytes arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program (no shell) and answers what it wrote to its standard output.
std::string run_output(const std::vector<std::string> &argv)
{
    // fds[0] is the end the parent reads, fds[1] the end that becomes the child's standard output.
    int fds[2];
    if (pipe(fds) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    // The argument list must end in a null pointer. The other pointers refer to the strings in
    // argv, which outlive the spawn call.
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed before reading, or read would wait for
    // an end of file that cannot come.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reading goes on until the child closes its output, and before the wait, because a child with
    // more output than the pipe holds would otherwise block. If the spawn failed, the loop is
    // skipped and the answer is empty.
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    // Collects the finished child so no zombie stays behind. Its exit status is not looked at, so
    // callers judge by the text alone.
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

// The value of a "Name:   value" line of pdfinfo's report.
std::string info_field(const std::string &report, const std::string &name)
{
    // With "Pages:" and a line "Pages:          6", the search skips the blanks and returns "6",
    // up to but without the line end. A name that is absent gives an empty string.
    size_t at = report.find(name);
    if (at == std::string::npos)
        return std::string();
    at = report.find_first_not_of(' ', at + name.size());
    return report.substr(at, report.find('\n', at) - at);
}

// Fixture that owns the sheet folder's path and the printing switches for one test. open_grid must
// succeed before the helpers are used, because they work on the current document and on the folder
// it creates.
class Printing : public Shell_Session {
protected:
    // The real diagram is stopped while the session still exists, and the hooks and tables are
    // restored after the session has closed, so that nothing set here carries over into the next
    // test.
    void TearDown() override
    {
        if (diagram_started)
            stop_diagram();
        Shell_Session::TearDown();
        set_print_png_folder("");
        reset_print_services();
        reset_print_view_hooks();
        if (diagram_started) {
            reset_diagram_window();
            // The compiler model's entry is pointed back at the store's own function, undoing what
            // starting the real diagram may have left in the shared table.
            compiler_model_table().path_reaches_entity = store_compiler_model().path_reaches_entity;
        }
    }

    // population.qrm in its model window, the drawing laid over `across` x `down` pages, printed
    // sheets going to PNG files; drawn by the diagram itself, or by the fake drawing.
    WindowPtr open_grid(SInt16 across = 2, SInt16 down = 3, bool real_diagram = false)
    {
        // The real diagram has to be started before the document is opened, and the flag is set so
        // that TearDown knows to undo it.
        if (real_diagram) {
            start_diagram();
            diagram_hooks().init_diagram_tools = nullptr; // printing needs no tool palettes
            diagram_started = true;
        }
        // A failed start or a missing window is answered with null, which the tests turn into a
        // fatal failure before touching the document.
        if (!start_with({copy_example("population.qrm")}))
            return nullptr;
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        if (!window)
            return nullptr;
        // With the real diagram running, its own drawing hook stays in place. Otherwise the marker
        // drawing takes over once the window is open.
        if (!real_diagram)
            diagram_hooks().draw_diagram_update = draw_fake_pages;
        // The test answers the search for a print command itself, so the result does not depend on
        // what the machine has installed.
        print_services().find_print_command = [] { return std::string(); };
        Draw_Specs *specs = current_draw_specs();
        specs->pages_across = across;
        specs->pages_down = down;
        setup_page_grid(0);
        sheets = folder / "sheets";
        fs::create_directories(sheets);
        set_print_png_folder(sheets.string());
        return window;
    }
    Print_Setup_Handle setup() const { return current_print_setup(); }
    // The reference points into a handle's block, so it is good only while that block stays put.
    // The tests fetch it afresh at each use instead of keeping it.
    TPrint &record() const { return **print_record_handle(setup()); }
    // Sets or clears one bit of the open book's preferences and leaves the others alone. The
    // change stays until it is set again, so a test that loops over cases must set both order
    // flags each time.
    void set_book_flag(UInt32 bit, bool on)
    {
        auto *prefs = reinterpret_cast<Book_Prefs *>(*(*reinterpret_cast<Book_Handle>(current_parts().book))->prefs);
        prefs->flag_word = on ? prefs->flag_word | bit : prefs->flag_word & ~bit;
    }
    // Prints the diagram pages through the front window, the job dialog answered with `steps`.
    SInt16 print_pages(const std::vector<std::pair<SInt16, const char *>> &steps = {})
    {
        for (const auto &s : steps)
            script_dialog_text(s.first, s.second);
        script_dialog_click(kOK);
        const SInt16 err = print_front_window();
        EXPECT_EQ(dialog_script_left(), 0u);
        clear_dialog_script();
        return err;
    }
    // Counts upwards from page-1.png to the first number that is missing, so a gap would hide the
    // sheets after it.
    int sheet_count() const
    {
        int n = 0;
        while (fs::exists(sheets / ("page-" + std::to_string(n + 1) + ".png")))
            ++n;
        return n;
    }
    // Numbers start at 1. A file that cannot be read is reported but does not stop the test, and
    // the image that comes back is then not usable for pixel lookups, so check sheet_count first.
    Png_Image sheet(int n) const
    {
        Png_Image image;
        EXPECT_EQ(read_png((sheets / ("page-" + std::to_string(n) + ".png")).string(), &image), noErr) << n;
        return image;
    }
    // Needed between jobs, since a one-sheet job after a six-sheet job would leave the old page-2
    // to page-6 in place and sheet_count would still say 6.
    void clear_sheets()
    {
        fs::remove_all(sheets);
        fs::create_directories(sheets);
    }

    WindowPtr window = nullptr;
    fs::path sheets;
    // Set when open_grid started the real diagram, and read twice in TearDown.
    bool diagram_started = false;
};

// A pixel of a US Letter sheet in its page's coordinates (the page starts at (30, 31)).
UInt32 page_pixel(const Png_Image &sheet, int h, int v)
{
    // Page point (0, 0) is sheet column 30, row 31. The mask drops the top byte, so black compares
    // as 0 and white as 0xFFFFFF. There is no range check, so h and v must stay on the sheet.
    return sheet.pixels[size_t(v + 31) * size_t(sheet.width) + size_t(h + 30)] & 0xFFFFFF;
}

// The grid page whose square a sheet shows; (0, 0) for none or more than one.
std::pair<int, int> shown_page(const Png_Image &sheet, int across, int down)
{
    // Counting the hits catches a sheet on which two pages were drawn over each other or the scale
    // was wrong, which a search stopping at the first square would miss.
    std::pair<int, int> found{0, 0};
    int count = 0;
    for (int row = 1; row <= down; ++row)
        for (int column = 1; column <= across; ++column) {
            const Point m = marker_at(column, row);
            // Adding 10 samples the middle of the 20-pixel square, so a shift of a pixel or so
            // does not change the answer.
            if (page_pixel(sheet, m.h + 10, m.v + 10) == 0) {
                found = {column, row};
                ++count;
            }
        }
    return count == 1 ? found : std::pair<int, int>{0, 0};
}

// Ink inside a rectangle of a sheet's page.
bool ink_in(const Png_Image &sheet, Rect r)
{
    // The right and bottom edges are left out, as in QuickDraw rectangles. Grey counts as ink too,
    // because the test is for anything that is not white.
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            if (page_pixel(sheet, h, v) != 0xFFFFFF)
                return true;
    return false;
}

// Compares a printed sheet's PNG file with tests/fixtures/shell/NAME.png, which is written instead
// when QUOREL_UPDATE_GOLDEN=1.
void expect_sheet_file(const fs::path &file, const std::string &name)
{
    const fs::path golden = fs::path(QUOREL_FIXTURES) / "shell" / (name + ".png");
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    // In update mode the printed sheet becomes the expected one and nothing is compared, so the
    // new images have to be looked at before they are kept.
    if (update && std::string(update) == "1") {
        fs::copy_file(file, golden, fs::copy_options::overwrite_existing);
        return;
    }
    Png_Image want, have;
    ASSERT_EQ(read_png(golden.string(), &want), noErr) << "missing " << golden << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    ASSERT_EQ(read_png(file.string(), &have), noErr);
    // Both sizes are asserted first because the loop below walks the two pixel arrays with one
    // index.
    ASSERT_EQ(want.width, have.width) << name;
    ASSERT_EQ(want.height, have.height) << name;
    size_t differ = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i)
        differ += (want.pixels[i] & 0xFFFFFF) != (have.pixels[i] & 0xFFFFFF);
    if (differ) {
        // The sheet is copied out to the test's temporary folder so that it can be looked at after
        // the failure.
        const fs::path got = fs::path(::testing::TempDir()) / (name + ".actual.png");
        fs::copy_file(file, got, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << name << ": " << differ << " pixels differ; the printed page is in " << got;
    }
}

// --- Diagram pages ---

TEST_F(Printing, ForwardOrderPrintsTheRowsPageByPage)
{
    // Uses the real diagram, unlike most tests here, because the sheets are compared with stored
    // images of its drawing.
    ASSERT_NE(open_grid(2, 3, true), nullptr);
    ASSERT_TRUE(print_record_valid(setup()));
    // This flag turns the page breaks on, and with them the page numbers looked for at the foot of
    // the sheets.
    set_pref_flag_9(current_parts().play, true);
    // The view is remembered because printing has to move the origin and zoom to reach the pages,
    // and must put both back.
    const Point origin = current_draw_specs()->scroll_origin;
    const SInt16 zoom = current_draw_specs()->zoom;
    EXPECT_EQ(print_pages(), noErr);
    ASSERT_EQ(sheet_count(), 6);
    for (int n = 1; n <= 6; ++n) {
        const Png_Image page = sheet(n);
        ASSERT_EQ(page.width, 612);
        // The area is centred on 276, half of the 552-pixel page width, near the foot of the
        // 730-pixel page height.
        EXPECT_TRUE(ink_in(page, Rect{700, 256, 724, 296})) << "sheet " << n << " carries its number at the foot";
        expect_sheet_file(sheets / ("page-" + std::to_string(n) + ".png"), "diagram_page_" + std::to_string(n));
    }
    // The view is as it was, and nothing was said.
    EXPECT_EQ(current_draw_specs()->scroll_origin.v, origin.v);
    EXPECT_EQ(current_draw_specs()->scroll_origin.h, origin.h);
    EXPECT_EQ(current_draw_specs()->zoom, zoom);
    EXPECT_EQ(printing_mode(), kNotPrinting);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Printing, PageOrderRangeAndCopiesDecideTheSheets)
{
    ASSERT_NE(open_grid(), nullptr);
    using Pages = std::vector<std::pair<int, int>>;
    // The expected sheets are (column, row) pairs in printing order. The flags and the spool or
    // draft loop are set before the job, the dialog steps are typed into it.
    struct Case {
        const char *what;
        bool down_first, last_first;
        std::vector<std::pair<SInt16, const char *>> dialog;
        UInt8 loop;
        Pages sheets;
    };
    // Across first on a grid two wide, page n lies in row (n - 1) / 2 + 1 and column (n - 1) % 2 +
    // 1, so 5..6 is row 3. Copies repeat the whole range, 5, 6, 5, 6. With last page first, 2..2
    // still means page 2 of the forward numbering at (2, 1), not the second sheet to come out,
    // which would be (1, 3).
    const Case cases[] = {
        {"down then across", true, false, {}, bSpoolLoop, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}},
        {"last page first", false, true, {}, bSpoolLoop, {{2, 3}, {1, 3}, {2, 2}, {1, 2}, {2, 1}, {1, 1}}},
        {"down then across, last first", true, true, {}, bSpoolLoop, {{2, 3}, {2, 2}, {2, 1}, {1, 3}, {1, 2}, {1, 1}}},
        {"range 2..2", false, false, {{kFromText, "2"}, {kToText, "2"}}, bSpoolLoop, {{2, 1}}},
        {"range 2..2 last first", false, true, {{kFromText, "2"}, {kToText, "2"}}, bSpoolLoop, {{2, 1}}},
        {"two copies of 5..6", false, false, {{kFromText, "5"}, {kToText, "6"}, {kCopiesText, "2"}}, bSpoolLoop,
         {{1, 3}, {2, 3}, {1, 3}, {2, 3}}},
        {"draft loop makes one copy", false, false, {{kFromText, "6"}, {kToText, "6"}, {kCopiesText, "3"}}, bDraftLoop, {{2, 3}}},
    };
    for (const Case &c : cases) {
        clear_sheets();
        set_book_flag(kPrintDownThenAcross, c.down_first);
        set_book_flag(kPrintLastPageFirst, c.last_first);
        // The loop kind is written into the print record for each case, since the previous case's
        // value would otherwise remain.
        record().prJob.bJDocLoop = c.loop;
        EXPECT_EQ(print_pages(c.dialog), noErr) << c.what;
        ASSERT_EQ(sheet_count(), int(c.sheets.size())) << c.what;
        for (int n = 1; n <= sheet_count(); ++n)
            EXPECT_EQ(shown_page(sheet(n), 2, 3), c.sheets[size_t(n - 1)]) << c.what << ", sheet " << n;
    }
    // Page 6 printed first is the same sheet as page 6 printed last.
    set_book_flag(kPrintDownThenAcross, false);
    set_book_flag(kPrintLastPageFirst, false);
    record().prJob.bJDocLoop = bSpoolLoop;
    clear_sheets();
    print_pages();
    const Png_Image forward_6 = sheet(6);
    set_book_flag(kPrintLastPageFirst, true);
    clear_sheets();
    print_pages();
    // Comparing whole sheets shows that a page's image does not depend on which pages were drawn
    // before it.
    EXPECT_EQ(sheet(1).pixels, forward_6.pixels);
}

TEST_F(Printing, NumbersFollowThePageOrderAndMarksShowOnlyWhenAsked)
{
    ASSERT_NE(open_grid(), nullptr);
    set_book_flag(kPrintDownThenAcross, true);
    // Arguments are column, then row. Down first on three rows gives (1, 3) = 3 and (2, 1) = 3 + 1
    // = 4. Across first on two columns gives (1, 3) = 2 * 2 + 1 = 5 and (2, 1) = 2.
    EXPECT_EQ(diagram_page_number(1, 3), 3);
    EXPECT_EQ(diagram_page_number(2, 1), 4);
    set_book_flag(kPrintDownThenAcross, false);
    EXPECT_EQ(diagram_page_number(1, 3), 5);
    EXPECT_EQ(diagram_page_number(2, 1), 2);
    // Without page breaks shown the foot of a page stays blank.
    set_pref_flag_9(current_parts().play, false);
    print_pages({{kFromText, "1"}, {kToText, "1"}});
    ASSERT_EQ(sheet_count(), 1);
    EXPECT_FALSE(ink_in(sheet(1), Rect{700, 256, 724, 296}));
}

TEST_F(Printing, CancelAndMissingRecordPrintNothing)
{
    ASSERT_NE(open_grid(), nullptr);
    script_dialog_click(kCancel);
    // Cancelling is reported by its own result code and, unlike an error, brings up no alert.
    EXPECT_EQ(print_front_window(), iPrAbort);
    EXPECT_EQ(sheet_count(), 0);
    EXPECT_TRUE(alerts.empty()) << "a cancelled job says nothing";
    // A record not set up prints nothing and says so.
    (*setup())->valid = 0;
    // No job dialog is scripted here, because the missing setup stops the job before one would
    // open.
    EXPECT_EQ(print_front_window(), kPrintSetupMissing);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Choose Page Setup and a printer first.");
    // An empty grid opens no job at all.
    (*setup())->valid = 1;
    alerts.clear();
    current_draw_specs()->pages_across = 0;
    // The click is queued only to prove that no dialog takes it: the script must still hold one
    // step afterwards.
    script_dialog_click(kOK);
    EXPECT_EQ(print_diagram_pages(), noErr);
    EXPECT_EQ(dialog_script_left(), 1u) << "no job dialog";
    clear_dialog_script();
}

TEST_F(Printing, PdfFileHoldsTheGridsPagesOnTheChosenPaper)
{
    ASSERT_NE(open_grid(), nullptr);
    // Without a PNG folder the job asks for a file name and writes a PDF there instead.
    set_print_png_folder("");
    set_pref_flag_9(current_parts().play, true);
    set_standard_file_folder(folder.string());
    script_dialog_click(kA4);
    script_dialog_click(kLandscape);
    script_dialog_click(kOK);
    page_setup_dialog();
    ASSERT_EQ(record().printX[kPrintXPaper], kPaperA4);
    const Draw_Specs *specs = current_draw_specs();
    // The page count is read after Page Setup, since changing the paper may change how many pages
    // the drawing needs. At least the original six are expected.
    const int pages = specs->pages_across * specs->pages_down;
    ASSERT_GE(pages, 6);
    // The first OK answers the job dialog, the name and button after it answer the file dialog, in
    // the order in which they open.
    script_dialog_click(kOK);
    script_dialog_text(sfItemNameField, "grid.pdf");
    script_dialog_click(sfItemOpenButton);
    EXPECT_EQ(print_front_window(), noErr);
    EXPECT_EQ(dialog_script_left(), 0u);
    const fs::path pdf = folder / "grid.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = run_output({"pdfinfo", pdf.string()});
    EXPECT_EQ(info_field(info, "Pages:"), std::to_string(pages)) << info;
    // A4 is 595 x 842 points, so landscape swaps the two. Thirteen characters are compared, which
    // leaves out the paper name that pdfinfo may add.
    EXPECT_EQ(info_field(info, "Page size:").substr(0, 13), "842 x 595 pts") << info;
    // The last "-" makes pdftotext write to its standard output, where run_output collects it. The
    // text looked for, such as "- 3 -", is the page number at the foot.
    const std::string text = run_output({"pdftotext", "-raw", pdf.string(), "-"});
    for (int n = 1; n <= pages; ++n)
        EXPECT_NE(text.find("- " + std::to_string(n) + " -"), std::string::npos) << n << ": " << text;
}

TEST_F(Printing, FailedPdfIsReportedOnceAndLeavesNoFile)
{
    ASSERT_NE(open_grid(), nullptr);
    set_print_png_folder("");
    set_standard_file_folder(folder.string());
    script_dialog_click(kOK);
    script_dialog_text(sfItemNameField, "full.pdf");
    script_dialog_click(sfItemOpenButton);
    // The failure message needs an answer of its own. One alert in the end shows that the error
    // was not reported again further up.
    script_dialog_click(1); // the message
    // Writing fails after 200 bytes as if the disk were full. The limit is lifted straight after
    // the job so that later writes are not affected.
    set_file_write_limit(200);
    const SInt16 err = print_front_window();
    set_file_write_limit(-1);
    EXPECT_EQ(err, dskFulErr);
    EXPECT_FALSE(fs::exists(folder / "full.pdf"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "The document could not be printed.");
}

TEST_F(Printing, OneViewPrintsWhatTheWindowShowsAtFullSize)
{
    ASSERT_NE(open_grid(), nullptr);
    current_draw_specs()->zoom = 64;
    // The origin is the top left corner of page (2, 2) in model coordinates. If the small zoom
    // were kept on paper, the squares would shrink and shown_page would not find that page.
    current_draw_specs()->scroll_origin = Point{SInt16(page_grid().page_height), SInt16(page_grid().page_width)};
    script_dialog_click(kOK);
    EXPECT_EQ(print_diagram_view(), noErr);
    ASSERT_EQ(sheet_count(), 1);
    EXPECT_EQ(shown_page(sheet(1), 2, 3), std::make_pair(2, 2)) << "the page at the window's origin, at 100 %";
    EXPECT_EQ(current_draw_specs()->zoom, 64);
}

// --- Page marks on screen ---

TEST_F(Printing, PageBreaksOnScreenAtZoom256And64)
{
    ASSERT_NE(open_grid(), nullptr);
    // With no diagram drawing, the window shows the page marks alone, so black pixels can only
    // come from them.
    diagram_hooks().draw_diagram_update = nullptr;
    set_pref_flag_9(current_parts().play, true);
    const Page_Grid &grid = page_grid();
    // Edge is the thickness expected in pixels: 256 / 64 = 4 and 64 / 64 = 1. At the small zoom
    // the number is expected to be left out.
    struct Case {
        SInt16 zoom;
        Point origin;
        const char *golden;
        SInt16 edge;
        bool numbered;
        SInt16 column, row; // the page whose number is looked for
    };
    // At 256 the last page's corner and number; at 64 the whole width of the grid.
    const Case cases[] = {
        {256, {SInt16(grid.extent.bottom - 300), SInt16(grid.extent.right - 400)}, "page_breaks_256", 4, true, 2, 3},
        {64, {0, 0}, "page_breaks_64", 1, false, 1, 1},
    };
    ShowHide(control_palette_window(), false); // the images are the window's own, without the palette over it
    for (const Case &c : cases) {
        Draw_Specs *specs = current_draw_specs();
        specs->zoom = c.zoom;
        specs->scroll_origin = c.origin;
        SetPort(window);
        // The whole window is marked for redrawing and the loop then handles the update, so the
        // picture shows the new zoom and origin.
        InvalRect(&window->portRect);
        run_loop_until_idle();
        expect_window_image(window, c.golden);
        // The edge is zoom / 64 pixels thick.
        enter_drawing_window(window);
        const Point corner = window_point(window, model_to_window_point(Point{grid.extent.bottom, grid.extent.right}));
        const Rect content = window_content_rect(window);
        // The row sampled is 50 pixels above the grid's lower edge or above the window's content
        // bottom, whichever is higher, so that it lies inside the window.
        const SInt16 v = SInt16(std::min(corner.v, content.bottom) - 50);
        for (SInt16 d = 0; d < c.edge; ++d)
            EXPECT_EQ(frame_pixel(SInt16(corner.h + d), v) & 0xFFFFFF, 0u) << c.zoom << " at " << d;
        // The pixel just past the edge must not be black, which proves the line is no thicker than
        // expected.
        EXPECT_NE(frame_pixel(SInt16(corner.h + c.edge), v) & 0xFFFFFF, 0u) << c.zoom;
        // The page's number, centred over its foot.
        const Point foot = window_point(window, model_to_window_point(Point{SInt16(c.row * grid.page_height - 12),
                                                                            SInt16(c.column * grid.page_width - grid.page_width / 2)}));
        leave_drawing_window();
        bool ink = false;
        // Searches a patch nine pixels wide and five high around the number's place, since digits
        // do not fill it and one pixel could fall in a gap.
        for (SInt16 dv = -3; dv <= 1; ++dv)
            for (SInt16 dh = -4; dh <= 4; ++dh)
                ink = ink || (frame_pixel(SInt16(foot.h + dh), SInt16(foot.v + dv)) & 0xFFFFFF) == 0;
        EXPECT_EQ(ink, c.numbered) << c.zoom;
    }
}

// --- The equation view and the paged picture window ---

std::vector<Point> g_origins;
// These are at file level because the hook functions capture nothing and so can share values with
// the tests only this way. Each test sets the ones it uses before printing.
SInt32 g_listing_height = 0;
int g_rebuilds = 0;
Point g_page_origin{};

TEST_F(Printing, EquationViewPrintsItsListingPageByPage)
{
    ASSERT_NE(open_grid(), nullptr);
    g_origins.clear();
    g_rebuilds = 0;
    g_listing_height = 2000;
    print_view_hooks().equation_view_height = [] { return g_listing_height; };
    print_view_hooks().rebuild_equation_view = [] { ++g_rebuilds; };
    // Stands in for the view's drawing: it notes the origin set for the page, then calls the page
    // mark functions so that their output lands on the sheet.
    settings_dialog_hooks().draw_equation_view = [](WindowPtr) {
        g_origins.push_back(current_draw_specs()->scroll_origin);
        draw_equation_page_breaks();
        draw_equation_page_numbers();
    };
    // An origin other than zero makes the later check that it was put back meaningful.
    current_draw_specs()->scroll_origin = Point{40, 8};
    set_pref_flag_9(current_parts().play, true);
    enter_drawing_window(window);
    script_dialog_click(kOK);
    print_equation_view();
    leave_drawing_window();
    // 2000 / 730 + 1 pages, the origin (in 2-pixel units) stepping by half a page.
    ASSERT_EQ(sheet_count(), 3);
    ASSERT_EQ(g_origins.size(), 3u);
    // The origins are 0, 365 and 730 units, which is 0, 730 and 1460 pixels down the listing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_origins[size_t(i)].v, 365 * i);
        EXPECT_EQ(g_origins[size_t(i)].h, 0);
    }
    EXPECT_EQ(g_rebuilds, 0) << "page breaks shown: the lines are laid out for the page already";
    // The number of each page sits at its foot, left end at the page's middle.
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(ink_in(sheet(n), Rect{708, 276, 722, 320})) << n;
    EXPECT_EQ(current_draw_specs()->scroll_origin.v, 40);
    EXPECT_EQ(current_draw_specs()->scroll_origin.h, 8);
    // Without page breaks shown the listing is laid out for paper and back.
    set_pref_flag_9(current_parts().play, false);
    clear_sheets();
    enter_drawing_window(window);
    script_dialog_click(kOK);
    print_equation_view();
    leave_drawing_window();
    // One rebuild lays the lines out for paper and a second lays them out for the window again.
    EXPECT_EQ(g_rebuilds, 2);
    EXPECT_FALSE(ink_in(sheet(1), Rect{708, 276, 722, 320}));
}

TEST_F(Printing, EquationPageBreaksFallEveryPageHeight)
{
    ASSERT_NE(open_grid(), nullptr);
    g_listing_height = 2000;
    print_view_hooks().equation_view_height = [] { return g_listing_height; };
    set_pref_flag_9(current_parts().play, true);
    (*setup())->valid = 0; // the default page then
    enter_drawing_window(window);
    current_draw_specs()->scroll_origin = Point{250, 0};
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 1200, 700};
    // The breaks are drawn into an off-screen world 1200 high, tall enough to hold both rows that
    // are checked.
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    // The world is cleared to white first, so black pixels counted later come from the breaks.
    EraseRect(&bounds);
    draw_equation_page_breaks();
    const Png_Image image = image_of_bits(&world->portBits, &bounds);
    DisposeGWorld(world);
    leave_drawing_window();
    auto row_ink = [&](int v) {
        int n = 0;
        for (int h = 0; h < image.width; ++h)
            n += (image.pixels[size_t(v) * size_t(image.width) + size_t(h)] & 0xFFFFFF) == 0;
        return n;
    };
    // Breaks at 730 and 1460 less twice the origin: rows 230 and 960, grey.
    EXPECT_GT(row_ink(230), 100);
    EXPECT_GT(row_ink(960), 100);
    // A grey line is a pattern of black and white pixels, so its count must lie well above nothing
    // but below three quarters of the 700-pixel width.
    EXPECT_LT(row_ink(230), image.width * 3 / 4);
    // Blank rows on both sides of the first break show that it is one pixel thick, and row 500
    // that none falls between.
    EXPECT_EQ(row_ink(229) + row_ink(231) + row_ink(500), 0);
}

TEST_F(Printing, PagedPictureWindowPrintsItsGridOfPages)
{
    ASSERT_NE(open_grid(), nullptr);
    g_origins.clear();
    g_page_origin = Point{12, 34};
    // These hooks play the picture window: three rows of pages, an origin kept in g_page_origin,
    // and a drawing step that records where the origin stands.
    print_view_hooks().page_window_rows = [](Handle) -> SInt16 { return 3; };
    print_view_hooks().page_window_origin = [](Handle) { return g_page_origin; };
    print_view_hooks().set_page_window_origin = [](Handle, Point o) { g_page_origin = o; };
    print_view_hooks().draw_page_window = [] { g_origins.push_back(g_page_origin); };
    struct Case {
        Rect page;
        SInt16 across;
        std::vector<Point> drawn;
    };
    // Pages go across, then down. A 200-pixel page gives columns starting at 0, 200 and 400, as
    // the next would start at 600, beyond the 500 limit. With three rows that makes nine pages.
    const Case cases[] = {
        {{0, 0, 730, 552}, 1, {{0, 0}, {730, 0}, {1460, 0}}},
        {{0, 0, 400, 200}, 3, {{0, 0}, {0, 200}, {0, 400}, {400, 0}, {400, 200}, {400, 400}, {800, 0}, {800, 200}, {800, 400}}},
        // Too small: the default page size, the columns counted on from its right edge.
        {{0, 0, 5, 5}, 2, {{0, 0}, {0, 552}, {730, 0}, {730, 552}, {1460, 0}, {1460, 552}}},
        {{0, 600, 730, 1100}, 0, {}},                      // starting beyond 500: no pages
    };
    for (const Case &c : cases) {
        g_origins.clear();
        set_print_page_rect(setup(), c.page);
        // The grid is worked out again after the page rectangle changes, before its column count
        // is read and the job is printed.
        page_window_print_grid();
        EXPECT_EQ(page_window_grid().across, c.across) << c.page.right;
        script_dialog_click(kOK);
        print_page_window();
        // When there are no pages, the queued OK must remain unused, and it is cleared so that the
        // next case starts with an empty script.
        EXPECT_EQ(dialog_script_left(), c.drawn.empty() ? 1u : 0u) << "no job without pages";
        clear_dialog_script();
        ASSERT_EQ(g_origins.size(), c.drawn.size()) << c.page.right;
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            EXPECT_EQ(g_origins[i].v, c.drawn[i].v) << c.page.right << " page " << i + 1;
            EXPECT_EQ(g_origins[i].h, c.drawn[i].h) << c.page.right << " page " << i + 1;
        }
        // The window's own origin has to come back after the job, whatever page was drawn last.
        EXPECT_EQ(g_page_origin.v, 12);
        EXPECT_EQ(g_page_origin.h, 34);
    }
}

// --- Page Setup ---

TEST_F(Printing, PageSetupToA4LandscapeChangesTheGridAndIsSaved)
{
    ASSERT_NE(open_grid(1, 1), nullptr);
    script_dialog_click(kA4);
    script_dialog_click(kLandscape);
    script_dialog_click(kOK);
    page_setup_dialog();
    EXPECT_EQ(dialog_script_left(), 0u);
    // Landscape A4 is 842 x 595 points. Taking off 30 at each side and 31 at top and bottom leaves
    // 782 x 533.
    EXPECT_EQ(page_grid().page_width, 782);
    EXPECT_EQ(page_grid().page_height, 533);
    // Accepting the dialog marks the document as changed, so that the new paper gets saved.
    EXPECT_EQ(document_change_state(), 2);
    // Saved and opened again, the document keeps its paper.
    const std::string path = (folder / "population.qrm").string();
    FSSpec spec;
    ASSERT_EQ(path_to_fsspec(path, &spec), noErr);
    ASSERT_TRUE(save_document_safely(reinterpret_cast<Book_Handle>(open_document().book), &spec, kModelDocumentTypeAlt));
    set_document_change_state(1);
    close_open_document();
    // Clearing the grid makes sure that the sizes checked below come from the reopened document
    // and are not left over from before.
    reset_page_grid();
    ASSERT_EQ(open_document_file(path), noErr);
    run_loop_until_idle();
    ASSERT_TRUE(print_record_valid(setup()));
    EXPECT_EQ(record().printX[kPrintXPaper], kPaperA4);
    EXPECT_EQ(record().printX[kPrintXOrientation], 1);
    EXPECT_EQ(page_grid().page_width, 782);
    EXPECT_EQ(page_grid().page_height, 533);
    // Cancel changes nothing.
    set_document_change_state(1);
    // The change state is set to 1 beforehand, so a cancelled dialog that still marked the
    // document would show up as 2.
    script_dialog_click(kCancel);
    page_setup_dialog();
    EXPECT_EQ(document_change_state(), 1);
    EXPECT_EQ(page_grid().page_width, 782);
}

// --- Save as Picture ---

TEST_F(Printing, SaveAsPictureWritesTheViewAsAPictFile)
{
    ASSERT_NE(open_grid(), nullptr);
    set_standard_file_folder(folder.string());
    // A longer file of that name is replaced whole.
    const fs::path file = folder / "view.pct";
    std::ofstream(file, std::ios::binary) << std::string(200000, 'x');
    script_dialog_text(sfItemNameField, "view.pct");
    script_dialog_click(sfItemOpenButton);
    script_dialog_click(1); // replace it
    save_view_as_picture();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(alerts.empty());
    const std::string bytes = slurp(file);
    // A picture file has a 512-byte header, then a two-byte size and an eight-byte frame, so
    // anything useful is longer than 522 bytes.
    ASSERT_GT(bytes.size(), 522u);
    EXPECT_EQ(bytes.substr(0, 512), std::string(512, '\0'));
    EXPECT_EQ(bytes.find('x'), std::string::npos) << "nothing of the older file is left";
    const auto *b = reinterpret_cast<const UInt8 *>(bytes.data());
    // The picture starts with the low 16 bits of its size, high byte first. Comparing it with the
    // file length works as long as the picture is smaller than 65536 bytes.
    const size_t size = size_t(b[512] << 8 | b[513]);
    EXPECT_EQ(bytes.size(), 512 + size);
    // Read back, it draws as the window's content shows.
    PicHandle picture = pict_from_bytes(b + 512, bytes.size() - 512);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(check_picture(picture), pict_ok);
    const Rect content = drawing_content_rect(window);
    EXPECT_TRUE(EqualRect(&(**picture).picFrame, &content));
    GWorldPtr world = nullptr;
    // The target has the frame's size but starts at (0, 0), so the picture is moved without being
    // scaled and can be compared pixel by pixel.
    Rect bounds{0, 0, SInt16(content.bottom - content.top), SInt16(content.right - content.left)};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    EraseRect(&bounds);
    DrawPicture(picture, &bounds);
    const Png_Image replayed = image_of_bits(&world->portBits, &bounds);
    DisposeGWorld(world);
    KillPicture(picture);
    ShowHide(control_palette_window(), false); // the screen shows the window alone
    SetPort(window);
    InvalRect(&window->portRect);
    run_loop_until_idle();
    size_t differ = 0, ink = 0;
    // The scroll bars' outlines lie over the content's last column and row.
    for (int v = content.top; v < content.bottom - 1; ++v)
        for (int h = content.left; h < content.right - 1; ++h) {
            // The screen pixel is looked up in frame coordinates, the replayed one relative to the
            // content's top left corner.
            const Point at = window_point(window, Point{SInt16(v), SInt16(h)});
            const UInt32 screen = frame_pixel(at.h, at.v) & 0xFFFFFF;
            const UInt32 drawn = replayed.pixels[size_t(v - content.top) * size_t(replayed.width) + size_t(h - content.left)] & 0xFFFFFF;
            ink += drawn == 0;
            // Only black against not black is compared, so other shades may differ between the two
            // images.
            differ += (screen == 0) != (drawn == 0);
        }
    // Requires a fair amount of black, because two blank images would also agree.
    EXPECT_GT(ink, 1000u);
    EXPECT_EQ(differ, 0u);
}

TEST_F(Printing, SaveAsPictureRefusesOtherTypesAndWritesPng)
{
    ASSERT_NE(open_grid(), nullptr);
    set_standard_file_folder(folder.string());
    // The first name is refused with a message, after which the file dialog must ask again and
    // take the second name. The script follows that order.
    script_dialog_text(sfItemNameField, "model.qrm");
    script_dialog_click(sfItemOpenButton);
    script_dialog_click(1); // the message
    script_dialog_text(sfItemNameField, "view.png");
    script_dialog_click(sfItemOpenButton);
    save_view_as_picture();
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Only a picture file can be replaced by a picture. Choose another file or name.");
    EXPECT_FALSE(fs::exists(folder / "model.qrm"));
    Png_Image image;
    ASSERT_EQ(read_png((folder / "view.png").string(), &image), noErr);
    const Rect content = drawing_content_rect(window);
    // The PNG holds one pixel for each pixel of the window's content.
    EXPECT_EQ(image.width, content.right - content.left);
    EXPECT_EQ(image.height, content.bottom - content.top);
    // A write that fails keeps the older file and says so.
    alerts.clear();
    std::ofstream(folder / "kept.pct", std::ios::binary) << "older";
    script_dialog_text(sfItemNameField, "kept.pct");
    script_dialog_click(sfItemOpenButton);
    script_dialog_click(1); // replace it
    script_dialog_click(1); // the message
    // The write breaks off after 100 bytes. The older five bytes must survive, so the new picture
    // may not overwrite the file before it is complete.
    set_file_write_limit(100);
    save_view_as_picture();
    set_file_write_limit(-1);
    EXPECT_EQ(slurp(folder / "kept.pct"), "older");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "The picture was not saved completely. The disk may be full.");
}

// --- The example the smoke test prints ---

// tools/smoke/run_print_smoke.sh expects this many pages of examples/epidemic.qrm printed from
// File > Print under Xvfb (tools/smoke/CMakeLists.txt passes it).
constexpr int kEpidemicPages = 1;

TEST_F(Printing, EpidemicExamplePrintsItsGridsPages)
{
    // Nothing is printed here. The grid stored with the example is multiplied out and compared
    // with the count that the smoke test expects.
    ASSERT_TRUE(start_with({copy_example("epidemic.qrm")}));
    run_loop_until_idle();
    const Draw_Specs *specs = current_draw_specs();
    ASSERT_NE(specs, nullptr);
    EXPECT_EQ(specs->pages_across * specs->pages_down, kEpidemicPages);
}

} // namespace
