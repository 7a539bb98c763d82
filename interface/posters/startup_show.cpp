// Sections: the record; waiting; the show; pads of a presentation page.
#include "interface/posters/startup_show.h"

#include "interface/buttons/button_actions.h"
#include "interface/posters/poster_media.h"
#include "output/pads/pads.h"
#include "shell/presentation/button_support.h"
#include "shell/program/shell_utilities.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
#include "store/interface/media_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

#include <cstring>
#include <string>

namespace {

// Plays a document's opening pages in a window over the work area, and tells whether pads of the
// current page stand in windows of their own. play_document_startup decides whether the show is
// due and hands the record to play_startup_show, whose single loop prepares a page, waits out the
// page before, then shows it. Waiting goes through pump_until, so events are still taken and a
// repeated sound is restarted meanwhile. g_running is set around the loop and turns a second show
// away.
constexpr SInt16 kMediaMessages = 1003; // 13: a movie file that cannot be found or used

constexpr UInt32 kBlackPauseTicks = 60;
constexpr UInt16 kShowEvents = UInt16(everyEvent & ~highLevelEventMask);

bool g_running = false;

// --- The record ---

Startup *startup_of(Handle h)
{
    // The size check keeps a short or empty block from being read as a full record. The result
    // points into the block itself, so it holds good as long as the block does not move.
    return h && *h && GetHandleSize(h) >= Size(sizeof(Startup)) ? reinterpret_cast<Startup *>(*h) : nullptr;
}

Startup_Page *page_of(Handle h)
{
    return h && *h && GetHandleSize(h) >= Size(sizeof(Startup_Page)) ? reinterpret_cast<Startup_Page *>(*h) : nullptr;
}

Media_Tab *media_of(Handle h)
{
    return h && *h && GetHandleSize(h) >= Size(sizeof(Media_Tab)) ? reinterpret_cast<Media_Tab *>(*h) : nullptr;
}

std::string file_name(Handle tab)
{
    const Media_Tab *m = media_of(tab);
    return m ? std::string(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]) : std::string();
}

// --- Waiting ---

struct Show_Sound {
    Handle tab = nullptr;
    bool repeat = false;
    bool started = false;

    // started stays false when media_play_sound_tab fails, so a later call tries again; after a
    // success further calls do nothing.
    void start()
    {
        if (tab && !started)
            started = media_play_sound_tab(tab);
    }
    // A repeated sound starts again once it has ended.
    void keep_going()
    {
        if (tab && started && repeat && !media_sound_playing())
            media_play_sound_tab(tab);
    }
};

// Takes one event of the show's kinds, or lets a tick pass when none waits.
void pump_once()
{
    // Giving up one tick when no event waits keeps the waiting loops from spinning.
    if (!pump_event(kShowEvents)) {
        UInt32 final_ticks;
        Delay(1, &final_ticks);
    }
}

void pump_until(UInt32 deadline, Show_Sound *sound, bool sound_follows)
{
    // The signed difference lets the wait survive the tick counter wrapping: with a deadline of 5
    // and a count of 0xFFFFFFFB it is 10 and the loop goes on. A deadline already reached returns
    // without pumping.
    while (SInt32(deadline - TickCount()) > 0) {
        pump_once();
        if (sound_follows)
            sound->keep_going();
    }
}

void fill_black(WindowPtr window)
{
    // These calls act on the current port, and window gives only the rectangle, so the caller must
    // have made window the port. ValidRect takes the area out of the update region, so no update
    // event follows for what was just painted.
    ForeColor(blackColor);
    PaintRect(&window->portRect);
    ValidRect(&window->portRect);
}

// --- Pads of a presentation page ---

Drawing_Handle sequence_page_drawing()
{
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    if (!act || !*act)
        return nullptr;
    auto scene = static_cast<Scene_Handle>(list_cursor_current((*act)->sequence_1));
    return scene && *scene ? (*scene)->drawing : nullptr;
}

// The first pad object of the drawing whose pad shows in a window of its own; -1 none.
SInt16 first_detached_pad(Drawing_Handle drawing)
{
    if (!drawing)
        return -1;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        Object_Handle o = object_handle(drawing, i);
        if (o && (*o)->kind == 'D' && (*o)->pad && !pad_is_embedded((*o)->pad))
            return i;
    }
    return -1;
}

} // namespace

// --- The show ---

bool startup_show_running() { return g_running; }

void play_document_startup(Handle book)
{
    auto b = reinterpret_cast<Book_Handle>(book);
    if (!b || !*b)
        return;
    // Flag and lock must agree before the show is left out: a Book with kBookSkipStartup set still
    // plays it when the lock grants permission 1.
    const bool skip = (book_prefs_flags(book) & kBookSkipStartup) != 0;
    if (skip && document_lock_forbids(book, 1))
        return;
    play_startup_show((*b)->startup);
}

