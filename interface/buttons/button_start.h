// The buttons' start: their entries in the shell's, the store's and the diagram's tables.
#pragma once

void install_buttons();
