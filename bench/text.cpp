// Text drawing speed: 10,000 labels of a diagram drawn into a 2000 x 2000 off-screen port, in
// plain and styled faces, measured and upward; the glyph cache is warm after the first round.
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Label_Port {
    GWorldPtr world = nullptr;
    Label_Port()
    {
        Rect r = {0, 0, 2000, 2000};
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        // The world stays the current port as long as this object lives, so the font and size
        // calls of a benchmark must come after it is built.
        SetGWorld(world, nullptr);
    }
    ~Label_Port()
    {
        // Drawing is switched away from the world before its memory goes.
        SetGWorld(nullptr, nullptr);
        DisposeGWorld(world);
    }
};

// Labels like "Stock 123" spread over the port.
void draw_labels(int count, Style face, bool upward)
{
    // A Pascal string: the length in byte 0, the text from byte 1. The longest label, "Stock
    // 9999", has 10 characters, well within the 31 bytes given to snprintf.
    unsigned char label[32];
    for (int i = 0; i < count; ++i) {
        int n = std::snprintf(reinterpret_cast<char *>(label + 1), sizeof label - 1, "Stock %d", i);
        label[0] = static_cast<unsigned char>(n);
        TextFace(face);
        // The remainders keep h within 0 to 1899 and v within 20 to 1979. Label 100 starts at h
        // 1800, v 1400.
        MoveTo(SInt16((i * 37) % 1900), SInt16(20 + (i * 53) % 1960));
        if (upward)
            draw_string_upward(label);
        else
            DrawString(label);
    }
}

void BM_DrawLabels(benchmark::State &state)
{
    Label_Port port;
    TextFont(geneva);
    TextSize(12);
    for (auto _ : state)
        draw_labels(10000, Style(state.range(0)), false);
    // Counting labels rather than rounds makes the reported rate one of labels a second.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrawLabels)->Arg(normal)->Arg(bold)->Arg(italic | underline)->Unit(benchmark::kMillisecond);

void BM_DrawLabelsUpward(benchmark::State &state)
{
    Label_Port port;
    TextFont(times);
    TextSize(10);
    for (auto _ : state)
        draw_labels(10000, normal, true);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrawLabelsUpward)->Unit(benchmark::kMillisecond);

void BM_MeasureLabels(benchmark::State &state)
{
    Label_Port port;
    TextFont(geneva);
    TextSize(12);
    // The length byte 0x0d is 13, the characters in "Inflow rate 7", and must change with the
    // text.
    unsigned char label[] = "\x0dInflow rate 7";
    for (auto _ : state) {
        long total = 0;
        for (int i = 0; i < 10000; ++i)
            total += StringWidth(label);
        // Using the total keeps the compiler from dropping the measuring calls.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MeasureLabels)->Unit(benchmark::kMillisecond);

} // namespace
