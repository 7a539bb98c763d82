// The raw 146-byte form of a diagram object: every field at its offset, little-endian.
#include "diagram/objects/raw_object.h"
#include "tests/diagram/diagram_fixture.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Checks the packed record form of a diagram object in both directions against a stored binary
// file. One test reads the file, compares chosen fields and raw bytes, then writes the struct back
// and wants the same image; the other gives lengths and offsets at which no whole record fits.
// Handles do not come back as pointers: their stored words travel in Raw_Handle_Words, which the
// round trip must carry from the read to the write. An unreadable file gives an empty vector, and
// the size assertion then ends the test.
std::vector<UInt8> fixture_bytes(const char *name)
{
    std::ifstream in(std::string(QUOREL_FIXTURES) + "/diagram/" + name, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stock with most fields set, as the fixture holds it.
diagram_struct fixture_stock()
{
    // Value-initialised, so every field not assigned below starts as zero or null.
    diagram_struct d{};
    d.kind = 's';
    d.location = Point{0x0102, -3};
    d.colour_index = 5;
    d.label_place = -2;
    d.story_saved = 1;
    d.story_shown = 1;
    d.selection_state = 0x9;
    d.attach_count = 2;
    d.entity_index = 7;
    d.partner = -1;
    d.owner_sector = -1;
    d.source_index = -1;
    d.label_dh = 12;
    d.label_dv = -14;
    d.flag_word = 0x4000;
    d.sector_id = 0x01020304;
    d.container_index = -1;
    d.twin = -1;
    d.link_field = -1;
    d.frame = Rect{1, 2, 3, 4};
    d.slot_index = 3;
    d.arc3_location = Point{9, 10};
    d.bounds = Rect{170, 180, 230, 240};
    d.alt_location = Point{-1, -1};
    d.in_container = 0;
    d.text_mode = 0;
    return d;
}

TEST(RawObject, FixtureRoundTripsByteForByte)
{
    std::vector<UInt8> bytes = fixture_bytes("stock_object.raw");
    // With the variable set, the file is rewritten from fixture_stock() and the checks below run
    // on that new image, so such a run does not compare against the earlier file.
    if (std::getenv("QUOREL_UPDATE_GOLDEN")) {
        Raw_Handle_Words words;
        words.word[0] = 0x11223344; // the attachment list's working handle
        words.word[9] = 0x55667788; // the drawing's
        UInt8 image[kDiagramImageSize];
        write_raw_object(fixture_stock(), image, &words);
        std::ofstream(std::string(QUOREL_FIXTURES) + "/diagram/stock_object.raw", std::ios::binary)
            .write(reinterpret_cast<const char *>(image), kDiagramImageSize);
        bytes.assign(image, image + kDiagramImageSize);
    }
    ASSERT_EQ(bytes.size(), size_t(kDiagramImageSize));
    diagram_struct d{};
    Raw_Handle_Words words;
    ASSERT_TRUE(read_raw_object(bytes.data(), Size(bytes.size()), 0, &d, &words));
    EXPECT_EQ(d.kind, 's');
    EXPECT_EQ(d.location.v, 0x0102);
    EXPECT_EQ(d.location.h, -3);
    EXPECT_EQ(d.sector_id, 0x01020304);
    EXPECT_EQ(d.bounds.right, 240);
    EXPECT_EQ(d.attachments, nullptr) << "handles are never followed";
    EXPECT_EQ(d.drawing, nullptr);
    EXPECT_EQ(words.word[0], 0x11223344u);
    // Little-endian at the offsets of the record.
    EXPECT_EQ(bytes[2], 0x02);
    // location.v is 0x0102, so its low byte 0x02 stands at offset 2 and its high byte 0x01 at
    // offset 3.
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[18], 0x44);
    EXPECT_EQ(bytes[52], 0x04);
    EXPECT_EQ(bytes[90], 3);

    UInt8 again[kDiagramImageSize];
    // The words from the read are passed on because d's handles are null; without them the handle
    // words would be written as zero and the images would differ.
    write_raw_object(d, again, &words);
    EXPECT_TRUE(std::equal(again, again + kDiagramImageSize, bytes.begin()));
}

TEST(RawObject, ARecordThatDoesNotFitIsRefused)
{
    UInt8 block[kDiagramImageSize * 2] = {};
    diagram_struct d = fixture_stock();
    write_raw_object(d, block + kDiagramImageSize);
    diagram_struct out{};
    out.kind = 'x';
    // The length is one byte short of the end of the second record, so nothing is read and out
    // keeps its 'x'.
    EXPECT_FALSE(read_raw_object(block, kDiagramImageSize * 2 - 1, kDiagramImageSize, &out));
    EXPECT_EQ(out.kind, 'x');
    // A record at offset 10 would end at 10 + 146 = 156, past the 146 bytes given.
    EXPECT_FALSE(read_raw_object(block, kDiagramImageSize, 10, &out));
    EXPECT_FALSE(read_raw_object(block, kDiagramImageSize, -1, &out));
    EXPECT_TRUE(read_raw_object(block, kDiagramImageSize * 2, kDiagramImageSize, &out));
    EXPECT_EQ(out.entity_index, 7);
    // Written without words, a handle that is set is nonzero and one that is not is zero.
    d.pipe_points = reinterpret_cast<Handle>(&d);
    // The address of d serves only as some non-null handle value, so the check below asks for
    // nonzero and not for a particular number.
    write_raw_object(d, block);
    EXPECT_NE(block[28] | block[29] | block[30] | block[31], 0);
    EXPECT_EQ(block[48] | block[49] | block[50] | block[51], 0);
}

} // namespace
