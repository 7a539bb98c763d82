// Start-up order of the store and the engine.
#include "engine/startup.h"

#include "engine/builtins/builtins.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/distribute.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/run/run_control.h"
#include "engine/units/units.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"

void start_engine()
{
    install_array_store_services();
    install_deletion_store_services();
    init_equation_compiler();
    install_builtin_routines();
    install_store_array_hooks();
    init_evaluator();
    install_run_control_services();
    install_unit_services();
    install_discrete_services();
}
