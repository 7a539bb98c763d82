// A document of a format before 0x600, written by our own code with the old format number: it
// opens, after the user agrees to convert it, with every flow's valve moved 16 units across its
// pipe back onto it, the route itself kept.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "shell/documents/open_document.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "toolbox/testing/test_driver.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

class Old_Layout : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset();
        start_diagram();
        start_dialogs();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }
    // The model layer's flows by object index: the valve's location and the pipe's first point.
    static std::map<SInt16, std::pair<Point, Point>> flows()
    {
        std::map<SInt16, std::pair<Point, Point>> out;
        Simulation_Handle sim = current_simulation_model();
        Drawing_Handle layer = sim ? model_layer_drawing((*sim)->model) : nullptr;
        if (!layer || !push_drawing_model(layer))
            return out;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            const diagram_struct *o = object_record(i);
            if (!o || !kind_in(o->kind, kFlowKinds))
                continue;
            Point first{0, 0};
            if (o->pipe_points && o->pipe_point_count > 0)
                first = reinterpret_cast<const Point *>(*o->pipe_points)[0];
            out[i] = {o->location, first};
        }
        pop_drawing_model();
        return out;
    }
};

TEST_F(Old_Layout, ADocumentOfFormat0x500OpensWithItsFlowsMovedAcrossTheirPipes)
{
    const std::string current = copy_example("population.qrm");
    ASSERT_TRUE(start_with({current}));
    const auto before = flows();
    ASSERT_EQ(before.size(), 2u) << "births and deaths";

    // The same document with the format number of an older release.
    std::ifstream in(current, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(UInt8(bytes[0]), 0x08) << "the format word leads the file";
    bytes[0] = 0x05;
    bytes[1] = 0x00;
    const std::string old = (folder / "old.qrm").string();
    std::ofstream(old, std::ios::binary) << bytes;

    close_open_document();
    alerts.clear();
    script_dialog_click(1); // convert it
    ASSERT_EQ(open_document_file(old), 0);
    EXPECT_EQ(open_document().format, 0x0500);
    const auto after = flows();
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[object, was] : before) {
        const auto &now = after.at(object);
        // The example's pipes run across the page: each valve moves up, its pipe stays on its ends.
        EXPECT_EQ(now.first.v, was.first.v - 16) << "flow " << object;
        EXPECT_EQ(now.first.h, was.first.h) << "flow " << object;
        EXPECT_EQ(now.second.v, was.second.v) << "the pipe keeps its route";
        EXPECT_EQ(now.second.h, was.second.h);
    }
}

} // namespace
