// Drawing speed: 10,000 rectangles and lines into a 2000 x 2000 off-screen port, the load of a
// large diagram's redraw; and the same load in the model window of the population example, drawn
// whole by an update or, as a page scroll draws it, only in the band the moved pixels uncover.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "shell/program/app_main.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/generic_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/quickdraw.h"

namespace {

struct Shape {
    Rect r;
    Point from, to;
};

std::vector<Shape> make_shapes(int count)
{
    std::vector<Shape> shapes;
    UInt32 seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % UInt32(range));
    };
    for (int i = 0; i < count; ++i) {
        Shape s;
        SInt16 left = SInt16(next(1900)), top = SInt16(next(1900));
        s.r = Rect{top, left, SInt16(top + 20 + next(60)), SInt16(left + 30 + next(80))};
        s.from = Point{SInt16(next(2000)), SInt16(next(2000))};
        s.to = Point{SInt16(s.from.v + next(200) - 100), SInt16(s.from.h + next(200) - 100)};
        shapes.push_back(s);
    }
    return shapes;
}

void draw_diagram(benchmark::State &state)
{
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 2000, 2000};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        state.SkipWithError("no world");
        return;
    }
    SetGWorld(world, nullptr);
    std::vector<Shape> shapes = make_shapes(10000);
    RGBColor face{0xCCCC, 0xEEEE, 0xFFFF};
    for (auto _ : state) {
        EraseRect(&bounds);
        for (const Shape &s : shapes) {
            RGBForeColor(&face);
            PaintRect(&s.r);
            ForeColor(blackColor);
            FrameRect(&s.r);
            MoveTo(s.from.h, s.from.v);
            LineTo(s.to.h, s.to.v);
        }
    }
    DisposeGWorld(world);
}

// The same through a clip region with holes (a window partly covered by palettes), with ovals.
void draw_diagram_clipped(benchmark::State &state)
{
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 2000, 2000};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        state.SkipWithError("no world");
        return;
    }
    SetGWorld(world, nullptr);
    RgnHandle clip = NewRgn(), hole = NewRgn();
    RectRgn(clip, &bounds);
    for (int i = 0; i < 8; ++i) {
        Rect r{SInt16(100 + i * 230), SInt16(50 + i * 200), SInt16(300 + i * 230), SInt16(400 + i * 200)};
        RectRgn(hole, &r);
        DiffRgn(clip, hole, clip);
    }
    SetClip(clip);
    std::vector<Shape> shapes = make_shapes(10000);
    for (auto _ : state) {
        EraseRect(&bounds);
        for (const Shape &s : shapes) {
            FrameRect(&s.r);
            MoveTo(s.from.h, s.from.v);
            LineTo(s.to.h, s.to.v);
        }
        for (size_t i = 0; i < 1000; ++i)
            FrameOval(&shapes[i].r);
    }
    DisposeRgn(clip);
    DisposeRgn(hole);
    DisposeGWorld(world);
}

// --- In the model window ---

std::vector<Shape> g_window_shapes;

// The diagram's share of an update: the shapes that meet what is being drawn.
void draw_shapes(WindowPtr window)
{
    const Rect drawn = (**window->visRgn).rgnBBox;
    for (const Shape &s : g_window_shapes) {
        Rect meet;
        if (!SectRect(&s.r, &drawn, &meet))
            continue;
        FrameRect(&s.r);
        MoveTo(s.from.h, s.from.v);
        LineTo(s.to.h, s.to.v);
    }
}

WindowPtr model_window()
{
    static WindowPtr window = nullptr;
    if (window)
        return window;
    if (InitResources() < 0)
        return nullptr;
    start_test_session();
    Startup_Request request;
    request.settings_file = (std::filesystem::temp_directory_path() / "quorel_bench_drawing.ini").string();
    if (!start_application(request))
        return nullptr;
    g_window_shapes = make_shapes(10000);
    diagram_hooks().draw_diagram_update = draw_shapes;
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    run_until_idle();
    return window;
}

// An update of the whole window.
void window_full_update(benchmark::State &state)
{
    WindowPtr window = model_window();
    if (!window) {
        state.SkipWithError("no model window");
        return;
    }
    for (auto _ : state) {
        SetPort(window);
        InvalRect(&window->portRect);
        update_window(window);
    }
}

// A page down and a page up: the pixels move and the uncovered band is drawn.
void window_page_scroll(benchmark::State &state)
{
    WindowPtr window = model_window();
    if (!window || window_record_of(window)->scroll.v_max == 0) {
        state.SkipWithError("no model window to scroll");
        return;
    }
    for (auto _ : state) {
        scroll_window(window, kVerticalBar, inPageDown);
        scroll_window(window, kVerticalBar, inPageUp);
    }
    state.counters["per_scroll"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(draw_diagram)->Unit(benchmark::kMillisecond);
BENCHMARK(draw_diagram_clipped)->Unit(benchmark::kMillisecond);
BENCHMARK(window_full_update)->Unit(benchmark::kMillisecond);
BENCHMARK(window_page_scroll)->Unit(benchmark::kMillisecond);
