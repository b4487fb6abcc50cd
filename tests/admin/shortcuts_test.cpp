/*
 * Tests the admin "shortcuts" command by running its binary in a scratch home with a fake
 * gsettings first on PATH. Each test writes a key file of function names and key combinations, and
 * picks a desktop through XDG_CURRENT_DESKTOP or --desktop. It then inspects what the command
 * left: the fake's state file for GNOME, the sway or Hyprland config file, or the .desktop files
 * for KDE. The main test checks that a second install changes nothing and that remove restores
 * byte for byte what was there before. The others cover printing the sway snippet and the cases
 * the command refuses.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {

// gsettings as far as the command uses it, over a file of "schema key<TAB>value" lines; every call is
// recorded.
const char kFakeGsettings[] = R"sh(#!/bin/sh
state="$FAKE_GSETTINGS/state"
touch "$state"
printf '%s\n' "$*" >> "$FAKE_GSETTINGS/calls"
case "$1" in
get) awk -F '\t' -v k="$2 $3" '$1 == k { print $2; found = 1 } END { if (!found) print "@as []" }' "$state" ;;
set) awk -F '\t' -v k="$2 $3" '$1 != k' "$state" > "$state.new"
     printf '%s %s\t%s\n' "$2" "$3" "$4" >> "$state.new"; mv "$state.new" "$state" ;;
reset-recursively) awk -F '\t' -v s="$2 " 'index($1, s) != 1' "$state" > "$state.new"; mv "$state.new" "$state" ;;
*) exit 1 ;;
esac
)sh";

// Each line is name=combination. The comment line and Root, whose combination is empty, must
// produce no binding. As the expectations show, CTRL+ALT+P becomes <Control><Alt>p for GNOME,
// Ctrl+Mod1+p for sway, "CTRL ALT, p" for Hyprland and Ctrl+Alt+P for KDE, and ENTER becomes
// Return.
const QByteArray kKeys = "# a comment\n"
                         "PersonalKXMenu=CTRL+ALT+P\n"
                         "Undo=CTRL+ALT+Z\n"
                         "AddTemporaryTemplate=CTRL+ALT+ENTER\n"
                         "Root=\n";

// Each GNOME binding is a path under this prefix ending in "/", named "mivora-" plus the
// lower-cased function, as in mivora-undo/.
const QString kCustom = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
const QString kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";

// The bindings run the `mivora` beside mivora-admin when there is one, as an installation has it.
QString mivora() {
    const QString beside = QFileInfo(QStringLiteral(MIVORA_ADMIN_BINARY)).absolutePath() + "/mivora";
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("mivora");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A missing file reads as "<missing>", so it never equals an empty file, and restoring state
    // after remove includes restoring a file's absence.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& content) {
    // section('/', 0, -2) drops the last path part, so "a/b/c.dat" first gets "a/b" created with
    // all its parents. ASSERT_TRUE here returns only from writeAll, not from the test.
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A home with a key file, a fake gsettings first on PATH, and the desktop's files the user already has.
class Shortcuts : public testing::Test {
protected:
    // HOME and USERPROFILE both point at the scratch home that holds "My
    // Documents/mivora/systemkeys.dat". FAKE_GSETTINGS tells the fake where to keep its state and
    // calls files. XDG_CURRENT_DESKTOP is removed so each test chooses the desktop itself; the
    // "names no desktop" refusal relies on this.
    void SetUp() override {
        writeAll(home.filePath("My Documents/mivora/systemkeys.dat"), kKeys);
        writeAll(home.filePath("bin/gsettings"), kFakeGsettings);
        QFile::setPermissions(home.filePath("bin/gsettings"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        environment.insert("HOME", home.path());
        environment.insert("USERPROFILE", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("FAKE_GSETTINGS", home.path());
        environment.insert("PATH", home.filePath("bin") + ':' + environment.value("PATH"));
        environment.remove("XDG_CURRENT_DESKTOP");
    }

    struct Finished {
        int exitCode;
        QString output;
    };
    // stdout and stderr are merged into one output. A run that does not finish within a minute
    // reports -1. Nothing is written to stdin.
    Finished admin(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(MIVORA_ADMIN_BINARY, arguments);
        const bool finished = process.waitForFinished(60000);
        return {finished ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
    }

    QTemporaryDir home;
    // This copies the process environment once per fixture; SetUp and the tests edit it, and each
    // admin call uses its current contents.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(Shortcuts, InstallTwiceIsOnceAndRemoveRestoresWhatTheUserHad) {
    struct Case {
        const char* desktop;
        QStringList installExtra;
        std::function<void(const QTemporaryDir&)> before; // what the user has before
        std::function<QByteArray(const QTemporaryDir&)> state;
        QStringList expectedInState;
    };
    // gsettings keeps no order among keys; the fake's file has one, which is no part of what is compared.
    const auto gnomeState = [](const QTemporaryDir& home) {
        QList<QByteArray> lines = readAll(home.filePath("state")).split('\n');
        std::sort(lines.begin(), lines.end());
        return lines.join('\n');
    };
    // The returned lambda captures the relative path, so one helper serves both the sway and the
    // Hyprland file.
    const auto configState = [](const char* file) {
        return [file](const QTemporaryDir& home) { return readAll(home.filePath(file)); };
    };
    // Every file in data/applications is joined as "name:\n" followed by its contents, so both
    // added and removed .desktop files show up in the state.
    const auto kdeState = [](const QTemporaryDir& home) {
        QByteArray all;
        const QDir folder(home.filePath("data/applications"));
        for (const QString& name : folder.entryList(QDir::Files))
            all += name.toUtf8() + ":\n" + readAll(folder.filePath(name));
        return all;
    };
    // The cases share one home, and each checks its own file, so what an earlier case leaves
    // behind does not affect the state compared in a later one.
    const Case cases[] = {
        {"gnome",
         {},
         [](const QTemporaryDir& home) {
             // The user's own custom0 binding must stay first in the list, with the mivora entries
             // appended after it, and must come back untouched after remove.
             writeAll(home.filePath("state"),
                      ("org.gnome.settings-daemon.plugins.media-keys custom-keybindings\t['" + kCustom +
                       "custom0/']\n" + kMediaKeys + ".custom-keybinding:" + kCustom +
                       "custom0/ command\tfoot\n")
                          .toUtf8());
         },
         gnomeState,
         {kMediaKeys + " custom-keybindings\t['" + kCustom + "custom0/', '" + kCustom +
              "mivora-personalkxmenu/', '" + kCustom + "mivora-undo/', '" + kCustom +
              "mivora-addtemporarytemplate/']",
          kMediaKeys + ".custom-keybinding:" + kCustom + "mivora-personalkxmenu/ binding\t<Control><Alt>p",
          kMediaKeys + ".custom-keybinding:" + kCustom +
              "mivora-addtemporarytemplate/ binding\t<Control><Alt>Return",
          kMediaKeys + ".custom-keybinding:" + kCustom + "mivora-undo/ command\t" + mivora() + " run Undo",
          kMediaKeys + ".custom-keybinding:" + kCustom + "custom0/ command\tfoot"}},
        {"sway",
         {"--append"},
         [](const QTemporaryDir& home) {
             // The file has no final newline. Install adds one before the marker block, and remove
             // has to give back the file without it.
             writeAll(home.filePath("config/sway/config"), "set $mod Mod4\nbindsym $mod+Return exec foot");
         },
         configState("config/sway/config"),
         {"bindsym Ctrl+Mod1+p exec " + mivora() + " menu PersonalKXMenu\n",
          "bindsym Ctrl+Mod1+Return exec " + mivora() + " run AddTemporaryTemplate\n",
          "for_window [app_id=\"^mivora-program$\" title=\"^Mivora menu$\"] floating enable, move position "
          "mouse\n",
          "bindsym $mod+Return exec foot\n# >>> mivora-admin shortcuts >>>\n"}},
        {"hyprland",
         {"--append"},
         [](const QTemporaryDir& home) {
             // The user's own SUPER binding must survive both install and remove.
             writeAll(home.filePath("config/hypr/hyprland.conf"), "bind = SUPER, Return, exec, foot\n");
         },
         configState("config/hypr/hyprland.conf"),
         {"bind = CTRL ALT, p, exec, " + mivora() + " menu PersonalKXMenu\n",
          "bind = CTRL ALT, z, exec, " + mivora() + " run Undo\n"}},
        {"kde",
         {},
         [](const QTemporaryDir& home) {
             // A user file whose name also starts with "mivora-" must survive remove, so remove
             // cannot simply delete every mivora-*.desktop file.
             writeAll(home.filePath("data/applications/mivora-notes.desktop"),
                      "[Desktop Entry]\nName=Notes\n");
         },
         kdeState,
         {"mivora-personalkxmenu.desktop:\n", "Exec=" + mivora() + " menu PersonalKXMenu\n",
          "X-KDE-Shortcuts=Ctrl+Alt+P\n", "X-KDE-Shortcuts=Ctrl+Alt+Return\n",
          "mivora-notes.desktop:\n[Desktop Entry]\nName=Notes\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        // The desktop comes from XDG_CURRENT_DESKTOP, which names several, ours not always first.
        environment.insert("XDG_CURRENT_DESKTOP", QStringLiteral("unity:%1").arg(c.desktop).toUpper());
        c.before(home);
        // The original state is taken after before() has run, so it includes the user's files that
        // remove must restore.
        const QByteArray original = c.state(home);
        const Finished first = admin(QStringList{"shortcuts", "install"} + c.installExtra);
        ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
        const QByteArray installed = c.state(home);
        for (const QString& expected : c.expectedInState)
            EXPECT_TRUE(installed.contains(expected.toUtf8())) << expected.toStdString() << "\nin\n"
                                                               << installed.toStdString();
        // A function without a combination gets no binding.
        EXPECT_FALSE(installed.toLower().contains("root"));
        // A second install must leave the state byte for byte as the first one did.
        ASSERT_EQ(admin(QStringList{"shortcuts", "install"} + c.installExtra).exitCode, 0);
        EXPECT_EQ(c.state(home).toStdString(), installed.toStdString());
        const Finished removed = admin({"shortcuts", "remove"});
        ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
        EXPECT_EQ(c.state(home).toStdString(), original.toStdString());
        // Nothing left to remove is said, and changes nothing.
        const Finished again = admin({"shortcuts", "remove"});
        EXPECT_TRUE(again.output.startsWith("nothing to do")) << again.output.toStdString();
        EXPECT_EQ(c.state(home).toStdString(), original.toStdString());
    }
}

TEST_F(Shortcuts, SwayWithoutAppendOnlyPrintsTheSnippet) {
    writeAll(home.filePath("config/sway/config"), "bar {}\n");
    // --desktop is passed explicitly, since SetUp removed XDG_CURRENT_DESKTOP.
    const Finished printed = admin({"shortcuts", "install", "--desktop=sway"});
    ASSERT_EQ(printed.exitCode, 0) << printed.output.toStdString();
    EXPECT_TRUE(printed.output.startsWith("# >>> mivora-admin shortcuts >>>\n"))
        << printed.output.toStdString();
    EXPECT_TRUE(printed.output.contains("bindsym Ctrl+Mod1+z exec " + mivora() + " run Undo\n"));
    // Without --append the config file is left exactly as it was written.
    EXPECT_EQ(readAll(home.filePath("config/sway/config")), "bar {}\n");
}

TEST_F(Shortcuts, RefusesWhatItCannotDo) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"shortcuts", "install"}, "names no desktop this command knows"},
        {{"shortcuts", "install", "--desktop=windows"}, "Unknown desktop \"windows\""},
        {{"shortcuts", "add", "--desktop=sway"}, "Say install or remove."},
    };
    for (const auto& c : cases) {
        const Finished finished = admin(c.arguments);
        // Each refusal exits with code 2 and names the reason in its output.
        EXPECT_EQ(finished.exitCode, 2) << c.says;
        EXPECT_TRUE(finished.output.contains(c.says)) << finished.output.toStdString();
    }
    // gsettings failing (no GNOME schema on this machine) fails the command, and says so.
    QFile::remove(home.filePath("bin/gsettings"));
    writeAll(home.filePath("bin/gsettings"), "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(home.filePath("bin/gsettings"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Finished failed = admin({"shortcuts", "install", "--desktop=gnome"});
    EXPECT_EQ(failed.exitCode, 2);
    // The output names the gsettings call that failed.
    EXPECT_TRUE(failed.output.contains("gsettings get")) << failed.output.toStdString();
}

} // namespace
