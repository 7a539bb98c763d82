/*
 * Exercises arrayed entities from the building of their elements to their deletion. Tests make
 * subscript sets in the Model's list, build an entity over them, then edit a set, the entity or an
 * edit log and read back element names, equations, counts and flags. A set edit needs two things
 * in step, the set itself and the elements of the entities using it; some tests do both by hand
 * and others let apply_sset_edit_log do it. Hooks placed in the service tables are lambdas without
 * captures, so those that record calls write to static variables that the test sets up first.
 */
#include "array_fixture.h"
#include "store/model/deletion.h"
#include "store/model/links.h"

#include <algorithm>
#include <vector>

namespace {

// Gathers names in the order of the element walk. The vector travels through the walk's untyped
// argument, and the callback returns true so that the walk goes on to the next element.
std::vector<std::string> element_names(SInt16 a)
{
    std::vector<std::string> out;
    for_each_array_element(
        a,
        [](SInt16 x, void *v) {
            static_cast<std::vector<std::string> *>(v)->push_back(entity_name(x));
            return true;
        },
        &out);
    return out;
}

// An index with no entity gives an empty string instead of following a null handle.
std::string equation_of(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    return e ? text_of((*e)->equation) : std::string();
}

// The length goes through SInt16, so the text must stay below 32768 characters.
void set_equation(SInt16 index, const char *text)
{
    set_entity_equation(entity_at(index), text, SInt16(std::strlen(text)));
}

// The last dimension turns fastest, so with 2 rows and 3 columns the element at row 1, column 2 is
// number 1 * 3 + 2 = 5 counting from 0, the last of the six.
TEST_F(ArrayTest, ElementsAreBuiltInOdometerOrderAsRows)
{
    Sset_Handle ab = labelled("R", {"a", "b"});
    Sset_Handle xyz = labelled("C", {"x", "y", "z"});
    SInt16 v = arrayed('c', "v", {ab, xyz});
    ASSERT_TRUE(array_elements_ready(v));
    EXPECT_EQ(array_element_count(v), 6);
    const std::vector<std::string> expected = {"v[a,x]", "v[a,y]", "v[a,z]", "v[b,x]", "v[b,y]", "v[b,z]"};
    EXPECT_EQ(element_names(v), expected);
    EXPECT_EQ(entity_name(array_element_at(v, 1, 2)), "v[b,z]");
    EXPECT_EQ(array_owner_of_member(array_element_at(v, 1, 2)), v);
    // One arrayed entity over the set counts as one user, however many elements it has.
    EXPECT_EQ(sset_user_count(ab), 1);
    Subscript_List t = tuple({{ab, -1}, {xyz, 0}});
    EXPECT_EQ(array_element_for_tuple(v, t), -1); // a set-name value addresses no element
    // Labels count from 0, so 2 is one past the last label of R and addresses no element either.
    set_subscript_value(t, 0, 2);
    EXPECT_EQ(array_element_for_tuple(v, t), -1);
    dispose_subscript_list(t);
}

// The label goes into the set first and the elements follow, since the new elements take their
// names from the set's labels.
TEST_F(ArrayTest, InsertingLabelsAddsColumnsAndRows)
{
    Sset_Handle r = labelled("R", {"a", "b"});
    Sset_Handle c = labelled("C", {"x", "y", "z"});
    SInt16 v = arrayed('c', "v", {r, c});
    // The set keeps the label handle when the insertion succeeds, so it is not disposed of here.
    ASSERT_TRUE(insert_sset_label(c, 1, new_text_handle("w")));
    ASSERT_TRUE(insert_array_element(v, c, 1));
    // A new column adds one element to each of the 2 rows, 6 + 2 = 8. The new row below then adds
    // one for each of the 4 columns, 8 + 4 = 12.
    EXPECT_EQ(array_element_count(v), 8);
    EXPECT_EQ(entity_name(array_element_at(v, 0, 1)), "v[a,w]");
    EXPECT_EQ(entity_name(array_element_at(v, 1, 1)), "v[b,w]");
    ASSERT_TRUE(insert_sset_label(r, 0, new_text_handle("o")));
    ASSERT_TRUE(insert_array_element(v, r, 0));
    EXPECT_EQ(entity_name(array_element_at(v, 0, 0)), "v[o,x]");
    EXPECT_EQ(entity_name(array_element_at(v, 0, 3)), "v[o,z]");
    EXPECT_EQ(array_element_count(v), 12);
}

// One call has to grow every dimension that uses the set: 2 by 2 becomes 3 by 3, so 4 elements
// become 9, including the corner where both subscripts are new.
TEST_F(ArrayTest, BothDimensionsOnOneSetGrowBoth)
{
    Sset_Handle s = labelled("S", {"a", "b"});
    SInt16 m = arrayed('c', "m", {s, s});
    ASSERT_TRUE(insert_sset_label(s, 2, new_text_handle("c")));
    ASSERT_TRUE(insert_array_element(m, s, 2));
    EXPECT_EQ(array_element_count(m), 9);
    EXPECT_EQ(entity_name(array_element_at(m, 2, 2)), "m[c,c]");
    EXPECT_EQ(entity_name(array_element_at(m, 0, 2)), "m[a,c]");
}

TEST_F(ArrayTest, RemovingTheLastIndexMovesValuesToTheNewLast)
{
    Sset_Handle s = labelled("S", {"a", "b", "c"});
    SInt16 v = arrayed('c', "v", {s});
    // The entity's own subscript value is set to the index about to go. Left at 2 it would point
    // past the two labels that remain, so the removal moves it to 1.
    set_subscript_value(entity_subscript_list(v), 0, 2);
    SInt16 gone = array_element_at(v, 2, 0);
    // Here the elements go first and the label after them, the reverse of an insertion.
    remove_array_element(make_ref(sim(), v), s, 2);
    remove_sset_label(s, 2);
    EXPECT_FALSE(entity_index_valid(gone));
    EXPECT_EQ(array_element_count(v), 2);
    EXPECT_EQ(subscript_value(entity_subscript_list(v), 0), 1);
}

// The log holds a rename followed by a removal of the same set, and the entries must take effect
// in that order for the equation to end up with the new name.
TEST_F(ArrayTest, ChangeLogRemovesASetAndRenamesUsers)
{
    Sset_Handle s = labelled("Region", {"n", "s"});
    SInt16 v = arrayed('c', "v", {s});
    SInt16 u = make('c');
    set_equation(u, "SUM(v[Region]) + Region");
    Model_Index ref = make_ref(sim(), u);
    (void)ref;
    Sset_Edit_Log_Handle log = new_sset_edit_log();
    Handle new_name = new_text_handle("Area");
    ASSERT_TRUE(log_sset_edit(log, kSsetRenamed, sset_position(sets, s), 0, new_name));
    DisposeHandle(new_name);
    ASSERT_TRUE(log_sset_edit(log, kSsetRemoved, sset_position(sets, s), 0, nullptr));
    // Written after the rename was logged and still rewritten, because logging changes nothing
    // until the log is applied.
    set_equation(v, "Region * 2");
    static std::vector<SInt16> redrawn;
    redrawn.clear();
    drawing_services().inval_object = [](SInt16 object) { redrawn.push_back(object); };
    // Taken before the log is applied, so the redraw can be compared with the object the entity
    // had while it was arrayed.
    const SInt16 v_object = entity_diagram_object(v);
    ASSERT_GE(v_object, 0);
    apply_sset_edit_log(log, sets);
    dispose_sset_edit_log(log);
    EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), v_object), redrawn.end()) << "its array mark goes";
    EXPECT_EQ(sset_list_count(sets), 0);
    Entity_Handle e = entity_at(v);
    // Losing its set turns the entity into a plain one: the array information is gone and it
    // counts as undefined until its equation is settled again.
    EXPECT_EQ((*e)->array_kind, kPlainEntity);
    EXPECT_EQ((*e)->array_info, nullptr);
    EXPECT_EQ((*e)->defined, 0);
    EXPECT_EQ(equation_of(v), "Area * 2"); // renamed before the set went away
}

