// Resource compiler: reads resource sources (resources/*.r, described in resources/README.md) and
// writes the resource file that the program's resource manager opens (layout in
// toolbox/resource_format.h). Sources are UTF-8; texts are stored as Mac Roman bytes.
//
//   rescomp -o OUTPUT SOURCE...
//   rescomp -d FILE          lists the resources of a compiled file (type, id, size, attributes, name)
//
// Errors are printed as "file:line: message"; any error leaves OUTPUT untouched and exits 1.
#include "toolbox/resource_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- Diagnostics ---

int g_error_count = 0;

struct Where {
    std::string file;
    int line = 0;
};

// Only records the error and lets the caller go on, so one run can show many mistakes. main looks
// at the count after all sources are read.
void report(const Where &at, const std::string &message)
{
    std::fprintf(stderr, "%s:%d: error: %s\n", at.file.c_str(), at.line, message.c_str());
    ++g_error_count;
}

// --- Text: UTF-8 to Mac Roman ---

// Unicode code points of the Mac Roman bytes 0x80 to 0xFF.
const char32_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The Mac Roman byte of a code point; -1 when Mac Roman has no such character.
int mac_roman_byte(char32_t c)
{
    // ASCII is the same in both encodings, so only higher code points need the table.
    if (c < 0x80)
        return int(c);
    // The position in the table gives the byte: U+00C4 stands at index 0 and becomes 0x80.
    for (int i = 0; i < 128; ++i)
        if (kMacRomanHigh[i] == c)
            return 0x80 + i;
    return -1;
}

