// A document whose diagram names missing objects, whose connectors target each other in a ring
// and whose zoom is 0 opens with those references dropped, a usable zoom and a full grid.
#include "diagram/objects/drawing_checks.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_links.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/tools/pipe_tool.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "tests/diagram/diagram_fixture.h"
#include "tests/store/array_fixture.h"

#include <vector>

namespace {

// Two of the tests build a document, write it to bytes, read it back and check the opened model;
// the third tries usable_zoom on its own. saved_document makes a separate Book, makes its model
// and drawing current while the fill runs, then puts the fixture's own back and frees the Book.
// After reading, a test must make the opened model and drawing current before rec, specs and the
// link helpers can see its objects. Object numbers noted during the fill are used again after
// opening, so the tests also rely on those numbers surviving the save.
class ReadChecks : public DiagramTest {
protected:
    void SetUp() override
    {
        DiagramTest::SetUp();
        story_services().document_prefs = book_record_prefs;
    }
    void TearDown() override
    {
        // Runs after every test, also the one that opens nothing, where `opened` is still as it
        // was built.
        close_document(opened);
        DiagramTest::TearDown();
    }

    // A Book holding one Model, whose model layer is current while `fill` makes its objects;
    // saved to bytes and freed.
    template <class Fill> Handle saved_document(Fill fill)
    {
        Book_Handle book = new_book();
        Act_Handle book_act = new_act(Handle(book), true);
        (*book)->act = Handle(book_act);
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        (*play)->act = Handle(act);
        Model_Handle m = new_model();
        new_manuscript(play, m);
        // The helpers called by fill work on the current model and drawing, so both are switched;
        // otherwise the objects would land in the fixture's own model.
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
        fill();
        Handle bytes = nullptr;
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void; the
        // callers test the returned handle for null instead.
        EXPECT_EQ(write_document_bytes(book, kModelDocumentType, &bytes), 0);
        // Switched back before the Book is disposed, so that the current model and drawing are not
        // left pointing into freed storage.
        set_simulation_model(model_simulation(model));
        set_drawing_model(layer());
        dispose_book(book);
        return bytes;
    }

