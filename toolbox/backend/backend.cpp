// Frame image, raw input queue and back-end selection.
#include "toolbox/backend/backend.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <deque>

namespace {

constexpr std::uint32_t desktop_grey = 0xFF808080;
constexpr int default_frame_width = 1024;
constexpr int default_frame_height = 768;

// Starts without pixels; frame_image gives it the default size at first use, so other code should
// reach it through that call.
Frame_Image the_frame;
Frame_Resized_Proc resized_proc = nullptr;
std::deque<Raw_Input> raw_queue;
// Kept apart from raw_queue, one entry a drop, so clear_raw_input leaves waiting drops alone.
std::deque<std::vector<std::string>> drops;
// A flag, not a queue: several requests before the next take_close_request count as one.
bool close_requested = false;
Backend_Kind current_kind = Backend_Kind::none;
// Null while no back end is open, in step with Backend_Kind::none; the calls below that need a
// back end open one when they find it null.
const Backend_Procs *procs = nullptr;
Backend_Hook focus_in_proc = nullptr;
constexpr int max_pump_procs = 4;
Pump_Proc pump_procs[max_pump_procs] = {};
// A wait is cut into slices so that the pump procs run between them: short while they serve,
// growing while nobody calls on them, so that an idle program wakes only a few times a second.
constexpr int min_pump_slice_ms = 10;
constexpr int max_pump_slice_ms = 250;
// Kept between calls to pump_backend, so an idle program goes on with long slices instead of
// starting again at the minimum.
int pump_slice_ms = min_pump_slice_ms;
UInt32 wake_count = 0;

bool any_pump_proc()
{
    for (Pump_Proc proc : pump_procs)
        if (proc)
            return true;
    return false;
}

// Runs every pump proc (one may remove itself or another as it runs); true when one served.
bool run_pump_procs()
{
    bool served = false;
    // Reads each slot as it comes to it, so a proc removed earlier in the pass is not called. The
    // proc is called before served is tested; the other way round, the first one to serve would
    // keep the rest from running.
    for (int i = 0; i < max_pump_procs; i++)
        if (Pump_Proc proc = pump_procs[i])
            served = proc() || served;
    return served;
}

} // namespace

Frame_Image &frame_image()
{
    if (the_frame.pixels.empty())
        resize_frame_image(default_frame_width, default_frame_height);
    return the_frame;
}

void resize_frame_image(int width, int height)
{
    // At least one pixel each way keeps the pixel vector from being empty, which frame_image takes
    // to mean that no frame was made yet.
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (width == the_frame.width && height == the_frame.height && !the_frame.pixels.empty())
        return;
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), desktop_grey);
    // Copies the top left part that both sizes share. Going from 1024 x 768 to 800 x 900 keeps 800
    // x 768 and leaves the 132 new rows grey.
    for (int y = 0; y < height && y < the_frame.height; y++)
        for (int x = 0; x < width && x < the_frame.width; x++)
            pixels[std::size_t(y) * width + x] = the_frame.pixels[std::size_t(y) * the_frame.width + x];
    the_frame.pixels.swap(pixels);
    the_frame.width = width;
    the_frame.height = height;
    the_frame.changed = true;
    // Called last, when pixels and size agree again, so the handler can draw into the new frame at
    // once.
    if (resized_proc)
        resized_proc(width, height);
}

void mark_frame_changed() { the_frame.changed = true; }

Rect frame_bounds()
{
    Frame_Image &f = frame_image();
    // A Rect is top, left, bottom, right, so the height comes before the width.
    return Rect{0, 0, SInt16(f.height), SInt16(f.width)};
}

void set_frame_resized_proc(Frame_Resized_Proc proc) { resized_proc = proc; }

// --- Raw input ---

void post_raw_input(const Raw_Input &input)
{
    // Drops and close requests go to their own stores, so raw_input_pending does not report them.
    // The other kinds keep their order in raw_queue.
    switch (input.kind) {
    case Input_Kind::file_drop:
        if (!input.paths.empty())
            drops.push_back(input.paths);
        return;
    case Input_Kind::close_request:
        close_requested = true;
        return;
    case Input_Kind::focus_in:
        if (focus_in_proc)
            focus_in_proc();
        raw_queue.push_back(input);
        return;
    default:
        raw_queue.push_back(input);
    }
}

bool raw_input_pending() { return !raw_queue.empty(); }

void set_focus_in_proc(Backend_Hook proc) { focus_in_proc = proc; }

bool take_raw_input(Raw_Input *input)
{
    if (raw_queue.empty())
        return false;
    *input = raw_queue.front();
    raw_queue.pop_front();
    return true;
}

void clear_raw_input() { raw_queue.clear(); }

bool take_dropped_files(std::vector<std::string> *paths)
{
    if (drops.empty())
        return false;
    *paths = std::move(drops.front());
    drops.pop_front();
    return true;
}

