// Starting the pads, graphs and tables: the tables through which the store, the engine, the shell
// and the diagram reach the pads are filled.
#pragma once

void start_output();
