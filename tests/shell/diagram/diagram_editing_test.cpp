// Editing the diagram end to end through the program's start-up and event loop: a converter's
// name is clicked, typed anew and committed with Shift+Return, the converter is nudged with
// Shift-arrow, the document is saved and opened again, and a headless run of the saved file
// gives the original's final values; underscores and signs typed into a name stand in it.
#include "tests/shell/shell_session.h"

#include "diagram/containers/container_rules.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/dialogs_start.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/lexer.h"
#include "shell/documents/batch_run.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "store/document/document_file.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives a whole shell session with posted clicks, keys and menu choices, then checks the result
// in the live model and in the file it was saved to. The fixture starts the diagram on top of the
// base session, and its helpers turn the open document into text that can be compared. Object
// places, kinds and the active object belong to the current drawing, so the tests read them
// between enter_drawing_window and leave_drawing_window. Input is posted outside that pair and
// takes effect when run_loop_until_idle runs. Two of the tests finish by running the saved file
// headless against the untouched example.
class Diagram_Editing : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the diagram stops and its seams are reset while the base session
        // is still up.
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    std::string equation_of(SInt16 entity)
    {
        Entity_Handle e = entity_at(entity);
        // A missing entity and one without an equation both give an empty string, so a search for
        // a name in it reports "not found" instead of following a null handle.
        return e && (*e)->equation ? std::string(*(*e)->equation) : std::string();
    }
    // The bytes the open document saves as.
    static std::string document_bytes()
    {
        Handle bytes = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns
        // a value. A failed write is recorded and the code goes on, which is why bytes is tested
        // for null below.
        EXPECT_EQ(write_document_bytes(reinterpret_cast<Book_Handle>(open_document().book), kModelDocumentType, &bytes), 0);
        // The length comes from the handle and not from a terminating zero, since saved bytes may
        // hold zeros. The copy must be made before the handle is disposed of.
        std::string out = bytes ? std::string(*bytes, size_t(GetHandleSize(bytes))) : std::string();
        if (bytes)
            DisposeHandle(bytes);
        return out;
    }
    static std::string file_bytes(const std::string &path)
    {
        // Binary mode keeps line-end bytes as they are on disk, as the byte comparison needs. A
        // file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool menu_item_on(SInt16 menu, SInt16 item)
    {
        MenuHandle m = loaded_menu(menu);
        // A menu that is not loaded counts as "off", so a false result alone does not prove that
        // the item is disabled.
        return m && item_enabled(m, item);
    }
    // The model as the user sees it: each entity's name, equation, defined state and links (in
    // any order, each once), and each object's kind, place, ends and attachments. Flags recomputed on the
    // way (the whole model's defined flag) and the order of link lists are left out.
    static std::string model_summary()
    {
        // Turns a handle of entity or object numbers into comparable text: 7, 3, 7 becomes "3,7,".
        // A null handle gives an empty string, and a negative count is taken as zero.
        auto sorted = [](Handle h, SInt16 count) {
            std::vector<SInt16> v;
            if (h)
                v.assign(reinterpret_cast<const SInt16 *>(*h), reinterpret_cast<const SInt16 *>(*h) + std::max<SInt16>(count, 0));
            // Sorting puts equal entries side by side; std::unique drops only neighbours that
            // match.
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end()); // an entry listed twice counts once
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
            // The slot number is part of the line, so an entity that comes back in another slot
            // changes the summary even if all else is equal.
            out += std::to_string(i) + " " + char((*e)->kind) + " " + ((*e)->name ? *(*e)->name : "") + " = " +
                   ((*e)->equation ? *(*e)->equation : "") + " defined " + std::to_string((*e)->defined) + " in " +
                   sorted((*e)->inputs, (*e)->input_count) + " deps " + sorted((*e)->dependents, (*e)->dependent_count) +
                   " inlinks " + sorted((*e)->in_links, (*e)->in_link_count) + " outlinks " +
                   sorted((*e)->out_links, (*e)->out_link_count) + "\n";
        }
        // This half reads the current drawing, so a caller must have entered the drawing window
        // first.
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            const diagram_struct *o = object_kind(i) ? object_record(i) : nullptr;
            if (!o)
                continue;
            // The vertical coordinate is written first: an object at v 40, h 120 reads "at
            // 40,120".
            out += "object " + std::to_string(i) + " " + char(o->kind) + " at " + std::to_string(o->location.v) + "," +
                   std::to_string(o->location.h) + " ends " + std::to_string(o->entity_index) + "," +
                   std::to_string(o->source_index) + " attached " + sorted(o->attachments, o->attach_count) + "\n";
        }
        return out;
    }
    // The connectors of the current drawing that end or start at the object.
    static std::vector<SInt16> connectors_at(SInt16 object)
    {
        // Filled in rising slot order, so two results can be compared directly, and equality means
        // the same slots as well as the same number.
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'a' && (object_record(i)->entity_index == object || object_record(i)->source_index == object))
                out.push_back(i);
        return out;
    }
};

