// The headless back end: no display. The frame image stays in memory, input comes from the test
// driver through the raw queue, and a beep is only counted. For benchmarks it can wait as a
// display does, with input scheduled to arrive later.
#include "toolbox/backend/backend.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Scheduled_Input {
    Clock::time_point due;
    Raw_Input input;
};

bool waiting = false;
std::vector<Scheduled_Input> scheduled;

// Posts every scheduled input that is due; true when one was.
bool post_due_input()
{
    const Clock::time_point now = Clock::now();
    bool posted = false;
    for (std::size_t i = 0; i < scheduled.size();) {
        if (scheduled[i].due <= now) {
            post_raw_input(scheduled[i].input);
            scheduled.erase(scheduled.begin() + long(i));
            posted = true;
        } else {
            i++;
        }
    }
    return posted;
}

bool headless_open(const char *, int, int) { return true; }
void headless_close() { scheduled.clear(); }

void headless_pump(int wait_ms)
{
    if (!waiting || post_due_input() || wait_ms <= 0)
        return;
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (const Scheduled_Input &s : scheduled)
        if (s.due < until)
            until = s.due;
    std::this_thread::sleep_until(until);
    post_due_input();
}

void headless_present(const Frame_Image &) {}
void headless_beep() {}
void headless_set_pointer(const Pointer_Image &) {}
void headless_set_title(const char *) {}
void headless_set_state(Frame_State) {}

const Backend_Procs headless_procs = {
    headless_open, headless_close, headless_pump, headless_present,
    headless_beep, headless_set_pointer, headless_set_title, headless_set_state, [] {},
};

} // namespace

const Backend_Procs &headless_backend_procs() { return headless_procs; }

void set_headless_waiting(bool on)
{
    waiting = on;
    if (!on)
        scheduled.clear();
}

bool headless_waiting() { return waiting; }

void post_raw_input_after(int ms, const Raw_Input &input)
{
    scheduled.push_back({Clock::now() + std::chrono::milliseconds(ms), input});
}
