// Menus, the menu bar and menu tracking.
//
// Sections: --- Items --- --- Definitions --- --- Making menus --- --- The menu bar ---
// --- The standard definition --- --- Tracking --- --- Item calls ---
#include "toolbox/menus/menus.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/windows/layer_text.h"
#include "toolbox/windows/windows.h"

// --- Items ---

struct Menu_Item {
    // A text of exactly "-" makes the item a separator line. parse_item shortens any text that
    // starts with '-' to that, while GetMenu and SetItem store the text as it comes.
    std::string text; // Mac Roman
    UInt8 icon = 0;
    UInt8 key = 0; // command character, or hMenuCmd with the submenu's id in mark
    UInt8 mark = 0;
    UInt8 style = 0;
};

// The list lives outside the MenuInfo block, which holds a plain pointer to it, because a handle's
// block is raw bytes and runs no constructor or destructor. NewMenu creates it and DisposeMenu
// deletes it.
struct Menu_Items {
    std::vector<Menu_Item> list;
};

namespace {

constexpr SInt16 first_title_left = 10;
constexpr SInt16 title_padding = 8;

// Looked up at the moment of a call, so a definition may be registered after the menus that name
// it were made.
std::map<SInt16, MenuDefProcPtr> definitions;
// In order from left to right, which fixes both the title positions and the positions
// menu_command_choice takes. The lists do not own the menus: removing a handle from them frees
// nothing.
std::vector<MenuHandle> bar_menus;
std::vector<MenuHandle> hier_menus;
// The id of the bar menu whose title is drawn inverted, or 0 for none. DrawMenuBar reads it, so
// the highlight survives a redraw.
SInt16 hilited_menu = 0;
long last_choice = 0;
bool menus_started = false;

bool valid_menu(MenuHandle m) { return m && *m && (*m)->items; }

// Items count from 1. Item 0, which stands for the menu as a whole in the enable flags, gives null
// here, as does a number past the end. The pointer holds until an item is next inserted or
// deleted.
Menu_Item *item_at(MenuHandle m, SInt16 item)
{
    if (!valid_menu(m) || item < 1 || item > SInt16((*m)->items->list.size()))
        return nullptr;
    return &(*m)->items->list[size_t(item - 1)];
}

// Cuts the text at 255 bytes, the most a length byte can tell, so dst needs room for up to 256. No
// terminating zero is written.
void to_pstring(const std::string &s, StringPtr dst)
{
    size_t n = s.size() > 255 ? 255 : s.size();
    dst[0] = UInt8(n);
    std::memcpy(dst + 1, s.data(), n);
}

// Moves the enable bits of the items after 'after' up by one for an item inserted there (which
// starts enabled), or down by one for the deleted item after+1.
void shift_enable_bits(MenuHandle m, SInt16 after, bool insert)
{
    // The flags have bits for items 1 to 31 only. This also keeps the shifts below at 31 or less,
    // since shifting a 32-bit value by 32 is undefined.
    if (after >= 31)
        return;
    UInt32 flags = UInt32((*m)->enableFlags);
    // With flags 0b1011 (item 2 disabled) and an insertion after item 1, keep is 0b11 and high is
    // 0b1000. The shift and the new bit make high 0b10100, so the result is 0b10111: the new item
    // 2 is enabled and the disabled one is now item 3.
    UInt32 keep = (1u << (after + 1)) - 1; // bits 0..after
    UInt32 high = flags & ~keep;
    // On a deletion the removed item's own bit slides down to bit 'after', where ~keep drops it.
    // Bit 31 is filled with 1 because the item arriving there was number 32, and items past 31
    // count as enabled.
    if (insert)
        high = (high << 1) | (1u << (after + 1));
    else
        high = ((high >> 1) & ~keep) | 0x80000000u;
    (*m)->enableFlags = SInt32((flags & keep) | high);
}

// Parses one item of AppendMenu's text.
Menu_Item parse_item(const UInt8 *p, size_t n, bool *enabled)
{
    Menu_Item item;
    *enabled = true;
    for (size_t i = 0; i < n; i++) {
        UInt8 c = p[i];
        // A special character takes the next one as its value, so "(Save/S<B" gives the text
        // "Save", key S, bold, disabled. As the very last character it has no value to take and
        // becomes plain text.
        if ((c == '^' || c == '!' || c == '<' || c == '/') && i + 1 < n) {
            UInt8 v = p[++i];
            switch (c) {
            // The digit becomes a number: "^3" gives icon 3.
            case '^': item.icon = UInt8(v - '0'); break;
            case '!': item.mark = v; break;
            case '/': item.key = v; break;
            case '<':
                switch (v) {
                case 'B': item.style |= bold; break;
                case 'I': item.style |= italic; break;
                case 'U': item.style |= underline; break;
                case 'O': item.style |= outline; break;
                case 'S': item.style |= shadow; break;
                default: break;
                }
                break;
            }
        } else if (c == '(') {
            *enabled = false;
        } else {
            item.text.push_back(char(c));
        }
    }
    // Both "(-" and "-----" end up as the one separator form that item_is_separator compares with,
    // and a separator cannot be chosen.
    if (!item.text.empty() && item.text[0] == '-') {
        item.text = "-";
        *enabled = false;
    }
    return item;
}

void insert_items(MenuHandle m, ConstStringPtr data, SInt16 after)
{
    if (!valid_menu(m) || !data)
        return;
    std::vector<Menu_Item> &list = (*m)->items->list;
    if (after < 0)
        after = 0;
    // A position past the end means append, and a negative one was made 0, which means before the
    // first item.
    if (after > SInt16(list.size()))
        after = SInt16(list.size());
    const UInt8 *p = data + 1;
    size_t n = data[0], start = 0;
    // Runs one step past the last character so that the final item is closed without a separator.
    // "Open;Close" inserted after item 2 becomes items 3 and 4. Two separators in a row do add an
    // item with an empty text.
    for (size_t i = 0; i <= n; i++) {
        bool end = i == n;
        if (!end && p[i] != ';' && p[i] != '\r')
            continue;
        if (end && i == start && start > 0)
            break; // a separator at the very end adds no empty item
        if (n == 0)
            break;
        bool enabled;
        Menu_Item item = parse_item(p + start, i - start, &enabled);
        list.insert(list.begin() + after, item);
        shift_enable_bits(m, after, true);
        // From here 'after' is the number of the item just inserted, hence its bit in the flags,
        // and also the place after which the next item goes, which keeps the items in their
        // written order.
        after++;
        if (!enabled && after <= 31)
            (*m)->enableFlags &= ~SInt32(1u << after);
        start = i + 1;
    }
    (*m)->menuWidth = (*m)->menuHeight = -1;
}

// An id with no registered definition falls back to the standard one, so a menu can be measured
// and drawn whatever its id. textMenuProc is answered before the table is looked at, so
// registering a procedure under it changes nothing.
MenuDefProcPtr definition_of(MenuHandle m)
{
    SInt16 id = (*m)->menuProcID;
    if (id == textMenuProc)
        return standard_menu_definition;
    auto it = definitions.find(id);
    return it == definitions.end() ? standard_menu_definition : it->second;
}

// Every message goes through here, so a definition starts with the window manager's port, a clip
// of the whole port, a normal pen and black on white, whatever the caller had set. The caller's
// port is put back afterwards. The pointers r and which carry results back as well as input.
void call_definition(MenuHandle m, SInt16 message, Rect *r, Point hit, SInt16 *which)
{
    GrafPtr saved;
    GetPort(&saved);
    GrafPtr wm = window_manager_port();
    SetPort(wm);
    Rect all = wm->portRect;
    ClipRect(&all);
    PenNormal();
    ForeColor(blackColor);
    BackColor(whiteColor);
    definition_of(m)(message, m, r, hit, which);
    SetPort(saved);
    mark_frame_changed();
}

} // namespace

