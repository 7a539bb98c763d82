// Pasted objects and entities: records made by Copy pasted back into the same model or into an
// empty one. Clashing names take the next number ("_2", "_3"; an 'S' container a blank and the
// number), a sector titled like one in the drawing takes the next title and its variable the same
// name, an empty model keeps every index and name, arrays bind to the model's sets (renamed sets
// rewritten in equations, missing sets leaving the variable plain and undefined), records of
// version 1024 arrive undefined and plain, units and posters travel, and a creation that fails
// part-way stops making records.
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/containers.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/entity_names.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/pasted_entities.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/editing/selection.h"
#include "diagram/clipboard/undo_delete.h"
#include "engine/units/units.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "shell/windows/drawing_window.h"
#include "shell/printing/page_grid.h"
#include "store/services/shell_recorder.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// Reads one flavour of the scrap into a plain byte vector. The handle starts empty because
// GetScrap sizes it to the data, and the bytes are copied out before it is disposed of, so the
// result stands on its own. A missing or empty flavour gives an empty vector.
Bytes scrap_flavour(ResType type)
{
    Handle h = NewHandle(0);
    SInt32 offset = 0;
    Bytes out;
    if (GetScrap(h, type, &offset) > 0)
        out.assign(reinterpret_cast<UInt8 *>(*h), reinterpret_cast<UInt8 *>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    return out;
}

// Stores a 16-bit value low byte first, so 1024 becomes 0x00 0x04 and -1 becomes 0xFF 0xFF. There
// is no bounds check: the buffer must already reach at + 2.
void put16(Bytes &b, size_t at, SInt32 v)
{
    b[at] = UInt8(v);
    b[at + 1] = UInt8(v >> 8);
}

// Fixture for a round trip through the real scrap: select with the choose functions, copied() to
// get a parsed record, paste() to make the objects, then new_object() and new_entity() to learn
// which indexes the records received. Placement, session, scrap and current model are global
// state, so SetUp resets them and TearDown puts them back.
class PastedEntities : public DiagramTest {
public:
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    TEHandle editor = nullptr;
    std::unique_ptr<Shell_Recorder> recorder;
    Model_Handle second = nullptr;

    void SetUp() override
    {
        DiagramTest::SetUp();
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        start_test_session();
        // The port is remembered before SetGWorld changes it; TearDown restores it once the
        // offscreen world is gone.
        GetPort(&saved);
        Rect r{0, 0, 800, 900};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = UInt32(kPrefNoProcessFrames);
        Rect none{0, 0, 0, 0};
        editor = TENew(&none, &none);
        set_shared_text_edit(editor);
        recorder = std::make_unique<Shell_Recorder>();
        show_labels(false);
        install_array_store_services();
        install_unit_services(); // units the registry holds are shared, never freed with a variable
        // The scrap, placement, session and undo record are global and would otherwise carry over
        // from the previous test. Renamed sets matter most: paste() clears the session's
        // containers but leaves renamed_sets alone.
        ZeroScrap();
        dispose_scrap();
        reset_paste_placement();
        reset_paste_session();
        clear_undo_delete();
    }
    void TearDown() override
    {
        if (second) {
            // A test that entered the second model leaves it current, so the first one is made
            // current again before the second is released. Otherwise the current drawing and
            // simulation would belong to a released model when the base TearDown runs.
            enter(model);
            release_model(second);
        }
        clear_undo_delete();
        dispose_scrap();
        reset_paste_session();
        // The hook is global and one test points it at its own function, so it is cleared here for
        // the tests that follow.
        array_element_hooks().clone_poster = nullptr;
        recorder.reset();
        // The shared editor is unhooked before it is disposed of, and the diagram port before its
        // world, so neither global is left pointing at freed memory.
        set_shared_text_edit(nullptr);
        TEDispose(editor);
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        clear_dialog_script();
        end_test_session();
        reset_frame_seams();
        DiagramTest::TearDown();
    }

    // The current model is held in three places: the simulation, the drawing and current_parts().
    // They have to change together, or objects would be added to one model and their sets or
    // variables looked up in another.
    void enter(Model_Handle m)
    {
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
        current_parts().model = m;
    }
    // A second, empty document made current.
    void enter_empty_model()
    {
        // Kept in the fixture field so that TearDown releases it. A failed assertion here returns
        // from this helper only; the calling test carries on.
        second = new_model();
        ASSERT_NE(second, nullptr);
        for (Drawing_Handle d : {model_layer_drawing(second), process_layer_drawing(second)})
            ASSERT_TRUE(make_grid_in((*d)->grid));
        enter(second);
    }

    // Marks one object as selected without touching selection_count, so the caller has to keep the
    // count in step.
    void choose(SInt16 o)
    {
        rec(o).selection_state = kSelectBit;
        rec(o).story_shown = 1;
    }
    // A chosen container carries kContainerChosen in place of the ordinary select bit. As with
    // choose(), the count is left to the caller, who sets it after choose_only({}) has cleared it
    // to zero.
    void choose_container(SInt16 o)
    {
        rec(o).selection_state = kContainerChosen;
        rec(o).story_shown = 1;
    }
    // Replaces the whole selection. Slots can be vacant, so existence is tested before a record is
    // touched. The count is the length of the list, which therefore must not name an object twice.
    void choose_only(std::initializer_list<SInt16> objects)
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                rec(i).selection_state = 0;
        for (SInt16 o : objects)
            choose(o);
        specs().selection_count = SInt16(objects.size());
    }

    // Copies what is selected and reads the scrap record back as Paste does.
    Scrap_Record copied()
    {
        copy_selection();
        // The checks here are non-fatal because a fatal googletest assertion cannot be used in a
        // function that returns a value.
        EXPECT_FALSE(copy_failed());
        const Bytes block = scrap_flavour(kScrapModel);
        Scrap_Record r;
        EXPECT_EQ(read_scrap(block.data(), Size(block.size()), nullptr, &r), Scrap_Read::read);
        return r;
    }
    // Pastes a record at a known offset: no steps, 100 units right and below.
    bool paste(Scrap_Record &r, Sset_List_Handle sets = nullptr, bool identity = false)
    {
        // Placement is set afresh on each call, so pasting twice puts both copies at the same
        // offset instead of stepping on. The identity flag is also an output: a test can read it
        // afterwards to see whether it survived. Renamed sets are left as the caller filled them.
        Paste_Placement &place = paste_placement();
        place.paste_step = Point{0, 0};
        place.paste_offset = Point{100, 100};
        Paste_Session &s = paste_session();
        s.identity = identity;
        s.member_offset = place.paste_offset;
        s.containers.clear();
        return paste_entities(r, sets);
    }
    // A paste reports back through the record itself: the index of the object made replaces
    // selection_state, and -1 means that no object was made for this record.
    SInt16 new_object(const Scrap_Record &r, size_t record) { return r.objects[record].record.selection_state; }
    // The counterpart for variables, reported in range_work. It may name a variable that already
    // existed, as it does for an alias pasted into its own model.
    SInt16 new_entity(const Scrap_Record &r, size_t record) { return r.entities[record].record.range_work; }
    std::string name_of(SInt16 entity) { return entity_name(entity); }

    // Adds a subscript set to whichever model is current, so enter() decides where it goes.
    // Inserting at the current count appends, which keeps the labels in the order given; the tests
    // rely on that order for element positions.
    Sset_Handle region_set(const char *name, std::initializer_list<const char *> labels)
    {
        Sset_Handle set = new_sset();
        unprotect_sset(set);
        set_sset_name(set, new_text_handle(name));
        for (const char *label : labels)
            insert_sset_label(set, sset_label_count(set), new_text_handle(label));
        append_sset(Sset_List_Handle(model_sset_list(current_parts().model)), set);
        return set;
    }
    // Makes a converter and turns it into an array over one set. The kind and subscript list are
    // in place before the elements are built from them. A set of two labels adds two entities
    // beside the owner. The result is the object index; use entity_of() for the variable.
    SInt16 arrayed(Sset_Handle set, SInt16 v, SInt16 h, const char *name, const char *equation)
    {
        const SInt16 o = add_entity('c', v, h, name);
        const SInt16 e = entity_of(o);
        set_entity_equation(entity_at(e), equation, SInt16(std::strlen(equation)));
        (*entity_at(e))->array_kind = kArrayedEntity;
        Subscript_List list = new_subscript_list(model, 1);
        append_subscript_dimension(list, set);
        (*entity_at(e))->array_info = new_array_info(list);
        EXPECT_TRUE(build_array_elements(e, list, false));
        return o;
    }
};

