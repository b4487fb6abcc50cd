// Reading a file or a pipe a piece at a time, and writing the program's text a piece at a time, against doing
// either to the whole text at once.
#include "FuzzSupport.h"
#include "platform/Clipboard.h"
#include "platform/SystemText.h"

#include <QBuffer>
#include <cstdlib>

using namespace mivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool byLines = in.ConsumeBool();
    std::vector<std::size_t> pieces;
    for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
        pieces.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 64));
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    platform::SystemTextReader reader;
    QString read;
    qsizetype at = 0;
    auto add = [&](qsizetype length) {
        reader.add(QByteArrayView(bytes).sliced(at, length));
        at += length;
        if (byLines)
            read += reader.takeLines();
    };
    for (std::size_t piece : pieces)
        add(std::min(qsizetype(piece), bytes.size() - at));
    add(bytes.size() - at);
    read += reader.take();
    if (read != platform::toProgramLineEnds(QString::fromUtf8(bytes)))
        std::abort();

    // The same bytes as UTF-16, which reaches unpaired surrogates and lone CRs anywhere.
    const QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    if (!platform::writeSystemText(text, written) ||
        written.data() != platform::toSystemLineEnds(text).toUtf8())
        std::abort();
    return 0;
}
