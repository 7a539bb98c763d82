// Pictures of media tabs: the PICT header checks, PNG and JPEG images converted to pictures that
// draw the pixels of a direct draw, a file beside the image never overwritten and a short write
// leaving no file, a picture file that changed read again, and a tab out of sight not drawn.
#include "story/media/media_tabs.h"
#include "story/media/pictures.h"
#include "tests/story/media/media_fixture.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/jpeg.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"

#include <chrono>

namespace {

// Holds an off-screen world and makes it the current port for as long as the object lives, so
// drawing calls in the same scope land in its pixels. The earlier port and device are saved first
// and set again before the world is disposed, so the current port is never one that has gone.
struct World {
    GWorldPtr world = nullptr;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    World(SInt16 width, SInt16 height)
    {
        Rect r = {0, 0, height, width};
        GetGWorld(&port, &device);
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
    }
    ~World()
    {
        SetGWorld(port, device);
        DisposeGWorld(world);
    }
    // Takes the column first and the row second. The top byte of the 32-bit pixel is masked off,
    // so comparisons see only red, green and blue.
    UInt32 pixel(int h, int v) const { return pixmap_row(*world->portPixMap, v)[h] & 0xFFFFFF; }
};

std::vector<UInt8> fixture(const char *name) { return file_bytes(std::string(QUOREL_FIXTURES) + "/media/" + name); }

// The picture data (after the file header) of a recorded frame-sized picture.
std::vector<UInt8> pict_data(Rect frame)
{
    // OpenPicture records into the current port, so a world must be current before it is called.
    World w(frame.right, frame.bottom);
    PicHandle pic = OpenPicture(&frame);
    PaintRect(&frame);
    ClosePicture();
    std::vector<UInt8> data = pict_to_bytes(pic);
    KillPicture(pic);
    return data;
}

std::vector<UInt8> with_header(std::vector<UInt8> data)
{
    data.insert(data.begin(), 512, 0);
    return data;
}

// Pixels lie row by row without padding, so pixel (x, y) is at y * width + x.
struct Decoded {
    int width = 0, height = 0;
    std::vector<UInt32> pixels;
};

// Decodes straight to memory, without a picture in between, to give the reference that the
// converted pictures are compared with. A decoding error fails the test but still returns, so the
// caller has to check the size before relying on the pixels.
Decoded decode_image(const std::vector<UInt8> &bytes)
{
    Decoded d;
    // The first callback receives the size and allocates the pixels, and the second copies one row
    // into its place. The size has to arrive before any row, or the copy would write into an empty
    // vector. The lambdas capture nothing and reach the result through the context pointer passed
    // last.
    Png_Row_Sink sink = {[](void *c, int w, int h) {
                             auto *d = static_cast<Decoded *>(c);
                             d->width = w;
                             d->height = h;
                             d->pixels.assign(size_t(w) * size_t(h), 0);
                             return true;
                         },
                         [](void *c, int y, const UInt32 *px) {
                             auto *d = static_cast<Decoded *>(c);
                             std::copy(px, px + d->width, d->pixels.begin() + std::ptrdiff_t(y) * d->width);
                             return true;
                         },
                         &d};
    const OSErr err = bytes_are_png(bytes.data(), bytes.size())
                          ? decode_png(bytes.data(), bytes.size(), 4096, 4096, sink)
                          : decode_jpeg(bytes.data(), bytes.size(), 4096, 4096, sink);
    EXPECT_EQ(err, noErr);
    return d;
}

using Pictures = Media_Test;

} // namespace

