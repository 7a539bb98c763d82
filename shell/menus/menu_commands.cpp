// Menu choices, the five command groups and the menus loaded at start-up.
//
// Sections: choices; the Diagram group; the File group; the Edit group; the Restore group; the Run
// group; colour indexes; the loaded menus.
#include "shell/menus/menu_commands.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "engine/units/units_check.h"
#include "shell/program/about_box.h"
#include "shell/program/app_main.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/modal.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/release_variants.h"
#include "shell/documents/open_document.h"
#include "shell/printing/print_jobs.h"
#include "shell/documents/save_document.h"
#include "shell/program/shell_utilities.h"
#include "shell/presentation/info_window.h"
#include "shell/printing/view_picture.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/document/document_form.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model_stack.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/windows/windows.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr SInt16 kRevertAlert = 615;
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kUnitsDiffer = 62;
constexpr SInt16 kUnitsAgree = 63;
constexpr SInt16 kNoUnitsDeclared = 72;
constexpr UInt16 kOptionOnly = 0x800;
// Covers bits 8, 9, 11 and 12: command, shift, option and control in the Toolbox's modifier word.
// Caps lock, bit 10, is left out, so 0xC00 (option with caps lock) still counts as option alone,
// while 0xA00 (option with shift) does not.
constexpr UInt16 kModifierMask = 0x1B00;
constexpr SInt16 kLayerUp = 0; // the layer switch's direction up

// Holds one entry per menu id, a rule kept_loaded_menu keeps by replacing in place; the handles
// stay in use until forget_loaded_menus disposes of them.
std::vector<std::pair<SInt16, MenuHandle>> g_menus;

bool stopped() { return run_state().state == kRunStopped; }
bool option_only(UInt16 modifiers) { return (modifiers & kModifierMask) == kOptionOnly; }

bool item_allowed(SInt16 menu, SInt16 item)
{
    // The null test comes before the exceptions below, so a menu that was not loaded refuses even
    // Quit.
    MenuHandle m = loaded_menu(menu);
    if (!m)
        return false;
    if (menu == kFileMenu && item == kQuitItem)
        return true;
    // Copy is item 4, so 1 << 4 tests its own bit; bit 0, which stands for the menu as a whole, is
    // not looked at.
    if (menu == kEditMenu && item == kCopyItem)
        return item < 32 && ((*m)->enableFlags & (1 << item)) != 0;
    return item_enabled(m, item);
}

// The window in front when a File command began gets its highlight and activation back.
void reactivate(WindowPtr front)
{
    // The command may have put away the window it began with, so the pointer is checked before it
    // is highlighted.
    if (!is_window(front))
        return;
    HiliteWindow(front, true);
    activate_window_by_kind(front, true);
}

void close_front_window()
{
    // The window recorded by the event loop goes first; the front document window stands in when
    // none is recorded.
    WindowPtr front = loop_state().front_window ? loop_state().front_window : front_document_window();
    if (!is_window(front))
        return;
    // The main model window stands for the document; other windows are put away.
    if (GetWindowKind(front) == 11)
        close_model_document();
    else if (hook_is_page_window(front))
        hook_close_page_window(front);
    else
        HideWindow(front);
    // The recorded pointer may now name a closed window, so it is dropped before the next document
    // window takes its place. The view kind is worked out from that new window and has to follow
    // it.
    forget_front_window();
    loop_state().front_window = front_document_window();
    loop_state().view_kind = hook_view_kind_of_window(loop_state().front_window);
}

void revert_command()
{
    // The question is put in change state 2 alone; in other states the && stops before the alert
    // and the document is reverted unasked. An answer other than 1 leaves the document as it is.
    if (document_change_state() == 2 &&
        alert_with_message(kRevertAlert, open_document().name) != 1)
        return;
    revert_document();
}

// Validates the setup afresh at each call; Save, Save As, the sensitivity item and the sensitivity
// page's specs go no further when the answer is 0.
bool sensitivity_setup_usable() { return validate_sense_setup() != 0; }

