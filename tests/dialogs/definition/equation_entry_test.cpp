// The road of a new equation: the definition stack, allowed kinds, compiling under the dialog's
// kind, circular definitions, the lock rule, what a run holds back, and the defined status.
#include "tests/dialogs/definition_fixture.h"

#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using EquationEntry = DefinitionTest;

// Copies the compiled words of an entity out of its handle, so that the copy can still be checked
// after a later definition or Cancel changes the entity. The loop tests the token handle before
// each read; an entity without compiled words gives an empty vector.
std::vector<token_type> words_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    std::vector<token_type> w;
    for (SInt16 i = 0; (**e).tokens && i < (**e).token_count; ++i)
        w.push_back(reinterpret_cast<token_type *>(*(**e).tokens)[i]);
    return w;
}

TEST_F(EquationEntry, EachDialogHasItsSlotAndCancelPutsItsKindBack)
{
    SInt16 c = var('c', "c"), s = var('s', "S"), q = var('s', "Q");
    const char *allowed = nullptr;
    Handle inputs = nullptr;
    SInt16 count = 0;
    // Four dialogs deep, each with its own saved kind.
    begin_definition_dialog(c, &allowed, &inputs, &count);
    begin_definition_dialog(s, &allowed, &inputs, &count);
    // c is opened a second time here, and the second opening takes a slot of its own: a slot
    // belongs to a dialog, not to a variable.
    begin_definition_dialog(c, &allowed, &inputs, &count);
    begin_definition_dialog(q, &allowed, &inputs, &count);
    EXPECT_EQ(definition_stack_depth(), 4);
    (*entity_at(q))->kind = 'z'; // a kind letter the dialog left behind
    // Cancel puts back the kind saved when the dialog opened and also takes its slot off, so the
    // end below closes the second dialog of c and leaves S on top. Two cancels and two ends use up
    // the four slots.
    cancel_definition_dialog(q);
    EXPECT_EQ(kind(q), 's');
    end_definition_dialog();
    // The stock's dialog changed the kind at once: Cancel keeps it.
    (*entity_at(s))->kind = 'q';
    // Without this mark Cancel would put the saved 's' back, as it did for Q.
    mark_definition_kind_changed(s);
    cancel_definition_dialog(s);
    EXPECT_EQ(kind(s), 'q');
    end_definition_dialog();
    EXPECT_EQ(definition_stack_depth(), 0);
    end_definition_dialog(); // never below empty
    EXPECT_EQ(definition_stack_depth(), 0);
    EXPECT_TRUE(shell.alerts.empty());
}

TEST_F(EquationEntry, CancelOfALinkedVariableAsksBeforeTheLinkBreaks)
{
    // Static, so that the lambda below can write to it without a capture; cleared because it
    // outlives the test body.
    static std::vector<short> removed;
    removed.clear();
    SInt16 c = var('c', "linked");
    shell_services().entity_has_dde_link = [](short, short key) { return key == 0; };
    shell_services().remove_entity_dde_links = [](short entity) { removed.push_back(entity); };
    for (bool confirm : {false, true}) {
        begin_definition_dialog(c, nullptr, nullptr, nullptr);
        // The answer is queued before Cancel asks for it. It is no in the first pass and yes in
        // the second: the question comes both times, but the links are removed once, so the list
        // ends as {c}.
        shell.answers.push_back(confirm);
        cancel_definition_dialog(c);
        ASSERT_FALSE(shell.alerts.empty());
        EXPECT_EQ(shell.alerts.back().alert_id, kGoOnAlert);
        EXPECT_EQ(shell.alerts.back().text, "Are you sure you want to break the link?");
    }
    EXPECT_EQ(removed, std::vector<short>{c});
}

