// Sections: state; the working copy; refreshing items; timing; media buttons; the filter and the
// page icons; opening and the loop.
#include "interface/posters/poster_tab_editor.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "engine/kernel/step.h"
#include "interface/posters/poster_editor.h"
#include "interface/posters/poster_media.h"
#include "interface/posters/poster_records.h"
#include "output/text/text_fitting.h"
#include "output/text/value_text.h"
#include "shell/windows/dialog_utilities.h"
#include "store/interface/media_records.h"
#include "store/interface/record_disposal.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the modal dialog that edits the tabs of one threshold, one tab at a time. make_work copies
// the current tab into g.work, the controls change that copy, and save_tab puts it into the
// threshold in place of the old tab. Paging saves before it moves, so Cancel discards the copy on
// screen but not tabs already saved or deleted. poster_tab_editor opens the dialog, passes item
// hits to their handlers and clears the shared state g at the end. Asking for a place ends the
// dialog with a request, which the next opening picks up.
constexpr SInt16 kMessages = 1003; // button titles of the media
constexpr SInt16 kTexts = 2001;    // 44/79 the place button, 54 "Last", 77/78 the title
constexpr SInt16 kRefusals = 2000;

// --- State ---

struct Tab_Editor_State {
    // A dialog in here marks the editor as open, and poster_tab_editor then refuses a second one,
    // since both would share g.
    Kit_Dialog kit;
    // Borrowed from the caller: its tabs are replaced here, but the threshold itself is not freed.
    List_Handle threshold = nullptr;
    SInt16 direction = kRising;
    // Where Cancel puts the threshold's cursor back.
    SInt32 start_index = 0;
    Handle work = nullptr; // the working copy of the current tab
    bool filter_took = false; // the filter handled a key itself (answering item 0)
};
Tab_Editor_State g;

const SInt16 kKindRadios[] = {kRadioCluster, kTabKindText, kTabKindMovie, kTabKindPicture, 0, 0};
const SInt16 kTimingRadios[] = {kRadioCluster, kTabOnce, kTabRepeated, 0, 0};
const Cluster_List kTabClusters[] = {kKindRadios, kTimingRadios, nullptr};

