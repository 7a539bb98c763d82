// The program's own start-up fills every hook and service table: the routines main calls
// (start_diagram, start_dialogs, then start_application headless) leave no entry empty, except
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
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/tools/connectors.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/stop_watch_marks.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/builtins/builtin_services.h"
#include "engine/compiler/compiler_model.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/step.h"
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

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Entries no start-up fills yet, by table and entry, with what will fill them. The list only
// shrinks: a subsystem that lands installs its entries and takes them off here.
const std::map<std::string, std::map<std::string, const char *>> kWaiting = {
};

struct Table {
    const char *type;   // the record's name in its header
    const char *header; // from the source root
    const void *entries;
    size_t size;
    const void *neutral = nullptr; // a table whose reset fills neutral defaults: those count as empty
};

template <typename T> Table table(const char *type, const char *header, const T &t, const T *neutral = nullptr)
{
    return Table{type, header, &t, sizeof(T), neutral};
}

// The entry names of `type` in declaration order: every `(*name)` between its opening brace and
// the closing one.
std::vector<std::string> entry_names(const std::string &header, const std::string &type)
{
    std::ifstream in(header);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t open = text.find("struct " + type + " {");
    if (open == std::string::npos)
        return {};
    const size_t close = text.find("\n};", open);
    const std::string body = text.substr(open, close - open);
    std::vector<std::string> names;
    static const std::regex entry(R"(\(\*\s*(\w+)\)\s*\()");
    for (std::sregex_iterator i(body.begin(), body.end(), entry), end; i != end; ++i)
        names.push_back((*i)[1]);
    return names;
}

class Startup_Tables : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset(); // no recorder: only what the program installs
        empty_every_table();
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
        reset_paste_hooks();
        reset_diagram_window();
        reset_definition_hooks();
        reset_print_services();
        reset_frame_seams();
        reset_clipboard_seams();
        reset_tool_seams();
        reset_dialog_entries();
        reset_gf_page_seams();
        reset_stop_watch_entries();
        array_element_hooks() = Array_Element_Hooks{};
        units_check_hooks() = Units_Check_Hooks{};
        sense_page_hooks() = Sense_Page_Hooks{};
        prerun_hooks() = Prerun_Hooks{};
        copy_hooks() = Copy_Hooks{};
        connector_hooks() = Connector_Hooks{};
        editing_seams() = Editing_Seams{};
        sense_page_window_hooks() = Sense_Page_Window_Hooks{};
        sense_pad_hooks() = Sense_Pad_Hooks{};
    }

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
            table("Editing_Seams", "diagram/editing/editing_seams.h", editing_seams()),
            table("Flow_Binding_Hooks", "diagram/containers/flow_binding.h", flow_binding_hooks()),
            table("Container_Rule_Hooks", "diagram/containers/container_rules.h", container_rule_hooks()),
            table("Device_Geometry_Hooks", "diagram/objects/device_geometry.h", device_geometry()),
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
        };
    }
};

TEST_F(Startup_Tables, TheProgramsStartUpInstallsEveryEntryButTheWaitingOnes)
{
    // What main does, headless.
    start_diagram();
    start_dialogs();
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));

    const fs::path root = fs::path(QUOREL_FIXTURES).parent_path().parent_path();
    std::vector<std::string> empty, listed_but_filled;
    std::set<std::string> seen_tables;
    for (const Table &t : tables()) {
        seen_tables.insert(t.type);
        const std::vector<std::string> names = entry_names((root / t.header).string(), t.type);
        ASSERT_EQ(names.size() * sizeof(void (*)()), t.size)
            << t.type << " in " << t.header << ": every member of a table is one function pointer, read by name";
        auto waiting = kWaiting.find(t.type);
        for (size_t i = 0; i < names.size(); ++i) {
            void (*entry)() = nullptr, (*neutral)() = nullptr;
            std::memcpy(&entry, static_cast<const char *>(t.entries) + i * sizeof entry, sizeof entry);
            if (t.neutral)
                std::memcpy(&neutral, static_cast<const char *>(t.neutral) + i * sizeof neutral, sizeof neutral);
            const bool filled = entry && entry != neutral;
            const bool listed = waiting != kWaiting.end() && waiting->second.count(names[i]);
            const std::string name = std::string(t.type) + "." + names[i];
            if (!filled && !listed)
                empty.push_back(name);
            if (filled && listed)
                listed_but_filled.push_back(name);
        }
    }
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

} // namespace
