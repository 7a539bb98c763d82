// The File Manager over POSIX calls: folder ids, spec records, reference numbers of open files,
// the file-type table and the replacement of documents through temporary files.
#include "toolbox/files/files.h"

#include "toolbox/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// --- Errors ---

OSErr error_of_errno(int e)
{
    // Several system errors share one File Manager code: an exceeded quota and a file grown too
    // large both count as a full disk. Whatever is not listed becomes ioErr, so the answer is an
    // error for every input.
    switch (e) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return vLckdErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    case EEXIST: return dupFNErr;
    case ENAMETOOLONG: return bdNamErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case EBUSY:
    case ENOTEMPTY: return fBsyErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
    }
}

// --- Folder ids ---

constexpr SInt32 kFirstFolderId = 100;
// An id is an index into this list plus kFirstFolderId, so entries are appended or rewritten in
// place; removing or reordering one would change what ids already handed out mean.
std::vector<std::string> g_folders;          // id kFirstFolderId + i
// The reverse of g_folders, from canonical path to id. Both must change together, as
// folder_id_of_path and follow_rename do.
std::map<std::string, SInt32> g_folder_ids;

// Asks the system at each call, so the default folder follows a change of working directory. Falls
// back to the root when the folder cannot be read, for instance because it was removed.
std::string current_folder()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return "/";
    return buffer;
}

