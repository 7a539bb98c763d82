// The diagram's menu items by view mode.

#include "diagram/tools/diagram_menus.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "shell/windows/drawing_window.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"

#include <initializer_list>

namespace {

// Sets the enabled state and titles of the diagram-related menu items to suit the current view
// mode and the drawing's contents. On activation, adjust_diagram_menus takes one snapshot of the
// objects and the hide flags, then hands both to the helper for the mode; the equation helper
// needs neither. The helpers mostly switch shared pop-up items off first and then turn back on
// what the snapshot allows, so nothing stays enabled from an earlier mode. The state is only as
// fresh as the last call, since nothing here watches for later changes.
constexpr SInt16 kPrintTitles = 600;
constexpr SInt16 kPictureTitles = 500;
constexpr SInt16 kDiagramItem5Titles = 800;
constexpr SInt16 kSelectAllTitles = 900;
constexpr SInt16 kDiagramItemTitles = 1500;
// These are item positions within a menu, while the constants above select title groups. Positions
// repeat between menus: 9 is the picture item in the File menu but the contents item in the
// Diagram menu.
constexpr SInt16 kPrintItem = 13;
constexpr SInt16 kPictureItem = 9;
constexpr SInt16 kSelectAllItem = 7;
constexpr SInt16 kButtonCommandsItem = 6;
constexpr SInt16 kExpandAllItem = 8;
constexpr SInt16 kContentsItem = 9;
constexpr SInt16 kPlainItem = 4;
constexpr SInt16 kPastedItem = 5;
constexpr SInt16 kShowInterfaceItem = 17;

// The drawing's hide flags: converters, connectors, pads and process pipes kept out of view.
enum : SInt16 { kHideConverters = 0x1, kHideConnectors = 0x2, kHidePads = 0x4, kHidePipes = 0x8 };

// What the current drawing holds, in one pass over its objects.
struct Holdings {
    bool containers = false, aggregate = false, converter = false, connector = false, pad = false, pipe = false;
    SInt32 objects = 0;
};

Holdings drawing_holdings()
{
    Holdings h;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const UInt8 kind = object_kind(i);
        // A kind of 0 marks an empty slot, so it must be skipped before counting or `objects`
        // would include holes in the table.
        if (kind == 0)
            continue;
        ++h.objects;
        // An 'A' sets both `containers` and `aggregate`, an 'S' only `containers`, so `aggregate`
        // implies `containers`.
        h.containers = h.containers || kind == 'A' || kind == 'S';
        h.aggregate = h.aggregate || kind == 'A';
        h.converter = h.converter || kind == 'E' || kind == 'c' || kind == 'h';
        h.connector = h.connector || kind == 'a' || kind == 'i';
        h.pad = h.pad || kind == 'D';
        h.pipe = h.pipe || kind == 'C';
    }
    return h;
}

SInt16 hide_flags()
{
    const Draw_Specs *specs = current_draw_specs();
    // Without draw specs nothing counts as hidden, so items that depend on a hide flag stay off.
    return specs ? specs->display_filter : 0;
}

bool run_stopped() { return run_state().state == kRunStopped; }

void enable_both(SInt16 item, bool on)
{
    enable_menu_item(kToolPopupMenu, item, on);
    enable_menu_item(kWindowPopupMenu, item, on);
}

void enable_items(SInt16 menu, std::initializer_list<SInt16> items, bool on)
{
    for (SInt16 item : items)
        enable_menu_item(menu, item, on);
}

// The pad item of the Show pop-ups: the tool pop-up's while the drawing holds a pad, the
// interface pop-up's when the pads are also hidden.
void pad_items(const Holdings &h, SInt16 hide)
{
    // Both pop-ups are cleared first, so a drawing without a pad needs no further branch.
    enable_both(4, false);
    if (h.pad) {
        enable_menu_item(kToolPopupMenu, 4, true);
        // With flags 0x5 the test gives 0x4 and the item is enabled; with 0x3 it gives 0 and the
        // item stays off.
        enable_menu_item(kWindowPopupMenu, 4, (hide & kHidePads) != 0);
    }
}

void page_titles(SInt16 print_title)
{
    set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, print_title);
    set_menu_item_title(kFileMenu, kPictureItem, kPictureTitles, 6);
    set_menu_item_title(kDiagramMenu, kPastedItem, kDiagramItem5Titles, 1);
}

