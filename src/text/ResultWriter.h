#pragma once

#include "common/ErrorLog.h"
#include "text/TextBuffer.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <utility>

namespace mivora {

/// A result written at a running position into storage of its own, under the capacity of a work buffer: the
/// same limit and the same failure as writing into the buffer, without its per-write bookkeeping. A command
/// over millions of short lines writes a few characters at a time, and there the appending itself, not the
/// work, was the cost.
class ResultWriter {
public:
    /// `expected` is the caller's bound on the result's length; storage for it (never beyond the capacity) is
    /// taken at once, so a correct bound means the storage never moves.
    ResultWriter(const TextBuffer& limit, qsizetype expected) : m_capacity(limit.capacity()) {
        reserve(std::clamp<qsizetype>(expected, 0, m_capacity));
    }

    /// Room for `n` characters at the running position, which moves past them; the caller fills all of them.
    /// Throws `Failure` (kBufferOverrun) when they would pass the capacity.
    char16_t* room(qsizetype n) {
        if (n > m_end - m_at)
            grow(n);
        char16_t* at = m_at;
        m_at += n;
        return at;
    }

    void write(QStringView text) {
        if (!text.isEmpty())
            std::memcpy(room(text.size()), text.utf16(), size_t(text.size()) * sizeof(char16_t));
    }

    /// CR LF, the line end of every text inside the program.
    void lineEnd() {
        char16_t* at = room(2);
        at[0] = u'\r';
        at[1] = u'\n';
    }

    qsizetype position() const { return m_at - m_begin; }

    /// The written part; storage far larger than the result is given back, as the work buffer does.
    QString take() {
        m_text.truncate(position());
        if (m_text.capacity() - m_text.size() > m_text.size() / 8 + 4096)
            m_text.squeeze();
        m_begin = m_at = m_end = nullptr;
        return std::exchange(m_text, QString());
    }

private:
    // Exactly `size` characters: growing a QString in place would round its storage up to a power of two.
    void reserve(qsizetype size) {
        const qsizetype written = position();
        QString storage(size, Qt::Uninitialized);
        if (written > 0)
            std::memcpy(static_cast<void*>(storage.data()), m_begin, size_t(written) * sizeof(char16_t));
        m_text = std::move(storage);
        m_begin = reinterpret_cast<char16_t*>(m_text.data());
        m_at = m_begin + written;
        m_end = m_begin + size;
    }

    void grow(qsizetype n) {
        const qsizetype needed = position() + n;
        if (needed > m_capacity)
            throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
        reserve(std::min(m_capacity, std::max<qsizetype>(needed, 2 * (m_end - m_begin))));
    }

    qsizetype m_capacity;
    QString m_text;
    char16_t* m_begin = nullptr;
    char16_t* m_at = nullptr;
    char16_t* m_end = nullptr;
};

} // namespace mivora
