// Printing a drawing page by page or its current view, and the page marks over the diagram.
//
// Sections: geometry; printing; page marks.
#include "shell/printing/diagram_pages.h"

#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/printing/page_grid.h"
#include "shell/printing/print_jobs.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

#include <algorithm>

namespace {

// --- Geometry ---

constexpr SInt16 kFullSize = 128; // the zoom of 100 %
// Null means the window itself. The page breaks consult this port only when nothing is being
// printed, since a print job draws into the port that is already current.
GrafPtr g_marks_port = nullptr;    // stands in for the drawing window

// A missing drawing or a zoom of zero or less counts as 100 %, so the callers never scale by a
// senseless factor.
SInt16 zoom_now()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && specs->zoom > 0 ? specs->zoom : kFullSize;
}

// Multiplies before dividing to keep the precision: 300 at zoom 64 gives 19200 / 128 = 150. The
// division drops any fraction towards zero.
SInt32 scaled(SInt32 n) { return n * zoom_now() / kFullSize; }

// QuickDraw coordinates have 16 bits. A far page edge at a large zoom is held at the limit instead
// of wrapping round to the opposite side.
SInt16 clamp16(SInt32 n) { return SInt16(std::clamp<SInt32>(n, -32768, 32767)); }

Point scroll_origin()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs ? specs->scroll_origin : Point{0, 0};
}

// A model point in window pixels of the current drawing.
Point window_point(SInt32 h, SInt32 v)
{
    // The scroll origin is taken off in model units, then the distance is scaled, and the strips
    // are added last because they do not zoom. With origin 100 and zoom 64, model position 300
    // lands 100 pixels right of the tool strip.
    const Point o = scroll_origin();
    return Point{clamp16(scaled(v - o.v) + top_strip_height()), clamp16(scaled(h - o.h) + kToolStripWidth)};
}

bool colour_wanted() { return printing_mode() != kNotPrinting ? print_in_colour() : colour_count() > 2; }

SInt16 drawing_colour()
{
    const Draw_Specs *specs = current_draw_specs();
    return shell_services().clamp_colour_index(specs ? specs->background_colour : 0, 0, -1);
}

// The area the marks are drawn in: the printed page, else the window's diagram content.
Rect marks_area(WindowPtr window)
{
    // The printed page counts only while a job is running and its port exists; otherwise the
    // window decides.
    if (printing_mode() != kNotPrinting && print_port())
        return print_port()->gPort.portRect;
    return drawing_content_rect(window);
}

bool book_flag(UInt32 bit) { return (book_prefs_flags(current_parts().book) & bit) != 0; }

// --- Printing ---

struct Pages_Job {
    // The state the steps of one print job share. The fields without defaults are filled by
    // position in the two printing functions, so their order must match those initialisers.
    WindowPtr window;
    SInt16 across, down, width, height, margin;
    bool down_first;
    bool last_first;
    SInt16 column = 1, row = 1;
    // Tells restore_view whether start_paper changed the diagram font, which then has to be set
    // again.
    bool started = false;
    // The view as it was
    Point origin{};
    SInt16 zoom = kFullSize;
    SInt16 active_object = -1;
};

void save_view(Pages_Job *job)
{
    // Must run before start_paper and the page steps, which overwrite the zoom and the origin
    // saved here.
    if (Draw_Specs *specs = current_draw_specs()) {
        job->origin = specs->scroll_origin;
        job->zoom = specs->zoom;
        job->active_object = specs->active_object;
        specs->active_object = -1; // no in-place editor on paper
    }
}

void start_paper(Pages_Job *job)
{
    if (Draw_Specs *specs = current_draw_specs())
        specs->zoom = kFullSize;
    svc_set_diagram_font();
    job->started = true;
}

void restore_view(Pages_Job *job)
{
    if (Draw_Specs *specs = current_draw_specs()) {
        specs->scroll_origin = job->origin;
        specs->zoom = job->zoom;
        specs->active_object = job->active_object;
    }
    // The font is set only after the old zoom is back in place.
    if (job->started)
        svc_set_diagram_font();
}

