// JPEG images: a picture made from JPEG data draws the pixels that the decoder gives, the image is
// cut to the size asked for, and damaged data are refused.
#include "tests/toolbox/jpeg_samples.h"
#include "toolbox/pictures/jpeg.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"

#include <gtest/gtest.h>

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime calls these on every allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, std::size_t),
                                                         void (*)(const volatile void *));
#endif

namespace {

struct Decoded {
    int width = 0, height = 0, rows = 0;
    std::vector<UInt32> pixels;
};

Decoded decode(const std::vector<UInt8> &bytes, int max_w, int max_h, OSErr *err)
{
    Decoded d;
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
                             ++d->rows;
                             return true;
                         },
                         &d};
    *err = decode_jpeg(bytes.data(), bytes.size(), max_w, max_h, sink);
    return d;
}

} // namespace

TEST(Jpeg, APictureOfTheImageDrawsTheDecodedPixels)
{
    for (bool grey : {false, true}) {
        const std::vector<UInt8> bytes = gradient_jpeg(70, 90, grey); // more rows than one band
        OSErr err = noErr;
        const Decoded d = decode(bytes, 1000, 1000, &err);
        ASSERT_EQ(err, noErr);
        ASSERT_EQ(d.width, 70);
        ASSERT_EQ(d.height, 90);
        PicHandle pic = picture_from_jpeg(bytes.data(), bytes.size(), 1000, 1000, &err);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ((**pic).picFrame.bottom, 90);
        EXPECT_EQ((**pic).picFrame.right, 70);
        GWorldPtr world = nullptr;
        Rect r = {0, 0, 90, 70};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        CGrafPtr port;
        GDHandle device;
        GetGWorld(&port, &device);
        SetGWorld(world, nullptr);
        DrawPicture(pic, &r);
        SetGWorld(port, device);
        int differ = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 70; ++x)
                differ += (pixmap_row(*world->portPixMap, y)[x] & 0xFFFFFF) != (d.pixels[size_t(y * 70 + x)] & 0xFFFFFF);
        EXPECT_EQ(differ, 0) << (grey ? "grey" : "colour");
        DisposeGWorld(world);
        KillPicture(pic);
    }
}

TEST(Jpeg, CutsToTheSizeAskedFor)
{
    OSErr err = noErr;
    const Decoded d = decode(gradient_jpeg(40, 30, false), 25, 10, &err);
    EXPECT_EQ(err, noErr);
    EXPECT_EQ(d.width, 25);
    EXPECT_EQ(d.height, 10);
}

TEST(Jpeg, RefusesDamagedData)
{
    const std::vector<UInt8> good = gradient_jpeg(32, 32, false);
    const std::vector<std::vector<UInt8>> bad = {
        std::vector<UInt8>(good.begin(), good.begin() + long(good.size() / 2)), // cut short
        std::vector<UInt8>(good.begin(), good.begin() + 3),                    // the marker alone
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},                            // not a JPEG
    };
    for (const auto &bytes : bad) {
        OSErr err = noErr;
        decode(bytes, 100, 100, &err);
        EXPECT_EQ(err, paramErr) << bytes.size() << " bytes";
        PicHandle pic = picture_from_jpeg(bytes.data(), bytes.size(), 100, 100, &err);
        EXPECT_EQ(pic, nullptr);
    }
    std::vector<UInt8> header_damaged = good;
    for (size_t i = 20; i < 60 && i < header_damaged.size(); ++i)
        header_damaged[i] = 0xFF;
    OSErr err = noErr;
    decode(header_damaged, 100, 100, &err);
    EXPECT_NE(err, noErr);
}

// A cut image ends at the cut: no padded rows reach the sink after it, for a baseline image read
// row by row or a progressive one read whole before its first row.
TEST(Jpeg, ACutImageStopsWhereItsDataEnd)
{
    for (const bool progressive : {false, true}) {
        const std::vector<UInt8> whole = gradient_jpeg(16, 2048, false, progressive);
        const std::vector<UInt8> cut(whole.begin(), whole.begin() + long(whole.size() / 4));
        OSErr err = noErr;
        const Decoded d = decode(cut, 4096, 4096, &err);
        EXPECT_EQ(err, paramErr) << progressive;
        EXPECT_LT(d.rows, 2048 / 2) << progressive;
    }
}

#if defined(__SANITIZE_ADDRESS__)
namespace {
bool g_watching = false;
std::size_t g_largest_block = 0;
void note_block(const volatile void *, std::size_t size)
{
    if (g_watching)
        g_largest_block = std::max(g_largest_block, size);
}
void note_free(const volatile void *) {}
} // namespace

// A progressive image is held whole while it is read: one whose header asks for 16000 x 16000
// pixels (a few hundred bytes) is refused without its hundreds of megabytes being taken.
TEST(Jpeg, AHugeProgressiveImageIsRefusedWithoutItsMemory)
{
    std::vector<UInt8> bytes = gradient_jpeg(16, 16, false, true);
    size_t at = 0;
    while (at + 9 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0xC2))
        ++at;
    ASSERT_LT(at + 9, bytes.size());
    for (size_t i : {at + 5, at + 7}) { // height, width
        bytes[i] = UInt8(16000 >> 8);
        bytes[i + 1] = UInt8(16000 & 0xFF);
    }
    __sanitizer_install_malloc_and_free_hooks(note_block, note_free); // stays installed, watching or not
    g_largest_block = 0;
    g_watching = true;
    OSErr err = noErr;
    const Decoded d = decode(bytes, 4096, 4096, &err);
    g_watching = false;
    EXPECT_EQ(err, paramErr);
    EXPECT_EQ(d.rows, 0);
    EXPECT_LT(g_largest_block, std::size_t(64) << 20);
}
#endif
