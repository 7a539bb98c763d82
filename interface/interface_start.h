// Starting the interface layer: the tables through which the store, the engine, the shell and the
// diagram reach the input devices, buttons, posters and effects are filled.
#pragma once

void start_interface();