// The origin that puts grid page (column, row) on the printed page.
void show_grid_page(Pages_Job *job)
{
    // The strip width and the margin cancel the offsets window_point adds, so the page's top left
    // corner falls on the paper's corner. For column 2 of pages 500 wide the origin is 500 plus
    // the strip, and model position 500 prints at 0.
    if (Draw_Specs *specs = current_draw_specs())
        specs->scroll_origin = Point{SInt16(job->margin + SInt32(job->row - 1) * job->height),
                                     SInt16(kToolStripWidth + SInt32(job->column - 1) * job->width)};
}

// One printed page: the drawing's colour over the page, the diagram, the page marks.
void draw_paper_page(WindowPtr window)
{
    GrafPtr port = current_port();
    if (print_in_colour() && port) {
        // The background is painted first because it covers the whole page; colour 1 is then put
        // back for the drawing that follows.
        PmForeColor(drawing_colour());
        PaintRect(&port->portRect);
        PmForeColor(1);
    }
    hook_draw_diagram_update(window);
    draw_diagram_page_breaks();
    draw_diagram_page_numbers();
}

// Steps one page on: forward down each column or along each row, or the mirror of that.
void step_page(Pages_Job *job)
{
    // With 3 pages across and 2 down, going down first visits (1,1), (1,2), (2,1) as column and
    // row; last page first it visits (3,2), (3,1), (2,2). Only the inner count wraps. The outer
    // one has no limit here, so the job's page count has to end the run.
    const SInt16 d = job->last_first ? -1 : 1;
    SInt16 &inner = job->down_first ? job->row : job->column;
    SInt16 &outer = job->down_first ? job->column : job->row;
    const SInt16 inner_count = job->down_first ? job->down : job->across;
    inner = SInt16(inner + d);
    if (inner < 1 || inner > inner_count) {
        inner = job->last_first ? inner_count : SInt16(1);
        outer = SInt16(outer + d);
    }
    show_grid_page(job);
}

} // namespace

Rect drawing_content_rect(WindowPtr window)
{
    // The diagram's own answer comes first, then the content kept in the window's record, then the
    // whole port. Without a window the result is an empty rectangle.
    Rect content{};
    if (hook_diagram_content_rect(&content))
        return content;
    if (const Window_Record *rec = window_record_of(window))
        return rec->scroll.content;
    return window ? window->portRect : Rect{};
}

bool print_down_then_across() { return book_flag(kPrintDownThenAcross); }
bool print_last_page_first() { return book_flag(kPrintLastPageFirst); }

SInt16 diagram_page_number(SInt16 column, SInt16 row)
{
    const Draw_Specs *specs = current_draw_specs();
    const SInt32 across = specs ? std::max<SInt16>(specs->pages_across, 1) : 1;
    const SInt32 down = specs ? std::max<SInt16>(specs->pages_down, 1) : 1;
    // With 3 pages across and 2 down, the page in column 2, row 1 is number 2 when counting across
    // first, and (2 - 1) * 2 + 1 = 3 when counting down first.
    return SInt16(print_down_then_across() ? (column - 1) * down + row : (row - 1) * across + column);
}

OSErr print_diagram_pages()
{
    // With no current drawing there is nothing to print, which is not an error.
    const Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return noErr;
    const Page_Grid &grid = page_grid();
    Pages_Job job{current_drawing_window(), std::max<SInt16>(specs->pages_across, 0), std::max<SInt16>(specs->pages_down, 0),
                  grid.page_width, grid.page_height, top_strip_height(), print_down_then_across(), print_last_page_first()};
    Print_Job_Steps steps;
    // The product is formed in 32 bits and capped at the printing limit before it is narrowed to
    // 16 bits.
    steps.pages = SInt16(std::min<SInt32>(SInt32(job.across) * job.down, iPrPgMax));
    steps.mode = kPrintingPages;
    steps.last_page_first = job.last_first;
    // The steps get a pointer to a local variable, so they may be called only while run_print_job
    // is running.
    steps.context = &job;
    steps.save = [](void *c) { save_view(static_cast<Pages_Job *>(c)); };
    steps.start = [](void *c) { start_paper(static_cast<Pages_Job *>(c)); };
    steps.first_page = [](void *c) {
        auto *job = static_cast<Pages_Job *>(c);
        // The last page first means starting at the bottom right page of the grid, from which
        // step_page counts back.
        job->column = job->last_first ? job->across : SInt16(1);
        job->row = job->last_first ? job->down : SInt16(1);
        show_grid_page(job);
    };
    steps.draw_page = [](void *c, SInt16) { draw_paper_page(static_cast<Pages_Job *>(c)->window); };
    steps.next_page = [](void *c) { step_page(static_cast<Pages_Job *>(c)); };
    steps.restore = [](void *c) { restore_view(static_cast<Pages_Job *>(c)); };
    return run_print_job(steps);
}

