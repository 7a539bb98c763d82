// Entries that several modules fill in turn (kind clicks, typing into the active object, zoom
// changes, device records): each module's routine handles what is its own and passes the rest to
// the routine it found in the entry. Installing a routine that is already in the chain leaves
// the chain as it is, so a start-up run twice in one process never makes a routine pass to
// itself.
#pragma once

#include <map>

// Puts `routine` in front of the entry, keeping what was there in `previous` (the routine's own
// link, which it calls for what is not its own). Nothing changes when the entry already leads
// to `routine`.
template <typename Fn> void chain_handler(Fn &entry, Fn routine, Fn &previous)
{
    // Each chained routine and the link it passes on through; a routine not listed passes
    // nothing on (a plain entry or a test's fake), which ends the walk.
    static std::map<Fn, Fn *> links;
    for (Fn f = entry; f;) {
        if (f == routine)
            return;
        const auto link = links.find(f);
        if (link == links.end())
            break;
        f = *link->second;
    }
    links[routine] = &previous;
    previous = entry;
    entry = routine;
}
