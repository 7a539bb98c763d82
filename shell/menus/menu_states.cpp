// Enabled states and titles of the command menus.
//
// Sections: item helpers; the pass's adjustment; the Edit adjustment; a document opened or
// closed; the run's states; the movie dialog; the store's entries.
#include "shell/menus/menu_states.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/program/app_main.h"
#include "shell/program/event_dispatch.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/text.h"

namespace {

constexpr SInt16 kPictureTitles = 500;
constexpr SInt16 kPrintTitles = 600;
constexpr SInt16 kDiagramItem5Titles = 800;
constexpr SInt16 kSelectAllTitles = 900;
constexpr SInt16 kRunTitles = 901;
constexpr SInt16 kSectorTitles = 902;
constexpr SInt16 kSensitivityTitles = 903;
constexpr SInt16 kResumeTitle = 5;
constexpr UInt16 kOptionOnly = 0x800;
constexpr UInt16 kModifierMask = 0x1B00;

// Run-control palette buttons
enum : SInt16 { kRunButton = 1, kPauseButton = 2, kStopButton = 3, kSectorButton = 4, kSensitivityButton = 6,
                kTimeButton = 8 };

bool g_option_titles = false;     // Run 5, 6 and Edit 7 carry their option-key titles
bool g_container_print = false;   // File 13 carries the container print title
SInt32 g_saved_diagram_flags = 0; // the Diagram menu's enable word while the movie dialog is up

void enable(SInt16 menu, SInt16 item, bool on)
{
    if (MenuHandle m = loaded_menu(menu)) {
        if (on)
            EnableItem(m, item);
        else
            DisableItem(m, item);
    }
}

void enable_all(SInt16 menu, std::initializer_list<SInt16> items, bool on)
{
    for (SInt16 item : items)
        enable(menu, item, on);
}

bool stopped() { return run_state().state == kRunStopped; }
bool running() { return run_state().state == kRunRunning; }

void palette_button(SInt16 button, bool dimmed) { shell_services().set_palette_button(button, dimmed); }

SInt32 variable_count()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->entity_count : 0;
}

const Draw_Specs *front_drawing_specs(SInt16 view_kind)
{
    return view_kind >= 0 ? current_draw_specs() : nullptr;
}

bool document_has_pages()
{
    const Pad_Services &pads = pad_services();
    return (pads.any_graph_page && pads.any_graph_page()) || (pads.document_has_table_pad && pads.document_has_table_pad());
}

bool sector_run_now() { return sector_run_on(current_sector_specs()); }

// The plain title of Run item 1.
SInt16 plain_run_title() { return SInt16(1 + (sector_run_now() ? 2 : 0) + (sensitivity_on() ? 1 : 0)); }

bool draw_flag_10()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && (specs->draw_flags & (1 << 10)) != 0;
}

SInt16 front_view_kind()
{
    Loop_State &loop = loop_state();
    loop.front_window = front_document_window();
    loop.view_kind = hook_view_kind_of_window(loop.front_window);
    return loop.view_kind;
}

// The one object selected, when exactly one is.
SInt16 only_selected()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && specs->selection_count == 1 ? specs->last_selected : SInt16(-1);
}

UInt8 object_kind(SInt16 object, UInt16 *flags)
{
    Object_Handle h = drawing_object_handle(current_drawing_model(), object);
    if (!h)
        return 0;
    if (flags)
        *flags = UInt16((*h)->selection_state); // bit 0 selected, bit 2 whole or editing
    return (*h)->kind;
}

void pad_edit_items(Handle pad)
{
    const SInt16 n = hook_pad_selection(pad);
    enable(kEditMenu, kClearItem, stopped());
    if (n <= 0) {
        enable(kEditMenu, kCutItem, false);
        enable(kEditMenu, kClearItem, false);
        if (n == 0)
            enable(kEditMenu, kCopyItem, false);
    } else {
        if (hook_pad_page_is_graph(pad))
            enable(kEditMenu, kCutItem, false);
        if (running())
            enable(kEditMenu, kClearItem, false);
    }
    enable(kEditMenu, kSelectAllItem, stopped() && hook_pad_table_block_selectable(pad));
}

