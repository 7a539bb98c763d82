// The tool palettes: the stock, flow, converter and connector buttons of the model layer carry
// variants, chosen from a small palette that pops up while the button is held (the palette menu
// definition shows it) or that floats in its own window once dragged off the pop-up. Also two
// small routines the diagram shares: the line-break filter and the display name of an entity.
#pragma once

#include "toolbox/types.h"

// Palette windows and menus, one per family; the palette number is the base tool.
enum : SInt16 { kStockPaletteId = 2200, kFlowPaletteId = 2201, kConverterPaletteId = 2202, kConnectorPaletteId = 2203 };

// --- The four families (handed to the palette registry) ---
void draw_stock_palette(Rect *area);
void draw_flow_palette(Rect *area);
void draw_converter_palette(Rect *area);
void draw_connector_palette(Rect *area);
SInt16 find_stock_item(Point local); // 1 or 2, 0 none (the converter palette has one item)
SInt16 find_flow_item(Point local);
SInt16 find_converter_item(Point local);
SInt16 find_connector_item(Point local);
void hilite_stock_item(Rect *area, SInt16 item, bool on);
void hilite_flow_item(Rect *area, SInt16 item, bool on);
void hilite_converter_item(Rect *area, SInt16 item, bool on);
void hilite_connector_item(Rect *area, SInt16 item, bool on);
// The hover look of one cell (on) or its plain button (off); nothing for the current tool or a
// disabled one.
void hilite_palette_cell(SInt16 cell, const Rect *area, SInt16 tool, bool on);
// The tool of an item of a palette: 1 its base tool, then its variants (the stock palette's
// second is the 'l' stock, its third the aggregate, its fourth the sub-model container); -1 none.
SInt16 palette_item_tool(SInt16 palette, SInt16 item);
// A cell click in a floating tool palette window selects its tool.
void tool_palette_window_click(SInt16 palette, SInt16 item);

// --- Popping up ---
// Makes the four palette windows and inserts their menus (start-up).
void make_tool_palettes();
// A press on tool n's button (1, 3, 5, 7) in the model layer: held 9 ticks, the palette pops
// up and the chosen variant is selected; true when the press was taken here, false when it is
// a plain button click.
bool track_tool_palette(SInt16 palette, Point where, UInt16 modifiers);

// --- Small routines ---
void line_breaks_to_spaces(char *text); // CR and LF become spaces; null ignored
// The entity's name, at most 70 characters, line breaks as spaces for 'S' and 'D' and as
// underscores otherwise; empty for an invalid index. The buffer is reused by the next call.
const char *entity_display_name(SInt16 entity);
