// Start-up, the loop and shutdown in their fixed order.
#include "shell/program/app_main.h"

#include "engine/units/units.h"
#include "shell/program/about_box.h"
#include "shell/documents/batch_run.h"
#include "shell/palettes/colour_palette.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/program/frame.h"
#include "shell/presentation/info_window.h"
#include "shell/links/link_server.h"
#include "shell/program/memory_reserve.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/modal.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/palette_menu.h"
#include "shell/palettes/run_palette.h"
#include "shell/documents/save_document.h"
#include "shell/documents/settings_file.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/tristate_button.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/document/document_file.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "toolbox/backend/backend.h"
#include "toolbox/controls/controls.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMasterPointerBlocks = 16;
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kNoManagers = 19;
constexpr SInt16 kNoMenus = 27;
constexpr SInt16 kMemoryMessages = 3000;
constexpr SInt16 kNoReserve = 7;
constexpr SInt16 kModelLayerDrawing = 3;
constexpr ResType kVersionType = FOUR_CC('v', 'e', 'r', 's');
// Menus loaded but kept out of the bar (the bar's own are kBarMenus).
constexpr SInt16 kHiddenMenus[] = {201, 202, 204, 205, 408};

Program_Features g_features;
Program_Version g_version;
SInt16 g_app_file = -1;
SInt16 g_colour_count = 256;
Rect g_drag_rect{};
Rect g_size_limits{};
CursHandle g_watch = nullptr;
std::string g_version_texts[2]; // strings 16 and 17 of list 1001
Shell_Wait_Watch g_wait_watch = nullptr;

void stop_alert(SInt16 list, SInt16 item) { show_message_alert(kNoteAlert, string_list_text(list, item).c_str()); }

void set_watch_cursor(bool busy)
{
    if (busy && g_watch)
        SetCursor(*g_watch);
    else
        InitCursor();
}

UInt32 decoration_height() { return frame_decoration_height(); }
void full_screen_switch(bool on) { set_full_screen(on); }
void fatal_exit_from_store() { fatal_exit(1); }

// The shell's entries of the store's shell table.
void install_shell_table()
{
    install_event_loop_services();
    install_save_services();
    install_menu_state_services();
    install_change_state_services();
    install_window_services();
    Shell_Services s = shell_services();
    s.set_watch_cursor = set_watch_cursor;
    s.reset_menu_bar = reset_menu_bar;
    s.frame_decoration_height = decoration_height;
    s.set_full_screen = full_screen_switch;
    s.fatal_exit = fatal_exit_from_store;
    s.hide_info_window = hide_info_window;
    s.clamp_colour_index = [](short colour, short fallback, short background) -> short {
        return clamp_colour_index(colour, fallback, background);
    };
    s.set_palette_button = [](short button, bool disabled) { set_palette_button(button, disabled ? 1 : 0); };
    install_shell_services(s);
    shell_extras().run_palette_rect = control_palette_rect;
    shell_extras().hide_colour_palette = hide_colour_palette;
    shell_extras().reset_release_word = reset_document_file_words; // as a document closes
}

// The definition procedures of the palette menus and the three-state buttons.
void register_definitions(bool on)
{
    register_menu_definition(kPaletteMenuDefinition, on ? MDEFMAIN : nullptr);
    register_control_definition(kTristateDefinition, on ? tristate_button : nullptr);
}

void read_program_version()
{
    g_version = Program_Version{};
    Handle h = GetResource(kVersionType, 1);
    if (h && GetHandleSize(h) >= 7) {
        const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
        const Size size = GetHandleSize(h);
        g_version.has_resource = true;
        g_version.version = UInt16((p[0] << 8) | p[1]);
        g_version.stage = UInt16((p[2] << 8) | p[3]);
        // The short version string follows the country code, bounded by the resource's size.
        const Size length = p[6] < size - 7 ? p[6] : size - 7;
        g_version.short_version[0] = UInt8(length);
        std::memcpy(g_version.short_version + 1, p + 7, size_t(length));
    }
    if (h)
        ReleaseResource(h);
    g_version.product_text = "Quorel " + pstring_to_string(g_version.short_version);
    g_version_texts[0] = string_list_text(kStartupMessages, 16);
    g_version_texts[1] = string_list_text(kStartupMessages, 17);
}

