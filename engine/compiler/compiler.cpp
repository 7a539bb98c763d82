/*
 * Turns the text of an equation into postfix words and stores both in the entity. compile_equation
 * prepares the shared compiler state, run_form reads the text through lexer and parser into
 * st().words, and the result is then checked, folded and stored before relink_entity_inputs
 * rebuilds the links from it. A refusal returns 0 and leaves its message and selection in the
 * state; the checks all come before the first change to the entity. Because the state and the two
 * value-list globals are shared, one compilation must end before another begins.
 */
#include "engine/compiler/compiler.h"

#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compile_error.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/parser.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/operators.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

Compiler_State &st()
{
    return compiler_state();
}

// Reset for each value list. While a value is checked, this is the number of values before it.
long g_values_appended = 0;    // values of the value list appended so far
// The caller must set this before check_conveyor_value, which takes a value without a following
// comma as the last one.
bool g_next_is_comma = false;  // a "," follows the value being checked

// These kinds are compiled without a list of allowed inputs and are not searched for unused ones.
bool is_stock_kind(char kind)
{
    return kind == 's' || kind == 'A' || kind == 'l' || kind == 'q' || kind == 'z';
}

bool is_flow_kind(char kind)
{
    // The test for a zero kind is needed because strchr also finds the terminating zero of the
    // string.
    return kind && std::strchr("fxbmkouyr", kind) != nullptr;
}

bool at_operator(SInt16 code)
{
    return st().kind == kTokenOperator && st().operand == code;
}

bool at_number()
{
    return st().kind == kTokenSmallConstant || st().kind == kTokenRealConstant;
}

// Meaningful only after at_number: a small constant is held in the operand, other numbers in
// real_value.
double current_number()
{
    return st().kind == kTokenSmallConstant ? double(st().operand) : st().real_value;
}

// Keeps the model layer the current drawing for the length of a compilation.
struct Model_Layer_Scope {
    Model_Layer_Scope()
    {
        if (compiler_model().enter_model_layer)
            compiler_model().enter_model_layer();
    }
    // A destructor is used so that the layer is also left when a compilation ends by an exception
    // or an early return.
    ~Model_Layer_Scope()
    {
        if (compiler_model().leave_model_layer)
            compiler_model().leave_model_layer();
    }
    // A copy would leave the layer a second time.
    Model_Layer_Scope(const Model_Layer_Scope &) = delete;
    Model_Layer_Scope &operator=(const Model_Layer_Scope &) = delete;
};

// Clears what belongs to one text, including the last message, so that an old refusal is not taken
// for a new one. The current entity, its kind and the allowed inputs are not touched;
// compile_equation_body sets those.
void reset_reading_state(const char *text)
{
    Compiler_State &s = st();
    s.reference_mode = kRefValue;
    s.current_builtin = 0;
    s.in_conditional_branch = false;
    s.depth = 0;
    s.words.clear();
    s.tokens_emitted = 0;
    s.flags_set = 0;
    s.compile_message = nullptr;
    s.message_list = 0;
    s.message_item = 0;
    s.message_buffer[0] = '\0';
    s.subscripts[0] = kSubscriptWildcard;
    s.subscripts[1] = kSubscriptWildcard;
    lexer_start(reinterpret_cast<const UInt8 *>(text));
}

// --- Constant folding ---

// Value of words made only of constants (kinds 0 and 7) and operators.
double fold_constant_words(const std::vector<token_type> &words)
{
    std::vector<double> stack;
    long count = long(words.size());
    // Advancing by token_length steps over the two data words behind a real constant, which would
    // otherwise be read as tokens.
    for (long at = 0; at < count; at += token_length(words.data(), count, at)) {
        const token_type &w = words[std::size_t(at)];
        if (w.kind == kTokenSmallConstant) {
            stack.push_back(w.operand);
        } else if (w.kind == kTokenRealConstant) {
            stack.push_back(load_token_double(&words[std::size_t(at) + 1]));
        } else if (w.kind == kTokenOperator && !stack.empty()) {
            // The run's own operators, so that a folded constant is what the run would compute.
            if (w.operand == kOpNot) {
                stack.back() = op_not(stack.back());
            } else if (w.operand == kOpNegate) {
                stack.back() = op_negate(stack.back());
            } else if (w.operand == kOpSelect && stack.size() >= 3) {
                // The operands are popped in reverse: b, then a, with the selecting value left at
                // the bottom to be replaced by the result.
                double b = stack.back();
                stack.pop_back();
                double a = stack.back();
                stack.pop_back();
                stack.back() = op_select(stack.back(), a, b);
            } else if (stack.size() >= 2) {
                // The right operand is on top, so 7 2 - is computed as 7 - 2.
                double b = stack.back();
                stack.pop_back();
                stack.back() = apply_binary_operator(w.operand, stack.back(), b);
            }
        }
    }
    return stack.empty() ? 0 : stack.back();
}

