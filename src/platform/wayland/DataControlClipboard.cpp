#include "platform/wayland/DataControlClipboard.h"

#include "platform/wayland/WaylandConnection.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client.h>

namespace mivora::platform {
namespace {

// What a text is offered as: the names Wayland clients ask for, and the X11 ones that XWayland's clients
// ask for through the compositor.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "STRING", "text/plain"};
const QString kFileList = QStringLiteral("text/uri-list");

// Writes what it can without waiting; -1 when the reader has gone. A reader that closed its end would
// otherwise end the whole program with SIGPIPE, so the signal is held back for this thread and taken away
// again if the write raised it.
qsizetype writeSome(int fd, const char* data, qsizetype size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    qsizetype written = ::write(fd, data, size_t(size));
    if (written < 0 && errno == EAGAIN)
        written = 0;
    if (written < 0) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

// Reads the pipe to its end; nothing when the owner stays silent for `kSilentOwnerMs`, so an owner that
// hangs never freezes the program.
std::optional<QByteArray> readToEnd(int fd, int silentMs) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        pollfd pipe{fd, POLLIN, 0};
        const int ready = poll(&pipe, 1, silentMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

ClipboardContent textOf(const QByteArray& bytes) {
    ClipboardContent content;
    content.kind = ClipboardContent::Kind::Text;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        content.undecodedBytes = bytes;
    content.text = toProgramLineEnds(text);
    return content;
}

// A file manager's copy: every line a URL, comments skipped; empty unless all of them are local files.
QStringList localFiles(const QByteArray& uriList) {
    QStringList files;
    for (const QByteArray& raw : uriList.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

QByteArray withSystemLineEnds(const QString& text) {
    QByteArray bytes = text.toUtf8();
    char* c = bytes.data();
    qsizetype kept = 0;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        if (c[i] != '\r' || i + 1 == n || c[i + 1] != '\n')
            c[kept++] = c[i];
    bytes.truncate(kept);
    return bytes;
}

} // namespace

struct DataControlClipboard::Served {
    DataControlClipboard* owner;
    QByteArray bytes;
};

struct DataControlClipboard::Transfer {
    int fd;
    QByteArray bytes;
    qsizetype done = 0;
    QSocketNotifier* writable = nullptr;
};

DataControlClipboard::DataControlClipboard(std::shared_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection)) {
    m_device =
        zwlr_data_control_manager_v1_get_data_device(m_connection->dataControl(), m_connection->seat());
    static const zwlr_data_control_device_v1_listener listener{&onDataOffer, &onSelection, &onFinished,
                                                               nullptr};
    zwlr_data_control_device_v1_add_listener(m_device, &listener, this);
    // The device's first event tells the selection of the moment.
    m_connection->roundTrip();
}

DataControlClipboard::~DataControlClipboard() {
    for (auto& transfer : m_transfers) {
        ::close(transfer->fd);
        delete transfer->writable;
    }
    for (auto& [source, served] : m_served)
        zwlr_data_control_source_v1_destroy(source);
    for (auto& [offer, types] : m_offers)
        zwlr_data_control_offer_v1_destroy(offer);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    m_connection->flush();
}

void DataControlClipboard::onDataOffer(void* data, zwlr_data_control_device_v1*,
                                       zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<DataControlClipboard*>(data);
    self->m_offers[offer];
    static const zwlr_data_control_offer_v1_listener listener{&onOfferedType};
    zwlr_data_control_offer_v1_add_listener(offer, &listener, self);
}

void DataControlClipboard::onOfferedType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
    static_cast<DataControlClipboard*>(data)->m_offers[offer] << QString::fromUtf8(type);
}

void DataControlClipboard::onSelection(void* data, zwlr_data_control_device_v1*,
                                       zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<DataControlClipboard*>(data);
    // Every offer but the new selection is done with (the protocol says to destroy the former one).
    for (auto it = self->m_offers.begin(); it != self->m_offers.end();) {
        if (it->first == offer) {
            ++it;
            continue;
        }
        zwlr_data_control_offer_v1_destroy(it->first);
        it = self->m_offers.erase(it);
    }
    self->m_offer = offer;
    self->m_last.reset();
}

void DataControlClipboard::onFinished(void* data, zwlr_data_control_device_v1* device) {
    auto* self = static_cast<DataControlClipboard*>(data);
    zwlr_data_control_device_v1_destroy(device);
    self->m_device = nullptr;
    self->m_offer = nullptr;
    self->m_last.reset();
}

void DataControlClipboard::onSend(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    auto* served = static_cast<Served*>(data);
    served->owner->serve(fd, served->bytes);
}

void DataControlClipboard::onCancelled(void* data, zwlr_data_control_source_v1* source) {
    static_cast<Served*>(data)->owner->forget(source);
}

// Writes as much as the pipe takes now and the rest whenever the reader makes room, so a slow or stuck paste
// never holds up the program; a reader that goes away ends its transfer.
void DataControlClipboard::serve(int fd, const QByteArray& bytes) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto transfer = std::make_unique<Transfer>(Transfer{fd, bytes});
    const auto advance = [](Transfer& t) {
        while (t.done < t.bytes.size()) {
            const qsizetype written = writeSome(t.fd, t.bytes.constData() + t.done, t.bytes.size() - t.done);
            if (written < 0)
                return true;
            if (written == 0)
                return false;
            t.done += written;
        }
        return true;
    };
    if (advance(*transfer)) {
        ::close(fd);
        return;
    }
    Transfer* raw = transfer.get();
    raw->writable = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(raw->writable, &QSocketNotifier::activated, [this, raw, advance] {
        if (!advance(*raw))
            return;
        ::close(raw->fd);
        raw->writable->setEnabled(false);
        raw->writable->deleteLater();
        m_transfers.remove_if([raw](const std::unique_ptr<Transfer>& t) { return t.get() == raw; });
    });
    m_transfers.push_back(std::move(transfer));
}

void DataControlClipboard::forget(zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
    m_served.erase(source);
    if (m_own == source) {
        m_own = nullptr;
        m_last.reset();
    }
}

bool DataControlClipboard::publish(const QByteArray& bytes) {
    if (!m_device || !m_connection->alive())
        return false;
    zwlr_data_control_source_v1* source =
        zwlr_data_control_manager_v1_create_data_source(m_connection->dataControl());
    for (const char* type : kTextTypes)
        zwlr_data_control_source_v1_offer(source, type);
    auto served = std::make_unique<Served>(Served{this, bytes});
    static const zwlr_data_control_source_v1_listener listener{&onSend, &onCancelled};
    zwlr_data_control_source_v1_add_listener(source, &listener, served.get());
    m_served.emplace(source, std::move(served));
    zwlr_data_control_device_v1_set_selection(m_device, source);
    m_own = source;
    // Once the compositor has taken it, the next paste anywhere gives this text.
    return m_connection->roundTrip() && m_own == source;
}

bool DataControlClipboard::setText(const QString& text) {
    const QByteArray bytes = withSystemLineEnds(text);
    if (!publish(bytes))
        return false;
    m_last = textOf(bytes);
    return true;
}

bool DataControlClipboard::setTextBytes(const QByteArray& bytes) {
    if (!publish(bytes))
        return false;
    m_last = textOf(bytes);
    return true;
}

void DataControlClipboard::clear() {
    if (m_device && m_connection->alive()) {
        zwlr_data_control_device_v1_set_selection(m_device, nullptr);
        m_connection->roundTrip();
    }
    m_last.reset();
}

QStringList DataControlClipboard::formats() const {
    m_connection->roundTrip();
    const auto found = m_offers.find(m_offer);
    return found == m_offers.end() ? QStringList() : found->second;
}

ClipboardContent DataControlClipboard::read() const {
    // The round trip brings a change of selection that came while nothing read the connection.
    m_connection->roundTrip();
    if (!m_last)
        m_last = readNow();
    return *m_last;
}

ClipboardContent DataControlClipboard::readNow() const {
    // Our own text is answered from memory: asking the compositor for it would wait on ourselves.
    if (m_own)
        return textOf(m_served.at(m_own)->bytes);
    const auto found = m_offers.find(m_offer);
    if (found == m_offers.end())
        return {};
    const QStringList& types = found->second;
    const auto receive = [&](const QString& type) -> std::optional<QByteArray> {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return std::nullopt;
        zwlr_data_control_offer_v1_receive(m_offer, type.toUtf8().constData(), ends[1]);
        m_connection->flush();
        ::close(ends[1]);
        std::optional<QByteArray> bytes = readToEnd(ends[0], kSilentOwnerMs);
        ::close(ends[0]);
        return bytes;
    };
    if (types.contains(kFileList)) {
        if (const std::optional<QByteArray> list = receive(kFileList)) {
            if (QStringList files = localFiles(*list); !files.isEmpty()) {
                ClipboardContent content;
                content.kind = ClipboardContent::Kind::Files;
                content.files = std::move(files);
                return content;
            }
        }
    }
    for (const char* type : kTextTypes) {
        const QString name = QString::fromLatin1(type);
        if (types.contains(name, Qt::CaseInsensitive)) {
            const std::optional<QByteArray> bytes = receive(name);
            return bytes ? textOf(*bytes) : ClipboardContent{};
        }
    }
    return {};
}

} // namespace mivora::platform
