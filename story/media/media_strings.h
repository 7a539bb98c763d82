// The texts of the media modules: the messages about media files (list 1003) and the prompts of
// the file dialogs (list 23456), and the one way a message names its file.
#pragma once

#include "toolbox/types.h"

#include <string>

enum : SInt16 { kMediaMessages = 1003, kFilePromptList = 23456 };

// Items of list 1003 ("%s" stands for the file's name).
enum : SInt16 {
    kMissingMovieText = 13,      // a movie file that cannot be used
    kMissingFrameMoviesText = 19, // the movies of a sector or process frame ("%s" its name)
    kMissingSoundText = 33,
    kNoSoundInputText = 34,
    kMissingPictureText = 38,
    kNotPictureText = 39,        // not a picture, or an image that cannot be converted
    kPictureFailedText = 40,     // drawn in place of a picture that failed to draw
    kConvertedPictureText = 44,  // an image was converted to a picture file
    kDamagedPictureText = 47,    // a picture whose data are damaged
    kNoMovieLayerText = 48,      // a movie while movies cannot be played
    kMovieNotFoundText = 49,     // what is wrong with a media file: see media_problem_message
    kSoundNotFoundText = 50,
    kNotAFileText = 51,
    kDamagedMovieText = 52,
    kDamagedSoundText = 53,
    kLargePictureText = 54,
    kLargeSoundText = 55,
    kNotMovieText = 56,
    kMovieCodecText = 57,
    kNotSoundText = 58,
    kImageNotPictureText = 59,
    kUnreadableMediaText = 60,
    kPathTooLongText = 61,       // a media file whose path a document cannot keep
    kNoMovieCodecsText = 62,     // movies cannot be played on this machine (no "%s")
};

// What is wrong with a media file that did not open.
enum class Media_Problem {
    none,
    missing,    // nothing of that name
    not_a_file, // a folder, FIFO or device: never opened
    unreadable, // the system refused to open or read it
    damaged,    // of its kind, but its data are broken
    too_large,
    other_kind, // not a file of the kind the tab holds
    codec,      // a movie whose pictures are in a form that cannot be decoded
    image,      // a PNG or JPEG image where a picture file is read without converting
};

// The message of list 1003 that says what is wrong with a media file of the kind (kMediaSound,
// kMediaMovie, kMediaPicture), naming it.
std::string media_problem_message(SInt32 kind, Media_Problem problem, const std::string &name);

// Items of list 23456.
enum : SInt16 { kPictureFilePrompt = 9, kSoundFilePrompt = 10 };

// The message of list 1003 with its "%s" replaced by the name (Mac Roman).
std::string media_message(SInt16 item, const std::string &name);

// The Mac Roman counted string of a UTF-8 path; false when it does not fit 255 bytes, which the
// user is told once for each document.
bool full_mac_path(const std::string &utf8_path, Str255 out);
