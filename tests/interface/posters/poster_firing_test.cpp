// Posters and their firing: the threshold operations on a poster, and which tab fires as a value
// moves across thresholds step by step, with the queue that the poster window reads.
#include "engine/kernel/run_clock.h"
#include "interface/posters/poster_firing.h"
#include "interface/posters/poster_records.h"
#include "store/interface/record_disposal.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kInf = INFINITY;

struct Poster_Holder {
    Handle poster = new_poster();
    ~Poster_Holder() { dispose_poster_records(poster); }
};

TEST(Poster_Records, ANewPosterHasOneEmptyRisingThresholdAtZero)
{
    Poster_Holder p;
    ASSERT_NE(p.poster, nullptr);
    EXPECT_TRUE(poster_is_untouched(p.poster));
    EXPECT_EQ(poster_threshold_count(p.poster), 1);
    EXPECT_EQ(threshold_directions(p.poster, 0), kRising);
    EXPECT_EQ(selected_threshold_direction(p.poster), kRising);
    EXPECT_EQ(selected_threshold_value(p.poster), 0);
    EXPECT_TRUE(threshold_is_empty(p.poster, kRising, 0));
    set_tab_text(threshold_tab_at(p.poster, kRising, 0), "Hello");
    EXPECT_FALSE(poster_is_untouched(p.poster));
    EXPECT_FALSE(threshold_is_empty(p.poster, kRising, 0));
    EXPECT_EQ(tab_text(threshold_tab_at(p.poster, kRising, 0)), "Hello");
    EXPECT_EQ(poster_low(nullptr), -kInf);
    EXPECT_EQ(poster_high(nullptr), kInf);
}

TEST(Poster_Records, ThresholdsAreUniqueByValueWithinADirection)
{
    Poster_Holder p;
    EXPECT_TRUE(add_threshold(p.poster, kRising, 20));
    EXPECT_TRUE(add_threshold(p.poster, kRising, 10));
    EXPECT_FALSE(add_threshold(p.poster, kRising, 10)) << "a second threshold at 10 in the same list";
    EXPECT_TRUE(add_threshold(p.poster, kFalling, 10));
    EXPECT_EQ(threshold_directions(p.poster, 10), kBothDirections);
    EXPECT_EQ(poster_threshold_count(p.poster), 4);

    // Next and previous skip the given value itself.
    EXPECT_EQ(next_threshold_value(p.poster, 10), 20);
    EXPECT_EQ(next_threshold_value(p.poster, 20), kInf);
    EXPECT_EQ(previous_threshold_value(p.poster, 0), -kInf);
    EXPECT_EQ(previous_threshold_value_in(p.poster, kFalling, 20), 10);
    EXPECT_EQ(next_threshold_value_in(p.poster, kFalling, 10), kInf);

    // Moving onto a value the other list holds moves nothing.
    move_threshold(p.poster, kRising, 10, kFalling);
    EXPECT_EQ(threshold_directions(p.poster, 10), kBothDirections);
    select_threshold(p.poster, kRising, 20);
    move_threshold(p.poster, kRising, 20, kFalling);
    EXPECT_EQ(threshold_directions(p.poster, 20), kFalling);
    EXPECT_EQ(selected_threshold_direction(p.poster), kFalling) << "the selection follows the move";
    EXPECT_EQ(selected_threshold_value(p.poster), 20);

    // Re-valued thresholds keep the list sorted and carry the value on every tab.
    change_threshold_value(p.poster, kFalling, 20, 5);
    EXPECT_EQ(next_threshold_value_in(p.poster, kFalling, -1), 5);
    EXPECT_EQ(tab_value(threshold_tab_at(p.poster, kFalling, 5)), 5);
    EXPECT_EQ(selected_threshold_value(p.poster), 5);
    change_threshold_value(p.poster, kFalling, 5, 10); // taken: nothing changes
    EXPECT_NE(threshold_at(p.poster, kFalling, 5), nullptr);
}

