// Sections: access; the selection; posters; searching; thresholds; tabs.
#include "interface/posters/poster_records.h"

#include "engine/kernel/step.h"
#include "interface/posters/poster_media.h"
#include "store/interface/interface_services.h"
#include "store/interface/record_disposal.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Keeps a poster's thresholds sorted by value in two direction lists, and reads and changes the
// tabs they hold. Handles become record pointers through info and poster_tab, which answer null
// for a handle that is null, empty or too small. Adding and deleting go through insert_sorted and
// take_out, which create a direction list for its first threshold and free it with its last.
// Blocks behind handles can move when memory is allocated, so record pointers are fetched anew
// after such calls. One selection, g_selection, serves the whole program, and selected_threshold
// checks it against the given poster before answering.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr SInt32 kListCapacity = 10;

// --- Access ---

Poster_Info *info(Handle poster)
{
    // A block shorter than a Poster_Info is treated like no poster. The pointer answered leads
    // into a relocatable block, so it holds just until something allocates memory.
    return poster && *poster && GetHandleSize(poster) >= Size(sizeof(Poster_Info))
               ? reinterpret_cast<Poster_Info *>(*poster)
               : nullptr;
}

// Answers the address of the list pointer, not the list, so callers can store a list that was
// created, moved or freed. That address lies inside the poster's own block, which is why
// insert_sorted asks for it again after calls that may allocate.
LIST **list_slot_of(Handle poster, SInt16 direction)
{
    Poster_Info *p = info(poster);
    if (!p)
        return nullptr;
    return direction == kRising ? &p->tabs_0 : &p->tabs_4;
}

List_Handle threshold_in(LIST *list, SInt32 position)
{
    List_Handle t = nullptr;
    // The list's end is not a valid position, so a search that found nothing turns into a null
    // threshold here.
    if (list_valid(position, list))
        std::memcpy(&t, list_item(position, list), sizeof t);
    return t;
}

// --- The selection ---

struct Selection {
    // Kept beside the handle so that selected_threshold knows which list to search; move_threshold
    // has to update it.
    SInt16 direction = kNoDirection;
    List_Handle threshold = nullptr;
};
Selection g_selection;

void select(SInt16 direction, List_Handle threshold)
{
    g_selection = threshold ? Selection{direction, threshold} : Selection{};
}

// The LIST position of the threshold in the list; the end when absent.
SInt32 position_of(LIST *list, List_Handle threshold)
{
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        if (threshold_in(list, p) == threshold)
            return p;
    return list_end(list);
}

// --- Searching ---

// The first position whose threshold value is not below the value (the list's end when none).
SInt32 sorted_position(LIST *list, double value)
{
    // An equal value stops the scan too. In a list of 0, 10, 20 the value 10 gives the position of
    // 10, 15 gives that of 20, and 25 gives the end.
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        if (!(threshold_value(threshold_in(list, p)) < value))
            return p;
    return list_end(list);
}

// The position of the threshold at exactly the value; the end when none.
SInt32 exact_position(LIST *list, double value)
{
    const SInt32 p = sorted_position(list, value);
    // sorted_position may stop at a larger value, so equality is tested as well: in 0, 10, 20 a
    // search for 15 stops at 20 and answers the end.
    return p != list_end(list) && threshold_value(threshold_in(list, p)) == value ? p : list_end(list);
}

LIST *direction_list(Handle poster, SInt16 direction)
{
    LIST **slot = list_slot_of(poster, direction);
    return slot ? *slot : nullptr;
}

// Inserts the threshold at its sorted place in the direction list, creating the list; false
// when memory fails.
bool insert_sorted(Handle poster, SInt16 direction, List_Handle threshold)
{
    if (!list_slot_of(poster, direction))
        return false;
    if (!*list_slot_of(poster, direction)) {
        LIST *made = list_create(nullptr, kListCapacity, kElementAddressSize, kElementHandle);
        if (!made)
            return false;
        *list_slot_of(poster, direction) = made;
    }
    LIST *list = *list_slot_of(poster, direction);
    SInt32 at = sorted_position(list, threshold_value(threshold));
    // The slot is written again afterwards because a list that grew may have a new address, and
    // the poster would otherwise keep the old one.
    if (!list_reserve_at(&list, &at)) // may move the list
        return false;
    *list_slot_of(poster, direction) = list;
    note_poster_edit();
    return list_insert(&threshold, at, list) != list_end(list);
}

