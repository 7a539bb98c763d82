// Sections: pad pages; table layout; table pages; the footer.
#include "shell/printing/pad_printing.h"

#include "shell/palettes/colour.h"
#include "shell/printing/page_grid.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Worked out by pad_print_grid, which print_pad_page calls for its own page before the first
// sheet; pad_print_grid_now shows the result of the last call.
Pad_Print_Grid g_grid{kDefaultPageHeight, kDefaultPageWidth, 1, 1};
// Filled by table_print_layout alone. print_table_pages takes its block sizes from here and not
// from its arguments, so the layout has to be made for the same table before the pages are
// printed.
Table_Print_Layout g_layout{};

constexpr UInt8 kEllipsis = 0xC9; // Mac Roman

// The job's page rectangle: the print record's, 730 x 552 for a side under 10.
Rect page_rect()
{
    // The pointer leads into the print record's relocatable block, so the rectangle is copied at
    // once and the pointer is not kept.
    const Rect *page = print_page_rect(current_print_setup());
    Rect r = page ? *page : Rect{0, 0, kDefaultPageHeight, kDefaultPageWidth};
    // Each side is tested by itself: a rectangle 0 wide and 700 high keeps its height and gets
    // right = left + 552. The loops and divisions that use the page size rely on it being above 0;
    // pad_print_grid would not end with a step of 0.
    if (r.bottom - r.top < 10)
        r.bottom = SInt16(r.top + kDefaultPageHeight);
    if (r.right - r.left < 10)
        r.right = SInt16(r.left + kDefaultPageWidth);
    return r;
}

// The drawing allows the sensitivity picture on printed graphs and tables (byte 56 above 1).
bool pictures_allowed()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && specs->option_byte > 1;
}

// A negative index, the default in both Print_Table and Print_Pad_Style, means no picture. The
// upper bound is tested only when the hook that counts the pictures is set.
PicHandle sense_picture(SInt16 index)
{
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    if (index < 0 || !hooks.sense_page_picture)
        return nullptr;
    if (hooks.sense_page_count && index > hooks.sense_page_count())
        return nullptr;
    return hooks.sense_page_picture(index);
}

// No picture counts as height 0, so callers can add the result without a test of their own.
SInt16 picture_height(PicHandle picture)
{
    return picture && *picture ? SInt16((**picture).picFrame.bottom - (**picture).picFrame.top) : SInt16(0);
}

// Paints nothing in a black and white job. The palette is attached to the port first because
// PmForeColor takes its colour from the port's palette, and the foreground goes back to entry 1 so
// that the frames and text that follow are not drawn in the fill colour.
void fill_in_colour(const Rect &r, SInt16 colour)
{
    if (!print_in_colour())
        return;
    SetPalette(&print_port()->gPort, GetDefaultPalette(), false);
    PmForeColor(shell_services().clamp_colour_index(colour, 0, -1));
    PaintRect(&r);
    PmForeColor(1);
}

// The two frames outside a pad page: 2 x 2 three pixels out, 1 x 1 nine pixels out.
void frame_pad(const Rect &pad)
{
    // The frames lie outside the pad rectangle the caller has clipped to, so the clip is opened
    // for each frame and put back at the end.
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    PenState pen;
    GetPenState(&pen);
    if (print_in_colour())
        PmForeColor(1);
    Rect r = pad;
    // FrameRect draws inside its rectangle. For a pad starting at 0 the 2-pixel frame covers -3
    // and -2 and leaves -1 clear; the second inset adds 6 more and puts the thin frame at -9,
    // still inside the 30-pixel margin.
    InsetRect(&r, -3, -3);
    ClipRect(&r);
    PenSize(2, 2);
    FrameRect(&r);
    InsetRect(&r, -6, -6);
    ClipRect(&r);
    PenSize(1, 1);
    FrameRect(&r);
    SetPenState(&pen);
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
}

