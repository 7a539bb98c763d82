// The program's own start-up fills every hook and service table: the routines main calls
// (start_diagram, start_dialogs, start_output, start_interface, start_story, then
// start_application headless) leave no entry empty, except
// the entries of the waiting list below, each with the subsystem that will fill it. The entries of
// a table are read from its declaration in its header, so an entry added later with nothing
// behind it fails here until it is installed or put on the list.
#include "tests/shell/shell_session.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/diagram_start.h"
#include "diagram/drawing/presentation_seams.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/drawing/interface_drawers.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/connectors.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/stop_watch_marks.h"
#include "dialogs/dialogs_start.h"
#include "interface/buttons/button_story_hooks.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "story/story_start.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/builtins/builtin_services.h"
#include "engine/compiler/compiler_model.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/prerun_checks.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_pages.h"
#include "engine/units/units_check.h"
#include "shell/links/link_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/document/print_setup.h"
#include "store/document/record_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/array_elements.h"
#include "store/model/deletion.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/printing/printing.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Entries no start-up fills, by table and entry, each with why it stays empty: nothing defines
// its body, or nothing needs it. An entry that gains a body is installed and taken off here.
// clang-format off
const std::map<std::string, std::map<std::string, const char *>> kWaiting = {
    {"Clipboard_Seams",
     {{"pending_paste_target", "nothing defines its body: no command chooses a target rectangle for the next paste"}}},
    {"Container_Rule_Hooks",
     {{"container_dependency_walk", "nothing defines its body: the pipe rule names a walk of the moves of a container's flow chain that is described nowhere; pipes pass it meanwhile"}}},
    {"Copy_Hooks",
     {{"prepare_scrap", "nothing defines its body: what the scrap preparation before each flavour does is the platform's affair, and the desktop clipboard needs none"}}},
    {"Definition_Services",
     {{"r_flow_target_ok", "nothing defines its body: whether a sourceless container flow may end at a stock is asked but answered nowhere; such flows are refused meanwhile"}}},
    {"Document_Tree_Services",
     {{"make_model_window", "nothing needs it: the document's windows are made once the whole document is read, not while reading"},
      {"make_default_windows", "nothing needs it: the document's windows are made once the whole document is read, not while reading"},
      {"book_read", "nothing needs it: window sizes, the start-up show and the menus follow the open of the whole document"}}},
    {"Editing_Seams",
     {{"tool_handler[4]", "none: tool 4 has no action, a click with it only beeps"},
      {"tool_handler[8]", "none: tool 8 has no action, a click with it only beeps"},
      {"tool_handler[9]", "none: the clicks module handles tool 9 itself"},
      {"tool_handler[10]", "none: tool 10 has a cursor but no button and no action, a click with it only beeps"},
      {"tool_handler[19]", "none: the clicks module handles tool 19 itself"},
      {"tool_handler[27]", "none: tool 27 has no action, a click with it only beeps"},
      {"tool_handler[31]", "none: the clicks module handles tool 31 itself"},
      {"tool_handler[38]", "none: no tool 38 exists"},
      {"tool_handler[39]", "none: no tool 39 exists"}}},
    {"Paste_Hooks",
     {{"convert_old_kind_data", "nothing defines its body: the paste asks for the per-DT rates of 'k' and 'l' entities pasted from records older than 768 to become rates per time unit, and no conversion is given"}}},
    {"Sense_Document_Hooks",
     {{"forget_dialog_lists", "nothing needs it: the sensitivity set-up dialog's lists live only while the dialog is open"}}},
    {"Shell_Services",
     {{"show_section_pad", "nothing defines its body: edition sections that scroll a pad are named but never shown here"},
      {"resolve_alias_record", "none: this platform has no alias service, and without one an alias resolves to nothing, as the default answers"}}},
    {"Story_Hooks",
     {{"bind_interface_references", "nothing defines its body: what binding the stored interface references again would do is described nowhere; they are checked and bound as they are read"}}},
    {"Story_Services",
     {{"clear_act_transient_state", "none: the run stop would free a leftover of the play runtime that no other operation uses, and this program keeps none"}}},
};
// clang-format on

