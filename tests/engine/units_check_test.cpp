// Unit algebra on texts, and the units check over compiled equations of the model store.
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/string_lists.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "engine/units/units_check.h"
#include "small_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text is stored as the record's name first, and parse_unit_text then works out the factors
// from the record itself. The caller owns the result until register_unit or intern_unit takes it
// over.
Unit_Handle from_text(const char *text)
{
    Unit_Handle u = new_unit_record(text, "");
    parse_unit_text(u);
    return u;
}

std::string formatted(const char *text)
{
    Unit_Handle u = from_text(text);
    std::string out = format_unit_text(u);
    free_unit_record(u);
    return out;
}

// Registered units live in a registry shared by all tests, so it is emptied on both sides of each
// one. Records a test registers are left to TearDown; those it keeps to itself it must free.
class UnitsAlgebra : public ::testing::Test {
protected:
    void SetUp() override { dispose_unit_library(); } // none an earlier test left loaded
    void TearDown() override { dispose_unit_library(); }
};

TEST_F(UnitsAlgebra, TextsParseAndFormat)
{
    struct Case { const char *text; const char *shown; };
    // Every slash sends the factor after it below the line, which is why a/b/c comes out as a/b-c.
    // Both * and - multiply, letters are lowered, a 1 is no factor, and an exponent that is zero,
    // unreadable or far too large leaves the factor counted once.
    const Case cases[] = {
        {"kg*m/s^2", "kg-m/s^2"}, {"1/s", "1/s"}, {"m^0", "m"}, {"m^x", "m"},
        {"", ""}, {"Kg-M", "kg-m"}, {"a/b/c", "a/b-c"}, {"m^3", "m^3"},
        {"m^99999999999", "m"}, // an exponent beyond reason counts once
        {"1", ""}, {"--m", "m"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatted(c.text), c.shown) << c.text;
    Unit_Handle u = from_text("s^3/s");
    // Normalising cancels factors found on both sides: three s above and one below leave two
    // above.
    normalise_unit(u);
    EXPECT_EQ(format_unit_text(u), "s^2");
    free_unit_record(u);
}

TEST_F(UnitsAlgebra, ProductsQuotientsAndPowers)
{
    Unit_Handle m = from_text("m");
    Unit_Handle s = from_text("s");
    // The left operand is changed and handed back, the right one is only read. Hence m goes in as
    // a copy, which keeps it valid for the freeing loop below, while s can be used again and
    // again.
    Unit_Handle a = multiply_units(copy_unit_record(m), s);
    EXPECT_STREQ(unit_display_text(a), "m-s");
    // The first division cancels the s of m-s and leaves m, the second puts an s below the line.
    a = divide_units(a, s);
    a = divide_units(a, s);
    EXPECT_STREQ(unit_display_text(a), "m/s");
    Unit_Handle inverse = divide_units(nullptr, s);
    EXPECT_STREQ(unit_display_text(inverse), "1/s");
    EXPECT_EQ(multiply_units(a, nullptr), a);
    power_unit(a, 2);
    EXPECT_STREQ(unit_display_text(a), "m^2/s^2");
    // A power of -1 swaps the two sides, so m^2/s^2 turns into s^2/m^2. The record is changed in
    // place, and the returned handle can be ignored here because neither power is refused.
    power_unit(a, -1);
    EXPECT_EQ(format_unit_text(a), "s^2/m^2");
    EXPECT_STREQ(unit_display_text(s), "s"); // the right operand is read only
    for (Unit_Handle u : {m, s, a, inverse})
        free_unit_record(u);

    // A power beyond 255 either way, or a result past the factor bound, is no unit.
    struct Case { const char *text; long exponent; const char *shown; };
    // The bound counts single factors, not distinct ones. m^255*s^255 has 510 of them: to the 8th
    // that makes 4080, which passes, to the 9th 4590, which does not. For m^255 the step from 16
    // to 17 goes from 4080 to 4335.
    const Case cases[] = {
        {"m", 255, "m^255"}, {"m", -255, "1/m^255"}, {"m", 256, nullptr}, {"m", 1000, nullptr},
        {"m", -1000, nullptr}, {"m/s", 0, "m/s"},
        {"m^255*s^255", 8, "m^2040-s^2040"}, {"m^255*s^255", 9, nullptr}, {"m^255", 16, "m^4080"}, {"m^255", 17, nullptr},
    };
    for (const Case &c : cases) {
        Unit_Handle u = power_unit(from_text(c.text), c.exponent);
        if (c.shown)
            EXPECT_EQ(format_unit_text(u), c.shown) << c.text << "^" << c.exponent;
        else
            EXPECT_EQ(u, nullptr) << c.text << "^" << c.exponent;
        free_unit_record(u);
    }
    Unit_Handle big = power_unit(from_text("m"), 255);
    // Both operands are the same record here, and each round doubles its factors: 255, 510, 1020,
    // 2040, 4080. The fifth product would have 8160 and gives null, and the test on big then ends
    // the loop.
    for (int i = 0; i < 16 && big; ++i)
        big = multiply_units(big, big);
    EXPECT_EQ(big, nullptr);
}

TEST_F(UnitsAlgebra, NormalisingThroughTheLibrary)
{
    Unit_Handle n = new_unit_record("N", "");
    parse_unit_text(n);
    set_unit_name(n, "N");
    Unit_Handle def = from_text("kg*m/s^2");
    set_unit_name(def, "N");
    free_unit_record(n);
    register_unit(def);
    Unit_Handle kilo = from_text("kilogram");
    set_unit_name(kilo, "kg"); // kg is a synonym-like alias for the base unit kilogram
    register_unit(kilo);
    Unit_Handle kilogram = from_text("kilogram");
    register_unit(kilogram);

    // Normalising replaces registered names by their definitions until base units remain. N
    // becomes kilogram-m/s^2, kg becomes kilogram, and the two kilograms cancel, leaving the m/s^2
    // of the right side.
    Unit_Handle left = from_text("N/kg");
    Unit_Handle right = from_text("m/s^2");
    EXPECT_EQ(compare_units_normalised(left, right), 0);
    normalise_unit(left);
    EXPECT_EQ(format_unit_text(left), "m/s^2");
    Unit_Handle other = from_text("m/s");
    EXPECT_NE(compare_units_normalised(left, other), 0);
    EXPECT_EQ(compare_unit_compositions(nullptr, nullptr), 0);
    // A null unit sorts before one that has factors, and two nulls are equal.
    EXPECT_LT(compare_unit_compositions(nullptr, other), 0);
    // A product that matches a registered composition takes its name.
    Unit_Handle per_s2 = from_text("1/s^2");
    // The new kg-m record is the left operand and comes back as the product, so it is freed once,
    // under that name; per_s2 is only read and needs its own freeing.
    Unit_Handle product = multiply_units(from_text("kg*m"), per_s2);
    EXPECT_STREQ(unit_display_text(product), "N");
    for (Unit_Handle u : {left, right, other, product, per_s2})
        free_unit_record(u);
}

// Sets up a small model with the compiler, string and unit services around it, so that equations
// can be compiled and checked for real. The helpers are used in a fixed order: make creates a
// variable, compile gives it an equation, and inferred and marked read what the check concluded.
class UnitsCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        // The two functions take the same values in a different order, so the lambda only
        // rearranges them.
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        install_unit_services();
        make_unit_stack();
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
    }
    void TearDown() override
    {
        // The model is detached before it is disposed of, so that the current model never points
        // at a freed one.
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        reset_store_services();
        dispose_unit_library();
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }
    // A null or empty units text leaves the variable without a declared unit. The record stored is
    // the one intern_unit answers, because that call may free the record passed in and give back
    // an equal one already registered.
    SInt16 make(UInt8 kind, const char *name, const char *units)
    {
        SInt16 e = create_entity(kind, true);
        EXPECT_GE(e, 0);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        if (units && *units)
            (*entity_at(e))->units = Handle(intern_unit(from_text(units)));
        return e;
    }
    // The allowed variables are passed as a packed array of two-byte indices, with two spare bytes
    // so that the handle is not of size zero when the list is empty. A failed assertion leaves
    // this helper only; the calling test goes on.
    void compile(SInt16 e, const char *text, std::vector<short> allowed)
    {
        Handle h = NewHandle(Size(allowed.size() * 2 + 2));
        for (std::size_t i = 0; i < allowed.size(); ++i)
            std::memcpy(*h + i * 2, &allowed[i], 2);
        ASSERT_EQ(compile_equation(text, e, h, long(allowed.size())), 1)
            << text << ": " << (compiler_state().compile_message ? compiler_state().compile_message : "")
            << " " << compiler_state().message_list << "/" << compiler_state().message_item;
        DisposeHandle(h);
        (*entity_at(e))->defined = 1; // the definition dialog marks an accepted equation
    }
    std::string inferred(SInt16 e)
    {
        Unit_Handle u = infer_equation_units(entity_at(e));
        std::string out = u ? format_unit_text(u) : "<none>";
        free_unit_record(u);
        return out;
    }
    bool marked(SInt16 e) { return (*entity_at(e))->entity_options & kOptionUnitMismatch; }
    Simulation_Handle model = nullptr;
};

