#pragma once

#include "common/Expected.h"

#include <QByteArray>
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

    /// The modern scheme: the text's UTF-8 sealed with a database's key (see
    /// `platform::crypto::SodiumCipher`) and stored as a marker followed by base64, so each stored text tells
    /// which scheme made it, both live side by side in one database, and every character survives.
    static bool isModern(const QString& stored);
    static QString encipherModern(QByteArrayView key, const QString& text);
    /// The text, or an error when the key (so the passphrase or the salt) is not the one the text was
    /// enciphered with, or the stored text was changed.
    static Expected<QString> decipherModern(QByteArrayView key, const QString& stored);

private:
    QString m_outBuffer;
};

} // namespace mivora