struct Table {
    // The same spelling finds the declaration in the header's text, looks the table up in kWaiting
    // and prefixes the names in the report.
    const char *type;   // the record's name in its header
    const char *header; // from the source root
    // Points at the live table, not a copy, so what is read through it is what the start-up has
    // installed by then.
    const void *entries;
    // The compiler's size of the record, held against the number of names read from the header's
    // text to prove that no member was missed.
    size_t size;
    const void *neutral = nullptr; // a table whose reset fills neutral defaults: those count as empty
};

// Deduces the record's type, so the size cannot disagree with the table passed, and a neutral
// table has to be of the same type.
template <typename T> Table table(const char *type, const char *header, const T &t, const T *neutral = nullptr)
{
    return Table{type, header, &t, sizeof(T), neutral};
}

// The entry names of `type` in declaration order: every `(*name)` between its opening brace and
// the closing one.
std::vector<std::string> entry_names(const std::string &header, const std::string &type)
{
    // A header that cannot be opened leaves the text empty. No declaration is then found, the list
    // comes back empty, and the test's size check fails with the table's name.
    std::ifstream in(header);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // The space and brace after the name rule out forward declarations, and "struct " before it
    // rules out longer names: a search for Pad_Hooks does not stop at Sense_Pad_Hooks.
    const size_t open = text.find("struct " + type + " {");
    if (open == std::string::npos)
        return {};
    // Only a closing brace at the start of a line ends the record, so declarations in these
    // headers have to keep that layout. An indented brace inside the record does not end it.
    const size_t close = text.find("\n};", open);
    const std::string body = text.substr(open, close - open);
    // Only a "(*name)" outside parentheses names an entry: the parameters of an entry may be
    // function pointers too. Comments are left out first.
    std::string code;
    for (size_t i = 0; i < body.size(); ++i) {
        // Comments have to go before the scan, because a semicolon, a parenthesis or a plain word
        // in one would be read as part of a member.
        if (body.compare(i, 2, "//") == 0) {
            i = body.find('\n', i);
            // The text stops before the last line break, so a comment behind the last member has
            // no line end to find, and nothing follows it.
            if (i == std::string::npos)
                break;
        }
        // After a comment this copies the line break itself, which keeps the words on either side
        // apart.
        code.push_back(body[i]);
    }
    // Each member ends with ';' outside parentheses: "R (*name)(...)" or "Proc_Type name".
    std::vector<std::string> names;
    // Gives the index of the first character that cannot belong to an identifier, or the text's
    // length. The cast is needed because isalnum is undefined for negative char values.
    auto identifier_end = [&](size_t from) {
        while (from < code.size() && (std::isalnum(static_cast<unsigned char>(code[from])) || code[from] == '_'))
            ++from;
        return from;
    };
    // The scan begins behind the brace, so the words "struct" and the record's own name are not
    // taken for a member. Without a brace it does not run at all.
    const size_t open_brace = code.find('{');
    // Nesting of parentheses. At 0 the scan is in a return type, a typed member or between
    // members; above 0 it is inside a pointer's parentheses or a parameter list, where words and
    // semicolons are passed over.
    int depth = 0;
    bool initialiser = false; // after '=': a default, no name
    // The candidate for the current member. A trailing '!', which no identifier can contain, marks
    // it as final, so later words of the same member do not replace it.
    std::string name;
    for (size_t i = open_brace == std::string::npos ? code.size() : open_brace + 1; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(') {
            // The depth is tested before it is raised, so only outermost parentheses count. In
            // "void (*draw)(int (*f)(int))" the first pair gives draw, the second does not begin
            // with a star, and (*f) sits at depth 1 and is ignored.
            if (depth++ == 0 && !initialiser && i + 1 < code.size() && code[i + 1] == '*') {
                size_t from = i + 2;
                while (from < code.size() && code[from] == ' ')
                    ++from;
                // The index is not moved past the name. The loop walks over its letters at depth
                // 1, where words are ignored, and meets the closing parenthesis in the normal way.
                name = code.substr(from, identifier_end(from) - from);
                name.push_back('!'); // taken from the pointer's parentheses
            }
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && c == ';') {
            // The mark has done its work once the member ends, and it must not reach the names
            // that are compared with kWaiting.
            if (!name.empty() && name.back() == '!')
                name.pop_back();
            const size_t bracket = name.find('[');
            if (bracket != std::string::npos) {
                // An array of entries: one name for each element.
                const int count = std::atoi(name.c_str() + bracket + 1);
                // A member "Proc handler[3]" becomes handler[0], handler[1] and handler[2], one
                // for each pointer in memory. The length has to be a literal number: atoi gives 0
                // for a named constant, no names would follow, and the size check would fail.
                for (int k = 0; k < count; ++k)
                    names.push_back(name.substr(0, bracket) + "[" + std::to_string(k) + "]");
            } else if (!name.empty()) {
                names.push_back(name);
            }
            // Both are cleared for the next member. A name left over with its mark would block the
            // next typed member, and a set flag would hide its name.
            name.clear();
            initialiser = false;
        } else if (depth == 0 && c == '=') {
            // Words of a default value must not replace the name: "Proc draw = nullptr;" gives
            // draw, not nullptr.
            initialiser = true;
        } else if (depth == 0 && !initialiser && (std::isalpha(static_cast<unsigned char>(c)) || c == '_') &&
                   (name.empty() || name.back() != '!')) {
            size_t to = identifier_end(i);
            // Each word overwrites the one before, so in "const Proc draw;" the candidate is
            // const, then Proc, and draw when the semicolon comes.
            name = code.substr(i, to - i); // the last word before ';' names a typed member
            if (to < code.size() && code[to] == '[') {
                const size_t close = code.find(']', to);
                name += code.substr(to, close - to + 1);
                // The scan continues behind the bracket, since a word inside it would otherwise be
                // read as a new candidate and replace the array's name.
                to = close + 1;
            }
            // The loop's own step then lands on the first character after the word, which may be
            // the ';' or '(' that has to be handled.
            i = to - 1;
        }
    }
    return names;
}

