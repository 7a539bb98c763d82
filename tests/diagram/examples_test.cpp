// Each example document opens with its drawings filed in their grids: at several zooms and
// scroll positions the hit test finds every object at its window location, and every connector
// is among the objects of the window.
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "engine/startup.h"
#include "engine/kernel/evaluate.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/files/files.h"
#include "toolbox/resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

class ExampleDrawings : public DiagramTest {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        DiagramTest::SetUp();
        set_string_lookup(nullptr);
        start_engine((::testing::TempDir() + "quorel_diagram_examples_settings.ini").c_str()); // never written
        story_services().document_prefs = book_record_prefs;
        start_diagram();
    }
    void TearDown() override
    {
        close_document(opened);
        DiagramTest::TearDown();
        reset_document_run_hooks();
        reset_evaluator_services();
    }
    void open(const char *name)
    {
        std::string path = std::string(QUOREL_FIXTURES) + "/../../examples/" + name;
        FSSpec spec{};
        ASSERT_EQ(path_to_fsspec(std::filesystem::absolute(path).lexically_normal().string(), &spec), noErr) << path;
        ASSERT_EQ(open_model_document(&spec, &opened), 0) << path << ": " << shell.last_text();
        Model_Handle m = current_parts().model;
        ASSERT_NE(m, nullptr);
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
    }
    Open_Result opened;
};

TEST_F(ExampleDrawings, EveryObjectIsFoundWhereItIsDrawn)
{
    struct Example { const char *name; int clouds; bool connectors; }; // a cloud at every open flow end
    for (Example x : {Example{"population.qrm", 2, true}, Example{"epidemic.qrm", 0, true},
                      Example{"production_line.qrm", 1, true}}) {
        const char *name = x.name;
        SCOPED_TRACE(name);
        open(name);
        int connectors = 0, clouds = 0;
        for (SInt16 zoom : {64, 128, 384})
            for (Point origin : {Point{0, 0}, Point{16, 40}}) {
                specs().zoom = zoom;
                specs().scroll_origin = origin;
                set_diagram_font();
                std::set<SInt16> in_window;
                LIST *all = objects_in_rect(Rect{-1000, -1000, 4000, 6000});
                SInt32 position = -1;
                for (SInt16 i = next_object_in_rect_list(all, &position); i >= 0; i = next_object_in_rect_list(all, &position))
                    in_window.insert(i);
                list_dispose(all);
                for (SInt16 i = 0; i < object_slot_end(); ++i) {
                    if (!object_exists(i))
                        continue;
                    EXPECT_TRUE(in_window.count(i)) << "object " << i << " at zoom " << zoom;
                    if (object_kind_in(i, kConnectorKinds)) {
                        ++connectors;
                        continue; // grabbed by their handle, which the mouse handling places
                    }
                    clouds += object_kind(i) == 'd';
                    Point where = model_to_window_point(object_location(i));
                    EXPECT_EQ(grid_hit_object(where, true), i) << "object " << i << " '" << object_kind(i) << "' at zoom " << zoom;
                }
            }
        EXPECT_EQ(clouds, x.clouds * 6); // counted at each of the six views
        EXPECT_EQ(connectors > 0, x.connectors);
        close_document(opened);
    }
}

// Opened and saved again with no edit, an example writes the bytes of its file: the files are
// made by the writer the program saves with (tools/examples).
TEST_F(ExampleDrawings, EachSavesUnchangedToTheBytesOfItsFile)
{
    for (const char *name : {"population.qrm", "epidemic.qrm", "production_line.qrm"}) {
        SCOPED_TRACE(name);
        open(name);
        std::ifstream in(std::string(QUOREL_FIXTURES) + "/../../examples/" + name, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Handle bytes = nullptr;
        ASSERT_EQ(write_document_bytes(opened.book, kModelDocumentType, &bytes), 0);
        const std::string saved(*bytes, size_t(GetHandleSize(bytes)));
        DisposeHandle(bytes);
        EXPECT_EQ(saved.size(), file.size());
        EXPECT_TRUE(saved == file);
        close_document(opened);
    }
}

} // namespace
