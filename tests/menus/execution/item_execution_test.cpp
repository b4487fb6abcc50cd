#include "TestSupport.h"
#include "X11TestSupport.h"
#include "Xclip.h"
#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/execution/ItemExecution.h"
#include "platform/gui/QtClipboard.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"
#include "text/SimpleCommands.h"
#include "text/TextBuffer.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

using namespace mivora;
using namespace mivora::test;
using platform::ClipboardContent;

namespace {

const QString kNoText = QStringLiteral("No text found in the clipboard!");
const QByteArray kPicture("\x89PNG\r\n\x1a\n-picture-", 17);

/// What the clipboard can hold besides text, put there by another program (or, for files, as a file manager
/// does).
enum class Holding { Picture, Files, Nothing };

/// Item execution on the real clipboard, with the notices it shows recorded.
class ItemExecutionOnX11 : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_X11();
        clipboard.clear();
    }
    // Takes the clipboard back, which also ends the child xclip leaves serving it.
    void TearDown() override { clipboard.clear(); }

    /// Runs an item of `category` with `text`, as choosing it in a menu does.
    void run(qint32 category, const QString& text) {
        std::vector<ClipRecord> table(2);
        table[1].lClipKey = 1000;
        table[1].iTextOrTemplate = category;
        table[1].mUserText = text;
        execution.ExecuteItem(1, category, table);
    }

    /// Another program puts text on the clipboard, and the change has arrived.
    void othersPutText(const QByteArray& bytes) {
        ASSERT_TRUE(xclipPut(bytes));
        ASSERT_TRUE(waitUntil([&] {
            const ClipboardContent content = clipboard.read();
            return content.kind == ClipboardContent::Kind::Text &&
                   (content.undecodedBytes == bytes ||
                    content.text == platform::toProgramLineEnds(QString::fromUtf8(bytes)));
        }));
    }

    void hold(Holding what) {
        if (what == Holding::Picture) {
            ASSERT_TRUE(xclipPut(kPicture, QStringLiteral("image/png")));
        } else if (what == Holding::Files) {
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/copied.txt"))});
            QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        } else {
            clipboard.clear();
        }
        const auto kind =
            what == Holding::Files ? ClipboardContent::Kind::Files : ClipboardContent::Kind::Nothing;
        ASSERT_TRUE(waitUntil([&] { return clipboard.read().kind == kind; }));
    }

    /// Whether the clipboard still holds what `hold` put there.
    bool stillHolds(Holding what) {
        QTest::qWait(50);
        const ClipboardContent content = clipboard.read();
        switch (what) {
        case Holding::Picture:
            return xclip(kClipboardOut + QStringList{QStringLiteral("-t"), QStringLiteral("image/png")})
                       .output == kPicture;
        case Holding::Files:
            return content.files == QStringList{QStringLiteral("/tmp/copied.txt")};
        case Holding::Nothing:
            return content.kind == ClipboardContent::Kind::Nothing;
        }
        return false;
    }

    QByteArray othersRead() { return xclip(kClipboardOut).output; }

    TempProfile profile;
    Session session;
    ItemTables tables{10, 10};
    ItemDatabase database{session, tables};
    platform::QtClipboard clipboard;
    QStringList shown;
    WorkBuffers buffers{WorkBuffers::textCapacityFor(1000000)};
    ItemExecution execution{database, clipboard, buffers, [this](const QString& text) { shown << text; }};
};

const struct {
    const char* name;
    Holding holding;
} kNonText[] = {{"picture", Holding::Picture}, {"file list", Holding::Files}, {"nothing", Holding::Nothing}};

// Neither a template nor a command that works on text may write anything when the clipboard holds no text:
// the working text left from before would replace what the user copied.
TEST_F(ItemExecutionOnX11, WithoutClipboardTextNothingIsWrittenAndTheNoticeSaysSo) {
    for (const auto& c : kNonText) {
        SCOPED_TRACE(c.name);
        hold(c.holding);
        execution.workingText = QStringLiteral("working text from before");
        shown.clear();
        run(kCategoryTemplate, QStringLiteral("<%1>"));
        EXPECT_EQ(shown, QStringList{kNoText});
        EXPECT_TRUE(stillHolds(c.holding));
        EXPECT_EQ(execution.workingText, QStringLiteral("working text from before"));

        shown.clear();
        EXPECT_FALSE(execution.GetFromClip(false));
        EXPECT_EQ(shown, QStringList{kNoText});
        // Only the commands on copied files take a file list for their input.
        EXPECT_EQ(execution.GetFromClip(true), c.holding == Holding::Files);
    }
}

