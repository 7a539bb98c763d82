/*
 * Turns the clipboard's picture into an attachment that a framed object owns, and reads that
 * attachment back when the frame is drawn. A paste checks the scrap, wraps the picture in two
 * nested handles, strips the object's earlier look and only then stores the new attachment.
 * Drawing goes the other way, through function tables that install_frame_pictures must fill first.
 * Object records are looked up again after calls that dispose of something, so no pointer into a
 * record is relied on across them.
 */
#include "dialogs/frame_pictures.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "shell/documents/open_document.h"
#include "shell/program/shell_utilities.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/textedit/textedit.h"

namespace {

constexpr SInt16 kDefinitionTexts = 2000;
constexpr SInt16 kNoPictureItem = 23; // "The clipboard holds no picture."

// The embedded picture of an attachment, null when it has none.
PicHandle embedded_picture(Handle tab)
{
    // Each level is checked for null and for its size before the cast, so a short or empty handle
    // answers null instead of being read past its end.
    if (!tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
        return nullptr;
    Handle data = reinterpret_cast<Media_Tab *>(*tab)->data;
    if (!data || GetHandleSize(data) < Size(sizeof(Picture_Data)))
        return nullptr;
    Handle picture = reinterpret_cast<Picture_Data *>(*data)->picture;
    return picture && GetHandleSize(picture) >= Size(kPictHeaderSize) ? reinterpret_cast<PicHandle>(picture) : nullptr;
}

// The clipboard's picture as a checked picture handle, null without one that can be drawn.
PicHandle scrap_picture()
{
    Handle h = NewHandle(0);
    if (!h)
        return nullptr;
    SInt32 offset = 0;
    // GetScrap answers the length read or a negative error, so zero and below both mean no
    // picture. The size test comes before check_picture, so a block shorter than the header never
    // reaches it.
    if (GetScrap(h, kScrapPicture, &offset) <= 0 || GetHandleSize(h) < Size(kPictHeaderSize) ||
        check_picture(reinterpret_cast<PicHandle>(h)) != pict_ok) {
        DisposeHandle(h);
        return nullptr;
    }
    return reinterpret_cast<PicHandle>(h);
}

} // namespace

bool new_picture_tab_from_scrap(Handle *tab)
{
    *tab = nullptr;
    PicHandle picture = scrap_picture();
    if (!picture) {
        show_message_alert(kNoteAlert, string_list_text(kDefinitionTexts, kNoPictureItem).c_str());
        return false;
    }
    Handle made = new_media_tab();
    Handle data = made ? new_picture_data() : nullptr;
    // Also catches a failed first allocation, since data stays null when made is null.
    if (!data) {
        if (made)
            DisposeHandle(made);
        // Nothing else owns the picture yet; from the assignment to p->picture on, it belongs to
        // the attachment.
        DisposeHandle(reinterpret_cast<Handle>(picture));
        return false;
    }
    auto *p = reinterpret_cast<Picture_Data *>(*data);
    p->frame = (**picture).picFrame;
    p->picture = reinterpret_cast<Handle>(picture);
    reinterpret_cast<Media_Tab *>(*made)->data = data;
    *tab = made;
    return true;
}

void reset_object_appearance(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    o->face = 0;
    o->spare_text_word = 0;
    o->font = 1;
    o->size = 18;
    o->justification = teJustCenter;
    if (o->picture) {
        dispose_media_tab(o->picture, kMediaPicture);
        o = object_record(object);
        o->picture = nullptr;
    } else if (o->flag_word & kFrameShowsText) {
        // Clears this one bit and keeps the others: with 0x0400 as the bit, 0x0401 becomes 0x0001.
        o->flag_word = SInt16(o->flag_word & ~kFrameShowsText);
    } else if (o->movies) {
        Handle movies = o->movies;
        // Emptied before the disposal, so the record never points at a movie that is gone.
        o->movies = nullptr;
        dispose_movie_record(movies);
    }
}

void paste_picture_into_object(SInt16 object)
{
    if (!object_record(object))
        return;
    deselect_all();
    // Invalidated before the change for the old look, and again at the end for the new one.
    inval_object(object);
    Handle tab = nullptr;
    const bool read = new_picture_tab_from_scrap(&tab);
    if (read) {
        // Must precede the assignment: the reset disposes of whatever picture the object holds,
        // which would otherwise be the new one.
        reset_object_appearance(object);
        object_record(object)->picture = tab;
    }
    select_object(object);
    mark_document_changed();
    if (read) {
        diagram_struct *o = object_record(object);
        // The reset removes only one thing, so an object that had a picture or its own title
        // format as well as a movie still has the movie here.
        if (Handle movies = o->movies) {
            o->movies = nullptr;
            dispose_movie_record(movies);
        }
        o = object_record(object);
        if (o->kind == 'g' && (o->flag_word & kFrameOpen))
            set_sector_holds_contents(object);
    }
    inval_object(object);
}

bool draw_within_clip(const Rect &clip, const std::function<bool()> &draw)
{
    RgnHandle saved = NewRgn(), within = NewRgn();
    if (!saved || !within) {
        if (saved)
            DisposeRgn(saved);
        if (within)
            DisposeRgn(within);
        return false;
    }
    GetClip(saved);
    RectRgn(within, &clip);
    // SectRgn may write into one of its sources. A clip spanning 0 to 100 across, inside one in
    // force from 50 to 200, leaves 50 to 100.
    SectRgn(within, saved, within);
    SetClip(within);
    const bool drawn = draw();
    SetClip(saved);
    DisposeRgn(within);
    DisposeRgn(saved);
    return drawn;
}

void install_frame_pictures()
{
    // Set unconditionally, whereas the seams below are filled only where still empty, so an entry
    // installed earlier stays.
    paste_hooks().paste_picture_into_object = paste_picture_into_object;
    Frame_Seams &seams = frame_seams();
    if (!seams.picture_tab_has_content)
        seams.picture_tab_has_content = [](Handle tab) { return embedded_picture(tab) != nullptr; };
    if (!seams.picture_tab_bounds)
        seams.picture_tab_bounds = [](Handle tab) {
            PicHandle p = embedded_picture(tab);
            return p ? (**p).picFrame : Rect{0, 0, 0, 0};
        };
    if (!seams.draw_picture_tab)
        seams.draw_picture_tab = [](Handle tab, const Rect &r, const Rect &clip) {
            PicHandle p = embedded_picture(tab);
            if (!p)
                return false;
            // Drawn inside both the clip asked for and the one in force.
            return draw_within_clip(clip, [&] {
                DrawPicture(p, &r);
                return last_picture_error() == pict_ok;
            });
        };
}
