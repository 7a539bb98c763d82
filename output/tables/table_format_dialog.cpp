// Sections: helpers; setting up; commands; OK.
#include "output/tables/table_format_dialog.h"

#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/services.h"
#include "store/document/document_form.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kBoldBit = 1, kItalicBit = 2, kUnderlineBit = 4;

// A radio group: its first item and the value each of its four (or three) buttons stands for.
struct Group {
    // Item number of the group's user item, whose frame and title draw_group paints; group_enabled
    // and enable_group also compare it to tell the groups apart.
    SInt16 frame;
    SInt16 first;
    SInt16 count;
    // Index k belongs to item first + k, so order matters: the second units button stores 3. Loops
    // stop at count, so the fourth entry of kJustify only fills the array.
    SInt16 values[4];
    const char *title;
};
constexpr Group kUnits{kTfUnitsGroup, kTfUnspecified, 4, {0, 3, 1, 2}, "Units:"};
constexpr Group kPrecision{kTfPrecisionGroup, kTfNoDecimals, 4, {0, 1, 2, 3}, "Precision:"};
constexpr Group kJustify{kTfJustifyGroup, kTfLeft, 3, {0, 2, 1, 0}, "Header Justify:"};
constexpr Group kScaling{kTfScalingGroup, kTfNoScaling, 4, {0, 1, 2, 3}, "Scaling:"};

struct Format_Dialog {
    Kit_Dialog kit;
    Handle page = nullptr;
    // Index 0 is italic and 1 underline, the same order in set_up and cycle_box.
    bool started_mixed[2] = {false, false}; // the style boxes
    // draw_group reads these through group_enabled to dim a title, so they must be right before
    // the dialog is drawn.
    bool units_on = true, scaling_on = true;
} g;

// What is selected: the time column's settings first, then each selected column's.
struct Selected {
    bool time = false;
    std::vector<SInt16> columns;
};

// Collects column indices afresh from the page on each call; set_up and apply each call it, so
// nothing selected is kept in g. The loop condition also tests table_columns, so table_column is
// not called for a table without columns.
Selected selection(Handle page)
{
    Selected s;
    Table_Type &t = table_of(page);
    s.time = table_time_selected(t) != 0;
    for (SInt16 i = 0; i < table_column_count(t) && table_columns(t); ++i)
        if (column_selected(table_column(t, i)))
            s.columns.push_back(i);
    return s;
}

// The one value all the given values share, or -1 when they differ (or there are none): a group or
// box left unset by differing values changes nothing at OK, where setting it from the last item
// would give that item's setting to every other one unasked.
SInt16 shared(const std::vector<SInt16> &values)
{
    if (values.empty())
        return -1;
    for (SInt16 v : values)
        if (v != values.front())
            return -1;
    return values.front();
}

// Gives 0 when no button stands for the value, which is the case for the -1 of shared. choose then
// matches no button and unchecks the whole group, chosen returns -1 at OK, and store leaves the
// fields alone.
SInt16 group_item_of(const Group &group, SInt16 value)
{
    for (SInt16 k = 0; k < group.count; ++k)
        if (group.values[k] == value)
            return SInt16(group.first + k);
    return 0;
}

// Writes every button of the group, so checking one unchecks the rest.
void choose(DialogPtr d, const Group &group, SInt16 item)
{
    for (SInt16 k = 0; k < group.count; ++k)
        set_item_control_value(d, SInt16(group.first + k), group.first + k == item ? 1 : 0);
}

// The checked button's value; -1 when none is checked.
SInt16 chosen(DialogPtr d, const Group &group)
{
    for (SInt16 k = 0; k < group.count; ++k)
        if (get_item_control_value(d, SInt16(group.first + k)) == 1)
            return group.values[k];
    return -1;
}

bool group_enabled(SInt16 frame)
{
    if (frame == kTfUnitsGroup)
        return g.units_on;
    if (frame == kTfScalingGroup)
        return g.scaling_on;
    return true;
}

// Changes only whether the buttons respond, not which one is checked. The flag is set before the
// frame is invalidated, because the redraw reads it to decide on dimming.
void enable_group(DialogPtr d, const Group &group, bool on)
{
    if (group.frame == kTfUnitsGroup)
        g.units_on = on;
    else if (group.frame == kTfScalingGroup)
        g.scaling_on = on;
    for (SInt16 k = 0; k < group.count; ++k)
        enable_item_control(d, SInt16(group.first + k), on);
    invalidate_item(d, group.frame);
}

