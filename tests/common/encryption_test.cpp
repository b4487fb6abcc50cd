/*
 * Tests both ciphers of clsEncryption and the helpers they rest on. The legacy scheme converts
 * text through the single-byte code page and enciphers it. It is used either through the Password,
 * InBuffer, Encrypt, Decrypt and OutBuffer members or through the static encipher and decipher.
 * The modern scheme takes a key from SodiumCipher::deriveKey, marks its output so isModern can
 * recognise it, and returns an error instead of text when anything is wrong. Password hashing is
 * tested last, including that legacy ciphertext is neither a hash nor verifies.
 */
#include "common/clsEncryption.h"
#include "platform/Codepage.h"
#include "platform/crypto/SodiumCipher.h"

#include <gtest/gtest.h>

using namespace mivora;

namespace {

// Legacy output is one character per byte, so the expected hex bytes go through the same code page
// before comparison.
QString fromHex(const char* hex) {
    return platform::codepage::toUnicode(QByteArray::fromHex(hex));
}

// Every byte value from 0 to 255 as text, so a round trip covers the whole code page.
QString allSingleBytes() {
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    return platform::codepage::toUnicode(bytes);
}

} // namespace

// Vectors from an independent MD5 + RC4 implementation: key = first 5 MD5 bytes of the Windows-1252
// passphrase followed by 11 zero bytes, RC4 over the Windows-1252 text.
TEST(Encryption, MatchesIndependentlyComputedVectors) {
    struct Case {
        const char* passphrase;
        const char* plain;
        const char* cipherHex;
    };
    // The cases cover an empty passphrase, passphrases differing only in case, and non-ASCII
    // characters in both the passphrase and the text.
    const Case cases[] = {
        {"secret", "Hello, World!", "47ff86660abb633821346118f3"},
        {"", "password", "725183187cabffc1"},
        {"Secret", "Hello, World!", "748e80c2d26dfaabc1675e09c5"},
        {"P\u00e4ssw\u00f6rd", "Gr\u00fc\u00dfe \u20ac100", "c8ed9dc5e95071124710"},
    };
    for (const Case& c : cases) {
        clsEncryption cipher;
        cipher.Password = QString::fromUtf8(c.passphrase);
        cipher.InBuffer = QString::fromUtf8(c.plain);
        cipher.Encrypt();
        EXPECT_EQ(cipher.OutBuffer(), fromHex(c.cipherHex)) << c.passphrase << " / " << c.plain;
        // The same object decrypts, so leftover state from Encrypt would show up here.
        cipher.InBuffer = fromHex(c.cipherHex);
        cipher.Decrypt();
        EXPECT_EQ(cipher.OutBuffer(), QString::fromUtf8(c.plain));
    }
}

TEST(Encryption, RoundTripKeepsLengthAndEveryByte) {
    const QString plain = allSingleBytes() + QStringLiteral("line one\r\nline two  ");
    const QString enciphered = clsEncryption::encipher("team passphrase", plain);
    // Output has one character for each input character.
    EXPECT_EQ(enciphered.size(), plain.size());
    EXPECT_NE(enciphered, plain);
    EXPECT_EQ(clsEncryption::decipher("team passphrase", enciphered), plain);
}

TEST(Encryption, EdgeCases) {
    EXPECT_EQ(clsEncryption::encipher("anything", QString()), QString());
    EXPECT_EQ(clsEncryption::decipher("anything", QString()), QString());

    // Even an empty passphrase changes the text, and the same empty passphrase restores it.
    const QString withEmptyKey = clsEncryption::encipher(QString(), "text");
    EXPECT_NE(withEmptyKey, "text");
    EXPECT_EQ(clsEncryption::decipher(QString(), withEmptyKey), "text");

    const QString enciphered = clsEncryption::encipher("Passphrase", "confidential");
    // A wrong key is not detected: it gives a different text of the same 12 characters.
    EXPECT_NE(clsEncryption::decipher("passphrase", enciphered), "confidential");
    EXPECT_EQ(clsEncryption::decipher("passphrase", enciphered).size(), 12);

    // Outside the single-byte character set nothing comes back unchanged.
    const QString greek = QStringLiteral("\u03b1\u03b2\u03b3");
    // Characters missing from the code page each come back as '?'.
    EXPECT_EQ(clsEncryption::decipher("k", clsEncryption::encipher("k", greek)), "???");
}

TEST(Encryption, DecryptClearsThePreviousResult) {
    clsEncryption cipher;
    cipher.Password = "k";
    cipher.InBuffer = "abc";
    cipher.Encrypt();
    cipher.InBuffer = QString();
    cipher.Decrypt();
    EXPECT_TRUE(cipher.OutBuffer().isEmpty());
}

