// Movies read from files (QuickTime and MP4 containers, and whatever else the system's decoders
// know): the natural box, the time scale and duration, the frame shown at a given time as a
// 32-bit image of the natural size, and the sound track decoded into a sound for the voice.
// The decoding is the movie codec module's (movie_codecs.h), opened at the first movie; without
// it every movie fails to open with kMovieNoCodecsErr.
#pragma once

#include "toolbox/quickdraw/bits.h"
#include "toolbox/sound/wave.h"
#include "toolbox/types.h"

#include <string>

struct Movie_File;
using Movie = Movie_File *;

constexpr SInt32 kMovieTimeScale = 600; // units of movie time a second

// Result codes of opening (noErr, fnfErr, paramErr for a name that is no regular file, memFullErr,
// or one of these).
enum : OSErr {
    kMovieNotMovieErr = -2048, // not a movie: no container we read, or no picture track
    kMovieCodecErr = -2049,    // the picture track's codec is not one we decode
    kMovieDamagedErr = -2050,  // the file opened but no frame could be decoded
    kMovieNoCodecsErr = -2051, // movies cannot be played on this machine: no codec module
};

// --- Opening and closing ---
// Opens the movie at path (UTF-8) and decodes its first frame to prove it can be shown. Only a
// regular file is read, through its descriptor; its data never make the decoders open another file.
OSErr open_movie(const std::string &path, Movie *movie);
void close_movie(Movie movie);

// --- What the file holds ---
Rect movie_natural_box(Movie movie);  // (0, 0, height, width)
SInt32 movie_duration(Movie movie);   // in kMovieTimeScale units; at least 1
bool movie_has_sound(Movie movie);
// The sound track as 16-bit samples of one or two channels, decoded at the first call (empty
// when the movie has none or it cannot be decoded; capped as WAV files are).
const Wave_Sound &movie_sound(Movie movie);

// --- Frames ---
// The image of the frame shown at time (clamped to 0 .. duration): a pixel map of the natural
// box owned by the movie, valid until the next call. Null when no frame can be decoded.
const PixMap *movie_frame_at(Movie movie, SInt32 time);
// Time of the frame that movie_frame_at gave last (its presentation time), -1 before any.
SInt32 movie_frame_time(Movie movie);
