#include "admin/AdminCommand.h"

#include "admin/Autostart.h"
#include "admin/Provisioning.h"
#include "admin/UserAdmin.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "platform/MaskedConnectionString.h"

#include <map>
#include <optional>
#include <stdexcept>

namespace mivora::admin {
namespace {

constexpr int kFailure = 2;

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Positional words and "--name value" / "--flag" options.
struct Arguments {
    QStringList words;
    std::map<QString, QString> values;
    QStringList flags;

    std::optional<QString> value(const QString& name) const {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool flag(const QString& name) const { return flags.contains(name); }
};

Arguments parse(const QStringList& arguments) {
    static const QStringList valued = {QStringLiteral("--connection"), QStringLiteral("--passphrase"),
                                       QStringLiteral("--password"), QStringLiteral("--name")};
    static const QStringList switches = {QStringLiteral("--force"), QStringLiteral("--shared"),
                                         QStringLiteral("--personal")};
    Arguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (valued.contains(a)) {
            if (i + 1 >= arguments.size())
                throw UsageError(QStringLiteral("%1 needs a value.").arg(a).toStdString());
            parsed.values[a] = arguments[++i];
        } else if (switches.contains(a)) {
            parsed.flags << a;
        } else if (a.startsWith(QStringLiteral("--"))) {
            throw UsageError(QStringLiteral("Unknown option %1.").arg(a).toStdString());
        } else {
            parsed.words << a;
        }
    }
    return parsed;
}

void expectWords(const Arguments& args, qsizetype count) {
    if (args.words.size() != count)
        throw UsageError("Wrong number of arguments.");
}

/// The options file read as the program reads it; the administration command never needs the Shared database
/// to answer, so the strings are taken as built.
clsOptionsRead readOptions() {
    clsOptionsRead options;
    if (options.init() != clsOptionsRead::InitResult::Done)
        throw std::runtime_error(QStringLiteral("%1 is missing. Run \"mivora-admin init\" first.")
                                     .arg(clsOptionsRead::optionsFilePath())
                                     .toStdString());
    return options;
}

struct Target {
    QString connection;
    QString passphrase;
};

/// The item database a user command works on: --connection/--passphrase, else Shared or Personal from
/// options.dat.
Target userDatabase(const Arguments& args) {
    if (const auto connection = args.value(QStringLiteral("--connection")))
        return {*connection, args.value(QStringLiteral("--passphrase")).value_or(QString())};
    const clsOptionsRead options = readOptions();
    if (args.flag(QStringLiteral("--shared")))
        return {options.getSharedConnectionString(), options.sSharedPassphrase};
    return {options.getPersonalConnectionString(), options.sPersonalPassphrase};
}

QString connectionForRole(const QString& role) {
    const clsOptionsRead options = readOptions();
    if (role == QLatin1String("shared"))
        return options.getSharedConnectionString();
    if (role == QLatin1String("personal"))
        return options.getPersonalConnectionString();
    if (role == QLatin1String("system"))
        return options.getSystemDBConnectionString();
    throw UsageError(QStringLiteral("Unknown database \"%1\".").arg(role).toStdString());
}

int createDatabaseCommand(const Arguments& args, QTextStream& out) {
    expectWords(args, 2);
    const QString what = args.words[1];
    QString connection;
    DatabaseKind kind = DatabaseKind::Item;
    if (const auto given = args.value(QStringLiteral("--connection"))) {
        if (what != QLatin1String("item") && what != QLatin1String("system"))
            throw UsageError("With --connection, name the kind: item or system.");
        connection = *given;
        kind = what == QLatin1String("system") ? DatabaseKind::System : DatabaseKind::Item;
    } else {
        connection = connectionForRole(what);
        kind = what == QLatin1String("system") ? DatabaseKind::System : DatabaseKind::Item;
    }
    QStringList done = createDatabase(connection, kind);
    if (kind == DatabaseKind::System)
        done << seedSystemDatabase(connection);
    for (const QString& line : done)
        out << line << '\n';
    if (done.isEmpty())
        out << "nothing to do: the database and its tables exist\n";
    return 0;
}

int userCommand(const Arguments& args, QTextStream& out) {
    if (args.words.size() < 2)
        throw UsageError("Name a user command: add, remove, list or set-password.");
    const QString verb = args.words[1];
    const Target target = userDatabase(args);
    UserAdmin users(target.connection, target.passphrase);
    if (verb == QLatin1String("list")) {
        expectWords(args, 2);
        for (const UserRow& user : users.list())
            out << user.userId << '\t' << user.username << '\t' << user.uname << '\t'
                << (user.hasPassword ? "password set" : "no password") << '\n';
        return 0;
    }
    if (verb == QLatin1String("add")) {
        expectWords(args, 3);
        const int id = users.add(args.words[2], args.value(QStringLiteral("--password")).value_or(QString()),
                                 args.value(QStringLiteral("--name")).value_or(QString()));
        out << "added user " << args.words[2] << " with id " << id << '\n';
        return 0;
    }
    if (verb == QLatin1String("remove")) {
        expectWords(args, 3);
        users.remove(args.words[2]);
        out << "removed user " << args.words[2] << '\n';
        return 0;
    }
    if (verb == QLatin1String("set-password")) {
        expectWords(args, 4);
        users.setPassword(args.words[2], args.words[3]);
        out << "set the password of " << args.words[2] << '\n';
        return 0;
    }
    throw UsageError(QStringLiteral("Unknown user command \"%1\".").arg(verb).toStdString());
}

int autostartCommand(const Arguments& args, QTextStream& out) {
    expectWords(args, 2);
    const QString state = args.words[1];
    if (state == QLatin1String("on")) {
        const QString program = Autostart::programBesideThisOne();
        out << "wrote " << Autostart::enable(program) << " (starts " << program << ")\n";
        return 0;
    }
    if (state == QLatin1String("off")) {
        out << (Autostart::disable() ? "removed " : "nothing to do: there is no ") << Autostart::entryPath()
            << '\n';
        return 0;
    }
    throw UsageError("Say on or off.");
}

} // namespace

QString adminUsage() {
    return QStringLiteral(
        "usage: mivora-admin COMMAND\n"
        "  init [--force]                      make a working installation in $HOME/My Documents/mivora\n"
        "                                      (--force rewrites options.dat and systemkeys.dat)\n"
        "  create-database shared|personal|system\n"
        "                                      create a database named by options.dat, with its tables\n"
        "  create-database item|system --connection STRING\n"
        "                                      the same for a connection string of the options' forms\n"
        "  connection-string shared|personal|system\n"
        "                                      print the connection string the program builds\n"
        "                                      (its password masked)\n"
        "  autostart on|off                    start Mivora with the desktop session, or no longer\n"
        "                                      ($XDG_CONFIG_HOME/autostart/mivora.desktop)\n"
        "  user list [DB]\n"
        "  user add NAME [--password P] [--name FULL_NAME] [DB]\n"
        "  user remove NAME [DB]\n"
        "  user set-password NAME PASSWORD [DB]\n"
        "      DB: --personal (default), --shared, or --connection STRING [--passphrase P]\n");
}

int runAdminCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    try {
        const Arguments args = parse(arguments);
        if (args.words.isEmpty())
            throw UsageError("Name a command.");
        const QString command = args.words[0];
        if (command == QLatin1String("help")) {
            out << adminUsage();
            return 0;
        }
        if (command == QLatin1String("init")) {
            expectWords(args, 1);
            const QStringList done = initInstallation({args.flag(QStringLiteral("--force"))});
            for (const QString& line : done)
                out << line << '\n';
            if (done.isEmpty())
                out << "nothing to do: the installation is complete\n";
            return 0;
        }
        if (command == QLatin1String("create-database"))
            return createDatabaseCommand(args, out);
        if (command == QLatin1String("connection-string")) {
            expectWords(args, 2);
            out << platform::maskedConnectionString(connectionForRole(args.words[1])) << '\n';
            return 0;
        }
        if (command == QLatin1String("user"))
            return userCommand(args, out);
        if (command == QLatin1String("autostart"))
            return autostartCommand(args, out);
        throw UsageError(QStringLiteral("Unknown command \"%1\".").arg(command).toStdString());
    } catch (const UsageError& error) {
        err << "mivora-admin: " << error.what() << "\n\n" << adminUsage();
    } catch (const std::exception& error) {
        err << "mivora-admin: " << error.what() << '\n';
    }
    return kFailure;
}

} // namespace mivora::admin
