// Helpers shared by the object stream tests: byte access to memory streams and temporary files.
#pragma once

#include "store/stream/objects.h"
#include "store/stream/stream.h"
#include "toolbox/memory.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<UInt8> handle_bytes(Handle h, long from, long count)
{
    std::vector<UInt8> out(static_cast<size_t>(count));
    std::memcpy(out.data(), *h + from, size_t(count));
    return out;
}

inline std::vector<UInt8> bytes_of(std::initializer_list<int> list)
{
    std::vector<UInt8> out;
    for (int b : list)
        out.push_back(UInt8(b));
    return out;
}

inline void append_text(std::vector<UInt8> &out, const char *text, bool zero = true)
{
    out.insert(out.end(), text, text + std::strlen(text));
    if (zero)
        out.push_back(0);
}

// A 128-byte default header, as a new memory stream writes it.
inline std::vector<UInt8> default_header_bytes()
{
    std::vector<UInt8> h(128, 0);
    const UInt8 start[] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFA, 0xD5, 0xFA, 0xDE, 'C', 'R', 'u', 'v', 'G', 'n', 'r', 'c', 1, 0};
    std::memcpy(h.data(), start, sizeof start);
    return h;
}

// A handle holding the given bytes, to read as a memory stream.
inline Handle handle_with(const std::vector<UInt8> &bytes)
{
    Handle h = NewHandle(Size(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

inline File_Location temp_location(const std::string &stem)
{
    File_Location loc{};
    std::string path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/quorel_" + stem + "_" + std::to_string(getpid()) + ".qst";
    loc.name[0] = UInt8(path.size());
    std::memcpy(loc.name + 1, path.data(), path.size());
    return loc;
}

inline std::string location_string(const File_Location &loc)
{
    return std::string(reinterpret_cast<const char *>(loc.name + 1), loc.name[0]);
}

inline Ptr new_c_string(const char *text)
{
    Ptr p = NewPtr(Size(std::strlen(text) + 1));
    std::memcpy(p, text, std::strlen(text) + 1);
    return p;
}
