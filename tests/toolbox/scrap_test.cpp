// The scrap on the in-process desktop clipboard: the scrap calls, the text conversions, what
// another program sees of our flavours and what we take of its own, pictures through PNG and
// PICT bytes (with malformed and oversized images), TextEdit's scrap and the resume hook.
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"

#include "quickdraw_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays both sides of a copy and paste in one process: a test puts flavours in the scrap and asks
// what another program would get, or lets the other program offer bytes and reads them back
// through GetScrap. Most inputs are built in memory, with PNG files written byte by byte and PICT
// bytes recorded by QuickDraw, so the expected text and pixels can be computed. The scrap and the
// clipboard are shared state that lasts from one test to the next, so the scrap tests start from
// ZeroScrap. A second copy by the same other program is seen only after a resume, a LoadScrap or
// our own taking of the clipboard, which decides the order of calls in several tests.
std::vector<UInt8> bytes_of(const std::string &s) { return std::vector<UInt8>(s.begin(), s.end()); }
std::string text_of(const std::vector<UInt8> &v) { return std::string(v.begin(), v.end()); }

// The flavour as GetScrap gives it, or the error as text.
std::string scrap_flavour(ResType type)
{
    // GetScrap resizes the handle to fit the flavour, so it can start empty. A negative result is
    // an error code, while zero is a flavour that is present but has no bytes, and gives an empty
    // string.
    Handle h = NewHandle(0);
    SInt32 offset = -1;
    SInt32 n = GetScrap(h, type, &offset);
    std::string out = n < 0 ? "error " + std::to_string(n) : std::string(*h, size_t(n));
    DisposeHandle(h);
    return out;
}

// --- PNG data made here, so that any size and any damage can be had ---

