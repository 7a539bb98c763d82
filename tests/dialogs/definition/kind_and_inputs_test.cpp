// Kind changes of variables and the inputs the dialogs list.
#include "tests/dialogs/definition_fixture.h"

#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/graphical/gf_table.h"
#include "engine/compiler/compiler.h"

namespace {

using KindChange = DefinitionTest;
using EntityInputs = DefinitionTest;

TEST_F(KindChange, FlagBitsSurviveByTheKeepMask)
{
    // The new flags are the old ones cut down by a mask that depends on the kinds. From 'o' to 'u'
    // 0x000C becomes 0x0004; from 'f' to 'b' 0x08A0 becomes 0x0080, losing both 0x0020 and 0x0800.
    struct Case { UInt8 from, to; SInt16 flags, expected; } cases[] = {
        {'o', 'u', 0x0004 | 0x0008, 0x0004},   // the outflow-order option stays between queue outflows
        {'f', 'm', 0x0004 | 0x0800, 0x0800},   // ... not into a conveyor outflow, which keeps its condition
        {'f', 'x', 0x0004 | 0x2000, 0x0004 | 0x2000},
        {'f', 'k', 0x0020 | 0x0040, 0x0020 | 0x0040},
        {'f', 'b', 0x0020 | 0x0800 | 0x0080, 0x0080},
    };
    for (const Case &c : cases) {
        SInt16 e = var(c.from, "flow");
        (*entity_at(e))->flags = c.flags;
        change_entity_kind(e, c.to);
        EXPECT_EQ(kind(e), c.to);
        EXPECT_EQ((*entity_at(e))->flags, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(rec(object_of(e)).kind, c.to) << "the object follows";
    }
    SInt16 s = var('q', "Q");
    // Set before the change, because the stock takes its default flags when its kind is set.
    current_run_specs()->cant_go_neg_default = 1;
    change_entity_kind(s, 's');
    EXPECT_EQ((*entity_at(s))->flags, 0x0003); // the defaults of a stock
    change_entity_kind(9999, 's'); // nothing for an invalid index
}

TEST_F(KindChange, QueueOutflowsAreDefinedUnlessTheyReadAnInput)
{
    SInt16 q = var('q', "Queue"), out = var('f', "out"), rate = var('c', "rate");
    pipe(q, out, -1);
    // out has neither an equation nor a connector, and as a queue outflow it needs neither: it
    // counts as defined at once.
    change_entity_kind(out, 'o');
    EXPECT_EQ(defined(out), 1);
    change_entity_kind(out, 'f');
    SInt16 other = var('f', "other");
    pipe(q, other, -1);
    wire(rate, other);
    change_entity_kind(other, 'o');
    EXPECT_EQ(defined(other), 0); // it reads rate, but does not convert by it
    // Back to 'f' first, so that the next change to 'o' judges the status anew, this time with
    // rate as the conversion variable. An input that only converts does not stand in the way.
    change_entity_kind(other, 'f');
    (*entity_at(other))->conversion_mode = kConversionEntity;
    (*entity_at(other))->conversion_value = rate;
    change_entity_kind(other, 'o');
    EXPECT_EQ(defined(other), 1);
}

TEST_F(KindChange, LeakageAndConveyorOutflowsCheckTheirRange)
{
    current_run_specs()->dt = 0.25;
    // With dt at 0.25, 'k' takes 0 and 1 themselves but nothing tried outside them, while 'm' and
    // 'y' need at least dt: 0.25 passes, 0.2 does not.
    struct Case { UInt8 kind; const char *text; SInt16 expected; } cases[] = {
        {'k', "1", 1}, {'k', "0", 1}, {'k', "1.5", 0}, {'k', "-0.1", 0},
        {'m', "0.25", 1}, {'m', "0.2", 0}, {'y', "3", 1}, {'y', "0.1", 0},
    };
    for (const Case &c : cases) {
        SInt16 f = var('f', "leak");
        // Compiled directly and then marked defined by hand, so that the kind change alone decides
        // whether the status survives.
        ASSERT_EQ(compile_equation(c.text, f, nullptr, 0), 1);
        (*entity_at(f))->defined = 1;
        change_entity_kind(f, c.kind);
        EXPECT_EQ(defined(f), c.expected) << c.kind << " = " << c.text;
    }
}

TEST_F(KindChange, AnUndefinedConveyorOutflowTakesTheTransitTime)
{
    SInt16 belt = var('l', "Belt"), unload = var('f', "unload");
    pipe(belt, unload, -1);
    (*entity_at(belt))->stock_params[kParamTransitTime] = 4;
    // unload has no equation, so the kind change writes the belt's transit time into it as the
    // text "4" and defines it. It finds the belt through the pipe, which therefore has to exist
    // first.
    change_entity_kind(unload, 'm');
    EXPECT_EQ(equation(unload), "4");
    EXPECT_EQ(defined(unload), 1);
    SInt16 oven = var('z', "Oven"), release = var('f', "release");
    pipe(oven, release, -1);
    (*entity_at(oven))->stock_params[kParamInflowLimit] = 2.5; // the cook time
    // An outflow of a 'z' stock takes its value from a different parameter than that of an 'l'
    // stock, here 2.5.
    change_entity_kind(release, 'y');
    EXPECT_EQ(equation(release), "2.5");
}

TEST_F(KindChange, AQueueMarksTheConveyorsItFeeds)
{
    SInt16 s = var('s', "S"), load = var('f', "load"), belt = var('l', "Belt");
    pipe(s, load, belt);
    // The change reaches through the flow load to the belt and sets the flag there.
    // mark_l_stock_inputs does the same directly, and with false it takes the flag off.
    change_entity_kind(s, 'q');
    EXPECT_TRUE((*entity_at(belt))->flags & kFlagBudgetPerTime);
    mark_l_stock_inputs(s, false);
    EXPECT_FALSE((*entity_at(belt))->flags & kFlagBudgetPerTime);
    mark_l_stock_inputs(s, true);
    EXPECT_TRUE((*entity_at(belt))->flags & kFlagBudgetPerTime);
}

TEST_F(KindChange, AKindNoDeviceCanDriveDropsTheLinkAndSaysSo)
{
    SInt16 f = var('f', "speed"), s = var('s', "Level");
    // Both variables count as driven by a device. The link of speed survives the change to 'b' and
    // is dropped at 'm', with an alert that names the variable.
    record.linked_in_play = {f, s};
    change_entity_kind(f, 'b'); // still driven
    EXPECT_TRUE(record.dropped_controller.empty());
    change_entity_kind(f, 'm');
    EXPECT_EQ(record.dropped_controller, std::vector<SInt16>{f});
    ASSERT_FALSE(shell.alerts.empty());
    EXPECT_EQ(shell.alerts.back().alert_id, kStopAlert);
    EXPECT_NE(shell.alerts.back().text.find("speed"), std::string::npos);
    // The constant has to be in place before the change to 'q', since it is what lets the link
    // stay. The list of dropped links keeps its single entry, speed.
    ASSERT_EQ(define(s, "10"), 1);
    change_entity_kind(s, 'q'); // a queue with a constant may be driven
    EXPECT_EQ(record.dropped_controller.size(), 1u);
}

TEST_F(KindChange, FinishingAStockAsAQueueRekindsItsFlows)
{
    SInt16 s = var('s', "S"), in = var('f', "in"), out = var('f', "out");
    pipe(-1, in, s);
    pipe(s, out, -1);
    begin_definition_dialog(s, nullptr, nullptr, nullptr);
    char text[] = "0";
    ASSERT_EQ(set_entity_equation_text(s, 'q', text, nullptr, 0), 1);
    // Finishing needs the slot, so it comes before the end. It carries the new kind on to the
    // flows: the inflow keeps 'f', the outflow becomes 'o'.
    finish_entity_definition(s);
    end_definition_dialog();
    EXPECT_EQ(kind(s), 'q');
    EXPECT_EQ(kind(in), 'f');
    EXPECT_EQ(kind(out), 'o');
    EXPECT_EQ(record.stored_parameters, std::vector<SInt16>{s});
}

TEST_F(EntityInputs, InputsAreGroupedThenSortedAndDuplicatesStay)
{
    SInt16 target = var('f', "target");
    SInt16 zeta = var('s', "Zeta"), alpha = var('s', "alpha");
    SInt16 flow = var('f', "drain"), conv = var('c', "beta"), graph = var('c', "curve");
    // The table puts this converter in a group of its own, after the plain converters.
    ASSERT_TRUE(create_default_gf_table(graph, false));
    // Wired out of order and with beta twice, so the expected list shows the sorting. alpha comes
    // before Zeta because case does not count; by character code the capital Z would be first.
    // Each connector of beta gives its own entry.
    for (SInt16 from : {graph, conv, flow, zeta, alpha, conv})
        wire(from, target);
    Handle inputs = nullptr;
    SInt16 count = 0;
    collect_entity_inputs(target, &inputs, &count);
    EXPECT_EQ(list_of(inputs, count), (std::vector<SInt16>{alpha, zeta, flow, conv, conv, graph}));
    // The list belongs to the caller, who disposes of it before the handle variable is used again.
    DisposeHandle(inputs);
    // Through a chain of connectors, to where the information comes from.
    SInt16 reader = var('c', "reader");
    SInt16 first = wire(alpha, target);
    // This connector starts on the first connector and not on a variable, so the collection has to
    // follow it back to alpha. target, where the first one ends, is not listed.
    SInt16 onward = connect(first, object_of(reader));
    (void)onward;
    collect_entity_inputs(reader, &inputs, &count);
    EXPECT_EQ(list_of(inputs, count), std::vector<SInt16>{alpha});
    DisposeHandle(inputs);
    // A variable without connectors has none.
    SInt16 lone = var('f', "lone");
    collect_entity_inputs(lone, &inputs, &count);
    // The call replaces the handle disposed of above with null, so there is nothing to dispose of
    // here.
    EXPECT_EQ(inputs, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(EntityInputs, TheCompilerAllowsTheConnectedInputs)
{
    SInt16 a = var('c', "a"), b = var('c', "b");
    wire(a, b);
    // With a null list and a count of -1 the compiler takes the allowed inputs from the
    // connectors; that is how it knows a.
    EXPECT_EQ(compile_equation("a * 2", b, nullptr, -1), 1);
    EXPECT_EQ(compile_equation("2", b, nullptr, -1), 0) << "a connected input must be used";
}

TEST_F(EntityInputs, ConnectorsBetweenVariables)
{
    SInt16 a = var('c', "a"), b = var('c', "b"), c = var('c', "c");
    wire(a, b);
    EXPECT_TRUE(objects_connected(a, b));
    // A connector counts only in its own direction.
    EXPECT_FALSE(objects_connected(b, a));
    EXPECT_FALSE(objects_connected(a, c));
}

} // namespace
