// The dialog utilities.
//
// Sections: filters; items; item lists added at run time; clusters.
#include "shell/windows/dialog_utilities.h"

#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/time.h"

namespace {

// Gives modal dialogs their keyboard answers, item changes and grouped controls, reading items
// afresh from the dialog manager on each call. The state kept between calls is g_table, the
// current cluster table, which cluster_filter_proc and set_radio_cluster walk; the other cluster
// calls are handed their list. A disabled cluster stores its values in its controls' reference
// constants, and its dimmed title exists only as pixels, so dialogs with such clusters need
// cluster_filter_proc to dim it again after an update.
constexpr UInt16 kModifierMask = cmdKey | shiftKey | optionKey | controlKey;
constexpr SInt16 kFlashTicks = 9;
constexpr SInt16 kPressed = 10;
constexpr SInt16 kInactive = 255;
constexpr SInt16 kDisabledStatic = statText | itemDisable; // 136
constexpr ResType kItemListType = FOUR_CC('D', 'I', 'T', 'L');

const Cluster_List kDefaultTable[] = {nullptr}; // the program's dialogs install their own
// Never null, so the loops can read *t at once; the default table ends at its first entry and
// matches no item.
Cluster_Table g_table = kDefaultTable;

SInt16 item_type(DialogPtr d, SInt16 item)
{
    // The answer still carries the itemDisable bit, so callers strip it or test single bits.
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    return type;
}

Rect item_box(DialogPtr d, SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, item, &type, &h, &box);
    return box;
}

// The control of a control item; null for any other item.
ControlHandle item_control(DialogPtr d, SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    // Control types share the ctrlItem bit, with the low bits telling the sort: a radio button is
    // 6, or 134 when disabled, and both pass. Edit text, 16, does not.
    return (type & ~itemDisable & ctrlItem) ? reinterpret_cast<ControlHandle>(h) : nullptr;
}

// The cluster's controls run from cluster[1] to the 0 that ends them; its title follows.
SInt16 cluster_title(Cluster_List cluster)
{
    // For {2, 4, 5, 6, 0, 3} the walk stops at the 0 and answers 3. A list without the 0 and the
    // title after it would be read past its end.
    const SInt16 *p = cluster + 1;
    while (*p)
        ++p;
    return p[1];
}

bool cluster_disabled(DialogPtr d, Cluster_List cluster)
{
    // The first control speaks for the whole cluster, because enable_radio_cluster switches them
    // together. An empty cluster counts as enabled.
    ControlHandle first = cluster[1] ? item_control(d, cluster[1]) : nullptr;
    return first && (*first)->contrlHilite == kInactive;
}

void set_group(DialogPtr d, Cluster_List cluster, SInt16 on_item)
{
    // An on_item of 0 clears the group, since 0 ends the list and so matches no control.
    for (const SInt16 *p = cluster + 1; *p; ++p)
        SetCtlValue(item_control(d, *p), *p == on_item ? 1 : 0);
}

// The last edit-text item among items 1 to last; 0 when none.
SInt16 last_text_item(DialogPtr d, SInt16 first, SInt16 last)
{
    for (SInt16 n = last; n >= first; --n)
        if ((item_type(d, n) & ~itemDisable) == editText)
            return n;
    return 0;
}

// The count of items a 'DITL' resource holds; 0 when it is missing or damaged.
SInt16 list_length(Handle list)
{
    if (!list || GetHandleSize(list) < 2)
        return 0;
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*list);
    // The resource starts with a big-endian word holding the count less one: 00 04 gives 5 items,
    // and FF FF gives -1 + 1 = 0.
    return SInt16(SInt16((p[0] << 8) | p[1]) + 1);
}

} // namespace

// --- Filters ---

Boolean standard_dialog_filter(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (!dialog || !event || event->what != keyDown)
        return false;
    Port_Keeper keep(dialog);
    const UInt8 ch = UInt8(event->message & charCodeMask);
    const UInt8 key = UInt8((event->message & keyCodeMask) >> 8);
    // Caps lock is masked out and does not disturb the comparisons below; command with any other
    // of the four keys matches neither case.
    const UInt16 mods = event->modifiers & kModifierMask;
    SInt16 answer = 0;
    if (mods == 0) {
        if (ch == kEnterCharCode)
            answer = 1;
        else if (key == kEscapeKeyCode)
            answer = 2;
    } else if (mods == cmdKey) {
        if (key == kReturnKeyCode)
            answer = 1;
        else if (ch == '.')
            answer = 2;
    }
    if (!answer)
        return false;
    if (item)
        *item = answer;
    flash_button(dialog, answer);
    return true;
}

