// The start of the define dialogs: the graph and table define dialogs and the variable range dialog
// go into the tables through which the Run menu, the run palette and the sensitivity dialog open
// them.
#pragma once

void install_define_dialogs();