void replace_with_constant(std::vector<token_type> &words, double value)
{
    words.clear();
    // A whole number within the range fits in one word, so 6 becomes a small constant while 0.5
    // takes a real-constant word and two data words. NaN and infinities fail this test and are
    // kept as reals.
    if (value == std::floor(value) && value >= -32767 && value <= 32767) {
        words.push_back(token_type{kTokenSmallConstant, SInt16(value)});
    } else {
        token_type data[2];
        store_token_double(data, value);
        words.push_back(token_type{kTokenRealConstant, 0});
        words.push_back(data[0]);
        words.push_back(data[1]);
    }
}

// --- The forms ---

// The bracketed constant list of an arrayed entity; the "[" is the current token.
void compile_constant_list()
{
    Compiler_State &s = st();
    Compiler_Entity fields;
    compiler_entity(s.current_entity, &fields);
    const Compiler_Array_Hooks &hooks = compiler_array_hooks();
    // Only an entity with array_kind 1 may have such a list, and its length must be known before
    // reading starts.
    if (fields.array_kind != 1 || !hooks.element_count)
        compile_fail(1000, 54, s.error_start, kSelectToEnd);
    // The list must have exactly one number per element. The count is written first, followed by
    // the numbers.
    short n = hooks.element_count(s.current_entity);
    emit_token(kTokenConstantList, n);
    equation_lexer();
    for (short i = 0; i < n; ++i) {
        // A bracket here or after a comma-less number before the n-th means too few values, which
        // has its own message.
        if (at_operator(']'))
            compile_fail(1000, 55, s.error_start, s.error_end);
        bool negate = false;
        if (at_operator('+') || at_operator('-')) {
            negate = at_operator('-');
            equation_lexer();
        }
        if (!at_number())
            compile_fail(1000, 4, s.error_start, s.error_end);
        // The sign is folded into the number itself, since the list holds constants and no
        // operators. Both fields are negated because the kind decides which of them counts.
        if (negate) {
            if (s.kind == kTokenSmallConstant)
                s.operand = SInt16(-s.operand);
            s.real_value = -s.real_value;
        }
        emit_token(s.kind, s.operand);
        equation_lexer();
        if (i + 1 < n) {
            if (at_operator(']'))
                compile_fail(1000, 55, s.error_start, s.error_end);
            if (!at_operator(','))
                compile_fail(1000, 52, s.error_start, s.error_end);
            equation_lexer();
        }
    }
    // After n values only the closing bracket is accepted, so an extra value is refused here.
    if (!at_operator(']'))
        compile_fail(1000, 53, s.error_start, s.error_end);
    equation_lexer();
}

void compile_general_form()
{
    Compiler_State &s = st();
    equation_lexer();
    if (at_operator('[')) {
        compile_constant_list();
    } else {
        parse_expression();
        // The run evaluates the words on a stack of fixed size, so an expression that needs more
        // cells has to be refused now.
        if (evaluation_depth(s.words.data(), long(s.words.size())) > kEvaluationStackCells)
            compile_fail(1000, 9, 0, kSelectToEnd);
    }
    // Whatever is left after a complete form, such as a second expression, makes the text invalid.
    if (s.kind != kTokenEnd)
        compile_fail(1000, 5, s.error_start, kSelectToEnd);
}

