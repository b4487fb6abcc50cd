/*
 * Runs the mivora-admin command line. parse splits the arguments into positional words, valued
 * options and switches; runAdminCommand dispatches on the first word to one handler per command,
 * and each handler checks its word count, writes its result lines to out and returns 0. Any
 * failure is thrown: a UsageError prints its message followed by the usage text, any other
 * std::exception only its message, and both return 2. Database handlers take their connection
 * string from options.dat through readOptions unless --connection gives one.
 */
#include "admin/AdminCommand.h"

#include "admin/Autostart.h"
#include "admin/DesktopShortcuts.h"
#include "admin/Provisioning.h"
#include "admin/UserAdmin.h"
#include "common/Session.h"
#include "common/clsOptionsRead.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/Database.h"
#include "platform/MaskedConnectionString.h"
#include "platform/crypto/Keyring.h"
#include "store/DatabaseReencipher.h"

#include <QFile>
#include <map>
#include <optional>
#include <stdexcept>

namespace mivora::admin {
namespace {

// Exit code for every failure, usage mistakes and runtime errors alike.
constexpr int kFailure = 2;

// A separate type only so that runAdminCommand can tell a mistake in the command line, which earns
// the usage text, from a failure while working.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Positional words and "--name value" / "--flag" options.
struct Arguments {
    // All non-option arguments in order, the command word first: "user add ann" gives three words.
    QStringList words;
    // Options that take a value; a repeated option keeps the last one given.
    std::map<QString, QString> values;
    // Switches given, in order; a repeated switch is listed twice, which flag() does not mind.
    QStringList flags;

