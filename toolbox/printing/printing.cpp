// The Printing Manager over Cairo.
//
// Sections: state and services; print records; the dialogs; jobs (document, pages, the spool
// file and the print command).
#include "toolbox/printing/printing.h"

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/printing/page_port.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

// Printing calls become Cairo output: a PDF saved to a chosen file, a PDF spooled for the lp
// command, or one PNG per page for tests. A print record is validated and perhaps edited by the
// two dialogs, then PrOpenDoc turns it into a Print_Job behind a drawing port. PrOpenPage gives
// that port's canvas a Cairo context, PrClosePage takes it away, and PrCloseDoc finishes the
// document and delivers it. A spooled document then waits for PrPicFile, unless the draft loop has
// printed it already. The steps share one sticky error and one live job, and an error set along
// the way suppresses later pages and the delivery.
extern char **environ;

// --- State and services ---

namespace {

// fail() keeps the first error of a job. While this is not noErr, PrOpenPage supplies no context
// and PrCloseDoc delivers nothing, so a program can stop a job through PrSetError.
OSErr g_error = noErr;
int g_open_count = 0;
std::string g_png_folder;

// The PDF file the job dialog named for the next job.
bool g_file_chosen = false;
// Meaningful only while g_file_chosen is true. PrOpenDoc copies it and clears the flag, so one run
// of the job dialog names the file of one job.
FSSpec g_file{};

// The spool file of the last printer job, until PrPicFile prints it.
std::string g_spool;
// Copied from the job when its spool file is written, because the job is deleted before PrPicFile
// needs to know.
bool g_spool_loop = true;
// Saved by PrCloseDoc before it deletes the job, for the status PrPicFile reports.
int g_last_sheets = 0;

// Tries each PATH directory in order and returns the first executable regular file named lp, or an
// empty string. Empty and relative entries are skipped: "/usr/bin::bin" tries only /usr/bin/lp.
std::string find_lp()
{
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/lp";
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        // After the last entry, end equals the string's size, so start goes one past it and the
        // loop ends.
        start = end + 1;
    }
    return std::string();
}

// Runs the program and blocks until it ends. The result is its exit status, or -1 when it could
// not be started or was ended by a signal. argv[0] must be a path, since posix_spawn does not
// search PATH.
int run_program(const std::vector<std::string> &argv)
{
    if (argv.empty())
        return -1;
    std::vector<char *> args;
    // The pointers borrow the strings in argv, which outlive the spawn call; the list must end in
    // a null pointer.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal arriving in this process can interrupt the wait, so EINTR means wait again; giving
    // up would leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const Print_Services kDefaultServices = {find_lp, run_program};
Print_Services g_services = kDefaultServices;

// Guards the functions that read or write the record's fields: a null handle, an emptied one or a
// block smaller than TPrint is refused before it is dereferenced.
bool record_usable(THPrint h)
{
    return h && *h && GetHandleSize(reinterpret_cast<Handle>(h)) >= Size(sizeof(TPrint));
}

void remove_spool()
{
    if (!g_spool.empty())
        std::remove(g_spool.c_str());
    g_spool.clear();
}

} // namespace

Print_Services &print_services() { return g_services; }
void reset_print_services() { g_services = kDefaultServices; }
void set_print_png_folder(const std::string &utf8_folder) { g_png_folder = utf8_folder; }
Boolean print_command_available() { return g_services.find_print_command && !g_services.find_print_command().empty(); }

void PrOpen()
{
    g_open_count++;
    g_error = noErr;
}

// Opens nest: after two PrOpen calls the first PrClose takes the count from 2 to 1 and returns,
// and the second reaches 0 and cleans up. A PrClose with the count already at 0 cleans up as well
// and leaves the count there.
void PrClose()
{
    if (g_open_count > 0 && --g_open_count > 0)
        return;
    g_file_chosen = false;
    remove_spool(); // a spool file that PrPicFile never printed
}

OSErr PrError() { return g_error; }
void PrSetError(OSErr err) { g_error = err; }

// --- Print records ---