    Open_Result opened;
};

TEST_F(ReadChecks, MissingObjectsRingsAndZeroZoomAreMended)
{
    // Declared outside the fill because the object numbers are needed again after the document has
    // been reopened.
    SInt16 stock = 0, alias = 0, loose = 0, cloud = 0, bad_connector = 0, ring_a = 0, ring_b = 0, box = 0, flow = 0;
    Handle bytes = saved_document([&] {
        stock = add_entity('s', 100, 100, "Stock");
        alias = add('c', 100, 300);
        rec(alias).alias_flag = 1;
        rec(alias).entity_index = 999;
        // Only some references of this connector are spoiled: its source, twin and face must come
        // back as -1 while its target, the alias, stays.
        bad_connector = connect(stock, alias);
        rec(bad_connector).source_index = 500;
        rec(bad_connector).twin = 77;
        rec(bad_connector).face = 70;
        ring_a = connect(stock, alias);
        ring_b = connect(stock, alias);
        // Each connector now targets the other, so a walk from ring_a to ring_b comes back to
        // ring_a and would never end unless the ring is broken or noticed.
        rec(ring_a).entity_index = ring_b;
        rec(ring_b).entity_index = ring_a;
        cloud = add('d', 300, 100);
        rec(cloud).entity_index = 321;
        loose = add('c', 300, 300);
        // The object claims to be in container 55, which does not exist, so both the index and
        // this flag have to be cleared on opening.
        rec(loose).in_container = 1;
        rec(loose).container_index = 55;
        rec(loose).partner = 900;
        // Puts the missing object 400 into the stock's attachment list beside the three real
        // connectors; after opening only those three remain, in the order they were made.
        svc_attach_list_add(400, stock);
        box = add_entity('A', 500, 500, "Box");
        rec(box).flag_word = 1;
        // The list holds two-byte object numbers: the stock, which exists, and 600, which does
        // not. The stock's own container fields are not set here, so their values after opening
        // must come from this list.
        LIST *members = list_create(nullptr, 60, 2, kElementValue);
        for (SInt16 v : {stock, SInt16(600)})
            list_insert(&v, list_end(members), members);
        rec(box).name_or_members = members;
        flow = add_entity('f', 300, 600, "flow");
        set_points(flow, {{300, 523}, {300, 677}});
        rec(flow).pipe_point_count = 40; // more than its list holds
        // Zero and 5000 lie on either side of the usable range of 8 to 1536, and both become 128.
        specs().zoom = 0;
        specs().saved_zoom = 5000;
    });
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(read_document_bytes(bytes, &opened), 0) << shell.last_text();
    // Released before the checks, so the opened document must not depend on these bytes.
    DisposeHandle(bytes);
    Model_Handle m = current_parts().model;
    ASSERT_NE(m, nullptr);
    set_simulation_model(model_simulation(m));
    set_drawing_model(model_layer_drawing(m));

    EXPECT_EQ(specs().zoom, 128);
    EXPECT_EQ(specs().saved_zoom, 128);
    EXPECT_EQ(rec(alias).entity_index, -1);
    EXPECT_EQ(rec(bad_connector).source_index, -1);
    EXPECT_EQ(rec(bad_connector).twin, -1);
    EXPECT_EQ(rec(bad_connector).face, -1);
    EXPECT_EQ(rec(bad_connector).entity_index, alias) << "a live target stays";
    EXPECT_EQ(rec(cloud).entity_index, -1);
    EXPECT_EQ(rec(loose).container_index, -1);
    EXPECT_EQ(rec(loose).partner, -1);
    // The stored count of 40 is cut down to the two points that the list really has.
    EXPECT_EQ(rec(flow).pipe_point_count, 2);
    std::vector<SInt16> attached(reinterpret_cast<SInt16 *>(*rec(stock).attachments),
                                 reinterpret_cast<SInt16 *>(*rec(stock).attachments) + rec(stock).attach_count);
    EXPECT_EQ(attached, (std::vector<SInt16>{bad_connector, ring_a, ring_b}));
    LIST *members = static_cast<LIST *>(rec(box).name_or_members);
    ASSERT_EQ(list_count(members), 1);
    EXPECT_EQ(*static_cast<SInt16 *>(list_item(list_first(members), members)), stock);
    EXPECT_EQ(rec(stock).container_index, box) << "membership comes from the list";
    EXPECT_EQ(rec(stock).in_container, 1);
    EXPECT_EQ(rec(loose).in_container, 0) << "listed by no container";

    // Every live object is in the grid, under bounds of its own.
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!object_exists(i))
            continue;
        Rect b = rec(i).bounds;
        ASSERT_FALSE(EmptyRect(&b)) << "object " << i;
        // Only one cell is looked at for each object, the one next_grid_cell gives for -1, and the
        // object's number must be listed there.
        SInt32 c = next_grid_cell(b, -1);
        LIST *cell = reinterpret_cast<LIST **>(*grid_header(current_object_grid())->cells)[c];
        bool filed = false;
        for (SInt32 p = list_first(cell); cell && p != list_end(cell); p = list_next(p, cell))
            filed = filed || *static_cast<SInt16 *>(list_item(p, cell)) == i;
        EXPECT_TRUE(filed) << "object " << i;
    }
    // The ring ends every walk.
    EXPECT_EQ(connector_final_target(ring_a), -1);
    EXPECT_FALSE(entity_on_circular_path(entity_index_of_object(stock)));
    // The hit test takes a window point, so the model place (300, 300), where loose was put, is
    // converted first.
    EXPECT_EQ(grid_hit_object(model_to_window_point(Point{300, 300}), true), loose);
}

TEST_F(ReadChecks, ZoomsOutsideTheLadderBecomeFullSize)
{
    // 7 and 1537 lie just outside the limits 8 and 1536, which the second loop shows to be
    // accepted. 100 comes back unchanged, so a zoom inside the range is not rounded to a step.
    for (SInt16 z : {SInt16(-8), SInt16(0), SInt16(7), SInt16(1537), SInt16(32767)})
        EXPECT_EQ(usable_zoom(z), 128) << z;
    for (SInt16 z : {SInt16(8), SInt16(100), SInt16(1536)})
        EXPECT_EQ(usable_zoom(z), z);
}

