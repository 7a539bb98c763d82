// A model whose model layer is the current drawing (tests/store/model_fixture.h), with the
// diagram started: the grids of its drawings are the diagram's, and geometry, hit tests and walks
// answer as in the program.
// Objects are made field by field, so that a test states exactly the geometry it needs.
#pragma once

#include "diagram/geometry/coordinates.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/diagram_start.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "tests/store/model_fixture.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

inline std::string rect_text(const Rect &r)
{
    return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
           std::to_string(r.right) + ")";
}

inline bool same_rect(const Rect &a, const Rect &b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

#define EXPECT_RECT(actual, top, left, bottom, right)                                                            \
    EXPECT_TRUE(same_rect((actual), Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)}))          \
        << "expected (" << (top) << ", " << (left) << ", " << (bottom) << ", " << (right) << "), got "          \
        << rect_text(actual)

class DiagramTest : public ModelTest {
public:
    SInt16 view_mode = 0;
    Handle prefs_for_test = nullptr; // what document_prefs answers
    Handle locked_play = nullptr;    // the current Play: a locked presentation, so no top strip
    int changes_for_test = 0;        // mark_document_changed calls
    static DiagramTest *current;

    void SetUp() override
    {
        ModelTest::SetUp();
        reset_diagram_window();
        click_state() = Click_State{}; // no click of an earlier test makes a double-click or a band here
        start_diagram();
        for (Drawing_Handle d : {model_layer_drawing(model), process_layer_drawing(model)})
            ASSERT_TRUE(make_grid_in((*d)->grid)); // made before the diagram started
        current = this;
        editing_services().view_mode = [] { return current->view_mode; };
        // Positions in these tests are stated without the top strip: the model layer of a
        // locked presentation has none.
        prefs_for_test = NewHandleClear(Size(sizeof(Play_Prefs)));
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = kPrefDocumentLock;
        locked_play = NewHandleClear(64);
        story_services().document_prefs = [](Handle) { return current->prefs_for_test; };
        current_parts().play = locked_play;
        set_diagram_font();
    }

    void TearDown() override
    {
        ModelTest::TearDown();
        DisposeHandle(locked_play);
        DisposeHandle(prefs_for_test);
        reset_diagram_window();
        reset_device_geometry();
        stop_diagram();
        current = nullptr;
    }

    // Frees a document opened by a test and leaves nothing of it current.
    void close_document(Open_Result &opened)
    {
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        if (opened.book)
            dispose_book(opened.book);
        opened = Open_Result{};
    }

    Draw_Specs &specs() { return *current_draw_specs(); }
    diagram_struct &rec(SInt16 index) { return *object_record(index); }

    // An object without entity, filed in the current drawing with the defaults of a new object.
    SInt16 add(UInt8 kind, SInt16 v, SInt16 h)
    {
        SInt16 o = svc_new_diagram_object(kind, Point{v, h}, kNoIndex, false);
        if (kind_in(kind, kConnectorKinds)) {
            rec(o).face = kNoIndex; // no container stands in for its source
            rec(o).arc3_location = Point{-1, -1};
        }
        return o;
    }
    // An object of an entity kind with a new entity, named.
    SInt16 add_entity(UInt8 kind, SInt16 v, SInt16 h, const char *name = nullptr)
    {
        SInt16 object = create_diagram_entity(kind, Point{v, h}, kNoIndex, false);
        if (name)
            set_entity_name(entity_at(entity_of(object)), name, SInt16(std::strlen(name)));
        rec(object).twin = kNoIndex;
        return object;
    }
    SInt16 entity_of(SInt16 object) { return object_to_entity_index(model, object); }
    // A straight connector from one object to another, attached to both.
    SInt16 connect(SInt16 from, SInt16 to)
    {
        SInt16 c = add('a', rec(from).location.v, rec(from).location.h);
        rec(c).source_index = from;
        rec(c).entity_index = to;
        rec(c).label_dh = rec(to).location.h; // straight: the end point in words 1 and 2
        rec(c).label_dv = rec(to).location.v;
        rec(c).end_word = 0;
        svc_attach_list_add(c, from);
        svc_attach_list_add(c, to);
        return c;
    }
    void set_points(SInt16 object, std::initializer_list<Point> points)
    {
        Handle h = NewHandle(Size(points.size() * sizeof(Point)));
        std::memcpy(*h, points.begin(), points.size() * sizeof(Point));
        if (rec(object).pipe_points)
            DisposeHandle(rec(object).pipe_points);
        rec(object).pipe_points = h;
        rec(object).pipe_point_count = SInt16(points.size());
    }
    void set_origin(SInt16 v, SInt16 h) { specs().scroll_origin = Point{v, h}; }
    // Names drawn (text size 9 at 100 %) or not (size 1).
    void show_labels(bool on)
    {
        specs().name_size = on ? 9 : 1;
        set_diagram_font();
    }
    void expand_containers(bool on)
    {
        current_run_specs()->expanded_flag = on ? 1 : 0;
        current_run_specs()->expanded_container_count = on ? 1 : 0;
    }
};

inline DiagramTest *DiagramTest::current = nullptr;
