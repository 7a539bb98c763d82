/*
 * Turns bitmaps into PNG data and PNG data back into 32-bit pixels. Writing copies the wanted
 * rectangle into an opaque pixel array, moves that into a Cairo surface and lets Cairo encode it,
 * to a file or through a callback into a byte vector. Reading a file goes through Cairo too and
 * yields a whole image. Decoding from memory drives libpng directly and hands converted rows to
 * the caller's sink, so that only an interlaced image needs its kept rows held together.
 */
#include "toolbox/quickdraw/png.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/rect_utils.h"

// The result always has the size of the asked rectangle, even where that reaches past the bitmap.
// With bounds 0 to 10 and a rectangle from 8 to 12 across, the width is 4 and the last two columns
// stay white. A missing bitmap or an empty rectangle gives width 0, which surface_of_bits takes as
// its sign of failure.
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
            // Left unset when raster_get_pixel answers false, so it may be used only under that
            // test.
            UInt32 p;
            if (raster_get_pixel(bits, area.left + x, area.top + y, &p))
                image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = p | 0xFF000000u;
        }
    return image;
}

namespace {

// An opaque Cairo surface holding the image's rectangle; null when the image is empty or memory
// is short (err says which).
cairo_surface_t *surface_of_bits(const BitMap *bits, const Rect *r, OSErr *err)
{
    Png_Image image = image_of_bits(bits, r);
    // Covers a null bitmap or base address as well as an empty rectangle.
    if (image.width == 0) {
        *err = paramErr;
        return nullptr;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    // Cairo reports failure through an error surface and not a null pointer, so the status must be
    // asked, and the error surface is destroyed like a real one.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        *err = memFullErr;
        return nullptr;
    }
    // Cairo wants pending drawing flushed before its memory is touched directly, and must be told
    // afterwards that the memory changed.
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row because the surface's stride is Cairo's choice and need not be width * 4.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + Size(y) * stride, &image.pixels[size_t(y) * size_t(image.width)],
                    size_t(image.width) * 4);
    cairo_surface_mark_dirty(surface);
    *err = noErr;
    return surface;
}

// Cairo calls this repeatedly with successive pieces of the file, so each piece goes at the end of
// what is there.
cairo_status_t append_png_bytes(void *closure, const unsigned char *data, unsigned int length)
{
    auto *out = static_cast<std::vector<UInt8> *>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

OSErr write_png(const BitMap *bits, const Rect *r, const std::string &path)
{
    OSErr err;
    cairo_surface_t *surface = surface_of_bits(bits, r, &err);
    if (!surface)
        return err;
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? noErr : ioErr;
}

OSErr encode_png(const BitMap *bits, const Rect *r, std::vector<UInt8> *out)
{
    // Cleared before anything can fail, so that no bytes of an earlier call remain beside an
    // error.
    out->clear();
    OSErr err;
    cairo_surface_t *surface = surface_of_bits(bits, r, &err);
    if (!surface)
        return err;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_png_bytes, out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // The callback may already have received part of the file.
        out->clear();
        return memFullErr;
    }
    return noErr;
}

OSErr write_port_png(GrafPtr port, const std::string &path)
{
    if (!port)
        return paramErr;
    // portRect and portBits.bounds share the port's local coordinates, so a port on a shared image
    // writes its own part of it.
    return write_png(&port->portBits, &port->portRect, path);
}

OSErr read_png(const std::string &path, Png_Image *image)
{
    struct stat st;
    // Asked first to tell a missing file from an unreadable one, since a Cairo failure below
    // becomes ioErr. Whatever makes stat fail counts as not found.
    if (stat(path.c_str(), &st) != 0)
        return fnfErr;
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return ioErr;
    }
    cairo_surface_flush(surface);
    cairo_format_t format = cairo_image_surface_get_format(surface);
    // The loop below takes one 32-bit word per pixel with eight bits per colour, so surfaces laid
    // out otherwise are refused.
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
        // Cairo keeps ARGB32 colours multiplied by their alpha, so forcing the alpha to 0xFF
        // amounts to laying the image over black. Half-transparent white, 0x80808080, becomes
        // 0xFF808080. decode_png lays over white instead.
        const UInt32 *row = reinterpret_cast<const UInt32 *>(data + Size(y) * stride);
        for (int x = 0; x < image->width; ++x)
            image->pixels[size_t(y) * size_t(image->width) + size_t(x)] = row[x] | 0xFF000000u;
    }
    cairo_surface_destroy(surface);
    return noErr;
}

// --- Decoding PNG data in memory ---

