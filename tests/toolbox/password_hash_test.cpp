// Salted password hashes: their text form, checks of right and wrong entries, texts refused, and a
// known answer that pins the derivation's parameters.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/password_hash.h"

TEST(PasswordHash, RoundTripAcceptsOnlyTheExactEntry)
{
    std::string text = make_password_hash("Open Sesame");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("$pbkdf2-sha256$100000$", 0), 0u) << text;
    EXPECT_EQ(text.size(), std::string("$pbkdf2-sha256$100000$").size() + 32 + 1 + 64);
    EXPECT_TRUE(is_password_hash(text));
    EXPECT_FALSE(text.find("Open Sesame") != std::string::npos);

    EXPECT_TRUE(verify_password_hash(text, "Open Sesame"));
    for (const char *wrong : {"open sesame", "OPEN SESAME", "Open Sesame ", "Open Sesam", "", "x"})
        EXPECT_FALSE(verify_password_hash(text, wrong)) << "'" << wrong << "' was accepted";
    // Mac Roman bytes count as they are: a bullet is not a space.
    std::string roman = make_password_hash("caf\x8E\xA5");
    EXPECT_TRUE(verify_password_hash(roman, "caf\x8E\xA5"));
    EXPECT_FALSE(verify_password_hash(roman, "caf\x8E "));
}

TEST(PasswordHash, EachHashHasItsOwnSalt)
{
    std::string a = make_password_hash("same"), b = make_password_hash("same");
    EXPECT_NE(a, b);
    EXPECT_NE(a.substr(22, 32), b.substr(22, 32));
    EXPECT_TRUE(verify_password_hash(a, "same"));
    EXPECT_TRUE(verify_password_hash(b, "same"));
}

// Salt 10 11 .. 1f, entry "Open Sesame", 100,000 rounds: the hash from an independent
// PBKDF2-HMAC-SHA-256 (the one that gives RFC 7914's vector for "passwd" and "salt").
const std::string kKnownSalt = "101112131415161718191a1b1c1d1e1f";
const std::string kKnownHash = "676a4f20b82038670d81d08bce69a6e8f0b2d39e17c70bfe9ece4d058f168628";

TEST(PasswordHash, KnownAnswerPinsDigestRoundsAndSalt)
{
    std::string text = "$pbkdf2-sha256$100000$" + kKnownSalt + "$" + kKnownHash;
    ASSERT_TRUE(is_password_hash(text));
    EXPECT_TRUE(verify_password_hash(text, "Open Sesame"));
    EXPECT_FALSE(verify_password_hash(text, "Open sesame"));
    // The round count takes part: the same salt and hash under other rounds fail.
    EXPECT_FALSE(verify_password_hash("$pbkdf2-sha256$100001$" + kKnownSalt + "$" + kKnownHash, "Open Sesame"));
    // So does every byte of the stored hash.
    std::string flipped = text;
    flipped.back() = flipped.back() == '8' ? '9' : '8';
    EXPECT_FALSE(verify_password_hash(flipped, "Open Sesame"));
}

TEST(PasswordHash, MalformedTextsAreRefused)
{
    const std::string salt = kKnownSalt, hash = kKnownHash;
    struct Case {
        std::string text;
        const char *why;
    } cases[] = {
        {"", "empty"},
        {"Open Sesame", "a clear password"},
        {"$pbkdf2-sha256$", "the prefix alone"},
        {"$pbkdf2-sha1$100000$" + salt + "$" + hash, "another digest"},
        {"$PBKDF2-SHA256$100000$" + salt + "$" + hash, "the prefix in capitals"},
        {"$pbkdf2-sha256$$" + salt + "$" + hash, "no rounds"},
        {"$pbkdf2-sha256$0100000$" + salt + "$" + hash, "a leading zero"},
        {"$pbkdf2-sha256$+100000$" + salt + "$" + hash, "a sign"},
        {"$pbkdf2-sha256$999$" + salt + "$" + hash, "rounds below the bound"},
        {"$pbkdf2-sha256$1000001$" + salt + "$" + hash, "rounds above the bound"},
        {"$pbkdf2-sha256$99999999999$" + salt + "$" + hash, "rounds that overflow"},
        {"$pbkdf2-sha256$100000$" + salt.substr(2) + "$" + hash, "a short salt"},
        {"$pbkdf2-sha256$100000$" + salt + "00$" + hash, "a long salt"},
        {"$pbkdf2-sha256$100000$" + salt + "$" + hash.substr(1), "a short hash"},
        {"$pbkdf2-sha256$100000$" + salt + "$" + hash + "0", "a long hash"},
        {"$pbkdf2-sha256$100000$" + salt + "$" + hash + "\n", "a trailing line break"},
        {"$pbkdf2-sha256$100000$" + salt + hash, "no separator"},
        {"$pbkdf2-sha256$100000$" + salt + "$" + hash.substr(0, 63) + "g", "a letter past f"},
        {"$pbkdf2-sha256$100000$" + salt.substr(0, 31) + "A$" + hash, "a capital digit"},
        {std::string("$pbkdf2-sha256$100000$") + '\0' + salt.substr(1) + "$" + hash, "a zero byte"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(is_password_hash(c.text)) << c.why;
        EXPECT_FALSE(verify_password_hash(c.text, "Open Sesame")) << c.why;
    }
    // A round count inside the bounds is taken as it is written.
    EXPECT_TRUE(is_password_hash("$pbkdf2-sha256$1000$" + salt + "$" + hash));
    EXPECT_TRUE(is_password_hash("$pbkdf2-sha256$1000000$" + salt + "$" + hash));
}

TEST(PasswordHash, WipeClearsTheBuffer)
{
    char entry[] = "Open Sesame";
    wipe_secret(entry, sizeof entry);
    for (char ch : entry)
        EXPECT_EQ(ch, 0);
    wipe_secret(nullptr, 10); // nothing to do
}