TEST(Poster_Records, DeletingTheSelectedThresholdSelectsItsNeighbour)
{
    Poster_Holder p;
    add_threshold(p.poster, kRising, 10);
    add_threshold(p.poster, kRising, 20);
    select_threshold(p.poster, kRising, 10);
    delete_threshold(p.poster, kRising, 10);
    EXPECT_EQ(selected_threshold_value(p.poster), 20) << "the next one";
    delete_threshold(p.poster, kRising, 20);
    EXPECT_EQ(selected_threshold_value(p.poster), 0) << "the last one goes to the previous";
    delete_threshold(p.poster, kRising, 0);
    EXPECT_EQ(selected_threshold_direction(p.poster), kNoDirection);
    EXPECT_EQ(poster_thresholds(p.poster, kRising), nullptr) << "an emptied list is freed";
}

TEST(Poster_Records, TabOperations)
{
    Handle tab = new_poster_tab(kTabText, 7);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab_timing(tab), kTimingEvery);
    EXPECT_EQ(tab_interval(tab), 1);
    const std::pair<double, double> rounding[] = {{2.5, 3}, {2.4, 2}, {0.49, 0}};
    for (auto [given, stored] : rounding) {
        set_tab_interval(tab, given);
        EXPECT_EQ(tab_interval(tab), stored) << given;
    }
    set_tab_text(tab, "words");
    poster_tab(tab)->value_280 |= kTabBeeps; // as a stored document may have it
    set_tab_kind(tab, kTabPicture);
    EXPECT_EQ(tab_text(tab), "");
    EXPECT_FALSE(tab_beeps(tab)) << "leaving the text kind clears the beeps";
    EXPECT_EQ(tab_value(tab), 7) << "the value stays";
    set_tab_stops_run(tab, true);
    EXPECT_TRUE(tab_stops_run(tab));
    Handle copy = duplicate_poster_tab(tab);
    EXPECT_EQ(tab_kind(copy), kTabPicture);
    dispose_poster_tab(copy);
    dispose_poster_tab(tab);
    EXPECT_EQ(tab_interval(nullptr), 1);
}

// --- Firing ---

class Poster_Firing : public ::testing::Test {
protected:
    Model_Handle model = nullptr;
    SInt16 entity = -1;
    std::vector<SInt16> made;

    SInt16 new_entity()
    {
        auto h = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
        (*h)->kind = 'c';
        const SInt16 e = add_entity(current_simulation_model(), h);
        made.push_back(e);
        return e;
    }

    void SetUp() override
    {
        model = new_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model_simulation(model));
        install_record_disposals();
        entity = new_entity();
        ASSERT_GE(entity, 0);
        Handle p = poster_with_rising({});
        set_entity_poster(entity, &p);
        g_run_clock = Run_Clock{};
        g_run_clock.run_phase = kPhaseStepping;
        current_run_specs()->dt = 1;
        current_run_specs()->integration_method = 0;
        clear_poster_queue();
    }
    void TearDown() override
    {
        for (SInt16 e : made)
            remove_entity_poster(e);
        clear_poster_queue();
        g_run_clock = Run_Clock{};
        set_simulation_model(nullptr);
        release_model(model);
    }

    // A poster whose only thresholds are rising ones at the values (its start threshold at 0 gone).
    static Handle poster_with_rising(std::vector<double> values)
    {
        Handle p = new_poster();
        delete_threshold(p, kRising, 0);
        for (double v : values)
            add_threshold(p, kRising, v);
        return p;
    }
    void give(Handle poster, SInt16 e = -1)
    {
        set_entity_poster(e < 0 ? entity : e, &poster);
    }
    Handle poster(SInt16 e = -1) { return (*entity_at(e < 0 ? entity : e))->poster; }

    // One step of the entity from prev to cur; answers the value of the tab that fired, or NaN.
    double step(double prev, double cur, SInt16 e = -1)
    {
        entity_struct &x = **entity_at(e < 0 ? entity : e);
        x.previous_value = prev;
        x.value = cur;
        g_run_clock.pause_pending = 0;
        const SInt32 before = poster_queue_count();
        update_entity_poster(e < 0 ? entity : e);
        Handle tab = entity_current_tab(e < 0 ? entity : e);
        const bool fired = g_run_clock.pause_pending == 2;
        if (fired) {
            EXPECT_TRUE(posters_pending());
        }
        (void)before;
        return fired && tab ? tab_value(tab) : NAN;
    }
    void run_start()
    {
        g_run_clock.run_phase = kPhaseInitialising;
        update_entity_poster(entity);
        g_run_clock.run_phase = kPhaseStepping;
        clear_poster_queue();
    }
};

