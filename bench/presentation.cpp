// Presentation speed: a transition's off-screen redraw of a drawing window showing 10,000
// objects (a box with its name each, drawn through the diagram hook), and a table page of 1,000
// rows by 20 columns printed to a PDF file in blocks through the program's print job.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/program/app_main.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/pad_printing.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "shell/presentation/transitions.h"
#include "store/model/drawing_model.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

namespace fs = std::filesystem;

// The name is a length-prefixed Pascal string, the form DrawString takes.
struct Object {
    Rect box; // window pixels at 100 %
    Str255 name;
};
std::vector<Object> g_objects;

// Ignores its window argument and draws into the current port, which lets the same hook serve an
// off-screen redraw. Nothing is skipped by position, so each call pays for the whole list.
void draw_objects(WindowPtr)
{
    TextSize(6);
    for (const Object &o : g_objects) {
        FrameRect(&o.box);
        MoveTo(o.box.left, SInt16(o.box.bottom + 6));
        DrawString(o.name);
    }
}

// The table's cells of the block it shows: each row's values as text.
void draw_table(const Print_Table *table)
{
    TextSize(9);
    const Table_Print_Layout &t = table_print_layout_now();
    Str255 text;
    for (SInt16 row = 0; row < t.rows_per_block; ++row)
        for (SInt16 column = 0; column < t.columns_per_block; ++column) {
            // The number encodes the cell: row 12, column 3 gives 1203. With 20 columns the column
            // part stays below 100, so no two cells share a text.
            CopyCToPStr(std::to_string((table->first_row + row) * 100 + table->first_column + column).c_str(), text);
            MoveTo(SInt16(table->first_column_width + column * table->column_width), SInt16(kTableRowHeight * (row + 1) - 4));
            DrawString(text);
        }
}

fs::path g_folder;
WindowPtr g_window = nullptr;

// Sets the program up on the first successful call and returns the cached window afterwards, so
// either benchmark can run alone or second. A null return means setup failed, and the callers then
// skip their case.
WindowPtr model_window()
{
    if (g_window)
        return g_window;
    if (InitResources() < 0)
        return nullptr;
    start_test_session();
    g_folder = fs::temp_directory_path() / "quorel_bench_presentation";
    fs::create_directories(g_folder);
    Startup_Request request;
    request.settings_file = (g_folder / "settings.ini").string();
    if (!start_application(request))
        return nullptr;
    for (int i = 0; i < 10000; ++i) {
        // 100 boxes to a row: object 205 is in column 5 of row 2, at left 85, top 72. Boxes 9 wide
        // and 12 high on steps of 11 and 21 leave 9 pixels below each for its name. The last box
        // starts at 1119, 2109, well within SInt16.
        const SInt16 left = SInt16(30 + (i % 100) * 11), top = SInt16(30 + (i / 100) * 21);
        Object o{Rect{top, left, SInt16(top + 12), SInt16(left + 9)}, {}};
        CopyCToPStr(std::to_string(i).c_str(), o.name);
        g_objects.push_back(o);
    }
    diagram_hooks().draw_diagram_update = draw_objects;
    presentation_support_hooks().transition_effect = [](SInt16, GWorldPtr, const Rect *) { return true; };
    presentation_support_hooks().draw_table_page = draw_table;
    print_services().find_print_command = [] { return std::string(); };
    // The save dialog must land in g_folder, because table_to_pdf looks there for the finished
    // file.
    set_standard_file_folder(g_folder.string());
    g_window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    run_until_idle();
    return g_window;
}

void transition_redraw(benchmark::State &state)
{
    WindowPtr window = model_window();
    if (!window) {
        state.SkipWithError("no model window");
        return;
    }
    enter_drawing_window(window);
    // A failure breaks out instead of returning, so that leave_drawing_window still pairs with the
    // enter above.
    for (auto _ : state)
        if (!redraw_window_with_effect(6, false)) {
            state.SkipWithError("no world");
            break;
        }
    leave_drawing_window();
}

// At namespace scope because the captureless draw_page lambda has to reach it.
Print_Table g_table;

void table_to_pdf(benchmark::State &state)
{
    if (!model_window()) {
        state.SkipWithError("no model window");
        return;
    }
    g_table.title = "Bench table";
    g_table.variables = 20;
    g_table.rows = 1000;
    g_table.column_width = 40;
    for (auto _ : state) {
        // The answers are queued before the job starts, in the order its dialogs ask for them.
        script_dialog_click(1);
        script_dialog_text(6, "table.pdf"); // the name field of the save dialog
        script_dialog_click(1);
        script_dialog_click(1); // replace the one written before
        Print_Job_Steps steps;
        steps.pages = 1;
        steps.own_sheets = true;
        steps.draw_page = [](void *, SInt16) { print_table_pages(&g_table, table_print_layout(g_table), 1, 1); };
        const OSErr err = run_print_job(steps);
        // Cleared before the error test, so a failed job leaves no answers behind either.
        clear_dialog_script();
        if (err != noErr) {
            state.SkipWithError("the job failed");
            return;
        }
    }
    // The size is that of the last iteration's file. The error path returns earlier because
    // file_size throws when the file does not exist.
    state.counters["pdf_bytes"] = double(fs::file_size(g_folder / "table.pdf"));
}

} // namespace

BENCHMARK(transition_redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(table_to_pdf)->Unit(benchmark::kMillisecond);
