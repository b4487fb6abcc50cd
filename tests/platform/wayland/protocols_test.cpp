// The compositor's clipboard and keyboard protocols on the test command's headless sway, against other
// clients of the same compositor: wl-copy and wl-paste, and a text window run as the compositor's user.
#include "platform/wayland/DataControlClipboard.h"
#include "platform/wayland/VirtualKeyboardTyping.h"
#include "platform/wayland/WaylandConnection.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mivora::platform;

namespace {

bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class OnCompositor : public testing::Test {
protected:
    void SetUp() override {
        m_user = qEnvironmentVariable("MIVORA_WAYLAND_USER");
        m_runtime = qEnvironmentVariable("MIVORA_WAYLAND_RUNTIME");
        m_display = qEnvironmentVariable("MIVORA_WAYLAND_DISPLAY");
        if (QGuiApplication::platformName() != QLatin1String("wayland") || m_user.isEmpty()) {
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_WAYLAND"))
                FAIL() << "MIVORA_REQUIRE_WAYLAND is set but no Wayland compositor was reached";
            GTEST_SKIP() << "no Wayland compositor (tools/test.sh starts a headless sway)";
        }
        m_connection = WaylandConnection::open();
        ASSERT_TRUE(m_connection);
        ASSERT_TRUE(m_connection->seat());
        ASSERT_TRUE(m_connection->dataControl()) << "sway offers the data-control protocol";
        ASSERT_TRUE(m_connection->virtualKeyboards()) << "sway offers the virtual-keyboard protocol";
    }

    void TearDown() override {
        if (m_connection)
            other("wl-copy", {"--clear"});
    }

    /// Runs a client of the compositor as its user, the event loop turning meanwhile: a paste from us is
    /// served from the loop. Its exit code, -1 when it did not end in time.
    int other(const QString& program, const QStringList& arguments, const QByteArray& input = {},
              QByteArray* output = nullptr, int ms = 10000) const {
        QProcess process;
        QStringList command{"env", "XDG_RUNTIME_DIR=" + m_runtime, "WAYLAND_DISPLAY=" + m_display,
                            "LANG=C.UTF-8", program};
        command += arguments;
        if (m_user != qEnvironmentVariable("USER") && geteuid() == 0)
            command = QStringList{"-u", m_user, "--"} + command;
        process.start(geteuid() == 0 ? "runuser" : command.takeFirst(), command);
        if (!process.waitForStarted(5000))
            return -1;
        process.write(input);
        process.closeWriteChannel();
        // wl-copy leaves a child behind that serves the clipboard: the parent's end is what counts.
        const bool ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
        if (!ended) {
            process.kill();
            process.waitForFinished(2000);
            return -1;
        }
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitCode();
    }

    QByteArray pasted(const QString& type = {}) const {
        QByteArray bytes;
        QStringList arguments{"--no-newline"};
        if (!type.isEmpty())
            arguments << "--type" << type;
        EXPECT_EQ(other("wl-paste", arguments, {}, &bytes), 0);
        return bytes;
    }

    QStringList pastedTypes() const {
        QByteArray list;
        other("wl-paste", {"--list-types"}, {}, &list);
        return QString::fromUtf8(list).split('\n', Qt::SkipEmptyParts);
    }

    QString m_user, m_runtime, m_display;
    std::shared_ptr<WaylandConnection> m_connection;
};

} // namespace

