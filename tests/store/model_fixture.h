// A model made current for a test: a Model with its Simulation_Model and model layer current,
// the shell recorder in place, and stand-in texts for the string lists the store reads.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// String list 1000 as the resource file words it (stand-ins with the same shape).
inline void stand_in_strings(StringPtr out, SInt16 list, SInt16 item)
{
    const char *text = "";
    if (list == 1000) {
        switch (item) {
        case 20: text = "The model has no room for another variable."; break;
        case 21: text = "Not enough memory for another variable."; break;
        case 22: text = "Noname %d"; break;
        case 23: text = "{ INITIAL VALUE }"; break;
        case 24: text = "{ PLACE RIGHT HAND SIDE OF EQUATION HERE... }"; break;
        case 61: text = "Graph helper"; break;
        default: break;
        }
    } else if (list == 1006 && item == 17) {
        text = "Time";
    }
    out[0] = UInt8(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

inline std::string text_of(Handle h)
{
    return h ? std::string(*h) : std::string();
}

inline std::string entity_name(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    return e ? text_of((*e)->name) : std::string("<none>");
}

// An entity of `kind` with a diagram object in the current drawing, which is `m`'s model layer;
// answers the entity index.
inline SInt16 make_entity(Model_Handle m, UInt8 kind)
{
    SInt16 object = create_diagram_entity(kind, Point{10, 10}, kNoIndex, false);
    return object_to_entity_index(m, object);
}

class ModelTest : public ::testing::Test {
protected:
    Shell_Recorder shell;
    Model_Handle model = nullptr;

    void SetUp() override
    {
        memory_fail_after(-1);
        reset_all_model_services();
        set_string_lookup(stand_in_strings);
        run_defaults() = Run_Defaults();
        draw_defaults() = Draw_Defaults();
        model = new_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        current_parts() = Current_Parts();
        current_parts().model = model;
    }

    void TearDown() override
    {
        memory_fail_after(-1);
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        release_model(model);
        current_parts() = Current_Parts();
        dispose_drawing_stack();
        dispose_simulation_stack();
        reset_all_model_services();
    }

    Simulation_Handle sim() { return model_simulation(model); }
    Drawing_Handle layer() { return model_layer_drawing(model); }
    Run_Specs *specs() { return current_run_specs(); }

    // An entity of `kind` with a diagram object in the model layer; answers the entity index.
    SInt16 make(UInt8 kind) { return make_entity(model, kind); }
};
