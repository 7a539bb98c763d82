// Run state, deletion and compiler seams.
#include "engine/run/run_seams.h"

#include "engine/compiler/compiler_model.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "store/model/deletion.h"
#include "store/model/links.h"
#include "store/model/services.h"

namespace {

SInt16 current_run_state() { return run_state().state; }

// Graphs, tables, value displays and flash indicators let go of the variable when their
// subsystems fill their own part; the sensitivity set-up is the engine's.
void detach_from_run_parts(SInt16 entity)
{
    drop_entity_from_sense_setup(entity);
    if (pad_services().remove_entity_from_graphs)
        pad_services().remove_entity_from_graphs(entity);
    if (pad_services().drop_entity_from_tables)
        pad_services().drop_entity_from_tables(entity);
}

bool run_is_paused() { return run_state().state == kRunPaused; }

// The compiler asks for the flow network of the entity's container (mode 2: flows from clouds).
bool in_container_flow_chain(short entity) { return in_flow_chain(entity, kChainSourceFlows); }

bool conveyor_outflow_varies(short conveyor) { return primary_outflow_varies(conveyor); }

} // namespace

void install_run_seams()
{
    Deletion_Services &deletion = deletion_services();
    deletion.run_state = current_run_state;
    deletion.detach_entity_links = detach_from_run_parts;
    Compiler_Model &compiler = compiler_model_table();
    compiler.run_paused = run_is_paused;
    compiler.in_flow_chain = in_container_flow_chain;
    compiler.primary_outflow_varies = conveyor_outflow_varies;
}
