// WAV sounds: the RIFF "WAVE" form with PCM samples of 8 or 16 bits, one or two channels, any
// rate. Every chunk size is checked against the data before it is used, and the samples are
// capped, so that a damaged or hostile file is refused, never read past.
#pragma once

#include "toolbox/types.h"

#include <cstddef>
#include <string>
#include <vector>

// A decoded sound: samples as stored (8-bit unsigned or 16-bit signed little-endian,
// interleaved channels).
struct Wave_Sound {
    int channels = 0;
    int rate = 0;            // frames a second
    int bits = 0;            // 8 or 16
    std::vector<UInt8> samples;
};

enum Wave_Error {
    wave_ok = 0,
    wave_not_riff,       // no "RIFF" ... "WAVE" header
    wave_truncated,      // a chunk runs past the end of the data
    wave_no_format,      // no "fmt " chunk before the "data" chunk, or no "data" chunk
    wave_unsupported,    // not PCM, or not 8/16 bits, 1/2 channels, a rate in 1..384000
    wave_too_large,      // more sample bytes than kWaveMaxBytes
    wave_no_file,        // nothing of that name, or the file cannot be opened or read
    wave_not_a_file,     // the name is a folder, FIFO or device: never opened
};

constexpr size_t kWaveMaxBytes = size_t(64) << 20; // 64 MB of samples: about 6 minutes of CD sound

// Decodes WAV bytes; on failure the sound is left empty.
Wave_Error parse_wave(const UInt8 *data, size_t size, Wave_Sound *sound);
// Reads and decodes a WAV file (a UTF-8 path); only a regular file is opened.
Wave_Error read_wave_file(const std::string &path, Wave_Sound *sound);

// Frames of the sound and its length in sixtieths of a second (rounded up).
size_t wave_frames(const Wave_Sound &sound);
UInt32 wave_ticks(const Wave_Sound &sound);

// A WAV file image of the sound (for tests and for the clips the build makes).
std::vector<UInt8> wave_bytes(const Wave_Sound &sound);
