/*
 * Tests the template processor window as a user would drive it. Each test clears the user-scope
 * settings, builds a frmTemplates around a scripted message sink, loads it and shows it. The tests
 * then fill the declaration and source-code boxes and press OK, Cancel or Escape. Results are read
 * from what the window showed through m_messages, from the files in the CodeGenerator folder under
 * the temporary profile's data folder, and, for Cancel, from the placement stored in settings. OK
 * runs the boxes' text and closes the window; Cancel and Escape close it without writing or
 * showing anything.
 */
#include "Controls.h"
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "platform/SettingsStore.h"
#include "templates/generator/gui/frmTemplates.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace mivora;

namespace {

class TemplatesWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Wiping the stored settings before the window exists means load() starts from defaults,
        // not from whatever an earlier test saved.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
        // The window reports through m_messages, so each message it would show lands in
        // m_messages.shown, where the tests read it.
        m_window = std::make_unique<frmTemplates>(m_messages);
        m_window->load();
        m_window->show();
    }

    template <typename T> T* control(const char* name) const { return test::control<T>(*m_window, name); }
    QPlainTextEdit* declarations() const { return control<QPlainTextEdit>("txtDeclarations"); }
    QPlainTextEdit* sourceCode() const { return control<QPlainTextEdit>("txtSourceCode"); }
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // This is the folder named in the "done" message, so the tests can rebuild that message with
    // arg().
    QString outputFolder() const { return m_profile.dataFolder() + QStringLiteral("/CodeGenerator"); }
    // The list is sorted by name. A folder that was never made gives an empty list, which the
    // Cancel and failure tests rely on.
    QStringList outputFiles() const { return QDir(outputFolder()).entryList(QDir::Files, QDir::Name); }
    QByteArray output(const QString& name) const {
        QFile file(outputFolder() + QLatin1Char('/') + name);
        // A missing or unreadable file gives an empty array, so a startsWith or contains check
        // fails instead of the test stopping.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the window goes first, while the messages and the
    // profile it uses still exist.
    test::TempProfile m_profile;
    test::ScriptedMessages m_messages;
    std::unique_ptr<frmTemplates> m_window;
};

TEST_F(TemplatesWindowTest, TheSamplesMakeTwoFilesForEachOfTheirStructures) {
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Template Processor"));
    EXPECT_EQ(control<QPushButton>("Command1_0")->text(), QStringLiteral("OK"));
    EXPECT_EQ(control<QPushButton>("Command1_1")->text(), QStringLiteral("Cancel"));
    // The sample declarations hold 33 structures, and the sample template writes a class file and
    // a collection file for each: 33 × 2 gives the 66 checked below.
    EXPECT_EQ(declarations()->toPlainText().count(QStringLiteral("Public Structure ")), 33);

    click("Command1_0");

    EXPECT_EQ(m_messages.shown,
              QStringList({QStringLiteral("done: 66 files written to %1.").arg(outputFolder())}));
    const QStringList files = outputFiles();
    EXPECT_EQ(files.size(), 66) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("clsPTO.vb")) && files.contains(QStringLiteral("colPTO.vb")));
    const QByteArray record = output(QStringLiteral("clsPTO.vb"));
    EXPECT_TRUE(record.startsWith("' clsPTO: 5 fields, file 1 of this run\r\n"))
        << record.left(80).toStdString();
    EXPECT_TRUE(record.contains("\r\nPrivate mvardtEnd as Date\r\n"));
    // The two blanks before String are expected: the String type text brings its own blank.
    EXPECT_TRUE(record.contains("\r\nPublic Property Get strEmployee() As  String\r\n"));
    EXPECT_TRUE(
        output(QStringLiteral("colPTO.vb")).startsWith("' colPTO: a collection of clsPTO, file 2 of"));
    EXPECT_FALSE(m_window->isVisible()) << "OK closes the window";
}

// What the boxes hold when OK is pressed is what runs; the boxes give LF line breaks, the files get CR LF.
TEST_F(TemplatesWindowTest, OkRunsWhatTheBoxesHold) {
    // The typed source has two lines: "'cls%f" opens clsPTO.vb, and "Private mvar%d" gives one
    // line per field. With the single field ikey, that yields exactly one CR LF line.
    declarations()->setPlainText(
        QStringLiteral("Public Structure typPTO\nDim ikey As Integer\nEnd Structure"));
    sourceCode()->clear();
    QTest::keyClicks(sourceCode(), QStringLiteral("'cls%f"));
    QTest::keyClick(sourceCode(), Qt::Key_Return);
    QTest::keyClicks(sourceCode(), QStringLiteral("Private mvar%d"));

    click("Command1_0");

    EXPECT_EQ(outputFiles(), QStringList({"clsPTO.vb"}));
    EXPECT_EQ(output(QStringLiteral("clsPTO.vb")), QByteArray("Private mvarikey as Integer\r\n"));
    ASSERT_EQ(m_messages.shown.size(), 1);
    EXPECT_TRUE(m_messages.shown.first().startsWith(QStringLiteral("done: 1 file written")));
}

TEST_F(TemplatesWindowTest, AFailedRunSaysWhatFailedAndNeverDone) {
    declarations()->setPlainText(QStringLiteral("Public Structure typAB\nDim x As\nEnd Structure\n"));
    sourceCode()->setPlainText(QStringLiteral("'../%f\n%n\n"));

    click("Command1_0");

    EXPECT_EQ(outputFiles(), QStringList());
    ASSERT_EQ(m_messages.shown.size(), 1);
    const QString message = m_messages.shown.first();
    EXPECT_FALSE(message.contains(QStringLiteral("done"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("../AB.vb: a file name may not hold")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Definition line 2:"))) << message.toStdString();
}

TEST_F(TemplatesWindowTest, CancelClosesWithoutWritingAndKeepsThePlacement) {
    // Moving the window first gives Cancel a placement to store under Left, Top, Height and Width.
    m_window->move(40, 30);
    click("Command1_1");
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_messages.shown.isEmpty());
    // The output folder is not even created when nothing is run.
    EXPECT_FALSE(QFileInfo::exists(outputFolder()));
    for (const char* key : {"Left", "Top", "Height", "Width"})
        EXPECT_FALSE(platform::SettingsStore::read("Mivora", "frmTemplates", key).isEmpty()) << key;
}

TEST_F(TemplatesWindowTest, EscapeInATextCancelsWithoutWriting) {
    // The window was shown in SetUp, so the text box can take focus; Escape pressed inside the box
    // must still reach the window's cancel.
    auto* declarations = test::control<QPlainTextEdit>(*m_window, "txtDeclarations");
    declarations->setFocus();
    QTest::keyClick(declarations, Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_messages.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outputFolder()));
}

} // namespace
