// A model in the model layer with the engine, the diagram and the definition routines started as
// the program starts them (texts from the resource file), the definition stack empty and the
// neighbours' hooks replaced by recording fakes.
#pragma once

#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "diagram/objects/object_links.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/equation_entry.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/step.h"
#include "engine/run/document_hooks.h"
#include "engine/startup.h"
#include "store/model/links.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/resources.h"

#include <cstring>
#include <string>
#include <vector>

// What the fake neighbours saw and answer.
struct Hook_Record {
    std::vector<SInt16> synced, dropped_device, dropped_controller, stored_parameters;
    int reposts = 0;
    std::vector<SInt16> linked_in_play;  // entities the Act links
    bool controlled_and_constant = false;
    std::string dialog_text;             // what a dialog in front took
    SInt16 dialog_entity = kNoIndex;     // the entity the dialog in front shows
};

class DefinitionTest : public DiagramTest {
protected:
    static inline Hook_Record *hooks = nullptr;
    Hook_Record record;

    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        DiagramTest::SetUp();
        set_string_lookup(nullptr);
        start_engine((::testing::TempDir() + "quorel_dialogs_settings.ini").c_str()); // never written
        start_diagram();
        start_dialogs();
        reset_definition_stack();
        install_fake_hooks();
    }
    void TearDown() override
    {
        reset_definition_stack();
        reset_definition_hooks();
        hooks = nullptr;
        DiagramTest::TearDown();
        reset_document_run_hooks();
        reset_evaluator_services();
    }

    void install_fake_hooks()
    {
        hooks = &record;
        Definition_Hooks &h = definition_hooks();
        h.store_stock_parameters = [](SInt16 e) { hooks->stored_parameters.push_back(e); };
        h.sync_devices_to_constant = [](SInt16 e) { hooks->synced.push_back(e); };
        h.drop_varying_device_link = [](SInt16 e) { hooks->dropped_device.push_back(e); };
        h.entity_controlled_and_constant = [](SInt16) { return hooks->controlled_and_constant; };
        h.entity_linked_in_play = [](SInt16 e) {
            for (SInt16 x : hooks->linked_in_play)
                if (x == e)
                    return true;
            return false;
        };
        h.drop_entity_controller_link = [](SInt16 e) { hooks->dropped_controller.push_back(e); };
        h.repost_event = [] { return ++hooks->reposts, true; };
        h.show_linked_text_in_dialog = [](SInt16 e, const char *text) {
            if (e != hooks->dialog_entity)
                return false;
            hooks->dialog_text = text;
            return true;
        };
    }

    // A variable of `kind` with its object, named; answers the entity.
    SInt16 var(UInt8 kind, const char *name, SInt16 v = 100, SInt16 h = 100)
    {
        SInt16 object = create_diagram_entity(kind, Point{v, h}, kNoIndex, false);
        SInt16 entity = object_to_entity_index(current_parts().model, object);
        set_entity_name(entity_at(entity), name, SInt16(std::strlen(name)));
        rec(object).twin = kNoIndex;
        return entity;
    }
    SInt16 object_of(SInt16 entity) { return (*entity_at(entity))->object_index; }
    // A flow's ends (-1: a cloud), in the link lists of both sides.
    void pipe(SInt16 source, SInt16 flow, SInt16 target)
    {
        if (source >= 0) {
            ASSERT_TRUE(add_out_link(source, flow) && add_in_link(flow, source));
        }
        if (target >= 0) {
            ASSERT_TRUE(add_in_link(target, flow) && add_out_link(flow, target));
        }
    }
    // A connector from one variable's object to another's.
    SInt16 wire(SInt16 from, SInt16 to) { return connect(object_of(from), object_of(to)); }

    // The road of one dialog: open, commit `text` under `kind` (0: the entity's own), OK.
    SInt16 define(SInt16 entity, const char *text, UInt8 kind = 0)
    {
        const char *allowed = nullptr;
        Handle inputs = nullptr;
        SInt16 count = 0;
        begin_definition_dialog(entity, &allowed, &inputs, &count);
        std::string buffer = text;
        std::vector<char> writable(buffer.begin(), buffer.end());
        writable.push_back('\0');
        SInt16 status = set_entity_equation_text(entity, kind ? kind : (*entity_at(entity))->kind, writable.data(), inputs, count);
        finish_entity_definition(entity);
        end_definition_dialog();
        if (inputs)
            DisposeHandle(inputs);
        return status;
    }
    SInt16 defined(SInt16 entity) { return (*entity_at(entity))->defined; }
    UInt8 kind(SInt16 entity) { return (*entity_at(entity))->kind; }
    std::string equation(SInt16 entity) { return text_of((*entity_at(entity))->equation); }
    std::string message()
    {
        const char *m = compiler_state().compile_message;
        return m ? m : "";
    }
    std::vector<SInt16> list_of(Handle h, SInt16 count)
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; h && i < count; ++i)
            out.push_back(reinterpret_cast<SInt16 *>(*h)[i]);
        return out;
    }
};
