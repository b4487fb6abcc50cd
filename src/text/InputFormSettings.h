#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace mivora {

/// What a text command asks of the input form and what the form answers: the caller fills in what the form is
/// to show, the form writes back what the user chose. A default-constructed record holds the reset values.
struct InputFormSettings {
    QString sCaption;
    QString sPrompt;
    bool bOK = false;
    bool bShowField1 = false;
    bool bShowField2 = false;
    bool bShowField3 = false;
    bool bShowField4 = false;
    bool bShowEnumeration = false;
    bool bShowRepeat = false;
    bool bShowMatchCase = false;
    bool bShowExactMatch = false;
    bool bShowOptions = false;
    bool bShowTabs = false;
    bool bTabSettings = false;
    bool bTabFirstList = false;
    bool bTabArrangeFiles = false;
    bool bShowOK = true;
    bool bShowCancel = true;
    bool bShowReverse = false;
    QString sField1;
    QString sField2;
    QString sField3;
    QString sField4;
    QString sLabel1;
    QString sLabel2;
    QString sLabel3;
    QString sLabel4;
    bool bExactMatch = false;
    bool bMatchCase = false;
    bool bRepeat = false;
    bool bEnumeration = false;
    bool bOption1 = false;
    bool bReverse = false;
    QString sOption1Caption;
    QString sOption2Caption;
    bool bShowInsertFilenames = false;
    bool bInsertFilenames = false;
};

/// The numbering settings of the main list (the form's "Enumerate - 1st List" tab).
struct EnumListSettings {
    QString sPattern = QStringLiteral("##");
    qint32 lStart = 1;
    qint32 lEnd = 10;
    qint32 lStep = 1;
    bool bOutZeros = false;
    qint16 iOutWidth = 0; ///< 0: no width chosen
    bool bListRepeat = false;
    bool bShowListRepeat = false;
    bool bShowInZeros = false;
    bool bInZeros = false;
    qint16 iInWidth = 0;
};

/// The two records the input form works on; the program keeps one pair for the whole run.
struct InputFormRecords {
    InputFormSettings InputForm;
    EnumListSettings MainList;
};

/// The rules of the form's fields, apart from any window so that they hold whatever draws them.
namespace inputform {

/// The entries of a width list: "1", "10", "100", ... up to "1" and nine zeros. The entry at position n
/// (counted from 1) stands for width n.
QStringList widthEntries();

/// The text as a whole 32-bit number: optional blanks, an optional sign and digits only. Anything else, and
/// any number beyond the 32-bit range, is not a number: the numbering would otherwise run with a value the
/// user never typed.
std::optional<qint32> wholeNumber(const QString& text);

/// What leaving the Start box does to End: the new End text when both boxes hold numbers and End is smaller
/// than Start, else nothing. A box that holds no number is left for the user to correct.
std::optional<QString> endAfterLeavingStart(const QString& startText, const QString& endText);

/// How "Out - Leading Zero(s)" reads back: checked with a width chosen gives that width; checked without one
/// gives neither flag nor width; unchecked keeps the width the caller gave.
std::pair<bool, qint16> outZerosReadBack(bool checked, qint16 chosenWidth, qint16 previousWidth);

/// One file of the "Arrange Files" list: what the list shows and where the full entry is.
struct ArrangedFile {
    QString shown;
    int entry; ///< position in the list given, from 1
};

/// The files given in `sField2`, each entry ended by a NUL character, as the list shows them: the part after
/// the last backslash or slash, else the whole entry. Empty entries are left out.
std::vector<ArrangedFile> arrangedFiles(const QString& field);
/// The full entries in the order of `entries` (positions from 1 into the list `field` gave), each followed
/// by a NUL character.
QString arrangedField(const QString& field, const std::vector<int>& entries);

} // namespace inputform
} // namespace mivora
