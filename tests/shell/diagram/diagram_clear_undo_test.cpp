// Edit > Clear then Edit > Undo in the program's own window puts the model back: for each
// selection of the table every variable and object returns with its name, equation, place, links
// and attachments, the document saves byte for byte as before the Clear, and the saved file runs
// headless to the original's values. Deleting a stock
// that heads its sector's stocks asks first; declined, nothing goes and the document's bytes are
// those before.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/frames/sectors.h"
#include "diagram/tools/tools.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "shell/documents/batch_run.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/shell_utilities.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_file.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Diagram_Clear_Undo : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    // The bytes the open document saves as.
    static std::string document_bytes()
    {
        Handle bytes = nullptr;
        EXPECT_EQ(write_document_bytes(reinterpret_cast<Book_Handle>(open_document().book), kModelDocumentType, &bytes), 0);
        std::string out = bytes ? std::string(*bytes, size_t(GetHandleSize(bytes))) : std::string();
        if (bytes)
            DisposeHandle(bytes);
        return out;
    }
    static std::string file_bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The object of the named variable in the model layer, -1 none.
    static SInt16 object_named(const char *name)
    {
        const SInt16 entity = entity_named(name);
        return entity >= 0 ? (*entity_at(entity))->object_index : SInt16(-1);
    }
    // Clicks an empty place of the window, leaving nothing selected.
    void click_nothing(WindowPtr window)
    {
        enter_drawing_window(window);
        const Point empty = model_to_window_point(Point{10, 10});
        leave_drawing_window();
        post_click(window_point(window, empty));
        run_loop_until_idle();
        advance_ticks(100);
    }
    // A sector made with the frame tool, its top-left corner at the model point.
    SInt16 make_sector(WindowPtr window, Point model)
    {
        enter_drawing_window(window);
        const Point at = model_to_window_point(model);
        leave_drawing_window();
        make_tool_current(kSectorFrameTool);
        post_click(window_point(window, at));
        run_loop_until_idle();
        post_key('\r'); // the new sector's title stays as made
        run_loop_until_idle();
        advance_ticks(100);
        enter_drawing_window(window);
        SInt16 sector = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'g')
                sector = i;
        leave_drawing_window();
        return sector;
    }
};


// The model as the user sees it: each variable's name, kind, equation, defined state, sector,
// conversion and links (its inputs, each list as a set; dependents mirror inputs), and each
// object's kind, place, ends, container, twin and attachments (as a set).
static std::string model_summary()
{
    auto sorted = [](Handle h, SInt16 count) {
        std::vector<SInt16> v;
        for (SInt16 k = 0; h && k < count; ++k)
            v.push_back(reinterpret_cast<const SInt16 *>(*h)[k]);
        std::sort(v.begin(), v.end());
        std::string out;
        for (SInt16 x : v)
            out += std::to_string(x) + ",";
        return out;
    };
    std::string out;
    for (SInt16 i = 0; i < SInt16(entity_slot_count(current_simulation_model())); ++i) {
        Entity_Handle e = entity_index_valid(i) ? entity_at(i) : nullptr;
        if (!e)
            continue;
        // A container's status is worked out again from its members as it comes back.
        const bool container = (*e)->kind == 'A' || (*e)->kind == 'S';
        out += std::to_string(i) + " " + char((*e)->kind) + " " + ((*e)->name ? *(*e)->name : "") + " = " +
               ((*e)->equation ? *(*e)->equation : "") + " defined " + (container ? std::string("-") : std::to_string((*e)->defined)) + " in " +
               sorted((*e)->inputs, (*e)->input_count) + 
               " inlinks " + sorted((*e)->in_links, (*e)->in_link_count) + " outlinks " +
               sorted((*e)->out_links, (*e)->out_link_count) + " obj " + std::to_string((*e)->object_index) + " sector " + std::to_string((*e)->sector) + " flags " + std::to_string((*e)->flags) + " conversion " + std::to_string((*e)->conversion_mode) + "/" + std::to_string((*e)->conversion_value) + "\n";
    }
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_kind(i) ? object_record(i) : nullptr;
        if (!o)
            continue;
        out += "object " + std::to_string(i) + " " + char(o->kind) + " at " + std::to_string(o->location.v) + "," +
               std::to_string(o->location.h) + " ends " + std::to_string(o->entity_index) + "," +
               std::to_string(o->source_index) + " attached " + sorted(o->attachments, o->attach_count) + " sel " + std::to_string(o->selection_state) + " flags " + std::to_string(o->flag_word) + " cont " + std::to_string(o->container_index) + " twin " + std::to_string(o->twin) + " partner " + std::to_string(o->partner) + "\n";
    }
    return out;
}

