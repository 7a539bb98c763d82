// The seed corpora of the file and frame readers' fuzz targets, made by our own writers: PNG and
// JPEG images, WAVE sounds, movies, PICT files and link frames. Each seed must be read whole by
// its reader, so that the fuzzers start from inputs that reach past the first checks. With
// QUOREL_SEED_DIR set, each corpus is written to its folder below it:
//   QUOREL_SEED_DIR=tests/fuzz/corpus build/bin/test_toolbox --gtest_filter='ReaderSeeds.*'
#include "tests/toolbox/jpeg_samples.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/links/link_protocol.h"
#include "toolbox/movies/movie_file.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/pictures/jpeg.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/sound/wave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<UInt8>;

void keep_seed(const std::string &corpus, const std::string &name, const Bytes &bytes)
{
    const char *dir = std::getenv("QUOREL_SEED_DIR");
    if (!dir || !*dir)
        return;
    const fs::path folder = fs::path(dir) / corpus;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

fs::path scratch(const std::string &name)
{
    const char *tmp = std::getenv("TEST_TMPDIR");
    return fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().string()) /
           ("seeds_" + std::to_string(getpid()) + "_" + name);
}

Bytes file_bytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture of the frame recorded with colours, shapes, lines and text.
PicHandle recorded_picture(Rect frame, bool text)
{
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    RGBColor red = {0xFFFF, 0x2000, 0x1000}, blue = {0x1000, 0x3000, 0xFFFF};
    RGBForeColor(&red);
    Rect oval = {SInt16(frame.top + 1), SInt16(frame.left + 1), SInt16(frame.bottom - 2), SInt16(frame.right - 3)};
    PaintOval(&oval);
    RGBForeColor(&blue);
    PenSize(2, 1);
    FrameRect(&frame);
    MoveTo(frame.left, frame.bottom);
    LineTo(frame.right, frame.top);
    if (text) {
        MoveTo(SInt16(frame.left + 2), SInt16(frame.bottom - 3));
        const unsigned char text[] = {2, 'A', 'b'};
        DrawString(text);
    }
    ClosePicture();
    SetGWorld(port, device);
    DisposeGWorld(world);
    return pic;
}

struct Image_Size {
    int width = 0, height = 0, rows = 0;
};

OSErr read_image(const Bytes &bytes, bool jpeg, Image_Size *size)
{
    const Png_Row_Sink sink{[](void *c, int w, int h) {
                                auto *s = static_cast<Image_Size *>(c);
                                s->width = w;
                                s->height = h;
                                return true;
                            },
                            [](void *c, int, const UInt32 *) {
                                ++static_cast<Image_Size *>(c)->rows;
                                return true;
                            },
                            size};
    return jpeg ? decode_jpeg(bytes.data(), bytes.size(), 4096, 4096, sink)
                : decode_png(bytes.data(), bytes.size(), 4096, 4096, sink);
}

} // namespace

TEST(ReaderSeeds, ImagesDecodeWhole)
{
    struct Png_Case {
        const char *name;
        Rect frame;
        bool text;
    } pngs[] = {{"shapes.png", {0, 0, 9, 13}, false}, {"text.png", {0, 0, 14, 20}, true}, {"dot.png", {0, 0, 1, 1}, false}};
    for (const Png_Case &c : pngs) {
        PicHandle pic = recorded_picture(c.frame, c.text);
        Bytes png;
        ASSERT_EQ(picture_png_bytes(pic, 64, 64, &png), noErr) << c.name;
        KillPicture(pic);
        Image_Size size;
        EXPECT_EQ(read_image(png, false, &size), noErr) << c.name;
        EXPECT_EQ(size.width, c.frame.right);
        EXPECT_EQ(size.rows, c.frame.bottom) << c.name;
        keep_seed("png", c.name, png);
    }
    struct Jpeg_Case {
        const char *name;
        int width, height;
        bool grey, progressive;
    } jpegs[] = {{"colour.jpg", 12, 9, false, false}, {"grey.jpg", 7, 5, true, false}, {"progressive.jpg", 17, 10, false, true}};
    for (const Jpeg_Case &c : jpegs) {
        const Bytes jpeg = gradient_jpeg(c.width, c.height, c.grey, c.progressive);
        Image_Size size;
        EXPECT_EQ(read_image(jpeg, true, &size), noErr) << c.name;
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.rows, c.height) << c.name;
        keep_seed("jpeg", c.name, jpeg);
    }
}

