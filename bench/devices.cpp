// A run of 1,000 steps over 200 converters that feed one flow into a stock, with 50 of the
// converters driven by active sliders and knobs (25 of each), 20 by switches (half of them on)
// and 10 by the members of a slider group sharing a second stock of 400, all handing their value
// at every step, against the same run without devices: once with the devices' hooks installed
// but no device bound, once without the hooks at all. The fourth case also refreshes every device
// after every step into an off-screen window, which draws a device again only when what it shows
// changed (nothing does here: the devices hand the same values all run, and the group's stock
// holds); the window's first drawing of every device comes before the clock starts. A fifth adds 50 flash indicators (lamps, meters and digital strips in turn)
// watching the stock, each refreshed after every step as the run-time refresh does, their zones
// changing as the stock grows. The first run of each case is run again through the interpreter:
// the final stocks must be equal to the bit.
// Reported: the processor seconds of each case and the devices' draws per run.
// Beside it, at zoom 128: a list input device of 200 rows (4 visible) turned a page down and
// back up, each turn drawn again; and 5 graphical input devices with 11-point tables drawn.
#include "bench/diagram_sample.h"
#include "diagram/drawing/diagram_update.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_refresh.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "interface/devices/inputs/list_inputs.h"
#include "diagram/geometry/coordinates.h"
#include "interface/devices/switches/switches.h"
#include "interface/devices/common/devices_start.h"
#include "store/model/links.h"
#include "store/model/services.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <time.h>
#include <vector>

