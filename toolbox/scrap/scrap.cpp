// The Scrap Manager: the flavours held, the switch between this program's own scrap and the
// mirror of another program's clipboard, and the two desktop clipboards (X, or in-process).
#include "toolbox/scrap/scrap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "toolbox/backend/backend.h"
#include "toolbox/memory.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/scrap/x_clipboard.h"
#include "toolbox/textedit/textedit.h"

namespace {

constexpr size_t largest_flavour = size_t(256) << 20; // the most taken from another program
constexpr Size entry_header = 8;                       // type and byte count before each flavour

enum class Bridge { undecided, in_process, x };

struct Scrap_State {
    Bridge bridge = Bridge::undecided;
    Handle flavours = nullptr;
    ScrapStuff info = {};
    bool own = false;           // the flavours are this program's, put since ZeroScrap
    bool desktop_taken = false; // and the desktop clipboard is theirs
    unsigned long mirrored_owner = ~0ul; // whose clipboard is mirrored (~0: none looked at yet)
    bool targets_read = false;
    std::vector<std::string> offered; // the other program's targets
    std::vector<ResType> asked;       // flavours already fetched from it, or found missing
    bool silent = false;              // the owner did not answer: nothing more is asked of it
    std::vector<Scrap_Offer> converted; // targets made of our flavours, kept until they change
};
Scrap_State scrap;
Scrap_Resume_Proc resume_proc = nullptr;

// The desktop clipboard when there is no display: this program or a pretended other one owns it.
struct In_Process_Clipboard {
    unsigned long owner = 0; // 0 nobody, 1 this program, 2 the other program
    std::vector<Scrap_Offer> offers;
};
In_Process_Clipboard in_process;

void init();

// --- The flavours held ---

bool find_flavour(ResType type, Size *offset, Size *length)
{
    Size size = GetHandleSize(scrap.flavours), at = 0;
    while (at + entry_header <= size) {
        ResType t;
        SInt32 n;
        std::memcpy(&t, *scrap.flavours + at, 4);
        std::memcpy(&n, *scrap.flavours + at + 4, 4);
        if (t == type) {
            *offset = at + entry_header;
            *length = n;
            return true;
        }
        at += entry_header + ((Size(n) + 1) & ~Size(1));
    }
    return false;
}

void remove_entry(Size at, Size length)
{
    Size start = at - entry_header, end = at + ((length + 1) & ~Size(1)), size = GetHandleSize(scrap.flavours);
    BlockMove(*scrap.flavours + end, *scrap.flavours + start, size - end);
    SetHandleSize(scrap.flavours, size - (end - start));
}

// Appends the flavour, then drops an earlier one of its type, so that a failure changes nothing.
OSErr add_flavour(ResType type, const void *data, SInt32 length)
{
    // Bytes taken from the scrap itself are copied out first: the block may move as it grows.
    std::vector<char> copy;
    Size size = GetHandleSize(scrap.flavours);
    const char *src = static_cast<const char *>(data);
    if (length > 0 && src >= *scrap.flavours && src < *scrap.flavours + size) {
        copy.assign(src, src + length);
        src = copy.data();
    }
    Size padded = (Size(length) + 1) & ~Size(1);
    SetHandleSize(scrap.flavours, size + entry_header + padded);
    if (MemError() != noErr)
        return memFullErr;
    char *entry = *scrap.flavours + size;
    std::memcpy(entry, &type, 4);
    std::memcpy(entry + 4, &length, 4);
    if (length > 0)
        std::memcpy(entry + entry_header, src, size_t(length));
    Size at, n;
    if (find_flavour(type, &at, &n) && at != size + entry_header)
        remove_entry(at, n);
    return noErr;
}

void drop_flavours()
{
    SetHandleSize(scrap.flavours, 0);
    scrap.converted.clear();
}

// --- The desktop clipboard, whichever it is ---

bool desktop_take()
{
    if (scrap.bridge == Bridge::x)
        return x_clipboard_take();
    in_process.owner = 1;
    in_process.offers.clear();
    return true;
}

bool desktop_owned() { return scrap.bridge == Bridge::x ? x_clipboard_owned() : in_process.owner == 1; }

unsigned long desktop_owner() { return scrap.bridge == Bridge::x ? x_clipboard_owner() : in_process.owner; }

X_Read desktop_targets(std::vector<std::string> *names)
{
    if (scrap.bridge == Bridge::x)
        return x_clipboard_targets(names);
    names->clear();
    for (const Scrap_Offer &o : in_process.offers)
        names->push_back(o.target);
    return X_Read::ok;
}

X_Read desktop_read(const std::string &target, std::vector<UInt8> *out)
{
    if (scrap.bridge == Bridge::x)
        return x_clipboard_read(target, largest_flavour, out);
    for (const Scrap_Offer &o : in_process.offers)
        if (o.target == target) {
            if (o.bytes.size() > largest_flavour)
                return X_Read::too_large;
            *out = o.bytes;
            return X_Read::ok;
        }
    return X_Read::refused;
}

// --- Own scrap and mirror ---

void begin_own()
{
    drop_flavours();
    scrap.own = true;
    scrap.desktop_taken = false;
    scrap.info.scrapCount++;
}

void begin_mirror(unsigned long owner)
{
    drop_flavours();
    scrap.own = false;
    scrap.desktop_taken = false;
    scrap.mirrored_owner = owner;
    scrap.targets_read = false;
    scrap.offered.clear();
    scrap.asked.clear();
    scrap.silent = false;
    scrap.info.scrapCount++;
}

// Brings the scrap up to what the desktop clipboard says: a lost clipboard, or another owner
// than the one mirrored, starts a new mirror.
void sync()
{
    init();
    if (scrap.own && (!scrap.desktop_taken || desktop_owned()))
        return;
    unsigned long owner = desktop_owner();
    if (scrap.own || owner != scrap.mirrored_owner)
        begin_mirror(owner);
}

// Fetches a flavour from the mirrored clipboard through the best target that gives it.
void fetch(ResType type)
{
    if (scrap.own || scrap.silent || std::find(scrap.asked.begin(), scrap.asked.end(), type) != scrap.asked.end())
        return;
    scrap.asked.push_back(type);
    if (scrap.mirrored_owner == 0)
        return; // nobody owns the clipboard
    if (!scrap.targets_read) {
        scrap.targets_read = true;
        if (desktop_targets(&scrap.offered) == X_Read::silent) {
            scrap.silent = true;
            return;
        }
    }
    for (const Scrap_Target &t : scrap_targets()) {
        if (t.flavour != type || std::find(scrap.offered.begin(), scrap.offered.end(), t.name) == scrap.offered.end())
            continue;
        std::vector<UInt8> bytes, flavour;
        X_Read r = desktop_read(t.name, &bytes);
        if (r == X_Read::silent) {
            scrap.silent = true;
            return;
        }
        if (r != X_Read::ok || !scrap_flavour_from_target(t, bytes.data(), bytes.size(), &flavour) ||
            flavour.size() > largest_flavour)
            continue; // a refused or malformed target: the next one may do
        add_flavour(type, flavour.data(), SInt32(flavour.size()));
        return;
    }
}

// --- What the scrap offers while it owns the desktop clipboard ---

void offered_targets(std::vector<std::string> *names)
{
    names->clear();
    if (!scrap.own)
        return;
    for (const Scrap_Target &t : scrap_targets()) {
        Size at, n;
        if (find_flavour(t.flavour, &at, &n))
            names->push_back(t.name);
    }
}

bool target_bytes(const std::string &name, std::vector<UInt8> *out)
{
    const Scrap_Target *t = find_scrap_target(name);
    Size at, n;
    if (!scrap.own || !t || !find_flavour(t->flavour, &at, &n))
        return false;
    bool keep = t->form != Target_Form::bytes;
    if (keep)
        for (const Scrap_Offer &c : scrap.converted)
            if (c.target == name) {
                *out = c.bytes;
                return true;
            }
    if (!scrap_flavour_to_target(*t, reinterpret_cast<const UInt8 *>(*scrap.flavours + at), size_t(n), out))
        return false;
    if (keep)
        scrap.converted.push_back({name, *out});
    return true;
}

// --- TextEdit's scrap ---

OSErr text_to_desk(Handle te_scrap)
{
    Size n = GetHandleSize(te_scrap);
    return OSErr(PutScrap(SInt32(n), kScrapText, n > 0 ? *te_scrap : nullptr));
}

OSErr text_from_desk(Handle te_scrap)
{
    SInt32 offset;
    SInt32 n = GetScrap(te_scrap, kScrapText, &offset);
    return n < 0 ? OSErr(n) : OSErr(noErr);
}

void on_focus_in()
{
    if (scrap.bridge != Bridge::undecided && !scrap.own)
        begin_mirror(scrap.mirrored_owner);
    if (resume_proc)
        resume_proc();
}

void close_x_clipboard() { x_clipboard_close(); }

void init()
{
    if (scrap.bridge != Bridge::undecided)
        return;
    scrap.flavours = NewHandle(0);
    scrap.info.scrapState = 1;
    te_set_scrap_procs(text_to_desk, text_from_desk);
    set_focus_in_proc(on_focus_in);
    bool headless = backend_headless_requested() || backend_kind() == Backend_Kind::headless;
    if (!headless && x_clipboard_open({offered_targets, target_bytes})) {
        scrap.bridge = Bridge::x;
        set_clipboard_pump_proc(x_clipboard_pump);
        std::atexit(close_x_clipboard);
    } else {
        scrap.bridge = Bridge::in_process;
    }
}

} // namespace

