#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The test command's compositor runs as a user of its own; its socket is named by its full path, so this
// process needs no runtime folder of that user. Without a compositor the tests skip (or fail when one is
// required) on the offscreen platform.
int main(int argc, char** argv) {
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const QByteArray display = qgetenv("MIVORA_WAYLAND_DISPLAY");
    const QByteArray runtime = qgetenv("MIVORA_WAYLAND_RUNTIME");
    if (!display.isEmpty() && !runtime.isEmpty()) {
        qputenv("WAYLAND_DISPLAY", runtime + '/' + display);
        qputenv("QT_QPA_PLATFORM", "wayland");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