namespace {

constexpr int kConverters = 200, kDevices = 50, kSwitches = 20, kMembers = 10, kSteps = 1000, kFlashes = 50;

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void set_words(SInt16 e, const std::vector<token_type> &w, const std::vector<SInt16> &inputs)
{
    Entity_Handle h = entity_at(e);
    Handle t = NewHandle(Size(w.size() * sizeof(token_type)));
    std::memcpy(*t, w.data(), w.size() * sizeof(token_type));
    if ((*h)->tokens)
        DisposeHandle((*h)->tokens);
    (*h)->tokens = t;
    (*h)->token_count = SInt16(w.size());
    Handle in = NewHandle(Size(inputs.size() * 2 + 2));
    if (!inputs.empty())
        std::memcpy(*in, inputs.data(), inputs.size() * 2);
    h = entity_at(e);
    if ((*h)->inputs)
        DisposeHandle((*h)->inputs);
    (*h)->inputs = in;
    (*h)->input_count = SInt16(inputs.size());
    (*h)->defined = 1;
}

struct Devices_Model {
    Sample_Drawing sample;
    std::vector<SInt16> converters, devices, flashes;
    SInt16 stock = -1;
    SInt16 pool = -1; // the stock the slider group shares
};

// Indicators on the stock, which grows by about 20 a step: their thresholds spread over the run.
void add_flashes(Devices_Model &m)
{
    Simulation_Handle sim = current_simulation_model();
    const SInt16 faces[3] = {SInt16(kFlashLamp | kFlashLargeLamp), SInt16(kFlashMeter | kFlashLabel),
                             SInt16(kFlashDigital | kFlashLabel)};
    for (int i = 0; i < kFlashes; ++i) {
        const SInt16 o = svc_new_diagram_object('Z', Point{SInt16(300 + (i / 10) * 100), SInt16(60 + (i % 10) * 100)}, kNoIndex, false);
        if (!flash_info(o))
            new_flash_record(o);
        Slider_Type *r = flash_info(o);
        if (!r)
            continue;
        bound_variable(*r) = make_ref(sim, m.stock);
        max_value(*r) = 20100;
        lower_threshold(*r) = 100.0 * (i + 1);
        upper_threshold(*r) = 10000 + 100.0 * (i + 1);
        flash_flags(*r) = faces[i % 3];
        m.flashes.push_back(o);
    }
}

Devices_Model build(bool with_devices)
{
    Devices_Model m;
    m.sample = make_sample_drawing(0);
    for (int i = 0; i < kConverters; ++i) {
        const SInt16 e = create_entity('c', true);
        std::vector<token_type> w{token_type{kTokenRealConstant, 0}, token_type{0, 0}, token_type{0, 0}};
        store_token_double(&w[1], 0.001 * (i + 1));
        set_words(e, w, {});
        m.converters.push_back(e);
    }
    m.stock = create_entity('s', true);
    const SInt16 flow = create_entity('f', true);
    std::vector<token_type> sum;
    for (int i = 0; i < kConverters; ++i) {
        sum.push_back(token_type{kTokenValueRef, m.converters[size_t(i)]});
        if (i > 0)
            sum.push_back(token_type{kTokenOperator, kOpAdd});
    }
    set_words(flow, sum, m.converters);
    std::vector<token_type> start{token_type{kTokenRealConstant, 0}, token_type{0, 0}, token_type{0, 0}};
    store_token_double(&start[1], 0);
    set_words(m.stock, start, {});
    add_in_link(m.stock, flow);
    add_out_link(flow, m.stock);
    m.pool = create_entity('s', true);
    std::vector<token_type> held{token_type{kTokenRealConstant, 0}, token_type{0, 0}, token_type{0, 0}};
    store_token_double(&held[1], 400);
    set_words(m.pool, held, {});
    if (!with_devices)
        return m;
    Simulation_Handle sim = current_simulation_model();
    for (int i = 0; i < kDevices; ++i) {
        const UInt8 kind = i % 2 ? '@' : 'J';
        const SInt16 o = svc_new_diagram_object(kind, Point{SInt16(100 + (i / 5) * 90), SInt16(120 + (i % 5) * 210)}, kNoIndex, false);
        Slider_Type *r = device_record(o);
        if (!r)
            continue;
        const SInt16 e = m.converters[size_t(i)];
        bound_variable(*r) = make_ref(sim, e);
        device_value(*r) = 0.5;
        active(*r) = 1;
        set_entity_interface_link(sim, e, current_drawing_model(), o);
        m.devices.push_back(o);
    }
    for (int i = 0; i < kSwitches; ++i) {
        const SInt16 o = svc_new_diagram_object('W', Point{SInt16(600 + (i / 5) * 80), SInt16(120 + (i % 5) * 100)}, kNoIndex, false);
        Slider_Type *r = switch_fields(o);
        if (!r)
            continue;
        const SInt16 e = m.converters[size_t(kDevices + i)];
        bound_variable(*r) = make_ref(sim, e);
        off_flag(*r) = i % 2;
        if (off_flag(*r))
            set_entity_interface_link(sim, e, current_drawing_model(), o);
        else
            (*entity_at(e))->flags |= kFlagControllerLink; // an "on" switch is looked up in the Act's map
        m.devices.push_back(o);
    }
    const SInt16 master_index = svc_new_diagram_object('J', Point{1000, 120}, kNoIndex, false);
    if (Slider_Type *r = device_record(master_index)) {
        lists_links(*r) = 1;
        max_value(*r) = 100;
        bound_variable(*r) = make_ref(sim, m.pool);
        Handle list = NewHandleClear(Size(kMembers * sizeof(Model_Index)));
        for (int i = 0; i < kMembers; ++i)
            reinterpret_cast<Model_Index *>(*list)[i] = make_ref(sim, m.converters[size_t(kDevices + kSwitches + i)]);
        set_device_links_in(current_drawing_model(), master_index, list, kMembers);
        for (int i = 0; i < kMembers; ++i) {
            const SInt16 o = svc_new_diagram_object('J', Point{SInt16(1047 + 47 * i), 120}, kNoIndex, false);
            Slider_Type *mr = device_record(o);
            if (!mr)
                continue;
            const SInt16 e = m.converters[size_t(kDevices + kSwitches + i)];
            master(*mr) = make_ref(current_drawing_model(), master_index);
            bound_variable(*mr) = make_ref(sim, e);
            device_value(*mr) = 10;
            active(*mr) = 1;
            set_entity_interface_link(sim, e, current_drawing_model(), o);
        }
        m.devices.push_back(master_index);
    }
    return m;
}

// The processor seconds of the steps (and the refreshes after them); the devices' draws counted.
// The final stock is left in *stock.
double run(Devices_Model &m, bool redraw, SInt32 *draws, double *stock)
{
    set_run_times(0, kSteps, 1);
    set_run_integration_method(kEuler);
    if (!build_run_order(true))
        return 0;
    run_state().state = kRunRunning;
    initialise_run();
    forget_refreshed_devices();
    if (redraw) // the window's first drawing
        refresh_devices_if_changed(m.devices);
    const double start = thread_seconds();
    while (step_model()) {
        if (redraw)
            *draws += refresh_devices_if_changed(m.devices);
        for (SInt16 o : m.flashes)
            update_flash_indicator(o);
    }
    const double seconds = thread_seconds() - start;
    *stock = (*entity_at(m.stock))->value;
    finish_run_pass();
    discard_run_plan();
    run_state() = Run_State{};
    g_run_clock = Run_Clock{};
    return seconds;
}

enum Case { kNoHooks, kHooksNoDevices, kDevicesDriving, kDevicesDrivingAndDrawn, kDevicesDrawnAndFlashes };

void BM_DeviceRun(benchmark::State &state)
{
    const Case c = Case(state.range(0));
    set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
    init_evaluator();
    double seconds = 0;
    int runs = 0;
    SInt32 draws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The devices' hooks first, as at start-up: they make the records of the new devices.
        if (c == kNoHooks)
            reset_evaluator_services();
        else
            install_devices();
        Devices_Model m = build(c >= kDevicesDriving);
        if (c == kDevicesDrawnAndFlashes)
            add_flashes(m);
        Window_Stand_In window;
        state.ResumeTiming();
        double stock = 0;
        seconds += run(m, c >= kDevicesDrivingAndDrawn, &draws, &stock);
        state.PauseTiming();
        reset_evaluator_services();
        dispose_sample_drawing(m.sample);
        if (runs++ == 0) { // the same run through the interpreter hands the same values
            if (c != kNoHooks)
                install_devices();
            m = build(c >= kDevicesDriving);
            if (c == kDevicesDrawnAndFlashes)
                add_flashes(m);
            set_compact_execution(false);
            SInt32 ignored = 0;
            double interpreted = 0;
            run(m, c >= kDevicesDrivingAndDrawn, &ignored, &interpreted);
            set_compact_execution(true);
            if (std::memcmp(&stock, &interpreted, sizeof stock) != 0)
                std::fprintf(stderr, "devices bench: final stock %.17g, the interpreter's %.17g\n", stock, interpreted);
            reset_evaluator_services();
            dispose_sample_drawing(m.sample);
        }
        state.ResumeTiming();
    }
    state.counters["cpu_seconds_per_run"] = runs ? seconds / runs : 0;
    state.counters["draws_per_run"] = runs ? double(draws) / runs : 0;
    set_string_lookup(nullptr);
}
BENCHMARK(BM_DeviceRun)->Arg(kNoHooks)->Arg(kHooksNoDevices)->Arg(kDevicesDriving)->Arg(kDevicesDrivingAndDrawn)->Arg(kDevicesDrawnAndFlashes)->Unit(benchmark::kMillisecond);

