// Builds the example model documents through the program's own store and equation compiler and
// saves them as the program saves a document, read back once as the program reads it:
//   build/bin/make_examples [folder]      (default: examples)
// population.qrm   one stock with births and deaths, Euler
// epidemic.qrm     susceptible, infected and recovered people, Runge-Kutta 4
// production_line.qrm  a queue, a conveyor and an oven in a line from a source flow to a sink stock
//                      (with a staging queue before the oven, which fills from a queue)
// Each Model's variables have one object each in its model layer (parameters as converters),
// flows with their pipes and a cloud at each open end, a connector from every input to the
// variable that reads it, a note in a text block and a value display; the run times are set in
// the model's run specs and in its Act's script. The population example animates its stock and
// flows while it runs.
#include "diagram/tools/connectors.h"
#include "diagram/diagram_start.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/drawing/value_display.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "shell/documents/batch_run.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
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

// A connector from the input's object to the reader's, made as the connector tool makes it: it
// leaves the input `bend` degrees (clockwise on the screen) off the straight line, 0 straight.
void connect(Example &x, SInt16 input, SInt16 reader, double bend = 0)
{
    const SInt16 from = input >= 0 ? (*entity_at(input))->object_index : kNoIndex;
    const SInt16 to = reader >= 0 ? (*entity_at(reader))->object_index : kNoIndex;
    if (!object_exists(from) || !object_exists(to)) {
        x.failed = true;
        return;
    }
    const Point a = object_location(from), b = object_location(to);
    const double dv = b.v - a.v, dh = b.h - a.h, length = std::sqrt(dv * dv + dh * dh);
    const double turn = bend * 3.14159265358979323846 / 180, c = std::cos(turn), s = std::sin(turn);
    const double k = length > 0 ? 1000 / length : 0;
    const Point toward{SInt16(a.v + std::lround((dh * s + dv * c) * k)), SInt16(a.h + std::lround((dh * c - dv * s) * k))};
    Point start{}, direction{};
    Connector_Geometry g{};
    if (!source_attach_point(kNoIndex, toward, from, &start, &direction) ||
        !make_arc(start, target_attach_point(from, to, direction), direction, &g) || new_connector('a', from, to, g) < 0)
        x.failed = true;
}

// A note in a text block with a plain border, its frame fitted to whole lines.
void note(Example &x, Rect frame, const char *text)
{
    const SInt16 t = create_diagram_entity('t', Point{frame.top, frame.left}, kNoIndex, false);
    diagram_struct *o = object_record(t);
    if (!o) {
        x.failed = true;
        return;
    }
    o->text_option = 1;
    o->size = 10;
    o->justification = 0;
    set_object_frame_rect(t, frame);
    set_tblock_text(t, text);
    if (tblock_text(t) != text)
        x.failed = true;
    relayout_tblock(t, true);
}

// A value display of the variable, centred on `where`.
void value_display(Example &x, SInt16 variable, Point where)
{
    const SInt16 r = create_diagram_entity('R', where, kNoIndex, false);
    diagram_struct *o = object_record(r);
    Handle record = o ? new_value_display_record(r) : nullptr;
    if (!record || variable < 0) {
        x.failed = true;
        return;
    }
    o = object_record(r);
    if (o->kind_record)
        DisposeHandle(o->kind_record);
    o->kind_record = record;
    Slider_Type *settings = value_display_record(r);
    settings->variable = Model_Index{current_simulation_model(), variable};
}

