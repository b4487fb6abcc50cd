#pragma once

#include "platform/Clipboard.h"

namespace mivora::platform {

/// The clipboard through QClipboard. What it writes stays ours until another program takes the clipboard; the
/// other programs read it through the event loop, so it must keep running (as it does in the resident
/// program).
class QtClipboard : public Clipboard {
public:
    ClipboardContent read() const override;
    bool setText(const QString& text) override;
    void clear() override;
};

} // namespace mivora::platform
