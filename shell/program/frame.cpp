// The program's entry, the frame's title and state, and its metrics.
#include "shell/program/frame.h"

#include "shell/program/app_main.h"
#include "shell/documents/batch_run.h"
#include "toolbox/backend/backend.h"
#include "toolbox/files/profile.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Start-up here chooses between a windowed and a headless run, and the rest answers questions
// about the frame. The start folder is noted first, then the resource file is opened, because the
// title takes its version number from a resource. The batch option and a back end other than SDL
// both end in run_headless; otherwise app_main runs between open_backend and close_backend, and
// its status becomes the exit status.
constexpr const char *kProductName = "Quorel";
constexpr const char *kBatchOption = "--batch";
constexpr ResType kVersionType = FOUR_CC('v', 'e', 'r', 's');

std::string g_start_folder;

void remember_start_folder()
{
    // With an error code passed in, an unreadable current folder does not throw; "." is kept in
    // its place.
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    g_start_folder = ec ? std::string(".") : here.string();
}

int run_headless(const std::vector<std::string> &documents)
{
    install_console_shell(stderr);
    start_batch_engine();
    std::printf("Quorel %s: headless runs\n\n", QUOREL_VERSION);
    return run_documents(documents, stdout, stderr);
}

} // namespace

// --- The entry ---

Command_Line parse_command_line(int argc, char **argv)
{
    Command_Line line;
    for (int i = 1; i < argc; ++i) {
        // Only an exact match is the option, wherever it stands; other arguments, even ones
        // beginning with a dash, count as documents.
        if (std::strcmp(argv[i], kBatchOption) == 0)
            line.batch = true;
        else
            line.documents.emplace_back(argv[i]);
    }
    return line;
}

int program_entry(int argc, char **argv)
{
    remember_start_folder();
    Command_Line line = parse_command_line(argc, argv);
    if (InitResources() < 0) {
        std::fprintf(stderr, "quorel: the resource file VAVIDED.RSR could not be opened beside the program.\n");
        return 1;
    }
    if (line.batch)
        return run_headless(line.documents);
    const std::string title = frame_title();
    if (open_backend(mac_roman_to_utf8(title).c_str()) != Backend_Kind::sdl)
        return run_headless(line.documents);
    if (frame_starts_maximized(settings_file_path()))
        set_frame_state(Frame_State::maximized);
    Startup_Request request;
    request.documents = line.documents;
    const int status = app_main(request);
    close_backend();
    return status;
}

const std::string &start_folder() { return g_start_folder; }

// --- The frame ---

std::string frame_title()
{
    // This value stands when the resource is absent or shorter than two bytes, and gives 8.0.
    // Bytes 0x08 and 0x15 make 0x0815, shown as 8.1: the low four bits are dropped.
    UInt16 version = 0x0800;
    if (Handle h = GetResource(kVersionType, 1)) {
        if (GetHandleSize(h) >= 2)
            version = UInt16((UInt8((*h)[0]) << 8) | UInt8((*h)[1]));
        ReleaseResource(h);
    }
    return std::string(kProductName) + " " + std::to_string(version >> 8) + "." + std::to_string((version >> 4) & 0xF);
}

bool frame_starts_maximized(const std::string &settings_file)
{
    return GetPrivateProfileInt("FRAME", "Maximized", 0, settings_file.c_str()) != 0;
}

UInt32 frame_decoration_height() { return UInt32(GetMBarHeight()); }
UInt32 frame_border_height() { return 0; }

void frame_usable_rect(Rect *r) { *r = work_area_rect(); }

void frame_window_offset(WindowPtr window, Point *offset, Rect *frame)
{
    *frame = frame_bounds();
    *offset = Point{0, 0};
    if (!is_window(window))
        return;
    Rect place = window_structure_rect(window);
    // With the window's top at 60, the frame's at 0 and a menu bar of 20, the offset is 60 - 0 + 1
    // - 20 = 41.
    offset->v = SInt16(place.top - frame->top + 1 - GetMBarHeight());
    offset->h = SInt16(place.left - frame->left);
}

SInt16 window_overflow_below_frame(WindowPtr window, SInt16 height)
{
    if (!is_window(window))
        return 0;
    Rect place = window_structure_rect(window);
    // A bottom of 620 less a height of 20 against a frame bottom of 580 gives 20; a negative
    // result becomes 0.
    const int below = place.bottom - height - frame_bounds().bottom;
    return SInt16(below > 0 ? below : 0);
}