// Each variable's dependents in their order, which a later compile would not give back by itself.
static std::string dependents_in_order()
{
    std::string out;
    for (SInt16 i = 0; i < SInt16(entity_slot_count(current_simulation_model())); ++i) {
        Entity_Handle e = entity_index_valid(i) ? entity_at(i) : nullptr;
        if (!e)
            continue;
        out += std::to_string(i) + ":";
        for (SInt16 k = 0; (*e)->dependents && k < (*e)->dependent_count; ++k)
            out += " " + std::to_string(reinterpret_cast<const SInt16 *>(*(*e)->dependents)[k]);
        out += "\n";
    }
    return out;
}

struct Clear_Case {
    const char *name;
    const char *document;  // of examples/
    std::vector<const char *> selected; // variables whose objects are selected
    bool sector;           // a sector around the top of the diagram is made and selected too
};

class Clear_Then_Undo : public Diagram_Clear_Undo, public ::testing::WithParamInterface<Clear_Case> {};

TEST_P(Clear_Then_Undo, BringsEveryObjectAndVariableBackAndTheSavedFileRuns)
{
    const Clear_Case &c = GetParam();
    const std::string path = copy_example(c.document);
    ASSERT_TRUE(start_with({path}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    SInt16 sector = -1;
    if (c.sector) {
        sector = make_sector(window, Point{10, 100});
        ASSERT_GE(sector, 0);
        click_nothing(window);
    }
    post_key('s', cmdKey); // what is saved now is what Undo must give back
    run_loop_until_idle();
    const std::string before = file_bytes(path);
    ASSERT_FALSE(before.empty());
    enter_drawing_window(window);
    const std::string model_before = model_summary();
    const std::string dependents_before = dependents_in_order();
    leave_drawing_window();
    const std::string bytes_before = document_bytes();

    enter_drawing_window(window);
    std::vector<SInt16> objects;
    for (const char *name : c.selected) {
        const SInt16 o = object_named(name);
        ASSERT_GE(o, 0) << name;
        objects.push_back(o);
    }
    if (sector >= 0)
        objects.push_back(sector);
    std::vector<Point> clicks;
    for (SInt16 o : objects)
        clicks.push_back(window_point(window, model_to_window_point(object_location(o))));
    leave_drawing_window();
    // Selected as the user does, the first by a click and the others by Shift-clicks; containers
    // and sectors by their routine (a click on an open container may land on a member).
    for (size_t k = 0; k < objects.size(); ++k) {
        enter_drawing_window(window);
        const bool box = object_kind(objects[k]) == 'A' || object_kind(objects[k]) == 'S' || object_kind(objects[k]) == 'g';
        leave_drawing_window();
        if (box) {
            enter_drawing_window(window);
            object_kind(objects[k]) == 'g' ? select_object(objects[k]) : select_container(objects[k]);
            leave_drawing_window();
            continue;
        }
        post_click(clicks[k], k == 0 ? 0 : shiftKey);
        run_loop_until_idle();
        advance_ticks(100);
    }
    enter_drawing_window(window);
    for (SInt16 o : objects)
        EXPECT_TRUE(object_selected(o)) << "object " << o << " selected";
    leave_drawing_window();

    // A stock that heads its sector's stocks asks first: Return answers OK.
    set_modal_idle_hook([](DialogPtr) {
        post_key('\r');
        return true;
    });
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    set_modal_idle_hook(nullptr);
    EXPECT_EQ(alerts.size(), c.sector ? size_t(1) : size_t(0)) << "only a sector's first stock asks";
    enter_drawing_window(window);
    for (SInt16 o : objects)
        EXPECT_FALSE(object_exists(o)) << "object " << o << " cleared";
    leave_drawing_window();
    for (const char *name : c.selected)
        EXPECT_LT(entity_named(name), 0) << name << " cleared";
    EXPECT_NE(file_bytes(path), document_bytes()) << "Clear changed the document";

    post_menu_choice(kEditMenu, kUndoItem);
    run_loop_until_idle();
    click_nothing(window);
    enter_drawing_window(window);
    EXPECT_EQ(model_summary(), model_before) << "every object and variable is back as it was";
    EXPECT_EQ(dependents_in_order(), dependents_before) << "each variable's dependents in their old order";
    leave_drawing_window();
    EXPECT_TRUE(document_bytes() == bytes_before) << "the document saves byte for byte as before the Clear";

    post_key('s', cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(document_change_state(), 1) << "saved";
    shut_down();
    Batch_Report original, saved;
    ASSERT_TRUE(run_document_headless(example(c.document), &original)) << original.error;
    ASSERT_TRUE(run_document_headless(path, &saved)) << saved.error;
    ASSERT_EQ(saved.stocks.size(), original.stocks.size());
    for (size_t i = 0; i < saved.stocks.size(); ++i)
        EXPECT_DOUBLE_EQ(saved.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
}

const Clear_Case kClearCases[] = {
    {"StockWithFlowsAndConnectors", "population.qrm", {"Population"}, false},
    {"StockBetweenTwoFlows", "epidemic.qrm", {"Infected"}, false},
    {"Flow", "population.qrm", {"births"}, false},
    {"ConverterWithConnectors", "population.qrm", {"birth_rate"}, false},
    {"StockAndItsOutflowTogether", "population.qrm", {"Population", "deaths"}, false},
    {"StockInASectorWithTheSector", "population.qrm", {"Population"}, true},
};

INSTANTIATE_TEST_SUITE_P(Selections, Clear_Then_Undo, ::testing::ValuesIn(kClearCases),
                         [](const ::testing::TestParamInfo<Clear_Case> &info) { return std::string(info.param.name); });

TEST_F(Diagram_Clear_Undo, TheFirstStockOfASectorAsksAndDeclinedStaysWithEverythingOnIt)
{
    const std::string path = copy_example("population.qrm");
    ASSERT_TRUE(start_with({path}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    ASSERT_GE(make_sector(window, Point{10, 100}), 0);
    click_nothing(window);
    const std::string before = document_bytes();
    enter_drawing_window(window);
    const SInt16 stock = object_named("Population");
    ASSERT_GE(stock, 0);
    ASSERT_GE((*entity_at(entity_named("Population")))->sector, 0) << "the stock lies in the sector";
    const Point click = window_point(window, model_to_window_point(object_location(stock)));
    leave_drawing_window();
    post_click(click);
    run_loop_until_idle();
    advance_ticks(100);
    enter_drawing_window(window);
    ASSERT_TRUE(object_selected(stock));
    leave_drawing_window();
    post_menu_choice(kEditMenu, kClearItem); // headless, the question is left unanswered: declined
    run_loop_until_idle();
    ASSERT_EQ(alerts.size(), size_t(1));
    EXPECT_EQ(alerts[0].id, 743);
    EXPECT_EQ(alerts[0].text, string_list_text(1002, 19));
    enter_drawing_window(window);
    EXPECT_TRUE(object_exists(stock));
    leave_drawing_window();
    EXPECT_GE(entity_named("Population"), 0);
    click_nothing(window);
    EXPECT_TRUE(document_bytes() == before) << "nothing went: not its connectors, not its flows' ends";
}

TEST_F(Diagram_Clear_Undo, TheEraserTakesAStockWithItsConnectorsAndUndoBringsThemBack)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const std::string before = model_summary();
    const SInt16 stock = object_named("Population");
    ASSERT_GE(stock, 0);
    std::vector<SInt16> connectors;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'a' && object_record(i)->source_index == stock)
            connectors.push_back(i);
    ASSERT_FALSE(connectors.empty());
    const Point click = window_point(window, model_to_window_point(object_location(stock)));
    leave_drawing_window();

    make_tool_current(kToolDelete);
    post_click(click);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_FALSE(object_exists(stock));
    for (SInt16 c : connectors)
        EXPECT_NE(object_kind(c), 'a') << "connector " << c << " went with the stock"; // a cloud may take its slot
    leave_drawing_window();
    make_tool_current(kToolPointer);

    post_menu_choice(kEditMenu, kUndoItem);
    run_loop_until_idle();
    click_nothing(window);
    enter_drawing_window(window);
    EXPECT_EQ(model_summary(), before);
    leave_drawing_window();
}

} // namespace
