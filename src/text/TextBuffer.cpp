#include "text/TextBuffer.h"

#include "common/ErrorLog.h"

#include <algorithm>

namespace mivora {

TextBuffer::TextBuffer(qsizetype capacity) {
    allocate(capacity);
}

void TextBuffer::allocate(qsizetype capacity) {
    m_capacity = std::max<qsizetype>(capacity, 0);
    m_data = QString();
}

void TextBuffer::begin(qsizetype expected) {
    m_data = QString();
    if (expected > 0)
        m_data.reserve(std::min(expected, m_capacity));
}

void TextBuffer::write(QStringView text) {
    if (text.size() > m_capacity - m_data.size())
        throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
    m_data.append(text);
}

QString TextBuffer::take() {
    QString result = std::exchange(m_data, QString());
    // Growing in steps may leave up to half the storage unused; a large result should not carry that along.
    if (result.capacity() - result.size() > result.size() / 8 + 4096)
        result.squeeze();
    return result;
}

qsizetype WorkBuffers::textCapacityFor(qint32 memoryAllocation) {
    const qint64 bytes = std::max<qint64>(memoryAllocation, 0);
    return (bytes + 1) / 2;
}

} // namespace mivora
