// The table entries of list input devices and graphical input devices, filled at start-up.
#pragma once

void install_list_and_graphical_inputs();