// Decodes one UTF-8 character at text[pos]; advances pos; answers false on a malformed sequence.
bool next_utf8(const std::string &text, size_t &pos, char32_t &out)
{
    unsigned char b = static_cast<unsigned char>(text[pos]);
    // The lead byte tells how many continuation bytes follow; a stray continuation byte matches no
    // pattern and gives -1.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The last byte of the sequence must still lie inside the text, or the loop below would read
    // past its end.
    if (extra < 0 || pos + size_t(extra) >= text.size())
        return false;
    // Keeps the lead byte's payload bits; each continuation byte adds six more. For C3 A9 that is
    // 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int i = 1; i <= extra; ++i) {
        unsigned char n = static_cast<unsigned char>(text[pos + size_t(i)]);
        if ((n & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (n & 0x3F);
    }
    // pos moves only once the whole sequence has been accepted.
    pos += size_t(extra) + 1;
    out = c;
    return true;
}

// --- Lexing one line ---

enum class Tok { word, number, string, ostype };

// text is kept for numbers too, so that messages can quote them and 'hex' can take its digits as
// written.
struct Token {
    Tok kind;
    std::string text;  // word as written; string and ostype as Mac Roman bytes
    long long value = 0; // number
};

// Answers -1 for anything but a digit; parse_number also uses it for decimal and then refuses
// digits of 10 and above.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted literal starting at line[pos] (the quote); escapes: \" \' \\ \n \r \t \0 \xNN.
bool read_quoted(const std::string &line, size_t &pos, std::string &out, std::string &error)
{
    // The closing quote must match the opening one, so the other kind may stand inside without an
    // escape.
    char quote = line[pos++];
    out.clear();
    while (pos < line.size() && line[pos] != quote) {
        char c = line[pos];
        if (c == '\\') {
            if (pos + 1 >= line.size()) {
                error = "unfinished escape";
                return false;
            }
            char e = line[pos + 1];
            // Steps over the backslash and its letter first, so the digits of \x start at pos.
            pos += 2;
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case 'x': {
                int h = pos < line.size() ? hex_digit(line[pos]) : -1;
                int l = pos + 1 < line.size() ? hex_digit(line[pos + 1]) : -1;
                if (h < 0 || l < 0) {
                    error = "\\x needs two hex digits";
                    return false;
                }
                // The byte goes in as given, without the Mac Roman conversion, so \x can write
                // values that have no character in the source.
                out += char(h * 16 + l);
                pos += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + e;
                return false;
            }
            continue;
        }
        char32_t cp;
        // Kept so that the message below can quote every byte of a character that has no Mac Roman
        // form.
        size_t start = pos;
        if (!next_utf8(line, pos, cp)) {
            error = "malformed UTF-8 in text";
            return false;
        }
        int byte = mac_roman_byte(cp);
        if (byte < 0) {
            error = "character '" + line.substr(start, pos - start) + "' has no Mac Roman form";
            return false;
        }
        out += char(byte);
    }
    // The input is a single line, so a literal cannot run on into the next one.
    if (pos >= line.size()) {
        error = "text not closed";
        return false;
    }
    ++pos; // the closing quote
    return true;
}

// Reads an optional sign and then decimal or 0x digits; value is set only on success. The
// magnitude may reach 0xFFFFFFFF with either sign, and the narrower limits are left to in_range.
bool parse_number(const std::string &word, long long &value)
{
    const char *s = word.c_str();
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // Refuses an empty word, a lone sign and a bare "0x".
    if (!*s)
        return false;
    unsigned long long v = 0;
    for (; *s; ++s) {
        int d = hex_digit(*s);
        if (d < 0 || d >= base)
            return false;
        v = v * unsigned(base) + unsigned(d);
        // Tested after each digit, so v is below 2^32 before every multiplication and the 64-bit
        // product cannot overflow.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

bool tokenize(const std::string &line, std::vector<Token> &tokens, std::string &error)
{
    tokens.clear();
    size_t pos = 0;
    while (pos < line.size()) {
        char c = line[pos];
        // Treating the carriage return as a blank lets sources with CR LF line ends be read.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos;
            continue;
        }
        // A '#' inside quotes does not come here, because read_quoted has already consumed it.
        if (c == '#')
            break;
        if (c == '"' || c == '\'') {
            Token t{c == '"' ? Tok::string : Tok::ostype, {}, 0};
            if (!read_quoted(line, pos, t.text, error))
                return false;
            tokens.push_back(t);
            continue;
        }
        size_t start = pos;
        // A quote also ends a word, so abc"x" gives a word and a string even without a blank
        // between them.
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r' &&
               line[pos] != '#' && line[pos] != '"' && line[pos] != '\'')
            ++pos;
        Token t{Tok::word, line.substr(start, pos - start), 0};
        if (((c >= '0' && c <= '9') || c == '-' || c == '+') && parse_number(t.text, t.value))
            t.kind = Tok::number; // anything else stays a word, refused where a number belongs
        tokens.push_back(t);
    }
    return true;
}

// --- Resources being built ---

struct Resource {
    OSType type = 0;
    int id = 0;
    // Tells a resource without a name from one whose name is the empty string; build_file writes
    // the two differently.
    bool has_name = false;
    std::string name;
    UInt8 attributes = 0;
    std::vector<unsigned char> data;
    Where at;
    // String lists given by numbered items
    std::map<long long, std::string> items;
    // Set by any field line other than 'item'; finish_resource uses it to refuse a mixture of the
    // two forms.
    bool has_fields = false;
};

// An open counted list: where its count goes, its width and bias, and its entries so far.
struct Open_List {
    // An offset and not a pointer, since the data may be moved in memory as it grows.
    size_t count_offset;
    int width;
    // Width and sign together let close_list find the integer kind again.
    bool is_signed;
    // Added to the number of entries when the list closes: three entries with a bias of -1 store
    // the count 2.
    long long bias;
    long long entries = 0;
    Where at;
};

std::string type_text(OSType t)
{
    std::string s;
    // Takes the bytes from the high end, the order in which resource_header packs them;
    // unprintable ones are shown as \xNN.
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char b = static_cast<unsigned char>(t >> shift);
        if (b >= 0x20 && b < 0x7F)
            s += char(b);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        }
    }
    return "'" + s + "'";
}