UInt32 crc_of(const UInt8 *p, size_t n, UInt32 crc = 0xFFFFFFFFu)
{
    // Bitwise CRC-32 with the reflected polynomial: when the low bit is set, 0 - 1 makes a mask of
    // all ones and the polynomial is mixed in, otherwise the mask is zero. The result is not
    // inverted at the end, so it can be passed back in as crc to go on with more bytes; put_chunk
    // does the final inversion.
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Most significant byte first, as PNG stores its numbers and zlib its checksum: 0x00000102 appends
// 0, 0, 1, 2.
void put_be32(std::vector<UInt8> &out, UInt32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(UInt8(v >> s));
}

// The length field counts the data alone, but the CRC covers the four type letters as well, so
// both are joined in body before it is computed. type must have at least four characters.
void put_chunk(std::vector<UInt8> &out, const char *type, const std::vector<UInt8> &data)
{
    put_be32(out, UInt32(data.size()));
    std::vector<UInt8> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, crc_of(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// An RGB PNG (stored, uncompressed) whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <typename Colour> std::vector<UInt8> make_png(UInt32 width, UInt32 height, Colour colour)
{
    std::vector<UInt8> raw;
    // A row takes three bytes a pixel and one leading filter byte; 3 pixels make 10 bytes.
    raw.reserve(size_t(height) * (width * 3 + 1));
    for (UInt32 y = 0; y < height; ++y) {
        // Filter type 0 leaves the row's bytes as they are, so no prediction from neighbouring
        // pixels is needed.
        raw.push_back(0);
        for (UInt32 x = 0; x < width; ++x) {
            UInt32 c = colour(x, y);
            raw.push_back(UInt8(c >> 16));
            raw.push_back(UInt8(c >> 8));
            raw.push_back(UInt8(c));
        }
    }
    // The two-byte zlib header, which must precede the deflate blocks in IDAT.
    std::vector<UInt8> z = {0x78, 0x01};
    // A stored deflate block has a 16-bit length and so holds at most 65535 bytes. A 3 x 40000
    // image has 400000 raw bytes and needs seven blocks, the last with 6790. The test for at == 0
    // gives an image without rows one empty block, since a deflate stream must have a final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        // The first byte of a block is 1 for the last one and 0 before that. The length follows,
        // low byte first, and then its complement, which a decoder uses as a check.
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(UInt8(n));
        z.push_back(UInt8(n >> 8));
        z.push_back(UInt8(~n));
        z.push_back(UInt8(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty())
            break;
    }
    // Adler-32 over the raw rows, not over the blocks around them. Both sums are kept modulo
    // 65521, and the stream ends with b in the high half and a in the low half.
    UInt32 a = 1, b = 0;
    for (UInt8 c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, (b << 16) | a);
    std::vector<UInt8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<UInt8> header;
    put_be32(header, width);
    put_be32(header, height);
    // Eight bits a sample and colour type 2 (RGB), then the standard compression and filter
    // methods and no interlacing. The rows built above have just this layout.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

// Red follows the column and green the row, so a shifted, swapped or scaled image shows up as
// wrong colours: (1, 1) gives 0x250B40. Since 37 and 11 are odd, a value repeats only after 256
// columns or rows.
UInt32 test_colour(UInt32 x, UInt32 y) { return ((x * 37) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 | 0x40; }

// Has to run before keep_row, which takes the length of each row from the width stored here. The
// pixels are only reserved, so their count shows how many rows really came.
bool keep_size(void *context, int width, int height)
{
    auto *image = static_cast<Png_Image *>(context);
    image->width = width;
    image->height = height;
    image->pixels.reserve(size_t(width) * size_t(height));
    return true;
}

// Appends without looking at the row number, so the image is right only if rows arrive once each
// and from the top down.
bool keep_row(void *context, int, const UInt32 *pixels)
{
    auto *image = static_cast<Png_Image *>(context);
    image->pixels.insert(image->pixels.end(), pixels, pixels + image->width);
    return true;
}

// The sink points at the local image, which is enough because the decoder's work is over before
// the return. A failed decode is reported and whatever had arrived is returned.
Png_Image decoded(const std::vector<UInt8> &png)
{
    Png_Image image;
    Png_Row_Sink sink = {keep_size, keep_row, &image};
    EXPECT_EQ(decode_png(png.data(), png.size(), 1 << 20, 1 << 20, sink), noErr);
    return image;
}

// A small picture: a filled rectangle and an oval outline in a 80 x 60 frame at (5, 10).
std::vector<UInt8> make_picture()
{
    // Drawing calls need a current port, and the world supplies it while the picture is recorded.
    // Rect lists top, left, bottom, right, so the frame below is 80 wide and 60 high.
    Test_World world(200, 200);
    Rect frame = {5, 10, 65, 90};
    PicHandle pic = OpenPicture(&frame);
    Rect r = {15, 20, 35, 60};
    PaintRect(&r);
    Rect o = {25, 40, 60, 85};
    FrameOval(&o);
    ClosePicture();
    // The handle is read only once ClosePicture has finished the recording, and its bytes are
    // copied out before KillPicture frees them.
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*pic);
    std::vector<UInt8> out(p, p + GetHandleSize(reinterpret_cast<Handle>(pic)));
    KillPicture(pic);
    return out;
}

// The picture (scrap bytes, machine-order header) drawn at its own size.
Png_Image drawn(const std::string &pict)
{
    // PtrToHand makes a copy of its own, so KillPicture below frees that and leaves the caller's
    // string alone.
    Handle block = nullptr;
    EXPECT_EQ(PtrToHand(pict.data(), &block, Size(pict.size())), noErr);
    if (!block)
        return {};
    PicHandle pic = reinterpret_cast<PicHandle>(block);
    Rect f = (**pic).picFrame;
    SInt16 w = SInt16(f.right - f.left), h = SInt16(f.bottom - f.top);
    // The world is exactly as large as the frame, and the target rectangle starts at (0, 0), so a
    // frame at (5, 10) lands with its corner on the first pixel and nothing is scaled.
    Test_World world(w, h);
    Rect dst = {0, 0, h, w};
    DrawPicture(pic, &dst);
    KillPicture(pic);
    return world.image();
}

// Copied into a real Picture because a string's bytes need not be aligned for one. The string must
// hold a whole header; callers check its length first.
Rect frame_of(const std::string &pict)
{
    Picture header;
    std::memcpy(&header, pict.data(), sizeof header);
    return header.picFrame;
}

// The memory failure that a test can arm is global, so TearDown switches it off even if the test
// left early.
class Scrap : public ::testing::Test {
protected:
    void SetUp() override { ZeroScrap(); }
    void TearDown() override { memory_fail_after(-1); }
};

} // namespace

// --- Text ---

TEST(ScrapText, LineEndsAndCharactersConvertBothWays)
{
    // Several literals are split, as in "\xA7" "e", because a hex escape takes in all hex digits
    // that follow and would swallow the e.
    struct Out_Case {
        std::string mac_roman, utf8, latin1;
    } outs[] = {
        {"Gr\x9A\xA7" "e\r2", "Gr\xC3\xB6\xC3\x9F" "e\n2", "Gr\xF6\xDF" "e\n2"},
        {"a\r\nb", "a\nb", "a\nb"},           // a pair stays one line end
        {"a\nb\r", "a\nb\n", "a\nb\n"},       // a lone line feed stays
        {"\xC9 \xDB", "\xE2\x80\xA6 \xE2\x82\xAC", "? ?"}, // ellipsis and euro are not Latin-1
        {"", "", ""},
    };
    for (const Out_Case &c : outs) {
        EXPECT_EQ(scrap_text_to_utf8(c.mac_roman), c.utf8) << c.mac_roman;
        EXPECT_EQ(scrap_text_to_latin1(c.mac_roman), c.latin1) << c.mac_roman;
    }
    // In this direction each kind of line end becomes one carriage return, so "a\r\nb\rc\n" gives
    // three of them, while two line feeds in a row stay two. A character that cannot be mapped
    // gives one question mark, however many bytes it had.
    struct In_Case {
        std::string utf8, mac_roman;
    } ins[] = {
        {"Gr\xC3\xB6\xC3\x9F" "e\n2", "Gr\x9A\xA7" "e\r2"},
        {"a\r\nb\rc\n", "a\rb\rc\r"},
        {"a\n\nb", "a\r\rb"},
        {std::string("ab\0cd", 5), "ab"},     // the text ends at a zero byte
        {"\xE4\xB8\xAD!", "?!"},              // no such character in Mac Roman
        {"\xFF\xC3", "??"},                   // malformed UTF-8
    };
    for (const In_Case &c : ins)
        EXPECT_EQ(scrap_text_from_utf8(c.utf8), c.mac_roman) << c.utf8;
    EXPECT_EQ(scrap_text_from_latin1("\xE9t\xE9\n\xFF"), "\x8Et\x8E\r\xD8");
}

TEST(ScrapText, EveryMacRomanCharacterComesBack)
{
    std::string all;
    // Zero is left out because it ends the text, and the line feed because it comes back as a
    // carriage return.
    for (int c = 1; c < 256; ++c)
        if (c != '\n')
            all += char(c);
    EXPECT_EQ(scrap_text_from_utf8(scrap_text_to_utf8(all)), all);
    // Latin-1 keeps every character it has.
    for (int c = 1; c < 256; ++c) {
        std::string one(1, char(c));
        std::string latin1 = scrap_text_to_latin1(one);
        // A question mark stands for a character that Latin-1 lacks, and for the question mark
        // itself; neither says anything about the way back.
        if (latin1 != "?" && c != '\n') {
            EXPECT_EQ(scrap_text_from_latin1(latin1), one) << c;
        }
    }
}

// --- The scrap calls ---

TEST_F(Scrap, PutGetReplaceAndInfo)
{
    // The count is a change mark: a program compares it with the one it saw last, so what matters
    // is that it differs, not its value.
    SInt16 count = InfoScrap()->scrapCount;
    EXPECT_EQ(ZeroScrap(), noErr);
    EXPECT_NE(InfoScrap()->scrapCount, count);
    EXPECT_EQ(InfoScrap()->scrapSize, 0);

    EXPECT_EQ(PutScrap(3, kScrapText, "abc"), noErr);
    EXPECT_EQ(PutScrap(5, kScrapStream, "\x01\x02\x03\x04\x05"), noErr);
    SInt32 offset = -1;
    // With a null handle GetScrap copies nothing and only reports the length and the offset of the
    // data inside scrapHandle, which is used next.
    EXPECT_EQ(GetScrap(nullptr, kScrapStream, &offset), 5);
    PScrapStuff info = InfoScrap();
    EXPECT_EQ(std::string(*info->scrapHandle + offset, 5), "\x01\x02\x03\x04\x05");
    // Eight bytes of type and length precede each flavour's data; 3 bytes take up 4 and 5 take up
    // 6, which makes 26 in all.
    EXPECT_EQ(info->scrapSize, 8 + 4 + 8 + 6); // each flavour padded to even
    EXPECT_EQ(info->scrapState, 1);

    // A second put of a type replaces the first; an empty flavour is a flavour.
    EXPECT_EQ(PutScrap(4, kScrapText, "wxyz"), noErr);
    EXPECT_EQ(scrap_flavour(kScrapText), "wxyz");
    EXPECT_EQ(scrap_flavour(kScrapStream), "\x01\x02\x03\x04\x05");
    // A null pointer is accepted for zero bytes, but refused below when the length is 2.
    EXPECT_EQ(PutScrap(0, kScrapModel, nullptr), noErr);
    EXPECT_EQ(scrap_flavour(kScrapModel), "");

    EXPECT_EQ(PutScrap(-1, kScrapText, "a"), paramErr);
    EXPECT_EQ(PutScrap(2, kScrapText, nullptr), paramErr);
    // Refused puts must fail before the old flavour is removed, so the text is still there.
    EXPECT_EQ(scrap_flavour(kScrapText), "wxyz");
    EXPECT_EQ(LoadScrap(), noErr);
    EXPECT_EQ(UnloadScrap(), noErr);
    EXPECT_EQ(scrap_flavour(kScrapText), "wxyz");

    // A handle that cannot grow is left as it was.
    std::string big(1000, 'b');
    EXPECT_EQ(PutScrap(1000, kScrapModel, big.data()), noErr);
    Handle small = NewHandle(0);
    // Armed only after the put and NewHandle have their memory, so the allocation that fails is
    // the growth of small inside GetScrap.
    memory_fail_after(0);
    EXPECT_EQ(GetScrap(small, kScrapModel, &offset), memFullErr);
    memory_fail_after(-1);
    DisposeHandle(small);
}

TEST_F(Scrap, AFlavourNobodyOffersAnswersNoTypeErr)
{
    PutScrap(3, kScrapText, "abc");
    EXPECT_EQ(GetScrap(nullptr, kScrapPicture, nullptr), noTypeErr);
    // This copy takes the clipboard from our "abc". Only its text has a flavour here; the JPEG
    // target matches none, so the picture stays unavailable and the text read at the end is "x".
    other_program_copies({{"UTF8_STRING", bytes_of("x")}, {"image/jpeg", bytes_of("not ours")}});
    EXPECT_EQ(GetScrap(nullptr, kScrapPicture, nullptr), noTypeErr);
    EXPECT_EQ(GetScrap(nullptr, kScrapStream, nullptr), noTypeErr);
    Handle h = NewHandle(2);
    EXPECT_EQ(GetScrap(h, FOUR_CC('s', 't', 'y', 'l'), nullptr), noTypeErr);
    EXPECT_EQ(GetHandleSize(h), 2); // left as it was
    DisposeHandle(h);
    EXPECT_EQ(scrap_flavour(kScrapText), "x");
}

// --- Another program and our flavours ---

TEST_F(Scrap, AnotherProgramGetsEveryFlavourInItsForms)
{
    std::vector<UInt8> pict = make_picture();
    // Large enough to test a long transfer. The i / 251 term breaks the 256-byte cycle of i * 7,
    // so a lost or repeated block is noticed: byte 0 is 0, but byte 256 is 1.
    std::string stream(300000, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = char(i * 7 + i / 251);
    PutScrap(7, kScrapText, "Gr\x9A\xA7" "e\r2");
    PutScrap(SInt32(pict.size()), kScrapPicture, pict.data());
    PutScrap(SInt32(stream.size()), kScrapStream, stream.data());
    PutScrap(3, kScrapModel, "vk2");
    // The length is given as 13 because the link holds zero bytes; counting up to the first would
    // stop after 6.
    PutScrap(13, kScrapLink, "Quorel\0a\0b\0\0\0");

    std::vector<std::string> targets = other_program_targets();
    for (const char *t : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "image/png",
                          "image/x-pict", "application/x-quorel-stream", "application/x-quorel-model",
                          "application/x-quorel-link"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), t), targets.end()) << t;
    // Text accounts for four targets, the picture for two and the three private flavours for one
    // each, so nothing else may be offered.
    EXPECT_EQ(targets.size(), 9u);

    std::vector<UInt8> got;
    struct Case {
        const char *target;
        std::string bytes;
    } cases[] = {
        {"UTF8_STRING", "Gr\xC3\xB6\xC3\x9F" "e\n2"},
        {"text/plain", "Gr\xC3\xB6\xC3\x9F" "e\n2"},
        {"STRING", "Gr\xF6\xDF" "e\n2"},
        {"application/x-quorel-stream", stream},
        {"application/x-quorel-model", "vk2"},
        {"application/x-quorel-link", std::string("Quorel\0a\0b\0\0\0", 13)},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(other_program_pastes(c.target, &got)) << c.target;
        EXPECT_EQ(text_of(got), c.bytes) << c.target;
    }
    EXPECT_FALSE(other_program_pastes("image/jpeg", &got));

    // The PICT bytes with the header big-endian, as a file holds them.
    ASSERT_TRUE(other_program_pastes("image/x-pict", &got));
    EXPECT_EQ(check_pict_bytes(got.data(), got.size()), pict_ok);
    EXPECT_EQ(got.size(), pict.size());
    EXPECT_EQ((got[2] << 8 | got[3]), 5); // frame top
    // The header is ten bytes: a two-byte size and four two-byte frame coordinates. Only those
    // change byte order, and the drawing data after them must be identical.
    EXPECT_TRUE(std::equal(got.begin() + 10, got.end(), pict.begin() + 10));

    // The PNG is the picture drawn at its frame.
    ASSERT_TRUE(other_program_pastes("image/png", &got));
    Png_Image png = decoded(got);
    Png_Image expected = drawn(std::string(pict.begin(), pict.end()));
    EXPECT_EQ(png.width, 80);
    EXPECT_EQ(png.height, 60);
    EXPECT_EQ(png.pixels, expected.pixels);
}

TEST_F(Scrap, AMalformedPictureIsNotOffered)
{
    // The length of 14 takes the ten header bytes and just "garb" of the rest, which stands where
    // the drawing data belong. Both image forms have to be withheld, not only the PNG that needs
    // drawing.
    PutScrap(14, kScrapPicture, "\0\x0e\0\0\0\0\0\x10\0\x10garbage");
    std::vector<UInt8> got;
    EXPECT_FALSE(other_program_pastes("image/png", &got));
    EXPECT_FALSE(other_program_pastes("image/x-pict", &got));
}

// --- Our scrap from another program's clipboard ---

TEST_F(Scrap, TakesTheBestTargetOfAnotherProgram)
{
    std::vector<UInt8> pict = make_picture();
    PutScrap(SInt32(pict.size()), kScrapPicture, pict.data());
    // Our own export supplies a well-formed PICT in file byte order, which the cases then offer as
    // if another program had made it.
    std::vector<UInt8> pict_stream;
    ASSERT_TRUE(other_program_pastes("image/x-pict", &pict_stream));
    std::vector<UInt8> broken_pict = pict_stream;
    broken_pict.resize(broken_pict.size() - 6); // no end
    std::vector<UInt8> png = make_png(3, 2, test_colour);

    // The order of offers must not matter: STRING is listed before UTF8_STRING, yet the UTF-8 text
    // wins. "error -102" is noTypeErr as scrap_flavour writes it, expected when no offered form
    // can be used.
    struct Case {
        const char *what;
        std::vector<Scrap_Offer> offers;
        ResType flavour;
        std::string expected;
    } cases[] = {
        {"UTF-8", {{"UTF8_STRING", bytes_of("a\nb\r\nc\xC3\xA9")}}, kScrapText, "a\rb\rc\x8E"},
        {"text/plain only", {{"text/plain", bytes_of("x\ny")}}, kScrapText, "x\ry"},
        {"Latin-1", {{"STRING", bytes_of("\xE9t\xE9")}}, kScrapText, "\x8Et\x8E"},
        {"UTF-8 before Latin-1", {{"STRING", bytes_of("\xE9")}, {"UTF8_STRING", bytes_of("\xC3\xBC")}}, kScrapText,
         "\x9F"},
        {"private stream", {{"application/x-quorel-stream", bytes_of(std::string("\0\1\2", 3))}}, kScrapStream,
         std::string("\0\1\2", 3)},
        {"model records", {{"application/x-quorel-model", bytes_of("m")}}, kScrapModel, "m"},
        {"link", {{"application/x-quorel-link", bytes_of(std::string("s\0t\0i\0\0", 7))}}, kScrapLink,
         std::string("s\0t\0i\0\0", 7)},
        {"PICT bytes", {{"image/x-pict", pict_stream}, {"image/png", png}}, kScrapPicture,
         std::string(pict.begin(), pict.end())},
        {"malformed PICT and PNG", {{"image/x-pict", broken_pict}, {"image/png", bytes_of("\x89PNG\r\n\x1A\nxx")}},
         kScrapPicture, "error -102"},
    };
    for (const Case &c : cases) {
        // Takes the clipboard back first, so that the next copy counts as a change of owner.
        // Without it the same program's second copy would go unseen and the previous case's data
        // would be read.
        ZeroScrap();
        other_program_copies(c.offers);
        EXPECT_EQ(scrap_flavour(c.flavour), c.expected) << c.what;
    }

    // A malformed PICT gives way to the PNG, decoded into a picture of its size.
    ZeroScrap();
    other_program_copies({{"image/x-pict", broken_pict}, {"image/png", png}});
    std::string got = scrap_flavour(kScrapPicture);
    ASSERT_GT(got.size(), size_t(kPictHeaderSize));
    Rect f = frame_of(got);
    EXPECT_EQ(f.bottom - f.top, 2);
    EXPECT_EQ(f.right - f.left, 3);
    Png_Image image = drawn(got);
    for (UInt32 y = 0; y < 2; ++y)
        for (UInt32 x = 0; x < 3; ++x)
            EXPECT_EQ(image.pixels[y * 3 + x], 0xFF000000u | test_colour(x, y)) << x << "," << y;
}

TEST_F(Scrap, AnImageBeyondTheLargestPictureIsCut)
{
    // The first two sizes exceed one limit each, and the third lies exactly on the width limit and
    // must stay whole. The height limit, 32767, is the largest value of a 16-bit signed
    // coordinate.
    struct Case {
        UInt32 width, height;
        int kept_width, kept_height;
    } cases[] = {
        {5000, 2, 4095, 2},
        {3, 40000, 3, 32767},
        {4095, 1, 4095, 1},
    };
    for (const Case &c : cases) {
        ZeroScrap();
        other_program_copies({{"image/png", make_png(c.width, c.height, test_colour)}});
        std::string got = scrap_flavour(kScrapPicture);
        ASSERT_GT(got.size(), size_t(kPictHeaderSize)) << c.width << "x" << c.height;
        Rect f = frame_of(got);
        EXPECT_EQ(f.right - f.left, c.kept_width);
        EXPECT_EQ(f.bottom - f.top, c.kept_height);
        Png_Image image = drawn(got);
        ASSERT_EQ(image.width, c.kept_width);
        // This pixel tells cutting from scaling: for 5000 x 2 it is (4094, 1) at index 8189, with
        // colour 0xB60B40, where a scaled image would show a column further right.
        int y = c.kept_height - 1, x = c.kept_width - 1; // the last pixel kept
        EXPECT_EQ(image.pixels[size_t(y) * size_t(image.width) + size_t(x)],
                  0xFF000000u | test_colour(UInt32(x), UInt32(y)));
    }

    // Truncated image data are refused.
    std::vector<UInt8> png = make_png(40, 40, test_colour);
    // Half the file still has a whole signature and IHDR, so the size is known and the failure
    // comes only in IDAT, whose stated length runs past the end.
    png.resize(png.size() / 2);
    ZeroScrap();
    other_program_copies({{"image/png", png}});
    EXPECT_EQ(GetScrap(nullptr, kScrapPicture, nullptr), noTypeErr);
}

TEST_F(Scrap, AnotherProgramsCopyReplacesOurScrapUntilWeCopyAgain)
{
    PutScrap(4, kScrapText, "ours");
    SInt16 count = InfoScrap()->scrapCount;
    other_program_copies({{"UTF8_STRING", bytes_of("theirs")}});
    EXPECT_EQ(scrap_flavour(kScrapText), "theirs");
    EXPECT_NE(InfoScrap()->scrapCount, count);
    // We no longer own the clipboard, so none of our targets may be listed or pasted, although
    // "ours" was never cleared by us.
    EXPECT_TRUE(other_program_targets().empty());
    std::vector<UInt8> got;
    EXPECT_FALSE(other_program_pastes("UTF8_STRING", &got));

    // A put without ZeroScrap takes the clipboard back with a fresh scrap.
    PutScrap(3, kScrapModel, "new");
    // Neither "ours" nor "theirs" may survive beside the new flavour, or old text would be offered
    // along with data it does not belong to.
    EXPECT_EQ(GetScrap(nullptr, kScrapText, nullptr), noTypeErr);
    EXPECT_EQ(other_program_targets(), std::vector<std::string>{"application/x-quorel-model"});
}

TEST_F(Scrap, ResumeReadsTheClipboardAgainAndCallsTheHook)
{
    start_test_session();
    // Static so that the hook, a lambda without captures, can reach it; set to zero separately
    // because a static keeps its value if the test runs twice in one process.
    static int resumed;
    resumed = 0;
    set_scrap_resume_proc([] { resumed++; });
    other_program_copies({{"UTF8_STRING", bytes_of("first")}});
    EXPECT_EQ(scrap_flavour(kScrapText), "first");
    // The same program copies again: seen once the program comes to the front.
    other_program_copies({{"UTF8_STRING", bytes_of("second")}});
    // The text already read is kept, so the old value is right here. The focus event is what makes
    // the scrap look again, and it changes scrapCount too.
    EXPECT_EQ(scrap_flavour(kScrapText), "first");
    SInt16 count = InfoScrap()->scrapCount;
    post_focus(true);
    EXPECT_EQ(resumed, 1);
    EXPECT_NE(InfoScrap()->scrapCount, count);
    EXPECT_EQ(scrap_flavour(kScrapText), "second");
    // LoadScrap reads it again too.
    other_program_copies({{"UTF8_STRING", bytes_of("third")}});
    LoadScrap();
    EXPECT_EQ(scrap_flavour(kScrapText), "third");
    // The hook is removed while the session still runs, so later focus changes do not call it.
    set_scrap_resume_proc(nullptr);
    run_until_idle();
    end_test_session();
}

TEST_F(Scrap, TextEditScrapGoesThroughTheScrap)
{
    Test_World world(200, 100);
    Rect r = {0, 0, 100, 200};
    TEHandle te = TENew(&r, &r);
    TESetText("hello world", 11, te);
    TESetSelect(0, 5, te);
    TECopy(te);
    // TextEdit has a private scrap, which TECopy filled. Emptying the shared one afterwards proves
    // that the "hello" found below was put there by TEToScrap.
    ZeroScrap();
    EXPECT_EQ(TEToScrap(), noErr);
    EXPECT_EQ(scrap_flavour(kScrapText), "hello");
    std::vector<UInt8> got;
    EXPECT_TRUE(other_program_pastes("UTF8_STRING", &got));
    EXPECT_EQ(text_of(got), "hello");

    other_program_copies({{"UTF8_STRING", bytes_of("one\ntwo")}});
    EXPECT_EQ(TEFromScrap(), noErr);
    EXPECT_EQ(std::string(*TEScrapHandle(), size_t(TEGetScrapLength())), "one\rtwo");
    // An empty selection at 11, the end of the text, makes the paste append its 7 characters
    // instead of replacing any.
    TESetSelect(11, 11, te);
    TEPaste(te);
    EXPECT_EQ(std::string(*(**te).hText, size_t((**te).teLength)), "hello worldone\rtwo");

    other_program_copies({{"image/jpeg", bytes_of("x")}});
    // Needed because the same other program has copied twice running; without the reload the
    // earlier text would still be found and TEFromScrap would succeed.
    LoadScrap();
    EXPECT_EQ(TEFromScrap(), noTypeErr);
    TEDispose(te);
}
