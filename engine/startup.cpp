// Start-up order of the store and the engine.
#include "engine/startup.h"

#include "engine/builtins/builtin_table.h"
#include "engine/builtins/builtins.h"
#include "engine/builtins/record_stream_services.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/distribute.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/run/document_hooks.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_runs.h"
#include "engine/units/units.h"
#include "store/document/print_setup.h"
#include "store/interface/record_disposal.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "toolbox/files/profile.h"

#include <string>

namespace {
std::string settings_path(const char *settings_file)
{
    return settings_file ? std::string(settings_file) : settings_file_path();
}
}

void start_engine(const char *settings_file)
{
    install_array_store_services();
    install_deletion_store_services();
    init_builtin_functions();
    init_equation_compiler();
    install_builtin_routines();
    install_store_array_hooks();
    init_evaluator();
    install_run_control_services();
    install_unit_services();
    install_discrete_services();
    install_sensitivity_services();
    install_record_stream_hooks();
    install_document_run_hooks();
    install_run_history_services();
    install_record_disposals();
    install_print_driver_services();
    start_unit_library();
    read_engine_settings(settings_file);
}

void read_engine_settings(const char *settings_file)
{
    std::string path = settings_path(settings_file);
    read_unit_prefs([&](const char *key, char *value, Size size) {
        return Size(GetPrivateProfileString(kUnitPrefsSection, key, "", value, UInt32(size), path.c_str()));
    });
}

void save_engine_settings(const char *settings_file)
{
    std::string path = settings_path(settings_file);
    // The section is written afresh, so no key of a longer earlier list stays behind.
    WritePrivateProfileString(kUnitPrefsSection, nullptr, nullptr, path.c_str());
    write_unit_prefs([&](const char *key, const char *value) {
        WritePrivateProfileString(kUnitPrefsSection, key, value, path.c_str());
    });
}
