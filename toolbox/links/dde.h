// Dynamic data exchange between programs of one user, over the local sockets of link_sockets and
// the frames of link_protocol. The calls keep the classic DDE management shapes: an instance with
// a callback, string and data handles, services registered by name, conversations on a topic, and
// client transactions (request, advise start and stop, poke, execute) that wait for their answer
// at most a given time. A server's side runs from pump_links, which every back-end pump calls
// (so also while the program waits for input, which ends when a link socket has work) and which
// does a bounded amount of work a pass. Texts are Mac Roman inside the program and UTF-8 on the
// socket; data of the TEXT format are converted with them (LF line ends outside).
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// --- Handles ---
// Opaque values, never pointers to memory: a stale or made-up handle is refused, not followed.
struct Dde_String_Tag;
struct Dde_Conversation_Tag;
struct Dde_Data_Tag;
using HSZ = Dde_String_Tag *;
using HCONV = Dde_Conversation_Tag *;
using HDDEDATA = Dde_Data_Tag *;

// The callback: transaction type, format, conversation, two strings (mostly topic and item), data,
// and two words whose meaning depends on the type. Answers data, a flag (below) or null.
using PFNCALLBACK = HDDEDATA (*)(UInt32 type, UInt32 format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 std::uintptr_t data1, std::uintptr_t data2);

// Answers that are flags rather than data (a callback's true, an acknowledgement).
inline HDDEDATA const DDE_DATA_TRUE = reinterpret_cast<HDDEDATA>(std::uintptr_t(1));
inline HDDEDATA const DDE_DATA_FACK = reinterpret_cast<HDDEDATA>(std::uintptr_t(0x8000));

// --- Constants ---
// Transaction types (class bits and numbers as the classic library has them).
enum : UInt32 {
    XCLASS_BOOL = 0x1000,
    XCLASS_DATA = 0x2000,
    XCLASS_FLAGS = 0x4000,
    XCLASS_NOTIFICATION = 0x8000,
    XTYPF_NOBLOCK = 0x0002,
    XTYPF_NODATA = 0x0004,
    XTYPF_ACKREQ = 0x0008,
    XTYP_ERROR = 0x0000 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK,
    XTYP_ADVDATA = 0x0010 | XCLASS_FLAGS,                // client: data pushed for an advise
    XTYP_ADVREQ = 0x0020 | XCLASS_DATA | XTYPF_NOBLOCK,   // server: data to push; data1 = pushes left
    XTYP_ADVSTART = 0x0030 | XCLASS_BOOL,                // server: may the advise start?
    XTYP_ADVSTOP = 0x0040 | XCLASS_NOTIFICATION,         // server: an advise ended
    XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS,
    XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK, // server: topic, service; true accepts
    XTYP_CONNECT_CONFIRM = 0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK,
    XTYP_POKE = 0x0090 | XCLASS_FLAGS,
    XTYP_REQUEST = 0x00B0 | XCLASS_DATA,                 // server: topic, item; answers the data
    XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK, // the partner went
    XTYP_MASK = 0x00F0,
};

// Filter flags of DdeInitialize.
enum : UInt32 {
    APPCLASS_STANDARD = 0x00000000,
    APPCMD_CLIENTONLY = 0x00000010,
    CBF_FAIL_SELFCONNECTIONS = 0x00001000,
    CBF_FAIL_CONNECTIONS = 0x00002000,
    CBF_FAIL_ADVISES = 0x00004000,
    CBF_FAIL_EXECUTES = 0x00008000,
    CBF_FAIL_POKES = 0x00010000,
    CBF_FAIL_REQUESTS = 0x00020000,
    CBF_SKIP_CONNECT_CONFIRMS = 0x00040000,
    CBF_SKIP_REGISTRATIONS = 0x00080000,   // registrations are never reported here anyway
    CBF_SKIP_UNREGISTRATIONS = 0x00100000,
    CBF_SKIP_DISCONNECTS = 0x00200000,
};

