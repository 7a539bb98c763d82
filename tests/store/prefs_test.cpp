#include "model_fixture.h"

#include <functional>

namespace {

// The Play and Book records of these tests: a handle whose preferences the stand-in finds.
struct Prefs_Map {
    static Handle play, play_prefs, book, book_prefs;
};
Handle Prefs_Map::play = nullptr, Prefs_Map::play_prefs = nullptr, Prefs_Map::book = nullptr,
       Prefs_Map::book_prefs = nullptr;

// Every test gets fresh records, made after the base fixture is set up and freed before it is torn
// down.
class PrefsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Prefs_Map::play = NewHandleClear(64);
        Prefs_Map::play_prefs = Handle(new_play_prefs());
        Prefs_Map::book = NewHandleClear(64);
        Prefs_Map::book_prefs = Handle(new_book_prefs());
        // The lookup goes by the identity of the handle and never reads its contents. Null or an
        // unknown handle gets null, which is how the tests make a record without preferences.
        story_services().document_prefs = [](Handle record) -> Handle {
            if (record == Prefs_Map::play)
                return Prefs_Map::play_prefs;
            if (record == Prefs_Map::book)
                return Prefs_Map::book_prefs;
            return nullptr;
        };
    }
    void TearDown() override
    {
        dispose_document_prefs(Prefs_Map::play_prefs);
        dispose_document_prefs(Prefs_Map::book_prefs);
        DisposeHandle(Prefs_Map::play);
        DisposeHandle(Prefs_Map::book);
        ModelTest::TearDown();
    }
    Handle play() { return Prefs_Map::play; }
    // Follows the handle anew at each call, so the pointer is current even after an accessor has
    // run.
    Play_Prefs *prefs() { return reinterpret_cast<Play_Prefs *>(*Prefs_Map::play_prefs); }
};

// The "clear" getters answer false here, although they answer true for a record whose word is 0. A
// missing record is therefore not the same as an empty one.
TEST_F(PrefsTest, GettersOfAMissingRecordAnswerTheirDefaults)
{
    Handle other = NewHandle(4); // a record without preferences
    for (Handle record : {Handle(nullptr), other}) {
        EXPECT_EQ(report_interval(record), 0.0);
        EXPECT_EQ(seconds_per_time(record), 0.0);
        EXPECT_FALSE(report_every_dt(record));
        EXPECT_FALSE(pref_opt_1_clear(record));
        EXPECT_FALSE(pref_flag_4_clear(record));
        EXPECT_EQ(pref_display_mode(record), 0);
        EXPECT_EQ(tool_color_index(record, 3), 1);
        EXPECT_EQ(graph_option_flags(record), 20);
        EXPECT_EQ(book_window_size_code(record), 2);
        // There is no record to write to, so the setters have to return quietly. Nothing is
        // asserted; getting past them is the test.
        set_report_interval(record, 5); // nothing happens
        set_pref_flag_12(record, true);
        set_tool_color_index(record, 3, 9);
    }
    DisposeHandle(other);
}

