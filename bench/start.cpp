// The program's start: `quorel` (beside this bench) is started with no document, its window open
// with the default document, and left until it idles (its processor time unchanged over half a
// second); then its resident memory (VmRSS), the shared libraries it has mapped and whether any
// movie library is among them are read from /proc, and it is ended. The window is a real one: the
// bench needs DISPLAY to name an X server (`xvfb-run -a bench_start` will do; headless, the
// program runs its example in batch and ends). Medians over the iterations; settings go to a
// scratch HOME.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

fs::path program_folder()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor ticks the process has used (user and system), -1 once it is gone.
long ticks_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return -1;
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) { // fields numbered from 1: state is 3
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

double resident_mb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

struct Libraries {
    int count = 0;
    bool movie = false;
};

Libraries libraries_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    std::set<std::string> paths;
    while (std::getline(in, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            paths.insert(line.substr(slash));
    }
    Libraries l;
    l.count = int(paths.size());
    for (const std::string &p : paths)
        l.movie = l.movie || p.find("libavcodec") != std::string::npos || p.find("libavformat") != std::string::npos ||
                  p.find("quorel-movie-codecs") != std::string::npos;
    return l;
}

struct Start {
    double resident = -1, settled = 0;
    Libraries libraries;
    bool ok = false;
};

Start start_program()
{
    Start s;
    const fs::path folder = program_folder();
    const fs::path home = fs::temp_directory_path() / ("quorel_start_bench_" + std::to_string(getpid()));
    fs::create_directories(home);
    std::vector<std::string> env_text;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 &&
            std::strncmp(*e, "QUOREL_HEADLESS=", 16) != 0)
            env_text.emplace_back(*e);
    env_text.push_back("HOME=" + home.string());
    env_text.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    std::vector<char *> env;
    for (std::string &e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    const std::string program = (folder / "quorel").string();
    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = -1;
    const auto begun = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        // Idle: no processor time used over half a second (at most 20 s).
        long last = -2;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const long now = ticks_of(child);
            if (now < 0)
                break;
            if (now == last) {
                s.settled = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() - 0.5;
                s.resident = resident_mb(child);
                s.libraries = libraries_of(child);
                s.ok = s.resident > 0;
                break;
            }
            last = now;
        }
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return s;
}

void BM_StartResident(benchmark::State &state)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X server: run under xvfb-run -a");
        return;
    }
    std::vector<double> resident, settled, libraries;
    bool movie = false;
    for (auto _ : state) {
        const Start s = start_program();
        if (!s.ok) {
            state.SkipWithError("the program did not start and idle");
            return;
        }
        resident.push_back(s.resident);
        settled.push_back(s.settled);
        libraries.push_back(s.libraries.count);
        movie = movie || s.libraries.movie;
        std::printf("quorel started: resident %.1f MB, %d shared libraries, movie libraries %s, idle after %.2f s\n",
                    s.resident, s.libraries.count,
                    s.libraries.movie ? "mapped" : "not mapped", s.settled);
        std::fflush(stdout);
    }
    state.counters["resident_MB"] = median(resident);
    state.counters["libraries"] = median(libraries);
    state.counters["movie_libraries_mapped"] = movie ? 1 : 0;
    state.counters["idle_after_s"] = median(settled);
}
BENCHMARK(BM_StartResident)->Iterations(5)->Unit(benchmark::kSecond);

} // namespace
