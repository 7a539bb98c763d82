// The colour picker dialog: its items, the two groups of fields kept in step, and its modal loop.
#include "toolbox/dialogs/color_picker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "toolbox/backend/backend.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"

namespace {

// Runs a modal colour dialog whose item list is built in memory. One Picker on GetColor's stack
// holds the colour twice, as 16-bit RGB and as HSV; an edited field changes one channel of its
// group, the other group is recomputed, and then the fields and the new swatch are refreshed. A
// filter screens typed keys before the dialog handles them. The swatch procedure finds the colours
// through g_picker, so that pointer must match the Picker in use for as long as the dialog can
// draw.
constexpr SInt16 kPickerWidth = 350, kPickerHeight = 208;
constexpr size_t kFieldDigits = 3;

struct Picker {
    DialogPtr dialog = nullptr;
    RGBColor old_colour{};
    RGBColor rgb{};
    HSVColor hsv{};
    // Indexed directly by item number, so slots 0 to 5 are unused.
    std::string shown[kPickerValue + 1]; // each field's text as last written or taken
};
Picker *g_picker = nullptr; // the picker on screen; its user items draw from it

bool is_field(SInt16 item) { return item >= kPickerRed && item <= kPickerValue; }
bool is_rgb_field(SInt16 item) { return item >= kPickerRed && item <= kPickerBlue; }

// --- Screen values of the channels ---
int rgb_on_screen(UInt16 c) { return (c + 128) / 257; }
// 65535 / 255 is 257, so 255 gives 65535 and the way back is exact: 128 becomes 32896, and (32896
// + 128) / 257 is 128 again.
UInt16 rgb_from_screen(int v) { return UInt16(std::clamp(v, 0, 255) * 257); }
// A hue of 65535 is the full circle, as RGB2HSV and HSV2RGB take it.
int hue_on_screen(UInt16 h) { return int(std::lround(h * 360.0 / 65535.0)) % 360; }
// The remainder wraps a full turn: 360 gives 0 and 400 counts as 40. 120 degrees becomes 21845.
UInt16 hue_from_screen(int degrees) { return UInt16(std::lround((degrees % 360) * 65535.0 / 360.0)); }
int percent_on_screen(UInt16 v) { return int(std::lround(v * 100.0 / 65535.0)); }
// Numbers above 100 count as 100. 50 becomes 32768, which percent_on_screen rounds back to 50.
UInt16 percent_from_screen(int p) { return UInt16(std::lround(std::clamp(p, 0, 100) * 65535.0 / 100.0)); }

int screen_value(const Picker &p, SInt16 item)
{
    switch (item) {
    case kPickerRed: return rgb_on_screen(p.rgb.red);
    case kPickerGreen: return rgb_on_screen(p.rgb.green);
    case kPickerBlue: return rgb_on_screen(p.rgb.blue);
    case kPickerHue: return hue_on_screen(p.hsv.hue);
    case kPickerSaturation: return percent_on_screen(p.hsv.saturation);
    default: return percent_on_screen(p.hsv.value);
    }
}

// Takes a field's number into the colour; the other group follows.
void apply_field(Picker &p, SInt16 item, int v)
{
    switch (item) {
    case kPickerRed: p.rgb.red = rgb_from_screen(v); break;
    case kPickerGreen: p.rgb.green = rgb_from_screen(v); break;
    case kPickerBlue: p.rgb.blue = rgb_from_screen(v); break;
    case kPickerHue: p.hsv.hue = hue_from_screen(v); break;
    case kPickerSaturation: p.hsv.saturation = percent_from_screen(v); break;
    default: p.hsv.value = percent_from_screen(v); break;
    }
    // Only the other group is recomputed, so the untouched channels of the edited group keep their
    // exact 16-bit values.
    if (is_rgb_field(item))
        RGB2HSV(&p.rgb, &p.hsv);
    else
        HSV2RGB(&p.hsv, &p.rgb);
}

// The number a field holds; false when it holds none (empty, or other characters).
bool field_number(const std::string &text, int *value)
{
    // Pasted text does not pass the filter's digit limit, so length is checked here; five digits
    // reach 99999 at most, which cannot overflow v.
    if (text.empty() || text.size() > 5)
        return false;
    int v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    *value = v;
    return true;
}

// editField counts from 0 with -1 for none, so the answer is an item number, or 0 when no field is
// active, which is_field rejects.
SInt16 active_field(DialogPtr d) { return SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1); }

