// Sections: the edit request; state and small helpers; fields; directions; the title and the
// toggle; the filter; items; opening and the loop.
#include "interface/posters/poster_editor.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/menu_bracket.h"
#include "interface/posters/poster_records.h"
#include "interface/posters/poster_tab_editor.h"
#include "interface/posters/range_finder.h"
#include "store/interface/record_disposal.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr SInt16 kRefusals = 2000;  // 14 not a number
constexpr SInt16 kMessages = 1003;  // 8 outside the range, 21 a threshold already there
constexpr SInt16 kClearKeyCode = 0x47;
// Half of it, 127 / 2 = 63 characters, is the most a rising text may take in a two-direction
// title.
constexpr size_t kTitleLimit = 127;

// --- The edit request ---

struct Edit_Request {
    // The other members count only while this is true; the requested_ readers answer cleared or -1
    // otherwise.
    bool pending = false;
    SInt16 kind = kRequestCleared;
    SInt16 direction = 0;
    double value = 0;
    SInt32 tab_index = 0;
    // Owned by the request until take_requested_location hands it out; replacing or clearing the
    // request disposes of it.
    Handle place = nullptr;
};
// Kept outside Editor_State because poster_dialog resets that state at opening and closing, while
// a request must outlive the closing: the caller reads it afterwards, and the next opening selects
// its threshold again.
Edit_Request g_request;

void drop_requested_place()
{
    if (g_request.place)
        svc_play_where_dispose(g_request.place);
    g_request.place = nullptr;
}

// --- State ---

struct Editor_State {
    Kit_Dialog kit;
    // The records being edited in place; null after the Delete button, which is how poster_dialog
    // comes to return no poster.
    Handle poster = nullptr;
    SInt16 entity = -1;
    // The field whose text commit_field reads next. It must follow the real focus, or the wrong
    // item's text is taken.
    SInt16 current_field = kPosterValue;
    SInt16 last_item = 0;
    bool tabs_edited = false; // the tab editor ran from the range finder: item 21 is redrawn
    Rect radio_area{};
    EventRecord event{}; // the mouse-down behind the item hit
    bool filter_took = false; // the filter handled the last event itself (answering item 0)
};
// One set of state for one dialog at a time. A non-null kit.dialog marks the editor as open and
// makes poster_dialog refuse a second opening.
Editor_State g;

const SInt16 kDirectionRadios[] = {kRadioCluster, kPosterRising, kPosterFalling, kPosterBoth, 0, 0};
const Cluster_List kEditorClusters[] = {kDirectionRadios, nullptr};

DialogPtr dialog() { return g.kit.dialog; }
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The result is 0 for refused text as well as for a typed 0, so callers must look at check first:
// 1 is a number, 0 is refused with a message, -1 with a beep.
double field_number(SInt16 field, SInt16 *check)
{
    const std::string text = field_text(dialog(), field);
    *check = check_number_text(text.c_str());
    return *check == 1 ? std::strtod(text.c_str(), nullptr) : 0;
}

// The default case serves both kPosterValue and kPosterFocus, which show the selected threshold.
double field_value(SInt16 field)
{
    switch (field) {
    case kPosterLow: return poster_low(g.poster);
    case kPosterHigh: return poster_high(g.poster);
    default: return selected_threshold_value(g.poster);
    }
}

// The field shows its value again, all of its text selected.
void put_back(SInt16 field)
{
    set_value_item(dialog(), field, field_value(field));
    SelIText(dialog(), field, 0, 32767);
    g.current_field = field;
}

void invalidate_range()
{
    Rect r = dialog_item_rect(dialog(), kPosterRange);
    // Widened by 20 pixels at the right, so that marks drawn past the item's edge are erased too.
    r.right = SInt16(r.right + 20);
    EraseRect(&r);
    InvalRect(&r);
}

void show_message(SInt16 list, SInt16 item) { show_alert_text(dialog_string(list, item)); }

// --- Directions ---

