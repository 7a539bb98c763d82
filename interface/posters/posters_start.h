// Starting posters: the engine's step entries, the run control's poster window entries and the
// shell's hooks of the poster window and the start-up show are filled.
#pragma once

void install_posters();
// Only the engine's step entries (posters firing during a run).
void install_poster_steps();