// The tables belong to the whole process, so this fixture empties them before each test. The tests
// then call the start routines themselves, which lets one of them do so twice.
class Startup_Tables : public Shell_Session {
protected:
    // The order matters: the base class sets up first, then its recorder is dropped, and the
    // tables are emptied last, so that nothing the first two steps leave in them passes for the
    // program's work.
    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset(); // no recorder: only what the program installs
        empty_every_table();
    }
    // Googletest runs this even when a test stopped at a failed ASSERT, so the next test in the
    // process does not inherit a started diagram. The base class goes last, the reverse of SetUp.
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }

    // What an earlier test of this process left is cleared, so that only this start-up counts.
    static void empty_every_table()
    {
        reset_neighbour_hooks();
        reset_all_model_services();
        reset_shell_services();
        reset_deletion_services();
        reset_interface_stream_services();
        reset_document_tree_services();
        reset_record_stream_hooks();
        reset_document_run_hooks();
        reset_document_dde_hooks();
        reset_print_driver_services();
        reset_evaluator_services();
        reset_step_services();
        reset_builtin_services();
        reset_presentation_support_hooks();
        reset_print_view_hooks();
        reset_link_hooks();
        reset_flow_binding_hooks();
        reset_container_rule_hooks();
        reset_device_geometry();
        reset_interface_drawers();
        reset_paste_hooks();
        reset_diagram_window();
        reset_definition_hooks();
        reset_print_services();
        reset_frame_seams();
        reset_presentation_seams();
        reset_button_story_hooks();
        reset_clipboard_seams();
        reset_tool_seams();
        reset_dialog_entries();
        reset_gf_page_seams();
        reset_stop_watch_entries();
        // From here on a table is emptied by assigning a freshly initialised record, which leaves
        // an entry null unless its declaration gives it a default. The tables above go through
        // their own reset routines.
        array_element_hooks() = Array_Element_Hooks{};
        units_check_hooks() = Units_Check_Hooks{};
        sense_page_hooks() = Sense_Page_Hooks{};
        prerun_hooks() = Prerun_Hooks{};
        copy_hooks() = Copy_Hooks{};
        connector_hooks() = Connector_Hooks{};
        editing_seams() = Editing_Seams{};
        sense_page_window_hooks() = Sense_Page_Window_Hooks{};
        sense_pad_hooks() = Sense_Pad_Hooks{};
        // This table is written through a setter, while the list below reads it through
        // run_referrer_hooks().
        set_run_referrer_hooks(Run_Referrer_Hooks{});
        page_seams() = Page_Seams{};
        page_drawers() = Page_Drawers{};
    }

    // A new table needs its line here to be checked, and one in empty_every_table() so that
    // leftovers do not count as filled. Only Shell_Services passes a neutral table, because its
    // reset puts default routines in place of null.
    static std::vector<Table> tables()
    {
        return {
            table("Diagram_Hooks", "shell/program/neighbour_hooks.h", diagram_hooks()),
            table("Settings_Dialog_Hooks", "shell/program/neighbour_hooks.h", settings_dialog_hooks()),
            table("Pad_Hooks", "shell/program/neighbour_hooks.h", pad_hooks()),
            table("Device_Hooks", "shell/program/neighbour_hooks.h", device_hooks()),
            table("Presentation_Hooks", "shell/program/neighbour_hooks.h", presentation_hooks()),
            table("Story_Hooks", "shell/program/neighbour_hooks.h", story_hooks()),
            table("Drawing_Services", "store/model/services.h", drawing_services()),
            table("Editing_Services", "store/model/services.h", editing_services()),
            table("Definition_Services", "store/model/services.h", definition_services()),
            table("Settings_Services", "store/model/services.h", settings_services()),
            table("Pad_Services", "store/model/services.h", pad_services()),
            table("Device_Services", "store/model/services.h", device_services()),
            table("Presentation_Services", "store/model/services.h", presentation_services()),
            table("Story_Services", "store/model/services.h", story_services()),
            table("Engine_Services", "store/model/services.h", engine_services()),
            table("Store_Services", "store/model/services.h", store_services()),
            table("Shell_Extras", "store/model/services.h", shell_extras()),
            table("Shell_Services", "store/services/shell_services.h", shell_services(), &default_shell_services()),
            table("Deletion_Services", "store/model/deletion.h", deletion_services()),
            table("Array_Element_Hooks", "store/model/array_elements.h", array_element_hooks()),
            table("Interface_Stream_Services", "store/interface/interface_services.h", interface_stream_services()),
            table("Document_Tree_Services", "store/document/document_tree.h", document_tree_services()),
            table("Record_Stream_Hooks", "store/document/record_hooks.h", record_stream_hooks()),
            table("Document_Run_Hooks", "store/document/document_file.h", document_run_hooks()),
            table("Document_Dde_Hooks", "store/document/document_file.h", document_dde_hooks()),
            table("Print_Driver_Services", "store/document/print_setup.h", print_driver_services()),
            table("Units_Check_Hooks", "engine/units/units_check.h", units_check_hooks()),
            table("Evaluator_Services", "engine/kernel/evaluate.h", evaluator_services()),
            table("Step_Services", "engine/kernel/step.h", step_services()),
            table("Sense_Page_Hooks", "engine/sensitivity/sense_pages.h", sense_page_hooks()),
            table("Sense_Document_Hooks", "engine/sensitivity/sense_allow.h", sense_document_hooks()),
            table("Builtin_Services", "engine/builtins/builtin_services.h", builtin_services()),
            table("Prerun_Hooks", "engine/run/prerun_checks.h", prerun_hooks()),
            table("Compiler_Model", "engine/compiler/compiler_model.h", compiler_model()),
            table("Compiler_Array_Hooks", "engine/compiler/compiler_model.h", compiler_array_hooks()),
            table("Presentation_Support_Hooks", "shell/presentation/presentation_hooks.h", presentation_support_hooks()),
            table("Print_View_Hooks", "shell/printing/print_jobs.h", print_view_hooks()),
            table("Link_Table_Hooks", "shell/links/link_hooks.h", link_table_hooks()),
            table("Link_Definition_Hooks", "shell/links/link_hooks.h", link_definition_hooks()),
            table("Print_Services", "toolbox/printing/printing.h", print_services()),
            table("Frame_Seams", "diagram/frames/frame_seams.h", frame_seams()),
            table("Presentation_Seams", "diagram/drawing/presentation_seams.h", presentation_seams()),
            table("Button_Story_Hooks", "interface/buttons/button_story_hooks.h", button_story_hooks()),
            table("Editing_Seams", "diagram/editing/editing_seams.h", editing_seams()),
            table("Flow_Binding_Hooks", "diagram/containers/flow_binding.h", flow_binding_hooks()),
            table("Container_Rule_Hooks", "diagram/containers/container_rules.h", container_rule_hooks()),
            table("Device_Geometry_Hooks", "diagram/objects/device_geometry.h", device_geometry()),
            table("Interface_Drawers", "diagram/drawing/interface_drawers.h", interface_drawers()),
            table("Clipboard_Seams", "diagram/clipboard/clipboard_stream.h", clipboard_seams()),
            table("Paste_Hooks", "diagram/clipboard/paste_command.h", paste_hooks()),
            table("Copy_Hooks", "diagram/clipboard/copy_commands.h", copy_hooks()),
            table("Diagram_Window_Hooks", "diagram/geometry/diagram_window.h", diagram_window()),
            table("Connector_Hooks", "diagram/tools/connectors.h", connector_hooks()),
            table("Tool_Seams", "diagram/tools/tools.h", tool_seams()),
            table("Dialog_Entries", "dialogs/kit/dialog_entries.h", dialog_entries()),
            table("Stop_Watch_Entries", "dialogs/definition/stop_watch_marks.h", stop_watch_entries()),
            table("Definition_Hooks", "dialogs/definition/definition_hooks.h", definition_hooks()),
            table("Sense_Page_Window_Hooks", "dialogs/sensitivity/sense_page_window.h", sense_page_window_hooks()),
            table("Sense_Pad_Hooks", "dialogs/sensitivity/sensitivity_dialog.h", sense_pad_hooks()),
            table("Gf_Page_Seams", "dialogs/graphical/gf_page.h", gf_page_seams()),
            table("Run_Referrer_Hooks", "engine/run/history.h", run_referrer_hooks()),
            table("Page_Seams", "output/pads/pads.h", page_seams()),
            table("Page_Drawers", "output/pads/pad_windows.h", page_drawers()),
        };
    }
};

