// Fuzz target of the document reader: the input is opened as a whole document (header, type
// table, Book and DDE links, table links among them), with the subsystems started as the program
// starts them, so that the readers of buttons, devices and media tabs are the program's own and
// the media a document names are looked up in the folders beside it (where a few sounds and
// movies lie, and a named pipe that must never be opened). A document that opens is checked and
// saved again, its model's units are checked, a few steps of a run are taken (with the pre-run
// checks) and it is closed as the program closes it. A damaged or hostile document must end in a
// refusal, never in a crash, a hang, a leak or a huge allocation.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target document_fuzz
//   build-fuzz/bin/document_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/document
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "engine/builtins/call_state.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_runs.h"
#include "engine/startup.h"
#include "engine/units/units.h"
#include "engine/units/units_check.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "shell/documents/batch_run.h"
#include "shell/links/client_links.h"
#include "store/interface/interface_services.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "story/story_start.h"
#include "tests/fuzz/fuzz_files.h"
#include "toolbox/memory.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/resources.h"
#include "toolbox/sound/wave.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStepBudget = 12; // idle steps of a run, over every run of a sensitivity set

void no_strings(StringPtr out, SInt16, SInt16) { out[0] = 0; }

// The folder a fuzzed document is read from, with the media folders beside it holding files of
// the names the seeds use: sounds and movies that open, and a named pipe in place of a movie.
std::string media_beside_document()
{
    namespace fs = std::filesystem;
    const fs::path folder = fuzz_scratch_path("document_fuzz");
    fs::create_directories(folder / "Sounds");
    fs::create_directories(folder / "Movies");
    Wave_Sound sound;
    sound.channels = 1;
    sound.rate = 8000;
    sound.bits = 8;
    sound.samples.assign(64, 0x80);
    const std::vector<UInt8> wave = wave_bytes(sound);
    for (const char *name : {"click.wav", "bell.wav", "step.wav", "tab.wav"})
        std::ofstream(folder / "Sounds" / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(wave.data()), std::streamsize(wave.size()));
    Movie_Spec movie;
    movie.width = 8;
    movie.height = 6;
    movie.frame_colours = {0xFF0000, 0x0000FF};
    for (const char *name : {"button.mov", "first.mov", "tab.mov"})
        write_colour_movie((folder / "Movies" / name).string(), movie);
    mkfifo((folder / "Movies" / "second.mov").c_str(), 0600);
    return (folder / "fuzz.qrm").string();
}

// The Model the program would run: the current Manuscript's, else the first Play's.
Model_Handle document_model(Book_Handle book)
{
    if (current_parts().model)
        return current_parts().model;
    List_Handle plays = (*book)->list;
    for (SInt32 i = 0; plays && i < list_cursor_count(plays); ++i) {
        auto play = static_cast<Book_Handle>(list_cursor_nth(plays, i));
        auto manuscript = play ? reinterpret_cast<Manuscript_Handle>((*play)->manuscript) : nullptr;
        if (manuscript && (*manuscript)->model)
            return (*manuscript)->model;
    }
    return nullptr;
}

// The units check and a few steps of a run, as the Run menu would start it.
void run_a_little(Model_Handle model)
{
    Simulation_Handle sim = model_simulation(model);
    if (!sim || !(*sim)->run_specs)
        return;
    set_simulation_model(sim);
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    Run_Specs *specs = *(*sim)->run_specs;
    specs->run_flags &= ~kRunWriteData; // no run data file from a fuzzed document
    set_run_document("/nonexistent", "fuzz");
    check_model_units();
    run_control().pacing_off = true;
    run_model();
    for (int step = 0; step < kStepBudget && run_state().state != kRunStopped; ++step) {
        if (run_state().state == kRunPaused)
            run_model();
        else
            run_idle_step();
    }
    if (sense_definitions_saved())
        abandon_sensitivity_runs();
    if (run_state().state != kRunStopped)
        stop_run_command();
    if (run_order_state().order_built)
        finish_run_pass();
    run_control().pacing_off = false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        // The services the program installs at start-up, so that a document opened here is freed
        // as the program frees it (set-ups, units, queues, posters, pads, objects' records), and
        // its units meet the unit library.
        setenv("QUOREL_HEADLESS", "1", 1); // alerts and questions are told, never waited for
        if (InitResources() < 0) // the built-in names come from the resource file beside the program
            std::abort();
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
        start_batch_engine("/dev/null");
        install_dde_document_hooks();
        set_string_lookup(no_strings);
        ready = true;
    }
    Handle bytes = NewHandle(Size(size));
    if (!bytes)
        return 0;
    if (size)
        std::memcpy(*bytes, data, size);
    static const std::string document_path = media_beside_document();
    set_media_document_path(document_path.c_str()); // a new open: the answers about media start again
    Open_Result r;
    if (read_document_bytes(bytes, &r) == 0 && r.book) {
        if (!document_tree_sound(r.book))
            std::abort();
        Handle again = nullptr;
        if (write_document_bytes(r.book, kModelDocumentType, &again) == 0)
            DisposeHandle(again);
        if (Model_Handle model = document_model(r.book))
            run_a_little(model);
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        dispose_book(r.book);
        purge_document_units();
        dispose_all_call_states();
    }
    take_read_links(nullptr); // the links a document held go with it
    run_state() = Run_State{};
    g_run_clock = Run_Clock{};
    current_parts() = Current_Parts{};
    DisposeHandle(bytes);
    return 0;
}
