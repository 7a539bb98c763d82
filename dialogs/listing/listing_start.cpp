#include "dialogs/listing/listing_start.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/tools/tools.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/name_index.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/services.h"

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
    s.new_equation_view = new_equation_view;
    s.dispose_equation_view = dispose_equation_view;
    settings_dialog_hooks().init_equation_view = equation_view_init;
    settings_dialog_hooks().dispose_equation_view = equation_view_shutdown;
    print_view_hooks().rebuild_equation_view = rebuild_equation_view;
    tool_seams().rebuild_equation_view = rebuild_equation_view;
    clipboard_seams().rebuild_equation_view = rebuild_equation_view;
}
