// Drawing the diagram: a full redraw of a 1600 x 1000 window over the 10,000-object sample at
// zoom 16 (everything in view) and at zoom 128, and the redraw of one page scrolled into view at
// zoom 128 (the band a page scroll uncovers).
#include "bench/diagram_sample.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/palettes/colour.h"
#include "toolbox/quickdraw.h"

#include <benchmark/benchmark.h>

namespace {

void prepare(SInt16 zoom)
{
    current_draw_specs()->zoom = zoom;
    current_draw_specs()->scroll_origin = Point{0, 0};
    set_diagram_font();
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
}

void redraw(const Rect &area)
{
    ClipRect(&area);
    draw_diagram_contents();
}

void full_redraw(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    Window_Stand_In window;
    prepare(SInt16(state.range(0)));
    clip_diagram_content();
    const Rect content = current_content_rect();
    for (auto _ : state)
        redraw(content);
    unclip_diagram_content();
    state.counters["objects"] = s.objects;
    dispose_sample_drawing(s);
}
BENCHMARK(full_redraw)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

// A page scroll at 100 %: the content moves by a page and the band it uncovers is drawn.
void page_scroll(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    Window_Stand_In window;
    prepare(128);
    clip_diagram_content();
    const Rect content = current_content_rect();
    SInt16 step = 0;
    for (auto _ : state) {
        current_draw_specs()->scroll_origin = Point{SInt16((step % 8) * 128), SInt16((step % 8) * 128)};
        ++step;
        redraw(content);
    }
    unclip_diagram_content();
    state.counters["objects"] = s.objects;
    dispose_sample_drawing(s);
}
BENCHMARK(page_scroll)->Unit(benchmark::kMillisecond);

} // namespace