// The value list of a conveyor 'l' or a queue 'q'.
void compile_value_list()
{
    Compiler_State &s = st();
    const Compiler_Model &model = compiler_model();
    char kind = s.current_kind;
    Compiler_Entity fields;
    compiler_entity(s.current_entity, &fields);
    // HUGE_VAL stands for no limit. A queue keeps these values, so only a conveyor is held to its
    // parameters.
    double p1 = 0, p2 = HUGE_VAL, p3 = HUGE_VAL;
    if (kind == 'l' && fields.stock_params) {
        p1 = fields.stock_params[0];
        // When the primary outflow varies, the stored parameter does not bound the list, so a
        // large number takes its place.
        if (model.primary_outflow_varies && model.primary_outflow_varies(s.current_entity))
            p1 = 32767;
        p2 = fields.stock_params[1];
        p3 = fields.stock_params[2];
    }
    double total = 0;
    g_values_appended = 0;

    equation_lexer();
    // A conveyor may name one entity in place of a list, but then nothing may follow it. The
    // reference is refused when the model finds a path from that entity to the conveyor.
    if (kind == 'l' && s.kind == kTokenValueRef) {
        SInt16 source = s.operand;
        emit_token(kTokenValueRef, source);
        equation_lexer();
        if (s.kind != kTokenEnd)
            compile_fail(1000, 4, 0, kSelectToEnd);
        if (model.path_reaches_entity && model.path_reaches_entity(source, s.current_entity))
            compile_fail(2000, 39, 0, kSelectToEnd);
        return;
    }
    if (s.kind == kTokenEnd)
        compile_fail(1000, 4, 0, kSelectToEnd);
    if (!accept_list_number(kind))
        compile_fail_message(s.error_start, s.error_end);

    equation_lexer(); // one token ahead: is it a list?
    bool is_list = at_operator(',');
    // The value becomes the current token again, because the check and emit_token below read it
    // from the state.
    lexer_push_back();
    g_next_is_comma = is_list;

    // A lone 0 means an empty queue. It skips the value check, is still emitted, and must be the
    // whole text.
    bool empty_queue = kind == 'q' && s.kind == kTokenSmallConstant && s.operand == 0;
    SInt32 zero_end = s.error_end;
    if (!empty_queue && !check_conveyor_value(kind, is_list, p1, p2, p3, &total))
        compile_fail_message(s.error_start, s.error_end);
    emit_token(s.kind, s.operand);
    ++g_values_appended;
    equation_lexer();
    if (empty_queue) {
        if (s.kind != kTokenEnd)
            compile_fail(1000, 5, zero_end, kSelectToEnd);
        return;
    }

    double dt = model.dt ? model.dt() : 1;
    // The last value repeats for the remaining places, so the list may be shorter than n but not
    // longer. With p1 = 4 and DT = 0.25 this is 4.875, which allows 4 values; p1 = 4.5 gives 5.375
    // and allows 5.
    double slots = p1 + 1 - dt / 2;
    // The bounds are tested before the conversion because a huge or NaN double has no defined
    // value as a long. NaN fails both tests and gives 0, which allows a single value.
    long n = slots >= 1e9 ? long(1e9) : slots >= 0 ? long(slots) : 0; // parameters may come from a file
    bool stopped_at_n = false;
    while (at_operator(',')) {
        // The first value is already stored, so n is lowered before the next one is read: n = 4
        // lets three commas through and stops at the fourth. The kind is tested first, which
        // leaves queues without a limit.
        if (kind == 'l' && --n < 1) {
            stopped_at_n = true;
            break;
        }
        equation_lexer();
        if (!accept_list_number(kind))
            compile_fail_message(s.error_start, s.error_end);
        // Zero is allowed in a queue only as the lone first value.
        if (kind == 'q' && current_number() == 0)
            compile_fail(1000, 2, s.error_start, s.error_end);
        equation_lexer();
        // The flag has to be renewed for each value before its check, or the last value would not
        // be recognised.
        g_next_is_comma = at_operator(',');
        lexer_push_back();
        if (!check_conveyor_value(kind, true, p1, p2, p3, &total))
            compile_fail_message(s.error_start, s.error_end);
        emit_token(s.kind, s.operand);
        ++g_values_appended;
        equation_lexer();
    }
    // Stopping at the limit leaves the comma as the current token, so this test catches it too and
    // picks the message for too many values.
    if (s.kind != kTokenEnd)
        compile_fail(1000, stopped_at_n ? 34 : 5, s.error_start, kSelectToEnd);
}

// Runs one form under the error recovery; false when refused.
bool run_form(bool value_list)
{
    try {
        if (value_list)
            compile_value_list();
        else
            compile_general_form();
        return true;
    } catch (const Compile_Error &) {
    } catch (const std::bad_alloc &) {
        // A Compile_Error arrives with its message already set, whereas running out of memory has
        // to set one here.
        set_compile_message(1000, 21);
        st().error_start = 0;
        st().error_end = kSelectToEnd;
    }
    // Partly built words must not reach the caller, and their memory is released as well.
    st().words.clear();
    st().words.shrink_to_fit();
    return false;
}

// --- Index lists (SInt16 entries in a handle with a count) ---

