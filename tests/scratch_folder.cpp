// A test's scratch folder.
#include "tests/scratch_folder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The folders this process made and has not removed yet, with the process that made each: a test
// that ends its process by exit (a death test's child) removes its own at exit, and never those
// of the process it was forked from.
std::vector<std::pair<pid_t, std::filesystem::path>> &live_folders()
{
    static std::vector<std::pair<pid_t, std::filesystem::path>> folders;
    return folders;
}

void remove_folder(const std::filesystem::path &path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void remove_live_folders_at_exit()
{
    for (const auto &[pid, path] : live_folders())
        if (pid == getpid())
            remove_folder(path);
}

} // namespace

std::string test_temporary_folder()
{
    for (const char *name : {"TEST_TMPDIR", "TMPDIR"}) {
        const char *value = std::getenv(name);
        if (value && value[0]) {
            std::string folder = value;
            return folder.back() == '/' ? folder : folder + "/";
        }
    }
    return "/tmp/";
}

Scratch_Folder::Scratch_Folder(const std::string &label)
{
    std::string pattern = test_temporary_folder() + label + "_" + std::to_string(getpid()) + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return;
    path = buffer.data();
    auto &folders = live_folders(); // made before the exit handler is registered, so gone after it runs
    static const bool registered = std::atexit(remove_live_folders_at_exit) == 0;
    (void)registered;
    folders.emplace_back(getpid(), path);
}

Scratch_Folder::~Scratch_Folder()
{
    if (path.empty())
        return;
    remove_folder(path);
    auto &folders = live_folders();
    folders.erase(std::remove_if(folders.begin(), folders.end(), [&](const auto &f) { return f.second == path; }),
                  folders.end());
}