TEST_F(EquationEntry, AllowedKindsFollowTheEntityAndItsEnds)
{
    SInt16 conv = var('c', "conv");
    SInt16 stock = var('s', "Stock"), queue = var('q', "Queue");
    SInt16 into_stock = var('f', "into_stock"), into_queue = var('f', "into_queue");
    SInt16 free_flow = var('f', "free_flow"), biflow = var('b', "biflow"), out_queue = var('o', "out_queue");
    // The -1 stands for an end without a stock. into_stock and into_queue differ only in what they
    // run into, and that alone takes 'b' away from the second.
    pipe(-1, into_stock, stock);
    pipe(-1, into_queue, queue);
    pipe(queue, out_queue, -1);
    SInt16 container = var('A', "Box", 300, 300);
    SInt16 inside = var('s', "Inside", 320, 320);
    // The container is entered in the record by hand, as an object index and not an entity index.
    // It costs the stock the choice of 'A': "sqlzA" outside, "sqlz" inside.
    rec(object_of(inside)).in_container = 1;
    rec(object_of(inside)).container_index = object_of(container);
    struct Case { SInt16 entity; const char *allowed; } cases[] = {
        {conv, "cpj"}, {into_stock, "fb"}, {into_queue, "f"}, {free_flow, "fb"}, {biflow, "fb"},
        {out_queue, ""}, {stock, "sqlzA"}, {inside, "sqlz"},
    };
    for (const Case &c : cases) {
        const char *allowed = nullptr;
        allowed_kinds_text(c.entity, &allowed);
        EXPECT_STREQ(allowed, c.allowed) << entity_name(c.entity);
    }
    EXPECT_EQ(kind(stock), 's'); // trying the kinds leaves the stock as it was
}

TEST_F(EquationEntry, APipeKindIsKeptWhateverKindIsCommitted)
{
    SInt16 belt = var('l', "Belt"), unload = var('m', "unload");
    pipe(belt, unload, -1);
    (*entity_at(belt))->stock_params[kParamTransitTime] = 4;
    begin_definition_dialog(unload, nullptr, nullptr, nullptr);
    char text[] = "4";
    // The commit asks for 'f' on a flow of kind 'm'. The slot is looked at before
    // end_definition_dialog, which takes it off the stack.
    SInt16 status = set_entity_equation_text(unload, 'f', text, nullptr, 0);
    EXPECT_EQ(top_definition_slot(unload).dialog_kind, 'm');
    EXPECT_EQ(kind(unload), 'm');
    finish_entity_definition(unload);
    end_definition_dialog();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(kind(unload), 'm'); // no kind change on OK either
}

TEST_F(EquationEntry, TrailingLineBreaksAreCutAndErrorsLeaveTheOldText)
{
    SInt16 c = var('c', "c");
    EXPECT_EQ(define(c, "5\r\n\r"), 1);
    EXPECT_EQ(equation(c), "5");
    // A failed compile keeps the old text but takes the defined status away: "5" remains on a
    // variable that counts as undefined.
    EXPECT_EQ(define(c, "5 +"), 0);
    EXPECT_EQ(equation(c), "5");
    EXPECT_EQ(defined(c), 0);
    EXPECT_FALSE(message().empty());
}

TEST_F(EquationEntry, CircularDefinitionsAreRefused)
{
    SInt16 a = var('c', "a"), b = var('c', "b");
    wire(a, b);
    wire(b, a);
    // b has no equation yet, so the circle from a through b back to a can only be found through
    // the connectors, not through b's text.
    EXPECT_EQ(define(a, "b"), 0);
    EXPECT_EQ(compiler_state().message_list, kDefinitionMessages);
    EXPECT_EQ(compiler_state().message_item, kCircularDefinitionItem);
    EXPECT_EQ(compiler_state().error_end, kSelectToEnd);
    EXPECT_EQ(defined(a), 0);
}

TEST_F(EquationEntry, AStockMayStartAtItsOwnPreviousValueOnACircularPath)
{
    SInt16 s = var('s', "S"), level = var('c', "level");
    wire(s, level); // S reaches itself through level
    wire(level, s);
    // The first word names the stock and the second the last entry of the builtin table. Only this
    // form is let through: "level * 2" below goes round the same circle and is refused.
    EXPECT_EQ(define(s, "PREVIOUS(S)"), 1);
    std::vector<token_type> w = words_of(s);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].operand, s);
    EXPECT_EQ(w[1].kind, kTokenBuiltin);
    EXPECT_EQ(w[1].operand, kBuiltinCount - 1);
    EXPECT_EQ(define(s, "level * 2"), 0);
    EXPECT_EQ(compiler_state().message_item, kCircularDefinitionItem);
}

