// Cells, selection, scrolling and drawing of lists.
#include "toolbox/lists/lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/time.h"

// Keeps a grid of text cells with a selection flag for each, and draws, scrolls and selects them
// inside a view rectangle of a window. Changes to the grid's size go through resize_cells, which
// rebuilds both arrays, and changes of scroll position through set_visible_origin, which clamps it
// and updates the scroll bars. Drawing runs from LUpdate to LDraw to call_def, which picks a
// registered definition or the built-in one. LClick turns a press and drag into LSetSelect calls.
// Cells are addressed by dataBounds coordinates, so a cell must pass has_cell before index_of is
// used.
struct List_Cells {
    std::vector<std::string> data; // row-major, rows x columns
    // Runs parallel to data: index_of gives the place in both. It holds char and not bool, so that
    // LSetSelect can take a plain reference to one element.
    std::vector<char> selected;
};

namespace {

// Made on first use, so a registration during static initialisation in another file finds it
// ready.
std::map<SInt16, ListDefProcPtr> &definitions()
{
    static std::map<SInt16, ListDefProcPtr> table;
    return table;
}

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kFrame{0x7777, 0x7777, 0x7777};
const RGBColor kSelected{0xBBBB, 0xD5D5, 0xF7F7};

int columns(ListHandle lh) { return (*lh)->dataBounds.right - (*lh)->dataBounds.left; }
int rows(ListHandle lh) { return (*lh)->dataBounds.bottom - (*lh)->dataBounds.top; }

// The bounds are half-open: right and bottom are the first column and row outside.
bool has_cell(ListHandle lh, Cell c)
{
    const Rect &b = (*lh)->dataBounds;
    return c.h >= b.left && c.h < b.right && c.v >= b.top && c.v < b.bottom;
}

// Needs a cell that passes has_cell. With bounds starting at 0, 0 and three columns, row 2, column
// 1 gives 2 * 3 + 1 = 7.
size_t index_of(ListHandle lh, Cell c)
{
    return size_t((c.v - (*lh)->dataBounds.top) * columns(lh) + (c.h - (*lh)->dataBounds.left));
}

// Rounds up, so a partly shown last row counts: a view 100 high with cells of 16 gives 115 / 16 =
// 7, of which 6 are whole. Scroll limits use the whole rows instead.
SInt16 visible_rows(ListHandle lh)
{
    int h = (*lh)->rView.bottom - (*lh)->rView.top;
    return SInt16(std::max(1, (h + (*lh)->cellSize.v - 1) / std::max<int>(1, (*lh)->cellSize.v)));
}

SInt16 visible_columns(ListHandle lh)
{
    int w = (*lh)->rView.right - (*lh)->rView.left;
    return SInt16(std::max(1, (w + (*lh)->cellSize.h - 1) / std::max<int>(1, (*lh)->cellSize.h)));
}

// Makes p the current port for a scope and puts back p's clip and the former port at its end, so
// drawing code may change the clip and return early. Colours and text settings are not put back.
struct Saved_Port {
    GrafPtr saved;
    RgnHandle clip;
    explicit Saved_Port(GrafPtr p)
    {
        GetPort(&saved);
        SetPort(p);
        clip = NewRgn();
        GetClip(clip);
    }
    ~Saved_Port()
    {
        // The clip belongs to the port that is current now, so it goes back before the switch to
        // the saved port.
        SetClip(clip);
        DisposeRgn(clip);
        SetPort(saved);
    }
};

// Sends one message to the list's definition; for drawing, the caller has already set port and
// clip. Id 0 and an id with no registered procedure get the standard drawing below.
void call_def(ListHandle lh, SInt16 message, bool selected, Rect *r, Cell c)
{
    auto it = definitions().find((*lh)->listDefProc);
    // LNew and LDispose pass cell 0, 0, which an empty list does not have; the length is then 0
    // and no cell is looked up.
    SInt16 len = has_cell(lh, c) ? SInt16((*lh)->cells->data[index_of(lh, c)].size()) : 0;
    if ((*lh)->listDefProc != 0 && it != definitions().end()) {
        it->second(message, selected, r, c, 0, len, lh);
        return;
    }
    // The standard definition: the cell's text, the selection as a light fill.
    if (message == lDrawMsg || message == lHiliteMsg) {
        // An inactive list keeps its selection but shows it on white, which is why LActivate
        // redraws.
        RGBForeColor(selected && (*lh)->lActive ? &kSelected : &kWhite);
        PaintRect(r);
        RGBForeColor(&kBlack);
        TextFont(systemFont);
        TextSize(12);
        // Drawing messages come from LDraw and LSetSelect, which have both made sure that the cell
        // exists.
        const std::string &s = (*lh)->cells->data[index_of(lh, c)];
        MoveTo(SInt16(r->left + (*lh)->indent.h), SInt16(r->top + (*lh)->indent.v));
        DrawText(s.data(), 0, SInt16(s.size()));
    }
}

void sync_scroll_bars(ListHandle lh)
{
    ListRec &l = **lh;
    if (l.vScroll) {
        // The maximum is the last useful first row: 20 rows in a view with 6 whole ones give 14. A
        // list that fits gives 0. It is set before the value, so that the value meets the new
        // range.
        SetCtlMax(l.vScroll, SInt16(std::max(0, rows(lh) - (l.rView.bottom - l.rView.top) / std::max<int>(1, l.cellSize.v))));
        SetCtlValue(l.vScroll, SInt16(l.visible.top - l.dataBounds.top));
    }
    if (l.hScroll) {
        SetCtlMax(l.hScroll, SInt16(std::max(0, columns(lh) - (l.rView.right - l.rView.left) / std::max<int>(1, l.cellSize.h))));
        SetCtlValue(l.hScroll, SInt16(l.visible.left - l.dataBounds.left));
    }
}

// Moves the view's first cell as near to col, row as the data allows, then brings the scroll bars
// in line. It does not draw; callers redraw afterwards.
void set_visible_origin(ListHandle lh, int col, int row)
{
    ListRec &l = **lh;
    int full_rows = (l.rView.bottom - l.rView.top) / std::max<int>(1, l.cellSize.v);
    int full_cols = (l.rView.right - l.rView.left) / std::max<int>(1, l.cellSize.h);
    // The inner max keeps the upper limit from falling below the lower one when the data is
    // shorter than the view, as clamp requires.
    row = std::clamp(row, int(l.dataBounds.top), std::max<int>(l.dataBounds.top, l.dataBounds.bottom - full_rows));
    col = std::clamp(col, int(l.dataBounds.left), std::max<int>(l.dataBounds.left, l.dataBounds.right - full_cols));
    l.visible.top = SInt16(row);
    l.visible.left = SInt16(col);
    // May lie past the last data row, since it depends on the view's height alone. LRect filters
    // out the cells that do not exist.
    l.visible.bottom = SInt16(row + visible_rows(lh));
    l.visible.right = SInt16(col + visible_columns(lh));
    sync_scroll_bars(lh);
}

void redraw_all(ListHandle lh)
{
    if ((*lh)->drawIt)
        LUpdate(nullptr, lh);
}

void scroll_action(ControlHandle c, SInt16 part)
{
    // LNew stored the list handle as the control's reference value, which is how the callback
    // finds its list.
    ListHandle lh = reinterpret_cast<ListHandle>(GetCtlRefCon(c));
    bool vertical = c == (*lh)->vScroll;
    // A page is one less than the visible count, 6 for 7 visible rows, and at least 1 so that a
    // tiny view still moves.
    int page = vertical ? std::max(1, visible_rows(lh) - 1) : std::max(1, visible_columns(lh) - 1);
    int d = part == inUpButton ? -1 : part == inDownButton ? 1 : part == inPageUp ? -page : part == inPageDown ? page : 0;
    // Dragging the thumb has already set the control's value, so the step is the difference from
    // the row or column now shown first.
    if (part == inThumb) {
        int value = GetCtlValue(c);
        int now = vertical ? (*lh)->visible.top - (*lh)->dataBounds.top : (*lh)->visible.left - (*lh)->dataBounds.left;
        d = value - now;
    }
    if (d != 0)
        LScroll(SInt16(vertical ? 0 : d), SInt16(vertical ? d : 0), lh);
}

// Callers pass new_bounds that match the shifts, so each kept cell lands inside them. For the
// direction that stays the same they pass the old end with a shift of 0, which no cell reaches.
void resize_cells(ListHandle lh, const Rect &old_bounds, const Rect &new_bounds, int row_at, int row_shift, int col_at,
                  int col_shift)
{
    // Moves each old cell to its new place: rows/columns at or past *_at shift by *_shift.
    List_Cells &c = *(*lh)->cells;
    int new_cols = new_bounds.right - new_bounds.left, new_rows = new_bounds.bottom - new_bounds.top;
    // Places that no old cell moves into stay empty and unselected; these are the added rows or
    // columns.
    std::vector<std::string> data(size_t(std::max(0, new_cols * new_rows)));
    std::vector<char> sel(data.size(), 0);
    int old_cols = old_bounds.right - old_bounds.left;
    for (int r = old_bounds.top; r < old_bounds.bottom; r++)
        for (int k = old_bounds.left; k < old_bounds.right; k++) {
            int nr = r, nk = k;
            // A negative shift deletes: with row_at 2 and row_shift -2, rows 2 and 3 are dropped
            // and row 4 moves to 2.
            if (row_shift < 0 && r >= row_at && r < row_at - row_shift)
                continue;
            if (col_shift < 0 && k >= col_at && k < col_at - col_shift)
                continue;
            if (r >= row_at)
                nr += row_shift;
            if (k >= col_at)
                nk += col_shift;
            // Old and new indexes need their own column counts, because adding a column moves
            // nearly every cell in the row-major array.
            size_t from = size_t((r - old_bounds.top) * old_cols + (k - old_bounds.left));
            size_t to = size_t((nr - new_bounds.top) * new_cols + (nk - new_bounds.left));
            data[to] = std::move(c.data[from]);
            sel[to] = c.selected[from];
        }
    c.data = std::move(data);
    c.selected = std::move(sel);
    (*lh)->dataBounds = new_bounds;
    // Runs after the bounds are replaced, since it clamps against them: deleting rows can leave
    // the old position past the end.
    set_visible_origin(lh, (*lh)->visible.left, (*lh)->visible.top);
    redraw_all(lh);
}

} // namespace

