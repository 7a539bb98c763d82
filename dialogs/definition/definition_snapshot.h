// What a definition dialog puts back when a commit is refused or cancelled: the entity's
// equation text, its compiled equation with the input links that follow from it, its defined
// status and the model's all-defined byte, as they were when the snapshot was taken.
#pragma once

#include "engine/compiler/tokens.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

struct Definition_Snapshot {
    std::string equation;
    std::vector<token_type> tokens;
    bool had_tokens = false;
    SInt16 status = 0;
    UInt8 all_defined = 0;
};

Definition_Snapshot take_definition_snapshot(SInt16 entity);
// The entity takes back its text, tokens, inputs, status and the model's all-defined byte.
void restore_definition_snapshot(SInt16 entity, const Definition_Snapshot &snapshot);
// Only its compiled equation, for a dialog that puts the rest back in its own order.
void restore_snapshot_tokens(SInt16 entity, const Definition_Snapshot &snapshot);