TEST_F(ArrayTest, ReplacingALabelRewritesElementNamesAndVariants)
{
    Sset_Handle s1 = labelled("Set1", {"Old", "p"});
    Sset_Handle s2 = labelled("Set2", {"b", "q"});
    SInt16 x = arrayed('c', "x", {s1, s2});
    SInt16 d = make('c');
    SInt16 element = array_element_at(x, 0, 0);
    // d reads the element and x.
    for (SInt16 source : {element, x}) {
        Entity_Handle se = entity_at(source);
        // The link is written by hand as a list holding one 2-byte entity index.
        Handle deps = NewHandle(2);
        *reinterpret_cast<SInt16 *>(*deps) = d;
        (*se)->dependents = deps;
        (*se)->dependent_count = 1;
    }
    // The equation mixes a label, a star and a set name as subscripts. Where Old stands in the
    // first dimension it becomes New; x[*,b] and x[Set1,b] do not name the label and must come
    // through unchanged.
    set_equation(d, "x[Old,b] + x[Old, *] + x[Old, Set2] + x[*,b] + x[Set1,b]");
    Sset_Edit_Log_Handle log = new_sset_edit_log();
    Handle label = new_text_handle("New");
    log_sset_edit(log, kLabelReplaced, sset_position(sets, s1), 0, label);
    DisposeHandle(label);
    // The pages that show an element and the device that drives it show its new name.
    static std::vector<SInt16> graphs, tables, devices;
    graphs.clear();
    tables.clear();
    devices.clear();
    pad_services().refresh_graphs_of_entity = [](SInt16 e) { graphs.push_back(e); };
    pad_services().refresh_tables_of_entity = [](SInt16 e) { tables.push_back(e); };
    drawing_services().inval_object = [](SInt16 object) { devices.push_back(object); };
    static SInt16 linked;
    // Static because the hook below compares against it without captures. The hook gives object 7
    // of the interface drawing for this element and no object for other entities.
    linked = element;
    static Drawing_Handle interface_drawing;
    interface_drawing = new_drawing_model(0, nullptr);
    ASSERT_NE(interface_drawing, nullptr);
    story_services().linked_object_ref = [](Handle, SInt16 e) {
        return e == linked ? Model_Index{interface_drawing, 7} : Model_Index{nullptr, kNoIndex};
    };
    apply_sset_edit_log(log, sets);
    dispose_sset_edit_log(log);
    // Taken out before the drawing is disposed of, since the hook hands out that drawing.
    story_services().linked_object_ref = nullptr;
    EXPECT_EQ(entity_name(element), "x[New,b]");
    EXPECT_EQ(equation_of(d), "x[New,b] + x[New, *] + x[New, Set2] + x[*,b] + x[Set1,b]");
    EXPECT_NE(std::find(graphs.begin(), graphs.end(), element), graphs.end());
    EXPECT_NE(std::find(tables.begin(), tables.end(), element), tables.end());
    EXPECT_EQ(std::count(devices.begin(), devices.end(), SInt16(7)), 2) << "before and after the rename";
    dispose_drawing_model(interface_drawing);
}

