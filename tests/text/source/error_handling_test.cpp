/*
 * Exercises ErrorHandling, which records each procedure in a list of source lines and lets records
 * be selected. It then rebuilds the text with a header after each picked declaration and a footer
 * before its end line. ErrorWindowSettings keeps the window's placement, column widths and header
 * texts. launch must come before records, setSelected, preview or build, and launching again
 * replaces everything before it. Notices go to the callback given at launch, and failures go to
 * the log that TempProfile captures.
 */
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/source/ErrorHandling.h"
#include "text/source/ErrorWindowSettings.h"

#include <QSettings>
#include <QStringList>

using namespace mivora;

namespace {

// The trailing numbers are the 1-based line numbers that ProcedureRecord fields hold.
const QStringList kSource = {
    "Option Explicit",                      // 1
    "Public Sub First(a As Long)",          // 2
    "    a = 1",                            // 3
    "End Sub",                              // 4
    "Private Function Second(x As Long, _", // 5
    "        y As Long) As Long",           // 6
    "    Second = x + y",                   // 7
    "  End Function",                       // 8
    "Sub Broken",                           // 9
    "Sub NoEnd()",                          // 10
    "    Call First(1)",                    // 11
};

// Ends every line, the last included, with CR LF, the form that build returns.
QString crlf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

class ErrorHandlingTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};

    // The notice callback appends to notices, so a test can read what launch reported.
    ErrorHandling launched(const QStringList& lines) {
        ErrorHandling handling;
        handling.launch(lines, qint32(lines.size()), [this](const QString& n) { notices << n; });
        return handling;
    }

    test::TempProfile profile;
    QStringList notices;
};

// The static command only decides whether to open the window. Any line that declares a Sub or
// Function after trimming and upper-casing opens it with the lines and their count, even without
// parentheses, because that notice comes later from launch. Otherwise it posts kNoFunctions.
TEST_F(ErrorHandlingTest, TheCommandOpensTheWindowOnlyForATextThatDeclaresAProcedure) {
    const struct {
        const char* what;
        QString text;
        bool opens;
    } cases[] = {
        {"no procedures", "Dim a As Long\r\nPublic Static Function f()\r\nProperty Get p()", false},
        {"the empty text", "", false},
        {"one, indented", "x = 1\r\n   private sub y()", true},
        {"one without parentheses still opens", "Sub Main", true},
    };
    for (const auto& c : cases) {
        notices.clear();
        qint32 opened = -1;
        ErrorHandling::mnuAddErrorHandling(
            c.text, [this](const QString& n) { notices << n; },
            [&](const QStringList&, qint32 count) { opened = count; });
        EXPECT_EQ(opened >= 0, c.opens) << c.what;
        EXPECT_EQ(notices, c.opens ? QStringList() : QStringList{ErrorHandling::kNoFunctions}) << c.what;
    }
}

