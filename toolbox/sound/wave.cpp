/*
 * Turns RIFF/WAVE bytes into a Wave_Sound and back. read_wave_file gathers a file's bytes under a
 * cap and hands them to parse_wave, which walks the chunks in order, takes the format from "fmt "
 * and ends at the first "data" chunk, which must come after it. Frame count and length in ticks
 * follow from the decoded fields, and wave_bytes writes the plain form with a 44-byte header.
 */
#include "toolbox/sound/wave.h"

#include "toolbox/files/files.h"

#include <cstdio>
#include <cstring>

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
UInt32 le32(const UInt8 *p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }
UInt16 le16(const UInt8 *p) { return UInt16(p[0] | p[1] << 8); }

void put32(std::vector<UInt8> &out, UInt32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(UInt8(v >> (8 * i)));
}
void put16(std::vector<UInt8> &out, UInt16 v)
{
    out.push_back(UInt8(v));
    out.push_back(UInt8(v >> 8));
}
void put_tag(std::vector<UInt8> &out, const char *tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(UInt8(tag[i]));
}

} // namespace

Wave_Error parse_wave(const UInt8 *data, size_t size, Wave_Sound *sound)
{
    *sound = Wave_Sound{};
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return wave_not_riff;
    // The RIFF size may claim less or more than the file holds; the chunks are read within both.
    size_t end = size;
    const UInt32 riff = le32(data + 4);
    // The RIFF size counts from byte 8: a claim of 36 ends the walk at 44 even in a longer file. A
    // claim under 4 could not cover the "WAVE" tag and is ignored.
    if (size_t(riff) + 8 < end && riff >= 4)
        end = size_t(riff) + 8;
    bool have_format = false;
    Wave_Sound found;
    size_t at = 12;
    while (at < end) {
        if (end - at < 8)
            return wave_truncated;
        const UInt8 *chunk = data + at;
        const size_t length = le32(chunk + 4);
        // At least 8 bytes remain here, so the subtraction cannot wrap.
        if (length > end - at - 8)
            return wave_truncated;
        const UInt8 *body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16)
                return wave_truncated;
            const UInt16 format = le16(body);
            found.channels = le16(body + 2);
            found.rate = int(le32(body + 4));
            found.bits = le16(body + 14);
            const UInt16 align = le16(body + 12);
            if (format != 1 || (found.bits != 8 && found.bits != 16) || (found.channels != 1 && found.channels != 2) ||
                found.rate <= 0 || found.rate > 384000 || align != found.channels * found.bits / 8)
                return wave_unsupported;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format)
                return wave_no_format;
            if (length > kWaveMaxBytes)
                return wave_too_large;
            // After the format check frame is 1, 2 or 4, never zero. An incomplete last frame is
            // dropped: with 4 bytes a frame, a length of 10 keeps 8.
            const size_t frame = size_t(found.channels * found.bits / 8);
            found.samples.assign(body, body + (length - length % frame));
            *sound = std::move(found);
            return wave_ok;
        }
        // A chunk of 5 bytes at 12 leads to 12 + 8 + 5 + 1 = 26. If the last padding byte is
        // absent, at passes end and the loop stops.
        at += 8 + length + (length & 1); // chunks are padded to an even length
    }
    return wave_no_format;
}

Wave_Error read_wave_file(const std::string &path, Wave_Sound *sound)
{
    *sound = Wave_Sound{};
    OSErr err = noErr;
    std::FILE *f = open_regular_file_stream(path, &err);
    if (!f)
        return err == paramErr ? wave_not_a_file : wave_no_file;
    std::vector<UInt8> bytes;
    UInt8 buffer[65536];
    size_t got = 0;
    Wave_Error result = wave_ok;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + got > kWaveMaxBytes + 4096) { // samples past the cap and room for the chunks
            result = wave_too_large;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // The error flag must be read before fclose, which ends the stream.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (result != wave_ok)
        return result;
    if (failed)
        return wave_no_file;
    return parse_wave(bytes.data(), bytes.size(), sound);
}

size_t wave_frames(const Wave_Sound &sound)
{
    const size_t frame = size_t(sound.channels * sound.bits / 8);
    // An empty Wave_Sound has a frame of 0 and so counts no frames instead of dividing by zero.
    return frame ? sound.samples.size() / frame : 0;
}

UInt32 wave_ticks(const Wave_Sound &sound)
{
    if (sound.rate <= 0)
        return 0;
    const unsigned long long frames = wave_frames(sound);
    // 22051 frames at 22050 a second give (1323060 + 22049) / 22050 = 61 ticks.
    return UInt32((frames * 60 + UInt32(sound.rate) - 1) / UInt32(sound.rate));
}

std::vector<UInt8> wave_bytes(const Wave_Sound &sound)
{
    std::vector<UInt8> out;
    const UInt32 data = UInt32(sound.samples.size());
    out.reserve(44 + size_t(data) + 1);
    put_tag(out, "RIFF");
    // 36 is "WAVE" (4), the whole "fmt " chunk (24) and the "data" header (8). The padding byte
    // counts here but not in the data chunk's own size.
    put32(out, 36 + data + (data & 1));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, UInt16(sound.channels));
    put32(out, UInt32(sound.rate));
    put32(out, UInt32(sound.rate * sound.channels * sound.bits / 8));
    put16(out, UInt16(sound.channels * sound.bits / 8));
    put16(out, UInt16(sound.bits));
    put_tag(out, "data");
    put32(out, data);
    out.insert(out.end(), sound.samples.begin(), sound.samples.end());
    if (data & 1)
        out.push_back(0);
    return out;
}
