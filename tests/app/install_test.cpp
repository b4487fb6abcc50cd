/*
 * Installs the build into a temporary prefix with cmake and checks that the programs, images,
 * icons and desktop entry land in bin and share. It then checks that desktop-file-validate accepts
 * both the menu entry and the autostart entry that mivora-admin writes. Last, it starts the
 * installed mivora with its profile, config, state and runtime directories in a temporary home and
 * checks the login window's colour. The steps depend on one another: admin init must succeed
 * before autostart or the program runs, and the window id found by the search is what the pixel
 * grab uses.
 */
#include "ProgramDriver.h"
#include "WindowSearch.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::waitUntil;

namespace {

// An exitCode of -1 means no usable exit code, so any check against 0 fails on a hang or a crash.
struct Finished {
    int exitCode = -1;
    QString output;
};

// With an empty environment the child keeps the test's own environment. Merged channels put stderr
// into output, so a failure message shows both streams.
Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = {}) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    // The process's exit code is used only when it finished within 120000 ms and exited normally;
    // a timeout or a crash gives -1.
    return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

/// The login window's colour at a point near its top-left corner, where the picture lies.
QColor loginWindowPixel(const QString& windowId, const QString& shot) {
    // Any failure, in the grab or in loading the file, gives an invalid QColor, which the polling
    // caller treats as "not shown yet".
    if (QProcess::execute("import", {"-window", windowId, shot}) != 0)
        return {};
    const QImage image(shot);
    return image.width() > 5 && image.height() > 5 ? image.pixelColor(5, 5) : QColor();
}

} // namespace

// Installed like any desktop program: programs in bin, read-only files in share, and the copy started from
// there (with no variable pointing it anywhere) shows its pictures.
TEST(Installation, AnInstalledCopyFindsItsResourcesAndItsDesktopEntriesValidate) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    QTemporaryDir prefix;
    const Finished install = run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    for (const char* file :
         {"bin/mivora", "bin/mivora-program", "bin/mivora-admin", "share/mivora/images/mivora1.jpg",
          "share/mivora/images/mivora5.jpg", "share/mivora/icons/doc-file-2-1.ico",
          "share/applications/mivora.desktop", "share/icons/hicolor/48x48/apps/mivora.png",
          "share/icons/hicolor/scalable/apps/mivora.svg"})
        EXPECT_TRUE(QFileInfo::exists(prefix.path() + "/" + file)) << file;
    const Finished menuEntry =
        run("desktop-file-validate", {prefix.path() + "/share/applications/mivora.desktop"});
    EXPECT_EQ(menuEntry.exitCode, 0) << menuEntry.output.toStdString();
    // desktop-file-validate can print hints and still exit with 0, so the output must also be
    // empty.
    EXPECT_EQ(menuEntry.output, "") << "not even a hint";

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without MIVORA_HOME, the installed copy must find share/mivora on its own; the XDG and
    // profile variables keep everything it writes inside the temporary home.
    environment.remove("MIVORA_HOME");
    environment.insert("USERPROFILE", home.path() + "/profile");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_STATE_HOME", home.path() + "/state");
    environment.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    // xcb makes the window an X window, which the search and the import grab both need.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    const QString bin = prefix.path() + "/bin/";
    ASSERT_EQ(run(bin + "mivora-admin", {"init"}, environment).exitCode, 0);

    // The autostart entry starts this installed copy and validates as the desktop's menu entry does.
    const QString autostart = home.path() + "/config/autostart/mivora.desktop";
    ASSERT_EQ(run(bin + "mivora-admin", {"autostart", "on"}, environment).exitCode, 0);
    QFile entry(autostart);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << "XDG_CONFIG_HOME is where the entry goes";
    // The newlines on both sides require a whole Exec line pointing at the installed bin path.
    // encodeName turns the path into the same bytes the file holds.
    EXPECT_TRUE(entry.readAll().contains("\nExec=" + QFile::encodeName(bin) + "mivora\n"));
    const Finished validated = run("desktop-file-validate", {autostart});
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    ASSERT_EQ(run(bin + "mivora-admin", {"autostart", "off"}, environment).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(autostart));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(bin + "mivora", {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList ids = mivora::test::searchWindows(
                {"--onlyvisible", "--pid", QString::number(program.processId()), "--name", "^Mivora$"});
            window = ids.isEmpty() ? QString() : ids.first();
            return !window.isEmpty();
        },
        20000))
        << "the login window did not appear";
    // Every picture is a dark blue at its top-left; without one the window shows the style's light grey.
    QColor pixel;
    const bool pictureShown = waitUntil(
        [&] {
            pixel = loginWindowPixel(window, home.path() + "/login.png");
            // A dark blue such as (20, 40, 120) passes: 120 > 20 + 30 and 20 < 80. A light grey
            // such as (240, 240, 240) fails, because its blue is not 30 above its red.
            return pixel.isValid() && pixel.blue() > pixel.red() + 30 && pixel.red() < 80;
        },
        10000);
    // The screenshot is taken whether or not the picture appeared, so a failure leaves an image to
    // inspect.
    ProgramDriver::screenshot("installed-login-window");
    EXPECT_TRUE(pictureShown) << "the login picture is missing: " << pixel.name().toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(15000));
}
