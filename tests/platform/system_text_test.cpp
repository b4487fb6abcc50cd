#include "platform/Clipboard.h"
#include "platform/SystemText.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace mivora::platform;

namespace {

/// What reading and writing must give: the whole text decoded and converted in one go.
QString wholeReading(const QByteArray& bytes) {
    return toProgramLineEnds(QString::fromUtf8(bytes));
}

QByteArray wholeWriting(const QString& text) {
    return toSystemLineEnds(text).toUtf8();
}

/// Reads `bytes` cut into pieces of the given lengths, the last piece taking the rest; `byLines` takes the
/// whole lines after every piece, each of which must end with its line end.
QString readInPieces(const QByteArray& bytes, const std::vector<qsizetype>& lengths, bool byLines = false) {
    SystemTextReader reader;
    QString text;
    auto add = [&](QByteArrayView piece) {
        reader.add(piece);
        if (!byLines)
            return;
        const QString lines = reader.takeLines();
        EXPECT_TRUE(lines.isEmpty() || lines.endsWith(QLatin1String("\r\n")));
        text += lines;
    };
    qsizetype at = 0;
    for (qsizetype length : lengths) {
        length = std::min(length, bytes.size() - at);
        add(QByteArrayView(bytes).sliced(at, length));
        at += length;
    }
    add(QByteArrayView(bytes).sliced(at));
    return text + reader.take();
}

QByteArray written(const QString& text) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeSystemText(text, buffer));
    return buffer.data();
}

/// Bytes drawn mostly from those that matter here: line ends, ASCII, lead and continuation bytes of every
/// length, bytes that are never valid, a byte order mark's.
QByteArray randomBytes(QRandomGenerator& random, qsizetype size) {
    static const char kAlphabet[] =
        "\r\n\r\nab \t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80\xbf\xc0\xff\xef\xbb\xbf\xed\xa0";
    QByteArray bytes;
    for (qsizetype i = 0; i < size; ++i)
        bytes += kAlphabet[random.bounded(int(sizeof kAlphabet - 1))];
    return bytes;
}

} // namespace

TEST(SystemText, ReadingInPiecesGivesWhatTheWholeTextGives) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<qsizetype> pieces;
    };
    const Case cases[] = {
        {"bare LFs", "a\nb\n\nc", {1, 1, 1}},
        {"CR LF kept, lone CR kept", "a\r\nb\rc\n", {2, 1}},
        {"a CR LF cut between its two bytes", "a\r\nb", {2}},
        {"an LF first in a piece after a lone CR", "a\r\r\nb\n", {2, 1}},
        {"a character cut between its bytes", "x\xe2\x82\xac\ny\xf0\x9f\x98\x80", {2, 1, 3, 2}},
        {"an unfinished character at the very end", "ab\xe2\x82", {3}},
        {"an unfinished character before ASCII", "\xe2\x82x\xe2\nz", {1, 2, 1}},
        {"bytes that are never valid", "\xff\xc0\x80\n\xed\xa0\x80", {2, 2}},
        {"a byte order mark first and later",
         "\xef\xbb\xbf"
         "a\n\xef\xbb\xbf",
         {1, 4}},
        {"no ASCII at all", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3", {1, 2, 3}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInPieces(c.bytes, c.pieces), wholeReading(c.bytes)) << c.name;
        EXPECT_EQ(programTextFromSystem(c.bytes), wholeReading(c.bytes)) << c.name;
    }

    QRandomGenerator random(20261213);
    for (int round = 0; round < 3000; ++round) {
        const QByteArray bytes = randomBytes(random, random.bounded(40));
        std::vector<qsizetype> pieces;
        for (int i = random.bounded(6); i > 0; --i)
            pieces.push_back(random.bounded(8));
        ASSERT_EQ(readInPieces(bytes, pieces), wholeReading(bytes)) << bytes.toHex(' ').toStdString();
        ASSERT_EQ(readInPieces(bytes, pieces, true), wholeReading(bytes)) << bytes.toHex(' ').toStdString();
    }
}

TEST(SystemText, WritingGivesWhatTheWholeTextGivesAcrossPieces) {
    // The writer encodes pieces of 16,384 characters: pairs that must not be cut are put on that boundary.
    const qsizetype edge = 16384;
    const QString filler(edge - 1, QLatin1Char('x'));
    const QChar emoji[] = {QChar(0xd83d), QChar(0xde00)};
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"CR LF, lone CR, CR CR LF", QStringLiteral("a\r\nb\rc\r\r\n\r")},
        {"CR LF across the boundary", filler + QStringLiteral("\r\nz")},
        {"CR CR LF across the boundary", filler + QStringLiteral("\r\r\nz")},
        {"a surrogate pair across the boundary", filler + QString(emoji, 2) + QStringLiteral("z")},
        {"a lone surrogate at the end", QStringLiteral("a") + QChar(0xd83d)},
        {"a lone surrogate at the boundary", filler + QChar(0xde00) + QStringLiteral("\r\n")},
        {"several pieces", QStringLiteral("line\r\n").repeated(50000)},
        {"empty", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.text), wholeWriting(c.text)) << c.name;
}

TEST(SystemText, WritingReportsADeviceThatRefuses) {
    QBuffer closed;
    EXPECT_FALSE(writeSystemText(QStringLiteral("text"), closed));
}
