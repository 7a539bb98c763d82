#include "dialogs/dialogs_start.h"

#include "dialogs/definition_hooks.h"
#include "dialogs/definition_status.h"
#include "dialogs/entity_inputs.h"
#include "dialogs/entity_kind.h"
#include "engine/compiler/compiler_model.h"
#include "shell/event_loop.h"
#include "store/model/deletion.h"
#include "store/model/services.h"

void start_dialogs()
{
    definition_services().set_entity_status_flag = set_entity_status_flag;
    deletion_services().change_entity_kind = change_entity_kind;
    compiler_model_table().collect_inputs = collect_inputs_for_compiler;
    definition_hooks().repost_event = repost_event;
}
