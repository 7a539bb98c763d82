// Sections: state and the working record; numbers and fields; the range finder; the variable and
// the mode; accepting and closing; the hooks; opening and the pump.
#include "story/media/movie_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/menu_bracket.h"
#include "interface/posters/range_finder.h"
#include "output/text/text_fitting.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/interface/media_records.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/document/document_form.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "story/media/object_movies.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/text.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Message lists are addressed by list and item number, and formatted relies on the %s in some of
// them; renumbering a list's items breaks the calls that pass plain numbers.
constexpr SInt16 kRefusals = 2000; // 1 the paste is too long, 14 not a number
constexpr size_t kFieldPasteLimit = 256;
constexpr SInt16 kMessages = 1003; // 6 replace the variable, 7 cut thresholds, 8 outside, 9 high,
                                   // 11 no room, 12 not on the grid, 18 no movie, 21 taken, 24-26 names
constexpr SInt16 kClearKeyCode = 0x47;
// The one bit of value_32 this dialog reads and writes; accept sets or clears it and leaves the
// other bits as they were.
constexpr SInt16 kRunMovieFlag = 0x1;
constexpr SInt16 kMarkerHalf = 10;

// State of the one open dialog, reset as a whole at opening and closing. The dialog owns work:
// cancel disposes of it, accept hands it to the object or drops it, and either way the handle is
// null before close_dialog runs. The changed flags together decide whether OK is active.
struct Dialog_State {
    DialogPtr dialog = nullptr;
    Define_Lists lists;
    Handle work = nullptr; // the working movie_attach
    SInt16 object = -1;
    SInt16 field = 0;      // the number field being edited (9, 10, 11), 0 none
    bool range_changed = false, entries_changed = false, files_changed = false, variable_changed = false,
         mode_changed = false;
    bool run_mode = false;
    // Event time of the last press on a marker, for telling a double click; 0 means none is
    // waiting.
    UInt32 last_marker_click = 0;
    // The last event the filter saw. An item hit brings only an item number, so movie_dialog_item
    // takes the mouse position and time from here.
    EventRecord event{};
    bool done = false, accepted = false;
    // What the object held at the opening, to tell what changed.
    SInt16 original_variable = -1;
    bool original_run_mode = false;
    bool had_record = false;
};
Dialog_State g;

DialogPtr dialog() { return g.dialog; }

// The working record, or null when there is none or it is too small. As used here, value_0 is the
// variable's entity (negative for none), value_2 the run history followed (-1 for none), value_12
// and value_20 the low and high ends of the range, value_28 the index of the selected entry, and
// value_32 the flags. The pointer leads into a handle's block, so fetch it again after anything
// that may allocate or resize.
Movie_Attach *work()
{
    if (!g.work || !*g.work || GetHandleSize(g.work) < Size(sizeof(Movie_Attach)))
        return nullptr;
    return reinterpret_cast<Movie_Attach *>(*g.work);
}
SInt16 count() { return work() ? work()->count : 0; }
// Null for an index out of range, which lets callers test the entry instead of the index. Like
// work(), the result must not be kept across an insertion or deletion.
Media_Tab *entry(SInt16 i) { return work() && i >= 0 && i < count() ? movie_attach_entry(work(), i) : nullptr; }
// The stored index is clamped, so a stale value_28 still gives a usable one: with 3 entries, 7
// reads as 2 and -1 as 0. With no entries the answer is 0, and entry(0) is then null.
SInt16 selected() { return work() ? std::clamp<SInt16>(work()->value_28, 0, SInt16(std::max(0, count() - 1))) : 0; }
Range_Axis axis() { return work() ? Range_Axis{work()->value_12, work()->value_20} : Range_Axis{}; }
bool has_variable() { return work() && work()->value_0 >= 0; }

std::vector<double> thresholds()
{
    std::vector<double> v;
    for (SInt16 i = 0; i < count(); ++i)
        v.push_back(entry(i)->value);
    return v;
}

// A byte copy of a record that owns its own aliases and rate; its entries' movies are opened
// again on first use, so the object's shown movies stay untouched until the dialog is accepted.
Handle copy_record(Handle record)
{
    const Size size = GetHandleSize(record);
    Handle copy = NewHandle(size);
    if (!copy)
        return nullptr;
    std::memcpy(*copy, *record, size_t(size));
    auto *a = reinterpret_cast<Movie_Attach *>(*copy);
    // Copies one handle with its contents. A null handle, or one that cannot be allocated, comes
    // back as null, so a shortage of memory costs an alias or the rate but not the whole copy.
    auto own = [](Handle h) -> Handle {
        if (!h)
            return nullptr;
        Handle c = NewHandle(GetHandleSize(h));
        if (c)
            std::memcpy(*c, *h, size_t(GetHandleSize(h)));
        return c;
    };
    // The byte copy still holds the object's own handles. Each must be cleared or replaced here,
    // otherwise dropping the copy on cancel would dispose of what the object uses.
    a->slot_8 = nullptr;
    Handle rate = own(a->rate);
    // NewHandle can move the block behind copy, so the record's address is taken again after each
    // allocation, here and in the loop.
    a = reinterpret_cast<Movie_Attach *>(*copy);
    a->rate = rate;
    for (SInt16 i = 0; i < a->count; ++i) {
        Handle alias = own(movie_attach_entry(a, i)->alias);
        a = reinterpret_cast<Movie_Attach *>(*copy);
        Media_Tab *m = movie_attach_entry(a, i);
        m->data = nullptr;
        m->alias = alias;
    }
    return copy;
}

