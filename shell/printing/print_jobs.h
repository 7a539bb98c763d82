// Print records and print jobs. A document keeps one print record (page setup and job settings)
// in the Print_Setup of its Book; this module reads and changes that record's fields, runs the
// Page Setup command, and runs the print job that every printing command follows: the driver
// opened, the page range set, the job dialog, each copy printed page by page (only the pages
// inside the chosen range drawn), the spool file printed and an error reported once at the end.
// It also prints the equation view and the paged picture window of the model settings, which it
// reaches through the seam below, and draws the equation view's page breaks.
#pragma once

#include "store/document/print_setup.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/printing/printing.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kPrintingMessages = 2020; // 'STR#'
constexpr SInt16 kPrintFailedText = 1;     // the general printing error
constexpr SInt16 kNoPrintSetupText = 8;    // no valid print record

// --- The print record (each answers 0, or does nothing, for a null setup or record) ---
Print_Setup_Handle current_print_setup(); // the current Book's; null without a document
bool print_record_valid(Print_Setup_Handle setup);
THPrint print_record_handle(Print_Setup_Handle setup);
Rect *print_page_rect(Print_Setup_Handle setup); // points into the record: do not keep it
void set_print_page_rect(Print_Setup_Handle setup, const Rect &page);
SInt16 print_spool_loop(Print_Setup_Handle setup); // 1: the program makes the copies
SInt16 print_copies(Print_Setup_Handle setup);
SInt16 print_first_page(Print_Setup_Handle setup);
SInt16 print_last_page(Print_Setup_Handle setup);
void set_print_first_page(Print_Setup_Handle setup, SInt16 page);
void set_print_last_page(Print_Setup_Handle setup, SInt16 page);
// The page height and width a job prints (the record's page rectangle; the default page for one
// under 10 pixels, inverted or too large, or without a valid record).
void print_page_size(Print_Setup_Handle setup, SInt16 *width, SInt16 *height);

// --- The job in progress ---
enum : SInt16 {
    kNotPrinting = 0,
    kPrintingPages = 1,   // the equation view, the paged picture window, pads, the diagram page by page
    kPrintingView = 2,    // the diagram's current view on one page
    kPrintingReport = 4,
};
// Non-zero exactly between PrOpenDoc and the end of a job; the drawing routines draw for paper.
SInt16 printing_mode();
TPPrPort print_port(); // valid while printing_mode is not 0
bool print_in_colour(); // the job draws in colour (a colour printer with more than 2 colours)

// The text of page mark n, "- n -".
void page_mark_text(SInt32 number, StringPtr text);

// --- The common job ---
// What one printing command adds to the job. Every entry may be null; `context` goes to each.
struct Print_Job_Steps {
    SInt16 pages = 0;           // the job's page count; 0 opens no job
    SInt16 mode = kPrintingPages;
    bool last_page_first = false; // the pages come out numbered down from `pages`
    // draw_page is called once a copy (page 1) and opens and closes every sheet itself; `pages`
    // is then only the range the job dialog offers.
    bool own_sheets = false;
    void *context = nullptr;
    // The pages the job dialog chose (from 1, as typed): false refuses them after telling the
    // user, and nothing is printed.
    bool (*accept_range)(void *context, SInt16 first, SInt16 last) = nullptr;
    void (*save)(void *context) = nullptr;   // before the job changes the view
    void (*start)(void *context) = nullptr;  // the printing port open and current
    void (*first_page)(void *context) = nullptr; // the view at the first page of each copy
    void (*draw_page)(void *context, SInt16 page) = nullptr; // a page inside the range
    void (*next_page)(void *context) = nullptr; // the view advanced by one page
    void (*restore)(void *context) = nullptr; // after the job, the port restored
};
// Runs the job for the current document's print record; answers the printing error (0 when
// printed, 128 when the user stopped it or the driver could not open). Cancel in the job dialog
// prints nothing and says nothing; another error shows string 1 of list 2020 once at the end.
OSErr run_print_job(const Print_Job_Steps &steps);

// --- Printing commands ---
// Prints by the front window: the paged picture window, the equation view or the diagram's pages.
// Without a valid print record it says so and answers kPrintSetupMissing (shell/program/event_loop.h).
SInt16 print_front_window_job();
// The Page Setup command: paper and orientation for the current document, which follows them
// (the page grid, the equation view, the paged picture window, the document marked changed).
void page_setup_dialog();

// --- The equation view ---
void print_equation_view();
// Called while the equation view draws (only when the document shows page breaks and the view
// has lines): the grey page-break lines across the window, and the "- n -" page numbers above
// them, into the printing port while a job runs.
void draw_equation_page_breaks();
void draw_equation_page_numbers();

// --- The paged picture window ---
struct Page_Window_Grid {
    SInt16 page_height, page_width, across, down;
};
// Works out the window's page geometry from the print record; called as it opens and activates.
void page_window_print_grid();
const Page_Window_Grid &page_window_grid();
void print_page_window();

// What the printing commands ask of the views they print: the equation view and the paged
// picture window of the model settings, and a picture of the diagram. Each subsystem fills its
// entries when it starts; until then an entry is null and nothing of that view is printed.
struct Print_View_Hooks {
    // The equation view's listing height (the last line's bottom less the top offset); 0
    // without lines. Laying the lines out again reads printing_mode.
    SInt32 (*equation_view_height)();
    void (*rebuild_equation_view)();
    // The paged picture window of a Sense_Setup: its page rows and scroll origin (pixels), and
    // drawing its pages into the current port at that origin.
    SInt16 (*page_window_rows)(Handle sense_setup);
    Point (*page_window_origin)(Handle sense_setup);
    void (*set_page_window_origin)(Handle sense_setup, Point origin);
    void (*draw_page_window)();
    // A picture of the current drawing's whole view, without selection marks; null when empty.
    PicHandle (*make_diagram_picture)(bool whole_view);
    // Told as a job starts and ends drawing for paper (printing_mode's new value).
    void (*printing_mode_changed)(SInt16 mode);
};
Print_View_Hooks &print_view_hooks();
void reset_print_view_hooks();
