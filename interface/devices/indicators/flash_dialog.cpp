// The flash indicator settings dialog.
//
// Sections: state and small helpers; the arithmetic; the number fields; the pop-ups; the user
// items and the filter; writing back; opening and the loop.
#include "interface/devices/indicators/flash_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/switches/switch_faces.h"
#include "interface/devices/switches/switches.h"
#include "interface/posters/poster_media.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kRefusals = 2000, kDialogTexts = 2001, kRunMessages = 1003;
constexpr SInt16 kNoSwitchText = 117;   // "(none)" of list 2001
constexpr SInt16 kNoSwitchesText = 120; // of list 2001
constexpr SInt16 kBarStart = 10, kMarkerHalf = 10;

// The state of the one dialog that can be open. The drawing procedures and the filter get no
// pointer of their own from the Toolbox, so they read it from g. flash_dialog resets the whole of
// it when it starts and when it ends.
struct Flash_Dialog_State {
    Kit_Dialog kit;
    SInt16 object = kNoIndex;
    Handle copy = nullptr;  // the working record: Slider_Type
    Handle sound = nullptr; // the working alarm sound: a Sound_Tab naming its file, or null
    bool sound_changed = false;
    Define_Lists lists;
    std::vector<SInt16> switches; // the switch pop-up's objects, by item - 2
};
Flash_Dialog_State g;

DialogPtr dialog() { return g.kit.dialog; }
// Goes through the handle on each call. The copy must not be null, which is why the drawing
// procedures and the filter test g.copy first: write_back gives the copy away and leaves null.
Slider_Type &work() { return *reinterpret_cast<Slider_Type *>(*g.copy); }
// Gives kNoIndex for an invalid reference, so that bound() can simply test the sign.
SInt16 variable()
{
    return entity_ref_valid(bound_variable(work())) ? bound_variable(work()).index : SInt16(kNoIndex);
}
bool bound() { return variable() >= 0; }

