// Sections: records and accessors; the password; keeping buttons right; menus and windows.
#include "shell/presentation/button_support.h"

#include "shell/windows/dialog_utilities.h"
#include "shell/windows/modal.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/shell_utilities.h"
#include "store/model/diagram_object.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/password_hash.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// --- Records and accessors ---

diagram_struct *object_of(Drawing_Handle drawing, SInt16 object)
{
    // Both the handle and the pointer inside it can be null, so each is tested. The result points
    // straight into the block, so fetch it again after any call that may move memory.
    Object_Handle h = drawing ? drawing_object_handle(drawing, object) : nullptr;
    return h && *h ? *h : nullptr;
}

// Each object of the drawing that carries a button record, with its index.
template <typename Visit> void each_button(Drawing_Handle drawing, Visit visit)
{
    if (!drawing)
        return;
    // The end is read once, before the first visit, and the next index is taken after the visit
    // from the current one. A visit may therefore change records but must not add or remove
    // objects of the drawing.
    for (SInt16 i = first_object_index(drawing), end = object_index_end(drawing); i >= 0 && i < end; i = next_object_index(drawing, i))
        if (Button_Type *b = button_record(drawing, i))
            visit(i, b);
}

// The visit is a plain function pointer, so a lambda passed here cannot capture, and whatever it
// needs travels through context. A null layer is passed on as it is; each_button ignores it.
void each_model_layer(void (*visit)(Drawing_Handle, void *), void *context)
{
    Model_Handle model = current_parts().model;
    if (!model || !*model)
        return;
    visit((*model)->model_layer, context);
    visit((*model)->process_layer, context);
}

bool sets_variable_through_act(const Button_Type *b)
{
    // The two flags lie in different fields and both must be set: value_0 = 0x11 with value_10 =
    // 0x400 passes, while the same value_0 with value_10 = 0 does not.
    return (b->value_0 & kButtonControlsVariable) && (b->value_10 & kButtonSetsVariable);
}

// The password typed so far; the field shows a bullet for each of its bytes.
std::string g_typed;
constexpr UInt8 kBullet = 0xA5; // Mac Roman

// The standard keys, and each typed character kept aside while a bullet goes into the field.
Boolean password_filter(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    // The standard filter goes first, so a key it takes ends here and never enters g_typed.
    if (standard_dialog_filter(dialog, event, item))
        return true;
    if (event->what != keyDown && event->what != autoKey)
        return false;
    // Command combinations are not typed text and pass unrecorded. If one changes the field,
    // g_typed no longer agrees with it, which ask_button_password finds out by comparing the two.
    if (event->modifiers & cmdKey)
        return false;
    const UInt8 ch = UInt8(event->message & charCodeMask);
    if (ch == kBackspaceCharCode) {
        if (!g_typed.empty())
            g_typed.pop_back();
    } else if (ch >= 0x20 && ch != 0x7F) {
        g_typed.push_back(char(ch));
        // Just the low byte, the character, is replaced; the key code above it stays. A message
        // ending in 0x0B62 ('b') ends in 0x0BA5 afterwards.
        event->message = (event->message & ~charCodeMask) | kBullet;
    }
    // False hands the event, now carrying the bullet, on to the dialog, which puts it into the
    // field.
    return false;
}

} // namespace

Button_Type *button_record(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = object_of(drawing, object);
    if (!o || (o->kind != 'N' && !drawing_flag_4(drawing)))
        return nullptr;
    // A record shorter than Button_Type counts as no button, so callers can read each field of the
    // result without a size check of their own.
    if (!o->kind_record || !*o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Button_Type)))
        return nullptr;
    return reinterpret_cast<Button_Type *>(*o->kind_record);
}

Button_Type *current_button(SInt16 object) { return button_record(current_drawing_model(), object); }

SInt16 object_title_option(SInt16 object)
{
    const diagram_struct *o = object_of(current_drawing_model(), object);
    return o ? o->text_option : SInt16(0);
}

void set_object_title_option(SInt16 object, SInt16 value)
{
    if (diagram_struct *o = object_of(current_drawing_model(), object))
        o->text_option = value;
}

SInt16 linked_variable_index(SInt16 object)
{
    const Button_Type *b = current_button(object);
    // The container tells a real reference from none, so the index is read only when there is one.
    return b && b->variable.container ? b->variable.index : kNoIndex;
}

void set_linked_variable(SInt16 object, SInt16 variable)
{
    if (Button_Type *b = current_button(object))
        b->variable = variable < 0 ? ref_none() : make_ref(current_simulation_model(), variable);
}

// --- The password ---

