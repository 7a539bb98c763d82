// Finding the words of an equation's text that name one variable, as the renaming and paste ask:
// comments in braces and other words passed over, the position carried from one find to the next.
#include "diagram/editing/entity_names.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SInt16 lookup(const char *word)
{
    if (std::strcmp(word, "b") == 0 || std::strcmp(word, "B") == 0)
        return 1;
    return std::strcmp(word, "c") == 0 ? SInt16(2) : SInt16(-1);
}

TEST(Equation_Names, WordsNamingTheEntityAreFoundOneAfterAnother)
{
    const char *text = "a + {b } b2 * B\r+ c";
    const SInt32 end = SInt32(std::strlen(text));
    struct Case {
        SInt16 entity;
        SInt32 from;
        bool found;
        SInt32 after;
    };
    const Case cases[] = {
        {1, 0, true, 15},    // "{b }" is a comment and "b2" another name: the "B" before the line break
        {1, 15, false, end}, // nothing after it
        {2, 15, true, end},  // the next line
        {3, 0, false, end},
        {1, -4, true, 15},   // a position before the text starts at its beginning
        {1, 99, false, end}, // one past its end stays there
    };
    for (const Case &c : cases) {
        SInt32 position = c.from;
        EXPECT_EQ(equation_names_entity(text, c.entity, &position, lookup), c.found) << c.entity << " from " << c.from;
        EXPECT_EQ(position, c.after) << c.entity << " from " << c.from;
    }
    SInt32 position = 0;
    EXPECT_FALSE(equation_names_entity(nullptr, 1, &position, lookup));
    EXPECT_FALSE(equation_names_entity(text, 1, &position, nullptr));
}

} // namespace
