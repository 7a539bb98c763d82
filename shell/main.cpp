// The program's entry: with a display it opens the frame and runs the event loop; with --batch,
// QUOREL_HEADLESS=1 or no display it runs each document named headless and prints its stocks.
// The subsystems above the shell fill its tables first.
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "shell/program/frame.h"
#include "story/story_start.h"

int main(int argc, char **argv)
{
    start_diagram();
    start_dialogs();
    start_output();
    start_interface();
    start_story();
    return program_entry(argc, argv);
}
