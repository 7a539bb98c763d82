// A document saved while its run is paused, through the engine's document hooks as start-up
// installs them: the header records the pause and the simulated time, the program quits, and
// reopening the file restores the run paused at that time; continuing it ends where a run never
// interrupted ends.
#include "run_model_builder.h"
#include "engine/builtins/call_state.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_runs.h"
#include "engine/startup.h"
#include "run_model_builder.h"
#include "small_model.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/document/record_hooks.h"
#include "store/model/entity.h"
#include "engine/run/history.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "store/model/links.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "engine/compiler/distribute.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "toolbox/memory.h"

#include <cmath>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class DocumentRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("quorel_docrun_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        install_small_model();
        start_engine((folder / "settings.ini").string().c_str());
        install_compiler_model(store_compiler_model());
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        story_services().document_prefs = book_record_prefs;
        g_run_clock = Run_Clock{};
        run_state() = Run_State{};
        run_control() = Run_Control{};
    }
    void TearDown() override
    {
        if (sense_definitions_saved())
            abandon_sensitivity_runs();
        if (run_state().state != kRunStopped)
            stop_run_command();
        if (run_order_state().order_built)
            finish_run_pass();
        run_state() = Run_State{};
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        for (Book_Handle b : books)
            dispose_book(b);
        dispose_all_call_states();
        reset_document_run_hooks();
        reset_record_stream_hooks();
        document_read_context() = Document_Read_Context{};
        reset_all_model_services();
        reset_evaluator_services();
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
        std::filesystem::remove_all(folder);
    }

    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        return e;
    }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed)
    {
        Handle h = NewHandle(Size(allowed.size()) * 2 + 2);
        if (!allowed.empty())
            std::memcpy(*h, allowed.data(), allowed.size() * 2);
        ASSERT_EQ(compile_equation(text, e, h, long(allowed.size())), 1) << text;
        DisposeHandle(h);
        (*entity_at(e))->defined = 1;
    }

    // A Book with one Play whose Manuscript holds a decaying stock drained through a delay line
    // and two smooths (stateful calls), made the current document.
    Book_Handle new_document()
    {
        Book_Handle book = new_empty_document();
        stock = make('s', "S");
        flow = make('f', "outflow");
        add_out_link(stock, flow);
        add_in_link(flow, stock);
        define(stock, "100", {});
        define(flow, "DELAY(S * 0.02, 3) + SMOOTH3(S, 4) * 0.01 + SMOOTHN(S * 0.02, 2, 3)", {stock});
        set_run_times(0, 16, 1);
        set_run_integration_method(kEuler);
        return book;
    }

    // A Book with one Play whose Manuscript holds an empty Model, made the current document.
    Book_Handle new_empty_document()
    {
        Book_Handle book = new_book();
        books.push_back(book);
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        Model_Handle model = new_model();
        new_manuscript(play, model);
        current_parts() = Current_Parts{};
        current_parts().book = Handle(book);
        current_parts().play = Handle(play);
        current_parts().act = Handle(act);
        current_parts().script = (*act)->script;
        current_parts().manuscript = (*play)->manuscript;
        current_parts().model = model;
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        return book;
    }

    // Forgets the current document, as the program does when it quits, and opens `doc`.
    void reopen(FSSpec *doc, Open_Result *r)
    {
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        ASSERT_EQ(open_model_document(doc, r), 0) << shell.last_text();
        books.push_back(r->book);
    }

    // Saves `book` as `name`, quits as the program does (the run, its order and every call state
    // are gone) and opens the file again.
    void save_quit_and_reopen(Book_Handle book, const char *name, Open_Result *r)
    {
        FSSpec doc = spec(name);
        ASSERT_TRUE(save_document_safely(book, &doc, kModelDocumentType)) << shell.last_text();
        finish_run_pass();
        run_state() = Run_State{};
        g_run_clock = Run_Clock{};
        dispose_all_call_states();
        reopen(&doc, r);
    }

    double value(SInt16 e) { return (*entity_at(e))->value; }

    FSSpec spec(const char *name)
    {
        FSSpec s{};
        OSErr e = path_to_fsspec((folder / name).string(), &s);
        EXPECT_TRUE(e == noErr || e == fnfErr) << e;
        return s;
    }

    std::filesystem::path folder;
    Shell_Recorder shell;
    std::vector<Book_Handle> books;
    SInt16 stock = -1, flow = -1;
};