TEST_F(Diagram_Editing, RenameAndNudgeSurviveSavingAndRunAsBefore)
{
    // The test edits a copy; the example itself stays as it was and serves as the reference for
    // the headless runs at the end.
    const std::string document = copy_example("population.qrm");
    ASSERT_TRUE(start_with({document}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);

    const SInt16 entity = find_entity_by_name("birth_rate");
    ASSERT_GE(entity, 0);
    // Kept as entity numbers, because they are looked up again after the document has been closed
    // and reopened. This relies on saving to keep each entity in its slot.
    std::vector<SInt16> dependents;
    for (SInt16 i = 0; i < (*entity_at(entity))->dependent_count; ++i)
        dependents.push_back(reinterpret_cast<SInt16 *>(*(*entity_at(entity))->dependents)[i]);
    ASSERT_FALSE(dependents.empty());
    enter_drawing_window(window);
    const SInt16 object = (*entity_at(entity))->object_index;
    const Point before = object_location(object);
    const Rect name = object_name_rect(object);
    // The click aims at the middle of the name. Point takes v before h: a rectangle with top 40,
    // bottom 52, left 100 and right 160 gives v 46, h 130.
    const Point on_name = window_point(window, Point{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)});
    leave_drawing_window();

    post_click(on_name);
    run_loop_until_idle();
    enter_drawing_window(window);
    // Shows that the click made the converter the active object before any text is typed at it.
    EXPECT_EQ(active_object(), object);
    leave_drawing_window();
    // Nothing is posted to clear the old name, so finding exactly "fertility" afterwards also
    // shows that the typing replaced it.
    post_typed_text("fertility");
    post_key(13, shiftKey);
    run_loop_until_idle();
    EXPECT_EQ(find_entity_by_name("fertility"), entity);
    EXPECT_EQ(open_document().change_state, 2) << "a rename is a change";
    post_key(29, shiftKey); // the whole name is selected: the converter moves right by 10
    run_loop_until_idle();
    post_key('s', cmdKey); // File > Save
    run_loop_until_idle();
    EXPECT_EQ(open_document().change_state, 1) << "saved";

    ASSERT_TRUE(close_model_document());
    ASSERT_EQ(open_document_file(document), 0);
    set_quit_flag(false); // as an Open inside the loop leaves it
    run_loop_until_idle();
    const SInt16 again = find_entity_by_name("fertility");
    ASSERT_GE(again, 0);
    EXPECT_LT(find_entity_by_name("birth_rate"), 0);
    for (SInt16 d : dependents) {
        // The dependents' equations must carry the new name after the reload, and the next check
        // makes sure the old one is gone.
        EXPECT_NE(equation_of(d).find("fertility"), std::string::npos) << equation_of(d);
        EXPECT_EQ(equation_of(d).find("birth_rate"), std::string::npos) << equation_of(d);
    }
    window = model_window();
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const Point after = object_location((*entity_at(again))->object_index);
    leave_drawing_window();
    EXPECT_EQ(after.h, before.h + 10);
    EXPECT_EQ(after.v, before.v);
    shut_down();

    Batch_Report original, saved;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &original)) << original.error;
    ASSERT_TRUE(run_document_headless(document, &saved)) << saved.error;
    // Stocks are paired by position below, so a different count must stop the test before the
    // index runs past the shorter list.
    ASSERT_EQ(saved.stocks.size(), original.stocks.size());
    for (std::size_t i = 0; i < saved.stocks.size(); ++i)
        EXPECT_DOUBLE_EQ(saved.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
}

