#include "story/media/media_strings.h"

#include "shell/program/shell_utilities.h"
#include "toolbox/text.h"

#include <cstring>

std::string media_message(SInt16 item, const std::string &name)
{
    std::string text = string_list_text(kMediaMessages, item);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

bool full_mac_path(const std::string &utf8_path, Str255 out)
{
    const std::string mac = utf8_to_mac_roman(utf8_path);
    if (mac.empty() || mac.size() > 255)
        return false;
    out[0] = UInt8(mac.size());
    std::memcpy(out + 1, mac.data(), mac.size());
    return true;
}