bool close_request_pending() { return close_requested; }

bool take_close_request()
{
    bool was = close_requested;
    close_requested = false;
    return was;
}

// --- Back ends ---

Backend_Kind open_backend(const char *title)
{
    if (current_kind != Backend_Kind::none)
        return current_kind;
    // Makes sure the frame has a size before a back end is opened with it.
    Frame_Image &f = frame_image();
    if (!backend_headless_requested()) {
        const Backend_Procs &sdl = sdl_backend_procs();
        // When SDL cannot open, control falls through to the headless back end, so the caller gets
        // a working one either way.
        if (sdl.open(title, f.width, f.height)) {
            procs = &sdl;
            current_kind = Backend_Kind::sdl;
            return current_kind;
        }
    }
    procs = &headless_backend_procs();
    procs->open(title, f.width, f.height);
    current_kind = Backend_Kind::headless;
    return current_kind;
}

Backend_Kind backend_kind() { return current_kind; }

bool backend_headless_requested()
{
    const char *value = std::getenv("QUOREL_HEADLESS");
    // Unset, empty and exactly "0" mean no; other values, even "00", ask for headless.
    return value && value[0] && !(value[0] == '0' && value[1] == 0);
}

void force_headless_backend()
{
    if (current_kind == Backend_Kind::headless)
        return;
    // Does nothing when no back end is open. The frame image and the queued input outlast the
    // change.
    close_backend();
    Frame_Image &f = frame_image();
    procs = &headless_backend_procs();
    procs->open("", f.width, f.height);
    current_kind = Backend_Kind::headless;
}

void close_backend()
{
    if (procs)
        procs->close();
    procs = nullptr;
    current_kind = Backend_Kind::none;
}

bool backend_has_display() { return current_kind == Backend_Kind::sdl; }

bool backend_waits() { return current_kind == Backend_Kind::sdl || (current_kind == Backend_Kind::headless && headless_waiting()); }

UInt32 backend_wake_count() { return wake_count; }

void pump_backend(int wait_ms)
{
    if (!procs)
        open_backend();
    // With nobody to serve in between, the whole wait is given to the back end in one piece.
    if (!any_pump_proc()) {
        procs->pump(wait_ms);
        if (wait_ms > 0)
            wake_count++;
        return;
    }
    for (;;) {
        // A wait of 0 still goes through the loop once, polling for input and running the pump
        // procs.
        int slice = std::min(wait_ms, pump_slice_ms);
        procs->pump(slice);
        if (slice > 0)
            wake_count++;
        bool served = run_pump_procs();
        wait_ms -= slice;
        // The slice doubles after each idle wait. Starting at 10, a wait of 100 ms is cut into 10,
        // 20, 40 and the remaining 30. Input or a served proc sets it back to 10, and a slice of 0
        // leaves it as it was.
        if (served || raw_input_pending())
            pump_slice_ms = min_pump_slice_ms;
        else if (slice > 0)
            pump_slice_ms = std::min(pump_slice_ms * 2, max_pump_slice_ms);
        if (wait_ms <= 0 || served || raw_input_pending())
            return;
    }
}

void add_pump_proc(Pump_Proc proc)
{
    // Looks through all the slots before taking a free one, since the proc may already sit behind
    // a gap left by remove_pump_proc.
    int free_slot = -1;
    for (int i = 0; i < max_pump_procs; i++) {
        if (pump_procs[i] == proc)
            return;
        if (!pump_procs[i] && free_slot < 0)
            free_slot = i;
    }
    assert(free_slot >= 0 && "more pump procs than slots");
    if (free_slot >= 0)
        pump_procs[free_slot] = proc;
}

void remove_pump_proc(Pump_Proc proc)
{
    // Empties the slot without moving the others, so a pass of run_pump_procs under way keeps its
    // place.
    for (Pump_Proc &slot : pump_procs)
        if (slot == proc)
            slot = nullptr;
}

void present_frame()
{
    Frame_Image &f = frame_image();
    // Returns before a back end is opened, so an unchanged frame costs nothing.
    if (!f.changed)
        return;
    if (!procs)
        open_backend();
    procs->present(f);
    f.changed = false;
}

void backend_beep()
{
    if (!procs)
        open_backend();
    procs->beep();
}

void set_frame_title(const char *utf8_title)
{
    if (!procs)
        open_backend();
    procs->set_title(utf8_title);
}

void backend_set_pointer(const Pointer_Image &image)
{
    if (!procs)
        open_backend();
    procs->set_pointer(image);
}

void raise_frame()
{
    if (!procs)
        open_backend();
    procs->raise();
}

void set_frame_state(Frame_State state)
{
    if (!procs)
        open_backend();
    procs->set_state(state);
}
