/*
 * Plays a script in a new process of the same executable and turns what that process leaves, its
 * status, log and printed output, into one named failure. A successful start_child must be
 * followed by finish_child, which reaps the process, reads its files and then lets go of the
 * scratch folder. Shortening repeats this pair on smaller scripts and keeps a smaller one when the
 * failure has the same name.
 */
#include "tests/random_use/random_runner.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr double kChildBaseSeconds = 90;  // start-up and shut-down under the sanitizers
// A script of 40 actions may run for 90 + 6 * 40 = 330 seconds before it is killed.
constexpr double kSecondsPerAction = 6;

// A file that cannot be opened reads as empty, so a child that ended before it made its log simply
// has no actions.
std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the whole line around the first mark. An empty result means that the mark is absent, which
// finish_child relies on to tell the failures apart.
std::string first_line_with(const std::string &text, const char *mark)
{
    const size_t at = text.find(mark);
    if (at == std::string::npos)
        return std::string();
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
}

// The lines of the sanitizer's report that name our own code: the first few frames.
std::string report_frames(const std::string &text)
{
    // Only matching frames count towards the eight, so library frames between them use up nothing.
    // The caller passes the text from the failure's mark onwards, which keeps earlier output out.
    std::stringstream in(text);
    std::string line, out;
    int frames = 0;
    while (std::getline(in, line) && frames < 8)
        if (line.find("    #") == 0 && line.find("/work/") != std::string::npos) {
            out += line + "\n";
            ++frames;
        }
    return out;
}

} // namespace

// The steady clock does not jump when the system time is set, so differences are sound for limits;
// a single value means nothing by itself.
double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process id, start time and limit are filled in only after a successful spawn, so a record
// from a false answer must not go to finish_child.
bool start_child(const Random_Script &script, Child *child)
{
    child->script = script;
    child->scratch = std::make_shared<Scratch_Folder>("random_use");
    if (child->scratch->path.empty())
        return false;
    child->log = child->scratch->file("child.log");
    child->out = child->scratch->file("child.out");
    const std::string folder = child->scratch->path.string();
    auto starts = [](const char *e, const char *name) {
        const size_t n = std::strlen(name);
        return std::strncmp(e, name, n) == 0 && e[n] == '=';
    };
    // Inherited values of the names set below are dropped first, since with two entries of one
    // name it is not certain which the child would read. The GTEST_ variables go too, as settings
    // such as sharding could keep the child's one test from running.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (!starts(*e, kScriptVariable) && !starts(*e, kLogVariable) && !starts(*e, "TEST_TMPDIR") &&
            !starts(*e, "TMPDIR") && std::strncmp(*e, "GTEST_", 6) != 0)
            env.push_back(*e);
    env.emplace_back(kScriptVariable).append("=").append(script_text(script));
    env.emplace_back(kLogVariable).append("=").append(child->log);
    env.push_back("TEST_TMPDIR=" + folder);
    env.push_back("TMPDIR=" + folder);
    if (!std::getenv("UBSAN_OPTIONS"))
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1"); // the report names the code
    // These pointers lead into the strings of env, so env must be complete here and stay unchanged
    // until the spawn.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=";
    filter += kChildTest;
    std::string self = "/proc/self/exe";
    char *argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, child->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error joins standard output in child.out. This must come after the open, or it
    // would copy the parent's output instead.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, "/proc/self/exe", &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (err != 0)
        return false;
    child->pid = pid;
    child->started = seconds_now();
    child->limit = kChildBaseSeconds + kSecondsPerAction * double(script.actions.size());
    return true;
}

