// Targets of the scrap's flavours and the conversions between their bytes.
#include "toolbox/scrap/scrap_formats.h"

#include <cstring>

#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/text.h"

namespace {

// Order matters twice: the scrap's fetch walks this table from the top and keeps the first offered
// target that converts, and the list offered to other programs is built in the same order. A
// program that offers both STRING and UTF8_STRING is therefore read as UTF-8, and a PICT stream is
// preferred to a PNG.
const std::vector<Scrap_Target> targets = {
    {"UTF8_STRING", kScrapText, Target_Form::utf8_text},
    {"text/plain;charset=utf-8", kScrapText, Target_Form::utf8_text},
    {"text/plain", kScrapText, Target_Form::utf8_text},
    {"STRING", kScrapText, Target_Form::latin1_text},
    {"image/x-pict", kScrapPicture, Target_Form::pict_stream},
    {"image/png", kScrapPicture, Target_Form::png_image},
    {"application/x-quorel-stream", kScrapStream, Target_Form::bytes},
    {"application/x-quorel-model", kScrapModel, Target_Form::bytes},
    {"application/x-quorel-link", kScrapLink, Target_Form::bytes},
};

// Line ends of the scrap (CR, or CR LF) to LF, each character through 'put'.
template <typename Put> void each_line_to_lf(std::string_view text, Put put)
{
    for (size_t i = 0; i < text.size(); ++i) {
        UInt8 c = UInt8(text[i]);
        if (c == '\r') {
            // The LF of a CR LF pair is skipped here, so "a\r\nb" passes on 'a', '\n', 'b'. A lone
            // CR becomes one LF, and an LF already in the text passes through.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            c = '\n';
        }
        put(c);
    }
}

// Line ends from outside (LF, or CR LF) to CR; the text ends at a zero byte.
std::string lines_to_cr(std::string_view text)
{
    size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // For CR LF the CR in c is kept and the LF skipped, so the pair gives one CR. A lone CR
        // stays as it is.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        out += c == '\n' ? '\r' : c;
    }
    return out;
}

std::string_view as_text(const UInt8 *data, size_t size)
{
    // An empty vector may give a null data pointer, so size zero gives an empty view without using
    // the pointer.
    return size ? std::string_view(reinterpret_cast<const char *>(data), size) : std::string_view();
}

void assign(std::vector<UInt8> *out, const std::string &s) { out->assign(s.begin(), s.end()); }

// A picture handle of the scrap's 'PICT' bytes (machine-order header), or null.
PicHandle picture_of(const UInt8 *data, size_t size)
{
    // Bytes too few to hold the header are refused before anything treats them as a picture.
    if (size < size_t(kPictHeaderSize))
        return nullptr;
    Handle h = nullptr;
    // The handle is a new copy that belongs to the caller, who must end it with KillPicture.
    if (PtrToHand(data, &h, Size(size)) != noErr)
        return nullptr;
    return reinterpret_cast<PicHandle>(h);
}

// The picture's bytes as the scrap holds them; the picture is disposed of. False for none.
bool take_picture(PicHandle pic, std::vector<UInt8> *out)
{
    if (!pic)
        return false;
    // The bytes are copied out before KillPicture frees the handle they stand in.
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*pic);
    out->assign(p, p + GetHandleSize(reinterpret_cast<Handle>(pic)));
    KillPicture(pic);
    return true;
}

} // namespace

const std::vector<Scrap_Target> &scrap_targets() { return targets; }

const Scrap_Target *find_scrap_target(std::string_view name)
{
    // The pointer returned is into the constant table, so callers may keep it.
    for (const Scrap_Target &t : targets)
        if (name == t.name)
            return &t;
    return nullptr;
}

// --- Text ---

std::string scrap_text_to_utf8(std::string_view mac_roman)
{
    std::string lines;
    lines.reserve(mac_roman.size());
    each_line_to_lf(mac_roman, [&lines](UInt8 c) { lines += char(c); });
    return mac_roman_to_utf8(lines);
}

std::string scrap_text_to_latin1(std::string_view mac_roman)
{
    std::string out;
    out.reserve(mac_roman.size());
    each_line_to_lf(mac_roman, [&out](UInt8 c) {
        // Latin-1 codes equal the first 256 Unicode code points, so a value up to 0xFF is the byte
        // itself: Mac Roman 0x8E (e acute) is U+00E9 and gives 0xE9, while 0xA5 (a bullet) is
        // U+2022 and gives '?'.
        UInt32 u = mac_roman_to_unicode(c);
        out += u <= 0xFF ? char(u) : '?';
    });
    return out;
}

// Line ends and the closing zero can be handled on the raw UTF-8, because the bytes 0, LF and CR
// do not occur inside a longer sequence.
std::string scrap_text_from_utf8(std::string_view utf8) { return utf8_to_mac_roman(lines_to_cr(utf8)); }

std::string scrap_text_from_latin1(std::string_view latin1)
{
    std::string lines = lines_to_cr(latin1);
    std::string out;
    out.reserve(lines.size());
    for (char c : lines) {
        // The cast to UInt8 matters where char is signed: byte 0xE9 must be looked up as U+00E9,
        // not as a negative number.
        int m = unicode_to_mac_roman(UInt8(c));
        out += m < 0 ? '?' : char(m);
    }
    return out;
}

// --- Flavours ---

bool scrap_flavour_to_target(const Scrap_Target &target, const UInt8 *data, size_t size, std::vector<UInt8> *out)
{
    out->clear();
    switch (target.form) {
    case Target_Form::utf8_text:
        assign(out, scrap_text_to_utf8(as_text(data, size)));
        return true;
    case Target_Form::latin1_text:
        assign(out, scrap_text_to_latin1(as_text(data, size)));
        return true;
    case Target_Form::bytes:
        out->assign(data, data + size);
        return true;
    case Target_Form::pict_stream: {
        PicHandle pic = picture_of(data, size);
        if (!pic)
            return false;
        *out = pict_to_bytes(pic);
        KillPicture(pic);
        // The finished stream is checked, so a malformed 'PICT' flavour gives false. out then
        // still holds bytes, and callers must go by the result.
        return check_pict_bytes(out->data(), out->size()) == pict_ok;
    }
    case Target_Form::png_image: {
        PicHandle pic = picture_of(data, size);
        if (!pic)
            return false;
        OSErr err = picture_png_bytes(pic, kScrapImageMaxWidth, kScrapImageMaxHeight, out);
        KillPicture(pic);
        return err == noErr;
    }
    }
    return false;
}

bool scrap_flavour_from_target(const Scrap_Target &target, const UInt8 *data, size_t size, std::vector<UInt8> *out)
{
    out->clear();
    switch (target.form) {
    case Target_Form::utf8_text:
        assign(out, scrap_text_from_utf8(as_text(data, size)));
        return true;
    case Target_Form::latin1_text:
        assign(out, scrap_text_from_latin1(as_text(data, size)));
        return true;
    case Target_Form::bytes:
        out->assign(data, data + size);
        return true;
    case Target_Form::pict_stream: {
        // The check comes first, so that pict_from_bytes is handed only bytes that passed it.
        if (check_pict_bytes(data, size) != pict_ok)
            return false;
        return take_picture(pict_from_bytes(data, size), out);
    }
    case Target_Form::png_image: {
        OSErr err;
        // Failure shows as a null picture, which take_picture turns into false; err is not looked
        // at.
        return take_picture(picture_from_png(data, size, kScrapImageMaxWidth, kScrapImageMaxHeight, &err), out);
    }
    }
    return false;
}
