// Print records, the print job, the Page Setup command, and the printing of the equation view and
// of the paged picture window.
//
// Sections: state; the print record; the job; printing commands; the equation view; the paged
// picture window.
#include "shell/printing/print_jobs.h"

#include "shell/palettes/colour.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/windows/generic_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/page_grid.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/document/document_form.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstdio>

namespace {

// --- State ---

SInt16 g_mode = kNotPrinting;
// Meant for use only while g_mode says that a job runs; print_port answers null at other times.
// run_print_job sets it and clears it.
TPPrPort g_port = nullptr;
// Decided by run_print_job once the printing port is open, and false again before the document is
// closed.
bool g_colour = false;
Print_View_Hooks g_hooks;
Page_Window_Grid g_page_window{kDefaultPageHeight, kDefaultPageWidth, 1, 0};

constexpr SInt16 kWidestPageStart = 500; // the paged picture window's pages lie left of this

// The way to the record for the accessors below: without a record of full size they answer null or
// 0, and the setters do nothing. The pointer leads into a relocatable block, so each accessor
// fetches it afresh.
TPrint *record_of(Print_Setup_Handle setup)
{
    if (!setup || !*setup || !(*setup)->print_record || GetHandleSize((*setup)->print_record) < Size(sizeof(TPrint)))
        return nullptr;
    return reinterpret_cast<TPrint *>(*(*setup)->print_record);
}

void set_mode(SInt16 mode)
{
    // Stored before the hook is called, so that a hook asking printing_mode() gets the new mode.
    g_mode = mode;
    if (g_hooks.printing_mode_changed)
        g_hooks.printing_mode_changed(mode);
}

void show_printing_message(SInt16 item)
{
    show_message_alert(kNoteAlert, string_list_text(kPrintingMessages, item).c_str());
}

// The colour set-up of a job's printing port: the program's palette attached while in colour.
void attach_palette()
{
    if (g_colour && g_port)
        SetPalette(&g_port->gPort, GetDefaultPalette(), false);
}

// The vertical extent of the current port's visible region.
void visible_extent(SInt32 *top, SInt32 *bottom)
{
    // Without a port the extent is 0 to 0. With a visible region its bounding box is used, so
    // parts covered inside that box still count as visible.
    GrafPtr port = current_port();
    Rect box = port ? port->portRect : Rect{};
    if (port && port->visRgn)
        box = (*port->visRgn)->rgnBBox;
    *top = box.top;
    *bottom = box.bottom;
}

} // namespace

Print_View_Hooks &print_view_hooks() { return g_hooks; }
void reset_print_view_hooks() { g_hooks = Print_View_Hooks{}; }

// --- The print record ---

Print_Setup_Handle current_print_setup()
{
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    return book && *book ? reinterpret_cast<Print_Setup_Handle>((*book)->print_setup) : nullptr;
}

bool print_record_valid(Print_Setup_Handle setup) { return setup && *setup && (*setup)->valid != 0; }

THPrint print_record_handle(Print_Setup_Handle setup)
{
    // Answers by the record's presence and size alone; whether it is marked valid is a separate
    // question, for print_record_valid.
    return record_of(setup) ? reinterpret_cast<THPrint>((*setup)->print_record) : nullptr;
}

Rect *print_page_rect(Print_Setup_Handle setup)
{
    TPrint *p = record_of(setup);
    return p ? &p->prInfo.rPage : nullptr;
}

void set_print_page_rect(Print_Setup_Handle setup, const Rect &page)
{
    if (TPrint *p = record_of(setup))
        p->prInfo.rPage = page;
}

SInt16 print_spool_loop(Print_Setup_Handle setup)
{
    TPrint *p = record_of(setup);
    return p ? SInt16(p->prJob.bJDocLoop) : SInt16(0);
}

SInt16 print_copies(Print_Setup_Handle setup)
{
    TPrint *p = record_of(setup);
    return p ? p->prJob.iCopies : SInt16(0);
}

SInt16 print_first_page(Print_Setup_Handle setup)
{
    TPrint *p = record_of(setup);
    return p ? p->prJob.iFstPage : SInt16(0);
}

