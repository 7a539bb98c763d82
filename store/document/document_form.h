// What a document would save, for telling whether it changed: its saved bytes written with the
// fields the program keeps without a change mark (selection, scroll places and page counts, the
// layer shown, the dials' last drawn needle ends, the windows and the pads' window slots, a print
// job's fields) held at fixed values while
// they are written. Every dialog's closing takes
// the form before it writes anything back and again after, and marks the document when the two
// differ (Form_Watch), so that the change mark follows from what the file would hold and not from
// what the dialog thinks it changed.
#pragma once

#include "store/document/document_tree.h"

#include <string>
#include <vector>

// The fields left out of the form, each with why no change mark follows from it.
struct Unmarked_Field {
    const char *field;
    const char *rule;
};
const std::vector<Unmarked_Field> &fields_kept_without_mark();
// The fields that reading a document works out anew, left out too when an open document is
// compared with the same document saved and opened again.
const std::vector<Unmarked_Field> &fields_settled_by_reading();

// A record the form holds: its type and where its bytes lie (after its tag).
struct Form_Record {
    std::string type;
    Size start = 0, end = 0;
};

// The form of the book, "" when it does not write (no book, a stream error). With `records`, the
// records written are listed too, in the order they were finished (each after those it holds).
// With `across_reopen`, the fields that reading settles are held as well.
std::string comparable_document_form(Book_Handle book, std::vector<Form_Record> *records = nullptr,
                                     bool across_reopen = false);

// Where two forms first differ, as a text for a message ("" when they are the same): the offset
// and the two sizes and, given the records of both, the first record that differs.
std::string form_difference(const std::string &was, const std::string &now,
                            const std::vector<Form_Record> *was_records = nullptr,
                            const std::vector<Form_Record> *now_records = nullptr);

// The open document's form when the watch was taken; mark_if_changed marks the document changed
// when its form now differs (and answers whether it did). A watch of no document does nothing.
class Form_Watch {
public:
    Form_Watch();
    bool mark_if_changed() const;
    bool changed() const;

private:
    Handle book_;
    std::string form_;
};
