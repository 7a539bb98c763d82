/*
 * Works out whether a Restore item has anything to put back, and whether the document lock leaves
 * the preferences open. restore_item_has_work visits one drawing after another and stops at the
 * first where probe_drawing, which picks the restore routine for the item, reports work.
 * install_restore_probes hands both answers to the device hooks.
 */
#include "interface/devices/common/restore_probes.h"

#include "diagram/drawing/value_display.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/switches/switches.h"
#include "shell/program/neighbour_hooks.h"
#include "store/containers/list_cursor.h"
#include "store/document/document_tree.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"

namespace {

constexpr SInt16 kEquationView = 2;

// The restore step of one Restore item on one drawing, in probe mode.
bool probe_drawing(SInt16 item, Drawing_Handle drawing)
{
    // Pages without a drawing and a missing process layer both end up here.
    if (!drawing)
        return false;
    switch (item) {
    case 3: return restore_gf_inputs_of_drawing(drawing, true);
    case 5: return restore_devices_of_drawing(drawing, '@', true);
    case 7: return restore_devices_of_drawing(drawing, 'J', true);
    case 8: return restore_lids_of_drawing(drawing, true);
    case 9: return restore_switches(drawing, true);
    case 10: return restore_flash_indicators(drawing, true);
    // Item 6 does not come this far, since restore_item_has_work answers it first; an unknown
    // number has no work.
    default: return false;
    }
}

} // namespace

bool restore_item_has_work(SInt16 item)
{
    // Value displays are not probed drawing by drawing, and in the equation view the item has no
    // work whatever is linked.
    if (item == 6)
        return svc_view_mode() != kEquationView && has_linked_value_displays();
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    // Without a current Act the search goes straight on to the process layer.
    if (act && *act) {
        List_Handle panels = (*act)->panels;
        for (SInt32 i = 0; i < list_cursor_count(panels); ++i) {
            auto page = static_cast<Scene_Handle>(list_cursor_nth(panels, i));
            if (page && *page && probe_drawing(item, (*page)->drawing))
                return true;
        }
    }
    return probe_drawing(item, process_layer_drawing(current_parts().model));
}

bool lock_allows_preferences() { return !document_lock_forbids(current_parts().book, kAllLockBits); }

void install_restore_probes()
{
    Device_Hooks &hooks = device_hooks();
    hooks.can_restore = restore_item_has_work;
    hooks.lock_allows_preferences = lock_allows_preferences;
}