namespace {

struct Paper_Size {
    SInt16 width, height; // points, portrait
};
// Indexed directly by the paper number in the record, so the order here has to follow the
// Print_Paper values.
constexpr Paper_Size kPapers[kPaperKinds] = {{612, 792}, {612, 1008}, {595, 842}, {420, 595}};
constexpr SInt16 kMarginH = 30, kMarginV = 31; // US Letter portrait gives rPage (0, 0, 730, 552)

// Derives all the geometry fields from the paper and orientation held in printX, overwriting
// whatever rectangles the record had. The whole page is described as a single band.
void fill_geometry(TPrint &p)
{
    Rect page, sheet;
    print_paper_geometry(Print_Paper(p.printX[kPrintXPaper]), p.printX[kPrintXOrientation] == 1, &page, &sheet);
    p.prInfo = TPrInfo{kPrintDevice, 72, 72, page};
    p.prInfoPT = p.prInfo;
    p.rPaper = sheet;
    p.prStl.wDev = kPrintDevice;
    p.prStl.iPageV = SInt16(sheet.bottom - sheet.top);
    p.prStl.iPageH = SInt16(sheet.right - sheet.left);
    p.prXInfo.iBandV = SInt16(page.bottom - page.top);
    p.prXInfo.iBandH = SInt16(page.right - page.left);
    p.prXInfo.iBands = 1;
}

void default_record(TPrint &p)
{
    // Clearing first leaves the choices not set below at 0: portrait, colour, and no page count
    // from a job dialog.
    p = TPrint{};
    p.iPrVersion = kPrintRecordVersion;
    p.printX[kPrintXPaper] = kPaperLetter;
    fill_geometry(p);
    p.prJob.iFstPage = 1;
    p.prJob.iLstPage = iPrPgMax;
    p.prJob.iCopies = 1;
    p.prJob.bJDocLoop = bSpoolLoop;
}

bool in_range(SInt16 v, int lo, int hi) { return v >= lo && v <= hi; }

} // namespace

// The page is the printable area with its corner at (0, 0), so the sheet's corner is negative.
// Letter in landscape swaps to w = 792 and h = 612, giving the page (0, 0, 550, 732) and the sheet
// (-31, -30, 581, 762), in the order top, left, bottom, right. Either result pointer may be null.
void print_paper_geometry(Print_Paper paper, bool landscape, Rect *page, Rect *sheet)
{
    // A paper number outside the table falls back to Letter, which keeps the index in bounds.
    Paper_Size s = kPapers[in_range(paper, 0, kPaperKinds - 1) ? paper : kPaperLetter];
    SInt16 w = landscape ? s.height : s.width, h = landscape ? s.width : s.height;
    if (page)
        *page = Rect{0, 0, SInt16(h - 2 * kMarginV), SInt16(w - 2 * kMarginH)};
    if (sheet)
        *sheet = Rect{SInt16(-kMarginV), SInt16(-kMarginH), SInt16(h - kMarginV), SInt16(w - kMarginH)};
}

void PrintDefault(THPrint hPrint)
{
    if (!record_usable(hPrint)) {
        g_error = paramErr;
        return;
    }
    default_record(**hPrint);
    g_error = noErr;
}

// Returns true when the record had to be changed, not when it was good; an unusable handle also
// gives false, with paramErr set. A wrong version, device or printX choice replaces the whole
// record by the defaults. Otherwise the geometry is rebuilt and the job numbers are clamped, so 0
// copies become 1. The first and last page are clamped separately and may still be in reverse
// order.
Boolean PrValidate(THPrint hPrint)
{
    if (!record_usable(hPrint)) {
        g_error = paramErr;
        return false;
    }
    g_error = noErr;
    // The work is done on a copy so that the untouched record is still there for the byte
    // comparison at the end.
    TPrint p = **hPrint;
    const SInt16 *x = p.printX;
    if (p.iPrVersion != kPrintRecordVersion || p.prStl.wDev != kPrintDevice || !in_range(x[kPrintXPaper], 0, kPaperKinds - 1) ||
        !in_range(x[kPrintXOrientation], 0, 1) || !in_range(x[kPrintXDestination], 0, 1) ||
        !in_range(x[kPrintXBlackAndWhite], 0, 1)) {
        default_record(p);
    } else {
        fill_geometry(p);
        TPrJob &job = p.prJob;
        job.iCopies = SInt16(std::clamp<int>(job.iCopies, 1, kPrintMaxCopies));
        job.iFstPage = SInt16(std::clamp<int>(job.iFstPage, 1, iPrPgMax));
        job.iLstPage = SInt16(std::clamp<int>(job.iLstPage, 1, iPrPgMax));
        if (job.bJDocLoop != bDraftLoop)
            job.bJDocLoop = bSpoolLoop;
        p.printX[kPrintXJobPages] = SInt16(std::clamp<int>(x[kPrintXJobPages], 0, iPrPgMax));
    }
    bool changed = std::memcmp(&p, *hPrint, sizeof p) != 0;
    **hPrint = p;
    return changed;
}

