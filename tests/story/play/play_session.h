// The play runtime's session: the program started headless as main starts it (every subsystem's
// start routine, then the shell) on a document made here and saved in the scratch folder: one
// Play with two Acts, each with a Scene page.
#pragma once

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "shell/documents/open_document.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/prefs.h"
#include "story/story_start.h"
#include "tests/shell/shell_session.h"
#include "toolbox/memory.h"

#include <fstream>
#include <string>

class Play_Session : public Shell_Session {
protected:
    // The tables the start routines filled are emptied, so that the next test starts afresh.
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }
    // Starts the program on an example document.
    void start_example(const char *name)
    {
        start_routines();
        ASSERT_TRUE(start_with({copy_example(name)}));
        ASSERT_NE(book(), nullptr);
    }
    // Starts the program on the two-Act document.
    void start_program()
    {
        start_routines();
        const std::string path = write_two_act_document();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(start_with({path}));
        ASSERT_NE(book(), nullptr);
        ASSERT_EQ(list_cursor_count((*play())->list), 2);
    }

    Book_Handle book() const { return reinterpret_cast<Book_Handle>(open_document().book); }
    Book_Handle play() const { return static_cast<Book_Handle>(list_cursor_nth((*book())->list, 0)); }
    Act_Handle act(SInt32 n) const { return static_cast<Act_Handle>(list_cursor_nth((*play())->list, n)); }
    Drawing_Handle scene_of(Act_Handle a) const
    {
        auto s = static_cast<Scene_Handle>(list_cursor_nth((*a)->scenes, 0));
        return s ? (*s)->drawing : nullptr;
    }
    // A window of the kind over the drawing, kept in the Book's slot for its view type.
    WindowPtr view_window(SInt16 kind, int slot, Drawing_Handle drawing)
    {
        WindowPtr w = create_drawing_window(kind, reinterpret_cast<ConstStringPtr>("\x04View"), drawing, true);
        (*book())->windows[slot] = w;
        return w;
    }

private:
    static void start_routines()
    {
        start_diagram();
        start_dialogs();
        start_output();
        start_interface();
        start_story();
    }
    std::string write_two_act_document()
    {
        New_Document d;
        if (!new_document("Two Acts", &d))
            return std::string();
        make_new_document_current(d);
        Act_Handle second = new_act(Handle(d.play), false);
        List_Handle acts = (*d.play)->list;
        list_cursor_go_to(acts, list_cursor_count(acts));
        list_cursor_insert(acts, second);
        list_cursor_go_to(acts, 0);
        set_record_title(&(*second)->title, "Second");
        for (Act_Handle a : {d.act, second}) {
            Drawing_Handle drawing = new_drawing_model(kScenePage, nullptr);
            Scene_Handle scene = new_scene(a, drawing);
            (*drawing)->owner = scene;
        }
        Handle bytes = nullptr;
        const bool written = write_document_bytes(d.book, kModelDocumentType, &bytes) == 0 && bytes;
        dispose_book(d.book);
        current_parts() = Current_Parts{};
        if (!written)
            return std::string();
        const std::string path = (folder / "two_acts.qrm").string();
        std::ofstream out(path, std::ios::binary);
        out.write(*bytes, std::streamsize(GetHandleSize(bytes)));
        DisposeHandle(bytes);
        return out ? path : std::string();
    }
};