// An empty name stands for the folder itself, and a slash already at the end is not doubled: "/"
// and "a" give "/a".
std::string join_path(const std::string &folder, const std::string &name)
{
    if (name.empty())
        return folder;
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Resolves links, "." and ".." so that one folder reached by different paths gets one id. False
// when the path does not resolve or is no folder; in the second case *out has been written all the
// same.
bool canonical_folder(const std::string &path, std::string *out)
{
    // With a null buffer realpath allocates the result, which is freed below once it has been
    // copied.
    char *real = realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    struct stat st {};
    bool is_dir = stat(real, &st) == 0 && S_ISDIR(st.st_mode);
    *out = real;
    std::free(real);
    return is_dir;
}

// --- Open files ---

struct Open_File {
    // Negative marks a free slot, which open_path may use again.
    int fd = -1;
    bool can_write = false;
    // Set by FSWrite and SetEOF. It tells FlushVol and FSClose that the file has changes to bring
    // to disk.
    bool written = false;
    // The read and write position, in bytes from the start. It is kept here rather than in the
    // descriptor, since reads and writes pass their offset explicitly.
    long mark = 0;
    std::string path;
    // Device and inode identify the file itself, so it is recognised when it is reached through
    // another path or a hard link.
    dev_t dev = 0;
    ino_t ino = 0;
};
// Slots are freed and reused but not erased, so the reference numbers of other open files stay
// right when one closes.
std::vector<Open_File> g_files;        // reference number = index + 1
std::vector<std::string> g_unflushed;  // closed files written since the last FlushVol
// Bytes that may still be written before a simulated full disk; -1 means no limit.
long g_write_limit = -1;

// The open file of a reference number, or null for a number out of range or a closed slot. The
// pointer goes into g_files, so it must not be kept across an open, which may grow the vector.
Open_File *open_file(SInt16 refNum)
{
    if (refNum < 1 || size_t(refNum) > g_files.size() || g_files[size_t(refNum) - 1].fd < 0)
        return nullptr;
    return &g_files[size_t(refNum) - 1];
}

// Looks for the file by device and inode among the open slots. With for_writing_only, files opened
// just for reading are passed over. refNum may be null and is set only on a match.
bool is_open(const struct stat &st, bool for_writing_only, SInt16 *refNum)
{
    for (size_t i = 0; i < g_files.size(); ++i) {
        const Open_File &f = g_files[i];
        if (f.fd >= 0 && f.dev == st.st_dev && f.ino == st.st_ino && (!for_writing_only || f.can_write)) {
            if (refNum)
                *refNum = SInt16(i + 1);
            return true;
        }
    }
    return false;
}

// Follows links, so it asks about the file behind the name. A path that cannot be examined counts
// as not open, which suits a document that does not exist yet.
bool path_is_open(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && is_open(st, false, nullptr);
}

// Brings a file or folder to disk as far as possible and drops errors. It is used on folders after
// a rename, because the new directory entry is stored in the folder, not in the file.
void fsync_path(const std::string &path, bool directory)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// As fsync_path, but answers 0 or the errno, for callers that must not go on until the contents
// are on disk.
int fsync_file_path(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The error is taken before close, which could overwrite errno.
    int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives
// ".".
std::string parent_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Renames old_path to new_path, refusing to replace an existing file.
int rename_no_replace(const std::string &old_path, const std::string &new_path)
{
    // The kernel checks and renames in one step here, so no other program can create the new name
    // in between.
    if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean that the file system or kernel lacks the flag, and the fallback below
    // takes over. Other errors, EEXIST among them, are the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    // lstat does not follow links, so even a link that leads nowhere counts as an existing name.
    if (lstat(new_path.c_str(), &st) == 0)
        return EEXIST;
    return rename(old_path.c_str(), new_path.c_str()) == 0 ? 0 : errno;
}

// Keeps the paths of open files and known folders right after a rename.
void follow_rename(const std::string &old_path, const std::string &new_path)
{
    for (Open_File &f : g_files)
        if (f.fd >= 0 && f.path == old_path)
            f.path = new_path;
    // The slash keeps siblings apart: renaming "/x/old" changes "/x/old/sub" but not "/x/older".
    std::string prefix = old_path + "/";
    for (size_t i = 0; i < g_folders.size(); ++i) {
        std::string &p = g_folders[i];
        if (p == old_path || p.compare(0, prefix.size(), prefix) == 0) {
            // The old key goes before the path is overwritten, because p is the key. The index
            // does not change, so specs that hold this id now lead to the renamed folder.
            g_folder_ids.erase(p);
            p = new_path + p.substr(old_path.size());
            g_folder_ids[p] = SInt32(kFirstFolderId + SInt32(i));
        }
    }
}

// --- File types ---

const File_Type_Entry kBuiltInTypes[] = {
    {FOUR_CC('q', 'r', 'l', 'm'), "QRM", "quorel doc (*.QRM)"},
    {FOUR_CC('V', 'K', 'M', '2'), "VKM", "VARNOK doc (*.VKM)"},
    {FOUR_CC('P', 'I', 'C', 'T'), "PCT", "Mac PICT (*.PCT)"},
    {FOUR_CC('T', 'E', 'X', 'T'), "TXT", "Text file (*.TXT)"},
    {FOUR_CC('M', 'o', 'o', 'V'), "MOV", "Movie file (*.MOV)"},
    {FOUR_CC('m', 'p', 'g', '4'), "MP4", "MPEG-4 movie (*.MP4)"},
    {FOUR_CC('M', '4', 'V', ' '), "M4V", "MPEG-4 movie (*.M4V)"},
    {FOUR_CC('P', 'N', 'G', 'f'), "PNG", "PNG image (*.PNG)"},
    {FOUR_CC('J', 'P', 'E', 'G'), "JPG", "JPEG image (*.JPG)"},
    {FOUR_CC('J', 'P', 'E', 'G'), "JPEG", "JPEG image (*.JPEG)"},
    {FOUR_CC('w', 'A', 'V', 'E'), "WAV", "WAVE file (*.WAV)"},
    {FOUR_CC('q', 'r', 'l', 'r'), "QRR", "quorel runner doc(*.QRR)"},
    {FOUR_CC('V', 'K', 'R', '2'), "VKR", "varnok runner doc(*.VKR)"},
    {FOUR_CC('A', 'L', 'L', '\0'), "*  ", "All files (*.*)"},
};
// The table in use. Searches take the first match, so order matters: for type JPEG, "JPG" comes
// before "JPEG" and is the extension given.
std::vector<File_Type_Entry> g_types(std::begin(kBuiltInTypes), std::end(kBuiltInTypes));

// Compares without regard to ASCII case by moving a-z down 32 to A-Z. Lengths must agree first, so
// "JPG" does not match "JPEG".
bool same_extension(const char *a, std::string_view b)
{
    size_t n = std::strlen(a);
    if (n != b.size())
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// A Pascal string has its length in byte 0 and its characters from byte 1, so the loop includes
// the length itself.
bool name_has_slash(ConstStringPtr name)
{
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == '/')
            return true;
    return false;
}

// Charges a write to the limit and cuts *count to what is left. With 100 left, a write of 30
// passes and leaves 70; a following write of 90 is cut to 70, leaves 0 and answers dskFulErr.
OSErr count_bytes_against_limit(long *count)
{
    if (g_write_limit < 0)
        return noErr;
    if (*count <= g_write_limit) {
        g_write_limit -= *count;
        return noErr;
    }
    *count = g_write_limit;
    g_write_limit = 0;
    return dskFulErr;
}

} // namespace

// --- Paths and spec records ---

SInt32 folder_id_of_path(std::string_view utf8_path)
{
    // Gives a folder its id, adding it on first sight. The same folder gets the same id each time;
    // 0 means the path is no reachable folder.
    std::string path(utf8_path);
    if (path.empty())
        path = ".";
    std::string canon;
    if (!canonical_folder(path, &canon))
        return 0;
    // The root has a fixed id of its own and is not entered in the table.
    if (canon == "/")
        return fsRtDirID;
    auto found = g_folder_ids.find(canon);
    if (found != g_folder_ids.end())
        return found->second;
    // Taken before the append, so it is the index the new entry is about to get.
    SInt32 id = kFirstFolderId + SInt32(g_folders.size());
    g_folders.push_back(canon);
    g_folder_ids[canon] = id;
    return id;
}

// Turns an id back into a path. Whether the folder still exists is not checked, so later calls on
// the path must be ready to fail.
bool folder_path_of_id(SInt16 vRefNum, SInt32 dirID, std::string *utf8_path)
{
    if (vRefNum != kDefaultVolume && vRefNum != kRootVolume)
        return false;
    // The default id is resolved at each call and means the current folder of that moment.
    if (dirID == kDefaultDirID) {
        *utf8_path = current_folder();
        return true;
    }
    if (dirID == fsRtDirID || dirID == fsRtParID) {
        *utf8_path = "/";
        return true;
    }
    // Only ids given out by folder_id_of_path are known; the lower bound also keeps the
    // subtraction from going negative.
    if (dirID < kFirstFolderId || size_t(dirID - kFirstFolderId) >= g_folders.size())
        return false;
    *utf8_path = g_folders[size_t(dirID - kFirstFolderId)];
    return true;
}

// Joins a folder id and a Mac Roman name into a UTF-8 path. A null or empty name gives the folder
// itself. The file need not exist.
OSErr full_path(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, std::string *utf8_path)
{
    if (vRefNum != kDefaultVolume && vRefNum != kRootVolume)
        return nsvErr;
    std::string leaf = name ? mac_roman_to_utf8(pstring_to_string(name)) : std::string();
    // A name that begins with a slash is a whole path, and dirID is then not looked at, not even
    // when it is invalid.
    if (!leaf.empty() && leaf[0] == '/') {
        *utf8_path = leaf;
        return noErr;
    }
    std::string folder;
    if (!folder_path_of_id(vRefNum, dirID, &folder))
        return dirNFErr;
    *utf8_path = join_path(folder, leaf);
    return noErr;
}

// Splits a path into parent folder id and Mac Roman name. The parent must exist, but the file need
// not: fnfErr comes with a complete spec, ready for creating the file.
OSErr path_to_fsspec(std::string_view utf8_path, FSSpec *spec)
{
    std::string path(utf8_path);
    if (path.empty())
        return bdNamErr;
    // Trailing slashes would leave an empty name; a lone "/" is kept as the root.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.find_last_of('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // "." and ".." are not names within a parent, so they are resolved to the real folder first,
    // and that path is split instead.
    if (leaf == "." || leaf == "..") {
        std::string canon;
        if (!canonical_folder(path, &canon))
            return dirNFErr;
        path = canon;
    }
    spec->vRefNum = kRootVolume;
    // The root has no parent folder, so it is marked by fsRtParID, which fsspec_to_path
    // recognises.
    if (path == "/") {
        spec->parID = fsRtParID;
        string_to_pstring("/", spec->name);
        return noErr;
    }
    // Searched again, since path may have been replaced by its canonical form above.
    slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string mac = utf8_to_mac_roman(leaf);
    // The length byte of a Pascal string reaches 255. The test is on the Mac Roman form, which can
    // be shorter than the UTF-8 one.
    if (mac.size() > 255)
        return bdNamErr;
    SInt32 id = folder_id_of_path(parent);
    if (id == 0)
        return dirNFErr;
    spec->parID = id;
    string_to_pstring(mac, spec->name);
    struct stat st {};
    // By now the spec is filled in; this only decides the result code. A link counts as existing
    // even when its target is missing.
    if (lstat(path.c_str(), &st) == 0)
        return noErr;
    return errno == ENOENT ? OSErr(fnfErr) : error_of_errno(errno);
}

// Normalises a volume, folder and name into a spec: a name with folders in it ends up as the id of
// its last folder and the bare leaf. fnfErr still leaves a usable spec.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, FSSpec *spec)
{
    std::string path;
    OSErr err = full_path(vRefNum, dirID, name, &path);
    if (err != noErr)
        return err;
    return path_to_fsspec(path, spec);
}

OSErr fsspec_to_path(const FSSpec *spec, std::string *utf8_path)
{
    // This parent id marks the root itself, so volume and name are not consulted.
    if (spec->parID == fsRtParID) {
        *utf8_path = "/";
        return noErr;
    }
    return full_path(spec->vRefNum, spec->parID, spec->name, utf8_path);
}

// --- File types by extension ---

void set_file_type_table(const File_Type_Entry *entries)
{
    // The entries are copied, so the caller's table need not outlive the call. Null brings back
    // the built-in types; otherwise an entry of type 0 ends the list.
    g_types.clear();
    if (!entries) {
        g_types.assign(std::begin(kBuiltInTypes), std::end(kBuiltInTypes));
        return;
    }
    for (const File_Type_Entry *e = entries; e->type != 0; ++e) {
        File_Type_Entry copy = *e;
        // same_extension and extension_of_type read up to the terminating zero, so one is forced
        // in case an entry fills its whole array.
        copy.extension[sizeof copy.extension - 1] = '\0';
        copy.filter[sizeof copy.filter - 1] = '\0';
        g_types.push_back(copy);
    }
}

OSType file_type_of_name(std::string_view name)
{
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos)
        return FOUR_CC('?', '?', '?', '?');
    std::string_view ext = name.substr(dot + 1);
    for (const File_Type_Entry &e : g_types)
        if (same_extension(e.extension, ext))
            return e.type;
    return FOUR_CC('?', '?', '?', '?');
}

