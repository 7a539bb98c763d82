// Going from one Play to another in a document of two Plays, through the Book's list as the
// program's own navigation does: the second Play's Manuscript names a model file, which is read
// then; the new Play's start-up show is played unless the lock withholds leaving; a file that is
// gone is told and the Manuscript keeps the Model it has.
#include "tests/story/play/play_session.h"

#include "interface/posters/startup_show.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "story/play/manuscripts.h"
#include "story/play/play_runtime.h"
#include "store/interface/interface_records.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <fstream>

namespace {

class Play_Switch : public Play_Session {
protected:
    Handle show = nullptr;

    void TearDown() override
    {
        if (show)
            dispose_startup(show);
        Play_Session::TearDown();
    }

    // A document of two Plays, each with one Act; the second Play's Manuscript holds an empty
    // Model and names `model_file`.
    std::string write_two_play_document(const std::string &model_file)
    {
        New_Document d;
        if (!new_document("First", &d))
            return std::string();
        make_new_document_current(d);
        Book_Handle second = new_play(d.book);
        Act_Handle act = new_act(Handle(second), false);
        list_cursor_insert((*second)->list, Handle(act));
        (*second)->act = Handle(act);
        set_record_title(&(*second)->title, "Second");
        Manuscript_Handle m = new_manuscript(second, new_model());
        (*m)->location.name[0] = UInt8(model_file.size());
        std::memcpy((*m)->location.name + 1, model_file.data(), model_file.size());
        list_cursor_go_to((*d.book)->list, 0); // the document opens on its first Play
        Handle bytes = nullptr;
        const bool written = write_document_bytes(d.book, kModelDocumentType, &bytes) == 0 && bytes;
        dispose_book(d.book);
        current_parts() = Current_Parts{};
        if (!written)
            return std::string();
        const std::string path = (folder / "two_plays.qrm").string();
        std::ofstream out(path, std::ios::binary);
        out.write(*bytes, std::streamsize(GetHandleSize(bytes)));
        DisposeHandle(bytes);
        return out ? path : std::string();
    }
    void start_on(const std::string &model_file)
    {
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
        const std::string path = write_two_play_document(model_file);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(start_with({path}));
        ASSERT_EQ(list_cursor_count((*book())->list), 2);
    }
    Book_Handle second_play() const { return static_cast<Book_Handle>(list_cursor_nth((*book())->list, 1)); }
    Manuscript_Handle second_manuscript() const { return reinterpret_cast<Manuscript_Handle>((*second_play())->manuscript); }
    // A start-up show of one page for the second Play: enough for its question to be asked.
    void give_second_play_a_show()
    {
        show = NewHandleClear(Size(sizeof(Startup)));
        auto *s = reinterpret_cast<Startup *>(*show);
        s->pages = list_create(nullptr, 4, kElementAddressSize, kElementHandle);
        Handle page = NewHandleClear(Size(sizeof(Startup_Page)));
        list_insert(&page, list_end(s->pages), s->pages);
        s->page_count = 1;
        (*second_play())->startup = show;
        show = nullptr; // the Play owns it now
    }
};

TEST_F(Play_Switch, TheNewPlaysManuscriptLoadsItsModelFileAndItsShowIsOffered)
{
    const std::string model_file = copy_example("population.qrm");
    start_on(model_file);
    Handle first_manuscript = current_parts().manuscript;
    EXPECT_EQ(current_parts().play, Handle(list_cursor_nth((*book())->list, 0))) << "it opens on the Play its list stands at";
    EXPECT_FALSE(manuscript_names_file(reinterpret_cast<Manuscript_Handle>(first_manuscript)));
    give_second_play_a_show();
    script_dialog_click(kStartupSkipItem);

    ASSERT_TRUE(book_go_to_item(Handle(book()), 1));
    run_loop_until_idle();

    EXPECT_EQ(dialog_script_left(), 0u) << "the new Play's start-up show asks first";
    EXPECT_EQ(current_parts().play, Handle(second_play()));
    EXPECT_EQ(current_parts().manuscript, Handle(second_manuscript()));
    EXPECT_EQ(current_parts().model, manuscript_model(second_manuscript()));
    EXPECT_GE(entity_named("Population"), 0) << "the model file's Model is the current one";
    EXPECT_TRUE(item_enabled(loaded_menu(406), 1)) << "a model with variables";
    EXPECT_FALSE(manuscript_names_file(reinterpret_cast<Manuscript_Handle>(first_manuscript)));

    // Back to the first Play: the second one forgets its file and keeps the Model it read.
    Model_Handle read = manuscript_model(second_manuscript());
    ASSERT_TRUE(book_go_to_item(Handle(book()), 0));
    run_loop_until_idle();
    EXPECT_EQ(current_parts().manuscript, first_manuscript);
    EXPECT_FALSE(manuscript_names_file(second_manuscript()));
    EXPECT_EQ(manuscript_model(second_manuscript()), read);
    EXPECT_LT(entity_named("Population"), 0);
    EXPECT_FALSE(item_enabled(loaded_menu(406), 1)) << "the first Play's model has no variables";
    EXPECT_FALSE(item_enabled(loaded_menu(406), 11));
}

TEST_F(Play_Switch, AModelFileThatIsGoneIsToldAndTheManuscriptKeepsItsModel)
{
    start_on((folder / "gone.qrm").string());
    Model_Handle held = manuscript_model(second_manuscript());
    ASSERT_NE(held, nullptr);
    alerts.clear();

    ASSERT_TRUE(book_go_to_item(Handle(book()), 1));
    run_loop_until_idle();

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("gone.qrm"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(manuscript_model(second_manuscript()), held);
    EXPECT_EQ(current_parts().model, held);
}

TEST_F(Play_Switch, ALockThatWithholdsLeavingPlaysNoShow)
{
    start_on(copy_example("population.qrm"));
    give_second_play_a_show();
    auto prefs = reinterpret_cast<Play_Prefs_Handle>((*static_cast<Book_Handle>(list_cursor_nth((*book())->list, 0)))->prefs);
    (*prefs)->flag_word = UInt32(kPrefDocumentLock);
    (*reinterpret_cast<Book_Prefs_Handle>((*book())->prefs))->permission_mask = 0;

    script_dialog_click(kStartupSkipItem); // left over when nothing asks

    ASSERT_TRUE(book_go_to_item(Handle(book()), 1));
    run_loop_until_idle();
    EXPECT_EQ(current_parts().play, Handle(second_play()));
    EXPECT_EQ(dialog_script_left(), 1u) << "no question, no show";
    clear_dialog_script();
}

} // namespace
