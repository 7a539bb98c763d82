// The table of the 70 built-in functions: for each its name (string list 14100), its flags and
// its argument counts, which the equation compiler checks, and its routine, which the evaluator
// calls. The table also owns the shared random seed of the random functions.
#pragma once

#include "toolbox/types.h"

constexpr short kBuiltinCount = 70;
constexpr short kUnlimitedArgs = -1;     // maximum argument count of the open-ended built-ins
constexpr short kMaxCallArgs = 500;      // the compiler refuses longer argument lists

// Built-ins that the compiler and the engine single out by number.
enum : short {
    kBuiltinInitialValue = 33,
    kBuiltinBatchCount = 40,
    kBuiltinBatchAmount = 41,
    kBuiltinOvenState = 45,
    kBuiltinStockFlowRatio = 49,
    kBuiltinSmoothedPercent = 50,
    kBuiltinTransitTime = 51,
    kBuiltinCapacity = 52,
    kBuiltinPause = 53,
    kBuiltinCookTime = 54,
    kBuiltinArraySum = 66,
    kBuiltinArrayMean = 67,
    kBuiltinArrayStddev = 68,
    kBuiltinPreviousRunValue = 69,
};

// A routine gets the argument count, the arguments on the evaluation stack (the last argument at
// the lowest address) and the call's state slot (null for a function without state). The slot
// holds an index into the run's table of call states, 0 while the call has none.
using Builtin_Routine = double (*)(short count, double *args, UInt32 *state_slot);

struct Builtin_Entry {
    Builtin_Routine routine;
    UInt8 stateful;        // S: the compiled call carries a state slot
    UInt8 branch_warning;  // W: refused inside a branch of a conditional
    UInt8 takes_names;     // N: names in the arguments are entity references
    UInt8 takes_flows;     // F: the first argument is a flow
    UInt8 takes_arrays;    // A: the argument is an arrayed entity with a wildcard
    SInt8 min_args;
    SInt8 max_args;        // kUnlimitedArgs for no limit
};

// Building the table
// Seeds the shared generator from the tick count, loads the names from string list 14100 and
// fills the 70 entries. A missing list is fatal: the message alert, then the program ends.
void init_builtin_functions();

// Queries; n outside 0 .. 69 answers null.
const Builtin_Entry *builtin_entry(short n);
const char *builtin_name(short n);       // zero-terminated Mac Roman name
// True when built-in n takes entity names (N): its routine reads other entities' records. Known
// before the table is built; true outside 0 .. 69.
bool builtin_reads_entities(short n);
// True when calls of built-in n act on state shared by all calls (the random functions, which may
// draw from the shared seed, and the sound signal), so that the order of calls across entities
// matters; true outside 0 .. 69.
bool builtin_shares_state(short n);
ConstStringPtr builtin_counted_name(short n); // the same as a counted string

// Routines are provided by the modules that implement them.
void set_builtin_routine(short n, Builtin_Routine routine);

// The shared random seed (a double holding an integer of the minimal-standard generator).
double &builtin_random_seed();