namespace {

struct Png_Input {
    const UInt8 *data;
    size_t size;
    // Next byte to hand out; never above size, so size - at cannot wrap around.
    size_t at;
};

// What one decoding holds; the buffers are malloc'd so that an error's long jump out of the
// library leaves nothing to unwind.
struct Png_Decoding {
    Png_Input input;
    int max_width, max_height;
    const Png_Row_Sink *sink;
    UInt8 *rows;     // the rows libpng writes (all kept rows of an interlaced image)
    UInt8 *scratch;  // interlaced rows below the kept height
    UInt32 *pixels;  // one kept row for the sink
    bool stopped;    // the sink refused
};

void read_png_input(png_structp png, png_bytep out, png_size_t count)
{
    auto *in = static_cast<Png_Input *>(png_get_io_ptr(png));
    // libpng expects exactly count bytes or no return at all. With size 100 and at 96, a request
    // for 8 exceeds the 4 left and png_error jumps out.
    if (count > in->size - in->at)
        png_error(png, "truncated");
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

// libpng requires that an error handler not return; the jump lands in run_png_decoding with the
// value 1.
[[noreturn]] void png_failed(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void png_warned(png_structp, png_const_charp) {}

// RGBA bytes laid over white, as 0xFFRRGGBB.
void rgba_over_white(const UInt8 *rgba, int count, UInt32 *out)
{
    for (int x = 0; x < count; ++x, rgba += 4) {
        unsigned a = rgba[3];
        // Adding 127 rounds to the nearest value. For c = 100 and a = 128 this is (12800 + 32385 +
        // 127) / 255 = 177; a = 0 gives 255, plain white.
        auto over = [a](unsigned c) { return (c * a + 255u * (255u - a) + 127u) / 255u; };
        out[x] = 0xFF000000u | (over(rgba[0]) << 16) | (over(rgba[1]) << 8) | over(rgba[2]);
    }
}

// Only plain locals here: an error in libpng jumps back to the setjmp.
OSErr run_png_decoding(png_structp png, png_infop info, Png_Decoding *d)
{
    // The buffer pointers are kept in d, which lives in decode_png's frame, so they survive the
    // jump and are freed there.
    if (setjmp(png_jmpbuf(png)))
        return d->stopped ? memFullErr : paramErr;
    png_set_read_fn(png, &d->input, read_png_input);
    png_set_user_limits(png, 32767, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colour = png_get_color_type(png, info);
    // These settings bring grey, palette and 16-bit images alike to four bytes per pixel, R, G, B,
    // A. They must come before png_read_update_info, which works out the row size from them.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER); // no effect when alpha is already there
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    // rgba_over_white steps four bytes per pixel, so a row of another size must not reach it.
    if (width == 0 || height == 0 || row_bytes != size_t(width) * 4)
        return paramErr;
    int kept_w = int(std::min<png_uint_32>(width, png_uint_32(d->max_width)));
    int kept_h = int(std::min<png_uint_32>(height, png_uint_32(d->max_height)));
    // An interlaced image needs its kept rows in memory at full width. For a limit of 100 x 100,
    // one of 1000 x 50 needs 50000 pixels against 10000 and is refused; without interlacing it
    // would be cut to 100 x 50.
    if (passes > 1 && size_t(width) * size_t(kept_h) > size_t(d->max_width) * size_t(d->max_height))
        return paramErr;
    size_t kept_rows = passes > 1 ? size_t(kept_h) : 1;
    d->rows = static_cast<UInt8 *>(std::malloc(row_bytes * kept_rows));
    d->scratch = static_cast<UInt8 *>(std::malloc(row_bytes));
    d->pixels = static_cast<UInt32 *>(std::malloc(size_t(kept_w) * 4));
    if (!d->rows || !d->scratch || !d->pixels)
        return memFullErr;
    if (!d->sink->begin(d->sink->context, kept_w, kept_h)) {
        d->stopped = true;
        return memFullErr;
    }
    if (passes == 1) {
        for (int y = 0; y < kept_h; ++y) {
            // libpng writes the full row, even when only kept_w pixels of it are used, hence the
            // row_bytes allocation.
            png_read_row(png, d->rows, nullptr);
            rgba_over_white(d->rows, kept_w, d->pixels);
            if (!d->sink->row(d->sink->context, y, d->pixels)) {
                d->stopped = true;
                return memFullErr;
            }
        }
        return noErr; // rows past the kept height are never inflated
    }
    // Each pass fills in more pixels of the same rows, so the buffers must keep their contents
    // between passes, and a row is complete for the sink only after the last one. Rows below the
    // kept height must still be read to reach the next pass.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, y < png_uint_32(kept_h) ? d->rows + row_bytes * y : d->scratch, nullptr);
    for (int y = 0; y < kept_h; ++y) {
        rgba_over_white(d->rows + row_bytes * size_t(y), kept_w, d->pixels);
        if (!d->sink->row(d->sink->context, y, d->pixels)) {
            d->stopped = true;
            return memFullErr;
        }
    }
    return noErr;
}

} // namespace

OSErr decode_png(const UInt8 *data, size_t size, int max_width, int max_height, const Png_Row_Sink &sink)
{
    // The size is tested before png_sig_cmp reads eight bytes. Limits of at least 1 keep the later
    // casts to unsigned types correct.
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0 || max_width < 1 || max_height < 1)
        return paramErr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png)
        return memFullErr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return memFullErr;
    }
    // Reading starts at 0, signature included, because libpng has not been told that it was
    // already checked.
    Png_Decoding d = {{data, size, 0}, max_width, max_height, &sink, nullptr, nullptr, nullptr, false};
    OSErr err = run_png_decoding(png, info, &d);
    // Reached after success, refusal and a libpng error alike; buffers not yet allocated are null,
    // which free accepts.
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(d.rows);
    std::free(d.scratch);
    std::free(d.pixels);
    return err;
}
