// The equation listing: the number formatter, the line texts of a fixture model in the three
// orders, the cut of long graphs, and the layout of lines on pages.
#include "tests/dialogs/listing/listing_fixture.h"

#include "dialogs/listing/number_text.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using Lines = std::vector<std::string>;

// The graph of 60 points as copied: every point.
const std::string kGraphLine = "effect = GRAPH(growth * 2)|"
    "(0.00, 0.00), (1.00, 0.5), (2.00, 1.00), (3.00, 1.50), (4.00, 2.00), (5.00, 2.50), (6.00, 3.00), "
    "(7.00, 3.50), (8.00, 4.00), (9.00, 4.50), (10.0, 5.00), (11.0, 5.50), (12.0, 6.00), (13.0, 6.50), "
    "(14.0, 7.00), (15.0, 7.50), (16.0, 8.00), (17.0, 8.50), (18.0, 9.00), (19.0, 9.50), (20.0, 10.0), "
    "(21.0, 10.5), (22.0, 11.0), (23.0, 11.5), (24.0, 12.0), (25.0, 12.5), (26.0, 13.0), (27.0, 13.5), "
    "(28.0, 14.0), (29.0, 14.5), (30.0, 15.0), (31.0, 15.5), (32.0, 16.0), (33.0, 16.5), (34.0, 17.0), "
    "(35.0, 17.5), (36.0, 18.0), (37.0, 18.5), (38.0, 19.0), (39.0, 19.5), (40.0, 20.0), (41.0, 20.5), "
    "(42.0, 21.0), (43.0, 21.5), (44.0, 22.0), (45.0, 22.5), (46.0, 23.0), (47.0, 23.5), (48.0, 24.0), "
    "(49.0, 24.5), (50.0, 25.0), (51.0, 25.5), (52.0, 26.0), (53.0, 26.5), (54.0, 27.0), (55.0, 27.5), "
    "(56.0, 28.0), (57.0, 28.5), (58.0, 29.0), (59.0, 29.5)";

// A flow has no line of its own at the top level: it stands under each stock it touches, so moving
// appears twice, as an outflow of City and as an inflow of Farm. Every text carries its own line
// ends, here as "|", and the heading lines have none. The converters follow the stocks, then the
// container Box with its stock Inside after it.
const Lines kAlphabetical = {
        "Belt(t) = Belt(t - dt) + (- unload) * dt|INIT Belt = 5 TRANSIT TIME = 4 INFLOW LIMIT = INF CAPACITY = 10|",
        "Outflows:",
        "unload = CONVEYOR OUTFLOW",
        "City(t) = City(t - dt) + (- moving) * dt|INIT City = 20|",
        "Outflows:",
        "moving = City * 0.1",
        "Farm(t) = Farm(t - dt) + (moving) * dt|INIT Farm = 10|",
        "Inflows:",
        "moving = City * 0.1",
        "Oven(t) = Oven(t - dt) + (- bake) * dt|INIT Oven = 0 COOK TIME = 2 CAPACITY = 5 FILL TIME = NONE|",
        "Outflows:",
        "bake = OVEN OUTFLOW",
        "growth = 0.05|DOCUMENT: Per year.||",
        "shares[age] = 0.5",
        kGraphLine,
        "Box = Inside|",
        "Inside(t) = Inside(t - dt)|INIT Inside = 1|",
};
// A sector heading starts with a line end, which leaves a gap before it. The flow moving is filed
// in A, so its equation is written out under Farm, while City in B only refers to it as "(IN A)".
// Box and Inside belong to neither sector and come last.
const Lines kBySector = {
        "|A",
        "Belt(t) = Belt(t - dt) + (- unload) * dt|INIT Belt = 5 TRANSIT TIME = 4 INFLOW LIMIT = INF CAPACITY = 10|",
        "Outflows:",
        "unload = CONVEYOR OUTFLOW",
        "Farm(t) = Farm(t - dt) + (moving) * dt|INIT Farm = 10|",
        "Inflows:",
        "moving = City * 0.1",
        "Oven(t) = Oven(t - dt) + (- bake) * dt|INIT Oven = 0 COOK TIME = 2 CAPACITY = 5 FILL TIME = NONE|",
        "Outflows:",
        "bake = OVEN OUTFLOW",
        "growth = 0.05|DOCUMENT: Per year.||",
        "shares[age] = 0.5",
        kGraphLine,
        "|B",
        "City(t) = City(t - dt) + (- moving) * dt|INIT City = 20|",
        "Outflows:",
        "moving  (IN A)",
        "|Not in a sector",
        "Box = Inside|",
        "Inside(t) = Inside(t - dt)|INIT Inside = 1|",
};
// Each stock is split in two here: its INIT part is in the first section and its step equation in
// the second, while converters and flows are repeated in both. The arrayed converter gets one line
// for each element, young and old, where the other two orders write shares[age] once.
const Lines kRunOrder = {
        "Initial values, in the order they are computed:",
        "INIT Belt = 5 TRANSIT TIME = 4 INFLOW LIMIT = INF CAPACITY = 10|",
        "INIT Oven = 0 COOK TIME = 2 CAPACITY = 5 FILL TIME = NONE|",
        "moving = City * 0.1",
        "INIT Farm = 10|",
        "INIT City = 20|",
        "unload = CONVEYOR OUTFLOW",
        "bake = OVEN OUTFLOW",
        kGraphLine,
        "growth = 0.05|DOCUMENT: Per year.||",
        "Box = Inside|",
        "INIT Inside = 1|",
        "shares[young] = { Enter the equation }",
        "shares[old] = { Enter the equation }",
        "|Equations, in the order they run each step:",
        "Farm(t) = Farm(t - dt) + (moving) * dt|",
        "City(t) = City(t - dt) + (- moving) * dt|",
        "Inside(t) = Inside(t - dt)|",
        "Belt(t) = Belt(t - dt) + (- unload) * dt|",
        "Oven(t) = Oven(t - dt) + (- bake) * dt|",
        "Box = Inside|",
        "moving = City * 0.1",
        "unload = CONVEYOR OUTFLOW",
        "bake = OVEN OUTFLOW",
        kGraphLine,
        "growth = 0.05|DOCUMENT: Per year.||",
        "shares[young] = { Enter the equation }",
        "shares[old] = { Enter the equation }",
};

