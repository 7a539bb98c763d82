/*
 * Allocates zeroed interface records and takes apart a start-up show, from its sound and pages
 * down to the show's own handle.
 */
#include "store/interface/interface_records.h"

#include "toolbox/memory.h"

#include <cstring>

Handle new_interface_record(Size size) { return size > 0 ? NewHandleClear(size) : nullptr; }

void dispose_startup(Handle show)
{
    if (!show)
        return;
    if (GetHandleSize(show) < Size(sizeof(Startup))) { // a block smaller than the record holds nothing of it
        DisposeHandle(show);
        return;
    }
    dispose_media_tab(reinterpret_cast<Startup *>(*show)->sound, kMediaSound);
    if (LIST *pages = reinterpret_cast<Startup *>(*show)->pages) {
        for (SInt32 p = list_first(pages); p != list_end(pages); p = list_next(p, pages)) {
            Handle page;
            // The list item holds the page's handle itself, so it is copied out.
            std::memcpy(&page, list_item(p, pages), sizeof page);
            if (!page)
                continue;
            // Too small to hold a media handle, so only the block is freed.
            if (GetHandleSize(page) < Size(sizeof(Startup_Page))) {
                DisposeHandle(page);
                continue;
            }
            auto *s = reinterpret_cast<Startup_Page *>(*page);
            // Every kind but picture, kStartupPageNone included, is disposed as a movie.
            dispose_media_tab(s->media, s->kind == kStartupPagePicture ? kMediaPicture : kMediaMovie);
            DisposeHandle(page);
        }
        list_dispose(pages);
    }
    DisposeHandle(show);
}
