// The X clipboard: ownership and answers as owner, requests as reader, INCR transfers.
#include "toolbox/scrap/x_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// It limits each single wait, and it is also the age at which expire_transfers drops an outgoing
// transfer that has made no progress.
constexpr int reply_wait_ms = 2000;         // the longest wait for another program
constexpr int reader_pause_ms = 50;         // a reader quiet this long is served on a later pump
constexpr size_t largest_chunk = 256 * 1024; // the largest property written at once
// Counted in bytes as the library gives them, so with 8-byte longs a list of up to 8192 atoms is
// taken.
constexpr size_t targets_limit = 64 * 1024;

// Null while the clipboard is closed; the public functions test it before they use the connection.
Display *display = nullptr;
Window window = 0;
X_Clipboard_Source source = {};
size_t chunk_bytes = largest_chunk;
// Set by x_clipboard_take once the server confirms it, and cleared by a SelectionClear event or by
// closing.
bool owning = false;
Time owned_at = CurrentTime;
XErrorHandler previous_handler = nullptr;

// x_clipboard_open fills these by position, so the fields must keep the order of its names array.
// Replies to requests land in 'property'; 'stamp' is touched only to learn the server's time.
struct Atoms {
    Atom clipboard, targets, timestamp, incr, property, stamp;
};
Atoms atoms;

// Atoms of target names, interned once each.
struct Named_Atom {
    std::string name;
    Atom atom;
};
std::vector<Named_Atom> named_atoms;

// Interning asks the server, and give looks up every offered name at each request, so the answers
// are kept until the connection closes.
Atom atom_of(const std::string &name)
{
    for (const Named_Atom &n : named_atoms)
        if (n.name == name)
            return n.atom;
    Atom a = XInternAtom(display, name.c_str(), False);
    named_atoms.push_back({name, a});
    return a;
}

// A transfer by INCR to another program, one chunk each time it deletes the property.
struct Outgoing {
    Window requestor;
    Atom property;
    Atom type;
    Scrap_Bytes data;
    // Where the next chunk starts in data.
    size_t sent;
    // Renewed with each chunk written, so that only a stalled reader expires.
    Clock::time_point last;
};
std::vector<Outgoing> outgoing;

// The request this program is waiting on (one at a time).
struct Incoming {
    bool active = false;
    Atom target = None;
    bool notified = false;
    Atom property = None;
    bool new_value = false;
};
Incoming incoming;

bool stamp_seen = false;
Time stamp_time = CurrentTime;

// Errors on this connection come from requestors that went away in the middle of a transfer;
// the transfer then runs out of time. Others belong to whoever installed the previous handler.
int on_x_error(Display *d, XErrorEvent *e)
{
    // Returning is enough to ignore the error, where Xlib's default handler would end the program.
    if (d == display)
        return 0;
    return previous_handler ? previous_handler(d, e) : 0;
}

int ms_until(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// --- Owner side ---

void finish_transfer(std::vector<Outgoing>::iterator it)
{
    // Copied first, since erasing the entry invalidates the iterator.
    Window requestor = it->requestor;
    outgoing.erase(it);
    // A requestor may have transfers open on several properties. Its events are given up only with
    // the last of them, or the others would miss their deletions and stall.
    bool others = std::any_of(outgoing.begin(), outgoing.end(),
                              [requestor](const Outgoing &o) { return o.requestor == requestor; });
    if (!others)
        XSelectInput(display, requestor, NoEventMask);
}

void continue_transfer(Window requestor, Atom property)
{
    for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
        if (it->requestor != requestor || it->property != property)
            continue;
        // With 256 KB chunks, 600 KB goes out as 256, 256 and 88 KB, and the next deletion gives n
        // = 0. That empty property tells the reader it has everything.
        size_t n = std::min(chunk_bytes, it->data->size() - it->sent);
        XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace, it->data->data() + it->sent,
                        int(n));
        it->sent += n;
        it->last = Clock::now();
        if (n == 0) // the empty chunk that ends the transfer
            finish_transfer(it);
        XFlush(display);
        return;
    }
}

void expire_transfers()
{
    auto now = Clock::now();
    // Runs from the back, because finish_transfer erases the entry and moves only those already
    // looked at.
    for (size_t i = outgoing.size(); i-- > 0;)
        if (now - outgoing[i].last > std::chrono::milliseconds(reply_wait_ms))
            finish_transfer(outgoing.begin() + long(i));
}

