// The back history of places.
#include "interface/buttons/nav_history.h"

#include "store/containers/list.h"
#include "store/model/services.h"

namespace {

// Keeps place handles in a list with the newest at the front: a push inserts there, a pop takes
// from there, and a full list drops its last entry first.
LIST *g_history = nullptr; // made on the first push, kept for the program's life

Handle entry_at(SInt32 position)
{
    Handle place = nullptr;
    list_get(&place, position, g_history);
    return place;
}

} // namespace

void push_nav_history(Handle place)
{
    if (!place)
        return;
    if (!g_history)
        g_history = list_create(nullptr, kNavHistoryCapacity, SInt32(sizeof(Handle)), kElementValue);
    if (!g_history) {
        // The push already owns the place, so one that cannot be stored is disposed here.
        svc_play_where_dispose(place);
        return;
    }
    if (list_count(g_history) >= kNavHistoryCapacity) {
        const SInt32 oldest = list_last(g_history);
        Handle gone = entry_at(oldest);
        list_remove(oldest, g_history);
        svc_play_where_dispose(gone);
    }
    list_insert(&place, list_first(g_history), g_history);
}

Handle pop_nav_history()
{
    if (list_is_empty(g_history))
        return nullptr;
    const SInt32 newest = list_first(g_history);
    Handle place = entry_at(newest);
    list_remove(newest, g_history);
    return place;
}

void clear_nav_history()
{
    // A null pop ends the loop, which works because push_nav_history never stores a null place.
    while (Handle place = pop_nav_history())
        svc_play_where_dispose(place);
}

SInt32 nav_history_count() { return list_count(g_history); }
