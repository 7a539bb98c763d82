// Starting posters: the engine's step entry, the run control's poster window entries and the
// shell's hooks of the poster window and the start-up show are filled.
#pragma once

void install_posters();