TEST_F(Poster_Firing, CrossingsByDirection)
{
    struct Case {
        std::vector<double> rising, falling;
        double prev, cur;
        double fires; // NaN: nothing
    };
    // A falling threshold fires when the value goes from at or above it to below it, the mirror
    // of a rising one.
    const Case cases[] = {
        {{10}, {}, 9, 11, 10},   {{10}, {}, 10, 11, 10},  {{10}, {}, 9, 10, NAN},   {{10}, {}, 11, 9, NAN},
        {{}, {10}, 11, 9, 10},   {{}, {10}, 11, 10, NAN}, {{}, {10}, 10, 9, 10},   {{10}, {10}, 10, 10, NAN},
        {{10, 20, 30}, {}, 5, 25, 20},                   {{}, {10, 20, 30}, 25, 5, 10},
        {{10, 20, 30}, {}, 10, 30, 20},                  {{}, {10}, 9, 11, NAN},
    };
    for (const Case &c : cases) {
        Handle p = poster_with_rising(c.rising);
        for (double v : c.falling)
            add_threshold(p, kFalling, v);
        give(p);
        clear_poster_queue();
        const double fired = step(c.prev, c.cur);
        if (std::isnan(c.fires)) {
            EXPECT_TRUE(std::isnan(fired)) << c.prev << " -> " << c.cur << " fired " << fired;
        } else {
            EXPECT_EQ(fired, c.fires) << c.prev << " -> " << c.cur;
        }
    }
}

TEST_F(Poster_Firing, AnUnchangedValueFiresNothingAndEndsAnOrdinaryTab)
{
    give(poster_with_rising({10}));
    EXPECT_EQ(step(9, 11), 10);
    EXPECT_TRUE(std::isnan(step(11, 11)));
    EXPECT_EQ(entity_current_tab(entity), nullptr);
}

TEST_F(Poster_Firing, ARepeatingTabFiresEveryIntervalWhileBeyondItsThreshold)
{
    Handle p = poster_with_rising({10});
    set_tab_timing(threshold_tab_at(p, kRising, 10), kTimingRepeat);
    set_tab_interval(threshold_tab_at(p, kRising, 10), 3);
    give(p);
    std::vector<bool> fired;
    const double values[] = {9, 11, 12, 13, 14, 15, 16, 17, 9};
    for (size_t i = 1; i < std::size(values); ++i)
        fired.push_back(!std::isnan(step(values[i - 1], values[i])));
    EXPECT_EQ(fired, (std::vector<bool>{true, false, false, true, false, false, true, false}));
    EXPECT_EQ(entity_current_tab(entity), nullptr) << "falling back below ends it";
}

TEST_F(Poster_Firing, ThreeTabsFireInTurnAndThenTheThresholdIsSilentUntilEdited)
{
    Handle p = poster_with_rising({10});
    List_Handle t = threshold_at(p, kRising, 10);
    for (int i = 1; i <= 2; ++i) {
        Handle tab = new_poster_tab(kTabText, 10);
        set_tab_text(tab, std::to_string(i));
        list_cursor_go_to(t, list_cursor_count(t));
        ASSERT_EQ(list_cursor_insert(t, tab), nullptr);
    }
    list_cursor_go_to(t, 0);
    give(p);
    run_start();
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        if (!std::isnan(step(9, 11)))
            shown.push_back(tab_text(entity_current_tab(entity)));
        step(11, 9);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"", "1", "2"}));
    run_start(); // the next run
    EXPECT_TRUE(std::isnan(step(9, 11))) << "used up in later runs too";
    list_cursor_go_to(threshold_at(poster(), kRising, 10), 0); // edited
    EXPECT_EQ(step(9, 11), 10);
}