bool shown(SInt16 item) { return item_shown(dialog(), item); }
void show(SInt16 item, bool on) { show_item_range(dialog(), item, item, on); }
bool checked(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void check(SInt16 item, bool on) { set_item_control_value(dialog(), item, on ? 1 : 0); }
void select_field(SInt16 item) { SelIText(dialog(), item, 0, 32767); }

SInt16 zone() { return edited_zone(work()); }
// Zone 2 is the low one, 3 the middle and 4 the high; other numbers have no colour code, and
// zone_colour_code answers -1 for them.
bool zone_valid() { return zone() >= 2 && zone() <= 4; }
SInt16 zone_colour_code() { return zone_valid() ? zone_code(work(), zone()) : SInt16(-1); }

// The menu is loaded and disposed of for each text. An item number outside the menu gives an empty
// text.
std::string menu_item_text(SInt16 menu_id, SInt16 item)
{
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return std::string();
    Str255 text{};
    if (item >= 1 && item <= CountMItems(menu))
        GetItem(menu, item, text);
    DisposeMenu(menu);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

std::string sound_file_name()
{
    if (!g.sound || GetHandleSize(g.sound) < Size(sizeof(Media_Tab)))
        return std::string();
    const Media_Tab *m = reinterpret_cast<const Media_Tab *>(*g.sound);
    std::string path(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
    // The name is what follows the last slash, backslash or colon, so sounds/alarm.wav shows as
    // alarm.wav; a path with none of them is shown whole.
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A switch's label as one line.
std::string switch_label(Drawing_Handle drawing, SInt16 object, char line_break)
{
    // When the drawing cannot be made current nothing was pushed, so this return must not pop.
    if (!push_drawing_model(drawing))
        return std::string();
    std::string label = switch_label_text(object);
    pop_drawing_model();
    std::replace_if(label.begin(), label.end(), [](char c) { return c == '\r' || c == '\n'; }, line_break);
    return label;
}

// --- The number fields ---

void write_field(SInt16 item, double value) { set_field_text(dialog(), item, flash_number_text(value)); }

void write_zone_fields()
{
    write_field(kFlashZoneHigh, zone_high_bound(work()));
    write_field(kFlashZoneLow, zone_low_bound(work()));
}

void write_all_fields()
{
    write_field(kFlashMinimum, min_value(work()));
    write_field(kFlashMaximum, max_value(work()));
    write_zone_fields();
}

double record_value_of(SInt16 item)
{
    switch (item) {
    case kFlashMinimum: return min_value(work());
    case kFlashMaximum: return max_value(work());
    case kFlashZoneLow: return zone_low_bound(work());
    default: return zone_high_bound(work());
    }
}

// Puts the record's value back in the field, all selected, after telling the user why.
bool refuse(SInt16 item, SInt16 list, SInt16 message)
{
    // List 0 means that the refusal is silent, as it is for an empty field.
    if (list)
        show_alert_text(dialog_string(list, message));
    write_field(item, record_value_of(item));
    select_field(item);
    return false;
}

// The number typed into a field: false (the field put back) when it is empty, not a number or
// out of the numbers the indicator can show.
bool read_number(SInt16 item, double *out)
{
    const std::string text = field_text(dialog(), item);
    switch (check_number_text(text.c_str())) {
    case -1: return refuse(item, 0, 0);
    case 0: return refuse(item, kRefusals, 14);
    default: break;
    }
    const double v = std::strtod(skip_blanks(text.c_str()), nullptr);
    // Besides infinities this refuses sizes of 1e100 and above, and nonzero ones so small that
    // their inverse reaches 1e100. Zero itself is accepted and has to be kept out of the division.
    if (!std::isfinite(v) || std::fabs(v) >= 1e100 || (v != 0 && 1 / std::fabs(v) >= 1e100))
        return refuse(item, kDialogTexts, 63);
    *out = v;
    return true;
}

// Reads a neighbouring field for a comparison. It raises no alert: text that is not a number is
// replaced by the record's value, so checking one field never complains about another.
double field_value(SInt16 item)
{
    double v = 0;
    const std::string text = field_text(dialog(), item);
    if (check_number_text(text.c_str()) == 1)
        v = std::strtod(skip_blanks(text.c_str()), nullptr);
    else
        v = record_value_of(item);
    return v;
}

void inval_range_bar() { invalidate_item(dialog(), kFlashRangeBar); }

bool check_min_field()
{
    double v = 0;
    if (!read_number(kFlashMinimum, &v))
        return false;
    if (v != min_value(work())) {
        // A minimum at or above the maximum moves the maximum along instead of being refused,
        // which keeps the width of the range. With 0 to 100 in the record and in the fields,
        // typing 150 gives 150 + (100 - 0) = 250 as the new maximum.
        double maximum = field_value(kFlashMaximum);
        if (!(v < maximum))
            maximum = v + (maximum - min_value(work()));
        set_flash_range(v, maximum, &work());
        // Changing the range also moves both thresholds, so the zone's fields are rewritten along
        // with the range's.
        write_all_fields();
        inval_range_bar();
    }
    return true;
}

bool check_max_field()
{
    double v = 0;
    if (!read_number(kFlashMaximum, &v))
        return false;
    // Unlike the minimum, a maximum that is not above the other end is refused. The comparison
    // uses what the minimum field shows now.
    if (!(v > field_value(kFlashMinimum)))
        return refuse(kFlashMaximum, kRunMessages, 9);
    if (v != max_value(work())) {
        set_flash_range(field_value(kFlashMinimum), v, &work());
        write_all_fields();
        inval_range_bar();
    }
    return true;
}

// The high bound of a zone is a different number for each zone: the lower threshold for 2, the
// upper threshold for 3 and the maximum for 4. The tests before the switch keep minimum,
// thresholds and maximum in order.
bool check_zone_high_field()
{
    double v = 0;
    if (!read_number(kFlashZoneHigh, &v))
        return false;
    if (!(v > field_value(kFlashZoneLow)))
        return refuse(kFlashZoneHigh, kDialogTexts, 56);
    // Zone 4 is left out because its high bound is the maximum itself, which may grow.
    if (zone() != 4 && v > field_value(kFlashMaximum))
        return refuse(kFlashZoneHigh, kDialogTexts, 57);
    // In zone 2 the typed number becomes the lower threshold, so it has to stay below the upper
    // one.
    if (zone() == 2 && !(v < upper_threshold(work())))
        return refuse(kFlashZoneHigh, kDialogTexts, 58);
    switch (zone()) {
    case 2: lower_threshold(work()) = v; break;
    case 3: upper_threshold(work()) = v; break;
    case 4:
        // Going through set_flash_range moves the thresholds along with the new maximum; a plain
        // store would leave them at their old values.
        set_flash_range(min_value(work()), v, &work());
        write_field(kFlashMaximum, max_value(work()));
        break;
    default: break;
    }
    inval_range_bar();
    return true;
}

// The mirror of check_zone_high_field: the low bound is the minimum for zone 2, the lower
// threshold for 3 and the upper threshold for 4. Zone 2 may therefore go below the present
// minimum, and zone 4 must stay above the lower threshold.
bool check_zone_low_field()
{
    double v = 0;
    if (!read_number(kFlashZoneLow, &v))
        return false;
    if (!(v < field_value(kFlashZoneHigh)))
        return refuse(kFlashZoneLow, kDialogTexts, 56);
    if (zone() != 2 && v < field_value(kFlashMinimum))
        return refuse(kFlashZoneLow, kDialogTexts, 59);
    if (zone() == 4 && !(v > lower_threshold(work())))
        return refuse(kFlashZoneLow, kDialogTexts, 60);
    switch (zone()) {
    case 2:
        set_flash_range(v, max_value(work()), &work());
        write_field(kFlashMinimum, min_value(work()));
        break;
    case 3: lower_threshold(work()) = v; break;
    case 4: upper_threshold(work()) = v; break;
    default: break;
    }
    inval_range_bar();
    return true;
}

bool check_field(SInt16 item)
{
    // A field that still shows the record's value (perhaps rounded) is left alone.
    const bool number_field = item == kFlashMinimum || item == kFlashMaximum || item == kFlashZoneLow || item == kFlashZoneHigh;
    // A record value of 0.123456 is shown as 0.1235; reading that text back would replace the
    // stored number by the rounded one although nothing was typed.
    if (number_field && field_text(dialog(), item) == flash_number_text(record_value_of(item)))
        return true;
    switch (item) {
    case kFlashMinimum: return check_min_field();
    case kFlashMaximum: return check_max_field();
    case kFlashZoneLow: return check_zone_low_field();
    case kFlashZoneHigh: return check_zone_high_field();
    default: return true;
    }
}

SInt16 focused_field()
{
    const DialogPeek peek = reinterpret_cast<DialogPeek>(dialog());
    // The dialog record counts its edit field from 0 and holds -1 for none, while items count from
    // 1. The answer 0 stands for no field, and check_field passes it.
    return peek && peek->editField >= 0 ? SInt16(peek->editField + 1) : SInt16(0);
}

// --- The zone and sound items ---

void show_sound_items()
{
    // The sound items appear only when a variable is chosen and the edited zone has colour code 3,
    // so they have to be refreshed whenever the variable, the zone or its colour changes.
    const bool alarm = bound() && zone_colour_code() == 3;
    show(kFlashChooseSound, alarm);
    show(kFlashSoundLabel, alarm);
    show(kFlashNoSound, alarm);
    show(kFlashColourHint, false);
    if (alarm)
        enable_item_control(dialog(), kFlashNoSound, g.sound != nullptr);
    invalidate_item(dialog(), kFlashSoundTitle);
}

// The zone is stored first, because the fields, the colour box, the bar and the sound items all
// read it from the working record. The zone's fields are overwritten, so text typed there must
// have been checked before this call.
void choose_zone(SInt16 new_zone)
{
    edited_zone(work()) = new_zone;
    check(kFlashLowZone, new_zone == 2);
    check(kFlashMiddleZone, new_zone == 3);
    check(kFlashHighZone, new_zone == 4);
    write_zone_fields();
    invalidate_item(dialog(), kFlashColourBox);
    inval_range_bar();
    show_sound_items();
}

// The handle is cleared after disposal, so a second call, such as the one at the end of
// flash_dialog, does nothing.
void drop_working_sound()
{
    if (g.sound)
        dispose_media_tab(g.sound, kMediaSound);
    g.sound = nullptr;
}

void choose_sound()
{
    Handle tab = NewHandleClear(Size(sizeof(Media_Tab)));
    if (!tab)
        return;
    bool chosen = false;
    {
        // The block is locked while a plain pointer into it is in use, so that it cannot move
        // under the call.
        HLock(tab);
        chosen = media_choose_sound_tab(reinterpret_cast<Media_Tab *>(*tab));
        HUnlock(tab);
    }
    if (!chosen) {
        DisposeHandle(tab);
        return;
    }
    // The old working sound goes only after a new one was chosen; cancelling the choice keeps it.
    drop_working_sound();
    g.sound = tab;
    g.sound_changed = true;
    show_sound_items();
}

// --- The pop-ups ---

Point global_corner(SInt16 item)
{
    const Rect box = dialog_item_rect(dialog(), item);
    Point at{box.top, box.left};
    // LocalToGlobal converts from the current port, so the dialog has to be the port here.
    Port_Keeper keep(dialog());
    LocalToGlobal(&at);
    return at;
}

// Marks only the part that holds the text: a box from 50 to 150 is redrawn from 62 to 132, with
// one more pixel above and below.
void inval_box(SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    r.left = SInt16(r.left + 12);
    r.right = SInt16(r.right - 18);
    InsetRect(&r, 0, -1);
    Port_Keeper keep(dialog());
    InvalRect(&r);
}

// Menu 1203, 1204 or 1001 for box 14, 16 or 28.
void flash_popup_choice(SInt16 title, SInt16 box)
{
    const SInt16 menu_id = box == kFlashUnitBox ? kFlashUnitMenu : box == kFlashPrecisionBox ? kFlashPrecisionMenu : kZoneColourMenu;
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return;
    // This is -1 for a colour when no zone is valid, hence the tests for a positive number before
    // marking an item and the lower limit of 1 for the item that opens under the mouse.
    const SInt16 current = box == kFlashUnitBox ? flash_unit(work()) : box == kFlashPrecisionBox ? flash_precision(work()) : zone_colour_code();
    InsertMenu(menu, hierMenu);
    const Rect title_rect = dialog_item_rect(dialog(), title);
    {
        Port_Keeper keep(dialog());
        InvertRect(&title_rect);
    }
    if (current > 0)
        CheckItem(menu, current, true);
    const Point at = global_corner(box);
    const long choice = PopUpMenuSelect(menu, at.v, at.h, std::max<SInt16>(current, 1));
    if (current > 0)
        CheckItem(menu, current, false);
    {
        Port_Keeper keep(dialog());
        // A second inversion brings the title back to its normal look.
        InvertRect(&title_rect);
    }
    // The menu leaves the menu list before it is disposed of, or the list would keep a handle to a
    // freed menu.
    DeleteMenu(menu_id);
    DisposeMenu(menu);
    // The menu's number is in the high half of the choice and the item in the low half; a choice
    // from no menu becomes 0.
    const SInt16 chosen = (choice >> 16) == menu_id ? SInt16(choice & 0xFFFF) : SInt16(0);
    if (chosen == 0 || chosen == current)
        return;
    inval_box(box);
    if (box == kFlashUnitBox) {
        flash_unit(work()) = chosen;
        if (chosen == 3) { // currency: two decimals
            flash_precision(work()) = 3;
            invalidate_item(dialog(), kFlashPrecisionBox);
        }
    } else if (box == kFlashPrecisionBox) {
        flash_precision(work()) = chosen;
    } else if (zone_valid()) {
        zone_code(work(), zone()) = UInt8(chosen);
        show_sound_items();
    }
}

// Offers the switches of the current drawing. Item 1 of the menu means no switch, and the items
// from 2 on match g.switches in order, so item 5 is the switch at place 3. The list is rebuilt at
// each opening.
void switch_popup()
{
    MenuHandle menu = GetMenu(kFlashSwitchMenu);
    if (!menu)
        return;
    Drawing_Handle drawing = current_drawing_model();
    g.switches.clear();
    SInt16 checked_item = 1;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i)) {
        Slider_Type *r = switch_fields_in(drawing, i);
        // Only switches of the variable kind with a group flag of 0 can be chosen.
        if (!r || switch_kind(*r) != kVariableSwitch || group_flag(*r) != 0)
            continue;
        g.switches.push_back(i);
        std::string label = switch_label(drawing, i, '_');
        Str255 text;
        text[0] = UInt8(std::min<size_t>(label.size(), 255));
        std::memcpy(text + 1, label.data(), text[0]);
        // AppendMenu gives a meaning to some characters of its text, while SetItem takes the text
        // literally. A blank item is therefore added first and the label put in afterwards.
        AppendMenu(menu, reinterpret_cast<ConstStringPtr>("\x01 "));
        SetItem(menu, CountMItems(menu), text);
        if (holder(work()).container == drawing && holder(work()).index == i)
            checked_item = SInt16(CountMItems(menu));
    }
    // With nothing to offer, a disabled line says so. It has no entry in g.switches, and the size
    // test below would turn it down in any case.
    if (g.switches.empty()) {
        const std::string none = dialog_string(kDialogTexts, kNoSwitchesText);
        Str255 text;
        text[0] = UInt8(std::min<size_t>(none.size(), 255));
        std::memcpy(text + 1, none.data(), text[0]);
        AppendMenu(menu, reinterpret_cast<ConstStringPtr>("\x01 "));
        SetItem(menu, CountMItems(menu), text);
        DisableItem(menu, CountMItems(menu));
    }
    CheckItem(menu, checked_item, true);
    InsertMenu(menu, hierMenu);
    const Point at = global_corner(kFlashSwitchBox);
    const long choice = PopUpMenuSelect(menu, at.v, at.h, checked_item);
    DeleteMenu(kFlashSwitchMenu);
    DisposeMenu(menu);
    const SInt16 chosen = (choice >> 16) == kFlashSwitchMenu ? SInt16(choice & 0xFFFF) : SInt16(0);
    if (chosen == 1)
        holder(work()) = ref_none();
    else if (chosen >= 2 && size_t(chosen - 2) < g.switches.size())
        holder(work()) = make_ref(drawing, g.switches[size_t(chosen - 2)]);
    if (chosen != 0)
        invalidate_item(dialog(), kFlashSwitchBox);
}

// --- The user items ---

void draw_text_in(const Rect &r, std::string text, SInt16 room)
{
    fit_string_to_width(&text, room);
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - 6));
    DrawText(text.data(), 0, SInt16(text.size()));
}