// What a user types into a name in place is the name the model gets: an underscore stands in it
// (as a blank does, which names keep as one), shifted signs that stand in names arrive, and the
// operators stay out.
TEST_F(Diagram_Editing, TypedUnderscoresAndSignsStandInTheName)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    const SInt16 entity = find_entity_by_name("birth_rate");
    ASSERT_GE(entity, 0);
    // The rows run one after another on the same entity, each replacing the name the row before
    // left. In the last row + * ( ) < > are dropped, which leaves "abcd".
    const struct {
        const char *typed, *stored;
    } cases[] = {
        {"flow_sum", "flow_sum"},
        {"net rate_2", "net_rate_2"},
        {"cost$!#%&?@:", "cost$!#%&?@:"},
        {"a+b*(c)<d>", "abcd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        enter_drawing_window(window);
        // The object and its name rectangle are read again for each row, since the name has
        // changed since the last one.
        const SInt16 object = (*entity_at(entity))->object_index;
        const Rect name = object_name_rect(object);
        const Point on_name =
            window_point(window, Point{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)});
        leave_drawing_window();
        // Lets time pass after the click that ended the previous row, so that the two do not count
        // as a double-click.
        advance_ticks(100);
        post_click(on_name);
        run_loop_until_idle();
        post_typed_text(c.typed);
        post_key(13, shiftKey);
        post_click(window_point(window, Point{500, 500})); // beside every object: the edit ends
        run_loop_until_idle();
        // Read through the entity's number, as a search by name would depend on the very thing
        // under test.
        EXPECT_EQ(std::string(*(*entity_at(entity))->name), c.stored);
    }
}

// The tables the definition routines fill at start-up, put back after a test that starts them.
struct Definition_Tables_Kept {
    // These members copy the tables by value during construction, so they hold whatever the tables
    // contained at that moment.
    Definition_Services definition = definition_services();
    Deletion_Services deletion = deletion_services();
    Compiler_Model compiler = compiler_model_table();
    Definition_Hooks hooks = definition_hooks();
    Container_Rule_Hooks rules = container_rule_hooks();
    Editing_Seams seams = editing_seams();
    // Runs when the test body is left, also by a failed ASSERT, and before the fixture's TearDown,
    // which then resets the editing seams once more.
    ~Definition_Tables_Kept()
    {
        definition_services() = definition;
        deletion_services() = deletion;
        compiler_model_table() = compiler;
        definition_hooks() = hooks;
        container_rule_hooks() = rules;
        editing_seams() = seams;
    }
};