TEST_F(UnitsCheck, EquationsInferAndMark)
{
    SInt16 x = make('c', "x", "m");
    SInt16 y = make('c', "y", "s");
    SInt16 z = make('c', "z", "m");
    compile(x, "1", {});
    compile(y, "1", {});
    compile(z, "1", {});
    struct Case { const char *equation; const char *units; const char *result; bool mark; };
    // A lone constant takes the unit its variable declares, as 5 does with kg. IF takes the unit
    // of its branches and not of its condition, and an exponent that is itself a variable leaves
    // the base unchanged.
    const Case cases[] = {
        {"x + y", "m", "<none>", true},
        {"x + z", "m", "m", false},
        {"x * y", "m-s", "m-s", false},
        {"x / y", "m/s", "m/s", false},
        {"x ^ 2", "m^2", "m^2", false},
        {"x ^ y", "m", "m", false},
        {"x ^ 255", "m^255", "m^255", false},
        {"x ^ 300", "m", "<none>", true}, // beyond the greatest power a unit can have
        {"x ^ 300 + x", "m", "<none>", true},
        {"x ^ 70000", "m", "<none>", true}, // a whole real constant counts as the power it is
        {"x ^ 2.5", "m", "m", false},       // no whole power: the base as it is
        {"2 * 3", "m", "m", false}, // folded into the lone constant 6
        {"5", "kg", "kg", false},
        {"IF x > z THEN y ELSE y", "s", "s", false},
        {"ABS(x)", "m", "m", false},
    };
    for (const Case &c : cases) {
        SInt16 v = make('c', "v", c.units);
        std::vector<short> used;
        // Only variables whose letter occurs in the equation are passed as allowed, so 2 * 3 gets
        // an empty list.
        for (auto [letter, index] : {std::pair{'x', x}, std::pair{'y', y}, std::pair{'z', z}})
            if (std::strchr(c.equation, letter))
                used.push_back(index);
        compile(v, c.equation, used);
        EXPECT_EQ(inferred(v), c.result) << c.equation;
        // The mark is read before entity_units_ok is called, so it must already be set by
        // compiling or inferring.
        EXPECT_EQ(marked(v), c.mark) << c.equation;
        EXPECT_EQ(entity_units_ok(entity_at(v)), !c.mark && std::string(c.result) != "<none>") << c.equation;
    }
}