// --- The dialogs ---

namespace {

enum : SInt16 { kPageSetupDialog = 28000, kPrintJobDialog = 28001, kPrintStrings = 28000 };

// Items of the page setup dialog
enum : SInt16 { kStlOK = 1, kStlCancel = 2, kStlFirstPaper = 4, kStlPortrait = 9, kStlLandscape = 10 };
// Items of the job dialog
enum : SInt16 {
    kJobPrint = 1, kJobCancel = 2, kJobAll = 4, kJobFrom = 5, kJobFromText = 6, kJobToText = 8,
    kJobCopiesText = 10, kJobToFile = 12, kJobToPrinter = 13, kJobBlackAndWhite = 14,
};
// Strings of list 28000
enum : SInt16 { kSavePrompt = 1, kUntitled = 2 };

// Masking with 127 drops the item's disabled bit, so a disabled control is still found. Items that
// are not controls give null, which the callers test.
ControlHandle control(DialogPtr d, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    return (type & 127) >= ctrlItem && (type & 127) < statText ? reinterpret_cast<ControlHandle>(h) : nullptr;
}

void set_value(DialogPtr d, SInt16 item, bool on)
{
    if (ControlHandle c = control(d, item))
        SetCtlValue(c, on ? 1 : 0);
}

bool value(DialogPtr d, SInt16 item)
{
    ControlHandle c = control(d, item);
    return c && GetCtlValue(c) != 0;
}

// Turns on one radio button of the group first..last.
void choose_radio(DialogPtr d, SInt16 first, SInt16 last, SInt16 item)
{
    for (SInt16 i = first; i <= last; ++i)
        set_value(d, i, i == item);
}

void set_number(DialogPtr d, SInt16 item, long n)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    Str255 text;
    NumToString(n, text);
    SetIText(h, text);
}

// An empty field gives the fallback. The number is not range checked here, so callers clamp it
// before narrowing it.
long number(DialogPtr d, SInt16 item, long fallback)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    Str255 text;
    GetIText(h, text);
    if (text[0] == 0)
        return fallback;
    long n = 0;
    StringToNum(text, &n);
    return n;
}

// The window pointer -1 puts the dialog in front of all windows. Items 1 and 2 are the confirming
// and cancelling buttons in both dialogs, which is why they can be set here.
DialogPtr open_dialog(SInt16 id)
{
    DialogPtr d = GetNewDialog(id, nullptr, reinterpret_cast<WindowPtr>(-1L));
    if (!d) {
        g_error = resNotFound;
        return nullptr;
    }
    SetDialogDefaultItem(d, 1);
    SetDialogCancelItem(d, 2);
    return d;
}

// The name the PDF file is offered under: the front window's title without its extension.
void default_pdf_name(Str255 name)
{
    std::string title;
    if (WindowPtr w = FrontWindow()) {
        Str255 t;
        GetWTitle(w, t);
        title = pstring_to_string(t);
    }
    size_t dot = title.find_last_of('.');
    // A leading dot is not taken as an extension: "Report.v2.txt" becomes "Report.v2", while
    // ".notes" stays whole.
    if (dot != std::string::npos && dot > 0)
        title.resize(dot);
    if (title.empty()) {
        Str255 untitled;
        GetIndString(untitled, kPrintStrings, kUntitled);
        title = pstring_to_string(untitled);
    }
    // The title is cut before the suffix is added, so a long title cannot push out ".pdf".
    if (title.size() > 60)
        title.resize(60);
    string_to_pstring(title + ".pdf", name);
}

} // namespace