void play_startup_show(Handle startup)
{
    Startup *s = startup_of(startup);
    if (!s || g_running)
        return;
    close_button_movie(); // the one full-screen window gives way to the show
    if (list_is_empty(s->pages))
        return;

    // The question first.
    DialogPtr dialog = GetNewDialog(kStartupDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (dialog) {
        InitCursor();
        SInt16 item = 0;
        while (item != kStartupPlayItem && item != kStartupSkipItem)
            ModalDialog(nullptr, &item);
        DisposeDialog(dialog);
        if (item == kStartupSkipItem)
            return;
    }

    WindowPtr window = new_work_area_window();
    if (!window)
        return;
    // No return follows from here on, so the menus, port, cursor, window and flag are all put back
    // at the end; a new early exit would have to undo them itself.
    g_running = true;
    HLock(startup);
    disable_main_menus();
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    HideCursor();
    PmForeColor(1);
    PmBackColor(0);

    Show_Sound sound;
    sound.tab = s->sound;
    sound.repeat = (s->value_22 & 1) != 0;
    bool movie_reached = false;
    UInt32 wait_ticks = 0; // the duration of the page before
    // The pass with p at list_end shows nothing; it gives the last page its full time before the
    // closing effect.
    for (SInt32 p = list_first(s->pages);; p = list_next(p, s->pages)) {
        // Taken before the next page is prepared, so that work counts towards the wait: if 300
        // ticks are due and drawing off-screen takes 40, 260 remain.
        const UInt32 deadline = TickCount() + wait_ticks;
        wait_ticks = 0;
        const bool last = p == list_end(s->pages);
        Handle page = nullptr;
        if (!last)
            std::memcpy(&page, list_item(p, s->pages), sizeof page);
        const Startup_Page *pg = page_of(page);
        Handle tab = pg ? pg->media : nullptr;
        const SInt16 kind = pg ? pg->kind : SInt16(kStartupPageNone);

        // A picture is drawn off-screen, centred, while the page before still shows.
        Rect centred{};
        GWorldPtr world = nullptr;
        if (kind == kStartupPagePicture && media_of(tab) && picture_holds_picture(media_of(tab))) {
            const Rect frame = media_picture_bounds(tab);
            const Rect &port = window->portRect;
            const SInt16 w = SInt16(frame.right - frame.left), h = SInt16(frame.bottom - frame.top);
            // A port from 0 to 1024 and a picture 640 wide give left 192 and right 832. A picture
            // 1200 wide gives -88 and 1112, spilling evenly over both sides.
            centred.left = SInt16(port.left + (port.right - port.left - w) / 2);
            centred.top = SInt16(port.top + (port.bottom - port.top - h) / 2);
            centred.right = SInt16(centred.left + w);
            centred.bottom = SInt16(centred.top + h);
            world = media_picture_offscreen(tab, window, &centred);
        }
        // Set before the wait and kept for the rest of the show: from here the sound is started
        // and repeated only while a movie plays.
        if (kind == kStartupPageMovie && tab)
            movie_reached = true;
        if (!movie_reached) {
            if (!sound.started)
                sound.start();
            else
                sound.keep_going();
        }
        pump_until(deadline, &sound, !movie_reached);
        if (last)
            break;

        if (kind == kStartupPageMovie && tab && !media_movie_loaded(tab)) {
            // A movie that cannot be played is told and its page skipped. The movie layer tells it
            // itself (once a file); without one the show does.
            if (!poster_media_hooks().movie_loaded)
                show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kMediaMessages, 13), {file_name(tab)}).c_str());
            SetPort(window);
        } else if (tab && (kind == kStartupPageMovie || kind == kStartupPagePicture)) {
            fill_black(window);
            pump_until(TickCount() + kBlackPauseTicks, &sound, !movie_reached);
            if (kind == kStartupPageMovie) {
                media_show_movie(tab, window, &window->portRect);
                sound.start();
                while (media_movie_playing(tab)) {
                    pump_once();
                    sound.keep_going();
                }
                media_release_movie(tab);
            } else if (world) {
                media_copy_offscreen(world, window, &centred);
                // Cleared so that the DisposeGWorld below passes over a world already given to
                // media_copy_offscreen.
                world = nullptr;
            } else {
                media_draw_picture(tab, window, &centred);
            }
        }
        if (world)
            DisposeGWorld(world);
        // value_2 counts seconds: 3 becomes 180 ticks. Zero, a negative value or a missing page
        // gives no wait.
        wait_ticks = pg && pg->value_2 > 0 ? UInt32(pg->value_2) * 60 : 0;
    }

    // The closing effect turns the window black from the outside in.
    SetPort(window);
    if (poster_media_hooks().closing_effect)
        media_closing_effect(window, &window->portRect);
    else
        fill_black(window);
    // The old port comes back before DisposeWindow, so the current port is not left pointing at a
    // window that is gone.
    SetPort(saved);
    ShowCursor();
    DisposeWindow(window);
    enable_main_menus();
    if (sound.started)
        media_stop_sound();
    HUnlock(startup);
    g_running = false;
}

bool act_pads_embedded() { return first_detached_pad(sequence_page_drawing()) < 0; }

bool check_detached_pads()
{
    // The lock is asked first; when it withholds nothing, detached pads do not matter and are not
    // looked for.
    if (!document_lock_forbids(current_parts().book, 1))
        return true;
    if (act_pads_embedded())
        return true;
    show_message_alert(kNoteAlert, string_list_text(kPresentationStrings, 5).c_str());
    return false;
}