// The first entry of the type decides; an unknown type gives an empty string.
std::string extension_of_type(OSType type)
{
    for (const File_Type_Entry &e : g_types)
        if (e.type == type)
            return e.extension;
    return std::string();
}

int file_type_count() { return int(g_types.size()); }
// An index out of range throws std::out_of_range. The reference holds until set_file_type_table
// rebuilds the table.
const File_Type_Entry &file_type_at(int index) { return g_types.at(size_t(index)); }

namespace {

OSErr finfo_of_path(const std::string &path, FInfo *info)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return error_of_errno(errno);
    if (S_ISDIR(st.st_mode))
        return fnfErr;
    *info = FInfo{};
    info->fdType = file_type_of_name(path);
    info->fdCreator = FOUR_CC('?', '?', '?', '?');
    return noErr;
}

} // namespace

OSErr HGetFInfo(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, FInfo *info)
{
    std::string path;
    OSErr err = full_path(vRefNum, dirID, name, &path);
    return err != noErr ? err : finfo_of_path(path, info);
}

OSErr GetFInfo(ConstStringPtr name, SInt16 vRefNum, FInfo *info) { return HGetFInfo(vRefNum, 0, name, info); }

OSErr FSpGetFInfo(const FSSpec *spec, FInfo *info)
{
    std::string path;
    OSErr err = fsspec_to_path(spec, &path);
    return err != noErr ? err : finfo_of_path(path, info);
}

