// Cursors: the 68-byte cursor record ('CURS' resources), the arrow and the watch, and the cursor
// in force, shown as the native pointer where the back end has one.
#pragma once

#include "toolbox/quickdraw.h"

struct Cursor {
    Bits16 data;
    Bits16 mask;
    Point hotSpot; // v, h
};
using CursPtr = Cursor *;
using CursHandle = Cursor **;

enum : SInt16 { iBeamCursor = 1, crossCursor = 2, plusCursor = 3, watchCursor = 4 };

const Cursor &arrow_cursor();
void InitCursor();                 // the arrow, shown
void SetCursor(const Cursor *cursor);
CursHandle GetCursor(SInt16 id);   // 'CURS' id, else the built-in I-beam, cross, plus or watch; null otherwise
void HideCursor();
void ShowCursor();
void ObscureCursor();
const Cursor &current_cursor();    // the cursor last set
bool cursor_is_arrow();