// A list stores the id and looks the procedure up at each message, so a change here also reaches
// lists that already exist. A null proc removes the entry.
void register_list_definition(SInt16 id, ListDefProcPtr proc)
{
    if (proc)
        definitions()[id] = proc;
    else
        definitions().erase(id);
}

ListHandle LNew(const Rect *rView, const Rect *dataBounds, Point cSize, SInt16 theProc, WindowPtr theWindow,
                Boolean drawIt, Boolean hasGrow, Boolean scrollHoriz, Boolean scrollVert)
{
    if (!rView || !dataBounds || !theWindow)
        return nullptr;
    // The cleared memory leaves vScroll, hScroll and lClickLoop null, which the tests on them
    // elsewhere rely on.
    auto lh = reinterpret_cast<ListHandle>(NewHandleClear(sizeof(ListRec)));
    if (!lh)
        return nullptr;
    ListRec &l = **lh;
    l.rView = *rView;
    l.port = theWindow;
    // The list starts with no cells at its top left corner; resize_cells below grows it to the
    // wanted size.
    l.dataBounds = Rect{dataBounds->top, dataBounds->left, dataBounds->top, dataBounds->left};
    int cols = std::max(1, dataBounds->right - dataBounds->left);
    l.cellSize = cSize;
    if (l.cellSize.v <= 0)
        l.cellSize.v = 16;
    // Without a width, the columns share the view: 200 across 4 columns gives 50 each.
    if (l.cellSize.h <= 0)
        l.cellSize.h = SInt16(std::max(1, (rView->right - rView->left) / cols));
    l.indent = Point{12, 4};
    l.selFlags = 0;
    l.lActive = true;
    // Drawing stays off until the definition has had lInitMsg, so resize_cells cannot send it a
    // draw message earlier.
    l.drawIt = false;
    l.hasGrow = hasGrow;
    l.listDefProc = theProc;
    l.cells = new List_Cells;
    l.lastClick = Cell{-1, -1};
    // A negative time means that there is no earlier click to pair with for a double click.
    l.clikTime = -1;
    Saved_Port sp(theWindow);
    if (scrollVert) {
        // One pixel longer than the view at both ends, to meet the frame that LUpdate draws just
        // outside it. The bar is made hidden and shown once the list is set up.
        Rect r{SInt16(rView->top - 1), rView->right, SInt16(rView->bottom + 1), SInt16(rView->right + kListScrollBarWidth)};
        l.vScroll = NewControl(theWindow, &r, reinterpret_cast<ConstStringPtr>("\0"), false, 0, 0, 0, scrollBarProc,
                               long(lh));
    }
    if (scrollHoriz) {
        Rect r{rView->bottom, SInt16(rView->left - 1), SInt16(rView->bottom + kListScrollBarWidth), SInt16(rView->right + 1)};
        (*lh)->hScroll = NewControl(theWindow, &r, reinterpret_cast<ConstStringPtr>("\0"), false, 0, 0, 0,
                                    scrollBarProc, long(lh));
    }
    Rect b = *dataBounds;
    Rect empty = (*lh)->dataBounds;
    // The old bounds are empty, so nothing is moved; this only allocates the cells and sets the
    // visible range.
    resize_cells(lh, empty, b, 0, 0, 0, 0);
    call_def(lh, lInitMsg, false, &(*lh)->rView, Cell{0, 0});
    if ((*lh)->vScroll)
        ShowControl((*lh)->vScroll);
    if ((*lh)->hScroll)
        ShowControl((*lh)->hScroll);
    (*lh)->drawIt = drawIt;
    redraw_all(lh);
    return lh;
}