// The record is dropped without touching the run histories it may follow.
void drop_record(Handle record)
{
    if (!record)
        return;
    // The size is checked first because an undersized block has no value_2 to write.
    if (GetHandleSize(record) >= Size(sizeof(Movie_Attach)))
        reinterpret_cast<Movie_Attach *>(*record)->value_2 = -1;
    dispose_object_movie_record(record);
}

// The last part of the stored path, cut at either separator: "Disk:Movies:clip.mov" gives
// "clip.mov". Empty when the entry names no file.
std::string entry_file_name(const Media_Tab *m)
{
    if (!m || !media_names_file(m))
        return std::string();
    const std::string path(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
    const size_t cut = path.find_last_of("/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string entry_path(const Media_Tab *m)
{
    return m ? std::string(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]) : std::string();
}

// Puts the name in place of the first %s by cutting the string, not through printf, so percent
// signs in a file name stay plain text. A pattern without %s comes back unchanged.
std::string formatted(SInt16 list, SInt16 item, const std::string &name)
{
    const std::string pattern = dialog_string(list, item);
    std::string out;
    const size_t at = pattern.find("%s");
    if (at == std::string::npos)
        return pattern;
    return pattern.substr(0, at) + name + pattern.substr(at + 2);
}

void tell(SInt16 list, SInt16 item) { show_message_alert(741, dialog_string(list, item).c_str()); }
bool ask(SInt16 list, SInt16 item) { return show_message_alert(743, dialog_string(list, item).c_str()); }

bool modified()
{
    return g.range_changed || g.entries_changed || g.files_changed || g.variable_changed || g.mode_changed;
}

void update_buttons()
{
    if (!dialog())
        return;
    enable_item_control(dialog(), kMovieOK, modified());
    enable_item_control(dialog(), kMovieSelect, !selected_list_rows(g.lists.allow).empty());
    // Remove stays active while a variable is set, the one just chosen included.
    enable_item_control(dialog(), kMovieRemove, has_variable());
    // The default outline moves between OK and Cancel as modified() changes, so both frames are
    // redrawn.
    invalidate_item(dialog(), kMovieOKFrame);
    invalidate_item(dialog(), kMovieCancelFrame);
}

void invalidate_range()
{
    // A marker at the high end reaches past the scale by half its width. The rectangle is widened
    // by the same amount that draw_range_finder_item erases; the two must stay in step or parts of
    // old markers remain.
    Rect r = dialog_item_rect(dialog(), kMovieRange);
    r.right = SInt16(r.right + kMarkerHalf + 2);
    InvalRect(&r);
}

// --- Numbers and fields ---

// Typing, cutting or pasting in a number field counts as a change of what it holds.
void field_typed()
{
    // The threshold belongs to an entry, the low and high ends to the range, and with no field
    // being edited nothing is marked.
    if (g.field == kMovieThreshold)
        g.entries_changed = true;
    else if (g.field)
        g.range_changed = true;
}

void show_value(SInt16 item, double value) { set_item_text(dialog(), item, format_movie_value(value)); }

void focus_field(SInt16 field)
{
    // The end 32767 lies past any text a field holds, so the whole text is selected. kMovieFocus
    // takes the caret while no number is edited, and is therefore recorded as 0.
    SelIText(dialog(), field, 0, 32767);
    g.field = field == kMovieFocus ? 0 : field;
}

// Items 11 and 14 and the name line follow the selected marker.
void show_selected()
{
    if (!dialog() || !work())
        return;
    const SInt16 s = selected();
    show_value(kMovieThreshold, entry(s) ? entry(s)->value : 0);
    // An entry holds from its own threshold up to the next one, or to the high end for the last.
    // With thresholds 0 and 4 in a range up to 10, the first shows "to 4" and the second "to 10".
    // This depends on the entries being sorted.
    const double upper = s + 1 < count() ? entry(SInt16(s + 1))->value : work()->value_20;
    set_item_text(dialog(), kMovieUpperEnd, "to " + format_movie_value(upper));
    const Media_Tab *m = entry(s);
    std::string line;
    if (!m || !media_names_file(m))
        line = dialog_string(kMessages, 24);
    else
        line = formatted(kMessages, is_movie(m->data) ? 25 : 26, entry_file_name(m));
    set_item_text(dialog(), kMovieName, line);
}

void show_all_fields()
{
    show_value(kMovieLow, work()->value_12);
    show_value(kMovieHigh, work()->value_20);
    show_selected();
}

// The entries in ascending threshold order, the selection following its entry.
void sort_entries()
{
    Movie_Attach *a = work();
    if (!a || a->count < 2)
        return;
    Media_Tab *first = movie_attach_entry(a, 0);
    // value_28 is an index and the sort moves entries, so the selected one is copied beforehand
    // and looked up by its bytes afterwards.
    const Media_Tab chosen = first[selected()];
    std::stable_sort(first, first + a->count, [](const Media_Tab &x, const Media_Tab &y) { return x.value < y.value; });
    for (SInt16 i = 0; i < a->count; ++i)
        if (std::memcmp(&first[i], &chosen, sizeof chosen) == 0)
            a->value_28 = i;
}

// The comparison is exact. Pass the entry's own index as except when it is being changed, or -1 to
// test against every entry.
bool threshold_taken(double value, SInt16 except)
{
    for (SInt16 i = 0; i < count(); ++i)
        if (i != except && entry(i)->value == value)
            return true;
    return false;
}

// Every threshold keeps its pixel on the scale across the range change.
void rescale_entries(const Range_Axis &from, const Range_Axis &to)
{
    for (SInt16 i = 0; i < count(); ++i) {
        // The old range must not be empty, as its width is the divisor. The pixel is rounded to a
        // whole number, and 0.0025 is 1/400 of the new width. On a 400 pixel scale, 2.5 in the
        // range 0 to 10 is pixel 100, which in the range 20 to 40 becomes 20 * 0.0025 * 100 + 20 =
        // 25.
        const SInt16 pixel = SInt16(std::lround(kAxisPixels / (from.high - from.low) * (entry(i)->value - from.low)));
        entry(i)->value = (to.high - to.low) * 0.0025 * pixel + to.low;
    }
}

bool check_low(double low)
{
    Movie_Attach *a = work();
    if (low == a->value_12)
        return true;
    const Range_Axis from = axis();
    double high = a->value_20;
    // A low end at or above the high end pushes the high end up by the old width, which keeps the
    // range from becoming empty. From 0 to 3, a low of 5 gives 5 to 8; from 0 to 10 it gives 5 to
    // 10.
    if (!(high > low))
        high = low + (from.high - from.low);
    // The entries are converted while the old range is still at hand, and only then are the new
    // ends stored.
    rescale_entries(from, Range_Axis{low, high});
    a = work();
    a->value_12 = low;
    a->value_20 = high;
    g.range_changed = true;
    return true;
}

bool check_high(double high)
{
    Movie_Attach *a = work();
    if (high == a->value_20)
        return true;
    // The negated test also refuses a NaN, for which every comparison is false.
    if (!(high > a->value_12)) {
        tell(kMessages, 9);
        return false;
    }
    // Entries are in ascending order, so everything from the first one above the new end lies
    // outside it. With thresholds 0, 3 and 7 and a new high of 5, the index is 2 and only the last
    // entry goes.
    SInt16 first_above = -1;
    for (SInt16 i = 0; i < count(); ++i)
        if (entry(i)->value > high) {
            first_above = i;
            break;
        }
    if (first_above >= 0 && count() >= 2 && !ask(kMessages, 7))
        return false;
    // When even the first threshold is too high, that entry is moved down to the new end and kept,
    // so the record is not left without entries.
    if (first_above == 0) {
        entry(0)->value = high;
        first_above = 1;
    }
    if (first_above >= 0) {
        // Removal runs from the end, so first_above stays a valid index while the count shrinks.
        while (count() > first_above) {
            delete_movie_entry(g.work, SInt16(count() - 1));
            g.entries_changed = true;
        }
    }
    work()->value_20 = high;
    // The selected entry may have been among those removed, so the index is drawn back to the last
    // one left.
    work()->value_28 = std::min<SInt16>(work()->value_28, SInt16(count() - 1));
    g.range_changed = true;
    return true;
}

bool check_threshold(double value)
{
    const SInt16 s = selected();
    if (!entry(s) || value == entry(s)->value)
        return true;
    // Both ends of the range are allowed as thresholds. An unchanged value has already returned
    // true above, so it is neither checked nor counted as a change.
    if (value < work()->value_12 || value > work()->value_20) {
        tell(kMessages, 8);
        return false;
    }
    if (threshold_taken(value, s)) {
        tell(kMessages, 21);
        return false;
    }
    entry(s)->value = value;
    // Order is restored at once, because show_selected reads the next entry as the upper end and
    // check_high cuts from the first entry above its limit.
    sort_entries();
    g.entries_changed = true;
    return true;
}

// Validates the field being edited; a refused or empty text shows the old value again.
bool commit_field()
{
    // Kept in a local because the field must be focused again after a refusal. Callers stop on
    // false, which leaves the user in the field that was refused.
    const SInt16 field = g.field;
    if (!field || !work() || !has_variable())
        return true;
    const std::string text = field_text(dialog(), field);
    bool ok = true;
    if (text.empty()) {
        ok = true;
    } else if (check_number_text(text.c_str()) != 1) {
        tell(kRefusals, 14);
        ok = false;
    } else {
        const double v = std::strtod(text.c_str(), nullptr);
        ok = field == kMovieLow ? check_low(v) : field == kMovieHigh ? check_high(v) : check_threshold(v);
    }
    // The fields are filled again from the record in every case: a refused or empty text gives way
    // to the old value, and an accepted low end may have moved the high end and the thresholds as
    // well.
    show_all_fields();
    invalidate_range();
    if (!ok)
        focus_field(field);
    update_buttons();
    return ok;
}

// --- The range finder ---

Rect range_rect() { return dialog_item_rect(dialog(), kMovieRange); }
// Rect takes top, left, bottom, right. The scale starts 10 pixels into the item and covers 401
// columns, pixels 0 to 400; marker_x and the mouse conversions use the same offset of 10.
Rect scale_rect(const Rect &r) { return Rect{SInt16(r.bottom - 7), SInt16(r.left + 10), r.bottom, SInt16(r.left + 411)}; }
// Where a press adds a marker: the scale's columns, with two more rows above and below to make it
// easier to hit.
Rect add_area(const Rect &r) { return Rect{SInt16(r.bottom - 9), SInt16(r.left + 10), SInt16(r.bottom + 2), SInt16(r.left + 411)}; }

SInt16 marker_x(const Rect &r, double value) { return SInt16(r.left + 10 + value_pixel(axis(), value)); }

Rect marker_hit_rect(const Rect &r, double value)
{
    const SInt16 x = marker_x(r, value);
    // The right edge of a Rect is exclusive, so the added 1 makes the area 21 columns wide and
    // centred on the marker.
    return Rect{SInt16(r.bottom - 124), SInt16(x - kMarkerHalf), r.bottom, SInt16(x + kMarkerHalf + 1)};
}

void draw_marker(const Rect &r, SInt16 i, bool chosen)
{
    const Media_Tab *m = entry(i);
    if (!m)
        return;
    const SInt16 x = marker_x(r, m->value);
    const RGBColor black{0, 0, 0}, grey{0x8000, 0x8000, 0x8000};
    RGBForeColor(chosen ? &black : &grey);
    const SInt16 apex = SInt16(r.bottom - 7);
    // Draws a filled triangle with its tip on the top edge of the scale, each row upwards one
    // pixel wider on either side: row 0 is 1 pixel wide and row 9 is 19.
    for (SInt16 row = 0; row < 10; ++row) {
        MoveTo(SInt16(x - row), SInt16(apex - row));
        LineTo(SInt16(x + row), SInt16(apex - row));
    }
    MoveTo(x, SInt16(r.bottom - 11));
    LineTo(x, SInt16(r.bottom - 120));
    std::string name = entry_file_name(m);
    if (!name.empty()) {
        TextSize(9);
        TextFace(bold);
        // The name runs along the stem, so its width limit is 94 pixels of the marker's height; a
        // longer name is shortened to fit.
        fit_string_keep_prefix(&name, SInt16(120 - 11 - 15));
        draw_text_rotated(current_port(), name.c_str(), SInt16(x + 14), SInt16(r.bottom - 12), 9);
        TextFace(normal);
        TextSize(12);
    }
    RGBForeColor(&black);
}

void draw_range_finder_item(DialogPtr, SInt16)
{
    if (!has_variable())
        return;
    Rect r = range_rect();
    Rect erase = r;
    erase.right = SInt16(erase.right + kMarkerHalf + 2);
    EraseRect(&erase);
    const Rect scale = scale_rect(r);
    FrameRect(&scale);
    // The selected marker is drawn last so that it lies on top of its neighbours. marker_at tests
    // it first for the same reason: where markers overlap, a press takes the one in front.
    for (SInt16 i = 0; i < count(); ++i)
        if (i != selected())
            draw_marker(r, i, false);
    draw_marker(r, selected(), true);
}

SInt16 marker_at(Point p)
{
    const Rect r = range_rect();
    std::vector<SInt16> order{selected()};
    for (SInt16 i = 0; i < count(); ++i)
        if (i != selected())
            order.push_back(i);
    for (SInt16 i : order) {
        const Rect hit = marker_hit_rect(r, entry(i)->value);
        if (entry(i) && PtInRect(p, &hit))
            return i;
    }
    return -1;
}

void choose_entry_movie(SInt16 i)
{
    File_Location spec{};
    // The file is chosen before the entry is touched, so a cancel leaves the old movie in place.
    // The entry's address is taken only afterwards, as the file dialog may move memory.
    Handle movie = choose_movie_file(&spec);
    if (!movie)
        return;
    Media_Tab *m = entry(i);
    // Compared before the location is overwritten. Choosing the same file again opens it anew but
    // does not count as a change.
    const bool differs = entry_path(m) != std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
    close_movie_tab(m);
    if (m->alias)
        DisposeHandle(m->alias);
    // The old alias described the former file, so the entry goes on with none. Its threshold is
    // not touched.
    m->alias = nullptr;
    m->location = spec;
    m->data = movie;
    if (differs)
        g.files_changed = true;
}

// The selected marker follows the mouse along the scale while the button is down.
void drag_selected(Point start)
{
    const Rect r = range_rect();
    SInt16 last = start.h;
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        // Only sideways movement counts, so a press and release in place leaves the threshold as
        // it was.
        if (p.h == last)
            continue;
        last = p.h;
        const SInt16 pixel = SInt16(std::clamp<int>(p.h - (r.left + 10), 0, kAxisPixels));
        const double skip = entry(selected())->value;
        const SInt16 to = free_flag_position(axis(), thresholds(), skip, pixel, value_pixel(axis(), skip));
        const double v = pixel_value(axis(), to, true);
        // A position outside the range or on another entry's threshold is passed over, and the
        // marker stays at its last good place until the mouse moves on.
        if (v < work()->value_12 || v > work()->value_20 || threshold_taken(v, selected()))
            continue;
        entry(selected())->value = v;
        g.entries_changed = true;
        show_selected();
        draw_range_finder_item(dialog(), kMovieRange);
    }
    // Sorting waits until the button is up. During the drag value_28 must keep pointing at the
    // dragged entry, even when it passes its neighbours.
    sort_entries();
    show_selected();
    invalidate_range();
}

void add_marker(Point p)
{
    const Rect r = range_rect();
    const SInt16 pixel = SInt16(p.h - (r.left + 10));
    // NaN equals no number, so it stands for no threshold to skip: the marker being added has none
    // yet.
    const SInt16 at = free_flag_position(axis(), thresholds(), NAN, pixel, pixel);
    const double v = pixel_value(axis(), at, true);
    if (!pixel_on_grid(axis(), at) || threshold_taken(v, -1) || v < work()->value_12 || v > work()->value_20) {
        tell(kMessages, 12);
        return;
    }
    // The entry goes in at the end, is selected there and then sorted into place, the selection
    // following it. A negative index means there was no room, and the record is not changed
    // further.
    const SInt16 i = insert_movie_entry(g.work, count());
    if (i < 0) {
        tell(kMessages, 11);
        return;
    }
    entry(i)->value = v;
    work()->value_28 = i;
    sort_entries();
    g.entries_changed = true;
    show_selected();
    invalidate_range();
    // The caret goes to the threshold field so that an exact number can be typed over the one the
    // click gave.
    focus_field(kMovieThreshold);
}

void range_finder_click(const EventRecord &event)
{
    if (!has_variable())
        return;
    Point p = event.where;
    GlobalToLocal(&p);
    // movie_dialog_item has already committed the edited field by now, so moving the caret away
    // loses no typed number.
    focus_field(kMovieFocus);
    const SInt16 hit = marker_at(p);
    if (hit >= 0) {
        // A second press opens the file dialog only on the marker that is already selected, and
        // within the double-click time. With a limit of 30 ticks, presses at 100 and 120 count as
        // a double click, presses at 100 and 140 do not.
        if (hit == selected() && g.last_marker_click && UInt32(event.when) - g.last_marker_click <= GetDblTime()) {
            g.last_marker_click = 0;
            choose_entry_movie(hit);
            show_selected();
            invalidate_range();
            return;
        }
        work()->value_28 = hit;
        // A press at time 0 is stored as 1, since 0 means that no press is waiting.
        g.last_marker_click = UInt32(event.when) ? UInt32(event.when) : 1;
        show_selected();
        invalidate_range();
        drag_selected(p);
        return;
    }
    const Rect area = add_area(range_rect());
    if (PtInRect(p, &area))
        add_marker(p);
}

// With two markers or more and no field being edited, the selected marker goes.
bool delete_selected_marker()
{
    // False tells the caller that nothing was removed, so it can delete text or beep instead. The
    // last marker cannot be deleted.
    if (g.field || count() < 2)
        return false;
    delete_movie_entry(g.work, selected());
    work()->value_28 = 0;
    g.entries_changed = true;
    show_selected();
    invalidate_range();
    return true;
}

// --- The variable and the mode ---

void show_variable_items(bool show)
{
    // Relies on the item numbers from kMovieRange to kMovieUpperEnd being consecutive and all
    // belonging to the variable's part of the dialog.
    for (SInt16 item = kMovieRange; item <= kMovieUpperEnd; ++item)
        show_item_range(dialog(), item, item, show);
    show_item_range(dialog(), kMovieName, kMovieName, show);
}

// The variable already in use cannot be picked again, so both lists must be redrawn whenever
// value_0 changes.
bool current_variable_choosable(SInt16 entity) { return !work() || entity != work()->value_0; }

void choose_variable()
{
    const std::vector<SInt16> rows = selected_list_rows(g.lists.allow);
    if (rows.empty())
        return;
    const SInt16 entity = list_row_value(g.lists.allow, rows.front());
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    if (has_variable() && !ask(kMessages, 6))
        return;
    // The new record is made before the old one is dropped, so when memory runs out the current
    // variable and its markers survive.
    Handle fresh = new_movie_record();
    if (!fresh)
        return;
    drop_record(g.work);
    g.work = fresh;
    // The range starts from the user's own limits when the entity has them switched on, otherwise
    // from the extremes of the last run.
    const bool user = (*e)->range_mode != 0;
    double low = (*e)->stat_values[user ? kStatUserLow : kStatLastRunLow];
    double high = (*e)->stat_values[user ? kStatUserHigh : kStatLastRunHigh];
    // Either figure may be missing or the two may be equal, yet the range must have a width, since
    // rescale_entries divides by it. Low 5 and high 5 become 5 to 6; two values that are not
    // finite become 0 to 1.
    if (!std::isfinite(low))
        low = 0;
    if (!std::isfinite(high) || high <= low)
        high = low + 1;
    Movie_Attach *a = work();
    a->value_0 = entity;
    a->value_12 = low;
    a->value_20 = high;
    a->value_28 = 0;
    movie_attach_entry(a, 0)->value = low;
    set_list_values(g.lists.selected, {entity});
    redraw_list(g.lists.allow);
    deselect_list(g.lists.allow);
    show_variable_items(true);
    show_all_fields();
    focus_field(kMovieLow);
    invalidate_range();
    // Going back to the variable the object came with is no change of variable, but the markers
    // and range are new all the same, so the other three flags are set regardless.
    g.variable_changed = entity != g.original_variable;
    g.entries_changed = g.range_changed = g.files_changed = true;
}

void remove_variable()
{
    if (!ask(kMessages, 6))
        return;
    Handle fresh = new_movie_record();
    if (!fresh)
        return;
    drop_record(g.work);
    g.work = fresh;
    set_list_values(g.lists.selected, {});
    redraw_list(g.lists.allow);
    show_variable_items(false);
    focus_field(kMovieFocus);
    g.variable_changed = g.original_variable >= 0;
}

void set_mode(bool run_mode)
{
    g.run_mode = run_mode;
    set_item_control_value(dialog(), kMovieThresholdMode, run_mode ? 0 : 1);
    set_item_control_value(dialog(), kMovieRunMode, run_mode ? 1 : 0);
    // Compared with the mode at the opening, so switching there and back leaves the dialog
    // unmodified in this respect.
    g.mode_changed = run_mode != g.original_run_mode;
}

// --- Accepting and closing ---

void close_dialog()
{
    // The lists are closed while their window still exists. The rest undoes the opening: the edit
    // handler, the menus and the begin_modal. The working record is not freed here, so callers
    // must have settled it first.
    close_define_lists(&g.lists);
    if (g.dialog) {
        SetWRefCon(g.dialog, 0);
        DisposeDialog(g.dialog);
    }
    g.dialog = nullptr;
    set_dialog_edit_handler(nullptr);
    enable_menus_after_dialog();
    end_modal();
    g.done = true;
}

void cancel()
{
    drop_record(g.work);
    g.work = nullptr;
    g.accepted = false;
    close_dialog();
}

void accept()
{
    // The field still being edited is taken first; a refused number keeps the dialog open and
    // nothing reaches the object.
    if (!commit_field())
        return;
    if (has_variable())
        for (SInt16 i = 0; i < count(); ++i)
            if (!media_names_file(entry(i))) {
                if (!show_message_alert(912, dialog_string(kMessages, 18).c_str()))
                    return;
                // One question covers all entries without a movie. Declining it returns to the
                // dialog with everything kept.
                break;
            }
    diagram_struct *o = object_record(g.object);
    if (!o) {
        cancel();
        return;
    }
    // Must come before the first change to the object, since mark_if_changed is asked after the
    // last one.
    const Form_Watch form;
    Handle old = o->movies;
    // Detached before it is disposed of, so the object does not point at a freed record in the
    // meantime.
    o->movies = nullptr;
    // Read before the old record is dropped, because drop_record overwrites value_2 with -1.
    const SInt16 followed = old && GetHandleSize(old) >= Size(sizeof(Movie_Attach))
                                ? reinterpret_cast<Movie_Attach *>(*old)->value_2
                                : SInt16(-1);
    drop_record(old);
    if (!has_variable()) {
        drop_record(g.work);
    } else {
        Movie_Attach *a = work();
        a->value_32 = SInt16(g.run_mode ? (a->value_32 | kRunMovieFlag) : (a->value_32 & ~kRunMovieFlag));
        // The run history followed belongs to the variable, so it is carried over only when the
        // variable is the one the object came with.
        a->value_2 = a->value_0 == g.original_variable ? followed : SInt16(-1);
        // The object's address is looked up again after the disposals, and again after the picture
        // goes, instead of trusting a pointer taken before them.
        o = object_record(g.object);
        o->movies = g.work;
        // The movies take the place of a picture the object held; a sector holds its contents.
        if (Handle picture = o->picture; picture && picture_tab_has_content(picture)) {
            o->picture = nullptr;
            dispose_picture_tab(picture);
            o = object_record(g.object);
        }
        if (o->kind == 'g') {
            o->flag_word = SInt16(o->flag_word & ~kFrameAnimate);
            set_sector_holds_contents(g.object);
        }
        for (SInt16 i = 0; i < count(); ++i)
            if (Handle movie = tab_movie(entry(i)))
                place_object_movie(movie, g.object);
        show_object_movie(g.object, true);
    }
    // By now the record belongs to the object or has been dropped, so the dialog gives up its
    // handle.
    g.work = nullptr;
    g.accepted = true;
    form.mark_if_changed();
    const SInt16 object = g.object;
    close_dialog();
    inval_object(object);
}

// Enter and Command-Return accept a modified dialog, otherwise they cancel it.
void default_key()
{
    if (modified()) {
        flash_button(dialog(), kMovieOK);
        accept();
    } else {
        flash_button(dialog(), kMovieCancel);
        cancel();
    }
}

void draw_button_frame(DialogPtr d, SInt16 item)
{
    const bool around_ok = item == kMovieOKFrame;
    // Exactly one of the two frames is drawn: around OK when something has changed, around Cancel
    // when nothing has. This matches what default_key does.
    if (around_ok == modified())
        draw_default_button_outline(d, around_ok ? kMovieOK : kMovieCancel);
}

void draw_allow_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.allow, true); }
void draw_select_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.selected, false); }

