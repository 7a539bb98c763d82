// The links folder and socket files: where the folder is, that it is made private and refused
// when it is not ours to use, which files a server may replace and which a client skips or
// removes, and that a peer of another user is turned away.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "links_support.h"
#include "toolbox/links/link_sockets.h"

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. A missing path gives
// 0, which is neither a socket nor any of the permission sets the tests expect.
mode_t mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A socket file at path: listening (answer its descriptor) or left with nobody listening (-1).
int socket_file(const std::string &path, bool listening)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short, so the path stays
    // zero-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
    if (listening && listen(fd, 4) == 0)
        return fd;
    // Closing the descriptor does not unlink the file, so the path stays behind as a socket that
    // refuses connections. That is how a server that died without cleaning up leaves it. A failed
    // listen ends here too and gives -1.
    close(fd);
    return -1;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next check reads it.
void write_file(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The server under test runs in this process, so its socket carries our own pid: pid 4321 gives
// "LinkTest.4321.sock".
std::string our_socket_name() { return "LinkTest." + std::to_string(getpid()) + ".sock"; }

TEST(LinkFolder, ItsPlaceFollowsTheRuntimeFolderElseTmp)
{
    Link_Folder folder;
    EXPECT_EQ(link_folder_path(), folder.root + "/quorel-links");
    // The effective user id keeps users apart in the shared /tmp: user 1000 gets
    // /tmp/quorel-links-1000.
    std::string fallback = "/tmp/quorel-links-" + std::to_string(geteuid());
    // A relative runtime folder counts as none, since it would move with the working directory.
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(link_folder_path(), fallback);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(link_folder_path(), fallback);
}

TEST(LinkFolder, IsMadePrivateAndTheServersSocketIsOwnerOnly)
{
    Link_Folder folder;
    Link_Server server;
    ASSERT_TRUE(start_link_server(server, 0));
    // The mask 07777 takes in the set-id and sticky bits as well, so the folder must have exactly
    // 0700 and nothing extra.
    EXPECT_EQ(mode_of(folder.folder) & 07777, 0700u);
    mode_t socket_mode = mode_of(folder.folder + "/" + our_socket_name());
    EXPECT_TRUE(S_ISSOCK(socket_mode));
    EXPECT_EQ(socket_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(folder.folder + "/" + our_socket_name()));

    chmod(folder.folder.c_str(), 0755); // loosened: tightened again when next used
    // A descriptor of zero or more means the folder was accepted, and the caller has to close it.
    // A negative answer is a refusal.
    int fd = open_link_folder();
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(mode_of(folder.folder) & 07777, 0700u);
    stop_link_server(server);
    EXPECT_FALSE(std::filesystem::exists(folder.folder + "/" + our_socket_name()));
}

TEST(LinkFolder, ASymbolicLinkOrAFileInItsPlaceIsRefused)
{
    for (bool as_link : {true, false}) {
        Link_Folder folder;
        std::string elsewhere = folder.root + "/elsewhere";
        std::filesystem::create_directory(elsewhere);
        if (as_link)
            std::filesystem::create_directory_symlink(elsewhere, folder.folder);
        else
            write_file(folder.folder, "not a folder");
        EXPECT_LT(open_link_folder(), 0);
        Link_Server server;
        EXPECT_FALSE(start_link_server(server, 0));
        // A failed start still leaves an instance that can be asked for its error, so the server
        // is stopped afterwards as usual.
        EXPECT_EQ(DdeGetLastError(server.instance), DMLERR_SYS_ERROR);
        stop_link_server(server);
        // In the link round this shows that nothing was created through the link in the folder it
        // leads to.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << as_link;
    }
}

TEST(LinkFolder, OurSocketNameIsTakenOverOnlyFromAStaleSocketOfOurs)
{
    Link_Folder folder;
    int fd = open_link_folder();
    ASSERT_GE(fd, 0);
    close(fd);
    std::string ours = folder.folder + "/" + our_socket_name();

    // An ordinary file sits at exactly the name the server needs. The start must fail rather than
    // delete it, and the text is read back to prove it was left alone.
    write_file(ours, "keep me");
    Link_Server refused;
    EXPECT_FALSE(start_link_server(refused, 0));
    EXPECT_EQ(DdeGetLastError(refused.instance), DMLERR_SYS_ERROR);
    stop_link_server(refused);
    EXPECT_EQ(read_file(ours), "keep me");

    std::filesystem::remove(ours);
    // Binding to a path that already exists fails, so the start below can succeed only if this
    // leftover is removed first.
    socket_file(ours, false); // left by an earlier process of our pid
    Link_Server server;
    ASSERT_TRUE(start_link_server(server, 0));
    // DdeInitialize takes a non-zero id as an instance to be initialised again, so the id is
    // cleared to get a new one.
    client_instance = 0;
    ASSERT_EQ(DdeInitialize(&client_instance, record_client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    HSZ service = DdeCreateStringHandle(client_instance, "LinkTest", CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(client_instance, "System", CP_WINANSI);
    // Connecting shows that the name now leads to the running server, which the mere presence of a
    // file would not.
    EXPECT_TRUE(DdeConnect(client_instance, service, topic, nullptr));
    DdeUninitialize(client_instance);
    stop_link_server(server);
}

TEST(LinkFolder, ClientsSkipWhatIsNotALiveSocketOfOursAndRemoveOnlyStaleSockets)
{
    Link_Folder folder;
    Link_Server server;
    ASSERT_TRUE(start_link_server(server, 0));
    // These three names parse as sockets of service LinkTest with made-up pids, so a client
    // looking for that service has to consider each. The fourth belongs to a longer service name
    // that begins the same, which a plain prefix match would wrongly accept.
    std::string stale = folder.folder + "/LinkTest.1.sock";
    std::string file = folder.folder + "/LinkTest.2.sock";
    std::string link = folder.folder + "/LinkTest.3.sock";
    std::string other_service = folder.folder + "/LinkTestOther.4.sock";
    socket_file(stale, false);
    write_file(file, "not a socket");
    // The link leads to a listener outside the folder; following it would leave a connection there.
    int decoy = socket_file(folder.root + "/decoy.sock", true);
    ASSERT_GE(decoy, 0);
    std::filesystem::create_symlink(folder.root + "/decoy.sock", link);
    int other = socket_file(other_service, true);

    client_instance = 0;
    ASSERT_EQ(DdeInitialize(&client_instance, record_client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    HSZ service = DdeCreateStringHandle(client_instance, "linktest", CP_WINANSI); // any case
    HSZ topic = DdeCreateStringHandle(client_instance, "System", CP_WINANSI);
    HCONV conv = DdeConnect(client_instance, service, topic, nullptr);
    EXPECT_TRUE(conv);

    // symlink_status looks at the entry itself, without following a link.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale))) << "stale socket removed";
    EXPECT_EQ(read_file(file), "not a socket");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // A listening socket turns readable when a connection is waiting to be accepted. With no wait,
    // a result of 0 means neither listener was contacted.
    pollfd p[2] = {{decoy, POLLIN, 0}, {other, POLLIN, 0}};
    EXPECT_EQ(poll(p, 2, 0), 0) << "nothing connected to the decoy or to another service";
    close(decoy);
    close(other);
    DdeUninitialize(client_instance);
    stop_link_server(server);
}

// Only root can become another user here; elsewhere the test is skipped.
TEST(LinkFolder, APeerOfAnotherUserIsTurnedAway)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    Link_Folder folder;
    Link_Server server;
    ASSERT_TRUE(start_link_server(server, 0));
    // Let the other user reach the socket; the server must still refuse it.
    chmod(folder.root.c_str(), 0755);
    std::string path = server_socket_path();
    // The server lives in the parent, which must go on pumping while the child plays the foreign
    // peer.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both modes are loosened while the child is still root. Search permission on the folder
        // and write permission on the socket are what connecting needs, so only the server's own
        // check is left to refuse it.
        chmod(link_folder_path().c_str(), 0711);
        chmod(path.c_str(), 0666);
        // The group goes first, because after setuid the child would no longer have the right to
        // change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(4);
        std::string connect_frame = link_frame('C', link_string("System"));
        // The server may already have closed the connection. MSG_NOSIGNAL turns that into an error
        // instead of a SIGPIPE that would kill the child before it can report.
        send(fd, connect_frame.data(), connect_frame.size(), MSG_NOSIGNAL);
        char byte;
        // An orderly close gives 0 and a reset gives -1, and both count as turned away. _exit
        // leaves without running the destructors or exit handlers of the copied test process.
        _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 1); // closed without an answer
    }
    // If the child never ends, the loop runs out and this stays -1. Its low seven bits are then
    // 127, so WIFEXITED is false and the test fails instead of hanging.
    int status = -1;
    for (int i = 0; i < 3000; i++) {
        pump_links();
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        wait_for_link_input(1);
    }
    ASSERT_TRUE(WIFEXITED(status));
    // Code 4 means the connection itself failed, so the server's check was never reached. Code 3,
    // a failed change of user, still fails below.
    if (WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "the other user cannot reach the test's folder";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The peer has to be dropped before its CONNECT frame is passed to the server's callback.
    EXPECT_FALSE(saw(server.calls, XTYP_CONNECT));
    stop_link_server(server);
}

} // namespace
