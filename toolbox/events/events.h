// The event manager: the 16-byte event record, the queue of mouse, key, disk and operating-system
// events, and the calls that take events, ask for the mouse and the keyboard, and wait. Update and
// activate events are not queued: the window layer answers them through the hooks below when no
// queued event comes first, as the classic system does.
#pragma once

#include <cstring>

#include "toolbox/types.h"

// --- The event record ---
// A 32-bit field stored on a 2-byte boundary, as the classic record lays it out. It reads and
// assigns as a UInt32; keeping the record unpacked means references to it are always aligned.
struct Event_Long {
    UInt16 half[2];
    Event_Long() = default;
    Event_Long(UInt32 value) { std::memcpy(half, &value, sizeof value); }
    operator UInt32() const
    {
        UInt32 value;
        std::memcpy(&value, half, sizeof value);
        return value;
    }
};

struct EventRecord {
    UInt16 what;
    Event_Long message;
    Event_Long when;  // ticks
    Point where;      // global
    UInt16 modifiers;
};
static_assert(sizeof(EventRecord) == 16, "the event record keeps its classic 16-byte layout");

using EventKind = UInt16;
using EventMask = UInt16;

enum : EventKind {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    diskEvt = 7,
    activateEvt = 8,
    app1Evt = 12, // 12 to 14: the program's own events
    app2Evt = 13,
    app3Evt = 14,
    osEvt = 15,
    kHighLevelEvent = 23,
};

enum : EventMask {
    mDownMask = 1 << mouseDown,
    mUpMask = 1 << mouseUp,
    keyDownMask = 1 << keyDown,
    keyUpMask = 1 << keyUp,
    autoKeyMask = 1 << autoKey,
    updateMask = 1 << updateEvt,
    diskMask = 1 << diskEvt,
    activMask = 1 << activateEvt,
    highLevelEventMask = 1 << 10,
    osMask = 1 << 15,
    everyEvent = 0xFFFF,
};

// Modifier bits of the event record. On this platform command is the Ctrl key, option the Alt key
// and control the Super key.
enum : UInt16 {
    activeFlag = 0x0001,  // activate events: set for an activation
    btnState = 0x0080,    // set while the mouse button is up
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

// Operating-system events: the message's high byte says which.
enum : UInt32 {
    osEvtMessageMask = 0xFF000000,
    suspendResumeMessage = 0x01,
    mouseMovedMessage = 0xFA,
    resumeFlag = 1,           // bit 0 of a suspend/resume message: resume
    convertClipboardFlag = 2, // bit 1: the desktop clipboard may have changed
};

// Result codes of PostEvent.
enum : OSErr { evtNotEnb = 1, queueFull = -1 };

// --- Taking events ---
// GetNextEvent answers the next event of the mask and removes it; false with a null event when
// none. EventAvail answers the same without removing it. WaitNextEvent waits up to sleep ticks
// (at most a second) for an event when none is there; the headless back end waits only when a
// benchmark asked it to. mouse_region is not used.
Boolean GetNextEvent(EventMask mask, EventRecord *event);
Boolean WaitNextEvent(EventMask mask, EventRecord *event, UInt32 sleep, void *mouse_region = nullptr);
Boolean EventAvail(EventMask mask, EventRecord *event);
// Takes the oldest event of the mask already in the queue, bringing in no further input.
Boolean take_queued_event(EventMask mask, EventRecord *event);

// Adds an event with the current mouse, time and modifiers. evtNotEnb when the system event mask
// excludes its kind; a full queue drops its oldest event.
OSErr PostEvent(EventKind what, UInt32 message);
// Removes queued events of which_mask, oldest first, up to the first event of stop_mask.
void FlushEvents(EventMask which_mask, EventMask stop_mask);
void SetEventMask(EventMask mask); // the kinds PostEvent and the back end may queue; key-up is off at first
void SystemTask();                 // shows the frame when it changed and takes in desktop input

// --- Mouse and keyboard ---
Boolean Button();        // the button is down now
Boolean StillDown();     // down, and no mouse event waits in the queue since the press
Boolean WaitMouseUp();   // as StillDown, and takes the waiting mouse-up away
void GetMouse(Point *where); // in the current port's local coordinates
void get_global_mouse(Point *where);
Point last_mouse_down_where(); // global, of the last mouse-down taken from the queue
UInt16 current_modifiers(); // modifier bits now, btnState included

using KeyMap = UInt8[16]; // bit (code & 7) of byte (code >> 3) is set while the key is down
void GetKeys(KeyMap keys);
Boolean key_map_has(const KeyMap keys, UInt8 key_code);

UInt32 GetDblTime();   // ticks between two clicks of a double click
UInt32 GetCaretTime(); // ticks of each caret blink
void SysBeep(SInt16 duration);
UInt32 beep_count();   // beeps since start, for tests
// Counts every input taken in and every event posted: what the user may have changed since a
// reading moved it.
UInt32 input_serial();

// --- Hooks of the window layer ---
// pending_activate and pending_update answer the next activate or update event (removing it when
// take is set); to_local turns a global point into the current port's coordinates.
struct Event_Window_Hooks {
    Boolean (*pending_activate)(EventRecord *event, Boolean take);
    Boolean (*pending_update)(EventRecord *event, Boolean take);
    void (*to_local)(Point *where);
};
void set_event_window_hooks(const Event_Window_Hooks &hooks);

// --- Inner workings shared with the test driver ---
Boolean queued_events_pending(); // something in the event queue
// Turns waiting raw input into events and mouse state; with one_step only the next input (or, when
// the back end has a display, the next run of moves and the input after it).
void process_raw_input(Boolean one_step);
void reset_event_state(); // empties the queue and releases the button and keys