// Writes the target into the requestor's property; false when it is not offered.
bool give(Window requestor, Atom property, Atom target)
{
    std::vector<std::string> offered;
    source.targets(&offered);
    if (target == atoms.targets) {
        // Xlib takes format 32 items as an array of long, whatever the size of long, hence not a
        // vector of 32-bit integers. TARGETS and TIMESTAMP are listed here because this function
        // answers them itself, without the source.
        std::vector<long> list = {long(atoms.targets), long(atoms.timestamp)};
        for (const std::string &name : offered)
            list.push_back(long(atom_of(name)));
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(list.data()), int(list.size()));
        return true;
    }
    if (target == atoms.timestamp) {
        long t = long(owned_at);
        XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&t), 1);
        return true;
    }
    const std::string *wanted = nullptr;
    // wanted points into offered, which must outlive the call to source.bytes below.
    for (const std::string &name : offered)
        if (atom_of(name) == target)
            wanted = &name;
    Scrap_Bytes bytes;
    if (!wanted || !source.bytes(*wanted, &bytes) || !bytes)
        return false;
    if (bytes->size() <= chunk_bytes) {
        XChangeProperty(display, requestor, property, target, 8, PropModeReplace, bytes->data(),
                        int(bytes->size()));
        return true;
    }
    // Too large for one property: announce the size, then a chunk at each deletion.
    for (auto it = outgoing.begin(); it != outgoing.end(); ++it)
        if (it->requestor == requestor && it->property == property) {
            // A new request for the same property replaces the old transfer. If both stayed,
            // continue_transfer would find the older one first and send its bytes to the new
            // reader.
            outgoing.erase(it);
            break;
        }
    // Deletions of the requestor's property are reported only once they are selected, so this
    // comes before the announcement that the reader will delete.
    XSelectInput(display, requestor, PropertyChangeMask);
    long size = long(bytes->size());
    XChangeProperty(display, requestor, property, atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&size), 1);
    // No data has gone out yet: sent is 0, and the first chunk follows when the reader deletes the
    // announcement.
    outgoing.push_back({requestor, property, target, std::move(bytes), 0, Clock::now()});
    return true;
}

