// The Printing Manager: the print record's layout and validation, the page setup and job dialogs
// answered by the test driver, pages drawn to the PNG destination against the same calls drawn
// into an off-screen port, PDF files checked with poppler's tools, write failures, the page
// range and the print command (never run: its seam records the call).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/document/print_setup.h"
#include "toolbox/files/files.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

// Runs the Printing Manager as a program would and checks what comes out: record fields, dialog
// answers, PNG sheets, PDF files and the arguments given to the print command. A fixture gives
// each test a fresh session, a scratch folder and a default print record, with the real print
// command replaced by a recorder. A typical test queues the dialog answers first, calls the
// dialog, then opens a document, draws its pages and closes it; output is read back after the
// close, because sheets and files are checked as finished results. Globals carry what the replaced
// print command saw back to the test, so they are cleared before each one. The helpers read
// pixels, run the PDF tools and compare a printed page with the same drawing made off screen.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// Items of the dialogs, as the resource file numbers them.
enum : SInt16 { kOK = 1, kCancel = 2, kA4 = 6, kLandscape = 10 };
// The job dialog has its own numbering, apart from the shared OK and Cancel: item 6 is a paper
// button in page setup but the first-page field here. Using a constant with the wrong dialog
// compiles and answers a different item.
enum : SInt16 { kAll = 4, kFromText = 6, kToText = 8, kCopiesText = 10, kToPrinter = 13, kBlackAndWhite = 14 };

// One entry per call of the print command, in order, so a test can tell both whether and when the
// command was started.
std::vector<std::vector<std::string>> commands_run;
std::string fake_lp() { return "/opt/fake/bin/lp"; }
std::string no_lp() { return std::string(); }
std::string spool_head; // the first bytes of the file the print command was given
// What the recorder answers as the command's exit status; the printer test sets it to 1 to get
// iIOAbort from the driver.
int lp_status = 0;
// Stands in for starting the command. The spool file has to be looked at during this call, since
// the driver has removed it by the time the test regains control. The buffer has five zeroed bytes
// and at most four are read, so it stays a terminated string even when the file is short or can't
// be opened.
int record_lp(const std::vector<std::string> &argv)
{
    commands_run.push_back(argv);
    std::ifstream in(argv.back(), std::ios::binary);
    char head[5] = {};
    in.read(head, 4);
    spool_head = head;
    return lp_status;
}