Boolean cluster_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    // Takes over the update of this dialog alone; updates for other windows go on to the standard
    // filter, which declines them.
    if (dialog && event && event->what == updateEvt && event_window(*event) == dialog) {
        Port_Keeper keep(dialog);
        BeginUpdate(dialog);
        // Drawing the items brings the titles back at full strength, so the dimming has to follow
        // it.
        DrawDialog(dialog);
        for (Cluster_Table t = g_table; *t; ++t)
            if (cluster_disabled(dialog, *t))
                dim_static_text_item(dialog, cluster_title(*t));
        EndUpdate(dialog);
        // Answering true makes ModalDialog return, so the dialog's loop must accept item 0 as no
        // hit.
        if (item)
            *item = 0;
        return true;
    }
    return standard_dialog_filter(dialog, event, item);
}

void win_cluster_filter(DialogPtr dialog, EventRecord *event, SInt16 *item) { cluster_filter_proc(dialog, event, item); }

// --- Items ---

void draw_default_button_outline(DialogPtr dialog, SInt16 item)
{
    if (!dialog)
        return;
    Port_Keeper keep(dialog);
    Rect r = item_box(dialog, item);
    // The rectangle grows by 4 on each side and the 3-pixel pen draws inward from its edge,
    // leaving a 1-pixel gap around the button.
    InsetRect(&r, -4, -4);
    PenNormal();
    PenSize(3, 3);
    FrameRoundRect(&r, 16, 16);
    // Puts the pen back so that later drawing in this port is not 3 pixels thick.
    PenNormal();
}

void flash_button(DialogPtr dialog, SInt16 item)
{
    ControlHandle c = dialog ? item_control(dialog, item) : nullptr;
    if (!c)
        return;
    HiliteControl(c, kPressed);
    UInt32 final_ticks;
    // Blocks for 9 ticks, about 0.15 seconds, so that the pressed state can be seen.
    Delay(kFlashTicks, &final_ticks);
    HiliteControl(c, 0);
}

void dim_static_text_item(DialogPtr dialog, SInt16 item)
{
    if (!dialog || !(item_type(dialog, item) & statText))
        return;
    Port_Keeper keep(dialog);
    Rect r = item_box(dialog, item);
    PenPat(&kPatGray);
    // patBic clears the pixels where the gray pattern is set, thinning the text already on screen.
    // The item itself does not change, so the next redraw loses the effect.
    PenMode(patBic);
    PaintRect(&r);
    PenNormal();
}

void refresh_item_text(DialogPtr dialog, SInt16 item)
{
    if (!dialog || (item_type(dialog, item) & ~itemDisable) != statText)
        return;
    // Writing the item's own text back makes the dialog manager draw it again.
    set_dialog_item_text(dialog, item, dialog_item_text(dialog, item));
}

void make_item_static(DialogPtr dialog, SInt16 item)
{
    if (!dialog)
        return;
    const SInt16 type = item_type(dialog, item);
    // Plain static text is refused; disabled static text is let through and simply redrawn.
    if (!(type & editText) && type != kDisabledStatic)
        return;
    set_dialog_item_type(dialog, item, kDisabledStatic);
    Port_Keeper keep(dialog);
    Rect r = item_box(dialog, item);
    // The frame of an edit item lies 3 pixels outside its box, so the area is widened to remove it
    // too.
    InsetRect(&r, -3, -3);
    InvalRect(&r);
    EraseRect(&r);
}

void make_item_editable(DialogPtr dialog, SInt16 item)
{
    // Only the exact type that make_item_static leaves is accepted, so ordinary labels cannot
    // become editable. The item comes back enabled even if it was disabled edit text before.
    if (!dialog || item_type(dialog, item) != kDisabledStatic)
        return;
    set_dialog_item_type(dialog, item, editText);
    Port_Keeper keep(dialog);
    Rect r = item_box(dialog, item);
    InsetRect(&r, -3, -3);
    InvalRect(&r);
}

SInt16 get_item_control_value(DialogPtr dialog, SInt16 item)
{
    ControlHandle c = dialog ? item_control(dialog, item) : nullptr;
    return c ? GetCtlValue(c) : SInt16(0);
}

void set_item_control_value(DialogPtr dialog, SInt16 item, SInt16 value)
{
    if (ControlHandle c = dialog ? item_control(dialog, item) : nullptr)
        SetCtlValue(c, value);
}

// --- Item lists added at run time ---

