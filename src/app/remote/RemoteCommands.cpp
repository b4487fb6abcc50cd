/*
 * Answers the requests that the local command socket receives while the program runs. handle
 * checks the command name, and while no Parts are attached it refuses every known command. It then
 * sends item to itemText, or to itemVersions for history and versions, quit to the quitLater
 * callback, and menu and run to runFunction, which only hands the function to runLater. Items are
 * found by walking the item table and rebuilding each item's path from its root's caption and its
 * stored qualified name. Each answer is a JSON reply made by LocalCommandServer's okReply or
 * errorReply.
 */
#include "app/remote/RemoteCommands.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuKeys.h"
#include "platform/Clipboard.h"
#include "platform/host/LocalCommandServer.h"
#include "store/ItemDatabase.h"
#include "store/history/ItemHistory.h"
#include "store/table/ItemTables.h"
#include "text/TemplateExpansion.h"

#include <QStringList>

namespace mivora {
namespace {

using platform::LocalCommandServer;

// Deeper than any path the table keeps; only a parent loop in damaged data comes this far.
constexpr int kMaxDepth = 64;

// Captions of the four root keys; any other key gives an empty text, and findItem then skips that
// item.
QString rootCaption(qint32 key) {
    switch (key) {
    case menukeys::kSharedKnowledge:
        return QStringLiteral("Shared Knowledge Base");
    case menukeys::kSharedTemplates:
        return QStringLiteral("Shared Templates");
    case menukeys::kPersonalKnowledge:
        return QStringLiteral("Personal Knowledge Base");
    case menukeys::kPersonalTemplates:
        return QStringLiteral("Personal Templates");
    default:
        return {};
    }
}

/// The names of a path, trimmed, without empty ones (the table's paths leave captions of blanks out).
QString normalisedPath(const QString& path) {
    // " Personal Knowledge Base >Folder> > Item " becomes "Personal Knowledge Base > Folder >
    // Item", so spacing and empty names never decide a match.
    QStringList names;
    for (const QString& name : path.split(QLatin1Char('>'))) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names << trimmed;
    }
    return names.join(QStringLiteral(" > "));
}

// A missing, non-text or empty field sets the error and gives an empty text; callers check the
// error, not the result.
QString requiredText(const QJsonObject& request, const QString& field, QString* error) {
    const QJsonValue value = request.value(field);
    if (!value.isString() || value.toString().isEmpty()) {
        *error = QStringLiteral("Malformed request: \"%1\" must be a non-empty text.").arg(field);
        return {};
    }
    return value.toString();
}

} // namespace

// Until this runs, handle refuses every known command.
void RemoteCommands::attach(Parts parts) {
    m_parts = std::move(parts);
    m_attached = true;
}

// Clears the parts, so no callback or table pointer is used after this.
void RemoteCommands::detach() {
    m_parts = {};
    m_attached = false;
}

QJsonObject RemoteCommands::handle(const QJsonObject& request) {
    const QJsonValue command = request.value(QStringLiteral("command"));
    if (!command.isString())
        return LocalCommandServer::errorReply(QStringLiteral(
            "Malformed request: \"command\" must be \"menu\", \"run\", \"item\" or \"quit\"."));
    const QString name = command.toString();
    if (name != QLatin1String("menu") && name != QLatin1String("run") && name != QLatin1String("item") &&
        name != QLatin1String("quit"))
        return LocalCommandServer::errorReply(QStringLiteral("Unknown command \"%1\".").arg(name));
    // Checked after the name, so a malformed or unknown command still gets its own message.
    if (!m_attached)
        return LocalCommandServer::errorReply(
            QStringLiteral("Mivora is not ready: it waits for a login, or it is shutting down."));
    if (name == QLatin1String("item"))
        return itemText(request);
    if (name == QLatin1String("quit")) {
        // Answered first: the shutdown closes this socket.
        if (m_parts.quitLater)
            m_parts.quitLater();
        return LocalCommandServer::okReply();
    }
    return runFunction(request, name == QLatin1String("menu"));
}

// The function is looked up upper-cased, while the messages quote it as it was sent.
QJsonObject RemoteCommands::runFunction(const QJsonObject& request, bool menuOnly) {
    QString error;
    const QString function = requiredText(request, QStringLiteral("function"), &error).toUpper();
    if (!error.isEmpty())
        return LocalCommandServer::errorReply(error);
    // With no command list attached, every function is unknown.
    const CommandRow* command = m_parts.commands ? m_parts.commands->byFunction(function) : nullptr;
    if (!command)
        return LocalCommandServer::errorReply(
            QStringLiteral("Unknown function \"%1\": use a function name of the hot-key file, such as "
                           "PersonalKXMenu.")
                .arg(request.value(QStringLiteral("function")).toString()));
    // menu takes only a function that opens a menu; run takes any.
    if (menuOnly && command->opens != Opens::Menu)
        return LocalCommandServer::errorReply(
            QStringLiteral("\"%1\" opens no menu: run it with `mivora run`.")
                .arg(request.value(QStringLiteral("function")).toString()));
    // While busy reports true, the request is refused, not queued.
    if (m_parts.busy && m_parts.busy())
        return LocalCommandServer::errorReply(QStringLiteral("A Mivora menu is open: close it first."));
    // The ok reply says only that the function was handed to runLater, not that it has run.
    m_parts.runLater(function);
    return LocalCommandServer::okReply();
}