// --- The scrap ---

SInt32 ZeroScrap()
{
    init();
    begin_own();
    scrap.desktop_taken = desktop_take();
    return noErr;
}

SInt32 PutScrap(SInt32 byteCount, ResType theType, const void *sourcePtr)
{
    sync();
    if (byteCount < 0 || (byteCount > 0 && !sourcePtr))
        return paramErr;
    if (!scrap.own)
        begin_own(); // a put without ZeroScrap starts the program's own scrap all the same
    OSErr err = add_flavour(theType, sourcePtr, byteCount);
    if (err != noErr)
        return err;
    scrap.converted.clear();
    if (!scrap.desktop_taken)
        scrap.desktop_taken = desktop_take();
    return noErr;
}

SInt32 GetScrap(Handle hDest, ResType theType, SInt32 *offset)
{
    sync();
    Size at, n;
    if (!find_flavour(theType, &at, &n)) {
        fetch(theType);
        if (!find_flavour(theType, &at, &n))
            return noTypeErr;
    }
    if (hDest) {
        SetHandleSize(hDest, n);
        if (MemError() != noErr)
            return memFullErr;
        if (n > 0)
            BlockMove(*scrap.flavours + at, *hDest, n);
    }
    if (offset)
        *offset = SInt32(at);
    return SInt32(n);
}