TEST_F(ErrorHandlingTest, LaunchRecordsEachProcedureWithItsDeclarationAndEndLines) {
    const ErrorHandling handling = launched(kSource);
    ASSERT_EQ(handling.records().size(), 3u);
    const struct {
        const char* name;
        quint8 kind;
        qint32 first, declarationEnd, end;
    } expected[] = {
        {"First", 1, 2, 2, 4},
        {"Second", 2, 5, 6, 8},
        {"NoEnd", 1, 10, 10, 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const ProcedureRecord& r = handling.records()[i];
        EXPECT_EQ(r.name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(r.kind, expected[i].kind) << r.name.toStdString();
        EXPECT_EQ(r.firstLine, expected[i].first) << r.name.toStdString();
        EXPECT_EQ(r.declarationEnd, expected[i].declarationEnd) << r.name.toStdString();
        EXPECT_EQ(r.endLine, expected[i].end) << r.name.toStdString();
        EXPECT_FALSE(r.selected) << r.name.toStdString();
    }
    EXPECT_EQ(notices, QStringList{"Sub Broken\r\nis not a valid function.  Parentheses were not found"});

    // preview takes a record index, not a line, and joins firstLine through endLine with CR LF and
    // no final line end.
    EXPECT_EQ(handling.preview(1, buffers.text),
              "Private Function Second(x As Long, _\r\n        y As Long) As Long\r\n"
              "    Second = x + y\r\n  End Function");
    EXPECT_EQ(handling.preview(2, buffers.text), QString()) << "no end line, no preview";
}

TEST_F(ErrorHandlingTest, EndFunctionLooksForTheEndOfItsKindOnly) {
    const QStringList lines = {"Sub A()", "  end function", "\t END SUB ' done", "End Sub"};
    EXPECT_EQ(ErrorHandling::EndFunction(lines, 2, 4, 1), 3);
    EXPECT_EQ(ErrorHandling::EndFunction(lines, 2, 4, 2), 2);
    EXPECT_EQ(ErrorHandling::EndFunction(lines, 3, 2, 1), 0);
    EXPECT_EQ(ErrorHandling::EndFunction(lines, 4, 4, 2), 0);
}

TEST_F(ErrorHandlingTest, StartInsertsTheTextsIntoPickedProceduresOnly) {
    const struct {
        const char* what;
        std::vector<std::size_t> picked;
        const char* header;
        const char* footer;
        QStringList expected;
    } cases[] = {
        {"nothing picked: every line unchanged, each ended by CR LF", {}, "H", "F", kSource},
        {"one picked, both wildcards",
         {0},
         "On Error GoTo %1_Err ' %2",
         "%1_Err: ' leaving the %2",
         {"Option Explicit", "Public Sub First(a As Long)", "On Error GoTo First_Err ' Sub", "    a = 1",
          "First_Err: ' leaving the Sub", "End Sub", "Private Function Second(x As Long, _",
          "        y As Long) As Long", "    Second = x + y", "  End Function", "Sub Broken", "Sub NoEnd()",
          "    Call First(1)"}},
        {"several: the header after a continued declaration, none of the footer without an end line",
         {1, 2},
         "  ' enter %2 %1  ",
         "  ' leave %1",
         {"Option Explicit", "Public Sub First(a As Long)", "    a = 1", "End Sub",
          "Private Function Second(x As Long, _", "        y As Long) As Long", "  ' enter Function Second  ",
          "    Second = x + y", "' leave Second", "  End Function", "Sub Broken", "Sub NoEnd()",
          "  ' enter Sub NoEnd  ", "    Call First(1)"}},
        {"texts without a wildcard lose their outer blanks; the text boxes' LF become CR LF",
         {0},
         "  On Error Resume Next\n  Err.Clear  ",
         "  Exit Sub  \n",
         {"Option Explicit", "Public Sub First(a As Long)", "On Error Resume Next", "  Err.Clear",
          "    a = 1", "Exit Sub  ", "", "End Sub", "Private Function Second(x As Long, _",
          "        y As Long) As Long", "    Second = x + y", "  End Function", "Sub Broken", "Sub NoEnd()",
          "    Call First(1)"}},
    };
    for (const auto& c : cases) {
        ErrorHandling handling = launched(kSource);
        for (std::size_t record : c.picked)
            handling.setSelected(record, true);
        EXPECT_EQ(handling.anySelected(), !c.picked.empty()) << c.what;
        const std::optional<QString> text =
            handling.build(QString::fromLatin1(c.header), QString::fromLatin1(c.footer), buffers);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(*text, crlf(c.expected)) << c.what;
    }
}

// Shrinking the work buffer after launch makes build return an empty optional and log under a
// "frmError." prefix.
TEST_F(ErrorHandlingTest, ATextTooLargeForTheWorkBufferIsALoggedFailure) {
    ErrorHandling handling = launched(kSource);
    handling.setSelected(0, true);
    buffers.text.allocate(WorkBuffers::textCapacityFor(100));
    EXPECT_FALSE(handling.build(QStringLiteral("H"), QStringLiteral("F"), buffers));
    EXPECT_TRUE(profile.logText().contains(QStringLiteral("frmError.")));
}

TEST_F(ErrorHandlingTest, LaunchingAgainForgetsTheEarlierText) {
    ErrorHandling handling = launched(kSource);
    handling.setSelected(0, true);
    // An empty notice callback is accepted. The new text yields one unpicked record, so build
    // returns it unchanged with CR LF endings.
    handling.launch({"Function Only() As Long", "End Function"}, 2, {});
    ASSERT_EQ(handling.records().size(), 1u);
    EXPECT_FALSE(handling.anySelected());
    EXPECT_EQ(handling.build(QStringLiteral("H"), QStringLiteral("F"), buffers),
              QStringLiteral("Function Only() As Long\r\nEnd Function\r\n"));
}

// Clearing the user INI store first makes read return the defaults, column widths in twips.
// write(false) stores columns and texts but not the placement, so left and width come back as
// defaults, while write(true) stores them as well. The texts round-trip with their LF, quotes and
// semicolon intact.
TEST(ErrorWindowSettingsTest, DefaultsThenWhatWasStoredAndAMinimizedPlacementIsNotKept) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    const ErrorWindowSettings defaults = ErrorWindowSettings::read();
    EXPECT_EQ(defaults.left, 1000);
    EXPECT_EQ(defaults.top, 1000);
    EXPECT_EQ(defaults.width, 6500);
    EXPECT_EQ(defaults.height, 6500);
    EXPECT_EQ(defaults.column1, 2000);
    EXPECT_EQ(defaults.column2, 2000);
    EXPECT_EQ(defaults.text1, "Top Header");
    EXPECT_EQ(defaults.text2, "Bottom Header");

    ErrorWindowSettings changed = defaults;
    changed.left = 10;
    changed.width = 9000;
    changed.column1 = 3000;
    changed.column2 = 2500;
    changed.text1 = QStringLiteral("On Error GoTo %1_Err\nDim x = \"a;b\"");
    changed.text2 = QStringLiteral("%1_Err:");
    changed.write(false);
    ErrorWindowSettings read = ErrorWindowSettings::read();
    EXPECT_EQ(read.left, 1000) << "a minimized window's placement is not stored";
    EXPECT_EQ(read.width, 6500);
    EXPECT_EQ(read.column1, 3000);
    EXPECT_EQ(read.column2, 2500);
    EXPECT_EQ(read.text1, changed.text1);
    EXPECT_EQ(read.text2, changed.text2);

    changed.write(true);
    read = ErrorWindowSettings::read();
    EXPECT_EQ(read.left, 10);
    EXPECT_EQ(read.width, 9000);
}

} // namespace