// --- Opening, reading and writing ---

namespace {

// Whether a name is a file the program may open: noErr for a regular file; fnfErr when nothing is
// there, paramErr for anything else (a folder, FIFO, device or socket), whose opening or reading
// could hold the program for good.
OSErr regular_file_status(const std::string &path, struct stat *st)
{
    // *st is filled in even when the answer is paramErr, so that open_path can tell a folder from
    // a device.
    if (stat(path.c_str(), st) != 0)
        return error_of_errno(errno);
    return S_ISREG(st->st_mode) ? OSErr(noErr) : OSErr(paramErr);
}

// Opens a file that regular_file_status passed, without blocking, and checks the descriptor
// itself again (the name may have changed hands in between); the descriptor in blocking mode, or
// -1 with the reason.
int open_without_blocking(const std::string &path, int flags, struct stat *st, OSErr *err)
{
    // Without O_NONBLOCK, opening a FIFO for reading would wait until something opened it for
    // writing.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *err = error_of_errno(errno);
        return -1;
    }
    // fstat looks at what was really opened, and its result replaces the earlier one in *st, so
    // the device and inode recorded later belong to this descriptor.
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        *err = paramErr;
        return -1;
    }
    // The flag was needed only for the opening itself.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *err = noErr;
    return fd;
}

// Opens a file and gives it a slot. fsRdPerm asks for reading only; other permissions ask for
// writing as well. *refNum is 0 on failure, except with opWrErr.
OSErr open_path(const std::string &path, SInt8 permission, SInt16 *refNum)
{
    *refNum = 0;
    struct stat st {};
    OSErr err = regular_file_status(path, &st);
    if (err != noErr)
        return err == paramErr && S_ISDIR(st.st_mode) ? OSErr(fnfErr) : err;
    bool want_write = permission != fsRdPerm;
    // A file has at most one writer here. The caller gets opWrErr together with the number of the
    // copy already open for writing; opening for reading beside it is allowed.
    if (want_write && is_open(st, true, refNum))
        return opWrErr;
    *refNum = 0;
    int fd = open_without_blocking(path, want_write ? O_RDWR : O_RDONLY, &st, &err);
    bool can_write = want_write;
    // Only fsCurPerm settles for reading when writing is denied or the volume is read-only.
    // FSWrite will then answer wrPermErr.
    if (fd < 0 && permission == fsCurPerm && (err == permErr || err == vLckdErr)) {
        fd = open_without_blocking(path, O_RDONLY, &st, &err);
        can_write = false;
    }
    if (fd < 0)
        return err;
    size_t slot = 0;
    // The lowest free slot is taken, so the number of a closed file may soon name another one.
    while (slot < g_files.size() && g_files[slot].fd >= 0)
        ++slot;
    // The number is slot + 1 and must fit in an SInt16, so slot 32766, number 32767, is the last.
    if (slot >= size_t(SHRT_MAX)) {
        close(fd);
        return tmfoErr;
    }
    if (slot == g_files.size())
        g_files.emplace_back();
    Open_File &f = g_files[slot];
    f = Open_File{};
    f.fd = fd;
    f.can_write = can_write;
    f.path = path;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    *refNum = SInt16(slot + 1);
    return noErr;
}

} // namespace

// Opens for reading outside the table: the caller owns the descriptor and must close it, and
// is_open does not know of it. -1 on failure; err may be null.
int open_regular_file(const std::string &utf8_path, OSErr *err)
{
    OSErr ignored = noErr;
    if (!err)
        err = &ignored;
    struct stat st {};
    *err = regular_file_status(utf8_path, &st);
    return *err == noErr ? open_without_blocking(utf8_path, O_RDONLY, &st, err) : -1;
}

std::FILE *open_regular_file_stream(const std::string &utf8_path, OSErr *err)
{
    OSErr ignored = noErr;
    if (!err)
        err = &ignored;
    const int fd = open_regular_file(utf8_path, err);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes both. On failure it still
    // belongs to this function, which closes it.
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        *err = memFullErr;
    }
    return f;
}

OSErr HOpen(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, SInt8 permission, SInt16 *refNum)
{
    std::string path;
    OSErr err = full_path(vRefNum, dirID, name, &path);
    if (err != noErr)
        return err;
    return open_path(path, permission, refNum);
}

OSErr HOpenDF(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, SInt8 permission, SInt16 *refNum)
{
    return HOpen(vRefNum, dirID, name, permission, refNum);
}

OSErr FSOpen(ConstStringPtr name, SInt16 vRefNum, SInt16 *refNum)
{
    // fsCurPerm: reading and writing where allowed, else reading only.
    return HOpen(vRefNum, kDefaultDirID, name, fsCurPerm, refNum);
}

OSErr FSpOpenDF(const FSSpec *spec, SInt8 permission, SInt16 *refNum)
{
    std::string path;
    OSErr err = fsspec_to_path(spec, &path);
    if (err != noErr)
        return err;
    return open_path(path, permission, refNum);
}

