// Edit Paste of the diagram scrap record: pieces copied with Edit Copy in one model pasted into
// an empty model (identity), into the same model (unique names, rewritten equations), and into
// another model (aliases, subscript sets asking once); flows without their stocks, discrete
// kinds, the records of older versions, a single selected button and every refusal, which
// leaves the drawing and the paste step as they were.
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/geometry/connector_sets.h"
#include "diagram/tools/connectors.h"
#include "diagram/containers/containers.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/pasted_entities.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/clipboard/undo_delete.h"
#include "dialogs/definition/entity_naming.h"
#include "shell/program/shell_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "store/services/shell_recorder.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// The scrap's data of one type, copied out as bytes. GetScrap resizes the handle it is given and
// returns the length, or a negative error when the type is absent, so an absent type and an empty
// one both come back as an empty vector. The handle lives only inside this function.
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

void put_flavour(ResType type, const Bytes &b) { PutScrap(SInt32(b.size()), type, b.data()); }

// Writes the low 16 bits of v in place, low byte first, so b must already reach past at + 1.
// Taking an SInt32 lets one helper serve unsigned versions and negative words alike: 1536 (0x0600)
// is stored as 00 06, and -1 as FF FF.
void put16(Bytes &b, size_t at, SInt32 v)
{
    b[at] = UInt8(v);
    b[at + 1] = UInt8(v >> 8);
}
// The reverse of put16. The cast to SInt16 brings the sign back, so FF FF reads as -1.
SInt16 get16(const Bytes &b, size_t at) { return SInt16(b[at] | (b[at + 1] << 8)); }

// A current block written again as an older version whose records are the current ones cut
// short (1536: as they are; 1025 and 1026: entities of 378 and 382 bytes).
Bytes as_version(const Bytes &good, UInt16 version)
{
    // The layout relied on here: a 30-byte header with the object count at offset 10 and the
    // entity count at offset 4, then n object records of 146 bytes, m entity records of 394 bytes,
    // and data up to the end of the block.
    const size_t n = size_t(get16(good, 10)), m = size_t(get16(good, 4));
    // Every version other than 1026 below 1536 falls to 378 bytes, while the object records keep
    // 146 bytes whatever the version. The helper therefore suits only versions that share that
    // object size.
    const size_t entity_size = version >= 1536 ? 394 : version == 1026 ? 382 : 378;
    Bytes b(good.begin(), good.begin() + long(30 + n * 146));
    // Each entity is cut at its end but still read from its full-size place in the good block. For
    // 1026, entity 1 is read at 394 bytes into the entities and written at 382, so 12 bytes go
    // from each record.
    for (size_t i = 0; i < m; ++i) {
        const auto at = good.begin() + long(30 + n * 146 + i * 394);
        b.insert(b.end(), at, at + long(entity_size));
    }
    // The trailing data follows the shortened entities without a gap. With one entity written as
    // 1025 the whole block ends up 16 bytes shorter.
    b.insert(b.end(), good.begin() + long(30 + n * 146 + m * 394), good.end());
    // Only the version word changes in the header. The counts still hold, because records are
    // shortened and none is dropped.
    put16(b, 0, version);
    return b;
}

// Fixture for pastes that may cross models. It records alerts through shell, starts every test
// with an empty scrap and the first cascade step, and can make a second model current. Tests
// select with choose or copy, run the real commands, then look at the current model through named,
// selected and live_objects.
class Paste : public DiagramTest {
protected:
    std::unique_ptr<Shell_Recorder> shell;
    // Owned by the fixture and null while there is no second model. A test that releases it early
    // must set it back to null, or TearDown releases it a second time.
    Model_Handle other = nullptr;

    void SetUp() override
    {
        DiagramTest::SetUp();
        install_array_store_services();
        shell = std::make_unique<Shell_Recorder>();
        // The scrap is held in two places: the typed flavours that ZeroScrap empties and the
        // object stream that dispose_scrap drops. Both have to go, since a paste can take pieces
        // from either of them.
        ZeroScrap();
        dispose_scrap();
        // Puts the cascade back to step 1, so the first paste of each test lands 50 below and 50
        // right of the copied place.
        reset_paste_placement();
        reset_paste_hooks();
        clear_undo_delete();
    }
    void TearDown() override
    {
        clear_undo_delete();
        dispose_scrap();
        reset_paste_hooks();
        // The test's own model becomes current again before the second one is released, so that no
        // current pointer is left on a released model.
        use(model);
        if (other)
            release_model(other);
        other = nullptr;
        // The recorder was made after the base set-up, so it goes before the base tear-down.
        shell.reset();
        DiagramTest::TearDown();
    }

    // Makes a model current. Simulation, drawing and current parts are three separate settings,
    // and all of them must change together. Otherwise object lookups and entity lookups would
    // answer for different models.
    void use(Model_Handle m)
    {
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
        current_parts().model = m;
    }
    // A second, empty model made current.
    void to_other_model()
    {
        // Overwrites the pointer without releasing what it held, so a test that calls this
        // repeatedly releases the earlier model itself first.
        other = new_model();
        ASSERT_NE(other, nullptr);
        // Both layers of the new model need a grid before anything is pasted. A failed assertion
        // here returns from this helper only, and the calling test goes on with the old model
        // current.
        for (Drawing_Handle d : {model_layer_drawing(other), process_layer_drawing(other)})
            ASSERT_TRUE(make_grid_in((*d)->grid));
        use(other);
    }