TEST_F(UnitsCheck, ConvertersWithAndWithoutUnits)
{
    SInt16 with = make('c', "with", "m");
    SInt16 without = make('c', "without", nullptr);
    // The words of 2 * 3 as they stand when not folded: no unit can be inferred.
    for (SInt16 e : {with, without}) {
        compile(e, "1", {});
        const token_type words[] = {{kTokenSmallConstant, 2}, {kTokenSmallConstant, 3}, {kTokenOperator, kOpMultiply}};
        // The handle was sized for the equation 1, so it is resized before three words are copied
        // in, and token_count has to follow. The operator comes after its two operands. Declaring
        // m makes this a failure, while the variable without a unit passes.
        SetHandleSize((*entity_at(e))->tokens, Size(sizeof words));
        std::memcpy(*(*entity_at(e))->tokens, words, sizeof words);
        (*entity_at(e))->token_count = 3;
    }
    EXPECT_FALSE(entity_units_ok(entity_at(with)));
    EXPECT_TRUE(marked(with));
    EXPECT_TRUE(entity_units_ok(entity_at(without)));

    // A graphical function always passes and loses its mark.
    (*entity_at(with))->gf_point_count = 2;
    EXPECT_TRUE(entity_units_ok(entity_at(with)));
    EXPECT_FALSE(marked(with));
}