SInt16 print_last_page(Print_Setup_Handle setup)
{
    TPrint *p = record_of(setup);
    return p ? p->prJob.iLstPage : SInt16(0);
}

void set_print_first_page(Print_Setup_Handle setup, SInt16 page)
{
    if (TPrint *p = record_of(setup))
        p->prJob.iFstPage = page;
}

void set_print_last_page(Print_Setup_Handle setup, SInt16 page)
{
    if (TPrint *p = record_of(setup))
        p->prJob.iLstPage = page;
}

void print_page_size(Print_Setup_Handle setup, SInt16 *width, SInt16 *height)
{
    const Rect *page = print_page_rect(setup);
    // Without a page rectangle the second test makes `valid` false, so page_size_of gives the
    // default size and the empty rectangle is not used.
    page_size_of(page ? *page : Rect{}, page && print_record_valid(setup), width, height);
}

// --- The job ---

void page_mark_text(SInt32 number, StringPtr text)
{
    char c[24];
    // A 32-bit number has at most 11 characters with its sign, so the text fits the 24 bytes.
    std::snprintf(c, sizeof c, "- %ld -", long(number));
    CopyCToPStr(c, text);
}

SInt16 printing_mode() { return g_mode; }
TPPrPort print_port() { return g_mode != kNotPrinting ? g_port : nullptr; }
bool print_in_colour() { return g_mode != kNotPrinting && g_colour; }