    // Selects one object by hand. The count is raised without a look at the earlier state, so an
    // object should be chosen once between two deselections. The object is also marked as shown.
    void choose(SInt16 o)
    {
        rec(o).selection_state = kSelectBit;
        rec(o).story_shown = 1;
        ++specs().selection_count;
    }
    // Adds the objects to whatever is already selected, then copies the whole selection. Tests use
    // this to choose a container beforehand and have it copied along with the listed pieces.
    void copy(std::initializer_list<SInt16> objects)
    {
        for (SInt16 o : objects)
            choose(o);
        copy_selection();
    }
    // A flow with a horizontal pipe 120 long, centred on h: flow(100, 200, ...) runs from (100,
    // 140) to (100, 260). It gets no stocks, and tests that need them add the links afterwards.
    SInt16 flow(SInt16 v, SInt16 h, const char *name, UInt8 kind = 'f')
    {
        SInt16 f = add_entity(kind, v, h, name);
        set_points(f, {Point{v, SInt16(h - 60)}, Point{v, SInt16(h + 60)}});
        return f;
    }
    // Takes an object index and sets the equation of the variable behind it. The length given
    // leaves out the terminating zero.
    void define(SInt16 object, const char *equation)
    {
        set_entity_equation(entity_at(entity_of(object)), equation, SInt16(std::strlen(equation)));
    }
    // The entity of the current model named so, -1 none.
    SInt16 named(const char *name)
    {
        // The result is an entity index, not an object index, so it has to go through
        // entity_diagram_object before rec can be used on it. The comparison is for the whole
        // name, and the first match wins.
        Simulation_Handle s = current_simulation_model();
        for (SInt16 i = first_entity_index(s); i != entity_index_end(s); i = next_entity_index(s, i))
            if (entity_name(i) == name)
                return i;
        return -1;
    }
    // The compiled lists of a variable that reads another.
    void reads(SInt16 reader, SInt16 read)
    {
        // Builds a handle holding a single index. Each call makes a new one, because the two lists
        // belong to different entities.
        auto one = [](SInt16 v) {
            Handle h = NewHandle(2);
            *reinterpret_cast<SInt16 *>(*h) = v;
            return h;
        };
        // Both directions are written, so the pair agrees as it would after a compile. The lists
        // are replaced and not extended: with this helper a variable has one input and one
        // dependent at most.
        Entity_Handle r = entity_at(entity_of(reader)), d = entity_at(entity_of(read));
        (*r)->inputs = one(entity_of(read));
        (*r)->input_count = 1;
        (*d)->dependents = one(entity_of(reader));
        (*d)->dependent_count = 1;
    }
    // Gives an empty string both for an entity that does not exist and for one without an
    // equation, so a test that cares about the difference asserts the index first.
    std::string equation_of(SInt16 entity)
    {
        Entity_Handle e = entity_at(entity);
        return e && (*e)->equation ? std::string(*(*e)->equation) : std::string();
    }
    // Slots can be empty, so the end of the slot range is no count of objects; each slot is asked
    // whether it is in use. The answer is for the current drawing.
    SInt16 live_objects()
    {
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_exists(i) ? 1 : 0;
        return n;
    }
    // The indices come out in ascending order, which lets tests compare the result with a literal
    // list.
    std::vector<SInt16> selected()
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i) && rec(i).selection_state)
                out.push_back(i);
        return out;
    }
};

TEST_F(Paste, IntoAnEmptyModelEveryIndexAndNameIsKept)
{
    const SInt16 pad = add_entity('c', 50, 50, "spare"); // an index the copy does not use
    const SInt16 rate = add_entity('c', 200, 200, "rate");
    define(rate, "0.5");
    const SInt16 growth = add_entity('c', 200, 400, "growth");
    define(growth, "rate*2");
    const SInt16 wire = connect(rate, growth);
    // The spare converter stays behind, so the record numbers its pieces differently from the
    // source drawing. A paste that used the source indices by mistake would then be caught.
    copy({rate, growth, wire});
    (void)pad;

    to_other_model();
    paste_selection();
    ASSERT_EQ(live_objects(), 3);
    // Identity: the new objects take their records' indices, which start at 0 in the record.
    EXPECT_EQ(rec(0).kind, 'c');
    EXPECT_EQ(entity_name(object_to_entity_index(other, 0)), "rate");
    EXPECT_EQ(entity_name(object_to_entity_index(other, 1)), "growth");
    // For a connector, source_index and entity_index hold the object indices of its two ends: 0 is
    // the pasted rate and 1 the pasted growth.
    EXPECT_EQ(rec(2).source_index, 0);
    EXPECT_EQ(rec(2).entity_index, 1);
    EXPECT_EQ(equation_of(named("growth")), "rate*2");
    EXPECT_EQ(selected().size(), size_t(3)) << "the pasted pieces are the selection";
    // The step stands at 1 after the reset in SetUp and goes up by one once the paste is finished.
    EXPECT_EQ(paste_placement().paste_step.v, 2) << "the step advances after the paste";
}

// Records without a variable (clouds, connectors) standing before a variable's record shift the
// entity records against the object records: each object still takes its own record's variable.
TEST_F(Paste, EachObjectTakesTheVariableOfItsOwnRecord)
{
    const SInt16 rate = add_entity('c', 200, 200, "rate");
    define(rate, "0.5");
    const SInt16 growth = add_entity('c', 200, 400, "growth");
    define(growth, "rate*2");
    const SInt16 wire = connect(rate, growth);
    const SInt16 level = add_entity('c', 300, 300, "level");
    define(level, "7");
    reads(growth, rate);
    // Precondition of the whole test. With the order rate, growth, wire, level the last converter
    // is object record 3 but entity record 2. If the connector came last, both numberings would
    // agree and the test would prove nothing.
    ASSERT_LT(wire, level) << "the connector's record comes before the last converter's";
    copy({rate, growth, wire, level});
    const SInt16 before = live_objects();

    // One copy is pasted twice, and the same model must come first: its count is compared with the
    // one taken before, and once the second model is current the original is out of view.
    for (const bool same_model : {true, false}) {
        SCOPED_TRACE(same_model ? "into the same model" : "into an empty model");
        if (!same_model)
            to_other_model();
        paste_selection();
        EXPECT_EQ(live_objects(), same_model ? before + 4 : 4);
        // In the same model the plain names are taken, so the copies end in "_2". In an empty
        // model they keep their names.
        const char *suffix = same_model ? "_2" : "";
        for (const auto &[name, equation] : {std::pair{"rate", "0.5"}, {"growth", "rate*2"}, {"level", "7"}}) {
            const SInt16 e = named((std::string(name) + suffix).c_str());
            ASSERT_GE(e, 0) << name;
            // Only the equation of growth mentions another pasted variable, so it alone changes,
            // from "rate*2" to "rate_2*2", and just where rate itself was renamed.
            const std::string want = same_model && std::string(name) == "growth" ? "rate_2*2" : equation;
            EXPECT_EQ(equation_of(e), want) << name;
            // The link is checked in both directions, from the variable to its object and back. An
            // object paired with a neighbour's variable would fail one of the two.
            const SInt16 o = entity_diagram_object(e);
            ASSERT_GE(o, 0) << name;
            EXPECT_EQ(entity_index_of_object(o), e) << name << ": object and variable name each other";
            EXPECT_EQ(rec(o).kind, 'c') << name;
        }
    }
}

