// The program's shell, headless, with one fake table page ("Stocks", columns A, B and C) for the
// link tests: it opens the document named on the command line, serves links as the program does,
// prints "ready <pid>" and then takes one command a line on its standard input, answering each
// with one line:
//   item FIRST LAST      the table's link item for the columns       -> the item
//   copy ITEM            copies the table's link                     -> ok | failed
//   value TEXT           the table's cells (all but time) show TEXT  -> ok
//   clipboard            the "Link" block the clipboard offers, hex  -> hex | none
//   offer HEX            another program copies that "Link" block    -> ok
//   target NAME          new links attach to the variable's equation -> ok | failed
//   paste-link           Paste Link from the clipboard               -> ok | failed
//   answer ITEM          the next alert is answered with the item    -> ok
//   run | pause | stop   runs the model (to its end), pauses, stops  -> stopped | paused
//   quit                 shuts down                                  -> bye
// What the program tells the user comes as "alert <text>" lines; an equation a link sets, as
// "equation <name> <text>" with returns as "\r"; neither is taken as the variable's own.
// SIGTERM quits as it does the program.
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/app_main.h"
#include "shell/program/event_loop.h"
#include "shell/links/link_hooks.h"
#include "shell/links/link_server.h"
#include "shell/links/client_links.h"
#include "shell/windows/modal.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "tests/shell/link_fakes.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

const char *const kLinkTarget = "application/x-quorel-link";
Handle g_table = nullptr;

std::string printable(std::string text)
{
    std::string out;
    for (char c : mac_roman_to_utf8(text)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string hex_of(const std::vector<UInt8> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (UInt8 b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<UInt8> bytes_of(const std::string &hex)
{
    std::vector<UInt8> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(UInt8(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

SInt16 entity_named(const std::string &name)
{
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        Entity_Handle e = model_entity_handle(sim, i);
        if (e && (*e)->name && name == *(*e)->name)
            return i;
    }
    return -1;
}

void settle() { run_loop_until_idle(100); }

// Answers the command; false once it asked to quit.
bool command(const std::string &line)
{
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (verb == "item") {
        int first = 0, last = 0;
        std::sscanf(rest.c_str(), "%d %d", &first, &last);
        say(table_link_item(g_table, first, last));
    } else if (verb == "copy") {
        set_link_target(nullptr, kLinkToTable, reinterpret_cast<std::intptr_t>(g_table));
        ZeroScrap();
        say(copy_table_link(utf8_to_mac_roman(rest).c_str()) ? "ok" : "failed");
    } else if (verb == "value") {
        fake_table(g_table)->value = rest;
        say("ok");
    } else if (verb == "clipboard") {
        std::vector<UInt8> bytes;
        say(other_program_pastes(kLinkTarget, &bytes) ? hex_of(bytes) : "none");
    } else if (verb == "offer") {
        other_program_copies({Scrap_Offer{kLinkTarget, bytes_of(rest)}});
        LoadScrap();
        say("ok");
    } else if (verb == "target") {
        const SInt16 e = entity_named(utf8_to_mac_roman(rest));
        if (e >= 0)
            set_link_target(nullptr, kLinkToEquation, e);
        say(e >= 0 ? "ok" : "failed");
    } else if (verb == "paste-link") {
        say(paste_link_from_clipboard() ? "ok" : "failed");
    } else if (verb == "answer") {
        script_dialog_click(SInt16(std::atoi(rest.c_str())));
        say("ok");
    } else if (verb == "run") {
        run_control().pacing_off = true;
        run_model();
        for (int guard = 0; guard < 100000 && run_state().state == kRunRunning; ++guard)
            event_loop_pass();
        settle();
        say(run_state().state == kRunStopped ? "stopped" : "running");
    } else if (verb == "pause") {
        run_control().pacing_off = true;
        if (run_state().state == kRunStopped)
            run_model();
        event_loop_pass();
        pause_run(true, false);
        say(run_state().state == kRunPaused ? "paused" : "not paused");
    } else if (verb == "stop") {
        stop_run_command();
        say(run_state().state == kRunStopped ? "stopped" : "running");
    } else if (verb == "quit") {
        return false;
    } else {
        say("unknown");
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: link_host DOCUMENT\n");
        return 2;
    }
    setenv("QUOREL_HEADLESS", "1", 1);
    if (InitResources() < 0) {
        std::fprintf(stderr, "link_host: the resource file VAVIDED.RSR could not be opened beside the program.\n");
        return 1;
    }
    start_test_session();
    install_fake_tables();
    g_table = add_fake_table(Fake_Table{});
    link_definition_hooks().set_equation_from_text = [](SInt16 variable, const char *text) {
        Entity_Handle e = entity_at(variable);
        say("equation " + printable(e && (*e)->name ? *(*e)->name : "?") + " " + printable(text));
        return true;
    };
    set_alert_watch([](short, ConstStringPtr message) {
        say("alert " + printable(std::string(reinterpret_cast<const char *>(message + 1), message[0])));
    });
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("link_host_" + std::to_string(getpid()) + ".ini");
    Startup_Request request;
    request.documents = {argv[1]};
    request.settings_file = settings.string();
    if (!start_application(request)) {
        say("failed to start");
        shut_down_application();
        return 1;
    }
    say("ready " + std::to_string(getpid()));

    std::string input;
    bool going = true;
    while (going && !quit_flag()) {
        settle();
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 10) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0)
            break; // the driver went away
        input.append(chunk, size_t(n));
        for (size_t end; going && (end = input.find('\n')) != std::string::npos;) {
            const std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            going = command(line);
        }
    }
    shut_down_application();
    reset_fake_tables();
    end_test_session();
    std::filesystem::remove(settings);
    say("bye");
    return 0;
}
