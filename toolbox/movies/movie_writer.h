// Writing small movies: solid-colour frames (motion JPEG in a QuickTime container, or in an MPEG-4
// one for a name ending in .mp4 or .m4v), optionally with a sound track of 16-bit samples. Tests
// and benchmarks make their movies with it, so that no movie file needs to be stored or fetched.
#pragma once

#include "toolbox/sound/wave.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

struct Movie_Spec {
    int width = 32, height = 24;
    int frames_per_second = 10;
    std::vector<UInt32> frame_colours; // one 0xRRGGBB colour a frame, in order
    Wave_Sound sound;                  // 16-bit, 1 or 2 channels; no samples: no sound track
};

// Writes the movie at path (UTF-8). noErr, paramErr for an empty or odd spec, ioErr when the
// file cannot be written or the encoders are missing.
OSErr write_colour_movie(const std::string &path, const Movie_Spec &spec);
