/*
 * Implements UserMessages with modal Qt dialogs, each call waiting for the answer. In question,
 * askToSave and input, an empty title, the default, is replaced by the program's name.
 */
#pragma once

#include "platform/UserMessages.h"

namespace mivora::platform {

/// Message and input boxes shown with the desktop's own dialogs.
class MessageBoxes : public UserMessages {
public:
    void message(const QString& text) override;
    void error(const QString& text) override;
    void information(const QString& text) override;
    bool question(const QString& text, const QString& title = {}) override;
    SaveAnswer askToSave(const QString& text, const QString& title = {}) override;
    std::optional<QString> input(const QString& prompt, const QString& title = {},
                                 const QString& preset = {}) override;
};

} // namespace mivora::platform