// Appends the low 'width' bytes, highest first. A negative value arrives in two's complement, so
// -2 in two bytes is FF FE. Callers check the range, as excess high bytes are dropped.
void put_be(std::vector<unsigned char> &out, unsigned long long v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Overwrites bytes already in place and does not grow the vector, so the field must have been
// reserved earlier.
void patch_be(std::vector<unsigned char> &out, size_t at, unsigned long long v, int width)
{
    for (int i = 0; i < width; ++i)
        out[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * (width - 1 - i)));
}

struct Int_Kind {
    const char *name;
    int width;
    // Both limits are allowed values.
    long long lo, hi;
};

const Int_Kind kIntKinds[] = {
    {"i8", 1, -128, 127},
    {"u8", 1, 0, 255},
    {"i16", 2, -32768, 32767},
    {"u16", 2, 0, 65535},
    {"i32", 4, -2147483648LL, 2147483647LL},
    {"u32", 4, 0, 4294967295LL},
};

const Int_Kind *int_kind(const std::string &word)
{
    for (const Int_Kind &k : kIntKinds)
        if (word == k.name)
            return &k;
    return nullptr;
}

struct Attribute_Word {
    const char *name;
    UInt8 bit;
};

const Attribute_Word kAttributes[] = {
    {"sysheap", resSysHeap}, {"purgeable", resPurgeable}, {"locked", resLocked},
    {"protected", resProtected}, {"preload", resPreload}, {"changed", resChanged},
};

// Reports the error itself, so a caller only has to stop or pass over the value.
bool in_range(const Where &at, long long v, long long lo, long long hi, const std::string &what)
{
    if (v < lo || v > hi) {
        report(at, what + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
                       std::to_string(hi));
        return false;
    }
    return true;
}

// --- Parsing a source file ---

struct Compiler {
    std::vector<Resource> resources;
};

