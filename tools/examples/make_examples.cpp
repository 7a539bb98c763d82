// Builds the example model documents through the program's own store and equation compiler and
// saves them as the program saves a document:
//   build/bin/make_examples [folder]      (default: examples)
// population.qrm   one stock with births and deaths, Euler
// epidemic.qrm     susceptible, infected and recovered people, Runge-Kutta 4
// production_line.qrm  a queue, a conveyor and an oven in a line from a source flow to a sink stock
//                      (with a staging queue before the oven, which fills from a queue)
// Each Model's variables have one object each in its model layer, flows with their pipes and a
// cloud at each open end, and a connector from every input to the variable that reads it; the
// run times are set in the model's run specs and in its Act's script.
#include "diagram/diagram_start.h"
#include "diagram/object_kinds.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "shell/batch_run.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A document under construction: Book, Book-level Act, one Play with one Act and the Manuscript
// holding the Model, whose simulation model and model layer are current while it is built.
struct Example {
    Book_Handle book = nullptr;
    Act_Handle act = nullptr;
    Model_Handle model = nullptr;
    bool failed = false;
};

Example begin_example(const char *title, const char *file_name)
{
    Example x;
    New_Document d;
    if (!new_document(title, &d)) {
        x.failed = true;
        return x;
    }
    x.book = d.book;
    x.act = d.act;
    x.model = d.model;
    const size_t n = std::strlen(file_name);
    (*d.manuscript)->location.name[0] = UInt8(n);
    std::memcpy((*d.manuscript)->location.name + 1, file_name, n);
    make_new_document_current(d);
    return x;
}

// A variable with its object in the model layer at `where` (v, h). Discrete stocks start without
// limits; the example sets the ones it needs.
SInt16 add_variable(Example &x, UInt8 kind, const char *name, Point where)
{
    SInt16 object = create_diagram_entity(kind, where, kNoIndex, false);
    SInt16 e = object >= 0 ? object_to_entity_index(x.model, object) : SInt16(-1);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    if (!h || !set_entity_name(h, name, SInt16(std::strlen(name)))) {
        std::fprintf(stderr, "make_examples: %s could not be made\n", name);
        x.failed = true;
        return -1;
    }
    if (kind == 'q' || kind == 'l' || kind == 'z') {
        (*h)->stock_params[kParamCapacity] = plus_infinity();
        (*h)->stock_params[kParamInflowLimit] = plus_infinity();
        (*h)->stock_params[kParamRoom] = plus_infinity();
        (*h)->stock_params[kParamQueueFeed] = plus_infinity();
    }
    return e;
}

// Compiles the equation of `e`, which may name the entities in `inputs`.
void define(Example &x, SInt16 e, const char *text, const std::vector<SInt16> &inputs)
{
    if (e < 0)
        return;
    Handle allowed = NewHandle(Size(inputs.size() * sizeof(SInt16)) + 2);
    if (!inputs.empty())
        std::memcpy(*allowed, inputs.data(), inputs.size() * sizeof(SInt16));
    short accepted = compile_equation(text, e, allowed, long(inputs.size()));
    DisposeHandle(allowed);
    if (!accepted) {
        const char *message = compiler_state().compile_message;
        std::fprintf(stderr, "make_examples: \"%s\" was refused: %s\n", text, message ? message : "");
        x.failed = true;
        return;
    }
    (*entity_at(e))->defined = 1;
}

diagram_struct *object_of(SInt16 entity)
{
    Object_Handle o = object_handle(current_drawing_model(), entity >= 0 ? (*entity_at(entity))->object_index : kNoIndex);
    return o ? *o : nullptr;
}

// A flow from `source` to `sink` (-1: a cloud), with a straight pipe from the right side of the
// source's box to the left side of the sink's (45 x 35), its valve in the middle; an open end
// mirrors the other about the valve and gets a cloud.
void pipe(Example &x, SInt16 source, SInt16 flow, SInt16 sink)
{
    bool ok = flow >= 0;
    if (ok && source >= 0)
        ok = add_out_link(source, flow) && add_in_link(flow, source);
    if (ok && sink >= 0)
        ok = add_in_link(sink, flow) && add_out_link(flow, sink);
    diagram_struct *f = ok ? object_of(flow) : nullptr;
    Handle points = f ? NewHandle(2 * sizeof(Point)) : nullptr;
    if (!points || (source < 0 && sink < 0)) {
        x.failed = true;
        return;
    }
    f = object_of(flow);
    const Point valve = f->location;
    SInt16 start = source >= 0 ? SInt16(object_of(source)->location.h + 23) : SInt16(0);
    SInt16 end = sink >= 0 ? SInt16(object_of(sink)->location.h - 22) : SInt16(0);
    if (source < 0)
        start = SInt16(2 * valve.h - end);
    if (sink < 0)
        end = SInt16(2 * valve.h - start);
    reinterpret_cast<Point *>(*points)[0] = Point{valve.v, start};
    reinterpret_cast<Point *>(*points)[1] = Point{valve.v, end};
    f->pipe_points = points;
    f->pipe_point_count = 2;
    SInt16 flow_object = (*entity_at(flow))->object_index;
    if ((source < 0 && make_end_cloud(flow_object, false) < 0) || (sink < 0 && make_end_cloud(flow_object, true) < 0))
        x.failed = true;
}

