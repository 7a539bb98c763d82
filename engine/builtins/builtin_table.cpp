#include "engine/builtins/builtin_table.h"

#include "engine/compiler/string_lists.h"
#include "store/services/shell_services.h"
#include "toolbox/time.h"

#include <array>
#include <cstring>
#include <string>

namespace {

struct Builtin_Spec {
    const char *flags; // letters of S W N F A
    SInt8 min_args;
    SInt8 max_args;
};

constexpr SInt8 kAny = SInt8(kUnlimitedArgs);

// Flags and argument counts in entry order.
constexpr Builtin_Spec kSpecs[kBuiltinCount] = {
    {"", 1, kAny},   {"", 1, kAny},   {"", 1, kAny},  {"", 1, kAny},   // 0 sum, max, min, mean
    {"", 1, 1},      {"", 1, 1},      {"", 1, 1},     {"", 1, 1},      // 4 abs, arctan, cos, exp
    {"", 1, 1},      {"", 1, 1},      {"", 1, 1},     {"", 0, 0},      // 8 floor, log10, ln, pi
    {"", 1, 1},      {"", 1, 1},      {"", 1, 1},     {"", 1, 1},      // 12 round, sin, sqrt, tan
    {"S", 2, 2},     {"S", 1, 3},     {"", 1, 2},     {"SW", 2, 2},    // 16 step, pulse, ramp, derivative
    {"", 0, 0},      {"", 0, 0},      {"", 0, 0},     {"", 0, 0},      // 20 start, stop, dt, time
    {"SW", 2, 3},    {"", 1, 1},      {"", 2, 2},     {"", 1, 2},      // 24 delay, percent, greater, sound
    {"S", 2, 3},     {"S", 2, 3},     {"SW", 2, 3},   {"SW", 2, 3},    // 28 uniform, normal, smooth, smooth3
    {"SW", 3, 4},    {"N", 1, 1},     {"SW", 3, 4},   {"SW", 2, 3},    // 32 smooth_n, initial, forecast, trend
    {"SW", 2, 3},    {"", 4, 4},      {"", 4, 4},     {"", 4, 4},      // 36 discounted, pv, fv, payment
    {"N", 1, 1},     {"N", 2, 2},     {"", 2, 2},     {"", 2, 2},      // 40 batch count, amount, sine, cosine
    {"", 2, 2},      {"N", 1, 1},     {"S", 1, 2},    {"S", 1, 2},     // 44 remainder, oven, exponential, poisson
    {"S", 1, 2},     {"SWN", 3, kAny}, {"SW", 3, 3},  {"N", 1, 1},     // 48 chance, stock/flow, smoothed %, transit
    {"N", 1, 1},     {"", 0, 0},      {"N", 1, 1},    {"S", 2, 2},     // 52 capacity, pause, cook time, counter
    {"NF", 1, 3},    {"SWNF", 1, 2},  {"NF", 1, 3},   {"NF", 1, 3},    // 56 batch age, mean rate, mean age, deviation
    {"NF", 1, 3},    {"NF", 1, 3},    {"NF", 1, 2},   {"", 1, 1},      // 60 least, greatest, rate, growth
    {"", 1, 1},      {"", 0, 0},      {"A", 1, kAny}, {"A", 1, kAny},  // 64 discount, runs, array sum, mean
    {"A", 1, kAny},  {"N", 1, 2},                                      // 68 array stddev, previous run
};

std::array<Builtin_Entry, kBuiltinCount> g_entries{};
std::array<Builtin_Routine, kBuiltinCount> g_routines{};
std::string g_names_block;                          // 70 zero-terminated names in a row
std::array<std::size_t, kBuiltinCount> g_name_start{};
std::array<std::array<unsigned char, 256>, kBuiltinCount> g_counted_names{};
bool g_built = false;
double g_seed = 1;

} // namespace

void init_builtin_functions()
{
    g_seed = double(TickCount());

    std::string block;
    std::array<std::size_t, kBuiltinCount> starts{};
    for (short i = 0; i < kBuiltinCount; ++i) {
        Str255 name;
        if (!get_string_list_item(14100, short(i + 1), name)) {
            Str255 message;
            get_string_list_item(1000, 30, message);
            show_message_alert(kNoteAlert, message);
            shell_services().fatal_exit();
            return; // only a test's stand-in comes back
        }
        std::memcpy(g_counted_names[std::size_t(i)].data(), name, std::size_t(name[0]) + 1);
        starts[std::size_t(i)] = block.size();
        block.append(reinterpret_cast<const char *>(name + 1), name[0]);
        block.push_back('\0');
    }
    g_names_block = std::move(block);
    g_name_start = starts;

    for (short i = 0; i < kBuiltinCount; ++i) {
        const Builtin_Spec &spec = kSpecs[i];
        Builtin_Entry entry{};
        entry.routine = g_routines[std::size_t(i)];
        entry.stateful = std::strchr(spec.flags, 'S') != nullptr;
        entry.branch_warning = std::strchr(spec.flags, 'W') != nullptr;
        entry.takes_names = std::strchr(spec.flags, 'N') != nullptr;
        entry.takes_flows = std::strchr(spec.flags, 'F') != nullptr;
        entry.takes_arrays = std::strchr(spec.flags, 'A') != nullptr;
        entry.min_args = spec.min_args;
        entry.max_args = spec.max_args;
        g_entries[std::size_t(i)] = entry;
    }
    g_built = true;
}

const Builtin_Entry *builtin_entry(short n)
{
    if (!g_built || n < 0 || n >= kBuiltinCount)
        return nullptr;
    return &g_entries[std::size_t(n)];
}

bool builtin_reads_entities(short n)
{
    return n < 0 || n >= kBuiltinCount || std::strchr(kSpecs[n].flags, 'N') != nullptr;
}

bool builtin_shares_state(short n)
{
    switch (n) {
    case 27: // sound
    case 28: // uniform
    case 29: // normal
    case 46: // exponential
    case 47: // poisson
    case 48: // chance
        return true;
    default:
        return n < 0 || n >= kBuiltinCount;
    }
}

const char *builtin_name(short n)
{
    if (!g_built || n < 0 || n >= kBuiltinCount)
        return nullptr;
    return g_names_block.c_str() + g_name_start[std::size_t(n)];
}

ConstStringPtr builtin_counted_name(short n)
{
    if (!g_built || n < 0 || n >= kBuiltinCount)
        return nullptr;
    return g_counted_names[std::size_t(n)].data();
}

void set_builtin_routine(short n, Builtin_Routine routine)
{
    if (n < 0 || n >= kBuiltinCount)
        return;
    g_routines[std::size_t(n)] = routine;
    g_entries[std::size_t(n)].routine = routine;
}

double &builtin_random_seed()
{
    return g_seed;
}