SInt16 ask_button_password(std::string_view stored)
{
    // Every begin_modal needs its end_modal, also on the early return when the dialog cannot be
    // made.
    begin_modal();
    DialogPtr dialog = GetNewDialog(kPasswordDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!dialog) {
        end_modal();
        return -1;
    }
    centre_window(dialog, nullptr);
    SInt16 type;
    Handle item;
    Rect box;
    GetDItem(dialog, kPasswordOutlineItem, &type, &item, &box);
    // For a user item the handle slot holds the drawing procedure. It is set before ShowWindow so
    // that the first drawing of the dialog already has the outline.
    SetDItem(dialog, kPasswordOutlineItem, userItem, reinterpret_cast<Handle>(draw_default_button_outline), &box);
    ShowWindow(dialog);
    // Wiping comes before clear, which only sets the length to zero and may leave the bytes in the
    // buffer. The copy must start empty for each question, because it is later compared with the
    // field.
    wipe_secret(g_typed.data(), g_typed.size());
    g_typed.clear();
    SInt16 hit = 0;
    do // headless, a dialog with nothing left to take answers 0
        ModalDialog(password_filter, &hit);
    while (hit != kPasswordOK && hit != kPasswordCancel && hit != 0);
    Str255 field;
    GetDItem(dialog, kPasswordEntryItem, &type, &item, &box);
    GetIText(item, field);
    // Bullets alone stand for what was typed; any other text was put in whole (pasted).
    const bool bullets = field[0] == g_typed.size() &&
                         std::all_of(field + 1, field + 1 + field[0], [](UInt8 c) { return c == kBullet; });
    // Typing "abc" leaves three bullets in the field and "abc" in g_typed, so the typed copy is
    // taken. Pasting "abc" leaves g_typed empty, the lengths 3 and 0 differ, and the field's own
    // text is taken. With both empty the entry is empty too.
    std::string entry = bullets ? g_typed : std::string(reinterpret_cast<const char *>(field + 1), field[0]);
    wipe_secret(field, sizeof field);
    wipe_secret(g_typed.data(), g_typed.size());
    g_typed.clear();
    DisposeDialog(dialog);
    end_modal();
    // The answer stays -1 for Cancel, for an empty entry and for a dialog that ended with item 0.
    SInt16 answer = -1;
    if (hit == kPasswordOK && !entry.empty()) {
        // A stored text that is not a password hash matches no entry: it gives 0 and the beep,
        // like a wrong password.
        answer = is_password_hash(stored) && verify_password_hash(stored, entry) ? 1 : 0;
        if (answer == 0)
            SysBeep(1);
    }
    wipe_secret(entry.data(), entry.size());
    return answer;
}

// --- Keeping buttons right ---

namespace {

// The dependents are the button objects themselves: their records are reached through them.
Button_Type *dependent_button(Handle dependent)
{
    if (!dependent || !*dependent || GetHandleSize(dependent) < Size(sizeof(diagram_struct)))
        return nullptr;
    const diagram_struct *o = reinterpret_cast<const diagram_struct *>(*dependent);
    // No drawing is known here, so unlike button_record only the kind 'N' is accepted.
    Handle record = o->kind == 'N' ? o->kind_record : nullptr;
    if (!record || !*record || GetHandleSize(record) < Size(sizeof(Button_Type)))
        return nullptr;
    return reinterpret_cast<Button_Type *>(*record);
}

} // namespace

