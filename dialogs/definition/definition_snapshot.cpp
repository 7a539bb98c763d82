// What a definition dialog puts back.
#include "dialogs/definition/definition_snapshot.h"

#include "dialogs/definition/definition_status.h"
#include "engine/compiler/compiler.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cstring>

Definition_Snapshot take_definition_snapshot(SInt16 entity)
{
    Definition_Snapshot s;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return s;
    // The bytes are copied out, so the snapshot outlives a later replacement of the entity's text.
    if ((**e).equation)
        s.equation.assign(*(**e).equation, std::strlen(*(**e).equation));
    // Kept apart from the vector because a handle with a count of 0 also gives an empty vector;
    // restoring then makes an empty handle instead of null.
    s.had_tokens = (**e).tokens != nullptr;
    if ((**e).tokens && (**e).token_count > 0) {
        const token_type *words = reinterpret_cast<const token_type *>(*(**e).tokens);
        s.tokens.assign(words, words + (**e).token_count);
    }
    s.status = (**e).defined;
    if (const Run_Specs *specs = current_run_specs())
        s.all_defined = specs->all_defined;
    return s;
}

void restore_definition_snapshot(SInt16 entity, const Definition_Snapshot &s)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    set_entity_equation(e, s.equation.data(), SInt16(s.equation.size()));
    restore_snapshot_tokens(entity, s);
    // The input links follow from the compiled equation, so the tokens must be back first.
    relink_entity_inputs(entity);
    set_entity_status_flag(entity, s.status);
    // Comes last because set_entity_status_flag recomputes this byte when the status changes and
    // would overwrite the saved value.
    if (Run_Specs *specs = current_run_specs())
        specs->all_defined = s.all_defined;
}

void restore_snapshot_tokens(SInt16 entity, const Definition_Snapshot &s)
{
    if (!entity_at(entity))
        return;
    Handle tokens = nullptr;
    if (s.had_tokens) {
        // If this allocation fails, the entity ends with null tokens and a count of 0, so the two
        // still agree.
        tokens = NewHandle(Size(s.tokens.size() * sizeof(token_type)));
        if (tokens && !s.tokens.empty())
            std::memcpy(*tokens, s.tokens.data(), s.tokens.size() * sizeof(token_type));
    }
    Entity_Handle e = entity_at(entity);
    if ((**e).tokens)
        DisposeHandle((**e).tokens);
    (**e).tokens = tokens;
    (**e).token_count = tokens ? SInt16(s.tokens.size()) : 0;
}
