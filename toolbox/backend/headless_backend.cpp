// The headless back end: no display. The frame image stays in memory, input comes from the test
// driver through the raw queue, and a beep is only counted.
#include "toolbox/backend/backend.h"

namespace {

bool headless_open(const char *, int, int) { return true; }
void headless_close() {}
void headless_pump(int) {}
void headless_present(const Frame_Image &) {}
void headless_beep() {}
void headless_set_pointer(const Pointer_Image &) {}
void headless_set_title(const char *) {}
void headless_set_state(Frame_State) {}

const Backend_Procs headless_procs = {
    headless_open, headless_close, headless_pump, headless_present,
    headless_beep, headless_set_pointer, headless_set_title, headless_set_state,
};

} // namespace

const Backend_Procs &headless_backend_procs() { return headless_procs; }