DialogPtr dialog() { return g.kit.dialog; }
bool checked(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void check(SInt16 item, bool on) { set_item_control_value(dialog(), item, on ? 1 : 0); }
void show(SInt16 item, bool on) { show_item_range(dialog(), item, item, on); }
// The range 0 to 32767 covers the whole field. Selecting kTabFocus, which is hidden at opening,
// takes the caret out of a field that has just become static.
void select_all(SInt16 item) { SelIText(dialog(), item, 0, 32767); }
SInt32 tab_count() { return list_cursor_count(g.threshold); }
SInt32 tab_index() { return list_cursor_index(g.threshold); }
Handle current_tab() { return static_cast<Handle>(list_cursor_current(g.threshold)); }
bool few_tabs() { return tab_count() < 2; }

// --- The working copy ---

void drop_work()
{
    dispose_poster_tab(g.work);
    // drop_work runs again from make_work and when the editor ends, so a pointer left behind would
    // be disposed of twice.
    g.work = nullptr;
}

// A copy of the current tab, always with a sound tab of its own.
void make_work()
{
    drop_work();
    g.work = duplicate_poster_tab(current_tab());
    // When no copy comes back, editing goes on with a blank text tab at the threshold's value.
    if (!g.work)
        g.work = new_poster_tab(kTabText, threshold_value(g.threshold));
    // The sound button needs a record to put its file in. A cleared one has a name length of 0,
    // which reads as no file.
    if (g.work && !tab_sound(g.work)) {
        Handle sound = NewHandleClear(Size(sizeof(Media_Tab)));
        if (sound) {
            Poster_Tab *t = poster_tab(g.work);
            t->sound = sound;
        }
    }
}

SInt16 timing_from_dialog()
{
    if (!checked(kTabRepeated))
        return kTimingOnce;
    return checked(kTabEveryInterval) ? kTimingRepeat : kTimingEvery;
}

// Text and stop flag from the dialog into the copy.
void take_text_and_stop()
{
    // For movie and picture tabs refresh_content leaves the field blank and media.data is not
    // text, so the field is not read.
    if (tab_kind(g.work) == kTabText || tab_kind(g.work) == kTabSound)
        set_tab_text(g.work, field_text(dialog(), kTabTextField));
    set_tab_stops_run(g.work, checked(kTabStopRun));
}

// The copy replaces the threshold's current tab.
void save_tab()
{
    Handle tab = g.work;
    if (!tab)
        return;
    const SInt16 kind = tab_kind(tab);
    if (kind == kTabText || kind == kTabSound) {
        const std::string text = field_text(dialog(), kTabTextField);
        // The unnamed sound that make_work adds has to go first, or the test below would take an
        // empty tab for a sound tab.
        if (tab_sound_name(tab).empty())
            set_tab_sound(tab, nullptr);
        Poster_Tab *t = poster_tab(tab);
        // The kind is settled by what the copy holds: a named sound without text makes a sound
        // tab, anything else a text tab. With "Hi" typed beside a sound, the tab is a text tab and
        // keeps the sound.
        t->tab_kind = !text.empty() || !tab_sound(tab) ? kTabText : kTabSound;
        set_tab_text(tab, text);
    }
    const SInt16 timing = timing_from_dialog();
    set_tab_timing(tab, timing);
    if (timing == kTimingRepeat) {
        const std::string interval = field_text(dialog(), kTabInterval);
        // Text that is not a number leaves the former interval in place. OK is tested by
        // interval_ok beforehand, but the page icons and the place button come here without that
        // test.
        if (check_number_text(interval.c_str()) == 1)
            set_tab_interval(tab, std::strtod(interval.c_str(), nullptr));
    }
    set_tab_stops_run(tab, checked(kTabStopRun));
    // Read before the removal, which may shift the cursor, so that the copy can go in at the old
    // tab's place.
    const SInt32 index = tab_index();
    if (Handle old = static_cast<Handle>(list_cursor_remove(g.threshold)))
        dispose_poster_tab(old);
    list_cursor_go_to(g.threshold, index);
    if (list_cursor_insert(g.threshold, tab)) {
        dispose_poster_tab(tab); // the threshold could not take it
    }
    note_poster_edit();
    // The tab is no longer the editor's. g.work must be cleared before make_work, whose drop_work
    // would otherwise dispose of the tab just handed to the threshold.
    g.work = nullptr;
    make_work();
}

// --- Refreshing items ---

void set_name_item(SInt16 item, std::string name)
{
    const Rect r = dialog_item_rect(dialog(), item);
    fit_string_keep_prefix(&name, SInt16(r.right - r.left));
    set_item_text(dialog(), item, name);
}

// The two titles are string numbers in kMessages. media_of and media_handle recognise the sound
// button by its address, so pass the constants below themselves and not copies of them.
struct Media_Button {
    SInt16 name_item, button, choose_title, remove_title;
};
const Media_Button kMovieButton{kTabMovieName, kTabMovieButton, 17, 14};
const Media_Button kPictureButton{kTabPictureName, kTabPictureButton, 41, 15};
const Media_Button kSoundButton{kTabSoundName, kTabSoundButton, 42, 43};

Media_Tab *media_of(const Media_Button &b)
{
    // A sound has its Media_Tab in a handle of its own, while a movie or picture uses the one
    // inside the tab. Either pointer holds just until memory moves.
    if (&b == &kSoundButton) {
        Handle s = tab_sound(g.work);
        return s ? reinterpret_cast<Media_Tab *>(*s) : nullptr;
    }
    return g.work ? &poster_tab(g.work)->media : nullptr;
}

void refresh_media_button(const Media_Button &b)
{
    // Starts from the state without a file, so a button whose file was just removed goes back to
    // its choose title.
    set_item_text(dialog(), b.name_item, "");
    set_item_title(dialog(), b.button, dialog_string(kMessages, b.choose_title));
    enable_item_control(dialog(), b.button, true);
    Media_Tab *m = media_of(b);
    const std::string name = m ? std::string(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0])
                               : std::string();
    if (!name.empty()) {
        set_item_title(dialog(), b.button, dialog_string(kMessages, b.remove_title));
        set_name_item(b.name_item, name);
    }
}

