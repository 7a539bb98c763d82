// Running random users in child processes, each a run of this test program that plays one
// script (so that a sanitizer's abort, a crash or a hang ends only that child), reading what the
// child logged and printed, and shortening a failing script to the shortest list of actions that
// still fails the same way.
#pragma once

#include "tests/random_use/random_user.h"
#include "tests/scratch_folder.h"

#include <memory>
#include <string>
#include <vector>

// What one child did: the failure ("" none) with its detail, the actions it played and the lines
// of its log about each action.
struct Child_Outcome {
    std::string failure; // "sanitizer", "leak", "undefined", "crash", "no answer", "check ...", "status"
    std::string detail;
    int played = 0;
    std::vector<std::string> actions; // "n value what"
};

// The environment a child reads its script from, and the name of the child's test.
constexpr const char *kScriptVariable = "QUOREL_RANDOM_SCRIPT";
constexpr const char *kLogVariable = "QUOREL_RANDOM_LOG";
constexpr const char *kChildTest = "Random_Use_Child.PlaysItsScript";

// Starts a child on the script, in a scratch folder of its own that is its temporary folder (so
// that whatever the session writes, its own scratch folder and any file beside it, goes with the
// child); a started child is waited for with finish_child.
struct Child {
    Random_Script script;
    std::shared_ptr<Scratch_Folder> scratch; // removed when the last copy of the record goes
    int pid = -1;
    std::string log, out;
    double started = 0;
    double limit = 0;
};
bool start_child(const Random_Script &script, Child *child);
// Waits for the child (killing it when its time is up) and reads what it left.
Child_Outcome finish_child(Child &child);
Child_Outcome run_child(const Random_Script &script);

// The shortest script found, within `tries` more children, that fails as the outcome did.
Random_Script shorten_script(const Random_Script &script, const Child_Outcome &outcome, int tries,
                             Child_Outcome *shortest);

// A failing script and what it did, as a report prints it.
std::string failure_report(const Random_Script &script, const Child_Outcome &outcome);

double seconds_now();