std::string directory_of(const std::string &path)
{
    // A bare file name gives ".", and a file in the root gives an empty string, which still joins
    // properly with the "/" that the caller adds.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool expect_count(const Where &at, const std::vector<Token> &t, size_t n, const char *form)
{
    // n counts the field word too, so "point V H" is checked with 3.
    if (t.size() != n) {
        report(at, std::string("expected: ") + form);
        return false;
    }
    return true;
}

bool all_numbers(const Where &at, const std::vector<Token> &t, size_t from)
{
    for (size_t i = from; i < t.size(); ++i)
        if (t[i].kind != Tok::number) {
            report(at, "expected a number, not '" + t[i].text + "'");
            return false;
        }
    return true;
}

// One line of a resource's body (fields, items, lists).
void body_line(Resource &r, std::vector<Open_List> &lists, const Where &at,
               const std::vector<Token> &t, const std::string &source_path)
{
    // compile_source passes on no empty line, so t[0] exists. Fields are appended to the data in
    // source order without padding of their own; alignment comes only from 'align' lines.
    const std::string &word = t[0].text;
    std::vector<unsigned char> &out = r.data;
    if (t[0].kind != Tok::word) {
        report(at, "expected a field name");
        return;
    }
    if (word == "item") {
        if (r.type != FOUR_CC('S', 'T', 'R', '#')) {
            report(at, "'item' lines belong to 'STR#' resources");
            return;
        }
        if (!lists.empty()) {
            report(at, "'item' lines cannot stand inside a list");
            return;
        }
        if (t.size() != 3 || t[1].kind != Tok::number || t[2].kind != Tok::string) {
            report(at, "expected: item NUMBER \"text\"");
            return;
        }
        if (!in_range(at, t[1].value, 1, 32767, "item number"))
            return;
        // The length is stored in a single byte in front of the text.
        if (t[2].text.size() > 255) {
            report(at, "item text is " + std::to_string(t[2].text.size()) + " bytes; at most 255");
            return;
        }
        if (r.items.count(t[1].value)) {
            report(at, "item " + std::to_string(t[1].value) + " given twice");
            return;
        }
        // Filed by number, so items may come in any order; the bytes are written only in
        // finish_resource.
        r.items[t[1].value] = t[2].text;
        return;
    }
    r.has_fields = true;
    // Data before the first 'entry' would belong to no counted element. Only the innermost list is
    // tested, because opening it already needed an entry in the list around it.
    if (word != "entry" && !lists.empty() && lists.back().entries == 0) {
        report(at, "a list's fields must follow an 'entry' line");
        return;
    }
    if (const Int_Kind *k = int_kind(word)) {
        if (t.size() < 2) {
            report(at, std::string("expected: ") + k->name + " VALUE...");
            return;
        }
        if (!all_numbers(at, t, 1))
            return;
        // A value out of range is reported and left out, and the rest of the line is still
        // checked.
        for (size_t i = 1; i < t.size(); ++i)
            if (in_range(at, t[i].value, k->lo, k->hi, std::string(k->name) + " value"))
                put_be(out, static_cast<unsigned long long>(t[i].value), k->width);
        return;
    }
    if (word == "ostype") {
        if (t.size() < 2) {
            report(at, "expected: ostype 'abcd'...");
            return;
        }
        for (size_t i = 1; i < t.size(); ++i) {
            // The length is in Mac Roman bytes, so a non-ASCII character counts as one.
            if (t[i].kind != Tok::ostype || t[i].text.size() != 4) {
                report(at, "a four-character code is written 'abcd' (exactly four characters)");
                return;
            }
            out.insert(out.end(), t[i].text.begin(), t[i].text.end());
        }
        return;
    }
    if (word == "pstr" || word == "cstr" || word == "chars") {
        if (t.size() != 2 || t[1].kind != Tok::string) {
            report(at, "expected: " + word + " \"text\"");
            return;
        }
        // For "ab", pstr writes 02 61 62, cstr writes 61 62 00 and chars writes 61 62.
        const std::string &s = t[1].text;
        if (word == "pstr") {
            if (s.size() > 255) {
                report(at, "counted string is " + std::to_string(s.size()) + " bytes; at most 255");
                return;
            }
            out.push_back(static_cast<unsigned char>(s.size()));
        }
        // A zero inside the text would end the string early for its reader.
        if (word == "cstr" && s.find('\0') != std::string::npos) {
            report(at, "a zero-terminated string cannot hold \\0");
            return;
        }
        out.insert(out.end(), s.begin(), s.end());
        if (word == "cstr")
            out.push_back(0);
        return;
    }
    if (word == "hex") {
        // Blanks between digits carry no meaning, since the pieces are joined before pairing: "hex
        // 0 A1 F" gives the bytes 0A 1F.
        std::string digits;
        for (size_t i = 1; i < t.size(); ++i)
            digits += t[i].text;
        if (digits.empty() || digits.size() % 2) {
            report(at, "hex needs an even number of hex digits");
            return;
        }
        for (size_t i = 0; i < digits.size(); i += 2) {
            int h = hex_digit(digits[i]), l = hex_digit(digits[i + 1]);
            if (h < 0 || l < 0) {
                report(at, "bad hex digit in '" + digits.substr(i, 2) + "'");
                return;
            }
            out.push_back(static_cast<unsigned char>(h * 16 + l));
        }
        return;
    }
    if (word == "rect" || word == "point") {
        size_t n = word == "rect" ? 5 : 3;
        if (!expect_count(at, t, n, word == "rect" ? "rect TOP LEFT BOTTOM RIGHT" : "point V H") ||
            !all_numbers(at, t, 1))
            return;
        // Each coordinate takes two bytes in the order written, so a rect fills 8 bytes and a
        // point 4.
        for (size_t i = 1; i < n; ++i)
            if (in_range(at, t[i].value, -32768, 32767, "coordinate"))
                put_be(out, static_cast<unsigned long long>(t[i].value), 2);
        return;
    }
    if (word == "align") {
        if (!expect_count(at, t, 2, "align 2|4") || !all_numbers(at, t, 1))
            return;
        if (t[1].value != 2 && t[1].value != 4) {
            report(at, "align takes 2 or 4");
            return;
        }
        // Counts from the start of the resource's data: after 5 bytes, "align 4" adds three zeros.
        // build_file starts each resource on a 4-byte boundary, so the alignment also holds within
        // the file.
        while (out.size() % size_t(t[1].value))
            out.push_back(0);
        return;
    }
    if (word == "zeros") {
        // The range check also keeps a negative count from turning into a huge size_t.
        if (!expect_count(at, t, 2, "zeros COUNT") || !all_numbers(at, t, 1) ||
            !in_range(at, t[1].value, 0, 1 << 20, "zero count"))
            return;
        out.insert(out.end(), size_t(t[1].value), 0);
        return;
    }
    if (word == "file") {
        if (t.size() != 2 || t[1].kind != Tok::string) {
            report(at, "expected: file \"path\" (relative to this source)");
            return;
        }
        // Relative paths start at the source's folder, so the result does not depend on where
        // rescomp is run.
        std::string path = t[1].text[0] == '/' ? t[1].text : directory_of(source_path) + "/" + t[1].text;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            report(at, "cannot read '" + path + "'");
            return;
        }
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out.insert(out.end(), bytes.begin(), bytes.end());
        return;
    }
    if (word == "list") {
        if (t.size() < 2 || t.size() > 3 || t[1].kind != Tok::word || !int_kind(t[1].text) ||
            (t.size() == 3 && t[2].kind != Tok::number)) {
            report(at, "expected: list u8|i8|u16|i16|u32|i32 [BIAS]");
            return;
        }
        const Int_Kind *k = int_kind(t[1].text);
        // The offset is taken before the placeholder is appended, so it points at the count field
        // that close_list fills in later.
        Open_List l{out.size(), k->width, k->lo < 0, t.size() == 3 ? t[2].value : 0, 0, at};
        put_be(out, 0, k->width);
        lists.push_back(l);
        return;
    }
    if (word == "entry") {
        if (lists.empty()) {
            report(at, "'entry' outside a list");
            return;
        }
        if (t.size() != 1) {
            report(at, "'entry' stands alone on its line");
            return;
        }
        // Writes no bytes; it only raises the count of the innermost open list.
        ++lists.back().entries;
        return;
    }
    report(at, "unknown field '" + word + "'");
}

