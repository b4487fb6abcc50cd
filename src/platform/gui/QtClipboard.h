#pragma once

#include "platform/Clipboard.h"

#include <QMetaObject>
#include <memory>
#include <optional>

class QWindow;

namespace mivora::platform {

/// The clipboard through QClipboard. What it writes stays ours until another program takes the clipboard; the
/// other programs read it through the event loop, so it must keep running (as it does in the resident
/// program).
///
/// A read is kept until the clipboard changes (QClipboard reports every change of owner), so that the several
/// looks of one hot key at a large text cost one transfer.
class QtClipboard : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    ClipboardContent read() const override;
    bool setText(const QString& text) override;
    bool setTextBytes(const QByteArray& bytes) override;
    void clear() override;

private:
    ClipboardContent readNow() const;

    QMetaObject::Connection m_changed;
    std::unique_ptr<QWindow> m_stamp; ///< a window of ours whose property changes bring the server's time
    mutable std::optional<ClipboardContent> m_last;
};

} // namespace mivora::platform
