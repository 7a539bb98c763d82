// Menu choices and the menus loaded at start-up.
#include "shell/menu_commands.h"

#include "shell/about_box.h"
#include "shell/event_loop.h"
#include "toolbox/windows/windows.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<SInt16, MenuHandle>> g_menus;

} // namespace

void do_menu_command(long choice)
{
    SInt16 menu = SInt16(choice >> 16), item = SInt16(choice & 0xFFFF);
    if (menu != 0)
        do_menu_item(menu, item);
    HiliteMenu(0);
}

void do_menu_item(SInt16 menu, SInt16 item)
{
    switch (menu) {
    case kAppleMenu:
        if (item == kAboutItem)
            show_about_box();
        // Further items would be desk accessories, which this platform does not have.
        break;
    case kLayerMenu:
        // Page Setup, Print and Quit of the layer's menu are the File items.
        if (item >= 1 && item <= 3) {
            static const SInt16 kFileItems[3] = {kPageSetupItem, kPrintItem, kQuitItem};
            file_command(kFileItems[item - 1]);
        }
        break;
    case kFileMenu:
        file_command(item);
        break;
    default:
        break;
    }
}

void file_command(SInt16 item)
{
    switch (item) {
    case kQuitItem:
        set_quit_flag(true);
        break;
    case kPrintItem:
        print_front_window();
        break;
    default:
        break;
    }
}

void adjust_menus(bool full)
{
    // The command menus come with the documents and their windows; the Apple menu never changes.
}

MenuHandle loaded_menu(SInt16 menu_id)
{
    for (const auto &m : g_menus)
        if (m.first == menu_id)
            return m.second;
    return nullptr;
}

void keep_loaded_menu(SInt16 menu_id, MenuHandle menu)
{
    for (auto &m : g_menus)
        if (m.first == menu_id) {
            m.second = menu;
            return;
        }
    g_menus.emplace_back(menu_id, menu);
}

void forget_loaded_menus()
{
    for (auto &m : g_menus)
        if (m.second)
            DisposeMenu(m.second);
    g_menus.clear();
}