void LDispose(ListHandle lh)
{
    if (!lh)
        return;
    Saved_Port sp((*lh)->port);
    // The close message goes out while the cells still exist, as call_def reads them and the
    // definition may too.
    call_def(lh, lCloseMsg, false, &(*lh)->rView, Cell{0, 0});
    if ((*lh)->vScroll)
        DisposeControl((*lh)->vScroll);
    if ((*lh)->hScroll)
        DisposeControl((*lh)->hScroll);
    // The cells live outside the handle's block, so disposing of the handle alone would leak them.
    // The Saved_Port keeps nothing of the list, so it may end after both are gone.
    delete (*lh)->cells;
    DisposeHandle(reinterpret_cast<Handle>(lh));
}

SInt16 LAddRow(SInt16 count, SInt16 rowNum, ListHandle lh)
{
    if (!lh || count <= 0)
        return rowNum;
    Rect old = (*lh)->dataBounds, nb = old;
    // A row past the end appends: with rows 0 to 4, a rowNum of 100 becomes 5. The clamped number
    // is returned, so that the caller knows where the new rows are.
    rowNum = SInt16(std::clamp<int>(rowNum, old.top, old.bottom));
    nb.bottom = SInt16(nb.bottom + count);
    resize_cells(lh, old, nb, rowNum, count, old.right, 0);
    return rowNum;
}