TEST_F(DocumentRun, StartUpInstallsTheRunHooks)
{
    const Document_Run_Hooks &h = document_run_hooks();
    EXPECT_NE(h.run_state, nullptr);
    EXPECT_NE(h.plotted_points, nullptr);
    EXPECT_NE(h.sim_time, nullptr);
    EXPECT_NE(h.resume_saved_run, nullptr);
    EXPECT_NE(h.with_original_definitions, nullptr);
    EXPECT_NE(h.repair_sense_setup, nullptr);
}

// The store's prune call reaches the engine: with nothing showing them, the kept runs go.
TEST_F(DocumentRun, PruneFromTheStoreFreesRunsNothingShows)
{
    new_document();
    current_run_specs()->run_flags |= kRunKeepHistory;
    run_control().pacing_off = true;
    run_model();
    while (run_state().state == kRunRunning)
        run_idle_step();
    ASSERT_GT((*entity_at(stock))->history_count, 0);
    svc_prune_run_histories(current_simulation_model());
    EXPECT_EQ((*entity_at(stock))->history_count, 0);
    EXPECT_EQ(run_history_bytes(), 0.0);
    run_state() = Run_State{};
}

TEST_F(DocumentRun, PausedDocumentReopensPausedAndContinuesToTheSameEnd)
{
    // The run never interrupted.
    new_document();
    ASSERT_TRUE(run_to_end("", ""));
    const double end_stock = value(stock), end_flow = value(flow);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);

    // The same document run headless for 8 steps, paused and saved.
    Book_Handle book = new_document();
    run_control().pacing_off = true;
    run_model();
    while (run_state().state == kRunRunning && run_state().step_count < 8)
        run_idle_step();
    pause_run(true, false); // as the pause button does: the step under way is completed
    ASSERT_EQ(run_state().state, kRunPaused);
    const double saved_time = g_run_clock.sim_time;
    EXPECT_EQ(saved_time, 9);
    ASSERT_NE(value(flow), end_flow);
    Open_Result r;
    save_quit_and_reopen(book, "paused.qrm", &r);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(r.run.state, kRunPaused);
    EXPECT_EQ(r.run.sim_time, saved_time);
    // Restored through the engine's resume: paused at the saved time and step.
    EXPECT_EQ(run_state().state, kRunPaused);
    EXPECT_EQ(g_run_clock.sim_time, saved_time);
    EXPECT_EQ(run_state().step_count, 9);
    ASSERT_NE(current_simulation_model(), nullptr);
    EXPECT_EQ(live_call_state_count(), 3);

    ASSERT_TRUE(run_to_end("", ""));
    EXPECT_EQ(value(stock), end_stock);
    EXPECT_EQ(value(flow), end_flow);
}

TEST_F(DocumentRun, DocumentSavedStoppedOpensStopped)
{
    Book_Handle book = new_document();
    ASSERT_TRUE(run_to_end("", ""));
    FSSpec doc = spec("stopped.qrm");
    ASSERT_TRUE(save_document_safely(book, &doc, kModelDocumentType)) << shell.last_text();
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    g_run_clock = Run_Clock{};
    Open_Result r;
    ASSERT_EQ(open_model_document(&doc, &r), 0) << shell.last_text();
    books.push_back(r.book);
    EXPECT_EQ(r.run.state, kRunStopped);
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_EQ(g_run_clock.sim_time, 0);
}

