// Counted strings and the Mac Roman character set.
#include "toolbox/text.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Unicode of Mac Roman bytes 0x80 to 0xFF; below 0x80 the two agree. 0xF0 is the maker's logo,
// kept as the private-use character that stands for it, so it round-trips.
constexpr UInt16 kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Lower-case letters with marks and their capitals, as Mac Roman byte pairs.
constexpr UInt8 kCasePairs[][2] = {
    {0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC}, {0x8C, 0x81}, {0x8D, 0x82},
    {0x8E, 0x83}, {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA}, {0x93, 0xED}, {0x94, 0xEB},
    {0x95, 0xEC}, {0x96, 0x84}, {0x97, 0xEE}, {0x98, 0xF1}, {0x99, 0xEF}, {0x9A, 0x85}, {0x9B, 0xCD},
    {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3}, {0x9F, 0x86}, {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE},
    {0xD8, 0xD9},
};

// Letters with marks and the plain letter they are built on.
constexpr UInt8 kBaseLetters[][2] = {
    {0x80, 'A'}, {0x81, 'A'}, {0x82, 'C'}, {0x83, 'E'}, {0x84, 'N'}, {0x85, 'O'}, {0x86, 'U'},
    {0x87, 'a'}, {0x88, 'a'}, {0x89, 'a'}, {0x8A, 'a'}, {0x8B, 'a'}, {0x8C, 'a'}, {0x8D, 'c'},
    {0x8E, 'e'}, {0x8F, 'e'}, {0x90, 'e'}, {0x91, 'e'}, {0x92, 'i'}, {0x93, 'i'}, {0x94, 'i'},
    {0x95, 'i'}, {0x96, 'n'}, {0x97, 'o'}, {0x98, 'o'}, {0x99, 'o'}, {0x9A, 'o'}, {0x9B, 'o'},
    {0x9C, 'u'}, {0x9D, 'u'}, {0x9E, 'u'}, {0x9F, 'u'}, {0xAF, 'O'}, {0xBF, 'o'}, {0xCB, 'A'},
    {0xCC, 'A'}, {0xCD, 'O'}, {0xD8, 'y'}, {0xD9, 'Y'}, {0xE5, 'A'}, {0xE6, 'E'}, {0xE7, 'A'},
    {0xE8, 'E'}, {0xE9, 'E'}, {0xEA, 'I'}, {0xEB, 'I'}, {0xEC, 'I'}, {0xED, 'I'}, {0xEE, 'O'},
    {0xEF, 'O'}, {0xF1, 'O'}, {0xF2, 'U'}, {0xF3, 'U'}, {0xF4, 'U'},
};

// Each table is indexed by a Mac Roman byte and answers one byte, so conversions never change a
// string's length.
struct Tables {
    std::array<UInt8, 256> upper{};
    std::array<UInt8, 256> lower{};
    std::array<UInt8, 256> base{};
};

// Built on the first call and shared, unchanged, by all later ones.
const Tables &tables()
{
    static const Tables t = [] {
        Tables t;
        // Every byte first maps to itself, so digits, signs and letters without an entry below
        // pass through unchanged. The later loops overwrite only their own entries.
        for (int c = 0; c < 256; ++c)
            t.upper[c] = t.lower[c] = t.base[c] = UInt8(c);
        for (int c = 'a'; c <= 'z'; ++c) {
            t.upper[c] = UInt8(c - 32);
            t.lower[c - 32] = UInt8(c);
        }
        // Each pair serves both directions: 0x8A goes up to 0x80, and 0x80 down to 0x8A.
        for (auto &p : kCasePairs) {
            t.upper[p[0]] = p[1];
            t.lower[p[1]] = p[0];
        }
        // This goes one way and keeps the case: 0x8E becomes 'e', 0x83 becomes 'E'.
        for (auto &p : kBaseLetters)
            t.base[p[0]] = p[1];
        return t;
    }();
    return t;
}