// The range a stock's level or a flow's needle animates within.
void animation_range(SInt16 e, double low, double high)
{
    if (e < 0)
        return;
    entity_struct *v = *entity_at(e);
    v->range_mode = 1;
    v->stat_values[kStatUserLow] = low;
    v->stat_values[kStatUserHigh] = high;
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

void forget_current_document(Book_Handle book)
{
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    if (book)
        dispose_book(book);
}

// Saved, then read back through the program's own reader and saved again: the file holds the
// document as the program reads it (its fonts numbered through the font map, its labels' bounds
// worked out with the program's text measures), so that opening it and saving it unchanged
// writes the same bytes.
bool finish_example(Example &x, const std::filesystem::path &file)
{
    bool saved = false;
    if (!x.failed) {
        FSSpec spec{};
        OSErr e = path_to_fsspec(std::filesystem::absolute(file).string(), &spec);
        saved = (e == noErr || e == fnfErr) && save_document_safely(x.book, &spec, kModelDocumentType);
        forget_current_document(x.book);
        x.book = nullptr;
        Open_Result read;
        saved = saved && open_model_document(&spec, &read) == 0 &&
                save_document_safely(read.book, &spec, kModelDocumentType);
        forget_current_document(read.book);
    }
    forget_current_document(x.book);
    if (saved)
        std::printf("%s\n", file.string().c_str());
    else
        std::fprintf(stderr, "make_examples: %s was not saved\n", file.string().c_str());
    return saved;
}

// Connectors are made before the equations: a new connector leaves its reader undefined.
bool make_population(const std::filesystem::path &folder)
{
    Example x = begin_example("Population", "population.qrm");
    if (!x.failed) {
        SInt16 population = add_variable(x, 's', "Population", Point{120, 300});
        SInt16 births = add_variable(x, 'f', "births", Point{120, 180});
        SInt16 deaths = add_variable(x, 'f', "deaths", Point{120, 420});
        SInt16 birth_rate = add_variable(x, 'c', "birth_rate", Point{40, 140});
        SInt16 lifetime = add_variable(x, 'c', "lifetime", Point{40, 460});
        pipe(x, -1, births, population);
        pipe(x, population, deaths, -1);
        connect(x, population, births, -40);
        connect(x, birth_rate, births);
        connect(x, population, deaths, 40);
        connect(x, lifetime, deaths);
        define(x, population, "100", {});
        define(x, birth_rate, "0.03", {});
        define(x, lifetime, "60", {});
        define(x, births, "Population * birth_rate", {population, birth_rate});
        define(x, deaths, "Population / lifetime", {population, lifetime});
        note(x, Rect{200, 60, 264, 300}, "Births add to the population and deaths take from it. Choose Run "
                                         "from the Run menu to watch it grow.");
        value_display(x, population, Point{232, 440});
        // The stock fills and the flows turn their needles while the model runs.
        animation_range(population, 0, 400);
        animation_range(births, 0, 12);
        animation_range(deaths, 0, 7);
        Draw_Specs *specs = current_draw_specs();
        specs->anim_stock = 1;
        specs->anim_flow = 1;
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
        SInt16 infection_rate = add_variable(x, 'c', "infection_rate", Point{40, 140});
        SInt16 recovery_rate = add_variable(x, 'c', "recovery_rate", Point{40, 420});
        pipe(x, s, infection, i);
        pipe(x, i, recovery, r);
        connect(x, s, infection, 40);
        connect(x, i, infection, -40);
        connect(x, i, recovery, 40);
        connect(x, infection_rate, infection);
        connect(x, recovery_rate, recovery);
        define(x, s, "990", {});
        define(x, i, "10", {});
        define(x, r, "0", {});
        define(x, infection_rate, "0.0003", {});
        define(x, recovery_rate, "0.1", {});
        define(x, infection, "infection_rate * Susceptible * Infected", {infection_rate, s, i});
        define(x, recovery, "recovery_rate * Infected", {recovery_rate, i});
        note(x, Rect{200, 40, 264, 300}, "Susceptible people catch the infection from infected ones, "
                                         "who recover after ten time units on average.");
        value_display(x, i, Point{232, 420});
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
        SInt16 arrival_rate = add_variable(x, 'c', "arrival_rate", Point{40, 60});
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
        connect(x, arrival_rate, arrivals);
        define(x, arrival_rate, "2", {});
        define(x, arrivals, "arrival_rate", {arrival_rate});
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
        note(x, Rect{200, 60, 264, 360}, "Parts wait in a queue, ride the belt for 4 time units, wait "
                                         "again and are baked in loads of 6 before they are shipped.");
        value_display(x, shipped, Point{232, 460});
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