// --- Names ---

TEST_F(PastedEntities, ClashingNamesTakeTheNextNumber)
{
    struct Case {
        const char *copied;
        std::vector<const char *> others; // names already in the model besides the copied one
        const char *first, *second;       // the names of two pastes in a row
    };
    // Only an underscore and a number count as a suffix to step on: "Stock_2" gives "Stock_3",
    // while "Stock 5" is kept whole, its blank turned into an underscore, and gives "Stock_5_2".
    // With "Level_2" already in the model, "Level" goes straight to "Level_3".
    const Case cases[] = {
        {"Population", {}, "Population_2", "Population_3"},
        {"Stock_2", {}, "Stock_3", "Stock_4"},
        {"Level", {"Level_2"}, "Level_3", "Level_4"},
        {"rate_9", {"rate_10"}, "rate_11", "rate_12"},
        {"Stock 5", {}, "Stock_5_2", "Stock_5_3"},
    };
    SInt16 v = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copied);
        const SInt16 o = add_entity('s', v, 100, c.copied);
        for (const char *other : c.others)
            add_entity('c', v, 400, other);
        // Moves the next case 60 units down so that its objects do not sit on those of this one.
        v = SInt16(v + 60);
        choose_only({o});
        Scrap_Record first = copied();
        ASSERT_TRUE(paste(first));
        EXPECT_EQ(name_of(new_entity(first, 0)), c.first);
        // The name from the first paste is now in the model, so the number moves on by one: with
        // "Population_2" taken, the second paste becomes "Population_3".
        Scrap_Record again = copied();
        ASSERT_TRUE(paste(again));
        EXPECT_EQ(name_of(new_entity(again, 0)), c.second);
        EXPECT_EQ(name_of(entity_of(o)), c.copied) << "the copied variable keeps its name";
    }
}

