#pragma once

#include <QString>

namespace mivora {

/// Enciphers and deciphers item texts and user passwords with a database's passphrase. Callers set `Password`
/// and `InBuffer` immediately before `Encrypt` or `Decrypt` and then read `OutBuffer()`: the one instance is
/// shared by the whole program.
///
/// Texts become bytes through the single-byte code page that existing data was written in, so an enciphered
/// text has exactly as many characters as its plain text; characters outside that code page do not survive.
class clsEncryption {
public:
    QString Password;
    QString InBuffer;

    const QString& OutBuffer() const { return m_outBuffer; }

    void Encrypt();
    void Decrypt();

    /// One-call forms for code that has no shared instance at hand (the administration command).
    static QString encipher(const QString& passphrase, const QString& text);
    static QString decipher(const QString& passphrase, const QString& text);

private:
    QString m_outBuffer;
};

} // namespace mivora