TEST(Codepage, EveryByteSurvivesARoundTrip) {
    const QByteArray bytes = platform::codepage::fromUnicode(allSingleBytes());
    ASSERT_EQ(bytes.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), i);
    // The code page is Windows-1252 rather than Latin-1, so bytes in the 0x80 to 0x9f range decode
    // to printable characters instead of control codes.
    EXPECT_EQ(platform::codepage::toUnicode("\x80\x9f"), QStringLiteral("\u20ac\u0178"));
}

// --- The modern scheme

namespace {

// The same passphrase and 16-byte salt always give the same key, so each test can derive it again.
QByteArray testKey() {
    return platform::crypto::SodiumCipher::deriveKey("team passphrase", QByteArray(16, 's'));
}

} // namespace

TEST(ModernEncryption, RoundTripsAnyTextAndNeverRepeatsItself) {
    const QByteArray key = testKey();
    // Unlike the legacy scheme, this text includes characters outside the code page and a
    // surrogate pair.
    const QString plain = allSingleBytes() + QStringLiteral("\u03b1\u03b2 \U0001F600 line\r\nend  ");
    const QString first = clsEncryption::encipherModern(key, plain);
    const QString second = clsEncryption::encipherModern(key, plain);
    EXPECT_TRUE(clsEncryption::isModern(first));
    EXPECT_FALSE(clsEncryption::isModern(clsEncryption::encipher("team passphrase", plain)));
    EXPECT_NE(first, second) << "a fresh nonce per text";
    EXPECT_FALSE(first.contains("line")) << first.toStdString();
    // value_or puts a marker text in place of an error, so a failure shows up as a mismatched
    // string.
    EXPECT_EQ(clsEncryption::decipherModern(key, first).value_or("failed"), plain);
    EXPECT_EQ(clsEncryption::decipherModern(key, second).value_or("failed"), plain);
    EXPECT_EQ(clsEncryption::decipherModern(key, clsEncryption::encipherModern(key, QString())).value_or("x"),
              QString());
}

TEST(ModernEncryption, AWrongKeyOrAChangedCharacterIsAnErrorNotGarbage) {
    const QByteArray key = testKey();
    const QString stored = clsEncryption::encipherModern(key, "pin 1234");
    const QByteArray otherSalt =
        platform::crypto::SodiumCipher::deriveKey("team passphrase", QByteArray(16, 't'));
    const QByteArray otherPhrase =
        platform::crypto::SodiumCipher::deriveKey("Team passphrase", QByteArray(16, 's'));
    QString flipped = stored;
    const qsizetype middle = stored.size() / 2;
    // The middle character always changes, to A or, if it was already A, to B.
    flipped[middle] = flipped[middle] == 'A' ? QChar('B') : QChar('A');
    const struct {
        const char* what;
        QByteArray key;
        QString stored;
    } cases[] = {
        {"other passphrase", otherPhrase, stored}, {"other salt", otherSalt, stored},
        {"changed character", key, flipped},       {"cut short", key, stored.left(stored.size() - 4)},
        {"not base64", key, stored + "!*"},        {"marker only", key, stored.left(8)},
    };
    for (const auto& c : cases) {
        const Expected<QString> result = clsEncryption::decipherModern(c.key, c.stored);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_TRUE(result.error().description.contains("passphrase")) << c.what;
    }
}

TEST(PasswordHash, VerifiesOnlyTheRightPasswordAndSaltsEachHash) {
    using platform::crypto::SodiumCipher;
    // Hashing the same password twice gives different strings, and only the exact password
    // verifies. The second check differs in its last byte only.
    const QString hash = SodiumCipher::hashPassword("s3cret \xc3\xa4");
    EXPECT_TRUE(SodiumCipher::isPasswordHash(hash));
    EXPECT_FALSE(hash.contains("s3cret"));
    EXPECT_NE(hash, SodiumCipher::hashPassword("s3cret \xc3\xa4"));
    EXPECT_TRUE(SodiumCipher::verifyPassword(hash, "s3cret \xc3\xa4"));
    EXPECT_FALSE(SodiumCipher::verifyPassword(hash, "s3cret \xc3\xa5"));
    EXPECT_FALSE(SodiumCipher::verifyPassword(hash, ""));
    EXPECT_FALSE(SodiumCipher::isPasswordHash(clsEncryption::encipher("k", "s3cret")));
    EXPECT_FALSE(SodiumCipher::verifyPassword(clsEncryption::encipher("k", "s3cret"), "s3cret"));
}
