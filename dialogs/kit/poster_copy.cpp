/*
 * Edits a variable's poster through a copy held by the caller: edit_poster_copy fills it,
 * give_poster_copy moves it into the entity and empties the caller's handle, and
 * show_poster_button reflects both.
 */
#include "dialogs/kit/poster_copy.h"

#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "engine/kernel/step.h"
#include "store/model/entity.h"
#include "store/model/services.h"

namespace {

constexpr SInt16 kButtonTitles = 2001; // 26 "Poster...", 27 when a poster exists

} // namespace

void edit_poster_copy(SInt16 entity, Handle *copy, bool *changed)
{
    Entity_Handle e = entity_at(entity);
    // A copy already there is kept, so pressing the button again continues from it.
    if (!*copy && e)
        *copy = entry_clone_poster((**e).poster);
    *copy = entry_poster_dialog(entity, changed, *copy);
}

void give_poster_copy(SInt16 entity, Handle *copy)
{
    Entity_Handle e = entity_at(entity);
    // Without the entity nothing moves, and the copy stays with the caller.
    if (!e)
        return;
    Handle old = (**e).poster;
    (**e).poster = *copy;
    *copy = nullptr;
    // Freed last, when the entity no longer points to it.
    entry_dispose_poster(old);
    note_poster_edit();
    svc_mark_changed();
}

void show_poster_button(DialogPtr dialog, SInt16 item, SInt16 entity, Handle copy, bool locked)
{
    if (locked) {
        HideDItem(dialog, item);
        return;
    }
    Entity_Handle e = entity_at(entity);
    const bool has_poster = copy || (e && (**e).poster);
    set_item_title(dialog, item, dialog_string(kButtonTitles, has_poster ? 27 : 26));
    enable_item_control(dialog, item, run_state().state != kRunPaused);
}
