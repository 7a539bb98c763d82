/*
 * Checks drawings apart from whole documents: the defaults they start with, how objects take and
 * give back slots, how the stack of current drawings saves and restores, and what is answered
 * about flags, windows, linked records and Acts. The fixture's model layer, layer(), is the
 * current drawing when a test starts, and calls that take no drawing, such as
 * create_diagram_entity, work on it. What lies outside the store is supplied by service hooks, set
 * before the call that needs them and reporting through statics that are reset first.
 */
#include "model_fixture.h"

#include "store/model/links.h"

#include <vector>

namespace {

using DrawingTest = ModelTest;

TEST_F(DrawingTest, NewDrawSpecsTakeTheDefaults)
{
    draw_defaults().var_name_font = 3;
    draw_defaults().var_name_size = 10;
    draw_defaults().report_options = 0x4022 | 0x40 | 0x100; // 0x20 comes first among 5..7
    draw_defaults().anim_flow = 1;
    Draw_Specs_Handle h = new_draw_specs(kModelLayer);
    const Draw_Specs *s = *h;
    EXPECT_EQ(s->zoom, 128);
    EXPECT_EQ(s->saved_zoom, 128);
    EXPECT_EQ(s->pages_down, 1);
    EXPECT_EQ(s->pages_across, 1);
    EXPECT_EQ(s->active_object, -1);
    EXPECT_EQ(s->last_selected, -1);
    EXPECT_EQ(s->check_state, 1);
    EXPECT_EQ(s->name_font, 3);
    EXPECT_EQ(s->name_size, 10);
    // The match is exact: 0x20 and 0x40 were given together, yet only one mode flag results.
    EXPECT_EQ(s->draw_flags, kDrawNew | kDrawMode0 | kDrawKeepRunning);
    EXPECT_EQ(s->anim_flow, 1);
    EXPECT_EQ(s->value_display_defaults[0], 1);
    EXPECT_EQ(s->text_block_defaults[1], 12);
    DisposeHandle(Handle(h));

    // The process layer does not take its name font from the defaults: it gets 21 and 9 although 3
    // and 10 are still set.
    h = new_draw_specs(kProcessLayer);
    EXPECT_EQ((*h)->name_font, 21);
    EXPECT_EQ((*h)->name_size, 9);
    DisposeHandle(Handle(h));
}

TEST_F(DrawingTest, DeletedSlotsAreReusedLowestFirstAndTheCountStays)
{
    Drawing_Handle d = new_drawing_model(kScenePage, nullptr);
    Object_Handle o[4];
    for (int i = 0; i < 3; ++i) {
        o[i] = new_object_record('t');
        EXPECT_EQ(add_drawing_object(d, o[i]), i);
        // Adding also writes the slot and the drawing into the object, so an object can find its
        // own place.
        EXPECT_EQ((*o[i])->slot_index, i);
        EXPECT_EQ((*o[i])->drawing, d);
    }
    delete_drawing_object(d, 2);
    // Deleting frees a slot without shortening the table: there are still 3 slots but only 2
    // objects. Loops must therefore skip unused slots and not rely on object_count.
    EXPECT_EQ(object_slot_count(d), 3);
    EXPECT_EQ((*drawing_specs(d))->object_count, 2);
    delete_drawing_object(d, 0);
    o[3] = new_object_record('t');
    // Slots 0 and 2 are free now. The next three objects take 0, then 2, and then, with no gap
    // left, the new slot 3.
    EXPECT_EQ(add_drawing_object(d, o[3]), 0);
    EXPECT_EQ(add_drawing_object(d, new_object_record('t')), 2);
    EXPECT_EQ(add_drawing_object(d, new_object_record('t')), 3);
    EXPECT_EQ(first_object_index(d), 0);
    // Stepping past the last object gives the end index, which is what a loop compares against.
    EXPECT_EQ(next_object_index(d, 3), object_index_end(d));
    dispose_drawing_model(d);
}

TEST_F(DrawingTest, NullDrawingsAndTakenSlotsAnswerNoSlot)
{
    Object_Handle o = new_object_record('t');
    // A refused object still belongs to the caller, which is why the same record can be put into
    // the layer further down.
    EXPECT_EQ(add_drawing_object(nullptr, o), -1);
    EXPECT_EQ(put_drawing_object_at(nullptr, o, 0), -1);
    EXPECT_EQ(first_object_index(nullptr), -1);
    EXPECT_EQ(object_index_end(nullptr), -1);
    EXPECT_EQ(drawing_kind(nullptr), kNoDrawing);
    EXPECT_EQ(object_handle(nullptr, 0), nullptr);
    // Putting an object at slot 3 of an empty layer makes four slots, of which 0 to 2 stay unused.
    EXPECT_EQ(put_drawing_object_at(layer(), o, 3), 3);
    EXPECT_EQ(object_slot_count(layer()), 4);
    Object_Handle other = new_object_record('t');
    // A taken or negative slot is refused with 4, the slot count, and not with -1 as for a null
    // drawing. Callers cannot test for -1 alone.
    EXPECT_EQ(put_drawing_object_at(layer(), other, 3), 4);
    EXPECT_EQ(put_drawing_object_at(layer(), other, -1), 4);
    // These are a negative index, a gap below the object, the first index past the end and one far
    // beyond it.
    for (SInt16 bad : {SInt16(-1), SInt16(0), SInt16(4), SInt16(300)})
        EXPECT_FALSE(object_slot_used(layer(), bad)) << bad;
    // The layer never took this record, so the test has to free it.
    DisposeHandle(Handle(other));
}

TEST_F(DrawingTest, StackSavesRestoresAndForgetsDisposedDrawings)
{
    Drawing_Handle a = new_drawing_model(kScenePage, nullptr);
    Drawing_Handle b = new_drawing_model(kPanelPage, nullptr);
    ASSERT_TRUE(push_drawing_model(a));
    EXPECT_EQ(current_drawing_model(), a);
    EXPECT_EQ(current_draw_specs(), *(*a)->specs);
    ASSERT_TRUE(push_drawing_model(b));
    ASSERT_TRUE(push_drawing_model(a));
    ASSERT_TRUE(push_drawing_model(b));
    // Each push saves the drawing that was current, so the entries from the bottom are layer, a,
    // b, a, while b is current.
    EXPECT_EQ(drawing_stack_depth(), 4);
    // Disposing a, saved twice, clears both entries; disposing the current drawing leaves none.
    dispose_drawing_model(a);
    dispose_drawing_model(b);
    EXPECT_EQ(current_drawing_model(), nullptr);
    EXPECT_EQ(current_draw_specs(), nullptr);
    // Cleared entries keep their place so that pushes and pops still pair up. Three pops give
    // null, for a, b and a, before the fourth reaches the layer.
    pop_drawing_model();
    EXPECT_EQ(current_drawing_model(), nullptr);
    pop_drawing_model();
    pop_drawing_model();
    EXPECT_EQ(current_drawing_model(), nullptr);
    pop_drawing_model(); // the model layer saved first
    EXPECT_EQ(current_drawing_model(), layer());
    pop_drawing_model(); // empty
    EXPECT_EQ(current_drawing_model(), nullptr);
}

TEST_F(DrawingTest, APushThatCannotSaveFailsAndDoesNotSwitch)
{
    Drawing_Handle a = new_drawing_model(kScenePage, nullptr);
    dispose_drawing_stack();
    // With the stack's storage gone, the first push has to allocate, and a count of 0 makes that
    // allocation fail. A count of -1 turns the failures off again.
    memory_fail_after(0);
    EXPECT_FALSE(push_drawing_model(a));
    memory_fail_after(-1);
    EXPECT_EQ(current_drawing_model(), layer());
    // Fifty entries fill the storage, so the next push needs memory to grow it. This covers
    // failure while growing, where the block above covers failure on first use.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(push_drawing_model(layer()));
    memory_fail_after(0);
    EXPECT_FALSE(push_drawing_model(a));
    memory_fail_after(-1);
    EXPECT_EQ(current_drawing_model(), layer());
    dispose_drawing_stack();
    dispose_drawing_model(a);
}

TEST_F(DrawingTest, DrawFlagAccessors)
{
    Drawing_Handle d = layer();
    (*drawing_specs(d))->draw_flags = kDrawMode0 | kDrawModeMinus1;
    // Both mode flags are set here, and kDrawMode0 wins over kDrawModeMinus1.
    EXPECT_EQ(drawing_mode_3way(d), 0);
    struct Case {
        SInt16 value;
        SInt32 bits;
        SInt16 read_back;
    };
    // The mask covers all three mode flags, so each case also shows that setting one clears the
    // others. A value outside -1 to 1, such as 7, is stored as mode 0.
    for (Case c : {Case{1, kDrawMode1, 1}, Case{-1, kDrawModeMinus1, -1}, Case{0, kDrawMode0, 0}, Case{7, kDrawMode0, 0}}) {
        set_drawing_mode_3way(d, c.value);
        EXPECT_EQ((*drawing_specs(d))->draw_flags & (kDrawMode0 | kDrawMode1 | kDrawModeMinus1), c.bits) << c.value;
        EXPECT_EQ(drawing_mode_3way(d), c.read_back);
    }
    (*drawing_specs(d))->draw_flags = 0;
    // With no mode flag set the answer is -1, the same as for kDrawModeMinus1 and for a null
    // drawing.
    EXPECT_EQ(drawing_mode_3way(d), -1);
    EXPECT_EQ(drawing_mode_3way(nullptr), -1);

    set_drawing_flag_4(d, true, 9);
    EXPECT_TRUE(drawing_flag_4(d));
    EXPECT_EQ(drawing_spec_60(d), 9);
    set_drawing_flag_4(d, false, 9);
    // Clearing the flag stores 0 and ignores the 9 passed along with it.
    EXPECT_EQ(drawing_spec_60(d), 0);
    EXPECT_EQ((*drawing_specs(d))->story_value, 0);

    // This pair works in the opposite sense to the bit: true means that kDrawKeepRunning is clear,
    // and setting false turns the bit on. A null drawing answers false, as if the bit were set.
    EXPECT_TRUE(drawing_flag_8_clear(d));
    set_drawing_flag_8_clear(d, false);
    EXPECT_EQ((*drawing_specs(d))->draw_flags & kDrawKeepRunning, kDrawKeepRunning);
    EXPECT_FALSE(drawing_flag_8_clear(d));
    EXPECT_FALSE(drawing_flag_8_clear(nullptr));
    set_drawing_flag_10(d, true);
    EXPECT_TRUE(drawing_flag_10(d));
    set_drawing_spec_66(d, 4);
    EXPECT_EQ(drawing_spec_66(d), 4);
    EXPECT_EQ(drawing_spec_72(nullptr), -1);
    set_drawing_spec_58(d, 2);
    EXPECT_EQ((*drawing_specs(d))->anim_flow, 2);

    static int invalidated;
    invalidated = 0;
    drawing_services().inval_diagram_window = []() { ++invalidated; };
    set_drawing_font_size(d, 14);
    EXPECT_EQ((*drawing_specs(d))->name_size, 14);
    EXPECT_EQ(invalidated, 1);
}

TEST_F(DrawingTest, ModelLayerHasNoWindowWhileTheEquationLayerShows)
{
    // The address is only compared, so it need not point to a real window.
    static void *window = reinterpret_cast<void *>(0x1234);
    static Drawing_Handle shown;
    shown = layer();
    story_services().document_window = [](Handle, SInt16) { return window; };
    // The present services are copied and one hook is changed, so that installing them leaves the
    // others as they were.
    Shell_Services s = shell_services();
    s.drawing_window_model = [](Shell_Window) -> void * { return shown; };
    install_shell_services(s);
    EXPECT_EQ(drawing_window(layer()), window);
    set_model_current_layer(model, kLayerEquation);
    // The window still reports the layer as its drawing, so the null comes from the current layer
    // alone. The model layer is made current again before the reported drawing changes, which
    // keeps the two reasons apart.
    EXPECT_EQ(drawing_window(layer()), nullptr);
    set_model_current_layer(model, kLayerModel);
    shown = process_layer_drawing(model);
    EXPECT_EQ(drawing_window(layer()), nullptr); // the window shows another drawing
}

TEST_F(DrawingTest, DeletingAllObjectsGoesThroughTheDeletionCascade)
{
    static int deleted;
    deleted = 0;
    // The hook gets only an index, so the drawing must be current when it is called. It disposes
    // the record itself because it stands in for the whole deletion.
    store_services().delete_diagram_object = [](SInt16 object) {
        ++deleted;
        svc_dispose_object_record(object);
    };
    make('s');
    make('c');
    create_diagram_entity('t', Point{0, 0}, kNoIndex, false);
    delete_drawing_objects(layer());
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ((*drawing_specs(layer()))->object_count, 0);
    // Whatever was pushed for the deletion has been popped again, leaving the caller's current
    // drawing in place.
    EXPECT_EQ(drawing_stack_depth(), 0);
    EXPECT_EQ(current_drawing_model(), layer());
    EXPECT_FALSE(drawing_has_pad_icon(layer()));
    create_diagram_entity('D', Point{0, 0}, kNoIndex, false);
    EXPECT_TRUE(drawing_has_pad_icon(layer()));
}

TEST_F(DrawingTest, InterfaceObjectsAnswerByKind)
{
    device_services().slider_value_in = [](Drawing_Handle, SInt16) { return 1.5; };
    device_services().switch_value_in = [](Drawing_Handle, SInt16) { return 1.0; };
    // Returning the row as the value shows that the row reaches the hook: row 7 must give 7.0 for
    // 'L'.
    device_services().lid_value_at = [](Drawing_Handle, SInt16, SInt32 row) { return double(row); };
    device_services().slider_active_in = [](Drawing_Handle, SInt16) { return false; };
    // The reference is built from the record passed in, so the check below can tell which record
    // was asked about.
    device_services().slider_entity_ref = [](Handle record) { return make_ref(record, 4); };
    struct Case {
        UInt8 kind;
        double value;   // at row 7
        bool active;
        bool has_record;
        bool linked;
    };
    const Case cases[] = {
        {'@', 1.5, false, true, true}, {'J', 1.5, false, true, true}, {'W', 1.0, false, true, true},
        {'L', 7.0, false, false, false}, {'R', 0.0, true, true, true}, {'Z', 0.0, true, true, true},
        {'t', 0.0, true, false, false}, {'c', 0.0, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, char(c.kind)));
        SInt16 object = create_diagram_entity(c.kind, Point{0, 0}, kNoIndex, false);
        // Every kind gets a record, even those that must answer that they have none. The kind
        // therefore decides the answer, not whether kind_record is filled.
        Handle record = NewHandle(8);
        (*object_handle(layer(), object))->kind_record = record;
        EXPECT_EQ(interface_object_value(make_ref(layer(), object), 7), c.value);
        EXPECT_EQ(interface_object_active(layer(), object, sim(), 0), c.active);
        EXPECT_EQ(interface_object_record(layer(), object) != nullptr, c.has_record);
        Model_Index linked = object_linked_entity_ref(layer(), object);
        EXPECT_EQ(linked.container == record, c.linked);
        (*object_handle(layer(), object))->kind_record = nullptr;
        // The object stays in the layer, so its field is cleared before the record goes; otherwise
        // it would keep a disposed Handle.
        DisposeHandle(record);
    }
    // An empty reference, index -1 and the unused index 999 give neutral answers instead of
    // failing.
    EXPECT_EQ(interface_object_value(ref_none(), 0), 0.0);
    EXPECT_FALSE(interface_object_active(layer(), -1, sim(), 0));
    EXPECT_TRUE(ref_equal(object_linked_entity_ref(layer(), 999), ref_none()));
}

