// The sorted name index, the entity index by container and category, the dialog list and
// type-ahead, on a model built through the store and the definition routines.
#include "tests/dialogs/listing/listing_fixture.h"

#include "engine/compiler/lexer.h"
#include "store/model/deletion.h"

namespace {

using Names = std::vector<std::string>;

class EntityIndex : public ListingTest {
public:
    SInt16 box1 = -1, box2 = -1;

    // Top-level stocks, flows, converters (one with a graph), a sector and two containers with
    // members; names chosen so that creation order differs from name order.
    void build()
    {
        var('s', "Zebra");
        var('s', "apple");
        var('f', "Mid_flow");
        var('c', "rate");
        SInt16 graph = var('c', "Lookup");
        set_points(graph, 3);
        entity_index_remove(graph, false); // it changed category
        entity_index_add(graph);
        sector("Region", 20, 20);
        box2 = var('A', "Box2", 300, 300);
        box1 = var('A', "Box1", 300, 500);
        put_inside(var('c', "inner_b", 320, 320), box2);
        put_inside(var('s', "Inner_a", 320, 320), box2);
    }
};

TEST_F(EntityIndex, SteppingListsCategoriesByNameThenEachContainerWithItsMembers)
{
    build();
    EXPECT_EQ(walk(), (Names{"apple", "Zebra", "Mid_flow", "rate", "Lookup", "Region", "Box1", "Box2", "Inner_a",
                             "inner_b"}));
    EXPECT_EQ(walk(false), (Names{"apple", "Zebra", "Mid_flow", "rate", "Lookup", "Box1", "Box2", "Inner_a", "inner_b"}));
    // After the end the walk stays at the end.
    EXPECT_EQ(entity_index_next(), -1);
    // A rebuild from the entity table gives the same walk.
    rebuild_entity_index(model);
    EXPECT_EQ(walk(false), (Names{"apple", "Zebra", "Mid_flow", "rate", "Lookup", "Box1", "Box2", "Inner_a", "inner_b"}));
}

TEST_F(EntityIndex, AddRenameAndRemoveKeepTheOrder)
{
    build();
    const SInt16 apple = find_entity_by_name("apple");
    const SInt16 zebra = find_entity_by_name("ZEBRA");
    ASSERT_GE(apple, 0);
    ASSERT_GE(zebra, 0);
    struct Step {
        const char *what;
        void (*act)(EntityIndex &t, SInt16 apple, SInt16 zebra);
        Names walk;
    } steps[] = {
        {"a stock named like a filed one goes after it",
         [](EntityIndex &t, SInt16, SInt16) { t.var('s', "APPLE"); },
         {"apple", "APPLE", "Zebra", "Mid_flow", "rate", "Lookup", "Region", "Box1", "Box2", "Inner_a", "inner_b"}},
        {"adding a filed entity again changes nothing",
         [](EntityIndex &, SInt16 apple, SInt16) { entity_index_add(apple); },
         {"apple", "APPLE", "Zebra", "Mid_flow", "rate", "Lookup", "Region", "Box1", "Box2", "Inner_a", "inner_b"}},
        {"a rename moves the entity to its new place",
         [](EntityIndex &t, SInt16, SInt16 zebra) { t.rename(zebra, "Aardvark"); },
         {"Aardvark", "apple", "APPLE", "Mid_flow", "rate", "Lookup", "Region", "Box1", "Box2", "Inner_a", "inner_b"}},
        {"removing the only flow empties its category",
         [](EntityIndex &, SInt16, SInt16) { entity_index_remove(find_entity_by_name("Mid_flow"), false); },
         {"Aardvark", "apple", "APPLE", "rate", "Lookup", "Region", "Box1", "Box2", "Inner_a", "inner_b"}},
        {"a later add fills the category again",
         [](EntityIndex &t, SInt16, SInt16) { t.var('f', "a_flow"); },
         {"Aardvark", "apple", "APPLE", "a_flow", "rate", "Lookup", "Region", "Box1", "Box2", "Inner_a", "inner_b"}},
        {"a container removed with its group takes its members out of the walk",
         [](EntityIndex &t, SInt16, SInt16) { entity_index_remove(t.box2, true); },
         {"Aardvark", "apple", "APPLE", "a_flow", "rate", "Lookup", "Region", "Box1"}},
    };
    for (const Step &s : steps) {
        s.act(*this, apple, zebra);
        EXPECT_EQ(walk(), s.walk) << s.what;
    }
    EXPECT_TRUE(group_flow_list(kTopLevelGroup) && group_flow_list(kTopLevelGroup)->size() == 1);
    EXPECT_EQ(top_level_container_count(), 1);
}

TEST_F(EntityIndex, TheCompilerFindsARenamedVariableByItsNewNameOnly)
{
    build();
    const SInt16 rate = find_entity_by_name("rate");
    ASSERT_GE(rate, 0);
    EXPECT_EQ(find_entity_by_name("RATE"), rate) << "names differ only in case";
    rename(rate, "growth_rate");
    EXPECT_EQ(find_entity_by_name("rate"), -1);
    EXPECT_EQ(find_entity_by_name("growth_rate"), rate);
    EXPECT_EQ(find_entity_by_name("Growth_Rate"), rate);
    // A deleted variable is gone from the look-up and from the index.
    delete_diagram_object(object_of(rate));
    EXPECT_EQ(find_entity_by_name("growth_rate"), -1);
    EXPECT_EQ(walk(false), (Names{"apple", "Zebra", "Mid_flow", "Lookup", "Box1", "Box2", "Inner_a", "inner_b"}));
}

TEST_F(EntityIndex, AnArrayedEntityIsFiledOnceWithoutItsElements)
{
    const SInt16 shares = var('c', "shares");
    make_arrayed(shares, add_set("age", {"young", "old"}));
    rebuild_entity_index(model);
    EXPECT_EQ(sorted_names(), (Names{"shares"}));
    EXPECT_EQ(walk(), (Names{"shares"}));
    EXPECT_EQ(find_entity_by_name("shares"), shares);
    // An empty model: nothing sorted, nothing found.
    delete_diagram_object(object_of(shares));
    EXPECT_TRUE(sorted_entity_names().order.empty());
    EXPECT_EQ(sorted_entity_names().state, 2);
    EXPECT_EQ(find_entity_by_name("shares"), -1);
}

// A line break in a name sorts as the name is shown: an underscore for a converter, so that
// "a<break>z" files after "a_b" (a raw line break would sort before every letter), and the
// compiler finds it by the underscore.
TEST_F(EntityIndex, ANameWithALineBreakSortsAsItIsShown)
{
    var('c', "a_b");
    const SInt16 broken = var('c', "a\rz");
    var('c', "a_m");
    mark_entity_names_stale();
    EXPECT_EQ(sorted_names(), (Names{"a_b", "a_m", "a\rz"}));
    EXPECT_EQ(find_entity_by_name("A_Z"), broken);
}

TEST_F(EntityIndex, TheDialogListAnswersOnlyItsOwnRows)
{
    build();
    dialog_list_reset();
    for (SInt16 e = entity_index_next_non_sector(); e >= 0; e = entity_index_next_non_sector())
        if (kind(e) != 'A')
            dialog_list_append(e);
    ASSERT_EQ(dialog_list_count(), 7);
    EXPECT_EQ(entity_name(dialog_list_get(0)), "apple");
    EXPECT_EQ(entity_name(dialog_list_get(6)), "inner_b");
    EXPECT_EQ(dialog_list_get(-1), -1);
    EXPECT_EQ(dialog_list_get(7), -1);
}

// Type-ahead over a dialog list of every entity, keys typed at the given ticks.
class TypeAhead : public EntityIndex {
protected:
    UInt32 tick = 1000;
    void SetUp() override
    {
        EntityIndex::SetUp();
        for (const char *name : {"stock", "state", "Stack", "sink"})
            var('s', name);
        for (const char *name : {"start_rate", "speed"})
            var('c', name);
        dialog_list_reset();
        for (SInt16 e = entity_index_next(); e >= 0; e = entity_index_next())
            dialog_list_append(e);
    }
    SInt16 type(char c, SInt16 row, UInt32 after = 2)
    {
        tick += after;
        EventRecord event{};
        event.what = keyDown;
        event.message = UInt8(c);
        event.when = Event_Long(tick);
        return type_ahead_key(&event, row, nullptr);
    }
    std::string at(SInt16 row) { return row < 0 ? "<none>" : entity_name(dialog_list_get(row)); }
};

TEST_F(TypeAhead, QuickKeysExtendTheTextAndAPauseStartsAnew)
{
    // Rows: sink, Stack, state, stock, speed, start_rate.
    SInt16 row = type('s', -1);
    EXPECT_EQ(at(row), "sink");
    row = type('t', row);
    EXPECT_EQ(at(row), "Stack") << "the first name beginning ST";
    row = type('o', row);
    EXPECT_EQ(at(row), "stock");
    // A pause longer than a double-click starts a new text, searched in the stock category first.
    row = type('s', row, GetDblTime() + 1);
    EXPECT_EQ(at(row), "sink");
    row = type('p', row);
    EXPECT_EQ(at(row), "speed") << "found in another category of the group";
    // A key that cannot stand in a name changes nothing.
    EXPECT_EQ(type('+', row), row);
}

TEST_F(TypeAhead, ATextBeforeEveryNameSelectsTheFirstEntryAndTheSeventyFirstKeyIsIgnored)
{
    SInt16 row = type('a', 0);
    EXPECT_EQ(at(row), "sink") << "the first listed entry of the selected row's category";
    for (int i = 1; i < 70; ++i)
        row = type('z', row);
    const SInt16 before = row;
    EXPECT_EQ(type('s', row), before);
}

} // namespace