    std::optional<QString> value(const QString& name) const {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool flag(const QString& name) const { return flags.contains(name); }
};

// Options may appear anywhere among the words. Two lists, valued and switches, decide how each
// "--" argument is read.
Arguments parse(const QStringList& arguments) {
    static const QStringList valued = {QStringLiteral("--connection"), QStringLiteral("--passphrase"),
                                       QStringLiteral("--password"),   QStringLiteral("--name"),
                                       QStringLiteral("--desktop"),    QStringLiteral("--config")};
    static const QStringList switches = {QStringLiteral("--force"), QStringLiteral("--shared"),
                                         QStringLiteral("--personal"), QStringLiteral("--modern"),
                                         QStringLiteral("--append")};
    Arguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The "--name=value" form is taken only for valued names: "--force=1" is neither valued
        // nor a switch as written, so it falls through to the unknown-option error.
        if (a.startsWith(QStringLiteral("--")) && valued.contains(a.section(QLatin1Char('='), 0, 0)) &&
            a.contains(QLatin1Char('='))) {
            parsed.values[a.section(QLatin1Char('='), 0, 0)] = a.section(QLatin1Char('='), 1);
        } else if (valued.contains(a)) {
            // A valued option as the last argument has nothing to take.
            if (i + 1 >= arguments.size())
                throw UsageError(QStringLiteral("%1 needs a value.").arg(a).toStdString());
            // The next argument is taken whatever it looks like: "--name --force" stores "--force"
            // as the name.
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

// The count includes the command and verb words, so "user set-password ann secret" needs 4.
void expectWords(const Arguments& args, qsizetype count) {
    if (args.words.size() != count)
        throw UsageError("Wrong number of arguments.");
}

/// The options file read as the program reads it; the administration command never needs the Shared database
/// to answer, so the strings are taken as built.
clsOptionsRead readOptions() {
    clsOptionsRead options;
    // Any result other than Done is reported as a missing options file.
    if (options.init() != clsOptionsRead::InitResult::Done)
        throw std::runtime_error(QStringLiteral("%1 is missing. Run \"mivora-admin init\" first.")
                                     .arg(clsOptionsRead::optionsFilePath())
                                     .toStdString());
    return options;
}

// Everything a user or encryption command needs to open and read one item database.
struct Target {
    QString connection;
    QString passphrase;
    bool modern = false; ///< the database's options choose the modern scheme (and hashed passwords)
};

/// The item database a user command works on: --connection/--passphrase [--modern], else Shared or Personal
/// from options.dat.
Target userDatabase(const Arguments& args) {
    // With --connection, options.dat is not read at all; a missing --passphrase gives an empty
    // passphrase.
    if (const auto connection = args.value(QStringLiteral("--connection")))
        return {*connection, args.value(QStringLiteral("--passphrase")).value_or(QString()),
                args.flag(QStringLiteral("--modern"))};
    clsOptionsRead options = readOptions();
    Session session;
    session.options = options;
    // Personal unless --shared is given; --personal is accepted by parse but changes nothing here.
    const DbMode mode = args.flag(QStringLiteral("--shared")) ? kModeShared : kModePersonal;
    const QString connection =
        mode == kModeShared ? options.getSharedConnectionString() : options.getPersonalConnectionString();
    const QString passphrase = mode == kModeShared ? options.sSharedPassphrase : options.sPersonalPassphrase;
    // The scheme comes from a Session holding a copy of the options, the same call the program
    // makes.
    return {connection, passphrase, session.modernEncryption(mode)};
}

// Only the three role words are known; "item" is a kind, not a role, and is refused here.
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
    // With --connection the word names the kind; without it the word names a role in options.dat,
    // and the kind is System only for "system".
    if (const auto given = args.value(QStringLiteral("--connection"))) {
        if (what != QLatin1String("item") && what != QLatin1String("system"))
            throw UsageError("With --connection, name the kind: item or system.");
        connection = *given;
        kind = what == QLatin1String("system") ? DatabaseKind::System : DatabaseKind::Item;
    } else {
        connection = connectionForRole(what);
        kind = what == QLatin1String("system") ? DatabaseKind::System : DatabaseKind::Item;
    }
    // A system database is also seeded, and those lines are added to the creation lines.
    QStringList done = createDatabase(connection, kind);
    if (kind == DatabaseKind::System)
        done << seedSystemDatabase(connection);
    for (const QString& line : done)
        out << line << '\n';
    if (done.isEmpty())
        out << "nothing to do: the database and its tables exist\n";
    return 0;
}

// The target database is resolved before the verb is checked, so a missing options.dat is reported
// even for a mistyped verb.
int userCommand(const Arguments& args, QTextStream& out) {
    if (args.words.size() < 2)
        throw UsageError("Name a user command: add, remove, list or set-password.");
    const QString verb = args.words[1];
    const Target target = userDatabase(args);
    UserAdmin users(target.connection, target.passphrase, target.modern);
    if (verb == QLatin1String("list")) {
        expectWords(args, 2);
        for (const UserRow& user : users.list())
            out << user.userId << '\t' << user.username << '\t' << user.uname << '\t'
                << (user.hasPassword ? "password set" : "no password") << '\n';
        return 0;
    }
    if (verb == QLatin1String("add")) {
        // A missing --password or --name is passed on as an empty string.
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
        // The new password is a positional word, unlike add, where it is an option.
        expectWords(args, 4);
        users.setPassword(args.words[2], args.words[3]);
        out << "set the password of " << args.words[2] << '\n';
        return 0;
    }
    throw UsageError(QStringLiteral("Unknown user command \"%1\".").arg(verb).toStdString());
}

int encryptionCommand(const Arguments& args, QTextStream& out) {
    if (args.words.size() < 2)
        throw UsageError("Name an encryption command: convert or unmark-clear.");
    const QString verb = args.words[1];
    const Target target = userDatabase(args);
    // The connection is made before the verb is checked.
    platform::Connection connection(target.connection);
    if (verb == QLatin1String("convert")) {
        expectWords(args, 3);
        // Case-insensitive: "rc4" and "XChaCha20" are both accepted.
        const QString scheme = args.words[2].toUpper();
        if (scheme != QLatin1String("RC4") && scheme != QLatin1String("XCHACHA20"))
            throw UsageError("Say RC4 or XCHACHA20.");
        const auto outcome = store::DatabaseReencipher::run(
            connection, target.passphrase,
            scheme == QLatin1String("RC4") ? store::TextScheme::Old : store::TextScheme::Modern);
        out << "converted " << outcome.converted << " texts to " << scheme << '\n';
        // Texts the reencipher run skipped are only counted here; the command still succeeds.
        if (outcome.skipped > 0)
            out << "left " << outcome.skipped
                << " texts as they are: their key also belongs to an item stored in clear\n";
        return 0;
    }
    if (verb == QLatin1String("unmark-clear")) {
        expectWords(args, 2);
        // A blank or all-space passphrase counts as none; any other passphrase stops the command.
        if (!target.passphrase.trimmed().isEmpty())
            throw std::runtime_error("The database has a passphrase: its marked texts are enciphered.");
        out << "unmarked " << store::DatabaseReencipher::unmarkClearTexts(connection) << " items\n";
        return 0;
    }
    throw UsageError(QStringLiteral("Unknown encryption command \"%1\".").arg(verb).toStdString());
}

// The passphrase comes on standard input, never as an argument that every process listing shows.
int passphraseCommand(const Arguments& args, QTextStream& out) {
    expectWords(args, 2);
    const QString verb = args.words[1];
    // Personal by default, as for the user commands; key is only the options line quoted in the
    // message.
    const QString database =
        args.flag(QStringLiteral("--shared")) ? QStringLiteral("shared") : QStringLiteral("personal");
    const QString key = database.toUpper() + QStringLiteral("PASSPHRASESOURCE=KEYRING");
    if (verb == QLatin1String("store")) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            throw std::runtime_error("The passphrase could not be read from standard input.");
        // Only the first line is read; trailing CR and LF are stripped, so "abc\r\n" stores "abc"
        // while inner and leading spaces stay.
        QString passphrase = QString::fromUtf8(input.readLine());
        while (passphrase.endsWith(QLatin1Char('\n')) || passphrase.endsWith(QLatin1Char('\r')))
            passphrase.chop(1);
        if (passphrase.trimmed().isEmpty())
            throw std::runtime_error(
                "Give the passphrase on standard input, e.g. printf %s PHRASE | mivora-admin ...");
        platform::crypto::Keyring::store(database, passphrase);
        out << "stored the " << database << " passphrase in the keyring; " << key
            << " in options.dat makes Mivora read it there\n";
        return 0;
    }
    if (verb == QLatin1String("forget")) {
        // forget's result chooses between the two messages; neither outcome is a failure.
        out << (platform::crypto::Keyring::forget(database) ? "removed the "
                                                            : "nothing to do: the keyring holds no ")
            << database << " passphrase\n";
        return 0;
    }
    throw UsageError("Say store or forget.");
}

int autostartCommand(const Arguments& args, QTextStream& out) {
    expectWords(args, 2);
    const QString state = args.words[1];
    if (state == QLatin1String("on")) {
        // Both the entry written and the message name the program found beside this one.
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

int shortcutsCommand(const Arguments& args, QTextStream& out) {
    expectWords(args, 2);
    const QString verb = args.words[1];
    if (verb != QLatin1String("install") && verb != QLatin1String("remove"))
        throw UsageError("Say install or remove.");
    const std::optional<QString> named = args.value(QStringLiteral("--desktop"));
    // The desktop comes from --desktop when given, otherwise from the running session; either may
    // name none, which is a usage error.
    const std::optional<DesktopShortcuts::Desktop> desktop =
        named ? DesktopShortcuts::desktopNamed(*named) : DesktopShortcuts::desktopInUse();
    if (!desktop)
        throw UsageError(named ? QStringLiteral("Unknown desktop \"%1\": say gnome, sway, hyprland or kde.")
                                     .arg(*named)
                                     .toStdString()
                               : QStringLiteral("XDG_CURRENT_DESKTOP (\"%1\") names no desktop this command "
                                                "knows: say --desktop=gnome|sway|hyprland|kde.")
                                     .arg(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))
                                     .toStdString());
    const std::optional<QString> config = args.value(QStringLiteral("--config"));
    if (verb == QLatin1String("remove")) {
        // Removing needs no bindings, so the hot-key file is not read.
        const DesktopShortcuts shortcuts(*desktop, {});
        for (const QString& line : shortcuts.remove(config.value_or(QString())))
            out << line << '\n';
        return 0;
    }
    QStringList skipped;
    // Bindings come from systemkeys.dat; lines that cannot be bound go into skipped and are
    // reported after the install lines.
    const DesktopShortcuts shortcuts(
        *desktop, DesktopShortcuts::readBindings(clsKeyRegister::keysFilePath(),
                                                 Autostart::programBesideThisOne(), &skipped));
    // Without --append the path is empty; with it, --config wins over the desktop's own
    // configuration path.
    const QString appendTo =
        args.flag(QStringLiteral("--append")) ? config.value_or(shortcuts.configPath()) : QString();
    for (const QString& line : shortcuts.install(appendTo))
        out << line << '\n';
    for (const QString& line : skipped)
        out << "not bound: " << line << '\n';
    return 0;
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
        "  shortcuts install [--desktop=D] [--append] [--config=FILE]\n"
        "                                      bind every hot key of systemkeys.dat in the desktop's own\n"
        "                                      shortcut settings to \"mivora menu|run FUNCTION\"; D: gnome\n"
        "                                      (gsettings), sway or hyprland (prints the configuration;\n"
        "                                      --append adds it to the configuration file), kde (entries\n"
        "                                      in ~/.local/share/applications); XDG_CURRENT_DESKTOP by\n"
        "                                      default\n"
        "  shortcuts remove [--desktop=D] [--config=FILE]\n"
        "                                      take those bindings away again, and nothing else\n"
        "  user list [DB]\n"
        "  user add NAME [--password P] [--name FULL_NAME] [DB]\n"
        "  user remove NAME [DB]\n"
        "  user set-password NAME PASSWORD [DB]\n"
        "  encryption convert RC4|XCHACHA20 [DB]\n"
        "                                      re-encipher every encrypted text, earlier versions too,\n"
        "                                      with one scheme, in one transaction\n"
        "  encryption unmark-clear [DB]        for a database without a passphrase: clear the Encrypt\n"
        "                                      mark of items whose text was stored as it is (run it\n"
        "                                      before setting a passphrase)\n"
        "  passphrase store|forget [--shared]  keep the Personal (or Shared) passphrase in the desktop's\n"
        "                                      keyring, read from standard input (store), or remove it;\n"
        "                                      PERSONALPASSPHRASESOURCE=KEYRING in options.dat uses it\n"
        "      DB: --personal (default), --shared, or --connection STRING [--passphrase P] [--modern]\n"
        "          (--modern: store new passwords as hashes, as XCHACHA20 in options.dat does)\n");
}

// Every command ends here: a handler's 0 is returned directly, and any exception becomes kFailure
// after a message on err.
int runAdminCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    try {
        const Arguments args = parse(arguments);
        if (args.words.isEmpty())
            throw UsageError("Name a command.");
        const QString command = args.words[0];
        // help is answered before any file is read, so it works without an installation.
        if (command == QLatin1String("help")) {
            out << adminUsage();
            return 0;
        }
        if (command == QLatin1String("init")) {
            expectWords(args, 1);
            // Only --force is passed to initInstallation; an empty result means every part already
            // exists.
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
            // The connection string is printed with its password masked.
            out << platform::maskedConnectionString(connectionForRole(args.words[1])) << '\n';
            return 0;
        }
        if (command == QLatin1String("user"))
            return userCommand(args, out);
        if (command == QLatin1String("autostart"))
            return autostartCommand(args, out);
        if (command == QLatin1String("shortcuts"))
            return shortcutsCommand(args, out);
        if (command == QLatin1String("encryption"))
            return encryptionCommand(args, out);
        if (command == QLatin1String("passphrase"))
            return passphraseCommand(args, out);
        throw UsageError(QStringLiteral("Unknown command \"%1\".").arg(command).toStdString());
    } catch (const UsageError& error) {
        err << "mivora-admin: " << error.what() << "\n\n" << adminUsage();
    } catch (const std::exception& error) {
        err << "mivora-admin: " << error.what() << '\n';
    }
    return kFailure;
}

} // namespace mivora::admin
