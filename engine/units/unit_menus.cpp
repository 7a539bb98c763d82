// The unit menus: built from the registry and the names of the 'Unit' resources each time the
// units pop-up opens, so that they show the units as they now stand.
#include "engine/units/unit_menus.h"

#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/menus/menus.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::vector<MenuHandle> g_built;

// Case is ignored as the registry ignores it, accented letters included.
std::string lower(std::string text)
{
    for (char &c : text)
        c = char(lower_mac_roman(UInt8(c)));
    return text;
}

void append_unit_item(MenuHandle menu, const char *text)
{
    static const UInt8 placeholder[] = {1, 'x'};
    AppendMenu(menu, placeholder); // the text goes in afterwards, so that no character acts as a metacharacter
    Str255 item;
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    item[0] = UInt8(length);
    std::memcpy(item + 1, text, length);
    SetItem(menu, CountMItems(menu), item);
}

// A menu of the units that pass, sorted by shown text without regard to case.
MenuHandle unit_list_menu(SInt16 id, const char *title, bool (*passes)(Unit_Handle))
{
    Str255 t;
    t[0] = UInt8(std::min<size_t>(std::strlen(title), 255));
    std::memcpy(t + 1, title, t[0]);
    MenuHandle menu = NewMenu(id, t);
    if (!menu)
        return nullptr;
    std::vector<std::string> texts;
    if (LIST *list = collect_unit_list()) {
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
            Unit_Handle unit = nullptr;
            list_get(&unit, p, list);
            if (unit && passes(unit))
                texts.push_back(unit_shown_text(unit));
        }
        list_dispose(list);
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const std::string &a, const std::string &b) { return lower(a) < lower(b); });
    for (const std::string &text : texts)
        append_unit_item(menu, text.c_str());
    return menu;
}

std::string menu_title(SInt16 id, const char *fallback)
{
    MenuHandle authored = GetMenu(id);
    if (!authored)
        return fallback;
    std::string title(reinterpret_cast<const char *>((*authored)->menuData + 1), (*authored)->menuData[0]);
    DisposeMenu(authored);
    return title;
}

// The names of the definitions of one 'Unit' resource, in order (read without registering).
std::vector<std::string> category_unit_names(Handle resource)
{
    std::vector<std::string> names;
    const Size size = GetHandleSize(resource);
    const UInt8 *data = reinterpret_cast<const UInt8 *>(*resource);
    if (size < 2)
        return names;
    const SInt32 count = (SInt32(data[0]) << 8) | data[1];
    Size at = 2;
    bool expect_name = true;
    SInt32 after_name = 0;
    for (SInt32 read = 0; read < count && at < size; ++read) {
        const Size length = data[at];
        if (at + 1 + length > size)
            break;
        const std::string text(reinterpret_cast<const char *>(data + at + 1), size_t(length));
        at += 1 + length;
        if (expect_name) {
            names.push_back(text);
            expect_name = false;
            after_name = 0;
        } else if (++after_name > 1 && text == "%END%") {
            expect_name = true;
        }
    }
    return names;
}

// The category's own menu resource, filled with its units; null when the menu is missing.
MenuHandle category_menu(SInt16 id, Handle resource)
{
    MenuHandle menu = GetMenu(id);
    if (!menu)
        return nullptr;
    for (const std::string &unit_name : category_unit_names(resource))
        if (Unit_Handle unit = find_unit_by_name(unit_name.c_str()))
            append_unit_item(menu, unit_shown_text(unit));
    return menu;
}

} // namespace

std::vector<SInt16> unit_category_menus()
{
    std::vector<SInt16> ids;
    const SInt16 count = CountResources(kUnitResourceType);
    for (SInt16 index = 1; index <= count; ++index) {
        Handle h = GetIndResource(kUnitResourceType, index);
        if (!h)
            continue;
        SInt16 id = 0;
        GetResInfo(h, &id, nullptr, nullptr);
        ids.push_back(id);
    }
    return ids;
}

namespace {

// The registry changed while the menus are up: they are built again, so that no unit deleted
// meanwhile stays offered.
void rebuild_after_change()
{
    if (!g_built.empty())
        build_unit_menus();
}

} // namespace

void build_unit_menus()
{
    set_unit_library_watch(rebuild_after_change);
    remove_unit_menus();
    for (SInt16 id : {SInt16(kUnitsInUseMenu), SInt16(kUserUnitsMenu)})
        if (MenuHandle stale = GetMenuHandle(id)) {
            DeleteMenu(id);
            DisposeMenu(stale);
        }
    const std::string in_use = menu_title(kUnitsInUseMenu, "Units in Use");
    const std::string own = menu_title(kUserUnitsMenu, "Your Units");
    g_built.push_back(unit_list_menu(kUnitsInUseMenu, in_use.c_str(), [](Unit_Handle u) { return unit_in_use(u); }));
    g_built.push_back(unit_list_menu(kUserUnitsMenu, own.c_str(), [](Unit_Handle u) { return unit_is_user_defined(u); }));
    for (SInt16 id : unit_category_menus()) {
        Handle resource = GetResource(kUnitResourceType, id);
        if (!resource)
            continue;
        if (MenuHandle stale = GetMenuHandle(id)) {
            DeleteMenu(id);
            DisposeMenu(stale);
        }
        if (MenuHandle menu = category_menu(id, resource))
            g_built.push_back(menu);
        ReleaseResource(resource);
    }
    for (MenuHandle menu : g_built)
        if (menu)
            InsertMenu(menu, hierMenu);
}

void remove_unit_menus()
{
    for (MenuHandle menu : g_built) {
        if (!menu)
            continue;
        DeleteMenu((*menu)->menuID);
        DisposeMenu(menu);
    }
    g_built.clear();
}
