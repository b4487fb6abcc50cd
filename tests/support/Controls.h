#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace mivora::test {

/// The control of a window by its object name, the name the program's windows have always given it; a
/// missing one fails the test where it is asked for.
template <typename T> T* control(const QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

} // namespace mivora::test
