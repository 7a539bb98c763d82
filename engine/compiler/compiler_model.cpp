#include "engine/compiler/compiler_model.h"

#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"

#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// --- The current Simulation_Model of the model store ---

bool store_entity_fields(short e, Compiler_Entity *out)
{
    Entity_Handle h = entity_at(e);
    if (!h)
        return false;
    entity_struct &x = **h;
    out->kind = char(x.kind);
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

short store_slot_count()
{
    SInt32 count = entity_slot_count(current_simulation_model());
    return short(count > 32767 ? 32767 : count);
}

// The name with its line breaks shown as "_".
void store_display_name(short e, char *out, std::size_t size)
{
    if (size == 0)
        return;
    out[0] = '\0';
    Entity_Handle h = entity_at(e);
    if (!h || !(**h).name || (**h).name_length <= 0)
        return;
    std::size_t length = std::size_t((**h).name_length);
    if (length > size - 1)
        length = size - 1;
    std::memcpy(out, *(**h).name, length);
    out[length] = '\0';
    line_breaks_to_underscores(out);
}

// The upper-cased display name of a live entity that is not an array element; false otherwise.
bool upper_name_of(short e, std::string *out)
{
    Entity_Handle h = entity_at(e);
    if (!h || (**h).array_kind == kArrayElement)
        return false;
    char name[256];
    store_display_name(e, name, sizeof name);
    Str255 counted;
    CopyCToPStr(name, counted);
    UprString(counted, true);
    out->assign(reinterpret_cast<const char *>(counted + 1), counted[0]);
    return true;
}

// The upper-cased names of the current table, keyed, for the look-ups of every compile: each
// name gives the first entity that has it, as a walk of the table would. Slots added since it was
// made are read as they come; when a name among those read changed (the store notes the lowest
// entity renamed), or the table is another, it is made again. A hit is checked against the
// entity's name still.
struct Name_Keys {
    Simulation_Handle model = nullptr;
    Handle table = nullptr;
    short scanned = 0; // slots read
    std::unordered_map<std::string, short> first_of;
};

Name_Keys g_keys;

void add_names(short from, short to)
{
    for (short e = from; e < to; ++e) {
        std::string name;
        if (upper_name_of(e, &name))
            g_keys.first_of.emplace(std::move(name), e); // an earlier entity keeps the name
    }
    g_keys.scanned = to;
}

void read_all_names()
{
    g_keys.first_of.clear();
    g_keys.model = current_simulation_model();
    g_keys.table = current_entity_table();
    add_names(0, store_slot_count());
}

short keyed_upper_name(const std::string &key)
{
    const short slots = store_slot_count();
    const SInt16 renamed = take_lowest_renamed_entity();
    if (current_simulation_model() != g_keys.model || current_entity_table() != g_keys.table || slots < g_keys.scanned ||
        (renamed >= 0 && renamed < g_keys.scanned))
        read_all_names();
    else if (slots > g_keys.scanned)
        add_names(g_keys.scanned, slots);
    for (bool again = true;; again = false) {
        const auto it = g_keys.first_of.find(key);
        if (it == g_keys.first_of.end())
            return -1;
        std::string name;
        if (upper_name_of(it->second, &name) && name == key)
            return it->second;
        if (!again)
            return -1;
        read_all_names(); // a name changed unnoted: read afresh
    }
}

// By bisection over the sorted entity-name index when the settings dialogs keep one; else keyed.
short store_find_upper_name(ConstStringPtr upper)
{
    if (settings_services().find_upper_name)
        return settings_services().find_upper_name(upper);
    return keyed_upper_name(std::string(reinterpret_cast<const char *>(upper + 1), upper[0]));
}

bool store_cycle_time_mode()
{
    Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunCycleTime);
}

double store_dt()
{
    Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1;
}

bool g_layer_pushed[64];
int g_layer_depth = 0;

void store_enter_model_layer()
{
    bool pushed = false;
    Simulation_Handle sim = current_simulation_model();
    if (sim && (**sim).model)
        pushed = push_drawing_model(model_layer_drawing((**sim).model));
    if (g_layer_depth < 64)
        g_layer_pushed[g_layer_depth] = pushed;
    ++g_layer_depth;
}

void store_leave_model_layer()
{
    if (g_layer_depth == 0)
        return;
    --g_layer_depth;
    if (g_layer_depth < 64 && g_layer_pushed[g_layer_depth])
        pop_drawing_model();
}

Compiler_Model store_model()
{
    Compiler_Model m{};
    m.entity_fields = store_entity_fields;
    m.entity_slot_count = store_slot_count;
    m.display_name = store_display_name;
    m.find_upper_name = store_find_upper_name;
    m.cycle_time_mode = store_cycle_time_mode;
    m.dt = store_dt;
    m.enter_model_layer = store_enter_model_layer;
    m.leave_model_layer = store_leave_model_layer;
    return m;
}

Compiler_Array_Hooks store_array_hooks()
{
    Compiler_Array_Hooks hooks{};
    hooks.array_all_constant = [](short e) { return svc_array_all_constant(e); };
    return hooks;
}

Compiler_Model g_model = store_model();
Compiler_Array_Hooks g_array_hooks = store_array_hooks();

} // namespace

Compiler_Model &compiler_model_table()
{
    return g_model;
}

Compiler_Model store_compiler_model()
{
    return store_model();
}

void install_compiler_model(const Compiler_Model &model)
{
    g_model = model;
}

const Compiler_Model &compiler_model()
{
    return g_model;
}

void install_compiler_array_hooks(const Compiler_Array_Hooks &hooks)
{
    g_array_hooks = hooks;
}

const Compiler_Array_Hooks &compiler_array_hooks()
{
    return g_array_hooks;
}

bool compiler_entity(short e, Compiler_Entity *out)
{
    *out = Compiler_Entity{};
    if (!g_model.entity_fields || !g_model.entity_fields(e, out)) {
        *out = Compiler_Entity{};
        return false;
    }
    return true;
}
