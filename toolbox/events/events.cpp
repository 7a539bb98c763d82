// The event queue and the mouse and keyboard state that raw input keeps up to date.
#include "toolbox/events/events.h"

#include <cstring>
#include <deque>

#include "toolbox/backend/backend.h"
#include "toolbox/time.h"

namespace {

// Turns raw desktop input into Mac-style event records and answers event and mouse queries. Raw
// input is taken a step at a time, updates the shared mouse, button, modifier and key-map state,
// and then queues an event if the system mask lets its kind through. The event calls present the
// frame, bring in input until something matches, and look at activates, the queue and updates in
// that order. The button calls used by tracking loops step the same input, so state and queue
// advance together.
constexpr std::size_t queue_capacity = 100;
constexpr UInt32 double_click_ticks = 30;
constexpr UInt32 caret_ticks = 32;

std::deque<EventRecord> queue;
// Key-ups are masked out at the start: releasing a key still clears its bit in the key map, but
// queues no event until SetEventMask lets the kind in.
EventMask system_mask = EventMask(everyEvent & ~keyUpMask);
Event_Window_Hooks window_hooks = {};

Point mouse = {0, 0};
Point last_down = {0, 0}; // where the last mouse-down taken from the queue was pressed
bool button_down = false;
UInt16 key_modifiers = 0; // command, shift, option, control, caps lock
KeyMap key_map = {};
UInt32 beeps = 0;
UInt32 input_serial_count = 0; // see input_serial

// One bit per key code: the code's upper bits pick the byte and its low three the bit, so 0x37 is
// bit 7 of byte 6. Codes from 128 up are ignored, as they would fall outside the map.
void set_key(UInt8 code, bool down)
{
    if (code >= 128)
        return;
    if (down)
        key_map[code >> 3] = UInt8(key_map[code >> 3] | (1u << (code & 7)));
    else
        key_map[code >> 3] = UInt8(key_map[code >> 3] & ~(1u << (code & 7)));
}

// Modifiers are kept twice, as event flags and as keys in the map, and both are set here so that
// GetKeys agrees with the events' modifiers.
void set_modifier_keys(UInt16 modifiers)
{
    key_modifiers = UInt16(modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey));
    set_key(0x37, (modifiers & cmdKey) != 0);
    set_key(0x38, (modifiers & shiftKey) != 0);
    set_key(0x39, (modifiers & alphaLock) != 0);
    set_key(0x3A, (modifiers & optionKey) != 0);
    set_key(0x3B, (modifiers & controlKey) != 0);
}

bool mask_has(EventMask mask, EventKind what)
{
    // The high-level kind has a mask bit of its own that does not follow the one-shifted-by-kind
    // rule.
    if (what == kHighLevelEvent)
        return (mask & highLevelEventMask) != 0;
    return what < 16 && (mask & (1u << what)) != 0;
}

void enqueue(EventKind what, UInt32 message)
{
    if (!mask_has(system_mask, what))
        return;
    // The serial shows that something changed, not how many events came: input that queues an
    // event raises it twice, once in apply and once here.
    ++input_serial_count;
    // A full queue gives up its oldest event, so the newest input is kept.
    if (queue.size() >= queue_capacity)
        queue.pop_front();
    EventRecord e;
    e.what = what;
    e.message = message;
    e.when = TickCount();
    e.where = mouse;
    e.modifiers = current_modifiers();
    queue.push_back(e);
}