void append_ditl_items(DialogPtr dialog, SInt16 list_id, SInt16 method)
{
    if (!dialog)
        return;
    const SInt16 before = CountDITL(dialog);
    // -n needs an existing item n: in a dialog of 5 items -5 is accepted, while -6 and any
    // positive method are refused.
    if (method > 0 || (method < 0 && -method > before))
        return;
    Handle list = GetResource(kItemListType, list_id);
    if (!list)
        return;
    // editField is the active item's number less one, and negative when there is none. It is read
    // before the append so that it describes the dialog as it was.
    const bool field_active = reinterpret_cast<DialogPeek>(dialog)->editField >= 0;
    AppendDITL(dialog, list, method);
    ReleaseResource(list);
    const SInt16 after = CountDITL(dialog);
    // New items are numbered after the old ones: 3 items added to 5 are 6 to 8, and only those are
    // searched.
    if (!field_active)
        if (SInt16 text = last_text_item(dialog, SInt16(before + 1), after))
            SelIText(dialog, text, 0, 32767);
}

void remove_ditl_items(DialogPtr dialog, SInt16 list_id)
{
    if (!dialog)
        return;
    Handle list = GetResource(kItemListType, list_id);
    // The count must be read before the resource is released. Only the number of items matters, so
    // lists appended one after another have to be removed in reverse order.
    const SInt16 removed = list_length(list);
    if (list)
        ReleaseResource(list);
    const SInt16 count = CountDITL(dialog);
    if (removed <= 0 || count <= 1)
        return;
    // 8 items less 3 keeps 5; 3 items less 5 would be negative, so 1 is kept and 2 are removed.
    const SInt16 kept = SInt16(count - removed < 1 ? 1 : count - removed);
    const SInt16 last_kept_text = last_text_item(dialog, 1, kept);
    // One-based like the item numbers; with no active field this is 0, which never exceeds kept.
    const SInt16 field = SInt16(reinterpret_cast<DialogPeek>(dialog)->editField + 1);
    const bool field_removed = field > kept;
    ShortenDITL(dialog, SInt16(count - kept));
    if (field_removed && last_kept_text)
        SelIText(dialog, last_kept_text, 0, 32767);
}

// --- Clusters ---

void set_radio_cluster_table(Cluster_Table table)
{
    if (table)
        g_table = table;
}

void reset_radio_cluster_table() { g_table = kDefaultTable; }

bool set_radio_cluster(DialogPtr dialog, SInt16 item)
{
    for (Cluster_Table t = g_table; *t; ++t) {
        Cluster_List cluster = *t;
        for (const SInt16 *p = cluster + 1; *p; ++p) {
            if (*p != item)
                continue;
            if (cluster[0] == kCheckBoxCluster)
                set_item_control_value(dialog, item, SInt16(1 - get_item_control_value(dialog, item)));
            else
                set_group(dialog, cluster, item);
            return true;
        }
    }
    return false;
}

SInt16 radio_cluster_choice(DialogPtr dialog, Cluster_List cluster)
{
    // A disabled group answers 0, because its controls are held at 0 until it is enabled again.
    if (!cluster || cluster[0] != kRadioCluster)
        return 0;
    for (const SInt16 *p = cluster + 1; *p; ++p) {
        const SInt16 value = get_item_control_value(dialog, *p);
        if (value != 0)
            return value == 1 ? *p : SInt16(-*p);
    }
    return 0;
}

void select_radio_in_cluster(DialogPtr dialog, Cluster_List cluster, SInt16 item)
{
    // The item must be one the cluster lists; any other control's item passes this test but leaves
    // the group with nothing set.
    if (cluster && cluster[0] == kRadioCluster && item_control(dialog, item))
        set_group(dialog, cluster, item);
}

SInt16 radio_cluster_value(DialogPtr dialog, Cluster_List cluster, bool read)
{
    if (!cluster || cluster[0] != kRadioCluster)
        return 0;
    if (read)
        return radio_cluster_choice(dialog, cluster);
    set_group(dialog, cluster, 0);
    return 0;
}

void enable_radio_cluster(DialogPtr dialog, Cluster_List cluster, bool enable)
{
    // Returns when the cluster is already in the wanted state. Without this a second disable would
    // save the zeros of the first over the real values.
    if (!dialog || !cluster || cluster_disabled(dialog, cluster) != enable)
        return;
    for (const SInt16 *p = cluster + 1; *p; ++p) {
        ControlHandle c = item_control(dialog, *p);
        if (!c)
            continue;
        if (enable) {
            SetCtlValue(c, SInt16(GetCtlRefCon(c)));
            HiliteControl(c, 0);
        } else {
            // The value goes into the reference constant before it is cleared, so these controls
            // cannot use that field for anything else.
            SetCtlRefCon(c, GetCtlValue(c));
            SetCtlValue(c, 0);
            HiliteControl(c, kInactive);
        }
    }
    if (enable)
        refresh_item_text(dialog, cluster_title(cluster));
    else
        dim_static_text_item(dialog, cluster_title(cluster));
}

void disable_radio_cluster(DialogPtr dialog, Cluster_List cluster) { enable_radio_cluster(dialog, cluster, false); }
