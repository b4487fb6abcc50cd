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

signals:
    /// One press of a registered combination, delivered from the event loop (never from inside the native
    /// event handling), so a receiver may open menus and run nested event loops.
    void hotKeyPressed(int id, quint32 virtualKey, quint32 modifiers);
};

} // namespace mivora::platform
