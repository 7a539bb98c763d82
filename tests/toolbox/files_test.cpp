// The file calls over a temporary folder: spec records, reading and writing with their error
// codes, renaming and deleting, types by extension, and replacement through a temporary file.
#include "tests/scratch_folder.h"
#include "toolbox/files/files.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

// Runs the file calls against real files in a scratch folder and checks the outcome from outside,
// by reading the files back with streams and by asking std::filesystem what exists. Every test
// builds a Temp_Folder, whose path and folder id name the same place: the id goes to the calls
// under test, the path to the checks. Small helpers write and read whole files and turn C strings
// into Pascal strings. The write limit is state shared by the tests, so a test that lowers it has
// to lift it again.
struct Temp_Folder {
    Scratch_Folder scratch{"quorel_files"};
    // Members are initialised in the order of their declaration: path reads scratch and id reads
    // path, so these lines cannot change places.
    std::string path = scratch.path.string();
    SInt32 id = folder_id_of_path(path);
    // Runs even when an ASSERT leaves the test early, so a limit set by one test cannot fail the
    // writes of the next. The value -1 lifts the limit.
    ~Temp_Folder() { set_file_write_limit(-1); }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Keeps the converted name inside the object. As a temporary argument it lives until the end of
// the full expression, which covers the call; a pointer stored for later would dangle.
struct PStr {
    Str255 s;
    explicit PStr(const char *text) { string_to_pstring(text, s); }
    operator ConstStringPtr() const { return s; }
};

// Binary mode keeps zero bytes and line ends as they are. A missing file gives an empty string,
// the same as an empty file.
std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before
// the next call opens it. Older contents are cut off.
void put(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Files, SpecificationsRoundTripThroughPaths)
{
    Temp_Folder dir;
    ASSERT_NE(dir.id, 0);
    put(dir.file("model.qrm"), "x");

    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(kRootVolume, dir.id, PStr("model.qrm"), &spec), noErr);
    EXPECT_EQ(spec.parID, dir.id);
    EXPECT_EQ(pstring_to_string(spec.name), "model.qrm");
    std::string path;
    ASSERT_EQ(fsspec_to_path(&spec, &path), noErr);
    EXPECT_EQ(path, dir.file("model.qrm"));

    // A missing file in an existing folder still gives a spec record; a missing folder does not.
    EXPECT_EQ(FSMakeFSSpec(kRootVolume, dir.id, PStr("new.qrm"), &spec), fnfErr);
    EXPECT_EQ(pstring_to_string(spec.name), "new.qrm");
    // The name may hold a path of its own. Its folder part is what fails here, which turns the
    // answer from file not found into folder not found.
    EXPECT_EQ(FSMakeFSSpec(kRootVolume, dir.id, PStr("nowhere/new.qrm"), &spec), dirNFErr);
    EXPECT_EQ(FSMakeFSSpec(kRootVolume, 99999, PStr("a"), &spec), dirNFErr);
    EXPECT_EQ(FSMakeFSSpec(7, dir.id, PStr("a"), &spec), nsvErr);

    // Absolute names, and the same folder answers the same id.
    EXPECT_EQ(path_to_fsspec(dir.file("model.qrm"), &spec), noErr);
    EXPECT_EQ(spec.parID, dir.id);
    // A trailing slash must not produce a second id, because folders are compared by their number.
    EXPECT_EQ(folder_id_of_path(dir.path + "/"), dir.id);

    // A Mac Roman name is UTF-8 on disk: e-acute (0x8E) becomes U+00E9.
    Str255 accented = {5, 'c', 'a', 'f', 0x8E, '!'};
    ASSERT_EQ(HCreate(kRootVolume, dir.id, accented, 0, 0), noErr);
    EXPECT_TRUE(std::filesystem::exists(dir.file("caf\xC3\xA9!")));
    EXPECT_EQ(path_to_fsspec(dir.file("caf\xC3\xA9!"), &spec), noErr);
    // Index 0 holds the length, so the fourth character is at index 4. The two UTF-8 bytes of the
    // path have become one Mac Roman byte again.
    EXPECT_EQ(spec.name[4], 0x8E);
}

