// The byte layer: stream header, transfers, positions, sticky errors and the error texts.
#include "stream_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(StreamHeader, NewMemoryStreamWritesTheDefaultHeader)
{
    Handle h = nullptr;
    // The handle variable is null here, so the stream allocates one and stores it in h; h must not
    // be used after the close.
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(stream_error(s), 0);
    // Opening for writing already puts out the 128 header bytes, so the first data byte goes to
    // offset 128.
    EXPECT_EQ(stream_position(s), 128);
    EXPECT_EQ(stream_size(s), 0x8000); // the handle's size, not the bytes written
    EXPECT_EQ(handle_bytes(h, 0, 128), default_header_bytes());
    close_stream(s); // the stream made the handle and frees it
}

TEST(StreamHeader, HeaderRecordRoundTrips)
{
    Handle h = NewHandle(0);
    Stream_Header out;
    init_stream_header(&out, FOUR_CC('V', 'K', 'Q', '2'), FOUR_CC('V', 'K', 'M', '2'), 0x0800, 0x0800, 0x8001);
    std::snprintf(out.text, sizeof out.text, "caller text");
    Stream w = open_handle_stream(&h, &out, true, nullptr);
    close_stream(w);
    // The three 16-bit values are stored high byte first, followed by the header length: 0x0080 is
    // 128.
    EXPECT_EQ(handle_bytes(h, 0, 8), bytes_of({0x08, 0x00, 0x08, 0x00, 0x80, 0x01, 0x00, 0x80}));
    Stream_Header in;
    Stream r = open_handle_stream(&h, &in, false, nullptr);
    EXPECT_EQ(stream_error(r), 0);
    EXPECT_EQ(in.signature, out.signature);
    EXPECT_EQ(in.file_type, out.file_type);
    EXPECT_EQ(in.a, 0x0800);
    EXPECT_EQ(in.c, 0x8001);
    // 256 is format version 1.0 as 0x0100. The caller did not pass it; the writer supplies it.
    EXPECT_EQ(in.version, 256);
    EXPECT_STREQ(in.text, "caller text");
    close_stream(r);
    DisposeHandle(h);
}

TEST(StreamHeader, BadHeadersAreRefusedAtPositionZero)
{
    // Each case overwrites a few bytes of an otherwise valid header: offset 20 holds the format
    // version, and 0x0101 is one above 256; offset 6 holds the stored length, and 0x0015 is 21,
    // one below the least accepted 22.
    struct Case {
        const char *what;
        int offset;
        std::vector<UInt8> patch;
        SInt32 error;
    } cases[] = {
        {"newer format version", 20, {0x01, 0x01}, kStreamTooNew},
        {"wrong magic", 8, {0xFA, 0xD5, 0xFA, 0xDF}, kStreamBadHeader},
        {"stored length below 22", 6, {0x00, 0x15}, kStreamBadHeader},
        {"stored length 0", 6, {0x00, 0x00}, kStreamBadHeader},
    };
    for (const Case &c : cases) {
        std::vector<UInt8> bytes = default_header_bytes();
        std::memcpy(bytes.data() + c.offset, c.patch.data(), c.patch.size());
        Handle h = handle_with(bytes);
        Stream s = open_handle_stream(&h, nullptr, false, nullptr);
        EXPECT_EQ(stream_error(s), c.error) << c.what;
        // A refused header puts the position back to 0 rather than leaving it somewhere inside the
        // header.
        EXPECT_EQ(stream_position(s), 0) << c.what;
        close_stream(s);
        DisposeHandle(h);
    }
    // Five bytes end before the magic number is complete, so the header cannot be read whatever it
    // says.
    Handle tiny = handle_with(bytes_of({0, 0, 0, 0x80, 0xFA}));
    Stream s = open_handle_stream(&tiny, nullptr, false, nullptr);
    EXPECT_EQ(stream_error(s), kStreamBadHeader);
    close_stream(s);
    DisposeHandle(tiny);
}