// Appends one code point in the shortest form. 0x20AC takes the three-byte branch and gives E2 82
// AC. The value is not checked, so the caller must pass a valid code point.
void put_utf8(std::string &out, UInt32 cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Reads one UTF-8 sequence at text[i]; answers the code point, or -1 for a malformed sequence
// (which then covers one byte).
long next_utf8(std::string_view text, size_t &i)
{
    auto b = UInt8(text[i]);
    // The leading bits tell how many bytes follow; a stray continuation byte or a lead of 0xF8 and
    // above gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text counts as malformed: with only E2 82 left, extra
    // is 2 but just one byte follows. This test also keeps the loop below from reading past the
    // end.
    if (extra <= 0 || i + size_t(extra) >= text.size()) {
        ++i;
        return extra == 0 ? long(b) : -1;
    }
    // The mask leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    UInt32 cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto c = UInt8(text[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a possible start of its own.
            ++i;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // The index moves before the value is checked, so a complete but forbidden sequence is passed
    // over whole: C0 AF decodes to 0x2F, below the 0x80 that two bytes need, and gives a single
    // -1.
    i += size_t(extra) + 1;
    // An overlong form (a zero byte or a slash in disguise), a surrogate or a code point past
    // U+10FFFF is no character.
    static constexpr UInt32 kShortest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return -1;
    return long(cp);
}

} // namespace

// --- Counted strings ---

void CopyCToPStr(const char *src, StringPtr dst)
{
    // A null source gives an empty string and anything past 255 bytes is cut, as the length must
    // fit in one byte. The length is stored last, after the characters have been moved.
    size_t n = src ? std::strlen(src) : 0;
    if (n > 255)
        n = 255;
    std::memmove(dst + 1, src, n);
    dst[0] = UInt8(n);
}

void CopyPToCStr(ConstStringPtr src, char *dst, Size dst_size)
{
    if (!dst || dst_size <= 0)
        return;
    size_t n = src ? src[0] : 0;
    // dst_size counts the closing zero: with a size of 4, a string of 10 characters is cut to 3.
    if (n > size_t(dst_size - 1))
        n = size_t(dst_size - 1);
    std::memmove(dst, src + 1, n);
    dst[n] = 0;
}

// Converts in place. The length byte takes the room of the closing zero, so "abc" still needs 4
// bytes, but the result no longer ends in zero.
StringPtr c2pstr(char *s)
{
    size_t n = std::strlen(s);
    if (n > 255)
        n = 255;
    std::memmove(s + 1, s, n);
    s[0] = char(n);
    return reinterpret_cast<StringPtr>(s);
}

char *p2cstr(StringPtr s)
{
    // The length is read first, because the move overwrites it. The closing zero then fits in the
    // byte freed at the end.
    size_t n = s[0];
    std::memmove(s, s + 1, n);
    s[n] = 0;
    return reinterpret_cast<char *>(s);
}

// The length byte alone decides the size, so zero bytes inside the string are kept. Null gives an
// empty string.
std::string pstring_to_string(ConstStringPtr s)
{
    if (!s)
        return {};
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void string_to_pstring(std::string_view s, StringPtr dst)
{
    size_t n = s.size() > 255 ? 255 : s.size();
    std::memmove(dst + 1, s.data(), n);
    dst[0] = UInt8(n);
}

void PLstrcpy(StringPtr dst, ConstStringPtr src) { std::memmove(dst, src, size_t(src[0]) + 1); }

void PLstrcat(StringPtr dst, ConstStringPtr src)
{
    // Text that does not fit is dropped: with 250 characters in dst and 10 in src, 5 are added and
    // the length becomes 255. The buffer must have room for the result.
    size_t room = 255 - dst[0];
    size_t n = src[0] < room ? src[0] : room;
    std::memmove(dst + 1 + dst[0], src + 1, n);
    dst[0] = UInt8(dst[0] + n);
}

// --- Numbers as text ---

void NumToString(long n, StringPtr dst)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", n);
    CopyCToPStr(buf, dst);
}