TEST_F(PastedEntities, ANameFreeOfVariablesButReservedIsPassedOver)
{
    // "Region_2" names a subscript set: the next number is taken.
    region_set("Region_2", {"a", "b"});
    // "Region" is the only variable, so a search among variables alone would settle on "Region_2".
    const SInt16 o = add_entity('c', 100, 100, "Region");
    choose_only({o});
    Scrap_Record r = copied();
    ASSERT_TRUE(paste(r));
    EXPECT_EQ(name_of(new_entity(r, 0)), "Region_3");
}

TEST_F(PastedEntities, AnSContainerTakesABlankAndTheNextNumber)
{
    struct Case {
        const char *name, *pasted;
    };
    SInt16 v = 100;
    // The reverse of the rule for variables: a blank and a number is the suffix here, so "Box 4"
    // steps to "Box 5", while "Part_4" has no such suffix and gains " 2".
    for (const Case c : {Case{"Box 4", "Box 5"}, Case{"Part_4", "Part_4 2"}}) {
        SCOPED_TRACE(c.name);
        const SInt16 box = add_entity('S', v, 100, c.name);
        rec(box).frame = Rect{SInt16(v + 40), 60, SInt16(v + 100), 200};
        // The first frame spans 140 to 200 and its pasted copy 240 to 300, so starting the next
        // case at 350 keeps the two apart.
        v = SInt16(v + 250);
        choose_only({});
        choose_container(box);
        // choose_only({}) has set the count to zero and choose_container() does not raise it, so
        // it is set by hand.
        specs().selection_count = 1;
        Scrap_Record r = copied();
        ASSERT_TRUE(paste(r));
        EXPECT_EQ(name_of(new_entity(r, 0)), c.pasted);
        EXPECT_EQ(object_kind(new_object(r, 0)), 'S');
    }
}

TEST_F(PastedEntities, ASectorTitledLikeOneInTheDrawingTakesTheNextNumber)
{
    const SInt16 sector = create_diagram_entity('g', Point{100, 100}, kNoIndex, false);
    ASSERT_GE(sector, 0);
    const std::string title(frame_title_text(sector));
    ASSERT_EQ(title, "Sector 1");
    // The variable is given the title as its name, so that title and variable name both clash when
    // the sector is pasted.
    set_entity_name(entity_at(entity_of(sector)), title.c_str(), SInt16(title.size()));
    choose_only({sector});
    Scrap_Record r = copied();
    ASSERT_TRUE(paste(r));
    const SInt16 pasted = new_object(r, 0);
    ASSERT_EQ(object_kind(pasted), 'g');
    EXPECT_EQ(std::string(frame_title_text(pasted)), "Sector 2");
    EXPECT_EQ(name_of(rec(pasted).entity_index), "Sector 2") << "its variable takes the same name";
    EXPECT_EQ(rec(pasted).serial, 2) << "the highest default sector number of the drawing";
    EXPECT_EQ((*entity_at(rec(pasted).entity_index))->object_index, pasted);
    // The id must be a new one, or the original and the pasted sector could not be told apart by
    // it.
    EXPECT_NE(rec(pasted).sector_id, rec(sector).sector_id);
    EXPECT_EQ(rec(pasted).frame.top, rec(sector).frame.top + 100);
}