OSErr print_diagram_view()
{
    if (!current_draw_specs())
        return noErr;
    // A single page with no grid steps, so the width and height stay 0 and only the margin is
    // used.
    Pages_Job job{current_drawing_window(), 1, 1, 0, 0, top_strip_height(), false, false};
    Print_Job_Steps steps;
    steps.pages = 1;
    steps.mode = kPrintingView;
    steps.context = &job;
    steps.save = [](void *c) { save_view(static_cast<Pages_Job *>(c)); };
    steps.start = [](void *c) {
        auto *job = static_cast<Pages_Job *>(c);
        start_paper(job);
        // Shifts the saved origin by the strips, so that the point at the top left of the window's
        // diagram content prints at the paper's corner. This follows start_paper, so the view
        // prints at 100 % whatever the window's zoom.
        if (Draw_Specs *specs = current_draw_specs())
            specs->scroll_origin = Point{SInt16(job->origin.v + job->margin), SInt16(job->origin.h + kToolStripWidth)};
    };
    steps.draw_page = [](void *c, SInt16) { draw_paper_page(static_cast<Pages_Job *>(c)->window); };
    steps.restore = [](void *c) { restore_view(static_cast<Pages_Job *>(c)); };
    return run_print_job(steps);
}

// --- Page marks ---

void set_page_marks_port(GrafPtr port) { g_marks_port = port; }

void diagram_window_rect(Rect *rect)
{
    if (!rect)
        return;
    // Both corners are worked out before the rectangle is overwritten, since the conversion is
    // done in place.
    const Point top_left = window_point(rect->left, rect->top), bottom_right = window_point(rect->right, rect->bottom);
    *rect = Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
}

void draw_diagram_page_breaks()
{
    WindowPtr window = current_drawing_window();
    const Draw_Specs *specs = current_draw_specs();
    const bool printing = printing_mode() != kNotPrinting;
    if (!specs || (!printing && !window))
        return;
    GrafPtr saved_port;
    GetPort(&saved_port);
    // While printing, the current port is already the page and must be kept.
    if (!printing)
        SetPort(g_marks_port ? g_marks_port : reinterpret_cast<GrafPtr>(window));
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved_clip = NewRgn();
    RgnHandle clip = NewRgn();
    const Rect content = marks_area(window);
    // The marks are limited to the part of the content that the present clip also allows. If
    // either region could not be made, the clip is left as it is.
    if (saved_clip && clip) {
        GetClip(saved_clip);
        RectRgn(clip, &content);
        SectRgn(clip, saved_clip, clip);
        SetClip(clip);
    }
    const bool colour = colour_wanted();
    const SInt16 background = drawing_colour();
    if (colour) {
        // The marks use colour 1, except on a background of colour 1, where they would vanish and
        // use 0 instead.
        PmForeColor(background == 1 ? 0 : 1);
        PmBackColor(background == 1 ? 1 : 0);
    }
    const Page_Grid &grid = page_grid();
    const Point origin = specs->scroll_origin;
    const SInt16 across = specs->pages_across, down = specs->pages_down;
    const SInt16 zoom = zoom_now();
    const Point corner = window_point(grid.extent.right, grid.extent.bottom); // the page area's bottom right
    const Point start = window_point(grid.extent.left, grid.extent.top);
    // The preference governs only the dotted lines between pages; the edge of the page area below
    // is drawn either way.
    if (pref_flag_9(current_parts().play)) {
        PenSize(1, 1);
        PenPat(&qd.gray);
        for (SInt32 k = 1; k <= across; ++k) {
            const SInt32 x = scaled(k * grid.page_width - origin.h) + kToolStripWidth;
            if (x < content.left || x > content.right)
                continue;
            MoveTo(SInt16(x), content.top);
            // The line ends at the bottom of the page area when that comes before the end of the
            // content.
            LineTo(SInt16(x), std::min(corner.v, content.bottom));
        }
        for (SInt32 k = 1; k <= down; ++k) {
            const SInt32 y = scaled(k * grid.page_height - origin.v) + top_strip_height();
            if (y < content.top || y > content.bottom)
                continue;
            MoveTo(content.left, SInt16(y));
            LineTo(std::min(corner.h, content.right), SInt16(y));
        }
    }
    // The edge of the page area, thicker as the zoom grows.
    const SInt16 thickness = SInt16(std::clamp(zoom / 64, 1, 32));
    // At 100 % the pen is 128 / 64 = 2 pixels thick; small zooms still give 1.
    PenSize(thickness, thickness);
    PenPat(&qd.black);
    // Near the drawing's start the edge lines begin 2 pixels inside the page area. Once scrolled
    // by 5 or more they begin at the content's border.
    const SInt16 edge_top = origin.v >= 5 ? content.top : SInt16(start.v + 2);
    const SInt16 edge_left = origin.h >= 5 ? content.left : SInt16(start.h + 2);
    // With the corner in view both edges meet there. Otherwise at most one edge is drawn across
    // the full content, and none when neither crosses it.
    if (PtInRect(corner, &content)) {
        MoveTo(corner.h, edge_top);
        LineTo(corner.h, corner.v);
        LineTo(edge_left, corner.v);
    } else if (corner.h > content.left && corner.h < content.right) {
        MoveTo(corner.h, edge_top);
        LineTo(corner.h, content.bottom);
    } else if (corner.v > content.top && corner.v < content.bottom) {
        MoveTo(edge_left, corner.v);
        LineTo(content.right, corner.v);
    }
    SetPenState(&pen);
    if (saved_clip && clip)
        SetClip(saved_clip);
    if (saved_clip)
        DisposeRgn(saved_clip);
    if (clip)
        DisposeRgn(clip);
    // Puts the drawing's background colour back while the port that was drawn in is still current.
    if (colour)
        PmBackColor(background);
    SetPort(saved_port);
}

