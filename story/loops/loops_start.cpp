/*
 * Puts the loop functions into two shared tables, page_seams() and page_drawers(), which the pads
 * read; until start_loops runs, those entries keep whatever they held before.
 */
#include "story/loops/loops_start.h"

#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "story/loops/loop_pages.h"
#include "story/loops/loop_search.h"
#include "story/loops/loops_dialog.h"

void start_loops()
{
    // Held by reference, since assignments to a copy would never reach the pads.
    Page_Seams &seams = page_seams();
    seams.new_loop_page = new_loop_page;
    seams.dispose_loop_page = dispose_loop_page;
    seams.loop_list_valid = [](LIST *loop) { return loop_still_valid(loop); };
    seams.open_pad_loops = loops_dialog;
    seams.loop_listing_rect = loop_centre_area;
    Page_Drawers &drawers = page_drawers();
    drawers.draw_loop_page = draw_loop_pad_page;
    drawers.loop_page_title_rect = loop_page_title_rect;
}