void LDelRow(SInt16 count, SInt16 rowNum, ListHandle lh)
{
    if (!lh)
        return;
    Rect old = (*lh)->dataBounds, nb = old;
    // A count of 0 deletes all rows. In a list without rows, the range test below then returns.
    if (count == 0) {
        rowNum = old.top;
        count = SInt16(old.bottom - old.top);
    }
    if (rowNum < old.top || rowNum >= old.bottom)
        return;
    // Cut to what is there: 5 rows from row 8 of 10 become 2.
    count = SInt16(std::min<int>(count, old.bottom - rowNum));
    nb.bottom = SInt16(nb.bottom - count);
    resize_cells(lh, old, nb, rowNum, -count, old.right, 0);
}

SInt16 LAddColumn(SInt16 count, SInt16 colNum, ListHandle lh)
{
    if (!lh || count <= 0)
        return colNum;
    Rect old = (*lh)->dataBounds, nb = old;
    // As in LAddRow, a number past the end appends and the number really used is returned.
    colNum = SInt16(std::clamp<int>(colNum, old.left, old.right));
    nb.right = SInt16(nb.right + count);
    resize_cells(lh, old, nb, old.bottom, 0, colNum, count);
    return colNum;
}

void LDelColumn(SInt16 count, SInt16 colNum, ListHandle lh)
{
    if (!lh)
        return;
    Rect old = (*lh)->dataBounds, nb = old;
    // A count of 0 deletes all columns; the rows stay in dataBounds but then hold no cells.
    if (count == 0) {
        colNum = old.left;
        count = SInt16(old.right - old.left);
    }
    if (colNum < old.left || colNum >= old.right)
        return;
    count = SInt16(std::min<int>(count, old.right - colNum));
    nb.right = SInt16(nb.right - count);
    resize_cells(lh, old, nb, old.bottom, 0, colNum, -count);
}

void LSetCell(const void *data, SInt16 length, Cell cell, ListHandle lh)
{
    if (!lh || !has_cell(lh, cell))
        return;
    (*lh)->cells->data[index_of(lh, cell)].assign(static_cast<const char *>(data), size_t(std::max<SInt16>(length, 0)));
    // The text is stored whether or not it can be seen; LDraw does nothing when drawing is off or
    // the cell is out of view.
    LDraw(cell, lh);
}

void LAddToCell(const void *data, SInt16 length, Cell cell, ListHandle lh)
{
    if (!lh || !has_cell(lh, cell))
        return;
    (*lh)->cells->data[index_of(lh, cell)].append(static_cast<const char *>(data), size_t(std::max<SInt16>(length, 0)));
    LDraw(cell, lh);
}

// Empties the text but leaves the cell's selection as it was.
void LClrCell(Cell cell, ListHandle lh) { LSetCell("", 0, cell, lh); }