// Moves the selected threshold (both of its directions) to x; refused with a message outside the
// axis or onto a value already used.
bool move_selected_threshold(double x)
{
    const double old = selected_threshold_value(g.poster);
    if (x < poster_low(g.poster) || x > poster_high(g.poster)) {
        show_message(kMessages, 8);
        return false;
    }
    // Directions are compared as bits, so only a shared direction collides: a rising threshold at
    // 3 may move to 7 where only a falling one stands, and the two then form a pair. A move to its
    // own value would collide with itself, which is why both callers first check that x differs.
    if (threshold_directions(g.poster, x) & threshold_directions(g.poster, old)) {
        show_message(kMessages, 21);
        return false;
    }
    // The flag's old place has to be marked before the values change and its new place after, so
    // that both are redrawn.
    invalidate_flag(dialog(), g.poster, old);
    change_threshold_value(g.poster, kRising, old, x);
    change_threshold_value(g.poster, kFalling, old, x);
    invalidate_flag(dialog(), g.poster, x);
    return true;
}

// The radios already show the click, since the loop calls set_radio_cluster before
// poster_item_hit. The wanted direction is therefore read from the dialog and the current one from
// the records, and the records are brought into line.
void change_threshold_direction()
{
    const SInt16 wanted = radio_direction(dialog());
    const double v = selected_threshold_value(g.poster);
    const SInt16 cur = threshold_directions(g.poster, v);
    if (!std::isfinite(v) || wanted == cur)
        return;
    // From both directions to one, the wanted side normally stays and the other is deleted. If
    // only the other side has content, that content changes sides: with an empty rising and a
    // filled falling threshold at 5, choosing Rising deletes the empty one and moves the falling
    // one to rising. The deletion comes first to free the place.
    if (cur == kBothDirections) {
        const SInt16 other = wanted == kRising ? kFalling : kRising;
        if (threshold_is_empty(g.poster, wanted, v) && !threshold_is_empty(g.poster, other, v)) {
            delete_threshold(g.poster, wanted, v); // the content stays
            move_threshold(g.poster, other, v, wanted);
        } else {
            delete_threshold(g.poster, other, v);
        }
        select_threshold(g.poster, wanted, v);
        set_direction_radio(dialog(), wanted);
    } else if (wanted == kBothDirections) {
        add_threshold(g.poster, cur == kRising ? kFalling : kRising, v);
        // The rising half is selected even if the threshold was falling before.
        select_threshold(g.poster, kRising, v);
        set_direction_radio(dialog(), kBothDirections);
    } else {
        move_threshold(g.poster, cur, v, wanted);
        set_direction_radio(dialog(), wanted);
    }
    invalidate_flag(dialog(), g.poster, v);
    redraw_poster_title(dialog());
}

// --- Fields ---

// Takes the current field's number. `next` is the field the focus goes to (-1 for OK); nothing
// happens when it is the current one. A refused field shows its old value again.
bool commit_field(SInt16 next)
{
    // Answers false without reading any text, so a false result does not by itself mean a refusal.
    // Callers passing -1 are never stopped here, as -1 is no field.
    if (next == g.current_field)
        return false;
    const SInt16 field = g.current_field;
    SInt16 check = 0;
    const double x = field_number(field, &check);
    if (check == -1) {
        SysBeep(1);
        put_back(field);
        return false;
    }
    if (check == 0) {
        show_message(kRefusals, 14);
        put_back(field);
        return false;
    }
    // An unchanged number skips the move, which would otherwise be refused as a collision with the
    // threshold itself.
    if (field == kPosterValue || field == kPosterFocus) {
        if (x != selected_threshold_value(g.poster) && !move_selected_threshold(x)) {
            put_back(field);
            return false;
        }
    } else if (field == kPosterLow) {
        if (x != poster_low(g.poster)) {
            double high = poster_high(g.poster);
            // The axis stays at least 1 wide by pushing the other end: on an axis from 0 to 10, a
            // low of 10 makes the high 11.
            if (x >= high || high - x < 1) {
                high = x + 1;
                set_value_item(dialog(), kPosterHigh, high);
            }
            rescale_thresholds(g.poster, x, high);
            // Rescaling can change the selected threshold's value, so its field is written again.
            set_value_item(dialog(), kPosterValue, selected_threshold_value(g.poster));
            invalidate_range();
        }
    } else if (field == kPosterHigh) {
        if (x != poster_high(g.poster)) {
            double low = poster_low(g.poster);
            // The mirror case: on an axis from 0 to 10, a high of 0.5 is less than 1 above the
            // low, which becomes -0.5.
            if (x <= low || x - low < 1) {
                low = x - 1;
                set_value_item(dialog(), kPosterLow, low);
            }
            rescale_thresholds(g.poster, low, x);
            set_value_item(dialog(), kPosterValue, selected_threshold_value(g.poster));
            invalidate_range();
        }
    }
    // With -1 the current field stays as it is, so the dialog can go on if it is not closed after
    // all.
    if (next != -1)
        g.current_field = next;
    return true;
}

