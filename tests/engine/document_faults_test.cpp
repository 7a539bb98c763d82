// Documents that once crashed, hung or leaked the program, kept under tests/fixtures/documents/
// and run as the program runs a document named on its command line: its own start-up (the unit
// library, the settings file), then opening, running and closing. The leak checker at the end of
// each test sees what a closed document leaves behind. QUOREL_UPDATE_GOLDEN=1 makes the fixtures
// again through the store, the compiler and a run.
#include "engine/compiler/compiler.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "shell/documents/batch_run.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string fixture(const char *name) { return std::string(QUOREL_FIXTURES) + "/documents/" + name; }

bool updating() { return std::getenv("QUOREL_UPDATE_GOLDEN") && std::string(std::getenv("QUOREL_UPDATE_GOLDEN")) == "1"; }

std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything written to a stream the test hands out.
struct Captured {
    std::FILE *file = std::tmpfile();
    ~Captured() { std::fclose(file); }
    std::string text()
    {
        std::fflush(file);
        std::rewind(file);
        std::string s;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            s.append(buffer, n);
        return s;
    }
};

// A one-model document under construction, current while it is built. Its unit records are the
// builder's: the variables that share one are let go of before the document is freed.
struct Fixture_Builder {
    Book_Handle book = nullptr;
    Act_Handle act = nullptr;
    Model_Handle model = nullptr;
    std::vector<Unit_Handle> units;
    SInt16 placed = 0;

    Fixture_Builder()
    {
        book = new_book();
        Act_Handle book_act = new_act(Handle(book), true);
        (*book)->act = Handle(book_act);
        Book_Handle play = new_play(book);
        act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        (*play)->act = Handle(act);
        model = new_model();
        Manuscript_Handle manuscript = new_manuscript(play, model);
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        current_parts() = Current_Parts{};
        current_parts().book = Handle(book);
        current_parts().play = Handle(play);
        current_parts().act = Handle(act);
        current_parts().script = (*act)->script;
        current_parts().manuscript = Handle(manuscript);
        current_parts().model = model;
        EXPECT_TRUE(set_run_times(0, 4, 1));
        Run_Specs *run = *(*(*act)->script)->run_specs;
        run->start_time = 0;
        run->stop_time = 4;
        run->dt = 1;
        run->steps_per_unit = steps_for_dt(1);
    }
    ~Fixture_Builder()
    {
        Simulation_Handle sim = model_simulation(model);
        for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
            (*entity_at(i))->units = nullptr;
        for (Unit_Handle u : units)
            free_unit_record(u);
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        dispose_book(book);
    }
    SInt16 variable(UInt8 kind, const char *name, const char *equation, const std::vector<SInt16> &inputs = {})
    {
        SInt16 object = create_diagram_entity(kind, Point{SInt16(40 + 60 * placed++), 100}, kNoIndex, false);
        SInt16 e = object_to_entity_index(model, object);
        EXPECT_GE(e, 0) << name;
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        Handle allowed = NewHandle(Size(inputs.size() * sizeof(SInt16)) + 2);
        if (!inputs.empty())
            std::memcpy(*allowed, inputs.data(), inputs.size() * sizeof(SInt16));
        EXPECT_EQ(compile_equation(equation, e, allowed, long(inputs.size())), 1) << equation;
        DisposeHandle(allowed);
        (*entity_at(e))->defined = 1;
        return e;
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink)
    {
        EXPECT_TRUE(add_out_link(source, flow) && add_in_link(flow, source));
        EXPECT_TRUE(add_in_link(sink, flow) && add_out_link(flow, sink));
    }
    // A unit of the builder's own, with the composition its text gives ("x*y", "m").
    Unit_Handle unit(const char *name, const char *composition)
    {
        Unit_Handle u = new_unit_record(composition, "");
        parse_unit_text(u);
        set_unit_name(u, name);
        units.push_back(u);
        return u;
    }
    void give(SInt16 e, Unit_Handle u) { (*entity_at(e))->units = Handle(u); }
    void check_units() { set_run_flag_5(model_simulation(model), true); }
    std::string bytes()
    {
        Handle h = nullptr;
        EXPECT_EQ(write_document_bytes(book, kModelDocumentType, &h), 0);
        std::string out(*h, size_t(GetHandleSize(h)));
        DisposeHandle(h);
        return out;
    }
};

