// Opening a variable's definition.
#include "dialogs/definition/definition_open.h"

#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "store/model/entity.h"

bool open_variable_definition(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    // The kind is copied out by value, so the tests below no longer depend on the handle.
    const UInt8 kind = (**e).kind;
    if (kind == 'c' || kind == 'E' || kind == 'h')
        return edit_converter_definition(entity, 0) == 0;
    // A null entry fails this test, and control falls through to the final false, the same answer
    // as for a dialog that was not cancelled.
    if (is_flow_kind(kind) && dialog_entries().flow_definition_dialog)
        return dialog_entries().flow_definition_dialog(entity) == 0;
    if (is_stock_kind(kind) && dialog_entries().stock_definition_dialog)
        return dialog_entries().stock_definition_dialog(entity) == 0;
    return false;
}