// A flow drawn from an arrayed stock to a cloud round a corner keeps, through a save and an
// opening, its links, kind, route, array shape and element links.
TEST_F(ReadChecks, ADrawnFlowSurvivesSavingAndOpening)
{
    install_array_store_services();
    SInt16 stock = 0, pipe = 0;
    // Points are v, h: the route leaves the stock at (100, 100) to the right, goes down at h 200
    // from v 100 to v 200, then runs right to h 300.
    std::vector<Point> points = {{100, 122}, {100, 200}, {200, 200}, {200, 300}};
    Handle bytes = saved_document([&] {
        Model **m = (*current_simulation_model())->model;
        Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>((*m)->subscript_sets);
        Sset_Handle a = labelled_set(sets, "A", {"a1", "a2"});
        stock = add_entity('s', 100, 100, "Stock");
        const SInt16 e = entity_index_of_object(stock);
        (*entity_at(e))->array_kind = kArrayedEntity;
        // One dimension over set A with labels a1 and a2 gives the stock two elements, and the
        // flow drawn from it must have the same two after opening.
        Subscript_List list = new_subscript_list(m, 1);
        append_subscript_dimension(list, a);
        (*entity_at(e))->array_info = new_array_info(list);
        attach_array_to_sets(e, list);
        Pipe_Geometry g{};
        g.points = NewHandle(Size(points.size() * sizeof(Point)));
        g.point_count = SInt16(points.size());
        std::memcpy(*g.points, points.data(), points.size() * sizeof(Point));
        // Called once the points and their count are filled in, since the valve is placed on that
        // route.
        place_pipe_valve(&g);
        // The -1 means that no object is at the far end, so a cloud is made there; the stock is
        // the source.
        pipe = create_pipe_from_route(g, -1, stock, 'f');
        DisposeHandle(g.points);
        // A failed ASSERT leaves only this lambda; saved_document still writes the document and
        // the test goes on.
        ASSERT_GE(pipe, 0);
    });
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(read_document_bytes(bytes, &opened), 0) << shell.last_text();
    DisposeHandle(bytes);
    Model_Handle m = current_parts().model;
    ASSERT_NE(m, nullptr);
    set_simulation_model(model_simulation(m));
    set_drawing_model(model_layer_drawing(m));

    // Object numbers are kept through the save, but entity indexes are looked up afresh in the
    // opened model.
    const SInt16 flow = object_to_entity_index(m, pipe), source = object_to_entity_index(m, stock);
    EXPECT_EQ(entity_kind(flow), 'f');
    EXPECT_EQ(first_in_link(flow), source);
    EXPECT_EQ(first_out_link(source), flow);
    EXPECT_EQ(pipe_source_object(pipe), stock);
    const SInt16 cloud = pipe_end_cloud(pipe, 1);
    ASSERT_GE(cloud, 0);
    // The last segment runs right and ends at h 300, and the cloud sits 8 beyond it: 300 + 8 =
    // 308.
    EXPECT_EQ(rec(cloud).location.h, 308);
    Pipe_Geometry g{};
    ASSERT_GE(get_pipe_geometry(pipe, &g), 0);
    ASSERT_EQ(g.point_count, 4);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(route_points(g)[i].v, points[i].v) << i;
        EXPECT_EQ(route_points(g)[i].h, points[i].h) << i;
    }
    ASSERT_TRUE(is_arrayed_entity(flow));
    ASSERT_EQ(array_element_count(flow), 2);
    const SInt16 element = first_array_element(flow);
    // The links must join element to element as well as flow to stock, and they are checked from
    // both ends for the first element.
    EXPECT_EQ(first_in_link(element), first_array_element(source));
    EXPECT_EQ(first_out_link(first_array_element(source)), element);
}

} // namespace