void drawing_edit_items()
{
    Drawing_Handle drawing = current_drawing_model();
    const Draw_Specs *specs = current_draw_specs();
    if (!drawing || !specs)
        return;
    const SInt16 active = specs->active_object;
    UInt16 flags = 0;
    const UInt8 kind = active >= 0 ? object_kind(active, &flags) : 0;
    if (kind == 't' && (flags & kEditingText)) {
        enable(kDiagramMenu, 5, false);
    } else if (kind == 'D' || kind == 'P' || kind == 'F' || kind == 'B' || kind == 'C') {
        enable(kEditMenu, kCutItem, false);
        enable(kEditMenu, kCopyItem, false);
    } else if (kind == 0) {
        bool copyable = false;
        for (SInt16 i = first_object_index(drawing); i != object_index_end(drawing) && !copyable;
             i = next_object_index(drawing, i)) {
            Object_Handle h = drawing_object_handle(drawing, i);
            if (!h || !((*h)->selection_state & kSelected))
                continue;
            const UInt8 k = (*h)->kind;
            if (k == 'P' || k == 'F' || k == 'B' || k == 'C')
                continue;
            copyable = ((*h)->selection_state & ((k == 'A' || k == 'S') ? kEditingText : kSelected)) != 0;
        }
        if (!copyable) {
            enable(kEditMenu, kCutItem, false);
            enable(kEditMenu, kCopyItem, false);
        }
    }
    enable(kEditMenu, kClearItem, specs->selection_count > 0 && stopped());
    enable(kDiagramMenu, 4, specs->selection_count > 0 && hook_selection_has_plain_objects());
    enable(kDiagramMenu, 19, stopped());
}

// Whether the drawing holds a container ('A' or 'S') of its own, no alias.
bool drawing_holds_container()
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing)
        return false;
    for (SInt16 i = first_object_index(drawing); i != object_index_end(drawing); i = next_object_index(drawing, i))
        if (Object_Handle h = drawing_object_handle(drawing, i))
            if (((*h)->kind == 'A' || (*h)->kind == 'S') && !(*h)->alias_flag)
                return true;
    return false;
}

// Diagram items kept by the pass. Expand All Containers is offered while the model layer in
// front holds a container, the first one drawn included. Item 20, the equation view, is offered
// in the model window's model and equation layers while the layer switch acts and no run goes
// on, and is checked in the equation layer.
void adjust_diagram_bar_items(SInt16 view_kind)
{
    MenuHandle m = loaded_menu(kDiagramMenu);
    if (!m)
        return;
    enable(kDiagramMenu, kAllContainersItem, view_kind == 3 && drawing_holds_container());
    Drawing_Handle layer = model_current_drawing(current_parts().model);
    const bool layers = (view_kind == 3 || view_kind == 4) && layer && drawing_flag_9_clear(layer);
    enable(kDiagramMenu, kEquationViewItem, layers && !running());
    CheckItem(m, kEquationViewItem, view_kind == 4);
}

} // namespace

// --- Item helpers ---

void enable_menu_item(SInt16 menu, SInt16 item, bool enabled) { enable(menu, item, enabled); }

void set_menu_item_title(SInt16 menu, SInt16 item, SInt16 list, SInt16 list_item)
{
    MenuHandle m = loaded_menu(menu);
    if (!m)
        return;
    Str255 text;
    string_to_pstring(string_list_text(list, list_item), text);
    if (text[0] > 0)
        SetItem(m, item, text);
}

void retitle_run_item(SInt16 item) { set_menu_item_title(kRunMenu, kRunItem, kRunTitles, item); }

void refresh_run_menu(Handle run_menu)
{
    MenuHandle m = run_menu ? reinterpret_cast<MenuHandle>(run_menu) : loaded_menu(kRunMenu);
    if (!m)
        return;
    Str255 text;
    string_to_pstring(string_list_text(kRunTitles, plain_run_title()), text);
    if (text[0] > 0)
        SetItem(m, kRunItem, text);
    EnableItem(m, kRunItem);
    EnableItem(m, kSensitivityItem);
}

// --- The pass's adjustment ---

