// The recording shell of tests.
#include "store/services/shell_recorder.h"

#include "store/services/shell_services.h"
#include "toolbox/text.h"

namespace {

// Routes the shell-services table into one recorder object. The constructor publishes the object
// through g_recorder and installs the recording functions, which write through that pointer into
// the public fields a test reads. Entries the constructor leaves null are completed by
// install_shell_services. The destructor puts the defaults back before it clears the pointer, so
// that no installed function is left to work through a null one.
Shell_Recorder *g_recorder = nullptr;

bool record_alert(short alert_id, ConstStringPtr message)
{
    g_recorder->alerts.push_back({alert_id, pstring_to_string(message)});
    if (g_recorder->answers.empty())
        return true;
    // Answers {false, true} decline the first alert and accept the second; a third finds the queue
    // empty and gets true.
    bool answer = g_recorder->answers.front();
    g_recorder->answers.pop_front();
    return answer;
}

void record_begin_modal()
{
    ++g_recorder->modal_depth;
    ++g_recorder->modal_brackets;
}

void record_end_modal() { --g_recorder->modal_depth; }
bool record_pump(UInt16) { ++g_recorder->pumped_events; return false; }
void record_palette(short button, bool disabled) { g_recorder->palette_buttons.emplace_back(button, disabled); }
void record_menu_reset() { ++g_recorder->menu_resets; }

} // namespace

Shell_Recorder::Shell_Recorder()
{
    g_recorder = this;
    Shell_Services s{};
    s.show_message_alert = record_alert;
    s.begin_modal = record_begin_modal;
    s.end_modal = record_end_modal;
    s.pump_event = record_pump;
    s.set_palette_button = record_palette;
    s.reset_menu_bar = record_menu_reset;
    install_shell_services(s);
}

Shell_Recorder::~Shell_Recorder()
{
    reset_shell_services();
    g_recorder = nullptr;
}

bool Shell_Recorder::alerted(short alert_id) const
{
    for (const Recorded_Alert &a : alerts)
        if (a.alert_id == alert_id)
            return true;
    return false;
}

std::string Shell_Recorder::last_text() const { return alerts.empty() ? std::string() : alerts.back().text; }
