// The Open and Save dialogs driven by scripted clicks and keys over a scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

namespace fs = std::filesystem;

class StandardFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_session();
        SInt16 app = InitResources();
        ASSERT_GT(app, 0);
        UseResFile(app);
        // Each test has its own folder, since tests may run at the same time.
        base = fs::path(testing::TempDir()) / ("stdfile_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        root = base / "sf_open";
        fs::remove_all(base);
        fs::create_directories(root / "models");
        for (const char *f : {"readme.txt", "zeta.txt", "models/a.txt", "models/b.mdl"})
            std::ofstream(root / f) << "x";
        set_standard_file_folder(root.string());
    }
    void TearDown() override
    {
        set_standard_file_watch(nullptr);
        end_test_session();
        fs::remove_all(base);
    }
    fs::path base, root;
};

Point dialog_point(Point local)
{
    Rect r = standard_file_dialog_rect();
    return Point{SInt16(r.top + local.v), SInt16(r.left + local.h)};
}

Point row_point(int row) { return dialog_point(Point{SInt16(kSFListRect.top + row * kSFRowHeight + 9), 60}); }

std::string name_of(const FSSpec &spec) { return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]); }

bool shot_taken = false;
void take_open_shot(DialogPtr d)
{
    if (shot_taken)
        return;
    shot_taken = true;
    std::string path = std::string(QUOREL_FIXTURES) + "/dialogs/open_dialog.png";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_EQ(write_window_png(d, path), noErr);
        return;
    }
    std::string got = testing::TempDir() + "stdfile_open_dialog.actual.png";
    ASSERT_EQ(write_window_png(d, got), noErr);
    Png_Image want, have;
    ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    ASSERT_EQ(read_png(got, &have), noErr);
    ASSERT_EQ(want.width, have.width);
    ASSERT_EQ(want.height, have.height);
    EXPECT_TRUE(want.pixels == have.pixels) << "open_dialog.png differs; the drawn image is in " << got;
    if (want.pixels == have.pixels)
        std::remove(got.c_str()); // kept only to show a difference
}

} // namespace

TEST_F(StandardFile, OpenNavigatesIntoAFolderAndAnswersAFile)
{
    // Rows: models/, readme.txt, zeta.txt. Double-click the folder, pick the second file, Open.
    post_double_click(row_point(0));
    advance_ticks(100);
    post_click(row_point(1));
    post_click(dialog_point(Point{210, 325}));
    shot_taken = false;
    set_standard_file_watch(take_open_shot);
    StandardFileReply reply;
    StandardGetFile(nullptr, -1, nullptr, &reply);
    EXPECT_TRUE(shot_taken);
    ASSERT_TRUE(reply.sfGood);
    EXPECT_EQ(name_of(reply.sfFile), "b.mdl");
    std::string path;
    ASSERT_EQ(fsspec_to_path(&reply.sfFile, &path), noErr);
    EXPECT_EQ(fs::path(path), root / "models" / "b.mdl");
    EXPECT_EQ(standard_file_folder(), (root / "models").string());
    // The parent-folder button goes back up; Cancel answers no file.
    post_click(dialog_point(Point{50, 325}));
    post_click(dialog_point(Point{180, 325}));
    StandardGetFile(nullptr, -1, nullptr, &reply);
    EXPECT_FALSE(reply.sfGood);
    EXPECT_EQ(standard_file_folder(), root.string());
}

namespace {
Boolean hide_zeta(const FSSpec *spec) { return name_of(*spec) == "zeta.txt"; }
} // namespace

TEST_F(StandardFile, FilterLeavesFilesOutAndOldCallsAnswerTheirRecord)
{
    // With zeta.txt left out, row 2 is empty: the selection stays on the double-clicked row 1.
    post_double_click(row_point(1));
    SFReply reply;
    SFGetFile(Point{0, 0}, nullptr, hide_zeta, -1, nullptr, nullptr, &reply);
    ASSERT_TRUE(reply.good);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply.fName + 1), reply.fName[0]), "readme.txt");
}

TEST_F(StandardFile, SaveAsksBeforeReplacing)
{
    Str255 prompt, name;
    CopyCToPStr("Save the model as:", prompt);
    CopyCToPStr("readme.txt", name);
    // Return saves; the file exists, so the question comes; No goes back; then a new name.
    post_key(kReturnCharCode);
    post_key(kEscapeCharCode);
    post_typed_text("fresh.txt");
    post_key(kReturnCharCode);
    StandardFileReply reply;
    StandardPutFile(prompt, name, &reply);
    ASSERT_TRUE(reply.sfGood);
    EXPECT_FALSE(reply.sfReplacing);
    EXPECT_EQ(name_of(reply.sfFile), "fresh.txt");
    // Answering Yes replaces.
    post_key(kReturnCharCode);
    post_key(kReturnCharCode);
    StandardPutFile(prompt, name, &reply);
    ASSERT_TRUE(reply.sfGood);
    EXPECT_TRUE(reply.sfReplacing);
    EXPECT_EQ(name_of(reply.sfFile), "readme.txt");
}