void adjust_menus(bool force)
{
    if (!loop_state().drawing_active)
        return;
    hook_update_window_switch_item();
    const SInt16 view_kind = front_view_kind();
    adjust_diagram_bar_items(view_kind);
    if (!running()) {
        const Draw_Specs *specs = front_drawing_specs(view_kind);
        if (view_kind == 3)
            set_menu_item_title(kFileMenu, kSavePictureItem, kPictureTitles, 1);
        else if (view_kind == 4)
            set_menu_item_title(kFileMenu, kSavePictureItem, kPictureTitles, 3);
        // Another document window in front offers its picture, except the sensitivity summary,
        // whose activation dims the item.
        WindowPtr front = loop_state().front_window;
        enable(kFileMenu, kSavePictureItem,
               specs ? specs->object_count > 0 : document_is_open() && front && !hook_is_page_window(front));
        UInt16 flags = 0;
        const SInt16 one = view_kind == 3 ? only_selected() : SInt16(-1);
        const UInt8 kind = one >= 0 ? object_kind(one, &flags) : 0;
        const bool container = (kind == 'S' || kind == 'A') && (flags & kSelected);
        if (container && !g_container_print) {
            set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, 12);
            g_container_print = true;
        } else if (!container && g_container_print) {
            set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, view_kind == 4 ? 3 : view_kind == 2 ? 6 : 1);
            g_container_print = false;
        }
    }
    if (!stopped())
        return;
    if (variable_count() < 1)
        palette_button(kRunButton, true);
    // Save and Revert have something to do only with unsaved changes (Revert: from a file).
    enable(kFileMenu, kSaveItem, document_change_state() == 2);
    enable(kFileMenu, kRevertItem, document_change_state() == 2 && !open_document().path.empty());

    const bool option = (current_modifier_keys() & kModifierMask) == kOptionOnly;
    const bool drawing = view_kind >= 0 && current_draw_specs() != nullptr;
    if (option && (!g_option_titles || force)) {
        set_menu_item_title(kRunMenu, kSectorRunItem, kSectorTitles, sector_run_now() ? 2 : 3);
        set_menu_item_title(kRunMenu, kSensitivityItem, kSensitivityTitles, sensitivity_on() ? 2 : 3);
        if (drawing) {
            set_menu_item_title(kEditMenu, kSelectAllItem, kSelectAllTitles, 3);
            enable(kEditMenu, kSelectAllItem, false);
        }
        g_option_titles = true;
        enable(kRunMenu, kSectorRunItem, true);
    } else if (!option && g_option_titles) {
        set_menu_item_title(kRunMenu, kSectorRunItem, kSectorTitles, 1);
        set_menu_item_title(kRunMenu, kSensitivityItem, kSensitivityTitles, 1);
        set_menu_item_title(kEditMenu, kSelectAllItem, kSelectAllTitles, 4);
        Handle pad = hook_window_pad(loop_state().front_window);
        const bool live = drawing && current_draw_specs()->object_count > 0;
        enable(kEditMenu, kSelectAllItem, pad ? hook_pad_table_block_selectable(pad) : live);
        if (!live) {
            enable(kRunMenu, kSensitivityItem, false);
            palette_button(kSensitivityButton, true);
        }
        g_option_titles = false;
    }
    if (const Draw_Specs *specs = current_draw_specs(); specs && specs->sector_count > 0) {
        enable(kRunMenu, kSectorRunItem, true);
        palette_button(kSectorButton, false);
    }
}

// --- The Edit adjustment ---