TEST_F(Poster_Firing, AOnceTabFiresOncePerRun)
{
    Handle p = poster_with_rising({10});
    set_tab_timing(threshold_tab_at(p, kRising, 10), kTimingOnce);
    give(p);
    EXPECT_EQ(step(9, 11), 10);
    EXPECT_TRUE(std::isnan(step(9, 11)));
    run_start();
    EXPECT_EQ(step(9, 11), 10);
}

TEST_F(Poster_Firing, SoundOnlyTabsAreQueuedFirstAndEachEntityOnce)
{
    const SInt16 other = new_entity();
    give(poster_with_rising({10}));
    Handle p = poster_with_rising({10});
    set_tab_kind(threshold_tab_at(p, kRising, 10), kTabSound);
    give(p, other);
    step(9, 11);
    step(9, 11); // the same entity again in one step's queue
    step(9, 11, other);
    ASSERT_EQ(poster_queue_count(), 2);
    EXPECT_EQ(queued_poster_entity(0), other);
    EXPECT_EQ(queued_poster_entity(1), entity);
    EXPECT_EQ(tab_kind(queued_poster_tab(0)), kTabSound);

    // The queue, once closed, is gone; the next firing's queue holds only what fires then.
    clear_poster_queue();
    EXPECT_EQ(poster_queue(), nullptr);
    EXPECT_FALSE(posters_pending());
    step(9, 11);
    ASSERT_EQ(poster_queue_count(), 1);
    EXPECT_EQ(queued_poster_entity(0), entity);
}

TEST_F(Poster_Firing, RungeKuttaComparesWithTheStartOfTheStep)
{
    give(poster_with_rising({10}));
    current_run_specs()->integration_method = 1;
    (*entity_at(entity))->value_slots[kSlotPosterStart] = 9;
    g_run_clock.substep = 1; // not the last stage
    EXPECT_TRUE(std::isnan(step(10.5, 11)));
    g_run_clock.substep = 2;
    EXPECT_EQ(step(10.5, 11), 10) << "the start of the step, not the previous value, is below";
}

// A poster keeps the nearest thresholds around its last value so that a step between them is
// two comparisons; an edit that moves a threshold in between is seen at the next step.
TEST_F(Poster_Firing, AnEditedThresholdBetweenTwoStepsStillFires)
{
    give(poster_with_rising({10, 20}));
    EXPECT_TRUE(std::isnan(step(12, 13)));
    EXPECT_TRUE(std::isnan(step(13, 14)));
    change_threshold_value(poster(), kRising, 10, 14.5);
    EXPECT_EQ(step(14, 15), 14.5);
    EXPECT_TRUE(std::isnan(step(15, 15.25))); // the tab is put away
    set_tab_value(threshold_tab_at(poster(), kRising, 20), 15.5); // a tab's value, not the list's
    EXPECT_EQ(step(15.25, 16), 15.5);
    EXPECT_TRUE(std::isnan(step(16, 16.25)));
    add_threshold(poster(), kFalling, 15.75);
    EXPECT_EQ(step(16.25, 15), 15.75);
}

