/*
 * Checks conversion between Mac Roman, Unicode and UTF-8, case and accent folding, length-prefixed
 * strings and the settable tick clock. Characters outside ASCII are written as hex escapes, so the
 * expected bytes do not depend on the encoding of the source. The clock test switches to test
 * ticks and ends on the real clock again.
 */
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Text, EveryMacRomanByteRoundTripsThroughUtf8)
{
    for (int c = 0; c < 256; ++c) {
        std::string one(1, char(c));
        std::string utf8 = mac_roman_to_utf8(one);
        EXPECT_EQ(utf8_to_mac_roman(utf8), one) << "byte " << c;
        // The route through a single code point must agree with the UTF-8 one for the same byte.
        EXPECT_EQ(unicode_to_mac_roman(mac_roman_to_unicode(UInt8(c))), c);
    }
    EXPECT_EQ(mac_roman_to_utf8("\x8E"), "\xC3\xA9");          // e-acute
    EXPECT_EQ(mac_roman_to_utf8("\xB0"), "\xE2\x88\x9E");      // infinity
}

TEST(Text, Utf8WithoutMacRomanCharacterIsReplaced)
{
    EXPECT_EQ(utf8_to_mac_roman("a\xE4\xB8\x80z"), "a?z");     // a CJK ideograph
    EXPECT_EQ(utf8_to_mac_roman("a\xC3"), "a?");               // truncated sequence
    // Neither byte can start a sequence, so each gets its own replacement; the malformed
    // three-byte forms below give one for the whole sequence.
    EXPECT_EQ(utf8_to_mac_roman("\xFF\xFE", '_'), "__");
    // Overlong forms (a hidden zero byte or slash among them) and surrogates are no characters.
    EXPECT_EQ(utf8_to_mac_roman(std::string_view("a\xC0\x80z", 4)), "a?z");
    EXPECT_EQ(utf8_to_mac_roman("a\xE0\x80\xAFz"), "a?z");
    EXPECT_EQ(utf8_to_mac_roman("a\xED\xA0\x80z"), "a?z");
    EXPECT_EQ(utf8_to_mac_roman("a\xF4\x90\x80\x80z"), "a?z"); // beyond U+10FFFF
}

TEST(Text, UpperCaseKeepsDiacriticalMarks)
{
    struct Case { UInt8 in, upper, base; };
    const Case cases[] = {
        {'a', 'A', 'a'}, {'Z', 'Z', 'Z'}, {'1', '1', '1'}, {0x8E, 0x83, 'e'}, {0x8A, 0x80, 'a'},
        {0x96, 0x84, 'n'}, {0xBE, 0xAE, 0xBE}, {0xD8, 0xD9, 'y'}, {0xA7, 0xA7, 0xA7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(upper_mac_roman(c.in), c.upper) << int(c.in);
        EXPECT_EQ(strip_diacritic(c.in), c.base) << int(c.in);
        // Skipped where upper-casing changes nothing: 'Z' is its own upper case, but its lower
        // case is not 'Z'.
        if (c.upper != c.in) {
            EXPECT_EQ(lower_mac_roman(c.upper), c.in);
        }
    }
}

TEST(Text, CountedStringsConvertAndTruncate)
{
    Str255 p;
    CopyCToPStr("Population", p);
    EXPECT_EQ(p[0], 10);
    char c[6];
    // Six bytes hold five characters and the closing zero, so "Population" is cut to "Popul".
    CopyPToCStr(p, c, sizeof c);
    EXPECT_STREQ(c, "Popul");
    std::string longer(300, 'x');
    string_to_pstring(longer, p);
    EXPECT_EQ(p[0], 255);
    Str255 tail;
    CopyCToPStr("yz", tail);
    // The length byte cannot count past 255, so appending to a full string adds nothing.
    PLstrcat(p, tail);
    EXPECT_EQ(p[0], 255);
    char buf[8] = "abc";
    // Converts in place: the three characters move up one byte to make room for the length.
    c2pstr(buf);
    EXPECT_EQ(buf[0], 3);
    EXPECT_STREQ(p2cstr(reinterpret_cast<StringPtr>(buf)), "abc");
    NumToString(-42, p);
    EXPECT_EQ(pstring_to_string(p), "-42");
    long n = 0;
    StringToNum(p, &n);
    EXPECT_EQ(n, -42);
}

TEST(Text, ComparisonsFoldCaseAndMarksAsAsked)
{
    Str255 a, b, c;
    CopyCToPStr("caf\x8E", a);  // with e-acute
    CopyCToPStr("CAFE", b);
    CopyCToPStr("CAF\x83", c);  // with E-acute
    // The third argument makes case count, the fourth makes accents count.
    EXPECT_FALSE(EqualString(a, b, false, true));
    EXPECT_TRUE(EqualString(a, b, false, false));
    EXPECT_TRUE(EqualString(a, c, false, true));
    EXPECT_FALSE(EqualString(a, c, true, true));
    EXPECT_NE(IUCompString(a, b), 0) << "a total order tells marked letters apart";
    EXPECT_EQ(IUCompString(a, a), 0);
    EXPECT_EQ(IUCompString(b, a), -IUCompString(a, b));
    Str255 shorter;
    CopyCToPStr("caf", shorter);
    EXPECT_EQ(RelString(shorter, a, false, false), -1);
    Str255 x, y;
    CopyCToPStr("apple", x);
    CopyCToPStr("Banana", y);
    // By byte value 'B' (0x42) would come before 'a' (0x61).
    EXPECT_EQ(IUCompString(x, y), -1) << "case does not decide before letters";
}

TEST(Time, TestClockIsSettable)
{
    set_test_ticks(100);
    EXPECT_EQ(TickCount(), 100u);
    advance_test_ticks(5);
    UInt32 final_ticks = 0;
    // Delay moves the test clock on itself: 100 + 5 + 10 = 115.
    Delay(10, &final_ticks);
    EXPECT_EQ(final_ticks, 115u);
    use_real_clock();
    UInt32 t0 = TickCount();
    EXPECT_GE(TickCount(), t0);
    UInt32 seconds = 0;
    GetDateTime(&seconds);
    EXPECT_GT(seconds, 3850000000u) << "after 2025, counted from 1904";
}

} // namespace