void adjust_edit_menus(bool full)
{
    const SInt16 view_kind = front_view_kind();
    Handle pad = hook_window_pad(loop_state().front_window);
    if (!full) {
        enable_all(kDiagramMenu, {1, 5, 4}, false);
        enable_all(kEditMenu, {kCutItem, kCopyItem, kClearItem}, false);
        return;
    }
    enable(kDiagramMenu, 5, !running());
    enable(kEditMenu, kCutItem, stopped() && view_kind != 4);
    enable(kEditMenu, kCopyItem, !running());
    if (pad)
        pad_edit_items(pad);
    else if (view_kind != -1 && view_kind != 4)
        drawing_edit_items();
    enable_all(kDiagramMenu, {1, 2, 3}, false);
    if (running()) {
        enable(kEditMenu, kSelectAllItem, false);
    } else if (!pad) {
        enable(kEditMenu, kSelectAllItem, false);
        if (variable_count() > 0 && !pref_flag_11(current_parts().play)) {
            enable(kDiagramMenu, 1, true);
            const SInt16 one = only_selected();
            if (one >= 0) {
                enable(kDiagramMenu, 2, svc_view_mode() != 1 && hook_selection_involves_alias());
                Object_Handle h = drawing_object_handle(current_drawing_model(), one);
                enable(kDiagramMenu, 3, h && hook_entity_has_object_link((*h)->entity_index));
            }
        }
        const Draw_Specs *specs = current_draw_specs();
        const bool option = (current_modifier_keys() & kModifierMask) == kOptionOnly;
        if (!option && view_kind >= 0 && specs && specs->object_count > 0)
            enable(kEditMenu, kSelectAllItem, true);
    }
    enable(kEditMenu, kUndoItem, hook_undo_delete_available());
    if (WindowPtr front = loop_state().front_window) {
        const bool drawing_view = view_kind >= 0;
        enable(kDiagramMenu, 7, GetWindowKind(front) != 2 && drawing_view && document_has_pages());
        const bool locked = (view_kind == 1 || view_kind == 2) &&
                            document_lock_forbids(current_parts().book, kAllLockBits);
        enable(kDiagramMenu, 17, drawing_view && !running() && !locked);
    }
}

// --- The paste item ---

namespace {

// Size of a flavour on the scrap; negative when absent.
SInt32 scrap_size(ResType type)
{
    SInt32 offset = 0;
    return GetScrap(nullptr, type, &offset);
}

// Whether the dialog's current edit field is on show (a hidden item lies far to the right).
bool dialog_edit_field_visible(DialogPtr dialog)
{
    const SInt16 field = reinterpret_cast<DialogPeek>(dialog)->editField;
    if (field < 0)
        return false;
    SInt16 type = 0;
    Handle item = nullptr;
    Rect box{};
    GetDItem(dialog, SInt16(field + 1), &type, &item, &box);
    return box.left <= 8192;
}

bool text_block_editing()
{
    Drawing_Handle drawing = current_drawing_model();
    for (SInt16 i = first_object_index(drawing); i != object_index_end(drawing); i = next_object_index(drawing, i)) {
        Object_Handle h = drawing_object_handle(drawing, i);
        if (h && (*h)->kind == 't' && ((*h)->selection_state & kEditingText))
            return true;
    }
    return false;
}

// A picture goes into the one selected frame-like object (sector, process frame, button, 'H',
// 'M' or container); one other than a container takes it only while it holds none.
bool picture_pasteable()
{
    Drawing_Handle drawing = current_drawing_model();
    SInt16 chosen = -1, count = 0;
    for (SInt16 i = first_object_index(drawing); i != object_index_end(drawing); i = next_object_index(drawing, i)) {
        Object_Handle h = drawing_object_handle(drawing, i);
        if (!h || !((*h)->selection_state & (kSelected | kEditingText)))
            continue;
        const UInt8 k = (*h)->kind;
        if (k == 'g' || k == 'P' || k == 'N' || k == 'H' || k == 'M' || k == 'S') {
            chosen = i;
            ++count;
        }
    }
    if (count != 1)
        return false;
    Object_Handle h = drawing_object_handle(drawing, chosen);
    return (*h)->kind == 'S' || !(*h)->attachments;
}

} // namespace

void adjust_paste_menu()
{
    if (running())
        return;
    enable(kEditMenu, kPasteItem, false);
    const bool diagram = scrap_size(kScrapStream) >= 0 || scrap_size(kScrapModel) >= 0;
    const bool picture = scrap_size(kScrapPicture) >= 0;
    const bool text = scrap_size(kScrapText) >= 0;
    WindowPtr front = front_document_window();
    WindowPtr top = FrontWindow();
    bool on = false;
    if (top && GetWindowKind(top) == dialogKind) {
        on = stopped() && text && dialog_edit_field_visible(reinterpret_cast<DialogPtr>(top));
    } else if (!front) {
        return;
    } else if (hook_pad_takes_commands(front)) {
        on = false;
    } else if (hook_view_kind_of_window(front) >= 0 && current_draw_specs()) {
        const bool editing = text_block_editing();
        const SInt16 mode = svc_view_mode();
        const bool own = diagram && !editing && !(mode == 1 || (mode >= 3 && mode <= 6));
        const bool pict = picture && picture_pasteable();
        const bool typed = text && editing;
        if (stopped())
            on = (mode == 0 && (own || pict || typed)) || ((mode == 1 || mode == 3) && (pict || typed));
    }
    if (on || hook_undo_delete_available())
        enable(kEditMenu, kPasteItem, true);
}

