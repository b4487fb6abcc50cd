/*
 * Sets up a working installation from nothing. initInstallation creates the data and log folders
 * and writes default options.dat and systemkeys.dat through writeFileUnlessPresent. It then reads
 * the options back, creates and seeds the System database, creates the Personal database and adds
 * the admin user. createDatabase and seedSystemDatabase can also be called on their own. Each step
 * first checks whether its work is already there, so a repeated run adds only what is missing, and
 * a step adds a line to the returned list only when it changed something.
 */
#include "admin/Provisioning.h"

#include "admin/UserAdmin.h"
#include "admin/catalog/DefaultFiles.h"
#include "admin/catalog/SystemCatalog.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "sharing/ChangeAnnouncement.h"
#include "store/Escaping.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace mivora::admin {

using platform::Connection;
using platform::ParamType;

namespace {

// Returns true only when it wrote the file. An existing file stays untouched unless `rewrite` is
// set, in which case it is truncated and replaced. A file that cannot be opened throws with the
// path and Qt's reason.
bool writeFileUnlessPresent(const QString& path, const QString& text, bool rewrite) {
    if (QFileInfo::exists(path) && !rewrite)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    file.write(text.toUtf8());
    return true;
}

} // namespace

QStringList createDatabase(const QString& connectionString, DatabaseKind kind) {
    QStringList done;
    const auto target = platform::parseConnectionString(connectionString);
    // Used only for the report lines: an SQLite target is named by its file, a server target as
    // database on host:port.
    const QString where =
        target.engine == platform::Engine::Sqlite
            ? target.file
            : QStringLiteral("%1 on %2:%3").arg(target.database, target.host).arg(target.port);
    // A line is added only when the call reports that it created the database; an existing one
    // adds nothing here.
    if (platform::createDatabase(connectionString))
        done << QStringLiteral("created database %1").arg(where);
    Connection connection(connectionString);
    if (kind == DatabaseKind::System)
        store::createSystemTables(connection);
    else
        store::createItemTables(connection);
    // Teammates' programs refresh the moment an item changes; an older database gets this when the
    // command runs again.
    if (kind == DatabaseKind::Item && installChangeAnnouncement(connection))
        done << QStringLiteral("made %1 announce changes to its items").arg(where);
    return done;
}

QStringList seedSystemDatabase(const QString& connectionString) {
    Connection connection(connectionString);
    // Any existing row counts as already seeded, so the function returns an empty list and inserts
    // nothing; this is what makes a second initInstallation leave the catalog alone.
    if (connection.open(QStringLiteral("select count(*) from ClipboardItems")).value(0).toInt() > 0)
        return {};
    // One transaction covers every item, help row and stored query. On any exception it is rolled
    // back and the exception rethrown, so a failed seed leaves ClipboardItems empty and the next
    // run tries the whole seed again.
    connection.beginTransaction();
    try {
        for (const CatalogItem& item : systemCatalog()) {
            auto insert = connection.command(QStringLiteral(
                "insert into ClipboardItems (lclipkey, bmenustyle, lparentkey, smenutext, ilevel, "
                "isortposition, "
                "icategory, CreatedDateTime, LastUpdateDateTime, versionnumber, CreatedUserID, LastUserId, "
                "itemencrypted) values (?, ?, ?, ?, ?, ?, ?, now(), now(), 1, 'admin', 'admin', 0)"));
            // Parameters are added in the same order as the columns and question marks of the
            // insert.
            insert.addParameter(QStringLiteral("@lclipkey"), ParamType::Integer, item.key);
            insert.addParameter(QStringLiteral("@bmenustyle"), ParamType::Integer, item.menuStyle);
            insert.addParameter(QStringLiteral("@lparentkey"), ParamType::Integer, item.parentKey);
            insert.addParameter(QStringLiteral("@smenutext"), ParamType::Text,
                                EscapeDBText(QString::fromUtf8(item.caption)));
            insert.addParameter(QStringLiteral("@ilevel"), ParamType::Integer, item.level);
            insert.addParameter(QStringLiteral("@isortposition"), ParamType::Integer, item.sortPosition);
            insert.addParameter(QStringLiteral("@icategory"), ParamType::Integer, item.category);
            insert.execute();
            // Entries with a null help text, as every header has, get no row in help.
            if (item.help) {
                auto help =
                    connection.command(QStringLiteral("insert into help (lclipkey, shelp) values (?, ?)"));
                help.addParameter(QStringLiteral("@lclipkey"), ParamType::Integer, item.key);
                help.addParameter(QStringLiteral("@shelp"), ParamType::Text, QString::fromUtf8(item.help));
                help.execute();
            }
        }
        for (const StoredQuery& query : storedQueries()) {
            auto insert =
                connection.command(QStringLiteral("insert into SQLText (lSQLID, strSQLText) values (?, ?)"));
            insert.addParameter(QStringLiteral("@lSQLID"), ParamType::Integer, query.id);
            insert.addParameter(QStringLiteral("@strSQLText"), ParamType::LongText,
                                QString::fromUtf8(query.sql));
            insert.execute();
        }
        connection.commit();
    } catch (const std::exception&) {
        connection.rollback();
        throw;
    }
    // The counts are the sizes of the two lists, which match the rows inserted because the loops
    // insert one row per entry and leave only by throwing.
    return {QStringLiteral("filled the System database with %1 items and %2 stored queries")
                .arg(systemCatalog().size())
                .arg(storedQueries().size())};
}

