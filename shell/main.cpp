// The program's entry. Until the shell's windows exist it opens each document named on the
// command line (or the model the resource file names), runs it headless to its stop time and
// prints the stocks' final values; a document that cannot be opened or run makes it answer 1.
#include "shell/batch_run.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (InitResources() < 0) {
        std::fprintf(stderr, "quorel: the resource file VAVIDED.RSR could not be opened beside the program.\n");
        return 1;
    }
    install_console_shell(stderr);
    start_batch_engine();
    std::printf("Quorel %s: headless runs (the modelling windows are not built yet)\n\n", QUOREL_VERSION);
    std::vector<std::string> documents(argv + 1, argv + argc);
    return run_documents(documents, stdout, stderr);
}
