/*
 * Keeps two file-wide link targets and hands them out by reference, so a caller's write through
 * either accessor changes the shared state at once.
 */
#include "shell/links/link_target.h"

namespace {
Link_Target g_target;
Link_Target g_last_copied;
}

Link_Target &link_target() { return g_target; }
Link_Target &last_copied_link_target() { return g_last_copied; }

void reset_link_target()
{
    g_target = Link_Target{};
    g_last_copied = Link_Target{};
}

void set_link_target(void *, SInt16 kind, std::intptr_t value)
{
    g_target.kind = kind;
    if (kind == kLinkToTable) {
        g_target.table = reinterpret_cast<Handle>(value);
    } else {
        g_target.table = nullptr;
        // The pointer-sized value is narrowed to 32 bits here, so an index must fit in SInt32.
        g_target.variable = SInt32(value);
    }
}

SInt16 set_link_target_code(SInt16 code)
{
    if (code == 9)
        g_target.variable = -1;
    else if (code == 10)
        g_target.variable = -2;
    return code;
}
