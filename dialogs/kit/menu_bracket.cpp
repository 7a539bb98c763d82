// The menu bar around the large definition dialogs.
#include "dialogs/kit/menu_bracket.h"

#include "engine/kernel/step.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "toolbox/menus/menus.h"
#include "toolbox/windows/windows.h"

namespace {

Dialog_Edit_Handler g_edit_handler = nullptr;
Dialog_Edit_Query g_edit_query = nullptr;

// Item 0 stands for the menu as a whole. A menu that is not installed is passed over.
void enable_whole_menu(SInt16 id, bool on)
{
    MenuHandle m = GetMenuHandle(id);
    if (!m)
        return;
    if (on)
        EnableItem(m, 0);
    else
        DisableItem(m, 0);
}

} // namespace

void set_dialog_edit_handler(Dialog_Edit_Handler handler) { g_edit_handler = handler; }
void set_dialog_edit_query(Dialog_Edit_Query query) { g_edit_query = query; }

// Pairs with enable_menus_after_dialog, which shows the palettes again; they are hidden one level
// here, so the calls must balance.
void disable_menus_for_dialog()
{
    // The floating palettes would stand over the dialog and take clicks meant for its fields.
    hide_palettes_nested();
    for (SInt16 id : {kAppleMenu, kFileMenu, kDiagramMenu, kRunMenu})
        enable_whole_menu(id, false);
    if (hook_lock_forbids_any())
        enable_whole_menu(kLockMenu, false);
    enable_whole_menu(kEditMenu, true);
    adjust_edit_menus(false);
    if (MenuHandle diagram = GetMenuHandle(kDiagramMenu)) {
        DisableItem(diagram, 8);
        DisableItem(diagram, 9);
    }
    if (MenuHandle edit = GetMenuHandle(kEditMenu))
        for (SInt16 item : {3, 4, 5})
            DisableItem(edit, item);
    hook_update_window_switch_item();
    // Changed titles show in the bar only once it is redrawn.
    DrawMenuBar();
}

void enable_menus_after_dialog()
{
    enable_whole_menu(kAppleMenu, true);
    enable_whole_menu(kFileMenu, run_state().state == kRunStopped);
    enable_whole_menu(kDiagramMenu, true);
    enable_whole_menu(kRunMenu, true);
    if (hook_lock_forbids_any())
        enable_whole_menu(kLockMenu, true);
    adjust_edit_menus(true);
    DrawMenuBar();
    show_palettes_nested();
}

bool dialog_menu_bar_click(const EventRecord &event)
{
    if (event.what != mouseDown)
        return false;
    WindowPtr window = nullptr;
    if (FindWindow(event.where, &window) != inMenuBar)
        return false;
    // The items are set before MenuSelect, because the menu is on screen while that call tracks
    // the mouse.
    if (MenuHandle edit = GetMenuHandle(kEditMenu); edit && g_edit_query)
        for (SInt16 item : {kCutItem, kCopyItem, kPasteItem}) {
                    if (g_edit_query(item))
                EnableItem(edit, item);
            else
                DisableItem(edit, item);
        }
    const long choice = MenuSelect(event.where);
    // MenuSelect packs the menu's id in the high word and the item in the low word: 0x00030004 is
    // item 4 of menu 3. Zero means nothing was chosen, which the item > 0 test filters out.
    const SInt16 menu = SInt16(choice >> 16), item = SInt16(choice & 0xFFFF);
    bool handled = false;
    if (menu == kEditMenu && item > 0)
        handled = g_edit_handler && g_edit_handler(item);
    // MenuSelect leaves the chosen title highlighted, so it is reset whether or not a handler took
    // the item.
    HiliteMenu(0);
    return handled;
}