TEST(ReaderSeeds, SoundsAndMoviesReadBack)
{
    struct Wave_Case {
        const char *name;
        int channels, rate, bits;
        size_t bytes;
    } waves[] = {{"mono8.wav", 1, 8000, 8, 40}, {"stereo16.wav", 2, 22050, 16, 64}};
    for (const Wave_Case &c : waves) {
        Wave_Sound sound;
        sound.channels = c.channels;
        sound.rate = c.rate;
        sound.bits = c.bits;
        for (size_t i = 0; i < c.bytes; ++i)
            sound.samples.push_back(UInt8(i * 37));
        const Bytes wave = wave_bytes(sound);
        Wave_Sound back;
        ASSERT_EQ(parse_wave(wave.data(), wave.size(), &back), wave_ok) << c.name;
        EXPECT_EQ(back.samples, sound.samples) << c.name;
        keep_seed("wave", c.name, wave);
    }
    for (bool with_sound : {false, true}) {
        Movie_Spec spec;
        spec.width = 8;
        spec.height = 6;
        spec.frames_per_second = 5;
        spec.frame_colours = {0xFF0000, 0x00FF00, 0x0000FF};
        if (with_sound) {
            spec.sound.channels = 1;
            spec.sound.rate = 8000;
            spec.sound.bits = 16;
            spec.sound.samples.assign(800, 0x20);
        }
        const fs::path path = scratch(with_sound ? "sound.mov" : "silent.mov");
        ASSERT_EQ(write_colour_movie(path.string(), spec), noErr);
        Movie movie = nullptr;
        ASSERT_EQ(open_movie(path.string(), &movie), noErr);
        EXPECT_EQ(movie_has_sound(movie), with_sound);
        EXPECT_NE(movie_frame_at(movie, movie_duration(movie) - 1), nullptr);
        close_movie(movie);
        keep_seed("movie", path.filename().string().substr(path.filename().string().rfind('_') + 1), file_bytes(path));
        fs::remove(path);
    }
}

TEST(ReaderSeeds, PictureFilesAndLinkFramesParse)
{
    struct Pict_Case {
        const char *name;
        Rect frame;
        bool text;
    } picts[] = {{"shapes.pct", {0, 0, 20, 30}, false}, {"offset_text.pct", {5, 7, 30, 40}, true}};
    for (const Pict_Case &c : picts) {
        PicHandle pic = recorded_picture(c.frame, c.text);
        Bytes file(512, 0); // the file header, then the picture
        const Bytes data = pict_to_bytes(pic);
        KillPicture(pic);
        EXPECT_EQ(check_pict_bytes(data.data(), data.size()), pict_ok) << c.name;
        file.insert(file.end(), data.begin(), data.end());
        keep_seed("pict_file", c.name, file);
    }
    // The first byte of a link seed is the size of the pieces the frames arrive in.
    std::string talk(1, char(6));
    const Link_Fields messages[] = {
        {link_connect, "Model", {}, {}},         {link_request, "Stock 1", "TEXT", {}},
        {link_data, "Stock 1", {}, "12.5\r"},    {link_advstart, "Flow", "TEXT", {}},
        {link_advdata, "Flow", {}, "3"},         {link_poke, "Rate", "TEXT", "0.25"},
        {link_execute, {}, {}, "[Run]"},         {link_advstop, "Flow", {}, {}},
    };
    for (const Link_Fields &m : messages)
        ASSERT_TRUE(append_link_frame(talk, m));
    for (UInt8 type : {link_ack, link_nack, link_bye})
        ASSERT_TRUE(append_link_frame(talk, type));
    Frame_Reader reader;
    std::memcpy(frame_reader_room(reader, talk.size() - 1), talk.data() + 1, talk.size() - 1);
    reader.end += talk.size() - 1;
    size_t parsed = 0;
    UInt8 type = 0;
    std::string_view body;
    while (next_link_frame(reader, &type, &body) == Frame_Status::frame) {
        Link_Fields fields;
        EXPECT_EQ(parse_link_body(type, body, &fields), Link_Parse::ok) << char(type);
        ++parsed;
    }
    EXPECT_EQ(parsed, std::size(messages) + 3);
    keep_seed("link_frames", "conversation", Bytes(talk.begin(), talk.end()));
    const std::string one_piece = char(63) + talk.substr(1);
    keep_seed("link_frames", "whole_reads", Bytes(one_piece.begin(), one_piece.end()));
}
