#pragma once

#include <QString>
#include <QStringView>

namespace mivora {

/// The error number a result that overruns its buffer is logged with (the historic "invalid procedure call").
inline constexpr qint32 kBufferOverrun = 5;

/// A preallocated text that results are written into at a running position. Every use starts from the first
/// character; what does not fit the capacity is refused instead of growing the text, so that a command whose
/// result is too large fails instead of exhausting memory.
class TextBuffer {
public:
    explicit TextBuffer(qsizetype capacity = 0);

    qsizetype capacity() const { return m_capacity; }
    /// Sets a new capacity and allocates it; the written part is discarded.
    void allocate(qsizetype capacity);

    /// Starts a new result at the first character.
    void begin() { m_data.resize(0); }
    /// Writes text at the running position; throws `Failure` (kBufferOverrun) when it would pass the capacity.
    void write(QStringView text);
    qsizetype position() const { return m_data.size(); }
    /// A copy of the written part, so that the storage stays with the buffer for the next use.
    QString take() const { return QString(m_data.constData(), m_data.size()); }

private:
    qsizetype m_capacity = 0;
    QString m_data;
};

/// The work buffers every text command and the template expansion share (one set per process).
struct WorkBuffers {
    static constexpr qsizetype kReplaceCapacity = 500000;
    /// The one line `TakeOutTab` and `CnvToSingleSpace` may produce at most.
    static constexpr qsizetype kLineCapacity = 64000;

    TextBuffer text;
    TextBuffer replace{kReplaceCapacity};
};

/// The process-wide buffers; empty (no room at all) until `BuildBufferSpace` has run.
WorkBuffers& workBuffers();

/// Allocates the process-wide buffers at start-up: the text work buffer gets half the option's byte count in
/// characters, (memoryAllocation + 1) / 2; without the option (0) it has no room and every join fails.
void BuildBufferSpace(qint32 memoryAllocation);

} // namespace mivora
