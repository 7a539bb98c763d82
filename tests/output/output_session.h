// The fixture of the pads' tests: the real program started headless on a copy of an example
// document, with every subsystem's own start-up (no recorder), so that pads, pages and runs go
// through the tables as the program installs them.
#pragma once

#include "tests/shell/shell_session.h"

#include "output/pads/pads.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"

class Output_Session : public Shell_Session {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the example (epidemic.qrm unless named).
    void open(const char *example = "epidemic.qrm");
    std::string document; // the path of the copy opened
    // The pad lists the cursor walks, made when missing.
    Handle model_pads();
    Handle act_pads();
    Handle book_act_pads();
    Drawing_Handle model_layer();
    // A new pad icon 'D' on the model layer; its index.
    SInt16 new_pad_icon();
    // A pad of the kind in the current Model's list, with `pages` pages.
    Handle new_pad(SInt16 kind, int pages = 1, Handle list = nullptr);
    // Compares `size` pixels of the window's content from its top-left with
    // tests/fixtures/graphs/<name>.png (written with QUOREL_UPDATE_GOLDEN=1).
    void expect_window_golden(WindowPtr w, Point size, const std::string &name);
    // The first live variable of the current model whose kind letter is in `kinds`.
    SInt16 first_entity_of(const char *kinds);
    // Posts the steps of the sensitivity dialog on the epidemic example: recovery_rate evenly
    // from 0.1 to 0.3 over 3 runs, switched on, then a click on the item `closing`.
    static void script_recovery_runs(SInt16 closing);
    // Run > Run, the loop passed until the run (or the set of runs) has started and stopped.
    static void run_from_menu();

private:
    Handle made_lists_[2] = {nullptr, nullptr}; // the Act pad lists the fixture made
};
