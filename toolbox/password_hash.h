// Salted password hashes, so that no password is ever kept in the clear: PBKDF2-HMAC-SHA-256 of
// the entry with a random 16-byte salt, kept as the text
// "$pbkdf2-sha256$<rounds>$<salt in hex>$<hash in hex>", which fits wherever a password text was
// kept before. Entries and texts are bytes (Mac Roman), compared exactly, case included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "toolbox/types.h"

constexpr UInt32 kPasswordHashRounds = 100000; // what new hashes use
// Hashes read from documents are checked only within these rounds, so that a damaged or hostile
// text cannot make a check run for minutes.
constexpr UInt32 kPasswordHashMinRounds = 1000;
constexpr UInt32 kPasswordHashMaxRounds = 1000000;
constexpr size_t kPasswordSaltBytes = 16;
constexpr size_t kPasswordHashBytes = 32;

// Answers the hash text of the entry under a fresh salt from the system's random source; an empty
// string when the random source or the hash failed.
std::string make_password_hash(std::string_view entry);
// Answers whether the entry matches the hash text, comparing in constant time; false for a text
// that is not a well-formed hash (is_password_hash).
bool verify_password_hash(std::string_view hash_text, std::string_view entry);
// True for exactly the texts make_password_hash writes: the prefix, a round count within the
// bounds without leading zeros, 32 and 64 lower-case hexadecimal digits.
bool is_password_hash(std::string_view text);

// Overwrites a buffer that held a secret (an entry, a clear password) in a way that the compiler
// cannot leave out.
void wipe_secret(void *data, size_t length);
