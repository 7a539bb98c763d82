// Scripted input, the idle loop and pictures of the frame for tests.
#include "toolbox/testing/test_driver.h"

#include "toolbox/backend/backend.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/time.h"

#include <deque>

namespace {

// Each pointer post below comes through here. It only queues a raw record; nothing is handled
// until an event loop takes it. Fields not set here keep the defaults of Raw_Input.
void post(Input_Kind kind, Point where, UInt16 modifiers)
{
    Raw_Input in;
    in.kind = kind;
    in.v = where.v;
    in.h = where.h;
    in.modifiers = modifiers;
    post_raw_input(in);
}

// The dialog script: a step clicks an item, or types an edit-text item's text anew.
struct Dialog_Step {
    // The click and text steps fill item, typing and text by position, so these three must stay
    // first and in this order. Key and check steps leave item at 0 and do not use it.
    SInt16 item = 0;
    bool typing = false;
    std::string text;
    // Because 0 selects the key code, a step meant to go by character needs a nonzero character.
    UInt8 key = 0;          // a key step: its character (0: by key code)
    UInt8 key_code = 0;
    UInt16 modifiers = 0;
    bool is_key = false;
    std::function<void(DialogPtr)> check = {}; // a look, posting nothing
};
// Steps leave from the front in the order they were added, across however many dialogs open
// meanwhile.
std::deque<Dialog_Step> dialog_script;

// The modal idle hook: takes one step per call, so a dialog handles the input of one step before
// the next is posted. False means the script is empty and nothing was done.
bool answer_dialog(DialogPtr d)
{
    if (dialog_script.empty())
        return false;
    // The step is copied and removed before it runs, so a check may add steps or clear the script
    // without destroying the function it is running in.
    Dialog_Step step = dialog_script.front();
    dialog_script.pop_front();
    SInt16 type;
    Handle h;
    Rect box;
    // The kinds are tried in the order check, key, text, click. A check posts nothing but still
    // answers true, since a step was used up.
    if (step.check) {
        step.check(d);
        return true;
    }
    if (step.is_key) {
        if (step.key)
            post_key(step.key, step.modifiers, true);
        else
            post_key_code(step.key_code, step.modifiers);
        return true;
    }
    GetDItem(d, step.item, &type, &h, &box);
    if (step.typing) {
        // Selecting from 0 to 32767, the largest SInt16, covers the whole old text, so the first
        // typed character replaces it.
        SelIText(d, step.item, 0, 32767);
        // Empty text has no character that could replace the selection, so a backspace deletes it
        // instead.
        if (step.text.empty())
            post_key(kBackspaceCharCode);
        else
            post_typed_text(step.text);
    } else {
        // The item's box is in the dialog's own coordinates: top 20, bottom 40, left 10, right 70
        // gives v 30, h 40, which post_click_in then turns into a global point.
        post_click_in(d, Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)});
    }
    return true;
}

// The hooks are set again with each step, so no separate set-up call is needed. They stay
// installed when the script runs out; both then answer false.
void add_dialog_step(Dialog_Step step)
{
    dialog_script.push_back(std::move(step));
    set_modal_idle_hook(answer_dialog);
    set_modal_pending_hook([] { return !dialog_script.empty(); });
}

// Raw input has to be asked about separately from events; EventAvail looks at the next event
// without removing it, so asking does not lose one.
bool nothing_pending()
{
    EventRecord e;
    return !raw_input_pending() && !EventAvail(everyEvent, &e);
}

} // namespace

void start_test_session(UInt32 ticks)
{
    force_headless_backend();
    InitWindows();
    InitMenus();
    // Clears what an earlier session left. It walks the window list and draws the menu bar, so it
    // comes after InitWindows and InitMenus.
    end_test_session();
    reset_event_state();
    set_test_ticks(ticks);
    InitCursor();
}