// --- A document opened or closed ---

namespace {

constexpr SInt16 kRestoreProbes[] = {6, 4, 5, 3, 7, 9, 8, 10};

// The Restore items for what the document holds; item 1 when any of them.
void adjust_restore_menu()
{
    bool any = false;
    for (SInt16 item : kRestoreProbes) {
        const bool can = item == 4 ? document_has_pages() : hook_can_restore(item);
        enable(kRestoreMenu, item, can);
        any = any || can;
    }
    enable(kRestoreMenu, kRestoreAllItem, any);
}

bool first_variable_valid()
{
    Simulation_Handle sim = current_simulation_model();
    return sim && variable_count() > 0 && first_entity_index(sim) != entity_index_end(sim);
}

} // namespace

namespace {
bool g_lock_menus_taken = false; // the lock withheld the document's menu items
} // namespace

void menus_follow_lock()
{
    if (document_lock_forbids(current_parts().book, kAllLockBits)) {
        hook_lock_document_menus();
        g_lock_menus_taken = true;
        return;
    }
    if (!g_lock_menus_taken)
        return;
    g_lock_menus_taken = false;
    enable(kEditMenu, 0, true);
    enable(kFileMenu, kNewItem, true);
    enable(kFileMenu, kPreferencesItem, hook_lock_allows_preferences());
    if (stopped()) {
        enable(kDiagramMenu, 19, true);
        if (svc_view_mode() != 2)
            enable_all(kDiagramMenu, {11, 12}, true);
    }
    DrawMenuBar();
}

void menus_for_open_document()
{
    g_lock_menus_taken = false;
    enable(kFileMenu, 0, true);
    // A new model replaces this one, unless the document lock keeps the user from editing.
    enable(kFileMenu, kNewItem, !document_lock_forbids(current_parts().book, kAllLockBits));
    enable_all(kFileMenu, {kCloseItem, kCloseWindowItem, kSaveItem, kSaveAsItem, kExportTextItem, kPageSetupItem,
                           kPrintItem, 15}, true);
    enable(kFileMenu, kRevertItem, false);
    enable(kFileMenu, kPreferencesItem, hook_lock_allows_preferences());
    enable(kFileMenu, kQuitItem, true);
    enable(kEditMenu, 0, true);
    enable(kDiagramMenu, 0, true);
    enable(kDiagramMenu, 5, false);
    enable(kDiagramMenu, 7, true);
    enable(kRunMenu, 0, true);
    enable(kRestoreMenu, 0, true); // its items follow what the document holds
    if (first_variable_valid()) {
        enable(kRunMenu, kRunItem, true);
        enable(kRunMenu, kCheckUnitsItem, svc_view_mode() == 0 || svc_view_mode() == 2);
        palette_button(kRunButton, false);
        enable(kRunMenu, kSensitivityItem, true);
        palette_button(kSensitivityButton, false);
    }
    retitle_run_item(plain_run_title());
    enable_all(kRunMenu, {kTimeSpecsItem, kSectorRunItem, kRangeSpecsItem}, true);
    palette_button(kTimeButton, false);
    enable(kEditMenu, kPublishItem, true);
    if (document_lock_forbids(current_parts().book, kAllLockBits)) {
        hook_lock_document_menus();
        g_lock_menus_taken = true;
    }
    if (program_features().colour_quickdraw)
        enable(kColourMenu, 0, true);
    adjust_restore_menu();
    DrawMenuBar();
}

