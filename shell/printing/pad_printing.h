// Putting a pad's pages on paper while its print job runs (the job's printing port current): a
// graph or loop-listing page at its screen size over as many sheets across and down as it needs,
// framed twice, with the graph's legend and, for compared runs, the sensitivity page picture
// under it; a table in blocks of rows and columns that fit a sheet, each block on a sheet of its
// own with a footer naming the table and the block.
#pragma once

#include "toolbox/quickdraw.h"
#include "toolbox/types.h"

#include <string>

constexpr SInt16 kPadMargin = 30;      // pixels left of and above a pad page on its sheet
constexpr SInt16 kTableRowHeight = 18;
constexpr SInt16 kTableHeaderRows = 3; // repeated on every block
enum : SInt16 { kGraphPage = 0, kLoopPage = 2 };

// What printing reads of a table page; the pads fill it from their table record, and the table
// draws from first_column and first_row (both from 1).
struct Print_Table {
    std::string title;       // Mac Roman
    bool turned = false;     // the columns run along time
    SInt16 variables = 0, rows = 0;
    SInt16 column_width = 60, first_column_width = 80;
    SInt16 colour = 0;
    bool comparative = false;
    SInt16 picture_index = -1;
    SInt16 first_column = 1, first_row = 1;
    void *source = nullptr; // the pad's own record
};

// How a graph or loop page prints: its colour, whether it compares runs, its sensitivity picture.
struct Print_Pad_Style {
    SInt16 colour = 0;
    bool comparative = false;
    SInt16 picture_index = -1;
};

struct Pad_Print_Grid {
    SInt16 page_height, page_width, across, down;
};
struct Table_Print_Layout {
    SInt16 page_height, usable_width;
    SInt16 columns_per_block, rows_per_block, block_height, block_width;
    SInt16 blocks_down, blocks_across, column_groups; // adjusted for the picture's place
};

// The sheets one pad page needs (the pad rectangle grown by the sensitivity picture's height when
// the drawing compares runs and the picture exists).
void pad_print_grid(Rect pad, SInt16 picture_index);
const Pad_Print_Grid &pad_print_grid_now();
// Prints one graph (kGraphPage) or loop-listing page (kLoopPage) on the sheets of its grid.
void print_pad_page(SInt16 kind, Handle page, const Print_Pad_Style &style, Rect pad, SInt16 number, SInt16 total);

// Lays a table out for the job's page; answers the block rectangle.
Rect table_print_layout(const Print_Table &table);
const Table_Print_Layout &table_print_layout_now();
// Prints every block of one table page (first column and row restored after).
void print_table_pages(Print_Table *table, const Rect &block, SInt16 number, SInt16 total);
// The footer of one block: "name: (n)" centred under it (no title in a block under 30 pixels,
// the name shortened when it does not fit), and its frame.
void draw_table_print_header(const Print_Table &table, SInt16 block_number, const Rect &block);