TEST_F(DocumentRun, SavedDuringAPausedSensitivitySetKeepsTheOriginalDefinitions)
{
    Book_Handle book = new_document();
    SInt16 rate = make('c', "rate");
    define(rate, "0.5", {});
    Script_Handle script = current_parts().script;
    Sense_Setup_Handle setup = new_sense_setup();
    (*script)->sense_setup = Handle(setup);
    (*setup)->sense_on = 1;
    ASSERT_TRUE(add_sense_allow_row(setup, rate, kSenseEquation, false));
    ASSERT_TRUE(add_sense_entry(setup, rate, kSenseEquation, 0));
    sense_entry(setup, 0)->variation = kVariationTyped;
    Handle values = sense_entry_values(setup, 0);
    for (int i = 0; i < 3; ++i)
        reinterpret_cast<double *>(*values)[i] = i + 1;
    (*setup)->is_reset = 0;

    run_control().pacing_off = true;
    start_sensitivity_runs();
    ASSERT_EQ(run_state().state, kRunRunning);
    run_idle_step();
    pause_run(false, false);
    ASSERT_TRUE(sense_definitions_saved());
    ASSERT_EQ(std::string(*(*entity_at(rate))->equation), "1"); // run 0's value
    FSSpec doc = spec("sense.qrm");
    ASSERT_TRUE(save_document_safely(book, &doc, kModelDocumentType)) << shell.last_text();
    EXPECT_EQ(std::string(*(*entity_at(rate))->equation), "1"); // the run's value is back
    abandon_sensitivity_runs();
    stop_run_command();

    Open_Result r;
    reopen(&doc, &r);
    ASSERT_FALSE(HasFatalFailure());
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*r.book)->list, 0));
    Model_Handle model = (*reinterpret_cast<Manuscript_Handle>((*play)->manuscript))->model;
    Entity_Handle read = model_entity_handle(model_simulation(model), rate);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(*(*read)->equation), "0.5");
    // The set-up read is repaired: no run of the set is under way in the document opened.
    auto act = reinterpret_cast<Act_Handle>(list_cursor_nth((*play)->list, 0));
    auto read_setup = reinterpret_cast<Sense_Setup_Handle>((*(*act)->script)->sense_setup);
    ASSERT_NE(read_setup, nullptr);
    EXPECT_EQ(sense_next_run(read_setup), 0);
    EXPECT_NE((*read_setup)->page_pictures, nullptr);
}

} // namespace

namespace {

// The compact form and the interpreter give the same bits through a pause, a resume, a save
// while paused and the reopened document continued to the end, under each method.
TEST_F(DocumentRun, CompactRunMatchesTheInterpreterThroughPauseSaveAndReopen)
{
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        std::vector<std::uint64_t> results[2];
        for (int compact = 0; compact < 2; ++compact) {
            set_compact_execution(compact == 1);
            Book_Handle book = new_empty_document();
            std::vector<SInt16> entities = build_every_compiled_construct();
            ASSERT_EQ(entities.size(), 10u);
            set_run_times(0, 20, 0.25);
            set_run_integration_method(method);
            current_run_specs()->run_flags |= kRunKeepHistory;
            run_control().pacing_off = true;
            run_model();
            while (run_state().state == kRunRunning && run_state().step_count < 10)
                run_idle_step();
            pause_run(true, false);
            ASSERT_EQ(run_state().state, kRunPaused);
            run_model(); // goes on
            ASSERT_EQ(run_state().state, kRunRunning);
            while (run_state().state == kRunRunning && run_state().step_count < 30)
                run_idle_step();
            pause_run(true, false);
            ASSERT_EQ(run_state().state, kRunPaused);
            Open_Result r;
            save_quit_and_reopen(book, compact == 1 ? "compact.qrm" : "interpreted.qrm", &r);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(run_state().state, kRunPaused);
            ASSERT_TRUE(run_to_end("", ""));
            results[compact] = run_bits(entities);
            set_simulation_model(nullptr);
            set_drawing_model(nullptr);
        }
        EXPECT_FALSE(results[0].empty());
        EXPECT_TRUE(results[0] == results[1]) << "method " << int(method);
    }
    set_compact_execution(true);
}