// State is set before the event is queued, because enqueue copies the mouse and modifiers into the
// record. A mouse-down thus already carries the button as held.
void apply(const Raw_Input &in)
{
    ++input_serial_count;
    switch (in.kind) {
    case Input_Kind::mouse_move:
        mouse = Point{in.v, in.h};
        break;
    case Input_Kind::mouse_down:
        mouse = Point{in.v, in.h};
        set_modifier_keys(in.modifiers);
        button_down = true;
        enqueue(mouseDown, 0);
        break;
    case Input_Kind::mouse_up:
        mouse = Point{in.v, in.h};
        set_modifier_keys(in.modifiers);
        button_down = false;
        enqueue(mouseUp, 0);
        break;
    case Input_Kind::key_down:
        set_modifier_keys(in.modifiers);
        set_key(in.key_code, true);
        // The key code goes in the second byte and the character in the lowest: code 0x24 with
        // character 0x0D gives 0x240D.
        enqueue(in.repeat ? autoKey : keyDown, (UInt32(in.key_code) << 8) | in.char_code);
        break;
    case Input_Kind::key_up:
        set_modifier_keys(in.modifiers);
        set_key(in.key_code, false);
        enqueue(keyUp, (UInt32(in.key_code) << 8) | in.char_code);
        break;
    case Input_Kind::modifiers:
        set_modifier_keys(in.modifiers);
        break;
    case Input_Kind::focus_in:
        enqueue(osEvt, (suspendResumeMessage << 24) | resumeFlag | convertClipboardFlag);
        break;
    case Input_Kind::focus_out:
        // The button cannot stay down while another program has the mouse.
        button_down = false;
        enqueue(osEvt, suspendResumeMessage << 24);
        break;
    case Input_Kind::close_request:
    case Input_Kind::file_drop:
        break; // kept by the back-end layer itself
    }
}

// A queued event of the mask, oldest first; its position in *index.
bool find_queued(EventMask mask, std::size_t *index)
{
    for (std::size_t i = 0; i < queue.size(); i++)
        if (mask_has(mask, queue[i].what)) {
            *index = i;
            return true;
        }
    return false;
}

void fill_null(EventRecord *event)
{
    event->what = nullEvent;
    event->message = 0;
    event->when = TickCount();
    event->where = mouse;
    event->modifiers = current_modifiers();
}

// Brings in desktop input until an event of the mask is queued or no input is left.
void take_input_for(EventMask mask)
{
    std::size_t index;
    pump_backend(0);
    // Stops at the first match and leaves later input raw, so that the mouse and key state do not
    // run ahead of the event about to be returned.
    while (!find_queued(mask, &index) && raw_input_pending())
        process_raw_input(true);
}

// Without take, a queued event stays in place for the next call. When nothing matches, the record
// is still filled as a null event with the present time, mouse and modifiers, and the answer is
// false.
Boolean next_event(EventMask mask, EventRecord *event, bool take)
{
    present_frame();
    take_input_for(mask);
    if ((mask & activMask) && window_hooks.pending_activate && window_hooks.pending_activate(event, take))
        return true;
    std::size_t index;
    if (find_queued(mask, &index)) {
        *event = queue[index];
        if (take) {
            queue.erase(queue.begin() + long(index));
            // Set only when the press is taken, so peeking with EventAvail leaves the last press
            // as it was.
            if (event->what == mouseDown)
                last_down = event->where;
        }
        return true;
    }
    if ((mask & updateMask) && window_hooks.pending_update && window_hooks.pending_update(event, take))
        return true;
    fill_null(event);
    return false;
}

// While the button is held, brings in the next input; a headless frame that has no more input
// lets the button go where the mouse is, so that a tracking loop always ends.
void step_while_down()
{
    if (!button_down)
        return;
    if (!raw_input_pending()) {
        present_frame();
        pump_backend(backend_has_display() ? 10 : 0);
    }
    if (raw_input_pending()) {
        process_raw_input(true);
        return;
    }
    if (!backend_has_display()) {
        Raw_Input up;
        up.kind = Input_Kind::mouse_up;
        up.v = mouse.v;
        up.h = mouse.h;
        up.modifiers = key_modifiers;
        // Going through apply clears the button and also queues the mouse-up, as a real release
        // would.
        apply(up);
    }
}

} // namespace

void process_raw_input(Boolean one_step)
{
    Raw_Input in;
    if (!one_step) {
        while (take_raw_input(&in))
            apply(in);
        return;
    }
    if (!take_raw_input(&in))
        return;
    apply(in);
    // With a real mouse many moves arrive between two looks; only the last one matters.
    if (in.kind == Input_Kind::mouse_move && backend_has_display()) {
        Raw_Input next;
        while (take_raw_input(&next)) {
            // The input that ends the run of moves is already off the raw queue, so it is applied
            // before stopping; otherwise a click after a move would be lost.
            apply(next);
            if (next.kind != Input_Kind::mouse_move)
                break;
        }
    }
}

Boolean GetNextEvent(EventMask mask, EventRecord *event) { return next_event(mask, event, true); }