void button_dependent_handler(Handle dependent, SInt32 message, void *data)
{
    if (message != 1 || !data || !dependent_button(dependent))
        return;
    const Model_Index gone = *static_cast<const Model_Index *>(data);
    auto drawing = static_cast<Drawing_Handle>(gone.container);
    // A trace list holds entity indexes while the message names an object, so the object is
    // translated first. Without a drawing the result is kNoIndex: the trace list is left alone,
    // but the condition below is still checked.
    const SInt16 entity = drawing ? object_entity_index(drawing, gone.index) : kNoIndex;
    Button_Type *b = dependent_button(dependent);
    if ((b->value_0 & kButtonTraceAction) && b->references && entity >= 0) {
        // The stored count is limited to the entries that fit in the block, so the loop cannot run
        // past its end. A count of 5 in a block of 3 entries gives 3, and a removal then stores 2.
        const SInt16 count = SInt16(std::min<Size>(b->reference_count, GetHandleSize(b->references) / Size(sizeof(Model_Index))));
        auto *refs = reinterpret_cast<Model_Index *>(*b->references);
        for (SInt16 i = 0; i < count; ++i) {
            if (refs[i].index != entity)
                continue;
            // With 4 entries and a match at 1, entries 2 and 3 move down one place and the block
            // shrinks to 3.
            std::memmove(refs + i, refs + i + 1, size_t(count - i - 1) * sizeof(Model_Index));
            b->reference_count = SInt16(count - 1);
            if (b->reference_count == 0) {
                DisposeHandle(b->references);
                // An emptied list is stored as null, which the test of references above reads as
                // no list.
                b->references = nullptr;
            } else {
                SetHandleSize(b->references, Size(b->reference_count) * Size(sizeof(Model_Index)));
            }
            break;
        }
    }
    // Resizing or disposing the list may have moved memory, so the record is reached again through
    // the dependent.
    b = dependent_button(dependent);
    if (b->condition && *b->condition && GetHandleSize(b->condition) >= Size(sizeof(Condition))) {
        // The condition is copied out, so both of its references stay usable whatever moves during
        // the calls below.
        const Condition c = *reinterpret_cast<Condition *>(*b->condition);
        const bool left = ref_equal(c.left, gone), right = ref_equal(c.right, gone);
        if (left || right) {
            // The operand that did not match still lists this button among its dependents, and the
            // button must be taken off before the condition that tied them is disposed. A
            // reference without a container yields no object and is passed over.
            const Model_Index other = left ? c.right : c.left;
            if (diagram_struct *o = object_of(static_cast<Drawing_Handle>(other.container), other.index))
                if (o->dependents)
                    remove_dependent(reinterpret_cast<Dependents_Handle>(o->dependents), dependent);
            b = dependent_button(dependent);
            DisposeHandle(b->condition);
            b->condition = nullptr;
        }
    }
}

void clear_button_targets(Model_Index object)
{
    // The outer lambda has to become a function pointer, so the target reaches it through the
    // context. The address of the parameter is good enough, as both visits finish before this
    // method returns.
    each_model_layer(
        [](Drawing_Handle drawing, void *context) {
            const Model_Index target = *static_cast<Model_Index *>(context);
            each_button(drawing, [&](SInt16, Button_Type *b) {
                if (ref_equal(b->place, target))
                    b->place = ref_none();
            });
        },
        &object);
}

void unlink_buttons_from_variable(Drawing_Handle drawing, SInt16 object, Model_Index variable)
{
    // The object's own reference is cleared whatever it names and whatever its flags. The others
    // lose theirs only if they set this very variable through the Act; a button that merely names
    // it keeps its reference.
    if (Button_Type *b = button_record(drawing, object))
        b->variable = ref_none();
    each_button(drawing, [&](SInt16, Button_Type *b) {
        if (sets_variable_through_act(b) && ref_equal(b->variable, variable))
            b->variable = ref_none();
    });
}

// The variable is read from the button's own record, so this must run before that reference is
// cleared, for instance by unlink_buttons_from_variable; afterwards it returns without touching
// the links.
void relink_button_variable(SInt16 button)
{
    Drawing_Handle drawing = current_drawing_model();
    const Button_Type *b = button_record(drawing, button);
    if (!b || !b->variable.container || b->variable.index < 0)
        return;
    const Model_Index variable = b->variable;
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    if (hooks.remove_entity_object_link)
        hooks.remove_entity_object_link(variable.index, button);
    SInt16 heir = kNoIndex;
    each_button(drawing, [&](SInt16 i, Button_Type *other) {
        // each_button cannot stop early, so the test of heir keeps the first match. If buttons 3,
        // 5 and 9 set the variable and 3 gives up its link, 5 takes it; with no other such button
        // the link is just removed.
        if (heir < 0 && i != button && sets_variable_through_act(other) && ref_equal(other->variable, variable))
            heir = i;
    });
    if (heir >= 0 && hooks.add_entity_object_link)
        hooks.add_entity_object_link(variable.index, heir);
}

// --- Menus and windows ---

namespace {

constexpr SInt16 kMainMenus[] = {402, 403, 404, 406};

} // namespace

void disable_main_menus()
{
    // Item 0 stands for the whole menu. A menu that is not installed is skipped, and the bar is
    // redrawn once at the end because the titles do not change on screen before that.
    for (SInt16 id : kMainMenus)
        if (MenuHandle menu = GetMenuHandle(id))
            DisableItem(menu, 0);
    DrawMenuBar();
}

void enable_main_menus()
{
    for (SInt16 id : kMainMenus)
        if (MenuHandle menu = GetMenuHandle(id))
            EnableItem(menu, 0);
    DrawMenuBar();
}

void resize_window_keep_place(WindowPtr window, SInt16 width, SInt16 height)
{
    // A width or height of zero or less leaves the window as it is, as does a pointer that is no
    // longer a window.
    if (is_window(window) && width > 0 && height > 0)
        SizeWindow(window, width, height, true);
}
