// The stock routines other parts call: network sums, conveyor and oven time parameters, circular
// inflows, and graphs shared over the elements of an array.
#include "tests/dialogs/definition_fixture.h"

#include "diagram/containers/container_rules.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/stock/stock_networks.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/services.h"

namespace {

using StockNetworks = DefinitionTest;

TEST_F(StockNetworks, ANetworkSumsItsPlainStocks)
{
    SInt16 in = var('f', "arrive"), a = var('s', "First"), mid = var('f', "move"), b = var('s', "Second");
    SInt16 out = var('f', "leave");
    pipe(-1, in, a);
    pipe(a, mid, b);
    pipe(b, out, -1);
    std::string sum;
    aggregate_equation_text(sum, mid);
    EXPECT_EQ(sum, "First + Second");
    (*entity_at(b))->array_kind = kArrayedEntity; // arrayed stocks are left out
    aggregate_equation_text(sum, mid);
    EXPECT_EQ(sum, "First");
    (*entity_at(b))->array_kind = kPlainEntity;
    // A biflow without a target spoils the network.
    SInt16 lost = var('b', "lost");
    pipe(b, lost, -1);
    aggregate_equation_text(sum, mid);
    EXPECT_EQ(sum, "");
}

TEST_F(StockNetworks, ASumStopsBeforeTheNameThatWouldNotFitAndNeverEndsInAPlus)
{
    std::string long_name(250, 'n');
    LIST *list = nullptr;
    for (char c = 'a'; c < 'k'; ++c) {
        long_name[0] = c;
        add_entity_to_list(var('s', long_name.c_str()), &list);
    }
    std::string sum;
    EXPECT_FALSE(append_network_stock_names(sum, list)) << "the eighth name is left out";
    EXPECT_EQ(sum.size(), 7 * (250 + 3u) - 3) << "seven names fit, joined by \" + \"";
    EXPECT_NE(sum.substr(sum.size() - 3), " + ");
    list_dispose(list);
}

// A message shows at most 70 characters of a stored name, while a network's sum names each stock
// whole: the sum must compile to the stocks it adds.
TEST_F(StockNetworks, ASumNamesEachStockWholeWhileMessagesShowTheShortName)
{
    const std::string first = "First" + std::string(75, 'x'), second = "Second" + std::string(74, 'y');
    SInt16 in = var('f', "arrive"), a = var('s', first.c_str()), mid = var('f', "move"), b = var('s', second.c_str());
    pipe(-1, in, a);
    pipe(a, mid, b);
    pipe(b, var('f', "leave"), -1);
    std::string sum;
    aggregate_equation_text(sum, mid);
    EXPECT_EQ(sum, first + " + " + second);
    char shown[256] = "";
    svc_entity_display_name(a, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), first.substr(0, 70)) << "the start-up's display name is cut to 70";
}

// With the dialogs started, a container's outflow fed by a member does not count the member its
// conversion reads: the flow dialog's stored conversion names the excluded input.
TEST_F(StockNetworks, AnOutflowConvertingByAMemberIsNotFedByIt)
{
    SInt16 pool = var('A', "Pool", 50, 300), drain = var('f', "drain"), member = var('c', "rate", 60, 310);
    pipe(pool, drain, -1);
    ASSERT_NE(container_rule_hooks().excluded_flow_input, nullptr) << "installed at start-up";
    struct Case {
        SInt16 mode;
        double value;
        SInt16 excluded;
    } cases[] = {{kConversionNone, 0, kNoIndex}, {kConversionConstant, 3, kNoIndex}, {kConversionEntity, double(member), member}};
    for (const Case &c : cases) {
        (*entity_at(drain))->conversion_mode = c.mode;
        (*entity_at(drain))->conversion_value = c.value;
        EXPECT_EQ(rule_excluded_flow_input(drain), c.excluded) << "conversion mode " << c.mode;
    }
}

