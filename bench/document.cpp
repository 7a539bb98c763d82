// Saving and opening a document whose Model holds 30,000 entities, each with a diagram object, a
// name and an equation: the save (measuring pass, memory pass, the temporary file and the
// replacement) and the open (reading the file and rebuilding the tree). Each should take well
// under a second. The same save and open through the shell's commands (headless), which add the
// document's windows, menus and change state, should stay within 10 % of them.
#include "shell/program/app_main.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <cstdlib>

namespace {

constexpr int kEntities = 30000;

// The texts a new variable takes its default name and equation from.
void stand_in_strings(StringPtr out, SInt16 list, SInt16 item)
{
    const char *text = list == 1000 && item == 22 ? "Noname %d" : "x";
    out[0] = UInt8(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

struct Big_Document {
    Book_Handle book = nullptr;
    Model_Handle model = nullptr;
    FSSpec spec{};
    std::filesystem::path path;

    Big_Document()
    {
        story_services().document_prefs = book_record_prefs;
        set_string_lookup(stand_in_strings);
        book = new_book();
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        model = new_model();
        new_manuscript(play, model);
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        current_parts().model = model;
        for (int i = 0; i < kEntities; ++i) {
            SInt16 object = create_diagram_entity(i % 3 == 0 ? 's' : (i % 3 == 1 ? 'f' : 'c'),
                                                  Point{SInt16(i / 200 * 20), SInt16(i % 200 * 20)}, kNoIndex, false);
            SInt16 index = object_to_entity_index(model, object);
            Entity_Handle e = entity_at(index);
            if (!e)
                continue;
            char text[32];
            int n = std::snprintf(text, sizeof text, "variable_%d", i);
            set_entity_name(e, text, SInt16(n));
            n = std::snprintf(text, sizeof text, "%d * 0.5 + TIME", i);
            set_entity_equation(e, text, SInt16(n));
        }
        path = std::filesystem::temp_directory_path() / "quorel_bench_document.qrm";
        path_to_fsspec(path.string(), &spec);
    }
    ~Big_Document()
    {
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        dispose_book(book);
        std::filesystem::remove(path);
    }
};

Big_Document &document()
{
    static Big_Document d;
    return d;
}

void BM_SaveDocument(benchmark::State &state)
{
    Big_Document &d = document();
    for (auto _ : state) {
        bool saved = save_document_safely(d.book, &d.spec, kModelDocumentType);
        benchmark::DoNotOptimize(saved);
    }
    state.counters["bytes"] = double(std::filesystem::file_size(d.path));
    state.counters["entities"] = double((*current_run_specs()).entity_count);
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

// The two passes into memory alone, without the file.
void BM_WriteDocumentBytes(benchmark::State &state)
{
    Big_Document &d = document();
    for (auto _ : state) {
        Handle bytes = nullptr;
        SInt32 err = write_document_bytes(d.book, kModelDocumentType, &bytes);
        benchmark::DoNotOptimize(err);
        DisposeHandle(bytes);
    }
}
BENCHMARK(BM_WriteDocumentBytes)->Unit(benchmark::kMillisecond);

void BM_OpenDocument(benchmark::State &state)
{
    Big_Document &d = document();
    save_document_safely(d.book, &d.spec, kModelDocumentType);
    Current_Parts parts = current_parts();
    for (auto _ : state) {
        Open_Result r;
        SInt32 err = open_model_document(&d.spec, &r);
        benchmark::DoNotOptimize(err);
        state.PauseTiming();
        if (r.book)
            dispose_book(r.book);
        current_parts() = parts;
        set_simulation_model(model_simulation(d.model));
        set_drawing_model(model_layer_drawing(d.model));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

// The shell started headless on the big document saved to its file, once.
bool shell_started()
{
    static bool started = [] {
        Big_Document &d = document();
        save_document_safely(d.book, &d.spec, kModelDocumentType);
        setenv("QUOREL_HEADLESS", "1", 1);
        if (InitResources() < 0)
            return false;
        start_test_session();
        Startup_Request request;
        request.documents = {d.path.string()};
        request.settings_file = (std::filesystem::temp_directory_path() / "quorel_bench_settings.ini").string();
        set_string_lookup(nullptr);
        return start_application(request) && document_is_open();
    }();
    return started;
}

void BM_ShellSaveDocument(benchmark::State &state)
{
    if (!shell_started()) {
        state.SkipWithError("the shell did not start");
        return;
    }
    for (auto _ : state) {
        mark_document_changed();
        bool saved = save_document();
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_ShellSaveDocument)->Unit(benchmark::kMillisecond);

void BM_ShellOpenDocument(benchmark::State &state)
{
    if (!shell_started()) {
        state.SkipWithError("the shell did not start");
        return;
    }
    const std::string path = document().path.string();
    for (auto _ : state) {
        SInt32 err = open_document_file(path); // the open one is closed first
        benchmark::DoNotOptimize(err);
        set_quit_flag(false);
    }
}
BENCHMARK(BM_ShellOpenDocument)->Unit(benchmark::kMillisecond);

} // namespace