// The naming ties of 'r' flows among the pasted copies: the source-less 'r' flow of an 'A' stock
// that a pasted flow fills takes its name after its input (the definition dialogs' own renaming),
// and an 'r' flow with a source has its stale inputs renamed.
TEST_F(Paste, RFlowsTakeNamesAfterTheirPastedInputs)
{
    // The hooks are global, so they are put back by a destructor, which also runs when an ASSERT
    // leaves the test early.
    struct Restore {
        Flow_Binding_Hooks saved = flow_binding_hooks();
        ~Restore() { flow_binding_hooks() = saved; }
    } restore;
    flow_binding_hooks().rename_r_flow = name_flow_after_input;
    // Static storage lets the lambda below use the list without a capture. It outlives the test
    // body, hence the clear before use.
    static std::vector<SInt16> refreshed;
    refreshed.clear();
    flow_binding_hooks().refresh_r_flow_inflows = [](SInt16 f) { refreshed.push_back(f); };

    const SInt16 pool = add_entity('A', 300, 600, "Pool");
    rec(pool).frame = Rect{280, 560, 400, 760};
    const SInt16 intake = flow(100, 200, "Intake");
    // Intake flows into Pool, while Fill only reads Pool and has no stock as its source. That is
    // the combination in which Fill's copy is named after its input.
    add_out_link(entity_of(intake), entity_of(pool));
    const SInt16 fill = flow(200, 200, "Fill", 'r');
    reads(fill, pool);
    define(fill, "Pool");
    const SInt16 tank = add_entity('s', 500, 100, "Tank");
    const SInt16 rate = add_entity('c', 600, 300, "Rate");
    define(rate, "2");
    // Carry is the contrast to Fill: it is linked with Tank in both directions, so it has a source
    // and goes to the refresh hook instead of being renamed after its input.
    const SInt16 carry = flow(500, 300, "Carry", 'r');
    add_in_link(entity_of(carry), entity_of(tank));
    add_out_link(entity_of(tank), entity_of(carry));
    reads(carry, rate);
    define(carry, "Rate");
    choose(pool);
    // Overwrites the plain selection bit that choose has just set. The selection count already
    // includes the container and stays as it is.
    rec(pool).selection_state = kContainerChosen;
    copy({intake, fill, tank, rate, carry});
    const SInt16 before = live_objects();

    paste_selection();
    ASSERT_GT(live_objects(), before);
    for (const char *name : {"Pool_2", "Intake_2", "Tank_2"})
        EXPECT_GE(named(name), 0) << name;
    const SInt16 pool2 = named("Pool_2");
    ASSERT_GE(pool2, 0);
    SInt16 fill2 = -1;
    // The copy of Fill is looked up through the dependents of the pasted stock, because its name
    // is the very thing under test.
    for (SInt16 i = 0; i < (*entity_at(pool2))->dependent_count; ++i)
        fill2 = reinterpret_cast<SInt16 *>(*(*entity_at(pool2))->dependents)[i];
    ASSERT_GE(fill2, 0);
    EXPECT_EQ(entity_name(fill2), "Pool_2'") << "named after the pasted stock it reads";
    EXPECT_EQ(entity_name(entity_of(fill)), "Fill") << "the original keeps its name";
    // Comparing the whole list checks three things at once: the hook ran a single time, for the
    // copy and not the original, and not for the copy of Fill.
    EXPECT_EQ(refreshed, std::vector<SInt16>{named("Carry_2")}) << "the pasted 'r' flow with a source, alone";
}

// A copy pasted in another display mode than it was made in re-routes what is attached to the
// pasted converters, whose size differs by mode; in the same mode everything keeps its copied
// shape, moved with the paste; a connector between a stock and a flow is never re-routed.
TEST_F(Paste, AnotherDisplayModeReroutesWhatIsAttachedToPastedConverters)
{
    struct Restore {
        Story_Services saved = story_services();
        ~Restore() { story_services() = saved; }
    } restore;
    // The preferences belong to the document's Play alone.
    story_services().document_prefs = [](Handle h) {
        return h == current->locked_play ? current->prefs_for_test : Handle(nullptr);
    };
    const SInt16 a = add_entity('c', 100, 100, "a"), b = add_entity('c', 100, 300, "b");
    const SInt16 between = connect(a, b); // centre to centre: not anchored on the edges
    const SInt16 tank = add_entity('s', 300, 100, "tank");
    const SInt16 drain = flow(300, 300, "drain");
    const SInt16 feed = connect(tank, drain);
    auto geometry = [](SInt16 connector) {
        Connector_Geometry g{};
        get_connector_geometry(connector, &g);
        return g;
    };
    // The geometry expected after a plain move. The location always shifts. While word3 is 0,
    // word1 and word2 hold an h and a v that shift too; for any other word3 they are left alone.
    auto moved = [](Connector_Geometry g, Point by) {
        g.location.v = SInt16(g.location.v + by.v);
        g.location.h = SInt16(g.location.h + by.h);
        if (g.word3 == 0) {
            g.word1 = SInt16(g.word1 + by.h);
            g.word2 = SInt16(g.word2 + by.v);
        }
        return g;
    };
    auto same = [](const Connector_Geometry &x, const Connector_Geometry &y) {
        return x.location.v == y.location.v && x.location.h == y.location.h && x.word1 == y.word1 &&
               x.word2 == y.word2 && x.word3 == y.word3;
    };
    struct Case {
        SInt16 copied_in, pasted_in;
        bool rerouted;
    };
    // Re-routing is expected exactly where the two modes differ. The pairs cover the same mode
    // twice over, 0 and 2 among them, and changes in both directions.
    for (const Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 1, false}, Case{2, 0, true}, Case{2, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.copied_in) + " to " + std::to_string(c.pasted_in));
        set_pref_display_mode(locked_play, c.copied_in);
        // The previous round leaves its pasted pieces selected, and copy adds to the selection, so
        // it must be emptied first.
        deselect_all();
        copy({a, b, between, tank, drain, feed});
        // Read before the mode changes, so that this is the shape that went into the copy.
        const Connector_Geometry copied_between = geometry(between), copied_feed = geometry(feed);
        set_pref_display_mode(locked_play, c.pasted_in);
        deselect_all();
        paste_selection();
        SInt16 new_between = -1, new_feed = -1, new_a = -1, new_tank = -1;
        for (SInt16 o : selected()) {
            // Both connectors have kind 'a' and are told apart by the kind at their source: a
            // converter for the one between converters, a stock for the other.
            if (rec(o).kind == 'a')
                (rec(rec(o).source_index).kind == 'c' ? new_between : new_feed) = o;
            else if (rec(o).kind == 'c' && rec(o).location.h < 200)
                new_a = o;
            else if (rec(o).kind == 's')
                new_tank = o;
        }
        ASSERT_GE(new_between, 0);
        ASSERT_GE(new_feed, 0);
        ASSERT_GE(new_a, 0);
        ASSERT_GE(new_tank, 0);
        // The displacement is measured on a pasted converter and not assumed, so the comparison
        // does not depend on how far the cascade has got.
        const Point shift{SInt16(rec(new_a).location.v - rec(a).location.v),
                          SInt16(rec(new_a).location.h - rec(a).location.h)};
        EXPECT_EQ(same(geometry(new_between), moved(copied_between, shift)), !c.rerouted)
            << "the connector between the converters";
        EXPECT_TRUE(same(geometry(new_feed), moved(copied_feed, shift))) << "the connector from the stock";
        if (c.rerouted) {
            const Connector_Geometry settled = geometry(new_between);
            // Routing the connector once more must change nothing. That shows the paste did not
            // merely alter the shape but left it where the current mode's routing puts it.
            recompute_connector_arc(new_between, rec(new_between).entity_index, new_a);
            EXPECT_TRUE(same(geometry(new_between), settled)) << "anchored for the new mode";
        }
    }
}

