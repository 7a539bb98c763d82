#include "store/document/text_writer.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::FILE *text_file = nullptr;
std::vector<char> text_buffer; // kTextBufferSize bytes of text, a zero and a spare byte
int text_buffered = 0;
bool write_failed = false;

void flush_buffer()
{
    if (text_file && text_buffered > 0 &&
        std::fwrite(text_buffer.data(), 1, std::size_t(text_buffered), text_file) != std::size_t(text_buffered))
        write_failed = true;
    std::memset(text_buffer.data(), 0, text_buffer.size());
    text_buffered = 0;
}

} // namespace

bool text_file_open(const char *path)
{
    if (text_file || !path)
        return false; // one writer: the caller closes the open file first
    text_file = std::fopen(path, "wb");
    if (!text_file)
        return false;
    // A new file starts empty: text buffered while no file was open is not carried into it.
    text_buffer.assign(kTextBufferSize + 2, 0);
    text_buffered = 0;
    write_failed = false;
    return true;
}

int text_file_append(const char *text)
{
    if (!text)
        return text_buffered;
    if (text_buffer.empty()) {
        text_buffer.assign(kTextBufferSize + 2, 0);
        text_buffered = 0;
    }
    std::size_t length = std::strlen(text);
    while (length > 0) {
        std::size_t room = std::size_t(kTextBufferSize - text_buffered);
        std::size_t take = length < room ? length : room;
        std::memcpy(text_buffer.data() + text_buffered, text, take);
        text_buffered += int(take);
        text += take;
        length -= take;
        if (text_buffered < kTextBufferSize)
            break;
        flush_buffer();
    }
    return text_buffered;
}

// False when a write failed, so that an export cut short is not reported as done.
bool text_file_close()
{
    if (!text_file)
        return false;
    flush_buffer();
    bool ok = !write_failed;
    if (std::fflush(text_file) != 0 || std::ferror(text_file))
        ok = false;
    if (std::fclose(text_file) != 0)
        ok = false;
    text_file = nullptr;
    text_buffer.clear();
    text_buffer.shrink_to_fit();
    write_failed = false;
    return ok;
}

bool text_file_is_open()
{
    return text_file != nullptr;
}