TEST_F(PastedEntities, WithTheLayersLinkedAPastedSectorGetsItsProcessFrame)
{
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0;
    // SetUp turned process frames off through the preference flag; clearing the flag lets a sector
    // have a partner frame in the process layer.
    const SInt16 sector = create_diagram_entity('g', Point{100, 100}, kNoIndex, false);
    ASSERT_GE(sector, 0);
    choose_only({sector});
    Scrap_Record r = copied();
    ASSERT_TRUE(paste(r));
    const SInt16 pasted = new_object(r, 0);
    const SInt16 frame = object_partner(pasted);
    ASSERT_GE(frame, 0);
    // The partner's index refers to the process layer's drawing, so that drawing has to be current
    // while the frame is examined. Looked up in the model layer, the same index would mean some
    // other object or none.
    ASSERT_TRUE(push_drawing_model(process_layer_drawing(model)));
    EXPECT_EQ(object_kind(frame), 'P');
    EXPECT_EQ(object_partner(frame), pasted);
    // Copied into a string while the process layer is current, because the pasted sector's own
    // title can only be read after the model layer has been restored.
    const std::string title(frame_title_text(frame));
    pop_drawing_model();
    EXPECT_EQ(title, std::string(frame_title_text(pasted)));
}

TEST_F(PastedEntities, LocationsStopShortOfTheDrawingLimitTextFramesMoveFreely)
{
    const Point limit{page_grid().limit_height, page_grid().limit_width};
    // Sixty units short of the limit plus the offset of 100 would land 40 units beyond it, so the
    // pasted location is held at 25 units inside on both axes.
    const SInt16 near = add_entity('c', SInt16(limit.v - 60), SInt16(limit.h - 60), "near");
    choose_only({near});
    Scrap_Record r = copied();
    ASSERT_EQ(r.objects.size(), size_t(1));
    // A text-block record beside it, near the limit too.
    Scrap_Object text = r.objects[0];
    // The copied converter record is turned into a text block by hand. It has no variable, hence
    // the entity index of -1.
    text.record.kind = 't';
    text.record.entity_index = -1;
    // After the offset, the bottom edge lies 60 units past the limit (-40 + 100) and the right
    // edge 70 past it (-30 + 100). The frame is still expected to move by the full 100 both ways.
    const Rect frame{SInt16(limit.v - 80), SInt16(limit.h - 90), SInt16(limit.v - 40), SInt16(limit.h - 30)};
    text.record.frame = frame;
    text.record.location = Point{frame.top, frame.left};
    r.objects.push_back(text);
    ASSERT_TRUE(paste(r));
    const SInt16 pasted = new_object(r, 0);
    EXPECT_EQ(rec(pasted).location.v, limit.v - 25);
    EXPECT_EQ(rec(pasted).location.h, limit.h - 25);
    const SInt16 block = new_object(r, 1);
    ASSERT_EQ(object_kind(block), 't');
    EXPECT_RECT(rec(block).frame, frame.top + 100, frame.left + 100, frame.bottom + 100, frame.right + 100);
}

// --- Identity ---

