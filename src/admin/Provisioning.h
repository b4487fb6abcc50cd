#pragma once

#include <QString>
#include <QStringList>

namespace mivora::admin {

/// What kind of database to create.
enum class DatabaseKind { Item, System };

/// Creates the database a connection string names (when missing) and its tables (when missing). Returns a
/// line for each thing it created. Throws on failure.
QStringList createDatabase(const QString& connectionString, DatabaseKind kind);

/// Fills an empty System database with the Text Manipulation folders and commands, their help lines and the
/// stored queries. A System database that already holds items is left alone. Returns what it did.
QStringList seedSystemDatabase(const QString& connectionString);

struct InitOptions {
    bool rewriteFiles = false; ///< replace existing options.dat and systemkeys.dat with the defaults
};

/// Makes a working installation in the data folder: the error log's folder, default options.dat and
/// systemkeys.dat, the databases the options name (created and filled when missing), and the user "admin"
/// with an empty password in the Personal database. Running it again changes nothing that exists. Returns
/// what it did; throws on failure.
QStringList initInstallation(const InitOptions& options);

} // namespace mivora::admin