TEST_F(PrefsTest, FlagAccessorsReadAndWriteTheirBits)
{
    struct Case {
        const char *name;
        UInt32 bit;
        std::function<bool(Handle)> get;
        std::function<void(Handle, bool)> set;
    };
    const Case cases[] = {
        {"report_every_dt", kPrefReportEveryDt, report_every_dt, set_report_every_dt},
        {"pref_flag_7", kPrefFlag7, pref_flag_7, set_pref_flag_7},
        {"pref_flag_9", kPrefPageNumbers, pref_flag_9, set_pref_flag_9},
        {"pref_flag_12", kPrefDocumentLock, pref_flag_12, set_pref_flag_12},
    };
    for (const Case &c : cases) {
        // The word starts at 0 and is compared whole after each set, so a setter that touched a
        // second bit would fail.
        prefs()->flag_word = 0;
        EXPECT_FALSE(c.get(play())) << c.name;
        c.set(play(), true);
        EXPECT_EQ(prefs()->flag_word, c.bit) << c.name;
        EXPECT_TRUE(c.get(play())) << c.name;
        c.set(play(), false);
        EXPECT_EQ(prefs()->flag_word, 0u) << c.name;
    }
    struct Read_Case {
        const char *name;
        UInt32 bit;
        std::function<bool(Handle)> get;
    };
    // These getters are tried with their bit alone and then with every bit except theirs, which
    // shows that no other bit sways them.
    for (const Read_Case &c : {Read_Case{"pref_flag_0", kPrefMovies, pref_flag_0}, Read_Case{"pref_flag_5", kPrefPostersOff, pref_flag_5},
                               Read_Case{"pref_flag_6", kPrefCompactPosters, pref_flag_6}, Read_Case{"pref_flag_11", kPrefPadsLocked, pref_flag_11},
                               Read_Case{"pref_flag_13", kPrefFlag13, pref_flag_13}}) {
        prefs()->flag_word = c.bit;
        EXPECT_TRUE(c.get(play())) << c.name;
        prefs()->flag_word = ~c.bit;
        EXPECT_FALSE(c.get(play())) << c.name;
    }
    // This getter is inverted: it answers true while the bit is 0.
    prefs()->flag_word = 0;
    EXPECT_TRUE(pref_flag_4_clear(play()));
    prefs()->flag_word = kPrefNoProcessFrames;
    EXPECT_FALSE(pref_flag_4_clear(play()));
}

TEST_F(PrefsTest, OptionAccessorsAndTheirClearForms)
{
    struct Case {
        const char *name;
        unsigned bit;
        // True when the accessor speaks of the bit being clear, so that its true stands for a 0
        // bit.
        bool clear_form;
        std::function<bool(Handle)> get;
        std::function<void(Handle, bool)> set;
    };
    const Case cases[] = {
        {"opt_0", 0, false, pref_opt_0, set_pref_opt_0},
        {"opt_1_clear", 1, true, pref_opt_1_clear, set_pref_opt_1_clear},
        {"opt_2_clear", 2, true, pref_opt_2_clear, set_pref_opt_2_clear},
        {"opt_3_clear", 3, true, pref_opt_3_clear, set_pref_opt_3_clear},
        {"opt_10", 10, false, pref_opt_10, set_pref_opt_10},
        {"opt_12_clear", 12, true, pref_opt_12_clear, set_pref_opt_12_clear},
        {"opt_13_clear", 13, true, pref_opt_13_clear, set_pref_opt_13_clear},
    };
    for (const Case &c : cases) {
        // For opt_1_clear, word 0 reads as true; setting false makes the word 2 and the getter
        // false; setting true brings the word back to 0. For opt_0 the same steps run with the
        // values reversed: setting true makes the word 1.
        prefs()->option_word = 0;
        EXPECT_EQ(c.get(play()), c.clear_form) << c.name;
        c.set(play(), !c.clear_form); // sets the bit in both forms
        EXPECT_EQ(prefs()->option_word, UInt16(1u << c.bit)) << c.name;
        EXPECT_EQ(c.get(play()), !c.clear_form) << c.name;
        c.set(play(), c.clear_form);
        EXPECT_EQ(prefs()->option_word, 0) << c.name;
    }
    prefs()->option_word = 1u << 4;
    EXPECT_FALSE(pref_opt_4_clear(play()));
}

