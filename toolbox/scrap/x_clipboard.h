// The desktop clipboard on X. SDL2's clipboard carries text only, so the scrap keeps a display
// connection of its own with an unmapped window: the window owns CLIPBOARD after a put and
// answers other programs' requests (TARGETS, TIMESTAMP and the targets the scrap offers), and
// it asks another owner for its targets and their bytes. Data larger than one request go by
// INCR both ways. Every wait for another program lasts at most two seconds while the connection
// is pumped, so that a silent owner or requestor never hangs the program.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/types.h"

// What the scrap gives while it owns the clipboard: the names of the targets it offers, and one
// target's bytes (false when it cannot give them), shared so that a long transfer keeps them.
using Scrap_Bytes = std::shared_ptr<const std::vector<UInt8>>;
struct X_Clipboard_Source {
    void (*targets)(std::vector<std::string> *names);
    bool (*bytes)(const std::string &target, Scrap_Bytes *out);
};

// Opens the connection (false without a display) and closes it.
bool x_clipboard_open(const X_Clipboard_Source &source);
void x_clipboard_close();

// Ownership. x_clipboard_take answers whether the window now owns CLIPBOARD; x_clipboard_owned
// stays true until another program takes it (as far as the events so far tell). The owner is
// the window that owns CLIPBOARD now, 0 for none; it changes whenever another program copies.
bool x_clipboard_take();
bool x_clipboard_owned();
unsigned long x_clipboard_owner();

// Reading another owner.
enum class X_Read { ok, refused, silent, too_large };
X_Read x_clipboard_targets(std::vector<std::string> *names);
X_Read x_clipboard_read(const std::string &target, size_t limit, std::vector<UInt8> *out);

// Answers what other programs asked; while they are reading large data, keeps answering until
// they pause.
void x_clipboard_pump();