void compute_window_limits()
{
    Rect work = work_area_rect();
    g_drag_rect = work;
    InsetRect(&g_drag_rect, 4, 4);
    Rect desk = (**GetGrayRgn()).rgnBBox;
    g_size_limits = Rect{70, 70, SInt16(desk.bottom - desk.top - 4), SInt16(desk.right - desk.left - 4)};
}

void load_menus()
{
    MenuHandle apple = GetMenu(kAppleMenu);
    if (!apple) {
        stop_alert(kStartupMessages, kNoMenus);
    } else {
        AppendResMenu(apple, FOUR_CC('D', 'R', 'V', 'R'));
        keep_loaded_menu(kAppleMenu, apple);
    }
    for (SInt16 id : kBarMenus)
        if (MenuHandle m = GetMenu(id))
            keep_loaded_menu(id, m);
    for (SInt16 id : kHiddenMenus)
        if (MenuHandle m = GetMenu(id))
            keep_loaded_menu(id, m);
    if (MenuHandle file = loaded_menu(kFileMenu)) {
        EnableItem(file, kPreferencesItem);
        EnableItem(file, kQuitItem);
        EnableItem(file, 15);
    }
    if (apple)
        reset_menu_bar();
}

// Step 19: the modules that prepare from the defaults do so with a default Run_Specs and
// Draw_Specs current; then no document is open.
void prepare_with_defaults()
{
    Simulation_Handle sim = new_simulation_model();
    Drawing_Handle drawing = new_drawing_model(kModelLayerDrawing, nullptr);
    set_simulation_model(sim);
    set_drawing_model(drawing);
    hook_init_equation_view();
    hook_init_paste_kind_sets();
    close_open_document();
    set_quit_flag(false);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    if (drawing)
        dispose_drawing_model(drawing);
    if (sim)
        dispose_simulation_model(sim);
}

// Step 20: the splash stays until the first click (or a request to quit).
void wait_for_first_click()
{
    for (;;) {
        EventRecord e;
        if (WaitNextEvent(mDownMask, &e, 60, nullptr))
            break;
        shell_wait(Shell_Wait::first_click);
        if (take_quit_request()) {
            set_quit_flag(true);
            break;
        }
        // Headless, no click will ever come unless a test posts one.
        if (backend_kind() != Backend_Kind::sdl && !raw_input_pending() && !queued_events_pending())
            break;
    }
    FlushEvents(mDownMask | mUpMask, 0);
}

} // namespace