TEST_F(Paste, ThePasteEndsWithTheCursorSetForTheSelection)
{
    const SInt16 a = add_entity('c', 100, 100, "a");
    copy({a});
    CursHandle watch = GetCursor(watchCursor);
    ASSERT_NE(watch, nullptr);
    // Another cursor is set first and checked, so that the arrow seen after the paste must come
    // from the paste itself.
    SetCursor(*watch);
    ASSERT_FALSE(cursor_is_arrow());
    paste_selection();
    ASSERT_EQ(live_objects(), 2);
    EXPECT_TRUE(cursor_is_arrow()) << "no drawing window in front: the arrow";
}

TEST_F(Paste, AConnectorLeavingAContainerGetsATwinFromItsEdge)
{
    for (const UInt8 kind : {UInt8('A'), UInt8('S')}) {
        SCOPED_TRACE(kind);
        if (kind != 'A') { // a fresh drawing for each kind
            // The fixture's own functions are called by hand to get a new drawing within one test.
            // Indices from the previous round mean nothing afterwards.
            TearDown();
            SetUp();
        }
        const SInt16 box = add_entity(kind, 300, 100, "Box");
        rec(box).frame = Rect{280, 60, 400, 260};
        const SInt16 inside = add_entity('c', 320, 120, "inside");
        ASSERT_TRUE(container_add_member(inside, box));
        const SInt16 outside = add_entity('c', 320, 500, "outside");
        const SInt16 wire = connect(inside, outside);
        // The copied connector carries no twin, so the one found after the paste was made by the
        // paste.
        rec(wire).twin = kNoIndex;
        choose(box);
        rec(box).selection_state = kContainerChosen;
        // Together with the container chosen above, every object of the drawing is copied. The
        // record therefore numbers the pieces as the source does, and box, wire and outside can
        // serve as indices in the second model below.
        copy({inside, outside, wire});
        const SInt16 objects = live_objects();

        to_other_model();
        paste_selection();
        ASSERT_EQ(live_objects(), objects + 1) << "the pieces and the twin";
        ASSERT_EQ(rec(box).kind, kind);
        const SInt16 twin = rec(wire).twin;
        ASSERT_TRUE(object_exists(twin));
        // The pair refers to each other. The twin keeps the far end but starts at the container
        // instead of the member inside it.
        EXPECT_EQ(rec(twin).twin, wire);
        EXPECT_EQ(rec(twin).source_index, box) << "from the container's edge";
        EXPECT_EQ(rec(twin).entity_index, outside);
        EXPECT_EQ(object_record(wire)->container_index, box) << "the connector joins its source's container";
        // The twin stands in for the connector while the member is hidden in its compressed
        // container. Once the container is expanded the two swap visibility.
        EXPECT_EQ(rec(twin).story_shown, is_expanded_container(box) ? 0 : 1) << "shown while the box is compressed";
        EXPECT_NE(rec(wire).story_shown, rec(twin).story_shown) << "one of the pair is drawn at a time";
    }
}

TEST_F(Paste, ASectorArrivesWithItsContentsInsideItsNewFrame)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "an open frame" : "a closed frame");
        if (!open) { // a fresh drawing for the second case
            TearDown();
            SetUp();
        }
        const SInt16 sector = create_diagram_entity('g', Point{100, 100}, kNoIndex, false);
        const SInt16 inside = add_entity('s', 170, 200, "inside");
        add_entity('s', 500, 600, "outside");
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
        // The sector takes its contents from the drawing as it stands, so the stocks are created
        // and entered in the grid first.
        set_sector_holds_contents(sector);
        if (open)
            rec(sector).flag_word |= kFrameOpen;
        else
            rec(sector).flag_word &= SInt16(~kFrameOpen);
        // Only the sector is selected. The stock inside has to travel because the sector holds it,
        // not because it was chosen.
        choose(sector);
        copy_selection();
        // The selection is cleared by hand, so that what is selected after the paste is the
        // paste's own doing.
        rec(sector).selection_state = 0;
        specs().selection_count = 0;
        const SInt16 before = live_objects();

        paste_selection();
        // Two more objects: the stock at (500, 600) lies outside the sector and must not come
        // along.
        ASSERT_EQ(live_objects(), before + 2) << "the sector and what it holds";
        SInt16 copy_sector = -1, copy_inside = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            if (!object_exists(i) || i == sector || i == inside)
                continue;
            if (rec(i).kind == 'g')
                copy_sector = i;
            else if (rec(i).kind == 's' && entity_name(entity_of(i)) != "outside")
                copy_inside = i;
        }
        ASSERT_GE(copy_sector, 0);
        ASSERT_GE(copy_inside, 0);
        EXPECT_NE(entity_name(entity_of(copy_inside)), "inside") << "a name of its own";
        // The edges may touch, as the comparison is inclusive. It fails if the sector moved and
        // its contents did not, or the other way round.
        const Rect frame = rec(copy_sector).frame, held = member_model_rect(copy_inside);
        EXPECT_TRUE(held.top >= frame.top && held.left >= frame.left && held.bottom <= frame.bottom &&
                    held.right <= frame.right)
            << "the contents move with their sector";
        // A closed frame covers its contents, which then stay out of the selection.
        const std::vector<SInt16> want = open ? std::vector<SInt16>{copy_sector, copy_inside}
                                              : std::vector<SInt16>{copy_sector};
        EXPECT_EQ(selected(), want);
    }
}

