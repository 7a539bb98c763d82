/*
 * Exercises the life of a model's entities: creation with defaults and names, lookup by index,
 * deletion, and the diagram objects and menu items that go with them. Tests create through
 * create_entity or create_diagram_entity, which answer an index or -1, then read the record
 * through entity_at and the totals through specs(). Numbered names come from one counter in the
 * model, so the order of creation within a test decides the names it expects. Failures of memory
 * are forced with memory_fail_after, and alerts, menu and palette calls are read back from what
 * the shell recorded. The closing test uses the texts of the real resource file.
 */
#include "model_fixture.h"

#include "store/model/links.h"
#include "store/model/numbers.h"
#include "toolbox/resources.h"

#include <cmath>
#include <vector>

namespace {

using EntityTest = ModelTest;

// Each row creates one entity and compares its whole starting state. The two rows for 's' differ
// only in cant_go_neg_default: with 1 the flags are 3, with 0 they are 2, so the lowest bit
// follows the setting. The rows for 'l', 'q' and 'z' keep 2 even with the setting at 1.
TEST_F(EntityTest, NewEntitiesTakeTheDefaultsOfTheirKind)
{
    struct Case {
        UInt8 kind;
        SInt16 cant_go_neg;
        SInt16 flags;
        const char *equation;
    };
    const Case cases[] = {
        {'s', 1, 3, "{ INITIAL VALUE }"},
        {'s', 0, 2, "{ INITIAL VALUE }"},
        {'l', 1, 2, "{ INITIAL VALUE }"},
        {'q', 1, 2, "{ INITIAL VALUE }"},
        {'z', 1, 2, "{ INITIAL VALUE }"},
        {'A', 1, 0, "{ INITIAL VALUE }"},
        {'c', 1, 0, "{ PLACE RIGHT HAND SIDE OF EQUATION HERE... }"},
        {'f', 1, 0, "{ PLACE RIGHT HAND SIDE OF EQUATION HERE... }"},
        {'g', 1, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, char(c.kind)) + " cant_go_neg " + std::to_string(c.cant_go_neg));
        // Both settings must be in place before the creation: the first feeds the flags, and the
        // second starts at 1 so that the 0 expected further down can only come from create_entity.
        specs()->cant_go_neg_default = c.cant_go_neg;
        specs()->all_defined = 1;
        SInt16 index = create_entity(c.kind, false);
        ASSERT_GE(index, 0);
        const entity_struct *e = *entity_at(index);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->flags, c.flags);
        EXPECT_EQ(text_of(e->equation), c.equation);
        // The length is that of the text alone, without a terminator.
        EXPECT_EQ(e->equation_length, SInt16(std::strlen(c.equation)));
        EXPECT_EQ(e->object_index, -1);
        EXPECT_EQ(e->option_entity_a, -1);
        EXPECT_EQ(e->option_entity_b, -1);
        EXPECT_EQ(e->sector, -1);
        EXPECT_EQ(e->conversion_value, 1.0);
        EXPECT_TRUE(is_undefined(e->end_value));
        EXPECT_TRUE(is_undefined(e->display_value));
        EXPECT_EQ(e->stock_params[3], plus_infinity());
        // The pattern is not regular: 1 at positions 0, 2, 4 and 8, and 0 at the others, which is
        // why each value is compared by its position.
        const double stats[] = {1, 0, 1, 0, 1, 0, 0, 0, 1, 0};
        for (int i = 0; i < kStatValueCount; ++i)
            EXPECT_EQ(e->stat_values[i], stats[i]) << "stat " << i;
        EXPECT_EQ(e->device_ref.container, nullptr);
        EXPECT_EQ(e->device_ref.index, -1);
        EXPECT_EQ(e->model, sim());
        EXPECT_EQ(e->index, index);
        EXPECT_EQ(specs()->all_defined, 0);
        // The function that answers the flags for a kind must agree with the record just made; it
        // is asked while the row's cant_go_neg_default is still set.
        EXPECT_EQ(default_entity_flags(c.kind), c.flags);
    }
}