// Blocks are counted from 0 and shown from 1: block 0 of "Sales" gives "Sales: (1)".
std::string block_title(const std::string &name, SInt16 block_number)
{
    char number[32];
    std::snprintf(number, sizeof number, ": (%d)", block_number + 1);
    return name + number;
}

// StringWidth measures in the current port's font, so the printing port has to be current for the
// width to match what is printed.
SInt16 text_width(const std::string &text)
{
    Str255 p;
    string_to_pstring(text, p);
    return StringWidth(p);
}

} // namespace

// --- Pad pages ---

void pad_print_grid(Rect pad, SInt16 picture_index)
{
    // The rectangle is a copy, so growing it makes room for the picture in the count of sheets and
    // leaves the caller's pad as it was.
    if (pictures_allowed())
        if (PicHandle picture = sense_picture(picture_index))
            pad.bottom = SInt16(pad.bottom + picture_height(picture));
    const Rect page = page_rect();
    g_grid.page_height = SInt16(page.bottom - page.top);
    g_grid.page_width = SInt16(page.right - page.left);
    SInt16 across = 1, down = 1;
    // The first sheet's origin is 30 left of the pad, so a 552-pixel sheet shows the pad only up
    // to 522.
    const SInt16 left = SInt16(page.left - kPadMargin), right = SInt16(page.right - kPadMargin);
    if (left <= pad.right) {
        // One more sheet for each page width the pad reaches past: with a right edge of 1000, x =
        // 522 adds a second sheet and 1074 ends the loop. x is 32 bits wide so that it can pass an
        // edge near 32767 without wrapping.
        for (SInt32 x = right; x <= pad.right; x += g_grid.page_width)
            ++across;
    }
    if (page.top <= pad.bottom) {
        for (SInt32 y = page.bottom; y <= pad.bottom; y += g_grid.page_height)
            ++down;
    }
    g_grid.across = std::max<SInt16>(across, 1);
    g_grid.down = std::max<SInt16>(down, 1);
}

const Pad_Print_Grid &pad_print_grid_now() { return g_grid; }

void print_pad_page(SInt16 kind, Handle page, const Print_Pad_Style &style, Rect pad, SInt16 number, SInt16 total)
{
    TPPrPort port = print_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(&port->gPort);
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    const bool graph = kind == kGraphPage;
    // A loop page passes -1, so that no picture height is added to its grid.
    pad_print_grid(pad, graph ? style.picture_index : SInt16(-1));
    SInt32 sheets = SInt32(g_grid.across) * g_grid.down;
    // Kept apart from the total: sheets numbered above it are the extra ones that the graph's
    // legend asked for.
    const SInt32 grid_sheets = sheets;
    if (graph && hooks.graph_legend_page_count)
        sheets += hooks.graph_legend_page_count(page);
    ClipRect(&pad);
    SInt16 column = 1, row = 1;
    Point origin{-kPadMargin, -kPadMargin};
    bool legend_first = true, legend_done = false;
    for (SInt32 n = 1; n <= sheets && PrError() == noErr; ++n) {
        PrOpenPage(port, nullptr);
        // PrOpenPage sets the port up afresh, so the origin and the clip are given again on every
        // sheet.
        SetOrigin(origin.h, origin.v);
        ClipRect(&pad);
        fill_in_colour(pad, style.colour);
        if (PrError() == noErr) {
            if (hooks.draw_pad_page)
                hooks.draw_pad_page(kind, page);
            frame_pad(pad);
        }
        if (graph && pictures_allowed() && style.comparative)
            if (PicHandle picture = sense_picture(style.picture_index)) {
                // The pad here is still the caller's, without the growth made inside
                // pad_print_grid, so the picture starts 30 pixels below the pad's real bottom.
                const SInt16 top = SInt16(pad.bottom + kPadMargin);
                Rect at{top, SInt16(pad.left + 5), SInt16(top + picture_height(picture)), SInt16(pad.right + 5)};
                ClipRect(&at);
                DrawPicture(picture, &at);
            }
        // The legend waits for the bottom row of the grid, then goes on from sheet to sheet until
        // the hook answers that it is done. legend_first is true for the first of these calls
        // only, so the hook can tell a start from a continuation.
        if (graph && !legend_done && hooks.print_graph_legend && (row == g_grid.down || n > grid_sheets)) {
            Rect legend = page_rect();
            // Past the grid the legend gets the whole page rectangle from its top; on a grid sheet
            // it has to start 20 pixels below the pad.
            if (n > grid_sheets) {
                SetOrigin(-kPadMargin, 0);
            } else {
                SetOrigin(-kPadMargin, -kPadMargin);
                legend.top = SInt16(pad.bottom + 20);
            }
            ClipRect(&legend);
            legend_done = hooks.print_graph_legend(page, &legend, legend_first);
            legend_first = false;
        }
        PrClosePage(port);
        // Sheets run across, then down. Two across on 552 x 730 pages give the origins (-30, -30),
        // (522, -30), (-30, 700) and (522, 700), as h and v.
        if (++column > g_grid.across) {
            column = 1;
            ++row;
            origin.h = -kPadMargin;
            origin.v = SInt16(origin.v + g_grid.page_height);
        } else {
            origin.h = SInt16(origin.h + g_grid.page_width);
        }
    }
    SetOrigin(0, 0);
}