// The same for a click on the range finder: the focus stays and a refused text is left to the
// caller. True when the click may go on.
bool commit_current_field()
{
    const SInt16 field = g.current_field;
    SInt16 check = 0;
    const double x = field_number(field, &check);
    // Unlike commit_field, this does not put the old value back; range_finder_item does so when it
    // gets false.
    if (check != 1)
        return check == -1 ? (SysBeep(1), false) : (show_message(kRefusals, 14), false);
    if (field == kPosterValue || field == kPosterFocus)
        return x == selected_threshold_value(g.poster) || move_selected_threshold(x);
    // The Value and Focus fields have returned above, so this serves the axis ends. Passing -1
    // makes commit_field read the field without moving the focus.
    const SInt16 saved = g.current_field;
    g.current_field = field;
    const bool ok = commit_field(-1);
    g.current_field = saved;
    return ok;
}

// --- Deleting the selected threshold ---

void delete_selected_threshold()
{
    // A poster keeps at least one threshold; the last one cannot be deleted.
    if (poster_threshold_count(g.poster) <= 1) {
        SysBeep(1);
        return;
    }
    const double v = selected_threshold_value(g.poster);
    const SInt16 direction = selected_threshold_direction(g.poster);
    invalidate_flag(dialog(), g.poster, v);
    delete_threshold(g.poster, direction, v);
    // Nothing is selected any more when the deleted direction has no threshold to offer. The
    // selection then goes to the other direction, searching upwards from minus infinity and so
    // finding its lowest value.
    if (!selected_threshold(g.poster)) {
        const SInt16 other = direction == kRising ? kFalling : kRising;
        select_threshold(g.poster, other, next_threshold_value_in(g.poster, other, -kInfinity));
    }
    const double now = selected_threshold_value(g.poster);
    set_direction_radio(dialog(), threshold_directions(g.poster, now));
    invalidate_flag(dialog(), g.poster, now);
    redraw_poster_title(dialog());
    set_value_item(dialog(), kPosterValue, now);
    set_value_item(dialog(), kPosterFocus, now);
    SelIText(dialog(), kPosterFocus, 0, 32767);
    // With the Focus field current, poster_filter takes a further Backspace as deleting the next
    // threshold instead of editing text.
    g.current_field = kPosterFocus;
}

// --- The title and the toggle ---