// Covers which kinds draw a number and which do not. The first 's' takes 1, the next five
// creations leave the counter there, and so 'c' becomes Noname 2 and 'f' Noname 3. The 'h' entity
// has a fixed name and keeps it even when no default name is asked for.
TEST_F(EntityTest, DefaultNamesComeFromStringList1000)
{
    struct Case {
        UInt8 kind;
        bool no_default_name;
        const char *name;
        SInt32 counter_after;
    };
    // Runs in order: the counter carries from one case to the next.
    const Case cases[] = {
        {'s', false, "Noname 1", 1},
        {'S', false, "", 1},          // containers never take a number
        {'g', false, "", 1},          // nor do sectors
        {'h', false, "Graph helper", 1},
        {'h', true, "Graph helper", 1},
        {'s', true, "", 1},           // nameless with the flag; the counter stays
        {'c', false, "Noname 2", 2},
        {'f', false, "Noname 3", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, char(c.kind)) + (c.no_default_name ? " without name" : ""));
        SInt16 index = create_entity(c.kind, c.no_default_name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(entity_name(index), c.name);
        EXPECT_EQ((*entity_at(index))->name_length, SInt16(std::strlen(c.name)));
        EXPECT_EQ(specs()->default_name_counter, c.counter_after);
    }
    // This answer comes from the names present; those without a number, such as Graph helper, do
    // not raise it.
    EXPECT_EQ(highest_default_name_number(), 3);
}

TEST_F(EntityTest, DefaultNameUsesTheCounterPlusOne)
{
    // No entity exists yet, so 42 can only come from the counter and not from a search of the
    // names in use.
    specs()->default_name_counter = 41;
    SInt16 index = create_entity('c', false);
    EXPECT_EQ(entity_name(index), "Noname 42");
}

// First fails the very first allocation, then moves the point of failure one allocation further on
// each round until a creation gets through. A refusal at any point must leave the table as empty
// as it was.
TEST_F(EntityTest, OutOfMemoryAndFullTableAreReportedAndAnswerMinusOne)
{
    memory_fail_after(0); // the record itself
    EXPECT_EQ(create_entity('s', false), -1);
    // A negative value turns the forced failures off again.
    memory_fail_after(-1);
    ASSERT_TRUE(shell.alerted(kNoteAlert));
    EXPECT_EQ(shell.last_text(), "Not enough memory for another variable.");

    // Every later allocation failing in turn: each refusal is told and leaves no entity behind.
    bool table_refused = false;
    SInt16 index = -1;
    // Round n lets n allocations succeed and fails the one after. The bound of 20 ends the loop
    // should no creation ever succeed; index then stays -1 and the check after the loop reports
    // it.
    for (long n = 1; index < 0 && n < 20; ++n) {
        size_t alerts = shell.alerts.size();
        memory_fail_after(n);
        index = create_entity('s', false);
        // Turned off straight away, so that create_entity alone runs under the limit and not the
        // checks that follow.
        memory_fail_after(-1);
        if (index >= 0)
            break;
        // Exactly one alert for each refusal: none would hide the failure, and two would tell the
        // user twice.
        ASSERT_EQ(shell.alerts.size(), alerts + 1) << "allocation " << n;
        // The refusals do not all have the same text. This remembers whether at least one of them
        // was about room in the table, which is required after the loop.
        table_refused |= shell.last_text() == "The model has no room for another variable.";
        EXPECT_EQ(specs()->entity_count, 0) << "allocation " << n;
        // When the first index equals the end, a walk over the entities finds nothing, so no
        // half-made record is left in a slot.
        EXPECT_EQ(first_entity_index(sim()), entity_index_end(sim()));
    }
    EXPECT_TRUE(table_refused);
    ASSERT_GE(index, 0);
    // The number is taken from the counter instead of being fixed at 1, so the test leaves open
    // whether refused attempts use up numbers.
    EXPECT_EQ(entity_name(index), "Noname " + std::to_string(specs()->default_name_counter));
}

