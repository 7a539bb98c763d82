// Patterns, palettes and colour icons read from a resource file in their classic layouts.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/toolbox/quickdraw_support.h"
#include "toolbox/resource_format.h"
#include "toolbox/resources.h"

namespace {

struct Res {
    ResType type;
    SInt16 id;
    std::vector<UInt8> data;
};

void put(std::vector<UInt8> &out, UInt32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(UInt8(v >> (8 * i)));
}

// Writes a resource file holding the resources (given sorted by type, then id).
std::string write_res_file(const std::vector<Res> &resources)
{
    std::vector<UInt8> index, data;
    for (const Res &r : resources) {
        put(index, r.type, 4);
        put(index, UInt16(r.id), 2);
        put(index, 0, 2);
        put(index, kResNoName, 4);
        put(index, UInt32(data.size()), 4);
        put(index, UInt32(r.data.size()), 4);
        data.insert(data.end(), r.data.begin(), r.data.end());
    }
    UInt32 names = kResHeaderSize + UInt32(index.size());
    std::vector<UInt8> file;
    put(file, kResFileMagic, 4);
    put(file, kResFileVersion, 2);
    put(file, 0, 2);
    put(file, UInt32(resources.size()), 4);
    put(file, kResHeaderSize, 4);
    put(file, names, 4);
    put(file, 0, 4);
    put(file, names, 4);
    put(file, UInt32(data.size()), 4);
    file.insert(file.end(), index.begin(), index.end());
    file.insert(file.end(), data.begin(), data.end());
    std::string path = testing::TempDir() + "quickdraw_resources_test.rsrc";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    return path;
}

// An 8 x 2 colour icon, 8 bits per pixel: row 0 alternates red and green, row 1 is blue; the
// mask leaves out the right half of row 1.
std::vector<UInt8> small_cicn()
{
    std::vector<UInt8> b;
    put(b, 0, 4);           // baseAddr
    put(b, 0x8000 | 8, 2);  // rowBytes
    put(b, 0, 2); put(b, 0, 2); put(b, 2, 2); put(b, 8, 2); // bounds
    put(b, 0, 2); put(b, 0, 2); put(b, 0, 4);               // version, pack type, pack size
    put(b, 0x00480000, 4); put(b, 0x00480000, 4);           // resolutions
    put(b, 0, 2); put(b, 8, 2); put(b, 1, 2); put(b, 8, 2); // type, size, count, component size
    put(b, 0, 4); put(b, 0, 4); put(b, 0, 4);               // plane bytes, table, reserved
    for (int i = 0; i < 2; ++i) {                           // mask and one-bit image records
        put(b, 0, 4);
        put(b, 2, 2);
        put(b, 0, 2); put(b, 0, 2); put(b, 2, 2); put(b, 8, 2);
    }
    put(b, 0, 4); // icon data handle
    b.insert(b.end(), {0xFF, 0x00, 0xF0, 0x00}); // mask rows
    b.insert(b.end(), {0xAA, 0x00, 0xFF, 0x00}); // one-bit rows
    put(b, 0, 4); put(b, 0, 2); put(b, 2, 2);   // colour table: seed, flags, 3 entries
    put(b, 1, 2); put(b, 0xFFFF, 2); put(b, 0, 2); put(b, 0, 2);
    put(b, 2, 2); put(b, 0, 2); put(b, 0xFFFF, 2); put(b, 0, 2);
    put(b, 5, 2); put(b, 0, 2); put(b, 0, 2); put(b, 0xFFFF, 2);
    b.insert(b.end(), {1, 2, 1, 2, 1, 2, 1, 2});
    b.insert(b.end(), {5, 5, 5, 5, 5, 5, 5, 5});
    return b;
}

} // namespace