TEST_F(Paste, AContainerArrivesHoldingCopiesOfItsMembers)
{
    const SInt16 box = add_entity('S', 300, 100, "Box");
    rec(box).frame = Rect{280, 60, 400, 260};
    const SInt16 a = add_entity('c', 320, 120, "a"), b = add_entity('c', 340, 160, "b");
    ASSERT_TRUE(container_add_member(a, box));
    ASSERT_TRUE(container_add_member(b, box));
    choose(box);
    rec(box).selection_state = kContainerChosen;
    copy({a, b});
    const SInt16 before = live_objects();

    paste_selection();
    ASSERT_EQ(live_objects(), before + 3);
    SInt16 copy_box = -1;
    std::vector<SInt16> members;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i) && i != box && rec(i).kind == 'S')
            copy_box = i;
    ASSERT_GE(copy_box, 0);
    // A second pass, because the container's new index must be known before members can be matched
    // to it. Copies that arrived without a container, or still pointing at the original, are left
    // out and make the count fall short of 2.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i) && rec(i).kind == 'c' && rec(i).container_index == copy_box)
            members.push_back(i);
    ASSERT_EQ(members.size(), size_t(2)) << "the copies, not the originals, are its members";
    for (SInt16 m : members) {
        EXPECT_NE(m, a);
        EXPECT_NE(m, b);
    }
    // Pasting adds members to the new container only; the originals' references must not be
    // redirected to it.
    EXPECT_EQ(rec(a).container_index, box) << "the originals stay where they were";
    EXPECT_EQ(rec(b).container_index, box);
    EXPECT_NE(entity_name(entity_of(copy_box)), "Box") << "a container name of its own";
}

TEST_F(Paste, IntoTheSameModelNamesAreMadeUniqueAndEquationsFollow)
{
    const SInt16 rate = add_entity('c', 200, 200, "rate");
    define(rate, "0.5");
    const SInt16 growth = add_entity('c', 200, 400, "growth");
    // RATE_X begins with the letters of rate in another case and is left out of the copy.
    // Replacing text by its beginning, or renaming variables that were not pasted, would show up
    // in this equation.
    define(growth, "rate*2 + RATE_X");
    const SInt16 extra = add_entity('c', 300, 400, "RATE_X");
    define(extra, "1");
    const SInt16 wire = connect(rate, growth);
    // The compiled lists are set before the copy, so that the record has an input of growth to
    // carry over.
    reads(growth, rate);
    copy({rate, growth, wire});
    const SInt16 before = live_objects();

    paste_selection();
    EXPECT_EQ(live_objects(), before + 3);
    const SInt16 rate2 = named("rate_2"), growth2 = named("growth_2");
    ASSERT_GE(rate2, 0);
    ASSERT_GE(growth2, 0);
    EXPECT_EQ(equation_of(growth2), "rate_2*2 + RATE_X") << "whole names only; RATE_X was not pasted";
    EXPECT_EQ(equation_of(growth), "rate*2 + RATE_X") << "the original is untouched";
    // The pasted connector joins the pasted converters.
    const SInt16 r2 = entity_diagram_object(rate2), g2 = entity_diagram_object(growth2);
    // A connector has no name to look up, so it is searched for by its two ends, both of which
    // must be pasted objects.
    bool joined = false;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i) && rec(i).kind == 'a' && rec(i).source_index == r2 && rec(i).entity_index == g2)
            joined = true;
    EXPECT_TRUE(joined);
    Entity_Handle g = entity_at(growth2);
    ASSERT_EQ((*g)->input_count, 1);
    // The input list holds entity indices. The pasted one must name the new rate; an index copied
    // unchanged would still point at the original.
    EXPECT_EQ(reinterpret_cast<SInt16 *>(*(*g)->inputs)[0], rate2);
    EXPECT_NE((*entity_at(rate2))->defined, 0) << "recompiled";
    EXPECT_EQ(rec(r2).location.v, rec(rate).location.v + 50) << "the first paste lands 50 below";

    // A second paste: "_3", and 50 further.
    paste_selection();
    // The same scrap is used again. Now rate and rate_2 are both taken, and the placement stands
    // at step 2, which gives 2 x 50 = 100 from the original.
    const SInt16 rate3 = named("rate_3");
    ASSERT_GE(rate3, 0);
    EXPECT_EQ(rec(entity_diagram_object(rate3)).location.v, rec(rate).location.v + 100);
}

