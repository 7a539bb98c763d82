/*
 * Checks how equation text is turned into compiled words, or refused with a message number and a
 * selected range of characters. A Lex_Case pairs a text with one of these two outcomes, and
 * run_cases compiles it as the equation of the subject in a newly built small model, then compares
 * words or message. The remaining tests probe the name characters, the lookup of names and the
 * refusal of an arrayed entity. The small model and the string list source are shared state, so
 * the tests that use them clear them at the end.
 */
#include "compiler_test_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "small_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The entities of the lexer and parser cases.
enum : short { kSubject, kX, kA, kB, kAandB, kBirthRate, kC, kD, kLong70, kFlow, kStock, kQueue, kOven, kConveyor };

// The order must be that of the enum above, since an entity's index is its place in this list and
// the cases use those numbers as operands: "belt" comes fourteenth and is kConveyor, 13.
void build_model()
{
    install_small_model();
    add_small_entity("subject", 'E');
    add_small_entity("x", 'c');
    add_small_entity("a", 'c');
    add_small_entity("b", 'c');
    add_small_entity("a&b", 'c');
    add_small_entity("Birth_Rate", 'c');
    add_small_entity("c", 'c');
    add_small_entity("d", 'c');
    add_small_entity(std::string(70, 'n').c_str(), 'c');
    add_small_entity("flow", 'f');
    add_small_entity("stock", 's');
    add_small_entity("queue", 'q');
    add_small_entity("oven", 'z');
    add_small_entity("belt", 'l');
}

// One case: the text compiled as the equation of an entity of `kind` that may name every entity
// (kind 'E' reads any name and has no connected entities to use); either the words or the
// refusal (list, item, selection).
struct Lex_Case {
    std::string text;
    Words words;
    short list = 0;
    short item = 0;
    SInt32 start = 0;
    SInt32 end = 0;
    char kind = 'E';
};

Lex_Case ok(std::string text, Words words)
{
    return Lex_Case{std::move(text), std::move(words)};
}

// A non-zero item is what marks a case as a refusal in run_cases. The selection counts characters
// from 0 and leaves the end out: in "nosuch + 1" the name is 0 to 6.
Lex_Case fails(std::string text, short item, SInt32 start, SInt32 end, char kind = 'E', short list = 1000)
{
    Lex_Case c{std::move(text), {}};
    c.list = list;
    c.item = item;
    c.start = start;
    c.end = end;
    c.kind = kind;
    return c;
}

void run_cases(const std::vector<Lex_Case> &cases)
{
    for (const Lex_Case &c : cases) {
        // Built anew for each case, because compiling stores words in the subject and the next
        // line changes its kind.
        build_model();
        small_model().entities[kSubject].kind = c.kind;
        std::vector<short> allowed;
        // A refusal has no expected words, so its list stays empty; that is why the plain "a" of a
        // converter is refused with item 11.
        if (c.kind != 'E') {
            // Allow exactly what the text is expected to name, so that nothing is left unused.
            for (const token_type &w : c.words)
                if (w.kind == kTokenValueRef || w.kind == kTokenEntityRef)
                    allowed.push_back(w.operand);
        }
        short result = compile_small(kSubject, c.text.c_str(), allowed);
        const Compiler_State &s = compiler_state();
        if (c.item == 0) {
            EXPECT_EQ(result, 1) << c.text << ": refused with " << s.message_list << "/" << s.message_item;
            EXPECT_EQ(show(small_words(kSubject)), show(c.words)) << c.text;
        } else {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_EQ(s.message_list, c.list) << c.text;
            EXPECT_EQ(s.message_item, c.item) << c.text;
            EXPECT_EQ(s.error_start, c.start) << c.text;
            EXPECT_EQ(s.error_end, c.end) << c.text;
            EXPECT_TRUE(small_words(kSubject).empty()) << c.text;
        }
        clear_small_model();
    }
    set_string_list_source(nullptr);
}