void model_layer_items(const Holdings &h, SInt16 hide)
{
    enable_items(kDiagramMenu, {11, 12}, run_stopped());
    enable_both(1, false);
    enable_both(2, false);
    enable_both(3, false);
    enable_items(kDiagramMenu, {kExpandAllItem, kContentsItem}, h.containers);
    if (h.aggregate) {
        // The title changes only when an 'A' exists. A drawing with just an 'S' enables both items
        // but keeps the title last set.
        set_menu_item_title(kDiagramMenu, kExpandAllItem, kDiagramItemTitles, containers_expanded() ? 5 : 6);
        enable_items(kDiagramMenu, {kExpandAllItem, kContentsItem}, true);
    }
    if (h.converter) {
        enable_menu_item(kToolPopupMenu, 1, true);
        if (hide & kHideConverters) {
            enable_menu_item(kWindowPopupMenu, 1, true);
            enable_menu_item(kToolPopupMenu, 2, true);
        }
    }
    // Unlike the converter item in the tool pop-up, this one needs the hide flag as well as a
    // matching object.
    if (h.connector && (hide & kHideConnectors))
        enable_both(2, true);
    pad_items(h, hide);
    set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, 1);
    set_menu_item_title(kFileMenu, kPictureItem, kPictureTitles, 1);
    set_menu_item_title(kDiagramMenu, kPastedItem, kDiagramItem5Titles, 1);
    enable_menu_item(kDiagramMenu, kShowInterfaceItem, true);
    enable_menu_item(kDiagramMenu, kPlainItem, hook_selection_has_plain_objects());
}

void process_layer_items(const Holdings &h, SInt16 hide)
{
    enable_both(1, false);
    enable_both(2, false);
    enable_both(3, false);
    enable_both(4, false);
    // While a run is in progress or the drawing is empty, the four items cleared above stay off.
    if (run_stopped() && h.objects > 0) {
        if (h.pipe) {
            enable_menu_item(kToolPopupMenu, 3, true);
            enable_menu_item(kWindowPopupMenu, 3, (hide & kHidePipes) != 0);
        }
        pad_items(h, hide);
    }
    set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, 6);
    set_menu_item_title(kFileMenu, kPictureItem, kPictureTitles, 6);
    set_menu_item_title(kDiagramMenu, kPastedItem, kDiagramItem5Titles, 1);
    enable_items(kDiagramMenu, {kShowInterfaceItem, kPlainItem}, false);
}

void equation_layer_items()
{
    layout_mode_buttons(2);
    const SInt16 tool = current_tool();
    // Four tools survive the switch to this view; any other is replaced by the pointer.
    if (tool != kToolPointer && tool != kToolColour && tool != kToolEyedropper && tool != kToolDelete)
        reset_to_pointer_tool();
    enable_menu_item(kDiagramMenu, kShowInterfaceItem, true);
    enable_items(kDiagramMenu, {11, 12, 13}, false);
    enable_both(kButtonCommandsItem, false);
    set_menu_item_title(kEditMenu, kSelectAllItem, kSelectAllTitles, 4);
}

void page_view_items(SInt16 mode, const Holdings &h, SInt16 hide)
{
    enable_button_commands();
    enable_items(kDiagramMenu, {kShowInterfaceItem, kPlainItem}, false);
    enable_both(1, false);
    enable_both(2, false);
    enable_both(3, false);
    if (mode == 3) {
        page_titles(7);
        pad_items(h, hide);
    } else {
        // The sum is computed as int, hence the cast. Only modes 4 to 6 get here, because mode 3
        // took the branch above.
        page_titles(SInt16(mode + 4)); // a Scene 8, the document's own Scene 9, a sequence 10
        enable_both(4, false);
    }
}

} // namespace

void enable_button_commands()
{
    // The seam may be unset, so it is tested before the call; an unset one counts as no button.
    const bool button = tool_seams().drawing_has_mode_zero_button && tool_seams().drawing_has_mode_zero_button();
    enable_menu_item(kToolPopupMenu, kButtonCommandsItem, false);
    enable_menu_item(kWindowPopupMenu, kButtonCommandsItem, button);
}

void adjust_diagram_menus(bool active)
{
    if (!current_drawing_window())
        return;
    hook_hilite_lid_and_tblock_controls(active ? 0 : 255);
    // Deactivation touches only these few items and returns, leaving pop-up items and titles as
    // they were until the next active call.
    if (!active) {
        enable_items(kDiagramMenu, {1, 2, 3, kExpandAllItem, kContentsItem}, false);
        enable_menu_item(kFileMenu, kPictureItem, false);
        call_tool_seam(tool_seams().activate_name_editing, false);
        return;
    }
    // This runs before the mode helpers because the equation helper then sets its own Select All
    // title in the Edit menu, which a later call could overwrite.
    adjust_edit_menus(true);
    const SInt16 mode = svc_view_mode();
    const Holdings h = drawing_holdings();
    const SInt16 hide = hide_flags();
    // A mode outside 0 to 6 matches no branch, so the mode-dependent items keep their previous
    // state.
    if (mode == 0)
        model_layer_items(h, hide);
    else if (mode == 1)
        process_layer_items(h, hide);
    else if (mode == 2)
        equation_layer_items();
    else if (mode >= 3 && mode <= 6)
        page_view_items(mode, h, hide);
    // The helpers may retitle the picture item, but it ends up disabled whatever the mode.
    enable_menu_item(kFileMenu, kPictureItem, false);
    call_tool_seam(tool_seams().activate_name_editing, true);
}
