// The media attachments of diagram objects, interface records and pages: sounds, movies and
// pictures that name a file or (pictures) carry their picture, with the picture data and the movie
// records of an object. The media subsystem gives them behaviour; these are their records.
// In memory handles and pointers have native widths; each field's comment gives its offset and
// width in the stored record.
#pragma once

#include "store/stream/stream.h"
#include "toolbox/types.h"

constexpr Size kMediaTabImageSize = 278;
constexpr Size kPictureDataImageSize = 22;
constexpr Size kMovieAttachHeadImageSize = 56;
constexpr Size kMovieRateImageSize = 38;

// Which kind of media an attachment holds.
enum : SInt32 { kMediaSound = 0, kMediaMovie = 1, kMediaPicture = 2 };

// "Sound_Tab", "Movie_Tab", "Picture_Tab"; also the head of a Poster_Tab.
struct Media_Tab {
    Handle data;            // +0 handle: a picture's Picture_Data; kind-specific otherwise
    File_Location location; // +4 volume i16, +6 directory i32, +10 name Str255 (read: the file's path)
    double value;           // +266 double: for a movie the value threshold that keeps it in step
    Handle alias;           // +274 handle: alias record of the file
};

// "Picture_Data": an embedded picture.
struct Picture_Data {
    Rect frame;      // +0 Rect
    SInt32 value_8;  // +8 i32
    SInt16 value_12; // +12 i16
    Handle picture;  // +14 handle: picture data, size and frame words in machine order
    SInt32 value_18; // +18 i32
};

// "Movie_Rate".
struct Movie_Rate {
    double value_0;     // +0 double
    double value_8;     // +8 double
    SInt16 value_16;    // +16 i16
    UInt8 bytes_18[20]; // +18 20 bytes as stored
};

// "movie_attach": this head, then `count` Media_Tab records in the same handle.
struct Movie_Attach {
    SInt16 value_0;     // +0 i16
    SInt16 value_2;     // +2 i16
    Handle rate;        // +4 handle: Movie_Rate
    Handle slot_8;      // +8 slot, cleared on reading
    double value_12;    // +12 double
    double value_20;    // +20 double
    SInt16 value_28;    // +28 i16
    SInt16 count;       // +30 i16: entries that follow
    SInt16 value_32;    // +32 i16
    UInt8 bytes_34[22]; // +34 22 bytes as stored (the head ends at +56)
};

// Bytes of a movie_attach handle with count entries (0 for a negative count).
Size movie_attach_size(SInt32 count);
// The entry i of the handle's block (no check of i).
Media_Tab *movie_attach_entry(Movie_Attach *attach, SInt32 i);

// True when the attachment names a file (its name is not empty).
bool media_names_file(const Media_Tab *tab);
// True when a picture attachment holds a picture: it names a file or embeds a Picture_Data.
bool picture_holds_picture(const Media_Tab *tab);

// New zeroed records; null when memory fails.
Handle new_media_tab();
Handle new_picture_data();
// Frees a media attachment with its alias and (pictures) its embedded picture data.
void dispose_media_tab(Handle tab, SInt32 kind);
void dispose_picture_data(Handle data);
// Frees a movie_attach with its rate record and each entry's alias.
void dispose_movie_attach(Handle attach);
