// The text format controls.
#include "dialogs/formats/format_controls.h"

#include "diagram/drawing/number_text.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "shell/palettes/run_palette.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/windows/windows.h"

#include <cstdio>
#include <functional>
#include <iterator>

namespace {

// Draws the font and size boxes, runs their pop-up menus and paints the samples from one format
// state that the whole file shares, g_format. A dialog fills the state through format_state()
// before its items draw. The menus write a chosen font or size into it and mark the boxes' text
// for redrawing, so the next update shows the new values. The check box and radio setters push
// values into controls without reading any back, so the dialog must change the state itself when
// one is clicked. Drawing goes to the current port, which must be the dialog.
constexpr SInt16 kRefusals = 2000, kDialogTexts = 2001;
// The same index in two different lists: the points word comes from list 2000, the sample text
// from list 2001.
constexpr SInt16 kPointsWord = 107, kSampleText = 107;
// Menu items count from 1, so kMenuSizes[3], 9 points, is item 4. A size added before it in the
// table moves this number too.
constexpr SInt16 kNineItem = 4;
constexpr SInt16 kFontItemHeight = 16; // a menu item's height in the system font

Format_State g_format;

bool locked() { return document_lock_forbids(current_parts().book, kAllLockBits); }

// One pixel is left free at the right and bottom for the shadow, which is drawn on the box's own
// right and bottom coordinates. An item ending at 100 gives a box ending at 99, with the shadow in
// pixel column 99, still inside the item.
Rect popbox_rect(DialogPtr dialog, SInt16 item)
{
    Rect r = dialog_item_rect(dialog, item);
    r.right = SInt16(r.right - 1);
    r.bottom = SInt16(r.bottom - 1);
    return r;
}

// The box erased and framed, the arrow and the shadow; clipped text is drawn by the caller.
void draw_box_frame(const Rect &r)
{
    EraseRect(&r);
    FrameRect(&r);
    draw_popup_arrow(r);
    draw_dimension_popup_shadow(r);
}

void draw_box_text(const Rect &r, const std::string &text, Style face)
{
    // The clip stops 17 pixels short of the right edge so that long text cannot run into the
    // arrow. The face is set before GetFontInfo so that the descent belongs to the face drawn:
    // with a bottom of 40 and a descent of 3 the baseline is 36.
    RgnHandle saved = NewRgn();
    GetClip(saved);
    Rect clip = r;
    clip.right = SInt16(clip.right - 17);
    ClipRect(&clip);
    TextFace(face);
    FontInfo info{};
    GetFontInfo(&info);
    Str255 s;
    string_to_pstring(text, s);
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - 1 - info.descent));
    DrawString(s);
    TextFace(0);
    SetClip(saved);
    DisposeRgn(saved);
    // Dimming waits until the old clip is back, otherwise the arrow's part of the box would stay
    // undimmed.
    if (locked())
        fill_gray_rect(r);
}

// The area of a box that holds its text.
Rect box_text_area(DialogPtr dialog, SInt16 item)
{
    // Matches the span draw_box_text can draw in, measured from the item instead of the box: for
    // an item ending at 100 both end at 82 (100 - 18 here, 99 - 17 there).
    Rect r = dialog_item_rect(dialog, item);
    r.left = SInt16(r.left + 12);
    r.right = SInt16(r.right - 18);
    InsetRect(&r, 0, 1);
    return r;
}

std::string font_name(SInt16 font)
{
    Str255 name{};
    GetFontName(font, name);
    return std::string(reinterpret_cast<const char *>(name + 1), name[0]);
}

// LocalToGlobal converts from the current port, so the dialog is made current for the call.
// PopUpMenuSelect needs the global point.
Point global_top_left(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    Point p{r.top, r.left};
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    LocalToGlobal(&p);
    SetPort(saved);
    return p;
}

// Inverting twice restores the pixels, so the calls must come in pairs around a menu.
void invert_item(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    InvertRect(&r);
}

void with_pen(const std::function<void()> &draw)
{
    PenState saved;
    GetPenState(&saved);
    PenNormal();
    draw();
    SetPenState(&saved);
}

// Paints `height` rows starting `top` rows below the item's top edge.
void line_across(const Rect &r, SInt16 top, SInt16 height)
{
    Rect line{SInt16(r.top + top), r.left, SInt16(r.top + top + height), SInt16(r.right - 1)};
    PaintRect(&line);
}

} // namespace

Format_State &format_state() { return g_format; }

// --- Popup boxes ---

void draw_dimension_popup_shadow(const Rect &box)
{
    MoveTo(SInt16(box.left + 3), box.bottom);
    LineTo(box.right, box.bottom);
    LineTo(box.right, SInt16(box.top + 3));
}

void draw_font_popbox(DialogPtr dialog, SInt16 item)
{
    const Rect r = popbox_rect(dialog, item);
    draw_box_frame(r);
    std::string name = font_name(g_format.font);
    // Text starts 12 pixels in and is clipped 17 from the right; one more pixel is kept free. A
    // box 150 wide leaves 120 for the name. The shortened name is a local copy, so the state's
    // font is unaffected.
    fit_string_to_width(&name, SInt16((r.right - 17) - r.left - 13));
    draw_box_text(r, name, 0);
}

