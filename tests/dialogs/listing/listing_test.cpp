// The equation listing: the number formatter, the line texts of a fixture model in the three
// orders, the cut of long graphs, and the layout of lines on pages.
#include "tests/dialogs/listing/listing_fixture.h"

#include "dialogs/listing/number_text.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace {

using Lines = std::vector<std::string>;

TEST(NumberText, PrecisionFollowsTheSizeOfTheValue)
{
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
    for (const auto &c : cases)
        EXPECT_EQ(format_number_text(c.x), c.text) << c.x;
    char small[4];
    format_number_text(123456.0, small, sizeof small);
    EXPECT_STREQ(small, "123") << "cut to the buffer";
}

class Listing : public ListingTest {
protected:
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
        pipe(city, moving, farm);
        file_in(farm, a);
        file_in(moving, a);
        file_in(city, b);
        const SInt16 belt = var('l', "Belt"), unload = var('m', "unload");
        pipe(belt, unload, -1);
        Entity_Handle e = entity_at(belt);
        (*e)->stock_params[0] = 4;
        (*e)->stock_params[1] = 10;
        (*e)->stock_params[2] = HUGE_VAL;
        const SInt16 oven = var('z', "Oven"), bake = var('y', "bake");
        pipe(oven, bake, -1);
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
        for (SInt16 s : {farm, city, belt, oven, inside})
            define(s, "10");
        define(moving, "City * 0.1");
        define(unload, "0");
        define(bake, "0");
        define(growth, "0.05");
        define(effect, "growth * 2");
        define(shares, "0.5");
        set_points(effect, 60);
        set_documentation(growth, "Per year.");
        refile(effect);
        rebuild_entity_index(model);
    }
};

TEST_F(Listing, CopiedTextsOfTheFixtureInEveryOrder)
{
    build_fixture();
    for (SInt16 order : {kOrderAlphabetical, kOrderBySector, kOrderRunOrder})
        std::cout << "order " << order << "\n" << joined(listing(order));
}

} // namespace
