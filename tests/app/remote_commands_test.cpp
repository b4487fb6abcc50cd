/*
 * Tests RemoteCommands, which answers the JSON requests "item", "menu", "run" and "quit" for a
 * running program, and RemoteCommandLine, which turns command-line arguments into those requests
 * and the replies into output and exit statuses. The fixture builds Personal and Shared items over
 * a store with menus and repeats every test on SQLite and Postgres. attach hands the handler its
 * tables, database, registry, buffers and three callbacks; the callbacks record what ran and count
 * quits. detach makes every request fail as "not ready". The last test puts a LocalCommandServer
 * on a socket in a temporary directory and drives the client on another thread.
 */
#include "StoreFixture.h"
#include "app/remote/RemoteCommandLine.h"
#include "app/remote/RemoteCommands.h"
#include "menus/construction/MenuKeys.h"
#include "platform/host/LocalCommandServer.h"
#include "text/TextBuffer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <future>

using namespace mivora;
using platform::LocalCommandServer;

// Failing expectations on replies print them as JSON.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonObject& object, std::ostream* out) {
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

namespace {

// Registers the three menu names as Opens::Menu and the two other functions as Opens::Nothing. The
// "menu" command accepts only the first kind, so "menu Undo" is refused with "opens no menu". The
// callbacks do nothing; what runs is recorded through the run callback given to attach.
CommandRegistry someFunctions() {
    CommandRegistry registry;
    auto nothing = [](CommandCall&) { return CommandOutcome::Done; };
    for (const char* menu : {"PersonalKXMenu", "SharedKXMenu", "TextManipulation_Trim"})
        registry.add({0, menu, "PopMenu", ClipboardUse::None, Opens::Menu, nothing});
    for (const char* function : {"Undo", "UserManagement"})
        registry.add({0, function, "Test", ClipboardUse::None, Opens::Nothing, nothing});
    return registry;
}

/// A running program's tables and statements over Shared and Personal databases on one engine, with
/// items in folders of different roots, answering requests as the program does.
class RemoteCommandsTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        // When the base SetUp skipped or failed, no database is ready, so nothing may be added.
        if (IsSkipped() || HasFatalFailure())
            return;
        // folder returns a key, not a row, and item takes a key as its parent, so Greeting lands
        // inside Letters.
        const qint32 letters = folder("Letters", menukeys::kPersonalKnowledge);
        // The CRLF body checks that replies use LF. The template shows expansion over input lines:
        // %1 becomes the line and ## becomes its zero-based number, so "Ann\nBob\n" gives "Dear
        // Ann (0)\nDear Bob (1)\n".
        greeting = item("Greeting", "Hello\r\nWorld", letters, kModePersonal, kCategoryKnowledge);
        dear = item("Dear", "Dear %1 (##)", menukeys::kPersonalTemplates, kModePersonal, kCategoryTemplate);
        // It has the same caption as the Personal Greeting, so only its root tells the two apart.
        sharedGreeting =
            item("Greeting", "Shared hello", menukeys::kSharedKnowledge, kModeShared, kCategoryKnowledge);
        attach();
    }

    // Returns the row in tables, which the tests compare against findItem. A failed add is
    // reported, but the test goes on with that row.
    qint32 item(const QString& caption, const QString& body, qint32 parent, DbMode mode, qint32 category) {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, mode, category);
        EXPECT_GE(row, 0) << caption.toStdString();
        // As after a start-up: the text stays in the database until somebody asks for it.
        tables->clip(row).bCached = false;
        tables->clip(row).mUserText.clear();
        return row;
    }
    // The style is written back with RecordUpdate, so both the in-memory row and the stored row
    // are folders.
    qint32 folder(const QString& caption, qint32 parent) {
        const qint32 row =
            db->AddNewItemToTable(caption, QString(), parent, kModePersonal, kCategoryKnowledge);
        tables->clip(row).bMenuStyle = kStyleFolder;
        db->RecordUpdate(row, kUpdateStyle, kModePersonal);
        return tables->clip(row).lClipKey;
    }
    // attach takes, in order: tables, database, registry, a menu-open query, a callback for each
    // function run, the work buffers and a quit callback. Each is a fixture member or a lambda
    // over this.
    void attach() {
        commands.attach({tables.get(), db.get(), &registry, [this] { return menuOpen; },
                         [this](const QString& function) { ran << function; }, &buffers,
                         [this] { ++quits; }});
    }

    QJsonObject request(const QString& command, const QString& field, const QString& value) {
        return commands.handle({{"command", command}, {field, value}});
    }

    /// The program's work buffers, made at start-up before anything can ask it for a template.
    WorkBuffers buffers{WorkBuffers::textCapacityFor(20000000)};
    RemoteCommands commands;
    /// A few functions of the key file, as the program registers them.
    CommandRegistry registry = someFunctions();
    // ran collects the names the handler runs, quits counts quit requests, and menuOpen is read by
    // the handler on each request.
    QStringList ran;
    int quits = 0;
    bool menuOpen = false;
    qint32 greeting = -1;
    qint32 dear = -1;
    qint32 sharedGreeting = -1;
};