TEST_F(EntityTest, FreedSlotsAreReusedLowestFirstAndTheCountIsKept)
{
    SInt16 a = create_entity('s', false), b = create_entity('c', false), c = create_entity('f', false);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    delete_entity(c);
    delete_entity(a);
    // Slots and entities are counted apart: with 0 and 2 freed, the table still spans three slots
    // but holds one entity.
    EXPECT_EQ(specs()->entity_slot_count, 3);
    EXPECT_EQ(specs()->entity_count, 1);
    EXPECT_FALSE(entity_index_valid(a));
    // Slot 2 was freed before slot 0, yet 0 is handed out first. Then 2 is filled, and only when
    // no gap is left does the table grow to slot 3.
    EXPECT_EQ(create_entity('c', false), 0);
    EXPECT_EQ(create_entity('c', false), 2);
    EXPECT_EQ(create_entity('c', false), 3);
}

// Hangs a block on each owning field that is set here and then deletes the entity once. The
// contents of the blocks do not matter, only that they are released.
TEST_F(EntityTest, DeletingFreesEverythingTheRecordOwns)
{
    SInt16 index = create_entity('s', false);
    entity_struct *e = *entity_at(index);
    e->inputs = NewHandle(4);
    e->input_count = 2;
    e->document = NewHandle(6);
    e->document_length = 5;
    e->tokens = NewHandle(8);
    e->token_count = 2;
    e->gf_x = NewHandle(16);
    e->gf_y = NewHandle(16);
    e->gf_point_count = 2;
    e->run_histories = NewHandleClear(sizeof(run_handle) * 2);
    // Fetched again after the allocations, because a relocatable block may move when memory is
    // allocated.
    e = *entity_at(index);
    // The block holds two run_handles while the capacity says 10, so a walk over the runs has to
    // stop at the count; going by the capacity would read past the end.
    e->history_count = 2;
    e->history_capacity = 10;
    auto *runs = reinterpret_cast<run_handle *>(*e->run_histories);
    runs[0].data = NewHandle(80);
    // The first run keeps the null extra it got from the cleared block and the second gets one
    // below, so runs with and without it are both freed.
    runs[1].data = NewHandle(80);
    runs[1].extra = NewHandle(8);
    e = *entity_at(index);
    // The flag and the model's count of flagged entities are set to agree by hand. Deleting a
    // flagged entity must lower that count, or it would go on counting one that no longer exists.
    e->flags |= kFlagRestamp;
    specs()->flagged_entity_count = 1;
    delete_entity(index);
    EXPECT_EQ(specs()->flagged_entity_count, 0);
    EXPECT_EQ(specs()->entity_count, 0);
    EXPECT_FALSE(entity_index_valid(index));
    // The leak checker of the checked build finds anything left behind.
}

TEST_F(EntityTest, QueriesOnInvalidIndicesNeverFail)
{
    SInt16 index = create_entity('s', false);
    // Two negative values, the first index past the only entity, and the largest a 16-bit index
    // can hold.
    for (SInt16 bad : {SInt16(-1), SInt16(-300), SInt16(index + 1), SInt16(32767)}) {
        EXPECT_FALSE(entity_index_valid(bad));
        EXPECT_EQ(entity_at(bad), nullptr);
        EXPECT_EQ(entity_diagram_object(bad), -1);
    }
    // Without a simulation model even the index that was good above is invalid, and creation
    // answers -1.
    set_simulation_model(nullptr);
    EXPECT_FALSE(entity_index_valid(index));
    EXPECT_EQ(create_entity('s', false), -1);
}