void show_timing_group(bool on)
{
    // Counts on these items being numbered in a row; a new item numbered between the two ends
    // would be shown and hidden with the group.
    for (SInt16 item = kTabTimingTitle; item <= kTabTimeUnit; ++item)
        show(item, on);
    if (!on) {
        // With the box cleared, timing_from_dialog cannot read kTimingRepeat from controls the
        // user no longer sees.
        check(kTabEveryInterval, false);
        set_item_text(dialog(), kTabInterval, "");
    }
}

// Repeat opens the interval for editing, every crossing leaves the box visible but unchecked, and
// once hides the box and the unit as well.
void timing_group_by_timing(SInt16 timing)
{
    if (timing == kTimingRepeat) {
        check(kTabEveryInterval, true);
        make_item_editable(dialog(), kTabInterval);
        show(kTabInterval, true);
        set_value_item(dialog(), kTabInterval, tab_interval(g.work));
    } else {
        check(kTabEveryInterval, false);
        make_item_static(dialog(), kTabInterval);
        show(kTabInterval, false);
        if (timing != kTimingEvery) {
            show(kTabEveryInterval, false);
            show(kTabTimeUnit, false);
            select_all(kTabFocus);
        }
    }
}

void refresh_content()
{
    // Everything is blanked whatever the kind, so nothing of the tab shown before stays on screen;
    // the branches below fill in what this kind uses.
    set_item_text(dialog(), kTabTextField, "");
    make_item_static(dialog(), kTabTextField);
    set_item_text(dialog(), kTabMovieName, "");
    set_item_text(dialog(), kTabPictureName, "");
    enable_item_control(dialog(), kTabMovieButton, false);
    enable_item_control(dialog(), kTabPictureButton, false);
    set_item_title(dialog(), kTabMovieButton, dialog_string(kMessages, kMovieButton.choose_title));
    set_item_title(dialog(), kTabPictureButton, dialog_string(kMessages, kPictureButton.choose_title));
    const SInt16 kind = tab_kind(g.work);
    check(kTabKindText, kind == kTabText || kind == kTabSound);
    check(kTabKindMovie, kind == kTabMovie);
    check(kTabKindPicture, kind == kTabPicture);
    if (kind == kTabMovie)
        refresh_media_button(kMovieButton);
    else if (kind == kTabPicture)
        refresh_media_button(kPictureButton);
    else {
        make_item_editable(dialog(), kTabTextField);
        set_field_text(dialog(), kTabTextField, tab_text(g.work));
        select_all(kTabTextField);
    }
    refresh_media_button(kSoundButton);
    set_item_title(dialog(), kTabPlaceButton, dialog_string(kTexts, tab_location(g.work) ? 44 : 79));
    check(kTabStopRun, tab_stops_run(g.work));
    // Timing is offered for a lone tab that does not stop the run, so a second tab or the stop box
    // hides the group.
    const bool group = !tab_stops_run(g.work) && few_tabs();
    show_timing_group(group);
    if (group) {
        const SInt16 timing = tab_timing(g.work);
        check(kTabOnce, timing != kTimingEvery && timing != kTimingRepeat);
        check(kTabRepeated, timing == kTimingEvery || timing == kTimingRepeat);
        timing_group_by_timing(timing);
    }
}

void refresh_numbers()
{
    enable_item_control(dialog(), kTabDeleteButton, !few_tabs());
    const SInt32 index = tab_index();
    char text[32];
    // The index counts from 0 and the display from 1. On the second of three tabs the index is 1,
    // giving 3 as next, 2 as current and 1 as previous. On the third, string 54 replaces the next
    // number.
    if (index + 1 >= tab_count())
        set_item_text(dialog(), kTabNextNumber, dialog_string(kTexts, 54));
    else {
        std::snprintf(text, sizeof text, "%ld", long(index + 2));
        set_item_text(dialog(), kTabNextNumber, text);
    }
    std::snprintf(text, sizeof text, "%ld", long(index + 1));
    set_item_text(dialog(), kTabNumber, text);
    if (index > 0)
        std::snprintf(text, sizeof text, "%ld", long(index));
    else
        text[0] = 0;
    set_item_text(dialog(), kTabPreviousNumber, text);
    invalidate_item(dialog(), kTabNextIcon);
    invalidate_item(dialog(), kTabPreviousIcon);
}

