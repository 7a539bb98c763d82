#include "toolbox/quickdraw/png.h"

#include <cairo.h>

#include <cstring>
#include <sys/stat.h>

#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/rect_utils.h"

Png_Image image_of_bits(const BitMap *bits, const Rect *r)
{
    Png_Image image;
    if (!bits || !bits->baseAddr)
        return image;
    Rect area = r ? *r : bits->bounds;
    if (EmptyRect(&area))
        return image;
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    image.pixels.assign(size_t(image.width) * size_t(image.height), 0xFFFFFFFFu);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            UInt32 p;
            if (raster_get_pixel(bits, area.left + x, area.top + y, &p))
                image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = p | 0xFF000000u;
        }
    return image;
}

OSErr write_png(const BitMap *bits, const Rect *r, const std::string &path)
{
    Png_Image image = image_of_bits(bits, r);
    if (image.width == 0)
        return paramErr;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return memFullErr;
    }
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + Size(y) * stride, &image.pixels[size_t(y) * size_t(image.width)],
                    size_t(image.width) * 4);
    cairo_surface_mark_dirty(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? noErr : ioErr;
}

OSErr write_port_png(GrafPtr port, const std::string &path)
{
    if (!port)
        return paramErr;
    return write_png(&port->portBits, &port->portRect, path);
}

OSErr read_png(const std::string &path, Png_Image *image)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return fnfErr;
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return ioErr;
    }
    cairo_surface_flush(surface);
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
        cairo_surface_destroy(surface);
        return ioErr;
    }
    image->width = cairo_image_surface_get_width(surface);
    image->height = cairo_image_surface_get_height(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    image->pixels.resize(size_t(image->width) * size_t(image->height));
    for (int y = 0; y < image->height; ++y) {
        const UInt32 *row = reinterpret_cast<const UInt32 *>(data + Size(y) * stride);
        for (int x = 0; x < image->width; ++x)
            image->pixels[size_t(y) * size_t(image->width) + size_t(x)] = row[x] | 0xFF000000u;
    }
    cairo_surface_destroy(surface);
    return noErr;
}
