#include "common/clsEncryption.h"

#include "common/ErrorLog.h"
#include "platform/Codepage.h"
#include "platform/Rc4Cipher.h"

namespace mivora {
namespace {

// The work text is twice the input, padded with blanks: deciphering runs the key stream over the padding too,
// which leaves the first half, the part kept, unchanged.
QString transform(const QString& passphrase, const QString& input, bool wholeWorkText) {
    const qsizetype n = input.size();
    QByteArray work = platform::codepage::fromUnicode(input + QString(n, QLatin1Char(' ')));
    platform::Rc4Cipher cipher(platform::codepage::fromUnicode(passphrase));
    cipher.apply(work.data(), wholeWorkText ? work.size() : n);
    return platform::codepage::toUnicode(QByteArrayView(work).first(n));
}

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

} // namespace mivora
