// Compiles arbitrary texts as the equations of the entities of a small model and checks what
// every compilation must keep: a refusal leaves the entity as it was and selects a range inside
// the text; an accepted equation is well-formed token words (kinds, built-in calls and jump
// targets in range, evaluation stack within its cells) with symmetric input and dependent lists.
//
// Input: byte 0 chooses the entity, byte 1 the allowed inputs (a bit mask over the others), the
// rest is the equation text (cut at its first zero byte).
#include "../engine/small_model.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/parser.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kKinds[] = {'c', 'E', 'r', 'l', 'q', 'z', 'A', 's', 'f', 'u', 'c', 'h', 'c'};
const char *const kNames[] = {"a", "b", "rate", "belt", "queue", "oven", "box", "stock", "flow", "unload", "a&b", "h1", "pop"};
constexpr int kEntities = 13;
constexpr short kPop = 12; // a one-dimensional array whose elements stand in as a and b

// Subscripts of pop: "[*]", "[pop]" (the set's name), "[0]" or "[1]".
void pop_subscripts(short, const UInt8 *text, const UInt8 **cursor, SInt16 subscripts[2])
{
    const char *p = reinterpret_cast<const char *>(*cursor);
    SInt32 at = SInt32(*cursor - text);
    if (*p != '[')
        compile_fail(1000, 59, at, at);
    if (std::strncmp(p, "[*]", 3) == 0) {
        subscripts[0] = kSubscriptWildcard;
        *cursor += 3;
    } else if (std::strncmp(p, "[pop]", 5) == 0) {
        subscripts[0] = kSubscriptSetName;
        *cursor += 5;
    } else if ((p[1] == '0' || p[1] == '1') && p[2] == ']') {
        subscripts[0] = SInt16(p[1] - '0');
        *cursor += 3;
    } else {
        compile_fail(1000, 55, at + 1, kSelectToEnd);
    }
}

short pop_expand(short, const SInt16 *)
{
    emit_token(kTokenValueRef, 0);
    emit_token(kTokenValueRef, 1);
    return 2;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "compiler_fuzz: %s\n", what);
        std::abort();
    }
}

void setup()
{
    install_small_model();
    for (int i = 0; i < kEntities; ++i)
        add_small_entity(kNames[i], kKinds[i]);
    Small_Model &m = small_model();
    m.entities[3].stock_params[0] = 4;   // conveyor: 4 slots, capacity 20, value limit 6
    m.entities[3].stock_params[1] = 20;
    m.entities[3].stock_params[2] = 6;
    m.entities[5].stock_params[1] = 100; // oven capacity
    m.entities[2].in_link_count = 1;
    m.entities[8].conversion_mode = 2;
    m.entities[8].conversion_value = 0;
    m.paths.push_back({0, 3});
    m.entities[kPop].array_kind = 1;
    Compiler_Array_Hooks hooks{};
    hooks.element_count = [](short) -> short { return 3; };
    hooks.dimensions = [](short) -> short { return 1; };
    hooks.read_subscripts = pop_subscripts;
    hooks.subscripts_fit = [](short, short, const SInt16 *, bool) { return true; };
    hooks.element_for_tuple = [](short, const SInt16 *subs) -> short { return subs[0]; };
    hooks.expand_array_argument = pop_expand;
    hooks.array_owner_of_member = [](short e) -> short { return e == 0 || e == 1 ? kPop : short(-1); };
    install_compiler_array_hooks(hooks);
    std::atexit(clear_small_model); // the model's handles are freed before the leak check at exit
}

