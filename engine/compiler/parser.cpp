/*
 * Turns the infix tokens of an equation into postfix words: a level function parses its left
 * operand through the next tighter level and appends an operator once the right operand is in. A
 * parse function starts with the first token of its construct current and leaves the first token
 * after it current. The token, its value and subscripts, the reference mode and the growing word
 * array sit in the shared compiler state, so a token has to be emitted before the next one is
 * read. A refusal does not return to its caller.
 */
#include "engine/compiler/parser.h"

#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/tokens.h"

#include <cstring>

namespace {

Compiler_State &st()
{
    return compiler_state();
}

bool at_operator(SInt16 code)
{
    return st().kind == kTokenOperator && st().operand == code;
}

// Guards the recursion of the parser; overly deep text is refused as too complex.
struct Nesting {
    Nesting()
    {
        // Level 200 still passes and level 201 is refused, which bounds the recursion whatever the
        // length of the text.
        if (++st().depth > kMaxNesting)
            compile_fail(1000, 9, 0, kSelectToEnd);
    }
    ~Nesting() { --st().depth; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;
};

// Appends one raw word; an array longer than its 16-bit word count can hold is too complex.
void append_word(token_type word)
{
    // The limit also keeps word positions within SInt16, which parse_conditional relies on when it
    // casts the array size to a jump target.
    if (st().words.size() >= 32767)
        compile_fail(1000, 9, 0, kSelectToEnd);
    st().words.push_back(word);
}

void emit_operator(SInt16 code)
{
    emit_token(kTokenOperator, code);
}

// Refusal for a missing operand at the start of an equation, by the kind of the entity.
[[noreturn]] void fail_no_operand()
{
    Compiler_State &s = st();
    // Operators are appended after their operands, so an empty array means that no operand has
    // been compiled yet, even behind a leading "-" or "(". With words present, the refusal selects
    // the token found where an operand was due.
    if (!s.words.empty())
        compile_fail(1000, 18, s.error_start, s.error_end);
    Compiler_Entity fields;
    compiler_entity(s.current_entity, &fields);
    const Compiler_Model &model = compiler_model();
    char kind = s.current_kind;
    bool chain = model.in_flow_chain && model.in_flow_chain(s.current_entity);
    short item = 6;
    // The first matching case wins: an 'r' flow without inputs and a member of a flow chain share
    // item 46, so item 47 is left for an 'r' flow that has inputs and is outside a chain.
    if (kind == 'A')
        item = 45;
    else if ((kind == 'r' && fields.in_link_count == 0) || chain)
        item = 46;
    else if (kind == 'r')
        item = 47;
    else if (kind == 'z')
        item = 4;
    compile_fail(1000, item, 0, kSelectToEnd);
}

// --- Built-in calls ---

bool kind_in(char kind, const char *kinds)
{
    // strchr also finds the terminating zero, so a kind of 0 would match any list without the
    // first test.
    return kind && std::strchr(kinds, kind) != nullptr;
}

// The two strings share no letter, which lets parse_flow_stock_lists tell from the kind alone
// where the flows end and the stocks begin.
constexpr const char *kFlowKinds = "fxbmkouyr";
constexpr const char *kStockKinds = "sAlqz";

// True when the current token is an entity reference (kind 2 or 10) to an entity of `kinds`
// (null: any kind).
bool at_entity_reference(const char *kinds)
{
    if (st().kind != kTokenEntityRef && st().kind != kTokenSubscriptedEntity)
        return false;
    if (!kinds)
        return true;
    Compiler_Entity fields;
    if (!compiler_entity(st().operand, &fields))
        return false;
    return kind_in(fields.kind, kinds);
}

// Appends a reference argument of the wanted kinds; false (nothing read) for any other form.
bool parse_entity_argument(const char *kinds)
{
    if (!at_entity_reference(kinds))
        return false;
    emit_token(st().kind, st().operand);
    equation_lexer();
    return true;
}

// The flows and then the stocks of built-in 49 after its first argument; answers the number of
// references appended, or -1 when a run is missing.
int parse_flow_stock_lists()
{
    // For "f1, f2, s1" the first run takes f1 and f2 and stops at s1, whose kind is no flow; the
    // second run takes s1 and finds no further ",", so the answer is 3. `more` carries over
    // between the runs because the "," before s1 was read by the first one.
    int count = 0;
    const char *runs[2] = {kFlowKinds, kStockKinds};
    bool more = true; // a "," was read and the current token starts the next item
    for (const char *kinds : runs) {
        int in_run = 0;
        while (more && at_entity_reference(kinds)) {
            parse_entity_argument(kinds);
            ++in_run;
            more = at_operator(',');
            if (more)
                equation_lexer();
        }
        if (in_run == 0)
            return -1;
        count += in_run;
    }
    if (more)
        return -1; // a "," after the stocks that starts nothing of the list
    return count;
}

const char *reference_kinds_40()
{
    const Compiler_Model &model = compiler_model();
    // Kind 's' is added while the hook is installed and answers true; without the hook the answer
    // is "lq".
    return model.cycle_time_mode && model.cycle_time_mode() ? "lqs" : "lq";
}

// Compiles the arguments first and the call after them: a stateless f(x, y) becomes x, y,
// {kTokenBuiltin, f}, {2, 0}. Arguments may contain calls that come back here through
// parse_expression, so the number of the enclosing built-in is kept in a local and put back at the
// end.
void parse_builtin_call()
{
    Compiler_State &s = st();
    SInt16 f = s.operand;
    const Builtin_Entry *entry = builtin_entry(f);
    SInt16 outer_builtin = s.current_builtin;
    s.current_builtin = f;
    // The mode has to be set before the lexer reads on, because names are typed as values or
    // entities while they are read.
    if (!entry->takes_names)
        s.reference_mode = kRefValue;
    else
        s.reference_mode = f == kBuiltinStockFlowRatio ? kRefValueThenEntities : kRefEntityOnce;
    SInt32 after_name = s.error_end;
    equation_lexer();

    int count = 0;
    if (!at_operator('(')) {
        // A call without "(" counts as having no arguments, and the token after the name is left
        // for the caller. String list items count from 1 and built-ins from 0, hence f + 1.
        if (entry->min_args != 0 || entry->max_args == kUnlimitedArgs)
            compile_fail(14000, SInt16(f + 1), after_name, s.error_end);
    } else {
        SInt32 after_paren = s.error_end;
        equation_lexer();
        SInt32 wrong_start = -1;
        if (!at_operator(')')) {
            for (int arg = 0;; ++arg) {
                SInt32 arg_start = s.error_start;
                bool ok = true;
                const char *kinds = nullptr;
                bool reference = false;
                // These first arguments must be entity references rather than values. With
                // `reference` set, null `kinds` accepts an entity of any kind.
                if (entry->takes_flows && arg == 0) {
                    reference = true;
                    kinds = kFlowKinds;
                } else if ((f == kBuiltinInitialValue || f == kBuiltinPreviousRunValue) && arg == 0) {
                    reference = true;
                } else if ((f == kBuiltinBatchCount || f == kBuiltinBatchAmount) && arg == 0) {
                    reference = true;
                    kinds = reference_kinds_40();
                } else if ((f == kBuiltinOvenState || f == kBuiltinCookTime) && arg == 0) {
                    reference = true;
                    kinds = "z";
                } else if (f == kBuiltinTransitTime && arg == 0) {
                    reference = true;
                    kinds = "l";
                } else if (f == kBuiltinCapacity && arg == 0) {
                    reference = true;
                    kinds = "lz";
                }

                // The list parser consumes the remaining arguments together with their commas, so
                // on success the loop ends without looking for another ",".
                if (f == kBuiltinStockFlowRatio && arg == 1) {
                    int references = parse_flow_stock_lists();
                    if (references < 0) {
                        ok = false;
                    } else {
                        count += references;
                        break;
                    }
                } else if (f >= kBuiltinArraySum && f <= kBuiltinArrayStddev) {
                    // The array built-ins take a single argument with at least one wildcard
                    // subscript. The hook's answer is added to the count, so an answer of 12
                    // records a call with 12 arguments. A second argument, or no hook installed,
                    // makes the call malformed.
                    const Compiler_Array_Hooks &hooks = compiler_array_hooks();
                    bool wildcard = s.subscripts[0] == kSubscriptWildcard || s.subscripts[1] == kSubscriptWildcard;
                    if (arg == 0 && s.kind == kTokenSubscriptedValue && wildcard && hooks.expand_array_argument) {
                        SInt16 subscripts[2] = {s.subscripts[0], s.subscripts[1]};
                        count += hooks.expand_array_argument(s.operand, subscripts);
                        equation_lexer();
                    } else {
                        ok = false;
                    }
                } else if (reference) {
                    ok = parse_entity_argument(kinds);
                    if (ok)
                        ++count;
                } else {
                    parse_expression();
                    ++count;
                }
                if (!ok) {
                    // -1 marks a malformed argument as opposed to a wrong number of them; the
                    // refusal then selects from the start of that argument instead of from behind
                    // the "(".
                    count = -1;
                    wrong_start = arg_start;
                    break;
                }
                if (!at_operator(','))
                    break;
                equation_lexer();
            }
        }

        if (count == -1)
            compile_fail(14000, SInt16(f + 1), wrong_start, cursor_offset());
        if (entry->max_args == kUnlimitedArgs && count > kMaxCallArgs)
            compile_fail(1000, entry->takes_arrays ? 66 : 16, after_paren, s.error_start);
        // The count is judged before the ")" is looked for, so a call with too few arguments and
        // no ")" is refused for its arguments. Empty parentheses arrive here with a count of 0.
        if (count < entry->min_args || (entry->max_args != kUnlimitedArgs && count > entry->max_args))
            compile_fail(14000, SInt16(f + 1), after_paren, s.error_start);
        if (!at_operator(')'))
            compile_fail(1000, 29, s.error_start, s.error_end);
        equation_lexer();
    }

    emit_token(kTokenBuiltin, f);
    // The count sits in the kind half, so a reader must step over this word and not take it for a
    // token. The operand half tells token_length whether a state slot follows, and must agree with
    // the append below.
    append_word(token_type{SInt16(count), SInt16(entry->stateful ? 1 : 0)}); // argument word
    if (entry->stateful)
        append_word(token_type{0, 0}); // state slot, empty until the call runs
    s.current_builtin = outer_builtin;
    // The token behind the call is already read, so the restored mode applies from the one after
    // it. A call nested in the first argument of kBuiltinStockFlowRatio has to leave the names of
    // the following lists typed as entities.
    s.reference_mode = outer_builtin == kBuiltinStockFlowRatio ? kRefEntities : kRefValue;
}

// --- Precedence levels ---

void parse_primary()
{
    Compiler_State &s = st();
    switch (s.kind) {
    case kTokenSmallConstant:
    case kTokenValueRef:
    case kTokenEntityRef:
    case kTokenRealConstant:
    case kTokenSubscriptedValue:
    case kTokenSubscriptedEntity:
        emit_token(s.kind, s.operand);
        equation_lexer();
        return;
    case kTokenBuiltin:
        parse_builtin_call();
        return;
    default:
        fail_no_operand();
    }
}

// Parentheses emit no words; grouping survives purely in the order of the words, so (a + b) * c
// becomes a b + c *.
void parse_factor()
{
    if (at_operator('(')) {
        equation_lexer();
        parse_expression();
        if (!at_operator(')'))
            compile_fail(1000, 29, st().error_start, st().error_end);
        equation_lexer();
        return;
    }
    parse_primary();
}

// Accepts one prefix, so "--a" is refused while "-(-a)" compiles. A "+" prefix is marked -1: its
// token is consumed but no operator is emitted.
void parse_signed()
{
    SInt16 prefix = 0;
    if (at_operator('!'))
        prefix = kOpNot;
    else if (at_operator('-'))
        prefix = kOpNegate;
    else if (at_operator('+'))
        prefix = -1;
    if (prefix != 0)
        equation_lexer();
    parse_factor();
    if (prefix > 0)
        emit_operator(prefix);
}

// Prefixes bind tighter than "^", so -a^b compiles as (-a)^b and a^-b needs no parentheses. The
// recursion groups to the right: 2^3^2 is 2^(3^2), that is 512.
void parse_power()
{
    parse_signed();
    if (at_operator('^')) {
        equation_lexer();
        // This recursion bypasses parse_expression and its guard, so a long chain of "^" has to be
        // counted here.
        Nesting guard; // the right operand is a whole power
        parse_power();
        emit_operator(kOpPower);
    }
}

// The loop emits each operator before it reads the next one, which groups to the left: 8/4/2
// becomes 8 4 / 2 /, that is 1.
void parse_product()
{
    parse_power();
    for (;;) {
        SInt16 op = at_operator('*') ? kOpMultiply : at_operator('/') ? kOpDivide : at_operator('%') ? kOpModulo : 0;
        if (!op)
            return;
        equation_lexer();
        parse_power();
        emit_operator(op);
    }
}

void parse_sum()
{
    parse_product();
    for (;;) {
        SInt16 op = at_operator('+') ? kOpAdd : at_operator('-') ? kOpSubtract : 0;
        if (!op)
            return;
        equation_lexer();
        parse_product();
        emit_operator(op);
    }
}

void parse_relation()
{
    parse_sum();
    for (;;) {
        // Codes 0xB2 and 0xB3 are the Mac Roman signs for less-or-equal and greater-or-equal; 0xAD
        // in parse_equality is not-equal. Chains group to the left, so a < b < c compares the
        // result of a < b with c.
        SInt16 op = at_operator('<')    ? kOpLess
                    : at_operator(0xB2) ? kOpLessEqual
                    : at_operator('>')  ? kOpGreater
                    : at_operator(0xB3) ? kOpGreaterEqual
                                        : 0;
        if (!op)
            return;
        equation_lexer();
        parse_sum();
        emit_operator(op);
    }
}

void parse_equality()
{
    parse_relation();
    for (;;) {
        SInt16 op = at_operator('=') ? kOpEqual : at_operator(0xAD) ? kOpNotEqual : 0;
        if (!op)
            return;
        equation_lexer();
        parse_relation();
        emit_operator(op);
    }
}

// "&" binds tighter than "|": a | b & c becomes a b c & |. No jump words are emitted, so the words
// of both operands lie in the straight path.
void parse_conjunction()
{
    parse_equality();
    while (at_operator('&')) {
        equation_lexer();
        parse_equality();
        emit_operator(kOpAnd);
    }
}

void parse_disjunction()
{
    parse_conjunction();
    while (at_operator('|')) {
        equation_lexer();
        parse_conjunction();
        emit_operator(kOpOr);
    }
}

// Compiles "? condition : a # b" with two forward jumps. With one-word parts starting at word 0,
// the condition is word 0, the false jump words 1 and 2, a word 3, the end jump words 4 and 5, and
// b word 6; the targets become 6 and 7.
void parse_conditional()
{
    Compiler_State &s = st();
    equation_lexer();
    parse_expression();
    // Kept as an index because appending words may reallocate the vector and would invalidate a
    // pointer.
    std::size_t false_target = s.words.size();
    emit_token(kTokenJumpTarget, -1);
    emit_token(kTokenJump, kJumpWhenFalse);
    if (!at_operator(':'))
        compile_fail(1000, 15, s.error_start, s.error_end);
    bool was_in_branch = s.in_conditional_branch;
    // Set after the condition is compiled, so the condition does not count as part of a branch.
    // The old value is put back at the end because conditionals nest.
    s.in_conditional_branch = true;
    equation_lexer();
    parse_expression();
    std::size_t end_target = s.words.size();
    emit_token(kTokenJumpTarget, -1);
    emit_token(kTokenJump, kJumpAlways);
    // The targets are patched through their remembered positions.
    s.words[false_target].operand = SInt16(s.words.size());
    if (!at_operator('#'))
        compile_fail(1000, 14, s.error_start, s.error_end);
    equation_lexer();
    parse_expression();
    s.words[end_target].operand = SInt16(s.words.size());
    s.in_conditional_branch = was_in_branch;
}

} // namespace

// A "?" is recognised here alone, so a conditional used as an operand, as in a + (? b : c # d),
// needs its parentheses. Parentheses, arguments and branches all recurse through this function, so
// one guard covers them.
void parse_expression()
{
    Nesting guard;
    if (at_operator('?'))
        parse_conditional();
    else
        parse_disjunction();
}

void emit_token(SInt16 kind, SInt16 operand)
{
    Compiler_State &s = st();
    // Parentheses and a "+" prefix emit nothing and therefore pass in an 'r' flow, while
    // constants, calls and jumps are refused.
    if (s.current_kind == 'r' && kind != kTokenValueRef && !(kind == kTokenOperator && operand == kOpAdd)) {
        Compiler_Entity fields;
        compiler_entity(s.current_entity, &fields);
        compile_fail(1000, fields.in_link_count == 0 ? 46 : 47, s.error_start, s.error_end);
    }
    append_word(token_type{kind, operand});
    // Counts tokens rather than words: a real constant adds 1 here and 3 to the array.
    ++s.tokens_emitted;
    if (kind == kTokenRealConstant) {
        token_type data[2];
        store_token_double(data, s.real_value);
        append_word(data[0]);
        append_word(data[1]);
    } else if (kind == kTokenSubscriptedValue || kind == kTokenSubscriptedEntity) {
        append_word(token_type{s.subscripts[0], s.subscripts[1]});
    }
}
