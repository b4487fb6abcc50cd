#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringView>

class QIODevice;

namespace mivora::platform {

/// Text from a file or a pipe (UTF-8, LF or CR LF line ends) made the program's text (CR LF line ends) a
/// piece at a time, as it arrives: the result is exactly `toProgramLineEnds(QString::fromUtf8(all pieces))`,
/// however the bytes were cut, without holding the bytes whole beside the decoded text.
class SystemTextReader {
public:
    void add(QByteArrayView bytes);
    /// The text of every piece added; the reader starts over.
    QString take();
    /// The text decoded so far up to its last line end, for a reader of whole lines; `take` and `takeLines`
    /// go on from there. Empty while no line has ended.
    QString takeLines();
    /// The characters decoded and not taken yet.
    qsizetype decodedSize() const { return m_size; }

private:
    void decode(qsizetype count);

    QByteArray m_pending; ///< bytes not decoded yet, their bare LFs made CR LF
    qsizetype m_pendingSize = 0;
    QString m_text;
    qsizetype m_size = 0;
    qsizetype m_noLineEndUpTo = 0; ///< the decoded characters before it hold no LF
    bool m_afterCr = false;
    bool m_decoded = false; ///< whether the start of the text has been decoded
};

/// The whole text as one piece.
QString programTextFromSystem(QByteArrayView bytes);

/// Writes the program's text as UTF-8 with LF line ends (exactly `toSystemLineEnds(text).toUtf8()`), a piece
/// at a time through one small buffer instead of a whole encoded copy. False when the device refuses a write.
bool writeSystemText(QStringView text, QIODevice& device);

} // namespace mivora::platform
