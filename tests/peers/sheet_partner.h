// A link partner of the tests' own: a spreadsheet under the service "Sheet" with one topic, whose
// every item may be advised and has the one value that the test sets and pushes. It is a link
// instance of the test process speaking the protocol over real sockets of the links folder, so
// that the program's client links reach it as they reach another program.
#pragma once

#include "shell/links/link_server.h"
#include "toolbox/links/dde.h"

#include <string>

struct Sheet_Partner {
    UInt32 instance = 0;
    static inline std::string topic;
    static inline std::string value = "0";
    static inline UInt32 self = 0;
    static inline int advise_starts = 0; // advise starts it accepted

    static HDDEDATA callback(UInt32 type, UInt32, HCONV, HSZ hsz1, HSZ item, HDDEDATA, std::uintptr_t, std::uintptr_t)
    {
        char text[256];
        DdeQueryString(self, hsz1, text, sizeof text, CP_WINANSI);
        const bool ours = same_link_name(text, topic);
        switch (type) {
        case XTYP_CONNECT:
            return ours ? DDE_DATA_TRUE : nullptr;
        case XTYP_ADVSTART:
            advise_starts += ours;
            return ours ? DDE_DATA_TRUE : nullptr;
        case XTYP_REQUEST:
        case XTYP_ADVREQ:
            return DdeCreateDataHandle(self, value.c_str(), UInt32(value.size() + 1), 0, item, CF_TEXT, 0);
        default:
            return nullptr;
        }
    }
    explicit Sheet_Partner(const std::string &sheet_topic)
    {
        topic = sheet_topic;
        value = "0";
        advise_starts = 0;
        DdeInitialize(&instance, callback, CBF_FAIL_POKES | CBF_FAIL_EXECUTES, 0);
        self = instance;
        DdeNameService(instance, DdeCreateStringHandle(instance, "Sheet", CP_WINANSI), nullptr, DNS_REGISTER);
    }
    ~Sheet_Partner() { stop(); }
    Sheet_Partner(const Sheet_Partner &) = delete;
    Sheet_Partner &operator=(const Sheet_Partner &) = delete;
    void stop()
    {
        if (instance)
            DdeUninitialize(instance);
        instance = self = 0;
    }
    // The cells change: every advise of the topic is sent the new value.
    void push(const std::string &v)
    {
        value = v;
        DdePostAdvise(instance, nullptr, nullptr);
    }
};

// Serves every link until `done` holds or about a second has passed.
template <typename Done> bool serve_links_until(Done done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        if (!pump_links())
            wait_for_link_input(5);
    return done();
}