void draw_popbox(DialogPtr d, SInt16 item, const std::string &text)
{
    Rect r = dialog_item_rect(d, item);
    draw_popup_box(r, !g.copy || !bound());
    // The 30 pixels are the 12 left free before the text and 18 at the right, the same margins
    // that inval_box uses; a box 100 wide has room for 70.
    draw_text_in(r, text, SInt16(r.right - r.left - 30));
}

void draw_f_unit_popbox(DialogPtr d, SInt16 item) { draw_popbox(d, item, g.copy ? menu_item_text(kFlashUnitMenu, flash_unit(work())) : ""); }
void draw_flash_precis_pop(DialogPtr d, SInt16 item)
{
    draw_popbox(d, item, g.copy ? menu_item_text(kFlashPrecisionMenu, flash_precision(work())) : "");
}
void draw_zone_pop(DialogPtr d, SInt16 item)
{
    // Without a variable the colour box is erased altogether, while the unit and precision boxes
    // are still drawn.
    if (!g.copy || !bound()) {
        Rect r = dialog_item_rect(d, item);
        EraseRect(&r);
        return;
    }
    draw_popbox(d, item, menu_item_text(kZoneColourMenu, zone_colour_code()));
}
void draw_onoff_popbox(DialogPtr d, SInt16 item)
{
    if (!g.copy)
        return;
    std::string text;
    const Model_Index h = holder(work());
    if (object_ref_valid(h))
        text = switch_label(static_cast<Drawing_Handle>(h.container), h.index, ' ');
    else
        text = dialog_string(kDialogTexts, kNoSwitchText);
    // Underscores in the label itself also become blanks here.
    std::replace(text.begin(), text.end(), '_', ' ');
    draw_popbox(d, item, text);
}

