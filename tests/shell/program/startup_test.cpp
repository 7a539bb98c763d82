// Start-up and shutdown through the program's own start_application: the splash until the first
// click, the documents named at start (the first readable one opens), the model the resource file
// names, the Open dialog, the modules' starts and ends in their order, and the seams that
// start-up fills between run control, deletion, the sensitivity set-up and the compiler.
#include "tests/shell/shell_session.h"

#include "engine/compiler/compiler.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "shell/program/about_box.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <csignal>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class Startup : public Shell_Session {};

int g_first_click_waits = 0;

// At the first wait the splash shows: its picture is compared and the user clicks it.
void click_splash(Shell_Wait what)
{
    if (what != Shell_Wait::first_click)
        return;
    if (++g_first_click_waits > 1)
        return;
    ASSERT_NE(splash_window(), nullptr);
    expect_frame_image("splash");
    post_click(window_point(splash_window(), Point{100, 200}));
}

std::vector<Shown_Alert> alerts_of(const std::vector<Shown_Alert> &all, short id)
{
    std::vector<Shown_Alert> out;
    for (const Shown_Alert &a : all)
        if (a.id == id)
            out.push_back(a);
    return out;
}

// The QUOREL_RESOURCES folder for the length of a test (the default model is looked for there).
struct Resource_Folder {
    std::string saved;
    bool had = false;
    explicit Resource_Folder(const std::string &folder)
    {
        if (const char *v = std::getenv("QUOREL_RESOURCES")) {
            had = true;
            saved = v;
        }
        setenv("QUOREL_RESOURCES", folder.c_str(), 1);
    }
    ~Resource_Folder()
    {
        if (had)
            setenv("QUOREL_RESOURCES", saved.c_str(), 1);
        else
            unsetenv("QUOREL_RESOURCES");
    }
};

TEST_F(Startup, SplashWaitsForTheClickAndTheFirstReadableDocumentOpens)
{
    const std::string unreadable = (folder / "missing.qrm").string();
    const std::string epidemic = copy_example("epidemic.qrm");
    const std::string population = copy_example("population.qrm");
    g_first_click_waits = 0;
    set_shell_wait_watch(click_splash);

    ASSERT_TRUE(start_with({unreadable, epidemic, population}));

    EXPECT_EQ(g_first_click_waits, 1) << "the splash waits until the click, and no longer";
    EXPECT_EQ(splash_window(), nullptr);
    std::vector<Shown_Alert> stops = alerts_of(alerts, 911);
    ASSERT_EQ(stops.size(), 1u) << "one stop alert, for the unreadable document";
    EXPECT_NE(stops[0].text.find(unreadable), std::string::npos) << stops[0].text;
    EXPECT_EQ(alerts.size(), 1u) << "nothing else was said";
    EXPECT_EQ(open_document().path, epidemic) << "the second opens and the third is not tried";
    EXPECT_EQ(document_change_state(), 1);

    post_key('q', cmdKey);
    run_loop_until_idle(50);
    EXPECT_TRUE(quit_flag()) << "Ctrl+Q ends the loop";
    shut_down();
    EXPECT_FALSE(document_is_open());

    const std::vector<std::string> order = {
        "init_poster_window", "create_tooltip_window", "create_hover_window", "register_place_dependents",
        "register_button_dependents", "init_diagram_tools", "init_pads", "init_graphs", "init_tables",
        "init_movies", "init_sounds", "load_global_preferences", "init_equation_view", "init_paste_kind_sets",
        "read_private_scrap", "clear_frame_tool_flag",
        // shutdown
        "dispose_paste_kind_sets", "dispose_equation_view", "dispose_movies"};
    std::vector<std::string> seen;
    for (const std::string &call : hooks->calls)
        if (std::find(order.begin(), order.end(), call) != order.end())
            seen.push_back(call);
    EXPECT_EQ(seen, order);
}

// A FIFO given as a document, at start or dropped on the program, is refused at once with the
// "cannot be opened" alert (opening it would wait for a writer for good); the next one opens.
TEST_F(Startup, AFifoGivenAsADocumentIsRefusedAndTheNextOneOpens)
{
    const std::string pipe = (folder / "pipe.qrm").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string epidemic = copy_example("epidemic.qrm");
    ASSERT_TRUE(start_with({pipe, epidemic}));
    std::vector<Shown_Alert> stops = alerts_of(alerts, 911);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].text.find("pipe.qrm"), std::string::npos) << stops[0].text;
    EXPECT_NE(stops[0].text.find("cannot be opened"), std::string::npos) << stops[0].text;
    EXPECT_EQ(open_document().path, epidemic);

    alerts.clear();
    post_file_drop(pipe);
    run_loop_until_idle(50);
    stops = alerts_of(alerts, 911);
    ASSERT_EQ(stops.size(), 1u) << "the dropped FIFO is refused too";
    EXPECT_NE(stops[0].text.find("cannot be opened"), std::string::npos) << stops[0].text;
    EXPECT_EQ(open_document().path, epidemic) << "the open document stays";
    shut_down();
}

