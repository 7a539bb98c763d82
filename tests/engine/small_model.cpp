/*
 * Backs the equation compiler with one global table of entities, so that equations can be compiled
 * without a real document. install_small_model empties the table, sets the string source,
 * initialises the built-ins and the compiler, and hands over callbacks that read the table. Tests
 * then add entities, compile text against them by index, and read back the words, inputs,
 * dependents and equation that the compiler stored through pointers into the table. The table owns
 * those handles, and clear_small_model must run to release them.
 */
#include "small_model.h"

#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

Small_Model g_model;

// The order matters: the name at index n is served as item n + 1 of list 14100, so SUM is item 1.
constexpr const char *kBuiltinNames[kBuiltinCount] = {
    "SUM", "MAX", "MIN", "MEAN", "ABS", "ARCTAN", "COS",
    "EXP", "INT", "LOG10", "LN", "PI", "ROUND", "SIN",
    "SQRT", "TAN", "STEP", "PULSE", "RAMP", "DERIVN", "STARTTIME",
    "STOPTIME", "DT", "TIME", "DELAY", "PERCENT", "GREATER", "SOUND",
    "UNIFORM", "NORMAL", "SMOOTH", "SMOOTH3", "SMOOTHN", "INIT", "FORECAST",
    "TREND", "NPV", "PV", "FV", "PMT", "BATCHCOUNT", "BATCHAMOUNT",
    "SINWAVE", "COSWAVE", "MOD", "OVENSTATE", "EXPRAND", "POISSON", "CHANCE",
    "STOCKFLOWRATIO", "SMOOTHPCT", "TRANSITTIME", "CAPACITY", "PAUSE", "COOKTIME", "COUNTER",
    "BATCHAGE", "MEANBATCHRATE", "MEANBATCHAGE", "BATCHAGESD", "MINBATCHAGE", "MAXBATCHAGE", "BATCHRATE",
    "GROWTHPERDT", "DISCOUNTFRACTION", "RUNCOUNT", "ARRAYSUM", "ARRAYMEAN", "ARRAYSTDDEV", "PREVIOUS",
};
constexpr const char *kKeywords[6] = {"IF", "THEN", "ELSE", "AND", "OR", "NOT"};

// Hands out the addresses of the fields the compiler may change and copies of most others. The
// pointers lead into the vector's storage, so adding an entity can invalidate them. An index out
// of range or an entity that is not live gives false, with out untouched.
bool fields(short e, Compiler_Entity *out)
{
    if (e < 0 || std::size_t(e) >= g_model.entities.size() || !g_model.entities[std::size_t(e)].live)
        return false;
    Small_Entity &x = g_model.entities[std::size_t(e)];
    out->kind = x.kind;
    out->array_kind = x.array_kind;
    out->equation_length = &x.equation_length;
    out->equation = &x.equation;
    out->input_count = &x.input_count;
    out->inputs = &x.inputs;
    out->dependent_count = &x.dependent_count;
    out->dependents = &x.dependents;
    out->token_count = &x.token_count;
    out->tokens = &x.tokens;
    out->flags = &x.flags;
    out->in_link_count = x.in_link_count;
    out->stock_params = x.stock_params;
    out->conversion_mode = x.conversion_mode;
    out->conversion_value = x.conversion_value;
    out->option_entity_a = x.option_entity_a;
    out->option_entity_b = x.option_entity_b;
    return true;
}

// Counts entities that are not live too, since indices are positions in the table.
short slot_count()
{
    return short(g_model.entities.size());
}

// An unknown index gives an empty string, and a long name is cut to fit the buffer.
void display_name(short e, char *out, std::size_t size)
{
    if (size == 0)
        return;
    out[0] = '\0';
    if (e < 0 || std::size_t(e) >= g_model.entities.size())
        return;
    std::snprintf(out, size, "%s", g_model.entities[std::size_t(e)].name.c_str());
}

bool in_flow_chain(short e)
{
    return e >= 0 && std::size_t(e) < g_model.entities.size() && g_model.entities[std::size_t(e)].in_flow_chain;
}

// Looks only for the exact pair, in its direction. With paths (1, 2) and (2, 3), asking for 1 to 3
// gives false; a test must list that pair itself.
bool path_reaches(short from, short to)
{
    for (auto &p : g_model.paths) {
        if (p.first == from && p.second == to)
            return true;
    }
    return false;
}

// Clearing the caller's handle makes a second call harmless.
void free_handle(Handle &h)
{
    if (h)
        DisposeHandle(h);
    h = nullptr;
}

} // namespace

// Counts from 0, unlike the string list, and does not check n.
const char *test_builtin_name(short n)
{
    return kBuiltinNames[n];
}