// The objects of the inconsistent entities become the selection.
void select_entities(const std::vector<SInt16> &entities)
{
    Editing_Services &edit = editing_services();
    // The editing services are optional, so each is tested before its call. The old selection goes
    // first, which leaves just the objects found below selected.
    if (edit.deselect_all)
        edit.deselect_all();
    if (!edit.select_object)
        return;
    for (SInt16 e : entities) {
        Entity_Handle h = entity_at(e);
        // An entity without a handle or with a negative object index has no object to select and
        // is passed over.
        if (h && (*h)->object_index >= 0)
            edit.select_object((*h)->object_index);
    }
}

// The alert names the variables it selected, as many as its text holds.
void check_units_command()
{
    // Without declared units there is nothing to compare, so this case gets its own message and
    // returns before agreement is judged.
    if (!model_declares_units(current_simulation_model())) {
        check_model_units(); // clears any mark left from before
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kNoUnitsDeclared).c_str());
        return;
    }
    std::vector<SInt16> failed;
    const bool agree = check_model_units(&failed, nullptr);
    if (!agree) {
        select_entities(failed);
        std::string text = string_list_text(kStartupMessages, kUnitsDiffer) + "\r" + unit_mismatch_names(failed);
        // The limit counts the ellipsis: a text of 300 bytes is cut to 254 and gains one, making
        // 255, while one of exactly 255 bytes stays whole.
        if (text.size() > 255) {
            text.resize(254);
            text += '\xC9'; // an ellipsis
        }
        show_message_alert(kStopAlert, text.c_str());
    } else {
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kUnitsAgree).c_str());
    }
}

} // namespace

bool diagram_item_offered(SInt16 item)
{
    // The kept state is tested first and the front window second. do_menu_item looks at the kept
    // state alone, so an item refused here can still reach do_diagram_command by another way,
    // where those without a command fall to its default case.
    MenuHandle m = loaded_menu(kDiagramMenu);
    if (!m || !item_enabled(m, item))
        return false;
    WindowPtr front = front_document_window();
    switch (item) {
    case kFindAliasItem:
    case kFindInterfaceItem:
    case kMakePlainItem:
    case kContainerListItem:
    case 11:
    case 12:
    case 13:
        return false; // no command yet
    case kPageSpecsItem: return hook_window_pad(front) != nullptr || hook_is_page_window(front);
    case kObjectInfoItem: return hook_view_kind_of_window(front) >= 0 && selected_button() >= 0;
    default: return true;
    }
}

namespace {

// While the bar's menus are open, the Diagram items it does not offer show dimmed; the states the
// views keep come back before the choice is carried out.
class Diagram_Items_Offered {
public:
    Diagram_Items_Offered()
    {
        if (!menu_)
            return;
        // The whole flag word is saved, so one assignment in the destructor undoes the dimming.
        // Its 32 bits are the menu's own bit 0 and items 1 to 31, hence the loop's range. Each
        // item is tested before its own bit is cleared, so earlier dimming does not sway later
        // answers.
        saved_ = (*menu_)->enableFlags;
        for (SInt16 item = 1; item < 32; ++item)
            if (!diagram_item_offered(item))
                DisableItem(menu_, item);
    }
    ~Diagram_Items_Offered()
    {
        // Writes back the full word, so a change made to these flags while the object lives is
        // lost.
        if (menu_)
            (*menu_)->enableFlags = saved_;
    }
    // A copy would have a destructor of its own and could put the old flags back a second time,
    // over newer states.
    Diagram_Items_Offered(const Diagram_Items_Offered &) = delete;
    Diagram_Items_Offered &operator=(const Diagram_Items_Offered &) = delete;

private:
    // Looked up by the member initialiser, so the handle is ready when the constructor's body
    // tests it; null makes both constructor and destructor do nothing.
    MenuHandle menu_ = loaded_menu(kDiagramMenu);
    SInt32 saved_ = 0;
};

// The equation layer entered from the model layer by its menu item: the view mode changes as
// every view change does; the object-info window and the value popup end first, as the switch
// ends them.
void enter_equation_layer()
{
    hook_end_hover_popup();
    hide_info_window();
    svc_set_view_mode(2);
    // Run item 11 is the unit check.
    enable_menu_item(kRunMenu, 11, true);
}

} // namespace