TEST_F(PrefsTest, DisplayModeReroutesConverterPipesOnlyWhenItChanges)
{
    // Static so that the callback can reach it without a capture, and cleared because its contents
    // would outlast the test.
    static std::vector<SInt16> rerouted;
    rerouted.clear();
    editing_services().reroute_attached_pipes = [](SInt16 object, SInt16, SInt16) { rerouted.push_back(object); };
    SInt16 c = create_diagram_entity('c', Point{0, 0}, kNoIndex, false);
    // The 's' entity is there to be passed over: it is absent from the list expected below.
    create_diagram_entity('s', Point{0, 0}, kNoIndex, false);
    SInt16 h = create_diagram_entity('h', Point{0, 0}, kNoIndex, false);
    SInt16 e = create_diagram_entity('E', Point{0, 0}, kNoIndex, false);

    set_pref_display_mode(play(), 0); // unchanged
    EXPECT_TRUE(rerouted.empty());
    // Mode 2 is bit 15, mode 1 is bit 14, and mode 0 is neither. The whole word is compared each
    // time, so changing from 2 to 1 must also clear bit 15.
    set_pref_display_mode(play(), 2);
    EXPECT_EQ(prefs()->option_word, 1u << 15);
    EXPECT_EQ(pref_display_mode(play()), 2);
    EXPECT_EQ(rerouted, (std::vector<SInt16>{c, h, e}));
    set_pref_display_mode(play(), 1);
    EXPECT_EQ(prefs()->option_word, 1u << 14);
    EXPECT_EQ(pref_display_mode(play()), 1);
    // Neither the repeated mode nor the value 3 reroutes anything: the count stays at 6, three
    // entities for each of the two real changes.
    set_pref_display_mode(play(), 1);
    set_pref_display_mode(play(), 3); // not a mode
    EXPECT_EQ(rerouted.size(), 6u);
    set_pref_display_mode(play(), 0);
    EXPECT_EQ(prefs()->option_word, 0);
    // The setter leaves at most one of the two bits set, but a record could hold both. Bit 15 then
    // wins.
    prefs()->option_word = (1u << 14) | (1u << 15);
    EXPECT_EQ(pref_display_mode(play()), 2);
    EXPECT_EQ(current_drawing_model(), layer());
}

TEST_F(PrefsTest, ToolColoursMapThroughTheBaseTool)
{
    struct Case {
        SInt16 tool;
        int byte; // offset from +38, or 32 for the shared byte +70
    };
    // Several tools can share a byte: 6 and 7 both use byte 7, while 31, 40 and 99 all use byte
    // 32, which lies outside the array.
    for (Case c : {Case{0, 0}, Case{6, 7}, Case{7, 7}, Case{30, 30}, Case{31, 32}, Case{33, 1}, Case{36, 3},
                   Case{37, 5}, Case{40, 32}, Case{99, 32}}) {
        // Both places are wiped before each case, so a 77 left by the case before can't pass for
        // this one's.
        std::memset(prefs()->tool_colours, 0, sizeof prefs()->tool_colours);
        prefs()->high_tool_colour = 0;
        set_tool_color_index(play(), c.tool, 77);
        // Reading by offset from the start of the record checks the layout as well as the mapping:
        // byte 32 is at 38 + 32 = 70.
        const UInt8 *bytes = reinterpret_cast<const UInt8 *>(prefs()) + 38;
        EXPECT_EQ(bytes[c.byte], 77) << "tool " << c.tool;
        EXPECT_EQ(tool_color_index(play(), c.tool), 77) << "tool " << c.tool;
    }
    set_graph_option_flags(play(), 3);
    EXPECT_EQ(graph_option_flags(play()), 3);
}

TEST_F(PrefsTest, NumbersAndTheTopStrip)
{
    set_report_interval(play(), 0.5);
    EXPECT_EQ(report_interval(play()), 0.5);
    set_seconds_per_time(play(), 2);
    EXPECT_EQ(seconds_per_time(play()), 2.0);
    set_pref_table_default(play(), 12);
    EXPECT_EQ(pref_table_default(play()), 12);
    // The fraction is dropped toward zero, so -2.7 gives -2 and not -3, and values beyond 16 bits
    // stop at the nearest limit instead of wrapping.
    for (auto [in, out] : {std::pair{3.9, 3}, std::pair{-2.7, -2}, std::pair{1e9, 32767}, std::pair{-1e9, -32768}}) {
        set_pref_short_78(play(), in);
        EXPECT_EQ(prefs()->short_78, out) << in;
    }

    // The order matters: first no Play, then a Play without the flag, then the flag set. Each step
    // adds one condition, and the strip is hidden only once all are met.
    EXPECT_FALSE(top_strip_hidden()); // no current Play
    current_parts().play = play();
    EXPECT_FALSE(top_strip_hidden());
    set_pref_flag_12(play(), true); // a locked presentation hides the strip in the model layer only
    EXPECT_TRUE(top_strip_hidden());
    editing_services().view_mode = []() -> SInt16 { return 1; };
    EXPECT_FALSE(top_strip_hidden());
}