TEST_F(ArrayTest, NameSubstitutionSkipsCommentsAndWritesBreaksAsUnderscores)
{
    struct Case {
        const char *text, *old_name, *new_name, *expected;
    };
    // Names match as whole words, so birthrate2 is left alone, and text in braces is comment and
    // stays as written. The carriage return in the new name becomes an underscore, which keeps it
    // one name in the equation.
    const Case cases[] = {
        {"birth rate * 2 {birth rate} + birthrate2", "birth rate", "new\rrate", "new_rate * 2 {birth rate} + birthrate2"},
        // Keywords between names stay words of their own.
        {"IF x > 0 THEN x ELSE x AND y", "x", "z", "IF z > 0 THEN z ELSE z AND y"},
        {"NOT x OR x", "x", "z", "NOT z OR z"},
    };
    for (const Case &c : cases) {
        SInt16 e = make('c');
        set_equation(e, c.text);
        ASSERT_TRUE(rewrite_equation_name(e, c.old_name, c.new_name)) << c.text;
        EXPECT_EQ(equation_of(e), c.expected) << c.text;
    }
}

TEST_F(ArrayTest, ElementNamesAreBoundedAndRefusedPastTheLimit)
{
    // The name would be v[ plus 200 characters, a comma, 60 more and a closing bracket: 264
    // characters in all.
    std::string long_label(200, 'L');
    Sset_Handle a = labelled("A", {long_label.c_str()});
    Sset_Handle b = labelled("B", {std::string(60, 'M').c_str()});
    SInt16 v = make('c');
    Entity_Handle e = entity_at(v);
    (*e)->array_kind = kArrayedEntity;
    // Set up by hand because arrayed() returns the entity and not the result of building its
    // elements, which is what is tested here.
    Subscript_List list = new_subscript_list(model, 2);
    append_subscript_dimension(list, a);
    append_subscript_dimension(list, b);
    (*entity_at(v))->array_info = new_array_info(list);
    // Taken before the attempt, to show that the refusal comes before any element gets a slot.
    SInt32 slots = specs()->entity_slot_count;
    EXPECT_FALSE(build_array_elements(v, list, false));
    EXPECT_EQ(specs()->entity_slot_count, slots); // nothing was created
    EXPECT_FALSE(array_elements_ready(v));
    EXPECT_EQ(shell.alerts.size(), 1u);
}