// The number of decimals follows the value before rounding: 9.999 is below 10, so it keeps two
// decimals and reads "10.00", while -10 gets one and reads "-10.0".
TEST(NumberText, PrecisionFollowsTheSizeOfTheValue)
{
    // The large values stand on both sides of the change to exponent form: 999999 is written out
    // and 1000000 is not, and with a minus sign -99999 is written out and -100000 is not. The
    // longest plain texts are thus six characters, sign included.
    const struct {
        double x;
        const char *text;
    } cases[] = {
        {0, "0.00"},           {-1, "-1.00"},       {0.5, "0.5"},          {-10, "-10.0"},
        {100, "100"},          {-99999, "-99999"},  {1000000, "1e+06"},    {-100000, "-1e+05"},
        {999999, "999999"},    {9.999, "10.00"},    {-0.25, "-0.25"},      {12.34, "12.3"},
        {0.123456, "0.123"},   {std::numeric_limits<double>::quiet_NaN(), "?"},
        {HUGE_VAL, "INF"},     {-HUGE_VAL, "-INF"},
    };
    // Texts are compared rather than numbers, so the NaN case needs no special treatment although
    // NaN is not equal to itself.
    for (const auto &c : cases)
        EXPECT_EQ(format_number_text(c.x), c.text) << c.x;
    // Four bytes hold three characters and the terminating zero, so the six digits of 123456 end
    // after "123".
    char small[4];
    format_number_text(123456.0, small, sizeof small);
    EXPECT_STREQ(small, "123") << "cut to the buffer";
}

// The model starts empty, as the last test relies on. A test that wants the large fixture calls
// build_fixture itself, and the others create just the variables they need.
class Listing : public ListingTest {
protected:
    // The texts with their line ends shown as "|".
    static Lines shown(const Lines &lines)
    {
        Lines out;
        for (std::string l : lines) {
            // The search starts again from the front after each replacement. It ends because "|"
            // contains no line end, and two line ends in a row become "||", as after the
            // documentation of growth.
            for (std::size_t at; (at = l.find("\r\n")) != std::string::npos;)
                l.replace(at, 2, "|");
            out.push_back(l);
        }
        return out;
    }
    // Used for the failure message when the number of lines differs, where a comparison line by
    // line would not show which one is extra or absent.
    std::string joined(const Lines &lines)
    {
        std::string all;
        for (const std::string &l : lines) {
            std::string shown = l;
            for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
                shown.replace(at, 2, "|");
            all += shown + "\n";
        }
        return all;
    }

