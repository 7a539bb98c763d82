/*
 * Checks a Model through the fixture's model, its simulation sim() and its drawing layer():
 * reference values, null arguments, layer switching, entity and object lookup, user counting and
 * restoring a place. Many checks set fields directly through the handles, make one call, then read
 * the fields back. Where an effect leaves the Model, a test puts a lambda into a service table;
 * these lambdas capture nothing, so their counters are static and are reset before use.
 */
#include "model_fixture.h"
#include "store/model/subscripts.h"

namespace {

using ModelRecordTest = ModelTest;

TEST_F(ModelRecordTest, ReferencesCompareContainerAndLowSixteenBits)
{
    // The two ints serve only as distinct container addresses; their values are not read.
    int a = 0, b = 0;
    Model_Index none = make_ref(nullptr, -1);
    EXPECT_EQ(ref_index_word(none), 0xFFFFu);
    // An index of -1 keeps its low sixteen bits, 0xFFFF, whatever the container, so the container
    // alone separates the unequal references with index -1 below.
    EXPECT_EQ(ref_index_word(make_ref(&a, -1)), 0xFFFFu);
    EXPECT_TRUE(ref_equal(make_ref(&a, -1), make_ref(&a, -1)));
    EXPECT_FALSE(ref_equal(make_ref(&a, -1), make_ref(&b, -1)));
    EXPECT_FALSE(ref_equal(make_ref(&a, -1), none));
    EXPECT_TRUE(ref_equal(none, ref_none()));
    EXPECT_FALSE(ref_equal(make_ref(&a, 1), make_ref(&a, 2)));
}

TEST_F(ModelRecordTest, AccessorsOfANullModel)
{
    EXPECT_EQ(model_simulation(nullptr), nullptr);
    EXPECT_EQ(model_layer_drawing(nullptr), nullptr);
    EXPECT_EQ(model_current_layer(nullptr), -1);
    EXPECT_EQ(model_current_drawing(nullptr), nullptr);
    EXPECT_EQ(entity_to_object_index(nullptr, 0), -1);
    EXPECT_EQ(object_to_entity_index(nullptr, 0), -1);
    // These two calls return nothing to compare; the test passes if they come back without
    // touching the null model.
    set_model_current_layer(nullptr, kLayerEquation);
    release_model(nullptr);
}

TEST_F(ModelRecordTest, NewModelHasItsPartsLinkedBack)
{
    EXPECT_EQ((*sim())->model, model);
    EXPECT_EQ((*layer())->owner, model);
    EXPECT_EQ(drawing_kind(layer()), kModelLayer);
    EXPECT_EQ(drawing_kind(process_layer_drawing(model)), kProcessLayer);
    EXPECT_EQ(model_current_layer(model), kLayerModel);
    // A new Model already counts one user, so a single release is enough to destroy it.
    EXPECT_EQ((*model)->user_count, 1);
    EXPECT_EQ(model_current_drawing(model), layer());
}

TEST_F(ModelRecordTest, EquationLayerAndBackRestoresZoomOriginAndCheckState)
{
    // Each field gets a different value, so a swap can be told from a copy or a reset.
    Draw_Specs *s = *drawing_specs(layer());
    s->zoom = 200;
    s->scroll_origin = Point{40, 60};
    s->saved_scroll_origin = Point{1, 2};
    s->check_state = 1;
    set_model_current_layer(model, kLayerEquation);
    // The specs pointer is fetched again after each switch, because a dereferenced handle should
    // not be relied on across calls that may move or replace its block.
    s = *drawing_specs(layer());
    // Entering the equation layer stores zoom 200 and uses 128, while the two origins trade
    // places: (40, 60) becomes the saved one and (1, 2) the live one. Point lists v before h.
    EXPECT_EQ(s->zoom, 128);
    EXPECT_EQ(s->saved_zoom, 200);
    EXPECT_EQ(s->scroll_origin.v, 1);
    EXPECT_EQ(s->saved_scroll_origin.h, 60);
    EXPECT_EQ(s->check_state, 0);
    // The equation layer has no drawing of its own: one accessor reports that as null, the other
    // falls back to the model layer's drawing.
    EXPECT_EQ(model_current_drawing_or_null(model), nullptr);
    EXPECT_EQ(model_current_drawing(model), layer());

    // Going to the process layer, not back to the model layer, still restores the specs held in
    // layer(); leaving the equation layer is what triggers it.
    set_model_current_layer(model, kLayerProcess);
    s = *drawing_specs(layer());
    EXPECT_EQ(s->zoom, 200);
    EXPECT_EQ(s->scroll_origin.v, 40);
    EXPECT_EQ(s->scroll_origin.h, 60);
    EXPECT_EQ(s->saved_scroll_origin.v, 1);
    EXPECT_EQ(s->check_state, 1);
    EXPECT_EQ(current_drawing_model(), process_layer_drawing(model));
    EXPECT_EQ(model_current_drawing(model), process_layer_drawing(model));

    static int restored;
    restored = 0;
    story_services().story_restore_drawing = [](Drawing_Handle) { ++restored; };
    set_model_current_layer(model, kLayerProcess); // already shown: nothing
    set_model_current_layer(model, kLayerModel);
    EXPECT_EQ(restored, 0);
    set_model_current_layer(model, kLayerEquation);
    EXPECT_EQ(restored, 1); // leaving the model layer ends storytelling there
}

TEST_F(ModelRecordTest, EntitiesAndTheirModelLayerObjects)
{
    SInt16 arrayed = make('c');
    SInt16 object = entity_to_object_index(model, arrayed);
    ASSERT_GE(object, 0);
    // An array element stores the index of its array entity in object_index, so the lookup takes
    // two steps: element to arrayed, then arrayed to its object.
    SInt16 element = create_entity('c', false);
    (*entity_at(element))->array_kind = kArrayElement;
    (*entity_at(element))->object_index = arrayed;
    EXPECT_EQ(entity_to_object_index(model, element), object);

    SInt16 bare = create_entity('c', false); // no object
    // With a live model a failed lookup yields the end index of the target list, not the -1 given
    // for a null model.
    EXPECT_EQ(entity_to_object_index(model, bare), object_index_end(layer()));
    EXPECT_EQ(entity_to_object_index(model, 500), object_index_end(layer()));

    SInt16 text = create_diagram_entity('t', Point{0, 0}, kNoIndex, false);
    EXPECT_EQ(object_to_entity_index(model, text), entity_index_end(sim()));
    EXPECT_EQ(object_to_entity_index(model, -1), entity_index_end(sim()));
    EXPECT_EQ(object_to_entity_index(model, object), arrayed);

    Model_Index entity_ref = object_to_entity_ref(make_ref(layer(), object));
    EXPECT_TRUE(ref_equal(entity_ref, make_ref(sim(), arrayed)));
    EXPECT_TRUE(ref_equal(entity_to_object_ref(entity_ref), make_ref(layer(), object)));
    // In reference form a failed lookup gives ref_none instead of an end index; objects of the
    // process layer's drawing have no entity mapping here.
    EXPECT_TRUE(ref_equal(object_to_entity_ref(make_ref(process_layer_drawing(model), 0)), ref_none()));
    EXPECT_TRUE(ref_equal(entity_to_object_ref(make_ref(sim(), 900)), ref_none()));
}

struct Release_Count {
    static int subscripts;
};
int Release_Count::subscripts = 0;

TEST_F(ModelRecordTest, ReleaseDestroysOnTheLastUserOnlyAndOnce)
{
    Release_Count::subscripts = 0;
    // The hook replaces the normal disposal of the list, so it must free the handle itself as well
    // as count the call.
    store_services().dispose_subscript_set_list = [](Handle h) {
        ++Release_Count::subscripts;
        DisposeHandle(h);
    };
    Model_Handle shared = new_model();
    ASSERT_NE((*shared)->subscript_sets, nullptr); // every Model owns a list of sets
    // The real list is freed before its field is overwritten, since nothing else would reach it
    // afterwards. The plain four-byte handle put in its place can be freed by the hook's single
    // DisposeHandle.
    dispose_sset_list(reinterpret_cast<Sset_List_Handle>((*shared)->subscript_sets));
    (*shared)->subscript_sets = NewHandle(4);
    (*shared)->pads = NewHandle(4);
    (*shared)->equation_view = NewHandle(4);
    retain_model(shared);
    EXPECT_EQ((*shared)->user_count, 2);
    release_model(shared);
    EXPECT_EQ((*shared)->user_count, 1);
    EXPECT_EQ(Release_Count::subscripts, 0);
    // The count goes 1, 2, 1, and this last release destroys the Model, so shared must not be
    // dereferenced from here on.
    release_model(shared);
    EXPECT_EQ(Release_Count::subscripts, 1);

    // A Model whose count is already 0 is freed once and its count never goes negative.
    Model_Handle orphan = new_model();
    (*orphan)->user_count = 0;
    dispose_sset_list(reinterpret_cast<Sset_List_Handle>((*orphan)->subscript_sets));
    (*orphan)->subscript_sets = NewHandle(4);
    // Making the orphan's simulation current first lets the test see that destroying a Model also
    // clears the current simulation.
    set_simulation_model(model_simulation(orphan));
    release_model(orphan);
    EXPECT_EQ(Release_Count::subscripts, 2);
    EXPECT_EQ(current_simulation_model(), nullptr); // its model was current
    store_services().dispose_subscript_set_list = nullptr; // the fixture's Model frees its list whole
}

TEST_F(ModelRecordTest, RestorePlaceViewChoosesTheViewMode)
{
    static std::vector<SInt16> modes;
    static int toggles;
    static bool expanded;
    modes.clear();
    toggles = 0;
    editing_services().set_view_mode = [](SInt16 m) { modes.push_back(m); };
    editing_services().toggle_all_containers = []() { ++toggles; };
    drawing_services().containers_expanded = []() { return expanded; };
    auto place = reinterpret_cast<Play_Where_Handle>(NewHandleClear(sizeof(Play_Where)));
    // The holder only has to be a non-null handle; its contents are never set.
    Handle holder = NewHandle(4);
    restore_place_view(holder, place); // no drawing: nothing
    EXPECT_TRUE(modes.empty());
    (*place)->where = make_ref(layer(), 0);
    for (SInt16 view : {SInt16(2), SInt16(4), SInt16(3)}) {
        (*place)->view_type = view;
        restore_place_view(holder, place);
    }
    // View types 2, 4 and 3 select modes 1, 2 and 0, in that order.
    EXPECT_EQ(modes, (std::vector<SInt16>{1, 2, 0}));
    (*place)->container_flag = 1;
    expanded = false;
    restore_place_view(holder, place);
    // With container_flag set, collapsed containers are toggled once, and expanded ones twice,
    // taking the total from 1 to 3.
    EXPECT_EQ(toggles, 1);
    expanded = true;
    restore_place_view(holder, place);
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(current_drawing_model(), layer());
    EXPECT_EQ(current_simulation_model(), sim());
    restore_place_view(nullptr, place);
    // Three calls from the loop and two with the flag set make five modes; the null holder adds
    // none.
    EXPECT_EQ(modes.size(), 5u);
    DisposeHandle(Handle(place));
    DisposeHandle(holder);
}

} // namespace
