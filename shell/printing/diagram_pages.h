// Diagram pages: a drawing is laid out on the page grid of the document's printer pages. This
// module prints the current drawing over every page of its grid, in the document's page order,
// or its drawing window's current view on one page, and draws the page-break lines, the page
// numbers and the edge of the page area over the diagram, on screen after the diagram's update
// and on paper. The diagram itself is drawn through the shell's diagram hooks.
#pragma once

#include "toolbox/printing/printing.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// Book_Prefs flag bits of the page order
constexpr UInt32 kPrintDownThenAcross = 0x20;
constexpr UInt32 kPrintLastPageFirst = 0x40;
bool print_down_then_across(); // the current Book's
bool print_last_page_first();

// The number of the page in column c and row r (both from 1) of the current drawing's grid:
// (c - 1) x down + r printed down then across, else (r - 1) x across + c.
SInt16 diagram_page_number(SInt16 column, SInt16 row);

// Prints the current drawing over all pages of its grid at 100 %, the printed page showing the
// model area of its grid page; answers the printing error (0 when printed).
OSErr print_diagram_pages();
// Prints the current drawing window's view, from where it is scrolled, on one page at 100 %.
OSErr print_diagram_view();

// Drawn over the diagram of the current drawing window (into the printing port while a job
// prints): the grey page-break lines when the document shows page breaks and the edge of the
// page area, then the "- n -" page numbers (page breaks shown, at 100 % or more on screen,
// never on a one-page print).
void draw_diagram_page_breaks();
void draw_diagram_page_numbers();
// The port the marks go to on screen in place of the drawing window (an off-screen world); null
// gives the window back.
void set_page_marks_port(GrafPtr port);
// The diagram's content rectangle of a drawing window (local): the diagram's answer, else the
// area the window scrolls.
Rect drawing_content_rect(WindowPtr window);
// The rectangle with both corners converted from model to window coordinates of the current
// drawing (clamped to 16 bits).
void diagram_window_rect(Rect *rect);
