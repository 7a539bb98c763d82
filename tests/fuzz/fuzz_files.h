// What the fuzz targets that read a named file share: a scratch path of this process under
// TMPDIR (or /tmp), and the input written to it whole.
#pragma once

#include "toolbox/types.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline std::string fuzz_scratch_path(const std::string &name)
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/quorel_" + std::to_string(getpid()) + "_" + name;
}

// Aborts when the file cannot be written: the target would test nothing.
inline void write_fuzz_file(const std::string &path, const UInt8 *data, std::size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        std::abort();
}