TEST_F(PrefsTest, BookWindowSizeCode)
{
    auto *b = reinterpret_cast<Book_Prefs *>(*Prefs_Map::book_prefs);
    // Codes from 1 to 10 come back as stored. Anything outside, such as 0, 11 or -3, reads as 2,
    // the same answer a missing record gets.
    for (auto [stored, read] : {std::pair{1, 1}, std::pair{10, 10}, std::pair{0, 2}, std::pair{11, 2}, std::pair{-3, 2}}) {
        b->window_size_code = SInt16(stored);
        EXPECT_EQ(book_window_size_code(Prefs_Map::book), read) << stored;
    }
    b->flag_word = kBookFillScreen;
    EXPECT_EQ(book_prefs_flags(Prefs_Map::book), kBookFillScreen);
}

TEST_F(PrefsTest, SectorRunsHoldTheSectorsOfTheSet)
{
    static std::vector<SInt16> titles;
    titles.clear();
    shell_extras().retitle_run_menu = [](SInt16 item) { titles.push_back(item); };
    Sector_Specs_Handle specs = new_sector_specs();
    ASSERT_NE(specs, nullptr);
    // Type 'g' entities count as sectors here and the 's' one doesn't; adding it later has to
    // leave the set unchanged.
    SInt16 a = create_diagram_entity('g', Point{0, 0}, kNoIndex, false);
    SInt16 b = create_diagram_entity('g', Point{0, 0}, kNoIndex, false);
    SInt16 s = create_diagram_entity('s', Point{0, 0}, kNoIndex, false);
    (*object_handle(layer(), a))->sector_id = 3;
    (*object_handle(layer(), b))->sector_id = 5000; // beyond the first room of the set
    EXPECT_TRUE(sector_run_set_empty(specs));
    add_sector_to_run(specs, layer(), a);
    add_sector_to_run(specs, layer(), b);
    add_sector_to_run(specs, layer(), s); // not a sector
    EXPECT_TRUE(sector_in_run(specs, layer(), a));
    EXPECT_TRUE(sector_in_run(specs, layer(), b));
    EXPECT_FALSE(sector_in_run(specs, layer(), s));
    // The second sector is still in the set, so removing the first must not make it read as empty.
    remove_sector_from_run(specs, layer(), a);
    EXPECT_FALSE(sector_in_run(specs, layer(), a));
    EXPECT_FALSE(sector_run_set_empty(specs));

    // The script takes over the set, and current_sector_specs finds it through the current script.
    // The test therefore frees only the script, and specs must not be used after that.
    Script_Handle script = reinterpret_cast<Script_Handle>(NewHandleClear(sizeof(Script)));
    (*script)->sector_specs = specs;
    (*script)->run_specs = new_run_specs();
    current_parts().script = script;
    EXPECT_EQ(current_sector_specs(), specs);
    set_sector_run(specs, true);
    set_sector_run(specs, false);
    // Turning the run on retitles the menu with item 3 and turning it off with item 1, in that
    // order.
    EXPECT_EQ(titles, (std::vector<SInt16>{3, 1})); // sectors only; neither
    EXPECT_TRUE(sector_run_on(specs) == false);
    dispose_script(script);
    // Disposing of the current script also clears it as the current one, so no dangling handle is
    // left there.
    EXPECT_EQ(current_script(), nullptr);
    EXPECT_FALSE(sector_run_on(nullptr));
}

} // namespace