// Closes the innermost list: writes its count (entries plus bias) into its count field.
void close_list(std::vector<Open_List> &lists, Resource &r, const Where &at)
{
    // Copied because pop_back destroys the original.
    Open_List l = lists.back();
    lists.pop_back();
    const Int_Kind *k = nullptr;
    // Width and sign differ for every entry of kIntKinds, and the list was opened with one of
    // them, so exactly one kind matches and k is set.
    for (const Int_Kind &kind : kIntKinds)
        if (kind.width == l.width && (kind.lo < 0) == l.is_signed)
            k = &kind;
    long long count = l.entries + l.bias;
    // The bias is part of the checked value: an empty u16 list with a bias of -1 comes to -1 and
    // is refused, while i16 accepts it.
    if (in_range(at, count, k->lo, k->hi, "list count"))
        patch_be(r.data, l.count_offset, static_cast<unsigned long long>(count), l.width);
}

// Turns numbered items into string list data and hands the resource over to the compiler.
void finish_resource(Compiler &c, Resource &r)
{
    if (!r.items.empty()) {
        if (r.has_fields) {
            report(r.at, "a 'STR#' resource has either 'item' lines or fields, not both");
            return;
        }
        // The map is ordered, so its last key is the highest number and serves as the count. Items
        // 1 and 4 alone give a count of 4, with two empty strings between them.
        long long count = r.items.rbegin()->first;
        put_be(r.data, static_cast<unsigned long long>(count), 2);
        for (long long i = 1; i <= count; ++i) {
            auto it = r.items.find(i);
            std::string s = it == r.items.end() ? std::string() : it->second; // gaps are empty
            r.data.push_back(static_cast<unsigned char>(s.size()));
            r.data.insert(r.data.end(), s.begin(), s.end());
        }
    } else if (r.type == FOUR_CC('S', 'T', 'R', '#') && !r.has_fields) {
        put_be(r.data, 0, 2); // an empty list
    }
    // Leaves r moved from; compile_source assigns a fresh Resource before it uses the variable
    // again.
    c.resources.push_back(std::move(r));
}

