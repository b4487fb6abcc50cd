#include "platform/gui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace mivora::platform {
namespace {

QClipboard* systemClipboard() {
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

// File managers offer the copied files as `text/uri-list` and, beside it, their paths or names as plain text.
// Such a copy is a file list, as it is where the program comes from; a list with anything but local files
// (a link copied in a browser) is not.
QStringList localFiles(const QMimeData& data) {
    if (!data.hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

} // namespace

ClipboardContent QtClipboard::read() const {
    ClipboardContent content;
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return content;
    if (QStringList files = localFiles(*data); !files.isEmpty()) {
        content.kind = ClipboardContent::Kind::Files;
        content.files = std::move(files);
    } else if (data->hasText()) {
        content.kind = ClipboardContent::Kind::Text;
        content.text = toProgramLineEnds(data->text());
    }
    return content;
}

bool QtClipboard::setText(const QString& text) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    clipboard->setText(toSystemLineEnds(text), QClipboard::Clipboard);
    return true;
}

void QtClipboard::clear() {
    if (QClipboard* clipboard = systemClipboard())
        clipboard->clear(QClipboard::Clipboard);
}

} // namespace mivora::platform
