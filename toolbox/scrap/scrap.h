// The Scrap Manager: the program's clipboard in flavours ('TEXT', 'PICT', 'QRLS', 'VK2S',
// 'Link' and any others it puts), bridged to the desktop clipboard. After ZeroScrap or a put the
// scrap is this program's own and the desktop clipboard offers its flavours to other programs
// (see scrap_formats.h for the forms); once another program copies, the scrap mirrors that
// program's clipboard and each flavour is fetched and converted when first asked for. On a
// display the bridge is X (x_clipboard.h); headless (QUOREL_HEADLESS=1, or no display) the
// desktop clipboard is in-process, and tests play the other program through the calls below.
// TextEdit's TEToScrap and TEFromScrap exchange its text with this scrap.
#pragma once

#include <string>
#include <vector>

#include "toolbox/types.h"

enum : OSErr {
    noScrapErr = -100, // the scrap holds nothing it can give
    noTypeErr = -102,  // no flavour of that type, and none the desktop clipboard can give
};

struct ScrapStuff {
    SInt32 scrapSize;   // bytes of the flavours held (their headers included)
    Handle scrapHandle; // the flavours, laid out afresh by each InfoScrap: type, byte count
                        // (machine order), the bytes padded to even
    SInt16 scrapCount;  // changes whenever the scrap's contents may have changed
    SInt16 scrapState;  // 1: in memory
    StringPtr scrapName;
};
using PScrapStuff = ScrapStuff *;

// --- The scrap ---
// ZeroScrap empties the scrap and makes it this program's own, taking the desktop clipboard.
SInt32 ZeroScrap();
// Adds a flavour (replacing one of that type); paramErr for a negative count, memFullErr when
// memory is short (the scrap unchanged).
SInt32 PutScrap(SInt32 byteCount, ResType theType, const void *sourcePtr);
// The flavour's byte count, its bytes copied into hDest (resized; null asks only the count) and
// its offset in the scrap; noTypeErr when neither the scrap nor the desktop clipboard has it,
// memFullErr when hDest cannot grow.
SInt32 GetScrap(Handle hDest, ResType theType, SInt32 *offset);
PScrapStuff InfoScrap();
// LoadScrap reads the desktop clipboard again when another program's is mirrored (its flavours
// are fetched afresh when next asked for). UnloadScrap has nothing to write out: the scrap is
// always served from memory.
SInt32 LoadScrap();
SInt32 UnloadScrap();

// Called when the program comes to the front (resume), once the scrap has marked the desktop
// clipboard for reading again, so that the program can read its private flavour anew.
using Scrap_Resume_Proc = void (*)();
void set_scrap_resume_proc(Scrap_Resume_Proc proc);

// --- Playing another program (the in-process clipboard only) ---
struct Scrap_Offer {
    std::string target; // an X target name or MIME type ("UTF8_STRING", "image/png" ...)
    std::vector<UInt8> bytes;
};
// Another program copies: it takes the desktop clipboard, offering these targets. Like a real
// one it stays the owner when it copies again, which the scrap sees at the next resume.
void other_program_copies(const std::vector<Scrap_Offer> &offers);
// What another program sees of the clipboard while this one owns it: the targets offered, and
// one target's bytes (false when not offered or not given).
std::vector<std::string> other_program_targets();
bool other_program_pastes(const std::string &target, std::vector<UInt8> *bytes);