void draw_sound_title(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    // The same conditions under which show_sound_items shows the sound's controls, plus a sound to
    // name; otherwise the item stays erased.
    if (!g.copy || !g.sound || !bound() || zone_colour_code() != 3)
        return;
    std::string name = sound_file_name();
    fit_string_to_width(&name, SInt16(r.right - r.left - 2));
    MoveTo(r.left, SInt16((r.top + r.bottom) / 2 + 4));
    DrawText(name.data(), 0, SInt16(name.size()));
}

void draw_flash_allow_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.allow, true); }
void draw_flash_select_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.selected, false); }

void frame_title(DialogPtr d, SInt16 item, SInt16 text_item)
{
    Rect r = dialog_item_rect(d, item);
    r.bottom = SInt16(r.bottom + 1);
    FrameRect(&r);
    const std::string title = dialog_string(kFlashDialog, text_item);
    MoveTo(SInt16(r.left + 6), SInt16(r.bottom - 6));
    DrawText(title.data(), 0, SInt16(title.size()));
}
void frame_allow_title_fl(DialogPtr d, SInt16 item) { frame_title(d, item, 1); }
void frame_select_title_fl(DialogPtr d, SInt16 item) { frame_title(d, item, 2); }

// The marker's body is 21 pixels wide and centred on its pixel, and the stem runs down from it to
// just above the bar. An active marker is filled; the other is a frame with a grey stem, whose
// pattern must not outlast the drawing, hence the saved pen.
void draw_marker(const Rect &item, SInt16 pixel, bool active)
{
    const SInt16 x = SInt16(item.left + kBarStart + pixel);
    Rect marker{SInt16(item.bottom - 32), SInt16(x - kMarkerHalf), SInt16(item.bottom - 7 - 11), SInt16(x + kMarkerHalf + 1)};
    if (active)
        PaintRect(&marker);
    else
        FrameRect(&marker);
    PenState pen;
    GetPenState(&pen);
    if (!active)
        PenPat(&qd.gray);
    MoveTo(x, SInt16(item.bottom - 7 - 11));
    LineTo(x, SInt16(item.bottom - 7 - 1));
    SetPenState(&pen);
}

