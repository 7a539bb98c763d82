// The object format dialog.
#include "dialogs/formats/object_format_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_table.h"
#include "dialogs/formats/format_controls.h"
#include "dialogs/frame_pictures.h"
#include "dialogs/kit/item_access.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <string>

namespace {

// Runs the modal dialog that edits one object's text format on copies, and writes the object's
// record when OK is hit. load_format copies the record into the shared format state and into g,
// fill_dialog sets the controls from them, and handle_item keeps copies, controls and sample in
// step with each hit. store_format then moves the copies back and has the object redrawn. Kind 't'
// objects also get border, scroll-bar and borderless options and are laid out again. A non-null
// g.dialog marks the dialog as open.
constexpr SInt16 kRefusals = 2000, kSizeTooLarge = 100, kSizeNotWhole = 101;
constexpr SInt16 kDefaultFrameFont = 3, kDefaultFrameSize = 18;
// Indexed by the border value, so the order must stay that of borders 0 to 4.
constexpr SInt16 kBorderRadios[5] = {kFormatNoBorder, kFormatThin, kFormatThick, kFormatThickThin, kFormatThinThin};

struct Format_Dialog {
    DialogPtr dialog = nullptr;
    SInt16 object = -1;
    UInt8 kind = 0;
    // The size test_size_field falls back to when the typed number is out of range.
    SInt16 stored_size = 12;
    bool inset = false, scroll = false, second = false, borderless = false;
    EventRecord last_event{};
};
Format_Dialog g;

bool on(SInt16 item) { return get_item_control_value(g.dialog, item) != 0; }
void set(SInt16 item, bool value) { set_item_control_value(g.dialog, item, value ? 1 : 0); }

bool frame_kind(UInt8 kind) { return kind == 'g' || kind == 'P' || kind == 'W' || kind == 'N'; }

// Draws at once instead of waiting for an update. The dialog is made the current port for this
// because sample_box_proc draws into whatever port is current.
void redraw_sample()
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(g.dialog);
    sample_box_proc(g.dialog, kFormatSample);
    SetPort(saved);
}

void show_size_field() { set_item_text(g.dialog, kFormatSizeField, std::to_string(format_state().size)); }

// The scroll-bar and inset boxes follow the borderless option.
void enable_margin_boxes()
{
    enable_item_control(g.dialog, kFormatScrollBar, !g.borderless);
    enable_item_control(g.dialog, kFormatInset, !g.borderless);
}

void choose_border(SInt32 border)
{
    format_state().border = border;
    set_border_radios(g.dialog, kBorderRadios, border);
    // The borderless box is offered for border 0 alone. g.borderless keeps its value while the box
    // is hidden, so going back to no border shows the earlier choice again.
    if (border == 0) {
        ShowDItem(g.dialog, kFormatBorderless);
        set(kFormatBorderless, g.borderless);
    } else {
        HideDItem(g.dialog, kFormatBorderless);
    }
}

void load_format(const diagram_struct *o)
{
    Format_State &f = format_state();
    // Cleared first because the state outlives the dialog: the plain title branch sets no border
    // and would otherwise inherit the last one edited.
    f = Format_State{};
    // A frame with a picture or movies, or one without a title format of its own, starts from the
    // default title look whatever its record holds: font 3, 18 points, plain, centred.
    const bool plain_title =
        (o->kind == 'g' || o->kind == 'P' || o->kind == 'W') && (o->picture || o->movies || !(o->flag_word & kOwnTitleFormatBit));
    if (plain_title) {
        f.font = kDefaultFrameFont;
        f.size = kDefaultFrameSize;
        f.face = 0;
        f.justification = 1;
        g.inset = false;
    } else {
        f.font = o->font;
        f.size = o->size;
        f.face = o->face;
        f.justification = o->justification;
        g.inset = o->spare_text_word == 1;
        f.border = o->kind == 't' ? o->text_option : 0;
    }
    // A record without a positive size falls back to the size just loaded, so the fallback itself
    // is usable.
    g.stored_size = o->size > 0 ? o->size : f.size;
    g.scroll = o->has_scroll_bar != 0;
    g.second = o->text_mode != 0;
    g.borderless = o->kind == 't' && o->text_option == 0 && (o->flag_word & kLabelLookBit);
}

