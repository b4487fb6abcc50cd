/*
 * Turns a key file into desktop shortcuts and installs or removes them in the way each desktop
 * keeps them: GNOME through gsettings custom keybindings, KDE through hidden desktop entries
 * carrying X-KDE-Shortcuts, and Sway or Hyprland through a marked block in the compositor's
 * configuration or printed lines. readBindings parses each "function=combination" line with
 * clsKeyRegister::parseCombination and platform::portalTrigger into a list of trigger words and a
 * command. The constructor settles the process runner, and install and remove choose the path by
 * desktop. Removal touches only what carries one of its marks: the begin and end lines, the
 * "mivora-" path prefix, or the kKdeMark line.
 */
#include "admin/DesktopShortcuts.h"

#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/portal/PortalShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <stdexcept>

namespace mivora::admin {
namespace {

// The media-keys schema, and its key that lists the paths of the custom keybindings GNOME acts on.
const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kCustomList = QStringLiteral("custom-keybindings");
// Each GNOME binding gets a path under this folder; removeGnome recognises ours by the "mivora-"
// prefix that follows it.
const QString kCustomFolder =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
// These two lines enclose our block in a Sway or Hyprland configuration; withoutBlock looks for
// the first begin line and the first end line after it.
const QString kBegin = QStringLiteral("# >>> mivora-admin shortcuts >>>");
const QString kEnd = QStringLiteral("# <<< mivora-admin shortcuts <<<");
// Marks the KDE entries as ours, so that removing them never touches an entry the user made.
const QString kKdeMark = QStringLiteral("X-Mivora-Shortcut=true");

// Every failure here leaves as std::runtime_error carrying the text, so callers of readBindings,
// install and remove must catch it.
[[noreturn]] void failWith(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// An unset or relative XDG_CONFIG_HOME falls back to ~/.config, the same rule as
// Autostart::entryPath.
QString configHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return config.isEmpty() || QDir::isRelativePath(config) ? QDir::homePath() + QStringLiteral("/.config")
                                                            : config;
}

// A word a shell (and a desktop entry's Exec) reads as one: plain when nothing in it needs quoting.
QString shellWord(const QString& word) {
    // A word of only these characters passes unchanged, e.g. "/usr/bin/mivora".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    // Anything else goes in double quotes; the expression picks out ", `, $ and \, the characters
    // that keep a special meaning inside double quotes.
    return QLatin1Char('"') +
           QString(word).replace(QRegularExpression(QStringLiteral("([\"`$\\\\])")), "\\\\1") +
           QLatin1Char('"');
}

// A menu function opens its menu through `mivora menu`, which refuses anything else; the others run.
bool opensMenu(const QString& function) {
    // Case-insensitive: "ClipboardMenu" and "root" go through "menu", while "Paste" goes through
    // "run".
    return function.endsWith(QLatin1String("Menu"), Qt::CaseInsensitive) ||
           function.compare(QLatin1String("Root"), Qt::CaseInsensitive) == 0;
}

// Each word is looked up in names; a word not found there passes as it stands, and the results are
// joined with separator.
QString joined(const QStringList& modifiers, const QMap<QString, QString>& names, const QString& separator) {
    QStringList words;
    for (const QString& modifier : modifiers)
        words << names.value(modifier, modifier);
    return words.join(separator);
}

// The trigger holds modifiers first and the key last, and it must not be empty: {"CTRL","ALT","p"}
// gives "<Control><Alt>p".
QString gnomeAccelerator(const QStringList& trigger) {
    static const QMap<QString, QString> names{
        {"CTRL", "<Control>"}, {"ALT", "<Alt>"}, {"SHIFT", "<Shift>"}, {"LOGO", "<Super>"}};
    return joined(trigger.mid(0, trigger.size() - 1), names, {}) + trigger.last();
}

// The key goes through the table too; not being in it, it stays as is: {"CTRL","ALT","p"} gives
// "Ctrl+Mod1+p".
QString swayKeys(const QStringList& trigger) {
    static const QMap<QString, QString> names{
        {"CTRL", "Ctrl"}, {"ALT", "Mod1"}, {"SHIFT", "Shift"}, {"LOGO", "Mod4"}};
    return joined(trigger, names, QStringLiteral("+"));
}

// Hyprland separates modifiers from the key with a comma: {"CTRL","ALT","p"} gives "CTRL ALT, p".
QString hyprlandKeys(const QStringList& trigger) {
    static const QMap<QString, QString> names{
        {"CTRL", "CTRL"}, {"ALT", "ALT"}, {"SHIFT", "SHIFT"}, {"LOGO", "SUPER"}};
    return joined(trigger.mid(0, trigger.size() - 1), names, QStringLiteral(" ")) + QStringLiteral(", ") +
           trigger.last();
}

// KDE writes shortcuts as Qt's key sequences: "Ctrl+Alt+P", "Ctrl+Alt+Ins".
QString kdeKeys(const QStringList& trigger) {
    // Modifiers and keys share one table; a one-character key not in it is upper-cased, so
    // {"CTRL","ALT","p"} gives "Ctrl+Alt+P" and {"CTRL","ALT","Insert"} gives "Ctrl+Alt+Ins".
    static const QMap<QString, QString> names{
        {"CTRL", "Ctrl"},           {"ALT", "Alt"},       {"SHIFT", "Shift"},   {"LOGO", "Meta"},
        {"space", "Space"},         {"Insert", "Ins"},    {"Delete", "Del"},    {"Escape", "Esc"},
        {"BackSpace", "Backspace"}, {"KP_Multiply", "*"}, {"KP_Subtract", "-"}, {"Return", "Return"}};
    QStringList words;
    for (const QString& word : trigger)
        words << names.value(word, word.size() == 1 ? word.toUpper() : word);
    return words.join(QLatin1Char('+'));
}

// The function is lower-cased into the path: "Paste" gives ".../custom-keybindings/mivora-paste/".
QString gnomePath(const QString& function) {
    return kCustomFolder + QStringLiteral("mivora-") + function.toLower() + QLatin1Char('/');
}

// A missing file reads as empty, so install can create a configuration and remove reports nothing
// to do; an unreadable one throws.
QString readWhole(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        failWith(QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
// earlier file whole.
void writeWhole(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        failWith(QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
}

// The text without our block: the block, its end line's line feed and the one line feed put before it.
QString withoutBlock(const QString& text, bool* found) {
    // Undoes install's appending: "x\n" becomes "x\n\n<block>\n", and withoutBlock turns that back
    // into "x\n".
    const qsizetype begin = text.indexOf(kBegin);
    // With no end line after the begin line, found is false and the text is returned untouched.
    const qsizetype end = begin < 0 ? -1 : text.indexOf(kEnd, begin);
    *found = end >= 0;
    if (!*found)
        return text;
    qsizetype from = begin;
    if (from > 0 && text.at(from - 1) == QLatin1Char('\n'))
        --from;
    qsizetype to = end + kEnd.size();
    if (to < text.size() && text.at(to) == QLatin1Char('\n'))
        ++to;
    // A block at the very start had no line feed before it; then the one after it goes.
    return text.left(from) + text.mid(to);
}

} // namespace

// Trimmed and case-insensitive, so " GNOME " gives Gnome; any other name gives nothing.
std::optional<DesktopShortcuts::Desktop> DesktopShortcuts::desktopNamed(const QString& name) {
    const QString word = name.trimmed().toLower();
    if (word == QLatin1String("gnome"))
        return Desktop::Gnome;
    if (word == QLatin1String("sway"))
        return Desktop::Sway;
    if (word == QLatin1String("hyprland"))
        return Desktop::Hyprland;
    if (word == QLatin1String("kde"))
        return Desktop::Kde;
    return std::nullopt;
}

std::optional<DesktopShortcuts::Desktop> DesktopShortcuts::desktopInUse() {
    // Ubuntu says "ubuntu:GNOME", Pop "pop:GNOME": the first name known counts.
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')))
        if (const std::optional<Desktop> desktop = desktopNamed(name))
            return desktop;
    // An unset XDG_CURRENT_DESKTOP splits into one empty name, which matches nothing, so the
    // result is empty.
    return std::nullopt;
}

// Blank lines, lines starting with '#' and lines without '=' are skipped; the function is the text
// before the first '=', the combination all of the rest, upper-cased before parsing.
QList<DesktopShortcuts::Binding>
DesktopShortcuts::readBindings(const QString& keyFile, const QString& program, QStringList* skipped) {
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        failWith(QStringLiteral("%1 cannot be read: %2").arg(keyFile, file.errorString()));
    QList<Binding> bindings;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
            continue;
        const QString function = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString combination = line.section(QLatin1Char('='), 1).trimmed().toUpper();
        if (combination.isEmpty())
            continue;
        const clsKeyRegister::Combination parsed = clsKeyRegister::parseCombination(combination);
        const QString trigger =
            parsed.valid ? platform::portalTrigger(parsed.modifiers, static_cast<quint32>(parsed.keyCode))
                         : QString();
        // A combination that does not parse, or that has no portal trigger, is left out; its
        // reason goes to skipped only when the caller passed one.
        if (trigger.isEmpty()) {
            if (skipped)
                *skipped << QStringLiteral("%1=%2: %3")
                                .arg(function, combination,
                                     parsed.valid ? QStringLiteral("no desktop knows this key")
                                                  : parsed.problem);
            continue;
        }
        // The trigger's '+' separated words are kept as a list for the desktop formatters; program
        // "/usr/bin/mivora" with "Paste=..." gives the command "/usr/bin/mivora run Paste".
        bindings.append({function, combination, trigger.split(QLatin1Char('+')),
                         shellWord(program) +
                             (opensMenu(function) ? QStringLiteral(" menu ") : QStringLiteral(" run ")) +
                             function});
    }
    return bindings;
}

DesktopShortcuts::DesktopShortcuts(Desktop desktop, QList<Binding> bindings, Runner runner)
    : m_desktop(desktop), m_bindings(std::move(bindings)), m_run(std::move(runner)) {
    // A runner left empty gets the default, which runs the program with QProcess.
    if (!m_run)
        m_run = [](const QString& program, const QStringList& arguments, QString* output) {
            QProcess process;
            process.start(program, arguments);
            // It waits up to 30 seconds; a timeout, a crash or a nonzero exit code counts as
            // failure, and output is set only on success.
            if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
                process.exitCode() != 0)
                return false;
            if (output)
                *output = QString::fromUtf8(process.readAllStandardOutput());
            return true;
        };
}

// install and remove send GNOME and KDE elsewhere before this is used, so any desktop other than
// Sway gets Hyprland syntax here.
QString DesktopShortcuts::snippet() const {
    QString text =
        kBegin +
        QStringLiteral("\n# Mivora's hot keys; \"mivora-admin shortcuts remove\" takes this block away.\n");
    for (const Binding& binding : m_bindings) {
        if (m_desktop == Desktop::Sway)
            text += QStringLiteral("bindsym %1 exec %2\n").arg(swayKeys(binding.trigger), binding.command);
        else
            text +=
                QStringLiteral("bind = %1, exec, %2\n").arg(hyprlandKeys(binding.trigger), binding.command);
    }
    // No Wayland client may place its own window: the compositor floats the menu and puts it at the pointer.
    if (m_desktop == Desktop::Sway)
        text += QStringLiteral("for_window [app_id=\"^mivora-program$\" title=\"^Mivora menu$\"] floating "
                               "enable, move position mouse\n");
    else
        text += QStringLiteral("windowrulev2 = float, class:^(mivora-program)$, title:^(Mivora menu)$\n");
    // The block ends with the end line and a line feed; install's printing path chops that last
    // line feed so the split leaves no empty line.
    return text + kEnd + QLatin1Char('\n');
}

// Only remove falls back to this path; install writes only to the file it is given.
QString DesktopShortcuts::configPath() const {
    return configHome() + (m_desktop == Desktop::Sway ? QStringLiteral("/sway/config")
                                                      : QStringLiteral("/hypr/hyprland.conf"));
}

QString DesktopShortcuts::kdeFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls back to ~/.local/share, as configHome does for
    // configuration.
    return (data.isEmpty() || QDir::isRelativePath(data) ? QDir::homePath() + QStringLiteral("/.local/share")
                                                         : data) +
           QStringLiteral("/applications");
}

QStringList DesktopShortcuts::install(const QString& appendTo) const {
    switch (m_desktop) {
    case Desktop::Gnome:
        return installGnome();
    case Desktop::Kde:
        return installKde();
    case Desktop::Sway:
    case Desktop::Hyprland:
        break;
    }
    // With no file to append to, the Sway or Hyprland lines are returned for printing and nothing
    // is written.
    if (appendTo.isEmpty())
        return snippet().chopped(1).split(QLatin1Char('\n'));
    bool found = false;
    // An earlier block is removed before the new one is added at the end, so installing twice
    // leaves one block.
    QString text = withoutBlock(readWhole(appendTo), &found);
    // An empty or missing file gets the block with no line feed in front of it.
    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + snippet();
    writeWhole(appendTo, text);
    return {QStringLiteral("%1 %2 bindings in %3; reload the compositor's configuration to use them")
                .arg(found ? QStringLiteral("replaced our") : QStringLiteral("added"))
                .arg(m_bindings.size())
                .arg(appendTo)};
}

QStringList DesktopShortcuts::remove(const QString& configFile) const {
    switch (m_desktop) {
    case Desktop::Gnome:
        return removeGnome();
    case Desktop::Kde:
        return removeKde();
    case Desktop::Sway:
    case Desktop::Hyprland:
        break;
    }
    // An empty configFile means the compositor's usual file from configPath.
    const QString path = configFile.isEmpty() ? configPath() : configFile;
    bool found = false;
    const QString before = readWhole(path);
    const QString after = withoutBlock(before, &found);
    if (!found)
        return {QStringLiteral("nothing to do: %1 holds no Mivora bindings").arg(path)};
    writeWhole(path, after);
    return {QStringLiteral("removed the Mivora bindings from %1").arg(path)};
}

QString DesktopShortcuts::gsettings(const QStringList& arguments) const {
    QString output;
    // Any failure of the runner throws, naming the gsettings arguments.
    if (!m_run(QStringLiteral("gsettings"), arguments, &output))
        failWith(QStringLiteral("gsettings %1 failed").arg(arguments.join(QLatin1Char(' '))));
    return output;
}

// gsettings prints the list as a GVariant text: "['/a/', '/b/']", or "@as []" when it is empty.
QStringList DesktopShortcuts::gnomeList() const {
    // Each single-quoted item is one path; "@as []" holds none, so it gives an empty list.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList paths;
    for (const QRegularExpressionMatch& match :
         quoted.globalMatch(gsettings({"get", kMediaKeys, kCustomList})))
        paths << match.captured(1);
    return paths;
}

void DesktopShortcuts::setGnomeList(const QStringList& paths) const {
    QStringList quoted;
    for (const QString& path : paths)
        quoted << QLatin1Char('\'') + path + QLatin1Char('\'');
    // An empty list is written as "@as []", so the value still carries its type.
    gsettings({"set", kMediaKeys, kCustomList,
               paths.isEmpty() ? QStringLiteral("@as []")
                               : QLatin1Char('[') + quoted.join(", ") + QLatin1Char(']')});
}

QStringList DesktopShortcuts::installGnome() const {
    // Paths already in the list are kept, and ours is added only once, so installing again
    // replaces values without duplicating entries.
    QStringList paths = gnomeList();
    QStringList done;
    for (const Binding& binding : m_bindings) {
        const QString path = gnomePath(binding.function);
        const QString schema = kMediaKeys + QStringLiteral(".custom-keybinding:") + path;
        gsettings({"set", schema, "name", QStringLiteral("Mivora %1").arg(binding.function)});
        gsettings({"set", schema, "command", binding.command});
        gsettings({"set", schema, "binding", gnomeAccelerator(binding.trigger)});
        if (!paths.contains(path))
            paths << path;
        done << QStringLiteral("%1: %2 runs %3")
                    .arg(binding.function, gnomeAccelerator(binding.trigger), binding.command);
    }
    // The entries are complete before the list names them: GNOME never sees a half-made binding.
    setGnomeList(paths);
    return done;
}

QStringList DesktopShortcuts::removeGnome() const {
    QStringList kept;
    QStringList ours;
    for (const QString& path : gnomeList())
        (path.startsWith(kCustomFolder + QStringLiteral("mivora-")) ? ours : kept) << path;
    if (ours.isEmpty())
        return {QStringLiteral("nothing to do: GNOME has no Mivora bindings")};
    // The list first: what it no longer names is inert even if a reset below fails.
    setGnomeList(kept);
    QStringList done;
    for (const QString& path : ours) {
        // Each reset restores every key under our path to its default; a failure throws, leaving
        // the resets before it done.
        gsettings({"reset-recursively", kMediaKeys + QStringLiteral(".custom-keybinding:") + path});
        done << QStringLiteral("removed %1").arg(path);
    }
    return done;
}

QStringList DesktopShortcuts::installKde() const {
    QStringList done;
    const QString folder = kdeFolder();
    for (const Binding& binding : m_bindings) {
        // One file per function, named from the lower-cased function; an existing file of that
        // name is replaced.
        const QString path =
            folder + QStringLiteral("/mivora-") + binding.function.toLower() + QStringLiteral(".desktop");
        writeWhole(path, QStringLiteral("[Desktop Entry]\nType=Application\nName=Mivora %1\nExec=%2\n"
                                        "NoDisplay=true\nX-KDE-Shortcuts=%3\n%4\n")
                             .arg(binding.function, binding.command, kdeKeys(binding.trigger), kKdeMark));
        done << QStringLiteral("wrote %1 (%2)").arg(path, kdeKeys(binding.trigger));
    }
    done << QStringLiteral(
        "Plasma reads them when it next rebuilds its application cache (kbuildsycoca6, or at the "
        "next login); their keys are then in System Settings, Shortcuts");
    return done;
}

QStringList DesktopShortcuts::removeKde() const {
    QStringList done;
    const QDir folder(kdeFolder());
    // A file counts only when its name matches and it holds the mark, so a user's entry named like
    // ours stays.
    for (const QString& name : folder.entryList({QStringLiteral("mivora-*.desktop")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        if (!readWhole(path).contains(kKdeMark))
            continue;
        // The first failed removal throws; files already removed stay removed.
        if (!QFile::remove(path))
            failWith(QStringLiteral("%1 cannot be removed").arg(path));
        done << QStringLiteral("removed %1").arg(path);
    }
    return done.isEmpty()
               ? QStringList{QStringLiteral("nothing to do: %1 holds no Mivora entries").arg(folder.path())}
               : done;
}

} // namespace mivora::admin