OSErr FSClose(SInt16 refNum)
{
    Open_File *f = open_file(refNum);
    if (!f)
        return rfNumErr;
    // The path must be saved before the slot is cleared, so that FlushVol can still sync the file.
    // Each path is listed once.
    if (f->written && std::find(g_unflushed.begin(), g_unflushed.end(), f->path) == g_unflushed.end())
        g_unflushed.push_back(f->path);
    // The slot is freed whatever close answers; the number is invalid afterwards even with ioErr.
    int rc = close(f->fd);
    *f = Open_File{};
    return rc == 0 ? noErr : ioErr;
}

// count holds the bytes wanted going in and the bytes read coming out. In a 10-byte file with the
// mark at 6, asking for 8 gives 4, moves the mark to 10 and answers eofErr.
OSErr FSRead(SInt16 refNum, long *count, void *buffer)
{
    Open_File *f = open_file(refNum);
    if (!f) {
        *count = 0;
        return rfNumErr;
    }
    if (*count < 0) {
        *count = 0;
        return paramErr;
    }
    long wanted = *count, done = 0;
    char *out = static_cast<char *>(buffer);
    while (done < wanted) {
        // One call may return less than was asked, so the loop goes on from where the last one
        // ended. The mark itself moves only at the end.
        ssize_t n = pread(f->fd, out + done, size_t(wanted - done), f->mark + done);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the error are kept: count and mark both include them.
        if (n < 0) {
            f->mark += done;
            *count = done;
            return ioErr;
        }
        if (n == 0)
            break;
        done += long(n);
    }
    f->mark += done;
    *count = done;
    return done < wanted ? eofErr : noErr;
}

// count goes in as the bytes to write and comes out as the bytes written, which can be more than 0
// even with an error. Writing past the end makes the file longer.
OSErr FSWrite(SInt16 refNum, long *count, const void *buffer)
{
    Open_File *f = open_file(refNum);
    if (!f) {
        *count = 0;
        return rfNumErr;
    }
    if (!f->can_write) {
        *count = 0;
        return wrPermErr;
    }
    if (*count < 0) {
        *count = 0;
        return paramErr;
    }
    long wanted = *count;
    // This may shorten wanted. The part that fits is still written, and dskFulErr is reported
    // afterwards, as on a disk that fills up.
    OSErr limit_err = count_bytes_against_limit(&wanted);
    long done = 0;
    const char *in = static_cast<const char *>(buffer);
    OSErr err = noErr;
    while (done < wanted) {
        ssize_t n = pwrite(f->fd, in + done, size_t(wanted - done), f->mark + done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is treated as a full disk; going on would loop forever.
        if (n <= 0) {
            err = n < 0 ? error_of_errno(errno) : OSErr(dskFulErr);
            break;
        }
        done += long(n);
    }
    if (done > 0)
        f->written = true;
    f->mark += done;
    *count = done;
    // A real write error comes before the simulated one.
    return err != noErr ? err : limit_err;
}

// Asks the system each time, so the size includes everything written so far.
OSErr GetEOF(SInt16 refNum, long *logEOF)
{
    Open_File *f = open_file(refNum);
    if (!f)
        return rfNumErr;
    struct stat st {};
    if (fstat(f->fd, &st) != 0)
        return ioErr;
    *logEOF = long(st.st_size);
    return noErr;
}

// Moves the mark, which stays between 0 and the end of the file. With 100 bytes and the mark at
// 40, fsFromMark with 70 aims at 110: the mark stops at 100 and the answer is eofErr.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff)
{
    Open_File *f = open_file(refNum);
    if (!f)
        return rfNumErr;
    long eof = 0;
    if (GetEOF(refNum, &eof) != noErr)
        return ioErr;
    long pos;
    switch (posMode) {
    // posOff is ignored in this mode.
    case fsAtMark: return noErr;
    case fsFromStart: pos = posOff; break;
    case fsFromLEOF: pos = eof + posOff; break;
    case fsFromMark: pos = f->mark + posOff; break;
    default: return paramErr;
    }
    // A target before the start is refused and the mark stays where it was, unlike one past the
    // end.
    if (pos < 0)
        return posErr;
    if (pos > eof) {
        f->mark = eof;
        return eofErr;
    }
    f->mark = pos;
    return noErr;
}

OSErr GetFPos(SInt16 refNum, long *filePos)
{
    Open_File *f = open_file(refNum);
    if (!f)
        return rfNumErr;
    *filePos = f->mark;
    return noErr;
}

// Cuts or lengthens the file; new bytes read as zeros. The mark moves only when the cut would
// leave it beyond the end.
OSErr SetEOF(SInt16 refNum, long logEOF)
{
    Open_File *f = open_file(refNum);
    if (!f)
        return rfNumErr;
    if (!f->can_write)
        return wrPermErr;
    if (logEOF < 0)
        return posErr;
    long eof = 0;
    if (GetEOF(refNum, &eof) != noErr)
        return ioErr;
    // Only growth counts against the write limit. It is not done in part: when it does not fit,
    // the file keeps its size.
    if (logEOF > eof) {
        long growth = logEOF - eof;
        if (count_bytes_against_limit(&growth) != noErr)
            return dskFulErr;
    }
    if (ftruncate(f->fd, off_t(logEOF)) != 0)
        return error_of_errno(errno);
    f->written = true;
    if (f->mark > logEOF)
        f->mark = logEOF;
    return noErr;
}

// The path the file was opened under, or its new one after a rename of the file through this
// layer.
bool path_of_open_file(SInt16 refNum, std::string *utf8_path)
{
    Open_File *f = open_file(refNum);
    if (!f)
        return false;
    *utf8_path = f->path;
    return true;
}

// --- Creating, deleting, renaming ---

namespace {

OSErr create_path(const std::string &path)
{
    // O_EXCL makes testing and creating one step: an existing name, even a dangling link, gives
    // dupFNErr and is left alone.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // As the file is about to be created, ENOENT can only mean a missing part of the path before
    // it, so dirNFErr is the fitting answer.
    if (fd < 0)
        return errno == ENOENT ? OSErr(dirNFErr) : error_of_errno(errno);
    close(fd);
    return noErr;
}

OSErr delete_path(const std::string &path)
{
    struct stat st {};
    // lstat, so that deleting a link removes the link and not the file it names.
    if (lstat(path.c_str(), &st) != 0)
        return error_of_errno(errno);
    // rmdir takes only empty folders; one with contents usually comes back as fBsyErr.
    if (S_ISDIR(st.st_mode))
        return rmdir(path.c_str()) == 0 ? OSErr(noErr) : error_of_errno(errno);
    if (is_open(st, false, nullptr))
        return fBsyErr;
    return unlink(path.c_str()) == 0 ? OSErr(noErr) : error_of_errno(errno);
}

// Renames within the same folder. An open file may be renamed: its descriptor stays good and
// follow_rename corrects the stored path.
OSErr rename_path(const std::string &path, ConstStringPtr newName)
{
    // A slash in the new name would move the file to another folder.
    if (!newName || newName[0] == 0 || name_has_slash(newName))
        return bdNamErr;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return error_of_errno(errno);
    std::string target = join_path(parent_of(path), mac_roman_to_utf8(pstring_to_string(newName)));
    // Without this, renaming a file to its own name would fail as a duplicate.
    if (target == path)
        return noErr;
    int e = rename_no_replace(path, target);
    if (e != 0)
        return error_of_errno(e);
    follow_rename(path, target);
    return noErr;
}

OSErr spec_path(const FSSpec *spec, std::string *path) { return fsspec_to_path(spec, path); }

} // namespace

OSErr HCreate(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, OSType creator, OSType fileType)
{
    // An empty name would stand for the folder itself. Creator and file type are not stored, as
    // the type is read from the extension later.
    if (!name || name[0] == 0)
        return bdNamErr;
    std::string path;
    OSErr err = full_path(vRefNum, dirID, name, &path);
    return err != noErr ? err : create_path(path);
}

OSErr Create(ConstStringPtr name, SInt16 vRefNum, OSType creator, OSType fileType)
{
    return HCreate(vRefNum, kDefaultDirID, name, creator, fileType);
}

OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, SInt16 scriptTag)
{
    std::string path;
    OSErr err = spec_path(spec, &path);
    return err != noErr ? err : create_path(path);
}

