// Pictures of media tabs: a 1024 x 768 picture file (one colour image, as a converted photograph
// gives) opened, its header read, and the tab drawn straight and through an off-screen world
// into a window-sized port; and a WAV file of ten seconds read and checked.
#include <benchmark/benchmark.h>

#include "story/media/pictures.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/sound/wave.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Writes a picture file and a sound file into a temporary folder, then times reading the picture's
// header, drawing it and reading the sound. One shared Sample owns the folder, both files and the
// port that is drawn into. It is built on the first call of sample() and removes them when the
// process exits normally. The picture benchmarks pass the file on as a File_Location, while the
// sound one uses the plain path.
constexpr SInt16 kWidth = 1024, kHeight = 768;

struct Sample {
    std::string folder;
    std::string picture;
    std::string sound;
    GWorldPtr port = nullptr;
    Sample()
    {
        // The process id in the name keeps two runs at the same time out of each other's folder.
        folder = (std::filesystem::temp_directory_path() / ("bench_media_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        picture = folder + "/photo.pct";
        sound = folder + "/voice.wav";
        // A Rect lists top, left, bottom, right, so the height comes before the width.
        Rect r = {0, 0, kHeight, kWidth};
        NewGWorld(&port, 32, &r, nullptr, nullptr, 0);
        // A picture holding one 1024 x 768 colour image of varied pixels.
        GWorldPtr image = nullptr;
        NewGWorld(&image, 32, &r, nullptr, nullptr, 0);
        // Red, green and blue follow different patterns, each cut to 8 bits: x = 100, y = 60 gives
        // 44, 44 and 88, stored as 0xFF2C2C58.
        for (int y = 0; y < kHeight; ++y) {
            UInt32 *row = pixmap_row(*image->portPixMap, y);
            for (int x = 0; x < kWidth; ++x)
                row[x] = 0xFF000000u | UInt32((x * 3) & 255) << 16 | UInt32((y * 5) & 255) << 8 | UInt32((x ^ y) & 255);
        }
        // OpenPicture records the drawing done in the current port, so the port is set first and
        // is also the target of CopyBits.
        SetGWorld(port, nullptr);
        PicHandle pic = OpenPicture(&r);
        CopyBits(&image->portBits, &port->portBits, &r, &r, srcCopy, nullptr);
        ClosePicture();
        DisposeGWorld(image);
        // A picture file starts with a 512-byte header ahead of the picture data; here it is all
        // zeros.
        std::vector<UInt8> bytes(512, 0);
        const std::vector<UInt8> data = pict_to_bytes(pic);
        bytes.insert(bytes.end(), data.begin(), data.end());
        KillPicture(pic);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement.
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        Wave_Sound s;
        s.rate = 22050;
        s.channels = 2;
        s.bits = 16;
        // One frame takes 4 bytes (2 channels of 16 bits), so ten seconds come to 22050 * 4 * 10 =
        // 882,000.
        s.samples.assign(size_t(22050) * 4 * 10, 0x40);
        const std::vector<UInt8> wave = wave_bytes(s);
        std::ofstream(sound, std::ios::binary).write(reinterpret_cast<const char *>(wave.data()), long(wave.size()));
    }
    ~Sample()
    {
        DisposeGWorld(port);
        std::filesystem::remove_all(folder);
    }
    File_Location location() const
    {
        File_Location l{};
        // The name is a Pascal string: its length goes in byte 0 and the characters follow from
        // byte 1.
        l.name[0] = UInt8(picture.size());
        std::memcpy(l.name + 1, picture.data(), picture.size());
        return l;
    }
};

Sample &sample()
{
    static Sample s;
    return s;
}

void BM_OpenPictureHeader(benchmark::State &state)
{
    // Fetched before the loop, so building the sample is not timed.
    File_Location l = sample().location();
    for (auto _ : state) {
        Handle record = open_picture_file(&l, nullptr);
        benchmark::DoNotOptimize(record);
        dispose_picture_record(record);
    }
}
BENCHMARK(BM_OpenPictureHeader);

void BM_DrawPictureTab(benchmark::State &state)
{
    Sample &s = sample();
    // The tab outlives the iterations, so a record that drawing leaves in tab.data carries over to
    // the next pass and is disposed of once, after the loop.
    Media_Tab tab{};
    tab.location = s.location();
    Rect r = {0, 0, kHeight, kWidth};
    const bool buffered = state.range(0) != 0;
    SetGWorld(s.port, nullptr);
    for (auto _ : state) {
        const bool drawn = buffered ? draw_tab_picture_buffered(&tab, s.port, &r) : draw_tab_picture(&tab, s.port, &r);
        if (!drawn)
            state.SkipWithError("the picture did not draw");
    }
    if (tab.data)
        dispose_picture_record(tab.data);
    // Counts pixels as items, 786,432 for each pass.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_DrawPictureTab)->Arg(0)->Arg(1)->ArgNames({"buffered"})->Unit(benchmark::kMillisecond);

void BM_ReadWaveFile(benchmark::State &state)
{
    for (auto _ : state) {
        // A new object for each pass, so no sample buffer is reused from the one before.
        Wave_Sound s;
        if (read_wave_file(sample().sound, &s) != wave_ok)
            state.SkipWithError("the sound did not read");
        benchmark::DoNotOptimize(s.samples.data());
    }
}
BENCHMARK(BM_ReadWaveFile)->Unit(benchmark::kMillisecond);

} // namespace