// A group box: its frame with the title over its top edge, dimmed with the group.
void draw_group(DialogPtr d, SInt16 item)
{
    const char *title = item == kTfStyleGroup ? "Header Style:"
                        : item == kTfUnitsGroup ? kUnits.title
                        : item == kTfPrecisionGroup ? kPrecision.title
                        : item == kTfJustifyGroup ? kJustify.title
                                                  : kScaling.title;
    Rect r = dialog_item_rect(d, item);
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    Rect frame = r;
    // The top edge drops 6 pixels so that it runs through the middle of the 12-pixel strip holding
    // the title.
    frame.top = SInt16(frame.top + 6);
    FrameRect(&frame);
    const SInt16 n = SInt16(std::strlen(title));
    const SInt16 width = TextWidth(title, 0, n);
    // Rect takes top, left, bottom, right. The gap leaves 2 pixels on either side of the text: a
    // title 40 wide is drawn from left + 8 to left + 48 and the gap runs from left + 6 to left +
    // 50.
    Rect gap{r.top, SInt16(r.left + 6), SInt16(r.top + 12), SInt16(r.left + 10 + width)};
    EraseRect(&gap);
    MoveTo(SInt16(r.left + 8), SInt16(r.top + 10));
    DrawText(title, 0, n);
    if (!group_enabled(item)) {
        // Painting gray in patBic mode clears the pixels under the pattern's black dots, which
        // thins the text already drawn; it must therefore come after DrawText.
        PenPat(&kPatGray);
        PenMode(patBic);
        PaintRect(&gap);
    }
    // Puts back the pen's mode and pattern, which would otherwise stay gray for whatever is drawn
    // next in this port.
    SetPenState(&pen);
}

// --- Setting up ---

void set_up(DialogPtr d, Handle page)
{
    const Selected s = selection(page);
    Table_Type &t = table_of(page);
    // One entry per selected heading. The time column adds to the first three lists only, as it
    // has no number style or scale.
    std::vector<SInt16> faces, justify, decimals, styles, scales;
    if (s.time) {
        faces.push_back(table_time_face(t));
        justify.push_back(table_time_justify(t));
        decimals.push_back(table_time_decimals(t));
    }
    for (SInt16 i : s.columns) {
        Table_Var_Type &c = table_column(t, i);
        faces.push_back(column_face(c));
        justify.push_back(column_justify(c));
        decimals.push_back(column_decimals(c));
        styles.push_back(column_number_style(c));
        scales.push_back(column_scale(c));
    }
    const SInt16 bits[2] = {kItalicBit, kUnderlineBit};
    for (int b = 0; b < 2; ++b) {
        size_t on = 0;
        for (SInt16 f : faces)
            on += (f & bits[b]) ? 1 : 0;
        // Three-way box: 0 when no face has the bit, 1 when all have it, 2 when they differ. With
        // three headings of which one is italic, on is 1 and the box shows 2.
        const SInt16 value = on == 0 ? 0 : on == faces.size() ? 1 : 2;
        g.started_mixed[b] = value == 2;
        set_item_control_value(d, b == 0 ? kTfItalic : kTfUnderline, value);
    }
    // Out-of-range settings are brought to a value that has a button before shared compares them.
    // This also keeps a stored -1 from being taken for the "differ" answer of shared.
    for (SInt16 &v : decimals)
        if (v < 0 || v > 2)
            v = 3;
    for (SInt16 &v : justify)
        if (v != 1 && v != 2)
            v = 0;
    for (SInt16 &v : styles)
        if (v < 1 || v > 3)
            v = 0;
    for (SInt16 &v : scales)
        if (v < 1 || v > 3)
            v = 0;
    choose(d, kJustify, group_item_of(kJustify, shared(justify)));
    choose(d, kPrecision, group_item_of(kPrecision, shared(decimals)));
    // With only the time column selected there is no style or scale to show, so both groups are
    // switched off and their buttons left unset.
    if (s.columns.empty()) {
        enable_group(d, kUnits, false);
        enable_group(d, kScaling, false);
        return;
    }
    choose(d, kUnits, group_item_of(kUnits, shared(styles)));
    choose(d, kScaling, group_item_of(kScaling, shared(scales)));
    // Reads the button that choose has just set, so it must follow the units. Columns of differing
    // styles check no units button, and scaling stays on.
    if (get_item_control_value(d, kTfPercent) == 1)
        enable_group(d, kScaling, false);
}

// --- Commands ---

void cycle_box(DialogPtr d, SInt16 item)
{
    const int b = item == kTfItalic ? 0 : 1;
    const SInt16 value = get_item_control_value(d, item);
    // Off, on, and mixed again only for a box that started mixed.
    const SInt16 next = value == 0 ? 1 : value == 1 && g.started_mixed[b] ? 2 : 0;
    set_item_control_value(d, item, next);
}

bool in_group(const Group &group, SInt16 item) { return item >= group.first && item < group.first + group.count; }