TEST_F(EntityTest, DiagramEntityGetsItsObjectAndASectorItsTitle)
{
    SInt16 object = create_diagram_entity('s', Point{20, 30}, kNoIndex, false);
    ASSERT_GE(object, 0);
    // create_diagram_entity answers the index of the object, not of the entity, so it has to be
    // converted before entity_at can use it.
    SInt16 entity = object_to_entity_index(model, object);
    ASSERT_TRUE(entity_index_valid(entity));
    EXPECT_EQ((*entity_at(entity))->object_index, object);
    EXPECT_EQ(entity_diagram_object(entity), object);
    // A Point lists v before h, so 30 in Point{20, 30} is the horizontal place.
    EXPECT_EQ((*object_handle(layer(), object))->location.h, 30);

    // A sector takes the title of its frame, which the editing code has set on the new object.
    editing_services().new_diagram_object = [](UInt8 kind, Point where, SInt16 e, bool in) -> SInt16 {
        // Takes the place of the editing code: it makes the object, ties it to the entity and
        // gives it a title before create_diagram_entity goes on to name the sector.
        Object_Handle o = new_object_record(kind);
        (*o)->entity_index = e;
        (*o)->text = NewHandle(8);
        // Six bytes are copied, the five letters and a terminator, while the text length counts
        // only the letters.
        std::memcpy(*(*o)->text, "Sales\0", 6);
        (*o)->text_length = 5;
        return add_drawing_object(current_drawing_model(), o);
    };
    SInt16 sector = create_diagram_entity('g', Point{0, 0}, kNoIndex, false);
    EXPECT_EQ(entity_name(object_to_entity_index(model, sector)), "Sales");
    // The stock above took number 1, and a sector named from its title takes none.
    EXPECT_EQ(specs()->default_name_counter, 1);
}

TEST_F(EntityTest, GhostPointsAtTheAliasedObjectOnlyInTheCurrentDrawing)
{
    SInt16 original = create_diagram_entity('A', Point{0, 0}, kNoIndex, false);
    (*object_handle(layer(), original))->colour_index = 7;
    SInt16 entity = object_to_entity_index(model, original);

    // Passing an existing entity where the other calls pass kNoIndex makes a ghost of it instead
    // of a new entity.
    SInt16 ghost = create_diagram_entity('A', Point{50, 50}, entity, false);
    const diagram_struct *g = *object_handle(layer(), ghost);
    EXPECT_NE(g->alias_flag, 0);
    // In a ghost this field holds the index of the original's object, not of an entity;
    // object_to_entity_index follows it to reach the entity.
    EXPECT_EQ(g->entity_index, original);
    EXPECT_EQ(g->colour_index, 7);
    EXPECT_EQ(g->flag_word & kGhostContainer, kGhostContainer);
    const diagram_struct *o = *object_handle(layer(), original);
    // The tie runs both ways: the original lists the ghost among its attachments, so either can be
    // found from the other.
    ASSERT_EQ(o->attach_count, 1);
    EXPECT_EQ(reinterpret_cast<SInt16 *>(*o->attachments)[0], ghost);
    EXPECT_EQ(object_to_entity_index(model, ghost), entity); // a ghost stands for its entity
    EXPECT_EQ(specs()->entity_count, 1);

    // In another drawing the ghost has nothing to point at.
    Drawing_Handle process = process_layer_drawing(model);
    set_drawing_model(process);
    SInt16 far_ghost = create_diagram_entity('c', Point{5, 5}, entity, false);
    const diagram_struct *f = *object_handle(process, far_ghost);
    EXPECT_EQ(f->entity_index, -1);
    EXPECT_EQ(f->colour_index, 0);
    // The original still has only the first ghost attached, since the one in the other drawing is
    // not tied to it.
    EXPECT_EQ((*object_handle(layer(), original))->attach_count, 1);
}

TEST_F(EntityTest, MenuItemsFollowTheEntityCount)
{
    // Static, because the lambda below captures nothing and could not reach a local variable. A
    // static outlives the test body, hence the clearing.
    static std::vector<std::tuple<int, int, bool>> menu;
    menu.clear();
    shell_extras().enable_menu_item = [](SInt16 m, SInt16 i, bool on) { menu.emplace_back(m, i, on); };
    SInt16 index = create_entity('c', false);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.back(), std::make_tuple(406, 11, true));
    ASSERT_FALSE(shell.palette_buttons.empty());
    // The palette button moves the other way from the menu item: false while an entity exists,
    // true once none is left.
    EXPECT_EQ(shell.palette_buttons.back(), std::make_pair(short(1), false));
    delete_entity(index);
    // After the deletion the test asks for the update itself before it looks at the recorded calls
    // again.
    update_entity_menu_items();
    EXPECT_EQ(menu.back(), std::make_tuple(406, 11, false));
    EXPECT_EQ(shell.palette_buttons.back(), std::make_pair(short(1), true));
}