// A straight connector from the input's object to the reader's, between their outlines (boxes
// 45 x 35, circles of radius 12, valves of radius 9).
void connect(Example &x, SInt16 input, SInt16 reader)
{
    diagram_struct *from = object_of(input), *to = object_of(reader);
    if (!from || !to) {
        x.failed = true;
        return;
    }
    const Point a = from->location, b = to->location;
    auto edge = [](const diagram_struct *o, Point centre, double dv, double dh) {
        double length = std::sqrt(dv * dv + dh * dh);
        if (kind_in(o->kind, kStockKinds)) {
            double t = std::min(dh != 0 ? 22.5 / std::fabs(dh) : 1e9, dv != 0 ? 17.5 / std::fabs(dv) : 1e9);
            return Point{SInt16(std::lround(centre.v + dv * t)), SInt16(std::lround(centre.h + dh * t))};
        }
        double r = kind_in(o->kind, kFlowKinds) ? 9 : 12;
        return Point{SInt16(std::lround(centre.v + dv * r / length)), SInt16(std::lround(centre.h + dh * r / length))};
    };
    double dv = b.v - a.v, dh = b.h - a.h;
    Point start = edge(from, a, dv, dh), end = edge(to, b, -dv, -dh);
    SInt16 from_object = (*entity_at(input))->object_index, to_object = (*entity_at(reader))->object_index;
    SInt16 c = create_diagram_entity('a', start, kNoIndex, false);
    Object_Handle h = object_handle(current_drawing_model(), c);
    if (!h) {
        x.failed = true;
        return;
    }
    diagram_struct *d = *h;
    d->source_index = from_object;
    d->entity_index = to_object;
    d->label_dh = end.h; // a straight arc: its end point in words 1 and 2, radius 0
    d->label_dv = end.v;
    d->end_word = 0;
    d->face = kNoIndex; // no container stands in for the source
    d->arc3_location = Point{-1, -1};
    svc_attach_list_add(c, from_object);
    svc_attach_list_add(c, to_object);
}

// The run times and method, in the model's run specs and in the Act's script.
void set_run(Example &x, double start, double stop, double dt, UInt8 method)
{
    if (!set_run_times(start, stop, dt)) {
        x.failed = true;
        return;
    }
    set_run_integration_method(method);
    Run_Specs *run = *(*(*x.act)->script)->run_specs;
    run->start_time = start;
    run->stop_time = stop;
    run->dt = dt;
    run->steps_per_unit = steps_for_dt(dt);
    run->integration_method = method;
}

bool finish_example(Example &x, const std::filesystem::path &file)
{
    bool saved = false;
    if (!x.failed) {
        FSSpec spec{};
        OSErr e = path_to_fsspec(std::filesystem::absolute(file).string(), &spec);
        saved = (e == noErr || e == fnfErr) && save_document_safely(x.book, &spec, kModelDocumentType);
    }
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    if (x.book)
        dispose_book(x.book);
    if (saved)
        std::printf("%s\n", file.string().c_str());
    else
        std::fprintf(stderr, "make_examples: %s was not saved\n", file.string().c_str());
    return saved;
}

bool make_population(const std::filesystem::path &folder)
{
    Example x = begin_example("Population", "population.qrm");
    if (!x.failed) {
        SInt16 population = add_variable(x, 's', "Population", Point{120, 240});
        SInt16 births = add_variable(x, 'f', "births", Point{120, 120});
        SInt16 deaths = add_variable(x, 'f', "deaths", Point{120, 360});
        SInt16 birth_rate = add_variable(x, 'c', "birth_rate", Point{40, 80});
        SInt16 lifetime = add_variable(x, 'c', "lifetime", Point{40, 400});
        pipe(x, -1, births, population);
        pipe(x, population, deaths, -1);
        define(x, population, "100", {});
        define(x, birth_rate, "0.03", {});
        define(x, lifetime, "60", {});
        define(x, births, "Population * birth_rate", {population, birth_rate});
        define(x, deaths, "Population / lifetime", {population, lifetime});
        connect(x, population, births);
        connect(x, birth_rate, births);
        connect(x, population, deaths);
        connect(x, lifetime, deaths);
        set_run(x, 0, 100, 0.25, kEuler);
    }
    return finish_example(x, folder / "population.qrm");
}

