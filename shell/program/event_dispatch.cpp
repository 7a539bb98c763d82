// The dispatch table and the standard handlers of each event kind.
//
// Sections: the table; null events; mouse-downs; keys; updates, disks and activations; suspend
// and resume; tools by modifier keys.
#include "shell/program/event_dispatch.h"

#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/palettes/colour_palette.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/windows/generic_window.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/keys.h"

#include <array>

namespace {

constexpr UInt16 kCommandModifierMask = cmdKey | shiftKey | optionKey | controlKey; // 0x1B00
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kDiskUnusable = 31;

using Dispatch_Table = std::array<Event_Handler, kDispatchEntries>;

const Dispatch_Table kStandardHandlers = {
    handle_null_event,     // 0 null
    handle_mouse_down,     // 1
    nullptr,               // 2 mouse up
    handle_key_event,      // 3 key down
    nullptr,               // 4 key up
    handle_key_event,      // 5 auto key
    handle_update_event,   // 6
    handle_disk_event,     // 7
    handle_activate_event, // 8
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    handle_os_event,       // 15
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,               // 23 high-level events: dropped, they are not used
};

Dispatch_Table g_handlers = kStandardHandlers;
UInt32 g_dispatched = 0; // events other than null events passed on

bool running() { return run_state().state == kRunRunning; }
bool paused() { return run_state().state == kRunPaused; }
bool stopped() { return run_state().state == kRunStopped; }

Point local_point(WindowPtr window, Point global)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    GlobalToLocal(&global);
    SetPort(saved);
    return global;
}

// The one object selected in the current drawing, -1 when none or several.
SInt16 single_selected_object()
{
    const Draw_Specs *specs = current_draw_specs();
    if (!specs || specs->selection_count != 1)
        return -1;
    return specs->last_selected;
}

UInt8 kind_of_object(SInt16 object)
{
    Object_Handle h = drawing_object_handle(current_drawing_model(), object);
    return h ? (*h)->kind : 0;
}

// A name edit in progress is committed, as a key's handling or a command key asks.
bool commit_edit_if_any()
{
    if (current_drawing_model() && !hook_location_pick_active() && hook_name_edit_active() && stopped()) {
        hook_commit_name_edit();
        return true;
    }
    return false;
}

} // namespace

// --- The table ---

Event_Handler event_handler(EventKind what) { return what < kDispatchEntries ? g_handlers[what] : nullptr; }

void install_event_handler(EventKind what, Event_Handler handler)
{
    if (what < kDispatchEntries)
        g_handlers[what] = handler;
}

void reset_event_handlers() { g_handlers = kStandardHandlers; }

UInt32 dispatched_event_count() { return g_dispatched; }

void dispatch_event(const EventRecord &event)
{
    current_event() = event;
    if (event.what >= kDispatchEntries)
        return;
    // A run keeps its values out of the entity records between steps; whatever an event draws,
    // shows or edits works on the records, brought up to date first (and read back in by the
    // run's next step).
    const bool null_event = event.what == nullEvent;
    if (!null_event) {
        ++g_dispatched;
        flush_run_histories();
    }
    if (Event_Handler handler = g_handlers[event.what])
        handler(current_event());
    if (!null_event)
        ++g_dispatched; // a handler may have let the run step (a dragged device) before it changed things
}

bool is_drawing_window(WindowPtr window)
{
    if (!is_window(window))
        return false;
    SInt16 kind = GetWindowKind(window);
    return kind >= 9 && kind <= 13;
}

bool drawing_window_active() { return loop_state().drawing_active && is_drawing_window(front_document_window()); }

// --- Null events ---

void handle_null_event(const EventRecord &event)
{
    Loop_State &loop = loop_state();
    loop.front_window = front_document_window();
    loop.view_kind = hook_view_kind_of_window(loop.front_window);
    // A drawing window in front gets its idle work from the window layer; behind another window
    // the diagram still keeps its cursor while the program is in front.
    if (is_drawing_window(loop.front_window))
        idle_window(loop.front_window);
    else if (!running() && loop.drawing_active && current_drawing_model())
        hook_adjust_diagram_cursor(false);
    run_idle_step();
    // Clicks get in between two steps.
    pump_event(mDownMask | mUpMask);
}

// --- Mouse-downs ---