// --- Definitions ---

void register_menu_definition(SInt16 id, MenuDefProcPtr proc)
{
    // Null removes the entry, and menus that name the id then use the standard definition.
    if (proc)
        definitions[id] = proc;
    else
        definitions.erase(id);
}

// A size of -1 means not measured. It is reset because another definition may measure the same
// items differently; menu_rect_below and submenu_rect measure again when they see it.
void set_menu_definition(MenuHandle menu, SInt16 procID)
{
    if (valid_menu(menu)) {
        (*menu)->menuProcID = procID;
        (*menu)->menuWidth = (*menu)->menuHeight = -1;
    }
}

// --- Making menus ---

void InitMenus()
{
    if (menus_started)
        return;
    // Set before the calls below, so a nested InitMenus returns at once instead of starting over.
    menus_started = true;
    InitWindows();
    DrawMenuBar();
}

// The block comes zeroed, so a null title leaves an empty one. Flags of -1 have each bit set,
// which enables the menu and its items. The menu is in no list until InsertMenu is called.
MenuHandle NewMenu(SInt16 menuID, ConstStringPtr title)
{
    MenuHandle m = reinterpret_cast<MenuHandle>(NewHandleClear(sizeof(MenuInfo)));
    if (!m)
        return nullptr;
    (*m)->menuID = menuID;
    (*m)->menuWidth = (*m)->menuHeight = -1;
    (*m)->enableFlags = -1;
    if (title)
        std::memcpy((*m)->menuData, title, size_t(title[0]) + 1);
    (*m)->items = new Menu_Items();
    return m;
}

// Makes a new menu at each call, with its own items. The width and height stored in the resource
// are not used: NewMenu leaves both at -1, so the menu is measured when it is first needed.
MenuHandle GetMenu(SInt16 resourceID)
{
    Handle h = GetResource(FOUR_CC('M', 'E', 'N', 'U'), resourceID);
    if (!h)
        return nullptr;
    // The fixed part is 14 bytes and the title's length byte follows at offset 14. The size must
    // therefore reach 15 before p[14] may be read, and 15 plus that length before the title may.
    Size size = GetHandleSize(h);
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
    // id, width, height, definition, filler, enable flags, title, then the items.
    if (size < 15 || size < 15 + p[14]) {
        ReleaseResource(h);
        return nullptr;
    }
    // The resource is big-endian, so the bytes 0x01 0x02 read as 258 on any machine.
    auto i16 = [&](Size at) { return SInt16(UInt16((p[at] << 8) | p[at + 1])); };
    // The title is already a string with a length byte, so its address in the resource can be
    // passed as it is.
    MenuHandle m = NewMenu(i16(0), p + 14);
    if (!m) {
        ReleaseResource(h);
        return nullptr;
    }
    (*m)->menuProcID = i16(6);
    UInt32 flags = (UInt32(p[10]) << 24) | (UInt32(p[11]) << 16) | (UInt32(p[12]) << 8) | p[13];
    Size at = 15 + p[14];
    std::vector<Menu_Item> &list = (*m)->items->list;
    // A zero length byte ends the list.
    while (at < size && p[at] != 0) {
        UInt8 len = p[at];
        // An item takes a length byte, its text and four attribute bytes: "Quit" needs 1 + 4 + 4 =
        // 9.
        if (at + 1 + len + 4 > size)
            break; // damaged: keep the items read so far
        Menu_Item item;
        item.text.assign(reinterpret_cast<const char *>(p + at + 1), len);
        at += 1 + len;
        item.icon = p[at];
        item.key = p[at + 1];
        item.mark = p[at + 2];
        item.style = p[at + 3];
        at += 4;
        // The items go straight into the list rather than through insert_items, so special
        // characters stay in the text and the enable bits are not shifted. The flags from the
        // resource already match the final numbering.
        list.push_back(item);
    }
    (*m)->enableFlags = SInt32(flags);
    ReleaseResource(h); // the menu keeps its own copy of the items
    return m;
}

