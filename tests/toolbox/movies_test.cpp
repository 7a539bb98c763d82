// Movies of the platform layer: a movie written by our own writer opens with its box and
// duration, the frame for a time has that time's colour (forward, backward and far seeks), the
// sound track decodes, damaged and foreign files are refused, and a controller plays by ticks,
// stops at the end and draws within its clip.
#include "toolbox/movies/movie_codecs.h"
#include "toolbox/movies/movie_controller.h"
#include "toolbox/movies/movie_file.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/sound/sound.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr UInt32 kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

std::string scratch(const std::string &name)
{
    const char *tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path folder(tmp && *tmp ? tmp : std::filesystem::temp_directory_path().string());
    return (folder / ("movies_" + std::to_string(getpid()) + "_" + name)).string();
}

// Two seconds at 10 frames a second: red, then blue, then green for the last 5 frames.
Movie_Spec two_seconds(bool sound)
{
    Movie_Spec spec;
    spec.width = 32;
    spec.height = 24;
    spec.frames_per_second = 10;
    for (int i = 0; i < 20; ++i)
        spec.frame_colours.push_back(i < 10 ? kRed : i < 15 ? kBlue : kGreen);
    if (sound) {
        spec.sound.channels = 1;
        spec.sound.rate = 8000;
        spec.sound.bits = 16;
        spec.sound.samples.assign(size_t(16000) * 2, 0x10);
    }
    return spec;
}

// True when the pixel is within 24 of the colour in every component (JPEG is lossy).
bool near_colour(UInt32 pixel, UInt32 rgb)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int((pixel >> shift) & 0xFF), b = int((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > 24)
            return false;
    }
    return true;
}

UInt32 centre_of(const PixMap *frame)
{
    return pixmap_row(frame, (frame->bounds.bottom - frame->bounds.top) / 2)[(frame->bounds.right - frame->bounds.left) / 2];
}

class Movies : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".mov"));
        ASSERT_EQ(write_colour_movie(path, two_seconds(true)), noErr);
    }
    void TearDown() override
    {
        close_movie(movie);
        std::filesystem::remove(path);
    }
    std::string path;
    Movie movie = nullptr;
};

} // namespace

TEST_F(Movies, OpensWithItsBoxDurationAndSound)
{
    ASSERT_EQ(open_movie(path, &movie), noErr);
    const Rect box = movie_natural_box(movie);
    EXPECT_EQ(box.bottom, 24);
    EXPECT_EQ(box.right, 32);
    EXPECT_EQ(movie_duration(movie), 2 * kMovieTimeScale);
    ASSERT_TRUE(movie_has_sound(movie));
    const Wave_Sound &sound = movie_sound(movie);
    EXPECT_EQ(sound.rate, 8000);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(wave_frames(sound), 16000u);
}

TEST_F(Movies, TheFrameForATimeHasThatTimesColour)
{
    ASSERT_EQ(open_movie(path, &movie), noErr);
    struct Case {
        SInt32 time;
        UInt32 colour;
    } cases[] = {
        {0, kRed}, {300, kRed}, {600, kBlue}, {899, kBlue}, {1100, kGreen}, // forward
        {120, kRed},                                                       // backward: a seek
        {1199, kGreen}, {5000, kGreen}, {-30, kRed},                       // past the end, before the start
    };
    for (const Case &c : cases) {
        const PixMap *frame = movie_frame_at(movie, c.time);
        ASSERT_NE(frame, nullptr) << c.time;
        EXPECT_TRUE(near_colour(centre_of(frame), c.colour))
            << "time " << c.time << ": got " << std::hex << centre_of(frame) << " wanted " << c.colour;
    }
}

TEST_F(Movies, DamagedMissingAndForeignFilesAreRefused)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = scratch("cut.mov"), text = scratch("text.mov");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 3));
    std::ofstream(text) << "not a movie at all\n";
    EXPECT_EQ(open_movie(scratch("absent.mov"), &movie), fnfErr);
    EXPECT_NE(open_movie(cut, &movie), noErr);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(open_movie(text, &movie), kMovieNotMovieErr);
    EXPECT_EQ(movie, nullptr);
    std::filesystem::remove(cut);
    std::filesystem::remove(text);
}

