// Items of the model dialogs that the shell keeps.
#include "shell/windows/model_dialog_items.h"

#include "engine/sensitivity/sense_runs.h"
#include "shell/documents/open_document.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"

void apply_time_specs_flag(DialogPtr dialog)
{
    // Without a current document's run specs, or when changes are not allowed, the flag stays as
    // it is.
    if (!dialog || sensitivity_on() || document_lock_forbids(current_parts().book, kAllLockBits))
        return;
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return;
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog, kNoAutoPauseCheckBox, &type, &h, &box);
    // The mask drops the item's disabled bit, so a disabled check box is still recognised.
    if (!h || (type & 0x7F) != ctrlItem + chkCtrl)
        return;
    const SInt32 before = specs->run_flags;
    if (GetControlValue(reinterpret_cast<ControlHandle>(h)))
        specs->run_flags |= kRunNoAutoPause;
    else
        specs->run_flags &= ~kRunNoAutoPause;
    // Compared with the earlier flags, so confirming the dialog without a change does not mark the
    // document.
    if (specs->run_flags != before)
        mark_document_changed();
}
