// The input devices join the program: their entries in the tables of the store, the engine, the
// shell, the diagram and the definition dialogs.
#pragma once

void install_devices();
