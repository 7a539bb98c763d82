// A table page on paper and over links: the record the pad printing reads of a page, the page
// drawn into each printed block from the block's first row and column, a print job of one page,
// and the page's text for a link of chosen columns.
#pragma once

#include "shell/printing/pad_printing.h"
#include "store/containers/bitset.h"
#include "toolbox/memory.h"

#include <string>

// What the printing reads of the page.
Print_Table table_print_record(Handle page);
// Draws the page of table->source into the current port's clip, from table's first column and
// row (the page keeps its own scroll positions).
void draw_printed_table(const Print_Table *table);
// Prints the page in blocks; answers the printing error (0 when printed).
OSErr print_table_page(Handle page);
// The page's text of the columns in the set (bit -1 the time column, bit i column i).
std::string table_link_text(Handle page, const SET *columns);