void draw_selected_title(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    Handle poster = g.poster;
    List_Handle t = selected_threshold(poster);
    Handle tab = t ? threshold_current_tab(t) : nullptr;
    if (!tab)
        return;
    // Puts the name into a message whose text holds the format. The result is limited to 399
    // characters, well above what is kept of the line later.
    auto line_of = [](SInt16 index, const std::string &name) {
        std::string format = dialog_string(kMessages, index);
        char out[400];
        std::snprintf(out, sizeof out, format.c_str(), name.c_str());
        return std::string(out);
    };
    std::string line;
    switch (tab_kind(tab)) {
    case kTabMovie: {
        const std::string name = tab_file_name(tab);
        // Movies, sounds and pictures each have three messages in a row: no name, a name whose
        // media is there, and a name without media.
        line = line_of(name.empty() ? 24 : tab_movie_media(tab) ? 25 : 26, name);
        break;
    }
    case kTabSound: {
        const std::string name = tab_sound_name(tab);
        line = line_of(name.empty() ? 27 : tab_sound_media(tab) ? 28 : 29, name);
        break;
    }
    case kTabPicture: {
        const std::string name = tab_file_name(tab);
        line = line_of(name.empty() ? 35 : tab_picture_media(tab) ? 36 : 37, name);
        break;
    }
    default: {
        const double v = threshold_value(t);
        if (threshold_directions(poster, v) == kBothDirections) {
            std::string up = tab_text(threshold_tab_at(poster, kRising, v));
            const std::string down = tab_text(threshold_tab_at(poster, kFalling, v));
            // Without this limit a long rising text would fill all 127 characters and push the
            // falling one out of the title.
            if (up.size() > kTitleLimit / 2)
                up.resize(kTitleLimit / 2);
            std::string format = dialog_string(kMessages, 32);
            char out[600];
            std::snprintf(out, sizeof out, format.c_str(), up.c_str(), down.c_str());
            line = out;
        } else {
            const std::string text = tab_text(tab);
            line = text.empty() ? dialog_string(kMessages, 30) : line_of(31, text);
        }
    }
    }
    // The title is drawn by a single DrawString, which does not break lines, so line ends become
    // spaces.
    for (char &c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Noted before any shortening, because the cuts remove the closing mark.
    const bool quoted = !line.empty() && line.back() == '"';
    if (line.size() > kTitleLimit)
        line.resize(kTitleLimit);
    std::string cut = line;
    {
        // Cut to the item's width; a quoted line keeps its closing mark.
        Str255 s;
        auto width_of = [&s](const std::string &text) {
            // A Str255 holds its length in the first byte, so at most 255 characters follow.
            s[0] = UInt8(std::min<size_t>(text.size(), 255));
            std::memcpy(s + 1, text.data(), s[0]);
            return StringWidth(s);
        };
        const SInt16 width = SInt16(r.right - r.left);
        bool was_cut = false;
        // Takes one character at a time off the end until the text fits. The first one taken from
        // a quoted line is its closing mark, so from then on the ellipsis (C9 in Mac Roman) and a
        // new mark are measured along with the text.
        while (!cut.empty() && width_of(cut + (was_cut && quoted ? "\xC9\"" : "")) > width) {
            cut.pop_back();
            was_cut = true;
        }
        if (was_cut)
            cut += quoted ? "\xC9\"" : "\xC9";
    }
    Str255 s;
    s[0] = UInt8(std::min<size_t>(cut.size(), 255));
    std::memcpy(s + 1, cut.data(), s[0]);
    FontInfo fi;
    GetFontInfo(&fi);
    // The baseline lies one descent above the bottom, so that letters reaching below the line stay
    // inside the item.
    MoveTo(r.left, SInt16(r.bottom - fi.descent));
    DrawString(s);
}

// While pressed, the button loses its shadow and shows the opposite direction, as a preview of
// what releasing it will select. The selection itself is not touched here.
void draw_direction_toggle(DialogPtr d, const Rect &r, bool pressed)
{
    (void)d;
    EraseRect(&r);
    Rect frame = r;
    InsetRect(&frame, 1, 1);
    if (!pressed) {
        Rect shadow = frame;
        OffsetRect(&shadow, 1, 1);
        FrameRoundRect(&shadow, 10, 10);
    }
    FrameRoundRect(&frame, 10, 10);
    SInt16 direction = selected_threshold_direction(g.poster);
    if (pressed)
        direction = direction == kRising ? kFalling : kRising;
    const SInt16 icon = direction == kFalling ? 3001 : 3000;
    Rect box{0, 0, 32, 32};
    // Centres the 32-pixel icon: in a rectangle from 0 to 40 it starts at 20 - 16 = 4.
    OffsetRect(&box, SInt16((r.left + r.right) / 2 - 16), SInt16((r.top + r.bottom) / 2 - 16));
    // The icon is loaded and disposed of at every drawing; if it cannot be had, only the frame
    // appears.
    if (CIconHandle c = GetCIcon(icon)) {
        PlotCIcon(&box, c);
        DisposeCIcon(c);
    }
}

void draw_toggle_item(DialogPtr d, SInt16 item)
{
    // The toggle is shown only for a threshold with both directions; set_direction_radio hides it
    // otherwise.
    if (!item_shown(d, item))
        return;
    draw_direction_toggle(d, dialog_item_rect(d, item), false);
}

void draw_title_item(DialogPtr d, SInt16 item) { draw_selected_title(d, item); }
void draw_outline_item(DialogPtr d, SInt16) { draw_default_button_outline(d, kPosterOK); }

// Follows a press on the toggle; true when it comes up inside.
bool track_toggle()
{
    const Rect r = dialog_item_rect(dialog(), kPosterToggle);
    bool inside = true;
    draw_direction_toggle(dialog(), r, true);
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        const bool now = PtInRect(m, &r);
        // Redrawn only when the mouse crosses the edge, which avoids flicker while the button is
        // held.
        if (now != inside)
            draw_direction_toggle(dialog(), r, now);
        inside = now;
    }
    // The position is read again after the release, since the mouse may have moved since the last
    // turn of the loop. This last reading decides the result.
    Point m;
    GetMouse(&m);
    inside = PtInRect(m, &r);
    draw_direction_toggle(dialog(), r, false);
    return inside;
}