// The choices stay in local variables while the dialog runs and reach the record only after OK.
// Cancelling returns false and leaves the record as the first PrValidate made it.
Boolean PrStlDialog(THPrint hPrint)
{
    if (!record_usable(hPrint)) {
        g_error = paramErr;
        return false;
    }
    PrValidate(hPrint);
    DialogPtr d = open_dialog(kPageSetupDialog);
    if (!d)
        return false;
    // The paper buttons are consecutive items in the order of kPapers, so paper 2 is item 4 + 2 =
    // 6 and the item number converts back by subtraction.
    const SInt16 last_paper = SInt16(kStlFirstPaper + int(kPaperKinds) - 1);
    SInt16 paper = (**hPrint).printX[kPrintXPaper];
    bool landscape = (**hPrint).printX[kPrintXOrientation] == 1;
    choose_radio(d, kStlFirstPaper, last_paper, SInt16(kStlFirstPaper + paper));
    choose_radio(d, kStlPortrait, kStlLandscape, landscape ? kStlLandscape : kStlPortrait);
    bool confirmed = false;
    for (;;) {
        SInt16 item = 0;
        ModalDialog(nullptr, &item);
        if (item == kStlOK) {
            confirmed = true;
            break;
        }
        if (item == kStlCancel || item == 0) // 0: no input will come (headless)
            break;
        if (item >= kStlFirstPaper && item <= last_paper) {
            paper = SInt16(item - kStlFirstPaper);
            choose_radio(d, kStlFirstPaper, last_paper, item);
        } else if (item == kStlPortrait || item == kStlLandscape) {
            landscape = item == kStlLandscape;
            choose_radio(d, kStlPortrait, kStlLandscape, item);
        }
    }
    DisposeDialog(d);
    if (!confirmed)
        return false;
    (**hPrint).printX[kPrintXPaper] = paper;
    (**hPrint).printX[kPrintXOrientation] = landscape ? 1 : 0;
    // Storing the two choices does not move the rectangles; this second validation recomputes
    // them.
    PrValidate(hPrint);
    return true;
}

