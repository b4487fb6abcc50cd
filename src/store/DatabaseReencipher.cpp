/*
 * Moves the enciphered memo texts of the current and history body tables between the old and the
 * modern scheme. run first derives the modern key, making the salt if needed. Then, in one
 * transaction, it reads each table's texts of keys whose item rows are all marked, rewrites those
 * not yet under the target scheme, and counts the texts of keys with mixed marks as skipped. Any
 * exception rolls everything back and is rethrown. unmarkClearTexts only resets item marks.
 */
#include "store/DatabaseReencipher.h"

#include "common/clsEncryption.h"
#include "platform/Codepage.h"
#include "platform/Database.h"
#include "store/CipherSalt.h"

#include <stdexcept>
#include <vector>

namespace mivora::store {
namespace {

// One body row as read. key and version identify the row for its update and name it in error
// messages.
struct StoredText {
    qint32 key = 0;
    qint32 version = 0;
    QString text;
};

// A key whose rows are all marked: a key that a deleted item had may be held by a live one stored in clear,
// and then nothing tells which of its bodies was enciphered.
const QString kOnlyMarkedKeys = QStringLiteral(
    " where lmemokey in (select lclipkey from ClipboardItems where itemencrypted = 1) and lmemokey not in "
    "(select lclipkey from ClipboardItems where itemencrypted is null or itemencrypted <> 1)");

// All rows are read into memory before convertTable updates any of them.
std::vector<StoredText> readTexts(platform::Connection& connection, const QString& table) {
    std::vector<StoredText> texts;
    auto rows = connection.open(QStringLiteral("select lmemokey, versionnumber, musertext from ") + table +
                                kOnlyMarkedKeys);
    for (; !rows.eof(); rows.moveNext())
        texts.push_back({rows.value(0).toInt(), rows.value(1).toInt(), rows.value(2).toString()});
    return texts;
}

// Counts the rows readTexts leaves out: keys marked encrypted on one item row and not marked on
// another. Example: key 7 with one marked and one clear item row has all its body rows counted
// here.
int countSkipped(platform::Connection& connection, const QString& table) {
    auto rows = connection.open(
        QStringLiteral("select count(*) from ") + table +
        QStringLiteral(" where lmemokey in (select lclipkey from ClipboardItems where itemencrypted = 1) and "
                       "lmemokey in (select lclipkey from ClipboardItems where itemencrypted is null or "
                       "itemencrypted <> 1)"));
    return rows.eof() ? 0 : rows.value(0).toInt();
}

// The decipher used is chosen by the stored text's own format, so old and modern texts mixed in
// one table are both read. A modern failure throws naming the item and version.
QString plainText(const StoredText& stored, const QString& passphrase, const QByteArray& key) {
    if (!clsEncryption::isModern(stored.text))
        return clsEncryption::decipher(passphrase, stored.text);
    const Expected<QString> plain = clsEncryption::decipherModern(key, stored.text);
    if (!plain)
        throw std::runtime_error(QStringLiteral("Item %1, version %2: %3")
                                     .arg(stored.key)
                                     .arg(stored.version)
                                     .arg(plain.error().description)
                                     .toStdString());
    return *plain;
}

QString enciphered(const StoredText& stored, const QString& plain, const QString& passphrase,
                   const QByteArray& key, TextScheme to) {
    if (to == TextScheme::Modern)
        return clsEncryption::encipherModern(key, plain);
    // Round-trips the text through the code page; any character it cannot hold comes back changed.
    // Example: a character outside the code page makes the comparison fail, the function throws,
    // and run rolls back.
    if (platform::codepage::toUnicode(platform::codepage::fromUnicode(plain)) != plain)
        throw std::runtime_error(
            QStringLiteral("Item %1, version %2 holds characters the old scheme cannot keep; "
                           "nothing was changed.")
                .arg(stored.key)
                .arg(stored.version)
                .toStdString());
    return clsEncryption::encipher(passphrase, plain);
}

int convertTable(platform::Connection& connection, const QString& table, const QString& passphrase,
                 const QByteArray& key, TextScheme to) {
    int converted = 0;
    for (const StoredText& stored : readTexts(connection, table)) {
        // A text already under the target scheme is left alone and not counted.
        if (clsEncryption::isModern(stored.text) == (to == TextScheme::Modern))
            continue;
        const QString plain = plainText(stored, passphrase, key);
        // The where clause also matches the text as read, so only that exact row is replaced.
        connection.execute(
            QStringLiteral("update ") + table +
                QStringLiteral(" set musertext =? where lmemokey =? and versionnumber =? and "
                               "musertext =?"),
            {enciphered(stored, plain, passphrase, key, to), stored.key, stored.version, stored.text});
        ++converted;
    }
    return converted;
}

} // namespace

DatabaseReencipher::Outcome DatabaseReencipher::run(platform::Connection& connection,
                                                    const QString& passphrase, TextScheme to) {
    // A blank or all-space passphrase is refused before any key is derived or any row is touched.
    if (passphrase.trimmed().isEmpty())
        throw std::runtime_error("The database has no passphrase: its texts are not enciphered.");
    // Derived before the transaction: Argon2id takes a while and the salt is committed on its own.
    const QByteArray key = CipherSalt::key(connection, passphrase, true);
    Outcome outcome;
    connection.beginTransaction();
    try {
        // Both tables are handled in the one transaction, and their counts are summed into the
        // outcome.
        for (const QString table :
             {QStringLiteral("ClipboardMemo"), QStringLiteral("ClipboardMemoHistory")}) {
            outcome.converted += convertTable(connection, table, passphrase, key, to);
            outcome.skipped += countSkipped(connection, table);
        }
        connection.commit();
    } catch (const std::exception&) {
        connection.rollback();
        throw;
    }
    return outcome;
}

int DatabaseReencipher::unmarkClearTexts(platform::Connection& connection) {
    // Returns execute's count of changed item rows.
    return connection.execute(
        QStringLiteral("update ClipboardItems set itemencrypted = 0 where itemencrypted = 1"));
}

} // namespace mivora::store
