#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Database drivers are plugins, and plugins want an application object.
int main(int argc, char** argv) {
    // Tests never read or write the user's own settings or log: each test program has private folders.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
