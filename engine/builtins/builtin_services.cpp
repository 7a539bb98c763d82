/*
 * Keeps the one shared service table, whose entries start out null.
 */
#include "engine/builtins/builtin_services.h"

namespace {
Builtin_Services g_services{};
}

Builtin_Services &builtin_services()
{
    return g_services;
}

void reset_builtin_services()
{
    g_services = Builtin_Services{};
}