TEST(EquationLexer, CasesGiveTheirTokensOrTheirMessage)
{
    std::string name71(71, 'n');
    // A constant up to 32767 fits a signed 16-bit operand; 32768 no longer does and becomes a real
    // constant. In "2else" the e is taken as the start of an exponent, so the selection covers
    // "2e".
    std::vector<Lex_Case> cases = {
        // Comments
        ok("x{cost}+1", cat({V(kX), C(1), OP(kOpAdd)})),
        ok("{note} x", V(kX)),
        fails("{a}{b}1", 13, 3, 4),
        fails("1+{note", 10, 2, 7),
        // Names and operators made of name characters
        ok("a&b", V(kAandB)),
        ok("a & b", cat({V(kA), V(kB), OP(kOpAnd)})),
        ok("a AND b", cat({V(kA), V(kB), OP(kOpAnd)})),
        ok("a and b", cat({V(kA), V(kB), OP(kOpAnd)})),
        ok("a | b", cat({V(kA), V(kB), OP(kOpOr)})),
        ok("a OR b", cat({V(kA), V(kB), OP(kOpOr)})),
        ok("NOT a", cat({V(kA), OP(kOpNot)})),
        ok("Birth_Rate", V(kBirthRate)),
        ok("BIRTH_RATE", V(kBirthRate)),
        ok("birth_rate", V(kBirthRate)),
        ok(std::string(70, 'n'), V(kLong70)),
        fails(name71, 12, 0, 71),
        fails("nosuch + 1", 12, 0, 6),
        fails("1 ~ 2", 13, 2, 3),
        // Numbers
        ok("3", C(3)),
        ok("3.", C(3)),
        ok("3.0", C(3)),
        ok("32767", C(32767)),
        ok("32768", R(32768)),
        ok("3.5", R(3.5)),
        ok("1e5", R(1e5)),
        ok("1E5", R(1e5)),
        ok("2.5e-1", R(0.25)),
        ok("40000", R(40000)),
        ok(".5", R(0.5)),
        ok("0.5", R(0.5)),
        ok("1e6", R(1e6)),
        fails(".", 7, 0, 1),
        fails("1 + .", 7, 4, 5),
        fails("1e ", 8, 0, 2),
        fails("1e+ ", 7, 0, 3),
        fails("1e+", 7, 0, 3),
        fails("2else", 8, 0, 2),
        // Two-character and Mac Roman comparison operators
        ok("a <> b", cat({V(kA), V(kB), OP(kOpNotEqual)})),
        ok("a != b", cat({V(kA), V(kB), OP(kOpNotEqual)})),
        ok("a \xAD b", cat({V(kA), V(kB), OP(kOpNotEqual)})),
        ok("a <= b", cat({V(kA), V(kB), OP(kOpLessEqual)})),
        ok("a \xB2 b", cat({V(kA), V(kB), OP(kOpLessEqual)})),
        ok("a >= b", cat({V(kA), V(kB), OP(kOpGreaterEqual)})),
        ok("a \xB3 b", cat({V(kA), V(kB), OP(kOpGreaterEqual)})),
        ok("a<b", cat({V(kA), V(kB), OP(kOpLess)})),
        ok("a>b", cat({V(kA), V(kB), OP(kOpGreater)})),
        ok("a=b", cat({V(kA), V(kB), OP(kOpEqual)})),
        // White space of every kind
        ok("\ta\r\n+\v\fb ", cat({V(kA), V(kB), OP(kOpAdd)})),
        // Allowed inputs: a converter may only name the entities connected to it
        ok("a+b", cat({V(kA), V(kB), OP(kOpAdd)})), // (kind 'E' reads any name)
    };
    Lex_Case not_allowed = fails("a", 11, 0, 1, 'c');
    cases.push_back(not_allowed);
    // For kind 'r' these selections start at 0 and end three beyond the unknown name: nosuch ends
    // at 6 and gives 9, zz ends at 4 and gives 7.
    Lex_Case r_unknown = fails("nosuch", 12, 0, 9, 'r');
    cases.push_back(r_unknown);
    // The refusal is about zz, which names no entity, so the item is 12 and not the 11 of an input
    // that is not allowed.
    Lex_Case r_not_allowed = fails("  zz + a", 12, 0, 7, 'r');
    cases.push_back(r_not_allowed);
    run_cases(cases);
}

TEST(EquationLexer, NameStartAndNameCharactersAreTheListedBytes)
{
    std::string starts;
    for (int c = 1; c < 256; ++c)
        if (is_name_start(UInt8(c)))
            starts += char(c);
    std::string expected = "$'@ABCDEFGHIJKLMNOPQRSTUVWXYZ\\`abcdefghijklmnopqrstuvwxyz";
    for (int c = 0x80; c < 256; ++c) {
        bool high = (c <= 0x9F) || (c >= 0xA1 && c <= 0xA3) || c == 0xA5 || (c >= 0xA7 && c <= 0xAA) ||
                    (c >= 0xAE && c <= 0xAF) || (c >= 0xB4 && c <= 0xB7) || (c >= 0xBB && c <= 0xC1) || c == 0xC4 ||
                    (c >= 0xC6 && c <= 0xC9) || (c >= 0xCB && c <= 0xD0) || (c >= 0xD2 && c <= 0xD5) ||
                    (c >= 0xD8 && c <= 0xD9) || (c >= 0xE5 && c <= 0xEF) || (c >= 0xF1 && c <= 0xF4);
        if (high)
            expected += char(c);
    }
    // Both strings are sorted by the same char order, so the comparison holds whether char is
    // signed or not.
    std::sort(expected.begin(), expected.end());
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, expected);
    for (UInt8 c : std::string("0123456789_!#%&:?\xB0"))
        EXPECT_TRUE(is_name_char(c) && !is_name_start(c)) << int(c);
    // These bytes cannot be part of a name, the three Mac Roman comparison signs among them, so
    // "a<b" needs no spaces.
    for (UInt8 c : std::string("\r\n +-*/^()[],<>=|{}\xAD\xB2\xB3"))
        EXPECT_FALSE(is_name_char(c)) << int(c);
}

TEST(EquationLexer, FindEntityByNameIgnoresCaseAndRefusesLongNames)
{
    build_model();
    EXPECT_EQ(find_entity_by_name("birth_RATE"), kBirthRate);
    EXPECT_EQ(find_entity_by_name("nobody"), -1);
    EXPECT_EQ(find_entity_by_name(std::string(70, 'N').c_str()), kLong70);
    // One character over the limit finds nothing; the name is not cut to 70 and matched with the
    // entity above.
    EXPECT_EQ(find_entity_by_name(std::string(71, 'n').c_str()), -1);
    EXPECT_EQ(compare_entity_names(kA, kB), -1);
    EXPECT_EQ(compare_entity_names(kB, kA), 1);
    EXPECT_TRUE(names_equal("Delay", "DELAY"));
    clear_small_model();
    set_string_list_source(nullptr);
}

TEST(EquationLexer, ArrayedEntitiesWaitForTheirSubscriptHooks)
{
    build_model();
    small_model().entities[kA].array_kind = 1;
    EXPECT_EQ(compile_small(kSubject, "a[*]", {}), 0);
    EXPECT_EQ(compiler_state().message_item, 57);
    // The selection covers the name a alone, not the subscript after it.
    EXPECT_EQ(compiler_state().error_start, 0);
    EXPECT_EQ(compiler_state().error_end, 1);
    clear_small_model();
    set_string_list_source(nullptr);
}

} // namespace