// Owns the state a printing test needs. The session, services and folders are process-wide
// settings, so what SetUp changes TearDown has to put back, or the next test inherits it.
class Printing : public ::testing::Test {
protected:
    // The order matters: the resource file must be current before anything loads dialogs from it,
    // and the services are replaced before PrOpen so that no test meets the machine's real print
    // command. PrintDefault comes last because it fills the zeroed record through the open driver.
    void SetUp() override
    {
        start_test_session();
        SInt16 app = InitResources();
        ASSERT_GT(app, 0);
        UseResFile(app);
        ASSERT_TRUE(fonts_available());
        // The folder is named after the running test, so two tests never share one, and it is
        // emptied first in case an earlier run stopped before its cleanup. Several tests count the
        // files in it and would fail on leftovers.
        dir = fs::path(testing::TempDir()) / ("printing_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // File names typed into the save dialog land in this folder, which is where the PDF tests
        // look for them.
        set_standard_file_folder(dir.string());
        commands_run.clear();
        spool_head.clear();
        lp_status = 0;
        print_services().find_print_command = no_lp;
        print_services().run_print_command = record_lp;
        record = reinterpret_cast<THPrint>(NewHandleClear(sizeof(TPrint)));
        ASSERT_NE(record, nullptr);
        PrOpen();
        PrintDefault(record);
    }
    // The driver is closed while the session still exists. A limit of -1 lifts the write limit, so
    // a test that stopped early can't make later file writes fail.
    void TearDown() override
    {
        PrClose();
        DisposeHandle(reinterpret_cast<Handle>(record));
        set_print_png_folder("");
        set_file_write_limit(-1);
        reset_print_services();
        end_test_session();
            fs::remove_all(dir);
    }
    // The n-th sheet the PNG destination wrote.
    Png_Image sheet(int n)
    {
        Png_Image image;
        std::string path = (dir / ("page-" + std::to_string(n) + ".png")).string();
        // EXPECT is used because ASSERT can't return from a function that has a value. After a
        // failed read the image is still returned, so callers assert its width before they index
        // its pixels.
        EXPECT_EQ(read_png(path, &image), noErr) << path;
        return image;
    }
    // Does what a program does before the job dialog: it states which pages the document has. The
    // dialog's "all pages" choice then answers this same range.
    void set_job_pages(SInt16 first, SInt16 last)
    {
        (**record).prJob.iFstPage = first;
        (**record).prJob.iLstPage = last;
    }
    fs::path dir;
    THPrint record = nullptr;
};

// Reads a 16-bit field by its byte offset instead of its member name, so a change in the record's
// layout shows up as a wrong value. Copying through memcpy avoids any demand on alignment. The
// handle is dereferenced on each call, so no pointer into the block is kept.
SInt16 word_at(THPrint h, int offset)
{
    UInt8 b[2];
    std::memcpy(b, reinterpret_cast<const UInt8 *>(*h) + offset, 2);
    SInt16 v;
    std::memcpy(&v, b, 2);
    return v;
}

// A pixel of a sheet's page area, in page coordinates (US Letter: the page starts at (30, 31)).
UInt32 page_pixel(const Png_Image &sheet, int h, int v)
{
    // Letter leaves 792 - 730 = 62 rows and 612 - 552 = 60 columns around the page, half of them
    // before it, hence 31 and 30. Page point (5, 5) is therefore row 36, column 35, index 36 * 612
    // + 35 = 22067. The mask drops the top byte, leaving red, green and blue. Nothing checks the
    // range, and other papers or a landscape sheet are not what the callers pass.
    return sheet.pixels[size_t(v + 31) * size_t(sheet.width) + size_t(h + 30)] & 0xFFFFFF;
}

// Reads the file as bytes without newline translation. A file that can't be opened gives an empty
// string, so a comparison with expected contents fails instead of throwing.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program (no shell) and answers what it wrote to its standard output.
std::string run_output(const std::vector<std::string> &argv)
{
    int fds[2];
    // An empty answer stands for each failure here, whether the pipe or the start of the program;
    // the callers' comparisons then fail and show the text.
    if (pipe(fds) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes to the pipe as its standard output. It closes its copy of the read end,
    // which belongs to this process alone.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> args;
    // The pointers refer to the caller's strings, which outlive the spawn call. The list must end
    // in a null pointer, as for any exec.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its own write end before reading: while any copy is open, read
    // never reports the end of the data and the loop would hang.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The output is drained before the wait below. Waiting first could lock up, with the child
    // blocked on a full pipe and this process blocked on the child.
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    // Collects the finished child so that it doesn't stay behind as a zombie. Its exit status is
    // not looked at; there is no child to wait for when the spawn failed.
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

// The value of a "Name:   value" line of pdfinfo's report.
std::string info_field(const std::string &report, const std::string &name)
{
    // The newline in front ties the name to the start of a line, so the same words inside another
    // value don't match. It also means that a name on the very first line is not found.
    size_t at = report.find("\n" + name);
    if (at == std::string::npos)
        return std::string();
    // Skips the newline, the name and the padding. For a line "Pages:" followed by blanks and 2,
    // the search starts right after the colon and stops at the 2, and the text up to the next
    // newline is returned. An empty value stops at the newline itself and gives an empty string.
    at = report.find_first_not_of(' ', at + 1 + name.size());
    return report.substr(at, report.find('\n', at) - at);
}

// Looks for an executable file in three fixed folders, whereas run_output lets posix_spawnp search
// PATH. Testing first turns a missing tool into a clear message rather than an empty report.
bool tool_available(const char *name)
{
    for (const char *d : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (access((std::string(d) + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Draws at the current pen position with the port's current font, size and face, so callers set
// those first. A Str255 has a length byte and room for 255 characters.
void draw_c_string(const char *text, bool upward = false)
{
    Str255 s;
    CopyCToPStr(text, s);
    if (upward)
        draw_string_upward(s);
    else
        DrawString(s);
}

// --- The print record ---

TEST_F(Printing, DefaultRecordKeepsItsFieldsAtTheirOffsets)
{
    // Offsets are written as plain numbers because they are the record's contract; deriving them
    // from the structure would prove nothing. A Rect is stored as top, left, bottom, right, so the
    // page at 8 has its bottom at 12 and its right at 14, which the word checks below rely on.
    EXPECT_EQ(offsetof(TPrint, prInfo.rPage), 8u);
    EXPECT_EQ(offsetof(TPrint, rPaper), 16u);
    EXPECT_EQ(offsetof(TPrint, prJob.iFstPage), 62u);
    EXPECT_EQ(offsetof(TPrint, prJob.iLstPage), 64u);
    EXPECT_EQ(offsetof(TPrint, prJob.iCopies), 66u);
    EXPECT_EQ(offsetof(TPrint, prJob.bJDocLoop), 68u);
    EXPECT_EQ(offsetof(TPrint, printX), 82u);
    ASSERT_EQ(PrError(), noErr);
    // US Letter portrait: the page (0, 0, 730, 552) on a 612 x 792 point sheet.
    EXPECT_EQ(word_at(record, 8), 0);
    EXPECT_EQ(word_at(record, 10), 0);
    EXPECT_EQ(word_at(record, 12), 730);
    EXPECT_EQ(word_at(record, 14), 552);
    EXPECT_EQ(word_at(record, 62), 1);
    EXPECT_EQ(word_at(record, 64), iPrPgMax);
    EXPECT_EQ(word_at(record, 66), 1);
    EXPECT_EQ(reinterpret_cast<const UInt8 *>(*record)[68], 1); // the program makes the copies
    const Rect &paper = (**record).rPaper;
    // The paper is measured by its sides and not its corners, because its rectangle is in page
    // coordinates: the page starts at (0, 0), inside the sheet, so the sheet's own corner lies up
    // and to the left of that.
    EXPECT_EQ(paper.right - paper.left, 612);
    EXPECT_EQ(paper.bottom - paper.top, 792);
    EXPECT_FALSE(PrValidate(record)) << "a default record is valid as it stands";
}

TEST_F(Printing, PaperAndOrientationGiveThePageAndSheet)
{
    struct Case {
        Print_Paper paper;
        bool landscape;
        Rect page;
        SInt16 sheet_width, sheet_height;
    };
    // In each row the sheet exceeds the page by 60 across and 62 down. The margins stay with the
    // directions and do not turn with the paper, so landscape Letter is 792 - 60 = 732 wide and
    // 612 - 62 = 550 high, not the portrait numbers swapped.
    const Case cases[] = {
        {kPaperLetter, false, {0, 0, 730, 552}, 612, 792}, {kPaperLetter, true, {0, 0, 550, 732}, 792, 612},
        {kPaperLegal, false, {0, 0, 946, 552}, 612, 1008}, {kPaperA4, false, {0, 0, 780, 535}, 595, 842},
        {kPaperA4, true, {0, 0, 533, 782}, 842, 595},      {kPaperA5, false, {0, 0, 533, 360}, 420, 595},
    };
    for (const Case &c : cases) {
        Rect page, sheet;
        print_paper_geometry(c.paper, c.landscape, &page, &sheet);
        EXPECT_TRUE(EqualRect(&page, &c.page)) << "paper " << c.paper << " landscape " << c.landscape << ": "
                                              << page.bottom << " x " << page.right;
        EXPECT_EQ(sheet.right - sheet.left, c.sheet_width);
        EXPECT_EQ(sheet.bottom - sheet.top, c.sheet_height);
        EXPECT_TRUE(PtInRect(Point{0, 0}, &sheet));
    }
}

TEST_F(Printing, ValidateMendsWhatIsOutOfRangeAndRefusesForeignRecords)
{
    // The flag is the expected answer of PrValidate, true when it had to alter the record; the
    // numbers are what the record must hold afterwards.
    struct Case {
        const char *what;
        void (*change)(TPrint &);
        bool changed;
        SInt16 copies, page_bottom, page_right;
    };
    // Two kinds of repair are told apart. A copy count out of range is pulled to the nearest
    // limit, 0 to 1 and 500 to 99, and a new paper or orientation only has its page worked out
    // again. An unknown paper or a zeroed record is replaced by the defaults, which shows in the
    // copies: the 7 and the 5, both legal, come back as 1.
    const Case cases[] = {
        {"untouched", [](TPrint &) {}, false, 1, 730, 552},
        {"no copies", [](TPrint &p) { p.prJob.iCopies = 0; }, true, 1, 730, 552},
        {"too many copies", [](TPrint &p) { p.prJob.iCopies = 500; }, true, 99, 730, 552},
        {"A4 chosen, old page", [](TPrint &p) { p.printX[kPrintXPaper] = kPaperA4; }, true, 1, 780, 535},
        {"landscape chosen", [](TPrint &p) { p.printX[kPrintXOrientation] = 1; }, true, 1, 550, 732},
        {"a damaged page", [](TPrint &p) { p.prInfo.rPage = Rect{0, 0, 20000, -4}; }, true, 1, 730, 552},
        {"unknown paper", [](TPrint &p) { p.printX[kPrintXPaper] = 9; p.prJob.iCopies = 7; }, true, 1, 730, 552},
        {"another driver's record", [](TPrint &p) { p = TPrint{}; p.prJob.iCopies = 5; }, true, 1, 730, 552},
    };
    for (const Case &c : cases) {
        // Each case starts from defaults, so damage done by one row can't leak into the next.
        PrintDefault(record);
        c.change(**record);
        EXPECT_EQ(bool(PrValidate(record)), c.changed) << c.what;
        EXPECT_EQ(PrError(), noErr) << c.what;
        EXPECT_EQ((**record).prJob.iCopies, c.copies) << c.what;
        EXPECT_EQ((**record).prInfo.rPage.bottom, c.page_bottom) << c.what;
        EXPECT_EQ((**record).prInfo.rPage.right, c.page_right) << c.what;
        EXPECT_FALSE(PrValidate(record)) << c.what << ": validating twice changes nothing more";
    }
    // Forty bytes can't hold the record, whose printX alone starts at 82. The answer false also
    // means "nothing changed", so PrError is what tells a refused record from a good one.
    Handle small = NewHandleClear(40);
    EXPECT_FALSE(PrValidate(reinterpret_cast<THPrint>(small)));
    EXPECT_EQ(PrError(), paramErr);
    DisposeHandle(small);
}

TEST_F(Printing, DriverFillsTheStoresPrintSetups)
{
    // The services must be in place before the setup is made, because its record is filled through
    // them. TearDown knows nothing of this hook, so the test takes it out again at the end.
    install_print_driver_services();
    Print_Setup_Handle setup = new_print_setup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ((*setup)->valid, 1);
    ASSERT_NE((*setup)->print_record, nullptr);
    THPrint h = reinterpret_cast<THPrint>((*setup)->print_record);
    EXPECT_EQ(word_at(h, 12), 730);
    EXPECT_EQ(word_at(h, 14), 552);
    EXPECT_EQ(reinterpret_cast<const UInt8 *>(*h)[68], 1);
    // A record from elsewhere is brought to this driver's terms when it is validated.
    std::memset(*(*setup)->print_record, 0, sizeof(TPrint));
    // A zeroed record is not an error to this service: it returns noErr and the default page
    // height is back in the same handle.
    EXPECT_EQ(print_driver_services().validate((*setup)->print_record), noErr);
    EXPECT_EQ(word_at(h, 12), 730);
    dispose_print_setup(setup);
    reset_print_driver_services();
}

// --- The dialogs ---

TEST_F(Printing, PageSetupChoosesPaperAndOrientation)
{
    // The dialog runs until OK or Cancel, so its answers have to be queued beforehand. A script
    // left empty afterwards proves that each answer was used.
    script_dialog_click(kA4);
    script_dialog_click(kLandscape);
    script_dialog_click(kOK);
    ASSERT_TRUE(PrStlDialog(record));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ((**record).printX[kPrintXPaper], kPaperA4);
    EXPECT_EQ((**record).printX[kPrintXOrientation], 1);
    Rect a4_landscape{0, 0, 533, 782};
    EXPECT_TRUE(EqualRect(&(**record).prInfo.rPage, &a4_landscape));
    // Cancel keeps the record as it was.
    TPrint before = **record;
    script_dialog_click(5);
    script_dialog_click(kCancel);
    EXPECT_FALSE(PrStlDialog(record));
    // The whole record is compared, not just paper and orientation, so a cancelled choice can't
    // leave a trace in some other field.
    EXPECT_EQ(std::memcmp(&before, *record, sizeof before), 0);
}

TEST_F(Printing, JobDialogSetsRangeCopiesAndColour)
{
    set_print_png_folder(dir.string()); // no file to name
    // One answer to the dialog: text typed into a field, or a click.
    struct Step {
        SInt16 item;
        const char *text; // null: a click
    };
    // The last row of numbers is what the record must hold once the dialog has closed, whether it
    // was confirmed or cancelled.
    struct Case {
        const char *what;
        std::vector<Step> steps;
        bool confirmed;
        SInt16 first, last, copies, black_and_white;
    };
    // Typing a page number is enough to select a range; no click on a range button is scripted.
    // From 0 to 12 becomes 1 to 12: the start is raised to the first page, but the end is not cut
    // to the program's 5, since the limit is the driver's. Likewise 250 copies become 99, and 4 to
    // 2 is put in order as 2 to 4. A later click on "all" discards the typed 3.
    const Case cases[] = {
        {"all pages", {{kOK, nullptr}}, true, 1, 5, 1, 0},
        {"a range", {{kFromText, "2"}, {kToText, "3"}, {kOK, nullptr}}, true, 2, 3, 1, 0},
        {"clamped to the driver's pages", {{kFromText, "0"}, {kToText, "12"}, {kCopiesText, "250"}, {kOK, nullptr}}, true, 1, 12, 99, 0},
        {"reversed", {{kFromText, "4"}, {kToText, "2"}, {kCopiesText, "3"}, {kOK, nullptr}}, true, 2, 4, 3, 0},
        {"no copies", {{kCopiesText, "0"}, {kOK, nullptr}}, true, 1, 5, 1, 0},
        {"back to all", {{kFromText, "3"}, {kAll, nullptr}, {kOK, nullptr}}, true, 1, 5, 1, 0},
        {"black and white", {{kBlackAndWhite, nullptr}, {kOK, nullptr}}, true, 1, 5, 1, 1},
        {"cancelled", {{kFromText, "3"}, {kCancel, nullptr}}, false, 1, 5, 1, 0},
    };
    for (const Case &c : cases) {
        PrintDefault(record);
        set_job_pages(1, 5);
        for (const Step &s : c.steps) {
            if (s.text)
                script_dialog_text(s.item, s.text);
            else
                script_dialog_click(s.item);
        }
        EXPECT_EQ(bool(PrJobDialog(record)), c.confirmed) << c.what;
        EXPECT_EQ(dialog_script_left(), 0u) << c.what;
        // If a case failed with answers unused, they would be fed to the next case's dialog and
        // make it fail too.
        clear_dialog_script();
        const TPrint &p = **record;
        EXPECT_EQ(p.prJob.iFstPage, c.first) << c.what;
        EXPECT_EQ(p.prJob.iLstPage, c.last) << c.what;
        EXPECT_EQ(p.prJob.iCopies, c.copies) << c.what;
        EXPECT_EQ(p.printX[kPrintXBlackAndWhite], c.black_and_white) << c.what;
        // After OK the record remembers the program's own last page, 5, even where the chosen
        // range ends elsewhere. A cancelled dialog leaves the 0 that PrintDefault put there.
        EXPECT_EQ(p.printX[kPrintXJobPages], c.confirmed ? 5 : 0) << c.what;
    }
}

TEST_F(Printing, PrinterIsChosenOnlyWhenThereIsAPrintCommand)
{
    set_print_png_folder(dir.string());
    set_job_pages(1, 1);
    script_dialog_click(kToPrinter);
    script_dialog_click(kOK);
    ASSERT_TRUE(PrJobDialog(record));
    // The click on the disabled button has no effect and OK still confirms, so the destination
    // stays a file.
    EXPECT_EQ((**record).printX[kPrintXDestination], kPrintToFile) << "without lp the printer button is off";
    // Replacing the function after PrOpen is enough: the command is looked for again when the
    // dialog opens, not remembered from the start.
    print_services().find_print_command = fake_lp;
    script_dialog_click(kToPrinter);
    script_dialog_click(kOK);
    ASSERT_TRUE(PrJobDialog(record));
    EXPECT_EQ((**record).printX[kPrintXDestination], kPrintToPrinter);
    // The dialog merely records the destination. Nothing is started before a document is printed.
    EXPECT_TRUE(commands_run.empty());
}

// --- Pages ---

// The same calls drawn into any port: shapes in every verb, pens, patterns, modes, colours, a
// clip, text in several faces and upward, and a scaled one-bit image.
void draw_scene()
{
    // Each group below puts pen, colour and clip back when it is done, so the scene depends as
    // little as possible on the port it is drawn into. Rect lists top, left, bottom, right, while
    // MoveTo and LineTo take horizontal first. The shapes stay within the 730 by 552 page, so that
    // both drawings hold all of them.
    PenNormal();
    Rect r{20, 20, 80, 140};
    FrameRect(&r);
    PenSize(3, 2);
    r = Rect{20, 160, 80, 280};
    FrameRect(&r);
    PenNormal();
    r = Rect{100, 20, 140, 80};
    PaintRect(&r);
    r = Rect{100, 100, 140, 200};
    FillRect(&r, &qd.gray);
    PenPat(&qd.ltGray);
    r = Rect{100, 220, 160, 300};
    PaintOval(&r);
    PenNormal();
    r = Rect{170, 20, 230, 140};
    FrameRoundRect(&r, 20, 16);
    r = Rect{170, 160, 230, 280};
    PenSize(2, 2);
    FrameOval(&r);
    PenNormal();
    r = Rect{250, 20, 330, 120};
    PaintArc(&r, 45, 90);
    r = Rect{250, 140, 330, 240};
    PenSize(2, 2);
    // A negative sweep runs backwards: from 200 degrees by -120 to 80. The painted arc above
    // covers the forward case, from 45 to 135.
    FrameArc(&r, 200, -120);
    PenNormal();
    MoveTo(300, 250);
    LineTo(400, 300);
    PenSize(4, 3);
    LineTo(300, 380);
    PenNormal();
    // While the polygon is open, lines are recorded and not drawn. The last LineTo returns to the
    // starting point, because FramePoly draws just the recorded edges and would otherwise leave a
    // side open.
    PolyHandle poly = OpenPoly();
    MoveTo(420, 20);
    LineTo(500, 60);
    LineTo(440, 120);
    LineTo(420, 20);
    ClosePoly();
    PaintPoly(poly);
    OffsetPoly(poly, 0, 110);
    FramePoly(poly);
    KillPoly(poly);
    RgnHandle a = NewRgn(), b = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike Rect. The two rectangles overlap from 350
    // to 400 across and 170 to 200 down, so the frame has to follow the joined outline and not
    // cross the shared part.
    SetRectRgn(a, 320, 140, 400, 200);
    SetRectRgn(b, 350, 170, 430, 230);
    UnionRgn(a, b, a);
    PenSize(2, 2);
    FrameRgn(a);
    OffsetRgn(a, 0, 100);
    PaintRgn(a);
    DisposeRgn(a);
    DisposeRgn(b);
    PenNormal();
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    r = Rect{400, 20, 440, 120};
    PaintRect(&r);
    ForeColor(blackColor);
    // In this mode the pattern's set bits put down ink and its clear bits leave the page as it is,
    // unlike the plain pattern fill above.
    PenMode(patOr);
    PenPat(&qd.gray);
    r = Rect{400, 140, 440, 240};
    PaintRect(&r);
    PenNormal();
    // The clip lies wholly inside the oval drawn next, so what appears is a solid block 60 wide
    // and 40 high with no curve; any rounded edge means that the clip was ignored.
    r = Rect{400, 300, 440, 360};
    ClipRect(&r);
    r = Rect{380, 280, 460, 380};
    PaintOval(&r);
    // Opens the clip again to nearly the full coordinate range. Without it the text and the image
    // below would be cut away.
    r = Rect{-32767, -32767, 32767, 32767};
    ClipRect(&r);
    TextFont(geneva);
    TextSize(12);
    MoveTo(20, 500);
    draw_c_string("Stocks and flows");
    TextFace(bold);
    TextSize(18);
    MoveTo(20, 530);
    draw_c_string("Population");
    TextFace(italic | underline);
    TextSize(14);
    MoveTo(20, 560);
    draw_c_string("Birth rate");
    TextFace(normal);
    TextFont(times);
    MoveTo(500, 520);
    draw_c_string("Upward", true);
    const Bits16 arrow = {{0x00, 0x00, 0x40, 0x00, 0x60, 0x00, 0x70, 0x00, 0x78, 0x00, 0x7C, 0x00, 0x7E, 0x00, 0x7F,
                           0x00, 0x7F, 0x80, 0x7C, 0x00, 0x6C, 0x00, 0x46, 0x00, 0x06, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00,
                           0x00}};
    BitMap bm;
    bits16_to_bitmap(&arrow, &bm);
    // The 16 by 16 image goes into a 32 by 32 square, so each bit covers two by two pixels. Naming
    // the current port's bits as the target lets the same call serve the printing port and the
    // off-screen one.
    Rect src{0, 0, 16, 16}, dst{600, 20, 632, 52};
    CopyBits(&bm, &current_port()->portBits, &src, &dst, srcCopy, nullptr);
}

// Pixels as ink or paper in each channel (at half intensity), so that anti-aliased edges
// compare with QuickDraw's pixel rule.
UInt32 inked(UInt32 p)
{
    // Packs one bit per channel: 4 for red, 2 for green, 1 for blue, set when that channel is
    // darker than half. White gives 0, black 7, and pure red 3, because its green and blue are
    // dark.
    return ((p >> 16 & 0xFF) < 128 ? 4u : 0u) | ((p >> 8 & 0xFF) < 128 ? 2u : 0u) | ((p & 0xFF) < 128 ? 1u : 0u);
}

struct Comparison {
    size_t ink = 0;        // pixels with ink in the direct drawing
    size_t different = 0;  // pixels whose ink differs
    size_t strays = 0;     // of those, pixels that no neighbour of the other image explains
};

// Compares the printed sheet's page area (at `origin` on the sheet) with the direct drawing.
Comparison compare_page(const Png_Image &sheet, Point origin, const Png_Image &direct)
{
    Comparison c;
    auto at = [](const Png_Image &im, int x, int y, Point o) {
        return inked(im.pixels[size_t(y + o.v) * size_t(im.width) + size_t(x + o.h)]);
    };
    // Looks in the three by three square around a pixel for a given ink value. The limits are
    // those of the direct image for both images, since the page area has the same size on the
    // sheet; neighbours beyond the page are skipped, which also keeps the index inside the pixels.
    auto near = [&](const Png_Image &im, Point o, int x, int y, UInt32 want) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < direct.width && ny < direct.height && at(im, nx, ny, o) == want)
                    return true;
            }
        return false;
    };
    for (int y = 0; y < direct.height; ++y)
        for (int x = 0; x < direct.width; ++x) {
            UInt32 d = at(direct, x, y, Point{0, 0}), p = at(sheet, x, y, origin);
            c.ink += d != 0;
            if (d == p)
                continue;
            c.different++;
            // A difference is excused only if each image has the other's value within one pixel,
            // as at an edge that moved slightly. Both directions are needed: where a thin line is
            // missing from the print, the printed white is easily found beside the line in the
            // direct drawing, but the line's ink is nowhere near in the print, so the pixel counts
            // as a stray.
            if (!near(direct, Point{0, 0}, x, y, p) || !near(sheet, origin, x, y, d))
                c.strays++;
        }
    return c;
}

TEST_F(Printing, PngPageMatchesTheSameDrawingInAnOffscreenPort)
{
    set_print_png_folder(dir.string());
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(PrError(), noErr);
    // A colour port has the high bits of its version word set, which makes the signed value
    // negative.
    EXPECT_LT(port->gPort.portVersion, 0) << "a colour port";
    EXPECT_EQ(print_port_colour_count(port), 256);
    // PrOpenDoc makes the printing port current. That is why the tests draw straight after it
    // without setting a port.
    EXPECT_EQ(current_port(), &port->gPort);
    PrOpenPage(port, nullptr);
    draw_scene();
    PrClosePage(port);
    PrCloseDoc(port);
    ASSERT_EQ(PrError(), noErr);
    Png_Image printed = sheet(1);
    ASSERT_EQ(printed.width, 612);
    ASSERT_EQ(printed.height, 792);
    EXPECT_FALSE(fs::exists(dir / "page-2.png"));

    GWorldPtr world = nullptr;
    Rect page{0, 0, 730, 552};
    // The world is exactly as large as the page and starts at (0, 0), so its pixels and the page
    // coordinates agree without an offset.
    ASSERT_EQ(NewGWorld(&world, 32, &page, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    draw_scene();
    // The image must be taken before DisposeGWorld, which releases the pixels it is read from.
    Png_Image direct = image_of_bits(&world->portBits, &page);
    DisposeGWorld(world);

    // Point takes vertical first, so this is the same offset as in page_pixel: 31 down and 30
    // across.
    Comparison c = compare_page(printed, Point{31, 30}, direct);
    // The limits are shares of the ink, so the first check makes sure there is enough of it for
    // them to mean something. With 25,000 inked pixels, fewer than 500 may differ and at most 5
    // may be strays.
    EXPECT_GT(c.ink, 20000u);
    EXPECT_LT(c.different, c.ink / 50) << "of " << c.ink << " inked pixels";
    EXPECT_LE(c.strays, c.ink / 5000) << c.strays << " pixels of " << c.different << " that differ lie off every edge";
    // The paper outside the page stays white.
    EXPECT_EQ(printed.pixels[5 * 612 + 5] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Printing, OriginAndClipOfThePrintingPortApply)
{
    set_print_png_folder(dir.string());
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    PrOpenPage(port, nullptr);
    SetOrigin(100, 200); // local (100, 200) is the page's top-left
    // With the origin moved, top 200 and left 100 become the page's corner, so the square covers 0
    // to 10 both ways. Column 5 is inked and column 10 is not, as a rectangle excludes its right
    // edge.
    Rect r{200, 100, 210, 110};
    PaintRect(&r);
    // The clip is in local coordinates too. It keeps page columns 0 to 5 of a square ten wide, so
    // column 2 is inked and column 7 stays white.
    Rect clip{300, 100, 310, 105};
    ClipRect(&clip);
    r = Rect{300, 100, 310, 110};
    PaintRect(&r);
    // The page is still open here: PrCloseDoc finishes it, and the sheet is written all the same.
    PrCloseDoc(port);
    Png_Image page = sheet(1);
    ASSERT_EQ(page.width, 612);
    auto pixel = [&](int h, int v) { return page_pixel(page, h, v); };
    EXPECT_EQ(pixel(5, 5), 0u);
    EXPECT_EQ(pixel(10, 5), 0xFFFFFFu);
    EXPECT_EQ(pixel(2, 105), 0u);
    EXPECT_EQ(pixel(7, 105), 0xFFFFFFu) << "clipped";
}

TEST_F(Printing, PicturesAndIconsReachThePage)
{
    // A picture recorded elsewhere replays through the printing port's procedures.
    GWorldPtr world = nullptr;
    Rect frame{0, 0, 40, 40};
    ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    ASSERT_NE(pic, nullptr);
    Rect r{0, 0, 20, 20};
    PaintRect(&r);
    ClosePicture();
    // The world goes away before the picture is replayed, so the page can't owe anything to the
    // port in which it was recorded.
    DisposeGWorld(world);
    const UInt32 pixels[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    // Each mask row takes two bytes with the leftmost pixel in the top bit: 0xC0 shows both pixels
    // of the first row, 0x40 just the right one of the second. The green pixel is the hidden one.
    const UInt8 mask[4] = {0xC0, 0, 0x40, 0}; // all but the bottom-left pixel
    CIconHandle icon = new_cicon(2, 2, pixels, mask, nullptr);
    ASSERT_NE(icon, nullptr);

    set_print_png_folder(dir.string());
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    PrOpenPage(port, nullptr);
    // The target is as large as the picture's frame, so nothing is scaled and the recorded square
    // covers 100 to 120 both ways: (105, 105) is ink and (125, 125) is not.
    Rect to{100, 100, 140, 140};
    DrawPicture(pic, &to);
    // Two pixels spread over twenty make blocks of ten, so the samples at 104 and 114 across, 204
    // and 214 down, fall in the four different blocks.
    Rect box{200, 100, 220, 120};
    PlotCIcon(&box, icon);
    PrCloseDoc(port);
    KillPicture(pic);
    DisposeCIcon(icon);
    Png_Image page = sheet(1);
    ASSERT_EQ(page.width, 612);
    auto pixel = [&](int h, int v) { return page_pixel(page, h, v); };
    EXPECT_EQ(pixel(105, 105), 0u);
    EXPECT_EQ(pixel(125, 125), 0xFFFFFFu);
    EXPECT_EQ(pixel(104, 204), 0xFF0000u);
    EXPECT_EQ(pixel(114, 204), 0x0000FFu);
    EXPECT_EQ(pixel(104, 214), 0xFFFFFFu) << "masked out";
    EXPECT_EQ(pixel(114, 214), 0xFF0000u);
}

TEST_F(Printing, RangeAndCopiesDecideTheSheets)
{
    set_print_png_folder(dir.string());
    set_job_pages(1, 3);
    script_dialog_text(kFromText, "2");
    script_dialog_text(kToText, "2");
    script_dialog_text(kCopiesText, "2");
    script_dialog_click(kOK);
    ASSERT_TRUE(PrJobDialog(record));
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    ASSERT_EQ(PrError(), noErr);
    // The job as the program runs it: every page opened, only those in the range drawn.
    for (int copy = 1; copy <= (**record).prJob.iCopies; ++copy)
        for (SInt16 page = 1; page <= 3; ++page) {
            // With two copies of three pages this is called six times, though only two sheets may
            // result.
            PrOpenPage(port, nullptr);
            if (page >= (**record).prJob.iFstPage && page <= (**record).prJob.iLstPage) {
                // The square's height on the page tells the page number: page 1 draws at 100, page
                // 2 at 200. Ink at row 210 and white at row 110 thus prove that a sheet shows page
                // 2 and nothing of page 1.
                Rect r{SInt16(100 * page), 10, SInt16(100 * page + 20), 30};
                PaintRect(&r);
            }
            PrClosePage(port);
        }
    PrCloseDoc(port);
    TPrStatus status;
    PrPicFile(record, nullptr, nullptr, nullptr, &status);
    // The status counts the sheets made, one page in two copies, and not the six pages opened.
    EXPECT_EQ(status.iTotPages, 2);
    for (int n : {1, 2}) {
        Png_Image page = sheet(n);
        ASSERT_EQ(page.width, 612);
        EXPECT_EQ(page_pixel(page, 20, 210), 0u) << "sheet " << n << " shows page 2";
        EXPECT_EQ(page_pixel(page, 20, 110), 0xFFFFFFu) << "sheet " << n;
    }
    EXPECT_FALSE(fs::exists(dir / "page-3.png")) << "pages outside the range make no sheet";
}

// --- PDF files ---

TEST_F(Printing, PdfFileHoldsThePagesOnThePaperChosen)
{
    ASSERT_TRUE(tool_available("pdfinfo") && tool_available("pdftotext")) << "poppler-utils: run tools/setup.sh";
    script_dialog_click(kA4);
    script_dialog_click(kLandscape);
    script_dialog_click(kOK);
    ASSERT_TRUE(PrStlDialog(record));
    set_job_pages(1, 2);
    // OK in the job dialog leads to the file dialog inside the same PrJobDialog call, so the name
    // and the save button are queued behind it in one script.
    script_dialog_click(kOK);
    script_dialog_text(sfItemNameField, "report.pdf");
    script_dialog_click(sfItemOpenButton);
    ASSERT_TRUE(PrJobDialog(record));
    EXPECT_EQ(dialog_script_left(), 0u);
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    ASSERT_EQ(PrError(), noErr);
    TextFont(geneva);
    TextSize(14);
    const char *texts[] = {"Inventory reorder", "- 2 -"};
    for (const char *text : texts) {
        PrOpenPage(port, nullptr);
        Rect r{10, 10, 100, 200};
        FrameOval(&r);
        MoveTo(40, 150);
        draw_c_string(text);
        PrClosePage(port);
    }
    PrCloseDoc(port);
    PrPicFile(record, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(PrError(), noErr);
    std::string pdf = (dir / "report.pdf").string();
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
    std::string info = run_output({"pdfinfo", pdf});
    EXPECT_EQ(info_field(info, "Pages:"), "2") << info;
    // The first 13 characters are just the size; pdfinfo may add the paper's name after it.
    EXPECT_EQ(info_field(info, "Page size:").substr(0, 13), "842 x 595 pts") << info;
    std::string text = run_output({"pdftotext", "-raw", pdf, "-"}); // -raw keeps "- 2 -" apart
    EXPECT_NE(text.find("Inventory reorder"), std::string::npos) << text;
    EXPECT_NE(text.find("- 2 -"), std::string::npos) << text;
    EXPECT_TRUE(commands_run.empty());
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Printing, CancellingTheFileNameCancelsTheJob)
{
    set_job_pages(1, 1);
    script_dialog_click(kOK);
    // Cancelling the second dialog makes the whole job dialog answer false, although its own OK
    // was clicked.
    script_dialog_click(sfItemCancelButton);
    EXPECT_FALSE(PrJobDialog(record));
    // Without a file named, a job to a file fails at once.
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(PrError(), iPrSavPFil);
    // PrOpenDoc returned a port despite the error, so a program that goes on must be able to open,
    // draw and close as usual. The calls are made in full here, and the empty folder shows that
    // they had no effect.
    PrOpenPage(port, nullptr);
    Rect r{0, 0, 10, 10};
    PaintRect(&r);
    PrClosePage(port);
    PrCloseDoc(port);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Printing, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    // The unnamed stream closes at the end of the statement, so the old contents are on disk
    // before the first job starts.
    std::ofstream(dir / "old.pdf") << "old contents";
    struct Case {
        const char *name;
        bool replacing;
    };
    for (Case c : {Case{"new.pdf", false}, Case{"old.pdf", true}}) {
        set_job_pages(1, 1);
        script_dialog_click(kOK);
        script_dialog_text(sfItemNameField, c.name);
        script_dialog_click(sfItemOpenButton);
        // Naming a file that exists brings up one more question, which needs its own answer in the
        // script.
        if (c.replacing)
            script_dialog_click(1); // yes, replace it
        ASSERT_TRUE(PrJobDialog(record)) << c.name;
        TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
        ASSERT_EQ(PrError(), noErr);
        PrOpenPage(port, nullptr);
        TextSize(24);
        for (SInt16 v = 40; v < 700; v += 30) {
            MoveTo(20, v);
            draw_c_string("A page long enough to pass the limit");
        }
        PrClosePage(port);
        // The limit is in force just around PrCloseDoc, so the failure strikes while the PDF is
        // being written and not in the dialogs or in the checks that follow.
        set_file_write_limit(300);
        PrCloseDoc(port);
        set_file_write_limit(-1);
        EXPECT_EQ(PrError(), dskFulErr) << c.name;
        PrPicFile(record, nullptr, nullptr, nullptr, nullptr);
        // The error is still reported after PrPicFile, so a program that asks at the end of the
        // job learns of the failure.
        EXPECT_EQ(PrError(), dskFulErr) << c.name;
        EXPECT_EQ(read_file(dir / "old.pdf"), "old contents");
        // One file left means that neither new.pdf nor any partly written helper file remains;
        // old.pdf is there in both cases.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.name;
        // Closing and opening the driver separates the cases: the next one expects noErr straight
        // after PrOpenDoc and must not see this failure.
        PrClose();
        PrOpen();
    }
}

TEST_F(Printing, StoppedJobWritesNothing)
{
    set_job_pages(1, 1);
    script_dialog_click(kOK);
    script_dialog_text(sfItemNameField, "stopped.pdf");
    script_dialog_click(sfItemOpenButton);
    ASSERT_TRUE(PrJobDialog(record));
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    PrOpenPage(port, nullptr);
    // Sets the error that marks a job as stopped, in the middle of a page. The page and document
    // are still closed in order; the code must survive both calls and no file may appear.
    PrSetError(iPrAbort);
    PrClosePage(port);
    PrCloseDoc(port);
    EXPECT_EQ(PrError(), iPrAbort);
    EXPECT_TRUE(fs::is_empty(dir));
}

// --- The printer ---

TEST_F(Printing, PrinterJobHandsTheSpoolFileToThePrintCommand)
{
    print_services().find_print_command = fake_lp;
    // The loop value decides when the command runs: a draft job prints in PrCloseDoc, a spooled
    // one waits for PrPicFile. The last two members pair the command's exit status with the error
    // the driver must report for it.
    struct Case {
        const char *what;
        UInt8 loop;
        int status;
        OSErr error;
    };
    for (Case c : {Case{"spool loop", bSpoolLoop, 0, noErr}, Case{"draft loop", bDraftLoop, 0, noErr},
                   Case{"the command fails", bSpoolLoop, 1, iIOAbort}}) {
        commands_run.clear();
        lp_status = c.status;
        PrintDefault(record);
        (**record).printX[kPrintXDestination] = kPrintToPrinter;
        (**record).prJob.bJDocLoop = c.loop;
        TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
        ASSERT_EQ(PrError(), noErr) << c.what;
        PrOpenPage(port, nullptr);
        Rect r{10, 10, 50, 50};
        PaintOval(&r);
        PrClosePage(port);
        PrCloseDoc(port);
        EXPECT_EQ(commands_run.size(), c.loop == bDraftLoop ? 1u : 0u) << c.what << ": printed as the document closes";
        PrPicFile(record, nullptr, nullptr, nullptr, nullptr);
        // For the draft job this also shows that PrPicFile does not print the document a second
        // time.
        ASSERT_EQ(commands_run.size(), 1u) << c.what;
        EXPECT_EQ(PrError(), c.error) << c.what;
        const std::vector<std::string> &argv = commands_run[0];
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_EQ(argv[0], "/opt/fake/bin/lp");
        EXPECT_EQ(spool_head, "%PDF") << c.what;
        // The file is gone after a failed command as well, which is why its first bytes were noted
        // while the command was being called.
        EXPECT_FALSE(fs::exists(argv[1])) << c.what << ": the spool file is removed";
        PrClose();
        PrOpen();
    }
}

TEST_F(Printing, BlackAndWhiteJobHasTwoColours)
{
    set_print_png_folder(dir.string());
    (**record).printX[kPrintXBlackAndWhite] = 1;
    TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
    // A program can ask for this count to choose its drawing; the same port answers 256 for a
    // colour job.
    EXPECT_EQ(print_port_colour_count(port), 2);
    PrOpenPage(port, nullptr);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect r{0, 0, 20, 20};
    PaintRect(&r);
    PrCloseDoc(port);
    Png_Image page = sheet(1);
    ASSERT_EQ(page.width, 612);
    UInt32 p = page_pixel(page, 5, 5);
    // page_pixel has cleared the top byte, so the shift leaves red alone, and equal red and blue
    // are taken as grey. The next check wants it darker than half, so that red doesn't fade into
    // the paper.
    EXPECT_EQ(p >> 16, p & 0xFF) << "red prints as grey";
    EXPECT_LT(p & 0xFF, 0x80u);
}

} // namespace