OSErr DirCreate(SInt16 vRefNum, SInt32 parentDirID, ConstStringPtr name, SInt32 *createdDirID)
{
    if (!name || name[0] == 0)
        return bdNamErr;
    std::string path;
    OSErr err = full_path(vRefNum, parentDirID, name, &path);
    if (err != noErr)
        return err;
    // The permissions are narrowed by the process's umask, as for new files.
    if (mkdir(path.c_str(), 0777) != 0)
        return errno == ENOENT ? OSErr(dirNFErr) : error_of_errno(errno);
    // The new folder gets an id only when the caller asks for one.
    if (createdDirID)
        *createdDirID = folder_id_of_path(path);
    return noErr;
}

OSErr FSpDirCreate(const FSSpec *spec, SInt16 scriptTag, SInt32 *createdDirID)
{
    return DirCreate(spec->vRefNum, spec->parID, spec->name, createdDirID);
}

OSErr HDelete(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name)
{
    std::string path;
    OSErr err = full_path(vRefNum, dirID, name, &path);
    return err != noErr ? err : delete_path(path);
}

OSErr FSDelete(ConstStringPtr name, SInt16 vRefNum) { return HDelete(vRefNum, kDefaultDirID, name); }

OSErr FSpDelete(const FSSpec *spec)
{
    std::string path;
    OSErr err = spec_path(spec, &path);
    return err != noErr ? err : delete_path(path);
}

OSErr HRename(SInt16 vRefNum, SInt32 dirID, ConstStringPtr oldName, ConstStringPtr newName)
{
    std::string path;
    OSErr err = full_path(vRefNum, dirID, oldName, &path);
    return err != noErr ? err : rename_path(path, newName);
}

OSErr Rename(ConstStringPtr oldName, SInt16 vRefNum, ConstStringPtr newName)
{
    return HRename(vRefNum, kDefaultDirID, oldName, newName);
}

OSErr FSpRename(const FSSpec *spec, ConstStringPtr newName)
{
    std::string path;
    OSErr err = spec_path(spec, &path);
    return err != noErr ? err : rename_path(path, newName);
}