QStringList initInstallation(const InitOptions& options) {
    QStringList done;
    const QString folder = platform::Paths::dataFolder();
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // throws.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
    // Without its folder the error log loses every record.
    const QString logFolder = platform::Paths::logFolder();
    // The report line is added only when the log folder was missing and has just been made.
    if (!QFileInfo(logFolder).isDir()) {
        if (!QDir().mkpath(logFolder))
            throw std::runtime_error(
                QStringLiteral("Cannot create the log folder %1").arg(logFolder).toStdString());
        done << QStringLiteral("made the log folder %1").arg(logFolder);
    }
    const QString optionsPath = clsOptionsRead::optionsFilePath();
    if (writeFileUnlessPresent(optionsPath, defaultOptionsText(), options.rewriteFiles))
        done << QStringLiteral("wrote %1").arg(optionsPath);
    const QString keysPath = folder + QStringLiteral("/systemkeys.dat");
    if (writeFileUnlessPresent(keysPath, defaultSystemKeysText(), options.rewriteFiles))
        done << QStringLiteral("wrote %1").arg(keysPath);

    // Read only after the files are written, so a fresh installation reads the defaults just
    // created. A failed read, or either connection string being empty, stops here before any
    // database is touched.
    clsOptionsRead settings;
    if (settings.init() != clsOptionsRead::InitResult::Done ||
        settings.getPersonalConnectionString().isEmpty() || settings.getSystemDBConnectionString().isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 could not be read; see the error log.").arg(optionsPath).toStdString());

    // Order matters: the System database must exist before seedSystemDatabase counts its
    // ClipboardItems, and the Personal database must exist with its tables before UserAdmin
    // queries it.
    done << createDatabase(settings.getSystemDBConnectionString(), DatabaseKind::System);
    done << seedSystemDatabase(settings.getSystemDBConnectionString());
    done << createDatabase(settings.getPersonalConnectionString(), DatabaseKind::Item);

    // hashPasswords keeps its default here, so the admin password is stored in the enciphered form
    // keyed by the Personal passphrase.
    UserAdmin users(settings.getPersonalConnectionString(), settings.sPersonalPassphrase);
    // Checking first keeps a second run from failing, since add throws for a name that already
    // exists.
    if (!users.exists(QStringLiteral("admin"))) {
        users.add(QStringLiteral("admin"), QString(), QStringLiteral("Administrator"));
        done << QStringLiteral("added the user admin with an empty password");
    }
    return done;
}

} // namespace mivora::admin