// --- The filter ---

SInt16 next_field_after(SInt16 field)
{
    // The cycle is Value, Low, High and back to Value. Focus is not part of it and leads to Low,
    // as Value does.
    switch (field) {
    case kPosterValue: return kPosterLow;
    case kPosterLow: return kPosterHigh;
    case kPosterHigh: return kPosterValue;
    default: return kPosterLow;
    }
}

// The filter handled the event itself: the loop is told, since item 0 alone also stands for
// "nothing more will come".
Boolean filter_took(SInt16 *item)
{
    *item = 0;
    g.filter_took = true;
    return true;
}

Boolean poster_filter(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // Leaves events for another dialog to the standard handling.
    if (d != dialog())
        return false;
    if (event->what == updateEvt)
        return false; // the dialog draws itself
    if (event->what == keyDown || event->what == autoKey) {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        const UInt8 code = UInt8((event->message & keyCodeMask) >> 8);
        const bool command = event->modifiers & cmdKey;
        // The Clear key's character is Escape's: its key code decides first.
        if (code == kClearKeyCode || (command && ch == '\b') ||
            (code == kBackspaceKeyCode && g.current_field == kPosterFocus)) {
            // Clear and Command-Backspace delete the threshold from whichever field is current.
            // Plain Backspace does so only in the Focus field; elsewhere it must go on to edit the
            // text.
            delete_selected_threshold();
            return filter_took(item);
        }
        // The kit's own keys are asked before the Tab and Return handling, so a Return it does not
        // claim moves the focus like a Tab.
        if (const SInt16 key_item = kit_key_item(d, *event)) {
            *item = key_item;
            return true;
        }
        if (ch == '\t' || ch == '\r' || ch == '\n') {
            const SInt16 next = next_field_after(g.current_field);
            // After a refusal, commit_field has already put the old value back and selected it, so
            // the selection is moved only on success.
            if (commit_field(next))
                SelIText(d, next, 0, 32767);
            InvalRect(&d->portRect);
            return filter_took(item);
        }
    }
    if (event->what == mouseDown) {
        // ModalDialog reports just an item number. The range finder also needs where and when the
        // click happened, so the event is kept for the loop.
        g.event = *event;
        if (dialog_menu_bar_click(*event)) {
            return filter_took(item);
        }
    }
    if (event->what == nullEvent) {
        Point m;
        GetMouse(&m);
        set_kit_cursor(d, m, {kPosterValue, kPosterLow, kPosterHigh});
        // The range finder only sets the flag; the toggle is redrawn at the next idle event, and
        // the flag is cleared so that this happens once.
        if (g.tabs_edited) {
            g.tabs_edited = false;
            invalidate_item(d, kPosterToggle);
        }
    }
    return cluster_filter_proc(d, event, item);
}

// --- Items ---

// A click in the range finder: the field being edited is taken first.
void range_finder_item(const EventRecord &event, bool *done, bool *accepted)
{
    // The number must be in the records before the click, which may select or move thresholds and
    // rewrite the fields.
    if (!commit_current_field()) {
        put_back(g.current_field);
        return;
    }
    Point local = event.where;
    GrafPtr saved;
    GetPort(&saved);
    // GlobalToLocal works in the current port, so the dialog's port has to be set before the
    // conversion.
    SetPort(dialog());
    GlobalToLocal(&local);
    if (click_range_finder(dialog(), g.poster, local, event.when))
        g.tabs_edited = true;
    SetPort(saved);
    // The click may have led to an edit request. The dialog then closes as if by OK, leaving the
    // request for the caller; if the field's text is refused, the dialog stays open and the
    // request is dropped.
    if (poster_edit_requested()) {
        if (commit_field(-1)) {
            *done = true;
            *accepted = true;
        } else {
            clear_poster_edit_request();
        }
    }
}