void draw_flash_range(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    if (!g.copy || !bound())
        return;
    const Slider_Type &w = work();
    const double lo = w.value_0, hi = w.value_8;
    Rect bar{SInt16(r.bottom - 7), SInt16(r.left + kBarStart), r.bottom, SInt16(r.left + kBarStart + SInt16(kFlashRangePixels) + 1)};
    FrameRect(&bar);
    // value_24 is the lower threshold and value_16 the upper one, with value_0 and value_8 as the
    // ends of the range.
    const SInt16 low_pixel = range_pixel(w.value_24, lo, hi), high_pixel = range_pixel(w.value_16, lo, hi);
    const SInt16 z = w.value_42;
    // The active markers are the ones that bound the edited zone: the low one for zone 2, both for
    // 3 and the high one for 4.
    draw_marker(r, low_pixel, z == 2 || z == 3);
    draw_marker(r, high_pixel, z == 3 || z == 4);
    constexpr SInt16 kPixels = SInt16(kFlashRangePixels);
    SInt16 from = 0, to = kPixels;
    if (z == 2)
        to = SInt16(low_pixel + 1);
    else if (z == 3)
        from = low_pixel, to = SInt16(high_pixel + 1);
    else if (z == 4)
        from = high_pixel;
    else
        return;
    // range_pixel can answer a pixel beyond the bar for a threshold above the maximum, so the grey
    // span is cut to the bar, and an empty span is not filled.
    Rect span{SInt16(bar.top + 1), SInt16(bar.left + std::clamp<SInt16>(from, 0, kPixels)), SInt16(bar.bottom - 1),
              SInt16(bar.left + std::clamp<SInt16>(to, 0, kPixels))};
    if (span.right > span.left)
        FillRect(&span, &qd.gray);
}