void write_fixture(const char *name, const std::string &bytes)
{
    std::ofstream(fixture(name), std::ios::binary) << bytes;
}

// The makers of the fixtures.
std::string same_name_units()
{
    // Two units named x: x = a for the stock, and x = b, one record the two converters share.
    Fixture_Builder d;
    SInt16 stock = d.variable('s', "Stock", "1");
    SInt16 c1 = d.variable('c', "first", "2");
    SInt16 c2 = d.variable('c', "second", "3");
    d.give(stock, d.unit("x", "a"));
    Unit_Handle shared = d.unit("x", "b");
    d.give(c1, shared);
    d.give(c2, shared);
    return d.bytes();
}

std::string shared_metres()
{
    // An ordinary document: two variables share its own unit "m" (the library's m is a metre).
    Fixture_Builder d;
    SInt16 length = d.variable('c', "Length", "5");
    SInt16 width = d.variable('c', "Width", "3");
    Unit_Handle m = d.unit("m", "m");
    d.give(length, m);
    d.give(width, m);
    return d.bytes();
}

std::string unit_through_itself()
{
    // Stocks A and B in x, whose composition x-y names x itself, joined by a flow in x; units are
    // checked before a run.
    Fixture_Builder d;
    SInt16 a = d.variable('s', "A", "10");
    SInt16 b = d.variable('s', "B", "0");
    SInt16 flow = d.variable('f', "move", "A / 4", {a});
    d.pipe(a, flow, b);
    Unit_Handle x = d.unit("x", "x*y");
    for (SInt16 e : {a, b, flow})
        d.give(e, x);
    d.check_units();
    return d.bytes();
}

// The units check of a model whose a = Length * Length is in m like Length (agree false) or
// whose a = Length is (agree true).
std::string metres_checked(bool agree)
{
    Fixture_Builder d;
    SInt16 length = d.variable('c', "Length", "5");
    SInt16 a = d.variable('c', "a", agree ? "Length" : "Length * Length", {length});
    d.give(length, d.unit("m", "m"));
    d.give(a, d.unit("m", "m"));
    d.check_units();
    return d.bytes();
}

// A stock with two run histories, saved; then the same with history_count 0 in the file.
std::string histories_without_count()
{
    Fixture_Builder d;
    SInt16 stock = d.variable('s', "Stock", "1");
    EXPECT_GE(new_run_slot(stock), 0);
    EXPECT_GE(new_run_slot(stock), 0);
    entity_struct *e = *entity_at(stock);
    EXPECT_GT(e->history_count, 0);
    // The count follows the capacity in the file: two saves with capacities that differ in both
    // bytes find it.
    const SInt16 capacity = e->history_capacity;
    std::string first = d.bytes();
    (*entity_at(stock))->history_capacity = SInt16(capacity ^ 0x1111);
    std::string second = d.bytes();
    (*entity_at(stock))->history_capacity = capacity;
    EXPECT_EQ(first.size(), second.size());
    size_t at = 0;
    while (at < first.size() && first[at] == second[at])
        ++at;
    EXPECT_LT(at + 4, first.size());
    EXPECT_EQ(first.compare(at + 2, std::string::npos, second, at + 2, std::string::npos), 0);
    first[at + 2] = 0; // history_count, big-endian, right after history_capacity
    first[at + 3] = 0;
    return first;
}

class DocumentFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        folder = fs::path(::testing::TempDir()) /
                 ("quorel_faults_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        install_console_shell(messages.file);
        start_batch_engine((folder / "settings.ini").string().c_str());
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        reset_shell_services();
        reset_document_run_hooks();
        reset_evaluator_services();
        reset_all_model_services();
        dispose_unit_library();
        g_run_clock = Run_Clock{};
        run_state() = Run_State{};
    }
    // Makes the fixture when asked, then runs it as the program does; the exit code.
    int run_fixture(const char *name, std::string (*make)())
    {
        if (updating())
            write_fixture(name, make());
        std::string path = fixture(name);
        EXPECT_FALSE(read_bytes(path).empty()) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
        return run_documents({path}, out.file, err.file);
    }
    fs::path folder;
    Captured messages, out, err;
};

// Two units of one name but other compositions: the second, which the registry cannot file, is
// shared by two variables and freed once, when the registry lets it go.
TEST_F(DocumentFaults, UnitsOfOneNameAndTwoCompositionsCloseOnce)
{
    EXPECT_EQ(run_fixture("units_same_name.qrm", same_name_units), 0) << err.text();
    Unit_Handle x = find_unit_by_name("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(format_unit_text(x), "a");
    purge_document_units();
    EXPECT_EQ(find_unit_by_name("x"), nullptr);
}

// The library's m is a metre: a document's own m, shared by two variables, stays the document's.
TEST_F(DocumentFaults, DocumentUnitNamedLikeALibraryUnitClosesOnce)
{
    ASSERT_NE(find_unit_by_name("m"), nullptr) << "start-up loads the unit library";
    EXPECT_EQ(run_fixture("units_shared_m.qrm", shared_metres), 0) << err.text();
    EXPECT_EQ(format_unit_text(find_unit_by_name("m")), "meter");
}

// A unit defined through itself is refused with a note naming it; the check before the run ends,
// and the run goes on.
TEST_F(DocumentFaults, UnitDefinedThroughItselfIsRefusedAndTheRunGoesOn)
{
    EXPECT_EQ(run_fixture("unit_through_itself.qrm", unit_through_itself), 0) << err.text();
    std::string said = messages.text();
    EXPECT_NE(said.find("The unit \"x\" is defined through itself"), std::string::npos) << said;
    EXPECT_EQ(find_unit_by_name("x"), nullptr);
}

// Run histories that the count in the file does not name go with the document that read them.
TEST_F(DocumentFaults, HistoriesTheCountDoesNotNameAreFreed)
{
    EXPECT_EQ(run_fixture("histories_count_zero.qrm", histories_without_count), 0) << err.text();
}

// A document (found by fuzzing) whose simulation model refuses a compiled equation that names no
// live entity, and which is refused further on: the refused equation is freed once, when it is
// refused, not again with the rest of what was read.
TEST_F(DocumentFaults, EquationRefusedInARefusedDocumentIsFreedOnce)
{
    const std::string file = read_bytes(fixture("tokens_refused_in_refused_document.qrm"));
    ASSERT_GT(file.size(), 128u);
    Handle bytes = NewHandle(Size(file.size()));
    std::memcpy(*bytes, file.data(), file.size());
    Open_Result r;
    EXPECT_NE(read_document_bytes(bytes, &r), 0);
    EXPECT_EQ(r.book, nullptr);
    DisposeHandle(bytes);
}

// Units checking as the program starts it: a model whose units agree runs, one whose do not is
// refused with the check's message and the variable at fault.
TEST_F(DocumentFaults, UnitsCheckPassesAndFailsAsStarted)
{
    EXPECT_EQ(run_fixture("units_agree.qrm", [] { return metres_checked(true); }), 0) << err.text();
    EXPECT_EQ(messages.text(), "");
    EXPECT_EQ(run_fixture("units_disagree.qrm", [] { return metres_checked(false); }), 1);
    EXPECT_NE(err.text().find("look at a"), std::string::npos) << err.text();
    Str255 check = {};
    store_string(check, 1001, 60);
    ASSERT_GT(check[0], 0);
    EXPECT_NE(messages.text().find(std::string(reinterpret_cast<char *>(check + 1), check[0])), std::string::npos)
        << messages.text();
}

} // namespace
