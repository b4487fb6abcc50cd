/*
 * Enciphers texts under two schemes. The legacy one turns text into code-page bytes and runs
 * platform::Rc4Cipher, keyed by the passphrase, over them; Encrypt and Decrypt leave the result in
 * the output buffer and log failures instead of throwing. The modern one seals the UTF-8 and
 * stores the marker plus base64, and isModern lets a caller choose which decipher to call.
 */
#include "common/clsEncryption.h"

#include "common/ErrorLog.h"
#include "platform/Codepage.h"
#include "platform/Rc4Cipher.h"
#include "platform/crypto/SodiumCipher.h"

namespace mivora {
namespace {

// The work text is twice the input, padded with blanks: deciphering runs the key stream over the padding too,
// which leaves the first half, the part kept, unchanged.
QString transform(const QString& passphrase, const QString& input, bool wholeWorkText) {
    const qsizetype n = input.size();
    // With the single-byte code page the work bytes number exactly 2n: "abc" becomes six bytes,
    // the last three blanks.
    QByteArray work = platform::codepage::fromUnicode(input + QString(n, QLatin1Char(' ')));
    platform::Rc4Cipher cipher(platform::codepage::fromUnicode(passphrase));
    cipher.apply(work.data(), wholeWorkText ? work.size() : n);
    // Only the first n bytes go back through the code page, so the output has as many characters
    // as the input.
    return platform::codepage::toUnicode(QByteArrayView(work).first(n));
}

// Eight characters an old-scheme text starts with once in 2^64: the old scheme's output is any byte.
constexpr QLatin1StringView kModernMarker("{XC20P1}");

} // namespace

void clsEncryption::Encrypt() {
    try {
        m_outBuffer = transform(Password, InBuffer, false);
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("clsEncryption."), "Encrypt"},
                   QStringLiteral("ErrEncrypt ") + describe(error));
    }
}

void clsEncryption::Decrypt() {
    // Cleared first, so a failing call leaves an empty output rather than the previous call's.
    m_outBuffer.clear();
    try {
        m_outBuffer = transform(Password, InBuffer, true);
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("clsEncryption."), "Decrypt"},
                   QStringLiteral("ErrDecrypt ") + describe(error));
    }
}

QString clsEncryption::encipher(const QString& passphrase, const QString& text) {
    clsEncryption cipher;
    cipher.Password = passphrase;
    cipher.InBuffer = text;
    cipher.Encrypt();
    return cipher.OutBuffer();
}

QString clsEncryption::decipher(const QString& passphrase, const QString& text) {
    clsEncryption cipher;
    cipher.Password = passphrase;
    cipher.InBuffer = text;
    cipher.Decrypt();
    return cipher.OutBuffer();
}

bool clsEncryption::isModern(const QString& stored) {
    return stored.startsWith(kModernMarker);
}

QString clsEncryption::encipherModern(QByteArrayView key, const QString& text) {
    const QByteArray sealed = platform::crypto::SodiumCipher::seal(key, text.toUtf8());
    // Base64 is plain ASCII, so reading it as Latin-1 keeps it exact.
    return kModernMarker + QString::fromLatin1(sealed.toBase64());
}

Expected<QString> clsEncryption::decipherModern(QByteArrayView key, const QString& stored) {
    // The marker's eight characters are skipped; AbortOnBase64DecodingErrors makes any character
    // outside base64 fail the decoding instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kModernMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
        if (const auto plain = platform::crypto::SodiumCipher::open(key, *decoded))
            return QString::fromUtf8(*plain);
    }
    // A body that is not base64 and a seal that will not open give the same error, with number 0.
    return Error{QStringLiteral("The text could not be deciphered: the passphrase is not the one it was "
                                "enciphered with, or the stored text was changed."),
                 0};
}

} // namespace mivora
