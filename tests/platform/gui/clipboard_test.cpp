#include "X11TestSupport.h"
#include "Xclip.h"
#include "platform/gui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>

using mivora::platform::ClipboardContent;
using mivora::platform::QtClipboard;
using mivora::platform::toProgramLineEnds;
using mivora::platform::toSystemLineEnds;
using namespace mivora::test;

namespace {

struct LineEndCase {
    const char* name;
    QString system;
    QString program;
};

TEST(ClipboardLineEnds, ReadAndWrittenTextsChangeOnlyTheirLineEnds) {
    const LineEndCase cases[] = {
        {"bare LF", QStringLiteral("a\nb\n"), QStringLiteral("a\r\nb\r\n")},
        {"LF first and doubled", QStringLiteral("\n\nx"), QStringLiteral("\r\n\r\nx")},
        {"no line end", QStringLiteral("plain"), QStringLiteral("plain")},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toProgramLineEnds(c.system), c.program) << c.name;
        EXPECT_EQ(toSystemLineEnds(c.program), c.system) << c.name;
    }
    // A CR LF read stays one CR LF, and a lone CR is no line end of ours to change either way.
    EXPECT_EQ(toProgramLineEnds(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\r\nb\rc\r\n"));
    EXPECT_EQ(toSystemLineEnds(QStringLiteral("a\r\r\nb\r")), QStringLiteral("a\r\nb\r"));
}

// What another program put on the clipboard reaches us through the event loop; give it the time.
ClipboardContent readWhenChanged(const QtClipboard& clipboard, ClipboardContent::Kind expected) {
    ClipboardContent content;
    for (int i = 0; i < 100; ++i, QTest::qWait(20)) {
        content = clipboard.read();
        if (content.kind == expected)
            break;
    }
    return content;
}

class ClipboardOnX11 : public testing::Test {
protected:
    void SetUp() override { MIVORA_REQUIRE_X11(); }
    // Takes the clipboard back, which also ends the child xclip leaves serving it.
    void TearDown() override { m_clipboard.clear(); }

    QtClipboard m_clipboard;
};

TEST_F(ClipboardOnX11, AnotherProgramReadsWhatWeWriteWithLfLineEnds) {
    ASSERT_TRUE(m_clipboard.setText(QStringLiteral("first line\r\nsecond äé\r\n")));
    const Xclip read = xclip(kClipboardOut);
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(read.output), QStringLiteral("first line\nsecond äé\n"));

    // A second write replaces the first for the other program too.
    ASSERT_TRUE(m_clipboard.setText(QStringLiteral("replaced")));
    EXPECT_EQ(xclip(kClipboardOut).output, QByteArray("replaced"));
}

TEST_F(ClipboardOnX11, TextFromAnotherProgramComesWithCrLf) {
    ASSERT_EQ(xclip(kClipboardIn, QStringLiteral("one\ntwo\r\nthree äé\n").toUtf8()).exitCode, 0);
    const ClipboardContent content = readWhenChanged(m_clipboard, ClipboardContent::Kind::Text);
    ASSERT_EQ(content.kind, ClipboardContent::Kind::Text);
    EXPECT_EQ(content.text, QStringLiteral("one\r\ntwo\r\nthree äé\r\n"));
    EXPECT_TRUE(content.files.isEmpty());
}

TEST_F(ClipboardOnX11, FilesCopiedInTheFileManagerComeAsTheirLocalPaths) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("report 2024.txt"));
    const QString second = folder.filePath(QStringLiteral("notes.md"));
    // Percent-encoded the way file managers write the addresses; each line ends in CR LF as the format says.
    const QByteArray list =
        QUrl::fromLocalFile(first).toEncoded() + "\r\n" + QUrl::fromLocalFile(second).toEncoded() + "\r\n";
    ASSERT_TRUE(list.contains("%20"));
    ASSERT_EQ(xclip(kClipboardIn + QStringList{QStringLiteral("-t"), QStringLiteral("text/uri-list")}, list)
                  .exitCode,
              0);
    const ClipboardContent content = readWhenChanged(m_clipboard, ClipboardContent::Kind::Files);
    ASSERT_EQ(content.kind, ClipboardContent::Kind::Files);
    EXPECT_EQ(content.files, (QStringList{first, second}));
}

TEST_F(ClipboardOnX11, AFileListWithItsPathsAsTextBesideItIsAFileList) {
    // What file managers offer: the addresses and, for pasting into text, the paths.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    data->setText(QStringLiteral("/tmp/a.txt"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    const ClipboardContent content = m_clipboard.read();
    EXPECT_EQ(content.kind, ClipboardContent::Kind::Files);
    EXPECT_EQ(content.files, QStringList{QStringLiteral("/tmp/a.txt")});
}

