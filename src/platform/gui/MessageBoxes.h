#pragma once

#include "platform/UserMessages.h"

namespace mivora::platform {

/// Message boxes shown with the desktop's own dialogs, titled with the program's name.
class MessageBoxes : public UserMessages {
public:
    void message(const QString& text) override;
    void error(const QString& text) override;
};

} // namespace mivora::platform