void DisposeMenu(MenuHandle menu)
{
    if (!valid_menu(menu))
        return;
    // This must come before the block is freed: drawing and lookups read menuID through the
    // handles in the lists.
    DeleteMenu((*menu)->menuID);
    // Disposing of the handle frees the bytes of MenuInfo but not what it points to, so the list
    // is deleted first.
    delete (*menu)->items;
    (*menu)->items = nullptr;
    DisposeHandle(reinterpret_cast<Handle>(menu));
}

void AppendMenu(MenuHandle menu, ConstStringPtr data)
{
    if (valid_menu(menu))
        insert_items(menu, data, SInt16((*menu)->items->list.size()));
}

// With afterItem 0 the items go to the front. "A;B" after item 1 makes A item 2 and B item 3, and
// the old item 2 becomes item 4.
void InsMenuItem(MenuHandle menu, ConstStringPtr data, SInt16 afterItem) { insert_items(menu, data, afterItem); }

void DelMenuItem(MenuHandle menu, SInt16 item)
{
    if (!item_at(menu, item))
        return;
    std::vector<Menu_Item> &list = (*menu)->items->list;
    list.erase(list.begin() + (item - 1));
    // The shift takes the item before the deleted one: deleting item 3 passes 2, so bits 0 to 2
    // stay and the old item 4's bit becomes item 3's.
    shift_enable_bits(menu, SInt16(item - 1), false);
    (*menu)->menuWidth = (*menu)->menuHeight = -1;
}

void AppendResMenu(MenuHandle, ResType) {}

SInt16 CountMItems(MenuHandle menu) { return valid_menu(menu) ? SInt16((*menu)->items->list.size()) : 0; }

// The answer is left in menuWidth and menuHeight by the definition. The rectangle and item passed
// here are fillers.
void CalcMenuSize(MenuHandle menu)
{
    if (!valid_menu(menu))
        return;
    Rect r = {0, 0, 0, 0};
    SInt16 which = 0;
    call_definition(menu, mSizeMsg, &r, Point{0, 0}, &which);
}

// --- The menu bar ---

void InsertMenu(MenuHandle menu, SInt16 beforeID)
{
    if (!valid_menu(menu))
        return;
    SInt16 id = (*menu)->menuID;
    // Submenus go to a list of their own, which lookups and key commands search but the bar does
    // not draw.
    std::vector<MenuHandle> &list = beforeID == hierMenu ? hier_menus : bar_menus;
    for (MenuHandle m : list)
        if ((*m)->menuID == id)
            return; // already there
    // The menu goes at the end when beforeID is 0 or names no menu in the bar. The bar is not
    // redrawn here, so a new title shows at the next DrawMenuBar.
    auto at = list.end();
    if (beforeID != hierMenu && beforeID != 0)
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((**it)->menuID == beforeID) {
                at = it;
                break;
            }
    list.insert(at, menu);
}

void DeleteMenu(SInt16 menuID)
{
    for (std::vector<MenuHandle> *list : {&bar_menus, &hier_menus})
        for (auto it = list->begin(); it != list->end(); ++it)
            if ((**it)->menuID == menuID) {
                // Erasing makes the iterator invalid, so the function must leave the loop right
                // after. The menu itself stays allocated, and the bar keeps its old look until it
                // is redrawn.
                list->erase(it);
                if (hilited_menu == menuID)
                    hilited_menu = 0;
                return;
            }
}

// Empties the lists without disposing of the menus or redrawing the bar.
void ClearMenuBar()
{
    bar_menus.clear();
    hier_menus.clear();
    hilited_menu = 0;
}

MenuHandle GetMenuHandle(SInt16 menuID)
{
    for (MenuHandle m : bar_menus)
        if ((*m)->menuID == menuID)
            return m;
    for (MenuHandle m : hier_menus)
        if ((*m)->menuID == menuID)
            return m;
    return nullptr;
}

// Adds up the widths of the titles before this one. If the first title's text is 30 wide, it spans
// 10 to 10 + 30 + 16 = 56 and the next starts at 56. The bottom stops one row short to spare the
// bar's lower line. A menu not in the bar gives an empty rectangle, which draw_title tests for.
Rect menu_title_rect(SInt16 menuID)
{
    SInt16 left = first_title_left;
    for (MenuHandle m : bar_menus) {
        SInt16 width = SInt16(layer_text_width((*m)->menuData) + 2 * title_padding);
        if ((*m)->menuID == menuID)
            return Rect{0, left, SInt16(kMenuBarHeight - 1), SInt16(left + width)};
        left = SInt16(left + width);
    }
    return Rect{0, 0, 0, 0};
}

