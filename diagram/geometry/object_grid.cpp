/*
 * Keeps the current drawing's objects listed in square cells by their cached bounds and answers
 * point and rectangle queries from those lists. Filing measures an object, stores the bounds in
 * its record and appends its index to the cells that next_grid_cell steps through; removal steps
 * through the same stored bounds, so they must stay as they were when the object was filed. A
 * point query looks in a single cell and then runs the exact hit tests. A rectangle query gathers
 * from several cells and marks objects in flag_word so that none is returned twice; walking the
 * result with next_object_in_rect_list clears those marks.
 */
#include "diagram/geometry/object_grid.h"

#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>

namespace {

constexpr SInt16 kFirstRows = 4, kFirstColumns = 4, kFirstCapacity = 50;
constexpr SInt16 kRectMark = 0x40; // of flag_word: returned by the rectangle query being walked
constexpr SInt16 kSelectedBit = 0x1;

// The pointer leads into a handle's block, which may move when memory is allocated or resized, so
// the code below fetches it again after such calls instead of keeping it.
Object_Grid *current_grid() { return grid_header(current_object_grid()); }

LIST **cells_of(Object_Grid *g) { return g && g->cells && *g->cells ? reinterpret_cast<LIST **>(*g->cells) : nullptr; }

SInt32 cell_count(const Object_Grid *g) { return SInt32(g->rows) * g->columns; }

// The cell of a model point, -1 when it lies outside the grid.
SInt32 cell_of_point(const Object_Grid *g, Point p)
{
    // Negative coordinates are refused before the division, which rounds towards zero: -100 / 350
    // is 0 and would pass for the first row or column.
    if (!g || p.v < 0 || p.h < 0)
        return -1;
    SInt32 row = p.v / kGridCellSize, column = p.h / kGridCellSize;
    if (row >= g->rows || column >= g->columns)
        return -1;
    // In a 4 x 4 grid the point h 800, v 400 lies in column 2, row 1, which gives cell 2 + 1 * 4 =
    // 6.
    return column + row * g->columns;
}

// The objects of the cell under a window point; null for an empty cell or none.
const LIST *cell_at(Point window_point)
{
    Object_Grid *g = current_grid();
    SInt32 cell = cell_of_point(g, window_to_model_point(window_point));
    LIST **cells = cells_of(g);
    return cell >= 0 && cells ? cells[cell] : nullptr;
}

bool bounds_are_empty(const Rect &r) { return r.right <= r.left || r.bottom <= r.top; }

bool bounds_meet(const Rect &a, const Rect &b)
{
    // The comparisons are strict, so two rectangles that merely share an edge do not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Removes every entry `index` from the cells of `bounds`, freeing cells that empty.
void remove_from_cells(const Rect &bounds, SInt16 index)
{
    if (bounds_are_empty(bounds))
        return;
    // The caller must pass the bounds the object was filed under; with newer ones, entries in the
    // old cells would stay behind.
    for (SInt32 c = next_grid_cell(bounds, -1); c >= 0; c = next_grid_cell(bounds, c)) {
        LIST **cells = cells_of(current_grid());
        if (!cells)
            return;
        LIST *list = cells[c];
        for (SInt32 p = list_first(list); list && p != list_end(list);) {
            // The successor is taken before the entry may be removed, because the walk could not
            // go on from a removed entry.
            SInt32 next = list_next(p, list);
            if (*static_cast<const SInt16 *>(list_item(p, list)) == index)
                list_remove(p, list);
            p = next;
        }
        // A null pointer stands for an empty cell, so a list that has lost its last entry is freed
        // and its slot reset.
        if (list && list_is_empty(list)) {
            list_dispose(list);
            cells[c] = nullptr;
        }
    }
}

// Appends `index` to every cell of `bounds`, growing the grid to reach them first.
bool add_to_cells(const Rect &bounds, SInt16 index)
{
    if (bounds_are_empty(bounds))
        return true; // nothing drawn: the object is in no cell
    // Growing up to the bottom right corner first means that next_grid_cell does not have to cut
    // the rectangle off at the grid's edge.
    if (!grid_cover_point(Point{bounds.bottom, bounds.right}))
        return false;
    for (SInt32 c = next_grid_cell(bounds, -1); c >= 0; c = next_grid_cell(bounds, c)) {
        Object_Grid *g = current_grid();
        LIST **cells = cells_of(g);
        if (!cells)
            return false;
        LIST *list = cells[c];
        if (!list && !(list = list_create(nullptr, g->cell_capacity, SInt32(sizeof(SInt16)), kElementValue)))
            return false;
        // Reserving can replace the list and move the cell array. The list pointer is therefore
        // written back through a fresh array pointer, and before the result is checked, so that
        // the cell keeps its list when memory is short.
        bool room = list_reserve(&list);
        cells = cells_of(current_grid());
        cells[c] = list;
        if (!room || list_insert(&index, list_end(list), list) == list_end(list))
            return false;
    }
    return true;
}

// The cached bounds of an object, computed and stored first when they are empty.
Rect cached_bounds(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return Rect{0, 0, 0, 0};
    // Empty bounds double as "not measured yet", so an object that draws nothing is measured again
    // at each call.
    if (bounds_are_empty(o->bounds)) {
        Rect r = model_bounds_at_full_size(index);
        // The record is looked up again after measuring instead of trusting the earlier pointer.
        if ((o = object_record(index)))
            o->bounds = r;
        return r;
    }
    return o->bounds;
}

// Frees the lists but keeps the cell array and the grid's size, so rebuild_grid can fill the same
// cells again.
void dispose_cells(Object_Grid *g)
{
    LIST **cells = cells_of(g);
    if (!cells)
        return;
    for (SInt32 c = 0, n = cell_count(g); c < n; ++c) {
        if (cells[c])
            list_dispose(cells[c]);
        cells[c] = nullptr;
    }
}

bool is_selected(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && (o->selection_state & kSelectedBit) != 0;
}

bool command_key_down() { return (current_modifiers() & cmdKey) != 0; }

SInt16 priority_at(SInt16 index, Point window_point, bool pipes)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return 0;
    UInt8 kind = o->kind;
    // A flow hit on its valve or its name keeps its normal priority even when its layer is not the
    // one in front.
    bool flow_hit = false;
    if (kind_in(kind, kFlowKinds)) {
        Rect valve = object_rect_with_label(index);
        Rect name = object_name_rect(index);
        flow_hit = PtInRect(window_point, &valve) || PtInRect(window_point, &name);
    }
    bool expanded = containers_expanded() != 0, command = command_key_down(), outside = o->in_container == 0;
    // With containers expanded, objects inside containers are in front, and holding the command
    // key brings those outside forward instead; with containers not expanded, the outside ones are
    // in front either way. Zero ranks an object last but does not exclude it: resolve still
    // returns it when it is the sole candidate.
    if (((expanded && !command && outside) || (!outside && (!expanded || command))) && !flow_hit)
        return 0; // the layer not shown in front
    if (kind_in(kind, kPipeKinds))
        return 5;
    if (kind_in(kind, kConnectorKinds))
        return 6;
    switch (kind) {
    case 'H': return 1;
    case 'M': return 2;
    case 'N': {
        Rect r = object_rect_with_label(index);
        return PtInRect(window_point, &r) ? 11 : 10;
    }
    case 'P': return 8;
    case 'g': return 9;
    case 't': return 7;
    // Being selected lifts an object that is hit from 3 to 4, above its unselected equals but
    // still below pipes at 5 and connectors at 6.
    default: return svc_hit_test_object(window_point, index, false) >= 0 && is_selected(index) ? 4 : 3;
    }
}

// The better of two candidates: the one that exists, else an object over the end of its own
// connector, else the higher priority, else the lower index.
SInt16 resolve(SInt16 a, SInt16 b, Point window_point, bool pipes)
{
    bool a_exists = object_exists(a), b_exists = object_exists(b);
    // The search starts with kNoIndex as its best, so the first candidate that exists wins here
    // without any comparison.
    if (!a_exists || !b_exists)
        return a_exists ? a : b_exists ? b : SInt16(kNoIndex);
    SInt16 pa = priority_at(a, window_point, pipes), pb = priority_at(b, window_point, pipes);
    // Taking the lower index makes a tie independent of the order in which the cell lists its
    // objects.
    if (pa == pb)
        return std::min(a, b);
    const SInt16 higher = pa > pb ? a : b, lower = pa > pb ? b : a;
    // A connector at 6 would otherwise beat an ordinary object at 3 right where it ends on that
    // object; this check gives the point to the object.
    return connector_end_under(higher, lower, window_point) ? lower : higher;
}

// Weighs candidate `g` against the best so far. Priority alone decides until there is a best and
// at least two objects are selected; from then on selection counts first, so that a point shared
// by several objects tends to stay with the selection.
void offer(SInt16 g, SInt16 *best, Point window_point, bool pipes, bool shape_test)
{
    SInt16 e = *best;
    SInt16 result = resolve(g, e, window_point, pipes);
    const Draw_Specs *specs = current_draw_specs();
    if (e < 0 || !specs || specs->selection_count < 2) {
        *best = result;
        return;
    }
    // For a shape hit, a connector that won over a stock-like object, flow or converter stays the
    // winner even if the other one is selected.
    if (shape_test && object_kind_in(result, kConnectorKinds)) {
        SInt16 other = result == g ? e : g;
        if (object_kind_in(other, kStockLikeKinds | kFlowKinds | kConverterKinds)) {
            *best = result;
            return;
        }
    }
    // A selected newcomer replaces the best whatever the priorities, and a selected best holds
    // against an unselected newcomer; the result of resolve counts when neither is selected.
    if (is_selected(g))
        *best = g;
    else if (!is_selected(e))
        *best = result;
}

} // namespace