void poster_item_hit(const EventRecord &event, SInt16 item, bool *done, bool *accepted)
{
    switch (item) {
    case kPosterOK:
        // A refused text keeps the dialog open, with the old value back in the field.
        if (commit_field(-1)) {
            *done = true;
            *accepted = true;
        }
        break;
    case kPosterCancel:
        *done = true;
        *accepted = false;
        break;
    case kPosterDelete:
        // Disposes of the records at once and clears both references to them. The early return
        // matters, since the redrawing below would have the toggle drawn from a poster that is
        // gone. Accepted with no poster is the result of a deletion.
        dispose_poster_records(g.poster);
        g.poster = nullptr;
        SetWRefCon(dialog(), 0);
        *done = true;
        *accepted = true;
        return;
    case kPosterRange: range_finder_item(event, done, accepted); break;
    case kPosterValue:
    case kPosterLow:
    case kPosterHigh:
        // False means either a click in the field already current, where the user's insertion
        // point is left alone, or a refusal. After a refusal the focus is pulled back to the old
        // field.
        if (!commit_field(item) && item != g.current_field)
            SelIText(dialog(), g.current_field, 0, 32767);
        break;
    case kPosterRising:
    case kPosterFalling:
    case kPosterBoth: change_threshold_direction(); break;
    case kPosterToggle:
        if (track_toggle()) {
            const double v = selected_threshold_value(g.poster);
            // Both directions stand at this value whenever the toggle can be pressed, so the other
            // one is there to select.
            select_threshold(g.poster, selected_threshold_direction(g.poster) == kRising ? kFalling : kRising, v);
            invalidate_flag(dialog(), g.poster, v);
            redraw_poster_title(dialog());
        }
        break;
    default: break;
    }
    // Reached after every item except Delete: the radios and the toggle are drawn anew whatever
    // was hit.
    EraseRect(&g.radio_area);
    InvalRect(&g.radio_area);
    invalidate_item(dialog(), kPosterToggle);
}

// The axis of an untouched poster comes from the variable's display range.
void axis_from_entity(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    // A nonzero range mode takes the user's limits; otherwise the limits of the last run serve.
    const bool user = (*e)->range_mode != 0;
    double low = (*e)->stat_values[user ? kStatUserLow : kStatLastRunLow];
    double high = (*e)->stat_values[user ? kStatUserHigh : kStatLastRunHigh];
    // A low that is not finite becomes 0, and the high is raised where needed so that the axis is
    // at least 1 wide: 5 to 5 becomes 5 to 6.
    if (!std::isfinite(low))
        low = 0;
    if (!std::isfinite(high) || !(high > low) || high - low < 1)
        high = low + 1;
    set_poster_low(g.poster, low);
    set_poster_high(g.poster, high);
    // The first threshold stands at the low end, as the field would read it back.
    const double at = std::strtod(format_poster_value(low).c_str(), nullptr);
    List_Handle t = selected_threshold(g.poster);
    if (t && at != threshold_value(t))
        change_threshold_value(g.poster, selected_threshold_direction(g.poster), threshold_value(t), at);
}

} // namespace

// --- The edit request ---

void request_poster_edit(SInt16 kind, List_Handle threshold, SInt32 tab_index, SInt16 direction)
{
    drop_requested_place();
    g_request.pending = true;
    g_request.kind = kind;
    g_request.direction = direction;
    // The threshold is remembered by value and direction, not by its handle; poster_dialog selects
    // it by these when it opens again.
    g_request.value = threshold_value(threshold);
    g_request.tab_index = tab_index;
}

void clear_poster_edit_request()
{
    // The place goes first, as resetting the structure would lose the only reference to it.
    drop_requested_place();
    g_request = Edit_Request{};
}

bool poster_edit_requested() { return g_request.pending; }
SInt16 requested_edit_kind() { return g_request.pending ? g_request.kind : SInt16(kRequestCleared); }
SInt32 requested_tab_index() { return g_request.pending ? g_request.tab_index : -1; }