long bar_menu_select(Point where)
{
    // The result of MenuSelect is taken while this object lives, and its destructor runs before
    // the caller gets the answer. do_menu_item therefore tests the kept states, not the dimmed
    // ones.
    const Diagram_Items_Offered offered;
    return MenuSelect(where);
}

long bar_menu_key(SInt16 ch)
{
    // Held around the key lookup as well, so a command key meets the same dimmed items as the
    // mouse.
    const Diagram_Items_Offered offered;
    return MenuKey(ch);
}

SInt16 selected_button()
{
    const Draw_Specs *specs = current_draw_specs();
    // last_selected is used just when the count is 1; with two buttons selected the answer is -1,
    // not the later of them.
    if (!specs || specs->selection_count != 1)
        return -1;
    Object_Handle h = drawing_object_handle(current_drawing_model(), specs->last_selected);
    return h && (*h)->kind == 'N' ? specs->last_selected : SInt16(-1);
}

// --- Choices ---

void do_menu_command(long choice)
{
    // The high word is the menu and the low word the item: Quit arrives as 402 * 65536 + 18 =
    // 26345490 and splits into 402 and 18.
    const SInt16 menu = SInt16(choice >> 16), item = SInt16(choice & 0xFFFF);
    if (menu == kAppleMenu) {
        if (item == kAboutItem) {
            deactivate_front_window();
            show_about_box();
        }
        // Further items would be desk accessories, which this platform does not have.
    } else if (menu != 0) {
        // The packed choice carries no modifiers, so they are read at this moment and passed
        // along.
        do_menu_item(menu, item, current_modifier_keys());
    }
    HiliteMenu(0);
}

void do_menu_item(SInt16 menu, SInt16 item, UInt16 modifiers)
{
    if (menu == kAppleMenu) {
        // Packs the pair again for the one place that handles About. This cannot go round in
        // circles, since the Apple branch there does not call back here.
        do_menu_command((long(menu) << 16) | item);
        return;
    }
    // The gate for the groups below. Apart from Edit's look at its menu's bit 0, they do not test
    // the enabled state again, so a direct call to one of them bypasses it.
    if (!item_allowed(menu, item))
        return;
    switch (menu) {
    case kFileMenu: do_file_command(item, modifiers); break;
    case kEditMenu: do_edit_command(item, modifiers); break;
    case kRunMenu: do_run_command(item, modifiers); break;
    case kRestoreMenu: do_restore_command(item); break;
    case kDiagramMenu: do_diagram_command(item); break;
    default: break;
    }
}

// --- The Diagram group ---

void do_diagram_command(SInt16 item)
{
    switch (item) {
    case kFindItem:
        hook_find_dialog();
        break;
    case kPageSpecsItem:
        // The specs of the page in front: a pad's define dialog, or for the sensitivity summary
        // the set-up of the sensitivity runs it sums up.
        if (Handle pad = hook_window_pad(front_document_window()))
            hook_edit_pad_page(pad);
        else if (hook_is_page_window(front_document_window()) && sensitivity_setup_usable() && stopped())
            hook_sensitivity_setup_dialog();
        break;
    case kShowPadsItem:
    case kSwitchWindowsItem:
        hook_switch_diagram_and_pads();
        break;
    case kAllContainersItem:
        // Containers are toggled in view mode 0 alone; in other modes the item does nothing.
        if (svc_view_mode() == 0) {
            svc_toggle_all_containers();
            hook_adjust_diagram_menus(true);
        }
        break;
    case kObjectInfoItem:
        // Asked again here because the gate in do_menu_item does not know whether a button is
        // selected.
        if (const SInt16 button = selected_button(); button >= 0)
            show_info_window(button);
        break;
    case kEquationViewItem:
        // Into the equation layer from the model layer, and up again as the switch goes.
        if (svc_view_mode() == 0)
            enter_equation_layer();
        else if (svc_view_mode() == 2)
            hook_layer_switch_action(kLayerUp);
        break;
    default: break;
    }
}