// *length is the room in data on entry and the bytes given on return; no zero byte is added. A
// null data gives just the length, still limited by the room.
void LGetCell(void *data, SInt16 *length, Cell cell, ListHandle lh)
{
    if (!length)
        return;
    if (!lh || !has_cell(lh, cell)) {
        *length = 0;
        return;
    }
    const std::string &s = (*lh)->cells->data[index_of(lh, cell)];
    // A cell of 10 bytes with room for 4 gives its first 4; a negative room counts as 0.
    SInt16 n = SInt16(std::min<size_t>(s.size(), size_t(std::max<SInt16>(*length, 0))));
    if (data)
        std::memcpy(data, s.data(), size_t(n));
    *length = n;
}

// Fills the rectangle even for a cell out of view or outside the data; the result says whether the
// cell exists and is in the visible range. lh must not be null.
Boolean LRect(Rect *cellRect, Cell cell, ListHandle lh)
{
    ListRec &l = **lh;
    Rect r;
    r.left = SInt16(l.rView.left + (cell.h - l.visible.left) * l.cellSize.h);
    // With the view's top at 10, row 3 shown first and cells 16 high, row 5 starts at 10 + 2 * 16
    // = 42.
    r.top = SInt16(l.rView.top + (cell.v - l.visible.top) * l.cellSize.v);
    r.right = SInt16(r.left + l.cellSize.h);
    r.bottom = SInt16(r.top + l.cellSize.v);
    if (cellRect)
        *cellRect = r;
    return has_cell(lh, cell) && cell.v >= l.visible.top && cell.v < l.visible.bottom && cell.h >= l.visible.left &&
           cell.h < l.visible.right;
}

void LDraw(Cell cell, ListHandle lh)
{
    if (!lh || !(*lh)->drawIt)
        return;
    Rect r;
    if (!LRect(&r, cell, lh))
        return;
    Saved_Port sp((*lh)->port);
    Rect clip;
    // The last visible row or column may stick out of the view, so drawing is clipped to the part
    // inside.
    SectRect(&r, &(*lh)->rView, &clip);
    ClipRect(&clip);
    call_def(lh, lDrawMsg, (*lh)->cells->selected[index_of(lh, cell)] != 0, &r, cell);
}

// The region is not used: the whole view is redrawn. With drawing off, the background, frame and
// bars still appear, but LDraw leaves out the cells.
void LUpdate(RgnHandle, ListHandle lh)
{
    if (!lh)
        return;
    {
        // This scope ends before the cells are drawn, because LDraw sets up its own port and clip
        // for each.
        Saved_Port sp((*lh)->port);
        Rect r = (*lh)->rView;
        RGBBackColor(&kWhite);
        EraseRect(&r);
        // The frame lies one pixel outside the view, so it takes no room from the cells.
        InsetRect(&r, -1, -1);
        RGBForeColor(&kFrame);
        FrameRect(&r);
        RGBForeColor(&kBlack);
    }
    for (SInt16 v = (*lh)->visible.top; v < (*lh)->visible.bottom; v++)
        for (SInt16 h = (*lh)->visible.left; h < (*lh)->visible.right; h++)
            LDraw(Cell{v, h}, lh);
    if ((*lh)->vScroll)
        Draw1Control((*lh)->vScroll);
    if ((*lh)->hScroll)
        Draw1Control((*lh)->hScroll);
}

void LScroll(SInt16 dCols, SInt16 dRows, ListHandle lh)
{
    if (!lh)
        return;
    // Sums past either end are fine, as the origin is clamped.
    set_visible_origin(lh, (*lh)->visible.left + dCols, (*lh)->visible.top + dRows);
    redraw_all(lh);
}

void LAutoScroll(ListHandle lh)
{
    Cell c{0, 0};
    if (!lh || !LGetSelect(true, &c, lh))
        return;
    ListRec &l = **lh;
    // Counts whole rows, so a selected cell that is partly cut off is also brought in. With rows 0
    // to 5 whole, a selected row 6 becomes the first row if enough rows follow.
    int full_rows = std::max(1, (l.rView.bottom - l.rView.top) / std::max<int>(1, l.cellSize.v));
    int full_cols = std::max(1, (l.rView.right - l.rView.left) / std::max<int>(1, l.cellSize.h));
    int row = l.visible.top, col = l.visible.left;
    if (c.v < row || c.v >= row + full_rows)
        row = c.v;
    if (c.h < col || c.h >= col + full_cols)
        col = c.h;
    if (row != l.visible.top || col != l.visible.left)
        LScroll(SInt16(col - l.visible.left), SInt16(row - l.visible.top), lh);
}