// --- Timing ---

void timing_changed()
{
    const SInt16 now = timing_from_dialog(), was = tab_timing(g.work);
    // A second click on the radio already chosen ends here, so it does not overwrite an interval
    // being typed.
    if (now == was)
        return;
    set_tab_timing(g.work, now);
    if (now == kTimingEvery) {
        show(kTabEveryInterval, true);
        show(kTabTimeUnit, true);
        make_item_static(dialog(), kTabInterval);
        show(kTabInterval, false);
        select_all(kTabFocus);
    } else if (now == kTimingRepeat) {
        show(kTabInterval, true);
        make_item_editable(dialog(), kTabInterval);
        set_value_item(dialog(), kTabInterval, tab_interval(g.work));
        select_all(kTabInterval);
    } else {
        // This also clears the interval box, so going back to Repeated afterwards gives
        // kTimingEvery and not the earlier kTimingRepeat.
        timing_group_by_timing(kTimingOnce);
    }
}

void stop_toggled()
{
    check(kTabStopRun, !checked(kTabStopRun));
    set_tab_stops_run(g.work, checked(kTabStopRun));
    if (checked(kTabStopRun)) {
        show_timing_group(false);
        return;
    }
    // The copy's timing was left alone while the group was hidden, so the group comes back as it
    // was.
    show_timing_group(few_tabs());
    if (few_tabs())
        timing_group_by_timing(tab_timing(g.work));
}

// --- Media buttons ---

// The media handle a button works on: the sound tab, or the tab itself (its head is the media).
Handle media_handle(const Media_Button &b) { return &b == &kSoundButton ? tab_sound(g.work) : g.work; }

void media_button(const Media_Button &b, SInt16 kind)
{
    Handle h = media_handle(b);
    Media_Tab *m = media_of(b);
    if (!h || !m)
        return;
    // For a movie or picture the file calls work on the media part, where the tab's value lives,
    // so the value is kept and put back.
    const double value = tab_value(g.work);
    const SInt32 media_kind = kind == kTabMovie ? kMediaMovie : kind == kTabPicture ? kMediaPicture : kMediaSound;
    // One button does both jobs: a name length above 0 means there is a file to remove, otherwise
    // one is chosen. When no file is chosen, the dialog is left as it stands.
    if (m->location.name[0] != 0)
        media_remove_file(h, media_kind);
    else if (!media_choose_file(h, media_kind))
        return;
    set_tab_value(g.work, value);
    refresh_media_button(b);
    // The sound button passes kTabText, so the text typed so far and the stop flag go into the
    // copy.
    if (kind == kTabText)
        take_text_and_stop();
}

// --- The filter and the page icons ---

void draw_page_icons_pt(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    // Next is drawn with 1 even on the last tab, because next_tab adds a tab there. Previous gets
    // 0 on the first tab, where previous_tab ignores the click.
    if (item == kTabNextIcon) {
        draw_icon_by_code(r, kDownRowReleased, 1);
        return;
    }
    const bool first = list_cursor_index(g.threshold) == 0;
    draw_icon_by_code(r, kUpRowReleased, first ? 0 : 1);
}

void draw_outline(DialogPtr d, SInt16) { draw_default_button_outline(d, kTabOK); }

Boolean pt_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (d != dialog())
        return false;
    if (event->what == updateEvt)
        return false; // the dialog draws itself
    if (event->what == keyDown && dialog_clipboard_keys(d, *event, kTabInterval, kTabTextField)) {
        *item = 0;
        // Item 0 can also mean that no more input is coming, which the loop turns into Cancel; the
        // flag tells the two apart.
        g.filter_took = true;
        return true;
    }
    // The text field is not cut to a counted string's length while typing: the tab keeps its
    // text whole as a C string. The movie kind and button are never disabled: the program always
    // plays movies.
    if (event->what == keyDown || event->what == autoKey) {
        if (const SInt16 key = kit_key_item(d, *event)) {
            *item = key;
            return true;
        }
        return false;
    }
    return cluster_filter_proc(d, event, item);
}

