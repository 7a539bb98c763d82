// The folder and the local sockets that links go through. Every link socket lives in one folder
// of the user's ($XDG_RUNTIME_DIR/quorel-links, else /tmp/quorel-links-<uid>), made 0700 and
// checked to be a real folder of ours before each use. A server listens on
// <service>.<pid>.sock (0600); a client looks through the folder for the service's sockets. Only
// names this module makes, or reads from the folder and checks, become paths: a peer's text
// never does. Every socket is non-blocking, and a peer of another user is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// --- Names ---
constexpr std::size_t link_max_service = 63;
bool link_service_valid(std::string_view service); // 1-63 of A-Z a-z 0-9 _ . -
// Splits "<service>.<pid>.sock"; false for any other name (or a service breaking the rule).
bool parse_link_socket_name(std::string_view name, std::string *service, long *pid);

// --- The folder ---
std::string link_folder_path(); // where the folder is for this user and environment
// Opens the folder, making it when missing; tightens it to 0700 when it is ours. -1 when it is
// not a folder, is a symbolic link or belongs to another user.
int open_link_folder();

// --- Serving ---
struct Link_Listener {
    int fd = -1;
    std::string name; // file name inside the folder
    dev_t device = 0;
    ino_t inode = 0;
};

// Listens for the service on <service>.<our pid>.sock. An existing file of that name is replaced
// only when it is a socket of ours; anything else is left alone and the call fails. The socket is
// bound under a temporary name and renamed into place once it listens, so that a client never
// takes a socket still being set up for a stale one.
bool listen_for_service(std::string_view service, Link_Listener *out);
// Closes the socket and removes its file when the file is still the one it made.
void stop_listening(Link_Listener &listener);

enum class Accept_Result { none, accepted, refused };
// Takes one waiting connection; a peer of another user is refused (closed at once).
Accept_Result accept_link_peer(int listen_fd, int *peer_fd);

// --- Connecting ---
// The socket files of the service in the folder (service compared without ASCII case), sorted.
std::vector<std::string> service_socket_names(int folder, std::string_view service);
// Connects to one of them: -1 when it is not a socket of ours, nobody listens (a stale socket of
// ours is then removed), or the listener is of another user.
int connect_link_socket(int folder, const std::string &name);

bool peer_is_our_user(int fd);