TEST_F(Pictures, HeaderChecksOfPictureFiles)
{
    // Rect runs top, left, bottom, right, so this frame is 20 high and 30 wide; the 30 is what the
    // frame check below expects.
    std::vector<UInt8> v2 = pict_data(Rect{0, 0, 20, 30});
    std::vector<UInt8> v1 = v2;
    v1[10] = 0x11; // version 1: opcode 0x11, version 0x01
    v1[11] = 0x01;
    std::vector<UInt8> bad_version = v2;
    // In version 2 data, bytes 10 and 11 hold the version opcode and bytes 12 and 13 hold 0x02FF.
    // Changing only the last byte leaves a header that is right up to the version number.
    bad_version[13] = 0xFE;
    std::vector<UInt8> empty_frame = v2;
    // After the two size bytes the frame starts at byte 2 with top, and bottom is at bytes 6 and
    // 7. Copying top over bottom turns 20 into 0, while right stays 30, so only the height is
    // empty.
    empty_frame[6] = empty_frame[2]; // bottom = top
    empty_frame[7] = empty_frame[3];
    // The 520-byte case leaves 8 bytes after the 512-byte file header, fewer than the 10 that the
    // size and frame take. A null message means that the file opens and nothing is told.
    struct Case {
        const char *what;
        std::vector<UInt8> bytes;
        bool opens;
        const char *told; // the start of the message shown when not reading a document
    } cases[] = {
        {"version 2", with_header(v2), true, nullptr},
        {"version 1", with_header(v1), true, nullptr},
        {"512 bytes", std::vector<UInt8>(512, 0), false, "911 \""},
        {"header cut", std::vector<UInt8>(520, 0), false, "911 \""},
        {"bad version", with_header(bad_version), false, "911 \""},
        {"empty frame", with_header(empty_frame), false, "911 The picture file"},
    };
    for (Case &c : cases) {
        write("p.pct", c.bytes);
        for (bool reading : {true, false}) {
            // Cleared on each pass so that the count below covers this one open.
            alerts().clear();
            set_reading_media(reading);
            File_Location location;
            set_name(&location, path("p.pct"));
            Handle record = open_picture_file(&location, nullptr);
            // Reset before any check runs, so a failed assertion cannot leave the reading state on
            // for later tests.
            set_reading_media(false);
            EXPECT_EQ(record != nullptr, c.opens) << c.what;
            if (record) {
                EXPECT_EQ(picture_record_frame(record, &location, nullptr).right, 30) << c.what;
                dispose_picture_record(record);
            }
            // While a document is being read, a bad file still gives a null record but raises no
            // alert.
            if (reading || !c.told) {
                EXPECT_TRUE(alerts().empty()) << c.what;
            } else {
                ASSERT_EQ(alerts().size(), 1u) << c.what;
                // Searching backwards from position 0 can match only at the start, so this tests
                // for a prefix.
                EXPECT_EQ(alerts()[0].rfind(c.told, 0), 0u) << c.what << ": " << alerts()[0];
            }
        }
    }
}

TEST_F(Pictures, ImagesConvertToPicturesThatDrawTheSamePixels)
{
    for (const char *image : {"checks.png", "gradient.jpg"}) {
        const std::vector<UInt8> bytes = fixture(image);
        const Decoded direct = decode_image(bytes);
        // Without this, an image that failed to decode would have no pixels to compare and the
        // loops below would find no difference.
        ASSERT_GT(direct.width, 0);
        // "checks.png" gives "checks", so with "checks.pct" already taken the expected new name is
        // "checks2.pct".
        const std::string base = std::string(image).substr(0, std::string(image).find('.'));
        write(image, bytes);
        write(base + ".pct", {'k', 'e', 'e', 'p'}); // a file that must stay as it is
        alerts().clear();
        File_Location location;
        set_name(&location, path(image));
        Handle record = open_picture_file(&location, nullptr);
        ASSERT_NE(record, nullptr) << image;
        // Opening an image also changes the location, which now names the new picture file. The
        // later open and draw calls therefore work on that file and not on the image.
        EXPECT_EQ(name_of(location), path(base + "2.pct")) << "a free name beside the image";
        EXPECT_EQ(file_bytes(path(base + ".pct")), (std::vector<UInt8>{'k', 'e', 'e', 'p'})) << "never overwritten";
        EXPECT_EQ(file_bytes(path(image)), bytes);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].rfind("741 ", 0), 0u) << "the user is told of the new file";
        // The picture in the record, and the file written, draw what the decoder gives.
        for (bool from_file : {false, true}) {
            // A new world for each pass keeps the pixels drawn from memory from passing for those
            // drawn from the file.
            World w(SInt16(direct.width), SInt16(direct.height));
            Rect r = {0, 0, SInt16(direct.height), SInt16(direct.width)};
            Handle drawn = record;
            if (from_file) {
                drawn = open_picture_file(&location, nullptr);
                ASSERT_NE(drawn, nullptr);
                // The record made by the conversion holds its picture in memory, whereas one
                // opened from a picture file holds none and needs the location when it draws.
                EXPECT_EQ(picture_record_picture(drawn), nullptr) << "a file's picture is read at each draw";
            }
            ASSERT_TRUE(draw_picture_record(drawn, &location, nullptr, &r)) << image;
            // Mismatches are summed, each comparison adding 0 or 1, so a bad picture gives one
            // failure with a count instead of one failure per pixel.
            int differ = 0;
            for (int y = 0; y < direct.height; ++y)
                for (int x = 0; x < direct.width; ++x)
                    differ += w.pixel(x, y) != (direct.pixels[size_t(y * direct.width + x)] & 0xFFFFFF);
            EXPECT_EQ(differ, 0) << image << (from_file ? " from its file" : " in memory");
            // In the first pass drawn is the same handle as record, which is disposed after the
            // loop; disposing it here too would free it twice.
            if (from_file)
                dispose_picture_record(drawn);
        }
        dispose_picture_record(record);
    }
}

