// The diagnostics options and the Verify dialog.
#include "dialogs/verify/verify_dialog.h"

#include "dialogs/kit/item_access.h"
#include "shell/program/app_main.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

namespace {

// Runs two modal dialogs: one collects options into the caller's flags, the other drives the model
// check step by step. The Verify loop keeps its Verify_State on the stack and publishes it through
// g_verify while the dialog is open, so the event filter can reach it. Each pass starts the walk
// or takes one step, draws the bar, and enters ModalDialog only when the walk is not in state 2.
// Once begin_modal has been called, each way out must call end_modal.
bool g_fpu_off = false;
Verify_State *g_verify = nullptr;

bool box_on(DialogPtr d, SInt16 item) { return get_item_control_value(d, item) != 0; }
void flip(DialogPtr d, SInt16 item) { set_item_control_value(d, item, box_on(d, item) ? 0 : 1); }

void hilite_item(DialogPtr d, SInt16 item, bool enabled)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, item, &type, &h, &box);
    // The handle starts as null, so an item that GetDItem does not fill in is skipped. Highlight
    // 255 dims a control and makes it ignore clicks; 0 makes it active again.
    if (h)
        HiliteControl(reinterpret_cast<ControlHandle>(h), enabled ? 0 : 255);
}

void retitle_go(Verify_State *s, SInt16 title) { set_item_title(s->dialog, kVerifyGo, dialog_string(kVerifyTexts, title)); }

void choose_no_stop(DialogPtr d, bool no_stop)
{
    // Both buttons are written together, so exactly one of the pair is on after each call.
    set_item_control_value(d, kVerifyNoStop, no_stop ? 1 : 0);
    set_item_control_value(d, kVerifyStop, no_stop ? 0 : 1);
}

} // namespace

// --- The options ---

void diagnostics_options_dialog(bool *recompile, bool *detach, bool *add_verify)
{
    begin_modal();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kOptionsDialog, nullptr, in_front_of_all());
    if (!d) {
        end_modal();
        return;
    }
    SetPort(d);
    set_user_item_proc(d, kOptionsOutline, draw_default_button_outline);
    // Every box starts off, including the one behind g_fpu_off, so OK without touching that box
    // clears an earlier choice.
    for (SInt16 item : {kOptionsNoFpu, kOptionsRecompile, kOptionsDetach, kOptionsVerify})
        set_item_control_value(d, item, 0);
    enable_item_control(d, kOptionsNoFpu, program_features().fpu);
    HideDItem(d, kOptionsDetach);
    ShowWindow(d);
    SelectWindow(d);
    SInt16 hit = 0;
    for (;;) {
        ModalDialog(standard_dialog_filter, &hit);
        // With no more input to come, ModalDialog would keep answering 0 and the loop would never
        // end; treating that as Cancel leaves the caller's flags alone.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kOptionsCancel;
        if (hit == kOptionsOK || hit == kOptionsCancel)
            break;
        if (hit == kOptionsNoFpu || hit == kOptionsRecompile || hit == kOptionsVerify)
            flip(d, hit);
    }
    if (hit == kOptionsOK) {
        g_fpu_off = box_on(d, kOptionsNoFpu);
        *recompile = box_on(d, kOptionsRecompile);
        *detach = box_on(d, kOptionsDetach);
        *add_verify = box_on(d, kOptionsVerify);
    }
    DisposeDialog(d);
    SetPort(saved);
    end_modal();
}

// Every arithmetic runs on the one floating-point unit there is: the choice is kept for the
// document but changes nothing here.
bool fpu_switched_off() { return g_fpu_off; }

// --- The Verify dialog ---

// Idle turns need no item: the walk runs outside ModalDialog while it walks.
Boolean verify_filter_proc(DialogPtr, EventRecord *event, SInt16 *item)
{
    if (event->what == updateEvt && g_verify)
        g_verify->redraw = true;
    if (event->what == keyDown || event->what == autoKey) {
        const char c = char(event->message & 0xFF);
        // Return (13) and Enter (3) both act as the Go button, and Escape (27) below acts as
        // Cancel. Answering true makes ModalDialog return at once with the item set here.
        if (c == '\r' || c == 3) {
            *item = kVerifyGo;
            return true;
        }
        if (c == 27) {
            *item = kVerifyCancel;
            return true;
        }
    }
    return false;
}

void frame_user_item(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    FrameRect(&r);
}

const Verify_State *verify_dialog_state() { return g_verify; }

void verify_model_dialog()
{
    // There is one g_verify, so a second call while the dialog is open does nothing.
    if (g_verify)
        return;
    begin_modal();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kVerifyDialog, nullptr, in_front_of_all());
    if (!d) {
        end_modal();
        return;
    }
    // Built before the walk can repair anything and asked again after the loop, so it spans every
    // repair made here.
    const Form_Watch form;
    Verify_State state;
    state.dialog = d;
    g_verify = &state;
    SetPort(d);
    set_user_item_proc(d, kVerifyFrame, frame_user_item);
    choose_no_stop(d, false);
    ShowWindow(d);
    SelectWindow(d);
    state.state = 0;
    state.redraw = true;
    for (;;) {
        const int before = state.state;
        if (state.state == 0)
            start_verify_walk(&state);
        else if (state.state == 2)
            verify_walk_step(&state);
        draw_verify_progress(&state);
        // The title is touched only when the state changed in this pass, for instance from 2 to 1
        // when a problem was shown. Changes made by a click are retitled where the click is
        // handled.
        if (state.state != before) {
            if (state.state == 1)
                retitle_go(&state, kVerifyGoTitle);
            if (state.state == 3) {
                retitle_go(&state, kVerifyFinishedTitle);
                for (SInt16 item : {kVerifyGo, kVerifyNoStop, kVerifyStop})
                    hilite_item(d, item, false);
            }
        }
        // While walking, the loop goes straight to the next step without waiting for an event.
        if (state.state == 2) {
            state.redraw = true;
            continue;
        }
        SInt16 hit = 0;
        ModalDialog(verify_filter_proc, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = kVerifyCancel;
        if (hit == kVerifyCancel)
            break;
        // The state test is needed even though the button is dimmed at the end: the filter still
        // turns Return into kVerifyGo, and without the test a finished walk would be set walking
        // again.
        if (hit == kVerifyGo && state.state != 3) {
            state.state = state.state == 2 ? 1 : 2;
            retitle_go(&state, state.state == 2 ? kVerifyPauseTitle : kVerifyGoTitle);
        } else if (hit == kVerifyNoStop || hit == kVerifyStop) {
            state.no_stop = hit == kVerifyNoStop;
            choose_no_stop(d, state.no_stop);
        } else if (hit == kVerifyBar) {
            state.redraw = true;
        }
    }
    // The record is a local of this function, so the shared pointer must be cleared before it goes
    // out of scope.
    g_verify = nullptr;
    form.mark_if_changed();
    DisposeDialog(d);
    SetPort(saved);
    end_modal();
}

void install_verify_dialogs()
{
    settings_dialog_hooks().open_options_dialog = diagnostics_options_dialog;
    settings_dialog_hooks().verify_model_dialog = verify_model_dialog;
}
