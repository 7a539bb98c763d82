// The menu manager: menus built from 'MENU' resources or by hand, the menu bar drawn at the top of
// the frame, menu tracking (MenuSelect, PopUpMenuSelect, hierarchical menus), command keys, item
// states, and menu definition procedures registered by id. The standard text menu is itself a
// definition procedure, so custom and standard menus are tracked the same way.
#pragma once

#include "toolbox/quickdraw.h"

struct Menu_Items; // the item list, owned by the menu

struct MenuInfo {
    SInt16 menuID;
    SInt16 menuWidth;  // set by the size message; -1 until computed
    SInt16 menuHeight;
    SInt16 menuProcID; // 0 the standard text menu, else a registered definition
    SInt32 enableFlags; // bit 0 the whole menu, bit n item n (items past 31 are always enabled)
    Str255 menuData;    // the title
    Menu_Items *items;
};
using MenuPtr = MenuInfo *;
using MenuHandle = MenuInfo **;
using MenuRef = MenuHandle;

// Menu definition messages; whichItem holds the item shown highlighted (0 none) and is updated.
enum : SInt16 { mDrawMsg = 0, mChooseMsg = 1, mSizeMsg = 2, mPopUpMsg = 3 };
using MenuDefProcPtr = void (*)(SInt16 message, MenuHandle menu, Rect *menuRect, Point hitPt,
                                SInt16 *whichItem);
enum : SInt16 { textMenuProc = 0 };

// Item marks and special command characters
enum : UInt8 { noMark = 0, checkMark = 0x12, hMenuCmd = 0x1B };
enum : SInt16 { hierMenu = -1 }; // InsertMenu's beforeID for a hierarchical (or pop-up) menu
constexpr SInt16 kMenuItemHeight = 16;

// --- Definition procedures ---
void register_menu_definition(SInt16 id, MenuDefProcPtr proc); // null unregisters
void set_menu_definition(MenuHandle menu, SInt16 procID);      // a hand-made menu's definition

// --- Making menus ---
void InitMenus(); // the empty menu bar; later calls do nothing
MenuHandle NewMenu(SInt16 menuID, ConstStringPtr title);
MenuHandle GetMenu(SInt16 resourceID); // from 'MENU'; null when missing or damaged
void DisposeMenu(MenuHandle menu);     // takes it out of the menu bar first
// Items from text with metacharacters: ';' or Return separates items, '^' icon, '!' mark,
// '<' style (B I U O S), '/' command key, '(' disabled; an item starting with '-' is a line.
void AppendMenu(MenuHandle menu, ConstStringPtr data);
void InsMenuItem(MenuHandle menu, ConstStringPtr data, SInt16 afterItem); // 0: at the top
void DelMenuItem(MenuHandle menu, SInt16 item);
void AppendResMenu(MenuHandle menu, ResType type); // no desk accessories or fonts here: nothing
inline void AddResMenu(MenuHandle menu, ResType type) { AppendResMenu(menu, type); }
SInt16 CountMItems(MenuHandle menu);
inline SInt16 CountMenuItems(MenuHandle menu) { return CountMItems(menu); }
void CalcMenuSize(MenuHandle menu);

// --- The menu bar ---
void InsertMenu(MenuHandle menu, SInt16 beforeID); // 0 at the end; hierMenu: hierarchical list
void DeleteMenu(SInt16 menuID);
void ClearMenuBar();
void DrawMenuBar();
void InvalMenuBar();
MenuHandle GetMenuHandle(SInt16 menuID); // in the bar or the hierarchical list; null when neither
inline MenuHandle GetMHandle(SInt16 menuID) { return GetMenuHandle(menuID); }
void HiliteMenu(SInt16 menuID); // 0 unhighlights
Rect menu_title_rect(SInt16 menuID); // global; empty when the menu is not in the bar

// --- Choosing ---
// Each answers (menu id << 16) | item, or 0 when nothing was chosen. MenuSelect follows a press
// and answers the item it is released on; released on the menu's title (a click), the menu stays
// open and the next click chooses. PopUpMenuSelect does the same for a pop-up released where it
// was pressed (within a few pixels): a click opens it, and a second click chooses or closes it.

long MenuSelect(Point start);
long MenuKey(SInt16 ch); // case-insensitive; enabled items of enabled menus only
long PopUpMenuSelect(MenuHandle menu, SInt16 top, SInt16 left, SInt16 popUpItem);
long MenuChoice();
// A menu command numbered by position: the high byte is the menu's position in the bar (from 0),
// the low byte the item's index (from 0). Answers the choice as MenuSelect does; 0 when there is
// no such menu or item, or for 0xFFFF (the frame closing).
long menu_command_choice(UInt16 command);

// --- Items (item 0 stands for the whole menu where a call enables or disables) ---
void EnableItem(MenuHandle menu, SInt16 item);
void DisableItem(MenuHandle menu, SInt16 item);
inline void EnableMenuItem(MenuHandle menu, SInt16 item) { EnableItem(menu, item); }
inline void DisableMenuItem(MenuHandle menu, SInt16 item) { DisableItem(menu, item); }
bool item_enabled(MenuHandle menu, SInt16 item); // item and menu both enabled
void CheckItem(MenuHandle menu, SInt16 item, Boolean checked);
void SetItemMark(MenuHandle menu, SInt16 item, SInt16 mark);
void GetItemMark(MenuHandle menu, SInt16 item, SInt16 *mark);
void SetItem(MenuHandle menu, SInt16 item, ConstStringPtr text); // no metacharacters
void GetItem(MenuHandle menu, SInt16 item, StringPtr text);
inline void SetMenuItemText(MenuHandle m, SInt16 i, ConstStringPtr t) { SetItem(m, i, t); }
inline void GetMenuItemText(MenuHandle m, SInt16 i, StringPtr t) { GetItem(m, i, t); }
void SetItemCmd(MenuHandle menu, SInt16 item, SInt16 cmd);
void GetItemCmd(MenuHandle menu, SInt16 item, SInt16 *cmd);
void SetItemStyle(MenuHandle menu, SInt16 item, SInt16 style);
void GetItemStyle(MenuHandle menu, SInt16 item, SInt16 *style);
void SetItemIcon(MenuHandle menu, SInt16 item, SInt16 icon);
bool item_is_separator(MenuHandle menu, SInt16 item);
// How far below the menu's top the standard definition draws the item (a line right after another
// line takes no room).
SInt16 menu_item_offset(MenuHandle menu, SInt16 item);
SInt16 item_submenu(MenuHandle menu, SInt16 item); // the hierarchical menu's id, 0 for none

// The standard text menu's definition, for custom definitions that draw like it in part.
void standard_menu_definition(SInt16 message, MenuHandle menu, Rect *menuRect, Point hitPt,
                              SInt16 *whichItem);