TEST_F(Pictures, AFailedConversionLeavesNoFile)
{
    write("checks.png", fixture("checks.png"));
    set_file_write_limit(600); // the header and part of the picture
    std::string image = path("checks.png");
    EXPECT_EQ(convert_image_to_pict(&image, nullptr), -1);
    // A failed conversion leaves the caller's path as it was, so it still names the image.
    EXPECT_EQ(image, path("checks.png"));
    EXPECT_FALSE(std::filesystem::exists(path("checks.pct"))) << "the short file is deleted";
    // Lifts the limit, so the failures below come from the files themselves and not from a short
    // write.
    set_file_write_limit(-1);
    // The full PNG signature and a first chunk length of 13, then nothing: the file is recognised
    // as PNG but cannot be decoded. The other two names cover a file that is no image and one that
    // does not exist.
    write("broken.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13});
    write("text.txt", {'h', 'i'});
    for (const char *name : {"broken.png", "text.txt", "gone.png"}) {
        std::string p = path(name);
        EXPECT_EQ(convert_image_to_pict(&p, nullptr), -1) << name;
    }
    write("ready.pct", with_header(pict_data(Rect{0, 0, 5, 5})));
    std::string ready = path("ready.pct");
    // The result 0 means the path can be used as a picture, and -1 means that it cannot.
    EXPECT_EQ(convert_image_to_pict(&ready, nullptr), 0) << "a PICT stays as it is";
    // The four files are checks.png, broken.png, text.txt and ready.pct, all written by the test.
    // A leftover from any of the conversions would make it five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 4);
}

TEST_F(Pictures, AChangedFileIsReadAgain)
{
    write("p.pct", with_header(pict_data(Rect{0, 0, 20, 30})));
    File_Location location;
    set_name(&location, path("p.pct"));
    Handle record = open_picture_file(&location, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(picture_record_frame(record, &location, nullptr).right, 30);
    write("p.pct", with_header(pict_data(Rect{0, 0, 50, 70})));
    // Two writes in quick succession can carry the same modification time, so the time is moved on
    // to make the change certain to show.
    std::filesystem::last_write_time(path("p.pct"),
                                     std::filesystem::last_write_time(path("p.pct")) + std::chrono::seconds(5));
    // The same record, not opened again, now gives the new width of 70 in place of 30.
    EXPECT_EQ(picture_record_frame(record, &location, nullptr).right, 70);
    dispose_picture_record(record);
}

TEST_F(Pictures, ATabOutOfSightIsNotDrawn)
{
    write("p.pct", with_header(pict_data(Rect{0, 0, 20, 20})));
    // The tab starts with nothing but a location, so the draw call has to open the picture itself.
    Media_Tab tab{};
    set_name(&tab.location, path("p.pct"));
    World w(40, 40);
    // Starts at 100 in a world of 40 by 40, so no part of it can be seen.
    Rect outside = {100, 100, 120, 120};
    EXPECT_TRUE(draw_tab_picture(&tab, w.world, &outside)) << "nothing visible counts as done";
    EXPECT_TRUE(draw_tab_picture_buffered(&tab, w.world, &outside));
    Rect inside = {10, 10, 30, 30};
    EXPECT_TRUE(draw_tab_picture_buffered(&tab, w.world, &inside));
    // The recorded picture is a frame painted solid black, so (15, 15) within the 10 to 30 square
    // is black and (5, 5) outside it keeps the white background.
    EXPECT_EQ(w.pixel(15, 15), 0x000000u) << "drawn through the off-screen world";
    EXPECT_EQ(w.pixel(5, 5), 0xFFFFFFu);
    close_picture_tab(&tab);
}
