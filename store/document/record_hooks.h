// Seams of the record stream forms to the subsystems above the store: the run's call states (a
// paused run's stateful calls are saved by value and rebuilt on reading), the built-in table for
// checking compiled equations read from a file, the units library that takes over the units of a
// document, and the record procedures of owners written by other modules (Manuscript, Poster_Info).
// Every entry may be null; the stream forms then keep to what the store alone can do.
#pragma once

#include "store/stream/objects.h"
#include "toolbox/types.h"

#include <new>
#include <vector>

// What reading notes of a document for its opener to finish once it accepts the document, or to
// free once it refuses it (records that the stream does not know of). start empties it and turns
// it on; take answers what was noted and turns it off. note answers false when memory fails.
template <class T> struct Read_Log {
    std::vector<T> noted;
    bool on = false;
    void start()
    {
        noted.clear();
        on = true;
    }
    bool note(T item)
    {
        if (!on)
            return true;
        try {
            noted.push_back(item);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    std::vector<T> take()
    {
        on = false;
        std::vector<T> out;
        out.swap(noted);
        return out;
    }
};

struct Record_Stream_Hooks {
    // The doubles of live call state `number` and their count; null when it names none.
    const double *(*call_state_values)(UInt32 number, long *count);
    // A new call state holding `count` doubles; its number, 0 when memory fails.
    UInt32 (*restore_call_state)(const double *values, long count);
    // Frees a call state made by restore_call_state (its equation was refused).
    void (*discard_call_state)(UInt32 number);
    // Whether built-in `number` may be called with `args` arguments, with a state slot exactly
    // when `has_slot`.
    bool (*builtin_call_ok)(SInt16 number, SInt16 args, bool has_slot);
    // Takes a Units record (in a handle of its own) read from a document; answers the record to
    // keep: the one given, or an identical one the library holds already, after freeing the
    // given one with everything it holds.
    Handle (*adopt_document_units)(Handle units);
    // Gives back a record that adopt_document_units kept as given, when the document it came
    // from is refused: the library forgets it, and the opener frees it with what it read.
    void (*release_document_units)(Handle units);
    // Record procedures of the Manuscript back-link and of an entity's Poster_Info.
    Stream_Write_Proc write_manuscript;
    Stream_Read_Proc read_manuscript;
    Stream_Write_Proc write_poster;
    Stream_Read_Proc read_poster;
};
Record_Stream_Hooks &record_stream_hooks();
void reset_record_stream_hooks();

// What the opener learnt from the document header before the records are read: the release word,
// the stage and build of a development release, and the run state (2: saved while paused).
struct Document_Read_Context {
    UInt16 release = 0;
    UInt8 stage = 0;
    UInt8 build = 0;
    SInt16 run_state = 0;
};
Document_Read_Context &document_read_context();
// Files of release 4.0 development builds: up to 11, and 12 to 14.
bool read_from_early_dev_build();
bool read_from_late_dev_build();