enum : UInt32 {
    DNS_REGISTER = 0x0001,
    DNS_UNREGISTER = 0x0002,
    DDE_FACK = 0x8000,
    DDE_FBUSY = 0x4000,
    DDE_FNOTPROCESSED = 0x0000,
    HDATA_APPOWNED = 0x0001,
    CP_WINANSI = 1004,
    CF_TEXT = 1,
    QID_SYNC = 0xFFFFFFFF,
    TIMEOUT_ASYNC = 0xFFFFFFFF, // not offered: every transaction here waits for its answer
};

// Error codes of DdeGetLastError.
enum : UInt32 {
    DMLERR_NO_ERROR = 0,
    DMLERR_ADVACKTIMEOUT = 0x4000,
    DMLERR_BUSY = 0x4001,
    DMLERR_DATAACKTIMEOUT = 0x4002,
    DMLERR_DLL_NOT_INITIALIZED = 0x4003,
    DMLERR_DLL_USAGE = 0x4004,
    DMLERR_EXECACKTIMEOUT = 0x4005,
    DMLERR_INVALIDPARAMETER = 0x4006,
    DMLERR_LOW_MEMORY = 0x4007,
    DMLERR_MEMORY_ERROR = 0x4008,
    DMLERR_NOTPROCESSED = 0x4009,
    DMLERR_NO_CONV_ESTABLISHED = 0x400A,
    DMLERR_POKEACKTIMEOUT = 0x400B,
    DMLERR_POSTMSG_FAILED = 0x400C,
    DMLERR_REENTRANCY = 0x400D,
    DMLERR_SERVER_DIED = 0x400E,
    DMLERR_SYS_ERROR = 0x400F,
    DMLERR_UNADVACKTIMEOUT = 0x4010,
    DMLERR_UNFOUND_QUEUE_ID = 0x4011,
};

// "NoErr" for 0, the code's name for 0x4000-0x4011 ("Advise ack timeout" ... "Unfound queue id"),
// "???" for anything else.
const char *dde_error_name(UInt32 code);

// --- Instances ---
// Makes an instance (*instance must be 0) with the callback and filter flags; answers an error
// code. The first instance hooks pump_links into the back end's pump.
UInt32 DdeInitialize(UInt32 *instance, PFNCALLBACK callback, UInt32 flags, UInt32 reserved);
// Ends every conversation (the partners are told), stops serving, frees the instance's handles.
Boolean DdeUninitialize(UInt32 instance);
UInt32 DdeGetLastError(UInt32 instance); // answers the last error and clears it

// --- String handles ---
// At most 255 characters; the code page is taken and ignored (texts are Mac Roman). An empty
// text gives no handle. Names compare without regard to case.
HSZ DdeCreateStringHandle(UInt32 instance, const char *text, int code_page);
Boolean DdeFreeStringHandle(UInt32 instance, HSZ hsz); // the handle goes when its last keeper frees it
Boolean DdeKeepStringHandle(UInt32 instance, HSZ hsz); // one more free is then needed
// Copies at most size - 1 characters and a zero; answers the characters copied, or the text's
// length when text is null.
UInt32 DdeQueryString(UInt32 instance, HSZ hsz, char *text, UInt32 size, int code_page);
int DdeCmpStringHandles(HSZ a, HSZ b); // -1, 0 or 1; a null handle sorts first

// --- Data handles ---
// A block of offset + size bytes (the source copied at offset; zero where none), always followed
// by one more zero byte, for the item and format. HDATA_APPOWNED keeps a handle that a callback
// answers alive after the transaction; otherwise the layer frees it once sent.
HDDEDATA DdeCreateDataHandle(UInt32 instance, const void *source, UInt32 size, UInt32 offset, HSZ item,
                             UInt32 format, UInt32 command);
