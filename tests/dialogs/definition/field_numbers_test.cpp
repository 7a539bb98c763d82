// Typed numbers, the texts fields show, and the graphical-function number format.
#include "dialogs/definition/field_numbers.h"
#include "dialogs/graphical/gf_table.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Turns a counted Toolbox string into a std::string, so that it compares with a C literal by
// content.
std::string counted(StringPtr s) { return pstring_to_string(s); }

TEST(FieldNumbers, NumberSyntaxNeedsAMantissaDigit)
{
    // There are three answers: 1 for a number, 0 for a malformed one and -1 for a text of nothing
    // but blanks, which tells an empty field from a wrong one. An exponent mark needs digits too,
    // so "1e" fails.
    struct Case { const char *text; SInt16 expected; } cases[] = {
        {"", -1}, {"   ", -1}, {" 12 ", 1}, {"1.5e+3", 1}, {"1.5e+3x", 0}, {"-", 0}, {"+", 0},
        {"-.5e3", 1}, {".5", 1}, {"5.", 1}, {".", 0}, {"1e", 0}, {"1e+", 0}, {"+.", 0}, {"-.", 0},
        {"+e5", 0}, {"e5", 0}, {"1 2", 0}, {"1..2", 0}, {"--1", 0}, {"+7", 1}, {"3E-2 ", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check_number_text(c.text), c.expected) << '"' << c.text << '"';
}

TEST(FieldNumbers, WholeNumbersTakeBlanksOnlyAroundTheDigits)
{
    // Blank text gives 0 here, not the -1 of check_number_text. The start index skips a prefix:
    // "x=42" from 2 reads 42. A start past the end, 5 in a text of two characters, gives 0.
    struct Case { const char *text; SInt16 start; SInt16 expected; } cases[] = {
        {"12", 0, 1}, {"  -12  ", 0, 1}, {"+3", 0, 1}, {"1 2", 0, 0}, {"- 5", 0, 0}, {"", 0, 0},
        {"   ", 0, 0}, {"-", 0, 0}, {"1.5", 0, 0}, {"x=42", 2, 1}, {"x=4a", 2, 0}, {"12", 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check_integer_text(c.text, c.start), c.expected) << '"' << c.text << "\" from " << c.start;
}

TEST(FieldNumbers, FieldTextsKeepTheirFormats)
{
    // 99.999 rounds to four digits and shows as 100, but 2500.9 loses its fraction without
    // rounding up. The exponent form already appears at -100000 on the negative side, while 999999
    // is still written out.
    struct Case { double value; const char *text; } cases[] = {
        {0, "0.00"}, {99.999, "100"}, {0.5, "0.5"}, {42.1234, "42.12"}, {2500.9, "2500"},
        {-99999.5, "-99999"}, {-100000, "-1e+05"}, {999999, "999999"}, {1000000, "1e+06"},
        {HUGE_VAL, "INF"}, {-HUGE_VAL, "-INF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(counted(format_number_for_field(c.value)), c.text) << c.value;
}

TEST(FieldNumbers, AnUnchangedFieldKeepsItsValue)
{
    const double value = 99.999; // shown as "100"
    std::string shown = counted(format_number_for_field(value));
    EXPECT_EQ(field_value_after_edit(shown.c_str(), shown.c_str(), value), value);
    // The texts are compared by content, so typing the same 100 again gives back 99.999 and not
    // the rounded 100.
    EXPECT_EQ(field_value_after_edit(shown.c_str(), "100", value), value);
    EXPECT_EQ(field_value_after_edit(shown.c_str(), "101", value), 101);
    EXPECT_EQ(field_value_after_edit(shown.c_str(), "inf", value), HUGE_VAL);
    EXPECT_EQ(field_value_after_edit(shown.c_str(), "-INF", value), -HUGE_VAL);
}

TEST(FieldNumbers, InfinityWordAndBlanks)
{
    EXPECT_TRUE(is_infinity_text("INF"));
    EXPECT_TRUE(is_infinity_text("inf"));
    EXPECT_FALSE(is_infinity_text("INFINITY"));
    EXPECT_FALSE(is_infinity_text(" INF"));
    char text[] = "a b   ";
    EXPECT_STREQ(trim_trailing_spaces(text), "a b");
    char blanks[] = "   ";
    EXPECT_STREQ(trim_trailing_spaces(blanks), "");
    // Only spaces are skipped here; the tab stays.
    EXPECT_STREQ(skip_blanks("  \tx"), "\tx");
}

TEST(FieldNumbers, GraphNumbersRoundByTheirRange)
{
    // Sizes below 10 get three decimals, 10 and 123.456 get two, and millions take the exponent
    // form. A small negative value keeps its sign when it rounds to zero.
    struct Case { double value; const char *text; } cases[] = {
        {0, "0.000"}, {9.999, "9.999"}, {10, "10.00"}, {0.5, "0.500"}, {-1, "-1.000"},
        {2500000, "2.5e+06"}, {123.456, "123.46"}, {-0.0004, "-0.000"},
        {-1000000, "-1e+06"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(counted(format_gf_number(c.value)), c.text) << c.value;
    // The C library may print a NaN with a sign, so only the letters are looked for.
    EXPECT_EQ(counted(format_gf_number(std::nan(""))).find("nan") != std::string::npos, true);
}

} // namespace
