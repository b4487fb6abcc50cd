#pragma once

#include "platform/HotKeyService.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QMap>

namespace mivora::platform {

/// Hot keys on X11: each combination is a passive key grab on the root window of the display the application
/// uses, taken also with Caps Lock and Num Lock on, so that the lock keys never disable a hot key. Presses
/// arrive as key events on the root window, which a native event filter turns into `hotKeyPressed`.
///
/// Needs a QGuiApplication on the "xcb" platform; on any other platform every registration fails.
class GlobalHotKeys : public HotKeyService, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit GlobalHotKeys(QObject* parent = nullptr);
    /// Releases every grab still held.
    ~GlobalHotKeys() override;

    bool registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) override;
    bool unregisterHotKey(int id) override;

    /// The X key symbol a virtual-key code stands for; 0 when it has none (mouse buttons, unassigned codes).
    static unsigned long keySymbolFor(quint32 virtualKey);

private:
    struct Grab {
        quint32 virtualKey = 0;
        quint32 modifiers = 0;    // as registered (Windows values)
        unsigned keyCode = 0;     // X key code
        unsigned keyMask = 0;     // X modifier mask of the combination itself
        unsigned ignoredMask = 0; // the lock modifiers it was also grabbed with
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void releaseGrab(const Grab& grab);

    void* m_display = nullptr; // Display*, kept opaque so that no X11 header leaks into Qt code
    unsigned long m_root = 0;
    QMap<int, Grab> m_grabs;
};

} // namespace mivora::platform