void fill_dialog(const diagram_struct *o)
{
    DialogPtr d = g.dialog;
    set(kFormatScrollBar, g.scroll && !g.borderless);
    set(kFormatSecondOption, g.second);
    enable_margin_boxes();
    // Hidden, but the outline and shadow bits stay in the face as loaded, since a bit changes only
    // when its box is hit. OK therefore stores them unchanged.
    HideDItem(d, kFormatOutline);
    HideDItem(d, kFormatShadow);
    show_size_field();
    set_justification_radios(d, kFormatLeft, kFormatCentre, kFormatRight);
    set_style_checks(d, kFormatBold, kFormatItalic, kFormatOutline, kFormatShadow);
    set(kFormatInset, g.inset);
    if (o->kind == 't') {
        choose_border(format_state().border);
        install_line_style_items(d, kFormatFirstSample, kFormatFirstSample + 1, kFormatFirstSample + 2,
                                 kFormatFirstSample + 3);
    } else {
        show_item_range(d, kFormatThin, kFormatFirstSample + 3, false);
        for (SInt16 item : {kFormatScrollBar, kFormatSecondOption, kFormatBorderless})
            HideDItem(d, item);
    }
    // A text block's attached string is kept as it is: the dialog does not offer it.
    HideDItem(d, kFormatAttached);
    HideDItem(d, kFormatAttachedText);
    // The draw procedures are installed before ShowWindow, so the first update already finds them.
    set_user_item_proc(d, kFormatSizeBox, draw_size_popbox);
    set_user_item_proc(d, kFormatFontBox, draw_font_popbox);
    set_user_item_proc(d, kFormatOutlineItem, draw_default_button_outline);
    set_user_item_proc(d, kFormatSample, sample_box_proc);
    // Selects the whole text, so that typing replaces the size.
    SelIText(d, kFormatSizeField, 0, 32767);
}

// The size field after a change of its text.
void test_size_field()
{
    // Text with anything but digits gets an alert and the last accepted size back: "12a" typed
    // over 14 shows 14 again. An empty field, zero or a number too large goes back to stored_size
    // instead. The sample and size box are refreshed in every case.
    const SInt32 size = read_size_text(item_text(g.dialog, kFormatSizeField));
    if (size > 0) {
        format_state().size = SInt16(size);
    } else if (size == 0) {
        show_message_alert(kNoteAlert, dialog_string(kRefusals, kSizeNotWhole).c_str());
        show_size_field();
    } else {
        show_message_alert(size == -1 ? kNoteAlert : kDeclineAlert,
                           dialog_string(kRefusals, size == -1 ? kSizeNotWhole : kSizeTooLarge).c_str());
        format_state().size = g.stored_size;
        show_size_field();
    }
    redraw_sample();
    invalidate_item(g.dialog, kFormatSizeBox);
}

void flip_face(SInt16 bit)
{
    // Flipping one bit leaves the others alone, including bits the dialog has no box for. The
    // caller flips the check box in the same step, which keeps the two in agreement.
    format_state().face = SInt16(format_state().face ^ bit);
    redraw_sample();
}

void choose_justification(SInt32 j)
{
    format_state().justification = j;
    set_justification_radios(g.dialog, kFormatLeft, kFormatCentre, kFormatRight);
    redraw_sample();
}

void handle_item(SInt16 hit)
{
    // A hit does not change a check box or radio by itself, so each case sets the control along
    // with the state. The items handled after the switch apply to text blocks alone.
    switch (hit) {
    case kFormatItalic: set(hit, !on(hit)); flip_face(italic); break;
    case kFormatOutline: set(hit, !on(hit)); flip_face(outline); break;
    case kFormatShadow: set(hit, !on(hit)); flip_face(shadow); break;
    case kFormatBold: set(hit, !on(hit)); flip_face(bold); break;
    case kFormatLeft: choose_justification(0); break;
    case kFormatCentre: choose_justification(1); break;
    case kFormatRight: choose_justification(-1); break;
    case kFormatInset: g.inset = !g.inset; set(hit, g.inset); break;
    case kFormatFontBox:
        // The menu changes the state and marks the boxes for redrawing; the sample has to be
        // redrawn here.
        choose_font_popup(g.dialog, kFormatFontLabel, kFormatFontBox, kFormatSizeBox);
        redraw_sample();
        break;
    case kFormatSizeBox:
        choose_size_popup(g.dialog, kFormatSizeLabel, kFormatSizeBox, kFormatSizeMenu);
        redraw_sample();
        show_size_field();
        break;
    case kFormatSizeField: test_size_field(); break;
    case kFormatScrollBar: g.scroll = !g.scroll; set(hit, g.scroll); break;
    case kFormatSecondOption: g.second = !g.second; set(hit, g.second); break;
    default:
        break;
    }
    if (g.kind != 't')
        return;
    // Radios and line samples are each numbered in border order, so the distance from the first
    // gives the border: a click on the third sample chooses border 3, the same as the third radio.
    // Renumbering the items would break this.
    if (hit >= kFormatThin && hit <= kFormatThinThin)
        choose_border(hit - kFormatThin + 1);
    else if (hit >= kFormatFirstSample && hit <= kFormatFirstSample + 3)
        choose_border(hit - kFormatFirstSample + 1);
    else if (hit == kFormatNoBorder)
        choose_border(0);
    else if (hit == kFormatBorderless) {
        g.borderless = !g.borderless;
        set(hit, g.borderless);
        // Turning borderless on also clears the scroll bar. Turning it off enables the box again
        // but does not bring the earlier setting back.
        if (g.borderless) {
            g.scroll = false;
            set(kFormatScrollBar, false);
        }
        enable_margin_boxes();
    }
}

