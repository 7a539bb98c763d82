// Password hashes through OpenSSL's libcrypto; salts from getrandom.
#include "toolbox/password_hash.h"

#include <cerrno>
#include <climits>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

namespace {

// The stored text is this prefix, the rounds in decimal, "$", the salt in hex, "$" and the hash in
// hex. make_password_hash writes it and parse_hash reads it back.
constexpr std::string_view kPrefix = "$pbkdf2-sha256$";
constexpr char kHexDigits[] = "0123456789abcdef";

struct Hash_Parts {
    UInt32 rounds = 0;
    UInt8 salt[kPasswordSaltBytes] = {};
    UInt8 hash[kPasswordHashBytes] = {};
};

bool random_bytes(UInt8 *out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what it has; any other error fails the call.
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += size_t(r);
    }
    return true;
}

bool derive(std::string_view entry, const UInt8 *salt, UInt32 rounds, UInt8 *out)
{
    // OpenSSL takes both as int, and a larger value would change in the casts below.
    if (entry.size() > size_t(INT_MAX) || rounds > UInt32(INT_MAX))
        return false;
    return PKCS5_PBKDF2_HMAC(entry.data(), int(entry.size()), salt, int(kPasswordSaltBytes), int(rounds), EVP_sha256(),
                             int(kPasswordHashBytes), out) == 1;
}

void append_hex(std::string *out, const UInt8 *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        *out += kHexDigits[bytes[i] >> 4];
        *out += kHexDigits[bytes[i] & 15];
    }
}

int hex_value(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    // Capital digits are refused, in keeping with append_hex, which writes small ones.
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

bool read_hex(std::string_view text, UInt8 *out, size_t n)
{
    // The exact length is required first, which keeps the indexing below within the text.
    if (text.size() != n * 2)
        return false;
    for (size_t i = 0; i < n; i++) {
        int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "3f" gives 3 * 16 + 15 = 63.
        out[i] = UInt8(hi << 4 | lo);
    }
    return true;
}

// Accepts just the form make_password_hash writes. The salt may already be filled in when a bad
// hash is found, so parts counts only when the result is true.
bool parse_hash(std::string_view t, Hash_Parts *parts)
{
    if (t.substr(0, kPrefix.size()) != kPrefix)
        return false;
    t.remove_prefix(kPrefix.size());
    size_t end = t.find('$');
    // At most seven digits, so the sum below cannot overflow 32 bits, and no leading zero, so each
    // number has one spelling. The test for an empty number comes before t[0] is read.
    if (end == std::string_view::npos || end == 0 || end > 7 || t[0] == '0')
        return false;
    UInt32 rounds = 0;
    for (size_t i = 0; i < end; i++) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        rounds = rounds * 10 + UInt32(t[i] - '0');
    }
    if (rounds < kPasswordHashMinRounds || rounds > kPasswordHashMaxRounds)
        return false;
    t.remove_prefix(end + 1);
    constexpr size_t salt_digits = kPasswordSaltBytes * 2;
    // The total length is checked first, so that the separator's position surely exists.
    if (t.size() != salt_digits + 1 + kPasswordHashBytes * 2 || t[salt_digits] != '$')
        return false;
    if (!read_hex(t.substr(0, salt_digits), parts->salt, kPasswordSaltBytes) ||
        !read_hex(t.substr(salt_digits + 1), parts->hash, kPasswordHashBytes))
        return false;
    parts->rounds = rounds;
    return true;
}

} // namespace

std::string make_password_hash(std::string_view entry)
{
    UInt8 salt[kPasswordSaltBytes];
    UInt8 hash[kPasswordHashBytes];
    if (!random_bytes(salt, sizeof salt) || !derive(entry, salt, kPasswordHashRounds, hash)) {
        // A plain memset on a buffer about to go out of use may be optimised away; OPENSSL_cleanse
        // is not. The salt needs no wiping, as it is stored openly in the text.
        OPENSSL_cleanse(hash, sizeof hash);
        // An empty string tells the caller that no hash could be made; parse_hash would refuse it.
        return std::string();
    }
    std::string text(kPrefix);
    text += std::to_string(kPasswordHashRounds);
    text += '$';
    append_hex(&text, salt, sizeof salt);
    text += '$';
    append_hex(&text, hash, sizeof hash);
    OPENSSL_cleanse(hash, sizeof hash);
    return text;
}

bool verify_password_hash(std::string_view hash_text, std::string_view entry)
{
    Hash_Parts parts;
    if (!parse_hash(hash_text, &parts))
        return false;
    UInt8 hash[kPasswordHashBytes];
    // The rounds come from the stored text, so a hash made with another permitted count still
    // verifies. CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not
    // tell how much matched.
    bool same = derive(entry, parts.salt, parts.rounds, hash) && CRYPTO_memcmp(hash, parts.hash, sizeof hash) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    return same;
}

// Checks the form alone and derives nothing, so it costs little and says nothing about which entry
// would match.
bool is_password_hash(std::string_view text)
{
    Hash_Parts parts;
    return parse_hash(text, &parts);
}

void wipe_secret(void *data, size_t length)
{
    if (data && length)
        OPENSSL_cleanse(data, length);
}
