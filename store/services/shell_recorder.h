// A stand-in for the shell in tests: while installed it records every alert (id and text) and
// every modal bracket, and answers alerts from a script (item 1 when the script is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

struct Recorded_Alert {
    short alert_id;
    std::string text; // Mac Roman, as shown
};

struct Shell_Recorder {
    std::vector<Recorded_Alert> alerts;
    std::deque<bool> answers;      // next answers of show_message_alert, front first
    int modal_depth = 0;
    int modal_brackets = 0;        // begin_modal calls
    int pumped_events = 0;
    std::vector<std::pair<short, bool>> palette_buttons;
    int menu_resets = 0;

    Shell_Recorder();              // installs itself as the shell
    ~Shell_Recorder();             // puts the neutral defaults back
    Shell_Recorder(const Shell_Recorder &) = delete;
    Shell_Recorder &operator=(const Shell_Recorder &) = delete;

    bool alerted(short alert_id) const;
    std::string last_text() const; // text of the last alert, empty when none
};