TEST_F(ArrayTest, ElementCountBeyondTheIndexSpaceIsRefused)
{
    // 200 by 200 is 40000 elements, more than the 32767 that a SInt16 entity index can reach. Each
    // set is acceptable alone; it is the product that must be checked.
    Sset_Handle a = numbered("A", 1, 200);
    Sset_Handle b = numbered("B", 1, 200);
    SInt16 v = make('c');
    (*entity_at(v))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(model, 2);
    append_subscript_dimension(list, a);
    append_subscript_dimension(list, b);
    (*entity_at(v))->array_info = new_array_info(list);
    EXPECT_FALSE(build_array_elements(v, list, false));
    EXPECT_EQ(shell.alerts.size(), 1u);
}

TEST_F(ArrayTest, ConstantListIsAllConstantAndUndefinedElementsAreFound)
{
    Sset_Handle s = labelled("S", {"a", "b", "c"});
    SInt16 v = arrayed('c', "v", {s});
    // One bracketed list gives each element its own value, and such a list counts as constant even
    // though it is not a single number.
    set_equation(v, "[1, 2, 3]");
    EXPECT_TRUE(array_all_constant(v));
    set_elements_defined(v, 1);
    // -1 means that no element is undefined. Clearing the middle one then shows that the search
    // does not stop at the first element.
    EXPECT_EQ(first_undefined_element(v), -1);
    (*entity_at(array_element_at(v, 1, 0)))->defined = 0;
    EXPECT_EQ(first_undefined_element(v), array_element_at(v, 1, 0));
}

TEST_F(ArrayTest, DistributingTheTextSubstitutesSetNamesPerDimension)
{
    Sset_Handle r = labelled("Region", {"north", "south"});
    Sset_Handle y = numbered("Year", 1, 2);
    SInt16 v = arrayed('c', "v", {r, y});
    // Set names are replaced by the element's own subscripts, inside brackets and outside them.
    // Element (1, 0) is south and year 1, as the numbered set starts at 1, so the bare Year
    // becomes 1 too.
    set_equation(v, "pop[Region, Year] * Year");
    distribute_array_equation(v);
    EXPECT_EQ(equation_of(array_element_at(v, 1, 0)), "pop[south, 1] * 1");
}