bool list_contains(Handle list, SInt16 count, short value)
{
    if (!list || count <= 0)
        return false;
    const SInt16 *items = reinterpret_cast<const SInt16 *>(*list);
    for (SInt16 i = 0; i < count; ++i) {
        if (items[i] == value)
            return true;
    }
    return false;
}

void list_append(Handle *list, SInt16 *count, short value)
{
    // A handle with no entries counts as no list and is replaced by a new one holding a single
    // entry.
    if (!*list || *count <= 0) {
        if (*list)
            DisposeHandle(*list);
        *list = NewHandle(2);
        if (!*list) {
            *count = 0;
            return;
        }
        *count = 0;
    } else {
        SetHandleSize(*list, Size(*count + 1) * 2);
        // When the list cannot grow, it and its count stay as they were.
        if (MemError() != noErr)
            return;
    }
    SInt16 v = value;
    // The handle is dereferenced only after the resize, which may have moved the block.
    std::memcpy(**list + Size(*count) * 2, &v, 2);
    ++*count;
}

// Removes the first match only. link_both_ways keeps duplicates out, so one match is enough for
// lists built through it.
void list_remove(Handle *list, SInt16 *count, short value)
{
    if (!*list || *count <= 0)
        return;
    SInt16 *items = reinterpret_cast<SInt16 *>(**list);
    for (SInt16 i = 0; i < *count; ++i) {
        if (items[i] != value)
            continue;
        std::memmove(items + i, items + i + 1, std::size_t(*count - i - 1) * 2);
        --*count;
        // An emptied list is freed and its handle set to null, the form that list_contains and
        // list_append take as no list.
        if (*count == 0) {
            DisposeHandle(*list);
            *list = nullptr;
        } else {
            SetHandleSize(*list, Size(*count) * 2);
        }
        return;
    }
}

void link_both_ways(short e, short input)
{
    Compiler_Entity fields;
    // An input used twice in an equation is linked once, because the second call finds it already
    // listed. The test looks only at the inputs of e, so the two sides must be kept in step.
    if (!compiler_entity(input, &fields) || is_input_of(input, e))
        return;
    append_input(input, e);
    append_dependent(e, input);
}

// The option and conversion entities a flow reads besides its equation.
void flow_extra_inputs(short e, const Compiler_Entity &fields, short out[3])
{
    // -1 marks an unused place, and callers skip negative entries.
    out[0] = out[1] = out[2] = -1;
    if (!is_flow_kind(fields.kind))
        return;
    double factor = fields.conversion_value;
    // In mode 2 the conversion value is an entity index held as a double, so its range is checked
    // before it is narrowed.
    if (fields.kind != 'b' && fields.conversion_mode == 2 && factor >= 0 && factor <= 32767)
        out[0] = short(factor);
    if (fields.flags && (*fields.flags & 0x0800))
        out[1] = fields.option_entity_a;
    out[2] = fields.option_entity_b;
}

short owner_of_member(short e)
{
    // -1 means no owner, which cannot equal a valid input index.
    const Compiler_Array_Hooks &hooks = compiler_array_hooks();
    return hooks.array_owner_of_member ? hooks.array_owner_of_member(e) : -1;
}

// True when the words refer to `input` (or an element of it when it is arrayed).
bool words_use(const std::vector<token_type> &words, short input)
{
    long count = long(words.size());
    for (long at = 0; at < count; at += token_length(words.data(), count, at)) {
        const token_type &w = words[std::size_t(at)];
        if (w.kind == kTokenValueRef || w.kind == kTokenEntityRef) {
            // An element counts as a use of its whole array: if 12 is an element of array 10, a
            // reference to 12 also uses 10.
            if (w.operand == input || owner_of_member(w.operand) == input)
                return true;
        } else if ((w.kind == kTokenSubscriptedValue || w.kind == kTokenSubscriptedEntity) && w.operand == input) {
            return true;
        }
    }
    return false;
}

// Covers inputs that a flow reads through its conversion or options, which do not appear in its
// words and would otherwise be reported as unused.
bool flow_uses(short e, short input)
{
    Compiler_Entity fields;
    if (!compiler_entity(e, &fields))
        return false;
    short extra[3];
    flow_extra_inputs(e, fields, extra);
    for (short x : extra) {
        if (x >= 0 && (x == input || owner_of_member(x) == input))
            return true;
    }
    return false;
}