namespace {

void draw_title(MenuHandle m, bool hilited)
{
    Rect r = menu_title_rect((*m)->menuID);
    if (EmptyRect(&r))
        return;
    EraseRect(&r);
    // Bit 0 stands for the whole menu, title included.
    bool enabled = ((*m)->enableFlags & 1) != 0;
    if (!enabled) {
        RGBColor grey = {0x8000, 0x8000, 0x8000};
        RGBForeColor(&grey);
    }
    MoveTo(SInt16(r.left + title_padding), 15);
    layer_draw_text((*m)->menuData);
    // Undoes the grey so that it does not carry over to the next title.
    ForeColor(blackColor);
    if (hilited)
        InvertRect(&r);
}

SInt16 title_at(Point pt)
{
    for (MenuHandle m : bar_menus) {
        Rect r = menu_title_rect((*m)->menuID);
        // The row of the bar's lower line counts as part of the title for the mouse, though not
        // for drawing. A disabled menu's title is found too.
        r.bottom = kMenuBarHeight;
        if (PtInRect(pt, &r))
            return (*m)->menuID;
    }
    return 0;
}

} // namespace

// Redraws the whole bar from the list and hilited_menu, so callers change the state and then call
// this. The clip is narrowed to the bar while drawing and widened to the whole port again before
// leaving.
void DrawMenuBar()
{
    GrafPtr saved;
    GetPort(&saved);
    GrafPtr wm = window_manager_port();
    SetPort(wm);
    Rect bar = {0, 0, kMenuBarHeight, wm->portRect.right};
    ClipRect(&bar);
    PenNormal();
    ForeColor(blackColor);
    BackColor(whiteColor);
    EraseRect(&bar);
    MoveTo(0, kMenuBarHeight - 1);
    LineTo(SInt16(bar.right - 1), kMenuBarHeight - 1);
    for (MenuHandle m : bar_menus)
        draw_title(m, (*m)->menuID == hilited_menu);
    Rect all = wm->portRect;
    ClipRect(&all);
    SetPort(saved);
    mark_frame_changed();
}

void InvalMenuBar() { DrawMenuBar(); }

// An id of 0 clears the highlight. Asking for the title that is already highlighted draws nothing.
void HiliteMenu(SInt16 menuID)
{
    if (menuID == hilited_menu)
        return;
    hilited_menu = menuID;
    DrawMenuBar();
}

// --- The standard definition ---

namespace {

// Writes for example "Ctrl+S" to out and answers its width, or 0 when there is nothing to show: no
// key, a submenu marker or a control code. Measuring and drawing both use it, so the room reserved
// matches the text drawn.
SInt16 cmd_text(const Menu_Item &item, Str255 out)
{
    out[0] = 0;
    if (item.key == 0 || item.key == hMenuCmd || item.key < 0x20)
        return 0;
    std::string s = "Ctrl+";
    s.push_back(char(item.key));
    to_pstring(s, out);
    return layer_text_width(out);
}

// A line right after another line takes no room: a menu whose item numbers are fixed by their
// commands may hold two in a row, and shows one.
SInt16 item_height(MenuHandle m, SInt16 item)
{
    return item_is_separator(m, item) && item > 1 && item_is_separator(m, SInt16(item - 1)) ? 0 : kMenuItemHeight;
}

Rect item_rect(MenuHandle m, const Rect &menu_rect, SInt16 item)
{
    SInt16 top = SInt16(menu_rect.top + menu_item_offset(m, item));
    return Rect{top, menu_rect.left, SInt16(top + item_height(m, item)), menu_rect.right};
}

// The item whose row holds the point's height; 0 when none does.
SInt16 item_at_height(MenuHandle m, const Rect &menu_rect, SInt16 v)
{
    SInt16 top = menu_rect.top;
    for (SInt16 i = 1; i <= CountMItems(m); i++) {
        const SInt16 h = item_height(m, i);
        // A collapsed separator has height 0, so this test fails for it and the point falls to a
        // neighbouring row.
        if (v >= top && v < top + h)
            return i;
        top = SInt16(top + h);
    }
    return 0;
}

// Repaints the whole row from scratch, which is also how a highlight is taken away: the row is
// drawn again with hilited false.
void draw_item(MenuHandle m, const Rect &menu_rect, SInt16 index, bool hilited)
{
    Menu_Item *item = item_at(m, index);
    // A collapsed separator must leave before EraseRect, since its place belongs to the next item.
    if (!item || item_height(m, index) == 0)
        return;
    Rect r = item_rect(m, menu_rect, index);
    EraseRect(&r);
    if (item->text == "-") {
        PenPat(&kPatGray);
        MoveTo(r.left, SInt16(r.top + kMenuItemHeight / 2));
        LineTo(SInt16(r.right - 1), SInt16(r.top + kMenuItemHeight / 2));
        PenNormal();
        return;
    }
    bool enabled = item_enabled(m, index);
    if (!enabled) {
        RGBColor grey = {0x8000, 0x8000, 0x8000};
        RGBForeColor(&grey);
    }
    // Any mark other than 0 is drawn as a check, whatever its character. For a submenu item this
    // byte is the submenu's id and not a mark.
    if (item->mark && item->key != hMenuCmd) {
        // A check: two strokes.
        MoveTo(SInt16(r.left + 3), SInt16(r.top + 8));
        LineTo(SInt16(r.left + 5), SInt16(r.top + 11));
        LineTo(SInt16(r.left + 10), SInt16(r.top + 4));
    }
    Str255 text;
    to_pstring(item->text, text);
    MoveTo(SInt16(r.left + 14), SInt16(r.top + 12));
    layer_draw_text(text);
    Str255 cmd;
    SInt16 cw = cmd_text(*item, cmd);
    if (cw) {
        MoveTo(SInt16(r.right - 8 - cw), SInt16(r.top + 12));
        layer_draw_text(cmd);
    }
    if (item->key == hMenuCmd) {
        // The submenu's arrow.
        for (SInt16 i = 0; i < 4; i++) {
            // Four vertical strokes that shrink from both ends form a triangle pointing right: the
            // first runs from top+4 to top+11, the last from top+7 to top+8.
            MoveTo(SInt16(r.right - 12 + i), SInt16(r.top + 4 + i));
            LineTo(SInt16(r.right - 12 + i), SInt16(r.top + 11 - i));
        }
    }
    // Back to black before inverting, and so that the next row does not inherit the grey. A
    // disabled item is not inverted even when asked.
    ForeColor(blackColor);
    if (hilited && enabled)
        InvertRect(&r);
}

void size_standard(MenuHandle m)
{
    SInt16 width = 0;
    for (const Menu_Item &item : (*m)->items->list) {
        Str255 text;
        to_pstring(item.text, text);
        Str255 cmd;
        // The 14 is where draw_item starts the text, so the two must change together. A text 50
        // wide with a command 40 wide gives 14 + 50 + 16 = 80, then 80 + 40 + 8 = 128.
        SInt16 w = SInt16(14 + layer_text_width(text) + 16);
        SInt16 cw = cmd_text(item, cmd);
        if (cw)
            w = SInt16(w + cw + 8);
        if (item.key == hMenuCmd)
            w = SInt16(w + 14);
        if (w > width)
            width = w;
    }
    (*m)->menuWidth = width < 40 ? 40 : width;
    (*m)->menuHeight = menu_item_offset(m, SInt16((*m)->items->list.size() + 1));
}

} // namespace

