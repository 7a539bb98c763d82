#include "engine/compiler/compiler_model.h"

namespace {

Compiler_Model g_model{};
Compiler_Array_Hooks g_array_hooks{};

} // namespace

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