// Only the two name lists end, by answering false past their last item. Other lists answer true
// for whatever item is asked, with a text naming both numbers so that tests can recognise the
// message.
bool test_string_list_source(short list, short item, Str255 out)
{
    char text[256];
    if (list == 14100) {
        if (item < 1 || item > kBuiltinCount)
            return false;
        std::snprintf(text, sizeof text, "%s", kBuiltinNames[item - 1]);
    } else if (list == 14150) {
        if (item < 1 || item > 6)
            return false;
        std::snprintf(text, sizeof text, "%s", kKeywords[item - 1]);
    } else if (list == 1000 && item == 1) {
        // The doubled percent sign leaves a literal %s in the text, to be filled in later.
        std::snprintf(text, sizeof text, "The equation does not use %%s.");
    } else if (list == 1000 && item == 69) {
        std::snprintf(text, sizeof text, "The equation of %%s is longer than 32766 characters.");
    } else {
        std::snprintf(text, sizeof text, "Message %d of list %d.", item, list);
    }
    CopyCToPStr(text, out);
    return true;
}

Small_Model &small_model()
{
    return g_model;
}

void install_small_model()
{
    // Must come before the assignment below: destroying an entity does not dispose its handles, so
    // they would leak.
    clear_small_model();
    g_model = Small_Model{};
    set_string_list_source(test_string_list_source);
    init_builtin_functions();
    init_equation_compiler();
    Compiler_Model model{};
    model.entity_fields = fields;
    model.entity_slot_count = slot_count;
    model.display_name = display_name;
    model.in_flow_chain = in_flow_chain;
    // These callbacks read the global model when called, so a test can change dt or the flags
    // after installing.
    model.primary_outflow_varies = [](short) { return g_model.primary_outflow_varies; };
    model.path_reaches_entity = path_reaches;
    model.cycle_time_mode = [] { return g_model.cycle_time; };
    model.dt = [] { return g_model.dt; };
    model.run_paused = [] { return g_model.paused; };
    install_compiler_model(model);
    install_compiler_array_hooks(Compiler_Array_Hooks{});
}

// Leaves dt, the flags and the paths as they are; install_small_model resets those.
void clear_small_model()
{
    for (Small_Entity &x : g_model.entities) {
        free_handle(x.equation);
        free_handle(x.inputs);
        free_handle(x.dependents);
        free_handle(x.tokens);
    }
    g_model.entities.clear();
}

// The index returned stays valid until the table is cleared, because entities are only appended.
short add_small_entity(const char *name, char kind)
{
    Small_Entity x;
    x.name = name;
    x.kind = kind;
    x.stock_params[3] = HUGE_VAL;
    g_model.entities.push_back(x);
    return short(g_model.entities.size() - 1);
}

// The allowed indices travel as a handle of 2-byte integers, disposed here after the compile. An
// empty list is passed as a null handle with count 0.
short compile_small(short e, const char *text, std::vector<short> allowed)
{
    Handle list = nullptr;
    if (!allowed.empty()) {
        list = NewHandle(Size(allowed.size() * 2));
        for (std::size_t i = 0; i < allowed.size(); ++i) {
            SInt16 v = allowed[i];
            std::memcpy(*list + i * 2, &v, 2);
        }
    }
    short result = compile_equation(text, e, list, long(allowed.size()));
    if (list)
        DisposeHandle(list);
    return result;
}

std::vector<token_type> small_words(short e)
{
    Small_Entity &x = g_model.entities[std::size_t(e)];
    // The words start as zeros, so a count without a token handle gives zeros and not stray
    // memory.
    std::vector<token_type> words(static_cast<std::size_t>(x.token_count));
    if (x.tokens)
        std::memcpy(words.data(), *x.tokens, words.size() * sizeof(token_type));
    return words;
}

namespace {
// A null handle gives an empty list whatever the count says.
std::vector<short> list_of(Handle h, SInt16 count)
{
    std::vector<short> out;
    for (SInt16 i = 0; h && i < count; ++i) {
        SInt16 v;
        std::memcpy(&v, *h + i * 2, 2);
        out.push_back(v);
    }
    return out;
}
} // namespace

std::vector<short> small_inputs(short e)
{
    Small_Entity &x = g_model.entities[std::size_t(e)];
    return list_of(x.inputs, x.input_count);
}

std::vector<short> small_dependents(short e)
{
    Small_Entity &x = g_model.entities[std::size_t(e)];
    return list_of(x.dependents, x.dependent_count);
}

std::string small_equation(short e)
{
    Small_Entity &x = g_model.entities[std::size_t(e)];
    // Reads up to the terminating zero byte and ignores equation_length, so the stored text must
    // be terminated.
    return x.equation ? std::string(*x.equation) : std::string();
}
