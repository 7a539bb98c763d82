// Files: the classic File Manager over the Linux file system. There is one volume, the root of
// the file system; folders are real directories, known to the program by folder ids that this
// module hands out; file names are Mac Roman counted strings inside the program and UTF-8 on disk.
// File types come from the name's extension through the program's file-type table. Open files
// are known by reference numbers; a document is replaced through a temporary file beside it so
// that it is never left half-written.
#pragma once

#include "toolbox/types.h"

#include <cstdio>
#include <string>
#include <string_view>

// Result codes of the file calls beyond those every module shares
enum : OSErr {
    dirFulErr = -33,
    nsvErr = -35,        // no such volume
    bdNamErr = -37,      // a bad or too long name
    fnOpnErr = -38,      // the file is not open
    posErr = -40,        // a position before the start of the file
    tmfoErr = -42,       // too many files open
    wPrErr = -44,
    fLckdErr = -45,
    vLckdErr = -46,      // the volume (file system) is read-only
    fBsyErr = -47,       // the file is open, or the folder is not empty
    dupFNErr = -48,      // a file of that name exists
    opWrErr = -49,       // the file is already open for writing
    rfNumErr = -51,      // no open file has that reference number
    permErr = -54,       // the system refuses the access asked for
    wrPermErr = -61,     // writing through a reference opened for reading
    dirNFErr = -120,     // no such folder
    afpAccessDenied = -5000,
};

// Volumes and folders
enum : SInt16 { kDefaultVolume = 0, kRootVolume = -1 }; // the only two volume numbers answered
enum : SInt32 {
    kDefaultDirID = 0, // the current folder of the process
    fsRtParID = 1,
    fsRtDirID = 2,     // the root folder "/"
};

// Open permissions and position modes
enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };
enum : SInt16 { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

// A file spec record: the volume, the id of the parent folder and the Mac Roman name of the
// file (or folder) in it.
struct FSSpec {
    SInt16 vRefNum;
    SInt32 parID;
    Str255 name;
};

// Finder information: type and creator. The type is read from the extension; neither is stored.
struct FInfo {
    OSType fdType;
    OSType fdCreator;
    UInt16 fdFlags;
    Point fdLocation;
    SInt16 fdFldr;
};

// --- Paths and spec records ---

// The folder id of an existing folder (given as a UTF-8 path, absolute or relative to the
// current folder), handing out a new id the first time; 0 when it is no folder.
SInt32 folder_id_of_path(std::string_view utf8_path);
// The UTF-8 path of a folder id; false for an id never handed out.
bool folder_path_of_id(SInt16 vRefNum, SInt32 dirID, std::string *utf8_path);

// The full UTF-8 path of a name in a folder. The Mac Roman name may be a simple name, a path
// relative to the folder (with '/') or an absolute path (starting with '/'); an empty name
// names the folder itself. Answers noErr, nsvErr, dirNFErr or bdNamErr.
OSErr full_path(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, std::string *utf8_path);

// Completes a spec record: the parent folder's id and the leaf name. Answers noErr when the
// file or folder exists, fnfErr when only its folder exists (the record is still filled
// in, ready for FSpCreate), dirNFErr, nsvErr or bdNamErr.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, FSSpec *spec);
// The same from a UTF-8 path, and back. A name that does not fit 255 Mac Roman bytes is bdNamErr.
OSErr path_to_fsspec(std::string_view utf8_path, FSSpec *spec);
OSErr fsspec_to_path(const FSSpec *spec, std::string *utf8_path);

// --- File types by extension ---

// One entry of the program's file-type table: the type, the extension without its dot (at
// most 9 characters) and the filter text that the Open and Save dialogs show.
struct File_Type_Entry {
    OSType type;
    char extension[10];
    char filter[34];
};
// Installs the program's table (copied; ends at the entry whose type is 0). Until then, and after
// a null table, the built-in table of the program's document, picture, text, movie and sound types
// applies.
void set_file_type_table(const File_Type_Entry *entries);
// The type of a file name by its extension (any case); '????' when the table has no such extension.
OSType file_type_of_name(std::string_view name);
// The extension of a type ("QRM" for 'qrlm'); empty when the table has no such type.
std::string extension_of_type(OSType type);
int file_type_count();                            // entries of the table in use
const File_Type_Entry &file_type_at(int index);   // 0 <= index < file_type_count()
// The kinds the Open dialogs list for pictures (PICT files, and the PNG and JPEG images that
// become pictures when opened) and for movies (QuickTime and MPEG-4 files).
constexpr OSType kPictureFileKinds[] = {FOUR_CC('P', 'I', 'C', 'T'), FOUR_CC('P', 'N', 'G', 'f'), FOUR_CC('J', 'P', 'E', 'G')};
constexpr OSType kMovieFileKinds[] = {FOUR_CC('M', 'o', 'o', 'V'), FOUR_CC('m', 'p', 'g', '4'), FOUR_CC('M', '4', 'V', ' ')};
constexpr SInt16 kPictureFileKindCount = 3, kMovieFileKindCount = 3;

OSErr GetFInfo(ConstStringPtr name, SInt16 vRefNum, FInfo *info);
OSErr HGetFInfo(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, FInfo *info);
OSErr FSpGetFInfo(const FSSpec *spec, FInfo *info);

// --- Opening, reading and writing ---

// Opens the data of a file. fsCurPerm opens for reading and writing when the system allows it,
// else for reading. A second opening for writing of a file already open for writing answers
// opWrErr with the reference of the first. Answers noErr, fnfErr, dirNFErr, permErr, vLckdErr,
// tmfoErr or ioErr.
OSErr FSOpen(ConstStringPtr name, SInt16 vRefNum, SInt16 *refNum);
OSErr HOpen(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, SInt8 permission, SInt16 *refNum);
OSErr HOpenDF(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, SInt8 permission, SInt16 *refNum);
OSErr FSpOpenDF(const FSSpec *spec, SInt8 permission, SInt16 *refNum);
OSErr FSClose(SInt16 refNum);

// Opens a named file for reading only when it is a regular file, as the calls above open
// documents: the name is checked, the file opened without blocking (a FIFO or device never holds
// the program) and the descriptor checked again. The descriptor (or stdio stream), or -1 (null)
// with the reason: fnfErr nothing is there, paramErr not a regular file (a folder, FIFO, device),
// permErr, ioErr or memFullErr. The caller closes what it gets.
int open_regular_file(const std::string &utf8_path, OSErr *err);
std::FILE *open_regular_file_stream(const std::string &utf8_path, OSErr *err);
// Reading stops at the end of the file: *count becomes the bytes read and the answer eofErr.
OSErr FSRead(SInt16 refNum, long *count, void *buffer);
// Writing answers dskFulErr when the file system is full, with *count the bytes written.
OSErr FSWrite(SInt16 refNum, long *count, const void *buffer);
// A position past the end sets the mark to the end and answers eofErr; before the start, posErr.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff);
OSErr GetFPos(SInt16 refNum, long *filePos);
OSErr GetEOF(SInt16 refNum, long *logEOF);
OSErr SetEOF(SInt16 refNum, long logEOF); // the mark moves back when it lies past the new end

// The UTF-8 path of an open file; false for a reference that is not open.
bool path_of_open_file(SInt16 refNum, std::string *utf8_path);

// --- Creating, deleting, renaming ---

// Creates an empty file; dupFNErr when the name exists. Creator and type are not stored: the
// type of a file is its extension.
OSErr Create(ConstStringPtr name, SInt16 vRefNum, OSType creator, OSType fileType);
OSErr HCreate(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name, OSType creator, OSType fileType);
OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, SInt16 scriptTag);
OSErr DirCreate(SInt16 vRefNum, SInt32 parentDirID, ConstStringPtr name, SInt32 *createdDirID);
OSErr FSpDirCreate(const FSSpec *spec, SInt16 scriptTag, SInt32 *createdDirID);