void store_format()
{
    const SInt16 index = g.object;
    if (frame_kind(g.kind)) {
        // The reset comes before the fields are written, so the dialog's values are the ones that
        // remain. The flag makes load_format read these fields next time instead of the defaults,
        // unless the frame has a picture or movies.
        reset_object_appearance(index);
        object_record(index)->flag_word |= kOwnTitleFormatBit;
    }
    diagram_struct *o = object_record(index);
    const Format_State &f = format_state();
    o->font = f.font;
    o->face = f.face;
    o->justification = SInt16(f.justification);
    o->size = f.size;
    o->spare_text_word = g.inset ? 1 : 0;
    if (g.kind == 't') {
        o->text_option = SInt16(f.border);
        o->has_scroll_bar = g.scroll ? 1 : 0;
        o->text_mode = g.second ? 1 : 0;
        // g.borderless may still be on from before a border was picked, so the border is tested
        // too: borderless followed by thick stores border 2 with the bit cleared.
        if (f.border == 0 && g.borderless)
            o->flag_word |= kLabelLookBit;
        else
            o->flag_word &= ~kLabelLookBit;
        set_object_font(index);
        // The block is laid out again after its new font, size and border are in the record, and
        // its scroll position then returns to the top, as the old one belonged to the old layout.
        relayout_tblock(index, false);
        svc_set_diagram_font();
        set_tblock_scroll(index, 0);
    }
    if (g.kind == 'g')
        set_sector_holds_contents(index);
    inval_object(index);
}

} // namespace

SInt32 read_size_text(const std::string &text)
{
    SInt32 value = 0;
    for (char c : text) {
        // Any character that is not a digit gives 0, including a sign, a space or a decimal point.
        // Leading zeros do no harm: "007" gives 7.
        if (c < '0' || c > '9')
            return 0;
        // Once the value has passed the limit it stops growing, so a long row of digits cannot
        // overflow. The loop still runs to the end, so a later letter gives 0 and not -2.
        if (value <= kMaxTextSize)
            value = value * 10 + (c - '0');
    }
    // Reached by an empty text as well as by "0".
    if (value < 1)
        return -1;
    return value > kMaxTextSize ? -2 : value;
}

Boolean tblock_filter(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    // An event the standard filter handles ends here with the item it set. For the rest, false
    // lets ModalDialog process the event as usual.
    if (standard_dialog_filter(dialog, event, item))
        return true;
    g.last_event = *event;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    GlobalToLocal(&g.last_event.where);
    SetPort(saved);
    return false;
}

bool object_format_dialog(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    // g serves one dialog at a time, so a second call while one is open is turned away, as is an
    // object without a record.
    if (!o || g.dialog)
        return false;
    begin_modal();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kObjectFormatDialog, nullptr, in_front_of_all());
    if (!d) {
        // Each begin_modal needs its end_modal, also when the dialog cannot be created.
        end_modal();
        return false;
    }
    g = Format_Dialog{};
    g.dialog = d;
    g.object = object;
    g.kind = o->kind;
    SetPort(d);
    load_format(o);
    fill_dialog(o);
    ShowWindow(d);
    SelectWindow(d);
    SInt16 hit = 0;
    for (;;) {
        ModalDialog(tblock_filter, &hit);
        // Without this the loop would spin forever once no more input can arrive; it counts as
        // Cancel, so nothing is stored.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kFormatCancel;
        if (hit == kFormatOK || hit == kFormatCancel)
            break;
        handle_item(hit);
    }
    // Storing reads the object and kind from g, so it must come before g is cleared below. Cancel
    // skips both the store and the change mark.
    if (hit == kFormatOK) {
        const Form_Watch form;
        store_format();
        form.mark_if_changed();
    }
    DisposeDialog(d);
    // Clearing g sets its dialog to null, which lets the next call open one. The saved port is
    // then restored, so the disposed dialog does not stay current.
    g = Format_Dialog{};
    SetPort(saved);
    end_modal();
    return hit == kFormatOK;
}