void handle_mouse_down(const EventRecord &event)
{
    Loop_State &loop = loop_state();
    if (hook_button_press_pending() && hook_track_pending_button(event.where))
        return;
    WindowPtr window = nullptr;
    const SInt16 part = FindWindow(event.where, &window);
    Point local = event.where;
    if (window) {
        SetPort(window);
        local = local_point(window, event.where);
        if (hook_button_window_click(window, local))
            return;
    }
    if (hook_name_edit_active()) {
        Rect edit{};
        bool outside = !hook_name_edit_rect(&edit) || !PtInRect(local, &edit);
        if (paused() || (stopped() && is_drawing_window(window) && outside))
            hook_commit_name_edit();
    }
    switch (part) {
    case inDesk:
        return;
    case inMenuBar:
        if (run_button_click(event.where))
            return;
        adjust_paste_menu(); // the scrap is asked only as a menu opens
        do_menu_command(bar_menu_select(event.where));
        if (!quit_flag())
            adjust_menus(true);
        return;
    case inSysWindow:
        SystemClick(&event, window);
        return;
    default:
        break;
    }
    if (!window)
        return;

    const bool command_or_option = (event.modifiers & (cmdKey | optionKey)) != 0;
    const bool drag_aside = part == inDrag && command_or_option;
    const bool active = window_is_active_in_layer(window);
    if (!active) {
        if (hook_is_movie_dialog(FrontWindow())) {
            SysBeep(1);
            return;
        }
        if (is_drawing_window(window) && stopped() && hook_pad_takes_commands(front_document_window())) {
            SInt16 chrome = hook_diagram_chrome_click(window, local, &event);
            if (chrome != kChromeOutside)
                return;
        }
        if (!drag_aside) {
            if (GetWindowKind(window) != 128)
                select_window_in_layer(window);
            return;
        }
    }

    bool content_reached = false;
    if (!is_drawing_window(window)) {
        // A colour picked in the colour palette keeps the colour tool it made current.
        bool keeps_tool = false;
        if (hook_is_page_window(window)) {
            hook_click_page_window(&event);
        } else if (hook_is_movie_dialog(window)) {
            hook_click_movie_dialog(&event);
        } else if (is_colour_palette(window)) {
            click_colour_palette(&event, part);
            keeps_tool = true;
        } else if (hook_is_poster_window(window)) {
            hook_click_poster_window(&event);
        } else if (is_control_palette(window)) {
            click_control_palette(&event, part);
        } else if (Handle pad = hook_window_pad(window)) {
            hook_click_pad(pad, &event);
        } else if (hook_is_hover_window(window)) {
            hook_hover_popup_click(window, &event);
        } else {
            click_window_part(window, part, event);
        }
        content_reached = part == inContent && !keeps_tool;
    } else if (is_program_window(window)) {
        if (part == inContent) {
            loop.chrome_mark = true; // the drawing window clears it when the click reaches the diagram
            // A click in the drawing ends a value popup left open over another variable, which
            // would otherwise take the keys typed next.
            hook_end_hover_popup();
        }
        click_window_part(window, part, event);
        content_reached = part == inContent;
    }

    if (content_reached && stopped() && !loop.chrome_mark) {
        loop.content_click = true;
        if (!command_or_option && svc_current_tool() != kToolPointer && hook_remembered_tool() != kToolEyedropper) {
            svc_select_tool(kToolPointer);
            hook_adjust_diagram_cursor(true);
        }
    } else {
        // A click on the window's own parts (its tool strip) ends what the last drawing click
        // left: the tool it chose stays until it has acted.
        if (loop.chrome_mark)
            loop.content_click = false;
        loop.chrome_mark = false;
    }
    if (part == inGoAway)
        reactivate_front_document();
}

// --- Keys ---

