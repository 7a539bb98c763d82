// Starting the graph pages: the pads draw graph pages, and the shell prints them, through the
// entries filled here.
#pragma once

void start_graphs();