OSErr run_print_job(const Print_Job_Steps &steps)
{
    Print_Setup_Handle setup = current_print_setup();
    THPrint record = print_record_handle(setup);
    // With nothing to print, no record or a job already running, this answers noErr without a
    // dialog. The port, mode and colour are kept once for the program, so a second job inside the
    // first would overwrite them.
    if (steps.pages <= 0 || !record || g_mode != kNotPrinting)
        return noErr;
    const SInt16 pages = std::min<SInt16>(steps.pages, iPrPgMax);
    void *const ctx = steps.context;
    const SInt16 resource_file = CurResFile();
    Port_Keeper keep;
    bool ran = false; // past the job dialog: the view may have changed
    PrOpen();
    if (PrError() != noErr) {
        // A printer that cannot be opened is turned into an abort, which the caller gets as the
        // answer and for which no message is shown at the end.
        PrSetError(iPrAbort);
    } else {
        // Sets the range that the dialog opens with.
        set_print_first_page(setup, 1);
        set_print_last_page(setup, pages);
        if (!PrJobDialog(record) ||
            (steps.accept_range && !steps.accept_range(ctx, print_first_page(setup), print_last_page(setup)))) {
            // Left on cancel or on a refused range, before the mode or the view has changed, so
            // only the driver and the resource file need putting back and the restore step is not
            // run.
            PrClose();
            UseResFile(resource_file);
            return iPrAbort;
        }
        // The range is forced into order: 5 to 3 in a job of 10 pages becomes 5 to 5, and a first
        // page of 20 becomes 10.
        const SInt16 first = std::clamp<SInt16>(print_first_page(setup), 1, pages);
        const SInt16 last = std::clamp<SInt16>(print_last_page(setup), first, pages);
        const SInt16 copies = print_spool_loop(setup) == bSpoolLoop
                                  ? std::clamp<SInt16>(print_copies(setup), 1, kPrintMaxCopies)
                                  : SInt16(1);
        ran = true;
        // Runs after the dialog is accepted and before the mode changes, so the steps can note the
        // view as it was on screen. From here on the restore step will run, even if the document
        // fails to open.
        if (steps.save)
            steps.save(ctx);
        // The driver leaves out the sheets of pages outside the range by the order they come
        // out in; printed last page first, that order runs the other way.
        if (steps.last_page_first) {
            // For 10 pages and the range 2 to 4, page 10 is the first sheet out, so pages 4, 3 and
            // 2 are sheets 7, 8 and 9, and the record gets 7 to 9.
            set_print_first_page(setup, SInt16(pages + 1 - last));
            set_print_last_page(setup, SInt16(pages + 1 - first));
        }
        // A job that opens its own sheets chooses its pages itself: the driver keeps every sheet.
        if (steps.own_sheets) {
            set_print_first_page(setup, 1);
            set_print_last_page(setup, iPrPgMax);
        }
        g_port = PrOpenDoc(record, nullptr, nullptr);
        // The driver has taken its range with PrOpenDoc, so the record gets the user's pages back.
        set_print_first_page(setup, first);
        set_print_last_page(setup, last);
        // Read before set_mode, whose hook runs code of its own.
        const OSErr open_error = PrError();
        set_mode(steps.mode);
        g_colour = false;
        if (open_error == noErr && g_port) {
            SetPort(&g_port->gPort);
            // Colour needs all three: more than 2 colours on screen, a colour port, which is
            // marked by a negative portVersion, and more than 2 colours in the printing port.
            g_colour = colour_count() > 2 && g_port->gPort.portVersion < 0 && print_port_colour_count(g_port) > 2;
            attach_palette();
            set_port_colour_count(g_port, g_colour, 0, 1);
            if (steps.start)
                steps.start(ctx);
            // A failing page ends the drawing; its error is kept for the message at the end.
            for (SInt16 copy = 1; copy <= copies && PrError() == noErr; ++copy) {
                // Run for every copy, so that the steps which scroll the view by next_page begin
                // again at the first page.
                if (steps.first_page)
                    steps.first_page(ctx);
                // Such a job is called once a copy with page number 1, and its draw_page opens and
                // closes the sheets.
                if (steps.own_sheets) {
                    if (steps.draw_page)
                        steps.draw_page(ctx, 1);
                    continue;
                }
                // Goes over all pages and not just the chosen range. A page outside it still gets
                // an undrawn sheet, which keeps the driver's count right, and still calls
                // next_page, which keeps a scrolled view in step.
                for (SInt16 n = 1; n <= pages && PrError() == noErr; ++n) {
                    const SInt16 page = steps.last_page_first ? SInt16(pages + 1 - n) : n;
                    PrOpenPage(g_port, nullptr);
                    if (page >= first && page <= last && PrError() == noErr) {
                        // PrOpenPage sets the port up afresh, so the palette is attached again for
                        // each page, and the port is made current in case the step before left
                        // another one.
                        attach_palette();
                        SetPort(&g_port->gPort);
                        if (steps.draw_page)
                            steps.draw_page(ctx, page);
                    }
                    PrClosePage(g_port);
                    if (steps.next_page)
                        steps.next_page(ctx);
                }
            }
        }
        g_colour = false;
        // Closed after a failed page as well, since an open document has to be closed whenever
        // there is a port.
        if (g_port)
            PrCloseDoc(g_port);
        // A spooled document is only a file so far; PrPicFile prints it, and is left out when
        // drawing the pages has failed.
        if (print_spool_loop(setup) == bSpoolLoop && PrError() == noErr) {
            TPrStatus status{};
            PrPicFile(record, nullptr, nullptr, nullptr, &status);
        }
    }
    // Read before PrClose, since the error is needed after the driver is closed.
    const OSErr err = PrError();
    PrClose();
    set_mode(kNotPrinting);
    g_port = nullptr;
    update_colour_count(0, 1);
    UseResFile(resource_file);
    // The earlier port comes back before the restore step, and the mode is already off, so a view
    // rebuilt there is laid out for the screen and not for paper.
    SetPort(keep.saved);
    if (ran && steps.restore)
        steps.restore(ctx);
    // An abort is the user's own doing and gets no message.
    if (err != noErr && err != iPrAbort)
        show_printing_message(kPrintFailedText);
    return err;
}

// --- Printing commands ---