void handle_key_event(const EventRecord &event)
{
    hook_button_press_pending();
    if (hook_button_key(&event))
        return;
    const UInt8 ch = UInt8(event.message & charCodeMask);
    const UInt8 key = UInt8((event.message & keyCodeMask) >> 8);
    const UInt16 mods = event.modifiers;
    const bool picking = hook_location_pick_active();
    const bool drawing_current = current_drawing_model() != nullptr;
    WindowPtr front = front_document_window();
    const bool in_drawing = is_drawing_window(front);
    const SInt16 view_kind = hook_view_kind_of_window(front);

    // A pad in front takes the keys, but for the command keys of the menus.
    Handle pad = drawing_current && !(mods & cmdKey) ? hook_window_pad(front) : nullptr;
    if (pad) {
        hook_pad_key(pad, &event);
        commit_edit_if_any();
        return;
    }
    // Home and End scroll the drawing, but for the caret of a text block being typed in.
    const bool caret_key = (key == kHomeKeyCode || key == kEndKeyCode) && hook_text_block_editing();
    if (in_drawing && !caret_key &&
        (key == kHomeKeyCode || key == kEndKeyCode || key == kPageUpKeyCode || key == kPageDownKeyCode)) {
        if (key == kHomeKeyCode) {
            hook_center_diagram_on_point(Point{1, 1});
        } else if (key == kEndKeyCode) {
            if (const Draw_Specs *specs = current_draw_specs()) {
                Rect content = window_content_rect(front);
                const SInt16 width = SInt16(content.right - content.left), height = SInt16(content.bottom - content.top);
                const SInt16 bottom = SInt16(specs->content_height), right = SInt16(specs->content_width);
                hook_center_diagram_on_point(Point{SInt16(bottom - height / 7), SInt16(right - width / 7)});
            }
        } else {
            // Page Up and Page Down: across with command alone, else down.
            scroll_drawing_window(front, (mods & kCommandModifierMask) == cmdKey ? kHorizontalBar : kVerticalBar,
                                  key == kPageUpKeyCode ? inPageUp : inPageDown);
        }
        commit_edit_if_any();
        return;
    }

    if ((mods & cmdKey) && !(mods & (shiftKey | controlKey))) {
        commit_edit_if_any();
        if (event.what == autoKey)
            return;
        bool handled = false;
        if ((mods & kCommandModifierMask) == cmdKey) {
            handled = true;
            if (ch == 'Q' || ch == 'q') {
                do_menu_item(kFileMenu, kQuitItem);
            } else if (ch == 'C' || ch == 'c') {
                do_menu_item(kEditMenu, kCopyItem);
            } else if (key == kBackspaceKeyCode || key == kForwardDeleteKeyCode) {
                if (stopped())
                    HiliteMenu(0);
            } else if (in_drawing && ch >= kLeftArrowCharCode && ch <= kDownArrowCharCode) {
                // Left, right, up, down: the layer switch's positions 3, 1, 0, 2.
                static const SInt16 kPositions[4] = {3, 1, 0, 2};
                if (hook_lock_forbids_any()) {
                    Drawing_Handle drawing = current_drawing_model();
                    const bool up = ch == kUpArrowCharCode;
                    if (up && svc_view_mode() == 0 && hook_story_told_in_model_layer())
                        hook_story_restore_step_view();
                    else if (!up || svc_view_mode() != 0 || drawing_flag_9_clear(drawing))
                        hook_layer_switch_action(kPositions[ch - kLeftArrowCharCode]);
                }
            } else if (in_drawing && (ch == '+' || ch == '=' || ch == '-')) {
                if (!picking && view_kind != 4) {
                    if (ch == '-')
                        hook_zoom_out();
                    else
                        hook_zoom_in();
                }
            } else {
                handled = false;
            }
        }
        if (!handled && !picking) {
            UInt8 typed = ch;
            if (mods & optionKey) {
                UInt32 state = 0;
                UInt16 code = UInt16(key | (((mods & ~optionKey) >> 8) << 8));
                typed = UInt8(KeyTranslate(nullptr, code, &state) & 0xFF);
            }
            // A command key of the menus in the bar: the item's group, while the item is enabled.
            adjust_paste_menu();
            do_menu_command(bar_menu_key(typed));
        }
        if (!quit_flag())
            commit_edit_if_any();
        return;
    }

    bool to_diagram = false; // the diagram took the key: typing into a name goes on
    if (in_drawing && !picking && drawing_current) {
        if (hook_hover_popup_key(&event))
            return;
        Drawing_Handle drawing = current_drawing_model();
        if (paused() && !sensitivity_on()) {
            SInt16 object = single_selected_object();
            const Draw_Specs *specs = current_draw_specs();
            if (!specs || specs->selection_count == 0) {
                if (drawing_flag_10(drawing))
                    to_diagram = hook_diagram_key(&event, (mods & shiftKey) != 0);
            } else if (object >= 0) {
                UInt8 kind = kind_of_object(object);
                if (kind == 'J' || kind == '@')
                    hook_slider_key(object, &event);
                else if (kind == 'L')
                    hook_lid_key(object, &event);
                else if (kind == 't' || view_kind == 6)
                    to_diagram = hook_diagram_key(&event, (mods & shiftKey) != 0);
            }
        } else if (stopped()) {
            const bool plain = (mods & kCommandModifierMask) == 0 && event.what != autoKey;
            const bool deleting = key == kForwardDeleteKeyCode || (key == kBackspaceKeyCode && front == FrontWindow());
            const Draw_Specs *specs = current_draw_specs();
            if (deleting && plain && ((specs && specs->selection_count > 1) || svc_view_mode() == 2) &&
                !drawing_flag_10(drawing)) {
                HiliteMenu(0);
            } else if (view_kind != 4) {
                to_diagram = hook_diagram_key(&event, (mods & shiftKey) != 0);
            }
        }
    }
    if (!to_diagram)
        commit_edit_if_any();
}

