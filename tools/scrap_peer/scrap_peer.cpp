// A small program on the scrap for the desktop clipboard test: one copy puts flavours and
// serves them, another (or xclip) reads them. Modes:
//   put [MB]           puts the text "Größe" CR "2", a stream of MB megabytes (5) as 'QRLS' and a
//                      picture, prints "ready" and serves them for a minute (or until killed)
//   get [MB]           reads the three back and checks them byte for byte; prints the time the
//                      stream took
//   text               prints the 'TEXT' flavour as hexadecimal Mac Roman bytes
//   none               checks that no 'TEXT' comes, and within how long
//   stream-file PATH   checks that the 'QRLS' flavour holds the bytes of the file, and prints the
//                      time it took
//   write-stream MB PATH  writes the stream that "put MB" puts
//   check-png PATH     checks that the PNG file is the picture drawn at its frame
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/time.h"

namespace {

const std::string text = "Gr\x9A\xA7" "e\r2"; // Mac Roman

std::vector<UInt8> stream_of(long megabytes)
{
    std::vector<UInt8> s(size_t(megabytes) << 20);
    UInt32 x = 12345;
    for (UInt8 &b : s) {
        x = x * 1103515245u + 12345u;
        b = UInt8(x >> 16);
    }
    return s;
}

// The picture in the scrap's form: a filled rectangle and an oval in a 120 x 80 frame.
std::vector<UInt8> picture()
{
    Rect bounds = {0, 0, 200, 200};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    CGrafPtr saved;
    GDHandle device;
    GetGWorld(&saved, &device);
    SetGWorld(world, nullptr);
    Rect frame = {10, 20, 90, 140};
    PicHandle pic = OpenPicture(&frame);
    Rect r = {20, 30, 50, 90};
    PaintRect(&r);
    Rect o = {40, 60, 85, 135};
    FrameOval(&o);
    ClosePicture();
    SetGWorld(saved, device);
    DisposeGWorld(world);
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*pic);
    std::vector<UInt8> out(p, p + GetHandleSize(reinterpret_cast<Handle>(pic)));
    KillPicture(pic);
    return out;
}

// The flavour, or empty with *err set.
std::vector<UInt8> flavour(ResType type, SInt32 *err)
{
    Handle h = NewHandle(0);
    SInt32 offset;
    SInt32 n = GetScrap(h, type, &offset);
    std::vector<UInt8> out;
    *err = n < 0 ? n : 0;
    if (n > 0) {
        const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
        out.assign(p, p + n);
    }
    DisposeHandle(h);
    return out;
}

bool same(const char *what, const std::vector<UInt8> &got, const std::vector<UInt8> &expected, SInt32 err)
{
    if (err == 0 && got == expected)
        return true;
    std::fprintf(stderr, "%s: %zu bytes (error %d), expected %zu\n", what, got.size(), int(err), expected.size());
    return false;
}

long megabytes_arg(int argc, char **argv, int at)
{
    long mb = argc > at ? std::atol(argv[at]) : 5;
    return mb < 1 ? 1 : mb;
}

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int put(long megabytes)
{
    open_backend("scrap peer");
    std::vector<UInt8> stream = stream_of(megabytes), pict = picture();
    ZeroScrap();
    if (PutScrap(SInt32(text.size()), kScrapText, text.data()) != noErr ||
        PutScrap(SInt32(stream.size()), kScrapStream, stream.data()) != noErr ||
        PutScrap(SInt32(pict.size()), kScrapPicture, pict.data()) != noErr) {
        std::fprintf(stderr, "put failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    UInt32 start = TickCount();
    while (TickCount() - start < 60 * 60 && !take_close_request()) {
        EventRecord e;
        WaitNextEvent(everyEvent, &e, 6, nullptr);
    }
    return 0;
}

int get(long megabytes)
{
    SInt32 err = 0;
    std::vector<UInt8> got = flavour(kScrapText, &err);
    bool ok = same("TEXT", got, std::vector<UInt8>(text.begin(), text.end()), err);
    // The stream is timed into a handle, as the program takes it.
    std::vector<UInt8> expected = stream_of(megabytes);
    Handle h = NewHandle(0);
    SInt32 offset;
    auto t = std::chrono::steady_clock::now();
    SInt32 n = GetScrap(h, kScrapStream, &offset);
    double ms = ms_since(t);
    if (n != SInt32(expected.size()) || std::memcmp(*h, expected.data(), expected.size()) != 0) {
        std::fprintf(stderr, "QRLS: %d bytes, expected %zu\n", int(n), expected.size());
        ok = false;
    }
    DisposeHandle(h);
    got = flavour(kScrapPicture, &err);
    ok = same("PICT", got, picture(), err) && ok;
    std::printf("stream of %ld MB read in %.0f ms\n", megabytes, ms);
    return ok ? 0 : 1;
}

int print_text()
{
    SInt32 err;
    std::vector<UInt8> got = flavour(kScrapText, &err);
    if (err) {
        std::printf("error %d\n", int(err));
        return 1;
    }
    for (UInt8 b : got)
        std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

int expect_none()
{
    auto t = std::chrono::steady_clock::now();
    SInt32 n = GetScrap(nullptr, kScrapText, nullptr);
    double ms = ms_since(t);
    std::printf("answer %d after %.0f ms\n", int(n), ms);
    return n == noTypeErr && ms < 5000 ? 0 : 1;
}

int stream_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<UInt8> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SInt32 err = 0;
    auto t = std::chrono::steady_clock::now();
    std::vector<UInt8> got = flavour(kScrapStream, &err);
    std::printf("stream of %zu bytes read in %.0f ms\n", got.size(), ms_since(t));
    return same("QRLS", got, expected, err) ? 0 : 1;
}

int write_stream(long megabytes, const char *path)
{
    std::vector<UInt8> s = stream_of(megabytes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(s.data()), std::streamsize(s.size()));
    return out ? 0 : 1;
}

int check_png(const char *path)
{
    Png_Image got;
    if (read_png(path, &got) != noErr) {
        std::fprintf(stderr, "%s is not a PNG\n", path);
        return 1;
    }
    std::vector<UInt8> pict = picture();
    Handle h = nullptr;
    PtrToHand(pict.data(), &h, Size(pict.size()));
    PicHandle pic = reinterpret_cast<PicHandle>(h);
    Rect f = (**pic).picFrame;
    SInt16 w = SInt16(f.right - f.left), ht = SInt16(f.bottom - f.top);
    Rect bounds = {0, 0, ht, w};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    DrawPicture(pic, &bounds);
    Png_Image expected = image_of_bits(&world->portBits, &bounds);
    if (got.width != w || got.height != ht || got.pixels != expected.pixels) {
        std::fprintf(stderr, "the PNG is %dx%d, the picture's frame %dx%d%s\n", got.width, got.height, w, ht,
                     got.width == w && got.height == ht ? ", the pixels differ" : "");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "put")
        return put(megabytes_arg(argc, argv, 2));
    if (mode == "get")
        return get(megabytes_arg(argc, argv, 2));
    if (mode == "text")
        return print_text();
    if (mode == "none")
        return expect_none();
    if (mode == "stream-file" && argc > 2)
        return stream_file(argv[2]);
    if (mode == "write-stream" && argc > 3)
        return write_stream(megabytes_arg(argc, argv, 2), argv[3]);
    if (mode == "check-png" && argc > 2)
        return check_png(argv[2]);
    std::fprintf(stderr, "usage: scrap_peer put|get [MB] | text | none | stream-file PATH | "
                         "write-stream MB PATH | check-png PATH\n");
    return 2;
}
