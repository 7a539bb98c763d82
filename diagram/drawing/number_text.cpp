#include "diagram/drawing/number_text.h"

#include "toolbox/fonts/draw_text.h"

#include <cctype>

namespace {
constexpr char kEllipsis = char(0xC9); // Mac Roman
}

char decimal_separator() { return '.'; }

void group_thousands(std::string *text)
{
    if (text->find_first_of("eE") != std::string::npos)
        return;
    size_t begin = (!text->empty() && ((*text)[0] == '-' || (*text)[0] == '+')) ? 1 : 0;
    size_t end = begin;
    while (end < text->size() && std::isdigit(static_cast<unsigned char>((*text)[end])))
        ++end;
    for (size_t at = end; at > begin + 3; at -= 3)
        text->insert(at - 3, 1, ',');
}

void format_currency(std::string *text)
{
    const bool negative = !text->empty() && (*text)[0] == '-';
    *text = negative ? "-$" + text->substr(1) : "$" + *text;
}

void fit_string_to_width(std::string *text, SInt16 width)
{
    auto fits = [width](const std::string &t) { return TextWidth(t.data(), 0, SInt16(t.size())) <= width; };
    if (fits(*text))
        return;
    while (!text->empty()) {
        text->pop_back();
        if (fits(*text + kEllipsis)) {
            text->push_back(kEllipsis);
            return;
        }
    }
}