TEST(Files, ReadWritePositionsAndLength)
{
    Temp_Folder dir;
    FSSpec spec;
    // File not found is the wanted answer: the spec is filled in all the same, and FSpCreate needs
    // it to make the file.
    ASSERT_EQ(FSMakeFSSpec(kRootVolume, dir.id, PStr("data.txt"), &spec), fnfErr);
    ASSERT_EQ(FSpCreate(&spec, 0, FOUR_CC('T', 'E', 'X', 'T'), 0), noErr);
    EXPECT_EQ(FSpCreate(&spec, 0, 0, 0), dupFNErr);

    SInt16 ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    // The count goes in as the bytes asked for and comes out as the bytes moved, so it is set
    // again before each transfer.
    long count = 10;
    EXPECT_EQ(FSWrite(ref, &count, "0123456789"), noErr);
    EXPECT_EQ(count, 10);
    long pos = -1, eof = -1;
    EXPECT_EQ(GetFPos(ref, &pos), noErr);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 10);

    char buffer[16] = {};
    EXPECT_EQ(SetFPos(ref, fsFromStart, 6), noErr);
    count = 8;
    // A short read still delivers what there is: count falls from 8 to 4 and the buffer is filled
    // along with the error, so a caller has to look at both.
    EXPECT_EQ(FSRead(ref, &count, buffer), eofErr); // only 4 bytes remain
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    // The rows run in order on one open file, each from the mark the last one left: 3, then 3 + 2
    // = 5, then 10 - 1 = 9. A target past the end gives eofErr and puts the mark at the end, 10. A
    // negative target gives posErr and the mark stays, and fsAtMark ignores its offset.
    struct Case {
        SInt16 mode;
        long offset;
        OSErr err;
        long mark;
    } cases[] = {
        {fsFromStart, 3, noErr, 3}, {fsFromMark, 2, noErr, 5},  {fsFromLEOF, -1, noErr, 9},
        {fsFromLEOF, 5, eofErr, 10}, {fsFromStart, -1, posErr, 10}, {fsAtMark, 99, noErr, 10},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SetFPos(ref, c.mode, c.offset), c.err) << c.mode << " " << c.offset;
        GetFPos(ref, &pos);
        EXPECT_EQ(pos, c.mark) << c.mode << " " << c.offset;
    }

    EXPECT_EQ(SetEOF(ref, 4), noErr); // the mark follows the shorter end
    GetFPos(ref, &pos);
    EXPECT_EQ(pos, 4);
    // Growing the file again from 4 to 6 bytes must give zeros, not the old digits 4 and 5; the
    // contents are compared after the close.
    EXPECT_EQ(SetEOF(ref, 6), noErr);
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, 6);
    EXPECT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(FSClose(ref), rfNumErr);
    // The length 6 is needed, since a string built from the bare literal would end at its first
    // zero.
    EXPECT_EQ(contents(dir.file("data.txt")), std::string("0123\0\0", 6));
    EXPECT_EQ(FlushVol(nullptr, kRootVolume), noErr);
}