// Takes the threshold at the position out of the list; an emptied list is freed.
void take_out(Handle poster, SInt16 direction, SInt32 position)
{
    LIST *list = direction_list(poster, direction);
    note_poster_edit();
    // Just the handle leaves the list; the threshold itself lives on. That lets move_threshold
    // keep it in the other list and leaves delete_threshold to dispose of it.
    list_remove(position, list);
    if (list_is_empty(list)) {
        // The slot must be cleared along with the list, since direction_list would otherwise hand
        // the freed list to the next search.
        list_dispose(list);
        *list_slot_of(poster, direction) = nullptr;
    }
}

void dispose_threshold(List_Handle threshold)
{
    list_cursor_dispose(threshold, [](void *tab) { dispose_poster_tab(static_cast<Handle>(tab)); });
}

// A threshold holding one new text tab at the value; null when memory fails.
List_Handle new_threshold(double value)
{
    Handle tab = new_poster_tab(kTabText, value);
    if (!tab)
        return nullptr;
    LIST *tabs = list_create(nullptr, 1, kElementAddressSize, kElementHandle);
    // An insertion that answers the end has failed. Disposing of the LIST does not free the tab,
    // so the tab is freed separately.
    if (!tabs || list_insert(&tab, list_end(tabs), tabs) == list_end(tabs)) {
        if (tabs)
            list_dispose(tabs);
        dispose_poster_tab(tab);
        return nullptr;
    }
    List_Handle t = list_cursor_create(tabs, nullptr); // frees the LIST when it fails
    if (!t)
        dispose_poster_tab(tab);
    return t;
}

double nearest(Handle poster, SInt16 direction, double value, bool above)
{
    LIST *list = direction_list(poster, direction);
    // Starts from the infinity on the searched side, which is also the answer when nothing lies
    // there. The comparisons are strict, so a threshold at the value itself is skipped: with 0,
    // 50, 80 and the value 50, the answers are 80 above and 0 below.
    double best = above ? kInfinity : -kInfinity;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        const double v = threshold_value(threshold_in(list, p));
        if (above ? (v > value && v < best) : (v < value && v > best))
            best = v;
    }
    return best;
}

// --- Tabs ---

void dispose_if_set(Handle h)
{
    if (h)
        DisposeHandle(h);
}

bool text_kind(SInt16 kind) { return kind == kTabText || kind == kTabSound; }

std::string counted_name(const File_Location &location)
{
    // The name is a counted string: its first byte is the length, and 0 gives an empty string.
    return std::string(reinterpret_cast<const char *>(location.name + 1), location.name[0]);
}

} // namespace

// --- Posters ---

Handle new_poster()
{
    Handle poster = NewHandleClear(Size(sizeof(Poster_Info)));
    if (!poster)
        return nullptr;
    info(poster)->value_8 = 0;
    info(poster)->value_16 = 100;
    if (!add_threshold(poster, kRising, 0)) {
        dispose_poster_records(poster);
        return nullptr;
    }
    return poster;
}

bool poster_is_untouched(Handle poster)
{
    const Poster_Info *p = info(poster);
    if (!p || p->value_8 != 0 || p->value_16 != 100 || list_count(p->tabs_4) != 0 || list_count(p->tabs_0) != 1)
        return false;
    // Read after the counts have passed, so there is exactly one rising threshold here. A
    // threshold without a first tab counts as touched.
    List_Handle t = threshold_in(p->tabs_0, list_first(p->tabs_0));
    auto tab = static_cast<Handle>(list_cursor_nth(t, 0));
    return tab && tab_value(tab) == 0 && tab_kind(tab) == kTabText && tab_text(tab).empty();
}

