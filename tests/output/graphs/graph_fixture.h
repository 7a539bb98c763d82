// A graph page for the tests: a model of its own with variables whose stored runs the test gives,
// a pad record at a chosen rectangle (not embedded, without a window) holding one graph page, the
// page's time points spread across the plot, and an off-screen world to draw it into.
#pragma once

#include "output/pages/page_records.h"
#include "store/model/simulation_model.h"
#include "toolbox/quickdraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class Graph_Fixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A variable with one stored run per vector; its last-run and all-run ranges follow them.
    SInt16 add_variable(const char *name, char kind, const std::vector<std::vector<double>> &runs);
    // The pad and its page at the rectangle (window coordinates).
    void make_page(Rect pad_rect);
    Graph_Type &graph() { return graph_of(page); }
    // Adds a curve of the variable's stored run.
    SInt16 add_curve(SInt16 entity, SInt16 run, SInt16 colour);
    // Time points across the plot area for `points` points, room for them in every curve, and
    // every curve plotted up to them.
    void prepare(SInt16 points);
    // A white world of the pad's size, current, in the fixed test font.
    void open_world();
    SInt16 pixel(SInt16 n, SInt16 i) { return reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(graph(), n)))[i]; }
    UInt32 colour_at(int h, int v);
    bool ink(int h, int v) { return colour_at(h, v) != 0xFFFFFF; }
    // Compares the world with tests/fixtures/graphs/<name>.png (written with QUOREL_UPDATE_GOLDEN=1
    // when missing).
    void expect_golden(const std::string &name);

    Simulation_Handle model = nullptr;
    Handle pad = nullptr;
    Handle page = nullptr;
    GWorldPtr world = nullptr;
    GrafPtr saved_port = nullptr;
    UInt32 saved_colours = 256;
};
