// Starting the feedback loops: the pads code is given the loop pages, their drawing and the
// loops dialog through its seams.
#pragma once

void start_loops();
