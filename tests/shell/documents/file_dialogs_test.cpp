// The file dialogs as the document commands open them: Open, Save As and Print to a PDF file
// start in the document's folder (a media chooser where the last dialog was left); an untitled
// document's Save As starts in the last folder a dialog showed, and with none in the home folder. The Save dialog takes a typed path, relative
// to the folder shown or absolute, and says which folder is missing or cannot be written to.
#include "tests/shell/shell_session.h"

#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/printing/printing.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class File_Dialogs : public Shell_Session {
protected:
    fs::path home, models;
    std::string kept_home;
    void SetUp() override
    {
        Shell_Session::SetUp();
        // A home folder of the test's own, so that nothing is written into the real one.
        home = folder / "home";
        models = folder / "models";
        fs::create_directories(home);
        fs::create_directories(models);
        if (const char *h = std::getenv("HOME"))
            kept_home = h;
        setenv("HOME", home.c_str(), 1);
        set_standard_file_folder(""); // as when the program starts: no folder used yet
        set_print_png_folder("");
    }
    void TearDown() override
    {
        set_standard_file_folder("");
        Shell_Session::TearDown();
        if (kept_home.empty())
            unsetenv("HOME");
        else
            setenv("HOME", kept_home.c_str(), 1);
    }
    void start_in(const fs::path &where)
    {
        const fs::path document = where / "population.qrm";
        fs::copy_file(example("population.qrm"), document, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(start_with({document.string()}));
        run_loop_until_idle();
        alerts.clear();
    }
    // The folder the file dialog shows when the menu command brings it up, which is cancelled;
    // `before` answers the dialogs the command shows first.
    std::string folder_shown_by(SInt16 item, std::function<void()> before = {})
    {
        if (before)
            before();
        std::string seen = "(no file dialog)";
        script_dialog_check([&](DialogPtr) { seen = standard_file_folder(); });
        script_dialog_click(sfItemCancelButton);
        post_menu_choice(kFileMenu, item);
        run_loop_until_idle(50);
        clear_dialog_script();
        return seen;
    }
    // Answers the alert the Save dialog shows, keeping its message.
    void answer_alert(std::string *message)
    {
        script_dialog_check([message](DialogPtr d) { *message = dialog_item_shown_text(d, 2); });
        script_dialog_click(1);
    }
};

TEST_F(File_Dialogs, TheyStartInTheDocumentsFolderElseTheLastFolderElseHome)
{
    start_in(models);
    EXPECT_EQ(folder_shown_by(kOpenItem), models.string());
    EXPECT_EQ(folder_shown_by(kSaveAsItem), models.string());
    EXPECT_EQ(folder_shown_by(kPrintItem, [] { script_dialog_click(1); }), models.string()) << "the PDF file's";
    // A media chooser goes on where the last dialog was left; Open comes back to the document's.
    EXPECT_EQ(folder_shown_by(kOpenItem, [] { script_dialog_click(sfItemParentButton); }), folder.string());
    std::string chooser = "(no file dialog)";
    script_dialog_check([&](DialogPtr) { chooser = standard_file_folder(); });
    script_dialog_click(sfItemCancelButton);
    SFReply reply{};
    SFGetFile(Point{50, 50}, nullptr, nullptr, -1, nullptr, nullptr, &reply);
    clear_dialog_script();
    EXPECT_EQ(chooser, folder.string());
    EXPECT_EQ(folder_shown_by(kOpenItem), models.string());

    ASSERT_TRUE(new_untitled_document());
    run_loop_until_idle();
    EXPECT_EQ(folder_shown_by(kSaveAsItem), models.string()) << "the last folder used";
    set_standard_file_folder(""); // no folder used since the program started
    EXPECT_EQ(folder_shown_by(kSaveAsItem), home.string());
}

TEST_F(File_Dialogs, SaveTakesATypedPathAndNamesAFolderThatCannotTakeIt)
{
    start_in(folder);
    fs::create_directories(folder / "locked");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    std::string missing, locked;
    script_dialog_text(sfItemNameField, "nowhere/deeper/grown");
    script_dialog_click(sfItemOpenButton);
    answer_alert(&missing);
    script_dialog_text(sfItemNameField, (folder / "locked" / "grown").string());
    script_dialog_click(sfItemOpenButton);
    answer_alert(&locked);
    script_dialog_text(sfItemNameField, "models/grown"); // from the folder shown
    script_dialog_click(sfItemOpenButton);
    post_menu_choice(kFileMenu, kSaveAsItem);
    run_loop_until_idle(50);
    EXPECT_EQ(dialog_script_left(), 0u);
    fs::permissions(folder / "locked", fs::perms::owner_all);

    EXPECT_NE(missing.find((folder / "nowhere" / "deeper").string()), std::string::npos) << missing;
    EXPECT_NE(missing.find("does not exist"), std::string::npos) << missing;
    EXPECT_NE(locked.find((folder / "locked").string()), std::string::npos) << locked;
    EXPECT_NE(locked.find("cannot be written"), std::string::npos) << locked;
    EXPECT_FALSE(fs::exists(folder / "locked" / "grown.qrm"));
    const fs::path saved = models / "grown.qrm";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(open_document().path, saved.string());
    EXPECT_EQ(document_change_state(), 1);

    // An absolute path is taken as it is, whatever folder the dialog shows.
    const fs::path elsewhere = home / "kept" / "copy";
    fs::create_directories(elsewhere.parent_path());
    script_dialog_text(sfItemNameField, elsewhere.string());
    script_dialog_click(sfItemOpenButton);
    post_menu_choice(kFileMenu, kSaveAsItem);
    run_loop_until_idle(50);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(open_document().path, (home / "kept" / "copy.qrm").string());
    EXPECT_TRUE(fs::exists(home / "kept" / "copy.qrm"));
}

} // namespace
