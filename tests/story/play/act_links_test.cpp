// The links between variables and interface objects on the population example: one link per
// variable and Act, the driving reference kept in step for the current Act only, relinking by
// the devices' active state, and a Manuscript's Model read again from its file.
#include "tests/story/play/play_session.h"

#include "dialogs/definition/definition_hooks.h"
#include "dialogs/graphical/gf_table.h"
#include "story/play/act_links.h"
#include "story/play/manuscripts.h"
#include "story/play/play_runtime.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/text.h"

#include <fstream>

namespace {

// Read by the slider hook that a test installs, so the test can change the answer between two Act
// switches. TearDown sets it back so the next test starts with an inactive slider.
bool g_slider_active = false;

// Starts the population example and finds two of its variables with the objects that show them.
// The tests use those object indexes as link targets, and the handles kept here belong to the
// model loaded at the start.
class Act_Links : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        model = current_parts().model;
        sim = model_simulation(model);
        current = reinterpret_cast<Act_Handle>(current_parts().act);
        ASSERT_NE(current, nullptr);
        lifetime = entity_named("lifetime");
        birth_rate = entity_named("birth_rate");
        // A negative index means that the name was not found, and it must not reach the lookups
        // below.
        ASSERT_GE(lifetime, 0);
        ASSERT_GE(birth_rate, 0);
        drawing = current_drawing_model();
        lifetime_object = entity_to_object_index(model, lifetime);
        birth_rate_object = entity_to_object_index(model, birth_rate);
    }
    void TearDown() override
    {
        // Only some tests make a second Act. It is disposed while the session it belongs to is
        // still up, before the base class ends it.
        if (other)
            dispose_act(other);
        g_slider_active = false;
        Play_Session::TearDown();
    }

    // Looks the record up on each call, so a check after a relink sees the present flags and
    // reference.
    entity_struct &entity(SInt16 e) const { return **model_entity_handle(sim, e); }
    // Both the drawing and the object index must match. The drawing is the one found in SetUp, so
    // this cannot be used once the model has been replaced.
    bool driven_by(SInt16 e, SInt16 object) const
    {
        return entity(e).device_ref.container == static_cast<void *>(drawing) && entity(e).device_ref.index == object;
    }

    Model_Handle model = nullptr;
    Simulation_Handle sim = nullptr;
    Act_Handle current = nullptr, other = nullptr;
    Drawing_Handle drawing = nullptr;
    SInt16 lifetime = -1, birth_rate = -1, lifetime_object = -1, birth_rate_object = -1;
};

TEST_F(Act_Links, ASecondObjectForAVariableLeavesTheFirstLink)
{
    ASSERT_TRUE(add_entity_object_link(current, lifetime, nullptr, lifetime_object));
    // The variable already has a link in this Act, so the second object is refused and does not
    // replace the first.
    EXPECT_FALSE(add_entity_object_link(current, lifetime, nullptr, birth_rate_object));
    EXPECT_EQ(linked_object_ref(current, lifetime).index, lifetime_object);
    EXPECT_TRUE(driven_by(lifetime, lifetime_object)) << "the current Act's link drives at once";
    EXPECT_TRUE(entity(lifetime).flags & kFlagControllerLink);
    EXPECT_FALSE(entity_has_object_link(current, birth_rate));
}

TEST_F(Act_Links, RemovingFromAnotherActLeavesTheDrivingReference)
{
    other = new_act(Handle(play()), false);
    ASSERT_TRUE(add_entity_object_link(current, lifetime, nullptr, lifetime_object));
    // The same variable can be linked once in each Act, here to a different object, because links
    // are kept per Act.
    ASSERT_TRUE(add_entity_object_link(other, lifetime, nullptr, birth_rate_object));
    EXPECT_TRUE(driven_by(lifetime, lifetime_object)) << "another Act's link does not drive";

    // The flag says that some Act links the variable, while the reference holds the object of the
    // current Act. Removing the other Act's link therefore changes neither.
    remove_entity_object_link(other, lifetime);
    EXPECT_FALSE(entity_has_object_link(other, lifetime));
    EXPECT_TRUE(driven_by(lifetime, lifetime_object));
    EXPECT_TRUE(entity(lifetime).flags & kFlagControllerLink) << "the first Act still links it";

    // This was the last link, so now the reference and the flag are both cleared.
    remove_entity_object_link(current, lifetime);
    EXPECT_EQ(entity(lifetime).device_ref.container, nullptr);
    EXPECT_FALSE(entity(lifetime).flags & kFlagControllerLink);
}