double poster_low(Handle poster) { return info(poster) ? info(poster)->value_8 : -kInfinity; }
double poster_high(Handle poster) { return info(poster) ? info(poster)->value_16 : kInfinity; }
void set_poster_low(Handle poster, double value)
{
    if (info(poster))
        info(poster)->value_8 = value;
}
void set_poster_high(Handle poster, double value)
{
    if (info(poster))
        info(poster)->value_16 = value;
}

SInt32 poster_threshold_count(Handle poster)
{
    return list_count(direction_list(poster, kRising)) + list_count(direction_list(poster, kFalling));
}

LIST *poster_thresholds(Handle poster, SInt16 direction) { return direction_list(poster, direction); }

void set_entity_poster(SInt16 entity, Handle *poster)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    // The old poster is detached before it is disposed of, so the entity does not point at a freed
    // poster while the service runs.
    Handle old = (*e)->poster;
    (*e)->poster = nullptr;
    if (old)
        svc_dispose_poster(old);
    e = entity_at(entity);
    if (poster && *poster) {
        (*e)->poster = *poster;
        *poster = nullptr;
    }
    (*e)->poster_state = 0;
    (*e)->poster_step = 0;
    note_poster_edit();
}

void remove_entity_poster(SInt16 entity)
{
    Handle none = nullptr;
    set_entity_poster(entity, &none);
}

// --- Thresholds ---

double threshold_value(List_Handle threshold) { return tab_value(static_cast<Handle>(list_cursor_nth(threshold, 0))); }

List_Handle threshold_at(Handle poster, SInt16 direction, double value)
{
    LIST *list = direction_list(poster, direction == kRising ? kRising : kFalling);
    return threshold_in(list, exact_position(list, value));
}

Handle threshold_tab_at(Handle poster, SInt16 direction, double value)
{
    return threshold_current_tab(threshold_at(poster, direction, value));
}

Handle threshold_current_tab(List_Handle threshold) { return static_cast<Handle>(list_cursor_current(threshold)); }

SInt16 threshold_directions(Handle poster, double value)
{
    // The bits match the direction constants: thresholds in both lists give 1 | 2 = 3, which is
    // kBothDirections, and none gives kNoDirection.
    return SInt16((threshold_at(poster, kRising, value) ? 1 : 0) | (threshold_at(poster, kFalling, value) ? 2 : 0));
}

bool threshold_is_empty(Handle poster, SInt16 direction, double value)
{
    List_Handle t = threshold_at(poster, direction, value);
    for (SInt32 i = 0; i < list_cursor_count(t); ++i)
        if (tab_has_content(static_cast<Handle>(list_cursor_nth(t, i))))
            return false;
    return true;
}

bool add_threshold(Handle poster, SInt16 direction, double value)
{
    direction = direction == kRising ? kRising : kFalling;
    // Refusing a value the list already has keeps the values of one direction distinct, so an
    // exact search can mean one threshold only. The other direction may still hold the same value.
    if (!info(poster) || threshold_at(poster, direction, value))
        return false;
    List_Handle t = new_threshold(value);
    if (!t)
        return false;
    if (!insert_sorted(poster, direction, t)) {
        dispose_threshold(t);
        return false;
    }
    select(direction, t);
    return true;
}

void delete_threshold(Handle poster, SInt16 direction, double value)
{
    direction = direction == kRising ? kRising : kFalling;
    LIST *list = direction_list(poster, direction);
    const SInt32 p = exact_position(list, value);
    List_Handle t = threshold_in(list, p);
    if (!t)
        return;
    // The selection moves before the threshold is taken out, while p still has its neighbours. In
    // 0, 10, 20, deleting 10 selects 20 and deleting 20 selects 10. With no neighbour left, select
    // gets null and clears the selection.
    if (g_selection.threshold == t) {
        List_Handle next = threshold_in(list, list_next(p, list));
        List_Handle previous = threshold_in(list, list_prev(p, list));
        select(direction, next ? next : previous);
    }
    take_out(poster, direction, p);
    dispose_threshold(t);
}