// A file of an entry that is no longer where it was is told by name; the entry keeps it.
void report_missing_files()
{
    for (SInt16 i = 0; i < count(); ++i) {
        const Media_Tab *m = entry(i);
        if (!m || !media_names_file(m))
            continue;
        std::error_code ec;
        // Only the stored path is tested, and a path that cannot be examined counts as missing.
        // The dialog's answer is not used, so whichever button is pressed, the entry stays.
        if (!std::filesystem::exists(mac_roman_to_utf8(entry_path(m)), ec))
            ask_missing_media(formatted(kMessages, 19, entry_file_name(m)));
    }
}

} // namespace

// --- Working routines ---

std::string format_movie_value(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    // Four digits are cut to two when the number needs an exponent, to keep the text short:
    // 3.14159 gives "3.142", while 123456 would give "1.235e+05" and is shown as "1.2e+05".
    if (std::strchr(text, 'e'))
        std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

SInt16 movie_marker_pixel(double value) { return value_pixel(axis(), value); }

Point movie_marker_point(SInt16 i)
{
    if (!dialog() || !entry(i))
        return Point{0, 0};
    const Rect r = range_rect();
    // Point takes the vertical first. This height is on the marker's stem, inside its hit area and
    // above the strip where a press adds a marker.
    return Point{SInt16(r.bottom - 60), marker_x(r, entry(i)->value)};
}

Point movie_scale_point(SInt16 pixel)
{
    const Rect r = dialog() ? range_rect() : Rect{};
    // Inside the strip that adds markers, with the horizontal offset that add_marker subtracts
    // again. A marker whose hit area covers the point still takes the press first.
    return Point{SInt16(r.bottom - 3), SInt16(r.left + 10 + pixel)};
}

SInt16 movie_dialog_entry_count() { return count(); }
SInt16 movie_dialog_selected_entry() { return selected(); }
double movie_dialog_threshold(SInt16 i) { return entry(i) ? entry(i)->value : NAN; }
bool movie_dialog_modified() { return modified(); }
bool movie_dialog_open() { return g.dialog != nullptr; }
DialogPtr movie_dialog_window() { return g.dialog; }

// --- The hooks ---

bool is_movie_dialog(WindowPtr window) { return window && window == g.dialog; }

// Returns false for a key that was dealt with or swallowed here, and true when the event is to go
// on to the dialog. A character for a number field is noted as a change before it is let through.
bool movie_dialog_filter(const EventRecord *event)
{
    if (!dialog() || !event)
        return true;
    g.event = *event;
    if (event->what == mouseDown) {
        SetPort(dialog());
        return true;
    }
    if (event->what != keyDown && event->what != autoKey)
        return true;
    const UInt8 ch = UInt8(event->message & charCodeMask);
    const UInt8 code = UInt8((event->message & keyCodeMask) >> 8);
    const bool command = (event->modifiers & cmdKey) != 0;
    SetPort(dialog());
    // The caret moved to another number field without a click: the one left is taken first.
    const SInt16 caret = SInt16(reinterpret_cast<DialogPeek>(dialog())->editField + 1);
    // The dialog record stores the edit item's number less one, hence the 1 added above. An item
    // outside the three number fields, kMovieFocus included, counts as no field.
    const SInt16 now = caret >= kMovieLow && caret <= kMovieThreshold ? caret : SInt16(0);
    if (now != g.field) {
        if (!commit_field())
            return false;
        // The values shown again replaced the new field's text: it is taken whole.
        if (now)
            focus_field(now);
        g.field = now;
    }
    // Enter arrives as character 3, apart from Return, which without Command only commits the
    // field further down.
    if (ch == 0x03 || (command && ch == '\r')) {
        default_key();
        return false;
    }
    // Clear is told by its key code and must be tested before Escape: both keys give the character
    // 0x1B, so in the other order Clear would cancel the dialog.
    if (code == kClearKeyCode || (command && ch == '\b')) {
        if (!delete_selected_marker() && g.field)
            DialogDelete(dialog());
        update_buttons();
        return false;
    }
    if (ch == 0x1B || (command && ch == '.')) {
        flash_button(dialog(), kMovieCancel);
        cancel();
        return false;
    }
    if (command) {
        // The Edit menu's keys within the number field being edited; other menus are off.
        const char lower = char(std::tolower(ch));
        if (lower == 'x')
            movie_dialog_edit(kCutItem);
        else if (lower == 'c')
            movie_dialog_edit(kCopyItem);
        else if (lower == 'v')
            movie_dialog_edit(kPasteItem);
        // Every Command key ends here, whether it matched or not, so none is typed into a field as
        // a letter.
        return false;
    }
    if (ch == '\b' && !g.field) {
        if (!delete_selected_marker())
            SysBeep(1);
        update_buttons();
        return false;
    }
    if (ch == '\r') {
        commit_field();
        return false;
    }
    if (ch == '\t') {
        if (commit_field() && has_variable()) {
            // Tab goes round from low to high to threshold and back to low; with no field being
            // edited it starts at low. A refused number keeps the caret where it is.
            const SInt16 next = g.field == kMovieLow ? kMovieHigh : g.field == kMovieHigh ? kMovieThreshold : kMovieLow;
            focus_field(next);
        }
        return false;
    }
    // With no number field active the caret sits in kMovieFocus, and typed characters are
    // swallowed so that they do not land there.
    if (!g.field)
        return false;
    field_typed();
    update_buttons();
    return true;
}

void movie_dialog_item(SInt16 item)
{
    if (!dialog())
        return;
    SetPort(dialog());
    const EventRecord event = g.event;
    switch (item) {
    case kMovieOK: accept(); return;
    // Cancel skips the commit, so an invalid number cannot keep the user in the dialog.
    case kMovieCancel: cancel(); return;
    case kMovieLow:
    case kMovieHigh:
    case kMovieThreshold:
        // Moving to another field first takes the one being left. On a refusal commit_field has
        // put the caret back, and g.field must keep naming the old field.
        if (item != g.field && !commit_field())
            return;
        g.field = item;
        break;
    case kMovieFocus: g.field = 0; break;
    default:
        if (!commit_field())
            return;
        break;
    }
    switch (item) {
    case kMovieAllowList: {
        Point local = event.where;
        GlobalToLocal(&local);
        if (click_allow_list(&g.lists, event, local, true))
            choose_variable();
        break;
    }
    case kMovieSelectList: {
        Point local = event.where;
        GlobalToLocal(&local);
        click_selected_list(&g.lists, event, local);
        break;
    }
    case kMovieSelect: choose_variable(); break;
    case kMovieRange: range_finder_click(event); break;
    case kMovieRemove: remove_variable(); break;
    case kMovieThresholdMode: set_mode(false); break;
    case kMovieRunMode: set_mode(true); break;
    default: break;
    }
    if (dialog())
        update_buttons();
}

void click_movie_dialog(const EventRecord *event)
{
    if (!dialog() || !event)
        return;
    WindowPtr window = nullptr;
    // Only a press in the title bar of this dialog does anything here: it drags the window.
    if (FindWindow(event->where, &window) == inDrag && window == dialog())
        DragWindow(dialog(), event->where, nullptr);
}

bool movie_dialog_edit(SInt16 edit_item)
{
    if (!dialog())
        return false;
    SetPort(dialog());
    switch (edit_item) {
    case kCutItem:
    case kCopyItem:
        if (!g.field)
            break;
        if (edit_item == kCutItem) {
            DialogCut(dialog());
            field_typed();
        } else {
            DialogCopy(dialog());
        }
        // Cut and copy fill TextEdit's private scrap only. The clipboard is emptied and then given
        // that text, so other windows and programs can paste it.
        ZeroScrap();
        TEToScrap();
        break;
    case kPasteItem: {
        if (!g.field)
            break;
        // The field takes the clipboard's text only while the two stay within 256 characters.
        SInt32 offset = 0;
        const SInt32 length = GetScrap(nullptr, FOUR_CC('T', 'E', 'X', 'T'), &offset);
        // A null handle makes GetScrap return just the length, negative when the clipboard holds
        // no text, which is refused with the same message. The field's whole text counts, a
        // selection about to be replaced included: 10 characters leave room for 246, and 247 are
        // refused.
        if (length < 0 || field_text(dialog(), g.field).size() + size_t(length) > kFieldPasteLimit) {
            tell(kRefusals, 1);
            break;
        }
        // DialogPaste inserts from TextEdit's private scrap, so the clipboard has to be brought
        // over first.
        TEFromScrap();
        DialogPaste(dialog());
        field_typed();
        break;
    }
    case kClearItem:
        if (!delete_selected_marker() && g.field)
            DialogDelete(dialog());
        break;
    default: return false;
    }
    update_buttons();
    // True also when no field was active and nothing happened: the command belongs to the dialog
    // either way. False is left for other commands or a closed dialog.
    return true;
}

// --- Opening and the pump ---

bool movie_attachment_dialog(SInt16 object)
{
    diagram_struct *o = object_record(object);
    // There is a single state for the dialog, so a second opening is refused while one is up.
    if (g.dialog || !o)
        return false;
    g = Dialog_State{};
    g.object = object;
    g.had_record = o->movies != nullptr;
    // All editing happens on a copy or on a fresh record, so a cancel has nothing to restore in
    // the object.
    g.work = o->movies ? copy_record(o->movies) : new_movie_record();
    if (!work()) {
        drop_record(g.work);
        g = Dialog_State{};
        return false;
    }
    g.original_variable = work()->value_0;
    g.original_run_mode = (work()->value_32 & kRunMovieFlag) != 0;
    g.run_mode = g.original_run_mode;

    begin_modal();
    static const Kit_User_Item items[] = {
        {kMovieAllowList, draw_allow_list},
        {kMovieSelectList, draw_select_list},
        {kMovieRange, draw_range_finder_item},
        {kMovieOKFrame, draw_button_frame},
        {kMovieCancelFrame, draw_button_frame},
    };
    Kit_Dialog kit;
    DialogPtr d = open_kit_dialog(&kit, kMovieDialog, items, std::size(items));
    if (!d) {
        // Each failure past this point undoes what was done before it: the window if it exists,
        // the modal state, then the working record.
        end_modal();
        drop_record(g.work);
        g = Dialog_State{};
        return false;
    }
    g.dialog = d;
    SetWRefCon(d, reinterpret_cast<long>(g.work));
    Define_List_Rules rules;
    rules.choosable = current_variable_choosable;
    if (!open_define_lists(&g.lists, d, kMovieAllowList, kMovieSelectList, false, rules)) {
        DisposeDialog(d);
        end_modal();
        drop_record(g.work);
        g = Dialog_State{};
        return false;
    }
    fill_allow_list_from_index(&g.lists);
    if (has_variable())
        set_list_values(g.lists.selected, {work()->value_0});
    show_variable_items(has_variable());
    if (has_variable()) {
        show_all_fields();
        focus_field(kMovieLow);
    } else {
        focus_field(kMovieFocus);
    }
    // Called with the mode the object came with, so it sets the two buttons and leaves
    // mode_changed false.
    set_mode(g.run_mode);
    update_buttons();

    ShowWindow(d);
    SelectWindow(d);
    disable_menus_for_dialog();
    // Disabling the menus takes the Edit commands with it, so the four the dialog handles are
    // enabled again afterwards.
    if (MenuHandle edit = GetMenuHandle(kEditMenu))
        for (SInt16 item : {kCutItem, kCopyItem, kPasteItem, kClearItem})
            EnableItem(edit, item);
    set_dialog_edit_handler(movie_dialog_edit);
    DrawMenuBar();
    report_missing_files();

    // The program's own pump routes the dialog's events through the hooks until it closes.
    while (!g.done) {
        // Asked to quit: the dialog ends as cancelled, and the request waits for the main loop.
        if (take_quit_request()) {
            cancel();
            // Taking the request cleared it, so it is made again for the main loop to find once
            // the dialog is gone.
            request_quit();
            break;
        }
        // A press in the menu bar reaches only the Edit menu, whose choices come to the dialog.
        EventRecord press;
        WindowPtr where = nullptr;
        // EventAvail only looks at the press. It is removed from the queue when it lies in the
        // menu bar, and otherwise stays there for pump_event.
        if (EventAvail(mDownMask, &press) && FindWindow(press.where, &where) == inMenuBar) {
            GetNextEvent(mDownMask, &press);
            dialog_menu_bar_click(press);
            continue;
        }
        if (pump_event(0xFFFF))
            continue;
        if (g.done)
            break;
        if (run_modal_idle_hook(g.dialog))
            continue;
        // Without this the loop would wait for ever when no more input can arrive; cancel sets
        // done and ends it.
        if (no_dialog_input_will_come())
            cancel();
    }
    // Read before the state is reset, which would turn it back to false.
    const bool accepted = g.accepted;
    g = Dialog_State{};
    return accepted;
}

void install_movie_dialog()
{
    Story_Hooks &hooks = story_hooks();
    hooks.is_movie_dialog = is_movie_dialog;
    hooks.movie_dialog_filter = movie_dialog_filter;
    hooks.movie_dialog_item = movie_dialog_item;
    hooks.click_movie_dialog = click_movie_dialog;
    hooks.movie_dialog_edit = movie_dialog_edit;
    // The answer is turned round for this caller: true means the dialog was cancelled or could not
    // open, false that it was accepted.
    editing_seams().open_movie_attachment = [](SInt16 object) { return !movie_attachment_dialog(object); };
}