// Every point of every stored run (values and Runge-Kutta copies, to the end of the arrays), as bits.
std::vector<std::uint64_t> history_bits(const std::vector<SInt16> &entities)
{
    std::vector<std::uint64_t> bits;
    for (SInt16 e : entities) {
        const entity_struct *x = *entity_at(e);
        bits.push_back(std::uint64_t(x->history_count));
        for (SInt16 slot = 0; slot < x->history_count; ++slot)
            for (bool rk : {false, true})
                for (SInt32 i = 0; i < x->history_capacity; ++i) {
                    const double v = stored_run_value(e, slot, i, rk);
                    std::uint64_t b;
                    std::memcpy(&b, &v, 8);
                    bits.push_back(b);
                }
        bits.push_back(std::uint64_t(entity_run_count(e, x->history_index, false)));
    }
    return bits;
}

// The stored runs, saved after the run or in the middle of it (the compact form storing into the
// run's store), come back from the document point for point.
TEST_F(DocumentRun, SavedRunsReopenWithIdenticalHistories)
{
    for (UInt8 method : {kEuler, kRungeKutta4})
        for (bool during : {false, true}) {
            Book_Handle book = new_document();
            define(flow, "S * 0.1", {stock}); // plain arithmetic: the compact form stores it
            SInt16 twice = make('c', "twice");
            define(twice, "S * 2", {stock});
            set_run_integration_method(method);
            current_run_specs()->run_flags |= kRunKeepHistory;
            run_control().pacing_off = true;
            run_model();
            while (run_state().state == kRunRunning && run_state().step_count < (during ? 8 : 1000))
                run_idle_step();
            ASSERT_EQ(run_state().state, during ? kRunRunning : kRunStopped);
            const std::vector<SInt16> entities = {stock, flow, twice};
            const std::vector<std::uint64_t> before = history_bits(entities);
            write_run_values_to_records(); // as a reader during a run
            ASSERT_EQ((*entity_at(stock))->stored_point_count, during ? 9 : 17);
            // A save leaves the runs in the run's store alone: they are not held twice after it.
            const double held = run_history_bytes();
            FSSpec first = spec("first.qrm");
            ASSERT_TRUE(save_document_safely(book, &first, kModelDocumentType)) << shell.last_text();
            EXPECT_EQ(run_history_bytes(), held) << int(method) << during;
            EXPECT_TRUE(history_bits(entities) == before) << int(method) << during;
            Open_Result r;
            save_quit_and_reopen(book, "histories.qrm", &r);
            ASSERT_FALSE(HasFatalFailure());
            if (!during) {
                EXPECT_TRUE(history_bits(entities) == before) << int(method);
            } else {
                // The run goes on from the document; the points saved are all there.
                std::vector<std::uint64_t> after = history_bits(entities);
                ASSERT_EQ(after.size(), before.size());
                for (size_t i = 0; i < before.size(); ++i)
                    if (before[i] != after[i]) {
                        double v;
                        std::memcpy(&v, &before[i], 8);
                        EXPECT_TRUE(std::isnan(v)) << "method " << int(method) << " at " << i;
                    }
            }
            if (run_state().state != kRunStopped)
                stop_run();
            run_state() = Run_State{};
            set_simulation_model(nullptr);
            set_drawing_model(nullptr);
        }
}

// A run paused, saved, reopened and continued to its end stores every point once: its
// histories are those of the run never interrupted.
TEST_F(DocumentRun, PausedSavedAndContinuedRunKeepsTheHistoriesOfAnUninterruptedRun)
{
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        std::vector<std::uint64_t> plain;
        std::vector<SInt16> entities;
        for (bool interrupted : {false, true}) {
            Book_Handle book = new_document();
            SInt16 twice = make('c', "twice");
            define(twice, "S * 2", {stock});
            entities = {stock, flow, twice};
            set_run_integration_method(method);
            current_run_specs()->run_flags |= kRunKeepHistory;
            run_control().pacing_off = true;
            run_model();
            if (interrupted) {
                while (run_state().state == kRunRunning && run_state().step_count < 8)
                    run_idle_step();
                pause_run(true, false);
                ASSERT_EQ(run_state().state, kRunPaused);
                Open_Result r;
                save_quit_and_reopen(book, "continued.qrm", &r);
                ASSERT_FALSE(HasFatalFailure());
                ASSERT_EQ(run_state().state, kRunPaused);
            }
            ASSERT_TRUE(run_to_end("", ""));
            if (!interrupted)
                plain = history_bits(entities);
            else
                EXPECT_TRUE(history_bits(entities) == plain) << "method " << int(method);
            run_state() = Run_State{};
            set_simulation_model(nullptr);
            set_drawing_model(nullptr);
        }
    }
}

} // namespace

