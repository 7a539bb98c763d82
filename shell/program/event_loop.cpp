// The event loop, the pump, the ring of events put back for later and the simulated mouse.
#include "shell/program/event_loop.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/event_dispatch.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/modal.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/shell_utilities.h"
#include "shell/program/window_routing.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/backend/backend.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"

#include <algorithm>
#include <csignal>
#include <string>

namespace {

constexpr EventMask kAllButHighLevel = 0xFBFF;
constexpr UInt32 kIdleSleepTicks = 60;  // quiet: nothing is due but the next event
constexpr UInt32 kAwakeSleepTicks = 6;  // just after the user's activity: tooltips and popups are timed

Loop_State g_loop;
EventRecord g_current{};
volatile std::sig_atomic_t g_terminate = 0;
bool g_quit_asked = false;

// One block: the write index, the read index and the slots.
struct Event_Ring {
    SInt32 write;
    SInt32 read;
    EventRecord slots[kRingSlots];
};
Event_Ring *g_ring = nullptr;

struct Simulated_Drag {
    bool active = false;
    bool button = false;
    Point where{0, 0};
    Simulated_Drag_Step step = nullptr;
    int state = 0;
};
Simulated_Drag g_drag;
Point g_last_mouse{-32768, -32768};

void on_terminate(int) { g_terminate = 1; }

bool running() { return run_state().state == kRunRunning; }
bool stopped() { return run_state().state == kRunStopped; }

// A null event, as the pump dispatches when nothing came.
EventRecord null_event()
{
    EventRecord e{};
    e.what = nullEvent;
    e.message = 0;
    e.when = TickCount();
    get_global_mouse(&e.where);
    e.modifiers = current_modifiers();
    return e;
}

// How long the loop's own wait may last: not at all while a model runs; while the user was
// active lately, short enough that the tooltip and popup timers and the quiet mark come on time;
// with a name being typed, until the caret's next blink; else until the next event.
UInt32 loop_sleep_ticks()
{
    if (running())
        return 0;
    UInt32 sleep = kIdleSleepTicks;
    if (drawing_window_active() && !run_control().quiet)
        sleep = kAwakeSleepTicks;
    if (drawing_window_active() && hook_name_edit_active())
        sleep = std::min(sleep, GetCaretTime());
    return sleep;
}

// Takes at most one event of the mask and dispatches it. Only the loop's own pass may sleep:
// the looks taken from inside a command or a dialog (pump_event) never wait.
bool pump(EventMask mask, bool may_sleep)
{
    const UInt32 sleep = may_sleep ? loop_sleep_ticks() : 0;
    EventRecord e;
    const bool got = WaitNextEvent(mask, &e, sleep, nullptr);
    // Every event, and the mouse moving over the frame, count as the user's activity.
    Point mouse;
    get_global_mouse(&mouse);
    const bool moved = mouse.v != g_last_mouse.v || mouse.h != g_last_mouse.h;
    g_last_mouse = mouse;
    if (got || moved) {
        run_control().quiet = false;
        const UInt32 now = TickCount();
        if (SInt32(now - run_control().activity_tick) > 0)
            run_control().activity_tick = now;
    }
    sort_window_layers();
    const bool with_null = (mask & 1) != 0;
    if (got && IsDialogEvent(&e)) {
        WindowPtr front = FrontWindow();
        if (!hook_is_movie_dialog(front) || hook_movie_dialog_filter(&e)) {
            DialogPtr dialog = nullptr;
            SInt16 item = 0;
            if (DialogSelect(&e, &dialog, &item) && hook_is_movie_dialog(dialog))
                hook_movie_dialog_item(item);
        }
        if (with_null)
            dispatch_event(null_event());
    } else if (got) {
        dispatch_event(e);
    } else if (with_null) {
        dispatch_event(null_event());
    }
    if (g_loop.redraw_pending) {
        svc_inval_diagram_window();
        g_loop.redraw_pending = false;
    }
    if (!running())
        hook_idle_movie_controllers();
    return got;
}

bool pump_of_mask(UInt16 mask) { return pump(EventMask(mask), false); }


bool loop_work_pending()
{
    EventRecord e;
    return raw_input_pending() || EventAvail(everyEvent, &e) || (stopped() && ring_count() > 0) || running() ||
           g_terminate || g_quit_asked;
}

} // namespace

// --- The loop ---

void main_event_loop()
{
    if (!running() && drawing_window_active() && current_drawing_model())
        hook_adjust_diagram_cursor(false);
    g_loop.quit = false;
    while (!g_loop.quit)
        event_loop_pass();
}

bool take_quit_request()
{
    bool asked = take_close_request();
    if (g_terminate) {
        g_terminate = 0;
        asked = true;
    }
    if (g_quit_asked) {
        g_quit_asked = false;
        asked = true;
    }
    return asked;
}