// An empty list counts as constant. The operator flag is complete only when the answer is true,
// since the scan stops at the first word that is not constant.
bool all_constant_words(const std::vector<token_type> &words, bool *has_operator)
{
    *has_operator = false;
    long count = long(words.size());
    for (long at = 0; at < count; at += token_length(words.data(), count, at)) {
        SInt16 kind = words[std::size_t(at)].kind;
        if (kind == kTokenOperator)
            *has_operator = true;
        else if (kind != kTokenSmallConstant && kind != kTokenRealConstant)
            return false;
    }
    return true;
}

// Refusal after the form compiled: the message and the whole text selected.
short refuse(short list, short item)
{
    set_compile_message(list, item);
    st().error_start = 0;
    st().error_end = kSelectToEnd;
    // The words are dropped so that nothing refused can be stored. The return value 0 lets callers
    // end with a single statement.
    st().words.clear();
    return 0;
}

} // namespace

void init_equation_compiler()
{
    // The model store asks the engine about constant equations through its service table.
    engine_services().is_constant_equation = [](Handle tokens, SInt16 count) {
        return is_constant_equation(tokens, count);
    };
    engine_services().constant_equation_value = [](Handle tokens, SInt16 count) {
        return constant_equation_value(tokens, count);
    };
    // The store recompiles an entity whose inputs came back (the undo of a deletion, a relink).
    engine_services().recompile_entity = [](SInt16 entity) -> SInt16 {
        Entity_Handle e = entity_at(entity);
        if (!e || !(*e)->equation)
            return 0;
        const std::string text(*(*e)->equation); // the handle may move while compiling
        // The count of -1 asks for the allowed inputs to be collected from the model.
        return compile_equation(text.c_str(), entity, nullptr, -1);
    };
    load_keywords();
    Compiler_State &s = st();
    s.message_buffer[0] = '\0';
    s.compile_message = nullptr;
    // Only a starting capacity; the list still grows as needed.
    s.words.reserve(64);
}

// Follows the words as the run would and notes the highest stack level. For a + b * c the words a
// b c * + give levels 1, 2, 3, 2, 1, so the answer is 3.
long evaluation_depth(const token_type *words, long count)
{
    long depth = 0, deepest = 0;
    for (long at = 0; at < count; at += token_length(words, count, at)) {
        const token_type &w = words[at];
        switch (w.kind) {
        case kTokenSmallConstant:
        case kTokenValueRef:
        case kTokenEntityRef:
        case kTokenJumpTarget:
        case kTokenRealConstant:
        case kTokenSubscriptedValue:
        case kTokenSubscriptedEntity:
            ++depth;
            break;
        case kTokenOperator:
            // Selection takes three values and leaves one; the other binary operators take two and
            // leave one. Not and negate replace the top, so the level stays.
            if (w.operand == kOpSelect)
                depth -= 2;
            else if (w.operand != kOpNot && w.operand != kOpNegate)
                depth -= 1;
            break;
        case kTokenBuiltin:
            // The word after a built-in holds the argument count in its kind field. Two arguments
            // change the level by -1, and a call without arguments adds 1.
            if (at + 1 < count)
                depth += 1 - words[at + 1].kind;
            break;
        default:
            break; // jumps of the final pass leave target and condition on the stack
        }
        if (depth > deepest)
            deepest = depth;
    }
    return deepest;
}

// Compiles text without storing it in an entity. On success the handle belongs to the caller, and
// it stays null when no words were produced; on failure the answer is 0 with a null handle.
short compile_expression(const char *text, Handle *tokens, long *count)
{
    *tokens = nullptr;
    *count = 0;
    reset_reading_state(text);
    if (!run_form(false))
        return 0;
    std::vector<token_type> &words = st().words;
    if (!words.empty()) {
        *tokens = NewHandle(Size(words.size() * sizeof(token_type)));
        if (!*tokens)
            return refuse(1000, 21);
        std::memcpy(**tokens, words.data(), words.size() * sizeof(token_type));
        *count = long(words.size());
    }
    return 1;
}

