// The profile engine: the file is read into lines, looked up or edited, and written back whole
// through the atomic writer of the file module.
#include "toolbox/files/profile.h"

#include "toolbox/files/files.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Ini_File {
    std::vector<std::string> lines; // UTF-8, without their line breaks
    std::string newline = "\n";     // the file's own line ending, kept on rewrite
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a]))
        ++a;
    while (b > a && (is_blank(s[b - 1]) || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

void read_ini(const std::string &path, Ini_File *ini)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first)
                ini->newline = "\r\n";
        }
        first = false;
        ini->lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

bool write_ini(const std::string &path, const Ini_File &ini)
{
    std::string text;
    for (const std::string &line : ini.lines)
        text += line + ini.newline;
    FSSpec spec;
    OSErr err = path_to_fsspec(path, &spec);
    if (err != noErr && err != fnfErr)
        return false;
    return write_file_atomically(&spec, text.data(), long(text.size())) == noErr;
}

// Whether a name written into the file is found again as it stands: not empty, no control byte,
// no blank at either end, and no byte that ends it early (']' in a section's header, '=' in a
// key line) or makes its line something else (a key line opening with ';', '#' or '[').
bool name_reads_back(std::string_view name, bool section)
{
    if (name.empty() || is_blank(name.front()) || is_blank(name.back()))
        return false;
    for (char c : name)
        if (UInt8(c) < 0x20 || UInt8(c) == 0x7F || c == (section ? ']' : '='))
            return false;
    return section || (name[0] != ';' && name[0] != '#' && name[0] != '[');
}

// The section name of a header line, or false for any other line.
bool section_of(const std::string &line, std::string *name)
{
    std::string t = trim(line);
    if (t.size() < 2 || t[0] != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    *name = trim(std::string_view(t).substr(1, close - 1));
    return true;
}

// The key and value of a key line, or false for a comment, blank or unknown line.
bool key_of(const std::string &line, std::string *key, std::string *value)
{
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    *key = trim(std::string_view(t).substr(0, eq));
    if (value)
        *value = trim(std::string_view(t).substr(eq + 1));
    return !key->empty();
}

// The section's header line and the line after its last line ([header, end)); false when missing.
bool find_section(const Ini_File &ini, std::string_view section, size_t *header, size_t *end)
{
    std::string name;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (!section_of(ini.lines[i], &name) || !same_name(name, section))
            continue;
        size_t j = i + 1;
        while (j < ini.lines.size() && !section_of(ini.lines[j], &name))
            ++j;
        *header = i;
        *end = j;
        return true;
    }
    return false;
}

bool find_key(const Ini_File &ini, size_t header, size_t end, std::string_view key, size_t *line,
              std::string *value)
{
    std::string k;
    for (size_t i = header + 1; i < end; ++i)
        if (key_of(ini.lines[i], &k, value) && same_name(k, key)) {
            *line = i;
            return true;
        }
    return false;
}

