/*
 * Finds a program through desktop entries or PATH and launches it as a child process. A lookup
 * walks the application folders, takes the first entry that yields a program word and resolves
 * that word to an absolute path, which is the form the launcher accepts. Failure along the way
 * comes back as an empty string or false. Launched children are remembered in one list, and each
 * later launch first reaps those that have ended.
 */
#include "toolbox/files/programs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::vector<pid_t> g_started; // children not yet collected

// The regular-file test matters because a directory can also pass the X_OK check. stat follows
// symbolic links, so a link to a program counts.
bool is_executable_file(const std::string &path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> application_folders()
{
    std::vector<std::string> out;
    const char *data_home = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    if (data_home && data_home[0] == '/')
        out.push_back(std::string(data_home) + "/applications");
    else if (home && home[0] == '/')
        out.push_back(std::string(home) + "/.local/share/applications");
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
    // Running while start <= size handles the last piece too: "/a:/b" has size 5, gives pieces at
    // 0 and 3, then start becomes 6 and the loop ends. Empty and relative pieces are skipped.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/')
            out.push_back(dir + "/applications");
        start = end + 1;
    }
    return out;
}

bool same_text(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // The casts keep bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The Exec program of the entry when its [Desktop Entry] group declares key=value and does not
// hide itself; empty otherwise.
std::string entry_program(const std::string &file, const std::string &key, const std::string &value)
{
    std::ifstream in(file);
    if (!in)
        return std::string();
    std::string line, exec;
    bool in_group = false, hidden = false, declared = false;
    while (std::getline(in, line)) {
        // Without this, a file with CRLF line ends would never match the group header or "true".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_group)
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals), text = line.substr(equals + 1);
        if (name == "Exec")
            exec = text;
        else if (name == "Hidden" && text == "true")
            hidden = true;
        else if (name == key && same_text(text, value))
            declared = true;
    }
    // Decided only after the whole file is read, since the lines may come in any order.
    if (hidden || !declared)
        return std::string();
    const size_t first = exec.find_first_not_of(" \t");
    if (first == std::string::npos || exec[first] == '"')
        return std::string(); // a quoted program is not taken apart here
    // "/usr/bin/foo %U" has its first blank at 12, so "/usr/bin/foo" is returned and the field
    // code dropped.
    const size_t last = exec.find_first_of(" \t", first);
    return exec.substr(first, last == std::string::npos ? std::string::npos : last - first);
}

void collect_ended()
{
    for (size_t i = 0; i < g_started.size();) {
        int status = 0;
        // WNOHANG makes waitpid answer 0 while the child still runs. A pid (ended) or -1 (no
        // longer waitable) drops the entry; i then stays put because the next entry slides into
        // its place.
        if (waitpid(g_started[i], &status, WNOHANG) != 0)
            g_started.erase(g_started.begin() + long(i));
        else
            ++i;
    }
}

} // namespace

std::string executable_path(const std::string &program)
{
    if (program.empty())
        return std::string();
    // A name with a slash is never searched for: it must be absolute, so "bin/foo" gives an empty
    // result.
    if (program.find('/') != std::string::npos)
        return program[0] == '/' && is_executable_file(program) ? program : std::string();
    const char *path = std::getenv("PATH");
    // The fallback applies only when PATH is unset; a PATH set to empty finds nothing.
    const std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/' && is_executable_file(dir + "/" + program))
            return dir + "/" + program;
        start = end + 1;
    }
    return std::string();
}

std::string desktop_entry_program(const std::string &key, const std::string &value)
{
    if (key.empty() || value.empty())
        return std::string();
    for (const std::string &folder : application_folders()) {
        std::error_code error;
        std::vector<std::string> files;
        // With the error_code, a folder that cannot be opened gives an empty iteration instead of
        // an exception.
        for (const auto &item : std::filesystem::directory_iterator(folder, error))
            if (item.path().extension() == ".desktop" && item.is_regular_file(error))
                files.push_back(item.path().string());
        // Directory order is unspecified; sorting makes the choice among several matching entries
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const std::string &file : files) {
            const std::string program = entry_program(file, key, value);
            // The first entry naming a program settles the search: if that program is not found,
            // the answer is empty and later entries are not tried.
            if (!program.empty())
                return executable_path(program);
        }
    }
    return std::string();
}

bool start_program(const std::string &path, const std::vector<std::string> &arguments)
{
    collect_ended();
    // The file test comes first and rejects an empty path, so path[0] is read only when there is
    // one.
    if (!is_executable_file(path) || path[0] != '/')
        return false;
    // The pointers borrow the caller's strings, which outlive the spawn call. The path itself
    // serves as argv[0], and the null pointer ends the array.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Recorded so that a later call can reap the child; until then an ended child stays a zombie.
    g_started.push_back(pid);
    return true;
}