namespace {

short compile_equation_body(const char *text, short e, Handle allowed, long allowed_count)
{
    Compiler_State &s = st();
    Model_Layer_Scope layer;
    const Compiler_Model &model = compiler_model();
    // Set only when an unused input is found below, so a caller can tell which one was meant.
    s.ignored_input = -1;
    s.compile_message = nullptr;
    s.message_list = 0;
    s.message_item = 0;

    Compiler_Entity fields;
    if (!text || !compiler_entity(e, &fields)) {
        s.words.clear();
        return refuse(1000, 6);
    }
    const Compiler_Array_Hooks &hooks = compiler_array_hooks();
    // Taken before the new words are stored, because the paused-run rule below compares the old
    // equation with the new one.
    bool was_constant = is_constant_equation(*fields.tokens, *fields.token_count) ||
                        (fields.array_kind == 1 && hooks.array_all_constant && hooks.array_all_constant(e));

    // The allowed inputs: given, or built here and freed on every exit.
    struct Owned_List {
        Handle handle = nullptr;
        ~Owned_List()
        {
            if (handle)
                DisposeHandle(handle);
        }
    } built;
    // A negative count means that the caller gave no list. Stocks get none, and the others get the
    // inputs the model reports.
    if (allowed_count < 0) {
        allowed_count = 0;
        allowed = nullptr;
        if (!is_stock_kind(fields.kind) && model.collect_inputs) {
            allowed_count = model.collect_inputs(e, &built.handle);
            allowed = built.handle;
            if (!allowed)
                allowed_count = 0;
        }
    }
    // The state keeps a plain pointer into the block while the text is read, so the block must not
    // move until that is done.
    if (allowed)
        HLock(allowed);
    s.allowed = allowed ? reinterpret_cast<const SInt16 *>(*allowed) : nullptr;
    s.allowed_count = allowed ? allowed_count : 0;
    s.current_entity = e;
    s.current_kind = fields.kind;
    // References are not held to the allowed list for stocks and for kind 'E'.
    s.check_allowed = !is_stock_kind(fields.kind) && fields.kind != 'E';

    std::size_t text_length = std::strlen(text);
    bool accepted;
    // The length is tested before any parsing. Starting the reader on an empty text clears the
    // state left from the last compilation.
    if (text_length > kMaxEquationLength) {
        // The stored length is 16-bit: the message names the limit and the variable.
        reset_reading_state("");
        char name[256] = "";
        if (model.display_name)
            model.display_name(e, name, sizeof name);
        set_compile_message_with_name(1000, kEquationTooLongItem, name);
        s.error_start = 0;
        s.error_end = kSelectToEnd;
        s.words.clear();
        accepted = false;
    } else {
        reset_reading_state(text);
        accepted = run_form(fields.kind == 'l' || fields.kind == 'q');
    }
    if (allowed)
        HUnlock(allowed);
    // The pointer is cleared on success and failure alike, because the list it points into may be
    // freed on return.
    s.allowed = nullptr;
    if (!accepted)
        return 0;
    std::vector<token_type> &words = s.words;

    // Every connected entity must be used.
    bool skip_unused = is_stock_kind(fields.kind) || fields.kind == 'r' || (model.in_flow_chain && model.in_flow_chain(e));
    // Kinds that skip this step, and entities in a flow chain, may keep connections they do not
    // use. For the rest, the first unused input refuses the whole equation and is named in the
    // message.
    if (!skip_unused && allowed) {
        const SInt16 *items = reinterpret_cast<const SInt16 *>(*allowed);
        for (long i = 0; i < allowed_count; ++i) {
            short input = items[i];
            if (words_use(words, input) || flow_uses(e, input))
                continue;
            s.ignored_input = input;
            char name[256] = "";
            if (model.display_name)
                model.display_name(input, name, sizeof name);
            set_compile_message_with_name(1000, 1, name);
            s.error_start = 0;
            s.error_end = kSelectToEnd;
            words.clear();
            return 0;
        }
    }

    bool has_operator = false;
    bool all_constant = all_constant_words(words, &has_operator);
    // While a run is paused a constant may be replaced by another constant but not by a formula.
    // An equation that was already a formula is not held back.
    if (model.run_paused && model.run_paused() && was_constant && !all_constant)
        return refuse(2000, 84);
    // An entity fed by a DDE link has to stay constant; array_kind 1 is exempt.
    if (fields.array_kind != 1 && !all_constant && shell_services().entity_has_dde_link(e, 0))
        return refuse(4000, 15);
    // A text such as 2 * 3 is stored as the single constant 6. A lone constant has no operator and
    // is left as it is.
    if (all_constant && has_operator)
        replace_with_constant(words, fold_constant_words(words));

    if (fields.kind == 'z') {
        bool constant = is_constant_tokens(words.data(), long(words.size()));
        bool constant_array = fields.array_kind == 1 && hooks.array_all_constant && hooks.array_all_constant(e);
        // Kind 'z' needs a constant that is neither negative nor above stock_params[1], where
        // HUGE_VAL means no upper limit. An array of constants passes with the value 0 in these
        // two tests.
        if (!constant && !constant_array)
            return refuse(1000, 4);
        double value = constant ? constant_tokens_value(words.data(), long(words.size())) : 0;
        if (value < 0)
            return refuse(1000, 33);
        if (fields.stock_params && fields.stock_params[1] != HUGE_VAL && value > fields.stock_params[1])
            return refuse(1000, 32);
    }

    // Accepted: store the text, the words and the flags, then rebuild the links.
    Handle new_tokens = nullptr;
    if (!words.empty()) {
        // Both new blocks are allocated before the old ones are freed, so running out of memory
        // here leaves the entity with its previous equation.
        new_tokens = NewHandle(Size(words.size() * sizeof(token_type)));
        if (!new_tokens)
            return refuse(1000, 21);
        std::memcpy(*new_tokens, words.data(), words.size() * sizeof(token_type));
    }
    // A caller may pass the entity's own stored text. It is then kept, since freeing it would
    // destroy the text being compiled.
    bool own_text = *fields.equation && text == **fields.equation;
    if (!own_text) {
        Handle new_text = NewHandle(Size(text_length + 1));
        if (!new_text) {
            if (new_tokens)
                DisposeHandle(new_tokens);
            return refuse(1000, 21);
        }
        std::memcpy(*new_text, text, text_length + 1);
        if (*fields.equation)
            DisposeHandle(*fields.equation);
        *fields.equation = new_text;
        *fields.equation_length = SInt16(text_length);
    }
    if (*fields.tokens)
        DisposeHandle(*fields.tokens);
    *fields.tokens = new_tokens;
    *fields.token_count = SInt16(words.size());
    // Bit 0x0080 follows the new equation and can be cleared by it, except for kinds 'l' and 'q',
    // which keep theirs. Bit 0x1000 is only ever added here.
    if (fields.kind != 'l' && fields.kind != 'q')
        *fields.flags = SInt16((*fields.flags & ~0x0080) | (s.flags_set & 0x0080));
    *fields.flags = SInt16(*fields.flags | (s.flags_set & 0x1000));
    // Has to follow the storing of the words, because the links are read back from the entity and
    // not from the compiler state.
    relink_entity_inputs(e);
    words.clear();
    return 1;
}

} // namespace