void standard_menu_definition(SInt16 message, MenuHandle m, Rect *r, Point hit, SInt16 *which)
{
    switch (message) {
    case mSizeMsg:
        size_standard(m);
        break;
    case mDrawMsg: {
        // The frame lies one pixel outside r and the shadow one pixel further at the right and
        // bottom. Whoever saves what is behind the menu must cover that margin too, as save_bits
        // does.
        Rect frame = *r;
        InsetRect(&frame, -1, -1);
        FrameRect(&frame);
        Rect right = {SInt16(frame.top + 2), frame.right, SInt16(frame.bottom + 1), SInt16(frame.right + 1)};
        Rect bottom = {frame.bottom, SInt16(frame.left + 2), SInt16(frame.bottom + 1), SInt16(frame.right + 1)};
        PaintRect(&right);
        PaintRect(&bottom);
        EraseRect(r);
        for (SInt16 i = 1; i <= CountMItems(m); i++)
            draw_item(m, *r, i, i == *which);
        break;
    }
    case mChooseMsg: {
        SInt16 item = 0;
        if (PtInRect(hit, r)) {
            // Over no row this gives 0, which item_enabled refuses, so the item stays 0.
            item = item_at_height(m, *r, hit.v);
            if (!item_enabled(m, item) || item_is_separator(m, item))
                item = 0;
        }
        // On entry which holds the item highlighted so far, on return the new one. Rows are
        // redrawn when the two differ, so a resting mouse causes no drawing here.
        if (item != *which) {
            if (*which > 0)
                draw_item(m, *r, *which, false);
            if (item > 0)
                draw_item(m, *r, item, true);
            *which = item;
        }
        break;
    }
    case mPopUpMsg: {
        // The requested top comes in hit.h and the left in hit.v.
        if ((*m)->menuWidth < 0)
            size_standard(m);
        // Shifts the menu up so that the current item, not the first, lands at the requested top.
        // With item 3 and two full rows above it, the top moves up by two row heights.
        SInt16 top = SInt16(hit.h - (*which > 0 ? menu_item_offset(m, *which) : 0));
        Rect frame = window_manager_port()->portRect;
        SInt16 height = (*m)->menuHeight, width = (*m)->menuWidth;
        if (top + height > frame.bottom)
            top = SInt16(frame.bottom - height);
        // Tested after the bottom edge, so for a menu taller than the screen the top rows stay
        // visible. The left edge below follows the same order.
        if (top < kMenuBarHeight)
            top = kMenuBarHeight;
        SInt16 left = hit.v;
        if (left + width > frame.right)
            left = SInt16(frame.right - width);
        if (left < 0)
            left = 0;
        *r = Rect{top, left, SInt16(top + height), SInt16(left + width)};
        break;
    }
    default:
        break;
    }
}

// --- Tracking ---

