/*
 * Keeps one table of function pointers for the whole program and wraps its entries in functions
 * that test for null before calling. Code that fills an entry writes through the reference from
 * definition_hooks(), so the change holds from the next call on.
 */
#include "dialogs/definition/definition_hooks.h"

namespace {
// Static storage zeroes the pointers, which the struct itself does not do, so the hooks can be
// called before anything is filled in.
Definition_Hooks g_hooks;
}

Definition_Hooks &definition_hooks() { return g_hooks; }
// The empty braces make every entry null again, including those filled at start-up.
void reset_definition_hooks() { g_hooks = Definition_Hooks{}; }

void hook_store_stock_parameters(SInt16 entity)
{
    if (g_hooks.store_stock_parameters)
        g_hooks.store_stock_parameters(entity);
}

bool hook_show_linked_text_in_dialog(SInt16 entity, const char *text)
{
    // False has two sources here: an empty entry, or a filled one that declined the text.
    return g_hooks.show_linked_text_in_dialog && g_hooks.show_linked_text_in_dialog(entity, text);
}

void hook_sync_devices_to_constant(SInt16 entity)
{
    if (g_hooks.sync_devices_to_constant)
        g_hooks.sync_devices_to_constant(entity);
}

void hook_drop_varying_device_link(SInt16 entity)
{
    if (g_hooks.drop_varying_device_link)
        g_hooks.drop_varying_device_link(entity);
}

bool hook_entity_controlled_and_constant(SInt16 entity)
{
    return g_hooks.entity_controlled_and_constant && g_hooks.entity_controlled_and_constant(entity);
}

bool hook_entity_linked_in_play(SInt16 entity)
{
    return g_hooks.entity_linked_in_play && g_hooks.entity_linked_in_play(entity);
}

void hook_drop_entity_controller_link(SInt16 entity)
{
    if (g_hooks.drop_entity_controller_link)
        g_hooks.drop_entity_controller_link(entity);
}

bool hook_linked_to_graphical_input(SInt16 entity)
{
    return g_hooks.linked_to_graphical_input && g_hooks.linked_to_graphical_input(entity);
}

bool hook_repost_event() { return g_hooks.repost_event && g_hooks.repost_event(); }
