// What Paste asks of the layers above it through its seams, checked with recording fakes: the
// per-kind fix-up of the variables of records older than 768, told whether the source document
// was 768 or newer, and the stop-watch setting applied again once stop-watch flows arrived.
#include "diagram/clipboard_stream.h"
#include "diagram/copy_commands.h"
#include "diagram/paste_command.h"
#include "diagram/paste_placement.h"
#include "diagram/scrap_record.h"
#include "diagram/selection.h"
#include "diagram/undo_delete.h"
#include "store/model/arrayed.h"
#include "store/services/shell_recorder.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// Puts hand-built or copied records on the scrap, pastes them and notes which hooks Paste calls.
// SetUp resets the hooks and installs two fakes that write to g_conversions and
// g_stop_watch_calls, both emptied before each test. old_block builds the bytes of an older record
// with put16, which stores the low byte first and needs two bytes of room at the offset. What was
// pasted is found by its selection, so anything selected earlier must be deselected first.
void put16(Bytes &b, size_t at, SInt32 v)
{
    b[at] = UInt8(v);
    b[at + 1] = UInt8(v >> 8);
}

// A block of an older version (136-byte objects, 468-byte entities): one converter "old".
Bytes old_block(UInt16 version, SInt16 document_version)
{
    const size_t object_size = 136, entity_size = 468;
    // 30 bytes of header, one object, one entity and the four-byte name make 638 bytes, all zero
    // until set below.
    Bytes b(30 + object_size + entity_size + 4, 0);
    put16(b, 0, version);
    put16(b, 4, 1);
    put16(b, 10, 1);
    // The source document's version is stored apart from the record's version at offset 0, so a
    // test can vary one without the other.
    put16(b, 24, document_version);
    b[30] = 'c';
    b[30 + 11] = 1;
    put16(b, 30 + 2, 100);
    put16(b, 30 + 4, 100);
    put16(b, 30 + 56, -1);
    // The entity follows the object at 30 + 136 = 166, and the name follows the entity at 166 +
    // 468 = 634.
    const size_t e = 30 + object_size;
    b[e] = 'c';
    put16(b, e + 2, 3);
    const size_t data = e + entity_size;
    b[data] = 'o', b[data + 1] = 'l', b[data + 2] = 'd', b[data + 3] = 0;
    return b;
}

std::vector<std::pair<SInt16, bool>> g_conversions;
int g_stop_watch_calls = 0;

class Paste_Seams : public DiagramTest {
protected:
    std::unique_ptr<Shell_Recorder> shell;

    void SetUp() override
    {
        DiagramTest::SetUp();
        install_array_store_services();
        shell = std::make_unique<Shell_Recorder>();
        // The scrap, the paste placement, the hooks and the stored deletion live outside the
        // fixture, so they are cleared here to keep one test from affecting the next.
        ZeroScrap();
        dispose_scrap();
        reset_paste_placement();
        reset_paste_hooks();
        clear_undo_delete();
        g_conversions.clear();
        g_stop_watch_calls = 0;
        paste_hooks().convert_old_kind_data = [](SInt16 entity, bool newer) { g_conversions.push_back({entity, newer}); };
        paste_hooks().apply_stop_watch_setting = [] { ++g_stop_watch_calls; };
    }
    void TearDown() override
    {
        clear_undo_delete();
        dispose_scrap();
        // Takes the fakes out again; left in, they would go on recording in later tests.
        reset_paste_hooks();
        shell.reset();
        DiagramTest::TearDown();
    }
    void copy_one(SInt16 object)
    {
        rec(object).selection_state = kSelectBit;
        rec(object).story_shown = 1;
        // The object is marked as selected by hand, so the selection count has to be raised by
        // hand too.
        ++specs().selection_count;
        copy_selection();
        // Leaves nothing selected, so that after a paste the selected objects are the pasted ones.
        deselect_all();
    }
    // Gives entity indexes and not object numbers, and passes over aliases, which have no variable
    // of their own to report.
    std::vector<SInt16> selected_entities()
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i) && rec(i).selection_state && rec(i).alias_flag == 0)
                out.push_back(entity_of(i));
        return out;
    }
};

TEST_F(Paste_Seams, OldRecordsHaveTheirVariablesConvertedTold768OrNewer)
{
    copy_one(add_entity('c', 100, 100, "rate"));
    struct Case {
        UInt16 version;
        SInt16 document_version;
        bool converted, newer;
    };
    // The record's version decides whether there is a conversion: 513 is converted, 768 is not,
    // even from a document of version 700. The document's version decides only the flag: 700 gives
    // false, 800 gives true.
    for (const Case c : {Case{513, 700, true, false}, Case{513, 800, true, true}, Case{768, 700, false, false},
                         Case{1536, 1536, false, false}}) {
        SCOPED_TRACE(c.version);
        // Emptied for each case, as the fake only appends and the checks expect one entry or none.
        g_conversions.clear();
        const Bytes b = old_block(c.version, c.document_version);
        PutScrap(SInt32(b.size()), kScrapModel, b.data());
        paste_selection();
        const std::vector<SInt16> pasted = selected_entities();
        ASSERT_EQ(pasted.size(), size_t(1));
        if (c.converted) {
            ASSERT_EQ(g_conversions.size(), size_t(1));
            EXPECT_EQ(g_conversions[0].first, pasted[0]) << "the pasted variable, not the record";
            EXPECT_EQ(g_conversions[0].second, c.newer);
        } else {
            EXPECT_TRUE(g_conversions.empty());
        }
    }
}

TEST_F(Paste_Seams, StopWatchFlowsHaveTheSettingAppliedAgain)
{
    const SInt16 plain = add_entity('c', 100, 100, "rate");
    copy_one(plain);
    paste_selection();
    EXPECT_EQ(g_stop_watch_calls, 0) << "no stop-watch flow in the model";

    const SInt16 timed = add_entity('f', 300, 300, "timed");
    (*entity_at(entity_of(timed)))->flags = kFlagRestamp;
    // The flow is flagged directly in its entity, so the count is set to match; pasting the copy
    // must then raise it from 1 to 2.
    current_run_specs()->flagged_entity_count = 1;
    copy_one(timed);
    paste_selection();
    // The count was 0 after the plain paste, so this one call comes from pasting the flagged flow.
    EXPECT_EQ(g_stop_watch_calls, 1);
    EXPECT_EQ(current_run_specs()->flagged_entity_count, 2) << "the pasted flow is counted";
}

} // namespace
