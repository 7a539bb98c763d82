// Movies and visual effects: decoding and drawing a 640 x 480 movie frame by frame at 30 frames a
// second (the counter core_share is the part of one core that playing it in real time takes), and
// every effect number on a 1024 x 768 port, its drawing time beside the waits it is specified to
// make (the waits advance the test clock instead of sleeping, so the time measured is drawing).
// BM_FirstMovieResident (run it alone, first: --benchmark_filter=FirstMovie): the resident memory
// the first movie costs, the movie libraries loaded at that point included: the process's resident
// set before anything of movies ran and after a 640 x 480 movie was written, opened, played through
// (every frame drawn) and closed.
#include "interface/effects/visual_effects.h"
#include "toolbox/movies/movie_controller.h"
#include "toolbox/movies/movie_file.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/time.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string movie_path()
{
    return (std::filesystem::temp_directory_path() / ("bench_movie_" + std::to_string(getpid()) + ".mov")).string();
}

double resident_mb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// A 640 x 480 movie at 30 frames a second, each frame of its own colour.
Movie_Spec colour_movie_spec(int frames)
{
    Movie_Spec spec;
    spec.width = 640;
    spec.height = 480;
    spec.frames_per_second = 30;
    for (int i = 0; i < frames; ++i)
        spec.frame_colours.push_back(UInt32(i * 0x020304) & 0xFFFFFF);
    return spec;
}

void BM_FirstMovieResident(benchmark::State &state)
{
    const double before = resident_mb();
    const std::string path = movie_path();
    const Movie_Spec spec = colour_movie_spec(30);
    Movie movie = nullptr;
    if (write_colour_movie(path, spec) != noErr || open_movie(path, &movie) != noErr) {
        state.SkipWithError("cannot write or open the movie");
        return;
    }
    const Rect bounds{0, 0, 480, 640};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    Movie_Controller *c = new_movie_controller(movie, reinterpret_cast<WindowPtr>(world), &bounds);
    c->active = true;
    for (auto _ : state)
        for (int frame = 0; frame < 30; ++frame) {
            controller_go_to_time(c, frame * kMovieTimeScale / 30);
            controller_draw(c);
        }
    dispose_movie_controller(c);
    DisposeGWorld(world);
    close_movie(movie);
    std::filesystem::remove(path);
    const double after = resident_mb();
    state.counters["resident_before_MB"] = before;
    state.counters["resident_after_MB"] = after;
    state.counters["first_movie_MB"] = after - before;
}
BENCHMARK(BM_FirstMovieResident)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MovieDecodeAndDraw640x480(benchmark::State &state)
{
    const std::string path = movie_path();
    const Movie_Spec spec = colour_movie_spec(90);
    if (write_colour_movie(path, spec) != noErr) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    Movie movie = nullptr;
    if (open_movie(path, &movie) != noErr) {
        state.SkipWithError("cannot open the movie");
        return;
    }
    const Rect bounds{0, 0, 480, 640};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    Movie_Controller *c = new_movie_controller(movie, reinterpret_cast<WindowPtr>(world), &bounds);
    c->active = true;
    SInt32 frame = 0;
    for (auto _ : state) {
        controller_go_to_time(c, (frame++ % 90) * kMovieTimeScale / 30);
        controller_draw(c);
    }
    state.SetItemsProcessed(state.iterations());
    // Seconds of one frame, times 30 frames a second: the share of a core that real time takes.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) / 30.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dispose_movie_controller(c);
    DisposeGWorld(world);
    close_movie(movie);
    std::filesystem::remove(path);
}
BENCHMARK(BM_MovieDecodeAndDraw640x480)->Unit(benchmark::kMillisecond);

void BM_EffectOn1024x768(benchmark::State &state)
{
    const SInt16 effect = SInt16(state.range(0));
    const Rect bounds{0, 0, 768, 1024};
    GWorldPtr screen = nullptr, picture = nullptr;
    NewGWorld(&screen, 32, &bounds, nullptr, nullptr, 0);
    NewGWorld(&picture, 32, &bounds, nullptr, nullptr, 0);
    SetGWorld(picture, nullptr);
    PaintRect(&bounds);
    SetGWorld(screen, nullptr);
    set_test_ticks(0);
    UInt32 waited = 0;
    for (auto _ : state) {
        const UInt32 before = TickCount();
        show_visual_effect(effect, picture, &bounds);
        waited = TickCount() - before;
    }
    use_real_clock();
    state.counters["specified_wait_ms"] = double(waited) * 1000.0 / 60.0;
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(screen);
    DisposeGWorld(picture);
}
BENCHMARK(BM_EffectOn1024x768)->DenseRange(1, 31)->Unit(benchmark::kMillisecond);

} // namespace