// Swaps two files in one step, so that each name gets the other's contents and neither is missing
// at any moment. paramErr also says that the file system cannot do it, which lets the caller
// choose another way.
OSErr FSpExchangeFiles(const FSSpec *source, const FSSpec *dest)
{
    std::string a, b;
    OSErr err = spec_path(source, &a);
    if (err == noErr)
        err = spec_path(dest, &b);
    if (err != noErr)
        return err;
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return error_of_errno(errno);
    if (S_ISDIR(sa.st_mode) || S_ISDIR(sb.st_mode))
        return paramErr;
    // An open slot would go on with its old file while its path named the other one.
    if (is_open(sa, false, nullptr) || is_open(sb, false, nullptr))
        return fBsyErr;
    // A rename cannot cross file systems.
    if (sa.st_dev != sb.st_dev)
        return paramErr;
    // Both contents go to disk before the names change, so a crash after the swap does not leave a
    // name on unwritten data.
    int e = fsync_file_path(a);
    if (e == 0)
        e = fsync_file_path(b);
    if (e != 0)
        return error_of_errno(e);
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return (errno == EINVAL || errno == ENOSYS || errno == EXDEV) ? OSErr(paramErr) : error_of_errno(errno);
    // The swap itself is stored in the folders; a shared folder is synced once.
    fsync_path(parent_of(a), true);
    if (parent_of(b) != parent_of(a))
        fsync_path(parent_of(b), true);
    return noErr;
}

OSErr replace_with_temporary(const FSSpec *document, const FSSpec *temporary)
{
    // The same folder is required so that the rename below stays within one file system and
    // replaces the document in one step.
    if (document->vRefNum != temporary->vRefNum || document->parID != temporary->parID)
        return paramErr;
    std::string doc, temp;
    OSErr err = spec_path(document, &doc);
    if (err == noErr)
        err = spec_path(temporary, &temp);
    if (err != noErr)
        return err;
    struct stat st {};
    if (stat(temp.c_str(), &st) != 0)
        return error_of_errno(errno);
    if (!S_ISREG(st.st_mode))
        return paramErr;
    // Neither file may be open through this layer. The document may be missing, which counts as
    // not open.
    if (is_open(st, false, nullptr) || path_is_open(doc))
        return fBsyErr;
    // The order matters: data first, then the name. Renaming first could leave the document empty
    // or incomplete after a crash.
    int e = fsync_file_path(temp);
    if (e != 0)
        return error_of_errno(e);
    // Until this call the old document is whole; after it the name leads to the new one.
    if (rename(temp.c_str(), doc.c_str()) != 0)
        return error_of_errno(errno);
    fsync_path(parent_of(doc), true);
    return noErr;
}

namespace {

// The file a document names: a symbolic link is followed, so that a save replaces the file it
// names and the link stays. Its spec and path.
OSErr real_document(const FSSpec *given, FSSpec *real_spec, std::string *doc)
{
    OSErr err = spec_path(given, doc);
    if (err != noErr)
        return err;
    *real_spec = *given;
    // realpath fails for a document that does not exist yet; the given spec and path then stand.
    if (char *real = realpath(doc->c_str(), nullptr)) {
        const std::string real_path = real;
        std::free(real);
        // The spec is rebuilt only when a link was followed, so that scratch files are placed
        // beside the real file, in its folder.
        if (real_path != *doc) {
            err = path_to_fsspec(real_path, real_spec);
            if (err != noErr)
                return err;
            *doc = real_path;
        }
    }
    return noErr;
}

// The FSSpec of a save's scratch file beside the document, for its attempt: the document's name
// without an extension of up to three characters, then ".st$", ".s$$" or a numbered form.
FSSpec scratch_spec(const FSSpec *document, int attempt)
{
    // The name is cut in its Mac Roman form, where one byte is one character.
    std::string base = pstring_to_string(document->name);
    size_t dot = base.find_last_of('.');
    // The count includes the dot: "report.vkm" has 10 - 6 = 4 and becomes "report", while
    // "photo.jpeg" has 10 - 5 = 5 and stays whole. A dot at the start is part of the name.
    if (dot != std::string::npos && dot > 0 && base.size() - dot <= 4)
        base.resize(dot);
    // Leaves room for the suffix within the 255 bytes of the name.
    if (base.size() > 240)
        base.resize(240);
    // Volume and parent id come from the document, which replace_with_temporary insists on.
    FSSpec temp = *document;
    string_to_pstring(base + (attempt == 0 ? ".st$" : attempt == 1 ? ".s$$" : "." + std::to_string(attempt) + "$"),
                      temp.name);
    return temp;
}

} // namespace

// Deletes scratch files that an interrupted save left beside the document. Only the two fixed
// names are tried, and left_by_save decides from the first bytes whether the file is one of ours;
// errors just skip a file.
void remove_stale_scratch(const FSSpec *given, bool (*left_by_save)(const UInt8 *head, long size))
{
    FSSpec document{};
    std::string doc;
    struct stat doc_stat {};
    if (!given || !left_by_save || real_document(given, &document, &doc) != noErr)
        return;
    const bool doc_exists = stat(doc.c_str(), &doc_stat) == 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FSSpec temp = scratch_spec(&document, attempt);
        std::string path;
        struct stat st {};
        // lstat and the regular-file test leave links alone.
        if (spec_path(&temp, &path) != noErr || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The document can itself bear a scratch name: for "a.st$" the first attempt gives "a.st$"
        // again. Comparing device and inode keeps it from being deleted.
        const bool the_document = doc_exists && st.st_dev == doc_stat.st_dev && st.st_ino == doc_stat.st_ino;
        if (the_document || is_open(st, false, nullptr))
            continue;
        UInt8 head[kScratchHeadBytes] = {};
        OSErr err = noErr;
        const int fd = open_regular_file(path, &err);
        if (fd < 0)
            continue;
        // A short file fills only part of head, so the callback is given the number of bytes
        // really read, which may be 0.
        const ssize_t got = read(fd, head, sizeof head);
        close(fd);
        if (got >= 0 && left_by_save(head, long(got)))
            unlink(path.c_str());
    }
}

