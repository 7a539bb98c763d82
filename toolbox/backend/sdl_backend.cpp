// The SDL2 back end: one resizable native window (the frame) showing the frame image, with the
// real mouse and keyboard. Ctrl is the command key, Alt the option key and Super the control key.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolbox/backend/backend.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/text.h"

namespace {

SDL_Window *window = nullptr;
// The frame image seen as a surface (no copy), made again when the image is resized.
SDL_Surface *frame_surface = nullptr;
SDL_Cursor *cursor = nullptr;

// The files of the drop under way; posted as one drop when it completes.
bool dropping = false;
std::vector<std::string> dropped;

void post_drop()
{
    if (dropped.empty())
        return;
    Raw_Input in;
    in.kind = Input_Kind::file_drop;
    in.paths = std::move(dropped);
    dropped.clear();
    post_raw_input(in);
}

// A key pressed without command or option waits for its text, which gives the character.
struct Pending_Key {
    bool waiting = false;
    UInt8 key_code = 0;
    UInt16 modifiers = 0;
    bool repeat = false;
};
Pending_Key pending;

UInt16 modifiers_of(Uint16 mod)
{
    UInt16 m = 0;
    if (mod & KMOD_CTRL)
        m |= cmdKey;
    if (mod & KMOD_SHIFT)
        m |= shiftKey;
    if (mod & KMOD_ALT)
        m |= optionKey;
    if (mod & KMOD_GUI)
        m |= controlKey;
    if (mod & KMOD_CAPS)
        m |= alphaLock;
    return m;
}

struct Key_Pair {
    SDL_Keycode sdl;
    UInt8 code;
};

// Keys that type no text: their classic key code gives their character.
const Key_Pair special_keys[] = {
    {SDLK_RETURN, kReturnKeyCode},     {SDLK_KP_ENTER, kEnterKeyCode},       {SDLK_ESCAPE, kEscapeKeyCode},
    {SDLK_TAB, kTabKeyCode},           {SDLK_BACKSPACE, kBackspaceKeyCode},  {SDLK_DELETE, kForwardDeleteKeyCode},
    {SDLK_HOME, kHomeKeyCode},         {SDLK_END, kEndKeyCode},              {SDLK_PAGEUP, kPageUpKeyCode},
    {SDLK_PAGEDOWN, kPageDownKeyCode}, {SDLK_LEFT, kLeftArrowKeyCode},       {SDLK_RIGHT, kRightArrowKeyCode},
    {SDLK_UP, kUpArrowKeyCode},        {SDLK_DOWN, kDownArrowKeyCode},       {SDLK_INSERT, kHelpKeyCode},
    {SDLK_F1, 0x7A}, {SDLK_F2, 0x78}, {SDLK_F3, 0x63}, {SDLK_F4, 0x76}, {SDLK_F5, 0x60}, {SDLK_F6, 0x61},
    {SDLK_F7, 0x62}, {SDLK_F8, 0x64}, {SDLK_F9, 0x65}, {SDLK_F10, 0x6D}, {SDLK_F11, 0x67}, {SDLK_F12, 0x6F},
};

bool special_key_code(SDL_Keycode key, UInt8 *code)
{
    for (const Key_Pair &p : special_keys)
        if (p.sdl == key) {
            *code = p.code;
            return true;
        }
    return false;
}

// The classic key code of a printable key, from the character it types unshifted.
bool printable_key_code(SDL_Keycode key, UInt8 *code)
{
    if (key < 32 || key > 126)
        return false;
    bool shift;
    return key_code_for_char(UInt8(key), code, &shift);
}

void post_key(Input_Kind kind, UInt8 code, UInt8 ch, UInt16 modifiers, bool repeat)
{
    Raw_Input in;
    in.kind = kind;
    in.key_code = code;
    in.char_code = ch;
    in.modifiers = modifiers;
    in.repeat = repeat;
    post_raw_input(in);
}

void flush_pending_key()
{
    if (!pending.waiting)
        return;
    // No text came (a dead key, or a key the layout has no character for): the key code's own.
    UInt8 ch = char_for_key(pending.key_code, pending.modifiers);
    if (ch)
        post_key(Input_Kind::key_down, pending.key_code, ch, pending.modifiers, pending.repeat);
    pending.waiting = false;
}

void on_key_down(const SDL_KeyboardEvent &k)
{
    flush_pending_key();
    UInt16 mods = modifiers_of(k.keysym.mod);
    bool repeat = k.repeat != 0;
    UInt8 code;
    if (special_key_code(k.keysym.sym, &code)) {
        post_key(Input_Kind::key_down, code, char_for_key(code, mods), mods, repeat);
        return;
    }
    if (!printable_key_code(k.keysym.sym, &code)) {
        post_key(Input_Kind::modifiers, 0, 0, mods, false);
        return;
    }
    if (mods & (cmdKey | optionKey | controlKey)) {
        // Ctrl and Alt combinations type no text here: the key gives its unshifted character,
        // as a command key does on the classic keyboard.
        post_key(Input_Kind::key_down, code, char_for_key(code, UInt16(mods & shiftKey)), mods, repeat);
        return;
    }
    pending = {true, code, mods, repeat};
}

void on_text(const char *utf8)
{
    // Command and option keys were posted with their key; text some layouts add for them is dropped.
    if (!pending.waiting && (modifiers_of(SDL_GetModState()) & (cmdKey | optionKey | controlKey)))
        return;
    std::string roman = utf8_to_mac_roman(utf8);
    UInt16 mods = pending.waiting ? pending.modifiers : modifiers_of(SDL_GetModState());
    for (std::size_t i = 0; i < roman.size(); i++) {
        UInt8 ch = UInt8(roman[i]);
        UInt8 code = 0;
        bool shift = false;
        if (i == 0 && pending.waiting)
            code = pending.key_code;
        else
            key_code_for_char(ch, &code, &shift);
        post_key(Input_Kind::key_down, code, ch, mods, i == 0 && pending.repeat);
    }
    pending.waiting = false;
}

void post_mouse(Input_Kind kind, int x, int y)
{
    Raw_Input in;
    in.kind = kind;
    in.h = SInt16(x);
    in.v = SInt16(y);
    in.modifiers = modifiers_of(SDL_GetModState());
    post_raw_input(in);
}

void post_simple(Input_Kind kind)
{
    Raw_Input in;
    in.kind = kind;
    post_raw_input(in);
}

void handle(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT:
        post_simple(Input_Kind::close_request);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            resize_frame_image(e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            post_simple(Input_Kind::focus_in);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            post_simple(Input_Kind::focus_out);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            mark_frame_changed();
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        post_mouse(Input_Kind::mouse_move, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
            post_mouse(Input_Kind::mouse_down, e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            post_mouse(Input_Kind::mouse_up, e.button.x, e.button.y);
        break;
    case SDL_KEYDOWN:
        on_key_down(e.key);
        break;
    case SDL_KEYUP: {
        flush_pending_key();
        UInt8 code;
        UInt16 mods = modifiers_of(e.key.keysym.mod);
        if (special_key_code(e.key.keysym.sym, &code) || printable_key_code(e.key.keysym.sym, &code))
            post_key(Input_Kind::key_up, code, char_for_key(code, mods), mods, false);
        else
            post_key(Input_Kind::modifiers, 0, 0, mods, false);
        break;
    }
    case SDL_TEXTINPUT:
        on_text(e.text.text);
        break;
    // One drop comes as its files between a begin and a complete; it is posted whole.
    case SDL_DROPBEGIN:
        dropping = true;
        dropped.clear();
        break;
    case SDL_DROPFILE: {
        if (e.drop.file && e.drop.file[0])
            dropped.push_back(e.drop.file);
        SDL_free(e.drop.file);
        if (!dropping)
            post_drop();
        break;
    }
    case SDL_DROPCOMPLETE:
        dropping = false;
        post_drop();
        break;
    default:
        break;
    }
}

// A desktop to show the frame on: SDL also offers drivers that draw nowhere ("offscreen",
// "dummy"), which would leave the program running with nothing to see.
bool desktop_present()
{
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool desktop_driver()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

bool sdl_open_once(const char *title, int width, int height)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    if (!desktop_driver()) {
        SDL_Quit();
        return false;
    }
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window) {
        SDL_Quit();
        return false;
    }
    // The program draws its own pixels: the window's own surface shows them, without a renderer.
    if (!SDL_GetWindowSurface(window)) {
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return false;
    }
    return true;
}

// A display that is named but refuses the first connection (a server still starting, a busy
// machine) is tried again a few times before the program goes on without windows, and the
// reason is told on stderr.
bool sdl_open(const char *title, int width, int height)
{
    if (!desktop_present())
        return false;
    // No GL renderer behind the window surface: its threads and memory would serve nothing here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    constexpr int kTries = 4;
    bool opened = false;
    for (int i = 0; i < kTries && !opened; ++i) {
        if (i > 0)
            SDL_Delay(250);
        opened = sdl_open_once(title, width, height);
    }
    if (!opened) {
        const char *reason = SDL_GetError();
        std::fprintf(stderr, "the display could not be opened (%s): running without windows\n",
                     reason && reason[0] ? reason : "no video driver for it");
        return false;
    }
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_StartTextInput();
    return true;
}

void sdl_close()
{
    if (cursor)
        SDL_FreeCursor(cursor);
    if (frame_surface)
        SDL_FreeSurface(frame_surface);
    if (window)
        SDL_DestroyWindow(window);
    cursor = nullptr;
    frame_surface = nullptr;
    window = nullptr;
    SDL_Quit();
}

void sdl_pump(int wait_ms)
{
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e)) {
        handle(e);
        any = true;
    }
    if (!any && wait_ms > 0 && SDL_WaitEventTimeout(&e, wait_ms)) {
        handle(e);
        while (SDL_PollEvent(&e))
            handle(e);
    }
    // A key whose text did not follow in the same batch types its own character.
    if (pending.waiting && !SDL_HasEvent(SDL_TEXTINPUT))
        flush_pending_key();
}