// --- Creating and freeing ---

Object_Grid *grid_header(Handle grid)
{
    // The size tells a handle that holds a grid from one still without a header, such as the
    // zero-length handle new_grid starts with.
    if (!grid || !*grid || GetHandleSize(grid) < Size(sizeof(Object_Grid)))
        return nullptr;
    return reinterpret_cast<Object_Grid *>(*grid);
}

bool make_grid_in(Handle grid)
{
    if (!grid)
        return false;
    if (grid_header(grid))
        return true;
    // The cells are allocated before the handle is resized, so running out of memory here leaves
    // the handle untouched. Cleared memory gives 16 null pointers, that is 16 empty cells reaching
    // 1400 model units each way.
    Handle cells = NewHandleClear(Size(kFirstRows) * kFirstColumns * Size(sizeof(LIST *)));
    if (!cells)
        return false;
    SetHandleSize(grid, Size(sizeof(Object_Grid)));
    if (MemError() != noErr || GetHandleSize(grid) < Size(sizeof(Object_Grid))) {
        DisposeHandle(cells);
        return false;
    }
    *reinterpret_cast<Object_Grid *>(*grid) = Object_Grid{kFirstRows, kFirstColumns, kFirstCapacity, cells};
    return true;
}

Handle new_grid()
{
    Handle grid = NewHandleClear(0);
    if (grid && !make_grid_in(grid)) {
        DisposeHandle(grid);
        return nullptr;
    }
    return grid;
}