TEST_F(ArrayTest, DeletingAnArrayedEntityDeletesItsElementsAndShrinksTheTable)
{
    Sset_Handle s = labelled("S", {"a", "b"});
    SInt16 v = arrayed('c', "v", {s});
    // One slot for the arrayed entity and one for each of its two elements. Deletion frees all
    // three, and the slot count falls back to 0 because nothing in use remains behind them.
    EXPECT_EQ(specs()->entity_slot_count, 3);
    EXPECT_EQ(delete_entity_with_links(v), v);
    EXPECT_EQ(specs()->entity_slot_count, 0);
    EXPECT_EQ(specs()->entity_count, 0);
    EXPECT_EQ(sset_user_count(s), 0);
}

TEST_F(ArrayTest, DeletionAnswersMinusOneForFreeSlotsAndKeepsOutOfRangeIndexes)
{
    SInt16 a = make('c');
    // A second entity behind the first keeps the table from shrinking past a, so a remains a free
    // slot inside the table instead of an index out of range.
    SInt16 b = make('c');
    EXPECT_EQ(delete_entity_with_links(a), a);
    EXPECT_EQ(delete_entity_with_links(a), -1); // free slot
    // Indexes outside the table come back as they were given, so the answer alone does not show
    // that something was deleted.
    EXPECT_EQ(delete_entity_with_links(-5), -5);
    EXPECT_EQ(delete_entity_with_links(200), 200);
    EXPECT_EQ(delete_entity_with_links(b), b);
    set_simulation_model(nullptr);
    EXPECT_EQ(delete_entity_with_links(0), -1); // no table
    // The model is put back so that what runs after the test finds it current again.
    set_simulation_model(sim());
}

TEST_F(ArrayTest, DeletingAnInputLeavesDependentsUndefined)
{
    SInt16 input = make('c');
    SInt16 user = make('c');
    Entity_Handle i = entity_at(input);
    // Both ends of the link are written by hand: the input lists its dependent and the dependent
    // lists its input. Deletion must undo the second list as well, or the dependent would keep the
    // index of a freed slot.
    Handle deps = NewHandle(2);
    *reinterpret_cast<SInt16 *>(*deps) = user;
    (*i)->dependents = deps;
    (*i)->dependent_count = 1;
    Entity_Handle u = entity_at(user);
    Handle ins = NewHandle(2);
    *reinterpret_cast<SInt16 *>(*ins) = input;
    (*u)->inputs = ins;
    (*u)->input_count = 1;
    (*u)->defined = 1;
    delete_entity_with_links(input);
    EXPECT_EQ((*entity_at(user))->defined, 0);
    EXPECT_EQ((*entity_at(user))->input_count, 0);
}

TEST_F(ArrayTest, DeletionIsRefusedWhileARunIsGoing)
{
    SInt16 c = make('c');
    // While the hook answers 2 the deletion is refused and the entity keeps its slot. After the
    // reset the same call on the same object succeeds.
    deletion_services().run_state = []() -> SInt16 { return 2; };
    SInt16 object = entity_diagram_object(c);
    EXPECT_FALSE(delete_diagram_object(object));
    EXPECT_TRUE(entity_index_valid(c));
    reset_deletion_services();
    EXPECT_TRUE(delete_diagram_object(object));
    EXPECT_FALSE(entity_index_valid(c));
}


TEST_F(ArrayTest, ChangeLogInsertsALabelAndRenamesEveryElement)
{
    Sset_Handle s = labelled("S", {"a", "b"});
    SInt16 v = arrayed('c', "v", {s});
    (*entity_at(v))->defined = 1;
    Sset_Edit_Log_Handle log = new_sset_edit_log();
    Handle label = new_text_handle("o");
    // Position 0 puts the new label ahead of the others, so the elements for a and b must move on
    // by one and still carry their own labels.
    ASSERT_TRUE(log_sset_edit(log, kLabelInserted, sset_position(sets, s), 0, label));
    DisposeHandle(label); // the log holds its own copy
    apply_sset_edit_log(log, sets);
    dispose_sset_edit_log(log);
    const std::vector<std::string> expected = {"v[o]", "v[a]", "v[b]"};
    EXPECT_EQ(element_names(v), expected);
    // The entity was marked defined before the edit; a new element without a settled equation
    // makes the whole array undefined again.
    EXPECT_EQ((*entity_at(v))->defined, 0);
}

