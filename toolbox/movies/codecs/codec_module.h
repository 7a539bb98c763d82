// What the movie codec module and the program say to each other. The module (a shared library
// built beside the program, the only code that links the decoding libraries) is opened when a movie
// is first needed; it hands the program one table of plain calls, checked by its version and
// size, and takes from the program the one service it needs (opening a regular file). Nothing of
// either side's records crosses: pictures are written into the caller's pixels, sounds handed as
// bytes the module keeps.
#pragma once

#include "toolbox/types.h"

#include <cstddef>
#include <cstdint>

// Must change whenever a field of the tables below changes.
constexpr UInt32 kMovieCodecsVersion = 1;
// The module's file, beside the program.
constexpr const char *kMovieCodecsFile = "quorel-movie-codecs.so";
// The module's one exported name: a routine answering its table.
constexpr const char *kMovieCodecsEntry = "quorel_movie_codecs";

struct Decoded_Movie; // the module's open movie

// What the program gives the module when it opens it.
struct Movie_Codec_Host {
    // A descriptor of the regular file at the UTF-8 path, -1 else (*err fnfErr, paramErr for a
    // folder, FIFO or device, or why the system refused).
    int (*open_regular_file)(const char *path, OSErr *err);
};

// What a movie file holds, as opening it found.
struct Decoded_Movie_Info {
    SInt32 width = 0, height = 0; // the natural size
    SInt32 duration = 1;          // in units of the program's movie time scale; at least 1
    bool has_sound = false;
};

// A movie of solid-colour frames to write (tests and benchmarks make their movies so).
struct Colour_Movie_Order {
    int width = 0, height = 0, frames_per_second = 0;
    const UInt32 *colours = nullptr; // 0xRRGGBB, one a frame
    size_t frame_count = 0;
    const UInt8 *samples = nullptr; // 16-bit little-endian, interleaved; null: no sound track
    size_t sample_bytes = 0;
    int channels = 0, rate = 0;
};

struct Movie_Codecs {
    UInt32 version;  // kMovieCodecsVersion
    UInt32 size;     // sizeof(Movie_Codecs)
    SInt32 time_scale; // movie time units a second, as the program counts them
    // Before anything else, once.
    void (*start)(const Movie_Codec_Host *host);
    // Opens the movie at the UTF-8 path and decodes its first frame: noErr, fnfErr, paramErr,
    // memFullErr or one of movie_file.h's codes.
    OSErr (*open)(const char *path, Decoded_Movie **movie, Decoded_Movie_Info *info);
    void (*close)(Decoded_Movie *movie);
    // Brings the current frame to the one shown at time (0 .. duration); false when none can be
    // decoded.
    bool (*advance)(Decoded_Movie *movie, SInt32 time);
    // The current frame's time, -1 before any.
    std::int64_t (*current_time)(const Decoded_Movie *movie);
    // The current frame scaled to the natural size as 32-bit 0xFFRRGGBB pixels, rows row_bytes
    // apart; false when it cannot be converted.
    bool (*convert)(Decoded_Movie *movie, UInt32 *pixels, size_t row_bytes);
    // The sound track decoded (once) as 16-bit samples of 1 or 2 channels, at most max_bytes;
    // no bytes when there is none or it cannot be decoded. The bytes stay the movie's.
    void (*sound)(Decoded_Movie *movie, size_t max_bytes, const UInt8 **samples, size_t *bytes, int *channels,
                  int *rate);
    // noErr, or ioErr when the file cannot be written or an encoder is missing.
    OSErr (*write_colour_movie)(const char *path, const Colour_Movie_Order *order);
};

using Movie_Codecs_Entry = const Movie_Codecs *(*)();
