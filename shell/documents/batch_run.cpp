// Headless runs of model documents and their reports.
#include "shell/documents/batch_run.h"

#include "shell/documents/open_document.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/startup.h"
#include "engine/run/run_seams.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <time.h>

namespace {

constexpr ResType kCustomType = FOUR_CC('C', 'U', 'S', 'T');
constexpr SInt16 kDefaultDocumentId = 1000;

// Where alerts are written. While it is null they are answered without a trace.
std::FILE *g_messages = nullptr;

// Times one part of a batch run into its phase from construction until done() (or the end).
class Phase_Timer {
public:
    explicit Phase_Timer(Batch_Report::Phase *phase)
        : phase_(phase), wall_(std::chrono::steady_clock::now()), processor_(processor_seconds())
    {
    }
    ~Phase_Timer() { done(); }
    void done()
    {
        // A null phase means the times are already written, so the destructor changes nothing
        // after an explicit done().
        if (!phase_)
            return;
        phase_->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        phase_->processor = processor_seconds() - processor_;
        phase_ = nullptr;
    }

private:
    static double processor_seconds()
    {
        timespec t{};
        // This clock counts the calling thread alone, so work done on other threads would show in
        // the wall time but not in the processor time.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    // Borrowed, so the report it lies in must outlive the timer.
    Batch_Report::Phase *phase_;
    std::chrono::steady_clock::time_point wall_;
    double processor_;
};

// Takes the place of the alert dialog: the message becomes one line of output and the answer is
// true at once, so a headless run does not wait for a user.
bool console_alert(short alert_id, ConstStringPtr message)
{
    if (g_messages && message) {
        // A Pascal string: byte 0 holds the length and the text starts at byte 1, so no
        // terminating zero is needed.
        std::string text = mac_roman_to_utf8(std::string_view(reinterpret_cast<const char *>(message + 1), message[0]));
        for (char &c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        std::fprintf(g_messages, "quorel: %s\n", text.c_str());
    }
    return true;
}

// A zero-terminated Mac Roman text on one line, in UTF-8.
std::string utf8_text_of(const char *text)
{
    std::string s = mac_roman_to_utf8(std::string_view(text, std::strlen(text)));
    for (char &c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// A null handle gives an empty name. Any other must hold zero-terminated text, since strlen sets
// its length.
std::string utf8_text(Handle text) { return text ? utf8_text_of(*text) : std::string(); }

// Appends to the report's stocks in entity order and does not clear them first, so the caller
// passes a report whose list is still empty.
void collect_stocks(Simulation_Handle sim, Batch_Report *report)
{
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        Entity_Handle e = model_entity_handle(sim, i);
        // Elements are skipped in this walk because their array reports them below; otherwise they
        // would be listed twice.
        if (!e || (*e)->array_kind == kArrayElement)
            continue;
        const UInt8 kind = (*e)->kind;
        if (kind != 's' && kind != 'q' && kind != 'l' && kind != 'z')
            continue;
        if ((*e)->array_kind == kArrayedEntity && is_arrayed_entity(i)) {
            // An array's own record holds no value: each element reports under its name.
            struct Visit {
                // Static, so that it can be passed as a plain function pointer; the report travels
                // through data because nothing can be captured.
                static bool element(SInt16 element, void *data)
                {
                    if (Entity_Handle m = entity_at(element))
                        static_cast<Batch_Report *>(data)->stocks.push_back(
                            Stock_Result{utf8_text((*m)->name), (*m)->value});
                    return true;
                }
            };
            for_each_array_element(i, Visit::element, report);
            continue;
        }
        report->stocks.push_back(Stock_Result{utf8_text((*e)->name), (*e)->value});
    }
}

// One run to the stop time: empty when it ran through, else why it did not.
std::string run_once(const std::string &folder, const std::string &name, double stop, double dt)
{
    const bool ran = run_to_end(folder.c_str(), name.c_str());
    const double end = g_run_clock.sim_time;
    if (!ran) {
        // A negative number means that no entity was blamed, and then the message names none.
        SInt16 problem = run_problem_entity();
        Entity_Handle e = problem >= 0 ? entity_at(problem) : nullptr;
        return e ? "the model cannot run: look at " + utf8_text((*e)->name) : std::string("the model cannot run");
    }
    // Half a step of slack absorbs rounding in the clock: with a stop of 100 and a DT of 0.25, an
    // end of 99.875 or later counts as complete. The finite test is needed for NaN, for which the
    // comparison is false.
    if (end < stop - dt / 2 || !std::isfinite(end))
        return "the run stopped at time " + std::to_string(end) + " before its stop time";
    return std::string();
}

std::string display_name(SInt16 entity)
{
    char name[256];
    plain_entity_display_name(entity, name, Size(sizeof name));
    return utf8_text_of(name);
}

// Each run of the set in turn, with the set switched off while it runs so that its end starts
// nothing; the definitions the first run saved are put back after the last, or when a run fails.
void run_sensitivity_set(const std::string &folder, const std::string &name, Simulation_Handle sim,
                         Batch_Report *report)
{
    Sense_Setup_Handle setup = current_setup();
    const SInt16 runs = sense_run_count(setup);
    report->sense_run_count = runs;
    for (SInt16 run = 0; run < runs && report->error.empty(); ++run) {
        Sense_Run_Result result;
        // Runs count from 0 in the setup and from 1 in the report and its messages.
        result.run = run + 1;
        // A selected entity that is not there is left out, so this list can be shorter than the
        // selection.
        for (SInt16 i = 0; i < sense_select_count(setup); ++i)
            if (entity_at(sense_select_entity(setup, i)))
                result.varied.push_back(
                    Stock_Result{display_name(sense_select_entity(setup, i)), sense_select_value(setup, i, run)});
        // The values go in while the set is still on. The switch is back on before the error is
        // looked at, so a failed run does not leave it off.
        apply_sensitivity_run_values(run);
        set_sensitivity_on(setup, false);
        const std::string error = run_once(folder, name, report->stop, report->dt);
        set_sensitivity_on(setup, true);
        if (!error.empty()) {
            report->error = "sensitivity run " + std::to_string(run + 1) + ": " + error;
            break;
        }
        // Replaces the end time of the model's own run, so the report keeps that of the last run
        // that went through.
        report->end_time = g_run_clock.sim_time;
        // A report of its own lets collect_stocks be used again without adding to the stocks of
        // the model's own run.
        Batch_Report stocks;
        collect_stocks(sim, &stocks);
        result.stocks = std::move(stocks.stocks);
        report->sense_runs.push_back(std::move(result));
    }
    // The run count is one past the last index: with 5 runs, 0 to 4 set values and 5 restores.
    if (report->error.empty())
        apply_sensitivity_run_values(runs); // the model's own definitions again
    else
        abandon_sensitivity_runs();
}

void print_stocks(const std::vector<Stock_Result> &stocks, std::FILE *out)
{
    // The length of the heading "stock", so the column is not narrower than its title when the
    // names are short or there are none.
    size_t width = 5;
    for (const Stock_Result &s : stocks)
        width = std::max(width, s.name.size());
    std::fprintf(out, "  %-*s  %s\n", int(width), "stock", "final value");
    for (const Stock_Result &s : stocks)
        std::fprintf(out, "  %-*s  %.6g\n", int(width), s.name.c_str(), s.value);
}

} // namespace

void start_batch_engine(const char *settings_file)
{
    start_engine(settings_file);
    install_run_seams();
    story_services().document_prefs = book_record_prefs;
}

void install_console_shell(std::FILE *messages)
{
    g_messages = messages;
    // Starts from the default services and replaces the message alert alone. The stream is kept
    // but not closed here, so it must stay open as long as alerts can come.
    Shell_Services s = default_shell_services();
    s.show_message_alert = console_alert;
    install_shell_services(s);
}

std::string resource_folder()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A variable set to nothing counts as not set.
    if (const char *env = std::getenv("QUOREL_RESOURCES"); env && *env) {
        fs::path p(env);
        // The variable may name the folder or a file in it: /opt/q stays as it is when it is a
        // directory, and /opt/q/data.rsrc gives /opt/q.
        return fs::is_directory(p, ec) ? p.string() : p.parent_path().string();
    }
    // On Linux this link leads to the running program, so the folder does not depend on where the
    // program was started. If it cannot be read, the current folder is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string default_document_path()
{
    Handle h = GetResource(kCustomType, kDefaultDocumentId);
    if (!h)
        return std::string();
    // The name is copied out before the resource is released, because the handle's bytes must not
    // be read after that.
    std::string name = custom_model_name(reinterpret_cast<const UInt8 *>(*h), GetHandleSize(h));
    ReleaseResource(h);
    if (name.empty())
        return std::string();
    std::filesystem::path path(mac_roman_to_utf8(name));
    // A relative name counts from the resource folder, not the working directory. With /opt/q, the
    // name ../m/a becomes /opt/m/a.
    if (path.is_relative())
        path = std::filesystem::path(resource_folder()) / path;
    return path.lexically_normal().string();
}

const char *integration_method_name(int method)
{
    switch (method) {
    case kEuler: return "Euler";
    case kRungeKutta2: return "Runge-Kutta 2";
    case kRungeKutta4: return "Runge-Kutta 4";
    default: return "unknown";
    }
}

// Opens the document, makes its model current, runs it, then runs its sensitivity set if there is
// one. Once a book has been opened, each way out releases it. On failure the report keeps what was
// filled in so far, along with the error.
bool run_document_headless(const std::string &path, Batch_Report *report)
{
    namespace fs = std::filesystem;
    *report = Batch_Report{};
    std::error_code ec;
    // Made absolute because the run gets the parent folder, which would be empty for a bare file
    // name.
    fs::path file = fs::absolute(fs::path(path), ec);
    report->document = fs::path(path).filename().string();
    if (ec || !fs::is_regular_file(file, ec)) {
        report->error = "the document does not exist or is not a file";
        return false;
    }
    FSSpec spec{};
    if (path_to_fsspec(file.string(), &spec) != noErr) {
        report->error = "the document's name cannot be used";
        return false;
    }
    Phase_Timer reading(&report->reading);
    Open_Result opened;
    SInt32 err = open_model_document(&spec, &opened);
    if (err != 0 || !opened.book) {
        // An open that fails can still hand back a book, which has to be released here.
        if (opened.book)
            release_document(opened.book);
        report->error = "the document is damaged or is not a model document (error " + std::to_string(err) + ")";
        return false;
    }
    Model_Handle model = book_model(opened.book);
    Simulation_Handle sim = model_simulation(model);
    if (!sim) {
        release_document(opened.book);
        report->error = "the document holds no model";
        return false;
    }
    // The run specs and the sensitivity setup are looked up through the current model, so these
    // assignments come before both.
    set_simulation_model(sim);
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    const Run_Specs *specs = current_run_specs();
    // Copied by value, because the document is released before the report is printed.
    report->method = specs->integration_method;
    report->start = specs->start_time;
    report->stop = specs->stop_time;
    report->dt = specs->dt;
    reading.done();

    const std::string folder = file.parent_path().string(), name = file.filename().string();
    // The model's own run comes first, with the set switched off so that its end starts no run
    // of the set.
    Sense_Setup_Handle setup = current_setup();
    const bool switched_on = sensitivity_on(setup);
    // A set that is switched on but selects nothing or has no runs is treated as none.
    const bool sensitivity = switched_on && sense_select_count(setup) > 0 && sense_run_count(setup) > 0;
    set_sensitivity_on(setup, false);
    Phase_Timer running(&report->running);
    report->error = run_once(folder, name, report->stop, report->dt);
    running.done();
    // Put back as it was found, on or off, even when the run failed.
    set_sensitivity_on(setup, switched_on);
    report->end_time = g_run_clock.sim_time;
    // Stocks are gathered after a failed run too, and in any case before the release below takes
    // the entities away.
    collect_stocks(sim, report);
    if (sensitivity && report->error.empty())
        run_sensitivity_set(folder, name, sim, report);
    Phase_Timer closing(&report->closing);
    release_document(opened.book);
    return report->error.empty();
}

void print_batch_report(const Batch_Report &r, std::FILE *out)
{
    std::fprintf(out, "%s\n", r.document.c_str());
    std::fprintf(out, "  method %s, from %g to %g, DT %g\n", integration_method_name(r.method), r.start, r.stop, r.dt);
    print_stocks(r.stocks, out);
    for (const Sense_Run_Result &run : r.sense_runs) {
        std::fprintf(out, "\n  sensitivity run %d of %d:", run.run, r.sense_run_count);
        // The first value follows a blank and the later ones a comma.
        const char *separator = " ";
        for (const Stock_Result &v : run.varied) {
            std::fprintf(out, "%s%s = %.6g", separator, v.name.c_str(), v.value);
            separator = ", ";
        }
        std::fprintf(out, "\n");
        print_stocks(run.stocks, out);
    }
}

int run_documents(const std::vector<std::string> &paths, std::FILE *out, std::FILE *err)
{
    std::vector<std::string> documents = paths;
    if (documents.empty()) {
        std::string fallback = default_document_path();
        if (fallback.empty()) {
            std::fprintf(err, "quorel: no document was named, and the resource file names no default model.\n");
            return 1;
        }
        documents.push_back(fallback);
    }
    // A document that fails sets the code to 1 but does not keep the ones after it from running.
    int code = 0;
    for (size_t i = 0; i < documents.size(); ++i) {
        Batch_Report report;
        bool ok = run_document_headless(documents[i], &report);
        if (ok) {
            if (i > 0)
                std::fprintf(out, "\n");
            print_batch_report(report, out);
        } else {
            std::fprintf(err, "quorel: %s: %s.\n", documents[i].c_str(), report.error.c_str());
            code = 1;
        }
    }
    std::fflush(out);
    return code;
}
