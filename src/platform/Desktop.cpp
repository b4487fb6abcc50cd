/*
 * ComposedDesktop keeps the services its subclass builds and hands each out by reference, without
 * a null check, so every member of Services that callers can reach must be filled at construction.
 */
#include "platform/Desktop.h"

#include "platform/Clipboard.h"
#include "platform/HotKeyService.h"
#include "platform/TextEditor.h"
#include "platform/WindowActivation.h"

namespace mivora::platform {

ComposedDesktop::ComposedDesktop(Services services) : m_services(std::move(services)) {
}

// Defined here rather than in the header, so the unique_ptr members are destroyed where the
// included service headers make their types complete.
ComposedDesktop::~ComposedDesktop() = default;

HotKeyService& ComposedDesktop::hotKeys() {
    return *m_services.hotKeys;
}

Clipboard& ComposedDesktop::clipboard() {
    return *m_services.clipboard;
}

TextTyping& ComposedDesktop::typing() {
    return *m_services.typing;
}

WindowActivation& ComposedDesktop::windows() {
    return *m_services.windows;
}

WindowStacking& ComposedDesktop::stacking() {
    return *m_services.stacking;
}

TextEditor& ComposedDesktop::editor() {
    return *m_services.editor;
}

} // namespace mivora::platform