// Deletes a file, or an empty folder; fBsyErr for an open file or a folder that is not empty.
OSErr FSDelete(ConstStringPtr name, SInt16 vRefNum);
OSErr HDelete(SInt16 vRefNum, SInt32 dirID, ConstStringPtr name);
OSErr FSpDelete(const FSSpec *spec);

// Renames within its folder; dupFNErr when the new name exists (nothing is replaced).
OSErr Rename(ConstStringPtr oldName, SInt16 vRefNum, ConstStringPtr newName);
OSErr HRename(SInt16 vRefNum, SInt32 dirID, ConstStringPtr oldName, ConstStringPtr newName);
OSErr FSpRename(const FSSpec *spec, ConstStringPtr newName);

// Exchanges the contents of two closed files of one file system atomically (each name then holds
// the other's data) and makes the exchange durable. paramErr when the system cannot exchange
// (different file systems, no support), fBsyErr when either is open.
OSErr FSpExchangeFiles(const FSSpec *source, const FSSpec *dest);

// Puts the temporary file in the document's place: the temporary file's data is flushed to disk,
// it is renamed over the document and the folder is flushed, so that the document holds either
// its old or its new contents, never a part. On failure the document is untouched and the
// temporary file is kept. Both must be closed and in one folder (else paramErr).
OSErr replace_with_temporary(const FSSpec *document, const FSSpec *temporary);
// Writes the whole document through a temporary file beside it (named after the document with
// ".st$"), then replaces the document as above. A document reached through a symbolic link is the
// file the link names: that file is replaced and the link stays. On any failure the old document
// is untouched, the temporary file is removed and the error is answered.
OSErr write_file_atomically(const FSSpec *document, const void *data, long size);
// Removes what a save cut short (the program killed while writing) left beside the document: its
// ".st$" or ".s$$" scratch file, when it is a regular file that is not open here, not the document
// itself, and left_by_save answers true for its first bytes (at most kScratchHeadBytes of them),
// so that a file of the user's that only shares the name stays.
constexpr long kScratchHeadBytes = 16;
void remove_stale_scratch(const FSSpec *document, bool (*left_by_save)(const UInt8 *head, long size));

// --- Volumes ---

// Flushes the data of every file written through this module to disk.
OSErr FlushVol(ConstStringPtr volName, SInt16 vRefNum);
// Free bytes of the file system holding the current folder (volume 0) or the root (-1).
// The volume name is "/" for the root. nsvErr for any other volume.
OSErr GetVInfo(SInt16 drvNum, StringPtr volName, SInt16 *vRefNum, long *freeBytes);
// Free bytes of the file system that holds a folder; the document's folder is what a save checks.
OSErr free_bytes_of_folder(SInt16 vRefNum, SInt32 dirID, double *freeBytes);

// --- Testing ---

// Makes writing fail with dskFulErr once this many more bytes have been written through FSWrite
// (or by the atomic writer); -1 (the default) never fails. Also fails SetEOF growing past it.
void set_file_write_limit(long bytes);