// Writes the data to a new scratch file and renames it over the document. On failure the old
// document is unchanged and the scratch file is removed.
OSErr write_file_atomically(const FSSpec *given, const void *data, long size)
{
    if (size < 0)
        return paramErr;
    FSSpec real_spec{};
    std::string doc;
    OSErr err = real_document(given, &real_spec, &doc);
    if (err != noErr)
        return err;
    const FSSpec *document = &real_spec;
    struct stat doc_stat {};
    bool doc_exists = stat(doc.c_str(), &doc_stat) == 0;
    // A folder or device of that name must not be replaced by a file.
    if (doc_exists && !S_ISREG(doc_stat.st_mode))
        return paramErr;

    // The first name of the forms that does not exist yet.
    FSSpec temp = *document;
    std::string temp_path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = scratch_spec(document, attempt);
        err = spec_path(&temp, &temp_path);
        if (err != noErr)
            return err;
        // Creating the file is also the test for a free name. Only dupFNErr leads to the next
        // attempt; when all 100 names are taken it is the final answer.
        err = create_path(temp_path);
        if (err != dupFNErr)
            break;
    }
    if (err != noErr)
        return err;
    // The new file takes over the document's permission bits, which the rename would otherwise
    // lose.
    if (doc_exists)
        chmod(temp_path.c_str(), doc_stat.st_mode & 07777);

    SInt16 ref = 0;
    err = FSpOpenDF(&temp, fsRdWrPerm, &ref);
    if (err == noErr) {
        // A copy, because FSWrite changes its count. A short write needs no check of its own,
        // since FSWrite reports it as an error.
        long count = size;
        err = FSWrite(ref, &count, data);
        // Closed after a failed write too, and before the replacement, which refuses open files.
        // The first error is the one kept.
        OSErr close_err = FSClose(ref);
        if (err == noErr)
            err = close_err;
    }
    if (err == noErr)
        err = replace_with_temporary(document, &temp);
    if (err != noErr) {
        // Reached only while the document still has its old contents, so dropping the scratch file
        // completes the retreat.
        unlink(temp_path.c_str());
        return err;
    }
    // FSClose listed the scratch path for FlushVol. The file has been synced and no longer has
    // that name, so the entry goes.
    for (auto it = g_unflushed.begin(); it != g_unflushed.end();)
        it = *it == temp_path ? g_unflushed.erase(it) : it + 1;
    return noErr;
}

// --- Volumes ---

OSErr FlushVol(ConstStringPtr volName, SInt16 vRefNum)
{
    // A failure does not stop the loops: the remaining files are still synced, and ioErr is
    // answered at the end. Neither parameter is used, so everything written through this layer is
    // covered.
    OSErr err = noErr;
    for (Open_File &f : g_files)
        if (f.fd >= 0 && f.written && fsync(f.fd) != 0)
            err = ioErr;
    for (const std::string &path : g_unflushed) {
        int e = fsync_file_path(path);
        // A file deleted since it was closed has nothing left to sync.
        if (e != 0 && e != ENOENT)
            err = ioErr;
        fsync_path(parent_of(path), true);
    }
    // The list is emptied even after errors, so a failed path is not tried again by the next call.
    g_unflushed.clear();
    return err;
}

namespace {

OSErr free_bytes_at(const std::string &path, double *freeBytes)
{
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0)
        return error_of_errno(errno);
    *freeBytes = double(vfs.f_bavail) * double(vfs.f_frsize);
    return noErr;
}

} // namespace

OSErr GetVInfo(SInt16 drvNum, StringPtr volName, SInt16 *vRefNum, long *freeBytes)
{
    std::string path;
    // The free space is that of the file system holding the current folder, though the name and
    // number given back are those of the root.
    if (drvNum == kDefaultVolume)
        path = current_folder();
    else if (drvNum == kRootVolume || drvNum == 1)
        path = "/";
    else
        return nsvErr;
    double bytes = 0;
    OSErr err = free_bytes_at(path, &bytes);
    if (err != noErr)
        return err;
    // Each of the three results is optional; null skips it.
    if (volName)
        string_to_pstring("/", volName);
    if (vRefNum)
        *vRefNum = kRootVolume;
    // Converting a double beyond the range of long is undefined, so larger sizes are held at
    // LONG_MAX.
    if (freeBytes)
        *freeBytes = bytes >= double(LONG_MAX) ? LONG_MAX : long(bytes);
    return noErr;
}

// Measures the file system that holds the folder, which may be mounted below the root, and keeps
// the full size as a double instead of capping it as GetVInfo does.
OSErr free_bytes_of_folder(SInt16 vRefNum, SInt32 dirID, double *freeBytes)
{
    std::string path;
    if (vRefNum != kDefaultVolume && vRefNum != kRootVolume)
        return nsvErr;
    if (!folder_path_of_id(vRefNum, dirID, &path))
        return dirNFErr;
    return free_bytes_at(path, freeBytes);
}

// --- Testing ---

void set_file_write_limit(long bytes) { g_write_limit = bytes < 0 ? -1 : bytes; }
