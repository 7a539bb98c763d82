// Printing speed: a drawing of 10,000 objects (a box with its name each) over a 2 x 3 page grid
// printed to a PDF file through the program's print job, and the window's view of them saved as a
// picture (recorded, turned into a PICT file's bytes and written whole). The diagram is drawn
// through the diagram hook, in model coordinates, as the diagram's own drawing would.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/program/app_main.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/page_grid.h"
#include "shell/printing/view_picture.h"
#include "store/model/drawing_model.h"
#include "toolbox/files/files.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

namespace fs = std::filesystem;

struct Object {
    Rect box; // model units
    Str255 name;
};
std::vector<Object> g_objects;

// 10,000 objects in 100 rows of 100 over the 1104 x 2190 units of a 2 x 3 grid of Letter pages.
void make_objects()
{
    for (int i = 0; i < 10000; ++i) {
        const SInt16 left = SInt16(4 + (i % 100) * 11), top = SInt16(4 + (i / 100) * 21);
        Object o{Rect{top, left, SInt16(top + 12), SInt16(left + 9)}, {}};
        CopyCToPStr(std::to_string(i).c_str(), o.name);
        g_objects.push_back(o);
    }
}

void draw_objects(WindowPtr)
{
    const Draw_Specs *specs = current_draw_specs();
    const Point origin = specs->scroll_origin;
    const SInt16 zoom = specs->zoom > 0 ? specs->zoom : 128, top = top_strip_height();
    const Rect port = current_port()->portRect;
    TextSize(6);
    for (const Object &o : g_objects) {
        Rect r{SInt16((o.box.top - origin.v) * zoom / 128 + top), SInt16((o.box.left - origin.h) * zoom / 128 + kToolStripWidth),
               SInt16((o.box.bottom - origin.v) * zoom / 128 + top), SInt16((o.box.right - origin.h) * zoom / 128 + kToolStripWidth)};
        Rect meet;
        if (!SectRect(&r, &port, &meet))
            continue;
        FrameRect(&r);
        MoveTo(r.left, SInt16(r.bottom + 6));
        DrawString(o.name);
    }
}

fs::path g_folder;

WindowPtr model_window()
{
    static WindowPtr window = nullptr;
    if (window)
        return window;
    if (InitResources() < 0)
        return nullptr;
    start_test_session();
    g_folder = fs::temp_directory_path() / "quorel_bench_printing";
    fs::create_directories(g_folder);
    Startup_Request request;
    request.settings_file = (g_folder / "settings.ini").string();
    if (!start_application(request))
        return nullptr;
    make_objects();
    diagram_hooks().draw_diagram_update = draw_objects;
    print_services().find_print_command = [] { return std::string(); };
    set_standard_file_folder(g_folder.string());
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    if (!window)
        return nullptr;
    Draw_Specs *specs = current_draw_specs();
    specs->pages_across = 2;
    specs->pages_down = 3;
    setup_page_grid(0);
    run_until_idle();
    return window;
}

// Six pages to a PDF file, the job dialog and the file's name answered each time.
void print_pages_to_pdf(benchmark::State &state)
{
    WindowPtr window = model_window();
    if (!window) {
        state.SkipWithError("no model window");
        return;
    }
    for (auto _ : state) {
        script_dialog_click(1);
        script_dialog_text(6, "bench.pdf"); // the name field of the save dialog
        script_dialog_click(1);
        script_dialog_click(1); // replace the one written before
        enter_drawing_window(window);
        const OSErr err = print_diagram_pages();
        leave_drawing_window();
        clear_dialog_script();
        if (err != noErr) {
            state.SkipWithError("the job failed");
            return;
        }
    }
    state.counters["pdf_bytes"] = double(fs::file_size(g_folder / "bench.pdf"));
}

// The view recorded as a picture and written as a PICT file.
void save_view_picture(benchmark::State &state)
{
    WindowPtr window = model_window();
    if (!window) {
        state.SkipWithError("no model window");
        return;
    }
    FSSpec spec;
    path_to_fsspec((g_folder / "view.pct").string(), &spec);
    for (auto _ : state) {
        PicHandle picture = view_picture(window);
        std::vector<UInt8> bytes(size_t(kPictFileHeader), 0);
        const std::vector<UInt8> pict = pict_to_bytes(picture);
        bytes.insert(bytes.end(), pict.begin(), pict.end());
        KillPicture(picture);
        write_file_atomically(&spec, bytes.data(), long(bytes.size()));
    }
}

} // namespace

BENCHMARK(print_pages_to_pdf)->Unit(benchmark::kMillisecond);
BENCHMARK(save_view_picture)->Unit(benchmark::kMillisecond);