// --- The lists ---

bool choosable(SInt16 entity)
{
    // The variable already chosen cannot be chosen again, and entities of kind 'S' are not
    // offered.
    if (entity < 0 || entity == variable())
        return false;
    Entity_Handle e = entity_at(entity);
    return e && (*e)->kind != 'S';
}

void fill_select_list()
{
    if (!g.lists.selected)
        return;
    // The indicator has one variable at most, so this list has one row or none.
    std::vector<SInt16> rows;
    if (bound())
        rows.push_back(variable());
    set_list_values(g.lists.selected, rows);
    redraw_list(g.lists.selected);
}

void update_list_buttons()
{
    enable_item_control(dialog(), kFlashAdd, g.lists.allow && !selected_list_rows(g.lists.allow).empty());
    enable_item_control(dialog(), kFlashRemove, bound());
}

void enable_bound_items()
{
    for (SInt16 item : {kFlashLowZone, kFlashMiddleZone, kFlashHighZone})
        enable_item_control(dialog(), item, bound());
    for (SInt16 item : {kFlashUnitBox, kFlashPrecisionBox, kFlashColourBox, kFlashRangeBar, kFlashSwitchBox})
        invalidate_item(dialog(), item);
    show_sound_items();
}

// Takes the first selected row that can be chosen and ignores the rest. The new variable replaces
// the old one, whose row is redrawn because it can be chosen again.
void add_chosen()
{
    if (!g.lists.allow)
        return;
    for (SInt16 row : selected_list_rows(g.lists.allow)) {
        const SInt16 entity = list_row_value(g.lists.allow, row);
        if (!define_row_choosable(entity))
            continue;
        const SInt16 old = variable();
        bound_variable(work()) = make_ref(current_simulation_model(), entity);
        if (old >= 0)
            redraw_list_row(g.lists.allow, list_row_of(g.lists.allow, old));
        redraw_list_row(g.lists.allow, row);
        break;
    }
    deselect_list(g.lists.allow);
    fill_select_list();
    enable_bound_items();
    // The selection goes to the hidden focus item, so that no number field stays active.
    SelIText(dialog(), kFlashFocus, 0, 0);
}

void remove_chosen()
{
    const SInt16 old = variable();
    bound_variable(work()) = ref_none();
    if (old >= 0 && g.lists.allow)
        redraw_list_row(g.lists.allow, list_row_of(g.lists.allow, old));
    fill_select_list();
    enable_bound_items();
    SelIText(dialog(), kFlashFocus, 0, 0);
}

// --- The filter ---

Boolean flash_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    Boolean answer = false;
    if (kit_filter_answered(&g.kit, d, *event, &answer, false))
        return answer;
    if (standard_dialog_filter(d, event, item))
        return true;
    if (!g.copy)
        return false;
    if (event->what == keyDown) {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        if (ch == '\r' || ch == kEnterCharCode) {
            *item = kFlashOK;
            flash_button(d, kFlashOK);
            return true;
        }
        // Tab leaves a number field only when its text is accepted. Otherwise the key counts as
        // handled with item 0, which the dialog loop passes over.
        if (ch == '\t' && !check_field(focused_field())) {
            *item = 0;
            return true; // the focus stays
        }
        return false;
    }
    // None of the pop-ups, the one for the switch included, opens before a variable is chosen.
    if (event->what != mouseDown || !bound())
        return false;
    const Point local = current_event().where;
    auto inside = [&](SInt16 hit) {
        const Rect r = dialog_item_rect(d, hit);
        // A hidden item still has its rectangle, so the test for being shown keeps it from taking
        // clicks.
        return shown(hit) && PtInRect(local, &r);
    };
    if (inside(kFlashUnitTitle) || inside(kFlashUnitBox))
        flash_popup_choice(kFlashUnitTitle, kFlashUnitBox);
    else if (inside(kFlashPrecisionTitle) || inside(kFlashPrecisionBox))
        flash_popup_choice(kFlashPrecisionTitle, kFlashPrecisionBox);
    else if (inside(kFlashColourTitle) || inside(kFlashColourBox))
        flash_popup_choice(kFlashColourTitle, kFlashColourBox);
    else if (inside(kFlashSwitchBox))
        switch_popup();
    else
        return false;
    *item = 0;
    return true;
}

// --- Writing back ---

bool validate_all()
{
    for (SInt16 item : {kFlashMinimum, kFlashMaximum, kFlashZoneLow, kFlashZoneHigh})
        if (!check_field(item))
            return false;
    return true;
}