TEST(Files, ErrorsOfMissingReadOnlyAndBusyFiles)
{
    Temp_Folder dir;
    SInt16 ref = 0, other = 0;
    EXPECT_EQ(HOpen(kRootVolume, dir.id, PStr("missing"), fsRdPerm, &ref), fnfErr);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(HDelete(kRootVolume, dir.id, PStr("missing")), fnfErr);
    long count = 1;
    char c = 0;
    EXPECT_EQ(FSRead(42, &count, &c), rfNumErr);

    put(dir.file("a.txt"), "abc");
    ASSERT_EQ(HOpen(kRootVolume, dir.id, PStr("a.txt"), fsRdPerm, &ref), noErr);
    // The file is open for reading only through ref, so neither its bytes nor its length may
    // change.
    count = 1;
    EXPECT_EQ(FSWrite(ref, &count, "x"), wrPermErr);
    EXPECT_EQ(SetEOF(ref, 0), wrPermErr);
    // A writer may join a reader, but a second writer is refused. The refused call still stores a
    // number, that of the writer already open, so it must not be closed as if it were a new one.
    EXPECT_EQ(HOpen(kRootVolume, dir.id, PStr("a.txt"), fsRdWrPerm, &other), noErr);
    SInt16 third = 0;
    EXPECT_EQ(HOpen(kRootVolume, dir.id, PStr("a.txt"), fsWrPerm, &third), opWrErr);
    EXPECT_EQ(third, other);
    EXPECT_EQ(HDelete(kRootVolume, dir.id, PStr("a.txt")), fBsyErr);
    FSClose(other);
    FSClose(ref);
    EXPECT_EQ(HDelete(kRootVolume, dir.id, PStr("a.txt")), noErr);

    // Folders: a folder that is not empty cannot be deleted.
    SInt32 sub = 0;
    ASSERT_EQ(DirCreate(kRootVolume, dir.id, PStr("Sounds"), &sub), noErr);
    EXPECT_EQ(folder_id_of_path(dir.file("Sounds")), sub);
    ASSERT_EQ(HCreate(kRootVolume, sub, PStr("x.wav"), 0, 0), noErr);
    EXPECT_EQ(HDelete(kRootVolume, dir.id, PStr("Sounds")), fBsyErr);
    // A folder is no file to open: the answer is file not found although the name exists.
    EXPECT_EQ(HOpen(kRootVolume, dir.id, PStr("Sounds"), fsRdPerm, &ref), fnfErr);
}

TEST(Files, WriteFailureReportsDiskFullWithTheCountWritten)
{
    Temp_Folder dir;
    put(dir.file("w.txt"), "");
    SInt16 ref = 0;
    ASSERT_EQ(HOpen(kRootVolume, dir.id, PStr("w.txt"), fsRdWrPerm, &ref), noErr);
    // Plays the part of a full disk: of the five bytes three are taken, count says so, and those
    // three stay in the file.
    set_file_write_limit(3);
    long count = 5;
    EXPECT_EQ(FSWrite(ref, &count, "hello"), dskFulErr);
    EXPECT_EQ(count, 3);
    set_file_write_limit(-1);
    FSClose(ref);
    EXPECT_EQ(contents(dir.file("w.txt")), "hel");
}

TEST(Files, RenameRefusesToReplaceAndKeepsFolderIds)
{
    Temp_Folder dir;
    put(dir.file("a"), "A");
    put(dir.file("b"), "B");
    // A plain POSIX rename would silently replace b, so the contents of b are checked as well as
    // the error.
    EXPECT_EQ(HRename(kRootVolume, dir.id, PStr("a"), PStr("b")), dupFNErr);
    EXPECT_EQ(contents(dir.file("b")), "B");
    EXPECT_EQ(HRename(kRootVolume, dir.id, PStr("a"), PStr("c")), noErr);
    EXPECT_EQ(contents(dir.file("c")), "A");
    EXPECT_EQ(HRename(kRootVolume, dir.id, PStr("missing"), PStr("d")), fnfErr);
    // A slash in the new name would move the file to another folder, so it counts as a bad name.
    EXPECT_EQ(HRename(kRootVolume, dir.id, PStr("c"), PStr("x/y")), bdNamErr);

    // The id follows the folder, not its path: the number given out for old must lead to new after
    // the renaming.
    SInt32 sub = 0;
    ASSERT_EQ(DirCreate(kRootVolume, dir.id, PStr("old"), &sub), noErr);
    ASSERT_EQ(HRename(kRootVolume, dir.id, PStr("old"), PStr("new")), noErr);
    std::string path;
    ASSERT_TRUE(folder_path_of_id(kRootVolume, sub, &path));
    EXPECT_EQ(path, dir.file("new"));

    // The names stay and the contents change places. At this point b holds B and c holds A, the
    // text that came from a.
    FSSpec b, c;
    FSMakeFSSpec(kRootVolume, dir.id, PStr("b"), &b);
    FSMakeFSSpec(kRootVolume, dir.id, PStr("c"), &c);
    ASSERT_EQ(FSpExchangeFiles(&b, &c), noErr);
    EXPECT_EQ(contents(dir.file("b")), "A");
    EXPECT_EQ(contents(dir.file("c")), "B");
}