TEST_F(Paste, FlowsWithoutTheirStocksComeFromCloudsAndDiscreteKindsBecomePlain)
{
    struct Case {
        UInt8 kind;
        UInt8 pasted;
    };
    for (const Case c : {Case{'f', 'f'}, Case{'k', 'f'}, Case{'u', 'f'}, Case{'y', 'f'}}) {
        SCOPED_TRACE(c.kind);
        ZeroScrap();
        const SInt16 source = add_entity('s', 100, 100, "source");
        const SInt16 f = flow(100, 200, "move", c.kind);
        // The flow and the stock are linked from both sides, so the pasted flow would show a
        // leftover link if the paste kept one to the missing stock.
        add_in_link(entity_of(f), entity_of(source));
        add_out_link(entity_of(source), entity_of(f));
        // Only the flow is copied. The stock at its start stays behind, and its other end was
        // never attached to anything.
        copy({f});
        deselect_all();
        paste_selection();
        SInt16 pasted = -1;
        // The paste leaves clouds as well as the flow, so the flow is picked out of the selection
        // by its kind.
        for (SInt16 o : selected())
            if (kind_in(rec(o).kind, kFlowKinds))
                pasted = o;
        ASSERT_GE(pasted, 0);
        const SInt16 e = entity_index_of_object(pasted);
        EXPECT_EQ((*entity_at(e))->kind, c.pasted);
        EXPECT_EQ((*entity_at(e))->in_link_count, 0) << "the stock did not travel";
        SInt16 clouds = 0;
        // A cloud's entity_index holds the object index of its flow. That keeps clouds from
        // earlier rounds out of the count, since the drawing is not renewed between rounds.
        for (SInt16 o = 0; o < object_slot_end(); ++o)
            if (object_exists(o) && rec(o).kind == 'd' && rec(o).entity_index == pasted)
                ++clouds;

        EXPECT_EQ(clouds, 2);
        // The next round's copy adds to the selection, so this round's pieces must not remain in
        // it.
        deselect_all();
    }
}

TEST_F(Paste, ADifferingSubscriptSetAsksOnceAndArrivesRenamed)
{
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    for (const char *label : {"north", "south"})
        insert_sset_label(set, sset_label_count(set), new_text_handle(label));
    append_sset(Sset_List_Handle(model_sset_list(model)), set);
    const SInt16 level = add_entity('c', 100, 100, "level");
    const SInt16 e = entity_of(level);
    (*entity_at(e))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(model, 1);
    // The variable has one dimension over the set. The dimension must be in the list before the
    // array information and the elements are built from it.
    append_subscript_dimension(list, set);
    (*entity_at(e))->array_info = new_array_info(list);
    ASSERT_TRUE(build_array_elements(e, list, false));
    define(level, "SUM(Region)");
    copy({level});

    // Each answer gets a model of its own, whose Region has three labels against the two copied
    // ones. The name is the same and the contents differ, which is what calls for the question.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        to_other_model();
        Sset_Handle own = new_sset();
        unprotect_sset(own);
        set_sset_name(own, new_text_handle("Region"));
        for (const char *label : {"a", "b", "c"})
            insert_sset_label(own, sset_label_count(own), new_text_handle(label));
        append_sset(Sset_List_Handle(model_sset_list(other)), own);
        shell->alerts.clear();
        // A single answer is supplied for the question.
        shell->answers = {confirm};
        const Point step = paste_placement().paste_step;
        paste_selection();
        SInt16 asked = 0;
        // Only alert 917 is counted, so other messages would not disturb the check that the
        // question comes once.
        for (const Recorded_Alert &a : shell->alerts)
            asked += a.alert_id == 917 ? 1 : 0;
        EXPECT_EQ(asked, 1);
        auto sets = Sset_List_Handle(model_sset_list(other));
        if (!confirm) {
            EXPECT_EQ(live_objects(), 0) << "declined: nothing is pasted";
            // A declined paste must leave no trace: no objects, no advance of the cascade and no
            // renamed set.
            EXPECT_EQ(paste_placement().paste_step.v, step.v);
            EXPECT_EQ(find_sset_by_name(sets, "Region_1"), nullptr);
        } else {
            // The target keeps its own Region, and the arriving set becomes Region_1. The equation
            // and the variable's dimension must both follow the new name.
            ASSERT_NE(find_sset_by_name(sets, "Region_1"), nullptr);
            const SInt16 pasted = named("level");
            ASSERT_GE(pasted, 0);
            EXPECT_EQ(equation_of(pasted), "SUM(Region_1)");
            // Compares handles, not names: the variable must use the very set in the model's list
            // and not a separate copy of it.
            EXPECT_EQ(subscript_dimension_set(entity_subscript_list(pasted), 0), find_sset_by_name(sets, "Region_1"));
        }
        // The first model is made current before the second is released, and the pointer is
        // cleared so that TearDown does not release it again.
        use(model);
        release_model(other);
        other = nullptr;
    }
}

TEST_F(Paste, AnAliasShowsTheExistingVariableAtHomeAndBecomesRealElsewhere)
{
    const SInt16 rate = add_entity('c', 100, 100, "growth");
    // Passing an existing entity index makes this object an alias: it shows the variable of rate
    // instead of getting a new one.
    const SInt16 ghost = create_diagram_entity('c', Point{200, 200}, entity_of(rate), false);
    copy({ghost});
    const SInt16 entities_before = SInt16(current_run_specs()->entity_count);
    paste_selection();
    EXPECT_EQ(current_run_specs()->entity_count, entities_before) << "no new variable at home";
    std::vector<SInt16> now = selected();
    ASSERT_EQ(now.size(), size_t(1));
    EXPECT_NE(rec(now[0]).alias_flag, 0);
    EXPECT_EQ(rec(now[0]).entity_index, rate);

    // The same scrap now meets a model that lacks the original, so the variable has to be created
    // from what the record carries.
    to_other_model();
    paste_selection();
    now = selected();
    ASSERT_EQ(now.size(), size_t(1));
    EXPECT_EQ(rec(now[0]).alias_flag, 0) << "a real variable in another model";
    EXPECT_EQ(entity_name(entity_index_of_object(now[0])), "growth");
}

TEST_F(Paste, OlderRecordsMoveFlowsAndDropRawOptionIndexes)
{
    const SInt16 f = flow(100, 200, "drain");
    (*entity_at(entity_of(f)))->option_entity_a = 0;
    (*entity_at(entity_of(f)))->flags = kFlagOptionEntityA;
    copy({f});
    const Bytes good = scrap_flavour(kScrapModel);
    ASSERT_GT(good.size(), size_t(30));
    struct Case {
        UInt16 version;
        SInt16 document_version;
        bool moved;
    };
    // The two version words vary independently. The record version decides the move: 1025 and 1026
    // shift the flow, 1536 and 1792 do not. The document version decides about the option index:
    // below 768 it is dropped, even for a 1792 record that is not moved.
    for (const Case c : {Case{1025, 700, true}, Case{1026, 800, true}, Case{1536, 800, false}, Case{1792, 700, false}}) {
        SCOPED_TRACE(c.version);
        to_other_model();
        // Without this the cascade would go on from round to round, and the fixed 50 in the
        // expected position would hold for the first one only.
        reset_paste_placement();
        Bytes b = as_version(good, c.version);
        // The document version sits at offset 24 of the header, apart from the record version at
        // offset 0 that as_version sets.
        put16(b, 24, c.document_version);
        put_flavour(kScrapModel, b);
        paste_selection();
        SInt16 pasted = -1;
        for (SInt16 o : selected())
            if (kind_in(rec(o).kind, kFlowKinds))
                pasted = o;
        ASSERT_GE(pasted, 0);
        // The pipe runs horizontally: an old record's flow sits 16 above it.
        const SInt16 expected = SInt16(100 + 50 - (c.moved ? 16 : 0));
        EXPECT_EQ(rec(pasted).location.v, expected);
        Entity_Handle e = entity_at(entity_index_of_object(pasted));
        if (c.document_version < 768) {
            EXPECT_EQ((*e)->option_entity_a, -1) << "a raw record index names nothing";
            EXPECT_EQ((*e)->flags & kFlagOptionEntityA, 0);
        }
        use(model);
        release_model(other);
        other = nullptr;
    }
}