TEST_F(EquationEntry, TheExemptionLooksAtTheWordKinds)
{
    // A real constant whose three words carry the stock's index and 69 in their value halves.
    SInt16 s = var('s', "S"), level = var('c', "level");
    // The first word of the constant has 0 in its value half, so the stock must have index 0 for
    // the words to resemble PREVIOUS(S).
    ASSERT_EQ(s, 0);
    wire(s, level);
    wire(level, s);
    // In little-endian order the eight bytes are 00 00 45 00 00 00 00 40. They fill the second and
    // third word, so the value half of the second is 0x0045 = 69. A check of the operands alone
    // would take the constant for PREVIOUS(S) and let it through.
    std::uint64_t bits = 0x4000000000450000ull; // bytes 2 and 3 of the double hold 69
    double value;
    std::memcpy(&value, &bits, sizeof value);
    char text[64];
    // Seventeen significant digits give back the same double when read, so the bit pattern
    // survives the way through text. The value lies just above 2.
    std::snprintf(text, sizeof text, "%.17g", value);
    const char *allowed = nullptr;
    begin_definition_dialog(s, &allowed, nullptr, nullptr);
    SInt16 status = set_entity_equation_text(s, 's', text, nullptr, 0);
    // Read before Cancel, while the words of the refused equation are still in the entity.
    std::vector<token_type> w = words_of(s);
    cancel_definition_dialog(s);
    ASSERT_EQ(w.size(), 3u);
    ASSERT_EQ(w[0].kind, kTokenRealConstant);
    ASSERT_EQ(w[0].operand, s);
    ASSERT_EQ(w[1].operand, kBuiltinCount - 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(compiler_state().message_item, kCircularDefinitionItem);
}

TEST_F(EquationEntry, ALockedDrawingLeavesAFlowWithoutItsNamedConditionUndefined)
{
    SInt16 f = var('f', "f");
    (*entity_at(f))->flags |= kFlagOptionEntityA;
    (*entity_at(f))->option_entity_a = kNoIndex;
    // The equation is refused with the lock on and no variable named, accepted with the lock off,
    // and accepted with the lock on once a variable is named, even the flow itself.
    specs().check_state = 1;
    EXPECT_EQ(define(f, "5"), 0);
    specs().check_state = 0;
    EXPECT_EQ(define(f, "5"), 1);
    (*entity_at(f))->option_entity_a = f; // names a variable: the lock lets it be
    specs().check_state = 1;
    EXPECT_EQ(define(f, "6"), 1);
    specs().check_state = 0;
}

TEST_F(EquationEntry, ARunHoldsBackAVaryingEquationForAConstant)
{
    SInt16 a = var('c', "a"), s = var('s', "S");
    ASSERT_EQ(define(a, "2"), 1);
    for (SInt16 state : {kRunPaused, kRunRunning}) {
        SCOPED_TRACE(state);
        // The pass before ends with a varying equation in S and the run on. Stopping first lets
        // each pass start from the constant 100.
        run_state().state = kRunStopped;
        ASSERT_EQ(define(s, "100"), 1);
        run_state().state = state;
        // Held back is a third result beside 1 and 0: the old text and the defined status both
        // survive, unlike after a compile error.
        EXPECT_EQ(define(s, "a * 2"), kEquationHeldBack);
        EXPECT_EQ(compiler_state().message_list, kDefinitionMessages);
        EXPECT_EQ(compiler_state().message_item, kHeldBackItem);
        EXPECT_EQ(equation(s), "100");
        EXPECT_EQ(defined(s), 1);
        EXPECT_TRUE(entity_equation_constant(s));
        EXPECT_EQ(define(s, "50"), 1) << "a constant may follow a constant";
        EXPECT_EQ(equation(s), "50");
        // S holds the constant 50 now, so the change to a varying equation has to be made with the
        // run stopped.
        run_state().state = kRunStopped;
        ASSERT_EQ(define(s, "a"), 1);
        run_state().state = state;
        // The equation "a" counts as varying although a itself holds the constant 2, because it
        // reads a variable. The run therefore has no constant to protect.
        EXPECT_EQ(define(s, "a * 3"), 1) << "what was not a constant may change";
    }
    run_state().state = kRunStopped;
}

} // namespace