// Joins two views of each table: the names from the header's text and the pointers in memory,
// matched by position. Every entry must then be either filled or listed in kWaiting, and not both.
TEST_F(Startup_Tables, TheProgramsStartUpInstallsEveryEntryButTheWaitingOnes)
{
    // What main does, headless.
    start_diagram();
    start_dialogs();
    start_output();
    start_interface();
    start_story();
    // The application start is part of what is tested, so entries it fills count too. If it fails
    // the test ends here, since a list of empty entries from half a start-up would mislead.
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));

    // The fixtures lie two levels below the source root: /q/tests/fixtures gives /q. The headers
    // are read from there at run time, so the source tree has to be present where the test runs.
    const fs::path root = fs::path(QUOREL_FIXTURES).parent_path().parent_path();
    std::vector<std::string> empty, listed_but_filled;
    std::set<std::string> seen_tables;
    for (const Table &t : tables()) {
        seen_tables.insert(t.type);
        const std::vector<std::string> names = entry_names((root / t.header).string(), t.type);
        // Three names need 24 bytes where a pointer has 8. Any other size means a member that is
        // not a single function pointer or a name the scan did not get, and every later name would
        // be paired with the wrong pointer, so the test stops.
        ASSERT_EQ(names.size() * sizeof(void (*)()), t.size)
            << t.type << " in " << t.header << ": every member of a table is one function pointer, read by name";
        // Most tables have no line in kWaiting, so the result may be the end iterator and is
        // tested before each use.
        auto waiting = kWaiting.find(t.type);
        for (size_t i = 0; i < names.size(); ++i) {
            // One common pointer type stands for entries of many signatures. These values are only
            // compared and must not be called through this type.
            void (*entry)() = nullptr, (*neutral)() = nullptr;
            // Entry i starts i pointers into the table, so entry 2 is at byte 16 with 8-byte
            // pointers. Copying the bytes avoids reading the entry through a pointer to a type it
            // does not have.
            std::memcpy(&entry, static_cast<const char *>(t.entries) + i * sizeof entry, sizeof entry);
            if (t.neutral)
                std::memcpy(&neutral, static_cast<const char *>(t.neutral) + i * sizeof neutral, sizeof neutral);
            // Without a neutral table the second pointer stays null and any entry that is set
            // counts. With one, an entry still equal to its default counts as empty.
            const bool filled = entry && entry != neutral;
            // Array elements are looked up with their index, so kWaiting has to spell them as
            // entry_names() does, for example "tool_handler[4]".
            const bool listed = waiting != kWaiting.end() && waiting->second.count(names[i]);
            const std::string name = std::string(t.type) + "." + names[i];
            // Names are collected and not asserted one by one, so a single run reports every gap
            // in all the tables.
            if (!filled && !listed)
                empty.push_back(name);
            // The opposite mistake: the entry has gained a body but its excuse is still listed,
            // and would hide the gap if the entry became empty again.
            if (filled && listed)
                listed_but_filled.push_back(name);
        }
    }
    // The loop above goes by tables(), so a type in kWaiting that is misspelt or has no line there
    // would never be looked up. This finds it.
    for (const auto &[type, entries] : kWaiting)
        EXPECT_TRUE(seen_tables.count(type)) << type << " is on the waiting list but not checked";

    std::string report;
    for (const std::string &n : empty)
        report += "\n  " + n;
    EXPECT_TRUE(empty.empty()) << "entries the start-up leaves empty (install them where their owner starts):" << report;
    report.clear();
    for (const std::string &n : listed_but_filled)
        report += "\n  " + n;
    EXPECT_TRUE(listed_but_filled.empty()) << "entries now installed: take them off the waiting list:" << report;
}