// --- Table layout ---

Rect table_print_layout(const Print_Table &table)
{
    const Rect page = page_rect();
    Table_Print_Layout &t = g_layout;
    t.page_height = SInt16(page.bottom - page.top);
    // print_table_pages draws with its origin at -5, so the 10 pixels taken off leave 5 on each
    // side.
    t.usable_width = SInt16(page.right - page.left - 10);
    const SInt16 column_width = std::max<SInt16>(table.column_width, 1);
    // A turned table swaps its two counts; print_table_pages has to swap them in the same way, or
    // its blocks would not match this layout.
    const SInt16 total_columns = std::max<SInt16>(table.turned ? table.rows : table.variables, 0);
    const SInt16 total_rows = std::max<SInt16>(table.turned ? table.variables : table.rows, 0);
    // With 542 usable pixels, a first column of 80 and columns of 60, (542 - 80) / 60 gives 7
    // columns. The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds
    // in order.
    t.columns_per_block = SInt16(std::clamp<SInt32>(total_columns, 1, std::max<SInt32>(1, (t.usable_width - table.first_column_width) / column_width)));
    // Header rows are counted in, so 4 is the least: three header rows and one of data. A
    // 730-pixel page holds 730 / 18 = 40 rows; a table of 100 rows gets 40 a block, 37 of them
    // data.
    t.rows_per_block = SInt16(std::clamp<SInt32>(total_rows + kTableHeaderRows, 4, std::max<SInt32>(4, t.page_height / kTableRowHeight)));
    t.block_height = SInt16(kTableRowHeight * t.rows_per_block + kTableRowHeight);
    t.block_width = SInt16(column_width * t.columns_per_block + table.first_column_width + 18);
    t.blocks_down = SInt16(std::max(1, t.page_height / std::max<SInt16>(t.block_height, 1)));
    t.blocks_across = t.blocks_down == 1 ? SInt16(std::max(1, t.usable_width / std::max<SInt16>(t.block_width, 1))) : SInt16(1);
    // Rounded up: 20 columns at 7 a block make 3 groups.
    SInt16 groups = SInt16(total_columns / t.columns_per_block + (total_columns % t.columns_per_block ? 1 : 0));
    t.column_groups = std::max<SInt16>(groups, 1);
    // Where a compared table's picture goes: the blocks as they will lie on the sheets.
    const SInt16 d0 = t.blocks_down, a0 = t.blocks_across, g0 = t.column_groups;
    // From here on only blocks_down, blocks_across and column_groups change. They serve to place
    // the picture; the rows and columns of a block, already settled, decide how the table is cut
    // up.
    const SInt16 r = SInt16(total_rows / t.rows_per_block + 1);
    SInt16 x;
    if (d0 > g0) {
        t.blocks_down = std::max<SInt16>(g0, 1);
        x = 1;
    } else {
        x = d0 > 1 ? SInt16(g0 / d0 + 1) : r;
    }
    if (a0 > x) {
        t.blocks_across = std::max<SInt16>(x, 1);
        t.column_groups = 1;
    } else if (a0 > 1) {
        t.column_groups = std::max<SInt16>(SInt16(x / a0 + 1), 1);
    }
    // The 14 extra pixels of width are what draw_table_print_header takes off again for its frame:
    // 7 columns of 60 and a first column of 80 give a block 514 wide and a frame 500 wide.
    return Rect{0, 0, SInt16(kTableRowHeight * t.rows_per_block - 4),
                SInt16(column_width * t.columns_per_block + table.first_column_width + 14)};
}

