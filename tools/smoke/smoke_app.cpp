// A tiny program on the SDL2 back end for the smoke test: one document window and a File menu.
// A click in the window's content paints a black block there; Ctrl+Q, the File menu's Quit or
// closing the frame ends it, as does a minute without either. Prints "ready" once it shows.
#include <cstdio>

#include "toolbox/backend/backend.h"
#include "toolbox/events/events.h"
#include "toolbox/menus/menus.h"
#include "toolbox/text.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

int main()
{
    if (open_backend("quorel smoke") != Backend_Kind::sdl) {
        std::fprintf(stderr, "no display: the SDL2 back end could not open\n");
        return 1;
    }
    InitWindows();
    InitMenus();
    Str255 s;
    CopyCToPStr("File", s);
    MenuHandle file = NewMenu(128, s);
    CopyCToPStr("Quit/Q", s);
    AppendMenu(file, s);
    InsertMenu(file, 0);
    DrawMenuBar();
    Rect bounds = {100, 100, 300, 400};
    CopyCToPStr("Smoke", s);
    WindowPtr w = NewWindow(nullptr, &bounds, s, true, zoomDocProc, in_front_of_all(), true, 0);

    bool quit = false, announced = false;
    UInt32 start = TickCount();
    while (!quit && TickCount() - start < 60 * 60) {
        EventRecord e;
        if (WaitNextEvent(everyEvent, &e, 6, nullptr)) {
            WindowPtr hit;
            switch (e.what) {
            case mouseDown: {
                SInt16 part = FindWindow(e.where, &hit);
                if (part == inMenuBar) {
                    if (MenuSelect(e.where) == ((128L << 16) | 1))
                        quit = true;
                    HiliteMenu(0);
                } else if (part == inContent && hit == w) {
                    SetPort(w);
                    Rect block = {20, 20, 80, 120};
                    PaintRect(&block);
                    std::printf("clicked\n");
                    std::fflush(stdout);
                } else if (part == inDrag) {
                    DragWindow(hit, e.where, nullptr);
                }
                break;
            }
            case keyDown:
                if ((e.modifiers & cmdKey) && MenuKey(SInt16(e.message & 0xFF)) == ((128L << 16) | 1))
                    quit = true;
                break;
            case updateEvt:
                BeginUpdate(event_window(e));
                EndUpdate(event_window(e));
                break;
            default:
                break;
            }
        }
        if (take_close_request())
            quit = true;
        present_frame();
        if (!announced) {
            std::printf("ready\n");
            std::fflush(stdout);
            announced = true;
        }
    }
    DisposeWindow(w);
    DisposeMenu(file);
    close_backend();
    return 0;
}