// Tests start the program many times in one process. A second start-up leaves every entry that
// several modules fill in turn as the first left it, and an object that none of them handles
// passes down the chain once and comes back declined (a routine chained to itself would never
// return).
TEST_F(Startup_Tables, AStartUpRunTwiceChainsEachRoutineOnce)
{
    // Clears nothing beforehand, so the second call meets the tables as the first left them, which
    // is the case where a module could chain to its own routine.
    auto start_subsystems = [] {
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
    };
    start_subsystems();
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    // Copies of whole tables, taken by value. With references the comparisons below would hold
    // each table against itself and pass whatever the second start-up did.
    const Editing_Seams first = editing_seams();
    const Diagram_Window_Hooks first_window = diagram_window();
    const Device_Geometry_Hooks first_geometry = device_geometry();
    const auto first_init = device_services().init_device_record;

    start_subsystems();
    // Equal pointers show that the head of each chain is unchanged. They cannot show what it calls
    // next: a routine chained to itself leaves the same pointer here, which is why the calls
    // further down are needed.
    EXPECT_EQ(editing_seams().kind_click, first.kind_click);
    EXPECT_EQ(editing_seams().type_into_active, first.type_into_active);
    EXPECT_EQ(editing_seams().open_device_settings, first.open_device_settings);
    EXPECT_EQ(diagram_window().zoom_changed, first_window.zoom_changed);
    EXPECT_EQ(device_geometry().device_frame_rect, first_geometry.device_frame_rect);
    EXPECT_EQ(device_services().init_device_record, first_init);

    SInt16 stock = -1;
    // Stops at the first stock. If there is none the index stays -1, and the check below ends the
    // test before it is used as an object.
    for (SInt16 i = 0; i < object_slot_end() && stock < 0; ++i)
        if (object_kind(i) == 's')
            stock = i;
    ASSERT_GE(stock, 0) << "the example has a stock";
    // The answer false means the click was declined all the way down the chain, and coming back at
    // all shows that the chain has an end.
    EXPECT_FALSE(editing_seams().kind_click(stock, Point{0, 0}, nullptr)) << "no module takes a stock's click";
    // Typing reaches the name editor at the chain's end; the zoom reaches every module's relayout.
    EventRecord key{};
    key.what = keyDown;
    key.message = 'a';
    // Neither this call nor the next is followed by an expectation: returning is the test, as a
    // chain that loops would hang or use up the stack.
    editing_seams().type_into_active(stock, &key);
    diagram_window().zoom_changed(128, 128);
}

} // namespace