void draw_diagram_page_numbers()
{
    WindowPtr window = current_drawing_window();
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 mode = printing_mode();
    if (!specs || !pref_flag_9(current_parts().play) || mode == kPrintingView || mode == 3 || mode == kPrintingReport)
        return;
    // On screen the numbers appear only at 100 % or larger, and only when there is a window.
    if (mode == kNotPrinting && (zoom_now() < kFullSize || !window))
        return;
    GrafPtr saved_port;
    GetPort(&saved_port);
    const Page_Grid &grid = page_grid();
    SInt32 visible_width, visible_height;
    if (mode != kNotPrinting && print_port()) {
        SetPort(&print_port()->gPort);
        visible_width = grid.page_width + kToolStripWidth;
        visible_height = grid.page_height + kToolStripWidth;
    } else {
        SetPort(g_marks_port ? g_marks_port : reinterpret_cast<GrafPtr>(window));
        const Rect content = marks_area(window);
        visible_width = content.right - content.left + kToolStripWidth;
        visible_height = content.bottom - content.top + kToolStripWidth;
    }
    if (colour_wanted())
        PmForeColor(1);
    const Point origin = specs->scroll_origin;
    for (SInt16 row = 1; row <= specs->pages_down; ++row) {
        const SInt32 bottom = SInt32(row) * grid.page_height;
        // Distances here are measured from the scroll origin, without the strip offsets. A row
        // whose bottom edge is out of view is skipped whole, since its numbers sit just above that
        // edge.
        const SInt32 below = scaled(bottom - origin.v);
        if (below < 0 || below > visible_height)
            continue;
        for (SInt16 column = 1; column <= specs->pages_across; ++column) {
            const SInt32 right = SInt32(column) * grid.page_width;
            const SInt32 centre = right - grid.page_width / 2;
            const SInt32 centre_in = scaled(centre - origin.h);
            // A column is skipped when its right edge has scrolled away to the left or its centre,
            // where the number goes, is out of view.
            if (scaled(right - origin.h) <= 0 || centre_in < 0 || centre_in > visible_width)
                continue;
            Str255 s;
            page_mark_text(diagram_page_number(column, row), s);
            // The baseline lies 10 model units above the page's bottom and the text is centred on
            // the page. For column 2, row 1 of pages 500 by 700 that is the model point 750 across
            // and 690 down.
            const Point at = window_point(centre, bottom - 10);
            MoveTo(SInt16(at.h - StringWidth(s) / 2), at.v);
            DrawString(s);
        }
    }
    SetPort(saved_port);
}