TEST_F(PastedEntities, AnEmptyModelKeepsEveryIndexAndName)
{
    const SInt16 stock = add_entity('s', 100, 300, "Population");
    const SInt16 rate = add_entity('c', 200, 200, "rate");
    Sset_Handle zone = region_set("Zone", {"x", "y"});
    const SInt16 level = arrayed(zone, 300, 300, "level", "1");
    choose_only({stock, rate, level});
    Scrap_Record r = copied();
    ASSERT_EQ(r.objects.size(), size_t(3));
    // Three variables and the two elements of "level". The element records come after the three
    // variables, which is why "level[x]" and "level[y]" are expected at 3 and 4.
    ASSERT_EQ(r.entities.size(), size_t(5));
    // A list separate from either model's own. It stands for the sets that came with the copy,
    // belongs to the test and is disposed of at the end.
    Sset_List_Handle pasted_sets = clone_sset_list(Sset_List_Handle(model_sset_list(model)));
    enter_empty_model();
    // The set merge clones the copied set into the model.
    append_sset(Sset_List_Handle(model_sset_list(second)),
                clone_sset(sset_at_position(pasted_sets, sset_list_first(pasted_sets))));
    ASSERT_TRUE(paste(r, pasted_sets, true));
    EXPECT_TRUE(paste_session().identity) << "every index matched its record";
    for (size_t i = 0; i < r.objects.size(); ++i)
        EXPECT_EQ(new_object(r, i), SInt16(i)) << "object record " << i;
    for (size_t i = 0; i < r.entities.size(); ++i)
        EXPECT_EQ(new_entity(r, i), SInt16(i)) << "entity record " << i;
    EXPECT_EQ(name_of(0), "Population");
    EXPECT_EQ(name_of(1), "rate");
    EXPECT_EQ(name_of(2), "level");
    EXPECT_EQ(name_of(3), "level[x]");
    EXPECT_EQ(name_of(4), "level[y]");
    EXPECT_EQ((*entity_at(0))->defined, 0) << "status is left to the recompile";
    // Identity covers indexes and names, not places: the stock still moves by the offset, from
    // 100, 300 to 200, 400.
    EXPECT_EQ(rec(0).location.v, 200);
    EXPECT_EQ(rec(0).location.h, 400);
    EXPECT_EQ((*entity_at(0))->object_index, 0);
    EXPECT_EQ(rec(0).entity_index, 0);
    dispose_sset_list(pasted_sets);
}

// --- Aliases ---

TEST_F(PastedEntities, AnAliasShowsTheExistingVariableOrBecomesARealOne)
{
    const SInt16 rate = add_entity('c', 200, 200, "rate");
    // Passing an existing entity index instead of kNoIndex makes an alias of that variable rather
    // than a new variable.
    const SInt16 alias = create_diagram_entity('c', Point{250, 300}, entity_of(rate), false);
    ASSERT_NE(rec(alias).alias_flag, 0);
    choose_only({alias});
    {
        SCOPED_TRACE("into its own model");
        Scrap_Record r = copied();
        ASSERT_EQ(r.objects.size(), size_t(2)) << "the alias and its hidden object";
        const size_t before = size_t(current_run_specs()->entity_count);
        ASSERT_TRUE(paste(r));
        EXPECT_EQ(size_t(current_run_specs()->entity_count), before) << "no variable is made";
        EXPECT_EQ(new_entity(r, 0), entity_of(rate)) << "the hidden record names the existing variable";
        EXPECT_NE(rec(new_object(r, 0)).alias_flag, 0);
        // The variable's own object is already in this model, so the hidden record makes nothing.
        EXPECT_EQ(new_object(r, 1), -1);
    }
    {
        SCOPED_TRACE("into another model");
        // The copy is made while the first model is still current, since copying works on the
        // current drawing. The block holds plain bytes, so it can be read after the switch.
        copy_selection();
        const Bytes block = scrap_flavour(kScrapModel);
        enter_empty_model();
        Scrap_Record r;
        ASSERT_EQ(read_scrap(block.data(), Size(block.size()), nullptr, &r), Scrap_Read::read);
        ASSERT_TRUE(paste(r));
        // This model has no "rate" for the alias to show, so the alias record itself becomes the
        // variable's real object: the alias flag is cleared and variable and object point at each
        // other.
        const SInt16 real = new_object(r, 0);
        ASSERT_GE(real, 0);
        EXPECT_EQ(rec(real).alias_flag, 0);
        EXPECT_EQ(name_of(rec(real).entity_index), "rate");
        EXPECT_EQ((*entity_at(rec(real).entity_index))->object_index, real);
    }
}

// --- Arrays ---