TEST_F(ArrayTest, ArrayedFlowsAndStocksFitByTheirSets)
{
    // Both sets have the same range, so a difference in the results comes from which set it is,
    // the number of dimensions or the kind, never from size.
    Sset_Handle a = numbered("A", 1, 3);
    Sset_Handle b = numbered("B", 1, 3);
    Subscript_List on_a = tuple({{a, 0}});
    Subscript_List on_b = tuple({{b, 0}});
    // The same two sets in both orders. The pair does not fit, so the order of the dimensions
    // matters between two 2-D lists.
    Subscript_List ab = tuple({{a, 0}, {b, 0}});
    Subscript_List ba = tuple({{b, 0}, {a, 0}});
    struct Case { Subscript_List source; UInt8 source_kind; Subscript_List target; UInt8 target_kind; bool fits; };
    const Case cases[] = {
        {on_a, 's', on_a, 's', true},
        {on_a, 's', on_b, 's', true},  // two 1-D lists between ordinary stocks
        {ab, 's', ba, 's', false},     // two different 2-D lists
        {on_a, 's', ab, 's', true},    // A is among the target's sets
        {ab, 's', on_b, 's', true},
        {on_a, 'l', ab, 's', false},   // a conveyor source needs fewer target dimensions
        {ab, 'l', on_a, 's', true},
        {ab, 's', on_a, 'z', false},   // an oven target needs more target dimensions
    };
    for (const Case &c : cases)
        EXPECT_EQ(arrays_compatible(c.source, c.source_kind, nullptr, false, c.target, c.target_kind), c.fits)
            << dimension_count(c.source) << c.source_kind << dimension_count(c.target) << c.target_kind;
    for (Subscript_List l : {on_a, on_b, ab, ba})
        dispose_subscript_list(l);
}

} // namespace

namespace {

// Treats every compiled equation as a constant (the store tests run without the compiler): an
// element is constant once it has tokens.
void constants_by_tokens()
{
    engine_services().is_constant_equation = [](Handle tokens, SInt16) { return tokens != nullptr; };
    // Answers 1 without compiling anything, so this hook leaves the tokens that a test places by
    // hand as they are.
    engine_services().recompile_entity = [](SInt16) { return SInt16(1); };
}

// Gives the entity zeroed x and y tables of 8 bytes a point. The count and both handles are set
// together because the code under test reads the count as well as the handles.
void give_gf(SInt16 index, SInt16 points)
{
    Entity_Handle e = entity_at(index);
    (*e)->gf_x = NewHandleClear(points * 8);
    (*e)->gf_y = NewHandleClear(points * 8);
    (*e)->gf_point_count = points;
}

} // namespace

// Resetting an element keeps its graphical function only when its arrayed entity has one
// equation for all and a graphical function per element; everything else of the definition goes.
TEST_F(ArrayTest, ResettingElementsKeepsOnlyTheGraphicalFunctionsTheArrayGivesEach)
{
    Sset_Handle s = labelled("S", {"a", "b"});
    struct Case {
        SInt16 options;
        bool keeps;
    } cases[] = {{0, false}, {kOptionOwnGf, true}, {kOptionOwnGf | kOptionOwnEquations, false}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // Each round makes another entity in the same model, so the names run g0, g1, g2 to stay
        // distinct.
        const std::string name = "g" + std::to_string(n++);
        SInt16 v = arrayed('c', name.c_str(), {s});
        (*entity_at(v))->entity_options = c.options;
        const SInt16 x = array_element_at(v, 0, 0);
        // The element gets an equation, a graphical function, a document and the defined mark, so
        // that the reset has something to clear in each part of the definition.
        set_equation(x, "7");
        give_gf(x, 3);
        (*entity_at(x))->document = NewHandleClear(4);
        (*entity_at(x))->document_length = 3;
        (*entity_at(x))->defined = 1;
        EXPECT_EQ(entity_has_gf(v), c.options == kOptionOwnGf) << "the array answers for its first element";
        reset_array_elements(v);
        Entity_Handle e = entity_at(x);
        // The point count and the handle are checked separately, since a count left behind without
        // its table would send later code to a null handle.
        EXPECT_EQ((*e)->gf_point_count > 0, c.keeps);
        EXPECT_EQ((*e)->gf_x != nullptr, c.keeps);
        EXPECT_EQ((*e)->document, nullptr);
        EXPECT_EQ((*e)->document_length, 0);
        EXPECT_EQ((*e)->defined, 0);
        EXPECT_NE(equation_of(x), "7") << "the default equation again";
    }
}

