// The page grid of the current drawing.
#include "shell/printing/page_grid.h"

#include "engine/kernel/step.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/document_tree.h"
#include "store/document/print_setup.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "toolbox/memory.h"
#include "toolbox/printing/printing.h"

#include <algorithm>

namespace {

constexpr SInt16 kSmallestPage = 10; // a page rectangle below this is taken for the default
constexpr SInt16 kStripMargin = 25;
constexpr SInt16 kOriginStep = 128;

Page_Grid g_grid;
// 0 after a reset. No page is 0 wide, so the first call of setup_page_grid then counts as a change
// of width.
SInt16 g_last_width = 0; // the page width of the call before

// Ceil(bound / size), with a bound of 0 counting as 1.
SInt16 pages_for(SInt32 bound, SInt16 size)
{
    if (bound <= 0)
        bound = 1;
    // For a page 552 wide, a bound of 552 gives 1 page and 1000 gives (1000 + 551) / 552 = 2.
    return SInt16((bound + size - 1) / size);
}

// `most` has to be at least 1 for std::clamp; it is, because page_size_of lets no page be larger
// than the drawing limit.
SInt16 clamp_pages(SInt32 pages, SInt16 most) { return SInt16(std::clamp<SInt32>(pages, 1, most)); }

// The page rectangle of the current document's print record; false without a valid one.
bool document_page_rect(Rect *page)
{
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    auto setup = book ? reinterpret_cast<Print_Setup_Handle>((*book)->print_setup) : nullptr;
    // The size is tested before the block is read as a TPrint, so a handle that is too short
    // counts as no record.
    if (!setup || !(*setup)->valid || !(*setup)->print_record ||
        GetHandleSize((*setup)->print_record) < Size(sizeof(TPrint)))
        return false;
    *page = reinterpret_cast<TPrint *>(*(*setup)->print_record)->prInfo.rPage;
    return true;
}

void compute_limits()
{
    g_grid.page = Rect{0, 0, g_grid.page_height, g_grid.page_width};
    // The integer division drops the part page: 15999 / 552 = 28 pages, or 15456 pixels, and 15999
    // / 730 = 21 pages, or 15330.
    g_grid.limit_width = SInt16(kDrawingLimitPixels / g_grid.page_width * g_grid.page_width);
    g_grid.limit_height = SInt16(kDrawingLimitPixels / g_grid.page_height * g_grid.page_height);
}

} // namespace

const Page_Grid &page_grid() { return g_grid; }

void reset_page_grid()
{
    g_grid = Page_Grid{};
    g_last_width = 0;
}

SInt16 scroll_limit(SInt16 extent)
{
    const SInt32 room = SInt32(extent) - kStripMargin;
    // An extent of 1104 gives 1079 / 128 = 8 steps, or 1024. An extent under 25 leaves a small
    // negative number, which the division truncates to 0.
    return SInt16(room / kOriginStep * kOriginStep);
}

void page_size_of(const Rect &page_rect, bool valid, SInt16 *width, SInt16 *height)
{
    // Worked out in 32 bits so that far-apart corners cannot wrap. Width and height fall back
    // separately: a bad height does not cost a good width.
    const SInt32 w = SInt32(page_rect.right) - page_rect.left, h = SInt32(page_rect.bottom) - page_rect.top;
    *width = valid && w >= kSmallestPage && w <= kDrawingLimitPixels ? SInt16(w) : kDefaultPageWidth;
    *height = valid && h >= kSmallestPage && h <= kDrawingLimitPixels ? SInt16(h) : kDefaultPageHeight;
}

void update_page_limits() { compute_limits(); }

void setup_page_grid(SInt16 mode)
{
    Model_Handle model = current_parts().model;
    if ((model && model_current_layer(model) == kLayerEquation) || run_state().state == kRunRunning)
        return;
    Rect page_rect{};
    const bool valid = document_page_rect(&page_rect);
    page_size_of(page_rect, valid, &g_grid.page_width, &g_grid.page_height);
    compute_limits();
    const SInt16 width = g_grid.page_width, height = g_grid.page_height;
    const SInt16 most_across = SInt16(g_grid.limit_width / width), most_down = SInt16(g_grid.limit_height / height);
    const bool width_changed = width != g_last_width;
    // Noted before the test for a drawing, so a call without one still counts as the call before.
    g_last_width = width;

    Drawing_Handle drawing = current_drawing_model();
    Draw_Specs *specs = current_draw_specs();
    if (!drawing || !specs)
        return;
    SInt32 across = pages_for(specs->content_width, width);
    SInt32 down = pages_for(specs->content_height, height);
    if (mode == 1) {
        // With a new width the stored page counts are the least. With the same width the old
        // extent in pixels is what is kept: two pages of 730 are 1460, which makes 2 whole pages
        // of 500 unless the content needs more.
        if (width_changed) {
            across = std::max<SInt32>(across, specs->pages_across);
            down = std::max<SInt32>(down, specs->pages_down);
        } else {
            across = std::max<SInt32>(across, g_grid.extent.right / width);
            down = std::max<SInt32>(down, g_grid.extent.bottom / height);
        }
    }
    across = clamp_pages(across, most_across);
    down = clamp_pages(down, most_down);
    if (mode == 0) {
        // The stored counts only grow, and never past the limit (a document may hold more).
        const SInt16 kept_across = clamp_pages(std::max<SInt32>(across, specs->pages_across), most_across);
        const SInt16 kept_down = clamp_pages(std::max<SInt32>(down, specs->pages_down), most_down);
        // Compared before the new counts are stored below; after that there would be no difference
        // left to see.
        if (kept_across > specs->pages_across || kept_down > specs->pages_down)
            loop_state().redraw_pending = true;
        specs->pages_across = kept_across;
        specs->pages_down = kept_down;
        across = kept_across;
        down = kept_down;
    } else {
        if (specs->pages_across != across || specs->pages_down != down)
            loop_state().redraw_pending = true;
        specs->pages_across = SInt16(across);
        specs->pages_down = SInt16(down);
    }
    // The clamped counts keep both products within 15999, so they fit 16 bits.
    g_grid.extent = Rect{0, 0, SInt16(down * height), SInt16(across * width)};
    const SInt16 most_v = scroll_limit(g_grid.extent.bottom), most_h = scroll_limit(g_grid.extent.right);
    // The origin is only pulled back when it lies past the new limit; a smaller one stays, so the
    // view does not jump.
    if (specs->scroll_origin.v > most_v)
        specs->scroll_origin.v = most_v;
    if (specs->scroll_origin.h > most_h)
        specs->scroll_origin.h = most_h;
    // Called last, when the extent, the stored counts and the scroll origin agree with each other.
    hook_grid_cover_point(Point{g_grid.extent.bottom, g_grid.extent.right});
}