    // Sectors A and B, a flow from a stock of B into a stock of A, a conveyor and an oven, a
    // graph of 60 points, documentation, a container with a stock and an arrayed converter.
    void build_fixture()
    {
        const SInt16 a = sector("A", 20, 20), b = sector("B", 20, 400);
        const SInt16 farm = var('s', "Farm"), city = var('s', "City");
        const SInt16 moving = var('f', "moving");
        // The arguments are source, flow and sink: City loses what Farm gains. The two stocks are
        // filed in different sectors below, which is what produces the "(IN A)" reference.
        pipe(city, moving, farm);
        file_in(farm, a);
        file_in(moving, a);
        file_in(city, b);
        const SInt16 belt = var('l', "Belt"), unload = var('m', "unload");
        // With -1 the pipe has no stock at its far end, so unload is listed only under Belt.
        pipe(belt, unload, -1);
        // For a conveyor, slot 0 is the transit time, slot 1 the capacity and slot 2 the inflow
        // limit; HUGE_VAL is listed as INF.
        Entity_Handle e = entity_at(belt);
        (*e)->stock_params[0] = 4;
        (*e)->stock_params[1] = 10;
        (*e)->stock_params[2] = HUGE_VAL;
        const SInt16 oven = var('z', "Oven"), bake = var('y', "bake");
        pipe(oven, bake, -1);
        // The slots mean something else for an oven: 1 is the capacity, 2 the cook time and 3 the
        // fill time, where 0 is listed as NONE.
        e = entity_at(oven);
        (*e)->stock_params[1] = 5;
        (*e)->stock_params[2] = 2;
        (*e)->stock_params[3] = 0;
        const SInt16 effect = var('c', "effect");
        const SInt16 growth = var('c', "growth");
        const SInt16 box = var('A', "Box", 300, 300);
        const SInt16 inside = var('s', "Inside", 320, 320);
        put_inside(inside, box);
        const SInt16 shares = var('c', "shares");
        make_arrayed(shares, add_set("age", {"young", "old"}));
        // The equations given to unload and bake never show in the listing: the outflow of a
        // conveyor or an oven is written as CONVEYOR OUTFLOW or OVEN OUTFLOW instead.
        struct {
            SInt16 entity;
            const char *equation;
        } equations[] = {{farm, "10"},     {city, "20"}, {belt, "5"},         {oven, "0"},
                         {inside, "1"},    {box, "Inside"}, {moving, "City * 0.1"}, {unload, "Belt / 4"},
                         {bake, "Oven"},   {growth, "0.05"}, {effect, "growth * 2"}, {shares, "0.5"}};
        for (const auto &q : equations)
            set_entity_equation(entity_at(q.entity), q.equation, SInt16(std::strlen(q.equation)));
        (*(*layer())->specs)->option_byte = 1; // documentation shown
        set_points(effect, 60);
        set_documentation(growth, "Per year.");
        // After this effect is expected behind growth and shares, although its name sorts before
        // both and it was created first.
        refile(effect);
        rebuild_entity_index(model);
    }
};

TEST_F(Listing, CopiedTextsOfTheFixtureMatchInEveryOrder)
{
    build_fixture();
    const struct {
        SInt16 order;
        const Lines *expected;
    } orders[] = {{kOrderAlphabetical, &kAlphabetical}, {kOrderBySector, &kBySector}, {kOrderRunOrder, &kRunOrder}};
    for (const auto &o : orders) {
        const Lines got = shown(listing(o.order));
        // The sizes must match before the loop, which indexes the expected lines with positions of
        // the listing and would read past their end if the listing were longer.
        ASSERT_EQ(got.size(), o.expected->size()) << "order " << o.order << "\n" << joined(got);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], (*o.expected)[i]) << "order " << o.order << ", line " << i;
    }
}

TEST_F(Listing, ALongGraphIsCutOnScreenAndWholeWhenCopied)
{
    build_fixture();
    listing(kOrderAlphabetical);
    // Stays -1 if no line belongs to effect, and the assertion after the loop then stops the test
    // before a text is asked for.
    SInt32 graph = -1;
    for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
        Equation_Line line{};
        equation_view_line(i, &line);
        if (line.entity >= 0 && entity_name(line.entity) == "effect")
            graph = i;
    }
    ASSERT_GE(graph, 0);
    const std::string drawn = equation_line_text(graph, kTextDraw, 0, 0);
    // The copy comes second on purpose: the shared text buffer checked at the end holds the text
    // made last.
    const std::string copied = equation_line_text(graph, kTextCopy, 0, 0);
    // The points count from 0, so (52.0, 26.0) is the 53rd and last one drawn of the 60.
    EXPECT_NE(drawn.find("(52.0, 26.0)..."), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("(53.0"), std::string::npos);
    EXPECT_NE(copied.find("(58.0, 29.0), (59.0, 29.5)"), std::string::npos);
    EXPECT_EQ(copied.find("..."), std::string::npos);
    EXPECT_EQ(equation_text_buffer(), copied);
}

