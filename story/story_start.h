// Starting the storytelling layer: the tables through which the store, the engine, the shell and
// the interface layer reach the play runtime, stories, loops, movies and sounds are filled.
#pragma once

void start_story();