// Paths are split at '>' and the blanks around each part are ignored, but captions match
// case-sensitively. A path must start at a root, must follow the folders exactly and must end at
// an item with text.
TEST_P(RemoteCommandsTest, ItemsAreFoundByTheirRootFoldersAndCaptions) {
    struct Case {
        const char* path;
        qint32 row; // -1: no item
    };
    const Case cases[] = {
        {"Personal Knowledge Base > Letters > Greeting", greeting},
        {"  Personal Knowledge Base>Letters >   Greeting ", greeting},
        {"Shared Knowledge Base > Greeting", sharedGreeting},
        {"Personal Templates > Dear", dear},
        {"Personal Knowledge Base > Letters", -1}, // a folder has no text
        {"personal knowledge base > letters > greeting", -1},
        {"Letters > Greeting", -1},
        {"Personal Templates > Letters > Greeting", -1},
        {"Personal Knowledge Base > Greeting", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteCommands::findItem(*tables, c.path), c.row) << c.path;
}

TEST_P(RemoteCommandsTest, ItemGivesTheTextFromTheDatabaseAndExpandsTemplatesOverTheInput) {
    EXPECT_EQ(request("item", "path", "Personal Knowledge Base > Letters > Greeting"),
              LocalCommandServer::okReply("Hello\nWorld"))
        << "LF line ends, as the shell's tools expect";

    QJsonObject expand{{"command", "item"}, {"path", "Personal Templates > Dear"}, {"input", "Ann\nBob\n"}};
    EXPECT_EQ(commands.handle(expand), LocalCommandServer::okReply("Dear Ann (0)\nDear Bob (1)\n"));

    struct Case {
        const char* name;
        QJsonObject request;
        const char* error;
    };
    // A template needs an "input" string. A missing path, or an input that is not a string, is
    // malformed.
    const Case refused[] = {
        {"template without input",
         {{"command", "item"}, {"path", "Personal Templates > Dear"}},
         "is a template"},
        {"no such item", {{"command", "item"}, {"path", "Personal Templates > Nobody"}}, "No item at"},
        {"no path", {{"command", "item"}}, "Malformed request"},
        {"input not a text",
         {{"command", "item"}, {"path", "Personal Templates > Dear"}, {"input", 5}},
         "Malformed request"},
    };
    for (const Case& c : refused) {
        const QJsonObject reply = commands.handle(c.request);
        // The default of true means a reply with no "ok" key counts as success, so a refusal must
        // carry "ok": false explicitly.
        EXPECT_FALSE(reply.value("ok").toBool(true)) << c.name;
        EXPECT_TRUE(reply.value("error").toString().contains(c.error))
            << c.name << ": " << reply.value("error").toString().toStdString();
    }
}

TEST_P(RemoteCommandsTest, HistoryListsTheVersionsAndVersionGivesOneOfThem) {
    // Setting the cached text and then calling RecordUpdate stores a second version, so the
    // history has two entries.
    ClipRecord& record = tables->clip(greeting);
    record.mUserText = "Hi\r\nthere";
    record.bCached = true;
    ASSERT_TRUE(db->RecordUpdate(greeting, kUpdateBody, kModePersonal));
    const QString path = "Personal Knowledge Base > Letters > Greeting";

    const QJsonObject list = commands.handle({{"command", "item"}, {"path", path}, {"history", true}});
    ASSERT_TRUE(list.value("ok").toBool()) << list.value("error").toString().toStdString();
    const QStringList lines = list.value("output").toString().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // History lines are tab-separated, newest first. The current one is version 2 and ends with
    // the fixture's user and "(current)".
    EXPECT_TRUE(lines[0].startsWith("2\t") && lines[0].endsWith("\ttester\t(current)"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("1\t")) << lines[1].toStdString();

    EXPECT_EQ(commands.handle({{"command", "item"}, {"path", path}, {"version", 1}}),
              LocalCommandServer::okReply("Hello\nWorld"));
    const QJsonObject missing = commands.handle({{"command", "item"}, {"path", path}, {"version", 7}});
    EXPECT_TRUE(missing.value("error").toString().contains("no version 7"));

    struct Case {
        QStringList arguments;
        const char* request; // compact JSON, or empty: not a history request
    };
    // itemRequest builds a request only for "item" with --history, or with --version and a
    // positive integer, followed by a non-blank path. Compact JSON lists the keys sorted, because
    // QJsonObject keeps them that way.
    const Case cases[] = {
        {{"item", "--history", "A > B"}, R"({"command":"item","history":true,"path":"A > B"})"},
        {{"item", "--version", "3", "A > B"}, R"({"command":"item","path":"A > B","version":3})"},
        {{"item", "--version", "0", "A > B"}, ""},
        {{"item", "--version", "x", "A > B"}, ""},
        {{"item", "--history", " "}, ""},
        {{"item", "A > B"}, ""},
        {{"menu", "--history", "A"}, ""},
    };
    for (const Case& c : cases) {
        const auto request = RemoteCommandLine::itemRequest(c.arguments);
        EXPECT_EQ(request ? QJsonDocument(*request).toJson(QJsonDocument::Compact) : QByteArray(),
                  QByteArray(c.request))
            << c.arguments.join(' ').toStdString();
    }
}

TEST_P(RemoteCommandsTest, AnUnreadableDatabaseIsReportedNotGivenAsAnEmptyText) {
    // Dropping the table after the items exist makes the uncached read of Greeting fail inside the
    // engine.
    env->execute(kModePersonal, "drop table ClipboardMemo");
    const QJsonObject reply = request("item", "path", "Personal Knowledge Base > Letters > Greeting");
    EXPECT_FALSE(reply.value("ok").toBool(true));
    EXPECT_TRUE(reply.value("error").toString().contains("could not be read"))
        << reply.value("error").toString().toStdString();
    // The engine's own words name what is wrong, in the reply and in the log.
    EXPECT_TRUE(reply.value("error").toString().contains("clipboardmemo", Qt::CaseInsensitive))
        << reply.value("error").toString().toStdString();
    // The failure is also logged under the source name Remote.itemText.
    EXPECT_TRUE(env->profile.logText().contains("Remote.itemText")) << env->profile.logText().toStdString();
}

// Function names match without regard to case and reach the run callback in upper case. "run" also
// accepts menu functions. A "menu" request is refused while a menu is already open.
TEST_P(RemoteCommandsTest, FunctionsRunByNameAndUnknownOrMisplacedOnesAreRefused) {
    struct Case {
        QJsonObject request;
        bool menuOpen;
        const char* ran;   // what runs, upper case; null when refused
        const char* error; // part of the refusal
    };
    const Case cases[] = {
        {{{"command", "menu"}, {"function", "PersonalKXMenu"}}, false, "PERSONALKXMENU", nullptr},
        {{{"command", "menu"}, {"function", "textmanipulation_trim"}},
         false,
         "TEXTMANIPULATION_TRIM",
         nullptr},
        {{{"command", "run"}, {"function", "Undo"}}, false, "UNDO", nullptr},
        {{{"command", "run"}, {"function", "SharedKXMenu"}}, false, "SHAREDKXMENU", nullptr},
        {{{"command", "menu"}, {"function", "Undo"}}, false, nullptr, "opens no menu"},
        {{{"command", "run"}, {"function", "NoSuchFunction"}}, false, nullptr, "Unknown function"},
        // Listed in the hot-key summary; its key opens Change Password as the menu entry does.
        {{{"command", "run"}, {"function", "UserManagement"}}, false, "USERMANAGEMENT", nullptr},
        {{{"command", "menu"}, {"function", "PersonalKXMenu"}}, true, nullptr, "menu is open"},
        {{{"command", "menu"}}, false, nullptr, "Malformed request"},
        {{{"command", "run"}, {"function", 7}}, false, nullptr, "Malformed request"},
        {{{"command", "launch"}, {"function", "Undo"}}, false, nullptr, "Unknown command"},
        {{{"function", "Undo"}}, false, nullptr, "Malformed request"},
    };
    for (const Case& c : cases) {
        // Both are reset for each case, so a refusal can be checked by an empty ran.
        ran.clear();
        menuOpen = c.menuOpen;
        const QJsonObject reply = commands.handle(c.request);
        const std::string name = QJsonDocument(c.request).toJson(QJsonDocument::Compact).toStdString();
        if (c.ran) {
            EXPECT_EQ(reply, LocalCommandServer::okReply()) << name;
            EXPECT_EQ(ran, QStringList{c.ran}) << name;
        } else {
            EXPECT_TRUE(ran.isEmpty()) << name;
            EXPECT_TRUE(reply.value("error").toString().contains(c.error))
                << name << ": " << reply.value("error").toString().toStdString();
        }
    }
}

TEST_P(RemoteCommandsTest, NothingRunsBeforeTheLoginOrDuringTheShutdown) {
    // detach stands for the time before login and during shutdown. Even quit must not reach its
    // callback then.
    commands.detach();
    for (const QJsonObject& r : {QJsonObject{{"command", "menu"}, {"function", "PersonalKXMenu"}},
                                 QJsonObject{{"command", "item"}, {"path", "Personal Templates > Dear"}},
                                 QJsonObject{{"command", "quit"}}}) {
        const QJsonObject reply = commands.handle(r);
        EXPECT_TRUE(reply.value("error").toString().contains("not ready"))
            << reply.value("error").toString().toStdString();
    }
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(quits, 0);
}

/// The command line against a server that answers as the program does, as a desktop shortcut runs it.
TEST_P(RemoteCommandsTest, TheCommandLineExitsWithTheStatusOfWhatHappened) {
    QTemporaryDir runtime;
    const QString path = runtime.path() + "/mivora";
    // The server calls the fixture's handler on the main thread.
    LocalCommandServer server([this](const QJsonObject& r) { return commands.handle(r); });
    QString error;
    ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();

    struct Case {
        QStringList arguments;
        QByteArray input;
        const char* socket; // "" for the server's
        int status;
        QString out;
        const char* err;
    };
    // Exit statuses: 0 when the program did it, 3 when it refused, 2 for wrong arguments, and 1
    // when no server answers the socket.
    const Case cases[] = {
        {{"menu", "PersonalKXMenu"}, {}, "", 0, "", ""},
        {{"item", "Personal Templates > Dear"}, "Ann\n", "", 0, "Dear Ann (0)\n", ""},
        {{"run", "NoSuchFunction"}, {}, "", 3, "", "Unknown function \"NoSuchFunction\""},
        {{"item", "Personal Templates > Nobody"}, {}, "", 3, "", "No item at"},
        {{"menu"}, {}, "", 2, "", "Usage: mivora menu <function>"},
        {{"menu", "PersonalKXMenu", "extra"}, {}, "", 2, "", "Usage"},
        {{"menu", "PersonalKXMenu"}, {}, "/nobody-listens-here", 1, "", "Mivora is not running"},
        // The answer comes before the program ends; it takes no function.
        {{"quit"}, {}, "", 0, "", ""},
        {{"quit", "now"}, {}, "", 2, "", "mivora quit"},
        {{"quit"}, {}, "/nobody-listens-here", 1, "", "Mivora is not running"},
    };
    for (const Case& c : cases) {
        QString out;
        QString err;
        QBuffer input;
        input.setData(c.input);
        input.open(QIODevice::ReadOnly);
        // A non-empty socket names a path in the runtime directory where nothing listens.
        const QString socket = *c.socket ? runtime.path() + c.socket : path;
        // The client blocks waiting for its reply, and the server needs the main thread's event
        // loop. So the client runs on another thread while the loop below processes events until
        // it returns.
        auto status = std::async(std::launch::async, [&] {
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            // A case with no input passes no input device at all.
            return RemoteCommandLine::execute(c.arguments, c.input.isEmpty() ? nullptr : &input, socket,
                                              outStream, errStream);
        });
        while (status.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(status.get(), c.status) << name << ": " << err.toStdString();
        EXPECT_EQ(out, c.out) << name;
        EXPECT_TRUE(err.contains(c.err)) << name << ": " << err.toStdString();
    }
    // Only the first quit reaches the program: "quit now" fails on its arguments, and the last
    // quit finds no server.
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteCommandsTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