namespace {

// A menu on the screen with the pixels it covers. item is the highlighted row, passed to the
// definition as which and updated by it. saved_rect is larger than rect and clipped to the frame.
struct Open_Menu {
    MenuHandle menu;
    Rect rect;
    SInt16 item;
    Rect saved_rect;
    std::vector<std::uint32_t> saved;
};

void save_bits(Open_Menu &om)
{
    Frame_Image &f = frame_image();
    Rect r = om.rect;
    // Takes in the menu's frame and shadow: 2 pixels at the top and left and, with the lines
    // below, 4 at the bottom and right. Clipping to the frame keeps the pixel indexes in range.
    InsetRect(&r, -2, -2);
    r.right = SInt16(r.right + 2);
    r.bottom = SInt16(r.bottom + 2);
    Rect all = {0, 0, SInt16(f.height), SInt16(f.width)};
    SectRect(&r, &all, &r);
    om.saved_rect = r;
    om.saved.clear();
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            om.saved.push_back(f.pixels[size_t(y) * size_t(f.width) + size_t(x)]);
}

void restore_bits(const Open_Menu &om)
{
    Frame_Image &f = frame_image();
    const Rect &r = om.saved_rect;
    if (r.bottom > f.height || r.right > f.width)
        return; // the frame shrank meanwhile; the layer repaints it
    size_t i = 0;
    // Must walk the pixels in the same order as save_bits, since they are stored without
    // coordinates.
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            f.pixels[size_t(y) * size_t(f.width) + size_t(x)] = om.saved[i++];
    mark_frame_changed();
}

// The state of one tracking session. In the stack the first entry is the menu opened by the title
// or pop-up, and each later one is a submenu of the entry before it. last_menu and last_item
// record the latest answer from a definition, which finish turns into the result.
struct Tracker {
    std::vector<Open_Menu> stack;
    bool bar = false; // titles of the bar take part
    SInt16 title = 0; // the bar menu that is open
    MenuHandle last_menu = nullptr;
    SInt16 last_item = 0;
    Point pressed{};    // a pop-up's press
    bool moved = false; // the mouse went further than a jitter from the press
};

// How far the mouse may stray while a click opens a pop-up menu.
constexpr SInt16 kClickJitter = 3;

void open_menu(Tracker &t, MenuHandle m, Rect r, SInt16 item)
{
    Open_Menu om{m, r, item, {}, {}};
    // Before drawing, or the menu would save its own picture.
    save_bits(om);
    call_definition(m, mDrawMsg, &om.rect, Point{0, 0}, &om.item);
    t.stack.push_back(om);
}

void close_above(Tracker &t, size_t keep)
{
    // The newest goes first: a submenu overlaps its parent, so its saved pixels hold part of the
    // parent and must be put back before the parent's own.
    while (t.stack.size() > keep) {
        restore_bits(t.stack.back());
        t.stack.pop_back();
    }
}

Rect menu_rect_below(MenuHandle m, const Rect &title)
{
    if ((*m)->menuWidth < 0 || (*m)->menuHeight < 0)
        CalcMenuSize(m);
    Rect r = {kMenuBarHeight, title.left, SInt16(kMenuBarHeight + (*m)->menuHeight),
              SInt16(title.left + (*m)->menuWidth)};
    Rect frame = window_manager_port()->portRect;
    if (r.right > frame.right)
        OffsetRect(&r, SInt16(frame.right - r.right), 0);
    return r;
}

Rect submenu_rect(MenuHandle sub, MenuHandle parent_menu, const Rect &parent, SInt16 item)
{
    // Measures the submenu if an edit reset its size.
    if ((*sub)->menuWidth < 0 || (*sub)->menuHeight < 0)
        CalcMenuSize(sub);
    SInt16 top = SInt16(parent.top + menu_item_offset(parent_menu, item));
    Rect r = {top, SInt16(parent.right - 2), SInt16(top + (*sub)->menuHeight),
              SInt16(parent.right - 2 + (*sub)->menuWidth)};
    Rect frame = window_manager_port()->portRect;
    if (r.bottom > frame.bottom)
        OffsetRect(&r, 0, SInt16(frame.bottom - r.bottom));
    // When there is no room at the right the submenu flips to the parent's left, with the same
    // overlap of 2. With a parent from 400 to 500, a submenu 200 wide starts as 498 to 698; on a
    // screen 640 wide it moves by 400 - 698 + 2 = -296, to 202 to 402.
    if (r.right > frame.right)
        OffsetRect(&r, SInt16(parent.left - r.right + 2), 0);
    return r;
}

// Brings the open menus in line with one mouse position: first the bar's title, then the
// highlighted item of the menu under the mouse, then that item's submenu. It can be called
// repeatedly with the same point without reopening anything.
void sample(Tracker &t, Point m)
{
    if (t.bar && m.v < kMenuBarHeight) {
        SInt16 title = title_at(m);
        // A gap between titles or the title already open changes nothing. A disabled menu's title
        // is highlighted and closes the old menu, but opens none.
        if (title && title != t.title) {
            close_above(t, 0);
            t.title = title;
            HiliteMenu(title);
            MenuHandle menu = GetMenuHandle(title);
            if (menu && ((*menu)->enableFlags & 1))
                open_menu(t, menu, menu_rect_below(menu, menu_title_rect(title)), 0);
        }
    }
    if (t.stack.empty())
        return;
    // The deepest open menu under the mouse; menus deeper than it close.
    size_t k = t.stack.size();
    for (size_t i = t.stack.size(); i-- > 0;)
        if (PtInRect(m, &t.stack[i].rect)) {
            k = i;
            break;
        }
    // Outside the open menus the top one still gets the point, so that its definition can drop the
    // highlight. With the standard definition the item becomes 0 and a release there chooses
    // nothing.
    if (k == t.stack.size()) {
        Open_Menu &top = t.stack.back();
        call_definition(top.menu, mChooseMsg, &top.rect, m, &top.item);
        t.last_menu = top.menu;
        t.last_item = top.item;
        return;
    }
    Open_Menu &om = t.stack[k];
    SInt16 before = om.item;
    call_definition(om.menu, mChooseMsg, &om.rect, m, &om.item);
    t.last_menu = om.menu;
    t.last_item = om.item;
    bool child_matches = false;
    SInt16 sub_id = om.item > 0 ? item_submenu(om.menu, om.item) : 0;
    // The open child stays only if the highlight did not move. The id alone is not enough, since
    // two items may name the same submenu and it must then open beside the other row.
    if (k + 1 < t.stack.size())
        child_matches = sub_id && (*t.stack[k + 1].menu)->menuID == sub_id && before == om.item;
    if (!child_matches)
        close_above(t, k + 1);
    if (sub_id && !child_matches) {
        MenuHandle sub = GetMenuHandle(sub_id);
        if (sub) {
            // Worked out before open_menu, which adds to the stack and may move its entries. The
            // reference om must not be used after that call.
            Rect parent = t.stack[k].rect;
            SInt16 item = t.stack[k].item;
            open_menu(t, sub, submenu_rect(sub, t.stack[k].menu, parent, item), 0);
        }
    }
}

long finish(Tracker &t)
{
    long result = 0;
    // An item that opens a submenu is not a choice in itself. The result holds the menu's id in
    // the high 16 bits and the item in the low 16: menu 129, item 3 gives 0x00810003. The casts
    // keep a negative item from spilling into the id.
    if (t.last_menu && t.last_item != 0) {
        bool submenu = t.last_item > 0 && item_submenu(t.last_menu, t.last_item) != 0;
        if (!submenu)
            result = long((UInt32(UInt16((*t.last_menu)->menuID)) << 16) | UInt16(t.last_item));
    }
    close_above(t, 0);
    return result;
}

void note_move(Tracker &t, Point m)
{
    // Straying by 3 pixels is still a click, by 4 it is a drag. The flag is not cleared when the
    // mouse comes back.
    if (std::abs(m.h - t.pressed.h) > kClickJitter || std::abs(m.v - t.pressed.v) > kClickJitter)
        t.moved = true;
}

// Follows the mouse while the button is held; answers where it was released.
Point follow_press(Tracker &t)
{
    Point m;
    for (;;) {
        get_global_mouse(&m);
        note_move(t, m);
        sample(t, m);
        // Tested after sampling, so even a click already over by now gets its menu opened.
        if (!StillDown())
            break;
    }
    // The mouse may have moved between the last sample and the release, and the choice should be
    // what lies under it now.
    get_global_mouse(&m);
    note_move(t, m);
    sample(t, m);
    return m;
}

// A bar menu released on its title, or a pop-up released where it was pressed, was clicked open:
// it stays open, following the mouse, until the next press. A press and release on an item
// chooses it; on another title that menu opens instead; on the open menu's own title, outside
// every menu, or Escape, the menu closes. False when it closes without a choice.
bool stay_open(Tracker &t)
{
    EventRecord e;
    take_queued_event(mUpMask, &e); // the release of the click that opened it
    for (;;) {
        if (!WaitNextEvent(mDownMask | keyDownMask, &e, 60)) {
            // With no input waiting and none to come, the loop would otherwise run forever.
            if (!backend_waits() && !raw_input_pending() && !queued_events_pending())
                return false; // nothing more will come
            Point m;
            get_global_mouse(&m);
            sample(t, m);
            continue;
        }
        if (e.what == keyDown) {
            if ((e.message & charCodeMask) == kEscapeCharCode)
                return false;
            continue;
        }
        // Looked up before sample, which may change t.title: a press on another title would then
        // look like one on the open menu's own.
        const SInt16 pressed_title = e.where.v < kMenuBarHeight ? title_at(e.where) : 0;
        if (pressed_title && pressed_title == t.title)
            return false;
        sample(t, e.where);
        const Point released = follow_press(t);
        if (released.v < kMenuBarHeight && title_at(released) && !t.stack.empty()) {
            take_queued_event(mUpMask, &e);
            continue; // another title was clicked: its menu stays open
        }
        // True means the press is over, not that an item was chosen; finish decides that from
        // last_item.
        return true;
    }
}

long track(Tracker &t)
{
    const Point released = follow_press(t);
    // A bar menu counts as clicked open when the button came up on its own title, a pop-up when
    // the mouse hardly moved from the press. Otherwise it was a drag, and the release makes the
    // choice.
    const bool clicked_open = !t.stack.empty() && (t.bar ? released.v < kMenuBarHeight && title_at(released) == t.title
                                                          : !t.moved);
    if (clicked_open && !stay_open(t)) {
        close_above(t, 0);
        return 0;
    }
    return finish(t);
}

} // namespace