void move_threshold(Handle poster, SInt16 from, double value, SInt16 to)
{
    from = from == kRising ? kRising : kFalling;
    to = to == kRising ? kRising : kFalling;
    if (from == to || threshold_at(poster, to, value))
        return;
    LIST *list = direction_list(poster, from);
    const SInt32 p = exact_position(list, value);
    List_Handle t = threshold_in(list, p);
    // Inserted into the new list before it leaves the old one, so a failed insertion leaves the
    // threshold where it was. Position p stays good because the insertion touches the other list.
    if (!t || !insert_sorted(poster, to, t))
        return;
    take_out(poster, from, p);
    if (g_selection.threshold == t)
        g_selection.direction = to;
}

void change_threshold_value(Handle poster, SInt16 direction, double old_value, double new_value)
{
    direction = direction == kRising ? kRising : kFalling;
    if (new_value == old_value || threshold_at(poster, direction, new_value))
        return;
    LIST *list = direction_list(poster, direction);
    const SInt32 p = exact_position(list, old_value);
    List_Handle t = threshold_in(list, p);
    if (!t)
        return;
    // The search runs with the old value still in the list, so a new value between the neighbours
    // gives p or the position after it. In 0, 10, 20, 30, changing 20 to 15 finds 20 itself and
    // changing 20 to 25 finds 30, so neither needs a move; changing 20 to 5 finds 10 and does.
    const SInt32 at = sorted_position(list, new_value);
    if (at == p || at == list_next(p, list)) {
        set_threshold_value(t, new_value); // its place stays the sorted one
        return;
    }
    note_poster_edit();
    // Taken out first and given its new value outside the list, so that the next search runs over
    // a sorted list. The selection needs no change, as it holds the same handle.
    list_remove(p, list);
    set_threshold_value(t, new_value);
    SInt32 place = sorted_position(list, new_value);
    list_insert(&t, place, list); // the removal left a free slot
}

void set_threshold_value(List_Handle threshold, double value)
{
    // All tabs get the value because threshold_value reads the first one, and another tab may
    // become first after a deletion.
    for (SInt32 i = 0; i < list_cursor_count(threshold); ++i)
        set_tab_value(static_cast<Handle>(list_cursor_nth(threshold, i)), value);
}

double next_threshold_value(Handle poster, double value)
{
    // A list with nothing above answers +infinity, so fmin picks the other one. With rising 0 and
    // 50 and falling 20, the next value after 10 is 20, and after 20 it is 50.
    return std::fmin(nearest(poster, kRising, value, true), nearest(poster, kFalling, value, true));
}
double next_threshold_value_in(Handle poster, SInt16 direction, double value)
{
    return nearest(poster, direction == kRising ? kRising : kFalling, value, true);
}
double previous_threshold_value(Handle poster, double value)
{
    return std::fmax(nearest(poster, kRising, value, false), nearest(poster, kFalling, value, false));
}
double previous_threshold_value_in(Handle poster, SInt16 direction, double value)
{
    return nearest(poster, direction == kRising ? kRising : kFalling, value, false);
}

bool select_threshold(Handle poster, SInt16 direction, double value)
{
    // The bit is tested, not equality, so kBothDirections looks in the rising list. threshold_at
    // would take the same 3 as falling.
    const SInt16 list = (direction & 1) ? kRising : kFalling;
    List_Handle t = direction == kNoDirection ? nullptr : threshold_at(poster, list, value);
    select(list, t);
    return t != nullptr;
}

List_Handle selected_threshold(Handle poster)
{
    if (!g_selection.threshold)
        return nullptr;
    LIST *list = direction_list(poster, g_selection.direction);
    // The selection may belong to another poster, so it is answered only when this poster's list
    // holds it. The search compares handles and does not follow the stored one.
    return position_of(list, g_selection.threshold) != list_end(list) ? g_selection.threshold : nullptr;
}

double selected_threshold_value(Handle poster)
{
    List_Handle t = selected_threshold(poster);
    return t ? threshold_value(t) : kInfinity;
}

