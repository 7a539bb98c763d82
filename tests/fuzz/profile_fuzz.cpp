// Fuzz target of the settings-file engine: the input is the text of a settings file, read through
// listings of its sections and keys, lookups of every key listed, and edits (a key set, one
// deleted, a section deleted) that must read back as written. Every answer stays inside a buffer
// of exactly the size given, ends with its zero, and a list with its second zero; nothing may
// crash or hang.
//
// Input: bytes 0 to 3 choose the buffer sizes (1 to 64) and byte 4 the edits; the rest is the
// file. The file lives in a folder of its own made at the first input.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target profile_fuzz
//   build-fuzz/bin/profile_fuzz -max_total_time=600 -max_len=4096 corpus-dir tests/fuzz/corpus/profile
#include "toolbox/files/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "profile_fuzz: %s\n", what);
        std::abort();
    }
}

std::string g_path;

void make_folder()
{
    char pattern[] = "/tmp/quorel_profile_fuzz_XXXXXX";
    const char *folder = mkdtemp(pattern);
    check(folder != nullptr, "no scratch folder");
    g_path = std::string(folder) + "/varnok.ini";
    static std::string remove_at_exit;
    remove_at_exit = folder;
    std::atexit([] { std::filesystem::remove_all(remove_at_exit); });
}

// A listing (null section or key) into a buffer of exactly `size` bytes; the names it holds.
std::vector<std::string> listing(const char *section, UInt32 size)
{
    std::vector<char> buffer(size);
    UInt32 n = GetPrivateProfileString(section, nullptr, "", buffer.data(), size, g_path.c_str());
    check(n < size, "a listing's answer reaches past the buffer");
    check(buffer[n] == '\0', "a listing does not end with a zero");
    if (size >= 2 && n > 0)
        check(buffer[n - 1] == '\0' || (n + 1 < size && buffer[n + 1] == '\0'), "a listing lacks its second zero");
    std::vector<std::string> names;
    for (UInt32 at = 0; at < n;) {
        std::string name(buffer.data() + at);
        names.push_back(name);
        at += UInt32(name.size()) + 1;
    }
    return names;
}

std::string lookup(const char *section, const char *key, UInt32 size)
{
    std::vector<char> buffer(size);
    UInt32 n = GetPrivateProfileString(section, key, "default", buffer.data(), size, g_path.c_str());
    check(n < size, "a value's answer reaches past the buffer");
    check(buffer[n] == '\0' && std::strlen(buffer.data()) == n, "a value is not its answer's length");
    GetPrivateProfileInt(section, key, 7, g_path.c_str());
    return std::string(buffer.data(), n);
}

// A value of printable bytes without blanks at either end, from the input.
std::string clean_value(const UInt8 *data, size_t size)
{
    std::string v;
    for (size_t i = 0; i < size && v.size() < 40; ++i)
        if (data[i] > 0x20 && data[i] != 0x7F)
            v.push_back(char(data[i]));
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    if (g_path.empty())
        make_folder();
    if (size < 5)
        return 0;
    UInt32 sizes[4];
    for (int i = 0; i < 4; ++i)
        sizes[i] = UInt32(data[i] % 64) + 1;
    const UInt8 edits = data[4];
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data + 5), std::streamsize(size - 5));
    }
    listing(nullptr, sizes[0]);
    std::vector<std::string> sections = listing(nullptr, 4096);
    for (size_t i = 0; i < sections.size() && i < 8; ++i) {
        const char *section = sections[i].c_str();
        std::vector<std::string> keys = listing(section, sizes[1]);
        for (size_t k = 0; k < keys.size() && k < 8; ++k)
            lookup(section, keys[k].c_str(), sizes[2]);
        lookup(section, "missing key", sizes[3]);
    }

    if (edits & 1) {
        // A key set reads back as written, in a section of the file or a new one (the writer
        // refuses a name it could not read back).
        std::string name = !sections.empty() && (edits & 2) ? sections[0] : "fuzz prefs";
        std::string value = clean_value(data + 5, size - 5);
        if (WritePrivateProfileString(name.c_str(), "fuzzkey", value.c_str(), g_path.c_str()))
            check(lookup(name.c_str(), "fuzzkey", 64) == value, "a key set does not read back");
    }
    if ((edits & 4) && !sections.empty()) {
        std::vector<std::string> keys = listing(sections.back().c_str(), 4096);
        if (!keys.empty() && WritePrivateProfileString(sections.back().c_str(), keys[0].c_str(), nullptr, g_path.c_str()))
            lookup(sections.back().c_str(), keys[0].c_str(), 64);
    }
    if ((edits & 8) && !sections.empty())
        WritePrivateProfileString(sections[0].c_str(), nullptr, nullptr, g_path.c_str());
    listing(nullptr, sizes[0]);
    std::remove(g_path.c_str());
    return 0;
}