const Table_Print_Layout &table_print_layout_now() { return g_layout; }

// --- Table pages ---

void print_table_pages(Print_Table *table, const Rect &block, SInt16 number, SInt16 total)
{
    TPPrPort port = print_port();
    if (!table || !port)
        return;
    Port_Keeper keep;
    SetPort(&port->gPort);
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    // The table draws from first_column and first_row, so the loops below move the caller's own
    // record along; both values are put back at the end, after a print error too.
    const SInt16 kept_column = table->first_column, kept_row = table->first_row;
    table->first_column = 1;
    table->first_row = 1;
    const Table_Print_Layout &t = g_layout;
    const SInt16 total_columns = std::max<SInt16>(table->turned ? table->rows : table->variables, 0);
    const SInt16 total_rows = std::max<SInt16>(table->turned ? table->variables : table->rows, 0);
    const SInt16 data_rows = SInt16(std::max(1, t.rows_per_block - kTableHeaderRows));
    // The header rows repeat on each block and are left out of the count: 100 rows at 37 a block
    // give (100 + 36) / 37 = 3 groups.
    const SInt16 row_groups = SInt16(std::max(1, (total_rows + data_rows - 1) / data_rows));
    const SInt16 column_groups =
        SInt16(std::max(1, (total_columns + t.columns_per_block - 1) / std::max<SInt16>(t.columns_per_block, 1)));
    // A compared table's picture shares the last sheet when it fits under the blocks.
    PicHandle picture = table->comparative && pictures_allowed() ? sense_picture(table->picture_index) : nullptr;
    const SInt16 g = t.column_groups, d = t.blocks_down, p = picture_height(picture);
    // The height taken on the last sheet with the picture added. One block 144 high and a picture
    // of 300 use 444, which fits a page ending at 730; otherwise the picture goes on sheets of its
    // own.
    const SInt32 used = g > d && d > 1 ? SInt32(g % d) * t.block_height + p : p + SInt32(d) * t.block_height;
    const bool shares = picture && used < page_rect().bottom;
    SetOrigin(-5, 0);
    SInt16 block_number = 0;
    const SInt16 blocks = SInt16(row_groups * column_groups);
    for (SInt16 rg = 0; rg < row_groups && PrError() == noErr; ++rg) {
        for (SInt16 cg = 0; cg < column_groups && PrError() == noErr; ++cg, ++block_number) {
            PrOpenPage(port, nullptr);
            SetOrigin(-5, 0);
            if (PrError() == noErr) {
                Rect fill = block;
                // The fill stops 15 pixels short of the block's right edge, just inside the frame,
                // which stops 14 short.
                fill.right = SInt16(fill.right - 15);
                fill_in_colour(fill, table->colour);
                ClipRect(&block);
                if (hooks.draw_table_page)
                    hooks.draw_table_page(table);
                draw_table_print_header(*table, block_number, block);
            }
            // The last block's sheet is held open when the picture shares it, because the picture
            // is drawn only after the loops; its PrClosePage follows that DrawPicture.
            if (!(shares && block_number == blocks - 1))
                PrClosePage(port);
            table->first_column = SInt16(table->first_column + t.columns_per_block);
        }
        table->first_column = 1;
        // Steps by data rows and not by rows_per_block: with 37 data rows the blocks start at rows
        // 1, 38 and 75.
        table->first_row = SInt16(table->first_row + data_rows);
    }
    SetOrigin(0, 0);
    if (picture && PrError() == noErr) {
        const Rect frame = (**picture).picFrame;
        // The picture is moved to start at 0 vertically but keeps its left and right, so the count
        // of sheets across below works from its right edge and not from its width.
        Rect at{0, frame.left, SInt16(frame.bottom - frame.top), frame.right};
        if (shares) {
            SetOrigin(-5, SInt16(-(g > d ? SInt32(g % d) * t.block_height : SInt32(d) * t.block_height)));
            ClipRect(&at);
            DrawPicture(picture, &at);
            PrClosePage(port);
        } else {
            const Rect page = page_rect();
            const SInt16 pw = SInt16(page.right - page.left), ph = SInt16(page.bottom - page.top);
            const SInt16 across = SInt16(std::max(1, (at.right + pw - 1) / std::max<SInt16>(pw, 1)));
            const SInt16 down = SInt16(std::max(1, (at.bottom + ph - 1) / std::max<SInt16>(ph, 1)));
            for (SInt16 row = 0; row < down && PrError() == noErr; ++row)
                for (SInt16 col = 0; col < across && PrError() == noErr; ++col) {
                    PrOpenPage(port, nullptr);
                    // The origin moves by whole pages over one fixed picture rectangle, so each
                    // sheet shows the next part: a picture 600 wide on 552-pixel pages prints from
                    // 0 and then from 552.
                    SetOrigin(SInt16(col * (page.right - page.left)), SInt16(row * (page.bottom - page.top)));
                    ClipRect(&at);
                    DrawPicture(picture, &at);
                    PrClosePage(port);
                }
        }
        SetOrigin(0, 0);
    }
    table->first_column = kept_column;
    table->first_row = kept_row;
}

