// The desktop clipboard's forms of the scrap's flavours: the targets (X target names and MIME
// types) each flavour is offered as and read from, in order of preference, and the conversions
// between a flavour's bytes and a target's. Text is Mac Roman with carriage returns in the scrap
// and UTF-8 (or Latin-1) with line feeds outside; a picture goes out as its PICT bytes and as a
// PNG of its drawing, and comes back from either; the private flavours travel as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/types.h"

// The flavours the desktop clipboard carries.
enum : ResType {
    kScrapText = FOUR_CC('T', 'E', 'X', 'T'),
    kScrapPicture = FOUR_CC('P', 'I', 'C', 'T'),
    kScrapStream = FOUR_CC('Q', 'R', 'L', 'S'),  // the object stream of a diagram copy
    kScrapModel = FOUR_CC('V', 'K', '2', 'S'),   // the model-object records of a copy
    kScrapLink = FOUR_CC('L', 'i', 'n', 'k'),    // service, topic and item of a link
};

// The largest image a picture takes from the clipboard, and the largest PNG drawn of one: wider
// or taller images are cut to their top-left part.
enum { kScrapImageMaxWidth = 4095, kScrapImageMaxHeight = 32767 };

enum class Target_Form {
    utf8_text,    // 'TEXT' as UTF-8 with line feeds
    latin1_text,  // 'TEXT' as Latin-1 with line feeds (the X STRING target)
    png_image,    // 'PICT' drawn at its frame
    pict_stream,  // 'PICT' bytes, the header big-endian as in a file
    bytes,        // the flavour's bytes as they are
};

struct Scrap_Target {
    const char *name;
    ResType flavour;
    Target_Form form;
};

// Every target, each flavour's in order of preference when reading.
const std::vector<Scrap_Target> &scrap_targets();
const Scrap_Target *find_scrap_target(std::string_view name); // null when not one of ours

// --- Conversions of text ---
// Out: Mac Roman to UTF-8 (or Latin-1, unknown characters as '?'); CR and CR LF become LF.
std::string scrap_text_to_utf8(std::string_view mac_roman);
std::string scrap_text_to_latin1(std::string_view mac_roman);
// In: to Mac Roman (unknown characters as '?'), LF and CR LF become CR; the text ends at its
// first zero byte.
std::string scrap_text_from_utf8(std::string_view utf8);
std::string scrap_text_from_latin1(std::string_view latin1);

// --- Conversions of a flavour ---
// The bytes of a target from the flavour's bytes (a 'PICT' as the scrap holds it: its header in
// machine order). False when the flavour cannot give it: a malformed picture, or memory short.
bool scrap_flavour_to_target(const Scrap_Target &target, const UInt8 *data, size_t size, std::vector<UInt8> *out);
// The flavour's bytes from a target's, as read from another program. False for a malformed
// picture or image; an image beyond the largest size is cut.
bool scrap_flavour_from_target(const Scrap_Target &target, const UInt8 *data, size_t size, std::vector<UInt8> *out);