void command(DialogPtr d, SInt16 item)
{
    if (item == kTfItalic || item == kTfUnderline) {
        cycle_box(d, item);
        return;
    }
    // An item outside all four groups changes no button here.
    for (const Group *group : {&kUnits, &kPrecision, &kJustify, &kScaling})
        if (in_group(*group, item))
            choose(d, *group, item);
    if (item >= kTfUnspecified && item <= kTfCurrency)
        enable_group(d, kScaling, true);
    else if (item == kTfPercent)
        enable_group(d, kScaling, false);
}

// --- OK ---

// Sets or clears a bit of a face; true when the face changed.
bool set_bit(SInt16 &face, SInt16 bit, SInt16 box)
{
    if (box == 2)
        return false;
    const SInt16 before = face;
    face = box == 1 ? SInt16(face | bit) : SInt16(face & ~bit);
    return face != before;
}

// A negative value means no button was checked and is skipped, so differing settings survive OK.
bool store(SInt16 &field, SInt16 value)
{
    if (value < 0 || field == value)
        return false;
    field = value;
    return true;
}

// Reads the controls, so the dialog must still be open. The |= on bool does not short-circuit:
// every setting is stored even after changed has become true.
bool apply(DialogPtr d, Handle page)
{
    const Selected s = selection(page);
    const SInt16 italic = get_item_control_value(d, kTfItalic), underline = get_item_control_value(d, kTfUnderline);
    const SInt16 justify = chosen(d, kJustify), decimals = chosen(d, kPrecision);
    bool changed = false;
    Table_Type &t = table_of(page);
    // The dialog has no bold box: its OK takes bold away from every heading it sets.
    if (s.time) {
        changed |= set_bit(table_time_face(t), kBoldBit, 0);
        changed |= set_bit(table_time_face(t), kItalicBit, italic);
        changed |= set_bit(table_time_face(t), kUnderlineBit, underline);
        changed |= store(table_time_justify(t), justify);
        changed |= store(table_time_decimals(t), decimals);
    }
    const SInt16 style = chosen(d, kUnits);
    // Percent switches the scaling group off but leaves its button checked, so the scale is forced
    // to 0 here rather than read from the group.
    const SInt16 scale = style == 2 ? SInt16(0) : chosen(d, kScaling);
    for (SInt16 i : s.columns) {
        Table_Var_Type &c = table_column(t, i);
        changed |= set_bit(column_face(c), kBoldBit, 0);
        changed |= set_bit(column_face(c), kItalicBit, italic);
        changed |= set_bit(column_face(c), kUnderlineBit, underline);
        changed |= store(column_justify(c), justify);
        changed |= store(column_decimals(c), decimals);
        changed |= store(column_number_style(c), style);
        changed |= store(column_scale(c), scale);
    }
    return changed;
}

} // namespace

Boolean table_format_dlg_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    // Returning false hands the event back to ModalDialog for its normal handling.
    if (Boolean answer = false; kit_filter_settled(&g.kit, dialog, *event, item, &answer))
        return answer;
    return false;
}

void show_table_format_dialog(Handle page)
{
    // The dialog's state is the single global g, so a second call while it is open does nothing.
    if (!page || g.kit.dialog)
        return;
    const Selected s = selection(page);
    if (!s.time && s.columns.empty())
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    begin_modal();
    static const Kit_User_Item items[] = {{kTfStyleGroup, draw_group},   {kTfUnitsGroup, draw_group},
                                          {kTfPrecisionGroup, draw_group}, {kTfJustifyGroup, draw_group},
                                          {kTfScalingGroup, draw_group},  {kTfOutline, draw_default_button_outline}};
    // g outlives the dialog, so flags switched off last time must be reset before the new one can
    // draw.
    g.units_on = g.scaling_on = true;
    DialogPtr d = open_kit_dialog(&g.kit, kTableFormatDialog, items, sizeof items / sizeof items[0]);
    // Every exit after begin_modal has to restore the port and call end_modal, this one included.
    if (!d) {
        SetPort(saved);
        end_modal();
        return;
    }
    g.page = page;
    set_up(d, page);
    ShowWindow(d);
    SelectWindow(d);
    bool ok = false;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(table_format_dlg_proc, &hit);
        // Without this a loop that can receive no more input would never end; it counts as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kTfCancel;
        if (hit == kTfCancel)
            break;
        if (hit == kTfOK) {
            ok = true;
            break;
        }
        command(d, hit);
    }
    // Made before apply and asked after it, so that the changes fall between the two.
    const Form_Watch form;
    // On Cancel the && skips apply, and the table is left as it was.
    const bool changed = ok && apply(d, page);
    form.mark_if_changed();
    close_kit_dialog(&g.kit);
    g.page = nullptr;
    SetPort(saved);
    end_modal();
    // The page is redrawn only once the dialog is closed and the caller's port is back, and only
    // if some setting really changed.
    if (changed)
        refresh_table_page(page, false);
}
