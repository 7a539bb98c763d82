// Drawing speed: 10,000 rectangles and lines into a 2000 x 2000 off-screen port, the load of a
// large diagram's redraw.
#include <benchmark/benchmark.h>

#include <vector>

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

} // namespace

BENCHMARK(draw_diagram)->Unit(benchmark::kMillisecond);
BENCHMARK(draw_diagram_clipped)->Unit(benchmark::kMillisecond);