void next_tab()
{
    if (!track_icon_button_b(dialog(), dialog_item_rect(dialog(), kTabNextIcon)))
        return;
    // Saved before the cursor moves, because save_tab replaces the tab the cursor stands on.
    save_tab();
    list_cursor_next(g.threshold);
    // Paging past the last tab is how tabs are added. The new one takes the threshold's value,
    // which all its tabs must share.
    if (!current_tab()) {
        Handle tab = new_poster_tab(kTabText, threshold_value(g.threshold));
        // A true answer means the insertion failed, and the tab is still to be freed here.
        if (tab && list_cursor_insert(g.threshold, tab))
            dispose_poster_tab(tab);
        note_poster_edit();
    }
    make_work();
    refresh_content();
    refresh_numbers();
}

void previous_tab()
{
    if (tab_index() <= 0 || !track_icon_button_a(dialog(), dialog_item_rect(dialog(), kTabPreviousIcon)))
        return;
    save_tab();
    list_cursor_prev(g.threshold);
    make_work();
    refresh_content();
    refresh_numbers();
}

void delete_tab()
{
    // The last remaining tab cannot be deleted, so the threshold keeps one for threshold_value to
    // read.
    if (few_tabs())
        return;
    if (Handle old = static_cast<Handle>(list_cursor_remove(g.threshold)))
        dispose_poster_tab(old);
    note_poster_edit();
    make_work();
    refresh_content();
    refresh_numbers();
    // The index noted at opening may now mean another tab, so Cancel goes back to the first.
    g.start_index = 0;
}

// True when the editor ends for a location pick.
bool place_button()
{
    if (tab_location(g.work)) {
        set_tab_location(g.work, nullptr);
        // The typed text has to reach the copy first, as refresh_content rewrites the field from
        // it.
        take_text_and_stop();
        refresh_content();
        return false;
    }
    request_poster_edit(kRequestLocation, g.threshold, tab_index(), g.direction);
    save_tab();
    return true;
}

void kind_changed(SInt16 item)
{
    const SInt16 kind = item == kTabKindMovie ? kTabMovie : item == kTabKindPicture ? kTabPicture : kTabText;
    const SInt16 old = tab_kind(g.work);
    const bool old_text = old == kTabText || old == kTabSound;
    // A sound tab already counts as text, so choosing Text there must not go on to set_tab_kind,
    // which would free its content.
    if (kind == old || (kind == kTabText && old_text))
        return;
    if (old_text)
        set_tab_text(g.work, field_text(dialog(), kTabTextField));
    set_tab_kind(g.work, kind);
    // Read after the kind is set: a tab turned into text takes the field, one turned into a movie
    // or picture takes just the stop flag.
    take_text_and_stop();
    refresh_content();
    if (old_text)
        select_all(kTabFocus);
}

// True when OK may end the editor.
bool interval_ok()
{
    // An interval that is hidden or not in use is not tested, so it cannot hold up OK.
    if (!checked(kTabRepeated) || !checked(kTabEveryInterval) || !item_shown(dialog(), kTabInterval))
        return true;
    const std::string text = field_text(dialog(), kTabInterval);
    const SInt16 c = check_number_text(text.c_str());
    // Here the former interval is put back, while an answer of 0 shows an alert and leaves the
    // typed text to be corrected. Both keep the dialog open.
    if (c == -1) {
        SysBeep(1);
        set_value_item(dialog(), kTabInterval, tab_interval(g.work));
        select_all(kTabInterval);
        return false;
    }
    if (c == 0) {
        show_alert_text(dialog_string(kRefusals, 14));
        select_all(kTabInterval);
        return false;
    }
    return true;
}

} // namespace

// --- Opening and the loop ---