TEST_F(PastedEntities, ArraysBindToTheModelsSetsAndRenamedSetsAreRewritten)
{
    Sset_Handle set = region_set("A", {"north", "south"});
    // The equation holds the set name "A" once as a whole name and once inside "RATE_A", so
    // rewriting by plain text search would damage the second.
    const SInt16 o = arrayed(set, 100, 100, "RATE", "A + RATE_A");
    const SInt16 e = entity_of(o);
    // The two elements get different equations so that the checks below can tell whether the
    // element records were matched in the right order.
    set_entity_equation(entity_at(first_array_element(e)), "1", 1);
    // Positions count from zero, so 1 is the second label, "south".
    set_entity_equation(entity_at(array_element_at(e, 1, 0)), "2", 1);
    choose_only({o});
    Scrap_Record r = copied();
    ASSERT_EQ(r.entities.size(), size_t(3));
    Sset_List_Handle pasted_sets = clone_sset_list(Sset_List_Handle(model_sset_list(model)));
    // The merge renamed the pasted set "A" to "A_1" and cloned it into the model.
    Sset_Handle merged = sset_at_position(pasted_sets, sset_list_first(pasted_sets));
    DisposeHandle(sset_name(merged));
    set_sset_name(merged, new_text_handle("A_1"));
    Sset_Handle clone = clone_sset(merged);
    append_sset(Sset_List_Handle(model_sset_list(model)), clone);
    // The entry pairs the set's position in the pasted list with its old name; the new name is on
    // the set in that list. paste() does not clear these entries, so they can be added before the
    // call.
    paste_session().renamed_sets.push_back(Renamed_Set{sset_list_first(pasted_sets), "A"});
    ASSERT_TRUE(paste(r, pasted_sets));
    const SInt16 made = new_entity(r, 0);
    ASSERT_TRUE(is_arrayed_entity(made));
    // The array must bind to the set inside the model. The set in the pasted list has the same
    // name but is disposed of at the end of the test.
    EXPECT_EQ(subscript_dimension_set(entity_subscript_list(made), 0), clone);
    EXPECT_EQ(text_of((*entity_at(made))->equation), "A_1 + RATE_A") << "whole names only";
    EXPECT_EQ(name_of(made), "RATE_2");
    ASSERT_EQ(array_element_count(made), 2);
    const SInt16 first = first_array_element(made);
    EXPECT_EQ(new_entity(r, 1), first) << "the element records in odometer order";
    EXPECT_EQ(text_of((*entity_at(first))->equation), "1");
    const SInt16 second_element = array_element_at(made, 1, 0);
    EXPECT_EQ(new_entity(r, 2), second_element);
    EXPECT_EQ(text_of((*entity_at(second_element))->equation), "2");
    EXPECT_EQ(name_of(second_element), "RATE_2[south]");
    EXPECT_EQ((*entity_at(first))->array_kind, kArrayElement);
    EXPECT_EQ(array_owner_of_member(first), made);
    EXPECT_EQ(name_of(first), "RATE_2[north]") << "an element keeps its own name";
    EXPECT_EQ((*entity_at(first))->index, first);
    // The pasted array is the clone's one user; the original array still uses the set it was built
    // on.
    EXPECT_EQ(sset_user_count(clone), 1);
    dispose_sset_list(pasted_sets);
}

TEST_F(PastedEntities, AMissingSetOrAPositionNamingNoSetPastesThePlainVariableUndefined)
{
    Sset_Handle set = region_set("Zone", {"x", "y"});
    const SInt16 o = arrayed(set, 100, 100, "level", "1");
    choose_only({o});
    struct Case {
        const char *what;
        bool with_sets;
        SInt32 position; // stored list position, -2 leaves it
    };
    // The list holds a single set, so position 7 lies beyond its end, and -1 marks a set that was
    // not copied. The -2 is only this table's sign for leaving the stored position as it was.
    for (const Case c : {Case{"no pasted sets", false, -2}, Case{"a position past the list", true, 7},
                         Case{"a set not copied", true, -1}}) {
        SCOPED_TRACE(c.what);
        Scrap_Record r = copied();
        if (c.position != -2)
            r.entities[0].set_positions[0] = c.position;
        Sset_List_Handle sets = c.with_sets ? clone_sset_list(Sset_List_Handle(model_sset_list(model))) : nullptr;
        // Cleared for each case, so that the count of one below applies to that case alone.
        recorder->alerts.clear();
        ASSERT_TRUE(paste(r, sets));
        const SInt16 made = new_entity(r, 0);
        ASSERT_GE(made, 0);
        EXPECT_FALSE(is_arrayed_entity(made));
        EXPECT_EQ((*entity_at(made))->defined, 0);
        EXPECT_EQ(new_entity(r, 1), -1) << "its element records are not made";
        EXPECT_EQ(recorder->alerts.size(), size_t(1)) << "one message names it";
        if (sets)
            dispose_sset_list(sets);
    }
}

