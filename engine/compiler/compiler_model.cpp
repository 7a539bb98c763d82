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

// By bisection over the sorted entity-name index when the settings dialogs keep one; else by a
// walk of the table.
short store_find_upper_name(ConstStringPtr upper)
{
    if (settings_services().find_upper_name)
        return settings_services().find_upper_name(upper);
    const std::string key(reinterpret_cast<const char *>(upper + 1), upper[0]);
    const short slots = store_slot_count();
    for (short e = 0; e < slots; ++e) {
        std::string name;
        if (upper_name_of(e, &name) && name == key)
            return e;
    }
    return -1;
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