// Tracking reads the mouse itself, so start plays no part. After a choice the title stays
// highlighted, and the caller clears it with HiliteMenu(0) when the command is done. For a
// submenu's item the result names the submenu, while the highlight is on the bar menu it was
// reached from.
long MenuSelect(Point start)
{
    InitMenus();
    Tracker t;
    t.bar = true;
    (void)start;
    long result = track(t);
    if (result == 0)
        HiliteMenu(0);
    else
        HiliteMenu(t.title);
    last_choice = result;
    return result;
}

long PopUpMenuSelect(MenuHandle menu, SInt16 top, SInt16 left, SInt16 popUpItem)
{
    InitMenus();
    if (!valid_menu(menu))
        return 0;
    CalcMenuSize(menu);
    Rect r = {0, 0, 0, 0};
    SInt16 which = popUpItem;
    // The point is filled crosswise on purpose: the definition expects the left in v and the top
    // in h. It answers with the final rectangle in r.
    call_definition(menu, mPopUpMsg, &r, Point{left, top}, &which);
    Tracker t;
    // The press that opened the pop-up (the mouse may have moved on since it was taken).
    t.pressed = last_mouse_down_where();
    open_menu(t, menu, r, popUpItem > 0 ? popUpItem : 0);
    long result = track(t);
    last_choice = result;
    return result;
}

// The result of the latest MenuSelect or PopUpMenuSelect, 0 included. MenuKey does not change it.
long MenuChoice() { return last_choice; }

// The high byte is the menu's position in the bar and the low byte the item, both counted from 0.
// 0x0102 means the second menu, item 3. 0xFFFF means no command. Whether the item is enabled is
// not checked.
long menu_command_choice(UInt16 command)
{
    if (command == 0xFFFF)
        return 0;
    size_t position = command >> 8;
    SInt16 item = SInt16((command & 0xFF) + 1);
    if (position >= bar_menus.size() || item > CountMItems(bar_menus[position]))
        return 0;
    return long((UInt32(UInt16((*bar_menus[position])->menuID)) << 16) | UInt16(item));
}

