// The spatial grid of a drawing: square cells of 350 x 350 model units over the drawing, each
// listing the objects whose cached bounds (model units at 100 %) meet it, so that redrawing a
// region, a marquee and a hit test look at the few objects near a point or a rectangle. The grid
// belongs to the drawing and is current with it; it is filled after a drawing is read and kept
// up to date object by object as objects are made, moved and deleted. It never shrinks.
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

constexpr SInt16 kGridCellSize = 350;

// The grid header, held in the grid's handle.
struct Object_Grid {
    SInt16 rows;
    SInt16 columns;
    SInt16 cell_capacity; // initial capacity of a cell's LIST
    Handle cells;         // rows x columns LIST pointers, row after row; null for an empty cell
};

// --- Creating and freeing ---
Handle new_grid(); // 4 x 4 empty cells, capacity 50; null when memory is short
void dispose_grid(Handle grid);
// Makes a handle that holds no grid yet (a drawing made before the diagram started) a new empty
// grid; false when memory is short.
bool make_grid_in(Handle grid);
Object_Grid *grid_header(Handle grid); // null unless the handle holds a grid

// --- Filing objects ---
// Files every object of the current drawing into its grid (emptied first); false when there is
// no grid or memory failed.
bool rebuild_grid();
bool grid_insert_object(SInt16 index);
void grid_remove_object(SInt16 index);
// Files the object again when its bounds changed; true on success (also when nothing changed).
bool grid_move_object(SInt16 index);
// Works every object's cached bounds out again and files those that changed again (after a change
// that resizes objects of the current drawing, such as the converters' display mode).
void refit_all_bounds();
// Grows the grid so that its cells reach a model point; false when memory is short.
bool grid_cover_point(Point p);

// --- Queries ---
// The cells of a model rectangle, row by row, left to right: -1 as previous starts, -1 ends.
SInt32 next_grid_cell(const Rect &r, SInt32 previous);
// The object under a window point, -1 none; `pipes` lets model flows be hit on their routes.
SInt16 grid_hit_object(Point window_point, bool pipes);
// The first object in slot order, among those filed in the cell of a window point whose kind
// `wanted` accepts, that `hits` the point; -1 none. `walked` is false when there is no grid.
SInt16 first_grid_object_at(Point window_point, bool (*wanted)(UInt8 kind), bool (*hits)(Point, SInt16),
                            bool *walked);
// The priority (0..11) by which the hit test chooses between two objects under a point.
SInt16 hit_priority(SInt16 index, Point model_point, bool pipes);
// The entity of the first stock-like, flow or converter object under a window point, -1 none.
SInt16 entity_at_point(Point window_point);
// The shown objects whose cached bounds meet a window rectangle, each once: a new LIST of 16-bit
// object indexes, null when the grid has no cells. Walk it to its end with
// next_object_in_rect_list, which clears the marks the query set, then dispose it.
LIST *objects_in_rect(const Rect &window_rect);
SInt16 next_object_in_rect_list(LIST *list, SInt32 *position); // -1 as position starts; -1 ends
