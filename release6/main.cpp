// The entry of the release-6 configuration: the same subsystems start as in the program, then
// the release-6 variants are installed over them, and the program runs as it does.
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "release6/release6_start.h"
#include "shell/program/frame.h"
#include "story/story_start.h"

int main(int argc, char **argv)
{
    start_diagram();
    start_dialogs();
    start_output();
    start_interface();
    start_story();
    start_release6();
    return program_entry(argc, argv);
}