TEST_F(ArrayTest, ElementsChangeKindAndLoseTheirGraphicalFunctions)
{
    Sset_Handle s = labelled("S", {"a", "b", "c"});
    SInt16 v = arrayed('c', "v", {s});
    for (SInt16 r = 0; r < 3; ++r)
        give_gf(array_element_at(v, r, 0), 2);
    dispose_elements_gf(v);
    for (SInt16 r = 0; r < 3; ++r) {
        EXPECT_EQ((*entity_at(array_element_at(v, r, 0)))->gf_point_count, 0);
        EXPECT_EQ((*entity_at(array_element_at(v, r, 0)))->gf_x, nullptr);
    }
    std::vector<std::pair<SInt16, UInt8>> changed;
    // The hook cannot capture the local vector, so it reaches it through this static pointer,
    // which is set before the call.
    static std::vector<std::pair<SInt16, UInt8>> *seen;
    seen = &changed;
    deletion_services().change_entity_kind = [](SInt16 e, UInt8 k) { seen->push_back({e, k}); };
    change_elements_kind(v, 'h');
    deletion_services().change_entity_kind = nullptr;
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[2], std::make_pair(array_element_at(v, 2, 0), UInt8('h')));
    // With the hook set back to null the change still has to happen, by writing the new letter
    // straight into the element.
    change_elements_kind(v, 'E');
    EXPECT_EQ((*entity_at(array_element_at(v, 1, 0)))->kind, 'E') << "without the hook the letter is stored";
}

// The constant elements of an arrayed flow take their conveyor's transit time (an oven's cook
// time); a varying element keeps its equation.
TEST_F(ArrayTest, ConstantFlowElementsTakeTheirSourcesTime)
{
    constants_by_tokens();
    Sset_Handle s = labelled("S", {"a", "b"});
    SInt16 f = arrayed('k', "f", {s});
    SInt16 conveyor = create_entity('l', false);
    // The conveyor's time is read from stock_params[0] and the oven's from stock_params[2], so x0
    // should get 4.5 and x1 0.25.
    SInt16 oven = create_entity('z', false);
    (*entity_at(conveyor))->stock_params[0] = 4.5;
    (*entity_at(oven))->stock_params[2] = 0.25;
    const SInt16 x0 = array_element_at(f, 0, 0), x1 = array_element_at(f, 1, 0);
    // Each element is linked to its own stock, so the time is looked up element by element and not
    // once for the whole flow.
    ASSERT_TRUE(add_in_link(x0, conveyor));
    ASSERT_TRUE(add_in_link(x1, oven));
    (*entity_at(x0))->tokens = NewHandleClear(8);
    (*entity_at(x1))->tokens = NewHandleClear(8);
    set_element_flow_constants(f);
    EXPECT_EQ(equation_of(x0), "4.5");
    EXPECT_EQ(equation_of(x1), "0.25");
    // Without tokens x1 no longer counts as constant. The oven's time is then changed to 9, so a
    // wrong second write would show as 9 in place of 0.25.
    DisposeHandle((*entity_at(x1))->tokens);
    (*entity_at(x1))->tokens = nullptr; // varies now
    (*entity_at(oven))->stock_params[2] = 9;
    set_element_flow_constants(f);
    EXPECT_EQ(equation_of(x1), "0.25");
    reset_engine_services();
}

