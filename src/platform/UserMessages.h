#pragma once

#include <QString>
#include <optional>

namespace mivora::platform {

/// Message and input boxes, behind an interface so that tests can read the text and answer in advance. Every
/// box is modal and titled with the program's name unless a title is given; each call returns when the user
/// has closed the box.
class UserMessages {
public:
    enum class SaveAnswer { Save, Discard, Cancel };

    virtual ~UserMessages() = default;
    /// A message box with only an OK button.
    virtual void message(const QString& text) = 0;
    /// The same with the error icon, for a failure the program cannot go on after.
    virtual void error(const QString& text) = 0;
    /// The same with the information icon.
    virtual void information(const QString& text) = 0;
    /// A question with Yes and No buttons; true for Yes. Closing the box answers No.
    virtual bool question(const QString& text, const QString& title = {}) = 0;
    /// Whether to save a change before it would be lost: Save, Discard and Cancel buttons, Save the default.
    /// Closing the box answers Cancel, so that nothing is lost by a box closed in a hurry.
    virtual SaveAnswer askToSave(const QString& text, const QString& title = {}) = 0;
    /// An input box with OK and Cancel, the text field preset with `preset`; no value when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title = {},
                                         const QString& preset = {}) = 0;
};

} // namespace mivora::platform