Child_Outcome finish_child(Child &child)
{
    Child_Outcome o;
    int status = 0;
    bool timed_out = false;
    for (;;) {
        // Polling without blocking lets the loop check the time limit between looks.
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid)
            break;
        if (seconds_now() - child.started > child.limit) {
            kill(child.pid, SIGKILL); // our own child, by its id
            // The killed child is still waited for, so that no zombie process stays behind.
            waitpid(child.pid, &status, 0);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string log = read_text(child.log), out = read_text(child.out);
    std::stringstream lines(log);
    std::string line, check;
    while (std::getline(lines, line)) {
        // substr(2) throws on a shorter line, so such lines are passed over. In "A 3 ..." it skips
        // the letter and the space and leaves the text from the number on.
        if (line.size() < 2)
            continue;
        std::stringstream words(line.substr(2));
        int n = 0;
        words >> n;
        if (line[0] == 'A') {
            // Logged before the action ("... ") and again after it, with what it did.
            o.played = n;
            const std::string rest = line.substr(2);
            if (!o.actions.empty() && o.actions.back().find(std::to_string(n) + " ") == 0)
                o.actions.back() = rest;
            else
                o.actions.push_back(rest);
        } else if (line[0] == 'F') {
            check = line.substr(2);
        }
    }
    // The order matters, as one child can match several cases. A sanitizer report or a failed
    // check says more than the signal or exit status that follows it, and a timed-out child was
    // ended by SIGKILL, which would otherwise count as a crash.
    const std::string asan = first_line_with(out, "ERROR: AddressSanitizer");
    const std::string lsan = first_line_with(out, "ERROR: LeakSanitizer");
    const std::string ubsan = first_line_with(out, "runtime error:");
    if (!asan.empty()) {
        o.failure = "sanitizer";
        o.detail = asan + "\n" + report_frames(out.substr(out.find("ERROR: AddressSanitizer")));
    } else if (!ubsan.empty()) {
        o.failure = "undefined";
        o.detail = ubsan + "\n" + report_frames(out.substr(out.find("runtime error:")));
    } else if (!lsan.empty()) {
        o.failure = "leak";
        o.detail = lsan + "\n" + report_frames(out.substr(out.find("ERROR: LeakSanitizer")));
    } else if (!check.empty()) {
        std::stringstream words(check);
        int n = 0;
        std::string kind;
        // The action's number is read only to reach the kind. It stays out of the failure's name
        // because shortening renumbers the actions and compares names.
        words >> n >> kind;
        o.failure = "check " + kind;
        o.detail = check;
    } else if (timed_out) {
        o.failure = "no answer";
        o.detail = "the child was still busy after " + std::to_string(int(child.limit)) + " s";
    } else if (WIFSIGNALED(status)) {
        o.failure = "crash";
        o.detail = "signal " + std::to_string(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        o.failure = "status";
        // Only the last 3000 characters are kept: of 5000, those from 2000 on.
        o.detail = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n" +
                   out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    }
    child.scratch.reset();
    return o;
}

Child_Outcome run_child(const Random_Script &script)
{
    Child child;
    if (!start_child(script, &child)) {
        Child_Outcome o;
        o.failure = "status";
        o.detail = "the child could not be started";
        return o;
    }
    return finish_child(child);
}

Random_Script shorten_script(const Random_Script &script, const Child_Outcome &outcome, int tries,
                             Child_Outcome *shortest)
{
    // Even with no tries left, the answer is the script cut after the last action played, with the
    // outcome as given.
    Random_Script best = script;
    *shortest = outcome;
    // The actions after the one that failed take no part.
    if (outcome.played > 0 && size_t(outcome.played) < best.actions.size())
        best.actions.resize(size_t(outcome.played));
    // Details are not compared, since addresses and action numbers differ from run to run.
    auto same = [&](const Child_Outcome &o) { return o.failure == outcome.failure; };
    // Chunks of halving size are taken out while the failure stays.
    for (size_t chunk = std::max<size_t>(1, best.actions.size() / 2); chunk >= 1 && tries > 0; chunk /= 2) {
        // After a successful cut the position stays, because the following actions have moved down
        // to it; otherwise it moves on by one chunk. Eight actions are tried in chunks of 4, then
        // 2, then 1.
        for (size_t at = 0; at < best.actions.size() && tries > 0;) {
            Random_Script trial = best;
            trial.actions.erase(trial.actions.begin() + long(at),
                                trial.actions.begin() + long(std::min(best.actions.size(), at + chunk)));
            // An empty script is not run and costs no try.
            if (trial.actions.empty()) {
                at += chunk;
                continue;
            }
            --tries;
            const Child_Outcome o = run_child(trial);
            if (same(o)) {
                best = trial;
                // The shorter script may fail earlier than its end, so the actions after that
                // point are dropped as well.
                if (o.played > 0 && size_t(o.played) < best.actions.size())
                    best.actions.resize(size_t(o.played));
                *shortest = o;
            } else {
                at += chunk;
            }
        }
        if (chunk == 1)
            break;
    }
    return best;
}

std::string failure_report(const Random_Script &script, const Child_Outcome &outcome)
{
    // The script is written in the same form that start_child hands to a child, so it can be
    // copied from the report and played again.
    std::string out = "  " + outcome.failure + ": " + outcome.detail + "\n  script " + script_text(script) + "\n";
    for (const std::string &a : outcome.actions)
        out += "    " + a + "\n";
    return out;
}
