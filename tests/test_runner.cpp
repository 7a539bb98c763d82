// The main of every test program. Without --fork_each_test it is GoogleTest's own main. With it,
// each case the filter selects runs in a child forked once GoogleTest has started, so that every
// case begins from the state of a fresh process, as when it is started alone, without paying for
// an exec, the dynamic linking and the sanitizers' start each time. A child's output is shown only
// when its case fails; the summary names every failed case and how to run it alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr unsigned kCaseSeconds = 300; // a case still running by then is ended as hung

// GoogleTest's pattern match: '*' any run of characters, '?' any one.
bool matches_pattern(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool matches_any(std::string_view patterns, std::string_view name)
{
    while (true) {
        const size_t colon = patterns.find(':');
        if (matches_pattern(patterns.substr(0, colon), name))
            return true;
        if (colon == std::string_view::npos)
            return false;
        patterns.remove_prefix(colon + 1);
    }
}

// The filter's positive patterns, then after '-' its negative ones, as GoogleTest reads them.
bool selected(const std::string &filter, const std::string &name)
{
    const size_t dash = filter.find('-');
    std::string_view positive = std::string_view(filter).substr(0, dash);
    if (positive.empty())
        positive = "*";
    if (!matches_any(positive, name))
        return false;
    return dash == std::string::npos || !matches_any(std::string_view(filter).substr(dash + 1), name);
}

std::vector<std::string> selected_cases()
{
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool disabled_too = GTEST_FLAG_GET(also_run_disabled_tests);
    std::vector<std::string> cases;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &info = *suite.GetTestInfo(t);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            const bool disabled = std::strncmp(info.test_suite_name(), "DISABLED_", 9) == 0 ||
                                  std::strncmp(info.name(), "DISABLED_", 9) == 0;
            if ((disabled_too || !disabled) && selected(filter, name))
                cases.push_back(name);
        }
    }
    return cases;
}

std::string read_all(int fd)
{
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[8192];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

struct Case_Result {
    bool passed = false;
    bool skipped = false;
    std::string why; // how a failed child ended
    std::string output;
};

// Runs one case in a child whose standard output and error go to an unnamed memory file.
Case_Result run_case(const std::string &name)
{
    Case_Result result;
    const int out = memfd_create("test-case-output", 0);
    if (out < 0) {
        result.why = "no memory file for its output";
        return result;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(out);
        result.why = "fork failed";
        return result;
    }
    if (child == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close(out);
        GTEST_FLAG_SET(filter, name);
        alarm(kCaseSeconds);
        std::exit(RUN_ALL_TESTS()); // exit, not _exit: the leak check runs at exit
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.output = read_all(out);
    close(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.passed = true;
        result.skipped = result.output.find("[  SKIPPED ]") != std::string::npos;
    } else if (WIFEXITED(status)) {
        result.why = "exit code " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        result.why = "still running after " + std::to_string(kCaseSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
        result.why = std::string("signal ") + strsignal(WTERMSIG(status));
    } else {
        result.why = "ended abnormally";
    }
    return result;
}

int run_each_in_child(const char *program)
{
    const std::vector<std::string> cases = selected_cases();
    std::vector<std::string> failed;
    size_t skipped = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &name : cases) {
        const auto begun = std::chrono::steady_clock::now();
        const Case_Result r = run_case(name);
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count());
        if (r.passed) {
            skipped += r.skipped;
            std::printf("[ %s ] %s (%ld ms)\n", r.skipped ? " SKIPPED" : "      OK", name.c_str(), ms);
        } else {
            std::fwrite(r.output.data(), 1, r.output.size(), stdout);
            std::printf("[  FAILED  ] %s (%s, %ld ms)\n", name.c_str(), r.why.c_str(), ms);
            failed.push_back(name);
        }
        std::fflush(stdout);
    }
    const long total = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    std::printf("[==========] %zu cases, each in its own process (%ld ms total)\n", cases.size(), total);
    std::printf("[  PASSED  ] %zu\n", cases.size() - failed.size() - skipped);
    if (skipped)
        std::printf("[  SKIPPED ] %zu\n", skipped);
    for (const std::string &name : failed)
        std::printf("[  FAILED  ] %s   (alone: %s --gtest_filter=%s)\n", name.c_str(), program, name.c_str());
    return failed.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool fork_each = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fork_each_test") == 0)
            fork_each = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    ::testing::InitGoogleMock(&argc, argv);
    const bool listing = GTEST_FLAG_GET(list_tests);
    if (!fork_each || listing)
        return RUN_ALL_TESTS();
    return run_each_in_child(argv[0]);
}