void LSetSelect(Boolean setIt, Cell cell, ListHandle lh)
{
    if (!lh || !has_cell(lh, cell))
        return;
    if (setIt && ((*lh)->selFlags & lOnlyOne)) { // a one-cell list keeps only the new cell
        const Rect b = (*lh)->dataBounds;
        // The calls below pass false and so do not enter this loop again.
        for (SInt16 v = b.top; v < b.bottom; v++)
            for (SInt16 h = b.left; h < b.right; h++)
                if (!EqualPt(Cell{v, h}, cell) && (*lh)->cells->selected[index_of(lh, Cell{v, h})])
                    LSetSelect(false, Cell{v, h}, lh);
    }
    char &s = (*lh)->cells->selected[index_of(lh, cell)];
    // An unchanged cell is not redrawn, so callers such as select_only can go over the whole list
    // without flicker.
    if ((s != 0) == setIt)
        return;
    s = setIt;
    if (!(*lh)->drawIt)
        return;
    Rect r;
    // The new state is already stored, so a cell out of view shows it once it is scrolled in.
    if (!LRect(&r, cell, lh))
        return;
    Saved_Port sp((*lh)->port);
    Rect clip;
    SectRect(&r, &(*lh)->rView, &clip);
    ClipRect(&clip);
    call_def(lh, lHiliteMsg, setIt, &r, cell);
}

Boolean LGetSelect(Boolean next, Cell *cell, ListHandle lh)
{
    if (!lh || !cell)
        return false;
    // Without next, this is a test of the one cell, and a cell outside the data counts as
    // unselected.
    if (!next)
        return has_cell(lh, *cell) && (*lh)->cells->selected[index_of(lh, *cell)] != 0;
    // The search includes the given cell and goes along each row, then down. To find the next one,
    // step on with LNextCell first, else the same cell is found again. *cell changes only on
    // success.
    Cell c = *cell;
    const Rect &b = (*lh)->dataBounds;
    if (c.v < b.top) {
        c.v = b.top;
        c.h = b.left;
    }
    if (c.h < b.left)
        c.h = b.left;
    // After the first row the search restarts at the left edge. A start past the right edge just
    // skips to the next row.
    for (; c.v < b.bottom; c.v++, c.h = b.left)
        for (; c.h < b.right; c.h++)
            if ((*lh)->cells->selected[index_of(lh, c)]) {
                *cell = c;
                return true;
            }
    return false;
}

// Tries a step right, then a step down. With three columns, column 2 of row 0 goes to column 0 of
// row 1 when both are set, but stays in column 2 when only vNext is. At the end *cell is left
// alone.
Boolean LNextCell(Boolean hNext, Boolean vNext, Cell *cell, ListHandle lh)
{
    if (!lh || !cell)
        return false;
    Cell c = *cell;
    const Rect &b = (*lh)->dataBounds;
    if (hNext && c.h + 1 < b.right)
        c.h++;
    else if (vNext && c.v + 1 < b.bottom) {
        c.v++;
        if (hNext)
            c.h = b.left;
    } else
        return false;
    *cell = c;
    return true;
}

Cell LLastClick(ListHandle lh) { return lh ? (*lh)->lastClick : Cell{-1, -1}; }