// --- The footer ---

void draw_table_print_header(const Print_Table &table, SInt16 block_number, const Rect &block)
{
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    if (print_in_colour())
        PmForeColor(1);
    std::string title = block_title(table.title, block_number);
    SInt16 width = text_width(title);
    const SInt16 x = SInt16((block.left + block.right) / 2 - width / 2);
    // Two limits for a title at all: a block at least 30 wide, and a start at least 30 pixels
    // before the block's right edge.
    if (block.right - block.left >= 30 && block.right - x > 29) {
        if (block.right < x + width) {
            // The name shortened, with an ellipsis, to leave room for the block's number.
            const SInt16 room = SInt16(block.right - x - text_width(block_title("", block_number)));
            std::string name = table.title;
            // Mac Roman has one byte to a character, so dropping the last byte cannot split one.
            // The loop ends at an empty name at the latest, and then the title is the number
            // alone, without an ellipsis.
            while (!name.empty() && text_width(name + char(kEllipsis)) > room)
                name.pop_back();
            title = block_title(name.empty() ? std::string() : name + char(kEllipsis), block_number);
        }
    } else {
        title.clear();
    }
    ClipRect(&block);
    MoveTo(x, SInt16(block.bottom - 3));
    Str255 p;
    string_to_pstring(title, p);
    DrawString(p);
    Rect frame = block;
    // The frame reaches one pixel below the block and stops 14 before its right edge, so the clip
    // is set again to the frame before it is drawn.
    frame.bottom = SInt16(frame.bottom + 1);
    frame.right = SInt16(frame.right - 14);
    ClipRect(&frame);
    PenSize(2, 2);
    MoveTo(frame.left, SInt16(block.bottom - 16));
    LineTo(SInt16(frame.right - 1), SInt16(block.bottom - 16));
    FrameRect(&frame);
    SetPenState(&pen);
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
}