TEST(Files, TypesComeFromTheExtension)
{
    // Case does not matter in an extension. The unknown type answers a name without a dot, a dot
    // that belongs to the folder part (a.b/c), an extension not in the table, and a dot with
    // nothing after it.
    struct Case {
        const char *name;
        OSType type;
    } cases[] = {
        {"m.QRM", FOUR_CC('q', 'r', 'l', 'm')}, {"m.qrr", FOUR_CC('q', 'r', 'l', 'r')},
        {"m.vkm", FOUR_CC('V', 'K', 'M', '2')}, {"m.VKR", FOUR_CC('V', 'K', 'R', '2')},
        {"p.pct", FOUR_CC('P', 'I', 'C', 'T')}, {"t.Txt", FOUR_CC('T', 'E', 'X', 'T')},
        {"v.mov", FOUR_CC('M', 'o', 'o', 'V')}, {"s.wav", FOUR_CC('w', 'A', 'V', 'E')},
        {"noext", FOUR_CC('?', '?', '?', '?')}, {"a.b/c", FOUR_CC('?', '?', '?', '?')},
        {"x.doc", FOUR_CC('?', '?', '?', '?')}, {"x.", FOUR_CC('?', '?', '?', '?')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(file_type_of_name(c.name), c.type) << c.name;
    EXPECT_EQ(extension_of_type(FOUR_CC('q', 'r', 'l', 'm')), "QRM");

    // The row with type 0 ends the table, so one entry counts. A table set here replaces the
    // built-in one, which is why QRM is unknown until nullptr brings the built-in one back.
    // Without that reset later lookups would use this table; the checks in between are EXPECTs, so
    // a failing one does not skip it.
    File_Type_Entry table[] = {{FOUR_CC('T', 'E', 'X', 'T'), "CSV", "Data"}, {0, "???", ""}};
    set_file_type_table(table);
    EXPECT_EQ(file_type_count(), 1);
    EXPECT_EQ(file_type_of_name("a.csv"), FOUR_CC('T', 'E', 'X', 'T'));
    EXPECT_EQ(file_type_of_name("a.qrm"), FOUR_CC('?', '?', '?', '?'));
    set_file_type_table(nullptr);
    EXPECT_EQ(file_type_of_name("a.qrm"), FOUR_CC('q', 'r', 'l', 'm'));

    Temp_Folder dir;
    // The file is empty, so its type can only come from the name.
    put(dir.file("run.qrr"), "");
    FInfo info;
    ASSERT_EQ(HGetFInfo(kRootVolume, dir.id, PStr("run.qrr"), &info), noErr);
    EXPECT_EQ(info.fdType, FOUR_CC('q', 'r', 'l', 'r'));
    EXPECT_EQ(HGetFInfo(kRootVolume, dir.id, PStr("none.qrr"), &info), fnfErr);
}

TEST(Files, AtomicReplacementKeepsTheOldDocumentOnFailure)
{
    Temp_Folder dir;
    put(dir.file("model.qrm"), "old contents");
    FSSpec doc;
    ASSERT_EQ(FSMakeFSSpec(kRootVolume, dir.id, PStr("model.qrm"), &doc), noErr);

    set_file_write_limit(4); // the disk fills while the temporary file is written
    EXPECT_EQ(write_file_atomically(&doc, "new contents", 12), dskFulErr);
    set_file_write_limit(-1);
    // With 4 of 12 bytes allowed the write fails in the temporary file. The document has not been
    // touched, and the partial file is gone.
    EXPECT_EQ(contents(dir.file("model.qrm")), "old contents");
    EXPECT_FALSE(std::filesystem::exists(dir.file("model.st$")));

    // An existing file of the temporary name is never overwritten.
    put(dir.file("model.st$"), "keep me");
    // With model.st$ taken, the write has to use another name and leave neither a changed
    // model.st$ nor a model.s$$ behind.
    ASSERT_EQ(write_file_atomically(&doc, "new contents", 12), noErr);
    EXPECT_EQ(contents(dir.file("model.qrm")), "new contents");
    EXPECT_EQ(contents(dir.file("model.st$")), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir.file("model.s$$")));

    // A temporary file written by the caller replaces the document; an open document blocks it.
    put(dir.file("model.s$$"), "third");
    FSSpec temp;
    ASSERT_EQ(FSMakeFSSpec(kRootVolume, dir.id, PStr("model.s$$"), &temp), noErr);
    SInt16 ref = 0;
    // Even a reference for reading blocks the replacement. The refused call must leave the
    // temporary file in place, since the second call uses it again.
    ASSERT_EQ(FSpOpenDF(&doc, fsRdPerm, &ref), noErr);
    EXPECT_EQ(replace_with_temporary(&doc, &temp), fBsyErr);
    FSClose(ref);
    EXPECT_EQ(replace_with_temporary(&doc, &temp), noErr);
    EXPECT_EQ(contents(dir.file("model.qrm")), "third");
    EXPECT_FALSE(std::filesystem::exists(dir.file("model.s$$")));

    // Folder that cannot be written to: a missing one here.
    FSSpec lost = doc;
    // Only the folder id is wrong, the name stays good, so the error comes from the folder.
    lost.parID = 99999;
    EXPECT_EQ(write_file_atomically(&lost, "x", 1), dirNFErr);
}

// Saving a document opened through a symbolic link in another folder replaces the file the link
// names, beside which the temporary is written; the link stays a link.
TEST(Files, AtomicReplacementThroughASymbolicLinkKeepsTheLink)
{
    Temp_Folder real_dir, link_dir;
    put(real_dir.file("model.qrm"), "old contents");
    std::filesystem::create_symlink(real_dir.file("model.qrm"), link_dir.file("linked.qrm"));
    FSSpec doc;
    ASSERT_EQ(FSMakeFSSpec(kRootVolume, link_dir.id, PStr("linked.qrm"), &doc), noErr);

    ASSERT_EQ(write_file_atomically(&doc, "new contents", 12), noErr);
    // Reading through linked.qrm would give the new text even if a plain file had taken the place
    // of the link, so the link itself and the real file are checked too.
    EXPECT_TRUE(std::filesystem::is_symlink(link_dir.file("linked.qrm")));
    EXPECT_EQ(contents(real_dir.file("model.qrm")), "new contents");
    EXPECT_EQ(contents(link_dir.file("linked.qrm")), "new contents");
    // Each folder should hold one entry, the document in one and the link in the other.
    for (const Temp_Folder *dir : {&real_dir, &link_dir})
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path), std::filesystem::directory_iterator{}),
                  1) << dir->path << ": no temporary is left";
}