// A container whose input leads into no chain loses its inputs, and its outflow drops the input
// it no longer reads: that input gets a fresh name and the outflow becomes undefined.
TEST_F(StockNetworks, AContainerThatLosesItsInputsLetsItsOutflowDropStaleInputs)
{
    SInt16 pool = var('A', "Pool", 50, 300), loose = var('s', "loose"), read = var('c', "read");
    SInt16 drain = var('f', "drain");
    pipe(pool, drain, -1);
    link_entity_input(pool, loose, true);
    link_entity_input(drain, read, true);
    (*entity_at(drain))->defined = 1;

    EXPECT_EQ(container_status_flags(object_of(pool)), 0);
    EXPECT_EQ((*entity_at(pool))->status_bits, kStatusChainIncomplete);
    EXPECT_EQ((*entity_at(pool))->input_count, 0);
    EXPECT_TRUE(list_of((*entity_at(drain))->inputs, (*entity_at(drain))->input_count).empty())
        << "no connector carries it: the outflow no longer reads it";
    EXPECT_NE(text_of((*entity_at(read))->name), "read") << "the dropped input takes a fresh name";
    EXPECT_EQ(defined(drain), 0);
}

TEST_F(StockNetworks, TimeParametersFollowIntoConstantOutflows)
{
    SInt16 belt = var('l', "Belt"), unload = var('m', "unload");
    pipe(belt, unload, -1);
    ASSERT_EQ(define(unload, "4"), 1);
    set_l_stock_outflow_constant(belt, 2.5);
    EXPECT_EQ((*entity_at(belt))->stock_params[kParamTransitTime], 2.5);
    EXPECT_EQ(equation(unload), "2.5");
    SInt16 oven = var('z', "Oven"), release = var('y', "release");
    pipe(oven, release, -1);
    ASSERT_EQ(define(release, "3"), 1);
    set_z_stock_outflow_constant(oven, 1.5);
    EXPECT_EQ((*entity_at(oven))->stock_params[kParamInflowLimit], 1.5);
    EXPECT_EQ(equation(release), "1.5");
    set_l_stock_outflow_constant(oven, 9); // not a conveyor: nothing
    EXPECT_EQ(equation(release), "1.5");
    ASSERT_EQ(define(unload, "4"), 1);
    // A varying outflow keeps its own equation.
    SInt16 speed = var('c', "speed");
    wire(speed, unload);
    ASSERT_EQ(define(speed, "2"), 1);
    ASSERT_EQ(define(unload, "speed * 2"), 1);
    set_l_stock_outflow_constant(belt, 7);
    EXPECT_EQ(equation(unload), "speed * 2");
}

TEST_F(StockNetworks, CircularInflowsBecomeUndefined)
{
    SInt16 s = var('s', "S"), in = var('f', "in"), level = var('c', "level");
    pipe(-1, in, s);
    wire(in, level);
    wire(level, in);
    set_entity_status_flag(in, 1);
    undefine_circular_inflows(s);
    EXPECT_EQ(defined(in), 0);
}

TEST_F(StockNetworks, OneGraphForAllElementsIsSharedOrRemoved)
{
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    for (const char *l : {"north", "south"})
        insert_sset_label(set, sset_label_count(set), new_text_handle(l));
    append_sset(Sset_List_Handle(model_sset_list(model)), set);
    SInt16 e = var('c', "curve");
    (*entity_at(e))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(model, 1);
    append_subscript_dimension(list, set);
    (*entity_at(e))->array_info = new_array_info(list);
    ASSERT_TRUE(build_array_elements(e, list, false));
    std::vector<SInt16> elements;
    for_each_array_element(e, [](SInt16 x, void *d) { static_cast<std::vector<SInt16> *>(d)->push_back(x); return true; },
                           &elements);
    ASSERT_EQ(elements.size(), 2u);
    ASSERT_TRUE(create_default_gf_table(e, false));
    (*entity_at(e))->gf_y_max = 50;
    share_gf_table_with_elements(e);
    for (SInt16 x : elements) {
        EXPECT_EQ((*entity_at(x))->gf_point_count, 11);
        EXPECT_EQ((*entity_at(x))->gf_y_max, 50);
    }
    dispose_gf_table(e);
    share_gf_table_with_elements(e);
    for (SInt16 x : elements)
        EXPECT_EQ((*entity_at(x))->gf_point_count, 0);
}

} // namespace
