// Inside the movie codec module: writing a movie of solid-colour frames (motion JPEG in a QuickTime
// container, or in an MPEG-4 one for a name ending in .mp4 or .m4v), optionally with a sound track.
#pragma once

#include "toolbox/movies/codecs/codec_module.h"

// The table's write_colour_movie.
OSErr write_colour_movie_file(const char *path, const Colour_Movie_Order *order);