TEST_F(Movies, AControllerPlaysByTicksStopsAtTheEndAndDrawsWithinItsClip)
{
    ASSERT_EQ(open_movie(path, &movie), noErr);
    set_test_ticks(100);
    use_sound_capture(true);
    clear_sound_capture();
    const Rect port_rect{0, 0, 100, 100};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &port_rect, nullptr, nullptr, 0), noErr);
    const Rect box{10, 10, 34, 42};
    Movie_Controller *c = new_movie_controller(movie, reinterpret_cast<WindowPtr>(world), &box);
    ASSERT_NE(c, nullptr);
    const Rect bounds = controller_bounds(c);
    EXPECT_EQ(bounds.top, 9);
    EXPECT_EQ(bounds.right, 43);
    RgnHandle clip = NewRgn();
    const Rect left_half{0, 0, 100, 26};
    RectRgn(clip, &left_half);
    set_controller_clips(c, clip, nullptr);
    c->active = true;
    controller_play(c, 1.0);
    EXPECT_TRUE(sound_voice_playing()) << "the sound track plays with the movie";
    advance_test_ticks(66); // 1.1 s
    EXPECT_TRUE(controller_idle(c));
    EXPECT_EQ(c->time, 660);
    SetPort(reinterpret_cast<GrafPtr>(world));
    RGBColor seen;
    GetCPixel(20, 20, &seen);
    EXPECT_LT(seen.red, 0x4000) << "blue frame drawn left of the clip edge";
    EXPECT_GT(seen.blue, 0xC000);
    GetCPixel(30, 20, &seen);
    EXPECT_EQ(seen.red, 0xFFFF) << "outside the clip stays white";
    EXPECT_EQ(seen.blue, 0xFFFF);
    advance_test_ticks(120);
    EXPECT_FALSE(controller_idle(c)) << "stopped at its end";
    EXPECT_EQ(c->time, movie_duration(movie));
    EXPECT_FALSE(sound_voice_playing());
    controller_go_to_time(c, -5);
    EXPECT_EQ(c->time, 0);
    DisposeRgn(clip);
    dispose_movie_controller(c);
    DisposeGWorld(world);
    use_sound_capture(false);
    use_real_clock();
}

namespace {

// Whether the process has mapped a library whose file name holds the text.
bool mapped(const std::string &library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The decoding libraries are the codec module's: nothing maps them until a movie is needed, and
// the first movie opened brings them in.
TEST(Movie_Codecs, TheDecodersAreMappedAtTheFirstMovie)
{
    ASSERT_FALSE(movie_codecs_loaded());
    EXPECT_FALSE(mapped("libavcodec")) << "the layer links none of the decoders";
    EXPECT_FALSE(mapped(kMovieCodecsFile));
    const std::string path = scratch("first.mov");
    ASSERT_EQ(write_colour_movie(path, two_seconds(false)), noErr);
    EXPECT_TRUE(movie_codecs_loaded());
    EXPECT_TRUE(mapped("libavcodec"));
    Movie movie = nullptr;
    ASSERT_EQ(open_movie(path, &movie), noErr);
    const PixMap *frame = movie_frame_at(movie, 1100);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(near_colour(centre_of(frame), kGreen));
    close_movie(movie);
    std::remove(path.c_str());
}

// Without the module every movie fails to open as one that cannot be played here, nothing is
// written, and the module is not looked for again.
TEST(Movie_Codecs, WithoutTheModuleMoviesAreRefusedAsUnplayable)
{
    const std::string path = scratch("none.mov");
    std::ofstream(path) << "not looked at";
    set_movie_codecs_path("/nonexistent/" + std::string(kMovieCodecsFile));
    Movie movie = nullptr;
    EXPECT_EQ(open_movie(path, &movie), kMovieNoCodecsErr);
    EXPECT_EQ(movie, nullptr);
    EXPECT_TRUE(movie_codecs_missing());
    EXPECT_FALSE(movie_codecs_failure().empty());
    EXPECT_EQ(write_colour_movie(scratch("written.mov"), two_seconds(false)), ioErr);
    EXPECT_FALSE(std::filesystem::exists(scratch("written.mov")));
    EXPECT_FALSE(mapped("libavcodec"));
    set_movie_codecs_path(""); // too late: the answer stands
    EXPECT_EQ(open_movie(path, &movie), kMovieNoCodecsErr);
    std::remove(path.c_str());
}