void sdl_present(const Frame_Image &image)
{
    SDL_Surface *screen = SDL_GetWindowSurface(window); // a new one after the window was resized
    if (!screen)
        return;
    void *pixels = const_cast<std::uint32_t *>(image.pixels.data());
    if (!frame_surface || frame_surface->pixels != pixels || frame_surface->w != image.width ||
        frame_surface->h != image.height) {
        if (frame_surface)
            SDL_FreeSurface(frame_surface);
        frame_surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, image.width, image.height, 32, image.width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
        if (!frame_surface)
            return;
    }
    SDL_BlitSurface(frame_surface, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window);
}

void sdl_beep()
{
    // No sound device is opened for a beep; flashing would be worse than nothing.
}

void sdl_set_pointer(const Pointer_Image &image)
{
    // SDL wants data and mask bytes, most significant bit leftmost, as the classic cursor has.
    Uint8 data[32], mask[32];
    for (int row = 0; row < 16; row++) {
        data[row * 2] = Uint8(image.data[row] >> 8);
        data[row * 2 + 1] = Uint8(image.data[row]);
        mask[row * 2] = Uint8(image.mask[row] >> 8);
        mask[row * 2 + 1] = Uint8(image.mask[row]);
    }
    SDL_Cursor *made = SDL_CreateCursor(data, mask, 16, 16, image.hot_h, image.hot_v);
    if (!made)
        return;
    SDL_SetCursor(made);
    if (cursor)
        SDL_FreeCursor(cursor);
    cursor = made;
}

void sdl_set_title(const char *utf8_title)
{
    if (window)
        SDL_SetWindowTitle(window, utf8_title);
}

void sdl_set_state(Frame_State state)
{
    if (!window)
        return;
    switch (state) {
    case Frame_State::normal:
        SDL_SetWindowFullscreen(window, 0);
        SDL_RestoreWindow(window);
        break;
    case Frame_State::maximized:
        SDL_SetWindowFullscreen(window, 0);
        SDL_MaximizeWindow(window);
        break;
    case Frame_State::full_screen:
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
    }
}

void sdl_raise()
{
    if (window)
        SDL_RaiseWindow(window);
}

const Backend_Procs sdl_procs = {
    sdl_open, sdl_close, sdl_pump, sdl_present, sdl_beep, sdl_set_pointer, sdl_set_title, sdl_set_state, sdl_raise,
};

} // namespace

const Backend_Procs &sdl_backend_procs() { return sdl_procs; }
