// Starting and stopping the diagram: the tables through which the model store, the engine and
// the shell reach it are filled at start-up (the spatial grids of drawings, the checks of a read
// drawing, geometry queries, the one-object hit tests, the compiler's circular-path test and the
// zoom commands).
#pragma once

void start_diagram();
void stop_diagram(); // the tables are left to their owners' resets
