#pragma once

#include <QString>

namespace mivora::platform {

/// Message boxes, behind an interface so that tests can read the text and answer.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    /// A message box with only an OK button; returns when the user has closed it.
    virtual void message(const QString& text) = 0;
    /// The same with the error icon, for a failure the program cannot go on after.
    virtual void error(const QString& text) { message(text); }
};

} // namespace mivora::platform
