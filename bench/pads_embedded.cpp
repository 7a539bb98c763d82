// Pads lying on a big drawing: the program started headless on the population example, its model
// layer grown to about 10,000 objects, and 20 graph pads embedded in the model window in a grid
// whose neighbours overlap. Measured: the drawing window's whole update pass (diagram and pads),
// target under 50 ms, and pad_at_point at a point of the last pad in the list (every pad in
// front of it is tried first), target under 5 us.
#include "bench/diagram_sample.h"
#include "diagram/drawing/diagram_frame.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "shell/documents/open_document.h"
#include "shell/program/app_main.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_tree.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

constexpr int kPads = 20;

struct Bench_Document {
    WindowPtr window = nullptr;
    std::vector<Handle> pads;
};

Bench_Document *document()
{
    static Bench_Document d;
    static int started = -1;
    if (started >= 0)
        return started == 1 ? &d : nullptr;
    started = 0;
    if (InitResources() < 0)
        return nullptr;
    start_test_session();
    Startup_Request request;
    request.settings_file = (std::filesystem::temp_directory_path() / "quorel_bench_pads_embedded.ini").string();
    if (!start_application(request))
        return nullptr;
    d.window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    if (!d.window)
        return nullptr;
    enter_drawing_window(d.window);
    add_sample_units(2000);
    Model_Handle model = current_manuscript_model();
    if (!(*model)->pads)
        (*model)->pads = new_pad_list();
    for (int i = 0; i < kPads; ++i) {
        Handle pad = create_pad((*model)->pads, kGraphPad, current_drawing_model(), -1);
        if (!pad)
            return nullptr;
        WindowPtr own = pad_own_window(pad);
        const Point at = window_point(d.window, Point{SInt16(60 + (i / 5) * 120), SInt16(60 + (i % 5) * 160)});
        MoveWindow(own, at.h, at.v, false);
        SizeWindow(own, 200, 140, false);
        pad_of(pad).rect = Rect{0, 0, 140, 200};
        embed_pad(pad, d.window);
        d.pads.push_back(pad);
    }
    leave_drawing_window();
    started = 1;
    return &d;
}

void update_pass(benchmark::State &state)
{
    Bench_Document *d = document();
    if (!d) {
        state.SkipWithError("the program did not start");
        return;
    }
    enter_drawing_window(d->window);
    for (auto _ : state) {
        SetPort(d->window);
        InvalRect(&d->window->portRect);
        update_diagram_window(); // the diagram, then the pads over it
    }
    state.counters["objects"] = double(object_slot_end());
    state.counters["pads_shown"] = double(draw_window_pads(d->window));
    leave_drawing_window();
}
BENCHMARK(update_pass)->Unit(benchmark::kMillisecond);

void point_on_last_pad(benchmark::State &state)
{
    Bench_Document *d = document();
    if (!d) {
        state.SkipWithError("the program did not start");
        return;
    }
    enter_drawing_window(d->window);
    const Rect last = pad_window_rect(d->pads.back());
    const Point p{SInt16(last.bottom - 5), SInt16(last.right - 5)};
    for (auto _ : state)
        benchmark::DoNotOptimize(pad_at_point(d->window, p));
    leave_drawing_window();
}
BENCHMARK(point_on_last_pad)->Unit(benchmark::kMicrosecond);

} // namespace