// "resource 'TYPE' ID ["name"] [attribute...]"
bool resource_header(const Where &at, const std::vector<Token> &t, Resource &r)
{
    if (t.size() < 3 || t[1].kind != Tok::ostype || t[1].text.size() != 4 || t[2].kind != Tok::number) {
        report(at, "expected: resource 'TYPE' ID [\"name\"] [attribute...]");
        return false;
    }
    if (!in_range(at, t[2].value, -32768, 32767, "resource id"))
        return false;
    // The first character ends up in the high byte, so 'ABCD' becomes 0x41424344 and put_be writes
    // it back in reading order.
    r.type = 0;
    for (char ch : t[1].text)
        r.type = (r.type << 8) | static_cast<unsigned char>(ch);
    r.id = int(t[2].value);
    r.at = at;
    size_t i = 3;
    // The name is accepted only here, directly after the id; a string further on is refused as an
    // unknown attribute.
    if (i < t.size() && t[i].kind == Tok::string) {
        if (t[i].text.size() > 255) {
            report(at, "resource name longer than 255 bytes");
            return false;
        }
        r.has_name = true;
        r.name = t[i].text;
        ++i;
    }
    for (; i < t.size(); ++i) {
        bool known = false;
        for (const Attribute_Word &a : kAttributes)
            if (t[i].kind == Tok::word && t[i].text == a.name) {
                r.attributes |= a.bit;
                known = true;
            }
        if (!known) {
            report(at, "unknown resource attribute '" + t[i].text +
                           "' (sysheap, purgeable, locked, protected, preload, changed)");
            return false;
        }
    }
    return true;
}

// Reads a source line by line in one of three states: outside a resource, inside one, or skipping
// the body of one whose header was bad. Errors go to report and reading continues; finished
// resources are added to c, which all sources share.
void compile_source(Compiler &c, const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        report({path, 0}, "cannot open source: " + std::string(std::strerror(errno)));
        return;
    }
    std::string line;
    Where at{path, 0};
    bool inside = false;
    bool skipping = false; // a bad resource header: skip its body up to its "end"
    Resource current;
    std::vector<Open_List> lists;
    std::vector<Token> tokens;
    while (std::getline(in, line)) {
        ++at.line;
        std::string error;
        // A line that cannot be split is dropped whole and changes no state, so a broken 'list' or
        // 'end' line may bring further errors later on.
        if (!tokenize(line, tokens, error)) {
            report(at, error);
            continue;
        }
        if (tokens.empty())
            continue;
        bool is_end = tokens[0].kind == Tok::word && tokens[0].text == "end";
        if (is_end && tokens.size() != 1) {
            report(at, "'end' stands alone on its line");
            continue;
        }
        if (skipping) {
            // Lists have an 'end' of their own, so their depth is tracked even while skipping:
            // after one 'list', the first 'end' closes it and the second ends the skipping. The
            // entries pushed here are only counted.
            if (is_end && lists.empty())
                skipping = false;
            else if (tokens[0].kind == Tok::word && tokens[0].text == "list")
                lists.push_back({});
            else if (is_end)
                lists.pop_back();
            continue;
        }
        if (!inside) {
            if (tokens[0].kind == Tok::word && tokens[0].text == "resource") {
                current = Resource{};
                if (resource_header(at, tokens, current))
                    inside = true;
                else
                    skipping = true;
                // Both outcomes start with no open lists, since skipping uses the same stack for
                // its depth.
                lists.clear();
            } else {
                report(at, "expected 'resource'");
            }
            continue;
        }
        // The open resource stays current, so the lines that follow are still added to it until an
        // 'end' comes.
        if (tokens[0].kind == Tok::word && tokens[0].text == "resource") {
            report(at, "'resource' inside resource " + type_text(current.type) + " " +
                           std::to_string(current.id) + " (missing 'end')");
            continue;
        }
        if (is_end) {
            // An 'end' closes the innermost list first; only with no list open does it finish the
            // resource.
            if (!lists.empty()) {
                close_list(lists, current, at);
                continue;
            }
            finish_resource(c, current);
            inside = false;
            continue;
        }
        body_line(current, lists, at, tokens, path);
    }
    if (inside || skipping)
        report(at, "source ends inside a resource (missing 'end')");
}