// A poster keeps its thresholds' values in a table while its lists are short, and walks the
// lists once they are longer: the same steps fire the same tabs either way, with second tabs, a
// falling direction, a first tab's value moved out of the list's order in place, and two
// thresholds that have come to one value.
TEST_F(Poster_Firing, ShortAndLongPostersFireAlike)
{
    const double path[] = {5, 11, 13, 21, 21.5, 26, 24, 14, 31, 5, 22, 33, 27, 5, 41, 5, 46};
    auto run = [&](size_t count) {
        std::vector<double> values;
        for (size_t i = 0; i < count; ++i)
            values.push_back(10.0 * double(i + 1));
        Handle p = poster_with_rising(values);
        add_threshold(p, kFalling, 25);
        add_threshold(p, kFalling, 15);
        for (double at : {20, 50}) { // a second tab on 20 and on 50
            Handle second = new_poster_tab(kTabText, at);
            set_tab_text(second, "second");
            List_Handle t = threshold_at(p, kRising, at);
            list_cursor_go_to(t, list_cursor_count(t));
            EXPECT_EQ(list_cursor_insert(t, second), nullptr);
            list_cursor_go_to(t, 0);
        }
        set_tab_value(threshold_tab_at(p, kRising, 30), 12); // the list stays as it was
        set_tab_value(threshold_tab_at(p, kRising, 50), 40); // now two at 40: the first steps on
        give(p);
        run_start();
        std::vector<double> fired;
        std::vector<std::string> texts;
        for (size_t i = 1; i < std::size(path); ++i) {
            fired.push_back(step(path[i - 1], path[i]));
            Handle tab = entity_current_tab(entity);
            texts.push_back(tab && !std::isnan(fired.back()) ? tab_text(tab) : "-");
        }
        return std::pair{fired, texts};
    };
    // The tab that fires at each step (NaN: none) and its text ("-": none). At 41 and at 46 the
    // threshold moved to 40 fires its first tab both times: the one a look-up of 40 finds, the
    // threshold first at 40, is the one that steps on.
    const double fires[] = {10, NAN, 20, NAN, NAN, 25, 15, 20, 15, 12, NAN, NAN, 15, 40, 15, 40};
    const std::vector<std::string> texts = {"", "-", "", "-", "-", "", "", "second",
                                            "", "", "-", "-", "", "", "", ""};
    for (const size_t count : {size_t(5), size_t(kPosterTableThresholds) + 4}) {
        const auto [fired, shown] = run(count);
        ASSERT_EQ(fired.size(), std::size(fires));
        for (size_t i = 0; i < fired.size(); ++i) {
            const bool both_nan = std::isnan(fires[i]) && std::isnan(fired[i]);
            EXPECT_TRUE(both_nan || fired[i] == fires[i]) << count << " thresholds, step " << i << ": " << fired[i];
        }
        EXPECT_EQ(shown, texts) << count << " thresholds";
    }
}

TEST_F(Poster_Firing, TheQuietRangeIsBetweenTheNearestThresholdsOfEitherDirection)
{
    Handle p = poster_with_rising({10, 20});
    add_threshold(p, kFalling, 18);
    give(p);
    struct Case {
        double value;
        bool quiet;
        double low, high;
    };
    const Case cases[] = {{15, true, 10, 18}, {19, true, 18, 20}, {25, true, 20, kInf}, {-3, true, -kInf, 10},
                          {18, false, 0, 0},  {10, false, 0, 0},  {NAN, false, 0, 0}};
    for (const Case &c : cases) {
        (*entity_at(entity))->value = c.value;
        double low = 0, high = 0;
        ASSERT_EQ(entity_poster_quiet_range(entity, &low, &high), c.quiet) << c.value;
        if (c.quiet) {
            EXPECT_EQ(low, c.low) << c.value;
            EXPECT_EQ(high, c.high) << c.value;
        }
    }
    // A repeating tab that is showing may fire without a crossing.
    set_tab_timing(threshold_tab_at(poster(), kRising, 10), kTimingRepeat);
    EXPECT_EQ(step(9, 11), 10);
    double low = 0, high = 0;
    EXPECT_FALSE(entity_poster_quiet_range(entity, &low, &high));
    const SInt16 bare = new_entity();
    EXPECT_FALSE(entity_poster_quiet_range(bare, &low, &high)) << "no poster";
}

} // namespace
