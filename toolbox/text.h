// Texts of the program: counted strings (a length byte and up to 255 Mac Roman characters), their
// conversion to and from zero-terminated strings, Mac Roman <-> UTF-8 where text leaves the
// program, and the case conversion and comparisons that name lookup and sorting rely on.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <string_view>

// Counted strings
void CopyCToPStr(const char *src, StringPtr dst);             // truncates at 255 characters
void CopyPToCStr(ConstStringPtr src, char *dst, Size dst_size); // bounded, always terminated
StringPtr c2pstr(char *s);   // in place; a text past 255 characters is cut
char *p2cstr(StringPtr s);   // in place
std::string pstring_to_string(ConstStringPtr s);
void string_to_pstring(std::string_view s, StringPtr dst);    // truncates at 255 characters
void PLstrcpy(StringPtr dst, ConstStringPtr src);
void PLstrcat(StringPtr dst, ConstStringPtr src);              // stops at 255 characters

// Numbers as text
void NumToString(long n, StringPtr dst);
void StringToNum(ConstStringPtr s, long *n); // leading sign and digits; stops at the first other byte

// Mac Roman and Unicode. Every one of the 256 bytes has a character, and each converts back.
UInt32 mac_roman_to_unicode(UInt8 c);
int unicode_to_mac_roman(UInt32 code_point); // -1 when Mac Roman has no such character
std::string mac_roman_to_utf8(std::string_view text);
std::string utf8_to_mac_roman(std::string_view text, char replacement = '?');

// Case and diacritical marks of Mac Roman letters
UInt8 upper_mac_roman(UInt8 c);    // keeps diacritical marks: e-acute becomes E-acute
UInt8 lower_mac_roman(UInt8 c);
UInt8 strip_diacritic(UInt8 c);    // the base letter: E-acute becomes E
void UppercaseText(char *text, Size length);                 // marks kept
void UprString(StringPtr s, Boolean diac_sens);              // diac_sens false also strips marks

// Comparisons of counted strings. RelString answers -1, 0 or 1. IUCompString is the text
// ordering used for sorted name lists: letters without regard to case and marks first, then the
// marks, then the case, so that it is a total order consistent with equality of the bytes.
Boolean EqualString(ConstStringPtr a, ConstStringPtr b, Boolean case_sens, Boolean diac_sens);
short RelString(ConstStringPtr a, ConstStringPtr b, Boolean case_sens, Boolean diac_sens);
short IUCompString(ConstStringPtr a, ConstStringPtr b);
short IUEqualString(ConstStringPtr a, ConstStringPtr b); // 0 when equal, 1 otherwise