// Runs the job dialog and, for a PDF file, the save dialog after it. The job choices are written
// to the record only when both are confirmed, so backing out of either returns false with the
// earlier settings kept.
Boolean PrJobDialog(THPrint hPrint)
{
    // Cleared first, so that a file named for an earlier job cannot be used after this dialog is
    // cancelled.
    g_file_chosen = false;
    if (!record_usable(hPrint)) {
        g_error = paramErr;
        return false;
    }
    PrValidate(hPrint);
    Str255 pdf_name;
    default_pdf_name(pdf_name); // before the dialog comes to the front
    // The range the caller set is what the dialog offers first.
    const int first_page = (**hPrint).prJob.iFstPage;
    // A reversed range is offered as a single page: first 5 and last 3 show as 5 to 5.
    const int last_page = std::max<int>(first_page, (**hPrint).prJob.iLstPage);
    DialogPtr d = open_dialog(kPrintJobDialog);
    if (!d)
        return false;
    const bool printer = print_command_available();
    // Without a print command the job falls back to a file whatever the record asks for, and the
    // printer button is dimmed below.
    SInt16 destination = printer ? (**hPrint).printX[kPrintXDestination] : SInt16(kPrintToFile);
    choose_radio(d, kJobAll, kJobFrom, kJobAll);
    set_number(d, kJobFromText, first_page);
    set_number(d, kJobToText, last_page);
    set_number(d, kJobCopiesText, (**hPrint).prJob.iCopies);
    choose_radio(d, kJobToFile, kJobToPrinter, destination == kPrintToPrinter ? kJobToPrinter : kJobToFile);
    if (!printer)
        if (ControlHandle c = control(d, kJobToPrinter))
            HiliteControl(c, 255);
    set_value(d, kJobBlackAndWhite, (**hPrint).printX[kPrintXBlackAndWhite] == 1);
    // The end of 32767 selects the whole copies field, so typing replaces the number.
    SelIText(d, kJobCopiesText, 0, 32767);
    bool confirmed = false;
    for (;;) {
        SInt16 item = 0;
        ModalDialog(nullptr, &item);
        if (item == kJobPrint) {
            confirmed = true;
            break;
        }
        if (item == kJobCancel || item == 0) // 0: no input will come (headless)
            break;
        switch (item) {
        case kJobAll:
        case kJobFrom: choose_radio(d, kJobAll, kJobFrom, item); break;
        case kJobFromText:
        case kJobToText: choose_radio(d, kJobAll, kJobFrom, kJobFrom); break; // typing a page chooses the range
        case kJobToFile:
        case kJobToPrinter: choose_radio(d, kJobToFile, kJobToPrinter, item); break;
        case kJobBlackAndWhite: set_value(d, item, !value(d, item)); break;
        default: break;
        }
    }
    int from = first_page, to = last_page;
    if (confirmed && value(d, kJobFrom)) {
        // Any pages the driver can number; the caller keeps to its own range.
        from = int(std::clamp<long>(number(d, kJobFromText, first_page), 1, iPrPgMax));
        to = int(std::clamp<long>(number(d, kJobToText, last_page), 1, iPrPgMax));
        // A range typed backwards is accepted: from 7 to 3 prints 3 to 7.
        if (from > to)
            std::swap(from, to);
    }
    // The fields and buttons must be read before DisposeDialog, which releases them. An empty
    // copies field counts as 1.
    const int copies = int(std::clamp<long>(number(d, kJobCopiesText, 1), 1, kPrintMaxCopies));
    destination = value(d, kJobToPrinter) && printer ? SInt16(kPrintToPrinter) : SInt16(kPrintToFile);
    const bool black_and_white = value(d, kJobBlackAndWhite);
    DisposeDialog(d);
    if (!confirmed)
        return false;
    // A PNG folder overrides the destination in PrOpenDoc, so no file name is asked for then.
    if (destination == kPrintToFile && g_png_folder.empty()) {
        Str255 prompt;
        GetIndString(prompt, kPrintStrings, kSavePrompt);
        SFReply reply{};
        SFPutFile(Point{50, 50}, prompt, pdf_name, nullptr, &reply);
        if (!reply.good)
            return false;
        g_file = FSSpec{reply.vRefNum, reply.parID, {}};
        std::memcpy(g_file.name, reply.fName, size_t(reply.fName[0]) + 1);
        g_file_chosen = true;
    }
    TPrint &p = **hPrint;
    p.prJob.iFstPage = SInt16(from);
    p.prJob.iLstPage = SInt16(to);
    p.prJob.iCopies = SInt16(copies);
    p.printX[kPrintXDestination] = destination;
    p.printX[kPrintXBlackAndWhite] = black_and_white ? 1 : 0;
    // This is the last page offered, not the one the user typed. PrOpenPage takes it as the number
    // of pages in one copy and filters by the chosen range within it.
    p.printX[kPrintXJobPages] = SInt16(last_page);
    return true;
}

// --- Jobs ---

struct Print_Job {
    enum Kind { to_file, to_printer, to_png } kind;
    Rect sheet;             // the sheet in the page's coordinates (rPaper)
    // Its cr is null except while a wanted page is open. The port holds a pointer to this member,
    // so the job must outlive the port's drawing.
    Page_Canvas canvas;
    // Null for PNG jobs, and for jobs refused before their document was made.
    cairo_surface_t *pdf;   // the document (file and printer jobs)
    // One context serves the whole document; canvas.cr borrows it for each page.
    cairo_t *pdf_cr;
    cairo_surface_t *image; // the page being drawn (PNG jobs)
    std::vector<UInt8> data; // the PDF as it is made
    // Lets the closing code report a full memory apart from Cairo's other failures.
    bool short_of_memory;
    FSSpec file;
    bool spool_loop;
    // A job_pages of 0 means no job dialog set a count, and then first and last filter nothing.
    int job_pages, first, last;
    // Counts skipped pages too, unlike sheets, because the page number is worked out from it.
    int opened;             // pages opened so far
    int sheets;             // sheets made
    bool page_open;
};