void menus_for_no_document()
{
    enable(kRunMenu, 0, false);
    enable_all(kRunMenu, {kRunItem, kCheckUnitsItem, kSensitivityItem, kSectorRunItem}, false);
    retitle_run_item(1);
    enable(kEditMenu, 0, false);
    enable_all(kEditMenu, {3, 4, 5, 6, 7}, false);
    enable(kDiagramMenu, 0, false);
    for (SInt16 menu : {kToolPopupMenu, kWindowPopupMenu})
        enable_all(menu, {1, 2, 3, 4}, false);
    enable_all(kRestoreMenu, {7, 9, 10, 3, 6, 4, 5, 1}, false);
    enable(kRestoreMenu, 0, false);
    enable(kColourMenu, 0, false);
    enable_all(kFileMenu, {kNewItem, kOpenItem}, true);
    enable_all(kFileMenu, {kCloseItem, kCloseWindowItem, kSaveItem, kSaveAsItem, kExportTextItem, kSavePictureItem,
                           kRevertItem, kPageSetupItem, kPrintItem, 15, kPreferencesItem}, false);
    set_menu_item_title(kFileMenu, kSavePictureItem, kPictureTitles, 1);
    set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, 1);
    set_menu_item_title(kDiagramMenu, 5, kDiagramItem5Titles, 1);
    g_container_print = false;
    DrawMenuBar();
}

// --- The run's states ---

void set_running_menus()
{
    enable(kRunMenu, kRunItem, false);
    enable_all(kRunMenu, {kPauseItem, kStopItem}, true);
    enable_all(kRunMenu, {kCheckUnitsItem, kRangeSpecsItem, kVerifyItem}, false);
    palette_button(kRunButton, true);
    palette_button(kPauseButton, false);
    palette_button(kStopButton, false);
    enable(kFileMenu, 0, false);
    adjust_edit_menus(false);
    enable(kDiagramMenu, 13, false);
    enable_all(kRestoreMenu, {3, 6, 4}, false);
    enable_all(kDiagramMenu, {11, 12, 19}, false);
    enable_all(kFileMenu, {kPreferencesItem, 15}, false);
    enable_all(kRunMenu, {kSectorRunItem, kSensitivityItem, kTimeSpecsItem}, false);
    for (SInt16 button : {kSectorButton, kSensitivityButton, kTimeButton})
        palette_button(button, true);
    enable(kEditMenu, kPasteItem, false);
}

void set_paused_menus()
{
    adjust_edit_menus(false);
    if (svc_view_mode() == 3 || svc_view_mode() == 1)
        enable(kDiagramMenu, 13, true);
    enable(kRunMenu, kRunItem, true);
    enable(kRunMenu, kPauseItem, false);
    enable(kRunMenu, kStopItem, true);
    enable(kRunMenu, kCheckUnitsItem, false);
    enable(kRunMenu, kVerifyItem, true);
    palette_button(kPauseButton, true);
    palette_button(kRunButton, false);
    palette_button(kStopButton, false);
    if (!sector_run_now() && !sensitivity_on()) {
        retitle_run_item(kResumeTitle);
    } else if (MenuHandle run = loaded_menu(kRunMenu)) {
        Str255 title;
        string_to_pstring(fill_placeholders("%s %s", {string_list_text(kRunTitles, kResumeTitle),
                                                       string_list_text(kRunTitles, plain_run_title())}),
                          title);
        SetItem(run, kRunItem, title);
    }
    enable(kFileMenu, 0, !draw_flag_10());
    enable_all(kFileMenu, {kCloseItem, kCloseWindowItem, kPageSetupItem, kPrintItem, kQuitItem}, true);
    enable_all(kFileMenu, {kSaveItem, kSaveAsItem, kSavePictureItem, kExportTextItem, kRevertItem}, false);
    DrawMenuBar();
}

