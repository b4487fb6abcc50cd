#pragma once

#include <QByteArray>
#include <QString>

namespace mivora::platform {

/// The single-byte character set that stored enciphered texts were written in (Windows-1252).
/// One byte per character both ways; the five bytes the code page leaves undefined map to the C1 control
/// characters of the same value, as the system converter does, so every byte survives a round trip.
namespace codepage {

/// A character that the code page cannot represent becomes '?'.
QByteArray fromUnicode(QStringView text);
QString toUnicode(QByteArrayView bytes);

} // namespace codepage
} // namespace mivora::platform
