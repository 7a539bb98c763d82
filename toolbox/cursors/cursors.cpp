// The cursor in force and the built-in cursors.
#include "toolbox/cursors/cursors.h"

#include <cstring>

#include "toolbox/backend/backend.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

// Keeps one current cursor and a hide count, and sends the outcome to the back end as a pointer
// image. Cursors come from the arrow, from four built-in pictures stored as 16-bit rows, or from
// 'CURS' resources, and all take the same record form: row bytes high byte first, with the hot
// spot in native order. SetCursor and InitCursor change the current cursor, HideCursor and
// ShowCursor the count, and both paths meet in show_native.
struct Cursor_Rows {
    UInt16 data[16];
    UInt16 mask[16];
    SInt16 v, h;
};

const Cursor_Rows arrow_rows = {
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600,
      0x0300, 0x0300, 0x0000},
    {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00,
      0x8780, 0x0780, 0x0380},
    1, 1,
};

const Cursor_Rows builtin_rows[4] = {
    // I-beam
    {{0x0C60, 0x0280, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
       0x0100, 0x0280, 0x0C60},
     {0x0C60, 0x0280, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
       0x0100, 0x0280, 0x0C60},
     4, 7},
    // cross
    {{0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0xFFE0, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0000, 0x0000,
       0x0000, 0x0000, 0x0000},
     {0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0xFFE0, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0000, 0x0000,
       0x0000, 0x0000, 0x0000},
     5, 5},
    // plus
    {{0x0000, 0x0E00, 0x0A00, 0x0A00, 0x0A00, 0xFBE0, 0x8020, 0xFBE0, 0x0A00, 0x0A00, 0x0A00, 0x0E00, 0x0000,
       0x0000, 0x0000, 0x0000},
     {0x0000, 0x0E00, 0x0E00, 0x0E00, 0x0E00, 0xFFE0, 0xFFE0, 0xFFE0, 0x0E00, 0x0E00, 0x0E00, 0x0E00, 0x0000,
       0x0000, 0x0000, 0x0000},
     6, 5},
    // watch
    {{0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x4080, 0x8440, 0x8440, 0x8460, 0x9C60, 0x8040, 0x8040, 0x4080, 0x3F00,
       0x3F00, 0x3F00, 0x3F00},
     {0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x7F80, 0xFFC0, 0xFFC0, 0xFFE0, 0xFFE0, 0xFFC0, 0xFFC0, 0x7F80, 0x3F00,
       0x3F00, 0x3F00, 0x3F00},
     8, 8},
};

// Writes each row high byte first, so the leftmost pixels land in the first byte on any host:
// arrow data row 1, 0x4000, becomes bytes 2 and 3 as 0x40, 0x00.
Cursor make_cursor(const Cursor_Rows &rows)
{
    Cursor c;
    for (int i = 0; i < 16; i++) {
        c.data.data[2 * i] = UInt8(rows.data[i] >> 8);
        c.data.data[2 * i + 1] = UInt8(rows.data[i]);
        c.mask.data[2 * i] = UInt8(rows.mask[i] >> 8);
        c.mask.data[2 * i + 1] = UInt8(rows.mask[i]);
    }
    c.hotSpot = Point{rows.v, rows.h};
    return c;
}

const Cursor arrow = make_cursor(arrow_rows);

UInt16 row_of(const Bits16 &bits, int i) { return UInt16((bits.data[2 * i] << 8) | bits.data[2 * i + 1]); }

// Must stay below arrow: objects in one source file are initialised in the order they are defined.
Cursor current = arrow;
// 0 means shown; a negative value counts the hides not yet matched by a show. ShowCursor stops at
// 0, so it never goes positive.
SInt16 hide_level = 0;
// Indexed by id - 1. Callers asking for the same built-in share one handle, so it must not be
// disposed of while it is listed here.
CursHandle builtin_handles[4] = {}; // made on first use, kept for the whole run

void show_native()
{
    Pointer_Image image;
    for (int i = 0; i < 16; i++) {
        image.data[i] = row_of(current.data, i);
        // Hiding sends an image with data and mask all zero; current stays untouched, so showing
        // again needs no other copy.
        image.mask[i] = hide_level < 0 ? 0 : row_of(current.mask, i);
        if (hide_level < 0)
            image.data[i] = 0;
    }
    image.hot_v = current.hotSpot.v;
    image.hot_h = current.hotSpot.h;
    backend_set_pointer(image);
}

UInt16 be16(const UInt8 *p) { return UInt16((p[0] << 8) | p[1]); }

} // namespace

const Cursor &arrow_cursor() { return arrow; }

void InitCursor()
{
    current = arrow;
    hide_level = 0;
    show_native();
}

void SetCursor(const Cursor *cursor)
{
    if (!cursor)
        return;
    // Setting the cursor already in force costs no back end call. A new one set while hidden is
    // only stored and appears at the matching ShowCursor.
    if (std::memcmp(&current, cursor, sizeof(Cursor)) == 0)
        return;
    current = *cursor;
    show_native();
}

CursHandle GetCursor(SInt16 id)
{
    Handle h = GetResource(FOUR_CC('C', 'U', 'R', 'S'), id);
    // 68 is 32 + 32 + 4 bytes. A shorter resource counts as absent, and ids 1 to 4 then fall
    // through to the built-ins.
    if (h && GetHandleSize(h) >= 68) {
        // 32 bytes of data rows, 32 of mask rows, then the hot spot (v, h) big-endian; copied into
        // a handle of our own with the hot spot in native order.
        const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
        Cursor c;
        std::memcpy(c.data.data, p, 32);
        std::memcpy(c.mask.data, p + 32, 32);
        c.hotSpot.v = SInt16(be16(p + 64));
        c.hotSpot.h = SInt16(be16(p + 66));
        // Everything needed is already in c, because p points into the resource being released.
        ReleaseResource(h);
        Handle made = NewHandleClear(sizeof(Cursor));
        if (!made)
            return nullptr;
        std::memcpy(*made, &c, sizeof c);
        return reinterpret_cast<CursHandle>(made);
    }
    if (id < iBeamCursor || id > watchCursor)
        return nullptr;
    if (builtin_handles[id - 1])
        return builtin_handles[id - 1];
    Handle made = NewHandleClear(sizeof(Cursor));
    if (!made)
        return nullptr;
    Cursor c = make_cursor(builtin_rows[id - 1]);
    std::memcpy(*made, &c, sizeof(Cursor));
    CursHandle ch = reinterpret_cast<CursHandle>(made);
    builtin_handles[id - 1] = ch;
    return ch;
}

void HideCursor()
{
    hide_level--;
    // Only the step from 0 to -1 changes the screen; deeper hides just count.
    if (hide_level == -1)
        show_native();
}

void ShowCursor()
{
    // A surplus show is ignored. From -2 the first call reaches -1 and draws nothing, the second
    // reaches 0 and shows the pointer.
    if (hide_level < 0 && ++hide_level == 0)
        show_native();
}

void ObscureCursor() {}

const Cursor &current_cursor() { return current; }

bool cursor_is_arrow() { return std::memcmp(&current, &arrow, sizeof(Cursor)) == 0; }
