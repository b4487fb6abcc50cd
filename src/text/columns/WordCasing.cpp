/*
 * Recases the listed words wherever they occur in the text and leaves everything else as it is.
 * ChangeWordCasing finds each occurrence, and cased builds the replacement once per word.
 */
#include "text/columns/WordCasing.h"

#include "common/ErrorLog.h"

namespace mivora {

namespace {

// NUL, space, and tab through carriage return (9 to 13) end a word for proper case.
bool separatesWords(char16_t c) {
    return c == 0 || c == 32 || (c >= 9 && c <= 13);
}

/// The word in the operation's case, one character for one: an occurrence is written over in place, so a
/// mapping that changes the length (ß to SS) must not reach it.
QString cased(qint32 operation, const QString& word) {
    QString result = word;
    bool wordStart = true;
    for (QChar& c : result) {
        switch (operation) {
        case 47:
            c = c.toUpper();
            break;
        case 48:
            c = c.toLower();
            break;
        default:
            // Proper case puts each character after a separator in upper case and the rest in
            // lower, so "mcDONALD smith" becomes "Mcdonald Smith".
            c = wordStart ? c.toUpper() : c.toLower();
            break;
        }
        wordStart = separatesWords(c.unicode());
    }
    return result;
}

} // namespace

void PrepareWordCasing(InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.bShowTabs = true;
    form.bTabSettings = true;
    form.bShowField1 = true;
    form.sLabel1 = QStringLiteral("Word(s):");
    form.bShowExactMatch = true;
    form.bExactMatch = false;
    form.sPrompt =
        QStringLiteral("Please enter a comma delimeted list of words.  Only the words entered will be "
                       "altered.\r\n");
}

CommandResult ChangeWordCasing(qint32 operation, const QString& text, const InputFormRecords& answer) {
    try {
        const Qt::CaseSensitivity cs = answer.InputForm.bExactMatch ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QString result = text;
        // Items are not trimmed, so " bob" looks for the space too. Words run in list order, so a
        // later word can recase an earlier one's result.
        for (const QString& word : answer.InputForm.sField1.split(QLatin1Char(','))) {
            if (word.isEmpty())
                continue;
            const QString replacement = cased(operation, word);
            // The search resumes after the replacement, which has the word's length, so no
            // occurrence is met twice.
            for (qsizetype at = result.indexOf(word, 0, cs); at >= 0;
                 at = result.indexOf(word, at + word.size(), cs))
                result.replace(at, word.size(), replacement);
        }
        return CommandResult::done(result);
    } catch (const std::exception& e) {
        logFailure(LogSite{QStringLiteral("TextManupulation."), "ChangeWordCasing"}, describe(e), 7, 1);
    }
    return CommandResult::failed();
}

} // namespace mivora
