#pragma once

#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/HotKeyService.h"
#include "platform/TextEditor.h"
#include "platform/WindowActivation.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

namespace mivora::test {

/// A clipboard in memory: what it holds, how often it was read and written, and a switch that makes writes
/// fail as an unreachable clipboard does.
class FakeClipboard : public platform::Clipboard {
public:
    platform::ClipboardContent read() const override {
        ++reads;
        return content;
    }
    bool setText(const QString& text) override {
        ++writes;
        if (failWrites)
            return false;
        content = {platform::ClipboardContent::Kind::Text, text, {}, {}};
        return true;
    }
    bool setTextBytes(const QByteArray& bytes) override {
        ++writes;
        if (failWrites)
            return false;
        content = {platform::ClipboardContent::Kind::Text, QString::fromUtf8(bytes), {}, bytes};
        writtenBytes = bytes;
        return true;
    }
    void clear() override {
        ++clears;
        if (!failWrites)
            content = {};
    }

    void holdText(const QString& text) { content = {platform::ClipboardContent::Kind::Text, text, {}, {}}; }
    void holdFiles(const QStringList& files) {
        content = {platform::ClipboardContent::Kind::Files, {}, files, {}};
    }
    void holdNothing() { content = {}; }
    /// The text held, or an empty one.
    QString text() const { return content.text; }

    platform::ClipboardContent content;
    QByteArray writtenBytes;
    bool failWrites = false;
    mutable int reads = 0;
    int writes = 0;
    int clears = 0;
};

/// Hot keys that are registered and recorded, never grabbed; `press` delivers one as the service would.
class FakeHotKeys : public platform::HotKeyService {
public:
    struct Registration {
        int id;
        quint32 modifiers;
        quint32 virtualKey;
    };

    bool registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) override {
        if (refuse.count(virtualKey) > 0) {
            if (error)
                *error = refuse.at(virtualKey);
            return false;
        }
        registered[id] = {modifiers, virtualKey};
        registrations.push_back({id, modifiers, virtualKey});
        return true;
    }
    bool unregisterHotKey(int id) override {
        releases.push_back(id);
        return registered.erase(id) > 0;
    }
    void press(int id) {
        const auto found = registered.find(id);
        if (found != registered.end())
            emit hotKeyPressed(id, found->second.second, found->second.first);
    }

    /// id → (modifiers, virtual key), as held now.
    std::map<int, std::pair<quint32, quint32>> registered;
    /// Every registration granted, in the order asked, an id registered again included.
    std::vector<Registration> registrations;
    /// Every id asked to be released, in order, ids never registered or already released included.
    std::vector<int> releases;
    QString bindingNote() const override { return note; }

    /// Virtual keys whose registration fails, with the reason given.
    std::map<quint32, QString> refuse;
    /// What the desktop says of all its bindings at once.
    QString note;
};

/// Typing that records the texts instead of sending keys.
class FakeTyping : public platform::TextTyping {
public:
    bool type(const QString& text, QString* error) override {
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return false;
        }
        typed << text;
        return true;
    }
    QStringList typed;
    /// When set, typing fails with this reason.
    QString failure;
};

/// A window manager in memory: the window in front, and every activation and top-most change asked for.
class FakeWindows : public platform::WindowActivation, public platform::WindowStacking {
public:
    quint64 foregroundWindow() const override { return foreground; }
    bool activate(quint64 window) override {
        activated << window;
        journal << QStringLiteral("activate %1").arg(window);
        if (!refusal.isEmpty())
            return false;
        foreground = window;
        return true;
    }
    bool setTopMost(quint64 window, bool topMost, QString* error) override {
        topMostChanges << std::make_pair(window, topMost);
        journal << QStringLiteral("%1 %2")
                       .arg(topMost ? QStringLiteral("above") : QStringLiteral("among"))
                       .arg(window);
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
        return true;
    }
    quint64 foreground = 0;
    QList<quint64> activated;
    QList<std::pair<quint64, bool>> topMostChanges;
    /// Both kinds of request in the order they came: "activate 7", "above 7" (top-most), "among 7" (not).
    QStringList journal;
    /// When set, every request fails and a top-most change gives this reason.
    QString refusal;
};

/// An editor that records the files it was asked to open.
class FakeEditor : public platform::TextEditor {
public:
    bool open(const QString& path, QString*) override {
        opened << path;
        return true;
    }
    QStringList opened;
};

/// The whole desktop seam in memory, for tests that need no display server.
class FakeDesktop : public platform::Desktop {
public:
    QString name() const override { return QStringLiteral("fake"); }
    platform::HotKeyService& hotKeys() override { return keys; }
    platform::Clipboard& clipboard() override { return clip; }
    platform::TextTyping& typing() override { return typist; }
    platform::WindowActivation& windows() override { return windowManager; }
    platform::WindowStacking& stacking() override { return windowManager; }
    platform::TextEditor& editor() override { return textEditor; }
    QPoint popupPosition() const override { return pointer; }

    FakeHotKeys keys;
    FakeClipboard clip;
    FakeTyping typist;
    FakeWindows windowManager;
    FakeEditor textEditor;
    QPoint pointer{10, 10};
};

} // namespace mivora::test