// --- Older records ---

TEST_F(PastedEntities, ARecordOfVersion1024ArrivesUndefinedAndPlain)
{
    // One converter record and one entity record of that version's sizes, marked arrayed.
    Bytes b(30 + 136 + 364 + 4, 0);
    put16(b, 0, 1024);
    put16(b, 4, 1);
    put16(b, 10, 1);
    b[30] = 'c';
    b[30 + 11] = 1;
    put16(b, 30 + 56, -1);
    // A header of 30 bytes and an object record of 136 put the entity record at 166.
    const size_t e = 30 + 136;
    b[e] = 'c';
    b[e + 1] = 1;
    put16(b, e + 2, 3);
    put16(b, e + 186, 1);
    // The name text follows the 364-byte entity record, at 530. The last of the four bytes added
    // for it stays zero.
    b[e + 364] = 'o';
    b[e + 365] = 'l';
    b[e + 366] = 'd';
    Scrap_Record r;
    ASSERT_EQ(read_scrap(b.data(), Size(b.size()), nullptr, &r), Scrap_Read::read);
    ASSERT_TRUE(paste(r));
    const SInt16 made = new_entity(r, 0);
    ASSERT_GE(made, 0);
    EXPECT_EQ(name_of(made), "old");
    EXPECT_FALSE(is_arrayed_entity(made));
    EXPECT_EQ((*entity_at(made))->defined, 0);
    // Tested with isnan because a NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan((*entity_at(made))->display_value));
}

// --- What travels ---

TEST_F(PastedEntities, UnitsPostersAndListsTravel)
{
    const SInt16 stock = add_entity('s', 100, 300, "Population");
    Unit_Handle people = new_unit_record("people", "");
    (*entity_at(entity_of(stock)))->units = Handle(intern_unit(people));
    choose_only({stock});
    Scrap_Record r = copied();
    ASSERT_EQ(r.entities[0].units, "people");
    // A lambda without captures can still reach a static local, which an ordinary local would not
    // allow. The initialiser runs only once per process, so the count is also reset by assignment
    // in case the test is repeated.
    static int clones = 0;
    clones = 0;
    array_element_hooks().clone_poster = [](Handle p) {
        ++clones;
        Handle copy = p;
        // HandToHand replaces the handle it is given with a duplicate, so it works on a local copy
        // and the caller's handle stays as it was.
        HandToHand(&copy);
        return copy;
    };
    r.entities[0].poster = NewHandleClear(8);
    ASSERT_TRUE(paste(r));
    const SInt16 made = new_entity(r, 0);
    ASSERT_NE((*entity_at(made))->units, nullptr);
    EXPECT_STREQ(unit_display_text(Unit_Handle((*entity_at(made))->units)), "people");
    EXPECT_EQ(clones, 1);
    ASSERT_NE((*entity_at(made))->poster, nullptr);
    EXPECT_NE((*entity_at(made))->poster, r.entities[0].poster) << "a deep copy";
    // The test disposes of the poster itself and then clears the field, so the model is not left
    // holding a freed handle when it is torn down.
    DisposeHandle((*entity_at(made))->poster);
    (*entity_at(made))->poster = nullptr;
}

TEST_F(PastedEntities, ACreationFailingPartWayStopsMakingRecords)
{
    const SInt16 a = add_entity('c', 100, 100, "a");
    const SInt16 b = add_entity('c', 100, 200, "b");
    const SInt16 c = add_entity('c', 100, 300, "c");
    choose_only({a, b, c});
    // One copy serves all the rounds, but the record is read anew in each, because a paste writes
    // its results into the record.
    copy_selection();
    const Bytes block = scrap_flavour(kScrapModel);
    // Memory runs out at every point in turn until the paste goes through: what was made is whole
    // (object and variable), nothing after the first record not made is made, and the record
    // names nothing that does not exist.
    bool partial = false, whole = false;
    // The bound of 4000 keeps the loop finite if no round ever succeeds. Objects made in earlier
    // rounds stay in the model, so later rounds start with more names already taken.
    for (long k = 0; k < 4000 && !whole; ++k) {
        SCOPED_TRACE(k);
        Scrap_Record r;
        ASSERT_EQ(read_scrap(block.data(), Size(block.size()), nullptr, &r), Scrap_Read::read);
        // Armed only after the record has been read, so that the failure falls inside the paste,
        // and disarmed straight afterwards so that the checks can allocate. The paste's result is
        // ignored because the outcome differs from round to round; creation_failed is examined
        // instead.
        memory_fail_after(k);
        paste(r);
        memory_fail_after(-1);
        whole = !paste_session().creation_failed;
        bool stopped = false;
        // The selection is three plain converters, so object record i and entity record i describe
        // the same variable and one index serves for both.
        for (size_t i = 0; i < r.objects.size(); ++i) {
            const SInt16 o = new_object(r, i), e = new_entity(r, i);
            EXPECT_EQ(o >= 0, e >= 0) << "record " << i;
            if (o < 0) {
                stopped = true;
                continue;
            }
            EXPECT_FALSE(stopped) << "record " << i << " made after one that was not";
            EXPECT_TRUE(object_exists(o));
            EXPECT_TRUE(entity_index_valid(e));
            EXPECT_EQ(rec(o).entity_index, e);
            partial = partial || !whole;
        }
    }
    EXPECT_TRUE(whole);
    // Without this, a paste that made either everything or nothing would pass without the part-way
    // case ever being tried.
    EXPECT_TRUE(partial) << "some failure left part of the paste made";
}