void dispose_grid(Handle grid)
{
    if (!grid)
        return;
    // The lists go first, then the array that points to them, then the header; a handle without a
    // grid is simply disposed.
    if (Object_Grid *g = grid_header(grid)) {
        dispose_cells(g);
        if (g->cells)
            DisposeHandle(g->cells);
    }
    DisposeHandle(grid);
}

// --- Filing objects ---

bool grid_cover_point(Point p)
{
    Object_Grid *g = current_grid();
    if (!g || !cells_of(g))
        return false;
    // The count is one more than the cell index: h 1500 falls in column 4 and needs 5 columns.
    // Negative coordinates count as 0 and need one.
    SInt16 columns = SInt16(std::max<SInt32>(p.h, 0) / kGridCellSize + 1);
    SInt16 rows = SInt16(std::max<SInt32>(p.v, 0) / kGridCellSize + 1);
    // A new column count changes where each later row begins: with 5 columns instead of 4, row 1
    // starts at cell 5, not 4. The pointers are therefore copied into a new array, which takes in
    // any needed rows as well.
    if (columns > g->columns) {
        SInt16 new_rows = std::max(rows, g->rows);
        Handle cells = NewHandleClear(Size(new_rows) * columns * Size(sizeof(LIST *)));
        if (!cells)
            return false;
        g = current_grid();
        LIST **from = cells_of(g), **to = reinterpret_cast<LIST **>(*cells);
        for (SInt32 r = 0; r < g->rows; ++r)
            for (SInt32 c = 0; c < g->columns; ++c)
                to[c + r * columns] = from[c + r * g->columns];
        // Only the old array is freed, because its lists now belong to the new one.
        DisposeHandle(g->cells);
        g->cells = cells;
        g->rows = new_rows;
        g->columns = columns;
    } else if (rows > g->rows) {
        // More rows leave the existing cells in place, so the array is extended at its end. The
        // added part must be cleared, since SetHandleSize does not do so and a null pointer means
        // an empty cell.
        Size old_size = Size(cell_count(g)) * Size(sizeof(LIST *));
        Size new_size = Size(rows) * g->columns * Size(sizeof(LIST *));
        SetHandleSize(g->cells, new_size);
        g = current_grid();
        if (MemError() != noErr || GetHandleSize(g->cells) < new_size)
            return false;
        std::fill(reinterpret_cast<char *>(*g->cells) + old_size, reinterpret_cast<char *>(*g->cells) + new_size, 0);
        // Set after the memory is secured, so a failure leaves a grid that still matches its
        // array.
        g->rows = rows;
    }
    return true;
}