PScrapStuff InfoScrap()
{
    sync();
    scrap.info.scrapSize = SInt32(GetHandleSize(scrap.flavours));
    scrap.info.scrapHandle = scrap.flavours;
    return &scrap.info;
}

SInt32 LoadScrap()
{
    sync();
    if (!scrap.own)
        begin_mirror(scrap.mirrored_owner);
    return noErr;
}

SInt32 UnloadScrap()
{
    init();
    return noErr;
}

void set_scrap_resume_proc(Scrap_Resume_Proc proc)
{
    resume_proc = proc;
    set_focus_in_proc(on_focus_in);
}

// --- Playing another program ---

void other_program_copies(const std::vector<Scrap_Offer> &offers)
{
    init();
    if (scrap.bridge != Bridge::in_process)
        return;
    in_process.owner = 2; // one other program: a copy it makes again keeps it the owner
    in_process.offers = offers;
}

std::vector<std::string> other_program_targets()
{
    init();
    std::vector<std::string> names;
    if (scrap.bridge == Bridge::in_process && in_process.owner == 1)
        offered_targets(&names);
    return names;
}

bool other_program_pastes(const std::string &target, std::vector<UInt8> *bytes)
{
    init();
    bytes->clear();
    return scrap.bridge == Bridge::in_process && in_process.owner == 1 && target_bytes(target, bytes);
}