void event_loop_pass()
{
    // SIGTERM without a screen has nobody to answer a question: the program ends as it stands.
    if (g_terminate) {
        g_terminate = 0;
        close_open_document();
        set_quit_flag(true);
        return;
    }
    if (take_quit_request())
        do_file_command(kQuitItem);
    if (g_loop.quit)
        return;
    // The files of one drop are tried in order until one opens.
    std::vector<std::string> dropped;
    if (take_dropped_files(&dropped)) {
        for (const std::string &path : dropped)
            if (open_dropped_file(path))
                break;
        if (g_loop.quit)
            return;
    }
    if (drawing_window_active() && stopped()) {
        switch_tool_by_modifiers();
        hook_adjust_diagram_cursor(true);
    }
    adjust_menus(false);
    EventRecord e;
    if (stopped() && take_ring_event(&e)) {
        dispatch_event(e);
        return;
    }
    EventMask mask = everyEvent;
    if (running() || (run_state().state == kRunPaused && ring_count() == kRingSlots - 1))
        mask = kAllButHighLevel;
    pump(mask, true);
}

int run_loop_until_idle(int max_passes)
{
    int passes = 0;
    do {
        event_loop_pass();
        ++passes;
    } while (!g_loop.quit && passes < max_passes && loop_work_pending());
    present_frame();
    return passes;
}

void install_event_loop_services()
{
    Shell_Services s = shell_services();
    s.pump_event = pump_of_mask;
    s.begin_modal = shell_begin_modal;
    s.end_modal = shell_end_modal;
    s.show_message_alert = shell_message_alert;
    install_shell_services(s);
    // What a closed alert uncovers behind a modal dialog is drawn while the dialog stays up.
    set_modal_update_hook(update_window_by_kind);
    // The program's own events (the links' work among them) are done while a modal dialog waits.
    set_modal_application_hook(dispatch_event);
    // The frame's close and SIGTERM take the Quit path. Where the back end already turns SIGTERM
    // into a close request, its handler stays.
    struct sigaction current {};
    if (sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction quit_on_term {};
        quit_on_term.sa_handler = on_terminate;
        sigemptyset(&quit_on_term.sa_mask);
        sigaction(SIGTERM, &quit_on_term, nullptr);
    }
}

Loop_State &loop_state() { return g_loop; }
void set_quit_flag(bool quit) { g_loop.quit = quit; }
bool quit_flag() { return g_loop.quit; }
void request_quit() { g_quit_asked = true; }
EventRecord &current_event() { return g_current; }

// --- The ring ---

void allocate_event_ring()
{
    if (g_ring)
        return;
    g_ring = reinterpret_cast<Event_Ring *>(NewPtrClear(Size(sizeof(Event_Ring))));
}

void free_event_ring()
{
    if (g_ring)
        DisposePtr(reinterpret_cast<Ptr>(g_ring));
    g_ring = nullptr;
}

bool repost_event()
{
    if (!g_ring || (g_ring->write + 1) % kRingSlots == g_ring->read)
        return false;
    g_ring->write = (g_ring->write + 1) % kRingSlots;
    g_ring->slots[g_ring->write] = g_current;
    return true;
}

int ring_count()
{
    if (!g_ring)
        return 0;
    return (g_ring->write - g_ring->read + kRingSlots) % kRingSlots;
}

bool take_ring_event(EventRecord *event)
{
    if (!g_ring || g_ring->read == g_ring->write)
        return false;
    g_ring->read = (g_ring->read + 1) % kRingSlots;
    *event = g_ring->slots[g_ring->read];
    return true;
}

// --- Simulated drags ---

void begin_simulated_drag(bool button_down, Point where, Simulated_Drag_Step step)
{
    g_drag = Simulated_Drag{true, button_down, where, step, 0};
}

void end_simulated_drag() { g_drag = Simulated_Drag{}; }

bool still_down_or_simulated()
{
    if (!g_drag.active)
        return StillDown();
    if (g_drag.step)
        g_drag.step(false);
    return g_drag.button;
}

void mouse_or_simulated(Point *where)
{
    if (!g_drag.active) {
        GetMouse(where);
        return;
    }
    if (g_drag.step)
        g_drag.step(true);
    *where = g_drag.where;
}

void simulated_drag_step(bool mouse_asked)
{
    if (mouse_asked)
        return;
    const Draw_Specs *specs = current_draw_specs();
    const int zoom = specs && specs->zoom > 0 ? specs->zoom : 128;
    const SInt16 d = SInt16(zoom / 128 > 1 ? zoom / 128 : 1);
    switch (g_drag.state) {
    case 0:
        g_drag.where.v = SInt16(g_drag.where.v + d);
        g_drag.where.h = SInt16(g_drag.where.h + d);
        g_drag.state = 1;
        break;
    case 1:
        g_drag.where.v = SInt16(g_drag.where.v - d);
        g_drag.where.h = SInt16(g_drag.where.h - d);
        g_drag.state = 2;
        break;
    default:
        g_drag.button = false;
        g_drag.state = 0;
        break;
    }
}

// --- Printing ---

SInt16 print_front_window()
{
    return print_front_window_job();
}
