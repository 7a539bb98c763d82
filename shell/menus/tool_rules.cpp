// The tool-availability rules of the drawing views.
#include "shell/menus/tool_rules.h"

#include "shell/program/app_main.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "store/model/prefs.h"

#include <initializer_list>

namespace {

constexpr UInt8 kAvailable = 1, kSecondState = 2;

// Tools 20 to 26 and 32 to 37 are written as ranges in the rules.
struct Rule {
    std::initializer_list<int> cleared, released, marked;
};

// Drops both bits, where a released tool loses only the available bit and keeps its second state.
void clear_tool(UInt8 &s)
{
    s &= UInt8(~kSecondState);
    s &= UInt8(~kAvailable);
}

// Changes only the tools its lists name, so it must run after the availability pass in
// apply_tool_rule. Marking sets the second state alone: a marked tool stays unavailable if that
// pass left it so.
void apply(const Rule &rule, UInt8 *states)
{
    for (int t : rule.cleared)
        clear_tool(states[t]);
    for (int t : rule.released)
        states[t] &= UInt8(~kAvailable);
    for (int t : rule.marked)
        states[t] |= kSecondState;
}

const Rule kView0 = {{0, 1, 2, 3, 5, 7, 10, 11, 12, 13, 14, 16, 20, 21, 22, 23, 24, 25, 26, 29, 30},
                     {6, 32, 33, 34, 35, 36, 37},
                     {15, 18, 28}};
// Differs from kView0 in three tools: 18 is cleared here instead of marked, while 21 and 23 are
// marked instead of cleared.
const Rule kView6 = {{0, 1, 2, 3, 5, 7, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 25, 26, 29, 30},
                     {6, 32, 33, 34, 35, 36, 37},
                     {15, 21, 23, 28}};
const Rule kView1 = {{0, 1, 2, 3, 5, 7, 10, 11, 13, 14, 25},
                     {6, 32, 33, 34, 35, 36, 37},
                     {12, 15, 16, 18, 20, 21, 22, 23, 24, 26, 28, 29, 30}};

void rule_on_layer(SInt16 view_kind, bool active)
{
    UInt8 *states = hook_tool_states();
    if (!states)
        return;
    WindowPtr front = front_document_window();
    // A pad counts only while its window is hilited; being the front document window is not
    // enough.
    const bool pad_active = front && hook_window_pad(front) && window_peek(front)->hilited;
    apply_tool_rule(view_kind, active, document_lock_forbids(current_parts().book, kAllLockBits), states, pad_active,
                    screen_colour_count() > 2);
}

} // namespace

void apply_tool_rule(SInt16 view_kind, bool active, bool locked, UInt8 states[kToolCount], bool pad_active,
                     bool colour)
{
    // Kinds 0 and 5 share one rule. Another kind returns before a byte is touched, so the states
    // of the previous view stay.
    const Rule *rule = view_kind == 0 || view_kind == 5 ? &kView0 : view_kind == 6 ? &kView6 : view_kind == 1 ? &kView1 : nullptr;
    if (!rule)
        return;
    for (int t = 0; t < kToolCount; ++t) {
        if (active && !locked)
            states[t] |= kAvailable;
        else
            states[t] &= UInt8(~kAvailable);
    }
    // These tools come back after the loop has taken them away. No rule list names the pointer,
    // delete, colour or eyedropper (9, 17, 19, 31), so the rule applied last cannot undo this;
    // adding one of them to a list would.
    if (active && locked) {
        states[kToolPointer] |= kAvailable;
    } else if (!active && pad_active) {
        states[kToolPointer] |= kAvailable;
        if (colour) {
            states[kToolColour] |= kAvailable;
            states[kToolEyedropper] |= kAvailable;
        }
        states[kToolDelete] |= kAvailable;
    }
    apply(*rule, states);
}

void tool_rule_view_0(bool active) { rule_on_layer(0, active); }
void tool_rule_view_1(bool active) { rule_on_layer(1, active); }
void tool_rule_view_5(bool active) { rule_on_layer(5, active); }
void tool_rule_view_6(bool active) { rule_on_layer(6, active); }