// A variable's graphical function going away drops the link of the graphical input that shows
// it; a variable driven by another kind of object keeps its link.
TEST_F(Act_Links, DisposingAGraphicalFunctionDropsTheGraphicalInputsLink)
{
    // 'G' makes a graphical input and 'J' a slider; a negative index would mean that none was
    // made.
    const SInt16 input = svc_new_diagram_object('G', Point{300, 300}, kNoIndex, false);
    const SInt16 slider = svc_new_diagram_object('J', Point{400, 300}, kNoIndex, false);
    ASSERT_GE(input, 0);
    ASSERT_GE(slider, 0);
    ASSERT_TRUE(add_entity_object_link(current, lifetime, nullptr, input));
    ASSERT_TRUE(add_entity_object_link(current, birth_rate, nullptr, slider));
    EXPECT_TRUE(definition_hooks().linked_to_graphical_input(lifetime));
    EXPECT_FALSE(definition_hooks().linked_to_graphical_input(birth_rate));

    // Both variables get the same call, so the different results below come only from the kind of
    // object each is linked to.
    dispose_gf_table(lifetime);
    dispose_gf_table(birth_rate);
    EXPECT_FALSE(entity_has_object_link(current, lifetime));
    EXPECT_TRUE(entity_has_object_link(current, birth_rate));
}

TEST_F(Act_Links, AfterAnActSwitchAnInactiveSliderLeavesItsVariableToItsEquation)
{
    // Makes the slider's active state follow the test's flag, whichever drawing and object are
    // asked about.
    device_services().slider_active_in = [](Drawing_Handle, SInt16) { return g_slider_active; };
    const SInt16 slider = svc_new_diagram_object('J', Point{300, 300}, kNoIndex, false);
    ASSERT_GE(slider, 0);
    ASSERT_TRUE(add_entity_object_link(current, lifetime, nullptr, slider));
    ASSERT_TRUE(add_entity_object_link(current, birth_rate, nullptr, birth_rate_object));

    // Switching from the current Act to itself runs the relinking without needing a second Act.
    switch_act(current, current);
    EXPECT_EQ(entity(lifetime).device_ref.container, nullptr) << "the inactive slider does not drive";
    EXPECT_TRUE(driven_by(birth_rate, birth_rate_object)) << "a kind without an active state always drives";

    // No link is added again before the second switch. That the slider then drives the variable
    // shows that its link outlived the time it was inactive.
    g_slider_active = true;
    switch_act(current, current);
    EXPECT_TRUE(driven_by(lifetime, slider));
}

TEST_F(Act_Links, AManuscriptReadFromADamagedFileKeepsItsModel)
{
    auto m = reinterpret_cast<Manuscript_Handle>(current_parts().manuscript);
    const std::string path = (folder / "broken.qrm").string();
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the reload reads it.
    std::ofstream(path, std::ios::binary) << "not a model document at all";
    // The reload reads whatever file the Manuscript's location names, so changing the name is
    // enough to direct it to the damaged one.
    string_to_pstring(path, (*m)->location.name);
    alerts.clear();

    // The result is 1 on failure and 0 on success. After a failure the Manuscript and the current
    // parts must both still hold the old model.
    EXPECT_EQ(reload_manuscript_model(m), 1);
    EXPECT_EQ((*m)->model, model);
    EXPECT_EQ(current_parts().model, model);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().id, 741);
    EXPECT_NE(alerts.back().text.find("broken.qrm"), std::string::npos) << alerts.back().text;
}

TEST_F(Act_Links, AManuscriptReadFromAGoodFileTakesTheNewModelAndRelinks)
{
    auto m = reinterpret_cast<Manuscript_Handle>(current_parts().manuscript);
    ASSERT_TRUE(add_entity_object_link(current, lifetime, nullptr, lifetime_object));
    // A copy of the same example has the same variables and objects, so the indexes found in SetUp
    // remain right for the new model.
    string_to_pstring(copy_example("population.qrm"), (*m)->location.name);
    alerts.clear();

    ASSERT_EQ(reload_manuscript_model(m), 0);
    // From here on the new model has to be reached through this handle. The members model, sim and
    // drawing still hold the replaced one, so entity() and driven_by() would look in the wrong
    // place.
    Model_Handle fresh = (*m)->model;
    ASSERT_NE(fresh, model);
    EXPECT_EQ(current_parts().model, fresh);
    EXPECT_EQ((*fresh)->manuscript, Handle(m));
    EXPECT_TRUE(alerts.empty());
    // The link belongs to the Act and outlives the model: its index stays, but its container must
    // now be the new model's layer. The variable's own reference, checked next, has to move with
    // it.
    const Model_Index link = linked_object_ref(current, lifetime);
    EXPECT_EQ(link.container, static_cast<void *>((*fresh)->model_layer));
    entity_struct &e = **model_entity_handle((*fresh)->simulation, lifetime);
    EXPECT_EQ(e.device_ref.container, static_cast<void *>((*fresh)->model_layer));
    EXPECT_EQ(e.device_ref.index, lifetime_object);
    // The current drawing must follow too, or later lookups would go to the replaced model's
    // drawing.
    EXPECT_EQ(current_drawing_model(), model_current_drawing(fresh));
}

} // namespace