// What another client copied is read as it holds it: a text with its line ends made the program's, bytes
// that are no UTF-8 kept as they were, a file manager's list as files; and a new copy is seen at once, not
// answered from the read before.
TEST_F(OnCompositor, ReadsWhatAnotherClientCopied) {
    struct Case {
        const char* name;
        QStringList copy;
        QByteArray bytes;
        ClipboardContent::Kind kind;
        QString text;
        QStringList files;
        QByteArray undecoded;
    };
    const Case cases[] = {
        {"utf-8 text",
         {},
         "first line äé\nsecond",
         ClipboardContent::Kind::Text,
         QStringLiteral("first line äé\r\nsecond"),
         {},
         {}},
        {"latin-1 bytes",
         {},
         "caf\xe9\n",
         ClipboardContent::Kind::Text,
         QStringLiteral("caf\uFFFD\r\n"),
         {},
         "caf\xe9\n"},
        {"file list",
         {"--type", "text/uri-list"},
         "file:///tmp/a%20b.txt\r\nfile:///etc/hosts\r\n",
         ClipboardContent::Kind::Files,
         {},
         {"/tmp/a b.txt", "/etc/hosts"},
         {}},
        {"link list is text",
         {"--type", "text/uri-list"},
         "https://example.org/\r\n",
         ClipboardContent::Kind::Text,
         QStringLiteral("https://example.org/\r\n"),
         {},
         {}},
    };
    DataControlClipboard clipboard(m_connection);
    for (const Case& c : cases) {
        ASSERT_EQ(other("wl-copy", c.copy, c.bytes), 0) << c.name;
        const ClipboardContent content = clipboard.read();
        EXPECT_EQ(content.kind, c.kind) << c.name;
        EXPECT_EQ(content.text, c.text) << c.name;
        EXPECT_EQ(content.files, c.files) << c.name;
        EXPECT_EQ(content.undecodedBytes, c.undecoded) << c.name;
    }
}

// The text we set is what other clients paste, in every text format they ask for, after the window that was
// used is gone and while nothing of ours has the focus.
TEST_F(OnCompositor, OurTextIsPastedAfterOurWindowIsGone) {
    DataControlClipboard clipboard(m_connection);
    {
        QWindow window;
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    }
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
    const QString text = QStringLiteral("chosen item ✓\r\nsecond line");
    ASSERT_TRUE(clipboard.setText(text));
    const QStringList types = pastedTypes();
    for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
        EXPECT_TRUE(types.contains(type)) << type;
        EXPECT_EQ(pasted(type), "chosen item ✓\nsecond line") << type;
    }
    EXPECT_EQ(clipboard.read().text, text) << "our own text is read back as it was set";

    // A large text goes through the pipe in many parts while the reader takes them.
    const QString large = QString(QStringLiteral("0123456789abcdef")).repeated(64 * 1024);
    ASSERT_TRUE(clipboard.setText(large));
    EXPECT_EQ(pasted(), large.toUtf8());

    clipboard.clear();
    EXPECT_EQ(clipboard.read().kind, ClipboardContent::Kind::Nothing);
    EXPECT_TRUE(pastedTypes().isEmpty());
}

// A picture on the clipboard is no text, and reading it so destroys nothing: the picture stays in its own
// format, byte for byte, for the next paste.
TEST_F(OnCompositor, APictureSurvivesARead) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    ASSERT_EQ(other("wl-copy", {"--type", "image/png"}, png), 0);
    DataControlClipboard clipboard(m_connection);
    EXPECT_EQ(clipboard.read().kind, ClipboardContent::Kind::Nothing);
    EXPECT_EQ(clipboard.formats(), QStringList{"image/png"});
    EXPECT_EQ(pastedTypes(), QStringList{"image/png"});
    EXPECT_EQ(pasted("image/png"), png);
}

// Undo keeps what the clipboard held before a command replaced it and puts it back exactly, also a text that
// is no UTF-8.
TEST_F(OnCompositor, ReplacedTextIsRestoredForUndo) {
    const QByteArray formers[] = {QByteArray("former text\nwith two lines"), QByteArray("na\xefve\n")};
    DataControlClipboard clipboard(m_connection);
    for (const QByteArray& former : formers) {
        ASSERT_EQ(other("wl-copy", {}, former), 0);
        const ClipboardContent saved = clipboard.read();
        ASSERT_EQ(saved.kind, ClipboardContent::Kind::Text);
        ASSERT_TRUE(clipboard.setText(QStringLiteral("REPLACEMENT")));
        EXPECT_EQ(pasted(), "REPLACEMENT");
        ASSERT_TRUE(saved.undecodedBytes.isEmpty() ? clipboard.setText(saved.text)
                                                   : clipboard.setTextBytes(saved.undecodedBytes));
        EXPECT_EQ(pasted(), former) << former.toStdString();
        EXPECT_EQ(clipboard.read().text, saved.text);
    }
}