// Writes the colour's values into the fields; the one being typed in keeps its text unless
// typing_too is set (it is then selected whole).
void show_fields(Picker &p, bool typing_too)
{
    SInt16 typing = active_field(p.dialog);
    for (SInt16 item = kPickerRed; item <= kPickerValue; item++) {
        if (item == typing && !typing_too)
            continue;
        std::string want = std::to_string(screen_value(p, item));
        p.shown[item] = want;
        // An equal text is left alone, since setting it would redraw the field.
        if (dialog_item_text(p.dialog, item) != want)
            set_dialog_item_text(p.dialog, item, want);
    }
    if (typing_too && is_field(typing))
        SelIText(p.dialog, typing, 0, kTEMaxLength);
}

// Draws in the current port. It is called through the item's handle when the dialog draws, and
// directly by redraw_new_swatch.
void draw_swatch(DialogPtr d, SInt16 item)
{
    if (!g_picker)
        return;
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PenNormal();
    FrameRect(&box);
    InsetRect(&box, 1, 1);
    RGBForeColor(item == kPickerOldSwatch ? &g_picker->old_colour : &g_picker->rgb);
    PaintRect(&box);
    // Text typed into a field later draws in the port's colour, so the swatch colour must not stay
    // behind.
    RGBForeColor(&black);
}

void redraw_new_swatch(DialogPtr d)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    draw_swatch(d, kPickerNewSwatch);
    SetPort(saved);
}

// Fields take digits only, at most three; other typed characters beep.
Boolean picker_filter(DialogPtr d, EventRecord *e, SInt16 *)
{
    if (e->what != keyDown && e->what != autoKey)
        return false;
    UInt8 ch = UInt8(e->message & charCodeMask);
    if ((e->modifiers & cmdKey) || ch < 0x20 || ch == kDeleteCharCode || !is_field(active_field(d)))
        return false;
    TEHandle te = reinterpret_cast<DialogPeek>(d)->textH;
    // With three digits in place a further one is refused only at a bare caret; if some text is
    // selected, the digit replaces it.
    bool full = te && (*te)->teLength >= SInt16(kFieldDigits) && (*te)->selStart == (*te)->selEnd;
    if (ch >= '0' && ch <= '9' && !full)
        return false;
    SysBeep(1);
    // ModalDialog still passes the event on after a false answer, but handle_event does nothing
    // with a null event.
    e->what = nullEvent; // swallowed
    return false;
}

// The order of the calls below sets the item numbers, so it must match the kPicker constants: the
// buttons are 1 and 2, the fields 6 to 11, the labels 12 to 22.
Handle picker_items(ConstStringPtr prompt)
{
    Item_List_Data b;
    std::string prompt_text;
    if (prompt)
        prompt_text.assign(reinterpret_cast<const char *>(prompt + 1), prompt[0]);
    auto field = [&](SInt16 top, SInt16 left) {
        add_item_data(&b, Rect{top, left, SInt16(top + 16), SInt16(left + 38)}, editText, "");
    };
    add_item_data(&b, Rect{176, 266, 196, 336}, ctrlItem | btnCtrl, "OK");
    add_item_data(&b, Rect{176, 186, 196, 256}, ctrlItem | btnCtrl, "Cancel");
    add_item_data(&b, Rect{10, 14, 42, 336}, statText | itemDisable, prompt_text);
    add_item_data(&b, Rect{124, 14, 154, 74}, userItem, "");
    add_item_data(&b, Rect{68, 14, 98, 74}, userItem | itemDisable, "");
    field(52, 144);
    field(82, 144);
    field(112, 144);
    field(52, 274);
    field(82, 274);
    field(112, 274);
    const char *labels[] = {"Red:", "Green:", "Blue:", "Hue:", "Saturation:", "Value:"};
    for (int i = 0; i < 6; i++) {
        // i % 3 picks the row and i < 3 the column: "Saturation:" is i = 4, so top is 52 + 30 = 82
        // and left is 200, level with its field at (82, 274).
        SInt16 top = SInt16(52 + (i % 3) * 30), left = i < 3 ? 90 : 200;
        add_item_data(&b, Rect{top, left, SInt16(top + 16), SInt16(left + 52 + (i < 3 ? 0 : 20))},
                      statText | itemDisable, labels[i]);
    }
    add_item_data(&b, Rect{52, 316, 68, 336}, statText | itemDisable, "\xA1"); // the degree sign
    add_item_data(&b, Rect{82, 316, 98, 336}, statText | itemDisable, "%");
    add_item_data(&b, Rect{112, 316, 128, 336}, statText | itemDisable, "%");
    add_item_data(&b, Rect{50, 14, 66, 74}, statText | itemDisable, "New");
    add_item_data(&b, Rect{106, 14, 122, 90}, statText | itemDisable, "Original");
    return item_list_handle(b);
}

