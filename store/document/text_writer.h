// One buffered output text file at a time, for the run data file: many short appends collect in
// a fixed 16384-byte buffer that goes to the file only when it is full and when the file is
// closed, so appending a cell costs no system call. The writer knows nothing of the text.
#pragma once

constexpr int kTextBufferSize = 16384;

// Opens `path` for writing ("wb": created, or truncated when it exists) and empties the buffer,
// so no text appended before the open reaches the file. False when it cannot be opened.
bool text_file_open(const char *path);
// Appends the zero-terminated text; answers the number of bytes buffered afterwards. Text
// appended while no file is open is buffered and dropped when the buffer fills.
int text_file_append(const char *text);
// Writes what is buffered, closes the file and releases the buffer. False when no file was open
// or when any write (or the close itself) failed since the open.
bool text_file_close();
bool text_file_is_open();
