// A model with a Script and its sensitivity set-up made current, built through the store and the
// compiler as the run tests do, with the shell recorder in place.
#pragma once

#include "run_model_builder.h"
#include "engine/builtins/builtin_services.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_order.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "small_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Each test gets a fresh model, a zeroed Script that holds a new set-up, and that Script as the
// current one. SetUp installs the services before the model is created, and TearDown works back
// the other way: a set still in progress ends first, while the model and set-up it refers to
// exist, then the set-up, Script and model go, and the services are reset last. A derived fixture
// that overrides either method has to call the one here.
class SenseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        // The lookup takes the output string first and the test source takes it last, so the
        // lambda only reorders the arguments.
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        init_evaluator();
        install_sensitivity_services();
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
        // The cleared handle makes every Script field the tests do not set zero or null.
        script = reinterpret_cast<Script_Handle>(NewHandleClear(sizeof(Script)));
        setup = new_sense_setup();
        (*script)->sense_setup = reinterpret_cast<Handle>(setup);
        current_parts() = Current_Parts();
        current_parts().script = script;
    }
    void TearDown() override
    {
        // A test may end with a varied equation still in the model, for example after applying run
        // values without restoring them. This has to come before the set-up and the model are
        // disposed of.
        if (sense_definitions_saved())
            abandon_sensitivity_runs();
        set_sense_document_hooks(Sense_Document_Hooks{});
        if (run_order_state().order_built)
            finish_run_pass();
        current_parts() = Current_Parts();
        // A test that frees the set-up itself also clears this member and the Script's field, so
        // that the same handle is not disposed of twice.
        dispose_sense_setup(reinterpret_cast<Handle>(setup));
        DisposeHandle(reinterpret_cast<Handle>(script));
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        reset_all_model_services();
        reset_builtin_services();
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }
    SInt16 make(UInt8 kind, const char *name) { return make_named_entity(kind, name); }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed = {})
    {
        // A failed ASSERT returns from this helper only; the calling test goes on with the
        // equation not defined as asked.
        ASSERT_EQ(define_equation(e, text, allowed), 1) << text;
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink) { connect_pipe(source, flow, sink); }
    // Selects the entity (or one of its parameters) with the given run values.
    SInt16 select(SInt16 entity, SInt16 code, std::vector<double> values)
    {
        // The count before the addition is the index of the new entry, and it is what the caller
        // gets back.
        SInt16 entry = sense_select_count(setup);
        EXPECT_TRUE(add_sense_allow_row(setup, entity, code, false));
        // The entry refers to its allow row by index, here the last one, which the line above has
        // just added.
        EXPECT_TRUE(add_sense_entry(setup, entity, code, SInt16((*setup)->allow_count - 1)));
        sense_entry(setup, entry)->variation = kVariationTyped;
        Handle h = sense_entry_values(setup, entry);
        // Values past the set-up's run count are dropped, and runs without a given value keep what
        // the new entry held. With a run count of 3, {1, 2} writes slots 0 and 1 only.
        for (std::size_t i = 0; i < values.size() && i < std::size_t((*setup)->run_count); ++i)
            reinterpret_cast<double *>(*h)[i] = values[i];
        (*setup)->is_reset = 0;
        return entry;
    }
    std::string equation(SInt16 e)
    {
        // An entity that is absent or has no equation reads as an empty string. The text is read
        // up to its terminating zero, not by equation_length.
        Entity_Handle h = entity_at(e);
        return h && (*h)->equation ? std::string(*(*h)->equation) : std::string();
    }
    // Unlike equation(), this does not check the entity, so the index must name an existing one.
    double value(SInt16 e) { return (*entity_at(e))->value; }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it covers
    // both.
    Shell_Recorder shell;
    Simulation_Handle model = nullptr;
    Script_Handle script = nullptr;
    Sense_Setup_Handle setup = nullptr;
};
