// Drawing by hand in the real program's window, for the interactive tests that build a model
// the way a user does: tools chosen with the window's tool strip, objects placed with a click
// and named by typing, pipes and connectors dragged, variables defined in their definition
// dialogs opened by a double-click. The population example is drawn so in one routine that every
// test needing a hand-made model calls.
#pragma once

#include "tests/shell/shell_session.h"

#include <string>

class Hand_Drawing : public Shell_Session {
protected:
    void SetUp() override;
    void TearDown() override;

    WindowPtr window = nullptr; // the drawing window drawn in

    // A point of the drawing window's content, global.
    Point at(SInt16 v, SInt16 h) const;
    // The centre of the tool's button in the window's strip, global.
    Point button(SInt16 tool) const;
    // A click on the tool's button in the window's strip.
    void choose_tool(SInt16 tool);
    // Holds the stock button until its pop-up shows and lets go over the cell (1 to 4: stock,
    // conveyor, container stock, container).
    void choose_stock_variant(SInt16 cell);
    // Places with the tool at the window point and types the new object's name.
    void place(SInt16 tool, SInt16 v, SInt16 h, const char *name);
    static void name_it(const char *name);
    static std::string variables(); // kind and name of each variable, a line each
    // Where the variable's object stands in the window, global.
    Point where(const char *name);
    // Opens the variable's dialog with a double-click `below` its centre (clear of the connector
    // leaving it upwards); its script was posted before.
    void define(const char *name, SInt16 below = 0);

    // Starts the program with a copy of the example, its model window made `window` (nullptr
    // when the start failed); the copy's path.
    std::string open_copy_of(const char *example);
    // The only object of the kind in the drawing, not counting aliases; -1 unless there is
    // exactly one.
    SInt16 only(UInt8 kind);
    // The object's centre, global.
    Point centre_of(SInt16 object);
    // An open container's frame, window pixels.
    Rect frame_of(SInt16 box);
    // Opens the container with a double-click on it, the pointer tool chosen.
    void open_container(SInt16 box);

    // File > Save, the Save dialog (an untitled document's) answered with `path` typed as its
    // name; the document is closed and opened again from the file, `window` its model window.
    // False when a step failed.
    bool save_and_reopen(const std::string &path);

    // The population example in `window`: the stock "Population" filled by "births" and drained
    // by "deaths", the converters "birth_rate" and "lifetime", four connectors, every variable
    // defined. Its run times come apart (`use_population_run`), as no dialog sets them.
    void draw_population();
    // The example's run for the current document: 0 to 100 by 0.25, Euler.
    static void use_population_run();
};