SInt16 selected_threshold_direction(Handle poster)
{
    return selected_threshold(poster) ? g_selection.direction : SInt16(kNoDirection);
}

// --- Tabs ---

Poster_Tab *poster_tab(Handle tab)
{
    return tab && *tab && GetHandleSize(tab) >= Size(sizeof(Poster_Tab)) ? reinterpret_cast<Poster_Tab *>(*tab)
                                                                           : nullptr;
}

Handle new_poster_tab(SInt16 kind, double value)
{
    Handle tab = NewHandleClear(Size(sizeof(Poster_Tab)));
    if (!tab)
        return nullptr;
    Poster_Tab *t = poster_tab(tab);
    t->tab_kind = kind;
    t->media.value = value;
    t->value_290 = kTimingEvery;
    t->value_292 = 1;
    return tab;
}

double tab_value(Handle tab) { return poster_tab(tab) ? poster_tab(tab)->media.value : 0; }
void set_tab_value(Handle tab, double value)
{
    if (poster_tab(tab))
        poster_tab(tab)->media.value = value;
    note_poster_edit();
}

SInt16 tab_kind(Handle tab) { return poster_tab(tab) ? poster_tab(tab)->tab_kind : SInt16(0); }

void set_tab_kind(Handle tab, SInt16 kind)
{
    Poster_Tab *t = poster_tab(tab);
    if (!t || t->tab_kind == kind)
        return;
    // The value lives inside the media part, which is replaced as a whole below. Without saving it
    // and writing it back, the tab would no longer carry its threshold's value.
    const double value = t->media.value;
    if (t->tab_kind == kTabMovie)
        svc_close_media(kMediaMovie, tab);
    t = poster_tab(tab);
    if (t->tab_kind == kTabPicture) {
        dispose_picture_data(t->media.data);
    } else {
        dispose_if_set(t->media.data);
        if (text_kind(t->tab_kind))
            t->value_280 &= ~kTabBeeps;
    }
    dispose_if_set(t->media.alias);
    t->media = Media_Tab{};
    t->media.value = value;
    t->tab_kind = kind;
}

SInt16 tab_timing(Handle tab) { return poster_tab(tab) ? poster_tab(tab)->value_290 : SInt16(0); }
void set_tab_timing(Handle tab, SInt16 timing)
{
    if (poster_tab(tab))
        poster_tab(tab)->value_290 = timing;
}

double tab_interval(Handle tab) { return poster_tab(tab) ? poster_tab(tab)->value_292 : 1; }
void set_tab_interval(Handle tab, double interval)
{
    // Adding 0.5 and truncating turns 2.4 into 2 and 2.5 into 3. The clamp keeps the conversion to
    // SInt16 in range, so 40000 is stored as 32767.
    if (poster_tab(tab))
        poster_tab(tab)->value_292 = SInt16(std::clamp(std::trunc(interval + 0.5), -32768.0, 32767.0));
}

std::string tab_text(Handle tab)
{
    const Poster_Tab *t = poster_tab(tab);
    if (!t || !text_kind(t->tab_kind) || !t->media.data || !*t->media.data)
        return {};
    // The handle's size bounds the scan, so text without a closing zero is still read within its
    // block.
    const Size size = GetHandleSize(t->media.data);
    return std::string(*t->media.data, strnlen(*t->media.data, size_t(size)));
}

void set_tab_text(Handle tab, const std::string &text)
{
    Poster_Tab *t = poster_tab(tab);
    if (!t || !text_kind(t->tab_kind))
        return;
    // Empty text is stored as no data handle at all. The field is cleared before allocating, so a
    // failed NewHandle leaves the tab without text and not with a freed handle.
    dispose_if_set(t->media.data);
    t->media.data = nullptr;
    if (text.empty())
        return;
    Handle made = NewHandle(Size(text.size() + 1));
    if (!made)
        return;
    std::memcpy(*made, text.c_str(), text.size() + 1);
    // NewHandle may have moved the tab's block, so t is no longer used and the record is reached
    // through the handle again.
    poster_tab(tab)->media.data = made;
}

