// The Scrap Manager: the flavours held, the switch between this program's own scrap and the
// mirror of another program's clipboard, and the two desktop clipboards (X, or in-process).
#include "toolbox/scrap/scrap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolbox/backend/backend.h"
#include "toolbox/memory.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/scrap/x_clipboard.h"
#include "toolbox/textedit/textedit.h"

namespace {

constexpr size_t largest_flavour = size_t(256) << 20; // the most taken from another program
constexpr Size entry_header = 8;                       // type and byte count before each flavour

enum class Bridge { undecided, in_process, x };

// Flavours and the targets made of them are shared, read-only blocks, so that a transfer to
// another program keeps the bytes it is sending even when the scrap changes meanwhile.
struct Flavour {
    ResType type;
    Scrap_Bytes bytes;
};

struct Converted_Target {
    std::string name;
    Scrap_Bytes bytes;
};

struct Scrap_State {
    Bridge bridge = Bridge::undecided;
    std::vector<Flavour> flavours;
    Handle layout = nullptr; // InfoScrap's form of the flavours, made when asked for
    ScrapStuff info = {};
    bool own = false;           // the flavours are this program's, put since ZeroScrap
    bool desktop_taken = false; // and the desktop clipboard is theirs
    unsigned long mirrored_owner = ~0ul; // whose clipboard is mirrored (~0: none looked at yet)
    bool targets_read = false;
    std::vector<std::string> offered; // the other program's targets
    std::vector<ResType> asked;       // flavours already fetched from it, or found missing
    bool silent = false;              // the owner did not answer: nothing more is asked of it
    std::vector<Converted_Target> converted; // targets made of our flavours, until they change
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

// The flavour of the type, or null; offset is where its bytes stand in InfoScrap's handle.
const Flavour *find_flavour(ResType type, Size *offset = nullptr)
{
    Size at = 0;
    for (const Flavour &f : scrap.flavours) {
        if (f.type == type) {
            if (offset)
                *offset = at + entry_header;
            return &f;
        }
        at += entry_header + ((Size(f.bytes->size()) + 1) & ~Size(1));
    }
    return nullptr;
}

// Adds the flavour, or puts it in place of one of its type.
void add_flavour(ResType type, Scrap_Bytes bytes)
{
    for (Flavour &f : scrap.flavours)
        if (f.type == type) {
            f.bytes = std::move(bytes);
            return;
        }
    scrap.flavours.push_back({type, std::move(bytes)});
}

void drop_flavours()
{
    scrap.flavours.clear();
    scrap.converted.clear();
}

// InfoScrap's handle: each flavour's type, byte count and bytes, padded to even.
void lay_out_flavours()
{
    Size total = 0;
    for (const Flavour &f : scrap.flavours)
        total += entry_header + ((Size(f.bytes->size()) + 1) & ~Size(1));
    SetHandleSize(scrap.layout, total);
    if (MemError() != noErr)
        return;
    Size at = 0;
    for (const Flavour &f : scrap.flavours) {
        SInt32 n = SInt32(f.bytes->size());
        std::memcpy(*scrap.layout + at, &f.type, 4);
        std::memcpy(*scrap.layout + at + 4, &n, 4);
        if (n > 0)
            std::memcpy(*scrap.layout + at + entry_header, f.bytes->data(), size_t(n));
        if (n & 1)
            (*scrap.layout)[at + entry_header + n] = 0;
        at += entry_header + ((Size(n) + 1) & ~Size(1));
    }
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
void sync_with_desktop()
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
        X_Read r = desktop_targets(&scrap.offered);
        if (r == X_Read::silent) {
            scrap.silent = true;
            return;
        }
        if (r != X_Read::ok) // an owner that lists no targets may still give text
            scrap.offered = {"UTF8_STRING", "STRING"};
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
        if (r == X_Read::ok && t.form == Target_Form::bytes)
            flavour.swap(bytes); // as they are: no copy of what may be large
        else if (r != X_Read::ok || !scrap_flavour_from_target(t, bytes.data(), bytes.size(), &flavour) ||
                 flavour.size() > largest_flavour)
            continue; // a refused or malformed target: the next one may do
        try {
            add_flavour(type, std::make_shared<const std::vector<UInt8>>(std::move(flavour)));
        } catch (const std::bad_alloc &) {
        }
        return;
    }
}

// --- What the scrap offers while it owns the desktop clipboard ---

void offered_targets(std::vector<std::string> *names)
{
    names->clear();
    if (!scrap.own)
        return;
    for (const Scrap_Target &t : scrap_targets())
        if (find_flavour(t.flavour))
            names->push_back(t.name);
}

bool target_bytes(const std::string &name, Scrap_Bytes *out)
{
    const Scrap_Target *t = find_scrap_target(name);
    const Flavour *f = t ? find_flavour(t->flavour) : nullptr;
    if (!scrap.own || !f)
        return false;
    if (t->form == Target_Form::bytes) {
        *out = f->bytes;
        return true;
    }
    for (const Converted_Target &c : scrap.converted)
        if (c.name == name) {
            *out = c.bytes;
            return true;
        }
    try {
        std::vector<UInt8> made;
        if (!scrap_flavour_to_target(*t, f->bytes->data(), f->bytes->size(), &made))
            return false;
        *out = std::make_shared<const std::vector<UInt8>>(std::move(made));
        scrap.converted.push_back({name, *out});
    } catch (const std::bad_alloc &) {
        return false;
    }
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

bool pump_x_clipboard()
{
    x_clipboard_pump();
    return false; // what it serves is for other programs; the event loop need not wake
}

void init()
{
    if (scrap.bridge != Bridge::undecided)
        return;
    scrap.layout = NewHandle(0);
    scrap.info.scrapState = 1;
    te_set_scrap_procs(text_to_desk, text_from_desk);
    set_focus_in_proc(on_focus_in);
    bool headless = backend_headless_requested() || backend_kind() == Backend_Kind::headless;
    if (!headless && x_clipboard_open({offered_targets, target_bytes})) {
        scrap.bridge = Bridge::x;
        add_pump_proc(pump_x_clipboard);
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
    sync_with_desktop();
    if (byteCount < 0 || (byteCount > 0 && !sourcePtr))
        return paramErr;
    if (!scrap.own)
        begin_own(); // a put without ZeroScrap starts the program's own scrap all the same
    try {
        const UInt8 *p = static_cast<const UInt8 *>(sourcePtr);
        add_flavour(theType, std::make_shared<const std::vector<UInt8>>(p, p + byteCount));
    } catch (const std::bad_alloc &) {
        return memFullErr;
    }
    scrap.converted.clear();
    if (!scrap.desktop_taken)
        scrap.desktop_taken = desktop_take();
    return noErr;
}

SInt32 GetScrap(Handle hDest, ResType theType, SInt32 *offset)
{
    sync_with_desktop();
    Size at;
    const Flavour *f = find_flavour(theType, &at);
    if (!f) {
        fetch(theType);
        f = find_flavour(theType, &at);
        if (!f)
            return noTypeErr;
    }
    Size n = Size(f->bytes->size());
    if (hDest) {
        SetHandleSize(hDest, n);
        if (MemError() != noErr)
            return memFullErr;
        if (n > 0)
            BlockMove(f->bytes->data(), *hDest, n);
    }
    if (offset)
        *offset = SInt32(at);
    return SInt32(n);
}

PScrapStuff InfoScrap()
{
    sync_with_desktop();
    lay_out_flavours();
    scrap.info.scrapSize = SInt32(GetHandleSize(scrap.layout));
    scrap.info.scrapHandle = scrap.layout;
    return &scrap.info;
}

SInt32 LoadScrap()
{
    sync_with_desktop();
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
    Scrap_Bytes given;
    if (scrap.bridge != Bridge::in_process || in_process.owner != 1 || !target_bytes(target, &given))
        return false;
    *bytes = *given;
    return true;
}