// A text as the caller reads it: up to its first zero byte, which a damaged file may hold.
std::string zero_ended(std::string text)
{
    size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

UInt32 copy_out(const std::string &text, char *buffer, UInt32 size)
{
    if (!buffer || size == 0)
        return 0;
    const std::string mac = zero_ended(text);
    UInt32 n = UInt32(mac.size()) < size - 1 ? UInt32(mac.size()) : size - 1;
    mac.copy(buffer, n);
    buffer[n] = '\0';
    return n;
}

// A list of names, each zero-terminated, ended by a second zero, cut to fit size.
UInt32 copy_list(const std::vector<std::string> &names, char *buffer, UInt32 size)
{
    if (!buffer || size == 0)
        return 0;
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    UInt32 at = 0;
    for (const std::string &name : names) {
        std::string mac = zero_ended(utf8_to_mac_roman(name));
        if (at + mac.size() + 1 > size - 1) {
            // Cut short: as much of the name as fits before the two zeros. The names so far may
            // already end at size - 1, leaving no room at all.
            size_t room = at < size - 2 ? size - 2 - at : 0;
            mac.copy(buffer + at, std::min(room, mac.size()));
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        mac.copy(buffer + at, mac.size());
        at += UInt32(mac.size());
        buffer[at++] = '\0';
    }
    buffer[at] = '\0';
    return at;
}

std::string utf8_of(const char *mac) { return mac_roman_to_utf8(mac); }

// A value is one line of the file.
std::string one_line(std::string value)
{
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    for (char &c : value)
        if (c == '\n' || c == '\r')
            c = ' ';
    return value;
}

std::string program_folder()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    std::string path(buffer, size_t(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool make_folders(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

UInt32 GetPrivateProfileString(const char *section, const char *key, const char *default_value,
                               char *buffer, UInt32 size, const char *file_name)
{
    Ini_File ini;
    if (file_name)
        read_ini(file_name, &ini);
    std::string name, k;
    if (!section) {
        std::vector<std::string> sections;
        for (const std::string &line : ini.lines)
            if (section_of(line, &name))
                sections.push_back(name);
        return copy_list(sections, buffer, size);
    }
    size_t header = 0, end = 0;
    bool found_section = find_section(ini, utf8_of(section), &header, &end);
    if (!key) {
        std::vector<std::string> keys;
        if (found_section)
            for (size_t i = header + 1; i < end; ++i)
                if (key_of(ini.lines[i], &k, nullptr))
                    keys.push_back(k);
        return copy_list(keys, buffer, size);
    }
    std::string value;
    size_t line = 0;
    if (found_section && find_key(ini, header, end, utf8_of(key), &line, &value))
        return copy_out(utf8_to_mac_roman(value), buffer, size);
    std::string fallback = default_value ? default_value : "";
    while (!fallback.empty() && is_blank(fallback.back()))
        fallback.pop_back();
    return copy_out(fallback, buffer, size);
}

int GetPrivateProfileInt(const char *section, const char *key, int default_value, const char *file_name)
{
    if (!section || !key)
        return default_value;
    char text[256];
    if (GetPrivateProfileString(section, key, "", text, sizeof text, file_name) == 0)
        return default_value;
    const char *p = text;
    while (is_blank(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    long long n = 0;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        n = n * base + digit;
        if (n > 0xFFFFFFFFLL)
            n = 0xFFFFFFFFLL;
    }
    UInt32 bits = UInt32(negative ? -n : n); // wraps like the unsigned answer of the system call
    return int(bits);
}

bool WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file_name)
{
    if (!section)
        return true;
    if (!file_name)
        return false;
    Ini_File ini;
    read_ini(file_name, &ini);
    std::string sec = utf8_of(section);
    size_t header = 0, end = 0;
    bool found_section = find_section(ini, sec, &header, &end);
    if (!key) {
        if (!found_section)
            return true;
        ini.lines.erase(ini.lines.begin() + long(header), ini.lines.begin() + long(end));
        return write_ini(file_name, ini);
    }
    std::string k = utf8_of(key);
    if (value && (!name_reads_back(sec, true) || !name_reads_back(k, false)))
        return false; // it could never be read back
    size_t line = 0;
    std::string old;
    bool found_key = found_section && find_key(ini, header, end, k, &line, &old);
    if (!value) {
        if (!found_key)
            return true;
        ini.lines.erase(ini.lines.begin() + long(line));
        return write_ini(file_name, ini);
    }
    std::string v = one_line(utf8_of(value));
    if (found_key) {
        std::string spelled;
        key_of(ini.lines[line], &spelled, nullptr);
        ini.lines[line] = spelled + "=" + v;
    } else if (found_section) {
        // After the section's last key line, so that a blank line or comment ending it stays last.
        size_t at = header + 1;
        std::string any;
        for (size_t i = header + 1; i < end; ++i)
            if (key_of(ini.lines[i], &any, nullptr))
                at = i + 1;
        ini.lines.insert(ini.lines.begin() + long(at), k + "=" + v);
    } else {
        if (!ini.lines.empty() && !trim(ini.lines.back()).empty())
            ini.lines.push_back("");
        ini.lines.push_back("[" + sec + "]");
        ini.lines.push_back(k + "=" + v);
    }
    return write_ini(file_name, ini);
}

std::string settings_folder(const std::string &program_folder_given)
{
    std::string folder = program_folder_given.empty() ? program_folder() : program_folder_given;
    struct stat st {};
    if (!folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        access(folder.c_str(), W_OK) == 0)
        return folder;
    std::string config;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        config = std::string(xdg) + "/quorel";
    } else {
        const char *home = std::getenv("HOME");
        config = std::string(home && home[0] ? home : "/tmp") + "/.config/quorel";
    }
    make_folders(config);
    return config;
}

std::string settings_file_path(std::string_view file_name)
{
    return settings_folder() + "/" + std::string(file_name);
}