// Copies at most max bytes from offset; answers the bytes copied, or the bytes from offset when
// destination is null.
UInt32 DdeGetData(HDDEDATA data, void *destination, UInt32 max, UInt32 offset);
UInt8 *DdeAccessData(HDDEDATA data, UInt32 *size); // valid until the handle is freed
Boolean DdeUnaccessData(HDDEDATA data);
Boolean DdeFreeDataHandle(HDDEDATA data);

// Format numbers: 1 to 12 the standard ones ("TEXT", "BITMAP" ... "WAVE"), registered names from
// 0xC000 (the same name without regard to case gives the same number). The names travel on the
// socket. GetClipboardFormatName copies at most size - 1 characters and a zero; 0 when unknown.
UInt32 RegisterClipboardFormat(const char *name);
int GetClipboardFormatName(UInt32 format, char *name, int size);

// --- Services ---
// DNS_REGISTER listens for the service (1-63 of A-Z a-z 0-9 _ . -) on <service>.<pid>.sock;
// DNS_UNREGISTER stops (a null service: every service of the instance). Answers true or null.
HDDEDATA DdeNameService(UInt32 instance, HSZ service, HSZ reserved, UInt32 command);

// --- Conversations ---
// Tries the service's sockets in turn until a server accepts the topic (each has a second to
// answer); null with DMLERR_NO_CONV_ESTABLISHED when none does. The context is not used.
HCONV DdeConnect(UInt32 instance, HSZ service, HSZ topic, void *context);
Boolean DdeDisconnect(HCONV conv); // the partner is told; the handle is then no longer valid

// Sends the transaction (XTYP_REQUEST, XTYP_ADVSTART, XTYP_ADVSTOP, XTYP_POKE, XTYP_EXECUTE) and
// waits at most timeout_ms for the answer, serving other links meanwhile. A request answers a data
// handle that the caller frees; the others DDE_DATA_TRUE. Null on failure, with the error: the
// answer's time ran out (the type's ack timeout), the partner refused (DMLERR_NOTPROCESSED), went
// (DMLERR_SERVER_DIED), or the call came from inside a callback (DMLERR_REENTRANCY). *result (when
// given) takes DDE_FACK or 0.
HDDEDATA DdeClientTransaction(const void *data, UInt32 size, HCONV conv, HSZ item, UInt32 format, UInt32 type,
                              UInt32 timeout_ms, UInt32 *result);

// Pushes the item to every conversation advising it on the topic (a null topic or item: all):
// the callback is asked for the data by XTYP_ADVREQ once for each.
Boolean DdePostAdvise(UInt32 instance, HSZ topic, HSZ item);

// What a conversation is. The strings stay the conversation's; do not free them.
enum : UInt16 {
    ST_CONNECTED = 0x0001,
    ST_ADVISE = 0x0002,
    ST_ISLOCAL = 0x0004,
    ST_CLIENT = 0x0010,
};
struct CONVINFO {
    UInt32 cb = sizeof(CONVINFO);
    std::uintptr_t hUser = 0;
    HSZ hszSvcPartner = nullptr;
    HSZ hszServiceReq = nullptr;
    HSZ hszTopic = nullptr;
    HSZ hszItem = nullptr;
    UInt32 wFmt = 0;
    UInt32 wType = 0;
    UInt16 wStatus = 0;
    UInt16 wConvst = 0;
    UInt32 wLastError = 0;
};
UInt32 DdeQueryConvInfo(HCONV conv, UInt32 transaction, CONVINFO *info); // answers info->cb, 0 when unknown

// --- Serving ---
// One pass over every link socket: new connections, frames received, output waiting. Stops
// taking frames once 5 ms of work are done (the rest waits for the next pass); does nothing
// inside a callback. Answers true when it did anything.
bool pump_links();
// Waits at most wait_ms until a link socket has something to read (for programs with no event
// loop of their own); answers true when one has.
bool wait_for_link_input(int wait_ms);
// A server's partner that owes a whole frame (its CONNECT, or the rest of one it began) and sends
// none for five seconds is dropped at a pass. Tests shorten the limit; 0 puts the five seconds back.
void set_link_stall_limit(int milliseconds);
