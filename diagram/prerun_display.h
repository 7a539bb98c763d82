// How the pre-run readiness check shows an undefined variable on the model layer: the container
// that holds it is found, opened and selected through the diagram's own container routines.
#pragma once

// Fills the engine's pre-run entries.
void install_prerun_display();