namespace {

// The cell under a point of the list's view (it may lie outside the data).
Cell cell_at(ListHandle lh, Point pt)
{
    const ListRec &l = **lh;
    // Callers make sure that the point is in the view, so the offsets are not negative. With the
    // view's top at 10, cells 16 high and row 3 shown first, a point at 45 gives 3 + 35 / 16 = 5.
    return Cell{SInt16(l.visible.top + (pt.v - l.rView.top) / std::max<int>(1, l.cellSize.v)),
                SInt16(l.visible.left + (pt.h - l.rView.left) / std::max<int>(1, l.cellSize.h))};
}

// Under lNoNilHilite a cell without text cannot be selected by a click; LSetSelect itself has no
// such rule.
bool selectable(ListHandle lh, Cell c)
{
    if (!has_cell(lh, c))
        return false;
    return !((*lh)->selFlags & lNoNilHilite) || !(*lh)->cells->data[index_of(lh, c)].empty();
}

// Sets one cell's selection by a click; cells that clicks may not select are only deselected.
void set_by_click(ListHandle lh, Cell c, bool on)
{
    if (has_cell(lh, c))
        LSetSelect(on && selectable(lh, c), c, lh);
}

// Passing a keep outside the data, as LClick does with -1, -1, deselects every cell.
void select_only(ListHandle lh, Cell keep)
{
    const Rect b = (*lh)->dataBounds;
    for (SInt16 v = b.top; v < b.bottom; v++)
        for (SInt16 h = b.left; h < b.right; h++)
            set_by_click(lh, Cell{v, h}, EqualPt(Cell{v, h}, keep));
}

// The corner of the selection's bounding box farthest from c; c itself when nothing is selected.
Cell far_corner_of_selection(ListHandle lh, Cell c)
{
    const Rect b = (*lh)->dataBounds;
    // The box starts inside out, so a bottom still above the top afterwards means that nothing was
    // selected.
    int top = b.bottom, left = b.right, bottom = b.top - 1, right = b.left - 1;
    for (SInt16 v = b.top; v < b.bottom; v++)
        for (SInt16 h = b.left; h < b.right; h++)
            if ((*lh)->cells->selected[index_of(lh, Cell{v, h})]) {
                top = std::min<int>(top, v);
                bottom = std::max<int>(bottom, v);
                left = std::min<int>(left, h);
                right = std::max<int>(right, h);
            }
    if (bottom < top)
        return c;
    // For a box of rows 2 to 6 and a click in row 5, the distances are 3 and 1, so row 2 is the
    // corner. A tie goes to the top or left.
    return Cell{SInt16(std::abs(c.v - top) >= std::abs(c.v - bottom) ? top : bottom),
                SInt16(std::abs(c.h - left) >= std::abs(c.h - right) ? left : right)};
}

// How a click goes on while the button is down.
enum class Drag_Mode {
    follow, // the one selected cell follows the mouse
    path,   // each cell the mouse passes takes the sense
    rect,   // the rectangle from the anchor to the mouse takes the sense, the rest its old state
};

struct Click_State {
    Drag_Mode mode = Drag_Mode::follow;
    bool sense = true;
    // Only apply_rect reads the anchor, so modes follow and path can leave it unset.
    Cell anchor{-1, -1};
    // Indexed with index_of, so the list must keep its size while the mouse is down.
    std::vector<char> before; // the selection as it was before the click (rect mode)
};

void apply_rect(ListHandle lh, const Click_State &st, Cell to)
{
    const Rect b = (*lh)->dataBounds;
    Rect span;
    // Pt2Rect orders the two corners, so the mouse may be on any side of the anchor.
    Pt2Rect(Point{st.anchor.v, st.anchor.h}, Point{to.v, to.h}, &span);
    for (SInt16 v = b.top; v < b.bottom; v++)
        for (SInt16 h = b.left; h < b.right; h++) {
            Cell c{v, h};
            // The span holds cells, not edges, so its far sides are included: from row 2, column 1
            // to row 4, column 3 it covers 9 cells.
            bool inside = v >= span.top && v <= span.bottom && h >= span.left && h <= span.right;
            // Each cell is worked out anew from the saved state, so cells return to it when the
            // rectangle shrinks.
            set_by_click(lh, c, inside ? st.sense : st.before[index_of(lh, c)] != 0);
        }
}

void drag_to(ListHandle lh, const Click_State &st, Cell c)
{
    switch (st.mode) {
    case Drag_Mode::follow: select_only(lh, c); break;
    case Drag_Mode::path: set_by_click(lh, c, st.sense); break;
    case Drag_Mode::rect: apply_rect(lh, st, c); break;
    }
}

} // namespace