namespace {

// Reads every cut of `bytes` past the header (each refused), then the whole, which opens.
void refuse_cuts_then_open(Handle bytes, std::vector<Book_Handle> &books)
{
    const Size whole = GetHandleSize(bytes);
    for (Size cut = 129; cut < whole; cut += 61) {
        Handle part = NewHandle(cut);
        std::memcpy(*part, *bytes, size_t(cut));
        Open_Result r;
        EXPECT_NE(read_document_bytes(part, &r), 0) << cut;
        DisposeHandle(part);
    }
    Open_Result r;
    ASSERT_EQ(read_document_bytes(bytes, &r), 0);
    books.push_back(r.book);
}

// The units library takes over the units a document brings. A document refused after its units
// were read gives back those it added and leaves those the library held before: opening it
// again, before and after a good copy was opened, finds every unit sound.
TEST_F(DocumentRun, RefusedDocumentsLeaveTheUnitsLibrarySound)
{
    ASSERT_TRUE(make_unit_stack());
    Book_Handle book = new_document();
    for (SInt16 e : {stock, flow}) {
        Unit_Handle u = new_unit_record("widgets", "");
        parse_unit_text(u);
        (*entity_at(e))->units = Handle(u);
    }
    Handle bytes = nullptr;
    ASSERT_EQ(write_document_bytes(book, kModelDocumentType, &bytes), 0);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    refuse_cuts_then_open(bytes, books); // the library learns "widgets" from the whole only
    Unit_Handle known = find_unit_by_name("widgets");
    ASSERT_NE(known, nullptr);
    refuse_cuts_then_open(bytes, books); // now each cut meets the library's own "widgets"
    EXPECT_EQ(find_unit_by_name("widgets"), known);
    EXPECT_EQ(std::string(unit_display_text(known)), "widgets");
    DisposeHandle(bytes);
}

} // namespace

namespace {

// Arrayed variables made as the dimension dialog makes them: sets appended to the Model's own
// list, a subscript list on them, the Array_Info, the elements and the sets' users.
SInt16 make_arrayed(UInt8 kind, const char *name, std::vector<Sset_Handle> dims)
{
    SInt16 a = make_named_entity(kind, name);
    (*entity_at(a))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(current_parts().model, 2);
    for (Sset_Handle s : dims)
        append_subscript_dimension(list, s);
    (*entity_at(a))->array_info = new_array_info(list);
    EXPECT_TRUE(build_array_elements(a, list, true));
    attach_array_to_sets(a, list);
    return a;
}

Sset_Handle append_set(const char *name, std::vector<const char *> labels, SInt32 low = 0, SInt32 high = 0)
{
    Sset_Handle s = new_sset();
    set_sset_name(s, new_text_handle(name));
    for (const char *l : labels)
        insert_sset_label(s, sset_label_count(s), new_text_handle(l));
    set_sset_low(s, low);
    set_sset_high(s, high);
    EXPECT_TRUE(append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list(current_parts().model)), s));
    return s;
}

// Every element's entity index, and its value, in table order.
std::vector<SInt16> elements_of(SInt16 a)
{
    std::vector<SInt16> out;
    for_each_array_element(
        a,
        [](SInt16 x, void *v) {
            static_cast<std::vector<SInt16> *>(v)->push_back(x);
            return true;
        },
        &out);
    return out;
}

