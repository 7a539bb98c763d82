// The random user: seeded sequences of user actions played on the program, each in a child
// process of its own (see random_user.h for the actions and the checks, random_runner.h for the
// children). A failing seed is shortened to the shortest list of actions that still fails and
// printed; the lists found that way are kept below as regression cases.
//
// CI plays a fixed set of seeds (Random_Use.FixedSeeds). By hand, any number of seeds:
//   QUOREL_RANDOM_SEEDS=1-500 QUOREL_RANDOM_MINUTES=60 QUOREL_RANDOM_JOBS=6
//     build/checked/bin/test_random_use --gtest_filter=Random_Use.ManySeeds (on one line)
// and one script again, with its actions printed (a seed's own script is 'seed 5'):
//   QUOREL_RANDOM_REPLAY='1:123,456' build/checked/bin/test_random_use --gtest_filter=Random_Use.Replay
#include "tests/random_use/random_runner.h"
#include "tests/random_use/random_user.h"
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/kit/dialog_entries.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "toolbox/printing/printing.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The seeds CI plays (1 to kCiLastSeed), the actions of each and the children at once: about a
// minute of one core in the checked build, half that on two.
constexpr std::uint32_t kCiLastSeed = 36;
constexpr int kCiActions = 40;
constexpr int kCiJobs = 2;
constexpr int kShortenTries = 40;

// Scripts that failed once, shortened, with what they found; each must now play through.
struct Kept_Case {
    const char *found;
    const char *script;
};
const Kept_Case kKeptCases[] = {
    {"closing a new model never saved left no document, and the session took it for a failed reopen",
     "3:1206597295"},
    {"a multi-run graph page without a curve read its first curve from a null array while the run drew",
     "1:1741433683,2950614670,2191940187,3136251612"},
    {"Run > Sensitivity Specs... closed with OK and nothing chosen left a new set-up in the document, unmarked",
     "0:1731092542"},
    {"Run > Sector Run... then Sensitivity Specs..., each closed as the dialog answers came: the set-up changed unmarked",
     "2:1269337468,1430102227,1569784350"},
    {"two drags of a flow, each ending in a dialog's OK that changed a stored field of the document, unmarked",
     "0:2701689045,117767832"},
    {"a pad's title typed with a line break and saved reopened without the line break",
     "3:3754168621,2000704451,1576108796,2028581254,4214069562,3589529330"},
    {"a flow tool's press beyond the last page placed nothing and grew the page grid, which the form compared",
     "1:3185210365"},
    {"Select All in a table pad selected its time column, which the form compared",
     "1:23129188,1970279465,1191581976,290396862,1977745581"},
    {"a paste that landed only the copy's own objects (after Revert, outside the model's own paste) left the document "
     "unmarked",
     "1:2489213396,1321990447,3515763592,1658317624,3819683120,2708271597,2176448342,2418058848"},
    {"Sensitivity Specs... closed with OK, Graph or OK, Table made its new page after the dialog was compared: unmarked",
     "2:3293226273,1084297289,1975768835"},
    {"Preferences changed the converters' size and left their filed bounds; a drag in place refitted them, unmarked",
     "0:3087376155,2938287236,964616855,1059812462"},
};

int env_number(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// --- The child: one script on the program started as main starts it ---

class Random_Use_Child : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_every_subsystem(); // the program's own tables
        // Nothing is printed: a job's sheets are made and no print command runs.
        print_services().find_print_command = [] { return std::string(); };
        print_services().run_print_command = [](const std::vector<std::string> &) { return 0; };
        run_control().pacing_off = true;
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        reset_print_services();
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }
};

TEST_F(Random_Use_Child, PlaysItsScript)
{
    const char *text = std::getenv(kScriptVariable);
    const char *log_path = std::getenv(kLogVariable);
    if (!text || !log_path)
        GTEST_SKIP() << "run by Random_Use with a script";
    Random_Script script;
    ASSERT_TRUE(parse_script(text, &script)) << text;
    Random_Log log;
    log.file = std::fopen(log_path, "w");
    ASSERT_NE(log.file, nullptr);
    const char *start = kStartDocuments[script.start];
    const std::string document = copy_example(*start ? start : "population.qrm");
    ASSERT_TRUE(start_with({document}));
    const std::string failure = play_random_script(script, folder.string(), document, log);
    EXPECT_EQ(failure, "") << "see the log";
    std::fclose(log.file);
}

// --- The parent ---

struct Seed_Result {
    std::uint32_t seed;
    Child_Outcome outcome;
};

