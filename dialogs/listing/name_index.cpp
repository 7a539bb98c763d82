/*
 * Keeps a name-sorted list of entity numbers and answers name look-ups from it by bisection. Index
 * calls go through g_names: use_sorted_names points it at a copy, marking sets its state to 0, and
 * the next sorted_entity_names or find_sorted_upper_name rebuilds through
 * ensure_sorted_entity_names before reading. Ordering, both here and in the two handle sorts,
 * comes from collate, so building and searching agree on what comes first. After a display name
 * changes, the copy must be marked stale, or look-ups still answer from the old names.
 */
#include "dialogs/listing/name_index.h"

#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_palettes.h"
#include "store/model/array_elements.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Stands in when no copy has been handed over, so g_names is never null.
Sorted_Names g_spare;
Sorted_Names *g_names = &g_spare;

void to_counted(const std::string &text, Str255 out)
{
    // One length byte counts up to 255, so longer text is cut; two names alike in their first 255
    // bytes therefore collate as equal.
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text.data(), n);
}

short collate(const std::string &a, const std::string &b)
{
    Str255 ca, cb;
    to_counted(a, ca);
    to_counted(b, cb);
    return IUCompString(ca, cb);
}

// The first n 16-bit entries of a handle, n cut to what the handle holds.
SInt16 *entries(Handle h, SInt16 *n)
{
    if (!h || !*h || *n <= 0) {
        *n = 0;
        return nullptr;
    }
    // A caller's count larger than the handle is lowered through n: a 10-byte handle with n = 8
    // gives 5 entries.
    const Size held = GetHandleSize(h) / Size(sizeof(SInt16));
    if (*n > held)
        *n = SInt16(held);
    return reinterpret_cast<SInt16 *>(*h);
}

// Sorts the entries by precomputed keys with `compare`.
template <typename Key_Of, typename Compare>
void sort_by_keys(Handle h, SInt16 n, Key_Of key_of, Compare compare)
{
    SInt16 *list = entries(h, &n);
    if (!list || n < 2)
        return;
    // Each key is built once per entry, not at every comparison. std::sort leaves the order of
    // equal keys open, unlike the stable sort of the index.
    std::vector<std::pair<std::string, SInt16>> keyed;
    keyed.reserve(std::size_t(n));
    for (SInt16 i = 0; i < n; ++i)
        keyed.emplace_back(key_of(list[i]), list[i]);
    std::sort(keyed.begin(), keyed.end(),
              [&](const auto &a, const auto &b) { return compare(a.first, b.first) < 0; });
    list = reinterpret_cast<SInt16 *>(*h);
    for (SInt16 i = 0; i < n; ++i)
        list[i] = keyed[std::size_t(i)].second;
}

std::string raw_entity_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(*e)->name || !*(*e)->name || (*e)->name_length <= 0)
        return {};
    // The stored text ends at the handle's size, at name_length or at the first zero byte,
    // whichever comes first.
    const Size held = GetHandleSize((*e)->name);
    return std::string(*(*e)->name, strnlen(*(*e)->name, std::size_t(std::min<Size>(held, (*e)->name_length))));
}

} // namespace

void use_sorted_names(Sorted_Names *names)
{
    g_names = names ? names : &g_spare;
    g_names->state = 0;
}

void mark_entity_names_stale() { g_names->state = 0; }

std::string upper_display_name(SInt16 entity)
{
    Str255 counted;
    CopyCToPStr(entity_display_name(entity), counted);
    UprString(counted, true);
    return std::string(reinterpret_cast<const char *>(counted + 1), counted[0]);
}

int compare_upper_names(const std::string &a, const std::string &b) { return collate(a, b); }

int compare_entity_display_names(SInt16 a, SInt16 b) { return collate(upper_display_name(a), upper_display_name(b)); }

void ensure_sorted_entity_names(bool)
{
    Sorted_Names &names = *g_names;
    if (names.state != 0)
        return;
    names.order.clear();
    names.keys.clear();
    std::vector<std::pair<std::string, SInt16>> keyed;
    const SInt32 slots = entity_slot_count(current_simulation_model());
    // Entity numbers are 16-bit, so slots past 32767 cannot be listed.
    for (SInt32 i = 0; i < slots && i <= 32767; ++i) {
        const SInt16 e = SInt16(i);
        if (entity_index_valid(e) && !is_array_member(e))
            keyed.emplace_back(upper_display_name(e), e);
    }
    // Equal names keep slot order, so that a look-up answers the lowest slot.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return collate(a.first, b.first) < 0; });
    names.order.reserve(keyed.size());
    names.keys.reserve(keyed.size());
    for (auto &k : keyed) {
        names.order.push_back(k.second);
        names.keys.push_back(std::move(k.first));
    }
    names.state = 2;
}

const Sorted_Names &sorted_entity_names()
{
    ensure_sorted_entity_names(false);
    return *g_names;
}

SInt16 find_sorted_upper_name(ConstStringPtr upper)
{
    if (!upper)
        return -1;
    const Sorted_Names &names = sorted_entity_names();
    const std::string key(reinterpret_cast<const char *>(upper + 1), upper[0]);
    std::size_t low = 0, high = names.order.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (collate(names.keys[middle], key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the first key not below the one sought: with keys A, B, B, D a search for B ends
    // at 1, and a search for C ends at 3, where D differs and the answer is -1.
    return low < names.order.size() && collate(names.keys[low], key) == 0 ? names.order[low] : SInt16(-1);
}

std::string object_name_text(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return {};
    if (o->kind == 'g' || o->kind == 'P')
        return std::string(frame_title_text(object));
    // For these kinds name_or_members is not read as a name; the cast below is made only for the
    // others.
    if (o->kind == 'A' || o->kind == 'S' || o->kind == 'L' || o->kind == 't' || !o->name_or_members)
        return {};
    Handle h = static_cast<Handle>(o->name_or_members);
    if (!*h)
        return {};
    return std::string(*h, strnlen(*h, std::size_t(GetHandleSize(h))));
}

void sort_objects_by_name(Handle objects, SInt16 n)
{
    sort_by_keys(objects, n, object_name_text, compare_upper_names);
}

void sort_entities_by_raw_name(Handle entities, SInt16 n)
{
    sort_by_keys(entities, n, raw_entity_name, compare_upper_names);
}
