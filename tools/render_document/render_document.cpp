// Draws a layer of a model document into a PNG file, without a display:
//   render_document [--layer model|process] [--zoom N] [--size WIDTHxHEIGHT] DOCUMENT OUTPUT.png
// The document is read as the program reads it; its drawing is drawn as its model window would
// show it from the top-left of the drawing (the tool strip, the top strip and the scroll bars'
// room left white), at the zoom given (128 is 100 %; default the zoom stored with the drawing).
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/diagram_start.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/drawing_checks.h"
#include "diagram/geometry/object_grid.h"
#include "shell/documents/batch_run.h"
#include "shell/palettes/colour.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/files/files.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Renders one document layer off screen in a single pass through main. The options are checked
// first; then the resources, console shell, batch engine and diagram code are started, and the
// document is opened. The chosen layer becomes the current drawing, is drawn into a GWorld and
// written as PNG. The drawing code works on shared state (current model, drawing, port and view
// mode), so main sets it before drawing and clears it before the book is disposed of.
SInt16 g_view_mode = 0;

int usage()
{
    std::fprintf(stderr, "usage: render_document [--layer model|process] [--zoom N] [--size WIDTHxHEIGHT] DOCUMENT OUTPUT.png\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string document, output;
    bool process = false;
    long zoom = 0, width = 1024, height = 768;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--layer" && i + 1 < argc) {
            const std::string layer = argv[++i];
            if (layer != "model" && layer != "process")
                return usage();
            process = layer == "process";
        } else if (a == "--zoom" && i + 1 < argc) {
            zoom = std::strtol(argv[++i], nullptr, 10);
            // Comparing with the full long also refuses numbers that do not fit 16 bits: 65664
            // would shrink to 128, which differs from 65664.
            if (usable_zoom(SInt16(zoom)) != zoom)
                return usage();
        } else if (a == "--size" && i + 1 < argc) {
            // The upper limit of 8000 keeps both sides within the SInt16 coordinates of the Rect
            // built below.
            if (std::sscanf(argv[++i], "%ldx%ld", &width, &height) != 2 || width < 64 || height < 64 || width > 8000 ||
                height > 8000)
                return usage();
        } else if (document.empty()) {
            document = a;
        } else if (output.empty()) {
            output = a;
        } else {
            return usage();
        }
    }
    if (document.empty() || output.empty())
        return usage();
    if (InitResources() < 0) {
        std::fprintf(stderr, "render_document: the resource file VAVIDED.RSR could not be opened beside the program.\n");
        return 1;
    }
    install_console_shell(stderr);
    start_batch_engine();
    start_diagram();
    // The lambda reads g_view_mode at each call, so it can be installed before the layer's mode is
    // set further down.
    editing_services().view_mode = [] { return g_view_mode; };
    FSSpec spec{};
    OSErr e = path_to_fsspec(std::filesystem::absolute(document).string(), &spec);
    Open_Result opened;
    if (e != noErr || open_model_document(&spec, &opened) != 0 || !current_parts().model) {
        std::fprintf(stderr, "render_document: %s could not be read\n", document.c_str());
        return 1;
    }
    Model_Handle model = current_parts().model;
    set_simulation_model(model_simulation(model));
    g_view_mode = process ? 1 : 0;
    set_drawing_model(process ? process_layer_drawing(model) : model_layer_drawing(model));
    // Zero means that no --zoom was given and leaves the zoom stored with the drawing.
    if (zoom > 0)
        current_draw_specs()->zoom = SInt16(zoom);
    current_draw_specs()->scroll_origin = Point{0, 0};
    GWorldPtr world = nullptr;
    // A Rect runs top, left, bottom, right, so height comes before width.
    Rect bounds{0, 0, SInt16(height), SInt16(width)};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        std::fprintf(stderr, "render_document: no memory for a %ld x %ld image\n", width, height);
        return 1;
    }
    // The world must be the current port as well as the diagram's port, since QuickDraw calls draw
    // into the current one.
    SetGWorld(world, nullptr);
    set_diagram_port(reinterpret_cast<GrafPtr>(world));
    update_colour_count(0, 1);
    rebuild_grid();
    clip_diagram_content();
    draw_diagram_contents();
    unclip_diagram_content();
    // The pixels live in the world, so they are written out before it is disposed of; the result
    // is kept until the clean-up is done.
    const OSErr written = write_port_png(reinterpret_cast<GrafPtr>(world), output);
    // From here the shared pointers are cleared before what they refer to is released: the port
    // before the world, the model and drawing before the book.
    set_diagram_port(nullptr);
    DisposeGWorld(world);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    dispose_book(opened.book);
    if (written != noErr) {
        std::fprintf(stderr, "render_document: %s could not be written\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