Boolean EventAvail(EventMask mask, EventRecord *event) { return next_event(mask, event, false); }

// Looks only at what is already queued: it brings in no input and asks no window hook. The record
// is untouched when the answer is false.
Boolean take_queued_event(EventMask mask, EventRecord *event)
{
    std::size_t index;
    if (!find_queued(mask, &index))
        return false;
    *event = queue[index];
    queue.erase(queue.begin() + long(index));
    if (event->what == mouseDown)
        last_down = event->where;
    return true;
}

// Sleep is in sixtieths of a second: 30 waits at most 500 ms, and anything above 60 waits 1000.
// The second look fills in a null event if the wait brought nothing.
Boolean WaitNextEvent(EventMask mask, EventRecord *event, UInt32 sleep, void *)
{
    if (next_event(mask, event, true))
        return true;
    if (sleep == 0 || !backend_waits())
        return false;
    // Wait for desktop input, at most the sleep (capped so that idle work still runs).
    int ms = sleep > 60 ? 1000 : int(sleep * 1000 / 60);
    pump_backend(ms);
    return next_event(mask, event, true);
}

OSErr PostEvent(EventKind what, UInt32 message)
{
    if (!mask_has(system_mask, what))
        return evtNotEnb;
    enqueue(what, message);
    return noErr;
}

void FlushEvents(EventMask which_mask, EventMask stop_mask)
{
    // Raw input is queued first, so that what has already arrived is flushed too.
    process_raw_input(false);
    for (std::size_t i = 0; i < queue.size();) {
        EventKind what = queue[i].what;
        // The stop test comes first, so an event in both masks stays and ends the flush.
        if (mask_has(stop_mask, what))
            break;
        if (mask_has(which_mask, what))
            queue.erase(queue.begin() + long(i));
        else
            i++;
    }
}

// Applies to events queued from now on; those already in the queue stay.
void SetEventMask(EventMask mask) { system_mask = mask; }

void SystemTask()
{
    present_frame();
    pump_backend(0);
}

Boolean Button()
{
    step_while_down();
    return button_down;
}

Boolean StillDown()
{
    step_while_down();
    if (!button_down)
        return false;
    std::size_t index;
    // A queued press or release means the original press is over, even if the button has since
    // gone down again.
    return !find_queued(mDownMask | mUpMask, &index);
}

// Like StillDown, but once the press is over it also removes the oldest queued mouse-up, so that
// the main loop does not see it.
Boolean WaitMouseUp()
{
    Boolean down = StillDown();
    if (!down) {
        std::size_t index;
        if (find_queued(mUpMask, &index))
            queue.erase(queue.begin() + long(index));
    }
    return down;
}

void get_global_mouse(Point *where) { *where = mouse; }

Point last_mouse_down_where() { return last_down; }

// The point stays in global coordinates when no to_local hook is set.
void GetMouse(Point *where)
{
    *where = mouse;
    if (window_hooks.to_local)
        window_hooks.to_local(where);
}

// The button flag is inverted: btnState is set while the button is up.
UInt16 current_modifiers() { return UInt16(key_modifiers | (button_down ? 0 : btnState)); }

void GetKeys(KeyMap keys) { std::memcpy(keys, key_map, sizeof(KeyMap)); }

Boolean key_map_has(const KeyMap keys, UInt8 key_code)
{
    return key_code < 128 && (keys[key_code >> 3] & (1u << (key_code & 7))) != 0;
}

UInt32 GetDblTime() { return double_click_ticks; }
UInt32 GetCaretTime() { return caret_ticks; }

void SysBeep(SInt16)
{
    beeps++;
    backend_beep();
}

UInt32 beep_count() { return beeps; }

UInt32 input_serial() { return input_serial_count; }

void set_event_window_hooks(const Event_Window_Hooks &hooks) { window_hooks = hooks; }

Boolean queued_events_pending() { return !queue.empty(); }

// Raw input is cleared along with the queue, or it would refill it at the next call. The mouse
// position, system mask, window hooks and both counters are kept.
void reset_event_state()
{
    queue.clear();
    clear_raw_input();
    button_down = false;
    last_down = Point{0, 0};
    key_modifiers = 0;
    std::memset(key_map, 0, sizeof key_map);
}