void script_dialog_click(SInt16 item) { add_dialog_step(Dialog_Step{item, false, std::string()}); }
void script_dialog_text(SInt16 item, const std::string &mac_roman) { add_dialog_step(Dialog_Step{item, true, mac_roman}); }
void script_dialog_key(UInt8 ch, UInt16 modifiers)
{
    Dialog_Step step{0, false, std::string()};
    step.is_key = true;
    step.key = ch;
    step.modifiers = modifiers;
    add_dialog_step(std::move(step));
}
void script_dialog_key_code(UInt8 key_code, UInt16 modifiers)
{
    Dialog_Step step{0, false, std::string()};
    step.is_key = true;
    step.key_code = key_code;
    step.modifiers = modifiers;
    add_dialog_step(std::move(step));
}
void script_dialog_check(std::function<void(DialogPtr)> check)
{
    Dialog_Step step{0, false, std::string()};
    // The function must not be empty: answer_dialog recognises a check step by it and would
    // otherwise treat the step as a click on item 0.
    step.check = std::move(check);
    add_dialog_step(std::move(step));
}
size_t dialog_script_left() { return dialog_script.size(); }
void clear_dialog_script() { dialog_script.clear(); }

void end_test_session()
{
    // Takes the head of the list anew each time, because disposing a window changes the list.
    while (WindowPtr w = GetWindowList())
        DisposeWindow(w);
    ClearMenuBar();
    DrawMenuBar();
    reset_event_state();
    dialog_script.clear();
}

void post_mouse_move(Point where, UInt16 modifiers) { post(Input_Kind::mouse_move, where, modifiers); }
void post_mouse_down(Point where, UInt16 modifiers) { post(Input_Kind::mouse_down, where, modifiers); }
void post_mouse_up(Point where, UInt16 modifiers) { post(Input_Kind::mouse_up, where, modifiers); }
void post_modifiers(UInt16 modifiers) { post(Input_Kind::modifiers, Point{0, 0}, modifiers); }

void post_click(Point where, UInt16 modifiers)
{
    post_mouse_down(where, modifiers);
    post_mouse_up(where, modifiers);
}

// The clock is not advanced between the two clicks, and both fall on the same point.
void post_double_click(Point where, UInt16 modifiers)
{
    post_click(where, modifiers);
    post_click(where, modifiers);
}

void post_drag(Point from, Point to, int steps, UInt16 modifiers)
{
    post_mouse_down(from, modifiers);
    // At least one move is posted, so the drag reaches its end point before the button goes up.
    if (steps < 1)
        steps = 1;
    for (int i = 1; i <= steps; i++) {
        // Multiplying before dividing makes the last move land exactly on the end: h from 10 to 30
        // in 4 steps gives 15, 20, 25, 30.
        Point p = {SInt16(from.v + (to.v - from.v) * i / steps), SInt16(from.h + (to.h - from.h) * i / steps)};
        post_mouse_move(p, modifiers);
    }
    post_mouse_up(to, modifiers);
}

// LocalToGlobal converts by the current port, so the window's port is set for the call and the
// caller's put back.
Point window_point(WindowPtr w, Point local)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    LocalToGlobal(&local);
    SetPort(saved);
    return local;
}

void post_click_in(WindowPtr w, Point local, UInt16 modifiers) { post_click(window_point(w, local), modifiers); }

void post_key(UInt8 ch, UInt16 modifiers, bool up)
{
    UInt8 code = 0;
    bool shift = false;
    key_code_for_char(ch, &code, &shift);
    Raw_Input in;
    in.kind = Input_Kind::key_down;
    in.key_code = code;
    in.char_code = ch;
    // Shift is added when the character needs it, so a caller need not pass it for a capital. The
    // character itself is sent as given, whatever the modifiers.
    in.modifiers = UInt16(modifiers | (shift ? shiftKey : 0));
    post_raw_input(in);
    if (up) {
        in.kind = Input_Kind::key_up;
        post_raw_input(in);
    }
}

// The reverse of post_key: the character is derived from the key code and modifiers. Only the
// key-down is posted.
void post_key_code(UInt8 key_code, UInt16 modifiers)
{
    Raw_Input in;
    in.kind = Input_Kind::key_down;
    in.key_code = key_code;
    in.char_code = char_for_key(key_code, modifiers);
    in.modifiers = modifiers;
    post_raw_input(in);
}

void post_typed_text(const std::string &mac_roman)
{
    for (char c : mac_roman)
        post_key(UInt8(c));
}

