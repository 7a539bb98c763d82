// Headless runs of model documents, the program's work until its windows exist: each document
// named on the command line (or the one resource 'CUST' 1000 names) is opened, its model run to
// the stop time without pacing, and a short report printed: the document, the integration method,
// the run times and every stock's final value (an arrayed stock's element by element, each under
// its element name). A document whose sensitivity runs are switched on then runs each run of its
// set, and the report goes on with every run under its number and the values it varied. A
// missing or damaged document is refused with a message and the program answers failure.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Starting
// Starts the store and the engine for documents read from files (the resource file must be open):
// the engine's services, the built-in names, the seams between run control, deletion and the
// compiler, and the document preferences' accessor. The settings file as for start_engine (null:
// the default one).
void start_batch_engine(const char *settings_file = nullptr);
// Installs a shell that writes every alert's text to `messages` (UTF-8, one line each) and
// answers each alert with its first item.
void install_console_shell(std::FILE *messages);

// The document to open when none is named: resource 'CUST' 1000 of kind 3 gives a file name
// relative to the folder of the resource file. Empty when the resource names none.
std::string default_document_path();
// The folder of the resource file opened at start: the folder (or the file's folder) that the
// environment variable QUOREL_RESOURCES names, else the folder of the running program.
std::string resource_folder();

// The report of one run
struct Stock_Result {
    std::string name; // UTF-8
    double value;
};
// One run of a set of sensitivity runs.
struct Sense_Run_Result {
    int run = 0;                      // counted from 1
    std::vector<Stock_Result> varied; // each varied variable's name and its value in this run
    std::vector<Stock_Result> stocks; // in entity order
};
struct Batch_Report {
    std::string document;        // the file name
    int method = 0;              // kEuler, kRungeKutta2 or kRungeKutta4
    double start = 0, stop = 0, dt = 0;
    double end_time = 0;         // the simulated time the run stopped at
    std::vector<Stock_Result> stocks; // the model's own run, in entity order
    int sense_run_count = 0;     // runs of the sensitivity set; 0 when sensitivity runs are off
    std::vector<Sense_Run_Result> sense_runs; // those that ran, in order
    std::string error;           // why the document was refused or the run failed (UTF-8)
    // Seconds each part took, by the clock and in this thread's processor time: reading the
    // document (its model made current), running it to the stop time, and gathering the stocks
    // and releasing the document.
    struct Phase {
        double wall = 0, processor = 0;
    };
    Phase reading, running, closing;
};

// Opens the document at `path`, runs its model to the stop time and fills the report; with
// sensitivity runs switched on, each run of the set follows the model's own run, and the model's
// definitions are put back after the last. The document is closed again. False with
// report->error set when the file is missing or damaged, holds no model, or a run was refused or
// stopped on an invalid value.
bool run_document_headless(const std::string &path, Batch_Report *report);
void print_batch_report(const Batch_Report &report, std::FILE *out);
const char *integration_method_name(int method);

// The command line's work: each path in turn (the default document when none is given), the
// report of each on `out`, refusals on `err`. Answers the exit code: 0 when every document ran,
// 1 otherwise.
int run_documents(const std::vector<std::string> &paths, std::FILE *out, std::FILE *err);