// Only a regular file opens: a FIFO (which would block the opener for good) and a device are
// refused at once, for reading and for writing.
TEST(Files, OnlyRegularFilesOpen)
{
    Temp_Folder dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.qrm").c_str(), 0600), 0);
    const std::string paths[] = {dir.file("pipe.qrm"), "/dev/zero"};
    for (const std::string &path : paths) {
        FSSpec spec;
        // Making a spec for such a file succeeds; the refusal comes from the open. No particular
        // error is expected, only that there is one and that ref stays 0.
        ASSERT_EQ(path_to_fsspec(path, &spec), noErr) << path;
        for (SInt8 permission : {SInt8(fsRdPerm), SInt8(fsCurPerm)}) {
            SInt16 ref = 0;
            EXPECT_NE(FSpOpenDF(&spec, permission, &ref), noErr) << path;
            EXPECT_EQ(ref, 0) << path;
        }
    }
}

TEST(Files, FreeSpaceOfAFolder)
{
    Temp_Folder dir;
    // Starts at an impossible value, so a call that answers noErr without storing a result fails
    // the next check.
    double free_bytes = -1;
    EXPECT_EQ(free_bytes_of_folder(kRootVolume, dir.id, &free_bytes), noErr);
    EXPECT_GT(free_bytes, 0);
    long bytes = -1;
    SInt16 vol = 0;
    Str255 name;
    EXPECT_EQ(GetVInfo(kRootVolume, name, &vol, &bytes), noErr);
    EXPECT_EQ(vol, kRootVolume);
    EXPECT_GE(bytes, 0);
    EXPECT_EQ(GetVInfo(9, name, &vol, &bytes), nsvErr);
}

} // namespace
