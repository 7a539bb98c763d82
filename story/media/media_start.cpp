/*
 * Runs the media installers, then stores sound and picture functions in the hook tables of other
 * modules. The picture hooks receive a tab as an untyped Handle, so the adapters here turn it into
 * a Media_Tab through tab_of and draw into the current port. A handle that fails that check draws
 * nothing.
 */
#include "story/media/media_start.h"

#include "diagram/frames/frame_seams.h"
#include "dialogs/frame_pictures.h"
#include "engine/builtins/builtin_services.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "story/media/media_tabs.h"
#include "story/media/movie_dialog.h"
#include "story/media/object_movies.h"
#include "story/media/pictures.h"
#include "story/media/sounds.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

namespace {

// Null for a null handle, an emptied one, or a block smaller than Media_Tab. The result points
// into the block, so it goes stale if the block moves.
Media_Tab *tab_of(Handle tab)
{
    return tab && *tab && GetHandleSize(tab) >= Size(sizeof(Media_Tab)) ? reinterpret_cast<Media_Tab *>(*tab) : nullptr;
}

// The frames' picture drawing: within the clip asked for and the one in force.
bool frame_draw_picture(Handle tab, const Rect &r, const Rect &clip)
{
    Media_Tab *m = tab_of(tab);
    if (!m)
        return false;
    return draw_within_clip(clip, [&] { return draw_tab_picture(m, current_port(), &r); });
}

bool frame_draw_picture_buffered(Handle tab, const Rect &, const Rect &destination)
{
    Media_Tab *m = tab_of(tab);
    return m && draw_tab_picture_buffered(m, current_port(), &destination);
}

void draw_info_picture(Handle tab, const Rect *rect)
{
    Media_Tab *m = tab_of(tab);
    // Direct drawing is the fallback when the buffered attempt returns false. The tab is looked up
    // again because that attempt may have moved its block.
    if (m && rect && !draw_tab_picture_buffered(m, current_port(), rect))
        draw_tab_picture(tab_of(tab), current_port(), rect);
}

void beep() { SysBeep(1); }

} // namespace

void start_media()
{
    install_media_tabs();
    install_object_movies();
    install_movie_dialog();
    story_hooks().init_sounds = init_sounds;
    builtin_services().play_sound = play_numbered_sound;
    builtin_services().beep = beep;
    // These replace the embedded-picture drawing the dialogs start with.
    Frame_Seams &seams = frame_seams();
    seams.picture_tab_bounds = tab_picture_frame;
    seams.picture_tab_has_content = tab_has_picture;
    seams.draw_picture_tab = frame_draw_picture;
    seams.draw_picture_tab_buffered = frame_draw_picture_buffered;
    presentation_support_hooks().draw_info_picture = draw_info_picture;
}