// Reads an optional sign, then digits up to the first other character: "-12a" gives -12. With no
// digits the answer is 0.
void StringToNum(ConstStringPtr s, long *n)
{
    long value = 0;
    bool negative = false;
    int i = 1;
    if (s[0] >= 1 && (s[1] == '-' || s[1] == '+')) {
        negative = s[1] == '-';
        i = 2;
    }
    for (; i <= s[0] && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + (s[i] - '0');
    *n = negative ? -value : value;
}

// --- Mac Roman and Unicode ---

UInt32 mac_roman_to_unicode(UInt8 c) { return c < 0x80 ? c : kHighHalf[c - 0x80]; }

// Searches the high half in order; 0x20AC is found at index 0x5B and gives 0xDB. A character
// outside the set gives -1, which callers must test before narrowing to a byte.
int unicode_to_mac_roman(UInt32 cp)
{
    if (cp < 0x80)
        return int(cp);
    for (int i = 0; i < 128; ++i)
        if (kHighHalf[i] == cp)
            return 0x80 + i;
    return -1;
}

std::string mac_roman_to_utf8(std::string_view text)
{
    std::string out;
    // Only a lower bound: bytes from 0x80 up take two or three bytes in UTF-8.
    out.reserve(text.size());
    for (char c : text)
        put_utf8(out, mac_roman_to_unicode(UInt8(c)));
    return out;
}

std::string utf8_to_mac_roman(std::string_view text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    // next_utf8 moves the index itself, by at least one byte, so the loop ends even on malformed
    // text.
    for (size_t i = 0; i < text.size();) {
        long cp = next_utf8(text, i);
        int c = cp < 0 ? -1 : unicode_to_mac_roman(UInt32(cp));
        // A well-formed character outside Mac Roman gives one replacement however many bytes it
        // had; a cut-off E2 82 gives two, one for each byte.
        out += c < 0 ? replacement : char(c);
    }
    return out;
}

// --- Case and marks ---

UInt8 upper_mac_roman(UInt8 c) { return tables().upper[c]; }
UInt8 lower_mac_roman(UInt8 c) { return tables().lower[c]; }
UInt8 strip_diacritic(UInt8 c) { return tables().base[c]; }

// Goes by length, so a zero byte does not stop it. Marks are kept: 0x8E becomes 0x83.
void UppercaseText(char *text, Size length)
{
    for (Size i = 0; i < length; ++i)
        text[i] = char(upper_mac_roman(UInt8(text[i])));
}

void UprString(StringPtr s, Boolean diac_sens)
{
    // Without diac_sens the mark goes before the case changes, so 0x8E becomes a plain 'E'; with
    // it, 0x83.
    for (int i = 1; i <= s[0]; ++i)
        s[i] = upper_mac_roman(diac_sens ? s[i] : strip_diacritic(s[i]));
}

// --- Comparisons ---

namespace {
// The two flags work apart: case-sensitive but ignoring marks, 0x8E and 'e' are equal while 0x83
// and 'e' differ.
UInt8 fold(UInt8 c, Boolean case_sens, Boolean diac_sens)
{
    if (!diac_sens)
        c = strip_diacritic(c);
    if (!case_sens)
        c = upper_mac_roman(c);
    return c;
}

// The first differing folded byte decides, by byte value and not by alphabet, so when marks count,
// a marked letter sorts after 'Z'. If the common part is equal the shorter string comes first:
// "ab" before "abc".
short compare_folded(ConstStringPtr a, ConstStringPtr b, Boolean case_sens, Boolean diac_sens)
{
    int n = a[0] < b[0] ? a[0] : b[0];
    for (int i = 1; i <= n; ++i) {
        UInt8 x = fold(a[i], case_sens, diac_sens), y = fold(b[i], case_sens, diac_sens);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
}
} // namespace

Boolean EqualString(ConstStringPtr a, ConstStringPtr b, Boolean case_sens, Boolean diac_sens)
{
    return compare_folded(a, b, case_sens, diac_sens) == 0;
}

short RelString(ConstStringPtr a, ConstStringPtr b, Boolean case_sens, Boolean diac_sens)
{
    return compare_folded(a, b, case_sens, diac_sens);
}

// Letters decide first, then marks, then case, so a difference in case counts only when nothing
// else differs. 'A' and 'a' tie twice, then 'A' (65) comes before 'a' (97). The answer is 0 only
// for strings with identical bytes.
short IUCompString(ConstStringPtr a, ConstStringPtr b)
{
    if (short r = compare_folded(a, b, false, false))
        return r;
    if (short r = compare_folded(a, b, false, true))
        return r;
    return compare_folded(a, b, true, true);
}

// Here 0 means equal, the opposite sense to EqualString, and case and marks both count.
short IUEqualString(ConstStringPtr a, ConstStringPtr b) { return IUCompString(a, b) == 0 ? 0 : 1; }