bool grid_insert_object(SInt16 index)
{
    if (!current_grid() || !object_exists(index))
        return false;
    // Entries are appended without looking for an existing one, so the object must not be filed
    // already; a second call would list it twice in its cells.
    return add_to_cells(cached_bounds(index), index);
}

void grid_remove_object(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    // Relies on the record's stored bounds, so it must run while the record still exists and
    // before those bounds are changed.
    if (o && current_grid())
        remove_from_cells(o->bounds, index);
}

bool grid_move_object(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !current_grid())
        return false;
    Rect now = model_bounds_at_full_size(index);
    o = object_record(index);
    // Unchanged bounds are taken to mean that the object is already filed under them.
    if (EqualRect(&now, &o->bounds))
        return true;
    // Removal has to come before the new bounds are stored. An object going from h 300..340 to
    // 400..440 leaves column 0 for column 1, and the old bounds alone lead to its entry in column
    // 0.
    remove_from_cells(o->bounds, index);
    o->bounds = now;
    return add_to_cells(now, index);
}

void refit_all_bounds()
{
    // Bounds are kept at 100 % in the diagram's font, measured in the diagram's own port: the port
    // current may be a dialog's, whose OK resized the objects.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(nullptr);
    const SInt16 zoom = current_zoom();
    set_zoom(kDefaultZoom);
    set_diagram_font();
    // An object that cannot be filed, for instance because the drawing has no grid, goes to
    // cache_object_bounds instead.
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
        if (object_exists(i) && !grid_move_object(i))
            cache_object_bounds(i);
    set_zoom(zoom);
    set_diagram_font();
    // The caller's port returns last, after zoom and font are restored, so that neither step runs
    // while a dialog's port is current.
    SetPort(saved);
}