TEST(StreamHeader, ShortAndLongStoredLengths)
{
    // One length lies below the usual 128 and one above. At 100 the end of the text is missing; at
    // 140 twelve extra bytes of 0xEE follow that the reader must step over.
    for (int length : {100, 140}) {
        std::vector<UInt8> bytes = default_header_bytes();
        bytes[6] = 0;
        // Only the low byte needs setting, since both lengths fit in it and the high byte was just
        // cleared.
        bytes[7] = UInt8(length);
        for (int i = 64; i < 128; ++i)
            bytes[size_t(i)] = UInt8(i);
        bytes.resize(size_t(length), 0xEE);
        // The first object right after the stored header: a null "C_String".
        append_text(bytes, "C_String");
        for (int b : {0x00, 0x01, 0x01, 0x00, 0xC0, 0x01})
            bytes.push_back(UInt8(b));
        Handle h = handle_with(bytes);
        Stream_Header in;
        Stream s = open_handle_stream(&h, &in, false, nullptr);
        EXPECT_EQ(stream_error(s), 0) << length;
        EXPECT_EQ(stream_position(s), length);
        // Bytes between a short stored length and 128 must come back as 0, so for 100 the text
        // fields for offsets 100 to 127 are expected empty.
        int read = length < 128 ? length : 128;
        for (int i = 64; i < 128; ++i)
            EXPECT_EQ(UInt8(in.text[i - 64]), i < read ? UInt8(i) : 0) << length << " byte " << i;
        // Reading an object is the real proof of the position: from any byte but the first after
        // the header, the declaration would not parse. The result is null because the object
        // itself is a null one, so the error code carries the check.
        void *obj = stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStorePointer, false);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(stream_error(s), 0) << length;
        close_stream(s);
        DisposeHandle(h);
    }
}

TEST(StreamBytes, SeekClampsToTheStream)
{
    Stream s = open_counting_stream(nullptr);
    stream_write_bytes(s, std::string(500, 'x').data(), 500);
    // The last argument selects an absolute (false) or relative (true) move. The stream is 628
    // bytes long, so the relative move by -1000 would end at -372 and stops at 0.
    stream_seek(s, -5, false);
    EXPECT_EQ(stream_position(s), 0);
    stream_seek(s, stream_size(s) + 10, false);
    EXPECT_EQ(stream_position(s), stream_size(s));
    stream_seek(s, -1000, true);
    EXPECT_EQ(stream_position(s), 0);
    close_stream(s);
}

TEST(StreamBytes, ErrorsAreStickyUntilTaken)
{
    Handle h = nullptr;
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    stream_set_error(s, kStreamReadFailed);
    long before = stream_position(s);
    stream_write_u32(s, 7);
    // With an error pending, a write has no effect, not even on the position.
    EXPECT_EQ(stream_position(s), before);
    UInt32 v = 99;
    stream_read_big_endian(s, &v, 4);
    // A read under a pending error still clears its destination, so the caller sees 0 and not the
    // old 99.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(stream_take_error(s), kStreamReadFailed);
    // Taking the error also clears it, so a second take finds none and the write after it goes
    // through.
    EXPECT_EQ(stream_take_error(s), 0);
    stream_write_u32(s, 7);
    EXPECT_EQ(stream_position(s), before + 4);
    close_stream(s);

    EXPECT_EQ(stream_error(nullptr), kStreamNull);
    // For a null stream there is nothing to clear, so the take reports the same code as the plain
    // query.
    EXPECT_EQ(stream_take_error(nullptr), kStreamNull);
    EXPECT_EQ(stream_size(nullptr), 0);
    EXPECT_EQ(stream_user_value(nullptr), 0);
}

TEST(StreamBytes, MemoryStreamReadsStopAtTheEnd)
{
    // The handle ends with the header, so the very first data byte is already past the end.
    Handle h = handle_with(default_header_bytes());
    Stream s = open_handle_stream(&h, nullptr, false, nullptr);
    EXPECT_EQ(stream_error(s), 0);
    UInt8 b = 1;
    stream_read_bytes(s, &b, 1);
    EXPECT_EQ(stream_error(s), kStreamAtEnd);
    close_stream(s);
    DisposeHandle(h);
}