TEST_F(Paste, ASingleButtonTakesThePictureAndNothingElseIsPasted)
{
    const SInt16 rate = add_entity('c', 100, 100, "rate");
    // Leaves a complete diagram record in the scrap, so there is something that would be pasted if
    // the selected button did not take precedence.
    copy({rate});
    deselect_all();
    const SInt16 button = add('N', 300, 300);
    rec(button).story_shown = 1;
    rec(button).selection_state = kSelectBit;
    // The button is made the only selected object by hand, with the state, the count and the last
    // selected index all agreeing.
    specs().selection_count = 1;
    specs().last_selected = button;
    static SInt16 filled = -1;
    // The static keeps its value after the test, so it is set back before the hook can write to
    // it.
    filled = -1;
    paste_hooks().paste_picture_into_object = [](SInt16 o) { filled = o; };
    const SInt16 before = live_objects();
    paste_selection();
    EXPECT_EQ(filled, button);
    EXPECT_EQ(live_objects(), before);
}

TEST_F(Paste, RefusalsFreeWhatWasReadAndStillPasteTheObjectStream)
{
    const SInt16 box = add_entity('S', 300, 100, "Box");
    rec(box).frame = Rect{280, 60, 400, 260};
    const SInt16 rate = add_entity('c', 100, 100, "rate");
    const SInt16 note = add('t', 150, 100);
    rec(note).frame = Rect{140, 60, 170, 160};
    rec(note).story_shown = 1;
    choose(box);
    rec(box).selection_state = kContainerChosen;
    // The text block goes into the object stream, separately from the model's record. This is why
    // each refused record below still has something left to paste.
    copy({rate, note});
    const Bytes good = scrap_flavour(kScrapModel);
    auto text_blocks = [] {
        size_t n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_kind(i) == 't';
        return n;
    };
    struct Case {
        const char *what;
        Bytes block;
        bool expanded;
        short alert;
        SInt16 item; // of list 1002; 0 for no message
    };
    Bytes other_version = good;
    // The length and the contents stay valid, so the version word alone must cause the refusal.
    put16(other_version, 0, 1800);
    const Case cases[] = {
        {"a version outside the list", other_version, false, kNoteAlert, 12},
        {"a container while containers are expanded", good, true, kNoteAlert, 21},
        {"a short block", Bytes(good.begin(), good.begin() + 29), false, 0, 0},
    };
    // The good block is refused only because containers are expanded. The last block is 29 bytes,
    // one short of the 30-byte header, and is passed over without a message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shell->alerts.clear();
        put_flavour(kScrapModel, c.block);
        expand_containers(c.expanded);
        // A step other than the starting one shows a reset as well as a wrong advance: the single
        // paste of the text block must give 4.
        paste_placement().paste_step = Point{3, 3};
        const SInt16 before = live_objects();
        const size_t notes = text_blocks();
        paste_selection();
        // Switched back at once, so that the checks and the next round run outside the expanded
        // mode.
        expand_containers(false);
        EXPECT_EQ(live_objects(), before + 1) << "nothing of the model pasted";
        EXPECT_EQ(text_blocks(), notes + 1) << "the text block of the object stream still lands";
        EXPECT_EQ(paste_placement().paste_step.v, 4) << "only the paste of the stream's own objects steps";
        EXPECT_EQ(paste_placement().paste_point.v, -1);
        if (c.item) {
            ASSERT_FALSE(shell->alerts.empty());
            EXPECT_EQ(shell->alerts.back().alert_id, c.alert);
            EXPECT_EQ(shell->alerts.back().text, string_list_text(1002, c.item));
        } else {
            EXPECT_TRUE(shell->alerts.empty());
        }
    }
}

TEST_F(Paste, TheNameOfAnObjectsOwnVariableIsFreeForIt)
{
    const SInt16 a = add_entity('c', 100, 100, "alpha");
    const SInt16 b = add_entity('c', 200, 100, "beta");
    // An object may keep the name its own variable already has, while the same name counts as
    // taken for another object. An empty name is refused for both reasons of use: it is not free
    // even though no variable holds it.
    EXPECT_TRUE(entity_name_free_for_object("alpha", a));
    EXPECT_FALSE(entity_name_free_for_object("alpha", b));
    EXPECT_TRUE(entity_name_free_for_object("gamma", b));
    EXPECT_FALSE(entity_name_free_for_object("", b));
}

} // namespace

