// Checks pixels of an X window dump (the frame buffer file that Xvfb keeps with -fbdir):
//   xwd_check FILE CHECK [CHECK ...]
// where each CHECK is either "X Y RRGGBB" (that pixel has that colour), "dark X1 Y1 X2 Y2"
// (some pixel of the rectangle, corners included, is dark: each channel below 0x60, as text is) or
// "find RRGGBB X1 Y1 X2 Y2" (some pixel of the rectangle has that colour: the first, by rows from
// the top, each from the left, is printed as "X Y").
// Exits 0 when every check holds, 1 when one fails, 2 when the file cannot be read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t be32(const std::vector<unsigned char> &d, std::size_t at)
{
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) |
           d[at + 3];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: xwd_check FILE X Y RRGGBB|dark X1 Y1 X2 Y2 ...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 100) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // Header fields, 32-bit big-endian, in the dump format's order.
    std::uint32_t header_size = be32(d, 0), width = be32(d, 16), height = be32(d, 20);
    std::uint32_t byte_order = be32(d, 28), bits_per_pixel = be32(d, 44), bytes_per_line = be32(d, 48);
    std::uint32_t ncolors = be32(d, 76);
    if (bits_per_pixel != 32) {
        std::fprintf(stderr, "only 32-bit dumps are read (this one has %u)\n", bits_per_pixel);
        return 2;
    }
    std::size_t data = std::size_t(header_size) + std::size_t(ncolors) * 12;
    // The colour of a pixel, or -1 outside the screen.
    auto pixel = [&](long x, long y) -> long {
        if (x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height)
            return -1;
        std::size_t at = data + std::size_t(y) * bytes_per_line + std::size_t(x) * 4;
        if (at + 4 > d.size())
            return -1;
        std::uint32_t px = byte_order == 0
                               ? (std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16))
                               : be32(d, at) & 0xFFFFFF;
        return long(px & 0xFFFFFF);
    };
    int failures = 0;
    for (int i = 2; i < argc;) {
        if (std::string(argv[i]) == "dark" && i + 4 < argc) {
            long x1 = std::strtol(argv[i + 1], nullptr, 10), y1 = std::strtol(argv[i + 2], nullptr, 10);
            long x2 = std::strtol(argv[i + 3], nullptr, 10), y2 = std::strtol(argv[i + 4], nullptr, 10);
            bool found = false;
            for (long y = y1; y <= y2 && !found; ++y)
                for (long x = x1; x <= x2 && !found; ++x) {
                    long px = pixel(x, y);
                    found = px >= 0 && ((px >> 16) & 0xFF) < 0x60 && ((px >> 8) & 0xFF) < 0x60 && (px & 0xFF) < 0x60;
                }
            if (!found) {
                std::fprintf(stderr, "nothing dark in (%ld, %ld)-(%ld, %ld)\n", x1, y1, x2, y2);
                failures++;
            }
            i += 5;
            continue;
        }
        if (std::string(argv[i]) == "find" && i + 5 < argc) {
            std::uint32_t want = std::uint32_t(std::strtoul(argv[i + 1], nullptr, 16));
            long x1 = std::strtol(argv[i + 2], nullptr, 10), y1 = std::strtol(argv[i + 3], nullptr, 10);
            long x2 = std::strtol(argv[i + 4], nullptr, 10), y2 = std::strtol(argv[i + 5], nullptr, 10);
            bool found = false;
            for (long y = y1; y <= y2 && !found; ++y)
                for (long x = x1; x <= x2 && !found; ++x)
                    if (pixel(x, y) == long(want)) {
                        std::printf("%ld %ld\n", x, y);
                        found = true;
                    }
            if (!found) {
                std::fprintf(stderr, "no %06x in (%ld, %ld)-(%ld, %ld)\n", want, x1, y1, x2, y2);
                failures++;
            }
            i += 6;
            continue;
        }
        if (i + 2 >= argc) {
            std::fprintf(stderr, "a check needs X Y RRGGBB\n");
            return 2;
        }
        long x = std::strtol(argv[i], nullptr, 10), y = std::strtol(argv[i + 1], nullptr, 10);
        std::uint32_t want = std::uint32_t(std::strtoul(argv[i + 2], nullptr, 16));
        i += 3;
        long px = pixel(x, y);
        if (px < 0) {
            std::fprintf(stderr, "(%ld, %ld) lies outside the %ux%u screen\n", x, y, width, height);
            failures++;
        } else if (std::uint32_t(px) != want) {
            std::fprintf(stderr, "(%ld, %ld) is %06lx, expected %06x\n", x, y, px, want);
            failures++;
        }
    }
    return failures ? 1 : 0;
}