void read_display_options()
{
    // Starting from the present flags keeps the bits that have no check box here, such as the
    // lamp's size.
    SInt16 flags = flash_flags(work());
    auto set = [&](SInt16 bit, bool on) { flags = SInt16(on ? (flags | bit) : (flags & ~bit)); };
    set(kFlashLamp, checked(kFlashShowLamp));
    set(kFlashMeter, checked(kFlashShowMeter));
    set(kFlashDigital, checked(kFlashShowDigital));
    set(kFlashLabel, checked(kFlashShowName));
    set(kFlashShowStopped, checked(kFlashWhenStopped));
    set(kFlashFollowsSwitch, checked(kFlashFollowSwitch));
    // A lamp switched on without any size gets the large one.
    if ((flags & kFlashLamp) && !(flags & (kFlashSmallLamp | kFlashMediumLamp | kFlashLargeLamp)))
        flags = SInt16(flags | kFlashLargeLamp);
    flash_flags(work()) = flags;
}

void write_back()
{
    diagram_struct *o = object_record(g.object);
    if (!o)
        return;
    // The object is invalidated here with its old bounds and again at the end with the new ones,
    // since the changed display options can alter its size.
    inval_object(g.object);
    read_display_options();
    shown_code(work()) = kNoCodeShown;
    Handle old = o->kind_record;
    // The object now owns the copy. Clearing g.copy keeps the clean-up in flash_dialog from
    // disposing of the record just installed.
    o->kind_record = g.copy;
    g.copy = nullptr;
    if (old)
        DisposeHandle(old); // the working copy kept the blocks it shares with it
    if (g.sound_changed) {
        // The old sound is released before the new handle takes its place, and the object's record
        // is looked up again after that call. g.sound is null when the sound was removed, which
        // leaves the object without one.
        dispose_flash_sound(g.object);
        o = object_record(g.object);
        o->references = g.sound;
        o->reference_count = 0;
        g.sound = nullptr;
    }
    cache_object_bounds(g.object);
    inval_object(g.object);
}

void load_items()
{
    write_all_fields();
    // A record with no valid zone opens on the low zone.
    choose_zone(zone_valid() ? zone() : SInt16(2));
    const SInt16 flags = flash_flags(work());
    check(kFlashShowLamp, flags & kFlashLamp);
    check(kFlashShowMeter, flags & kFlashMeter);
    check(kFlashShowDigital, flags & kFlashDigital);
    check(kFlashShowName, flags & kFlashLabel);
    check(kFlashWhenStopped, flags & kFlashShowStopped);
    check(kFlashFollowSwitch, flags & kFlashFollowsSwitch);
    HideDItem(dialog(), kFlashFocus);
    show(kFlashColourHint, false);
    enable_bound_items();
}

// A copy of the object's alarm sound naming the same file (the copy owns nothing else).
Handle copy_sound_tab(Handle tab)
{
    if (!tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
        return nullptr;
    Handle copy = NewHandleClear(Size(sizeof(Media_Tab)));
    if (!copy)
        return nullptr;
    Media_Tab *m = reinterpret_cast<Media_Tab *>(*copy);
    const Media_Tab *from = reinterpret_cast<const Media_Tab *>(*tab);
    // Only the file's location and value are copied; the rest stays zero from NewHandleClear, so
    // that disposing of the copy cannot release what belongs to the original.
    m->location = from->location;
    m->value = from->value;
    return copy;
}

} // namespace

// --- The arithmetic ---

std::string flash_number_text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    // Numbers that need an exponent are cut to two digits to stay short: 12346 would be 1.235e+04
    // and becomes 1.2e+04, while 1500 stays as it is.
    if (std::strchr(text, 'e'))
        std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

// Stores the new range and moves both thresholds so that they keep their place on the bar. A
// threshold halfway along 0 to 100 lands at about 100 when the range becomes 0 to 200.
void set_flash_range(double minimum, double maximum, Slider_Type *r)
{
    if (!r)
        return;
    const double old_min = min_value(*r), old_max = max_value(*r);
    min_value(*r) = minimum;
    max_value(*r) = maximum;
    // The new ends are stored by now; the thresholds stay put when nothing changed, or when the
    // old range was empty and the division below would be by zero.
    if ((old_min == minimum && old_max == maximum) || old_max == old_min)
        return;
    for (double *t : {&r->value_16, &r->value_24}) {
        // The place is rounded to a whole pixel of the bar, so the moved threshold can differ
        // slightly from an exact proportion.
        const double p = std::trunc((*t - old_min) * kFlashRangePixels / (old_max - old_min) + 0.5);
        *t = minimum + p * (maximum - minimum) / kFlashRangePixels;
    }
}

SInt16 range_pixel(double value, double minimum, double maximum)
{
    // Written as a negated comparison, this also catches ends that are not numbers.
    if (!(maximum > minimum) || !std::isfinite(value))
        return 0;
    const double p = std::round(kFlashRangePixels / (maximum - minimum) * (value - minimum));
    // A value below the minimum gives 0. The upper limit only keeps the result within SInt16, not
    // within the bar.
    return SInt16(std::clamp(p, 0.0, 32000.0));
}