namespace {

TEST_F(Paste, WithoutTheObjectStreamTheRecordStillPastes)
{
    const SInt16 rate = add_entity('c', 100, 100, "rate");
    define(rate, "0.5");
    copy({rate});
    dispose_scrap(); // the object stream is gone: no sets, no posters, no text blocks
    to_other_model();
    paste_selection();
    EXPECT_GE(named("rate"), 0);
    // A missing object stream is no error, so the user is told nothing.
    EXPECT_TRUE(shell->alerts.empty());
}

TEST_F(Paste, ACreationThatFailsPartWaySaysSoOnceAndKeepsWhatWasMade)
{
    std::vector<SInt16> made;
    for (SInt16 k = 0; k < 6; ++k)
        made.push_back(add_entity('c', SInt16(100 + 40 * k), 100, ("v" + std::to_string(k)).c_str()));
    for (SInt16 o : made)
        choose(o);
    copy_selection();
    paste_selection(); // once in full, so that what starts lazily has started
    const SInt16 before = live_objects();
    bool failed_once = false;
    // The allowances run 5, 12, 19 and so on, until one fails within the creation and gives the
    // message. Smaller ones may fail at another stage, with no such message, and the loop then
    // tries the next.
    for (int allowed = 5; allowed < 400 && !failed_once; allowed += 7) {
        shell->alerts.clear();
        memory_fail_after(allowed);
        paste_selection();
        // The limit is lifted before anything is checked, because the checks allocate memory too.
        memory_fail_after(-1);
        SInt16 told = 0;
        // Only the text of item 10 is counted. Several objects may fail in one paste, but the
        // message must appear once at most.
        for (const Recorded_Alert &a : shell->alerts)
            told += a.text == string_list_text(1002, 10) ? 1 : 0;
        EXPECT_LE(told, 1);
        if (told == 1) {
            failed_once = true;
            // Every object that stayed is whole: a live entity behind each pasted converter.
            for (SInt16 i = 0; i < object_slot_end(); ++i) {
                // Runs over the whole drawing, so it covers the pieces of the earlier rounds as
                // well as those of the paste that failed.
                if (object_exists(i) && rec(i).kind == 'c') {
                    EXPECT_NE(entity_at(entity_index_of_object(i)), nullptr) << i;
                }
            }
        }
    }
    EXPECT_TRUE(failed_once) << "some allowance fails inside the creation";
    // Not an exact count: what was made before the failure stays, and the rounds before it may
    // have added objects too.
    EXPECT_GE(live_objects(), before);
}

// Paste's seams to the layers above, checked with recording fakes: the per-kind fix-up of the
// variables of records older than 768, told whether the source document was 768 or newer, and
// the stop-watch setting applied again once stop-watch flows arrived.
// A block of an older version (136-byte objects, 468-byte entities): one converter "old".
Bytes old_block(UInt16 version, SInt16 document_version)
{
    const size_t object_size = 136, entity_size = 468;
    // The size is 30 + 136 + 468 + 4 = 638 bytes. Zero filling gives a value to every field that
    // is not set below.
    Bytes b(30 + object_size + entity_size + 4, 0);
    put16(b, 0, version);
    put16(b, 4, 1);
    put16(b, 10, 1);
    put16(b, 24, document_version);
    b[30] = 'c';
    b[30 + 11] = 1;
    put16(b, 30 + 2, 100);
    put16(b, 30 + 4, 100);
    put16(b, 30 + 56, -1);
    const size_t e = 30 + object_size;
    b[e] = 'c';
    put16(b, e + 2, 3);
    // The data begins at 30 + 136 + 468 = 634, straight after the one entity, and the name with
    // its closing zero takes the last four bytes.
    const size_t data = e + entity_size;
    b[data] = 'o', b[data + 1] = 'l', b[data + 2] = 'd', b[data + 3] = 0;
    return b;
}

std::vector<std::pair<SInt16, bool>> g_conversions;
int g_stop_watch_calls = 0;

// Adds recording hooks to the paste fixture, so that tests can see which variables were handed
// over for conversion and how often the stop-watch setting was applied.
class Paste_Seams : public Paste {
protected:
    void SetUp() override
    {
        // The base must come first, since it resets the paste hooks and would wipe out those set
        // below. Its TearDown resets them again.
        Paste::SetUp();
        g_conversions.clear();
        g_stop_watch_calls = 0;
        paste_hooks().convert_old_kind_data = [](SInt16 entity, bool newer) { g_conversions.push_back({entity, newer}); };
        paste_hooks().apply_stop_watch_setting = [] { ++g_stop_watch_calls; };
    }
    // Deselects after the copy, so that selected_entities afterwards sees the pasted pieces only.
    void copy_one(SInt16 object)
    {
        copy({object});
        deselect_all();
    }
    std::vector<SInt16> selected_entities()
    {
        std::vector<SInt16> out;
        // Aliases are left out because they have no variable of their own to report.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i) && rec(i).selection_state && rec(i).alias_flag == 0)
                out.push_back(entity_of(i));
        return out;
    }
};

TEST_F(Paste_Seams, OldRecordsHaveTheirVariablesConvertedTold768OrNewer)
{
    copy_one(add_entity('c', 100, 100, "rate"));
    struct Case {
        UInt16 version;
        SInt16 document_version;
        bool converted, newer;
    };
    // The record version decides whether there is a conversion, and the document version only sets
    // the flag passed along. Record 513 converts with false for document 700 and true for 800,
    // while record 768 does not convert even for document 700.
    for (const Case c : {Case{513, 700, true, false}, Case{513, 800, true, true}, Case{768, 700, false, false},
                         Case{1536, 1536, false, false}}) {
        SCOPED_TRACE(c.version);
        g_conversions.clear();
        const Bytes b = old_block(c.version, c.document_version);
        PutScrap(SInt32(b.size()), kScrapModel, b.data());
        paste_selection();
        const std::vector<SInt16> pasted = selected_entities();
        ASSERT_EQ(pasted.size(), size_t(1));
        if (c.converted) {
            ASSERT_EQ(g_conversions.size(), size_t(1));
            EXPECT_EQ(g_conversions[0].first, pasted[0]) << "the pasted variable, not the record";
            EXPECT_EQ(g_conversions[0].second, c.newer);
        } else {
            EXPECT_TRUE(g_conversions.empty());
        }
    }
}

TEST_F(Paste_Seams, StopWatchFlowsHaveTheSettingAppliedAgain)
{
    const SInt16 plain = add_entity('c', 100, 100, "rate");
    copy_one(plain);
    paste_selection();
    EXPECT_EQ(g_stop_watch_calls, 0) << "no stop-watch flow in the model";

    const SInt16 timed = add_entity('f', 300, 300, "timed");
    (*entity_at(entity_of(timed)))->flags = kFlagRestamp;
    // The flag was set directly on the entity, so the model's count has to be raised by hand to
    // agree with it. The paste then brings it from 1 to 2.
    current_run_specs()->flagged_entity_count = 1;
    copy_one(timed);
    paste_selection();
    EXPECT_EQ(g_stop_watch_calls, 1);
    EXPECT_EQ(current_run_specs()->flagged_entity_count, 2) << "the pasted flow is counted";
}

} // namespace