TEST_F(Startup, DocumentsThatCannotBeReadLeadToTheNamedModel)
{
    const std::string a = (folder / "a.qrm").string(), b = (folder / "b.qrr").string();
    std::ofstream(folder / "notes.txt") << "not a model";
    ASSERT_TRUE(start_with({a, (folder / "notes.txt").string(), b}));
    std::vector<Shown_Alert> stops = alerts_of(alerts, 911);
    ASSERT_EQ(stops.size(), 2u) << "one for each model or runner document; the text file is passed over";
    EXPECT_NE(stops[0].text.find("a.qrm"), std::string::npos);
    EXPECT_NE(stops[1].text.find("b.qrr"), std::string::npos);
    ASSERT_EQ(alerts_of(alerts, 741).size(), 1u) << "none of the documents given could be opened";
    EXPECT_EQ(fs::path(open_document().path).filename(), "population.qrm") << "the model 'CUST' 1000 names";
}

TEST_F(Startup, APrintRequestOpensNothingFromItsList)
{
    Startup_Request r = request({copy_example("epidemic.qrm")});
    r.print = true;
    ASSERT_TRUE(start(r));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(fs::path(open_document().path).filename(), "population.qrm");
}

bool g_open_dialog_shown = false;

TEST_F(Startup, CancellingTheOpenDialogEndsWithoutTheLoopAndStillShutsDown)
{
    // No model beside the resource file: the named model cannot be opened either.
    Resource_Folder empty((folder / "empty").string());
    fs::create_directories(folder / "empty");
    g_open_dialog_shown = false;
    set_standard_file_watch([](DialogPtr) {
        g_open_dialog_shown = true;
        post_key_code(kEscapeKeyCode);
    });
    EXPECT_FALSE(start_with({}));
    EXPECT_TRUE(g_open_dialog_shown);
    EXPECT_FALSE(document_is_open());
    hooks->calls.clear();
    shut_down();
    EXPECT_EQ(hooks->among({"dispose_paste_kind_sets", "dispose_equation_view", "dispose_movies"}),
              (std::vector<std::string>{"dispose_paste_kind_sets", "dispose_equation_view", "dispose_movies"}));
}

// The same dialog offers New beside Open and Cancel: it starts an untitled model and the loop.
TEST_F(Startup, NewInTheStartupOpenDialogStartsAnUntitledModel)
{
    Resource_Folder empty((folder / "empty").string());
    fs::create_directories(folder / "empty");
    g_open_dialog_shown = false;
    set_standard_file_watch([](DialogPtr d) {
        g_open_dialog_shown = true;
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, sfItemNewButton, &type, &h, &box);
        EXPECT_EQ(type, ctrlItem | btnCtrl) << "a New button";
        post_click(window_point(d, Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)}));
    });
    ASSERT_TRUE(start_with({}));
    EXPECT_TRUE(g_open_dialog_shown);
    ASSERT_TRUE(document_is_open());
    EXPECT_TRUE(open_document().path.empty());
    EXPECT_EQ(open_document().name, untitled_name());
    EXPECT_FALSE(quit_flag());
}

TEST_F(Startup, AQuitDuringTheSplashOpensNothing)
{
    set_shell_wait_watch([](Shell_Wait what) {
        if (what == Shell_Wait::first_click)
            post_close_request();
    });
    EXPECT_FALSE(start_with({copy_example("epidemic.qrm")}));
    EXPECT_FALSE(document_is_open());
    EXPECT_TRUE(alerts.empty());
}

// SIGTERM while the splash waits for its click ends the program as at any other time.
TEST_F(Startup, SigtermDuringTheSplashOpensNothing)
{
    set_shell_wait_watch([](Shell_Wait what) {
        if (what == Shell_Wait::first_click)
            std::raise(SIGTERM);
    });
    EXPECT_FALSE(start_with({copy_example("epidemic.qrm")}));
    EXPECT_FALSE(document_is_open());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Startup, DeletionIsRefusedDuringARunAndConstantsStayWhilePaused)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    Drawing_Handle drawing = current_drawing_model();
    ASSERT_NE(drawing, nullptr);
    const SInt16 object = first_object_index(drawing);
    ASSERT_GE(object, 0);

    // A constant of the model: a converter whose equation is a number.
    SInt16 constant = -1;
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        Entity_Handle e = model_entity_handle(sim, i);
        if (e && (*e)->kind == 'c' && (*e)->equation) {
            char *end = nullptr;
            std::strtod(*(*e)->equation, &end);
            if (end && *end == '\0' && end != *(*e)->equation)
                constant = i;
        }
    }
    ASSERT_GE(constant, 0);

    run_model();
    ASSERT_EQ(run_state().state, kRunRunning);
    EXPECT_FALSE(delete_diagram_object(object)) << "a variable cannot go while its model runs";
    pause_run(true, true);
    ASSERT_EQ(run_state().state, kRunPaused);
    EXPECT_FALSE(delete_diagram_object(object));
    EXPECT_EQ(compile_equation("TIME", constant, nullptr, 0), 0) << "a constant stays a constant while paused";
    stop_run_command();
    EXPECT_TRUE(delete_diagram_object(object)) << "stopped, it can";

    // A deleted variable leaves the sensitivity set-up.
    Script_Handle script = current_script();
    ASSERT_NE(script, nullptr);
    if (!(*script)->sense_setup)
        (*script)->sense_setup = reinterpret_cast<Handle>(new_sense_setup()); // freed with the document
    auto setup = reinterpret_cast<Sense_Setup_Handle>(current_sense_setup());
    ASSERT_TRUE(add_sense_entry(setup, constant, 0, -1));
    ASSERT_TRUE(entity_in_sense_setup(constant));
    const SInt16 constant_object = entity_diagram_object(constant);
    ASSERT_GE(constant_object, 0);
    EXPECT_TRUE(delete_diagram_object(constant_object));
    EXPECT_FALSE(entity_in_sense_setup(constant));
}

} // namespace