Rect picker_bounds(Point where)
{
    Rect work = work_area_rect();
    int left = where.h, top = where.v;
    if (where.h == 0 && where.v == 0) {
        left = work.left + (work.right - work.left - kPickerWidth) / 2;
        top = work.top + (work.bottom - work.top - kPickerHeight) / 3;
    }
    // std::clamp needs its upper bound not to be below the lower one. On a work area narrower than
    // the picker the max makes them equal, which pins the picker to the left edge.
    left = std::clamp(left, int(work.left), std::max<int>(work.left, work.right - kPickerWidth));
    top = std::clamp(top, int(work.top), std::max<int>(work.top, work.bottom - kPickerHeight));
    return Rect{SInt16(top), SInt16(left), SInt16(top + kPickerHeight), SInt16(left + kPickerWidth)};
}

} // namespace

Boolean GetColor(Point where, ConstStringPtr prompt, const RGBColor *inColor, RGBColor *outColor)
{
    Handle items = picker_items(prompt);
    if (!items)
        return false;
    Rect bounds = picker_bounds(where);
    DialogPtr d = NewDialog(nullptr, &bounds, reinterpret_cast<ConstStringPtr>("\0"), false, dBoxProc,
                            in_front_of_all(), false, 0, items);
    if (!d) {
        // NewDialog takes over the item list only when it succeeds; after that DisposeDialog frees
        // it.
        DisposeHandle(items);
        return false;
    }
    Picker p;
    p.dialog = d;
    p.old_colour = inColor ? *inColor : RGBColor{0, 0, 0};
    p.rgb = p.old_colour;
    RGB2HSV(&p.rgb, &p.hsv);
    // Kept so that a picker opened while another is up can hand the drawing back to it.
    Picker *outer = g_picker;
    g_picker = &p;
    // Item list data cannot carry a procedure, so the swatches get theirs here, before the window
    // is first shown. The null box leaves their places as they are.
    for (SInt16 item : {kPickerOldSwatch, kPickerNewSwatch})
        SetDItem(d, item, SInt16(userItem | (item == kPickerNewSwatch ? itemDisable : 0)),
                 reinterpret_cast<Handle>(draw_swatch), nullptr);
    // NewDialog sets no cancel item, and without one Escape would not close the picker.
    SetDialogCancelItem(d, kPickerCancel);
    SelIText(d, kPickerRed, 0, kTEMaxLength);
    show_fields(p, true);
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    DrawDialog(d);

    bool accepted = false;
    for (;;) {
        SInt16 item = 0;
        ModalDialog(picker_filter, &item);
        // Item 0 means the modal loop ended without a hit. Only a headless back end with nothing
        // queued makes that final; otherwise the dialog is run again.
        if (item == 0) {
            if (backend_kind() == Backend_Kind::headless && !raw_input_pending() && !queued_events_pending())
                break; // no input will come: as Cancel
            continue;
        }
        if (item == kPickerOK) {
            accepted = true;
            break;
        }
        if (item == kPickerCancel)
            break;
        if (item == kPickerOldSwatch) {
            // Takes the stored 16-bit colour rather than the screen numbers, so going back loses
            // nothing.
            p.rgb = p.old_colour;
            RGB2HSV(&p.rgb, &p.hsv);
            show_fields(p, true);
        } else if (is_field(item)) {
            // Only a changed text counts, so that moving through the fields loses no precision.
            std::string text = dialog_item_text(d, item);
            int v = 0;
            if (text != p.shown[item] && field_number(text, &v))
                apply_field(p, item, v);
            // Remembered even when it holds no number or one out of range. Typing 300 in Red sets
            // 65535 while the field still reads 300; once Tab moves on, show_fields writes 255
            // there.
            p.shown[item] = text;
            show_fields(p, false);
        }
        redraw_new_swatch(d);
    }
    if (accepted && outColor)
        *outColor = p.rgb;
    // Must come before p goes out of scope, or g_picker would dangle.
    g_picker = outer;
    DisposeDialog(d);
    return accepted;
}
