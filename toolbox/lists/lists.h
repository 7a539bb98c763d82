// The list manager: a grid of cells with text data in a rectangle of a window, its scroll bars,
// selection by clicks (shift extends, command toggles) and definitions registered by id.
#pragma once

#include "toolbox/controls/controls.h"

using Cell = Point; // h the column, v the row, from 0
struct List_Cells;  // the layer's cell data and selection

struct ListRec;
using ListPtr = ListRec *;
using ListHandle = ListRec **;
using ListClickLoopProcPtr = Boolean (*)();

struct ListRec {
    Rect rView;          // the cells' rectangle, local to port
    GrafPtr port;
    Point indent;        // where a cell's text starts inside it
    Point cellSize;
    Rect visible;        // the cells shown: [left, right) columns, [top, bottom) rows
    ControlHandle vScroll;
    ControlHandle hScroll;
    SInt8 selFlags;
    Boolean lActive;
    Boolean drawIt;
    Boolean hasGrow;
    long clikTime;
    Point clikLoc;
    Point mouseLoc;
    ListClickLoopProcPtr lClickLoop;
    Cell lastClick;
    long refCon;
    SInt16 listDefProc;  // the definition's id, 0 the standard text cells
    Handle userHandle;
    Rect dataBounds;     // [left, right) columns, [top, bottom) rows that exist
    List_Cells *cells;
};

// Selection flags (selFlags, 0 when a list is made): how LClick answers clicks and drags.
enum : SInt8 {
    lOnlyOne = -128,   // one cell at most; a drag moves it
    lExtendDrag = 64,  // a plain drag selects the cells it covers, as a shift-drag does
    lNoDisjoint = 32,  // command-clicks act as plain clicks
    lNoExtend = 16,    // a shift-click first deselects every cell
    lNoRect = 8,       // a shift-drag selects the cells the mouse passes, not a rectangle
    lUseSense = 4,     // a shift-click on a selected cell deselects (and a drag with it)
    lNoNilHilite = 2,  // cells without data are never selected by clicks
};
// The two selections the dialogs ask for. They pass them as the words 0x208C and 0x204C, of which
// selFlags takes the low byte.
constexpr SInt8 kOneCellSelection = SInt8(lOnlyOne | lNoRect | lUseSense);         // 0x8C
constexpr SInt8 kSeveralCellsSelection = SInt8(lExtendDrag | lNoRect | lUseSense); // 0x4C
constexpr SInt8 selection_flags_of_word(UInt16 word) { return SInt8(word & 0xFF); }

// Messages to a definition
enum : SInt16 { lInitMsg = 0, lDrawMsg = 1, lHiliteMsg = 2, lCloseMsg = 3 };
using ListDefProcPtr = void (*)(SInt16 message, Boolean selected, Rect *cellRect, Cell cell, SInt16 dataOffset,
                                SInt16 dataLen, ListHandle list);
// A list made with theProc id calls the definition registered for it (at each message, so it may
// be registered after the list is made); ids without one, and 0, draw the standard text cells.
// The data offset passed is 0: a definition reads its cell with LGetCell.
void register_list_definition(SInt16 id, ListDefProcPtr proc); // null unregisters

constexpr SInt16 kListScrollBarWidth = 16;

// Scroll bars go outside rView, on its right and below it.
ListHandle LNew(const Rect *rView, const Rect *dataBounds, Point cSize, SInt16 theProc, WindowPtr theWindow,
                Boolean drawIt, Boolean hasGrow, Boolean scrollHoriz, Boolean scrollVert);
void LDispose(ListHandle lh);
SInt16 LAddRow(SInt16 count, SInt16 rowNum, ListHandle lh);    // answers the first new row
void LDelRow(SInt16 count, SInt16 rowNum, ListHandle lh);      // count 0: every row
SInt16 LAddColumn(SInt16 count, SInt16 colNum, ListHandle lh);
void LDelColumn(SInt16 count, SInt16 colNum, ListHandle lh);
void LSetCell(const void *data, SInt16 length, Cell cell, ListHandle lh);
void LGetCell(void *data, SInt16 *length, Cell cell, ListHandle lh); // *length: room in, bytes out
void LAddToCell(const void *data, SInt16 length, Cell cell, ListHandle lh);
void LClrCell(Cell cell, ListHandle lh);
// Tracks a click in the list (scroll bars included) until the button is released and changes the
// selection by selFlags: a plain click selects only its cell, shift extends (the rectangle from
// the selection's far corner), command toggles one cell and a drag carries the choice along.
// Answers true for the second click of a double click on the same cell.
Boolean LClick(Point pt, UInt16 modifiers, ListHandle lh);
Cell LLastClick(ListHandle lh);
void LSetSelect(Boolean setIt, Cell cell, ListHandle lh);
// With next, looks from *cell on (along the row, then down); else answers whether *cell is selected.
Boolean LGetSelect(Boolean next, Cell *cell, ListHandle lh);
void LUpdate(RgnHandle rgn, ListHandle lh);
void LDraw(Cell cell, ListHandle lh);
void LScroll(SInt16 dCols, SInt16 dRows, ListHandle lh);
void LAutoScroll(ListHandle lh);
void LActivate(Boolean act, ListHandle lh);
void LDoDraw(Boolean drawIt, ListHandle lh);
void LSize(SInt16 listWidth, SInt16 listHeight, ListHandle lh);
Boolean LNextCell(Boolean hNext, Boolean vNext, Cell *cell, ListHandle lh);
Boolean LRect(Rect *cellRect, Cell cell, ListHandle lh); // the cell's rectangle, false when not shown