bool make_epidemic(const std::filesystem::path &folder)
{
    Example x = begin_example("Epidemic", "epidemic.qrm");
    if (!x.failed) {
        SInt16 s = add_variable(x, 's', "Susceptible", Point{120, 80});
        SInt16 i = add_variable(x, 's', "Infected", Point{120, 280});
        SInt16 r = add_variable(x, 's', "Recovered", Point{120, 480});
        SInt16 infection = add_variable(x, 'f', "infection", Point{120, 180});
        SInt16 recovery = add_variable(x, 'f', "recovery", Point{120, 380});
        pipe(x, s, infection, i);
        pipe(x, i, recovery, r);
        define(x, s, "990", {});
        define(x, i, "10", {});
        define(x, r, "0", {});
        define(x, infection, "0.0003 * Susceptible * Infected", {s, i});
        define(x, recovery, "0.1 * Infected", {i});
        connect(x, s, infection);
        connect(x, i, infection);
        connect(x, i, recovery);
        set_run(x, 0, 60, 0.125, kRungeKutta4);
    }
    return finish_example(x, folder / "epidemic.qrm");
}

// Parts arrive at 2 a time unit and wait in a queue; the belt (inflow limit 3) carries them for
// 4 time units to a staging queue, from which the oven fills up to a load of 6 and bakes it for
// 2 time units before it is shipped.
bool make_production_line(const std::filesystem::path &folder)
{
    Example x = begin_example("Production line", "production_line.qrm");
    if (!x.failed) {
        SInt16 arrivals = add_variable(x, 'f', "arrivals", Point{120, 100});
        SInt16 waiting = add_variable(x, 'q', "Waiting", Point{120, 180});
        SInt16 load = add_variable(x, 'o', "load", Point{120, 260});
        SInt16 belt = add_variable(x, 'l', "Belt", Point{120, 340});
        SInt16 unload = add_variable(x, 'm', "unload", Point{120, 420});
        SInt16 staging = add_variable(x, 'q', "Staging", Point{120, 500});
        SInt16 fill = add_variable(x, 'u', "fill", Point{120, 580});
        SInt16 oven = add_variable(x, 'z', "Oven", Point{120, 660});
        SInt16 release = add_variable(x, 'y', "release", Point{120, 740});
        SInt16 shipped = add_variable(x, 's', "Shipped", Point{120, 820});
        pipe(x, -1, arrivals, waiting);
        pipe(x, waiting, load, belt);
        pipe(x, belt, unload, staging);
        pipe(x, staging, fill, oven);
        pipe(x, oven, release, shipped);
        define(x, arrivals, "2", {});
        define(x, waiting, "0", {});
        define(x, belt, "0", {});
        define(x, unload, "4", {}); // the transit time
        define(x, staging, "0", {});
        define(x, oven, "0", {});
        define(x, release, "2", {}); // the cook time
        define(x, shipped, "0", {});
        // A queue's outflows take what the queue gives them; they have no equation.
        for (SInt16 e : {load, fill})
            if (e >= 0)
                (*entity_at(e))->defined = 1;
        if (belt >= 0)
            (*entity_at(belt))->stock_params[kParamInflowLimit] = 3;
        if (oven >= 0)
            (*entity_at(oven))->stock_params[kParamCapacity] = 6;
        set_run(x, 0, 40, 0.25, kEuler);
    }
    return finish_example(x, folder / "production_line.qrm");
}

} // namespace

int main(int argc, char **argv)
{
    if (InitResources() < 0) {
        std::fprintf(stderr, "make_examples: the resource file VAVIDED.RSR could not be opened beside the program.\n");
        return 1;
    }
    install_console_shell(stderr);
    start_batch_engine();
    start_diagram();
    std::filesystem::path folder = argc > 1 ? argv[1] : "examples";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = make_population(folder);
    ok = make_epidemic(folder) && ok;
    ok = make_production_line(folder) && ok;
    return ok ? 0 : 1;
}