TEST(QuickDrawResources, PatternsPalettesAndIconsLoad)
{
    std::vector<UInt8> pltt;
    put(pltt, 2, 2);
    for (int i = 0; i < 7; ++i)
        put(pltt, 0, 2);
    for (UInt16 c : {UInt16(0x1111), UInt16(0xEEEE)}) {
        put(pltt, c, 2); put(pltt, c, 2); put(pltt, 0x4000, 2);
        put(pltt, pmTolerant, 2); put(pltt, 0x1000, 2);
        put(pltt, 0, 2); put(pltt, 0, 2); put(pltt, 0, 2);
    }
    std::vector<UInt8> bad_pltt = {0, 9, 0, 0}; // claims 9 entries, holds none
    std::vector<UInt8> cicn = small_cicn(), short_cicn(cicn.begin(), cicn.end() - 3);
    std::vector<UInt8> icon_bits(128, 0);
    icon_bits[0] = 0x80; // top-left pixel
    icon_bits[127] = 0x01; // bottom-right pixel
    std::string path = write_res_file({
        {FOUR_CC('I', 'C', 'O', 'N'), 128, icon_bits},
        {FOUR_CC('P', 'A', 'T', ' '), 130, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}},
        {FOUR_CC('P', 'A', 'T', '#'), 0, {0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9}},
        {FOUR_CC('c', 'i', 'c', 'n'), 135, cicn},
        {FOUR_CC('c', 'i', 'c', 'n'), 136, short_cicn},
        {FOUR_CC('p', 'l', 't', 't'), 500, pltt},
        {FOUR_CC('p', 'l', 't', 't'), 501, bad_pltt},
    });
    // Ids this file lacks; the search goes on down the chain, where an earlier test of this
    // process may have left the program's own resource file open, so they are ones it lacks too.
    constexpr SInt16 kNoPattern = 29131, kNoIcon = 29129;
    ASSERT_EQ(GetPattern(kNoPattern), nullptr);
    ASSERT_EQ(GetIcon(kNoIcon), nullptr);
    SInt16 saved_file = CurResFile();
    SInt16 ref = OpenResFilePath(path.c_str());
    ASSERT_GT(ref, 0);

    PatHandle pat = GetPattern(130);
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ((**pat).pat[2], 0x22);
    ReleaseResource(reinterpret_cast<Handle>(pat));
    EXPECT_EQ(GetPattern(kNoPattern), nullptr);

    Pattern p = kPatWhite;
    GetIndPattern(&p, 0, 2);
    EXPECT_EQ(p.pat[0], 9);
    GetIndPattern(&p, 0, 3); // past the list: unchanged
    EXPECT_EQ(p.pat[0], 9);
    GetIndPattern(&p, 0, 1);
    EXPECT_EQ(p.pat[7], 8);

    PaletteHandle pal = GetNewPalette(500);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(palette_entries(pal), 2);
    RGBColor c;
    GetEntryColor(pal, 1, &c);
    EXPECT_EQ(c.red, 0xEEEE);
    EXPECT_EQ(c.blue, 0x4000);
    DisposePalette(pal);
    EXPECT_EQ(GetNewPalette(501), nullptr);

    Test_World w(10, 4);
    CIconHandle icon = GetCIcon(135);
    ASSERT_NE(icon, nullptr);
    Rect r{0, 0, 2, 8};
    PlotCIcon(&r, icon);
    EXPECT_EQ(w.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(w.pixel(1, 0), 0x00FF00u);
    EXPECT_EQ(w.pixel(3, 1), 0x0000FFu);
    EXPECT_EQ(w.pixel(4, 1), 0xFFFFFFu); // masked out
    DisposeCIcon(icon);
    EXPECT_EQ(GetCIcon(136), nullptr);

    Test_World big(64, 64);
    Rect ir{0, 0, 64, 64}; // 2x
    PlotIcon(&ir, GetIcon(128));
    EXPECT_EQ(big.pixel(1, 1), 0x000000u);
    EXPECT_EQ(big.pixel(2, 2), 0xFFFFFFu);
    EXPECT_EQ(big.pixel(63, 63), 0x000000u);
    EXPECT_EQ(GetIcon(kNoIcon), nullptr);

    CloseResFile(ref);
    UseResFile(saved_file);
    std::remove(path.c_str());
}