short compile_equation(const char *text, short e, Handle allowed, long allowed_count)
{
    // run_form handles failures while reading; this catches those raised in the checks and the
    // storing around it, so neither exception gets out to the caller.
    try {
        return compile_equation_body(text, e, allowed, allowed_count);
    } catch (const std::bad_alloc &) {
        return refuse(1000, 21);
    } catch (const Compile_Error &) {
        st().words.clear();
        return 0;
    }
}

// Leaves the number as the current token and sets the message itself when it answers false. A
// leading plus is skipped, while a minus is refused with a message that depends on the kind.
bool accept_list_number(char kind)
{
    if (at_operator('+')) {
        equation_lexer();
    } else if (at_operator('-')) {
        set_compile_message(1000, kind == 'q' ? 2 : 3);
        return false;
    }
    if (!at_number()) {
        set_compile_message(1000, 4);
        return false;
    }
    return true;
}

bool check_conveyor_value(char kind, bool is_list, double slot_param, double capacity, double value_limit,
                          double *running_total)
{
    if (kind != 'l')
        return true;
    double v = current_number();
    bool ok = true;
    bool is_last = !g_next_is_comma;
    // The last value of a list fills all remaining places, so it counts that many times. With
    // slot_param 4 the list 3, 5 totals 3 + 5 * (4 - 1) = 18, and this sum is held against the
    // capacity. A single number counts once, as the whole content.
    if (capacity != HUGE_VAL) {
        *running_total += (is_last && is_list) ? v * (slot_param - double(g_values_appended)) : v;
        if (*running_total > capacity) {
            set_compile_message(1000, 32);
            ok = false;
        }
    }
    if (value_limit != HUGE_VAL && is_list && v > value_limit) {
        set_compile_message(1000, 31);
        ok = false;
    }
    // The last value may also be no more than the remaining places can hold at the limit. A single
    // number with slot_param 4 and limit 5 may reach 4 * 5 = 20, so 21 is refused.
    if (is_last && (slot_param - double(g_values_appended)) * value_limit < v) {
        set_compile_message(1000, 31);
        ok = false;
    }
    return ok;
}

// --- Inputs and dependents ---

bool is_input_of(short input, short entity)
{
    Compiler_Entity fields;
    if (!compiler_entity(entity, &fields))
        return false;
    return list_contains(*fields.inputs, *fields.input_count, input);
}