// Plays the seeds, up to `jobs` children at once, until the seeds or the time run out; a failing
// seed is shortened and reported. Answers the failures' reports.
std::vector<std::string> play_seeds(const std::vector<std::uint32_t> &seeds, int actions, int jobs, double minutes,
                                    int *played_seeds, long *played_actions)
{
    const double deadline = minutes > 0 ? seconds_now() + minutes * 60 : 0;
    std::vector<std::string> failures;
    std::vector<std::pair<std::uint32_t, Child>> running;
    size_t next = 0;
    *played_seeds = 0;
    *played_actions = 0;
    while (next < seeds.size() || !running.empty()) {
        while (running.size() < size_t(std::max(1, jobs)) && next < seeds.size() &&
               (deadline == 0 || seconds_now() < deadline)) {
            Child child;
            const std::uint32_t seed = seeds[next++];
            if (start_child(script_of_seed(seed, actions), &child))
                running.emplace_back(seed, child);
        }
        if (running.empty())
            break;
        // The oldest child is waited for; the others go on meanwhile.
        auto [seed, child] = running.front();
        running.erase(running.begin());
        const Child_Outcome o = finish_child(child);
        ++*played_seeds;
        *played_actions += o.played;
        if (o.failure.empty())
            continue;
        Child_Outcome shortest;
        const Random_Script shorter = shorten_script(child.script, o, kShortenTries, &shortest);
        failures.push_back("seed " + std::to_string(seed) + " (" + std::to_string(o.played) + " actions played)\n" +
                           failure_report(shorter, shortest));
        // Printed at once too, so that a long run shows its failures as they come.
        std::printf("%s", failures.back().c_str());
        std::fflush(stdout);
    }
    return failures;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

TEST(Random_Use, FixedSeeds)
{
    int seeds = 0;
    long actions = 0;
    std::vector<std::uint32_t> list;
    for (std::uint32_t s = 1; s <= kCiLastSeed; ++s)
        list.push_back(s);
    const std::vector<std::string> failures = play_seeds(list, kCiActions, kCiJobs, 0, &seeds, &actions);
    std::printf("random use: %d seeds, %ld actions played, %zu failures\n", seeds, actions, failures.size());
    EXPECT_TRUE(failures.empty()) << joined(failures);
}

TEST(Random_Use, KeptCasesPlayThrough)
{
    for (const Kept_Case &k : kKeptCases) {
        Random_Script script;
        ASSERT_TRUE(parse_script(k.script, &script)) << k.script;
        const Child_Outcome o = run_child(script);
        EXPECT_EQ(o.failure, "") << k.found << "\n" << failure_report(script, o);
    }
}

// By hand: QUOREL_RANDOM_SEEDS=first-last, QUOREL_RANDOM_ACTIONS (40), QUOREL_RANDOM_JOBS (1),
// QUOREL_RANDOM_MINUTES (no limit), QUOREL_RANDOM_REPORT (a file for the summary),
// QUOREL_RANDOM_DUMP (a folder for the two saved forms of an unmarked change or a failed re-save).
TEST(Random_Use, ManySeeds)
{
    const char *range = std::getenv("QUOREL_RANDOM_SEEDS");
    if (!range)
        GTEST_SKIP() << "QUOREL_RANDOM_SEEDS=first-last plays them";
    unsigned long first = 0, last = 0;
    if (std::sscanf(range, "%lu-%lu", &first, &last) != 2)
        first = last = std::strtoul(range, nullptr, 10);
    std::vector<std::uint32_t> seeds;
    for (unsigned long s = first; s <= last; ++s)
        seeds.push_back(std::uint32_t(s));
    int played = 0;
    long actions = 0;
    const double started = seconds_now();
    const std::vector<std::string> failures =
        play_seeds(seeds, env_number("QUOREL_RANDOM_ACTIONS", 40), env_number("QUOREL_RANDOM_JOBS", 1),
                   env_number("QUOREL_RANDOM_MINUTES", 0), &played, &actions);
    const std::string summary = "random use: " + std::to_string(played) + " seeds from " + std::to_string(first) +
                                ", " + std::to_string(actions) + " actions, " +
                                std::to_string(int(seconds_now() - started)) + " s, " +
                                std::to_string(failures.size()) + " failures\n" + joined(failures);
    std::printf("%s", summary.c_str());
    if (const char *report = std::getenv("QUOREL_RANDOM_REPORT"))
        if (std::FILE *f = std::fopen(report, "w")) {
            std::fputs(summary.c_str(), f);
            std::fclose(f);
        }
    EXPECT_TRUE(failures.empty()) << joined(failures);
}

// By hand: QUOREL_RANDOM_REPLAY='start:v1,v2,...' plays one script and prints what it did.
TEST(Random_Use, Replay)
{
    const char *text = std::getenv("QUOREL_RANDOM_REPLAY");
    if (!text)
        GTEST_SKIP() << "QUOREL_RANDOM_REPLAY=script plays it";
    Random_Script script;
    ASSERT_TRUE(parse_script(text, &script)) << text;
    const Child_Outcome o = run_child(script);
    std::printf("%s", failure_report(script, o).c_str());
    EXPECT_EQ(o.failure, "");
}

} // namespace
