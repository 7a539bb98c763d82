/*
 * Answers from the object records and the current run settings and changes nothing. A null record,
 * null settings or a recorded holder of another kind gives the plain negative answer: 0, kNoIndex
 * or false.
 */
#include "diagram/containers/container_access.h"

#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

SInt16 containers_expanded()
{
    if (svc_view_mode() != 0)
        return 0;
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->expanded_flag : SInt16(0);
}

SInt16 container_of(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->in_container == 0)
        return kNoIndex;
    SInt16 c = o->container_index;
    return object_kind_in(c, kContainerKinds) ? c : kNoIndex;
}

bool is_expanded_container(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && kind_in(o->kind, kContainerKinds) && (o->flag_word & kCompressedBit) == 0;
}