// Changes only the entity's own list. The matching entry on the other side needs append_dependent,
// which link_both_ways calls along with this.
void append_input(short input, short entity)
{
    Compiler_Entity fields;
    if (compiler_entity(entity, &fields))
        list_append(fields.inputs, fields.input_count, input);
}

// The entry goes into the list of the input, not of the entity, which is why the arguments come in
// the other order.
void append_dependent(short entity, short input)
{
    Compiler_Entity fields;
    if (compiler_entity(input, &fields))
        list_append(fields.dependents, fields.dependent_count, entity);
}

void remove_input(short input, short entity)
{
    Compiler_Entity fields;
    if (compiler_entity(entity, &fields))
        list_remove(fields.inputs, fields.input_count, input);
}

void remove_dependent(short entity, short input)
{
    Compiler_Entity fields;
    if (compiler_entity(input, &fields))
        list_remove(fields.dependents, fields.dependent_count, entity);
}

void link_entity_input(short entity, short input, bool add)
{
    if (add) {
        link_both_ways(entity, input);
    } else {
        // Each side is removed on its own, so a link recorded on one side only also disappears.
        remove_input(input, entity);
        remove_dependent(entity, input);
    }
}

// Rebuilds the links from the stored words and the flow's options. The old links go first, so
// inputs the new equation no longer uses lose this entity as a dependent.
void relink_entity_inputs(short e)
{
    Compiler_Entity fields;
    if (!compiler_entity(e, &fields))
        return;
    // Drop the old links.
    while (*fields.inputs && *fields.input_count > 0) {
        // The first entry is taken each time because the removal moves the rest down and frees the
        // list with its last entry.
        SInt16 input = reinterpret_cast<const SInt16 *>(**fields.inputs)[0];
        remove_dependent(e, input);
        list_remove(fields.inputs, fields.input_count, input);
    }
    if (*fields.inputs)
        DisposeHandle(*fields.inputs);
    *fields.inputs = nullptr;
    *fields.input_count = 0;

    short extra[3];
    flow_extra_inputs(e, fields, extra);
    for (short x : extra) {
        if (x >= 0)
            link_both_ways(e, x);
    }

    // An entity without words keeps the links just made from its options.
    if (!*fields.tokens)
        return;
    long count = *fields.token_count;
    // The words are copied: linking may allocate.
    std::vector<token_type> words(static_cast<std::size_t>(count));
    std::memcpy(words.data(), **fields.tokens, std::size_t(count) * sizeof(token_type));
    long previous = -1; // start of the token before this one
    // The start of the current token is saved before stepping on, since the array built-ins below
    // need the token before them.
    for (long at = 0; at < count; previous = at, at += token_length(words.data(), count, at)) {
        const token_type &w = words[std::size_t(at)];
        switch (w.kind) {
        case kTokenValueRef:
        case kTokenEntityRef:
        case kTokenSubscriptedValue:
        case kTokenSubscriptedEntity:
            link_both_ways(e, w.operand);
            break;
        case kTokenBuiltin:
            // An array function may have its elements written out one by one as arguments. Those
            // are linked as ordinary references, and the owner of the last one is linked as well,
            // so the entity depends on the array itself.
            if (w.operand >= kBuiltinArraySum && w.operand <= kBuiltinArrayStddev && previous >= 0 &&
                words[std::size_t(previous)].kind == kTokenValueRef) {
                short owner = owner_of_member(words[std::size_t(previous)].operand);
                if (owner >= 0)
                    link_both_ways(e, owner);
            }
            break;
        default:
            break;
        }
    }
}

// --- Compiled equations of entities ---

bool entity_is_constant_equation(short e)
{
    Compiler_Entity fields;
    return compiler_entity(e, &fields) && is_constant_equation(*fields.tokens, *fields.token_count);
}

// A missing entity also gives 0, so entity_is_constant_equation has to be asked first when that
// difference matters.
double entity_constant_equation_value(short e)
{
    Compiler_Entity fields;
    if (!compiler_entity(e, &fields))
        return 0;
    return constant_equation_value(*fields.tokens, *fields.token_count);
}

void entity_next_list_constant(short e, long *position, double *value)
{
    Compiler_Entity fields;
    // Position -1 reports that there is no entity, and the value is then left unwritten.
    if (!compiler_entity(e, &fields)) {
        *position = -1;
        return;
    }
    next_list_constant(*fields.tokens, *fields.token_count, position, value);
}