// --- The File group ---

void do_file_command(SInt16 item, UInt16)
{
    // Taken before the command runs, as the command may change the loop's record. Cases that break
    // hand this window to reactivate at the end; cases that return leave the front window as they
    // set it.
    WindowPtr front = loop_state().front_window;
    switch (item) {
    case kNewItem:
        new_untitled_document();
        return;
    case kOpenItem:
        open_document_dialog();
        return;
    case kCloseItem:
        close_model_document();
        forget_front_window();
        return;
    case kCloseWindowItem:
        close_front_window();
        return;
    case kSaveItem:
        if (sensitivity_setup_usable())
            save_document();
        break;
    case kSaveAsItem:
        if (sensitivity_setup_usable())
            save_document_as(false);
        break;
    case kExportTextItem:
        hook_export_text_blocks();
        break;
    case kRevertItem:
        revert_command();
        // State 1 after the command returns without reactivating. If the user refused the alert,
        // nothing was reverted, and a state still at 2 goes on to reactivate.
        if (document_change_state() == 1)
            return;
        break;
    case kSavePictureItem:
        save_view_as_picture();
        break;
    case kPageSetupItem:
        page_setup_dialog();
        break;
    case kPrintItem:
        // The release-6 configuration first offers a view's job to a partner already running.
        if (release_variants().hand_off_print && window_kind(FrontWindow()) != 4 && release_variants().hand_off_print())
            break;
        // Reached when no hand-off function is set, when the front window is of kind 4 or when the
        // hand-off answers false; a job that was taken over is not printed here too.
        print_front_window();
        break;
    case kPreferencesItem:
        if (hook_lock_allows_preferences())
            hook_global_prefs_dialog();
        break;
    case kQuitItem:
        // Closing comes before the quit flag, so a close that answers false leaves the program
        // running. With change state 0 or no open document, the && chain ends early and nothing is
        // closed here.
        if (document_change_state() != 0 && document_is_open() && !close_model_document())
            return; // the user kept the document
        set_quit_flag(true);
        forget_front_window();
        return;
    default:
        break;
    }
    reactivate(front);
}

// --- The Edit group ---