std::string size_box_text(SInt16 size)
{
    char text[64];
    std::snprintf(text, sizeof text, "%i %s", int(size), dialog_string(kRefusals, kPointsWord).c_str());
    return text;
}

void draw_size_popbox(DialogPtr dialog, SInt16 item)
{
    const Rect r = popbox_rect(dialog, item);
    draw_box_frame(r);
    draw_box_text(r, size_box_text(g_format.size), RealFont(g_format.font, g_format.size) ? outline : 0);
}

void choose_font_popup(DialogPtr dialog, SInt16 label_item, SInt16 font_item, SInt16 size_item)
{
    const unsigned char title[2] = {1, ' '};
    MenuHandle menu = NewMenu(kFontMenu, title);
    if (!menu)
        return;
    for (int i = 0; i < font_count(); ++i) {
        Str255 name;
        string_to_pstring(font_name(font_number_at(i)), name);
        // AppendMenu treats some characters of its text as commands, such as a slash or an opening
        // parenthesis. The item is therefore added with a harmless text and SetItem then puts the
        // font's name in literally.
        const unsigned char placeholder[2] = {1, 'x'};
        AppendMenu(menu, placeholder);
        SetItem(menu, CountMItems(menu), name);
    }
    const Rect screen = work_area_rect();
    // Items are dropped from the end until the menu fits the work area less 30 pixels, with at
    // least one kept. At a height of 600, 36 items need 576 of the 570 pixels, so 35 remain.
    while (CountMItems(menu) > 1 && CountMItems(menu) * kFontItemHeight > screen.bottom - screen.top - 30)
        DelMenuItem(menu, CountMItems(menu));
    // The current font is matched by name. If it is not in the menu, `checked` stays 0 and the
    // menu opens at item 1 with nothing checked.
    const std::string current = font_name(g_format.font);
    SInt16 checked = 0;
    for (SInt16 i = 1; i <= CountMItems(menu); ++i) {
        Str255 text;
        GetItem(menu, i, text);
        if (std::string(reinterpret_cast<const char *>(text + 1), text[0]) == current)
            checked = i;
    }
    if (checked)
        CheckItem(menu, checked, true);
    // PopUpMenuSelect needs the menu in the menu list; hierMenu puts it there without a title in
    // the menu bar.
    InsertMenu(menu, hierMenu);
    const Point at = global_top_left(dialog, font_item);
    invert_item(dialog, label_item);
    const long choice = PopUpMenuSelect(menu, at.v, at.h, checked ? checked : 1);
    invert_item(dialog, label_item);
    // The result holds the menu's ID in the high word and the item in the low word; it is 0 when
    // nothing was chosen, which leaves the font alone.
    const SInt16 chosen = SInt16(choice & 0xFFFF);
    if ((choice >> 16) == kFontMenu && chosen > 0) {
        Str255 name;
        GetItem(menu, chosen, name);
        SInt16 number = 0;
        GetFNum(name, &number);
        if (name[0] > 0)
            g_format.font = number;
    }
    // The menu leaves the menu list before it is disposed of, so the list does not keep a dead
    // handle.
    DeleteMenu(kFontMenu);
    DisposeMenu(menu);
    // The size box is redrawn as well because its outlined look depends on whether the new font
    // has that size.
    Rect area = box_text_area(dialog, font_item);
    InvalRect(&area);
    area = box_text_area(dialog, size_item);
    InvalRect(&area);
}

SInt16 size_menu_item(SInt16 size)
{
    // For example, 14 is kMenuSizes[6] and gives item 7, while 11 is not in the table and gives
    // item 4.
    for (SInt16 i = 0; i < SInt16(std::size(kMenuSizes)); ++i)
        if (kMenuSizes[i] == size)
            return SInt16(i + 1);
    return kNineItem;
}

void choose_size_popup(DialogPtr dialog, SInt16 label_item, SInt16 size_item, SInt16 menu_id)
{
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return;
    // Sizes the font has of its own are shown in bold. The loop is bounded by both the menu and
    // the table, as the menu may hold more items than there are sizes.
    for (SInt16 i = 1; i <= CountMItems(menu) && i <= SInt16(std::size(kMenuSizes)); ++i)
        SetItemStyle(menu, i, RealFont(g_format.font, kMenuSizes[i - 1]) ? bold : 0);
    const SInt16 checked = size_menu_item(g_format.size);
    CheckItem(menu, checked, true);
    InsertMenu(menu, hierMenu);
    Point at = global_top_left(dialog, size_item);
    if (RealFont(g_format.font, g_format.size))
        at.h = SInt16(at.h + 2);
    invert_item(dialog, label_item);
    const long choice = PopUpMenuSelect(menu, at.v, at.h, checked);
    invert_item(dialog, label_item);
    const SInt16 chosen = SInt16(choice & 0xFFFF);
    if ((choice >> 16) == menu_id && chosen > 0) {
        // An item beyond the table's 13 sizes gives 9 points.
        g_format.size = chosen <= SInt16(std::size(kMenuSizes)) ? kMenuSizes[chosen - 1] : SInt16(9);
        Rect area = box_text_area(dialog, size_item);
        InvalRect(&area);
    }
    // `checked` is still the item of the size before the choice, which is the one carrying the
    // mark; working it out again here could name another item.
    CheckItem(menu, checked, false);
    DeleteMenu(menu_id);
    DisposeMenu(menu);
}

