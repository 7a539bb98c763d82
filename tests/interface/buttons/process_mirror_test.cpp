// The process layer in step with the model layer: twin frames for sectors before a run, and the
// flows and connectors that cross sectors gathered into one pipe of their kind between the twins.
#include "interface/buttons/process_mirror.h"

#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/tools/connectors.h"
#include "interface/buttons/button_start.h"
#include "shell/printing/page_grid.h"
#include "store/model/links.h"
#include "tests/diagram/diagram_fixture.h"

#include <vector>

namespace {

class Process_Mirror : public DiagramTest {
public:
    void SetUp() override
    {
        DiagramTest::SetUp();
        install_process_mirror();
    }
    void TearDown() override
    {
        reset_presentation_services();
        reset_frame_seams();
        DiagramTest::TearDown();
    }
    SInt16 sector_at(SInt16 v, SInt16 h)
    {
        const SInt16 s = create_diagram_entity('g', Point{v, h}, kNoIndex, false);
        return s;
    }
    SInt16 stock_in(SInt16 sector, SInt16 v, SInt16 h)
    {
        const SInt16 s = add_entity('s', v, h);
        assign_sector_contents(sector);
        return s;
    }
    // A flow from one stock to another (its route is not looked at here).
    SInt16 flow(SInt16 from, SInt16 to)
    {
        const SInt16 f = add_entity('f', rec(from).location.v, SInt16((rec(from).location.h + rec(to).location.h) / 2));
        const SInt16 fe = entity_of(f), a = entity_of(from), b = entity_of(to);
        EXPECT_TRUE(add_in_link(fe, a) && add_out_link(a, fe));
        EXPECT_TRUE(add_out_link(fe, b) && add_in_link(b, fe));
        return f;
    }
    // The pipes of a kind in the process layer, as (start frame, end frame, member count).
    struct Pipe {
        SInt16 index, from, to, members;
    };
    std::vector<Pipe> pipes(UInt8 kind)
    {
        std::vector<Pipe> out;
        push_drawing_model(process());
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                out.push_back({i, rec(i).entity_index, rec(i).source_index, rec(i).attach_count});
        pop_drawing_model();
        return out;
    }
    Drawing_Handle process() { return process_layer_drawing(model); }
    SInt16 frames()
    {
        push_drawing_model(process());
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_kind(i) == 'P';
        pop_drawing_model();
        return n;
    }
};

TEST_F(Process_Mirror, EachSectorGetsOneTwinFrameAndKeepsIt)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    sync_process_layer();
    EXPECT_EQ(current_drawing_model(), model_layer_drawing(model)) << "the model layer stays current";
    ASSERT_EQ(frames(), 2);
    const SInt16 fa = object_partner(a), fb = object_partner(b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(fa, fb);
    push_drawing_model(process());
    EXPECT_EQ(object_partner(fa), a) << "the frame names its sector";
    EXPECT_EQ(object_kind(fb), 'P');
    pop_drawing_model();
    sync_process_layer();
    EXPECT_EQ(frames(), 2) << "a sector with a twin gets no second one";
}

TEST_F(Process_Mirror, FlowsBetweenTheSameSectorsShareOnePipeAndInnerFlowsGetNone)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    const SInt16 s1 = stock_in(a, 170, 180), s2 = stock_in(a, 170, 320);
    const SInt16 t1 = stock_in(b, 170, 680), t2 = stock_in(b, 220, 680);
    ASSERT_EQ(object_sector(s1), a);
    ASSERT_EQ(object_sector(t1), b);
    const SInt16 inner = flow(s1, s2);
    const SInt16 cross1 = flow(s1, t1), cross2 = flow(s2, t2);
    const SInt16 back = flow(t2, s2);
    sync_process_layer();
    EXPECT_EQ(object_partner(inner), -1) << "a flow inside one sector gives no pipe";
    const std::vector<Pipe> f = pipes('F');
    ASSERT_EQ(f.size(), 2u) << "one pipe each way";
    const SInt16 fa = object_partner(a), fb = object_partner(b);
    const Pipe &there = f[0].from == fa ? f[0] : f[1];
    const Pipe &home = f[0].from == fa ? f[1] : f[0];
    EXPECT_EQ(there.to, fb);
    EXPECT_EQ(there.members, 2) << "both flows from a to b share it";
    EXPECT_EQ(object_partner(cross1), there.index);
    EXPECT_EQ(object_partner(cross2), there.index);
    EXPECT_EQ(home.from, fb);
    EXPECT_EQ(object_partner(back), home.index);
    EXPECT_TRUE(pipes('C').empty());

