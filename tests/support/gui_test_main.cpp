#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Window tests run on the offscreen platform unless a display was asked for (the end-to-end tier uses Xvfb).
int main(int argc, char** argv) {
    // Tests never read or write the user's own settings or log: each test program has private folders.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
