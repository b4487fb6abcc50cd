#include <QCoreApplication>
#include <gtest/gtest.h>

// Database drivers are plugins, and plugins want an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