TEST_F(EntityTest, ABatchUpdatesTheMenuItemsOnceWhenItsOutermostBracketCloses)
{
    static std::vector<std::tuple<int, int, bool>> menu;
    menu.clear();
    shell_extras().enable_menu_item = [](SInt16 m, SInt16 i, bool on) { menu.emplace_back(m, i, on); };
    {
        Entity_Menu_Batch outer;
        {
            Entity_Menu_Batch inner;
            for (int i = 0; i < 3; ++i)
                create_entity('c', false);
        }
        // The inner bracket has closed by now, and that alone must not send the updates.
        EXPECT_TRUE(menu.empty()) << "held back while a bracket is open";
    }
    // Three creations lead to one call for each of the two items, not three.
    EXPECT_EQ(menu, (std::vector<std::tuple<int, int, bool>>{{406, 1, true}, {406, 11, true}}));
    menu.clear();
    { Entity_Menu_Batch idle; }
    EXPECT_TRUE(menu.empty()) << "a bracket that was asked nothing runs nothing";
}

TEST_F(EntityTest, ThirtyThousandEntitiesAreCreatedQueriedAndFreed)
{
    constexpr int kCount = 30000;
    // The answer must equal the loop counter, so the slots fill without gaps. The largest index,
    // 29999, still fits in 16 bits.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(create_entity(i % 3 ? 'c' : 's', false), i);
    EXPECT_EQ(specs()->entity_count, kCount);
    EXPECT_EQ(entity_name(kCount - 1), "Noname 30000");
    int seen = 0;
    for (SInt16 i = first_entity_index(sim()); i != entity_index_end(sim()); i = next_entity_index(sim(), i))
        ++seen;
    EXPECT_EQ(seen, kCount);
    EXPECT_EQ(highest_default_name_number(), kCount);
    // Frees the even slots, which leaves 15000 entities in the odd ones and makes 0 the lowest
    // free slot for the creation below.
    for (int i = 0; i < kCount; i += 2)
        delete_entity(SInt16(i));
    EXPECT_EQ(specs()->entity_count, kCount / 2);
    EXPECT_EQ(create_entity('c', false), 0);
    // The rest goes with the model (and the leak checker sees that nothing stays).
}

} // namespace

namespace {

// The texts of the resource file itself: default names and equations from string list 1000.
TEST_F(EntityTest, DefaultNamesFromTheResourceFile)
{
    SInt16 file = InitResources();
    ASSERT_GT(file, 0) << "VAVIDED.RSR beside the test program";
    UseResFile(file);
    // With the lookup taken away, the names and equations come from the resource file made current
    // above.
    set_string_lookup(nullptr);
    Str255 format;
    GetIndString(format, 1000, 22);
    ASSERT_GE(format[0], 2);
    // A Str255 keeps its length in byte 0 and its text from byte 1. The last two characters are
    // left out as the place of the number, so what remains with 1 added is the first expected
    // name.
    std::string prefix(reinterpret_cast<char *>(format + 1), format[0] - 2);

    SInt16 s = create_entity('s', false);
    SInt16 c = create_entity('c', false);
    EXPECT_EQ(entity_name(s), prefix + "1");
    EXPECT_EQ(entity_name(c), prefix + "2");
    Str255 stock_equation, equation;
    // String 23 is the equation of the 's' entity and string 24 that of the 'c' entity, so the two
    // kinds must not be given the same index.
    GetIndString(stock_equation, 1000, 23);
    GetIndString(equation, 1000, 24);
    EXPECT_EQ(text_of((*entity_at(s))->equation), std::string(reinterpret_cast<char *>(stock_equation + 1), stock_equation[0]));
    EXPECT_EQ(text_of((*entity_at(c))->equation), std::string(reinterpret_cast<char *>(equation + 1), equation[0]));
    EXPECT_EQ(highest_default_name_number(), 2);
    CloseResFile(file);
}

} // namespace