void set_requested_location(Handle place)
{
    // Setting the same handle again must not dispose of it.
    if (place != g_request.place)
        drop_requested_place();
    g_request.place = place;
}
Handle requested_location() { return g_request.place; }
// The caller now owns the place; with the reference cleared, a later clear or new request does not
// dispose of it.
Handle take_requested_location()
{
    Handle place = g_request.place;
    g_request.place = nullptr;
    return place;
}

// --- Shared helpers ---

SInt16 direction_radio_item(SInt16 direction)
{
    return direction == kFalling ? kPosterFalling : direction == kBothDirections ? kPosterBoth : kPosterRising;
}

// With neither Falling nor Both set, the answer is rising, matching direction_radio_item, which
// sends any other direction to the Rising button.
SInt16 radio_direction(DialogPtr d)
{
    if (get_item_control_value(d, kPosterFalling))
        return kFalling;
    if (get_item_control_value(d, kPosterBoth))
        return kBothDirections;
    return kRising;
}

void set_direction_radio(DialogPtr d, SInt16 direction)
{
    const SInt16 on = direction_radio_item(direction);
    for (SInt16 item : {kPosterRising, kPosterFalling, kPosterBoth})
        set_item_control_value(d, item, item == on ? 1 : 0);
    if (d == dialog())
        g.last_item = on;
    if (direction == kBothDirections) {
        ShowDItem(d, kPosterToggle);
        invalidate_item(d, kPosterToggle);
    } else {
        // Invalidated before hiding, because HideDItem moves the item's rectangle out of the
        // window and the old place would no longer be found.
        invalidate_item(d, kPosterToggle);
        HideDItem(d, kPosterToggle);
    }
}