void run_state_menus(SInt16 stage)
{
    switch (stage) {
    case kRunMenusRunning:
        set_running_menus();
        break;
    case kRunMenusPaused:
        set_paused_menus();
        break;
    case kRunMenusResumeBefore:
        enable(kRunMenu, kRunItem, false);
        retitle_run_item(plain_run_title());
        enable_all(kRunMenu, {kPauseItem, kStopItem}, true);
        enable_all(kRunMenu, {kCheckUnitsItem, kVerifyItem}, false);
        break;
    case kRunMenusResumeAfter:
        enable(kFileMenu, 0, false);
        adjust_edit_menus(false);
        reset_menu_bar();
        enable(kDiagramMenu, 13, false);
        palette_button(kPauseButton, false);
        palette_button(kStopButton, false);
        palette_button(kRunButton, true);
        break;
    case kRunMenusStopped1:
        retitle_run_item(plain_run_title());
        enable(kRunMenu, kRunItem, true);
        enable_all(kRunMenu, {kPauseItem, kStopItem}, false);
        enable(kRunMenu, kCheckUnitsItem, svc_view_mode() == 0 || svc_view_mode() == 2);
        enable_all(kRunMenu, {kRangeSpecsItem, kVerifyItem, kSensitivityItem, kTimeSpecsItem, kSectorRunItem}, true);
        enable(kFileMenu, 0, !draw_flag_10());
        enable(kEditMenu, kPublishItem, true);
        for (SInt16 button : {kSectorButton, kSensitivityButton, kTimeButton, kRunButton})
            palette_button(button, false);
        palette_button(kPauseButton, true);
        palette_button(kStopButton, true);
        enable(kEditMenu, 0, !draw_flag_10());
        break;
    case kRunMenusStopped2: {
        WindowPtr front = front_document_window();
        if (!is_drawing_window(front)) {
            Handle pad = hook_window_pad(front);
            if (pad && hook_pad_page_is_graph(pad)) {
                if (hook_pad_table_block_selectable(pad))
                    enable(kEditMenu, kSelectAllItem, true);
                enable(kEditMenu, kCopyItem, true);
            } else {
                enable(kEditMenu, kSelectAllItem, true);
            }
            enable_all(kDiagramMenu, {5, 4}, true);
        } else {
            enable(kEditMenu, kSelectAllItem, true);
            if (!pref_flag_11(current_parts().play)) {
                enable(kDiagramMenu, 1, true);
                if (only_selected() >= 0 && hook_selection_involves_alias())
                    enable(kDiagramMenu, 2, true);
            }
        }
        if (svc_view_mode() != 2)
            enable_all(kDiagramMenu, {11, 12, 13}, true);
        enable(kDiagramMenu, 19, true);
        enable(kFileMenu, 15, true);
        enable(kFileMenu, kPreferencesItem, hook_lock_allows_preferences()); // as the lock allows
        adjust_restore_menu();
        break;
    }
    case kRunMenusStopped3:
        reset_menu_bar();
        enable(kFileMenu, 0, !draw_flag_10());
        enable_all(kFileMenu, {kPageSetupItem, kPrintItem, kCloseItem, kCloseWindowItem, kSaveItem, kSaveAsItem,
                               kExportTextItem, kQuitItem}, true);
        enable(kFileMenu, kRevertItem, document_change_state() == 2 && !open_document().path.empty());
        DrawMenuBar();
        break;
    default:
        break;
    }
}

// --- The movie dialog ---

void save_menus_for_movie_dialog()
{
    if (MenuHandle diagram = loaded_menu(kDiagramMenu))
        g_saved_diagram_flags = (*diagram)->enableFlags;
}

void restore_menus_after_movie_dialog()
{
    if (stopped())
        enable(kFileMenu, 0, true);
    enable(kEditMenu, 0, true);
    adjust_edit_menus(true);
    if (MenuHandle diagram = loaded_menu(kDiagramMenu))
        (*diagram)->enableFlags = g_saved_diagram_flags | 1;
    enable(kRunMenu, 0, true);
    DrawMenuBar();
}

// --- The store's entries ---

void install_menu_state_services()
{
    Shell_Extras &extras = shell_extras();
    extras.enable_menu_item = enable_menu_item;
    extras.retitle_run_menu = retitle_run_item;
    extras.run_state_menus = run_state_menus;
    extras.redraw_menu_bar = DrawMenuBar;
    extras.help_window_in_front = [] { return false; }; // help shows in the desktop's browser
    Shell_Services s = shell_services();
    s.adjust_edit_menus = adjust_edit_menus;
    s.run_menu = refresh_run_menu;
    install_shell_services(s);
}