bool rebuild_grid()
{
    Object_Grid *g = current_grid();
    if (!g || !cells_of(g))
        return false;
    dispose_cells(g);
    const Draw_Specs *specs = current_draw_specs();
    SInt32 live = specs ? specs->object_count : 0;
    SInt32 cells = cell_count(g);
    // With 400 objects in 16 cells this gives 400 * 1.5 / 16 * 2 + 0.5, cut to 75; with 100
    // objects it gives 19, raised to the minimum of 50. The upper limit keeps the value within 16
    // bits.
    SInt32 capacity = SInt32(live * 1.5 / cells * 2 + 0.5);
    g->cell_capacity = SInt16(std::clamp<SInt32>(capacity, kFirstCapacity, 32767));
    // Asks for room before the many small lists are made, 16 * 77 * 10 = 12320 bytes in the
    // example of 75. A shortage shows up later, when add_to_cells fails.
    ReserveMem(Size(cells) * (g->cell_capacity + 2) * 10);

    // Bounds are kept at 100 %: one zoom change for the whole pass.
    SInt16 zoom = current_zoom();
    if (zoom != kDefaultZoom) {
        set_zoom(kDefaultZoom);
        set_diagram_font();
    }
    bool ok = true;
    // Bounds already cached are reused, so just the objects with empty bounds are measured. The
    // first failure ends the loop, yet the zoom is still restored below.
    for (SInt16 i = 0, end = object_slot_end(); i < end && ok; ++i)
        if (object_exists(i))
            ok = add_to_cells(cached_bounds(i), i);
    if (zoom != kDefaultZoom) {
        set_zoom(zoom);
        set_diagram_font();
    }
    return ok;
}

// --- Queries ---

SInt32 next_grid_cell(const Rect &r, SInt32 previous)
{
    const Object_Grid *g = current_grid();
    if (!g || g->rows <= 0 || g->columns <= 0)
        return -1;
    // A rectangle that begins left of or above the drawing starts in the first column or row.
    SInt32 first_row = std::max<SInt32>(r.top, 0) / kGridCellSize;
    SInt32 first_column = std::max<SInt32>(r.left, 0) / kGridCellSize;
    if (previous < 0)
        return first_row < g->rows && first_column < g->columns ? first_column + first_row * g->columns : -1;
    if (previous >= cell_count(g) - 1)
        return -1;
    SInt32 last_row = r.bottom / kGridCellSize, last_column = r.right / kGridCellSize;
    // When the rectangle passes the grid on one side, both limits go to the grid's last row and
    // column. The walk may then visit more cells than needed, which is why objects_in_rect still
    // compares each object's bounds.
    if (r.bottom < 0 || r.right < 0 || last_row >= g->rows || last_column >= g->columns) {
        last_row = g->rows - 1;
        last_column = g->columns - 1;
    }
    // For h 400..800 and v 0..400 in a 4-column grid, columns 1 to 2 and rows 0 to 1, the calls
    // return 1, 2, 5, 6 and then -1.
    SInt32 row = previous / g->columns, column = previous % g->columns;
    if (column < last_column)
        return previous + 1;
    if (row >= last_row)
        return -1;
    return first_column + (row + 1) * g->columns;
}

SInt16 hit_priority(SInt16 index, Point model_point, bool pipes)
{
    // The tests inside priority_at work in window coordinates, hence the conversion.
    return priority_at(index, model_to_window_point(model_point), pipes);
}