bool start_application(const Startup_Request &request)
{
    // 1-2. Floating-point exceptions stay masked (the IEEE default): faults give infinities and NaNs.
    std::feclearexcept(FE_ALL_EXCEPT);
    install_shell_table();
    // 3. The managers.
    if (!init_toolbox(kMasterPointerBlocks)) {
        stop_alert(kStartupMessages, kNoManagers);
        fatal_exit(1);
    }
    register_definitions(true);
    // Other programs may link to this one from now until shutdown.
    dde_server_start();
    // 4. Runs differ from start to start.
    std::srand(unsigned(TickCount()));
    // 5. Memory in reserve; from now on a failed allocation is met by the grow-zone procedure.
    if (!take_low_memory_reserve()) {
        stop_alert(kMemoryMessages, kNoReserve);
        fatal_exit(1);
    }
    set_grow_zone_emergency(false);
    install_grow_zone();
    // 6-7. What this platform offers: every feature the program asks for, and the colours of the
    // screen's depth (2 to the depth, at most 256).
    g_features = Program_Features{};
    g_features.dialogs_switch = true;
    const SInt16 depth = main_device_depth();
    g_colour_count = SInt16(depth >= 8 ? 256 : 1 << depth);
    // 8. The ring of events put back for later, and the application's resource file.
    allocate_event_ring();
    g_app_file = CurResFile();
    // 9. No edition sections here. 10. The version.
    read_program_version();
    // 11-12. Window limits, the floating-window layer and the menus.
    compute_window_limits();
    reset_window_layer();
    init_window_layer(activate_window_by_kind);
    load_menus();
    // 13. Palettes and floating windows.
    create_control_palette();
    hook_init_poster_window();
    create_info_window();
    hook_create_tooltip_window();
    hook_create_hover_window();
    if (MenuHandle colours = GetMenu(kColourMenu))
        keep_loaded_menu(kColourMenu, colours);
    build_colour_palette();
    // 14-15. The splash and the scratch reserve.
    show_splash();
    make_scratch_reserve();
    // 16. Stream types of records kept in resources.
    hook_register_place_dependents();
    hook_register_button_dependents();
    // 17. The modules, in order.
    reset_to_untitled();
    set_settings_file(request.settings_file);
    start_batch_engine(settings_file().c_str());
    hook_init_diagram_tools();
    hook_init_pads();
    hook_init_graphs();
    hook_init_tables();
    hook_init_movies();
    hook_init_sounds();
    // 18. The watch cursor.
    g_watch = GetCursor(watchCursor);
    // 19. Preferences and the modules that prepare from the defaults.
    hook_load_global_preferences();
    load_global_preference_defaults();
    read_preferences(&global_prefs());
    prepare_with_defaults();
    // 20-21. The first click ends the splash.
    wait_for_first_click();
    close_splash();
    hook_read_private_scrap();
    // 22-23. The first document.
    if (!quit_flag() && !request.print && !request.documents.empty())
        open_startup_documents(request.documents);
    if (!document_is_open() && !quit_flag())
        auto_open_named_model();
    hook_clear_frame_tool_flag();
    if (!document_is_open() && !quit_flag())
        open_document_dialog(true);
    return document_is_open() && !quit_flag();
}

void shut_down_application()
{
    close_open_document();
    hook_dispose_paste_kind_sets();
    dispose_dependent_handlers();
    dispose_unit_library();
    free_scratch_reserve();
    hook_dispose_equation_view();
    hook_dispose_movies();
    close_splash();
    ClearMenuBar();
    forget_loaded_menus();
    register_definitions(false);
    SetGrowZone(nullptr);
    free_low_memory_reserve();
    dde_server_stop();
    std::feclearexcept(FE_ALL_EXCEPT);
}

int app_main(const Startup_Request &request)
{
    if (start_application(request))
        main_event_loop();
    shut_down_application();
    return 0;
}

void fatal_exit(int code)
{
    dde_server_stop();
    register_definitions(false);
    close_backend();
    std::fflush(nullptr);
    std::_Exit(code);
}

void reset_menu_bar()
{
    ClearMenuBar();
    if (MenuHandle apple = loaded_menu(kAppleMenu))
        InsertMenu(apple, 0);
    for (SInt16 id : kBarMenus)
        if (MenuHandle m = loaded_menu(id))
            InsertMenu(m, 0);
    if (!g_features.colour_quickdraw)
        if (MenuHandle colours = loaded_menu(407))
            DisableItem(colours, 0);
    DrawMenuBar();
}

const Program_Features &program_features() { return g_features; }
const Program_Version &program_version() { return g_version; }
SInt16 application_resource_file() { return g_app_file; }
SInt16 screen_colour_count() { return g_colour_count; }
Rect drag_rect() { return g_drag_rect; }
Rect window_size_limits() { return g_size_limits; }

void set_shell_wait_watch(Shell_Wait_Watch watch) { g_wait_watch = watch; }

void shell_wait(Shell_Wait what)
{
    if (g_wait_watch)
        g_wait_watch(what);
}
