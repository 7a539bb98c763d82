// The program's entry. Until the shell's main loop exists it starts the engine, reports its name
// and version, and exits.
#include "engine/startup.h"
#include "toolbox/resources.h"
#include "toolbox/types.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (InitResources() < 0) {
        std::fprintf(stderr, "quorel: the resource file VAVIDED.RSR could not be opened beside the program.\n");
        return 1;
    }
    start_engine();
    std::printf("Quorel %s\n", QUOREL_VERSION);
    std::printf("The modelling shell is not built yet; this build holds the model store, the engine "
                "and the platform layer, exercised by the test suites.\n");
    return 0;
}