TEST_F(DrawingTest, TheActOfADrawingDependsOnItsKind)
{
    Handle act = NewHandle(4);
    auto script = reinterpret_cast<Script_Handle>(NewHandleClear(sizeof(Script)));
    (*script)->act = act;
    // Both layers take their Act from the current Script, while a Scene's page asks the
    // play_record_owner hook. The two Acts are separate Handles, so a mix-up would show.
    current_parts().script = script;
    EXPECT_EQ(drawing_act(layer()), act);
    EXPECT_EQ(drawing_act(process_layer_drawing(model)), act);
    EXPECT_EQ(drawing_act(nullptr), nullptr);
    static Handle scene_act;
    scene_act = NewHandle(4);
    story_services().play_record_owner = [](void *) { return scene_act; };
    Drawing_Handle page = new_drawing_model(kScenePage, nullptr);
    EXPECT_EQ(drawing_act(page), scene_act);
    dispose_drawing_model(page);
    // The Script is taken out of the current parts before it is disposed, so that no later call
    // finds a dead Handle there.
    current_parts().script = nullptr;
    dispose_script(script);
    DisposeHandle(act);
    DisposeHandle(scene_act);
}

TEST_F(DrawingTest, ContainerMembersAreDeletedFirstToLast)
{
    static std::vector<SInt16> deleted;
    deleted.clear();
    store_services().delete_diagram_object = [](SInt16 object) {
        deleted.push_back(object);
        svc_dispose_object_record(object); // leaves the member in the LIST: the loop still ends
    };
    SInt16 container = create_diagram_entity('S', Point{0, 0}, kNoIndex, false);
    SInt16 a = create_diagram_entity('c', Point{0, 0}, kNoIndex, false);
    SInt16 b = create_diagram_entity('c', Point{0, 0}, kNoIndex, false);
    LIST *members = list_create(nullptr, 4, 4, kElementValue);
    // Each member is inserted at the end, so the list runs a, b, and the deletions must follow
    // that order.
    for (SInt32 m : {SInt32(a), SInt32(b)})
        list_insert(&m, list_end(members), members);
    (*object_handle(layer(), container))->name_or_members = members;
    delete_container_members(container);
    EXPECT_EQ(deleted, (std::vector<SInt16>{a, b}));
    // The field is cleared as well, so the container no longer refers to its member list.
    EXPECT_EQ((*object_handle(layer(), container))->name_or_members, nullptr);
}

} // namespace