// The three zones share their edges. With a range of 0 to 100 and thresholds 30 and 70, zone 2 is
// 0 to 30, zone 3 is 30 to 70 and zone 4 is 70 to 100; any other number is treated like zone 2.
double zone_low_bound(const Slider_Type &r)
{
    switch (r.value_42) {
    case 3: return r.value_24;
    case 4: return r.value_16;
    default: return r.value_0;
    }
}

double zone_high_bound(const Slider_Type &r)
{
    switch (r.value_42) {
    case 3: return r.value_16;
    case 4: return r.value_8;
    default: return r.value_24;
    }
}

// --- The dialog ---

bool flash_dialog(SInt16 object)
{
    // All state is in g, so a second dialog cannot open while one is up; an object without flash
    // indicator data is refused too.
    if (g.kit.dialog || !flash_info(object))
        return false;
    g = Flash_Dialog_State{};
    g.object = object;
    static const Kit_User_Item items[] = {
        {kFlashAllowList, draw_flash_allow_list},   {kFlashSelectList, draw_flash_select_list},
        {kFlashSoundTitle, draw_sound_title},       {kFlashUnitBox, draw_f_unit_popbox},
        {kFlashPrecisionBox, draw_flash_precis_pop}, {kFlashAllowFrame, frame_allow_title_fl},
        {kFlashSelectFrame, frame_select_title_fl}, {kFlashRangeBar, draw_flash_range},
        {kFlashColourBox, draw_zone_pop},           {kFlashSwitchBox, draw_onoff_popbox},
    };
    DialogPtr d = open_device_dialog(&g.kit, kFlashDialog, items, std::size(items), object, &g.copy);
    if (!d) {
        g = Flash_Dialog_State{};
        return false;
    }
    if (!device_variable_valid(work()))
        bound_variable(work()) = ref_none(); // a deleted variable: nothing chosen
    // The sound is edited as a copy too, so Cancel leaves the indicator's own untouched.
    g.sound = copy_sound_tab(flash_sound_tab(object));
    Define_List_Rules rules;
    rules.choosable = choosable;
    const bool lists = open_define_lists(&g.lists, d, kFlashAllowList, kFlashSelectList, false, rules);
    if (lists) {
        fill_allow_list_from_index(&g.lists);
        fill_select_list();
    }
    load_items();
    update_list_buttons();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    bool accepted = false;
    // When the lists could not be made the loop is skipped, and the clean-up below runs as it does
    // after Cancel.
    while (lists) {
        SInt16 hit = 0;
        ModalDialog(flash_filter_proc, &hit);
        // Item 0 is what the filter leaves for events it dealt with. It becomes Cancel only when
        // no more input can come, since the loop would otherwise never end.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kFlashCancel;
        if (hit == kFlashCancel)
            break;
        if (hit == kFlashOK) {
            // Without a variable the number fields are not checked, and OK is accepted as it is.
            // With one, a refused field keeps the dialog open.
            if (!bound() || validate_all()) {
                accepted = true;
                break;
            }
            continue;
        }
        switch (hit) {
        case kFlashAllowList:
            SelIText(d, kFlashFocus, 0, 0);
            if (click_allow_list(&g.lists, current_event(), current_event().where, false))
                add_chosen();
            break;
        case kFlashSelectList:
            SelIText(d, kFlashFocus, 0, 0);
            if (click_selected_list(&g.lists, current_event(), current_event().where))
                remove_chosen();
            break;
        case kFlashAdd: add_chosen(); break;
        case kFlashRemove: remove_chosen(); break;
        case kFlashLowZone:
        case kFlashMiddleZone:
        case kFlashHighZone:
            // The field being typed in is checked first, because choose_zone overwrites the zone's
            // fields with the bounds of the new zone.
            if (bound() && check_field(focused_field()))
                choose_zone(hit == kFlashLowZone ? 2 : hit == kFlashMiddleZone ? 3 : 4);
            break;
        case kFlashChooseSound: choose_sound(); break;
        case kFlashNoSound:
            drop_working_sound();
            // The mark is needed here because a null sound alone would not tell write_back to
            // remove the old one.
            g.sound_changed = true;
            show_sound_items();
            break;
        case kFlashShowLamp:
        case kFlashShowMeter:
        case kFlashShowDigital:
        case kFlashShowName:
        case kFlashWhenStopped:
        case kFlashFollowSwitch: check(hit, !checked(hit)); break;
        default: break;
        }
        update_list_buttons();
    }
    if (accepted) {
        // The watch is made before the write, so that it can tell afterwards whether the form
        // changed.
        const Form_Watch form;
        write_back();
        form.mark_if_changed();
    }
    if (g.copy)
        DisposeHandle(g.copy); // its blocks stay the indicator's
    g.copy = nullptr;
    drop_working_sound();
    close_define_lists(&g.lists);
    close_kit_dialog(&g.kit);
    shell_services().end_modal();
    // Clearing the state also clears the dialog pointer, which lets the next call open the dialog
    // again.
    g = Flash_Dialog_State{};
    return accepted;
}