void check_words(short e)
{
    Small_Entity &x = small_model().entities[std::size_t(e)];
    long count = x.token_count;
    check(count >= 0, "negative word count");
    check((count == 0) == (x.tokens == nullptr), "word count and handle disagree");
    if (!x.tokens)
        return;
    check(GetHandleSize(x.tokens) == count * 4, "handle size is not the word count");
    const token_type *w = reinterpret_cast<const token_type *>(*x.tokens);
    for (long at = 0; at < count; at += token_length(w, count, at)) {
        SInt16 kind = w[at].kind;
        check(kind >= 0 && kind <= 10, "token kind out of range");
        if (kind == kTokenBuiltin) {
            check(at + 1 < count, "call without its argument word");
            check(w[at].operand >= 0 && w[at].operand < kBuiltinCount, "built-in index out of range");
            const Builtin_Entry *entry = builtin_entry(w[at].operand);
            SInt16 args = w[at + 1].kind;
            check(args >= 0 && args <= kMaxCallArgs, "argument count out of range");
            check(args >= entry->min_args && (entry->max_args == kUnlimitedArgs || args <= entry->max_args),
                  "argument count outside the built-in's range");
            check(w[at + 1].operand == (entry->stateful ? 1 : 0), "state slot flag does not follow the table");
            if (entry->stateful)
                check(at + 2 < count && load_token_slot(w[at + 2]) == 0, "state slot missing or not empty");
        } else if (kind == kTokenJumpTarget) {
            check(w[at].operand >= 0 && w[at].operand <= count, "jump target outside the words");
            check(at + 1 < count && w[at + 1].kind == kTokenJump, "jump target without its jump");
        } else if (kind == kTokenValueRef || kind == kTokenEntityRef) {
            check(w[at].operand >= 0 && w[at].operand < kEntities, "reference to no entity");
        } else if (kind == kTokenOperator) {
            check(w[at].operand >= 1 && w[at].operand <= 16, "operator code out of range");
        }
    }
    if (!(count > 0 && w[0].kind == kTokenConstantList) && x.kind != 'l' && x.kind != 'q')
        check(evaluation_depth(w, count) <= kEvaluationStackCells, "evaluation stack overflows");
}

void check_links()
{
    for (short e = 0; e < kEntities; ++e) {
        for (short i : small_inputs(e)) {
            std::vector<short> deps = small_dependents(i);
            int found = 0;
            for (short d : deps)
                found += d == e;
            check(found == 1, "inputs and dependents are not symmetric");
        }
        for (short d : small_dependents(e)) {
            std::vector<short> ins = small_inputs(d);
            int found = 0;
            for (short i : ins)
                found += i == e;
            check(found == 1, "dependents and inputs are not symmetric");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    if (size < 2)
        return 0;
    short e = short(data[0] % kEntities);
    std::vector<short> allowed;
    for (int i = 0; i < 8; ++i) {
        short other = short((e + 1 + i) % kEntities);
        if (data[1] & (1 << i))
            allowed.push_back(other);
    }
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    text = text.c_str(); // zero-terminated text: cut at the first zero

    Small_Model &m = small_model();
    m.paused = (data[0] & 0x40) != 0;
    m.cycle_time = (data[0] & 0x80) != 0;

    std::string before = small_equation(e);
    std::vector<token_type> words_before = small_words(e);
    short result = compile_small(e, text.c_str(), allowed);
    const Compiler_State &s = compiler_state();
    if (result == 0) {
        check(small_equation(e) == before, "a refusal changed the text");
        std::vector<token_type> words_after = small_words(e);
        check(words_after.size() == words_before.size() &&
                  (words_after.empty() ||
                   std::memcmp(words_after.data(), words_before.data(), words_after.size() * 4) == 0),
              "a refusal changed the words");
        check(s.conditional_builtin_hit || s.message_item > 0, "a refusal without a message");
        // An 'r' flow's text is shown after a 3-character prefix, so its selections may reach 3 further.
        SInt32 length = SInt32(text.size()) + (m.entities[std::size_t(e)].kind == 'r' ? 3 : 0);
        check(s.error_start >= 0 && s.error_start <= length, "selection starts outside the text");
        check(s.error_end == 32767 || (s.error_end >= s.error_start && s.error_end <= length),
              "selection ends outside the text");
        compiler_state().conditional_builtin_hit = false;
    } else {
        check(small_equation(e) == text, "the accepted text was not stored");
        check_words(e);
    }
    check_links();
    return 0;
}