bool poster_tab_editor(List_Handle threshold, SInt16 direction)
{
    if (!threshold || g.kit.dialog)
        return false;
    g = Tab_Editor_State{};
    g.threshold = threshold;
    g.direction = direction == kFalling ? kFalling : kRising;
    begin_modal();
    static const Kit_User_Item items[] = {
        {kTabNextIcon, draw_page_icons_pt},
        {kTabPreviousIcon, draw_page_icons_pt},
        {kTabOutline, draw_outline},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kTabDialog, items, std::size(items));
    if (!d) {
        end_modal();
        g = Tab_Editor_State{};
        return false;
    }
    SetWRefCon(d, reinterpret_cast<long>(threshold));
    g.start_index = poster_edit_requested() ? requested_tab_index() : list_cursor_index(threshold);
    // An index past the last tab starts at the first: with three tabs, 3 becomes 0.
    if (g.start_index >= list_cursor_count(threshold) || g.start_index < 0)
        g.start_index = 0;
    list_cursor_go_to(threshold, g.start_index);
    make_work();
    // The picked place goes into the copy, so it reaches the threshold when the tab is saved and
    // is dropped by Cancel.
    if (poster_edit_requested()) {
        set_tab_location(g.work, take_requested_location());
        clear_poster_edit_request();
    }
    set_radio_cluster_table(kTabClusters);
    char title[300];
    std::snprintf(title, sizeof title, dialog_string(kTexts, g.direction == kRising ? 77 : 78).c_str(),
                  format_poster_value(threshold_value(threshold)).c_str());
    set_item_text(d, kTabTitle, title);
    const SInt16 timing = tab_timing(g.work);
    // refresh_content sets these radios only while the timing group is shown, but save_tab reads
    // them either way, so they need a state from the start.
    check(kTabOnce, timing != kTimingEvery && timing != kTimingRepeat);
    check(kTabRepeated, timing == kTimingEvery || timing == kTimingRepeat);
    show(kTabFocus, false);
    set_value_item(d, kTabInterval, tab_interval(g.work));
    char unit[64] = {};
    time_units_text(unit, 0);
    set_item_text(d, kTabTimeUnit, unit);
    refresh_content();
    refresh_numbers();
    show(kTabHiddenButton, false);
    ShowWindow(d);
    SelectWindow(d);

    bool accepted = false;
    for (;;) {
        SInt16 hit = 0;
        g.filter_took = false;
        ModalDialog(pt_filter_proc, &hit);
        // Without this the loop would go on forever once no input can arrive.
        if (hit == 0 && !g.filter_took && no_dialog_input_will_come())
            hit = kTabCancel;
        if (hit == 0)
            continue;
        // Radios switch before the handlers run, because timing_from_dialog reads them. The two
        // check boxes are left out, as they are flipped further down.
        if (hit != kTabEveryInterval && hit != kTabStopRun)
            set_radio_cluster(d, hit);
        if (hit == kTabOK) {
            if (!interval_ok())
                continue;
            save_tab();
            // The cursor says which tab shows next, so an accepted threshold starts again from its
            // first tab.
            list_cursor_go_to(g.threshold, 0);
            accepted = true;
            break;
        }
        if (hit == kTabCancel) {
            list_cursor_go_to(g.threshold, g.start_index);
            break;
        }
        bool leave = false;
        switch (hit) {
        case kTabKindText:
        case kTabKindMovie:
        case kTabKindPicture: kind_changed(hit); break;
        case kTabMovieButton: media_button(kMovieButton, kTabMovie); break;
        case kTabPictureButton: media_button(kPictureButton, kTabPicture); break;
        case kTabSoundButton: media_button(kSoundButton, kTabText); break;
        case kTabPlaceButton: leave = place_button(); break;
        case kTabDeleteButton: delete_tab(); break;
        case kTabOnce:
        case kTabRepeated: timing_changed(); break;
        case kTabEveryInterval:
            check(hit, !checked(hit));
            timing_changed();
            break;
        case kTabStopRun: stop_toggled(); break;
        case kTabNextIcon: next_tab(); break;
        case kTabPreviousIcon: previous_tab(); break;
        default: break;
        }
        if (leave) {
            // A request for a place counts as accepted, since place_button has already saved the
            // tab.
            accepted = true;
            break;
        }
    }
    // The copy is freed while g.work still holds it. Resetting g afterwards also clears the dialog
    // pointer, which lets the editor open again.
    drop_work();
    close_kit_dialog(&g.kit);
    reset_radio_cluster_table();
    end_modal();
    g = Tab_Editor_State{};
    return accepted;
}