// --- Writing the resource file ---

std::vector<unsigned char> build_file(std::vector<Resource> &resources)
{
    // Orders the index by type and then by id, negative ids first. Equal pairs do not reach this
    // point, as main stops on duplicates.
    std::sort(resources.begin(), resources.end(), [](const Resource &a, const Resource &b) {
        return a.type != b.type ? a.type < b.type : a.id < b.id;
    });
    // Built side by side, because each index entry holds offsets into names and data, counted from
    // the start of those sections.
    std::vector<unsigned char> names, data, index;
    for (const Resource &r : resources) {
        UInt32 name_offset = kResNoName;
        if (r.has_name) {
            name_offset = UInt32(names.size());
            // The length fits one byte because resource_header limits names to 255 bytes.
            names.push_back(static_cast<unsigned char>(r.name.size()));
            names.insert(names.end(), r.name.begin(), r.name.end());
        }
        while (data.size() % 4)
            data.push_back(0); // keeps every resource's data on a 4-byte boundary
        // An entry is 20 bytes: type at 0, id at 4, attributes at 6, a zero at 7, name offset at
        // 8, data offset at 12 and data size at 16. dump_file reads these same positions, so the
        // two must change together.
        put_be(index, r.type, 4);
        // The mask keeps the low 16 bits, so id -1 is stored as FFFF; dump_file gets the sign back
        // through SInt16.
        put_be(index, static_cast<unsigned long long>(r.id) & 0xFFFF, 2);
        index.push_back(r.attributes);
        index.push_back(0);
        put_be(index, name_offset, 4);
        put_be(index, data.size(), 4);
        put_be(index, r.data.size(), 4);
        data.insert(data.end(), r.data.begin(), r.data.end());
    }
    std::vector<unsigned char> file;
    // The sections follow one another as header, index, names, padding and data.
    UInt32 names_offset = kResHeaderSize + UInt32(index.size());
    UInt32 data_offset = names_offset + UInt32(names.size());
    // Rounds up to a multiple of 4: 101 becomes 104 and 100 stays. The offsets inside the data
    // section are multiples of 4 too, so each resource is aligned in the file.
    data_offset = (data_offset + 3) & ~3u;
    // The header comes to 32 bytes, with the count at 8, the index offset at 12, the names' offset
    // and size at 16 and 20, and the data's at 24 and 28.
    put_be(file, kResFileMagic, 4);
    put_be(file, kResFileVersion, 2);
    put_be(file, 0, 2);
    put_be(file, resources.size(), 4);
    put_be(file, kResHeaderSize, 4);
    put_be(file, names_offset, 4);
    put_be(file, names.size(), 4);
    put_be(file, data_offset, 4);
    put_be(file, data.size(), 4);
    file.insert(file.end(), index.begin(), index.end());
    file.insert(file.end(), names.begin(), names.end());
    while (file.size() < data_offset)
        file.push_back(0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Compares type and id across all sources. emplace keeps the first definition, so each later one
// is reported against that one. The map points into the vector, which must not change during the
// pass.
bool check_duplicates(const std::vector<Resource> &resources)
{
    std::map<std::pair<OSType, int>, const Resource *> seen;
    bool ok = true;
    for (const Resource &r : resources) {
        auto [it, fresh] = seen.emplace(std::make_pair(r.type, r.id), &r);
        if (!fresh) {
            report(r.at, "resource " + type_text(r.type) + " " + std::to_string(r.id) +
                             " is already defined at " + it->second->at.file + ":" +
                             std::to_string(it->second->at.line));
            ok = false;
        }
    }
    return ok;
}

// The reverse of put_be for up to four bytes; the caller must have checked that they lie inside
// the buffer.
UInt32 get_be(const std::vector<unsigned char> &b, size_t at, int width)
{
    UInt32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}

// Prints the index of a compiled file, one resource a line.
int dump_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested first, so that reading the magic number stays inside the buffer.
    if (b.size() < kResHeaderSize || get_be(b, 0, 4) != kResFileMagic) {
        std::fprintf(stderr, "rescomp: %s is not a resource file\n", path);
        return 1;
    }
    // Held in 64 bits so that the sums and the product below cannot wrap around as 32-bit values
    // would.
    unsigned long long count = get_be(b, 8, 4), index = get_be(b, 12, 4), names = get_be(b, 16, 4);
    unsigned long long names_len = get_be(b, 20, 4);
    if (index + count * kResEntrySize > b.size() || names + names_len > b.size()) {
        std::fprintf(stderr, "rescomp: %s is damaged\n", path);
        return 1;
    }
    for (unsigned long long i = 0; i < count; ++i) {
        size_t e = size_t(index + i * kResEntrySize);
        std::string name;
        unsigned long long at = get_be(b, e + 8, 4);
        // The name is used only if both its length byte and all its characters lie inside the
        // names section; otherwise it is printed as empty.
        if (at != kResNoName && at < names_len && at + 1 + b[names + at] <= names_len)
            name.assign(reinterpret_cast<const char *>(&b[names + at + 1]), b[names + at]);
        std::printf("%s %6d %8u bytes  attributes 0x%02X  \"%s\"\n", type_text(get_be(b, e, 4)).c_str(),
                    int(SInt16(get_be(b, e + 4, 2))), get_be(b, e + 16, 4), b[e + 6], name.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "-d") == 0)
        return dump_file(argv[2]);
    if (argc < 3 || std::strcmp(argv[1], "-o") != 0) {
        std::fprintf(stderr, "usage: rescomp -o OUTPUT SOURCE...\n       rescomp -d FILE\n");
        return 2;
    }
    std::string output = argv[2];
    Compiler c;
    // A source with errors does not stop the others from being read, so their errors show in the
    // same run.
    for (int i = 3; i < argc; ++i)
        compile_source(c, argv[i]);
    // Needs the resources of every source, and runs before build_file sorts them, so "already
    // defined" names the one read first. The result shows up in g_error_count.
    check_duplicates(c.resources);
    if (g_error_count > 0) {
        std::fprintf(stderr, "rescomp: %d error%s; %s not written\n", g_error_count,
                     g_error_count == 1 ? "" : "s", output.c_str());
        return 1;
    }
    std::vector<unsigned char> file = build_file(c.resources);
    if (file.size() > kResMaxFileSize) {
        std::fprintf(stderr, "rescomp: the resource file would exceed %u bytes\n", kResMaxFileSize);
        return 1;
    }
    // Written beside the output and renamed only when complete, so a failed write leaves the
    // earlier output as it was.
    std::string temporary = output + ".tmp";
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "rescomp: cannot write %s: %s\n", temporary.c_str(), std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that the file is closed even after a short write; buffered bytes may
    // also fail only at this point.
    written = std::fclose(f) == 0 && written;
    if (!written || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "rescomp: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
