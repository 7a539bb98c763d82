#include "release6/print_handoff.h"

#include "shell/links/client_links.h"
#include "shell/links/link_server.h"
#include "toolbox/backend/backend.h"
#include "toolbox/files/programs.h"
#include "toolbox/links/dde.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

bool g_on = true;

std::string string_resource(SInt16 id)
{
    StringHandle h = GetString(id);
    if (!h || !*h)
        return {};
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
    return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

// The three string handles of one hand-off, freed when it ends.
struct Names {
    UInt32 instance;
    HSZ service = nullptr, topic = nullptr;
    Names(UInt32 inst, const std::string &name) : instance(inst)
    {
        service = DdeCreateStringHandle(instance, name.c_str(), CP_WINANSI);
        topic = DdeCreateStringHandle(instance, name.c_str(), CP_WINANSI);
    }
    ~Names()
    {
        if (service)
            DdeFreeStringHandle(instance, service);
        if (topic)
            DdeFreeStringHandle(instance, topic);
    }
    Names(const Names &) = delete;
    Names &operator=(const Names &) = delete;
};

// A partner not running is started when its program is known (the user's settings or an
// installed desktop entry that declares the service); the service's name itself is never run. It
// has one more chance after a pause; the program's frame comes back on top after.
HCONV start_and_connect(const Names &names, const std::string &service)
{
    const std::string program = partner_program(service.c_str());
    if (program.empty() || !start_program(program, {}))
        return nullptr;
    HCONV conv = DdeConnect(names.instance, names.service, names.topic, nullptr);
    if (!conv) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPartnerStartWait));
        conv = DdeConnect(names.instance, names.service, names.topic, nullptr);
    }
    raise_frame();
    return conv;
}

HCONV connect_partner(const Names &names, const std::string &service)
{
    if (!names.service || !names.topic)
        return nullptr;
    if (HCONV conv = DdeConnect(names.instance, names.service, names.topic, nullptr))
        return conv;
    // A partner that serves the service under no topic may still take the topic.
    HCONV any = DdeConnect(names.instance, names.service, nullptr, nullptr);
    if (!any)
        return start_and_connect(names, service);
    DdeDisconnect(any);
    return DdeConnect(names.instance, names.service, names.topic, nullptr);
}

} // namespace

bool send_to_printkey()
{
    if (!g_on)
        return false;
    const UInt32 instance = dde_available() ? dde_instance() : 0;
    const std::string service = string_resource(kPrintServiceString), command = string_resource(kPrintCommandString);
    if (instance == 0 || service.empty() || command.empty()) {
        g_on = false;
        return false;
    }
    Names names(instance, service);
    HCONV conv = connect_partner(names, service);
    if (!conv) {
        g_on = false;
        return false;
    }
    // The command goes with its terminating zero, as text.
    UInt32 result = 0;
    HDDEDATA answer = DdeClientTransaction(command.c_str(), UInt32(command.size() + 1), conv, nullptr, CF_TEXT,
                                           XTYP_EXECUTE, kPrintCommandTimeout, &result);
    DdeDisconnect(conv);
    // A partner that refuses the command has captured nothing: the program prints itself rather
    // than report the job handed off.
    if (!answer) {
        g_on = false;
        return false;
    }
    return true;
}

bool print_handoff_on() { return g_on; }

void reset_print_handoff() { g_on = true; }