void do_edit_command(SInt16 item, UInt16 modifiers)
{
    MenuHandle edit = loaded_menu(kEditMenu);
    // Bit 0 clear, or no Edit menu at all, stops everything but Copy. Copy goes on so that it
    // works with the menu disabled as a whole, in step with item_allowed.
    if (item != kCopyItem && (!edit || !((*edit)->enableFlags & 1)))
        return;
    WindowPtr front = front_document_window();
    const SInt16 view_kind = hook_view_kind_of_window(front);
    Handle pad = hook_window_pad(front);
    // Asks FrontWindow, not the front document window used above: the two can differ when a dialog
    // lies over a document.
    const bool movie_in_front = hook_is_movie_dialog(FrontWindow());
    // Undo is settled before the pad and view tests, so it does not depend on what is in front.
    if (item == kUndoItem) {
        hook_undo_delete();
        return;
    }
    // Paste is let past this block and is decided by the view kind below, even with a pad in
    // front.
    if (pad && item != kPasteItem) {
        switch (item) {
        // The copy must come first; after the clear there would be nothing left to copy.
        case kCutItem: hook_pad_copy(pad); hook_pad_clear(pad); break;
        case kCopyItem: hook_pad_copy(pad); break;
        case kClearItem: hook_pad_clear(pad); break;
        case kSelectAllItem: hook_pad_select_all(pad); break;
        default: break;
        }
        return;
    }
    if (view_kind == -1) {
        // Items 3 to 6, Cut to Clear, go to the movie dialog; Select All, item 7, does nothing
        // here.
        if (movie_in_front && item >= kCutItem && item <= kClearItem)
            hook_movie_dialog_edit(item);
        return;
    }
    if (view_kind == 4) {
        switch (item) {
        // Cut shares Copy's call in this view and removes nothing; Clear is the item that removes.
        case kCutItem:
        case kCopyItem: hook_equation_view_copy(); break;
        case kPasteItem:
            if (movie_in_front)
                hook_movie_dialog_edit(item);
            break;
        case kClearItem:
            hook_clear_selection();
            adjust_edit_menus(false);
            break;
        case kSelectAllItem: hook_equation_view_select_all(option_only(modifiers)); break;
        default: break;
        }
        return;
    }
    // Active text gets the first chance, and a true answer ends the command. Select All skips this
    // and goes to the objects.
    if (item != kSelectAllItem && hook_active_text_command(item))
        return;
    switch (item) {
    case kCutItem:
        hook_cut_selection();
        adjust_edit_menus(false);
        break;
    case kCopyItem: hook_copy_selection(); break;
    case kPasteItem:
        hook_paste_selection();
        enable_menu_item(kDiagramMenu, 5, true);
        break;
    case kClearItem:
        hook_clear_selection();
        adjust_edit_menus(false);
        break;
    case kSelectAllItem:
        hook_select_all_objects(option_only(modifiers));
        adjust_edit_menus(true);
        hook_adjust_plain_selection_item();
        break;
    default: break;
    }
}

// --- The Restore group ---

void restore_all_values()
{
    Simulation_Handle sim = current_simulation_model();
    if (!sim)
        return;
    // The loop ends on equality, so next_entity_index has to arrive exactly at entity_index_end.
    // Indexes without an entity are skipped.
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
        if (Entity_Handle e = model_entity_handle(sim, i))
            (*e)->value = (*e)->value_slots[kSlotCurrent];
    // Changing the values does not redraw them, so the diagram window is invalidated when it is
    // the view in use.
    if (svc_view_mode() == 0)
        svc_inval_diagram_window();
    if (run_flag_7(sim))
        svc_prune_run_histories(sim);
}

void do_restore_command(SInt16 item)
{
    // Indexed by item number, with row 0 as filler. Item 6 is {true, 8}: it restores the values
    // and refreshes the panels with mask 8. Item 4 is {true, 0}: it restores the values and clears
    // the graph and table pages, with no panel refresh.
    struct Restore { bool values; SInt16 mask; };
    static const Restore kItems[11] = {
        {false, 0}, {true, 0}, {false, 0}, {false, 2}, {true, 0}, {false, 16},
        {true, 8},  {false, 1}, {false, 4}, {false, 64}, {true, 32},
    };
    // Keeps the index within the table's rows 1 to 10; it must stay in step with the table's
    // length.
    if (item < 1 || item > 10)
        return;
    // What the interface objects and values go back to is kept by the document: it is marked
    // when the file would hold something else.
    const Form_Watch form;
    if (kItems[item].values)
        restore_all_values();
    if (item == 4)
        hook_clear_graph_and_table_pages();
    // Values and pages are restored even without a document window; just the book and the panels
    // need one. Item 1 restarts the book in place of a refresh by mask.
    if (front_document_window()) {
        if (item == kRestoreAllItem)
            hook_restart_book();
        else if (kItems[item].mask)
            hook_refresh_act_panels(kItems[item].mask);
    }
    // Has to stay last: the watch was set up before the first change, and a change made after this
    // call would not be marked.
    form.mark_if_changed();
}

// --- The Run group ---

