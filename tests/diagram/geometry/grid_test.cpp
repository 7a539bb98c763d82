// The spatial grid: cells of a rectangle, growth, filing, rectangle queries and the hit test.
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/geometry/selection_geometry.h"
#include "tests/diagram/diagram_fixture.h"

#include <algorithm>
#include <vector>

namespace {

// Drives the spatial grid that files object indexes by their cached model bounds, and the
// rectangle queries and hit test that read it. Cells are numbered row by row as row * columns +
// column, and a cell holds a null list until something is filed in it. The helpers expose this:
// filed() plants an object under chosen bounds, cells_of() and in_cell() show where it went, and
// query() runs the search from a window rectangle. Objects are filed when made, so tests that
// change a route or bounds afterwards refile them or rebuild the grid before hit testing.
class Grid : public DiagramTest {
protected:
    Object_Grid &grid() { return *grid_header(current_object_grid()); }
    std::vector<SInt32> cells_of(Rect r)
    {
        std::vector<SInt32> cells;
        // -1 asks for the first cell; after that the previous cell is passed in, until a negative
        // number ends the walk.
        for (SInt32 c = next_grid_cell(r, -1); c >= 0; c = next_grid_cell(r, c))
            cells.push_back(c);
        return cells;
    }
    LIST *cell(SInt32 c) { return reinterpret_cast<LIST **>(*grid().cells)[c]; }
    std::vector<SInt16> in_cell(SInt32 c)
    {
        // The list items are object indexes, and they come out in the order in which they were
        // filed.
        std::vector<SInt16> out;
        LIST *l = cell(c);
        for (SInt32 p = list_first(l); l && p != list_end(l); p = list_next(p, l))
            out.push_back(*static_cast<SInt16 *>(list_item(p, l)));
        return out;
    }
    // An object whose cached bounds are given (model units).
    SInt16 filed(Rect bounds)
    {
        SInt16 o = add('c', SInt16((bounds.top + bounds.bottom) / 2), SInt16((bounds.left + bounds.right) / 2));
        grid_remove_object(o); // filed when made, under bounds of its own
        // Inserting uses the cached bounds as they stand, whereas grid_move_object works them out
        // again from the object and would overwrite the ones given here.
        rec(o).bounds = bounds;
        EXPECT_TRUE(grid_insert_object(o));
        return o;
    }
    std::vector<SInt16> query(Rect window_rect)
    {
        std::vector<SInt16> out;
        LIST *l = objects_in_rect(window_rect);
        // The cursor starts at -1 and is advanced by each call. The list belongs to the caller and
        // is disposed of after the walk.
        SInt32 position = -1;
        for (SInt16 i = next_object_in_rect_list(l, &position); i >= 0; i = next_object_in_rect_list(l, &position))
            out.push_back(i);
        list_dispose(l);
        return out;
    }
    Rect window_of(Rect model)
    {
        // Queries take window pixels while cached bounds are in model units, so test rectangles
        // are converted first.
        model_to_window_rect(&model);
        return model;
    }
};

TEST_F(Grid, ANewGridHasSixteenEmptyCells)
{
    EXPECT_EQ(grid().rows, 4);
    EXPECT_EQ(grid().columns, 4);
    EXPECT_EQ(grid().cell_capacity, 50);
    for (SInt32 c = 0; c < 16; ++c)
        EXPECT_EQ(cell(c), nullptr);
}

TEST_F(Grid, CellsOfARectangle)
{
    // The border between the first two rows and columns falls between 340 and 360. An end beyond
    // the grid is pulled back to the last row or column, but a start beyond it gives no cells.
    struct Case { Rect r; std::vector<SInt32> cells; };
    const Case cases[] = {
        {{0, 0, 10, 10}, {0}},
        {{0, 340, 10, 360}, {0, 1}},
        {{-50, -80, 10, 10}, {0}},                  // a negative start begins at cell 0
        {{340, 340, 360, 360}, {0, 1, 4, 5}},
        {{1000, 1000, 9000, 9000}, {10, 11, 14, 15}}, // beyond the grid: to its last row and column
        {{2000, 0, 2100, 10}, {}},                   // below the grid
    };
    for (const Case &c : cases)
        EXPECT_EQ(cells_of(c.r), c.cells) << rect_text(c.r);
}

TEST_F(Grid, FilingGrowsTheGridAndKeepsOldCellsInPlace)
{
    SInt16 first = filed(Rect{360, 360, 370, 370}); // row 1, column 1: cell 5
    ASSERT_EQ(in_cell(5), std::vector<SInt16>{first});
    // Left 1500 lies in column 4, which a grid of four columns lacks. Adding a column renumbers
    // the cells, so row 1, column 1 moves from 1 * 4 + 1 = 5 to 1 * 5 + 1 = 6 and its list has to
    // move along.
    SInt16 far = filed(Rect{10, 1500, 20, 1510});
    EXPECT_EQ(grid().columns, 5);
    EXPECT_EQ(grid().rows, 4);
    EXPECT_EQ(in_cell(1 + 1 * 5), std::vector<SInt16>{first}) << "row 1, column 1 of five columns";
    EXPECT_EQ(in_cell(4), std::vector<SInt16>{far});
    filed(Rect{1500, 10, 1510, 20});
    EXPECT_EQ(grid().rows, 5);
    EXPECT_EQ(grid().columns, 5);
}

TEST_F(Grid, AnObjectInFourCellsComesBackOnceAndNoMarkStays)
{
    // These bounds cross a cell border in both directions, so the object is filed in cells 0, 1, 4
    // and 5.
    SInt16 big = filed(Rect{300, 300, 400, 400});
    SInt16 small = filed(Rect{10, 10, 20, 20});
    EXPECT_EQ(cells_of(rec(big).bounds).size(), 4u);
    std::vector<SInt16> found = query(window_of(Rect{0, 0, 800, 800}));
    EXPECT_EQ(found, (std::vector<SInt16>{big, small})) << "by cells, then by filing order";
    for (SInt16 i : {big, small})
        EXPECT_EQ(rec(i).flag_word & 0x40, 0);
    // This rectangle falls in cell 5, where the big object is filed, yet it does not touch the
    // object's bounds. Sharing a cell is not enough to be found.
    EXPECT_EQ(query(window_of(Rect{500, 500, 600, 600})), std::vector<SInt16>{});
    // The object is hidden without being refiled: it stays in its cells and the query has to pass
    // over it.
    rec(big).story_shown = 0;
    EXPECT_EQ(query(window_of(Rect{0, 0, 800, 800})), std::vector<SInt16>{small}) << "hidden objects never come back";
}

TEST_F(Grid, RemovingAndMovingTouchOnlyTheirCells)
{
    SInt16 o = add_entity('s', 100, 100, "Stock"); // filed when made
    ASSERT_TRUE(grid_move_object(o));            // under the bounds its name gives it
    SInt32 c = next_grid_cell(rec(o).bounds, -1);
    ASSERT_NE(cell(c), nullptr);
    // Keeping the list pointer lets the next check see that a move with unchanged bounds leaves
    // the cell's list in place.
    LIST *before = cell(c);
    EXPECT_TRUE(grid_move_object(o)); // bounds unchanged
    EXPECT_EQ(cell(c), before);
    // The move has to take the object out of the cells of its old cached bounds before it replaces
    // them, or a stale entry would stay behind.
    rec(o).location = Point{1000, 1000};
    EXPECT_TRUE(grid_move_object(o));
    EXPECT_EQ(cell(c), nullptr) << "the last object of a cell leaves it null";
    EXPECT_EQ(in_cell(next_grid_cell(rec(o).bounds, -1)), std::vector<SInt16>{o});
    grid_remove_object(o);
    EXPECT_EQ(cell(next_grid_cell(rec(o).bounds, -1)), nullptr);
}

TEST_F(Grid, UnknownKindsNeverEnterACell)
{
    SInt16 o = add('Q', 100, 100);
    // True means that nothing failed, not that the object was filed.
    EXPECT_TRUE(grid_insert_object(o));
    for (SInt32 c = 0; c < 16; ++c)
        EXPECT_EQ(cell(c), nullptr);
}

TEST_F(Grid, RebuildFilesEveryLiveObject)
{
    std::vector<SInt16> objects;
    // The last object is at v 1220, h 1655, past the fourth column, so the rebuild also has to
    // grow the grid.
    for (SInt16 i = 0; i < 30; ++i)
        objects.push_back(add_entity(i % 2 ? 's' : 'c', SInt16(60 + 40 * i), SInt16(60 + 55 * i), "v"));
    ASSERT_TRUE(rebuild_grid());
    ASSERT_TRUE(rebuild_grid()) << "again, without doubling entries";
    for (SInt16 o : objects) {
        std::vector<SInt32> cells = cells_of(rec(o).bounds);
        ASSERT_FALSE(cells.empty());
        for (SInt32 c : cells) {
            std::vector<SInt16> in = in_cell(c);
            // An index must be in each cell its bounds cover exactly once; a second rebuild that
            // did not empty the cells first would give 2.
            EXPECT_EQ(std::count(in.begin(), in.end(), o), 1) << "object " << o << " cell " << c;
        }
    }
}

TEST_F(Grid, HitPriorityByKind)
{
    struct Case { UInt8 kind; SInt16 priority; };
    const Case cases[] = {{'f', 5}, {'B', 5}, {'H', 1}, {'M', 2}, {'N', 10}, {'P', 8}, {'a', 6},
                          {'g', 9}, {'t', 7}, {'c', 3}, {'d', 3}};
    for (const Case &c : cases) {
        SInt16 o = add(c.kind, 100, 100);
        // The point is far from the object, so this is the priority of the kind by itself.
        EXPECT_EQ(hit_priority(o, Point{2000, 2000}, true), c.priority) << c.kind;
    }
    SInt16 button = add('N', 100, 100);
    rec(button).frame = Rect{90, 90, 110, 110};
    // The point is in model units here: h 100 lies inside the frame's 90 to 110, which would be
    // 115 to 135 in the window.
    EXPECT_EQ(hit_priority(button, Point{100, 100}, true), 11) << "on its rectangle";
    SInt16 converter = add_entity('c', 300, 300, "c");
    rec(converter).selection_state = 1;
    EXPECT_EQ(hit_priority(converter, Point{300, 300}, true), 4) << "selected and under the point";
    rec(converter).in_container = 1;
    EXPECT_EQ(hit_priority(converter, Point{300, 300}, true), 0) << "in a container not shown";
}

TEST_F(Grid, HitTestFindsTheObjectUnderAPoint)
{
    SInt16 stock = add_entity('s', 200, 200, "Stock");
    SInt16 converter = add_entity('c', 200, 400, "c");
    SInt16 flow = add_entity('f', 200, 300, "f");
    // The route is set after the flow was filed, which is why the grid is rebuilt before the hits
    // below.
    set_points(flow, {{200, 223}, {200, 377}});
    SInt16 cloud = add('d', 200, 600);
    ASSERT_TRUE(rebuild_grid());
    for (SInt16 o : {stock, converter, flow, cloud})
        EXPECT_EQ(grid_hit_object(model_to_window_point(object_location(o)), true), o) << o;
    EXPECT_EQ(grid_hit_object(model_to_window_point(Point{600, 900}), true), -1);
    EXPECT_EQ(grid_hit_object(Point{-5, -5}, true), -1) << "outside the grid";
    // On the route near its end, the flow; with pipes not testable, nothing there.
    Point route = model_to_window_point(Point{200, 226});
    EXPECT_EQ(grid_hit_object(route, true), flow);
    // The same point gives nothing once pipes are left out, which also shows that the stock ends
    // before h 226.
    EXPECT_EQ(grid_hit_object(route, false), -1);
    SInt16 lone = add_entity('f', 600, 1000, "lone");
    set_points(lone, {{600, 900}, {600, 1100}});
    ASSERT_TRUE(rebuild_grid());
    EXPECT_EQ(grid_hit_object(model_to_window_point(Point{600, 900}), true), lone);
    specs().zoom = 32; // a pixel spans four units: routes are not hit
    EXPECT_EQ(grid_hit_object(model_to_window_point(Point{600, 900}), true), -1);
}

TEST_F(Grid, WithSeveralSelectedTheSelectedObjectWins)
{
    SInt16 low = add('d', 200, 200);
    SInt16 high = add('d', 205, 205);
    for (SInt16 o : {low, high})
        rec(o).bounds = Rect{0, 0, 0, 0};
    ASSERT_TRUE(rebuild_grid());
    // The two 16-unit squares are 5 units apart, so (203, 203) lies inside both.
    Point p = model_to_window_point(Point{203, 203});
    EXPECT_EQ(grid_hit_object(p, false), low) << "equal priorities: the lower index";
    rec(high).selection_state = 1;
    SInt16 other = add('s', 900, 900);
    rec(other).selection_state = 1;
    // Writing selection_state does not update the count, so it is set by hand. With two objects
    // selected, the selected one wins the tie that the lower index won before.
    specs().selection_count = 2;
    EXPECT_EQ(grid_hit_object(p, false), high);
}

TEST_F(Grid, EntityUnderAPoint)
{
    SInt16 stock = add_entity('s', 200, 200, "Stock");
    add('d', 200, 400);
    ASSERT_TRUE(rebuild_grid());
    // The answer is an entity index, not an object index, so it is compared with entity_of().
    EXPECT_EQ(entity_at_point(model_to_window_point(Point{200, 200})), entity_of(stock));
    EXPECT_EQ(entity_at_point(model_to_window_point(Point{200, 400})), -1) << "a cloud has none";
}

} // namespace