// An owner that never sends its text must not hold the program: the read gives up, and the owner's late
// write into the closed pipe ends nothing. The owner here is a second clipboard of ours on a connection of
// its own, which cannot answer while this thread waits.
TEST_F(OnCompositor, AnOwnerThatSendsNothingDoesNotFreezeARead) {
    const std::shared_ptr<WaylandConnection> otherConnection = WaylandConnection::open();
    ASSERT_TRUE(otherConnection);
    DataControlClipboard silent(otherConnection);
    ASSERT_TRUE(silent.setText(QStringLiteral("never sent in time")));
    DataControlClipboard clipboard(m_connection);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(clipboard.read().kind, ClipboardContent::Kind::Nothing);
    EXPECT_LT(timer.elapsed(), DataControlClipboard::kSilentOwnerMs + 2000);
    // The paste turns the event loop: the owner first writes into the pipe nobody reads any more, then serves
    // the paste as if nothing had happened.
    EXPECT_EQ(pasted(), "never sent in time");
}

// A plain text window of another client, run as the compositor's user, that writes its text to a file.
class TypingOnCompositor : public OnCompositor {
protected:
    void SetUp() override {
        OnCompositor::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(MIVORA_TEXT_WINDOW), m_folder.path() + "/text_window"));
        QProcess::execute("chmod", {"-R", "a+rwX", m_folder.path()});
        // The window's own process id is kept: runuser does not pass a kill on to it.
        m_window.start("runuser", {"-u", m_user, "--", "env", "XDG_RUNTIME_DIR=" + m_runtime,
                                   "WAYLAND_DISPLAY=" + m_display, "QT_QPA_PLATFORM=wayland", "LANG=C.UTF-8",
                                   "sh", "-c", "echo $$ >\"$0.pid\"; exec \"$0\" \"$1\"",
                                   m_folder.path() + "/text_window", m_folder.path() + "/typed.txt"});
        ASSERT_TRUE(m_window.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return focusedAppId() == QLatin1String("text_window"); }, 15000))
            << "the text window never got the focus: " << focusedAppId().toStdString();
    }

    void TearDown() override {
        QFile pid(m_folder.path() + "/text_window.pid");
        if (pid.open(QIODevice::ReadOnly))
            if (const pid_t window = pid_t(pid.readAll().trimmed().toLongLong()); window > 0)
                ::kill(window, SIGTERM);
        if (!m_window.waitForFinished(5000))
            m_window.kill();
        OnCompositor::TearDown();
    }

    QString focusedAppId() const {
        QByteArray tree;
        other("swaymsg", {"-s", qEnvironmentVariable("MIVORA_SWAYSOCK"), "-r", "-t", "get_tree"}, {}, &tree);
        QString found;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("focused").toBool())
                found = node.value("app_id").toString();
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree).object());
        return found;
    }

    QString typed() const {
        QFile file(m_folder.path() + "/typed.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_folder;
    QProcess m_window;
};

// Every character arrives as itself in another client, whatever keys the user's own layout has: plain
// letters, characters of other scripts and signs no layout has a key for, repeated characters sharing a
// key, and the program's CR LF line ends as one new line each.
TEST_F(TypingOnCompositor, TypesAnyTextIntoAnotherClient) {
    struct Case {
        const char* name;
        QString text;
        QString arrives;
    };
    const Case cases[] = {
        {"ascii", QStringLiteral("Hello, World! 1+1=2"), QStringLiteral("Hello, World! 1+1=2")},
        {"non-ascii", QStringLiteral("Grüße — ½ € 中文 😀"), QStringLiteral("Grüße — ½ € 中文 😀")},
        {"line ends", QStringLiteral("one\r\ntwo\nthree\r\n"), QStringLiteral("one\ntwo\nthree\n")},
    };
    VirtualKeyboardTyping typing(m_connection);
    QString expected;
    for (const Case& c : cases) {
        QString error;
        ASSERT_TRUE(typing.type(c.text, &error)) << c.name << ": " << error.toStdString();
        expected += c.arrives;
        EXPECT_TRUE(waitUntil([&] { return typed() == expected; }))
            << c.name << ": " << typed().toStdString() << " instead of " << expected.toStdString();
    }
}
