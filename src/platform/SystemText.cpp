#include "platform/SystemText.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <utility>

// Filters take texts of tens of megabytes: each piece goes through a buffer that stays in the cache, and the
// line ends are changed on the UTF-8 bytes with the C library's vectorised search between them. Changing them
// on the bytes is exact because CR and LF are ASCII and never part of a longer UTF-8 sequence, valid or not.

namespace mivora::platform {

namespace {

/// Characters encoded per piece when writing: the encoder takes room for three bytes a character, which
/// stays below the size the C library maps fresh pages for, so each piece reuses the previous one's memory.
constexpr qsizetype kWritePiece = qsizetype(1) << 14;

} // namespace

void SystemTextReader::add(QByteArrayView bytes) {
    const char* begin = bytes.data();
    const char* const end = begin + bytes.size();
    if (m_pending.size() - m_pendingSize < 2 * bytes.size())
        m_pending.resize(std::max(m_pendingSize + 2 * bytes.size(), m_pending.size() + m_pending.size() / 2));
    const qsizetype waiting = m_pendingSize;
    char* out = m_pending.data() + m_pendingSize;
    for (const char* run = begin; run < end;) {
        const char* lf = static_cast<const char*>(std::memchr(run, '\n', size_t(end - run)));
        const char* stop = lf ? lf : end;
        std::memcpy(out, run, size_t(stop - run));
        out += stop - run;
        if (!lf)
            break;
        if (!(lf == begin ? m_afterCr : lf[-1] == '\r'))
            *out++ = '\r';
        *out++ = '\n';
        run = lf + 1;
    }
    if (begin < end)
        m_afterCr = end[-1] == '\r';
    m_pendingSize = out - m_pending.constData();
    // Decoded up to the last ASCII byte: it ends whatever sequence came before it, so the pieces decode
    // exactly as the whole would; the rest waits for the bytes that finish it. Only the bytes just added are
    // searched (what waited had none), so a long run without ASCII is not searched again and again.
    const qsizetype added = m_pendingSize - waiting;
    for (qsizetype cut = m_pendingSize; cut > m_pendingSize - added; --cut)
        if (static_cast<unsigned char>(m_pending.constData()[cut - 1]) < 0x80) {
            decode(cut);
            break;
        }
}

void SystemTextReader::decode(qsizetype count) {
    // As in QString::fromUtf8, a byte order mark is dropped at the start of the text only.
    QStringDecoder decoder(QStringDecoder::Utf8, m_decoded ? QStringDecoder::Flag::Stateless |
                                                                 QStringDecoder::Flag::ConvertInitialBom
                                                           : QStringDecoder::Flag::Stateless);
    m_decoded = true;
    const qsizetype room = decoder.requiredSpace(count);
    if (m_text.size() - m_size < room)
        m_text.resize(std::max(m_size + room, m_text.size() + m_text.size() / 2));
    QChar* const text = m_text.data() + m_size;
    m_size += decoder.appendToBuffer(text, QByteArrayView(m_pending.constData(), count)) - text;
    m_pendingSize -= count;
    std::memmove(m_pending.data(), m_pending.constData() + count, size_t(m_pendingSize));
}

QString SystemTextReader::take() {
    decode(m_pendingSize);
    m_text.truncate(m_size);
    m_text.squeeze();
    m_pending = QByteArray();
    m_size = 0;
    m_noLineEndUpTo = 0;
    m_afterCr = false;
    m_decoded = false;
    return std::exchange(m_text, QString());
}

QString SystemTextReader::takeLines() {
    const qsizetype lf = QStringView(m_text).first(m_size).sliced(m_noLineEndUpTo).lastIndexOf(u'\n');
    if (lf < 0) {
        m_noLineEndUpTo = m_size;
        return {};
    }
    const qsizetype taken = m_noLineEndUpTo + lf + 1;
    QString lines(m_text.constData(), taken);
    m_size -= taken;
    std::memmove(m_text.data(), m_text.constData() + taken, size_t(m_size) * sizeof(QChar));
    m_noLineEndUpTo = m_size;
    return lines;
}

QString programTextFromSystem(QByteArrayView bytes) {
    SystemTextReader reader;
    reader.add(bytes);
    return reader.take();
}

bool writeSystemText(QStringView text, QIODevice& device) {
    for (qsizetype first = 0; first < text.size();) {
        qsizetype last = std::min(text.size(), first + kWritePiece);
        // A CR LF or a surrogate pair is never cut between two pieces.
        if (last < text.size() &&
            ((text[last - 1] == u'\r' && text[last] == u'\n') || text[last - 1].isHighSurrogate()))
            ++last;
        QByteArray piece = text.sliced(first, last - first).toUtf8();
        char* const begin = piece.data();
        char* const end = begin + piece.size();
        char* out = begin;
        for (char* run = begin; run < end;) {
            char* const cr = static_cast<char*>(std::memchr(run, '\r', size_t(end - run)));
            char* const stop = !cr ? end : cr + 1 < end && cr[1] == '\n' ? cr : cr + 1;
            std::memmove(out, run, size_t(stop - run));
            out += stop - run;
            run = stop == cr ? cr + 1 : stop;
        }
        if (device.write(begin, out - begin) != out - begin)
            return false;
        first = last;
    }
    return true;
}

} // namespace mivora::platform