namespace {

// The one live job. A document opened while it is set gets a port that draws nothing, and its job
// is not stored here.
Print_Job *g_job = nullptr;

// Cairo calls this with each piece of the PDF. The exception is caught because it must not travel
// through Cairo's C code; the status returned puts the surface in error instead.
cairo_status_t collect_pdf(void *closure, const unsigned char *bytes, unsigned int length)
{
    auto *job = static_cast<Print_Job *>(closure);
    try {
        job->data.insert(job->data.end(), bytes, bytes + length);
    } catch (const std::bad_alloc &) {
        job->short_of_memory = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void fail(OSErr err)
{
    if (g_error == noErr)
        g_error = err;
}

// The page and sheet of a record: its own rectangles when they make sense, else those of its
// paper and orientation.
void job_geometry(const TPrint &p, Rect *page, Rect *sheet)
{
    *page = p.prInfo.rPage;
    *sheet = p.rPaper;
    Rect inside;
    // The page must be non-empty, start at (0, 0) and lie wholly inside the sheet, which is tested
    // by its intersection with the sheet being the page itself. Each sheet side may be at most
    // 14400 points, which is 200 inches at 72 per inch.
    bool sane = !EmptyRect(page) && page->top == 0 && page->left == 0 && sheet->right - sheet->left <= 14400 &&
                sheet->bottom - sheet->top <= 14400 && SectRect(page, sheet, &inside) && EqualRect(&inside, page);
    if (!sane)
        print_paper_geometry(Print_Paper(p.printX[kPrintXPaper]), p.printX[kPrintXOrientation] == 1, page, sheet);
}

int sheet_width(const Print_Job &job) { return job.sheet.right - job.sheet.left; }
int sheet_height(const Print_Job &job) { return job.sheet.bottom - job.sheet.top; }

// A new file in the temporary folder for a printer job's PDF; empty when none can be made.
std::string new_spool_path()
{
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quorel-print-XXXXXX.pdf").string();
    if (ec)
        pattern = "/tmp/quorel-print-XXXXXX.pdf";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps replaces the X characters in place, so it needs a writable buffer, and 4 is the
    // length of the ".pdf" suffix. It also creates the file, which reserves the name until the PDF
    // is written there.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return std::string();
    close(fd);
    return std::string(name.data());
}

// Waits for the print command and then deletes the spool file, whether or not the printing worked.
// A missing command gives iPrSavPFil and a non-zero exit status gives iIOAbort.
void print_spool_file()
{
    if (g_spool.empty())
        return;
    std::string command = g_services.find_print_command ? g_services.find_print_command() : std::string();
    if (command.empty() || !g_services.run_print_command)
        fail(iPrSavPFil);
    else if (g_services.run_print_command({command, g_spool}) != 0)
        fail(iIOAbort);
    remove_spool();
}

// Writes the finished PDF where the job sends it.
void deliver_pdf(Print_Job &job)
{
    if (job.kind == Print_Job::to_file) {
        OSErr err = write_file_atomically(&job.file, job.data.data(), long(job.data.size()));
        if (err != noErr)
            fail(err);
        return;
    }
    // g_spool holds a single path, so an earlier file still waiting has to go before the new one
    // takes its place.
    remove_spool();
    std::string path = new_spool_path();
    FSSpec spec;
    OSErr err = path.empty() ? OSErr(ioErr) : path_to_fsspec(path, &spec);
    if (err == noErr)
        err = write_file_atomically(&spec, job.data.data(), long(job.data.size()));
    if (err != noErr) {
        // new_spool_path has already created the file, so it is removed when the write fails.
        if (!path.empty())
            std::remove(path.c_str());
        fail(err);
        return;
    }
    // Recorded only after a complete write, so a failed one leaves nothing for PrPicFile to print.
    g_spool = path;
    g_spool_loop = job.spool_loop;
    if (!job.spool_loop)
        print_spool_file(); // the draft loop prints as the document closes
}

} // namespace

// Returns null only when memory runs out for the port or the job. After other errors the port is
// still returned with a null context, so drawing into it is dropped, and PrCloseDoc must still be
// called to release it.
TPPrPort PrOpenDoc(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf)
{
    g_error = noErr;
    TPPrPort port = pPrPort;
    // Marks storage the caller owns, so PrCloseDoc does not delete it.
    if (port)
        port->allocated = false;
    if (!port) {
        port = new (std::nothrow) TPrPort{};
        if (!port) {
            g_error = iMemFullErr;
            return nullptr;
        }
        port->allocated = true;
    }
    auto *job = new (std::nothrow) Print_Job{};
    if (!job) {
        g_error = iMemFullErr;
        if (port->allocated)
            delete port;
        return nullptr;
    }
    // Letter portrait, which gives the port a valid page even when the record cannot be used.
    Rect page{0, 0, 730, 552};
    job->sheet = Rect{-31, -30, 761, 582};
    bool usable = record_usable(hPrint) && !g_job;
    if (usable) {
        TPrint &p = **hPrint;
        job_geometry(p, &page, &job->sheet);
        job->spool_loop = p.prJob.bJDocLoop != bDraftLoop;
        job->job_pages = p.printX[kPrintXJobPages];
        p.printX[kPrintXJobPages] = 0; // what the job dialog learnt serves this job only
        job->first = p.prJob.iFstPage;
        job->last = p.prJob.iLstPage;
        job->canvas.grey = p.printX[kPrintXBlackAndWhite] == 1;
        job->kind = !g_png_folder.empty() ? Print_Job::to_png
                    : p.printX[kPrintXDestination] == kPrintToPrinter ? Print_Job::to_printer
                                                                      : Print_Job::to_file;
    }
    job->canvas.cr = nullptr;
    // The page's corner measured from the sheet's corner: a sheet starting at (-31, -30) puts it
    // 31 points down and 30 across.
    job->canvas.sheet_origin = Point{SInt16(-job->sheet.top), SInt16(-job->sheet.left)};
    open_page_port(&port->gPort, &port->gProcs, &job->canvas, page);
    port->job = job;
    if (!usable) {
        g_error = paramErr; // no record, or a job already open
        return port;
    }
    // Set before the checks below, so a job that stops at one of them still counts as open until
    // PrCloseDoc.
    g_job = job;
    if (job->kind == Print_Job::to_file) {
        if (!g_file_chosen) {
            g_error = iPrSavPFil; // no file named for it
            return port;
        }
        job->file = g_file;
        g_file_chosen = false;
    }
    if (job->kind != Print_Job::to_png) {
        // The job is passed as the closure, so it must stay alive until the surface is finished.
        // The sheet size is in points, the unit of Cairo's PDF surface.
        job->pdf = cairo_pdf_surface_create_for_stream(collect_pdf, job, sheet_width(*job), sheet_height(*job));
        cairo_pdf_surface_set_metadata(job->pdf, CAIRO_PDF_METADATA_CREATOR, "Quorel");
        job->pdf_cr = cairo_create(job->pdf);
        // A context made on a failed surface carries that surface's error, so this one test covers
        // both creations.
        if (cairo_status(job->pdf_cr) != CAIRO_STATUS_SUCCESS)
            g_error = iMemFullErr;
    }
    return port;
}

void PrOpenPage(TPPrPort pPrPort, const Rect *pPageFrame)
{
    Print_Job *job = pPrPort ? pPrPort->job : nullptr;
    if (!job)
        return;
    // A page left open is closed first, so its sheet is still finished and counted.
    if (job->page_open)
        PrClosePage(pPrPort);
    job->page_open = true;
    job->opened++;
    // The job's pages are counted again from 1 for each copy the program draws.
    int number = job->job_pages > 0 ? (job->opened - 1) % job->job_pages + 1 : job->opened;
    // With 3 pages in a copy and a range of 2 to 3, openings 2, 3, 5 and 6 are drawn. For the
    // others the context stays null, so the program's drawing is dropped.
    bool wanted = job->job_pages <= 0 || (number >= job->first && number <= job->last);
    if (g_error != noErr || job != g_job || !wanted)
        return;
    if (job->kind == Print_Job::to_png) {
        job->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheet_width(*job), sheet_height(*job));
        cairo_t *cr = cairo_create(job->image);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            cairo_surface_destroy(job->image);
            job->image = nullptr;
            fail(iMemFullErr);
            return;
        }
        // A new image starts with all bits zero, which is black in this format, so the paper is
        // painted white first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        job->canvas.cr = cr;
    } else {
        job->canvas.cr = job->pdf_cr;
    }
}

