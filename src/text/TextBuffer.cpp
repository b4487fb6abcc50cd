#include "text/TextBuffer.h"

#include "common/ErrorLog.h"

namespace mivora {

TextBuffer::TextBuffer(qsizetype capacity) { allocate(capacity); }

void TextBuffer::allocate(qsizetype capacity) {
    m_capacity = capacity < 0 ? 0 : capacity;
    m_data = QString();
    m_data.reserve(m_capacity);
}

void TextBuffer::write(QStringView text) {
    if (text.size() > m_capacity - m_data.size())
        throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
    m_data.append(text);
}

WorkBuffers& workBuffers() {
    static WorkBuffers buffers;
    return buffers;
}

void BuildBufferSpace(qint32 memoryAllocation) {
    const qint64 bytes = memoryAllocation < 0 ? 0 : memoryAllocation;
    workBuffers().text.allocate((bytes + 1) / 2);
    workBuffers().replace.allocate(WorkBuffers::kReplaceCapacity);
}

} // namespace mivora
