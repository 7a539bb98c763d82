// Standard File: the Open and Save dialogs, drawn with the dialog manager and a list of the
// current folder's files (folders first, files filtered by type), with a button to the parent
// folder. Save asks before replacing an existing file.
#pragma once

#include <string>

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/files/files.h"

using SFTypeList = const OSType *;
// Answers true to leave a file out of the list.
using FileFilterProcPtr = Boolean (*)(const FSSpec *file);
using DlgHookProcPtr = SInt16 (*)(SInt16 item, DialogPtr dialog);

struct SFReply {
    Boolean good;
    Boolean copy;
    OSType fType;
    SInt16 vRefNum;
    SInt16 version;
    Str63 fName;
    SInt32 parID; // the folder of the file (this layer's field)
};

struct StandardFileReply {
    Boolean sfGood;
    Boolean sfReplacing;
    OSType sfType;
    FSSpec sfFile;
    SInt16 sfScript;
    SInt16 sfFlags;
    Boolean sfIsFolder;
    Boolean sfIsVolume;
};

void SFGetFile(Point where, ConstStringPtr prompt, FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types,
               DlgHookProcPtr hook, SFReply *reply);
void SFPutFile(Point where, ConstStringPtr prompt, ConstStringPtr origName, DlgHookProcPtr hook, SFReply *reply);
void StandardGetFile(FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types, StandardFileReply *reply);
void StandardPutFile(ConstStringPtr prompt, ConstStringPtr defaultName, StandardFileReply *reply);
// The Open dialog with a New button beside Open and Cancel: true when New was clicked (the reply
// then holds no file), else as StandardGetFile.
bool standard_get_file_or_new(FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types, StandardFileReply *reply);

// Where a dialog starts: in the folder of the document the program works on, when it has a file
// whose folder exists; else in the last folder a dialog showed since the program started; else in
// the home folder. SFGetFile, which the media choosers use, starts in the last folder whatever the
// document. The shell names the document through the source it installs at start-up (null: no
// document). A dialog leaves its folder where the user last was.
void set_standard_file_document_source(std::string (*document_path)());
// The next dialog opens in this folder (UTF-8 path) whatever the document; an empty path forgets
// the last folder as well.
void set_standard_file_folder(const std::string &utf8_path);
std::string standard_file_folder(); // the last folder a dialog showed (the home folder at first)
// The Save dialog's name field may hold a path: one that begins with "/" is taken as it is, one
// that begins with "~/" from the home folder, any other from the folder shown. The file's folder
// must exist and be writable, else an alert says which folder is missing or cannot be written.

// Where the dialogs show: their global content rectangle, and the list's local rectangle and
// row height, so that scripts can click in them.
Rect standard_file_dialog_rect();
constexpr Rect kSFListRect{40, 20, 220, 264};
constexpr SInt16 kSFRowHeight = 18;
enum : SInt16 { sfItemOpenButton = 1, sfItemCancelButton = 2, sfItemParentButton = 3, sfItemNameField = 6 };
constexpr SInt16 sfItemNewButton = 6; // of the Open dialog that offers New (it has no name field)
// Called with the dialog each time it waits for an event (tests take pictures here).
void set_standard_file_watch(void (*watch)(DialogPtr dialog));
