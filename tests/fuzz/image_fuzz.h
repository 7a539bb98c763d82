// What the picture fuzz targets share: the offscreen world they draw in, and for PNG and JPEG an
// image decoded whole and cut, the sizes the sink learns checked against the rows it gets, and the
// picture made of it checked and drawn.
#pragma once

#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/png.h"

#include <cstddef>
#include <cstdlib>

// The first call makes a 32-bit offscreen world of side x side pixels and draws in it from then on.
inline void set_fuzz_world(SInt16 side)
{
    static GWorldPtr world = nullptr;
    if (world)
        return;
    Rect bounds = {0, 0, side, side};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr)
        std::abort();
    SetGWorld(world, nullptr);
}

struct Image_Count {
    int width = -1, height = -1, rows = 0, max_width = 0, max_height = 0;
};

inline bool image_begin(void *context, int width, int height)
{
    auto *c = static_cast<Image_Count *>(context);
    if (c->width >= 0 || width <= 0 || height <= 0 || width > c->max_width || height > c->max_height)
        std::abort(); // one begin, with a kept size inside the limits
    c->width = width;
    c->height = height;
    return true;
}

inline bool image_row(void *context, int y, const UInt32 *pixels)
{
    auto *c = static_cast<Image_Count *>(context);
    if (c->width < 0 || y < 0 || y >= c->height || !pixels)
        std::abort();
    volatile UInt32 last = pixels[c->width - 1]; // the whole row is there
    (void)last;
    ++c->rows;
    return true;
}

using Image_Decoder = OSErr (*)(const UInt8 *, size_t, int, int, const Png_Row_Sink &);
using Image_Picture = PicHandle (*)(const UInt8 *, size_t, int, int, OSErr *);

inline void fuzz_image(const UInt8 *data, size_t size, Image_Decoder decode, Image_Picture picture)
{
    for (int limit : {4096, 7}) {
        Image_Count count;
        count.max_width = count.max_height = limit;
        const Png_Row_Sink sink{image_begin, image_row, &count};
        if (decode(data, size, limit, limit, sink) == noErr && count.rows != count.height)
            std::abort();
    }
    set_fuzz_world(32);
    OSErr err = noErr;
    PicHandle pic = picture(data, size, 512, 512, &err);
    if (!pic)
        return;
    if (check_picture(pic) != pict_ok)
        std::abort(); // what the conversion makes must be a sound picture
    Rect dst = {0, 0, 32, 32};
    DrawPicture(pic, &dst);
    KillPicture(pic);
}