    sync_process_layer();
    EXPECT_EQ(pipes('F').size(), 2u) << "mirroring again changes nothing";
    EXPECT_EQ(pipes('F')[0].members + pipes('F')[1].members, 3);
}

TEST_F(Process_Mirror, AConnectorAcrossSectorsGetsItsOwnPipeAndAnEmptiedPipeGoes)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    const SInt16 s = stock_in(a, 170, 180), t = stock_in(b, 170, 680);
    const SInt16 c = connect(s, t);
    sync_process_layer();
    std::vector<Pipe> p = pipes('C');
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].from, object_partner(b)) << "from the target's frame";
    EXPECT_EQ(p[0].to, object_partner(a));
    EXPECT_EQ(object_partner(c), p[0].index);

    // A second connector shares the pipe; deleting it leaves the pipe to the first.
    const SInt16 s3 = stock_in(a, 220, 180);
    const SInt16 c2 = connect(s3, t);
    sync_process_layer();
    ASSERT_EQ(pipes('C').size(), 1u);
    ASSERT_EQ(pipes('C')[0].members, 2);
    delete_connector(c2);
    ASSERT_EQ(pipes('C').size(), 1u);
    EXPECT_EQ(pipes('C')[0].members, 1);

    // The connector now ends inside one sector: its pipe has no member left and goes.
    const SInt16 s2 = stock_in(b, 220, 680);
    rec(c).source_index = s2;
    mirror_connector(c, -1, -1);
    EXPECT_EQ(object_partner(c), -1);
    EXPECT_TRUE(pipes('C').empty());
}

// Deleting the only connector of a pipe takes the pipe out of the process layer.
TEST_F(Process_Mirror, DeletingAMirroredConnectorEmptiesItsPipe)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    const SInt16 c = connect(stock_in(a, 170, 180), stock_in(b, 170, 680));
    sync_process_layer();
    ASSERT_EQ(pipes('C').size(), 1u);
    delete_connector(c);
    EXPECT_TRUE(pipes('C').empty());
}

// Re-mirroring an object's links: a connector mirrors itself; a variable its connectors and those
// of its aliases; a stand-in joining a container gets no pipe.
TEST_F(Process_Mirror, AnObjectsLinksAreMirroredThroughItselfAndItsAliases)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    const SInt16 s = stock_in(a, 170, 180), t = stock_in(b, 170, 680);
    sync_process_layer();
    const SInt16 direct = connect(s, t);
    mirror_object_links(direct);
    ASSERT_EQ(pipes('C').size(), 1u) << "a connector mirrors itself";
    EXPECT_EQ(object_partner(direct), pipes('C')[0].index);

    const SInt16 ghost = create_diagram_entity('s', Point{240, 660}, entity_of(t), false);
    ASSERT_TRUE(rec(ghost).alias_flag);
    const SInt16 s2 = stock_in(a, 200, 130);
    const SInt16 via = connect(s2, ghost);
    mirror_object_links(t);
    EXPECT_EQ(object_partner(via), pipes('C')[0].index) << "through t's alias, into the same pipe";
    EXPECT_EQ(pipes('C')[0].members, 2);

    const SInt16 box = stock_in(b, 200, 720);
    rec(box).kind = 'A'; // a container of the target's sector
    const SInt16 stand_in = connect(s2, box);
    rec(stand_in).twin = via;
    mirror_connector(stand_in, -1, -1);
    EXPECT_EQ(object_partner(stand_in), -1);
}

TEST_F(Process_Mirror, NothingIsMirroredWhileThePlayTurnsItOff)
{
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word |= kPrefNoProcessFrames;
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    flow(stock_in(a, 170, 180), stock_in(b, 170, 680));
    sync_process_layer();
    EXPECT_EQ(frames(), 0);
    EXPECT_TRUE(pipes('F').empty());
}

} // namespace