// --- Updates, disks and activations ---

void handle_update_event(const EventRecord &event) { update_window_by_kind(event_window(event)); }

void handle_disk_event(const EventRecord &event)
{
    if ((UInt32(event.message) >> 16) != 0)
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kDiskUnusable).c_str());
}

void handle_activate_event(const EventRecord &event)
{
    Loop_State &loop = loop_state();
    WindowPtr window = event_window(event);
    const bool activating = (event.modifiers & activeFlag) != 0;
    // A floating palette stands for the front document window.
    WindowPtr target = is_floating_window(window) || is_palette_window(window) ? front_document_window() : window;
    if (activating) {
        loop.front_window = target;
        loop.view_kind = hook_view_kind_of_window(target);
    }
    if (loop.view_kind < 0)
        hilite_palette_layer();
    activate_window_by_kind(target, activating);
    if (!activating) {
        loop.front_window = nullptr;
        loop.view_kind = -1;
    }
}

// --- Suspend and resume ---

void handle_os_event(const EventRecord &event)
{
    const UInt32 message = event.message;
    if ((message >> 24) != suspendResumeMessage)
        return; // mouse-moved messages are not used
    if (message & resumeFlag) {
        resume_application((message & convertClipboardFlag) != 0);
        return;
    }
    hook_end_hover_popup();
    loop_state().drawing_active = false;
    if (front_document_window()) {
        hook_suspend_tools(true);
        save_or_restore_palettes(false);
    }
}

// --- Tools by modifier keys ---

void switch_tool_by_modifiers()
{
    Loop_State &loop = loop_state();
    const UInt16 mods = current_modifier_keys();
    const bool option = (mods & optionKey) != 0, shift = (mods & shiftKey) != 0, command = (mods & cmdKey) != 0;
    const bool picking = hook_location_pick_active();
    const SInt16 tool = svc_current_tool();
    if (!picking && option && !shift) {
        if (tool == kToolEyedropper) {
            svc_select_tool(kToolColour);
            return;
        }
        // The colour tool stays while Option is held: its option-click on a tool button gives
        // that tool its colour, which the switch to the remembered tool would make unreachable.
        if (tool == kToolColour)
            return;
        const SInt16 remembered = hook_remembered_tool();
        if (remembered == -1) {
            Point where;
            get_global_mouse(&where);
            hook_cursor_for_point(where, mods);
        } else if (remembered != tool) {
            if (remembered == kToolDelete || remembered == kToolColour ||
                (loop.view_kind != -1 && loop.view_kind != 4))
                svc_select_tool(remembered);
        }
        return;
    }
    if ((!picking && option && shift) || (command && shift)) {
        if (tool == kToolColour)
            svc_select_tool(kToolEyedropper);
        return;
    }
    if (tool == kToolEyedropper) {
        svc_select_tool(kToolColour);
        loop.content_click = false;
    } else if (loop.content_click && tool != kToolPointer) {
        if (hook_frame_tool_flag()) {
            if (loop.view_kind == 3)
                svc_select_tool(kToolSector);
            else if (loop.view_kind == 2)
                svc_select_tool(kToolProcessFrame);
        } else {
            svc_select_tool(kToolPointer);
        }
        hook_clear_frame_tool_flag();
    }
}