TEST_F(ArrayTest, AnElementLinkedToAnotherProgramMarksTheArray)
{
    constants_by_tokens();
    Sset_Handle s = labelled("S", {"a", "b"});
    SInt16 v = arrayed('c', "v", {s});
    // Static so that the hook can see them. It reports a link for exactly one pair of entity and
    // key, which the test changes between calls.
    static SInt16 linked_entity, linked_key;
    shell_services().entity_has_dde_link = [](short e, short key) { return e == linked_entity && key == linked_key; };
    const SInt16 x = array_element_at(v, 1, 0);
    linked_entity = x;
    linked_key = 0;
    EXPECT_FALSE(array_element_has_dde_link(v)) << "key 0 counts only for a constant element";
    (*entity_at(x))->tokens = NewHandleClear(8);
    EXPECT_TRUE(array_element_has_dde_link(v));
    // Back to a varying element, to show that key 1 does not depend on the element being constant.
    DisposeHandle((*entity_at(x))->tokens);
    (*entity_at(x))->tokens = nullptr;
    linked_key = 1;
    EXPECT_TRUE(array_element_has_dde_link(v)) << "key 1 counts for any element";
    EXPECT_FALSE(array_element_has_dde_link(x)) << "an element is not an array";
    shell_services().entity_has_dde_link = nullptr;
    reset_engine_services();
}

// After the dialog: each element takes the kind choice, the in-links on a connector cycle are
// marked undefined, and the poster goes to every element.
TEST_F(ArrayTest, ApplyingToElementsPassesTheChoicesOn)
{
    Sset_Handle s = labelled("S", {"a", "b"});
    SInt16 v = arrayed('s', "v", {s});
    SInt16 input = create_entity('c', false);
    (*entity_at(input))->defined = 1;
    const SInt16 x0 = array_element_at(v, 0, 0);
    // Only the first element gets the link, and its input was marked defined beforehand, so a
    // change of that mark can be seen.
    ASSERT_TRUE(add_in_link(x0, input));
    (*entity_at(v))->poster = NewHandleClear(6);
    (*entity_at(v))->poster_state = 5;
    (*entity_at(v))->poster_step = 2;
    static int kinds_applied;
    kinds_applied = 0;
    Array_Element_Hooks &hooks = array_element_hooks();
    hooks.apply_kind_choice = [](SInt16, UInt8 kind) { kinds_applied += kind == 's'; };
    // Reports every pair as lying on a cycle, so whether the input is marked depends on the flags
    // passed below.
    hooks.entity_on_circular_path = [](SInt16, SInt16) { return true; };
    hooks.clone_poster = [](Handle p) {
        Handle copy = p;
        // HandToHand replaces the handle in the local variable with a new copy, so the entity's
        // own poster is left untouched and the element owns what is returned.
        HandToHand(&copy);
        return copy;
    };
    // With both flags false the kind choice is still passed on, once for each of the 2 elements,
    // while links and posters stay as they are. The second call turns both on.
    apply_to_elements(v, false, false);
    EXPECT_EQ(kinds_applied, 2);
    EXPECT_EQ((*entity_at(input))->defined, 1) << "links are left alone unless asked";
    EXPECT_EQ((*entity_at(x0))->poster, nullptr);
    apply_to_elements(v, true, true);
    EXPECT_EQ((*entity_at(input))->defined, 0);
    for (SInt16 r = 0; r < 2; ++r) {
        Entity_Handle e = entity_at(array_element_at(v, r, 0));
        ASSERT_NE((*e)->poster, nullptr);
        EXPECT_NE((*e)->poster, (*entity_at(v))->poster) << "a copy of its own";
        EXPECT_EQ((*e)->poster_state, 5u);
        EXPECT_EQ((*e)->poster_step, 2);
    }
    // Puts the default hooks back, since the table is shared and would otherwise carry these
    // lambdas into later tests.
    hooks = Array_Element_Hooks{};
}