TEST_F(ClipboardOnX11, AddressesOtherThanLocalFilesAreNoFileList) {
    ASSERT_EQ(xclip(kClipboardIn + QStringList{QStringLiteral("-t"), QStringLiteral("text/uri-list")},
                    "https://example.org/a\r\n")
                  .exitCode,
              0);
    // Give the change the time it needs to arrive before judging it.
    const ClipboardContent content = readWhenChanged(m_clipboard, ClipboardContent::Kind::Files);
    EXPECT_NE(content.kind, ClipboardContent::Kind::Files);
    EXPECT_TRUE(content.files.isEmpty());
}

TEST_F(ClipboardOnX11, AClearedClipboardHoldsNothing) {
    ASSERT_TRUE(m_clipboard.setText(QStringLiteral("soon gone")));
    m_clipboard.clear();
    EXPECT_EQ(m_clipboard.read().kind, ClipboardContent::Kind::Nothing);
    EXPECT_NE(xclip(kClipboardOut).exitCode, 0) << "another program still finds something on the clipboard";

    // Only a picture is nothing the program can use either.
    ASSERT_EQ(xclip(kClipboardIn + QStringList{QStringLiteral("-t"), QStringLiteral("image/png")},
                    QByteArray("\x89PNG\r\n\x1a\n", 8))
                  .exitCode,
              0);
    QTest::qWait(200);
    EXPECT_EQ(m_clipboard.read().kind, ClipboardContent::Kind::Nothing);
}

} // namespace

namespace {

// A large text costs its whole transfer and conversion on every read; one read serves until the clipboard
// changes.
TEST_F(ClipboardOnX11, AReadServesUntilTheClipboardChanges) {
    ASSERT_TRUE(xclipPut("first\n"));
    ClipboardContent first = readWhenChanged(m_clipboard, ClipboardContent::Kind::Text);
    ASSERT_EQ(first.text, QStringLiteral("first\r\n"));
    EXPECT_EQ(m_clipboard.read().text.constData(), first.text.constData())
        << "the text was read and converted again";

    ASSERT_TRUE(xclipPut("second\n"));
    EXPECT_TRUE(waitUntil([&] { return m_clipboard.read().text == QStringLiteral("second\r\n"); }))
        << "a change by another program went unnoticed";

    // What we write is what the next read gives, line ends included.
    for (const QString& written :
         {QStringLiteral("ours\r\n"), QStringLiteral("bare\nLF"), QStringLiteral("a\r\r\nb")}) {
        ASSERT_TRUE(m_clipboard.setText(written));
        EXPECT_EQ(m_clipboard.read().text, toProgramLineEnds(toSystemLineEnds(written)));
    }
}

// Text that is no valid UTF-8 keeps its bytes beside its reading, so that it can be put back as it was; texts
// of more than one transfer (INCR) included. A valid text that holds a replacement character is just text.
TEST_F(ClipboardOnX11, TextThatIsNoUtf8KeepsItsBytes) {
    const QByteArray invalid("ab\xff\xfe"
                             "cd\nline \xc3\n",
                             14);
    QByteArray large;
    while (large.size() < 3000000)
        large += invalid;
    const struct {
        const char* name;
        QByteArray bytes;
        bool undecodable;
    } cases[] = {
        {"invalid", invalid, true},
        {"invalid, in parts", large, true},
        {"valid with a replacement character", QStringLiteral(u"x\uFFFDy\n").toUtf8(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_clipboard.clear();
        ASSERT_TRUE(xclipPut(c.bytes));
        ClipboardContent content = readWhenChanged(m_clipboard, ClipboardContent::Kind::Text);
        ASSERT_EQ(content.kind, ClipboardContent::Kind::Text);
        EXPECT_EQ(content.text, toProgramLineEnds(QString::fromUtf8(c.bytes)));
        EXPECT_EQ(content.undecodedBytes, c.undecodable ? c.bytes : QByteArray());
        if (!c.undecodable)
            continue;

        ASSERT_TRUE(m_clipboard.setTextBytes(content.undecodedBytes));
        EXPECT_TRUE(xclip(kClipboardOut).output == c.bytes) << "another program gets other bytes";
        EXPECT_TRUE(m_clipboard.read().undecodedBytes == c.bytes) << "our own bytes read back differ";
    }
}

} // namespace
