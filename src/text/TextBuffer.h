#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <memory>

namespace mivora {

/// The error number a result that overruns its buffer is logged with (the historic "invalid procedure call").
inline constexpr qint32 kBufferOverrun = 5;

/// A text that results are written into at a running position, up to a fixed capacity. What does not fit is
/// refused instead of growing the text, so that a command whose result is too large fails instead of
/// exhausting memory. The capacity is only a limit: storage is taken while a result is written and handed
/// over with it, so an idle buffer holds nothing however large the setting is.
class TextBuffer {
public:
    explicit TextBuffer(qsizetype capacity = 0);

    qsizetype capacity() const { return m_capacity; }
    /// Sets a new capacity; the written part is discarded.
    void allocate(qsizetype capacity);

    /// Starts a new result at the first character. `expected` (when the caller knows the result's length)
    /// takes the storage at once, up to the capacity, instead of in growing steps.
    void begin(qsizetype expected = 0);
    /// Writes text at the running position; throws `Failure` (kBufferOverrun) when it would pass the
    /// capacity.
    void write(QStringView text);
    qsizetype position() const { return m_data.size(); }
    /// The written part. The buffer keeps no storage afterwards.
    QString take();
    /// Drops a result that will not be taken (a failed one).
    void release() { m_data = QString(); }
    /// The characters of storage the buffer holds at the moment.
    qsizetype storage() const { return m_data.capacity(); }

private:
    qsizetype m_capacity = 0;
    QString m_data;
};

/// What a command made of its second text (a list's matcher), kept for the next run on the very same text:
/// a filter gives a command a long text a run of lines at a time, with one second text. Whoever runs a
/// command drops it once the command is done, so that nothing outlives it.
struct PreparedSecond {
    const void* text = nullptr; ///< the second text's characters it was made of
    qsizetype size = 0;
    quintptr variant = 0; ///< the answer's choices it was made for
    std::shared_ptr<const void> value;
};

/// The work buffers a text command and the template expansion write their results in. Whoever runs commands
/// owns a set and hands it down: the resident program one for its life, sized by its setting; the filter one
/// of its own, limited only by memory. Not copied, so that a capacity set once is the one every command
/// meets.
struct WorkBuffers {
    /// The replace buffer's least capacity; it holds a whole text as well when the text buffer is larger.
    static constexpr qsizetype kReplaceCapacity = 500000;

    /// A text buffer of `textCapacity` characters; without one it has no room and every join fails.
    explicit WorkBuffers(qsizetype textCapacity = 0)
        : text(textCapacity), replace(std::max(textCapacity, kReplaceCapacity)) {}
    WorkBuffers(const WorkBuffers&) = delete;
    WorkBuffers& operator=(const WorkBuffers&) = delete;

    /// The text work buffer's capacity for the memory allocation option (a byte count): half of it in
    /// characters, (memoryAllocation + 1) / 2; without the option (0) it has no room and every join fails.
    static qsizetype textCapacityFor(qint32 memoryAllocation);

    TextBuffer text;
    TextBuffer replace;
    PreparedSecond prepared;
};

} // namespace mivora