// Handles a whole press until the button comes up; true for a double click on a cell. pt is in the
// coordinates of the list's window, whose port should be current.
Boolean LClick(Point pt, UInt16 modifiers, ListHandle lh)
{
    if (!lh)
        return false;
    ListRec &l = **lh;
    for (ControlHandle bar : {l.vScroll, l.hScroll}) {
        if (bar && TestControl(bar, pt)) {
            // TrackControl keeps control until release and calls scroll_action on the way. A click
            // in a bar does not touch lastClick or clikTime.
            TrackControl(bar, pt, scroll_action);
            return false;
        }
    }
    if (!PtInRect(pt, &l.rView))
        return false;
    Cell cell = cell_at(lh, pt);
    UInt32 now = UInt32(TickCount());
    // Both clicks must hit the same existing cell, within the system's double-click time in ticks.
    bool dbl = has_cell(lh, cell) && EqualPt(cell, l.lastClick) && l.clikTime >= 0 && now - UInt32(l.clikTime) <= GetDblTime();
    SInt8 flags = l.selFlags;
    bool only_one = (flags & lOnlyOne) != 0;
    // A one-cell list ignores both keys, and Shift wins when both are held.
    bool shift = (modifiers & shiftKey) && !only_one;
    bool toggle = !shift && (modifiers & cmdKey) && !only_one && !(flags & lNoDisjoint);
    bool rect_drag = !(flags & lNoRect);

    Click_State st;
    if (!has_cell(lh, cell)) {
        // A click past the cells deselects everything unless it extends or toggles.
        if (!shift && !toggle)
            select_only(lh, Cell{-1, -1});
    } else if (only_one) {
        select_only(lh, cell);
    } else if (toggle) {
        st.mode = Drag_Mode::path;
        // A drag gives the other cells the sense of the first one: starting on a selected cell, it
        // deselects whatever it passes.
        st.sense = !LGetSelect(false, &cell, lh);
        set_by_click(lh, cell, st.sense);
    } else if (shift) {
        st.sense = (flags & lUseSense) ? !LGetSelect(false, &cell, lh) : true;
        if (flags & lNoExtend) {
            // Without extending, the range runs from the last clicked cell, or from this one if
            // that cell no longer exists, and the old selection is dropped.
            Cell from = has_cell(lh, l.lastClick) ? l.lastClick : cell;
            select_only(lh, Cell{-1, -1});
            st.anchor = from;
        } else {
            // With rows 2 to 4 selected, a click in row 8 takes row 2 as anchor, so the range
            // becomes 2 to 8 and keeps the old rows.
            st.anchor = far_corner_of_selection(lh, cell);
        }
        if (rect_drag) {
            st.mode = Drag_Mode::rect;
            // Copied after any deselecting above, so cells cleared there do not come back when the
            // rectangle shrinks.
            st.before = (*lh)->cells->selected;
            apply_rect(lh, st, cell);
        } else {
            st.mode = Drag_Mode::path;
            set_by_click(lh, cell, st.sense);
        }
    } else {
        select_only(lh, cell);
        // Without this flag the mode stays follow, and a drag moves the single selection along.
        if (flags & lExtendDrag) {
            st.anchor = cell;
            st.mode = rect_drag ? Drag_Mode::rect : Drag_Mode::path;
            // Holds just the clicked cell by now, so the rectangle alone decides what ends up
            // selected.
            st.before = (*lh)->cells->selected;
        }
    }
    // The choice goes on with the mouse while the button is down.
    Cell last = cell;
    // A press past the cells still waits for the release, but dragging it onto a cell selects
    // nothing.
    bool track = has_cell(lh, cell);
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (track && PtInRect(m, &(*lh)->rView)) {
            Cell c = cell_at(lh, m);
            // Acts when the mouse enters another cell. In path mode, cells that a fast mouse jumps
            // over between two looks stay unchanged.
            if (has_cell(lh, c) && !EqualPt(c, last)) {
                last = c;
                drag_to(lh, st, c);
                // A press that moves to another cell is a drag and no longer a double click.
                dbl = false;
            }
        }
        // The list's own loop procedure can end the tracking early by answering false.
        if ((*lh)->lClickLoop && !(*lh)->lClickLoop())
            break;
    }
    (*lh)->lastClick = track ? last : cell;
    (*lh)->clikLoc = pt;
    (*lh)->clikTime = dbl ? -1 : long(now);
    // clikTime is -1 after a double click, so a third quick click starts a new pair and is not
    // reported as another double.
    return dbl;
}

void LActivate(Boolean act, ListHandle lh)
{
    if (!lh || (*lh)->lActive == act)
        return;
    (*lh)->lActive = act;
    // A highlight of 255 shows a control as inactive, 0 as normal.
    for (ControlHandle bar : {(*lh)->vScroll, (*lh)->hScroll})
        if (bar)
            HiliteControl(bar, act ? 0 : 255);
    redraw_all(lh);
}

// Does not redraw: after changes made with drawing off, the caller turns it on and calls LUpdate.
void LDoDraw(Boolean drawIt, ListHandle lh)
{
    if (lh)
        (*lh)->drawIt = drawIt;
}

// The sizes are those of the view alone; the bars lie outside it, placed as in LNew.
void LSize(SInt16 listWidth, SInt16 listHeight, ListHandle lh)
{
    if (!lh)
        return;
    ListRec &l = **lh;
    l.rView.right = SInt16(l.rView.left + listWidth);
    l.rView.bottom = SInt16(l.rView.top + listHeight);
    Saved_Port sp(l.port);
    if (l.vScroll) {
        MoveControl(l.vScroll, l.rView.right, SInt16(l.rView.top - 1));
        SizeControl(l.vScroll, kListScrollBarWidth, SInt16(listHeight + 2));
    }
    if ((*lh)->hScroll) {
        MoveControl((*lh)->hScroll, SInt16((*lh)->rView.left - 1), (*lh)->rView.bottom);
        SizeControl((*lh)->hScroll, SInt16(listWidth + 2), kListScrollBarWidth);
    }
    // A taller view can pull the origin back: for 20 rows of 16, a height of 160 holds 10, so a
    // first row of 14 becomes 10. The bars' ranges are renewed too.
    set_visible_origin(lh, (*lh)->visible.left, (*lh)->visible.top);
    redraw_all(lh);
}