TEST_F(UnitsCheck, FlowsJoinStocksOfOneUnit)
{
    SInt16 people = make('s', "people", "person");
    SInt16 dollars = make('s', "dollars", "dollar");
    SInt16 flow = make('f', "flow", nullptr);
    compile(people, "10", {});
    compile(dollars, "10", {});
    compile(flow, "5", {});
    ASSERT_TRUE(add_in_link(flow, people));
    ASSERT_TRUE(add_out_link(flow, dollars));
    // The flow declares no unit itself; it fails because it joins a stock in person to one in
    // dollar. A constant conversion between the two lifts that demand.
    EXPECT_FALSE(entity_units_ok(entity_at(flow)));
    EXPECT_TRUE(marked(flow));
    (*entity_at(flow))->conversion_mode = kConversionConstant;
    EXPECT_TRUE(entity_units_ok(entity_at(flow)));
}

TEST_F(UnitsCheck, ModelCheckNamesTheFailingVariable)
{
    SInt16 x = make('c', "distance", "m");
    SInt16 y = make('c', "duration", "s");
    SInt16 bad = make('c', "total", "m");
    compile(x, "1", {});
    compile(y, "1", {});
    compile(bad, "distance + duration", {x, y});
    // Static, so that the lambda reaches it without a capture; it outlives the test and is
    // therefore cleared before use.
    static std::vector<SInt16> redrawn;
    redrawn.clear();
    units_check_hooks().redraw_object = [](SInt16 object) { redrawn.push_back(object); };
    std::vector<SInt16> failed;
    SInt16 problem = 0;
    // Only the variable that fails is listed and redrawn; distance and duration pass and cause no
    // redraw.
    EXPECT_FALSE(check_model_units(&failed, &problem));
    EXPECT_EQ(failed, std::vector<SInt16>{bad});
    EXPECT_EQ(unit_mismatch_names(failed), "total");
    EXPECT_EQ(redrawn.size(), 1u);

    // Corrected units clear the mark, and the object is redrawn again.
    compile(bad, "distance * duration", {x, y});
    (*entity_at(bad))->units = Handle(intern_unit(from_text("m*s")));
    failed.clear();
    EXPECT_TRUE(check_model_units(&failed, &problem));
    EXPECT_TRUE(failed.empty());
    EXPECT_FALSE(marked(bad));
    EXPECT_EQ(redrawn.size(), 2u);
    // The fixture does not restore the hooks, so they are put back here; otherwise later tests
    // would still call this lambda.
    units_check_hooks() = Units_Check_Hooks{};
}