void PrClosePage(TPPrPort pPrPort)
{
    Print_Job *job = pPrPort ? pPrPort->job : nullptr;
    if (!job || !job->page_open)
        return;
    job->page_open = false;
    cairo_t *cr = job->canvas.cr;
    // Taken away before the page is finished, so later drawing is dropped until another page
    // opens. A context that was already null means a skipped page, which makes no sheet.
    job->canvas.cr = nullptr;
    if (!cr)
        return;
    job->sheets++;
    if (job->kind != Print_Job::to_png) {
        cairo_show_page(cr);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            fail(job->short_of_memory ? OSErr(iMemFullErr) : OSErr(iIOAbort));
        return;
    }
    // Pending drawing must reach the pixels before they are read directly. The bit map below
    // points into the image's own memory, so the image is destroyed only after the file is
    // written.
    cairo_surface_flush(job->image);
    BitMap bits{reinterpret_cast<Ptr>(cairo_image_surface_get_data(job->image)),
                cairo_image_surface_get_stride(job->image) | kPixMapFlag,
                Rect{0, 0, SInt16(sheet_height(*job)), SInt16(sheet_width(*job))}};
    // Files are numbered by sheets made, not by page: when page 1 is skipped, page 2 becomes
    // page-1.png.
    std::string path = g_png_folder + "/page-" + std::to_string(job->sheets) + ".png";
    // RGB24 pixels are 0x00RRGGBB: the writer takes the colour bytes and ignores the rest.
    OSErr err = write_png(&bits, nullptr, path);
    if (err != noErr)
        fail(err);
    cairo_destroy(cr);
    cairo_surface_destroy(job->image);
    job->image = nullptr;
}

