// The program's entry. Until the shell's main loop exists it reports its name and version.
#include <cstdio>

int main(int argc, char **argv)
{
    std::printf("Quorel %s\n", QUOREL_VERSION);
    std::printf("The modelling shell is not built yet; this build holds the model store, the engine "
                "and the platform layer, exercised by the test suites.\n");
    return 0;
}
