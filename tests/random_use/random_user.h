// The random user: the program started headless through its real start-up (every subsystem's
// start routine, then the shell), on a copy of an example or on a new model, plays a list of user
// actions through the test driver. Each action comes from one 32-bit value, read against what the
// program offers at that moment (the enabled menu items, the front drawing's objects, the tool
// buttons shown, the pads on screen, the run's state), so that a list replays the same way and a
// shortened list still makes sense. Dialogs are answered as they come by the modal idle hook: field
// edits, control clicks, then OK or Cancel. After each action the checks run: the program still
// answers; a saved file reopens to the form the document had at the save, saves again byte for
// byte and runs or is refused with a message; and a form that differs from the one at the last
// save or open (leaving out what the program keeps without a change mark,
// store/document/document_form.h) comes with the document's change mark: a change without it
// fails the seed like any other check. A sanitizer ends the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The documents a session starts on: the examples, then an untitled model made with File > New.
constexpr const char *kStartDocuments[] = {"epidemic.qrm", "population.qrm", "production_line.qrm", ""};
constexpr int kStartDocumentCount = 4;

// What one session plays: the start document (an index of kStartDocuments) and the actions.
struct Random_Script {
    int start = 0;
    std::vector<std::uint32_t> actions;
};

// The actions of a seed: its start document and `count` values from a generator seeded with it.
Random_Script script_of_seed(std::uint32_t seed, int count);
// The actions a seed plays unless told otherwise.
constexpr int kSeedActions = 40;
// "start:v1,v2,..." and back; false for a text that is no script. "seed N" (or "seed N/count")
// reads as the script of the seed.
std::string script_text(const Random_Script &script);
bool parse_script(const std::string &text, Random_Script *script);

// The lines a session writes to its log, flushed one by one so that a crash leaves them:
//   "A <n> <value> <what>"   action n was played
//   "F <n> <kind> <what>"    a check failed after action n (the session then ends)
//   "D <n>"                  the session played n actions and ended normally
struct Random_Log {
    std::FILE *file = nullptr;
    void line(const std::string &text);
};

// Plays the script on the started program (the caller's session has started the subsystems and
// the shell with `document`, a copy in `folder`); answers the failure kind ("" for none).
std::string play_random_script(const Random_Script &script, const std::string &folder, const std::string &document,
                               Random_Log &log);