// Lines on pages: every line at least 16 pixels, a graph three lines high, and a line that would
// end within two line heights of a page's bottom moved to the next page.
TEST_F(Listing, LinesAreMeasuredAndMovedPastPageBreaks)
{
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word |= kPrefPageNumbers; // page breaks shown
    // Two digits in each name keep alphabetical order the same as numerical order, so line i is
    // c00 plus i up to c40.
    for (int i = 0; i < 50; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%02d", i);
        set_entity_equation(entity_at(var('c', name)), "1", 1);
    }
    const SInt16 graph = var('c', "c20_graph");
    set_points(graph, 2);
    refile(graph);
    const SInt16 prose = var('c', "c40_prose");
    std::string text; // eight words, each wider than half a line
    for (int i = 0; i < 8; ++i)
        text.append(40, 'w').append(" ");
    set_entity_equation(entity_at(prose), text.c_str(), SInt16(text.size()));
    listing(kOrderAlphabetical);
    const SInt32 h = equation_view_line_height();
    EXPECT_EQ(h, 16) << "the drawing's font at 12: ascent, descent, leading and 1";
    struct Expect {
        SInt32 line, top, height;
    } expected[] = {
        {0, 0, 16},      {40, 640, 16},  // c00 .. c40, one line each
        {41, 730, 128},  {42, 858, 16},  // c40_prose, eight lines, moved to page 2
        {50, 986, 16},   {51, 1002, 48}, // c49, then the graph three lines high
    };
    for (const Expect &e : expected) {
        Equation_Line line{};
        ASSERT_TRUE(equation_view_line(e.line, &line)) << e.line;
        EXPECT_EQ(line.top, e.top) << "line " << e.line << " " << entity_name(line.entity);
        EXPECT_EQ(line.height, e.height) << "line " << e.line << " " << entity_name(line.entity);
    }
    EXPECT_EQ(equation_view_line_count(), 52);
    EXPECT_EQ(equation_view_page_count(), 2);
    // Without page breaks the lines follow one another.
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word &= SInt16(~kPrefPageNumbers);
    listing(kOrderAlphabetical);
    Equation_Line line{};
    ASSERT_TRUE(equation_view_line(41, &line));
    EXPECT_EQ(line.top, 656);
}

TEST_F(Listing, ASelectionInTheDiagramCarriesOverAndAFailedRebuildKeepsTheLines)
{
    const SInt16 a = var('s', "a"), b = var('s', "b");
    // Left unselected, so that a listing which marked every line would fail.
    var('c', "c");
    rec(object_of(a)).selection_state = kSelected;
    rec(object_of(b)).selection_state = kSelected;
    listing(kOrderAlphabetical);
    std::vector<std::string> selected;
    for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
        Equation_Line line{};
        equation_view_line(i, &line);
        if (line.selected)
            selected.push_back(entity_name(line.entity));
    }
    EXPECT_EQ(selected, (Lines{"a", "b"}));
    EXPECT_GT(reinterpret_cast<Equation_View *>(*current_equation_view())->selected_count, 0);

    // Out of memory while the new lines are stored: the previous listing stays, and the user is told.
    const SInt32 before = equation_view_line_count();
    // Added before memory runs out, so that its own creation succeeds. A rebuild that went through
    // would now give one line more, which makes the unchanged count below meaningful.
    var('c', "d");
    memory_fail_after(0);
    rebuild_equation_view();
    // Ends the simulated shortage; the next listing needs memory again and must then pick up d.
    memory_fail_after(-1);
    EXPECT_EQ(equation_view_line_count(), before);
    EXPECT_TRUE(shell.alerted(741));
    EXPECT_NE(shell.last_text().find(std::to_string(int(memFullErr))), std::string::npos) << shell.last_text();
    listing(kOrderAlphabetical);
    EXPECT_EQ(equation_view_line_count(), before + 1);
}

// The run order's lists are read only as far as the engine filled them: the variable at entity 0
// is listed once in each section.
TEST_F(Listing, TheFirstVariableIsListedOnceInEachRunOrderSection)
{
    const SInt16 rate = var('c', "rate");
    // The test proves nothing unless rate is entity 0: an unfilled list entry holding 0 would name
    // this variable and list it again.
    ASSERT_EQ(rate, 0);
    set_entity_equation(entity_at(rate), "2", 1);
    set_entity_equation(entity_at(var('c', "twice")), "rate * 2", 8);
    EXPECT_EQ(shown(listing(kOrderRunOrder)),
              (Lines{"Initial values, in the order they are computed:", "rate = 2", "twice = rate * 2",
                     "|Equations, in the order they run each step:", "rate = 2", "twice = rate * 2"}));
}

TEST_F(Listing, AnEmptyModelListsOnlyTheRunOrderHeadings)
{
    // The headings of the run order do not depend on there being variables, whereas the
    // alphabetical order has nothing to write.
    EXPECT_EQ(listing(kOrderAlphabetical), Lines{});
    EXPECT_EQ(shown(listing(kOrderRunOrder)),
              (Lines{"Initial values, in the order they are computed:", "|Equations, in the order they run each step:"}));
}

} // namespace
