/*
 * Makes, measures and frees the handle blocks of media attachments; the dispose functions accept
 * null and free inner handles before the block that names them.
 */
#include "store/interface/media_records.h"

#include "toolbox/memory.h"

Size movie_attach_size(SInt32 count)
{
    // Uses the in-memory struct sizes, not the stored image sizes. A count of 3 gives the head
    // plus three Media_Tab; 0 or less gives the head alone.
    return Size(sizeof(Movie_Attach)) + (count > 0 ? Size(count) * Size(sizeof(Media_Tab)) : 0);
}

Media_Tab *movie_attach_entry(Movie_Attach *attach, SInt32 i)
{
    return reinterpret_cast<Media_Tab *>(reinterpret_cast<char *>(attach) + sizeof(Movie_Attach)) + i;
}

bool media_names_file(const Media_Tab *tab) { return tab && tab->location.name[0] != 0; }

bool picture_holds_picture(const Media_Tab *tab) { return tab && (media_names_file(tab) || tab->data); }

Handle new_media_tab() { return NewHandleClear(Size(sizeof(Media_Tab))); }

Handle new_picture_data() { return NewHandleClear(Size(sizeof(Picture_Data))); }

void dispose_picture_data(Handle data)
{
    if (!data)
        return;
    auto *p = reinterpret_cast<Picture_Data *>(*data);
    if (p->picture)
        DisposeHandle(p->picture);
    DisposeHandle(data);
}

void dispose_media_tab(Handle tab, SInt32 kind)
{
    if (!tab)
        return;
    auto *m = reinterpret_cast<Media_Tab *>(*tab);
    if (m->alias)
        DisposeHandle(m->alias);
    // Data is freed for pictures only; for the other kinds it is left alone, so its owner has to
    // release it.
    if (kind == kMediaPicture)
        dispose_picture_data(m->data);
    DisposeHandle(tab);
}

void dispose_movie_attach(Handle attach)
{
    if (!attach)
        return;
    auto *a = reinterpret_cast<Movie_Attach *>(*attach);
    if (a->rate)
        DisposeHandle(a->rate);
    // The count is checked against the block first: a count of 4 in a block with room for 2 skips
    // the loop rather than reading past the end.
    if (GetHandleSize(attach) >= movie_attach_size(a->count))
        for (SInt32 i = 0; i < a->count; ++i)
            if (Handle alias = movie_attach_entry(a, i)->alias)
                DisposeHandle(alias);
    DisposeHandle(attach);
}
