#include "platform/gui/QtClipboard.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QWindow>
#include <poll.h>

// X11 after Qt: its macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

const QString kPlainText = QStringLiteral("text/plain");

// Waits for the next event of `type` on `window`, the connection's other events dropped.
bool nextEvent(Display* display, Window window, int type, XEvent& event, const QDeadlineTimer& deadline) {
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window)
                return true;
        }
        const qint64 left = deadline.remainingTime();
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (left == 0 || poll(&connection, 1, int(left)) <= 0)
            return false;
    }
}

// Takes the property's value off `window` and appends it; the number of bytes it held, -1 when it was not
// there.
qsizetype takeProperty(Display* display, Window window, Atom property, QByteArray& out,
                       Atom* type = nullptr) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x1fffffff, True, AnyPropertyType, &actualType,
                           &format, &items, &after, &value) != Success)
        return -1;
    const qsizetype bytes = qsizetype(items) * (format / 8);
    if (value) {
        out.append(reinterpret_cast<const char*>(value), bytes);
        XFree(value);
    }
    if (type)
        *type = actualType;
    return actualType == None ? -1 : bytes;
}

// The clipboard's text exactly as its owner offers it, over a connection of our own: Qt hands text over only
// decoded, and a text that is not valid UTF-8 loses its bytes on the way. Large texts come in parts (INCR).
std::optional<QByteArray> selectionBytes() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom property = XInternAtom(display, "MIVORA_SELECTION", False);
    const Atom incremental = XInternAtom(display, "INCR", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                      XInternAtom(display, "UTF8_STRING", False), property, window, CurrentTime);
    XFlush(display);

    std::optional<QByteArray> result;
    XEvent event;
    QByteArray bytes;
    Atom type = None;
    if (nextEvent(display, window, SelectionNotify, event, QDeadlineTimer(2000)) &&
        event.xselection.property != None && takeProperty(display, window, property, bytes, &type) >= 0) {
        if (type != incremental) {
            result = std::move(bytes);
        } else {
            // Deleting the INCR property asked for the first part; each part is a new value, the empty one
            // last.
            bytes.clear();
            for (;;) {
                if (!nextEvent(display, window, PropertyNotify, event, QDeadlineTimer(2000)))
                    break;
                if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
                    continue;
                const qsizetype part = takeProperty(display, window, property, bytes);
                if (part < 0)
                    break;
                if (part == 0) {
                    result = std::move(bytes);
                    break;
                }
            }
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return result;
}

// Whether reading back what `setText` wrote gives the same text: the line ends go out as LF and come back as
// CR LF, so a bare LF, or a CR before a CR LF, comes back changed.
bool readsBackTheSame(const QString& text) {
    const QChar* c = text.constData();
    for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1))
        if (i == 0 || c[i - 1] != QLatin1Char('\r') || (i > 1 && c[i - 2] == QLatin1Char('\r')))
            return false;
    return true;
}

// Qt claims the clipboard with the time of the last X event it saw. When another program took the clipboard
// after that (as a copy made while the program only waited for a hot key does), the server refuses the claim
// and the text goes nowhere. Appending nothing to a property of a window of ours makes the server send an
// event with its current time, which Qt takes as its own before it claims.
void bringQtToTheServersTime(std::unique_ptr<QWindow>& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    if (!window) {
        window = std::make_unique<QWindow>();
        window->create();
    }
    XChangeProperty(x11->display(), Window(window->winId()), XA_WM_NAME, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XSync(x11->display(), False);
    // Qt reads events on a thread of its own; a few turns let the event arrive and pass.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
}

// Hands what `data` makes to the clipboard.
void publish(QClipboard& clipboard, QMimeData* data, std::unique_ptr<QWindow>& stamp) {
    if (!clipboard.ownsClipboard())
        bringQtToTheServersTime(stamp);
    clipboard.setMimeData(data, QClipboard::Clipboard);
}

} // namespace

QtClipboard::QtClipboard() {
    if (QClipboard* clipboard = systemClipboard())
        m_changed = QObject::connect(clipboard, &QClipboard::changed, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                m_last.reset();
        });
}

QtClipboard::~QtClipboard() {
    QObject::disconnect(m_changed);
}

ClipboardContent QtClipboard::read() const {
    // Without the change notice there is no telling when a kept read goes stale.
    if (!m_changed)
        return readNow();
    if (!m_last)
        m_last = readNow();
    return *m_last;
}

ClipboardContent QtClipboard::readNow() const {
    ClipboardContent content;
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return content;
    if (QStringList files = localFiles(*data); !files.isEmpty()) {
        content.kind = ClipboardContent::Kind::Files;
        content.files = std::move(files);
        return content;
    }
    if (!data->hasText())
        return content;
    content.kind = ClipboardContent::Kind::Text;
    QString text = data->text();
    // Replacement characters may stand for bytes that were no UTF-8: then the bytes themselves are kept.
    if (text.contains(QChar::ReplacementCharacter)) {
        const std::optional<QByteArray> bytes =
            clipboard->ownsClipboard() ? std::optional(data->data(kPlainText)) : selectionBytes();
        if (bytes) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString decoded = decoder.decode(*bytes);
            if (decoder.hasError()) {
                content.undecodedBytes = *bytes;
                text = std::move(decoded);
            }
        }
    }
    content.text = toProgramLineEnds(text);
    return content;
}

bool QtClipboard::setText(const QString& text) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    // Kept as UTF-8, the form every paste asks for: half the memory of the text itself, and no conversion per
    // paste. The line ends become LF on the encoded bytes, in place.
    QByteArray bytes = text.toUtf8();
    char* c = bytes.data();
    qsizetype kept = 0;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        if (c[i] != '\r' || i + 1 == n || c[i + 1] != '\n')
            c[kept++] = c[i];
    bytes.truncate(kept);
    auto* data = new QMimeData;
    data->setData(kPlainText, bytes);
    publish(*clipboard, data, m_stamp);
    // The text is kept as the next read unless reading it back would change it.
    if (readsBackTheSame(text))
        m_last = ClipboardContent{ClipboardContent::Kind::Text, text, {}, {}};
    else
        m_last.reset();
    return true;
}

bool QtClipboard::setTextBytes(const QByteArray& bytes) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    // Stored as bytes, the text goes to the other programs as it came; Qt would encode a string afresh.
    auto* data = new QMimeData;
    data->setData(kPlainText, bytes);
    publish(*clipboard, data, m_stamp);
    m_last.reset();
    return true;
}

void QtClipboard::clear() {
    if (QClipboard* clipboard = systemClipboard())
        clipboard->clear(QClipboard::Clipboard);
    m_last.reset();
}

} // namespace mivora::platform
