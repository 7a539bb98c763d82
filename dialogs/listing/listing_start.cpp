#include "dialogs/listing/listing_start.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/tools/tools.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/name_index.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/neighbour_hooks.h"
#include "engine/kernel/step.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cstring>
#include <vector>

namespace {

// A category list of the entity index as the run step reads it: a handle of 16-bit entity
// numbers, copied into the caller's scratch handle, which the next call refills; null for an
// empty or missing list.
Handle list_in_handle(Handle &scratch, const std::vector<SInt16> *list)
{
    if (!list || list->empty())
        return nullptr;
    const Size bytes = Size(list->size() * sizeof(SInt16));
    if (!scratch)
        scratch = NewHandle(bytes);
    else
        SetHandleSize(scratch, bytes);
    if (!scratch || GetHandleSize(scratch) != bytes)
        return nullptr;
    std::memcpy(*scratch, list->data(), size_t(bytes));
    return scratch;
}

Handle g_stock_list = nullptr, g_container_list = nullptr;

} // namespace

void install_equation_listing()
{
    Settings_Services &s = settings_services();
    s.mark_entity_names_stale = mark_entity_names_stale;
    s.ensure_sorted_entity_names = ensure_sorted_entity_names;
    s.find_upper_name = find_sorted_upper_name;
    s.new_entity_index = new_entity_index;
    s.dispose_entity_index = dispose_entity_index;
    s.set_current_entity_index = set_current_entity_index;
    s.rebuild_entity_index = [](Handle model) { rebuild_entity_index(reinterpret_cast<Model_Handle>(model)); };
    s.entity_index_add = entity_index_add;
    s.entity_index_remove = [](SInt16 entity) { entity_index_remove(entity, false); };
    s.entity_index_delete = [](SInt16 entity) { entity_index_remove(entity, true); };
    s.unsectored_container_count = [] { return SInt32(top_level_container_count()); };
    s.new_equation_view = new_equation_view;
    s.dispose_equation_view = dispose_equation_view;
    settings_dialog_hooks().init_equation_view = equation_view_init;
    settings_dialog_hooks().dispose_equation_view = equation_view_shutdown;
    print_view_hooks().rebuild_equation_view = rebuild_equation_view;
    tool_seams().rebuild_equation_view = rebuild_equation_view;
    clipboard_seams().rebuild_equation_view = rebuild_equation_view;
    // A partial run refreshes the stocks at its borders: those of the top-level group (-1) and of
    // each aggregate's group.
    step_services().sector_stock_list = [](SInt16 group) { return list_in_handle(g_stock_list, group_stock_list(group)); };
    step_services().sector_container_list = [](SInt16 group) {
        return list_in_handle(g_container_list, group_container_list(group));
    };
}
