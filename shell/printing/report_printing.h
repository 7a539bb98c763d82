// The printed report of chosen objects: every titled text block and sector of the current Model
// and every graph or table page marked for the report, sorted by name with the tables last, one
// below the other on as many sheets as they need, under a title with the document's name and the
// time, the sheets numbered. Tables print on sheets of their own through the table printing.
#pragma once

#include "toolbox/quickdraw.h"
#include "toolbox/types.h"

#include <vector>

enum : SInt16 { kReportTextBlock = 0, kReportSector = 1, kReportGraph = 2, kReportTable = 3 };
constexpr SInt16 kNothingChosenText = 15; // of list 2020
constexpr SInt16 kReportTitleText = 16;
constexpr SInt16 kReportNoTextText = 17;  // a text block without text
constexpr SInt16 kUnnamedItemList = 1006, kUnnamedItemText = 103;

struct Report_Item {
    SInt16 kind;   // kReport...
    SInt16 object; // the text block, the sector or the 'D' object of the pad
    SInt16 page;   // the pad's page for graphs and tables, -1 otherwise
    SInt16 layer;  // 1 the model layer, 0 the process layer
};

// Collects, sorts and prints; without any item says so and prints nothing.
void print_chosen_objects();
// The order: table pages after all others, then by name (an item without one after those with
// one), names compared as the system compares texts.
bool compare_report_items(const Report_Item &a, const Report_Item &b);
// The report's print job; answers the printing error.
OSErr print_report(const std::vector<Report_Item> &items);

// The items' layout: with draw off they answer the height the item needs at the rectangle's
// width, with draw on they draw it at the rectangle's top and answer the same.
SInt16 print_report_text_block(const Report_Item &item, const Rect &r, bool draw);
SInt16 print_report_sector(const Report_Item &item, const Rect &r, bool draw);
SInt16 print_report_graph(const Report_Item &item, const Rect &r, bool draw);
void print_report_table(const Report_Item &item);
