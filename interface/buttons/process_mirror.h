// The process layer kept in step with the model layer: each sector of the model layer has a twin
// process frame, and the flows and connectors that cross from one sector to another are gathered
// into one pipe of their kind ('F' flows, 'C' connectors) between the twin frames. Model objects
// name their pipe through the partner field; a pipe's attachment list holds its members (model
// objects), a frame's its pipes. Nothing is mirrored while the Play's preferences turn it off.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kConnectorPipeOffset = 10, kFlowPipeOffset = 30; // model units beside the route

// Before a run: twin frames for the sectors without one, then every flow and connector mirrored.
void sync_process_layer();
bool mirroring_on();

// The sectors (model-layer object indices) at a flow's source and sink, or a connector's target
// and source; -1 where missing. The model layer is current.
void flow_end_sectors(SInt16 flow, SInt16 *start, SInt16 *end);
void connector_end_sectors(SInt16 connector, SInt16 *start, SInt16 *end);

// Mirrors one model object into the pipe of its kind between the frames of sectors start and end
// (expected frames -1, -1: any). Leaves the object in no pipe when its sectors are the same or
// missing; a pipe left without members goes. The model layer is current.
void mirror_link_pipe(SInt16 object, SInt16 start, SInt16 end, SInt16 expected_start, SInt16 expected_end, UInt8 kind);
void mirror_flow(SInt16 flow, SInt16 expected_start, SInt16 expected_end);
void mirror_connector(SInt16 connector, SInt16 expected_start, SInt16 expected_end);
// A flow, the flows of a stock or the flow of a cloud; the connectors attached to an object.
void mirror_object_flows(SInt16 object);
void mirror_object_links(SInt16 object);

// In the process layer (current): the frame's pipe of the kind to the other frame, -1 none; and
// whether a pipe counts a model object among its members.
SInt16 frame_pipe(SInt16 frame, SInt16 other, UInt8 kind);
bool pipe_has_member(SInt16 object, SInt16 pipe);
// A pipe drawn by hand in the process layer (current) gathers the model flows or connectors whose
// sectors' frames are its ends.
void attach_flows_to_pipe(SInt16 pipe);
void attach_connectors_to_pipe(SInt16 pipe);

void install_process_mirror();
