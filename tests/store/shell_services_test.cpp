/*
 * Exercises the replaceable shell service table, the text helpers and resize_ptr. Free functions
 * such as show_message_alert answer through whatever table is installed, which is state shared by
 * the whole process. A Shell_Recorder takes that table over for its own scope, so a test that
 * installs services another way has to reset them itself.
 */
#include "store/services/shell_recorder.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(ShellServices, DefaultsAnswerNeutrally)
{
    reset_shell_services();
    EXPECT_TRUE(show_message_alert(kStopAlert, "nothing shown"));
    EXPECT_EQ(shell_services().front_document_window(), nullptr);
    EXPECT_TRUE(shell_services().check_disk_space("/tmp", "model", 1e3));
    EXPECT_EQ(shell_services().clamp_colour_index(300, 7, false), 7);
    begin_modal();
    end_modal();
    pump_event();
}

TEST(ShellServices, RecorderKeepsAlertsAndScriptedAnswers)
{
    {
        Shell_Recorder shell;
        // Answers are used from the front: the first alert gets false, the second true, and the
        // third finds the list empty and gets true.
        shell.answers = {false, true};
        EXPECT_FALSE(show_message_alert(kDeclineAlert, "Convert the old model?"));
        EXPECT_TRUE(show_message_alert(kGoOnAlert, "Go on?"));
        EXPECT_TRUE(show_message_alert(kNoteAlert, "scripted answers used up"));
        ASSERT_EQ(shell.alerts.size(), 3u);
        EXPECT_EQ(shell.alerts[0].alert_id, kDeclineAlert);
        EXPECT_EQ(shell.alerts[0].text, "Convert the old model?");
        EXPECT_TRUE(shell.alerted(kGoOnAlert));
        EXPECT_FALSE(shell.alerted(kStopAlert));
        begin_modal();
        EXPECT_EQ(shell.modal_depth, 1);
        end_modal();
        EXPECT_EQ(shell.modal_depth, 0);
        // modal_depth falls back to 0 at end_modal, while modal_brackets keeps its count of 1.
        EXPECT_EQ(shell.modal_brackets, 1);
    }
    // Gone with the recorder: the neutral shell is back.
    EXPECT_TRUE(show_message_alert(kStopAlert, "x"));
}

TEST(ShellServices, InstallFillsMissingEntries)
{
    // Value initialisation leaves the entries null, so a non-null entry after the install was
    // filled in by it.
    Shell_Services partial{};
    install_shell_services(partial);
    EXPECT_NE(shell_services().show_message_alert, nullptr);
    EXPECT_NE(shell_services().fatal_exit, nullptr);
    reset_shell_services();
}

TEST(ShellServices, TextHelpers)
{
    char a[] = "birth\rrate\nx_y";
    line_breaks_to_underscores(a);
    EXPECT_STREQ(a, "birth_rate_x_y");
    // This turns the three underscores just made and the one that was in x_y from the start into
    // spaces.
    breaks_and_underscores_to_spaces(a);
    EXPECT_STREQ(a, "birth rate x y");
    EXPECT_TRUE(std::isinf(plus_infinity_core()));
    EXPECT_GT(plus_infinity_core(), 0);
}

TEST(ShellServices, ResizePtrKeepsContentsAndOldBlockOnFailure)
{
    Ptr p = NewPtr(4);
    std::memcpy(p, "abcd", 4);
    Ptr q = resize_ptr(p, 8);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    EXPECT_EQ(GetPtrSize(q), 8);
    // 0 makes the very next allocation fail and -1 switches the failing off, so only the growth to
    // 16 is hit.
    memory_fail_after(0);
    Ptr r = resize_ptr(q, 16);
    memory_fail_after(-1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0) << "the old block stays valid";
    // The failed call left q owned by the test. This one succeeds and replaces q, so only s is
    // disposed.
    Ptr s = resize_ptr(q, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GetPtrSize(s), 2);
    DisposePtr(s);
}

} // namespace
