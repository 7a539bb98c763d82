// Checks pixels of an X window dump (the frame buffer file that Xvfb keeps with -fbdir):
//   xwd_check FILE X Y RRGGBB [X Y RRGGBB ...]
// Exits 0 when every pixel has its colour, 1 when one differs, 2 when the file cannot be read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: xwd_check FILE X Y RRGGBB ...\n");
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
    int failures = 0;
    for (int i = 2; i + 2 < argc; i += 3) {
        long x = std::strtol(argv[i], nullptr, 10), y = std::strtol(argv[i + 1], nullptr, 10);
        std::uint32_t want = std::uint32_t(std::strtoul(argv[i + 2], nullptr, 16));
        if (x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height) {
            std::fprintf(stderr, "(%ld, %ld) lies outside the %ux%u screen\n", x, y, width, height);
            failures++;
            continue;
        }
        std::size_t at = data + std::size_t(y) * bytes_per_line + std::size_t(x) * 4;
        if (at + 4 > d.size())
            return 2;
        std::uint32_t px = byte_order == 0
                               ? (std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16))
                               : be32(d, at) & 0xFFFFFF;
        px &= 0xFFFFFF;
        if (px != want) {
            std::fprintf(stderr, "(%ld, %ld) is %06x, expected %06x\n", x, y, px, want);
            failures++;
        }
    }
    return failures ? 1 : 0;
}