void answer(const XSelectionRequestEvent &r)
{
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // None means refused. It stays unless give succeeds, and the reply is sent either way, so that
    // the requestor need not wait for a timeout.
    reply.xselection.property = None;
    Atom property = r.property != None ? r.property : r.target; // the obsolete form names none
    // give comes last because it writes to the requestor's window. The reply goes out after it, so
    // the property is in place when the requestor hears of it.
    if (owning && r.owner == window && r.selection == atoms.clipboard && give(r.requestor, property, r.target))
        reply.xselection.property = property;
    XSendEvent(display, r.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// --- Events ---

void handle(const XEvent &e)
{
    switch (e.type) {
    case SelectionRequest:
        answer(e.xselectionrequest);
        break;
    case SelectionClear:
        if (e.xselectionclear.window == window && e.xselectionclear.selection == atoms.clipboard)
            owning = false;
        break;
    case SelectionNotify:
        // Comparing the target drops a late answer to an earlier request for a different one.
        if (incoming.active && e.xselection.requestor == window && e.xselection.selection == atoms.clipboard &&
            e.xselection.target == incoming.target) {
            incoming.notified = true;
            incoming.property = e.xselection.property;
        }
        break;
    case PropertyNotify: {
        const XPropertyEvent &p = e.xproperty;
        // Changes to this window concern the reader side and the time stamp. Changes elsewhere
        // come from requestors that give selected, where a deletion asks for the next chunk.
        if (p.window == window) {
            if (p.atom == atoms.stamp && p.state == PropertyNewValue) {
                stamp_seen = true;
                stamp_time = p.time;
            } else if (p.atom == atoms.property && p.state == PropertyNewValue) {
                incoming.new_value = true;
            }
        } else if (p.state == PropertyDelete) {
            continue_transfer(p.window, p.atom);
        }
        break;
    }
    default:
        break;
    }
}

void pump_pending()
{
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        handle(e);
    }
}

bool wait_readable(int ms)
{
    // poll sees only the socket, not events Xlib has already queued, so callers run pump_pending
    // first.
    pollfd p = {ConnectionNumber(display), POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// Pumps the connection until *flag is set, at most ms milliseconds.
bool wait_until(const bool *flag, int ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Every kind of event is handled here, so other programs are still served during the wait.
        // After the last poll the loop pumps once more, and an answer that has arrived by then
        // counts.
        pump_pending();
        if (*flag)
            return true;
        int left = ms_until(deadline);
        if (left == 0)
            return false;
        wait_readable(left);
    }
}

// --- Reader side ---

struct Property {
    Atom type = None; // None: the property does not exist
    int format = 0;
    std::vector<UInt8> bytes; // format 32 items as the library gives them, one long each
};

// Reads and deletes this window's transfer property, refusing one above the limit. The bytes
// replace p's, in the room they already have.
X_Read take_property(size_t limit, Property *p)
{
    p->type = None;
    p->format = 0;
    p->bytes.clear();
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // Lengths are asked in 4-byte units, one more than the limit needs. With a limit of 65536 that
    // is 16385 units, or 65540 bytes: a property of 65538 bytes comes back whole and fails the
    // count test below, and a longer one leaves after above zero.
    long units = long(std::min<size_t>(limit / 4 + 1, 0x7FFFFFF));
    if (XGetWindowProperty(display, window, atoms.property, 0, units, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return X_Read::refused;
    X_Read result = X_Read::ok;
    // Format 32 items arrive as longs, so where a long has 8 bytes, 10 atoms fill 80 bytes.
    size_t item = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (after > 0 || count > limit / item) {
        // The read deletes the property only when nothing of it is left over, so an oversized one
        // is deleted here.
        XDeleteProperty(display, window, atoms.property);
        result = X_Read::too_large;
    } else {
        p->type = type;
        p->format = format;
        if (data && count)
            p->bytes.assign(data, data + count * item);
    }
    if (data)
        XFree(data);
    return result;
}

// Collects an INCR transfer into out. Each take_property deletes the chunk it reads, which is the
// owner's signal to write the next, until an empty chunk ends it. On any other result out may hold
// part of the data.
X_Read read_incr(const Property &announce, size_t limit, std::vector<UInt8> *out)
{
    // The announcement's lower bound of the size is left out by some owners.
    long lower = 0;
    if (announce.format == 32 && announce.bytes.size() >= sizeof(long))
        std::memcpy(&lower, announce.bytes.data(), sizeof lower);
    // A negative bound counts as zero. The bound only allows an early refusal and sizes the
    // reserve; the real limit is kept chunk by chunk.
    if (size_t(std::max(lower, 0L)) > limit)
        return X_Read::too_large;
    out->reserve(size_t(std::max(lower, 0L)));
    // The announcement is deleted: the owner now writes a chunk at a time.
    Property chunk;
    for (;;) {
        // No events are handled between reading the last value and this line, so clearing the flag
        // cannot lose the notice of a newer chunk.
        incoming.new_value = false;
        // The wait starts again for each chunk, so a long transfer may take longer in all as long
        // as it keeps moving.
        if (!wait_until(&incoming.new_value, reply_wait_ms))
            return X_Read::silent;
        // Only the room left is allowed, which bounds the total. With no room left, the closing
        // empty chunk is still accepted.
        X_Read r = take_property(limit - out->size(), &chunk);
        if (r != X_Read::ok)
            return r;
        if (chunk.type == None)
            continue; // the notice of a value already taken
        // Empty but with a type: the end of the transfer, unlike the missing property above.
        if (chunk.bytes.empty())
            return X_Read::ok;
        out->insert(out->end(), chunk.bytes.begin(), chunk.bytes.end());
    }
}

// Asks the owner for a target into this window's property and reads it.
X_Read request(Atom target, size_t limit, Property *p)
{
    // Old events are used up while no request is active, so that a late answer is dropped and not
    // taken for this one.
    pump_pending();
    // Anything left in the property by an earlier transfer would otherwise be read as the reply.
    XDeleteProperty(display, window, atoms.property);
    incoming = Incoming();
    incoming.active = true;
    incoming.target = target;
    XConvertSelection(display, atoms.clipboard, target, atoms.property, window, CurrentTime);
    XFlush(display);
    bool answered = wait_until(&incoming.notified, reply_wait_ms);
    X_Read r = X_Read::silent;
    if (answered) {
        r = incoming.property == None ? X_Read::refused : take_property(limit, p);
        if (r == X_Read::ok && p->type == atoms.incr) {
            // The announcement is moved out, so that p can start empty and take the assembled
            // data.
            Property announce = std::move(*p);
            *p = Property();
            r = read_incr(announce, limit, &p->bytes);
            // An assembled transfer is reported as format 8 under the target asked for, whatever
            // format its chunks had.
            p->type = target;
            p->format = 8;
        } else if (r == X_Read::ok && p->type == None) {
            // The owner reported success but wrote no property, which counts as a refusal.
            r = X_Read::refused;
        }
    }
    incoming.active = false;
    if (r != X_Read::ok)
        XDeleteProperty(display, window, atoms.property);
    return r;
}

} // namespace

bool x_clipboard_open(const X_Clipboard_Source &s)
{
    // A second call keeps the open connection and the first source.
    if (display)
        return true;
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    source = s;
    previous_handler = XSetErrorHandler(on_x_error);
    XSetWindowAttributes a;
    std::memset(&a, 0, sizeof a);
    // Without this mask the window would get no PropertyNotify, on which both the time stamp and
    // incoming INCR chunks depend.
    a.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &a);
    char *names[] = {const_cast<char *>("CLIPBOARD"), const_cast<char *>("TARGETS"),
                     const_cast<char *>("TIMESTAMP"), const_cast<char *>("INCR"),
                     const_cast<char *>("QUOREL_SELECTION"), const_cast<char *>("QUOREL_TIMESTAMP")};
    Atom got[6];
    XInternAtoms(display, names, 6, False, got);
    atoms = {got[0], got[1], got[2], got[3], got[4], got[5]};
    // Gives 0 when the server has no extended requests; the ordinary maximum then applies. Both
    // count 4-byte units.
    long units = XExtendedMaxRequestSize(display);
    if (units == 0)
        units = XMaxRequestSize(display);
    // The 1024 bytes leave room for the request's own header. For example, 65535 units make 262140
    // bytes, less 1024 is 261116, which is below largest_chunk and becomes the chunk size.
    chunk_bytes = std::min(largest_chunk, size_t(units) * 4 - 1024);
    return true;
}

void x_clipboard_close()
{
    if (!display)
        return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    // Restored only after XCloseDisplay, which may still deliver errors; on_x_error knows them by
    // display, which is cleared after that.
    XSetErrorHandler(previous_handler);
    display = nullptr;
    window = 0;
    owning = false;
    outgoing.clear();
    named_atoms.clear();
}

bool x_clipboard_take()
{
    if (!display)
        return false;
    // The server's time of a change to our own property dates the ownership.
    stamp_seen = false;
    unsigned char none = 0;
    // Appending no bytes changes nothing, yet the server sends a PropertyNotify carrying its
    // current time.
    XChangeProperty(display, window, atoms.stamp, XA_INTEGER, 8, PropModeAppend, &none, 0);
    XFlush(display);
    Time t = wait_until(&stamp_seen, reply_wait_ms) ? stamp_time : CurrentTime;
    XSetSelectionOwner(display, atoms.clipboard, window, t);
    // The server ignores a claim dated before the last change of owner, so the outcome is asked
    // for and not assumed.
    owning = XGetSelectionOwner(display, atoms.clipboard) == window;
    if (owning)
        owned_at = t;
    return owning;
}

bool x_clipboard_owned()
{
    if (!display)
        return false;
    // Reads any SelectionClear that has already arrived before owning is trusted.
    pump_pending();
    return owning;
}

unsigned long x_clipboard_owner()
{
    if (!display)
        return 0;
    pump_pending();
    return XGetSelectionOwner(display, atoms.clipboard);
}

X_Read x_clipboard_targets(std::vector<std::string> *names)
{
    names->clear();
    if (!display)
        return X_Read::refused;
    Property p;
    X_Read r = request(atoms.targets, targets_limit, &p);
    if (r != X_Read::ok)
        return r;
    // A list of atoms has format 32; anything else cannot be read as one.
    if (p.format != 32)
        return X_Read::refused;
    std::vector<Atom> list(p.bytes.size() / sizeof(long));
    for (size_t i = 0; i < list.size(); ++i) {
        long v;
        std::memcpy(&v, p.bytes.data() + i * sizeof(long), sizeof v);
        list[i] = Atom(v);
    }
    // None names no atom, and asking for its name would be an error at the server.
    list.erase(std::remove(list.begin(), list.end(), Atom(None)), list.end());
    if (list.empty())
        return X_Read::ok;
    // Starts as nulls, so the loops below can tell which names were filled in. Those are freed
    // even when the call reports failure, in which case names stays empty.
    std::vector<char *> got(list.size(), nullptr);
    if (XGetAtomNames(display, list.data(), int(list.size()), got.data()))
        for (char *n : got)
            if (n)
                names->push_back(n);
    for (char *n : got)
        if (n)
            XFree(n);
    return X_Read::ok;
}

X_Read x_clipboard_read(const std::string &target, size_t limit, std::vector<UInt8> *out)
{
    out->clear();
    if (!display)
        return X_Read::refused;
    Property p;
    X_Read r = request(atom_of(target), limit, &p);
    if (r != X_Read::ok)
        return r;
    if (p.format != 8)
        return X_Read::refused;
    *out = std::move(p.bytes);
    return X_Read::ok;
}

void x_clipboard_pump()
{
    if (!display)
        return;
    pump_pending();
    // A quick reader is served to the end in one call: 10 MB in 256 KB chunks needs 41 deletions,
    // which could otherwise take as many pumps. After 50 ms without an event the loop gives up,
    // and the transfer goes on at a later pump.
    while (!outgoing.empty() && wait_readable(reader_pause_ms))
        pump_pending();
    expire_transfers();
}