// Letter case is ignored. The first enabled match wins, bar menus before submenus; a disabled
// match does not stop the search.
long MenuKey(SInt16 ch)
{
    UInt8 want = upper_mac_roman(UInt8(ch));
    for (std::vector<MenuHandle> *list : {&bar_menus, &hier_menus})
        for (MenuHandle m : *list) {
            std::vector<Menu_Item> &items = (*m)->items->list;
            for (size_t i = 0; i < items.size(); i++) {
                UInt8 key = items[i].key;
                if (key < 0x20 || upper_mac_roman(key) != want)
                    continue;
                SInt16 item = SInt16(i + 1);
                if (!item_enabled(m, item))
                    continue;
                // A submenu has no title in the bar to highlight. As after MenuSelect, clearing
                // the highlight is left to the caller.
                if (list == &bar_menus)
                    HiliteMenu((*m)->menuID);
                return long((UInt32(UInt16((*m)->menuID)) << 16) | UInt16(item));
            }
        }
    return 0;
}

// --- Item calls ---

void EnableItem(MenuHandle menu, SInt16 item)
{
    // Item 0 is the whole menu, and 31 is the last item with a bit of its own. Later items cannot
    // be switched singly.
    if (!valid_menu(menu) || item < 0 || item > 31)
        return;
    (*menu)->enableFlags |= SInt32(1u << item);
    // Bit 0 changes how the title looks, so a menu that is in one of the lists has the bar redrawn
    // at once.
    if (item == 0 && GetMenuHandle((*menu)->menuID) == menu)
        DrawMenuBar();
}

void DisableItem(MenuHandle menu, SInt16 item)
{
    if (!valid_menu(menu) || item < 0 || item > 31)
        return;
    (*menu)->enableFlags &= ~SInt32(1u << item);
    if (item == 0 && GetMenuHandle((*menu)->menuID) == menu)
        DrawMenuBar();
}

// A disabled menu disables its items whatever their bits say. Items past 31 follow the menu's bit
// alone.
bool item_enabled(MenuHandle menu, SInt16 item)
{
    if (!item_at(menu, item) || !((*menu)->enableFlags & 1))
        return false;
    return item > 31 || ((*menu)->enableFlags & SInt32(1u << item)) != 0;
}

void CheckItem(MenuHandle menu, SInt16 item, Boolean checked) { SetItemMark(menu, item, checked ? checkMark : noMark); }

// In an item whose key is hMenuCmd this byte is the submenu's id, so setting a mark there changes
// which submenu opens.
void SetItemMark(MenuHandle menu, SInt16 item, SInt16 mark)
{
    if (Menu_Item *it = item_at(menu, item))
        it->mark = UInt8(mark);
}

void GetItemMark(MenuHandle menu, SInt16 item, SInt16 *mark)
{
    Menu_Item *it = item_at(menu, item);
    *mark = it ? it->mark : 0;
}

// The text is taken literally: '/' or '(' have no special meaning here, unlike in AppendMenu. The
// width may change, so the menu is marked for measuring.
void SetItem(MenuHandle menu, SInt16 item, ConstStringPtr text)
{
    if (Menu_Item *it = item_at(menu, item)) {
        it->text.assign(reinterpret_cast<const char *>(text + 1), text[0]);
        (*menu)->menuWidth = (*menu)->menuHeight = -1;
    }
}

void GetItem(MenuHandle menu, SInt16 item, StringPtr text)
{
    Menu_Item *it = item_at(menu, item);
    if (!it) {
        text[0] = 0;
        return;
    }
    to_pstring(it->text, text);
}

// Passing hMenuCmd turns the item into a submenu item, and its mark is then read as the submenu's
// id.
void SetItemCmd(MenuHandle menu, SInt16 item, SInt16 cmd)
{
    if (Menu_Item *it = item_at(menu, item))
        it->key = UInt8(cmd);
}

void GetItemCmd(MenuHandle menu, SInt16 item, SInt16 *cmd)
{
    Menu_Item *it = item_at(menu, item);
    *cmd = it ? it->key : 0;
}

void SetItemStyle(MenuHandle menu, SInt16 item, SInt16 style)
{
    if (Menu_Item *it = item_at(menu, item))
        it->style = UInt8(style);
}

void GetItemStyle(MenuHandle menu, SInt16 item, SInt16 *style)
{
    Menu_Item *it = item_at(menu, item);
    *style = it ? it->style : 0;
}

void SetItemIcon(MenuHandle menu, SInt16 item, SInt16 icon)
{
    if (Menu_Item *it = item_at(menu, item))
        it->icon = UInt8(icon);
}

// The distance from the menu's top to the item's row, counting collapsed separators as 0. One past
// the last item gives the height of the whole menu, which size_standard uses.
SInt16 menu_item_offset(MenuHandle menu, SInt16 item)
{
    SInt16 top = 0;
    for (SInt16 i = 1; i < item && i <= CountMItems(menu); i++)
        top = SInt16(top + item_height(menu, i));
    return top;
}

bool item_is_separator(MenuHandle menu, SInt16 item)
{
    Menu_Item *it = item_at(menu, item);
    return it && it->text == "-";
}

// Answers 0 for no submenu. The id is kept in one byte, so a submenu needs an id from 1 to 255 to
// be found this way.
SInt16 item_submenu(MenuHandle menu, SInt16 item)
{
    Menu_Item *it = item_at(menu, item);
    return it && it->key == hMenuCmd ? it->mark : 0;
}
