// The movie codec module, opened when a movie is first needed: a movie file opened, a frame drawn,
// a sound track asked for or a movie written. Until then the program maps none of the decoding
// libraries; a machine without them (or without the module beside the program) still runs every
// model, and only its movies cannot be played.
#pragma once

#include "toolbox/movies/codecs/codec_module.h"

#include <string>

// The module's table, opened at the first call; null when it cannot be (then and at every later
// call, without trying again).
const Movie_Codecs *movie_codecs();
// Whether the module has been asked for and could not be opened (false before the first need).
bool movie_codecs_missing();
// Whether it is open now (false before the first need).
bool movie_codecs_loaded();
// Why it could not be opened (the loader's message), empty else.
const std::string &movie_codecs_failure();

// Tests: where the module is looked for (empty: beside the program); only before the first need.
void set_movie_codecs_path(const std::string &path);