TEST(StreamBytes, MemoryStreamGrowsBeyondTheNeed)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    // An empty handle supplied by the caller grows to what is needed plus 0x4000 spare bytes,
    // unlike the 0x8000 of a handle the stream makes itself.
    EXPECT_EQ(stream_size(s), 128 + 0x4000);
    std::vector<char> big(0x5000, 'q');
    stream_write_bytes(s, big.data(), Size(big.size()));
    // The need is now 128 + 0x5000, and the spare 0x4000 comes on top of it again. The size
    // therefore says nothing about how much was written; the position does.
    EXPECT_EQ(stream_size(s), 128 + 0x5000 + 0x4000);
    EXPECT_EQ(GetHandleSize(h), stream_size(s));
    close_stream(s);
    DisposeHandle(h);
}

TEST(StreamBytes, CountingStreamMeasuresHeaderAndData)
{
    Stream s = open_counting_stream(nullptr);
    std::vector<char> data(1000, 'z');
    stream_write_bytes(s, data.data(), 1000);
    // The measure is the length of the file that writes the same: 128 header bytes included.
    EXPECT_EQ(stream_size(s), 1128);
    close_stream(s);
}

TEST(StreamBytes, BigEndianTransfers)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    UInt16 a = 0x1234;
    UInt32 b = 0xA1B2C3D4;
    double d = 1.5;
    stream_write_big_endian(s, &a, 2);
    stream_write_big_endian(s, &b, 4);
    stream_write_big_endian(s, &d, 8);
    close_stream(s);
    // The 14 bytes are 2 + 4 + 8. The double 1.5 has the IEEE pattern 3F F8 followed by six zero
    // bytes, stored with the same high byte first order as the integers.
    EXPECT_EQ(handle_bytes(h, 128, 14),
              bytes_of({0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    UInt16 a2 = 0;
    UInt32 b2 = 0;
    double d2 = 0;
    stream_read_big_endian(r, &a2, 2);
    stream_read_big_endian(r, &b2, 4);
    stream_read_big_endian(r, &d2, 8);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(d2, d);
    close_stream(r);
    DisposeHandle(h);
}

TEST(StreamBytes, CStringReadsAreBounded)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    // The count of 9 includes the terminating zero, which is where the reader stops.
    stream_write_bytes(s, "abcdefgh", 9);
    stream_write_u8(s, 0x41);
    close_stream(s);
    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    // Filled with ones so that a missing terminator would show up in the comparison.
    char small[4] = {1, 1, 1, 1};
    // A capacity of 4 leaves room for three characters and the zero.
    stream_read_c_string(r, small, 4);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(stream_read_u8(r), 0x41u); // the rest of the text was read and dropped
    close_stream(r);
    DisposeHandle(h);
}

TEST(StreamErrors, TextsOfTheCodes)
{
    EXPECT_STREQ(stream_error_text(0), "none");
    EXPECT_STREQ(stream_error_text(1), "attempt to operate on a NULL stream");
    EXPECT_STREQ(stream_error_text(15), "applied stream data does not match data being written");
    EXPECT_STREQ(stream_error_text(18), "invalid object header (data is probably corrupt)");
    // A code without a text of its own gets its number printed, negative ones included.
    EXPECT_STREQ(stream_error_text(19), "unknown (19)");
    EXPECT_STREQ(stream_error_text(-3), "unknown (-3)");
}

TEST(StreamBytes, ByteOrderRoutinesReverseInPlace)
{
    // Each 16-bit field is reversed on its own, 0x0102 becoming 0x0201, and the fields keep their
    // places. A second swap restores the record, which is what the later checks rely on.
    Rect r{0x0102, 0x0304, 0x0506, 0x0708};
    swap_rect(&r);
    EXPECT_EQ(r.top, 0x0201);
    EXPECT_EQ(r.right, 0x0807);
    swap_rect(&r);
    EXPECT_EQ(r.left, 0x0304);
    double d[2] = {1.0, -2.0};
    swap_doubles(2, d);
    swap_doubles(2, d);
    EXPECT_EQ(d[1], -2.0);
    UInt32 v = 0x11223344;
    swap32(&v);
    EXPECT_EQ(v, 0x44332211u);
}

TEST(StreamFile, FileStreamWritesAndReadsItsHeader)
{
    File_Location loc = temp_location("header");
    Stream w = open_file_stream(&loc, nullptr, kStreamCreate, nullptr);
    ASSERT_NE(w, nullptr);
    stream_write_u32(w, 0xCAFEF00D);
    // A file stream reports the bytes really in the file, 128 of header and 4 of data, with no
    // spare room counted.
    EXPECT_EQ(stream_size(w), 132);
    close_stream(w);
    Stream r = open_file_stream(&loc, nullptr, kStreamReadOnly, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(stream_error(r), 0);
    EXPECT_EQ(stream_size(r), 132);
    EXPECT_EQ(stream_read_u32(r), 0xCAFEF00Du);
    // The word was the last data in the file, so this byte lies beyond the end at 132.
    stream_read_u8(r);
    EXPECT_EQ(stream_error(r), kStreamAtEnd);
    close_stream(r);
    std::remove(location_string(loc).c_str());

    File_Location missing = temp_location("missing");
    // A file that cannot be opened gives no stream at all, so the caller must test for null before
    // asking for an error.
    EXPECT_EQ(open_file_stream(&missing, nullptr, kStreamReadOnly, nullptr), nullptr);
}

namespace {
void word_write(Stream s, void *body) { stream_write_u32(s, *static_cast<UInt32 *>(body)); }
// Writes 8 leading bytes where word_write, registered under the same type name, writes 4. Using
// the two in different passes produces the mismatch under test.
void two_words_write(Stream s, void *body)
{
    stream_write_u32(s, *static_cast<UInt32 *>(body));
    stream_write_u32(s, *static_cast<UInt32 *>(body));
}
} // namespace

TEST(StreamDump, MismatchFailsOrGoesToADiagnosticsFileBesideTheStream)
{
    UInt32 word = 7;
    Ptr block = NewPtrClear(4);
    for (bool lenient : {false, true}) {
        Stream counting = open_counting_stream(nullptr);
        // The measuring pass records this block as an object with 4 leading bytes; the file stream
        // opened with it is held to that record.
        stream_write_object(counting, word_write, "Word", block, kStorePointer, false, 256);
        File_Location loc = temp_location(lenient ? "dump_lenient" : "dump_strict");
        std::string path = location_string(loc);
        // Replaces the last four characters of the path, so it depends on the temporary name
        // ending in a dot and three letters.
        std::string dump = path.substr(0, path.size() - 4) + ".SST";
        // A dump left by an earlier run would make the strict case find a file it did not write.
        std::remove(dump.c_str());
        Stream file = open_file_stream(&loc, nullptr, kStreamCreate, counting);
        stream_set_lenient(file, lenient);
        // The write differs from its measuring pass: 8 leading bytes instead of 4.
        stream_write_object(file, two_words_write, "Word", block, kStorePointer, false, 256);
        // Strict mode fails with kStreamMismatch and leaves no dump. Lenient mode reports no error
        // and writes the difference to the dump instead.
        EXPECT_EQ(stream_error(file), lenient ? 0 : kStreamMismatch);
        close_stream(file);
        close_stream(counting);
        std::FILE *f = std::fopen(dump.c_str(), "rb");
        EXPECT_EQ(f != nullptr, lenient) << dump;
        if (f) {
            // Twenty bytes are just enough: the eight characters checked start at offset 12.
            UInt8 head[20] = {};
            EXPECT_EQ(std::fread(head, 1, 20, f), 20u);
            EXPECT_EQ(std::memcmp(head + 12, "CRuvSST ", 8), 0);
            std::fclose(f);
        }
        std::remove(dump.c_str());
        std::remove(path.c_str());
    }
    (void)word;
    DisposePtr(block);
}