SInt16 print_front_window_job()
{
    if (!print_record_valid(current_print_setup())) {
        show_printing_message(kNoPrintSetupText);
        FlushEvents(mDownMask | mUpMask, 0);
        return kPrintSetupMissing;
    }
    WindowPtr front = front_document_window();
    // -1 stands for no window. Below 0 the front window is no drawing window and is tried as the
    // paged picture window and then as a pad; if it is neither, nothing prints and the answer is
    // noErr.
    const SInt16 view_kind = front ? hook_view_kind_of_window(front) : SInt16(-1);
    begin_modal();
    OSErr err = noErr;
    if (view_kind < 0) {
        if (front && hook_is_page_window(front))
            print_page_window();
        else if (Handle pad = front ? hook_window_pad(front) : nullptr)
            err = hook_print_pad(pad);
    } else {
        // Paired with leave_drawing_window below; the printing in between works on the current
        // drawing, so the front window has to be made current first.
        enter_drawing_window(front);
        if (view_kind == 4)
            print_equation_view();
        else
            err = print_diagram_pages();
        leave_drawing_window();
    }
    end_modal();
    // Drops the clicks made while the job ran, so that they do not act on the windows afterwards.
    FlushEvents(mDownMask | mUpMask, 0);
    return err;
}

void page_setup_dialog()
{
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    if (!book)
        return;
    const Form_Watch form;
    begin_modal();
    Print_Setup_Handle setup = current_print_setup();
    THPrint record = print_record_handle(setup);
    // The dialog is shown only for a valid record. An invalid record is made anew and a missing
    // setup is created, in both cases without a dialog. Each failure below clears `valid`, so the
    // next use of the command takes the path that makes a new record.
    if (print_record_valid(setup) && record) {
        const SInt16 resource_file = CurResFile();
        PrOpen();
        if (PrError() != noErr) {
            show_printing_message(kPrintFailedText);
            (*setup)->valid = 0;
        } else if (PrStlDialog(record)) {
            if (PrError() != noErr) {
                show_printing_message(kPrintFailedText);
                (*setup)->valid = 0;
            } else {
                // The grid comes first: the scroll bars updated below run over its extent. Mode 1
                // makes it follow the new page size.
                setup_page_grid(1);
                if (view_mode() == 2 && g_hooks.rebuild_equation_view)
                    g_hooks.rebuild_equation_view();
                page_window_print_grid();
                if (WindowPtr window = current_drawing_window()) {
                    Port_Keeper keep;
                    SetPort(window);
                    InvalRect(&window->portRect);
                    update_scroll_bars(window);
                }
                (*setup)->valid = 1;
            }
        }
        PrClose();
        UseResFile(resource_file);
    } else if (setup) {
        new_print_record(setup);
    } else if (Print_Setup_Handle fresh = new_print_setup()) {
        (*book)->print_setup = reinterpret_cast<Handle>(fresh);
    }
    form.mark_if_changed();
    end_modal();
}

// --- The equation view ---

namespace {

// The state that the steps of one equation job share through their context pointer. It lives on
// print_equation_view's stack, which lasts as long as run_print_job does.
struct Equation_Job {
    WindowPtr window;
    SInt16 page_height;
    // Set once the start step has run. The document can fail to open after the dialog, and then
    // the origin was not saved and must not be restored.
    bool started = false;
    bool rebuilt = false;
    Point origin{};
};

void set_equation_origin(Point origin)
{
    if (Draw_Specs *specs = current_draw_specs())
        specs->scroll_origin = origin;
}

void rebuild_for_paper(Equation_Job *job)
{
    // `rebuilt` records that the view now fits the paper, so that the restore step builds it again
    // for the screen only in that case.
    if (!pref_flag_9(current_parts().play) && g_hooks.rebuild_equation_view) {
        g_hooks.rebuild_equation_view();
        job->rebuilt = true;
    }
}

// No hook and a negative height both count as 0, which still prints one page.
SInt32 equation_height() { return g_hooks.equation_view_height ? std::max<SInt32>(0, g_hooks.equation_view_height()) : 0; }

// The page height of the equation view: the print record's, else the default page.
SInt16 equation_page_height()
{
    SInt16 width = 0, height = 0;
    // The height is at least 10, so callers can divide by it.
    print_page_size(current_print_setup(), &width, &height);
    return height;
}

} // namespace