Handle poster_movie_tab(Handle tab) { return tab_kind(tab) == kTabMovie && poster_tab(tab) ? tab : nullptr; }
Handle tab_picture(Handle tab) { return tab_kind(tab) == kTabPicture && poster_tab(tab) ? tab : nullptr; }
Handle tab_movie_media(Handle tab) { return poster_movie_tab(tab) ? poster_tab(tab)->media.data : nullptr; }
Handle tab_picture_media(Handle tab) { return tab_picture(tab) ? poster_tab(tab)->media.data : nullptr; }
Handle tab_sound(Handle tab) { return poster_tab(tab) ? poster_tab(tab)->sound : nullptr; }

void set_tab_sound(Handle tab, Handle sound)
{
    Poster_Tab *t = poster_tab(tab);
    if (!t)
        return;
    // The tab takes over the handle itself. The new one is stored before the old is disposed of,
    // so the tab does not hold a freed sound during that call.
    Handle old = t->sound;
    t->sound = sound;
    if (old)
        dispose_media_tab(old, kMediaSound);
    else
        poster_tab(tab)->value_280 &= ~kTabBeeps;
}

Handle tab_sound_media(Handle tab)
{
    Handle sound = tab_sound(tab);
    return sound && *sound && GetHandleSize(sound) >= Size(sizeof(Media_Tab))
               ? reinterpret_cast<Media_Tab *>(*sound)->data
               : nullptr;
}

std::string tab_sound_name(Handle tab)
{
    Handle sound = tab_sound(tab);
    if (!sound || !*sound || GetHandleSize(sound) < Size(sizeof(Media_Tab)))
        return {};
    return counted_name(reinterpret_cast<Media_Tab *>(*sound)->location);
}

std::string tab_file_name(Handle tab) { return poster_tab(tab) ? counted_name(poster_tab(tab)->media.location) : std::string(); }

Handle tab_location(Handle tab) { return poster_tab(tab) ? poster_tab(tab)->play_where : nullptr; }
void set_tab_location(Handle tab, Handle place)
{
    Poster_Tab *t = poster_tab(tab);
    if (!t)
        return;
    Handle old = t->play_where;
    t->play_where = place;
    // Setting the place the tab already has must not dispose of it, as the tab goes on using it.
    if (old && old != place)
        svc_play_where_dispose(old);
}

bool tab_stops_run(Handle tab) { return poster_tab(tab) && (poster_tab(tab)->value_280 & kTabStopsRun); }
void set_tab_stops_run(Handle tab, bool on)
{
    // Just the one bit changes: with value_280 at 3, switching off leaves 2, so the beep flag
    // stays.
    if (Poster_Tab *t = poster_tab(tab))
        t->value_280 = SInt16(on ? t->value_280 | kTabStopsRun : t->value_280 & ~kTabStopsRun);
}
bool tab_beeps(Handle tab) { return poster_tab(tab) && (poster_tab(tab)->value_280 & kTabBeeps); }

bool tab_has_content(Handle tab)
{
    const Poster_Tab *t = poster_tab(tab);
    if (!t)
        return false;
    switch (t->tab_kind) {
    // A text tab is judged by its text alone. The tab editor's save_tab turns a tab with a named
    // sound and no text into kTabSound, whose case looks at the sound.
    case kTabText:
        return !tab_text(tab).empty();
    case kTabMovie:
        return media_movie_loaded(tab);
    case kTabSound: {
        Handle sound = t->sound;
        // A sound record can exist without naming a file, as in the tab editor's working copy, so
        // the record alone does not count as content.
        return sound && *sound && GetHandleSize(sound) >= Size(sizeof(Media_Tab)) &&
               media_names_file(reinterpret_cast<Media_Tab *>(*sound));
    }
    case kTabPicture:
        return t->media.data != nullptr;
    default:
        return false;
    }
}

bool tab_has_display_content(Handle tab)
{
    return tab_kind(tab) != kTabSound && tab_has_content(tab);
}