TEST_F(ItemExecutionOnX11, ItemsReachOtherProgramsAndATemplateTooLargeLeavesTheClipboard) {
    othersPutText("a,b\nc,d\n");
    run(kCategoryTemplate, QStringLiteral("## %2=%1"));
    EXPECT_EQ(othersRead(), QByteArray("0 b=a\n1 d=c\n"));

    run(kCategoryKnowledge, QStringLiteral("stored\r\ntext"));
    EXPECT_EQ(othersRead(), QByteArray("stored\ntext"));

    othersPutText("a,b\nc,d\n");
    buffers.text.allocate(WorkBuffers::textCapacityFor(10)); // room for one row's copy, not for two
    shown.clear();
    EXPECT_THROW(run(kCategoryTemplate, QStringLiteral("%2=%1")), Failure);
    EXPECT_EQ(othersRead(), QByteArray("a,b\nc,d\n"));
    EXPECT_EQ(shown.size(), 1);
}

// A body that cannot be loaded (the database locked by another program, or gone) is no empty item: the
// choice says so and the clipboard keeps what the user copied.
TEST_F(ItemExecutionOnX11, AnItemWhoseTextCannotBeReadSaysSoAndLeavesTheClipboard) {
    for (const qint32 category : {kCategoryKnowledge, kCategoryTemplate}) {
        SCOPED_TRACE(category);
        othersPutText("copied before");
        std::vector<ClipRecord> table(2);
        table[1].lClipKey = 1000;
        table[1].DBMode = kModePersonal; // the session names no database that could be opened
        table[1].iTextOrTemplate = category;
        shown.clear();
        execution.ExecuteItem(1, category, table);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.front().contains(QStringLiteral("could not be read")))
            << shown.front().toStdString();
        EXPECT_EQ(othersRead(), QByteArray("copied before"));
    }
}

// Undo right after the start, or after reading only an empty text, has nothing to put back: whatever the
// clipboard holds stays, a picture as much as a text.
TEST_F(ItemExecutionOnX11, UndoWithNothingToUndoLeavesTheClipboardAlone) {
    othersPutText("kept as it is\n");
    execution.Undo();
    EXPECT_EQ(othersRead(), QByteArray("kept as it is\n"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Nothing to undo")));

    QGuiApplication::clipboard()->setText(QString(), QClipboard::Clipboard);
    ASSERT_TRUE(waitUntil([&] { return clipboard.read().text.isEmpty(); }));
    execution.GetFromClip();
    hold(Holding::Picture);
    execution.Undo();
    EXPECT_TRUE(stillHolds(Holding::Picture));
}

// What was read before a command comes back over whatever the clipboard holds since, byte for byte also when
// it was no valid UTF-8.
TEST_F(ItemExecutionOnX11, UndoPutsBackTheTextReadBeforeTheCommand) {
    const struct {
        const char* name;
        QByteArray original;
        bool pictureSince;
    } cases[] = {
        {"text, then the command's result", "original text\nline two\n", false},
        {"text, then a picture", "original text\n", true},
        {"no valid UTF-8", QByteArray("caf\xe9 \xff\xfe\nend\n", 12), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        othersPutText(c.original);
        ASSERT_TRUE(execution.GetFromClip(false));
        ASSERT_EQ(RunSimpleCommand(696, execution.workingText, buffers), SimpleCommandOutcome::Done);
        execution.SaveToClipboard();
        ASSERT_NE(othersRead(), c.original);
        if (c.pictureSince)
            hold(Holding::Picture);
        execution.Undo();
        EXPECT_TRUE(othersRead() == c.original) << othersRead().toHex().toStdString();
    }
}

qint64 residentBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// A hot key on a large clipboard text: the dispatcher's look at the clipboard, the read before the command,
// the command and the write back together stay within a few copies of the text, and the text is transferred
// once.
TEST_F(ItemExecutionOnX11, ACommandOnALargeClipboardTextStaysWithinAFewCopies) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    QByteArray large;
    const QByteArray line("the quick brown fox jumps over the lazy dog, 0123456789 times\n");
    while (large.size() < 20000000)
        large += line;
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
    ASSERT_TRUE(xclipPut(large));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));

    ASSERT_EQ(clear.write("5"), 1);
    clear.flush();
    const qint64 before = residentBytes("VmRSS:");
    clipboard.read(); // what the dispatcher shows as the hot key's notice
    ASSERT_TRUE(execution.GetFromClip(false));
    ASSERT_EQ(RunSimpleCommand(696, execution.workingText, buffers), SimpleCommandOutcome::Done);
    execution.SaveToClipboard();
    const qint64 grown = residentBytes("VmHWM:") - before;
    EXPECT_EQ(execution.workingText.size(), large.size() + large.count('\n'));
    // The text is N bytes on the clipboard and 2N in the program. Afterwards the undo copy, the result and
    // the clipboard's UTF-8 are held (5N) and the transfer in came on top for a moment; one more copy of the
    // text anywhere passes 7N.
    EXPECT_LE(grown, 7 * large.size())
        << grown / 1024 << " kB at the peak for " << large.size() / 1024 << " kB";
}

} // namespace