// Four significant digits, or two once an exponent is needed to keep the text short: 123456 would
// give 1.235e+05 and so becomes 1.2e+05. Reading the text back may therefore give a slightly
// different number.
std::string format_poster_value(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    if (std::strchr(text, 'e'))
        std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

void set_value_item(DialogPtr d, SInt16 item, double value) { set_item_text(d, item, format_poster_value(value)); }

SInt16 current_poster_field() { return g.current_field; }
void set_current_poster_field(SInt16 item) { g.current_field = item; }
void redraw_poster_title(DialogPtr d) { invalidate_item(d, kPosterTitle); }

bool edit_selected_threshold_tabs(DialogPtr d, Handle poster)
{
    (void)d;
    List_Handle t = selected_threshold(poster);
    if (!t)
        return false;
    const bool accepted = poster_tab_editor(t, selected_threshold_direction(poster));
    set_radio_cluster_table(kEditorClusters); // the tab editor had its own
    return accepted;
}

bool poster_dialog_open() { return g.kit.dialog != nullptr; }

// --- Opening and the loop ---

Handle poster_dialog(SInt16 entity, bool *accepted, Handle poster)
{
    *accepted = true;
    if (g.kit.dialog) {
        *accepted = false;
        return poster;
    }
    // A pending request brings the selection back to the threshold it was made for. Without one,
    // the search starts just below the axis, at low - 1, so that a threshold standing exactly on
    // the low end is found.
    if (g_request.pending && poster)
        select_threshold(poster, g_request.direction, g_request.value);
    else if (!poster)
        clear_poster_edit_request();
    else
        select_threshold(poster, threshold_directions(poster, next_threshold_value(poster, poster_low(poster) - 1)) ==
                                         kFalling
                                     ? kFalling
                                     : kRising,
                         next_threshold_value(poster, poster_low(poster) - 1));

    g = Editor_State{};
    static const Kit_User_Item items[] = {
        {kPosterRange, draw_range_finder},
        {kPosterTitle, draw_title_item},
        {kPosterToggle, draw_toggle_item},
        {kPosterOutline, draw_outline_item},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kPosterDialog, items, std::size(items));
    if (!d) {
        *accepted = false;
        g = Editor_State{};
        return poster;
    }
    // Cancel gives back the poster as it is now.
    const bool had_poster = poster != nullptr;
    // The edits go straight into the given records, so a copy taken beforehand is the only way
    // back for Cancel. A new poster needs none.
    Handle snapshot = had_poster ? copy_poster_records(poster) : nullptr;
    if (!poster)
        poster = new_poster();
    if (!poster || (had_poster && !snapshot)) {
        close_kit_dialog(&g.kit);
        g = Editor_State{};
        if (!had_poster && poster)
            dispose_poster_records(poster);
        *accepted = false;
        return had_poster ? poster : nullptr;
    }
    g.poster = poster;
    g.entity = entity;
    SetWRefCon(d, reinterpret_cast<long>(poster));
    set_radio_cluster_table(kEditorClusters);
    reset_range_finder_clicks();

    if (entity_at(entity)) {
        char name[256] = {};
        svc_entity_display_name(entity, name, sizeof name);
        std::string shown = name;
        set_item_text(d, kPosterName, shown);
        // A poster that has been edited keeps its own axis; only an untouched one takes the
        // variable's range.
        if (poster_is_untouched(poster))
            axis_from_entity(entity);
    }
    // Drawing and editing work on the selected threshold, so one is chosen here if none is yet.
    if (!selected_threshold(poster))
        select_threshold(poster, kRising, next_threshold_value(poster, -kInfinity));
    const double selected = selected_threshold_value(poster);
    set_value_item(d, kPosterValue, selected);
    set_value_item(d, kPosterFocus, selected);
    SelIText(d, kPosterValue, 0, 32767);
    g.current_field = kPosterValue;
    set_direction_radio(d, threshold_directions(poster, selected));
    set_value_item(d, kPosterLow, poster_low(poster));
    set_value_item(d, kPosterHigh, poster_high(poster));
    Rect first = dialog_item_rect(d, kPosterRising), last = dialog_item_rect(d, kPosterBoth);
    // Spans the radios from Rising down to Both, with 5 more pixels at the left.
    g.radio_area = Rect{first.top, SInt16(first.left - 5), std::max(first.bottom, last.bottom), last.right};

    InitCursor();
    ShowWindow(d);
    SelectWindow(d);
    disable_menus_for_dialog();
    svc_enable_menu_item(403, 0, false);
    DrawMenuBar();

    bool done = false, ok = false;
    while (!done) {
        // A location request left from an earlier run reopens the tab editor before any event is
        // handled. If a request is still pending afterwards, the dialog closes as accepted so that
        // the caller can act on it. Other kinds have done their work by choosing the threshold and
        // are cleared.
        if (g_request.pending && g_request.kind == kRequestLocation) {
            if (edit_selected_threshold_tabs(d, g.poster)) {
                invalidate_flag(d, g.poster, selected_threshold_value(g.poster));
                redraw_poster_title(d);
            }
            if (g_request.pending) {
                ok = true;
                break;
            }
        } else if (g_request.pending) {
            clear_poster_edit_request();
        }
        SInt16 hit = 0;
        g.filter_took = false;
        ModalDialog(poster_filter, &hit);
        // With no input left to come, waiting on would loop for ever, so the dialog is cancelled.
        // An item 0 from the filter itself just starts the next turn.
        if (hit == 0 && !g.filter_took && no_dialog_input_will_come())
            hit = kPosterCancel;
        if (hit == 0)
            continue;
        // The radios must change before the item is handled, as change_threshold_direction reads
        // the wanted direction from them.
        set_radio_cluster(d, hit);
        g.last_item = hit;
        poster_item_hit(g.event, hit, &done, &ok);
    }

    svc_enable_menu_item(403, 0, true);
    enable_menus_after_dialog();
    reset_radio_cluster_table();
    // Read before the state is reset, which clears the only other reference kept here.
    Handle result = g.poster;
    close_kit_dialog(&g.kit);
    g = Editor_State{};
    *accepted = ok;
    if (!ok) {
        // Cancel: the poster as it was at opening, so that edits the user cancelled do not come
        // back in the working copy the next time the editor opens on it.
        if (result)
            dispose_poster_records(result);
        // For a poster created by this call the snapshot is null, so cancelling returns no poster.
        // Clearing the variable keeps the disposal below from freeing what is returned.
        result = snapshot;
        snapshot = nullptr;
    }
    // After acceptance the copy is no longer needed, even when the poster was deleted.
    if (snapshot)
        dispose_poster_records(snapshot);
    return result;
}