TEST_F(DocumentRun, ArrayedModelsSaveReopenAndRunAlike)
{
    Book_Handle book = new_empty_document();
    Sset_Handle region = append_set("region", {"north", "south"});
    Sset_Handle age = append_set("age", {}, 1, 3);
    // The dialog hands its new sets to the Model protected, then unprotects the Model's list.
    unprotect_sset_list(reinterpret_cast<Sset_List_Handle>(model_sset_list(current_parts().model)));
    SInt16 p = make_arrayed('s', "P", {region});
    SInt16 growth = make_arrayed('f', "growth", {region});
    for (SInt32 i = 0; i < 2; ++i)
        connect_pipe(-1, array_element_at(growth, i, 0), array_element_at(p, i, 0));
    SInt16 q = make_arrayed('s', "Q", {age, region});
    SInt16 share = make_arrayed('c', "share", {age, region});
    ASSERT_EQ(define_equation(p, "[1,2]", {}), 1);
    ASSERT_EQ(define_equation(growth, "P[region] * 0.1", {p}), 1);
    ASSERT_EQ(define_equation(q, "3", {}), 1);
    ASSERT_EQ(define_equation(share, "P[region] / (Q[age,region] + 1)", {p, q}), 1);
    for (SInt16 a : {p, growth, q, share})
        distribute_compiled_equation(make_ref(current_simulation_model(), a));
    set_run_times(0, 4, 1);
    ASSERT_TRUE(run_to_end("", ""));
    std::vector<std::vector<SInt16>> tables;
    std::vector<double> values;
    for (SInt16 a : {p, growth, q, share}) {
        tables.push_back(elements_of(a));
        for (SInt16 x : tables.back())
            values.push_back(value(x));
    }
    ASSERT_EQ(tables[3].size(), 6u);
    EXPECT_DOUBLE_EQ(value(array_element_at(p, 1, 0)), 2 * 1.1 * 1.1 * 1.1 * 1.1);

    FSSpec doc = spec("arrayed.qrm");
    ASSERT_TRUE(save_document_safely(book, &doc, kModelDocumentType)) << shell.last_text();
    Open_Result r;
    reopen(&doc, &r);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::vector<SInt16>> read_tables;
    for (SInt16 a : {p, growth, q, share})
        read_tables.push_back(elements_of(a));
    EXPECT_EQ(read_tables, tables); // every element index kept
    ASSERT_TRUE(run_to_end("", ""));
    std::vector<double> read_values;
    for (const auto &t : read_tables)
        for (SInt16 x : t)
            read_values.push_back(value(x));
    EXPECT_EQ(read_values, values);
    FSSpec again = spec("again.qrm");
    EXPECT_TRUE(save_document_safely(r.book, &again, kModelDocumentType)) << shell.last_text();
}

// A column sum inside an arrayed equation: each element divides by the sum over the ages of
// its own sex.
TEST_F(DocumentRun, ColumnSumInAnArrayedEquationSumsTheElementsColumn)
{
    new_empty_document();
    Sset_Handle age = append_set("age", {}, 1, 2);
    Sset_Handle sex = append_set("sex", {"m", "f"});
    unprotect_sset_list(reinterpret_cast<Sset_List_Handle>(model_sset_list(current_parts().model)));
    SInt16 p = make_arrayed('s', "P", {age, sex});
    SInt16 share = make_arrayed('c', "share", {age, sex});
    ASSERT_EQ(define_equation(p, "[60,10,100,40]", {}), 1);
    ASSERT_EQ(define_equation(share, "P[age,sex] / ARRAYSUM(P[*,sex])", {p}), 1);
    for (SInt16 a : {p, share})
        distribute_compiled_equation(make_ref(current_simulation_model(), a));
    set_run_times(0, 1, 1);
    ASSERT_TRUE(run_to_end("", ""));
    EXPECT_DOUBLE_EQ(value(array_element_at(share, 0, 1)), 0.2);
    EXPECT_DOUBLE_EQ(value(array_element_at(share, 0, 0)), 60.0 / 160);
    EXPECT_DOUBLE_EQ(value(array_element_at(share, 1, 1)), 0.8);
}

