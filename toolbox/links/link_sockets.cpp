// The links' folder, the listening and connected sockets, and the checks on them.
#include "toolbox/links/link_sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int listen_backlog = 16;

// No slash is allowed, so a service cannot lead out of the folder. Dots alone do no more: ".."
// with pid 12 becomes the plain file name "...12.sock".
bool service_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

bool equal_ascii_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The address of a file in the folder: its full path when that fits, else the same file reached
// through the folder's open descriptor.
bool folder_address(int folder, const std::string &name, sockaddr_un *address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string path = link_folder_path() + "/" + name;
    // sun_path also needs room for the closing zero, hence >=. The short form goes through the
    // open folder, so the descriptor must stay open until the address has been used.
    if (path.size() >= sizeof address->sun_path)
        path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when the name in the folder is a socket (not a link to one) of our user.
bool our_socket_file(int folder, const std::string &name, struct stat *st)
{
    if (fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISSOCK(st->st_mode) && st->st_uid == geteuid();
}

void remove_if_our_socket(int folder, const std::string &name)
{
    struct stat st;
    if (our_socket_file(folder, name, &st))
        unlinkat(folder, name.c_str(), 0);
}

} // namespace

// --- Names ---

bool link_service_valid(std::string_view service)
{
    if (service.empty() || service.size() > link_max_service)
        return false;
    return std::all_of(service.begin(), service.end(), service_char);
}

bool parse_link_socket_name(std::string_view name, std::string *service, long *pid)
{
    constexpr std::string_view suffix = ".sock";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    std::string_view stem = name.substr(0, name.size() - suffix.size());
    // The last dot is the split, as a service may hold dots itself: "my.app.123.sock" gives
    // "my.app" and 123.
    std::size_t dot = stem.rfind('.');
    // At most nine digits, so n stays below a billion and fits a 32-bit long.
    if (dot == std::string_view::npos || dot + 1 == stem.size() || stem.size() - dot - 1 > 9)
        return false;
    long n = 0;
    for (char c : stem.substr(dot + 1)) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    std::string_view s = stem.substr(0, dot);
    // Also catches ".123.sock", whose service is empty. The outputs are written after this last
    // test, so a failure leaves them alone.
    if (!link_service_valid(s))
        return false;
    *service = std::string(s);
    *pid = n;
    return true;
}

// --- The folder ---

std::string link_folder_path()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value would make the folder depend on the working directory, so it is passed
    // over.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/quorel-links";
    return "/tmp/quorel-links-" + std::to_string(geteuid());
}

int open_link_folder()
{
    std::string path = link_folder_path();
    // An existing entry of whatever kind gets past this test; the open and fstat below decide
    // whether it will do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    // The checks that follow use this descriptor, so they judge the folder that was opened even if
    // the path changes meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// --- Serving ---

namespace {

// True for a name free to take, or taken by a socket of ours (stale: our pid is ours alone).
bool free_or_stale(int folder, const std::string &name)
{
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

int listen_in_folder(int folder, const std::string &name, const std::string &temporary, struct stat *made)
{
    sockaddr_un address;
    // Both names are checked before either is touched, so a foreign file stops the call with
    // nothing removed.
    if (!free_or_stale(folder, temporary) || !free_or_stale(folder, name) ||
        !folder_address(folder, temporary, &address))
        return -1;
    // bind fails on an existing path, so a leftover socket goes first. Having none is the usual
    // case, so the result is not looked at.
    unlinkat(folder, temporary.c_str(), 0);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // The order matters: mode and listen come before the name that clients look for appears. The
    // rename keeps the inode, so the stat taken before it identifies the final file, and it
    // replaces a stale socket in one step.
    if (fchmodat(folder, temporary.c_str(), 0600, 0) != 0 || listen(fd, listen_backlog) != 0 ||
        fstatat(folder, temporary.c_str(), made, AT_SYMLINK_NOFOLLOW) != 0 ||
        renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        unlinkat(folder, temporary.c_str(), 0);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool listen_for_service(std::string_view service, Link_Listener *out)
{
    if (!link_service_valid(service))
        return false;
    int folder = open_link_folder();
    if (folder < 0)
        return false;
    std::string stem = std::string(service) + "." + std::to_string(getpid());
    std::string name = stem + ".sock";
    struct stat made;
    int fd = listen_in_folder(folder, name, stem + ".new", &made);
    close(folder);
    if (fd < 0)
        return false;
    out->fd = fd;
    out->name = name;
    out->device = made.st_dev;
    out->inode = made.st_ino;
    return true;
}

void stop_listening(Link_Listener &listener)
{
    if (listener.fd < 0)
        return;
    int folder = open_link_folder();
    struct stat st;
    if (folder >= 0) {
        // A second listen for the service in this process uses the same name and replaces the
        // file; device and inode keep this call from removing the newer one.
        if (our_socket_file(folder, listener.name, &st) && st.st_dev == listener.device &&
            st.st_ino == listener.inode)
            unlinkat(folder, listener.name.c_str(), 0);
        close(folder);
    }
    close(listener.fd);
    listener.fd = -1;
}

Accept_Result accept_link_peer(int listen_fd, int *peer_fd)
{
    // On Linux an accepted socket does not inherit these flags from the listener. none covers
    // every failure, an empty queue included.
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return Accept_Result::none;
    if (!peer_is_our_user(fd)) {
        close(fd);
        return Accept_Result::refused;
    }
    *peer_fd = fd;
    return Accept_Result::accepted;
}

// --- Connecting ---

std::vector<std::string> service_socket_names(int folder, std::string_view service)
{
    std::vector<std::string> names;
    int again = dup(folder);
    if (again < 0)
        return names;
    DIR *dir = fdopendir(again);
    if (!dir) {
        // fdopendir takes the descriptor over only on success; after a failure it is still ours to
        // close.
        close(again);
        return names;
    }
    while (dirent *entry = readdir(dir)) {
        std::string s;
        long pid;
        // Names that do not parse, such as a ".new" socket being set up, are passed over. The name
        // is kept as spelt on disk, whatever case the caller used.
        if (parse_link_socket_name(entry->d_name, &s, &pid) && equal_ascii_nocase(s, service))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int connect_link_socket(int folder, const std::string &name)
{
    struct stat st;
    sockaddr_un address;
    if (!our_socket_file(folder, name, &st) || !folder_address(folder, name, &address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // Refused means that nobody listens behind the file, so it is stale; after other errors,
        // such as a full backlog, the file stays. errno is read before close, which could change
        // it.
        if (errno == ECONNREFUSED)
            remove_if_our_socket(folder, name);
        close(fd);
        return -1;
    }
    // Who owns the file and who listens on it are separate facts, so the process is checked as
    // well.
    if (!peer_is_our_user(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool peer_is_our_user(int fd)
{
    ucred cred;
    socklen_t size = sizeof cred;
    // The kernel supplies these credentials, not the peer. A failed or short answer counts as
    // another user.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == geteuid();
}