// Until some variable declares a unit nothing is compared: x * y of two variables without units
// passes and an old mark goes; once x declares m, the rule holds again and x * y is marked.
TEST_F(UnitsCheck, AModelWithoutUnitsChecksNothing)
{
    SInt16 x = make('c', "x", nullptr);
    SInt16 y = make('c', "y", nullptr);
    SInt16 v = make('c', "v", nullptr);
    compile(x, "1", {});
    compile(y, "1", {});
    compile(v, "x * y", {x, y});
    (*entity_at(v))->entity_options |= kOptionUnitMismatch;
    EXPECT_FALSE(model_declares_units(model));
    std::vector<SInt16> failed;
    EXPECT_TRUE(check_model_units(&failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_FALSE(marked(v));
    EXPECT_TRUE(entity_units_ok(entity_at(v)));

    (*entity_at(x))->units = Handle(intern_unit(from_text("m")));
    EXPECT_TRUE(model_declares_units(model));
    // Nothing is compiled again in between: the verdict on v changes only because x now has a
    // unit, so it depends on the units at the time of the check.
    EXPECT_FALSE(check_model_units(&failed));
    EXPECT_EQ(failed, std::vector<SInt16>{v});
    EXPECT_TRUE(marked(v));
}

// person as the units dialog finds it from its menu item, the library's own record: a * a works
// out to person^2 and agrees with a variable declared person^2.
TEST_F(UnitsCheck, ALibraryUnitSquared)
{
    SInt16 file = InitResources();
    ASSERT_GT(file, 0) << "VAVIDED.RSR beside the test program";
    load_unit_library(file);
    Unit_Handle person = find_unit_by_shown_text("person");
    ASSERT_NE(person, nullptr);
    // The variable gets the registry's own record, not a copy or a fresh parse as make would give
    // it. Squaring must therefore work on a copy, or the library's person would itself become
    // person^2.
    SInt16 a = make('c', "a", nullptr);
    (*entity_at(a))->units = Handle(person);
    compile(a, "1", {});
    SInt16 v = make('c', "v", "person^2");
    compile(v, "a * a", {a});
    EXPECT_EQ(inferred(v), "person^2");
    EXPECT_TRUE(entity_units_ok(entity_at(v)));
    EXPECT_FALSE(marked(v));
    (*entity_at(v))->units = Handle(person);
    EXPECT_FALSE(entity_units_ok(entity_at(v))) << "person^2 is not person";
}

TEST_F(UnitsCheck, TimeUnitAndUnitsInUse)
{
    set_run_time_label("Months");
    Unit_Handle t = time_unit();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(unit_display_text(t), "Months");
    EXPECT_EQ(time_unit(), t); // interned once
    SInt16 v = make('c', "elapsed", nullptr);
    compile(v, "TIME", {});
    // The inferred unit is a separate record to be freed here, whereas t belongs to the registry
    // and must not be.
    Unit_Handle inferred = infer_equation_units(entity_at(v));
    EXPECT_EQ(compare_unit_compositions(inferred, t), 0);
    free_unit_record(inferred);

    // This record is never interned, so it cannot be the one mass holds; unit_in_use must match by
    // content and not by handle.
    Unit_Handle kg = from_text("kg");
    EXPECT_FALSE(unit_in_use(kg));
    make('c', "mass", "kg");
    EXPECT_TRUE(unit_in_use(kg));
    free_unit_record(kg);
    // A unit that is not registered belongs to its entity and goes with it.
    SInt16 own = make('c', "own", nullptr);
    (*entity_at(own))->units = Handle(from_text("kg"));
    delete_entity(own);
}

TEST_F(UnitsCheck, EquationTextInUnits)
{
    SInt16 rate = make('c', "Birth\rRate", "1/year");
    SInt16 pop = make('s', "pop", "person");
    SInt16 bare = make('c', "bare", nullptr);
    SInt16 total = make('c', "Pop\rTotal", "dollar");
    SInt16 v = make('c', "births", nullptr);
    compile(total, "1", {});
    compile(rate, "1", {});
    compile(pop, "1", {});
    compile(bare, "1", {});
    // Names match without regard to case, and an underscore in the equation stands for the line
    // break in a name: BIRTH_RATE finds Birth, return, Rate.
    compile(v, "BIRTH_RATE * pop + bare - Pop_Total", {rate, pop, bare, total});
    Handle text = equation_in_units_text(entity_at(v));
    ASSERT_NE(text, nullptr);
    std::string none = unit_name_or_none(nullptr);
    // Each variable is replaced by its unit in brackets and the operators stay. The word for a
    // missing unit is fetched rather than written out, since it comes from the unit code.
    EXPECT_EQ(std::string(*text), "(1/year) * (person) + (" + none + ") - (dollar)");
    DisposeHandle(text);
    (*entity_at(v))->kind = 'm';
    // An entity of kind 'm' gives no text, even though its compiled equation is still there.
    EXPECT_EQ(equation_in_units_text(entity_at(v)), nullptr);
}

} // namespace
