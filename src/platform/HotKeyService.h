#pragma once

#include <QObject>
#include <QString>

namespace mivora::platform {

/// System-wide hot keys: key combinations that reach the program whichever application has the focus.
/// Combinations are given as the key file describes them: Windows virtual-key codes and the Windows modifier
/// values, so that the rest of the program never sees the display server's own key numbers.
class HotKeyService : public QObject {
    Q_OBJECT

public:
    /// Modifier values, combined with "|".
    static constexpr quint32 kAlt = 1;
    static constexpr quint32 kControl = 2;
    static constexpr quint32 kShift = 4;
    static constexpr quint32 kWin = 8;

    using QObject::QObject;
    ~HotKeyService() override = default;
    HotKeyService(const HotKeyService&) = delete;
    HotKeyService& operator=(const HotKeyService&) = delete;

    /// Starts delivering presses of the combination under `id`. Registering an id again replaces what it had.
    /// Fails when the key does not exist on this keyboard, when another program (or another id of ours) holds
    /// the combination, or when no display is available; then `error` (when given) says why in plain words
    /// and nothing of the combination stays registered.
    virtual bool registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) = 0;

    /// Stops delivering the combination registered under `id`; false when the id has none.
    virtual bool unregisterHotKey(int id) = 0;

    /// A combination with the program function it runs and the words the user knows that function by.
    struct NamedHotKey {
        int id = 0;
        quint32 modifiers = 0;
        quint32 virtualKey = 0;
        QString function; ///< as the key file names it
        QString caption;  ///< as the hot-key overview calls it
    };
    /// Registers as `registerHotKey` does. A service whose desktop shows the user what it binds (a shortcut
    /// dialog, the desktop's settings) binds the function by name; it may succeed before the desktop has
    /// answered and tells the outcome later through `triggersChanged` and `functionActivated`. A function
    /// without a combination (virtual key 0) only such a service can offer, for the user to give it a key
    /// there; the others refuse it.
    virtual bool registerNamedHotKey(const NamedHotKey& key, QString* error) {
        if (key.virtualKey == 0)
            return false;
        return registerHotKey(key.id, key.modifiers, key.virtualKey, error);
    }
    /// The trigger the desktop assigned to `function` in its own words; empty where the combination asked for
    /// is the one in force (or none is).
    virtual QString assignedTrigger(const QString& function) const {
        Q_UNUSED(function);
        return {};
    }
    /// What the desktop made of the last bindings, when the user should hear of it (refused, cancelled, no
    /// answer); empty otherwise.
    virtual QString bindingNote() const { return {}; }

signals:
    /// One press of a registered combination, delivered from the event loop (never from inside the native
    /// event handling), so a receiver may open menus and run nested event loops.
    void hotKeyPressed(int id, quint32 virtualKey, quint32 modifiers);
    /// The desktop ran a function bound by name (`registerNamedHotKey`), from the event loop.
    void functionActivated(const QString& function);
    /// `assignedTrigger` or `bindingNote` says something new.
    void triggersChanged();
};

} // namespace mivora::platform