// A list input device of 200 rows bound to the converters, 4 rows visible, and 5 graphical
// inputs with 11-point tables, in the sample's drawing at zoom 128.
struct Input_Devices {
    Devices_Model model;
    SInt16 lid = kNoIndex;
    std::vector<SInt16> graphs;
};

Input_Devices build_input_devices()
{
    Input_Devices d;
    d.model = build(false);
    set_zoom(128);
    Simulation_Handle sim = current_simulation_model();
    d.lid = svc_new_diagram_object('L', Point{100, 100}, kNoIndex, false);
    diagram_struct *o = object_record(d.lid);
    o->frame.bottom = SInt16(o->frame.top + 29 + 10 + 4 * kLidRowHeight);
    Handle rows_h = NewHandleClear(Size(kConverters) * Size(sizeof(Slider_Type)));
    for (int i = 0; i < kConverters; ++i) {
        Slider_Type &r = reinterpret_cast<Slider_Type *>(*rows_h)[i];
        slider_defaults(&r);
        r.variable = make_ref(sim, d.model.converters[size_t(i)]);
        active(r) = 1;
    }
    Lid_Info &page = *lid_pages_of(object_record(d.lid));
    rows(page) = rows_h;
    page.row_count = kConverters;
    for (int i = 0; i < 5; ++i) {
        const SInt16 g = svc_new_diagram_object('G', Point{400, SInt16(100 + 120 * i)}, kNoIndex, false);
        init_gf_input_record(g);
        Gf_Type *r = gf_input_info(g);
        Handle xs = NewHandle(11 * Size(sizeof(double))), ys = NewHandle(11 * Size(sizeof(double)));
        for (int k = 0; k < 11; ++k) {
            reinterpret_cast<double *>(*xs)[k] = k * 10;
            reinterpret_cast<double *>(*ys)[k] = (k * 37) % 100;
        }
        r = gf_input_info(g);
        r->x_points = xs;
        r->y_points = ys;
        r->point_count = 11;
        r->variable = make_ref(sim, d.model.converters[size_t(i)]);
        d.graphs.push_back(g);
    }
    return d;
}

void BM_ListInputPageScroll(benchmark::State &state)
{
    set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
    Input_Devices d = build_input_devices();
    install_devices();
    Window_Stand_In window;
    for (auto _ : state) {
        shift_lid_first_visible(d.lid, lid_scroll_rows_for_part(d.lid, 23));
        draw_object(d.lid);
        shift_lid_first_visible(d.lid, lid_scroll_rows_for_part(d.lid, 22));
        draw_object(d.lid);
    }
    state.counters["turns_per_second"] = benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    reset_evaluator_services();
    dispose_sample_drawing(d.model.sample);
    set_string_lookup(nullptr);
}
BENCHMARK(BM_ListInputPageScroll)->Unit(benchmark::kMicrosecond);

void BM_GraphicalInputsDrawn(benchmark::State &state)
{
    set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
    Input_Devices d = build_input_devices();
    install_devices();
    Window_Stand_In window;
    for (auto _ : state)
        for (SInt16 g : d.graphs)
            draw_object(g);
    reset_evaluator_services();
    dispose_sample_drawing(d.model.sample);
    set_string_lookup(nullptr);
}
BENCHMARK(BM_GraphicalInputsDrawn)->Unit(benchmark::kMicrosecond);

} // namespace
