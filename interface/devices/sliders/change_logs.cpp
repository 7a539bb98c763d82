// Slider change logs and the per-run list of logged sliders.
#include "interface/devices/sliders/change_logs.h"

#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr Size kLogSize = 16;
// The three 16-bit numbers start at bytes 0, 2 and 4, the two flags are single bytes, and the
// snapshot is an 8-byte double that fills bytes 8 to 15.
enum : int { kThreshold = 0, kChanges = 2, kKind = 4, kReached = 6, kFired = 7, kSnapshot = 8 };

// A handle shorter than the full record counts as no log, so the byte accesses stay inside the
// block.
bool usable(Handle log) { return log && *log && GetHandleSize(log) >= kLogSize; }

UInt8 *bytes(Handle log) { return reinterpret_cast<UInt8 *>(*log); }

// The record is stored raw, as the older releases' files hold it: its numbers little-endian.
SInt16 get16(Handle log, int at) { return SInt16(bytes(log)[at] | (bytes(log)[at + 1] << 8)); }
// Writes byte by byte, so the stored order does not depend on the machine: 258 is stored as 2,
// then 1.
void put16(Handle log, int at, SInt16 v)
{
    bytes(log)[at] = UInt8(v);
    bytes(log)[at + 1] = UInt8(UInt16(v) >> 8);
}

double get_double(Handle log)
{
    UInt64 bits = 0;
    // Starts from the highest byte, so that byte 8 of the record ends up as the lowest 8 bits.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes(log)[kSnapshot + i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void put_double(Handle log, double v)
{
    UInt64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        bytes(log)[kSnapshot + i] = UInt8(bits);
        bits >>= 8;
    }
}

// An entry names its slider by drawing and index, and the record is looked up again at each use.
// An object that is gone, has another kind or has lost its log is then skipped.
struct Listed {
    Drawing_Handle drawing;
    SInt16 object;
};
std::vector<Listed> g_list;
// The entry where next_fired_change_log continues. It moves past a log that fired, so a second
// call does not count that slider twice.
size_t g_cursor = 0;
bool g_listed = false;

Slider_Type *listed_record(const Listed &l)
{
    Object_Handle o = drawing_object_handle(l.drawing, l.object);
    if (!o || (*o)->kind != 'J')
        return nullptr;
    Slider_Type *r = device_record_in(l.drawing, l.object);
    return r && usable(change_log(*r)) ? r : nullptr;
}

} // namespace

// --- The log record ---

Handle new_change_log()
{
    Handle log = NewHandleClear(kLogSize);
    if (log)
        put16(log, kThreshold, 1);
    return log;
}

void dispose_change_log(Handle log)
{
    if (log)
        DisposeHandle(log);
}

SInt16 change_log_threshold(Handle log) { return usable(log) ? get16(log, kThreshold) : SInt16(-1); }

void set_change_log_threshold(Handle log, SInt16 n)
{
    if (usable(log))
        put16(log, kThreshold, n);
}

SInt16 change_log_changes(Handle log) { return usable(log) ? get16(log, kChanges) : SInt16(0); }
bool change_log_reached(Handle log) { return usable(log) && bytes(log)[kReached] != 0; }
bool change_log_fired(Handle log) { return usable(log) && bytes(log)[kFired] != 0; }

void mark_change_log_fired(Handle log)
{
    if (usable(log))
        bytes(log)[kFired] = 1;
}

void count_device_change(Handle log, const Slider_Type &slider)
{
    if (!usable(log))
        return;
    // The count rises by one however often the value moved during the pause. With threshold 2 and
    // one change counted, another differing value makes it 2 and sets the reached flag, which
    // stays set until the reset.
    if (get_double(log) != slider.value_16)
        put16(log, kChanges, SInt16(get16(log, kChanges) + 1));
    if (get16(log, kChanges) >= get16(log, kThreshold))
        bytes(log)[kReached] = 1;
}

// --- Run hooks ---

void collect_sliders()
{
    // Emptying the list first keeps a new start from adding the same sliders again.
    dispose_slider_list();
    g_list.reserve(20);
    g_listed = true;
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    if (!act)
        return;
    List_Handle panels = (*act)->panels;
    for (SInt32 i = 0; i < list_cursor_count(panels); ++i) {
        auto page = static_cast<Scene_Handle>(list_cursor_nth(panels, i));
        Drawing_Handle d = page ? (*page)->drawing : nullptr;
        for (SInt16 k = first_object_index(d); k >= 0 && k < object_index_end(d); k = next_object_index(d, k)) {
            const Listed l{d, k};
            Slider_Type *r = listed_record(l);
            if (r && get16(change_log(*r), kKind) < 2)
                g_list.push_back(l);
        }
    }
    g_cursor = 0;
}

void reset_change_logs()
{
    // Clears everything behind the threshold, which is the user's setting and must survive. With
    // the fired flag gone, the log can fire again.
    for (const Listed &l : g_list)
        if (Slider_Type *r = listed_record(l))
            std::memset(*change_log(*r) + kChanges, 0, size_t(kLogSize - kChanges));
}

void snapshot_slider_values()
{
    // These values are what the next resume compares against, so they must be taken before the
    // user can move a slider.
    for (const Listed &l : g_list)
        if (Slider_Type *r = listed_record(l))
            put_double(change_log(*r), device_value(*r));
}

Handle next_fired_change_log()
{
    for (size_t i = g_cursor; i < g_list.size(); ++i) {
        Slider_Type *r = listed_record(g_list[i]);
        if (!r)
            continue;
        Handle log = change_log(*r);
        count_device_change(log, *r);
        // A log without a place is counted but not marked as fired.
        if (change_log_reached(log) && !change_log_fired(log) && jump_place(*r)) {
            mark_change_log_fired(log);
            g_cursor = i + 1;
            // The current place is captured before the caller receives the new one and moves
            // there.
            if (Handle here = svc_play_where_capture(false))
                svc_push_nav_history(here);
            return jump_place(*r);
        }
    }
    // Further calls return null until the list is rewound.
    g_cursor = g_list.size();
    return nullptr;
}

void rewind_slider_list() { g_cursor = 0; }

void dispose_slider_list()
{
    g_list.clear();
    g_list.shrink_to_fit();
    g_cursor = 0;
    g_listed = false;
}

SInt32 slider_list_count() { return SInt32(g_list.size()); }
