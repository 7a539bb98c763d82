/*
 * Fetches numbered texts through a replaceable source function, which starts out as the resource
 * file, and leaves an empty string wherever a text is missing.
 */
#include "engine/compiler/string_lists.h"

#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <cstring>

namespace {

// The string lists of the open resource files; an empty item counts as missing.
bool resource_file_source(short list, short item, Str255 out)
{
    GetIndString(out, list, item);
    return out[0] > 0;
}

String_List_Source g_source = resource_file_source;

} // namespace

bool get_string_list_item(short list, short item, Str255 out)
{
    // Cleared before the call for a source that fails without writing, and again afterwards for
    // one that fails after writing.
    out[0] = 0;
    if (!g_source(list, item, out)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool get_string_list_text(short list, short item, char *out, std::size_t size)
{
    // With no bytes there is no room even for the terminating zero.
    if (size == 0)
        return false;
    Str255 text;
    bool found = get_string_list_item(list, item, text);
    CopyPToCStr(text, out, Size(size));
    return found;
}

void set_string_list_source(String_List_Source source)
{
    g_source = source ? source : resource_file_source;
}
