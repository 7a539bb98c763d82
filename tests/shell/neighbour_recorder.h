// A recording stand-in for the subsystems above the shell: while it lives, every entry of the
// neighbour hook tables (shell/program/neighbour_hooks.h) is filled with a recorder that notes its name,
// in call order, and answers the neutral value, or the answer the test set below.
#pragma once

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "shell/menus/tool_rules.h"
#include "toolbox/types.h"

struct Neighbour_Recorder {
    std::vector<std::string> calls;
    // Answers
    bool name_editing = false;  // name_edit_active; commit_name_edit clears it
    bool lock_forbids = false;  // lock_forbids_any
    bool pads_refuse = false;   // check_detached_pads answers false
    bool story_told = false;    // story_told_in_model_layer
    std::set<SInt16> restorable; // can_restore answers true for these Restore items
    bool open_options[3] = {false, false, false}; // what open_options_dialog sets
    UInt8 tool_states[kToolCount] = {}; // the tool state bytes that tool_states answers
    SInt16 chrome_answer = 0;   // diagram_chrome_click (kChromeOutside)
    // What the recorders saw
    bool quit_at_commit = false;       // the quit flag when commit_name_edit came
    std::vector<SInt16> layer_positions;
    std::vector<SInt16> panel_masks;  // refresh_act_panels
    std::vector<SInt16> remembered_tools; // set_remembered_tool
    // Called with each name as it is noted (after noting it).
    std::function<void(const std::string &name)> on_call;

    Neighbour_Recorder();  // installs itself
    ~Neighbour_Recorder(); // empties the tables again
    Neighbour_Recorder(const Neighbour_Recorder &) = delete;
    Neighbour_Recorder &operator=(const Neighbour_Recorder &) = delete;

    size_t count(const std::string &name) const;
    // The calls among `names`, in the order they came.
    std::vector<std::string> among(std::initializer_list<const char *> names) const;
};