void print_equation_view()
{
    Equation_Job job{current_drawing_window(), equation_page_height()};
    // One page more than the whole ones: a height of 1500 on 730-pixel pages gives 2 + 1 = 3.
    const SInt32 pages = equation_height() / job.page_height + 1;
    Print_Job_Steps steps;
    // Limited while still 32 bits wide, because a larger count would not survive the conversion.
    steps.pages = SInt16(std::min<SInt32>(pages, iPrPgMax));
    steps.mode = kPrintingPages;
    steps.context = &job;
    steps.start = [](void *c) {
        auto *job = static_cast<Equation_Job *>(c);
        // Read again because the job dialog may have changed the record since the pages were
        // counted.
        job->page_height = equation_page_height();
        rebuild_for_paper(job);
        // Saved here, before first_page scrolls the view to the top.
        if (const Draw_Specs *specs = current_draw_specs())
            job->origin = specs->scroll_origin;
        job->started = true;
        if (job->window) {
            // The current port is now the printing port, which takes over the window's font and
            // size.
            TextFont(job->window->txFont);
            TextSize(job->window->txSize);
        }
    };
    steps.first_page = [](void *) { set_equation_origin(Point{0, 0}); };
    steps.draw_page = [](void *c, SInt16) { hook_draw_equation_view(static_cast<Equation_Job *>(c)->window); };
    steps.next_page = [](void *c) {
        // The vertical origin counts steps of 2 pixels, as the page-break code below shows, so one
        // page of 730 is a move of 365.
        if (Draw_Specs *specs = current_draw_specs())
            specs->scroll_origin.v = SInt16(specs->scroll_origin.v + static_cast<Equation_Job *>(c)->page_height / 2);
    };
    steps.restore = [](void *c) {
        auto *job = static_cast<Equation_Job *>(c);
        if (!job->started)
            return;
        if (job->rebuilt)
            g_hooks.rebuild_equation_view();
        set_equation_origin(job->origin);
    };
    run_print_job(steps);
}

void draw_equation_page_breaks()
{
    const SInt32 total = equation_height();
    const Draw_Specs *specs = current_draw_specs();
    if (!pref_flag_9(current_parts().play) || total <= 0 || !specs || !current_port())
        return;
    const SInt32 height = equation_page_height(), v = specs->scroll_origin.v;
    const Rect content = drawing_content_rect(current_drawing_window());
    SInt32 top = 0, bottom = 0;
    visible_extent(&top, &bottom);
    PenState pen;
    GetPenState(&pen);
    PenSize(1, 1);
    PenPat(&qd.gray);
    // Only breaks within the view's height: 1500 on 730-pixel pages gives lines at 730 and 1460.
    for (SInt32 k = 1; k * height <= total; ++k) {
        // With v = 100 the first break, at 730, is drawn at 530. Positions outside the visible
        // extent are skipped, which also keeps y within 16 bits for MoveTo.
        const SInt32 y = k * height - 2 * v;
        if (y < top || y > bottom)
            continue;
        MoveTo(content.left, SInt16(y));
        LineTo(content.right, SInt16(y));
    }
    SetPenState(&pen);
}

void draw_equation_page_numbers()
{
    const SInt32 total = equation_height();
    const Draw_Specs *specs = current_draw_specs();
    if (!pref_flag_9(current_parts().play) || total <= 0 || !specs || !current_port())
        return;
    const SInt32 height = equation_page_height(), v = specs->scroll_origin.v;
    Rect page{0, 0, kDefaultPageHeight, kDefaultPageWidth};
    if (const Rect *r = print_page_rect(current_print_setup()); r && print_record_valid(current_print_setup()))
        page = *r;
    const SInt32 x = (SInt32(page.left) + page.right) / 2 - specs->scroll_origin.h;
    Port_Keeper keep;
    // While a job runs the numbers go to the printing port. This has to come before
    // visible_extent, which measures the current port.
    if (TPPrPort port = print_port()) {
        SetPort(&port->gPort);
        if (g_colour)
            PmForeColor(1);
    }
    SInt32 top = 0, bottom = 0;
    visible_extent(&top, &bottom);
    for (SInt32 k = 1; k * height <= total; ++k) {
        const SInt32 y = k * height - 2 * v;
        if (y < top || y > bottom)
            continue;
        Str255 text;
        page_mark_text(k, text);
        // Each number stands 10 pixels above the break that ends its page, so a last, part-filled
        // page has none. x is clamped because a far scroll could take it out of 16 bits.
        MoveTo(SInt16(std::clamp<SInt32>(x, -32767, 32767)), SInt16(y - 10));
        DrawString(text);
    }
}