// --- Containers ---

TEST_F(PastedEntities, MembersFollowTheirContainer)
{
    const SInt16 box = add_entity('S', 100, 100, "Box");
    rec(box).frame = Rect{160, 60, 300, 260};
    const SInt16 inner = add_entity('c', 200, 120, "inner");
    // Membership is recorded explicitly; lying inside the frame is not what the test depends on.
    ASSERT_TRUE(container_add_member(inner, box));
    choose_only({});
    choose_container(box);
    specs().selection_count = 1;
    Scrap_Record r = copied();
    // Only the container was chosen, yet its member is copied with it, container record first.
    ASSERT_EQ(r.objects.size(), size_t(2));
    ASSERT_TRUE(paste(r));
    const SInt16 new_box = new_object(r, 0), new_inner = new_object(r, 1);
    ASSERT_GE(new_inner, 0);
    EXPECT_EQ(container_of(new_inner), new_box);
    EXPECT_EQ(name_of(rec(new_box).entity_index), "Box 2");
    EXPECT_EQ(name_of(rec(new_inner).entity_index), "inner_2");
    // The member moved with the frame: the same place inside it.
    EXPECT_EQ(rec(new_inner).location.v - rec(new_box).frame.top, rec(inner).location.v - rec(box).frame.top);
    // The member starts 40 below the frame's top edge (200 - 160) and 60 right of its left edge
    // (120 - 60), and both distances must be the same after the paste.
    EXPECT_EQ(rec(new_inner).location.h - rec(new_box).frame.left, rec(inner).location.h - rec(box).frame.left);
}

TEST_F(PastedEntities, AFrameThatCannotBeFittedKeepsItsPlaceAndMembersThePlainOffset)
{
    const Point limit{page_grid().limit_height, page_grid().limit_width};
    const SInt16 box = add_entity('S', SInt16(limit.v - 400), 160, "Low");
    // Moved down by 100, the bottom edge goes from 60 short of the limit to 40 past it, so the
    // frame does not fit as it stands. The expected result is the plain offset, neither pulled
    // back nor resized.
    const Rect frame{SInt16(limit.v - 250), 60, SInt16(limit.v - 60), 260};
    rec(box).frame = frame;
    const SInt16 inner = add_entity('c', SInt16(limit.v - 200), 120, "low_inner");
    ASSERT_TRUE(container_add_member(inner, box));
    choose_only({});
    choose_container(box);
    specs().selection_count = 1;
    Scrap_Record r = copied();
    ASSERT_TRUE(paste(r));
    const SInt16 new_box = new_object(r, 0), new_inner = new_object(r, 1);
    ASSERT_GE(new_inner, 0);
    Rect pasted;
    container_frame_rect(new_box, &pasted);
    EXPECT_RECT(pasted, frame.top + 100, frame.left + 100, frame.bottom + 100, frame.right + 100);
    // The member lands 100 units short of the limit (-200 + 100), well clear of the 25-unit
    // margin, so the full offset applies to it as it does to the frame.
    EXPECT_EQ(rec(new_inner).location.v, rec(inner).location.v + 100);
    EXPECT_EQ(rec(new_inner).location.h, rec(inner).location.h + 100);
    EXPECT_EQ(container_of(new_inner), new_box);
}

} // namespace