TEST_F(Diagram_Editing, EditUndoInTheWindowPutsADeletedConverterBackWithItsConnectors)
{
    // Must come before start_dialogs; declared after it, it would save and put back the tables
    // already filled.
    Definition_Tables_Kept kept;
    start_dialogs(); // the inputs the compiler allows, as the program starts them
    const std::string document = copy_example("population.qrm");
    ASSERT_TRUE(start_with({document}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    const SInt16 entity = find_entity_by_name("birth_rate");
    ASSERT_GE(entity, 0);
    enter_drawing_window(model_window());
    const std::string before = model_summary();
    leave_drawing_window();
    std::vector<SInt16> dependents;
    for (SInt16 i = 0; i < (*entity_at(entity))->dependent_count; ++i)
        dependents.push_back(reinterpret_cast<SInt16 *>(*(*entity_at(entity))->dependents)[i]);
    // With no dependents the loops further down would check nothing and still pass.
    ASSERT_FALSE(dependents.empty());
    std::map<SInt16, SInt16> defined_before;
    for (SInt16 d : dependents)
        defined_before[d] = (*entity_at(d))->defined;

    enter_drawing_window(window);
    const SInt16 object = (*entity_at(entity))->object_index;
    // Listed before the first deletion, so the loop below does not walk a table that it is
    // changing, and the slots are known for the comparison after Undo.
    const std::vector<SInt16> connectors = connectors_at(object);
    ASSERT_FALSE(connectors.empty());
    // The converter and its connectors, as a selection of them is cleared.
    for (SInt16 c : connectors)
        ASSERT_TRUE(delete_diagram_object(c)) << "connector " << c;
    ASSERT_TRUE(delete_diagram_object(object));
    leave_drawing_window();
    mark_document_changed(); // as the deleting command does
    EXPECT_LT(find_entity_by_name("birth_rate"), 0);
    run_loop_until_idle();
    EXPECT_TRUE(menu_item_on(kEditMenu, kUndoItem)) << "a deletion offers Undo";

    post_menu_choice(kEditMenu, kUndoItem);
    run_loop_until_idle();
    // The entity must return to its old slot, since the dependents' inputs refer to it by number.
    ASSERT_EQ(find_entity_by_name("birth_rate"), entity);
    enter_drawing_window(window);
    EXPECT_TRUE(object_exists(object));
    EXPECT_EQ(connectors_at(object), connectors) << "the connectors come back in their own slots";
    for (SInt16 d : dependents) {
        Entity_Handle e = entity_at(d);
        ASSERT_NE(e, nullptr);
        // An entity without inputs gives null here, and the check below then fails without
        // searching.
        const SInt16 *inputs = (*e)->inputs ? reinterpret_cast<const SInt16 *>(*(*e)->inputs) : nullptr;
        EXPECT_TRUE(inputs && std::find(inputs, inputs + (*e)->input_count, entity) != inputs + (*e)->input_count)
            << "dependent " << d << " reads the converter again";
        EXPECT_NE(equation_of(d).find("birth_rate"), std::string::npos);
        EXPECT_EQ(defined_before[d], (*entity_at(d))->defined) << "dependent " << d << " compiles as before";
    }
    // Compares everything the summary holds, so it also catches changes the checks above do not
    // name, such as a moved object or a lost attachment.
    EXPECT_EQ(model_summary(), before) << "the model is the one before the deletion";
    leave_drawing_window();
    EXPECT_FALSE(menu_item_on(kEditMenu, kUndoItem)) << "Undo is used up";
    // Undo does not take the document back to its saved state: it still counts as changed,
    // although the model reads as before.
    EXPECT_EQ(open_document().change_state, 2);

    post_menu_choice(kFileMenu, kSaveItem);
    run_loop_until_idle();
    EXPECT_EQ(open_document().change_state, 1) << "File > Save saved";
    // Must come before shut_down, because document_bytes writes out the document that is still
    // open. EXPECT_TRUE on the comparison keeps a failure from printing both binary strings.
    EXPECT_TRUE(file_bytes(document) == document_bytes()) << "the file holds the document";
    shut_down();
    Batch_Report original, saved;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &original)) << original.error;
    // Runs the restored model from its file, so anything lost between memory and disk that changes
    // a final value shows here.
    ASSERT_TRUE(run_document_headless(document, &saved)) << saved.error;
    ASSERT_EQ(saved.stocks.size(), original.stocks.size());
    for (std::size_t i = 0; i < saved.stocks.size(); ++i)
        EXPECT_DOUBLE_EQ(saved.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
}

} // namespace