SInt16 grid_hit_object(Point window_point, bool pipes)
{
    // One cell is enough, because an object is filed in each cell its bounds reach.
    const LIST *list = cell_at(window_point);
    // Routes are tested only while one window pixel covers at most 2 model units, so not when the
    // diagram is zoomed far out.
    bool pipes_testable = unscale_length(1) <= 2;
    SInt16 best = kNoIndex;
    for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list)) {
        SInt16 index = *static_cast<const SInt16 *>(list_item(p, list));
        UInt8 kind = object_kind(index);
        if (!kind)
            continue;
        // The same object can be offered twice, once for its route and once for its shape; the
        // flag passed to offer tells the two apart.
        if (pipes_testable && (kind_in(kind, kProcessPipeKinds) || (pipes && kind_in(kind, kFlowKinds))) &&
            svc_hit_test_pipe(window_point, index))
            offer(index, &best, window_point, pipes, false);
        if (svc_hit_test_object(window_point, index, false) >= 0)
            offer(index, &best, window_point, pipes, true);
    }
    return best;
}

SInt16 first_grid_object_at(Point window_point, bool (*wanted)(UInt8 kind), bool (*hits)(Point, SInt16),
                            bool *walked)
{
    *walked = cells_of(current_grid()) != nullptr;
    const LIST *list = cell_at(window_point);
    SInt16 first = kNoIndex;
    for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list)) {
        SInt16 index = *static_cast<const SInt16 *>(list_item(p, list));
        // A cell lists objects in the order they were filed, so the whole list is searched for the
        // lowest index. Comparing indexes first spares the hit test for objects that could not
        // win.
        if ((first < 0 || index < first) && wanted(object_kind(index)) && hits(window_point, index))
            first = index;
    }
    return first;
}

SInt16 entity_at_point(Point window_point)
{
    const LIST *list = cell_at(window_point);
    for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list)) {
        SInt16 index = *static_cast<const SInt16 *>(list_item(p, list));
        // The first hit in filing order is returned; priority and selection play no part here.
        if (object_kind_in(index, kConverterKinds | kStockLikeKinds | kFlowKinds) &&
            svc_hit_test_object(window_point, index, false) >= 0)
            return entity_index_of_object(index);
    }
    return kNoIndex;
}

LIST *objects_in_rect(const Rect &window_rect)
{
    Object_Grid *g = current_grid();
    if (!cells_of(g))
        return nullptr;
    Rect r = window_rect;
    window_to_model_rect(&r);
    LIST *found = list_create(nullptr, 50, SInt32(sizeof(SInt16)), kElementValue);
    if (!found)
        return nullptr;
    for (SInt32 c = next_grid_cell(r, -1); c >= 0; c = next_grid_cell(r, c)) {
        const LIST *list = cells_of(current_grid())[c];
        for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list)) {
            SInt16 index = *static_cast<const SInt16 *>(list_item(p, list));
            diagram_struct *o = object_record(index);
            // An object reaching over several cells is met in each of them, and the mark drops the
            // repeats. A mark left over from an earlier query would hide its object here.
            if (!o || o->story_shown != 1 || (o->flag_word & kRectMark) || !bounds_meet(o->bounds, r))
                continue;
            // Room is secured before the object is marked, so no object carries a mark without
            // standing in the list that will clear it.
            if (!list_reserve(&found))
                return found; // what was found so far; each of them is marked
            if ((o = object_record(index))) {
                o->flag_word = SInt16(o->flag_word | kRectMark);
                list_insert(&index, list_end(found), found);
            }
        }
    }
    return found;
}

SInt16 next_object_in_rect_list(LIST *list, SInt32 *position)
{
    if (!list || !position)
        return kNoIndex;
    // A negative position starts the walk; at the end the position stays put, so a further call
    // returns -1 again.
    SInt32 p = *position < 0 ? list_first(list) : *position;
    if (p == list_end(list) || !list_valid(p, list))
        return kNoIndex;
    SInt16 index = *static_cast<const SInt16 *>(list_item(p, list));
    // Marks go one by one as the walk passes, so stopping early leaves the remaining objects
    // marked and out of the next objects_in_rect. An object deleted meanwhile has no record to
    // clear, but its index is still returned.
    if (diagram_struct *o = object_record(index))
        o->flag_word = SInt16(o->flag_word & ~kRectMark);
    *position = list_next(p, list);
    return index;
}
