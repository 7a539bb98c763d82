// The population example made by hand in a new document of the real program: the stock and the
// two converters placed with their tools and named by typing, the two flows drawn with the pipe
// tool, the connectors drawn with the connector tool, every variable defined in its definition
// dialog opened by a double-click, then saved and run headless to the example's final values.
#include "tests/shell/hand_drawing.h"

#include "shell/documents/batch_run.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "store/document/document_file.h"
#include "store/model/prefs.h"
#include "toolbox/files/files.h"

#include <string>

namespace {

using Population_Drawn = Hand_Drawing;

TEST_F(Population_Drawn, DrawnAndDefinedByHandItRunsLikeTheExample)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    ASSERT_TRUE(new_untitled_document());
    set_quit_flag(false); // as File New inside the loop leaves it
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    draw_population();
    ASSERT_FALSE(HasFatalFailure());

    // The example's run, saved and run headless.
    use_population_run();
    Book_Handle book = reinterpret_cast<Book_Handle>(open_document().book);
    const std::string path = (folder / "drawn_population.qrm").string();
    FSSpec spec{};
    const OSErr e = path_to_fsspec(path, &spec);
    ASSERT_TRUE(e == noErr || e == fnfErr);
    ASSERT_TRUE(save_document_safely(book, &spec, kModelDocumentType));
    shut_down();

    Batch_Report original, drawn;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &original)) << original.error;
    ASSERT_TRUE(run_document_headless(path, &drawn)) << drawn.error;
    EXPECT_EQ(drawn.method, original.method);
    EXPECT_EQ(drawn.end_time, original.end_time);
    ASSERT_EQ(drawn.stocks.size(), original.stocks.size());
    for (std::size_t i = 0; i < drawn.stocks.size(); ++i) {
        EXPECT_EQ(drawn.stocks[i].name, original.stocks[i].name);
        EXPECT_DOUBLE_EQ(drawn.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
    }
}

} // namespace