// Finishes the document, delivers it if nothing failed, then closes the port and frees the job.
// The port is deleted only if PrOpenDoc allocated it, and must not be used afterwards in that
// case.
void PrCloseDoc(TPPrPort pPrPort)
{
    Print_Job *job = pPrPort ? pPrPort->job : nullptr;
    if (!job)
        return;
    if (job->page_open)
        PrClosePage(pPrPort);
    if (job->pdf) {
        cairo_destroy(job->pdf_cr);
        // Finishing sends the last of the PDF through collect_pdf, so it has to come before the
        // status test and before the data is delivered.
        cairo_surface_finish(job->pdf);
        if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS)
            fail(job->short_of_memory ? OSErr(iMemFullErr) : OSErr(iIOAbort));
        cairo_surface_destroy(job->pdf);
        // Nothing reaches a file or the printer from a job that failed or was stopped.
        if (g_error == noErr && job == g_job)
            deliver_pdf(*job);
    }
    // A job refused because another was open must not clear that other job or overwrite the sheet
    // count.
    if (job == g_job) {
        g_last_sheets = job->sheets;
        g_job = nullptr;
    }
    // The port refers to the canvas inside the job, so it is closed before the job is deleted.
    close_page_port(&pPrPort->gPort);
    pPrPort->job = nullptr;
    delete job;
    if (pPrPort->allocated)
        delete pPrPort;
}

// Prints the waiting spool file after PrCloseDoc. It does nothing for file and PNG jobs, which
// leave no spool file.
void PrPicFile(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf, Ptr pDevBuf, TPPrStatus prStatus)
{
    if (prStatus) {
        *prStatus = TPrStatus{};
        // Limited to 32767 so that the count fits in an SInt16.
        prStatus->iTotPages = SInt16(std::min(g_last_sheets, 32767));
        prStatus->iCurPage = prStatus->iTotPages;
        prStatus->iTotCopies = prStatus->iCurCopy = 1;
        prStatus->hPrint = hPrint;
    }
    // An error set since the document closed, for example through PrSetError, discards the spool
    // file unprinted.
    if (g_error != noErr) {
        remove_spool();
        return;
    }
    if (g_spool_loop)
        print_spool_file();
}

// Gives 2 for black-and-white printing or a port without a job, and 256 for colour.
SInt16 print_port_colour_count(TPPrPort port)
{
    if (!port || !port->job)
        return 2;
    return port->job->canvas.grey ? 2 : 256;
}
