#pragma once

#include "common/CommandRegistry.h"

#include <QJsonObject>
#include <QString>
#include <functional>

namespace mivora {

class ItemDatabase;
class ItemTables;
struct WorkBuffers;

/// What the running program answers on its command socket: `menu <function>` and `run <function>` run a
/// hot-key function as its hot key would, `item <path>` gives an item's text (a template expanded over the
/// text sent with the request), `quit` ends the program. A request is a JSON object: "command" ("menu",
/// "run", "item" or "quit") with "function", or with "path" and an optional "input" ("quit" takes nothing).
/// The reply is `LocalCommandServer`'s ok or error reply.
///
/// Until the program has logged in and built its menus, and again once it is shutting down, every request is
/// answered with an error saying so.
class RemoteCommands {
public:
    /// What the commands reach while the program runs.
    struct Parts {
        ItemTables* tables = nullptr;
        ItemDatabase* database = nullptr;
        /// The program's commands, which the functions are looked up in.
        const CommandRegistry* commands = nullptr;
        /// True while a menu is open: a function would be ignored then, so it is refused at once.
        std::function<bool()> busy;
        /// Runs a program function (upper case) once the reply has gone out: a menu's modal loop must not
        /// run inside the socket's handler, and the command need not wait for the menu to close.
        std::function<void(const QString& function)> runLater;
        /// The program's work buffers, which templates are expanded in.
        WorkBuffers* buffers = nullptr;
        /// Ends the program as its Exit does, once the reply has gone out.
        std::function<void()> quitLater;
    };

    void attach(Parts parts);
    void detach();

    QJsonObject handle(const QJsonObject& request);

    /// The row of the Shared or Personal item (not a folder) at `path`: the root's caption ("Shared Knowledge
    /// Base", "Shared Templates", "Personal Knowledge Base" or "Personal Templates"), then each folder's and
    /// the item's caption, joined by ">" (blanks around each name do not count; letter case does). The first
    /// such row of the table when two items share a path; -1 when none.
    static qint32 findItem(ItemTables& tables, const QString& path);

private:
    QJsonObject runFunction(const QJsonObject& request, bool menuOnly);
    QJsonObject itemText(const QJsonObject& request);
    /// `item --history` (the list of versions) and `item --version <n>` (one version's text).
    QJsonObject itemVersions(const QJsonObject& request, qint32 row, const QString& path);

    Parts m_parts;
    bool m_attached = false;
};

} // namespace mivora