void do_run_command(SInt16 item, UInt16 modifiers)
{
    switch (item) {
    case kRunItem:
        // A sensitivity set starts from a stopped run alone; in other states Run goes to run_model
        // even when a set is wanted.
        if (stopped() && sensitivity_set_wanted())
            start_sensitivity_runs();
        else
            run_model();
        break;
    case kPauseItem:
        pause_run(true, true);
        break;
    case kStopItem:
        stop_run_command();
        break;
    case kSectorRunItem:
        // With option held, the item flips the sector run at once and shows no dialog. The device
        // states are updated after either way.
        if (option_only(modifiers)) {
            Sector_Specs_Handle sectors = current_sector_specs();
            set_sector_run(sectors, !sector_run_on(sectors));
        } else {
            hook_sector_run_dialog();
        }
        hook_update_all_device_states(true);
        break;
    case kSensitivityItem:
        // The option switch needs neither a usable setup nor a stopped run; opening the dialog
        // needs both.
        if (option_only(modifiers)) {
            switch_sensitivity_runs(!sensitivity_on());
            hook_refresh_sensitivity_switches();
        } else if (sensitivity_setup_usable() && stopped()) {
            hook_sensitivity_setup_dialog();
        }
        break;
    case kTimeSpecsItem:
        hook_time_specs_dialog();
        break;
    case kRangeSpecsItem:
        hook_variable_ranges_dialog();
        break;
    case kCheckUnitsItem:
        check_units_command();
        break;
    case kVerifyItem: {
        Model_Handle model = current_parts().model;
        // The model layer's drawing is made current while the dialog runs. The result is kept
        // because the pop must match a push that took place; popping without one would take away
        // another drawing.
        const bool pushed = model && push_drawing_model(model_layer_drawing(model));
        hook_verify_model_dialog();
        if (pushed)
            pop_drawing_model();
        break;
    }
    default:
        break;
    }
}

void forget_front_window()
{
    loop_state().front_window = nullptr;
    loop_state().view_kind = -1;
}

// --- Colour indexes ---

SInt16 clamp_colour_index_for(SInt16 colour, SInt16 fallback, SInt16 background, SInt16 colour_count)
{
    // As unsigned numbers, negative indexes become large ones (-1 is 65535), so a single
    // comparison catches both ends of the range.
    const UInt16 count = UInt16(colour_count);
    // The background is clamped by the same rules; passing -1 as its own background ends the
    // recursion after one level.
    if (background != -1)
        background = clamp_colour_index_for(background, 0, -1, colour_count);
    // Picks whichever of 0 and 1 the background is not. With 16 colours, colour 20, fallback -1
    // and background 0, the fallback becomes 1 and so does the colour.
    if (UInt16(fallback) >= count)
        fallback = background == 0 ? 1 : 0;
    if (UInt16(colour) >= count)
        colour = fallback;
    // Catches a clash from the caller's colour or from the fallback: with 2 colours, colour 5,
    // fallback 0 and background 0, the colour first becomes 0 and then 1. Both 0 and 1 are given
    // out unchecked, so the count must be at least 2.
    if (colour == background)
        return background == 1 ? 0 : 1;
    return colour;
}

SInt16 clamp_colour_index(SInt16 colour, SInt16 fallback, SInt16 background)
{
    return clamp_colour_index_for(colour, fallback, background, screen_colour_count());
}

// --- The loaded menus ---

MenuHandle loaded_menu(SInt16 menu_id)
{
    for (const auto &m : g_menus)
        if (m.first == menu_id)
            return m.second;
    return nullptr;
}

void keep_loaded_menu(SInt16 menu_id, MenuHandle menu)
{
    for (auto &m : g_menus)
        if (m.first == menu_id) {
            // Replacing in place keeps ids unique, so the first match in loaded_menu is the right
            // one. The former handle is not disposed of here.
            m.second = menu;
            return;
        }
    g_menus.emplace_back(menu_id, menu);
}

void forget_loaded_menus()
{
    for (auto &m : g_menus)
        if (m.second)
            DisposeMenu(m.second);
    // Emptying the list after the disposals keeps loaded_menu from handing out dead handles and
    // makes a second call harmless. Handles that callers fetched earlier must not be used after
    // this.
    g_menus.clear();
}
