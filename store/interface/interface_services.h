// What the stream forms of the interface, media and pad records ask of the subsystems that own
// those records (media lookup and closing, slider defaults) and of the document being
// read (its format and release words, the changed mark). Each owner fills its entries at
// start-up; until then the defaults below apply. Tests set them too.
#pragma once

#include "store/interface/interface_records.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "toolbox/types.h"

struct Interface_Stream_Services {
    // Finds the file that an attachment just read from a document names (its name is not empty,
    // '/' separated) and opens its media; it may rename the file to where it was found. False when
    // the attachment is to name no file. The name is data from a document: it is only looked up,
    // never opened for writing. Default: true for an existing regular file.
    bool (*lookup_media)(SInt32 kind, Media_Tab *tab);
    // Closes an attachment through its kind's closer before it is freed. Default: nothing.
    void (*close_media)(SInt32 kind, Handle tab);
    // Marks the document being read as changed. Default: counts the marks (document_change_marks).
    void (*mark_document_changed)();
    // Fills a new input device record with its defaults. Default: leaves it zero.
    void (*slider_defaults)(Slider_Type *record);
    // After a whole document was read: the movie files of an object of a drawing read are looked
    // up, the user asked about missing ones. Default: nothing.
    void (*check_object_movie_files)(Drawing_Handle drawing, SInt16 object);
};
Interface_Stream_Services &interface_stream_services();
void reset_interface_stream_services();

bool svc_lookup_media(SInt32 kind, Media_Tab *tab);
void svc_close_media(SInt32 kind, Handle tab);
void svc_mark_document_changed();
void svc_slider_defaults(Slider_Type *record);
void svc_check_object_movie_files(Drawing_Handle drawing, SInt16 object);
long document_change_marks(); // marks made by the default entry since the last reset

// The versions of the document being read: its format number, release word and stage/build word
// (development stage in the high byte, build number in the low byte). The release, stage and build
// are those of the document read context (record_hooks.h); the format number is kept here. The
// document reader sets them from the file's header before it reads the Book.
struct Document_Versions {
    UInt16 format;
    UInt16 release;
    UInt16 stage_build;
};
constexpr UInt16 kCurrentDocumentFormat = 0x0800;
void set_document_versions(UInt16 format, UInt16 release, UInt16 stage_build);
Document_Versions document_versions();
// True for files of the release 4.0 development builds numbered up to `build`.
bool document_is_dev_build_up_to(int build);

// The document being read, as a UTF-8 path (empty when it has no file): the media lookup searches
// the folders beside it. Each set starts a new open (media_open_serial counts them), so that what
// the user answered about missing files holds for one open only.
void set_media_document_path(const char *path);
const char *media_document_path();
UInt32 media_open_serial();

// True while a media attachment is being read (the media lookup consults it), and whether the
// immediate file lookup of a Movie_Tab is on (off while a movie_attach reads its entries).
bool reading_media();
void set_reading_media(bool on);
bool movie_lookup_on();
void set_movie_lookup_on(bool on);