QJsonObject RemoteCommands::itemText(const QJsonObject& request) {
    QString error;
    const QString path = requiredText(request, QStringLiteral("path"), &error);
    if (!error.isEmpty())
        return LocalCommandServer::errorReply(error);
    const QJsonValue input = request.value(QStringLiteral("input"));
    // No input is allowed, but an input of any type other than text is refused.
    if (!input.isUndefined() && !input.isString())
        return LocalCommandServer::errorReply(QStringLiteral("Malformed request: \"input\" must be a text."));

    const qint32 row = findItem(*m_parts.tables, path);
    if (row < 0)
        return LocalCommandServer::errorReply(QStringLiteral("No item at \"%1\".").arg(path));
    // The presence of either field chooses the versions, whatever its value.
    if (request.contains(QStringLiteral("history")) || request.contains(QStringLiteral("version")))
        return itemVersions(request, row, path);
    ClipRecord& record = m_parts.tables->clip(row);
    // A database that cannot be read must not look like an item without text, and the reason (a full or
    // unreachable server, in its own words) goes to the caller and the log.
    if (!record.bCached && (record.DBMode == kModeShared || record.DBMode == kModePersonal)) {
        // Read only for an uncached Shared or Personal item, with its mode, key, version and
        // encryption flag.
        const Expected<QString> body = m_parts.database->DBGetMemoData(record.DBMode, record.lClipKey,
                                                                       record.iversion, record.itemencrypted);
        if (!body) {
            logFailure(LogSite{QStringLiteral("Remote."), QStringLiteral("itemText")},
                       path + QStringLiteral(": ") + body.error().description, body.error().number);
            return LocalCommandServer::errorReply(
                QStringLiteral("The text of \"%1\" could not be read from the database: %2")
                    .arg(path, body.error().description));
        }
        // Not marked as cached: an item without a stored body reads the same as an empty one here.
        record.mUserText = *body;
    }
    // Plain text is answered as stored, with the system's line ends.
    if (record.iTextOrTemplate != kCategoryTemplate)
        return LocalCommandServer::okReply(platform::toSystemLineEnds(record.mUserText));

    QString expanded;
    try {
        // The rows on standard input are turned to the program's line ends first; without input
        // the template is expanded over an empty text.
        expanded =
            ExpandTemplate(record.mUserText, platform::toProgramLineEnds(input.toString()), *m_parts.buffers);
    } catch (const Failure&) {
        return LocalCommandServer::errorReply(
            QStringLiteral("The template's result does not fit the work buffer."));
    }
    // An empty expansion is refused with the request for rows, not answered as empty text.
    if (expanded.isEmpty())
        return LocalCommandServer::errorReply(
            QStringLiteral("\"%1\" is a template: give the rows to expand it over on standard input.")
                .arg(path));
    return LocalCommandServer::okReply(platform::toSystemLineEnds(expanded));
}

// A history request lists one summary per line in the order the history gives; a version request
// takes the first version with that number. That version's problem text, when it has one, becomes
// the error.
QJsonObject RemoteCommands::itemVersions(const QJsonObject& request, qint32 row, const QString& path) {
    const ClipRecord& record = m_parts.tables->clip(row);
    ItemHistory history(*m_parts.tables, *m_parts.database);
    const auto versions = history.versions(record.DBMode, record.lClipKey);
    if (!versions)
        return LocalCommandServer::errorReply(QStringLiteral("The versions of \"%1\" could not be read: %2")
                                                  .arg(path, versions.error().description));
    if (request.value(QStringLiteral("history")).toBool()) {
        QString listing;
        for (const ItemVersion& version : *versions)
            listing += ItemHistory::summary(version) + QLatin1Char('\n');
        return LocalCommandServer::okReply(listing);
    }
    const int wanted = request.value(QStringLiteral("version")).toInt();
    for (const ItemVersion& version : *versions) {
        if (version.version != wanted)
            continue;
        if (version.problem)
            return LocalCommandServer::errorReply(*version.problem);
        return LocalCommandServer::okReply(platform::toSystemLineEnds(version.text));
    }
    // Reached when no version carries the wanted number.
    return LocalCommandServer::errorReply(QStringLiteral("\"%1\" has no version %2.").arg(path).arg(wanted));
}

// Scans the rows after SystemItemBoundary up to ClipCount inclusive, skipping folders and rows of
// other modes. It climbs each item's parent chain, at most kMaxDepth steps, to the first key that
// is not a database key. When that key is a root, an item named "Folder > Item" under the Personal
// Knowledge Base root is compared as "Personal Knowledge Base > Folder > Item".
qint32 RemoteCommands::findItem(ItemTables& tables, const QString& path) {
    const QString wanted = normalisedPath(path);
    for (qint32 row = tables.SystemItemBoundary + 1; row <= tables.ClipCount; ++row) {
        const ClipRecord& record = tables.clip(row);
        if ((record.DBMode != kModeShared && record.DBMode != kModePersonal) ||
            record.bMenuStyle == kStyleFolder)
            continue;
        // The stored path starts below the root, which the database does not name: its parent chain does.
        qint32 parent = record.lParentKey;
        for (int depth = 0; IsDBKey(parent) && depth < kMaxDepth; ++depth) {
            const qint32 index = tables.GetIndexFromClipKey(parent, record.DBMode);
            if (index < 0)
                break;
            parent = tables.clip(index).lParentKey;
        }
        const QString root = rootCaption(parent);
        if (root.isEmpty())
            continue;
        // The first row to match wins, so of two items with the same path the lower row is found.
        if (normalisedPath(root + QStringLiteral(" > ") + record.fullyQualifiedName.toString()) == wanted)
            return row;
    }
    // -1 when no item has the path.
    return -1;
}

} // namespace mivora
