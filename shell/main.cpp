// The program's entry: with a display it opens the frame and runs the event loop; with --batch,
// QUOREL_HEADLESS=1 or no display it runs each document named headless and prints its stocks.
#include "shell/frame.h"

int main(int argc, char **argv) { return program_entry(argc, argv); }