void post_menu_choice(SInt16 menu_id, SInt16 item)
{
    Rect title = menu_title_rect(menu_id);
    Point on_title = {SInt16((title.top + title.bottom) / 2), SInt16((title.left + title.right) / 2)};
    MenuHandle menu = GetMenuHandle(menu_id);
    // Items count from 1. Without a menu handle, equal heights are assumed, so item 3 starts two
    // item heights down.
    const SInt16 offset = menu ? menu_item_offset(menu, item) : SInt16((item - 1) * kMenuItemHeight);
    Point on_item = {SInt16(kMenuBarHeight + offset + kMenuItemHeight / 2), SInt16(title.left + 20)};
    // The button stays down from the title to the item, so the choice is made as one drag.
    post_mouse_down(on_title);
    post_mouse_move(on_item);
    post_mouse_up(on_item);
}

void post_focus(bool in)
{
    Raw_Input r;
    r.kind = in ? Input_Kind::focus_in : Input_Kind::focus_out;
    post_raw_input(r);
}

void post_file_drop(const std::string &utf8_path) { post_files_drop({utf8_path}); }

void post_files_drop(const std::vector<std::string> &utf8_paths)
{
    Raw_Input r;
    r.kind = Input_Kind::file_drop;
    r.paths = utf8_paths;
    post_raw_input(r);
}

void post_close_request()
{
    Raw_Input r;
    r.kind = Input_Kind::close_request;
    post_raw_input(r);
}

void advance_ticks(UInt32 ticks) { advance_test_ticks(ticks); }

int run_until_idle(Test_Event_Handler handler, void *context, int max_events)
{
    int taken = 0;
    while (taken < max_events && !nothing_pending()) {
        EventRecord e;
        // The pending check can hold though no event comes out; such a round is not counted
        // towards max_events.
        if (!GetNextEvent(everyEvent, &e))
            continue;
        taken++;
        if (handler) {
            handler(e, context);
        } else if (e.what == updateEvt) {
            WindowPtr w = event_window(e);
            BeginUpdate(w);
            EndUpdate(w);
        }
        // An update left unanswered would come back for ever.
        if (e.what == updateEvt) {
            WindowPtr w = event_window(e);
            // An update the handler or the default branch has answered leaves this region empty,
            // so the window is not validated twice.
            if (w && !EmptyRgn(window_peek(w)->updateRgn)) {
                BeginUpdate(w);
                EndUpdate(w);
            }
        }
    }
    present_frame();
    return taken;
}

// The handler is a plain function pointer and its lambda can capture nothing, so the list travels
// through context. It ignores updates and relies on run_until_idle to validate them.
std::vector<EventRecord> collect_events(int max_events)
{
    std::vector<EventRecord> events;
    run_until_idle(
        [](const EventRecord &e, void *context) {
            static_cast<std::vector<EventRecord> *>(context)->push_back(e);
        },
        &events, max_events);
    return events;
}

std::vector<Window_Info> list_windows()
{
    std::vector<Window_Info> list;
    for (WindowPtr w = GetWindowList(); w; w = next_window(w)) {
        WindowPeek p = window_peek(w);
        Window_Info info;
        info.window = w;
        info.kind = p->windowKind;
        info.procID = p->procID;
        // The title is a counted string: byte 0 holds the length, the characters follow.
        info.title.assign(reinterpret_cast<const char *>(p->title + 1), p->title[0]);
        info.content = window_content_rect(w);
        info.structure = window_structure_rect(w);
        info.visible = p->visible;
        info.hilited = p->hilited;
        list.push_back(info);
    }
    return list;
}

// The picture is cut from the shared frame, so windows lying over this one appear in it. Parts
// beyond the frame are left out, and a window wholly outside it gives paramErr.
OSErr write_window_png(WindowPtr w, const std::string &path)
{
    if (!is_window(w))
        return paramErr;
    Rect r = window_structure_rect(w);
    Rect all = frame_bounds();
    SectRect(&r, &all, &r);
    if (EmptyRect(&r))
        return paramErr;
    return write_png(&window_manager_port()->portBits, &r, path);
}

OSErr write_frame_png(const std::string &path)
{
    Rect all = frame_bounds();
    return write_png(&window_manager_port()->portBits, &all, path);
}

UInt32 frame_pixel(SInt16 h, SInt16 v)
{
    Frame_Image &f = frame_image();
    // Outside the frame the answer is 0, which differs from any opaque pixel.
    if (h < 0 || v < 0 || h >= f.width || v >= f.height)
        return 0;
    // Pixels lie row by row: in a frame 640 wide, h 5 and v 2 is index 1285.
    return f.pixels[size_t(v) * size_t(f.width) + size_t(h)];
}