// --- The paged picture window ---

namespace {

// The state that the steps of one page window job share. The column runs from 1 to the grid's
// `across` and says when next_page starts a new row.
struct Page_Window_Job {
    WindowPtr window;
    Handle setup;
    Point origin{};
    SInt16 column = 1;
};

void set_page_origin(Handle setup, Point origin)
{
    if (g_hooks.set_page_window_origin)
        g_hooks.set_page_window_origin(setup, origin);
}

} // namespace

const Page_Window_Grid &page_window_grid() { return g_page_window; }

void page_window_print_grid()
{
    Print_Setup_Handle setup = current_print_setup();
    Rect page{0, 0, kDefaultPageHeight, kDefaultPageWidth};
    if (const Rect *r = print_page_rect(setup); r && print_record_valid(setup))
        page = *r;
    print_page_size(setup, &g_page_window.page_width, &g_page_window.page_height);
    SInt32 across = 0;
    if (page.left <= kWidestPageStart) {
        across = 1;
        // A page 300 wide gives 2 across: x = 300 still lies within 500, and 600 ends the loop.
        // The step is at least 10, so the loop ends.
        for (SInt32 x = page.right; x <= kWidestPageStart; x += g_page_window.page_width)
            ++across;
    }
    g_page_window.across = SInt16(across);
    Handle sense = current_sense_setup();
    // Without the hook there are 0 rows, so the job has no pages and run_print_job returns before
    // its dialog.
    g_page_window.down = g_hooks.page_window_rows ? std::max<SInt16>(0, g_hooks.page_window_rows(sense)) : SInt16(0);
}

void print_page_window()
{
    Handle sense = current_sense_setup();
    Page_Window_Job job{static_cast<WindowPtr>(sense_page_window(reinterpret_cast<Sense_Setup_Handle>(sense))), sense};
    // Has to come before the pages are counted, since the count and the steps read the grid it
    // fills.
    page_window_print_grid();
    Print_Job_Steps steps;
    steps.pages = SInt16(std::min<SInt32>(SInt32(g_page_window.across) * g_page_window.down, iPrPgMax));
    steps.mode = kPrintingPages;
    steps.context = &job;
    // Saved in this step, which runs whenever the restore step will, so no flag like
    // Equation_Job's `started` is needed.
    steps.save = [](void *c) {
        auto *job = static_cast<Page_Window_Job *>(c);
        if (g_hooks.page_window_origin)
            job->origin = g_hooks.page_window_origin(job->setup);
    };
    steps.start = [](void *c) {
        auto *job = static_cast<Page_Window_Job *>(c);
        if (job->window) {
            TextFont(job->window->txFont);
            TextSize(job->window->txSize);
        }
    };
    steps.first_page = [](void *c) {
        auto *job = static_cast<Page_Window_Job *>(c);
        job->column = 1;
        set_page_origin(job->setup, Point{0, 0});
    };
    steps.draw_page = [](void *, SInt16) {
        if (g_hooks.draw_page_window)
            g_hooks.draw_page_window();
    };
    steps.next_page = [](void *c) {
        auto *job = static_cast<Page_Window_Job *>(c);
        Point origin = g_hooks.page_window_origin ? g_hooks.page_window_origin(job->setup) : Point{};
        // The pages run across, then down, by moving the window's own origin. With 2 across and a
        // width of 300, h goes 0, 300 and back to 0, where v grows by a page height.
        if (++job->column > g_page_window.across) {
            job->column = 1;
            origin.h = 0;
            origin.v = SInt16(origin.v + g_page_window.page_height);
        } else {
            origin.h = SInt16(origin.h + g_page_window.page_width);
        }
        set_page_origin(job->setup, origin);
    };
    steps.restore = [](void *c) {
        auto *job = static_cast<Page_Window_Job *>(c);
        set_page_origin(job->setup, job->origin);
    };
    run_print_job(steps);
}
