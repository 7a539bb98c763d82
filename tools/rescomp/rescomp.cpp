// Resource compiler: placeholder until the source format exists; writes an empty resource file.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], "-o") != 0) {
        std::fprintf(stderr, "usage: rescomp -o OUTPUT SOURCE...\n");
        return 2;
    }
    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f)
        return 1;
    std::fclose(f);
    return 0;
}