// --- Check boxes and radios ---

void set_style_checks(DialogPtr dialog, SInt16 bold_item, SInt16 italic_item, SInt16 outline_item, SInt16 shadow_item)
{
    const SInt16 face = g_format.face;
    // A single foreign bit is enough to leave all four boxes alone: a face of 5, bold and
    // underline, does not even check bold.
    if (face & ~(bold | italic | outline | shadow))
        return;
    set_item_control_value(dialog, bold_item, (face & bold) ? 1 : 0);
    set_item_control_value(dialog, italic_item, (face & italic) ? 1 : 0);
    set_item_control_value(dialog, outline_item, (face & outline) ? 1 : 0);
    set_item_control_value(dialog, shadow_item, (face & shadow) ? 1 : 0);
}

void set_justification_radios(DialogPtr dialog, SInt16 left, SInt16 centre, SInt16 right)
{
    const SInt32 j = g_format.justification;
    if (j != 0 && j != 1 && j != -1)
        return;
    set_item_control_value(dialog, left, j == 0 ? 1 : 0);
    set_item_control_value(dialog, centre, j == 1 ? 1 : 0);
    set_item_control_value(dialog, right, j == -1 ? 1 : 0);
}

void set_border_radios(DialogPtr dialog, const SInt16 radios[5], SInt32 border)
{
    // A border outside 0 to 4 matches no radio and turns all five off.
    for (SInt32 b = 0; b < 5; ++b)
        set_item_control_value(dialog, radios[b], b == border ? 1 : 0);
}

// --- Line samples and the sample ---

void install_line_style_items(DialogPtr dialog, SInt16 thin, SInt16 thick, SInt16 thick_thin, SInt16 thin_thin)
{
    set_user_item_proc(dialog, thin, td_draw_thin_line);
    set_user_item_proc(dialog, thick, td_draw_thick_line);
    set_user_item_proc(dialog, thick_thin, td_draw_thick_thin_line);
    set_user_item_proc(dialog, thin_thin, td_draw_thin_thin_line);
}

void td_draw_thin_line(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    with_pen([&] { line_across(r, 7, 1); });
}

void td_draw_thick_line(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    with_pen([&] { line_across(r, 6, 5); });
}

void td_draw_thick_thin_line(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    with_pen([&] {
        // Three rows from 5 to 7, two blank rows, then a single row at 10.
        line_across(r, 5, 3);
        line_across(r, 10, 1);
    });
}

void td_draw_thin_thin_line(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    with_pen([&] {
        line_across(r, 6, 1);
        line_across(r, 8, 1);
    });
}

void draw_format_sample(DialogPtr dialog, SInt16 item)
{
    Rect r = dialog_item_rect(dialog, item);
    // The one-pixel inset keeps the erasing and the text off the frame that sample_box_proc draws
    // around the item.
    InsetRect(&r, 1, 1);
    EraseRect(&r);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    ClipRect(&r);
    // The port is shared with the dialog's other items, so font, size and face are put back to the
    // system font at 12 points, plain, after drawing. Width and font metrics are measured in
    // between, while the state's format is in force.
    TextFont(g_format.font);
    TextSize(g_format.size);
    TextFace(Style(g_format.face));
    Str255 text;
    string_to_pstring(dialog_string(kDialogTexts, kSampleText), text);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 width = StringWidth(text);
    // With a text 100 wide in an area from 10 to 210, the start is 12 for left, 60 for centre and
    // 107 for right. Text wider than the area is cut by the clip.
    SInt16 h = SInt16(r.left + 2);
    if (g_format.justification == 1)
        h = SInt16(r.left + (r.right - r.left - width) / 2);
    else if (g_format.justification == -1)
        h = SInt16(r.right - 3 - width);
    // The baseline lies half a line height below the middle, less a fixed 9: an area 40 high from
    // 0, with ascent 12, descent 3 and leading 1, gives 20 + 8 - 9 = 19.
    const SInt16 v = SInt16(r.top + (r.bottom - r.top) / 2 + (info.ascent + info.descent + info.leading) / 2 - 9);
    MoveTo(h, v);
    DrawString(text);
    TextFont(0);
    TextSize(12);
    TextFace(0);
    SetClip(saved);
    DisposeRgn(saved);
}

void sample_box_proc(DialogPtr dialog, SInt16 item)
{
    draw_format_sample(dialog, item);
    const Rect r = dialog_item_rect(dialog, item);
    FrameRect(&r);
}
