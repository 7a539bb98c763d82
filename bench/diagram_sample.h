// A large sample drawing for the diagram benchmarks: a model whose model layer holds units of a
// cloud, a flow with its pipe, a stock, a converter and a connector from the converter to the
// flow, laid out row by row over 12,000 x 8,000 model units (10,000 objects by default). The
// model layer is current while the sample lives; the diagram is started.
#pragma once

#include "diagram/drawing/diagram_frame.h"
#include "diagram/diagram_start.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/drawing/value_display.h"
#include "shell/palettes/colour.h"
#include "store/interface/interface_records.h"
#include "toolbox/quickdraw.h"
#include "diagram/objects/object_table.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct Sample_Drawing {
    Model_Handle model = nullptr;
    int objects = 0;
};

namespace sample_detail {

inline SInt16 plain_object(UInt8 kind, Point where)
{
    return svc_new_diagram_object(kind, where, kNoIndex, false);
}

inline SInt16 entity_object(UInt8 kind, Point where, const std::string &name)
{
    SInt16 o = create_diagram_entity(kind, where, kNoIndex, false);
    if (Entity_Handle e = entity_at(object_entity_index(current_drawing_model(), o)))
        set_entity_name(e, name.c_str(), SInt16(name.size()));
    return o;
}

} // namespace sample_detail

// Adds units of five objects to the current drawing, 50 to a row of 240 x 200-unit cells; every
// tenth unit also holds a note in a text block and a value display of its stock.
inline void add_sample_units(int units)
{
    using namespace sample_detail;
    for (int u = 0; u < units; ++u) {
        SInt16 x = SInt16(40 + (u % 50) * 240), y = SInt16(40 + (u / 50) * 200);
        std::string n = std::to_string(u);
        SInt16 cloud = plain_object('d', Point{SInt16(y + 100), SInt16(x + 20)});
        SInt16 flow = entity_object('f', Point{SInt16(y + 100), SInt16(x + 73)}, "inflow_" + n);
        Handle points = NewHandle(2 * sizeof(Point));
        reinterpret_cast<Point *>(*points)[0] = Point{SInt16(y + 100), SInt16(x + 28)};
        reinterpret_cast<Point *>(*points)[1] = Point{SInt16(y + 100), SInt16(x + 118)};
        (*object_handle(current_drawing_model(), flow))->pipe_points = points;
        (*object_handle(current_drawing_model(), flow))->pipe_point_count = 2;
        SInt16 stock = entity_object('s', Point{SInt16(y + 100), SInt16(x + 141)}, "Stock " + n);
        SInt16 converter = entity_object('c', Point{SInt16(y + 30), SInt16(x + 73)}, "rate_" + n);
        SInt16 connector = plain_object('a', Point{SInt16(y + 42), SInt16(x + 73)});
        diagram_struct *c = *object_handle(current_drawing_model(), connector);
        c->face = kNoIndex;
        c->arc3_location = Point{-1, -1};
        c->source_index = converter;
        c->entity_index = flow;
        c->label_dh = SInt16(x + 73); // straight, down to the valve
        c->label_dv = SInt16(y + 91);
        (*object_handle(current_drawing_model(), cloud))->entity_index = flow;
        svc_attach_list_add(connector, converter);
        svc_attach_list_add(connector, flow);
        svc_attach_list_add(cloud, flow);
        if (u % 10 == 0) {
            SInt16 note = create_diagram_entity('t', Point{SInt16(y + 150), SInt16(x + 10)}, kNoIndex, false);
            if (diagram_struct *t = object_record(note)) {
                t->frame = Rect{SInt16(y + 150), SInt16(x + 10), SInt16(y + 190), SInt16(x + 200)};
                t->text_option = 1;
                set_tblock_text(note, "Notes on unit " + n + ": the rate drives the inflow of the stock.");
            }
            SInt16 display = create_diagram_entity('R', Point{SInt16(y + 140), SInt16(x + 150)}, kNoIndex, false);
            if (diagram_struct *r = object_record(display)) {
                r->kind_record = new_value_display_record(display);
                if (Slider_Type *record = value_display_record(display))
                    record->variable = Model_Index{current_simulation_model(), object_entity_index(current_drawing_model(), stock)};
            }
        }
    }
}

// A new model whose model layer holds the units.
inline Sample_Drawing make_sample_drawing(int objects = 10000)
{
    InitResources(); // default names; the sample works without them
    start_diagram();
    Sample_Drawing s;
    s.model = new_model();
    set_simulation_model(model_simulation(s.model));
    set_drawing_model(model_layer_drawing(s.model));
    current_parts().model = s.model;
    add_sample_units(objects / 5);
    s.objects = int(object_slot_count(current_drawing_model()));
    return s;
}

// An off-screen 1600 x 1000 window the diagram draws into while it lives.
struct Window_Stand_In {
    GWorldPtr world = nullptr;
    Window_Stand_In()
    {
        Rect r{0, 0, 1000, 1600};
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        update_colour_count(0, 1);
    }
    ~Window_Stand_In()
    {
        set_diagram_port(nullptr);
        DisposeGWorld(world);
    }
    Window_Stand_In(const Window_Stand_In &) = delete;
    Window_Stand_In &operator=(const Window_Stand_In &) = delete;
};

// Points spread over a width and height, the same for a seed on every run.
inline std::vector<Point> random_points(int count, SInt16 width, SInt16 height, UInt32 seed = 2024)
{
    std::vector<Point> points;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % UInt32(range));
    };
    for (int i = 0; i < count; ++i)
        points.push_back(Point{SInt16(next(height)), SInt16(next(width))});
    return points;
}

inline void dispose_sample_drawing(Sample_Drawing &s)
{
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(s.model);
    s = Sample_Drawing{};
}