// A document written before every Model owned a list of sets opens with an empty one, so that
// arrays made in it afterwards save.
TEST_F(DocumentRun, DocumentWithoutSetsOpensWithAnEmptyList)
{
    Book_Handle book = new_empty_document();
    Model_Handle model = current_parts().model;
    dispose_sset_list(reinterpret_cast<Sset_List_Handle>((*model)->subscript_sets));
    (*model)->subscript_sets = nullptr;
    FSSpec doc = spec("nosets.qrm");
    ASSERT_TRUE(save_document_safely(book, &doc, kModelDocumentType)) << shell.last_text();
    Open_Result r;
    reopen(&doc, &r);
    ASSERT_FALSE(HasFatalFailure());
    auto sets = reinterpret_cast<Sset_List_Handle>(model_sset_list(current_parts().model));
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sset_list_count(sets), 0);
    Sset_Handle region = append_set("region", {"north", "south"});
    unprotect_sset(region);
    SInt16 p = make_arrayed('c', "p", {region});
    ASSERT_EQ(define_equation(p, "[1,2]", {}), 1);
    FSSpec again = spec("withsets.qrm");
    EXPECT_TRUE(save_document_safely(r.book, &again, kModelDocumentType)) << shell.last_text();
}

} // namespace

namespace {

// The value of `e` after every step of a run to the end, from where the run stands.
std::vector<double> values_to_end(SInt16 e)
{
    std::vector<double> out;
    while (run_state().state == kRunRunning) {
        SInt32 steps = run_state().step_count;
        run_idle_step();
        if (run_state().step_count == steps)
            break;
        write_run_values_to_records(); // as a reader during a run
        out.push_back((*entity_at(e))->value);
    }
    return out;
}

// A stateful call paused mid-run and saved goes on after reopening exactly as a run never
// interrupted, under every integration method: the step under way is completed at the stage
// it stood at.
TEST_F(DocumentRun, StatefulCallsResumeAfterReopeningBitEqualUnderEveryMethod)
{
    const char *equations[] = {
        "SMOOTH(STEP(10,1),4)",     "SMOOTH3(STEP(10,1),4)", "SMOOTHN(STEP(10,1),4,3)",
        "SMOOTH(STEP(10,1),4,2)",   "DELAY(STEP(10,1),2)",   "TREND(STEP(10,1)+1,3)",
        "FORECAST(STEP(10,1)+1,3,2)", "DERIVN(TIME*TIME,2)", "NPV(STEP(10,1),0.1)",
    };
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        for (const char *equation : equations) {
            SCOPED_TRACE(std::string(equation) + " method " + std::to_string(int(method)));
            auto build = [&] {
                Book_Handle book = new_empty_document();
                SInt16 x = make('c', "x");
                define(x, equation, {});
                set_run_times(0, 8, 0.5);
                set_run_integration_method(method);
                run_control().pacing_off = true;
                return std::pair{book, x};
            };
            auto [whole_book, x] = build();
            run_model();
            std::vector<double> whole = values_to_end(x);
            ASSERT_EQ(whole.size(), 16u);
            set_simulation_model(nullptr);
            set_drawing_model(nullptr);

            auto [book, y] = build();
            run_model();
            while (run_state().state == kRunRunning && run_state().step_count < 3)
                run_idle_step();
            pause_run(true, false); // completes the fourth step
            Open_Result r;
            save_quit_and_reopen(book, "paused.qrm", &r);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(run_state().state, kRunPaused);
            run_model();
            std::vector<double> resumed = values_to_end(y);
            ASSERT_EQ(resumed.size(), 12u);
            for (size_t i = 0; i < resumed.size(); ++i)
                EXPECT_EQ(resumed[i], whole[i + 4]) << "step " << i + 5;
            stop_run_command();
            std::filesystem::remove(folder / "paused.qrm");
        }
    }
}

} // namespace
