#include "text/commands/MainProcessLoop.h"

#include "common/ErrorLog.h"
#include "platform/SystemError.h"
#include "text/LineViews.h"
#include "text/ReplaceWildCard.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"

#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kCrLf = QStringLiteral("\r\n");
const QString kSecondListRequest =
    QStringLiteral("\r\nPlease copy your second list to the Window's clipboard and click on OK to continue");

/// The column (from 1, in characters) of the unit at `at`; 0 when nothing was found there (-1).
qsizetype columnOf(QStringView line, qsizetype at) {
    return at < 0 ? 0 : characterCount(line.first(at)) + 1;
}

/// The refusal of a result that would not fit the text work buffer, given before the rest of it is built.
CommandResult tooLarge(qsizetype capacity) {
    return CommandResult::noResult(
        QStringLiteral(
            "The result would hold more than the %1 characters the text work buffer holds: the text "
            "is left as it was.")
            .arg(capacity));
}

/// `inserted` as a line of its own after every `every`-th line. The result grows with the product of the line
/// count and the inserted text's length, so it is measured first and written once, straight from the text,
/// instead of growing every line of a list.
CommandResult insertEvery(const QString& text, qint32 every, const QString& inserted, TextBuffer& buffer) {
    const qint64 lines = lineviews::forEachLine(text, [](QStringView) {});
    const qint64 insertions = lines / every;
    const qint64 added = 2 + inserted.size();
    const qint64 joined = text.size() - (text.endsWith(kCrLf) ? 2 : 0);
    if (joined > buffer.capacity() || (insertions > 0 && added > (buffer.capacity() - joined) / insertions))
        return tooLarge(buffer.capacity());
    buffer.begin(joined + insertions * added);
    try {
        qint64 index = 0;
        lineviews::forEachLine(text, [&](QStringView line) {
            if (index > 0)
                buffer.write(kCrLf);
            buffer.write(line);
            if (++index % every == 0) {
                buffer.write(kCrLf);
                buffer.write(inserted);
            }
        });
    } catch (const std::exception&) {
        buffer.release();
        throw;
    }
    return CommandResult::done(buffer.take());
}

/// Tabs to blanks over the whole text in two passes (the length, then the text into the work buffer), as the
/// line loop gives it: lines end at CR LF, a last CR LF is not repeated, and the tab stops are
/// `TakeOutTab`'s. None when the result would not fit the buffer; a copy of every line and of every expanded
/// line made this command twice as slow as `expand`.
std::optional<QString> expandTabsAtOnce(const QString& text, qint32 tabWidth, TextBuffer& buffer) {
    if (tabWidth < 0)
        return std::nullopt;
    const qsizetype width = tabWidth == 0 ? 3 : tabWidth;
    QStringView all(text);
    if (all.endsWith(kCrLf))
        all.chop(2);
    const QString blanks(width, QLatin1Char(' '));
    // Calls `run(piece)` for each stretch of the line's text and `pad(count)` for each tab's blanks; the
    // line's expanded length.
    // The stops are columns, counted in characters; the length returned is in units.
    const auto expand = [&](QStringView line, auto&& run, auto&& pad) {
        qsizetype column = 0;
        qsizetype units = 0;
        qsizetype from = 0;
        for (qsizetype tab = line.indexOf(QLatin1Char('\t')); tab >= 0;
             tab = line.indexOf(QLatin1Char('\t'), from)) {
            const QStringView piece = line.sliced(from, tab - from);
            run(piece);
            column += characterCount(piece);
            const qsizetype stop = column == 0 ? width : (column + width - 1) / width * width;
            pad(stop - column);
            units += piece.size() + stop - column;
            column = stop;
            from = tab + 1;
        }
        run(line.sliced(from));
        return units + line.size() - from;
    };
    const auto eachLine = [&](auto&& visit) {
        qsizetype from = 0;
        // The line feed is looked for alone, which Qt does many characters at a time, where a search for the
        // pair goes character by character; a line feed without a carriage return before it ends no line.
        for (qsizetype lf = all.indexOf(u'\n'); lf >= 0; lf = all.indexOf(u'\n', lf + 1)) {
            if (lf == 0 || all[lf - 1] != u'\r')
                continue;
            if (!visit(all.sliced(from, lf - 1 - from), true))
                return false;
            from = lf + 1;
        }
        return visit(all.sliced(from), false);
    };
    qsizetype length = 0;
    const auto none = [](auto) {};
    if (!eachLine([&](QStringView line, bool ended) {
            length += expand(line, none, none) + (ended ? 2 : 0);
            return true;
        }))
        return std::nullopt;
    if (length > buffer.capacity())
        return std::nullopt;
    buffer.begin(length);
    try {
        eachLine([&](QStringView line, bool ended) {
            expand(
                line, [&](QStringView piece) { buffer.write(piece); },
                [&](qsizetype count) { buffer.write(QStringView(blanks).first(count)); });
            if (ended)
                buffer.write(kCrLf);
            return true;
        });
    } catch (const std::exception&) {
        buffer.release();
        throw;
    }
    return buffer.take();
}

enum class Box { None, Skip, Column, Tab };

struct Dialog {
    QString field1Label; ///< empty: text box 1 hidden
    QString field1Initial;
    Box box2 = Box::None;
    QString field3Label; ///< empty: text box 3 hidden
    bool matchCase = false;
    bool repeat = false;
    QString prompt;
};

const QString kInsertEvery = QStringLiteral("Insert text every how many lines?\r\n");
const QString kPleaseInsert = QStringLiteral("Please enter text to Insert");
const QString kBeforeWord = QStringLiteral("Your text will be inserted before the word you enter here, "
                                           "without spaces.\r\nPlease enter word to find.");
const QString kAfterWord = QStringLiteral("Your text will be inserted after the word you enter here, without "
                                          "spaces.\r\nPlease enter word to find.");
const QString kInsertColumn =
    QStringLiteral("Please enter the column number where you would like your text to be inserted.?");
const QString kBurnIn =
    QStringLiteral("Please enter the column number where you would like to burn-in the new word.?");

std::optional<Dialog> dialogOf(qint32 operation) {
    const QString text = QStringLiteral("Text: ");
    switch (operation) {
    case 5:
        return Dialog{{},
                      {},
                      Box::Skip,
                      {},
                      false,
                      false,
                      QStringLiteral("Insert an empty line every how many lines?\r\n")};
    case 6:
        return Dialog{text, {}, Box::Skip, {}, false, false, kInsertEvery + kPleaseInsert};
    case 7:
        return Dialog{{}, {}, Box::Skip, {}, false, true, kInsertEvery};
    case 43:
        return Dialog{{}, {}, Box::Skip, {}, false, false, kInsertEvery};
    case 9:
        return Dialog{
            text, {}, Box::None, QStringLiteral("Find What"), true, false, kBeforeWord + kPleaseInsert};
    case 10:
        return Dialog{text, {}, Box::None, QStringLiteral("Text"), true, false, kAfterWord + kPleaseInsert};
    case 11:
        return Dialog{{}, {}, Box::None, QStringLiteral("Find What"), true, true, kBeforeWord};
    case 12:
        return Dialog{{}, {}, Box::None, QStringLiteral("Text"), true, true, kAfterWord};
    case 13:
        return Dialog{text, {}, Box::Column, {}, false, false, kInsertColumn + kPleaseInsert};
    case 14:
        return Dialog{{}, {}, Box::Column, {}, false, true, kInsertColumn};
    case 15:
        return Dialog{text, {}, Box::Column, {}, false, false, kBurnIn + kPleaseInsert};
    case 16:
        return Dialog{{}, {}, Box::Column, {}, false, true, kBurnIn};
    case 37:
    case 38:
        return Dialog{{}, {}, Box::None, {}, false, true, {}};
    case 41:
        return Dialog{{}, {}, Box::Tab, {}, false, false, QStringLiteral("Tab Indentation Value?")};
    case 52:
        return Dialog{QStringLiteral("Character:"),
                      QStringLiteral("["),
                      Box::None,
                      {},
                      false,
                      false,
                      QStringLiteral("Enter the character(s) that will be used for alignment?")};
    default:
        return std::nullopt;
    }
}

bool isNumbering(qint32 operation) {
    return operation == 17 || operation == 39;
}

bool needsMultiple(qint32 operation) {
    return operation == 5 || operation == 6 || operation == 7 || operation == 43;
}

bool findsWord(qint32 operation) {
    return operation >= 9 && operation <= 12;
}

/// Every line of the list is empty.
bool onlyEmptyLines(const QString& text) {
    return QString(text).remove(kCrLf).isEmpty();
}

/// The numbering settings as the engine uses them: a step below 1 would never move, a padding without width
/// would not pad.
EnumListSettings normalised(EnumListSettings list) {
    if (list.lStep < 1)
        list.lStep = 1;
    if (list.bOutZeros && list.iOutWidth < 1)
        list.iOutWidth = 1;
    return list;
}

QString replaceAll(const QString& line, const QString& find, const QString& replacement, bool& found,
                   TextBuffer& replace) {
    std::optional<QString> result = ReplaceWildCard(line, find, replacement, found, replace);
    if (!result)
        throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
    return *std::move(result);
}

/// `line` with `with` written over it from character `column` on (counted from 1), cut at the line's end: the
/// line keeps its characters' count, and neither text is cut inside a character.
QString overwrite(const QString& line, qsizetype column, const QString& with) {
    const qsizetype from = unitOfCharacter(line, column - 1);
    const qsizetype characters =
        std::min(characterCount(with), characterCount(QStringView(line).sliced(from)));
    const qsizetype withUnits = unitOfCharacter(with, characters);
    const qsizetype lineUnits = unitOfCharacter(QStringView(line).sliced(from), characters);
    QString result = line;
    result.replace(from, lineUnits, with.left(withUnits));
    return result;
}

// A long text with a large step takes the counters past 32 bits, where FormatNumZero ends; the number is
// written as it writes one.
QString formatNumber(qint64 number, qint16 width) {
    if (number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
        return FormatNumZero(qint32(number), width);
    QString digits = QString::number(number);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return digits;
}

/// The renumbering of operation 17: the numbers already in the lines (counting up by 1 from the pattern's
/// number) become new ones counting by the step; a line that repeats the previous number keeps step with it.
class Renumbering {
public:
    Renumbering(const QString& pattern, const EnumListSettings& list, TextBuffer& replace)
        : m_list(list), m_replace(replace) {
        if (const std::optional<qint32> number = inputform::wholeNumber(pattern)) {
            m_in = *number;
            m_out = list.lStart;
        }
    }

    QString apply(const QString& line) {
        const QString in = formatNumber(m_in, m_list.bInZeros ? m_list.iInWidth : 0);
        const QString out = formatNumber(m_out, m_list.bOutZeros ? m_list.iOutWidth : 0);
        bool found = false;
        if (m_previousIn.isEmpty() || m_previousOut.isEmpty()) {
            const QString result = replaceAll(line, in, out, found, m_replace);
            advance(in, out);
            return result;
        }
        const bool hasPrevious = line.contains(m_previousIn);
        const bool hasCurrent = line.contains(in);
        if (hasCurrent) {
            const QString result = replaceAll(line, in, out, found, m_replace);
            if (!hasPrevious)
                advance(in, out);
            return result;
        }
        if (hasPrevious)
            return replaceAll(line, m_previousIn, m_previousOut, found, m_replace);
        // Neither number: the previous pair would find nothing to replace.
        return line;
    }

private:
    void advance(const QString& in, const QString& out) {
        m_previousIn = in;
        m_previousOut = out;
        ++m_in;
        m_out += m_list.lStep;
        if (m_list.bListRepeat && m_out > m_list.lEnd)
            m_out = m_list.lStart;
    }

    EnumListSettings m_list;
    TextBuffer& m_replace;
    qint64 m_in = 0;
    qint64 m_out = 0;
    QString m_previousIn;
    QString m_previousOut;
};

void logNoSuchPath() {
    logFailure(LogSite{QStringLiteral("Library."), "GetShortName"},
               platform::systemErrorText(ENOENT) + QStringLiteral(" DLL:"), ENOENT, 1);
}

/// " As " of a declaration, searched without case.
const QString kAs = QStringLiteral(" As ");

/// The second text as the command takes it: its lines, handed out one per line edited, or the whole of it.
struct SecondTexts {
    QStringList lines;
    qint64 count = 0;
    QString whole;
};

SecondTexts secondTextsOf(qint32 operation, const QString& text, const std::optional<QString>& second) {
    SecondTexts texts;
    switch (MainProcessLoopSecondText(operation)) {
    case SecondText::Lines:
        if (second)
            texts.count = BreakDelimetedIntoArray(*second, texts.lines, kCrLf);
        break;
    case SecondText::WholeText:
        texts.whole = second ? *second : text;
        break;
    case SecondText::None:
        break;
    }
    return texts;
}

/// One operation of the line loop applied line by line: the answer's fields, the second text's lines handed
/// out in turn, and the counters that carry from one line to the next.
class LineEditor {
public:
    LineEditor(qint32 operation, const InputFormRecords& answer, SecondTexts second, TextBuffer& replace)
        : m_replace(replace), m_operation(operation), m_text(answer.InputForm.sField1),
          m_every(ReadCount(answer.InputForm.sField2)), m_word(answer.InputForm.sField3),
          m_wordCase(answer.InputForm.bMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
          m_repeat(answer.InputForm.bRepeat), m_list(normalised(answer.MainList)),
          m_second(std::move(second)), m_number(m_list.lStart) {
        if (operation == 17)
            m_renumbering.emplace(m_list.sPattern, m_list, replace);
    }

    /// The column the aligning commands pad to, found over all lines before any is edited; the declarations'
    /// lines are brought to single spaces on the way. False when one could not be (logged by the helper).
    bool findAlignColumn(QStringList& lines) {
        if (m_operation == 52) {
            for (const QString& line : std::as_const(lines))
                m_alignColumn = std::max(m_alignColumn, columnOf(line, line.indexOf(m_text)));
        } else if (m_operation == 18) {
            qsizetype rightmost = 0;
            for (QString& line : lines) {
                if (!line.contains(kAs, Qt::CaseInsensitive))
                    continue;
                std::optional<QString> single = CnvToSingleSpace(TrueLeftTrim(line));
                if (!single)
                    return false;
                line = *std::move(single);
                rightmost = std::max(rightmost, columnOf(line, line.indexOf(kAs, 0, Qt::CaseInsensitive)));
            }
            m_alignColumn = rightmost + 1;
        }
        return true;
    }

    /// Edits line `index` (from 1); false when a helper failed (and logged it).
    bool edit(QString& line, qint32 index) {
        const bool multiple = m_every > 0 && index % m_every == 0;
        switch (m_operation) {
        case 0:
        case 1:
        case 2:
        case 40:
        case 41:
        case 42:
            if (!editSpaces(line))
                return false;
            break;
        case 4:
            if (const QString shortName = CanonicalPath(line); !shortName.isEmpty())
                line = shortName;
            else
                ++m_notPaths;
            break;
        case 5:
        case 6:
        case 7:
        case 43:
            if (multiple)
                appendLine(line);
            break;
        case 9:
        case 10:
        case 11:
        case 12:
            insertAtWord(line);
            break;
        case 13:
        case 14:
            insertAtColumn(line);
            break;
        case 15:
        case 16:
            overwriteAtColumn(line);
            break;
        case 37:
        case 38:
            if (const QString* item = nextItem())
                line = m_operation == 37 ? line + *item : *item + line;
            break;
        case 52:
        case 18:
            align(line);
            break;
        case 50:
            line = OnlyLeaveVariable(line);
            break;
        case 39:
            numberPattern(line);
            break;
        case 17:
            line = m_renumbering->apply(line);
            break;
        default:
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        }
        if (m_repeat && m_second.count == m_cursor)
            m_cursor = 0;
        return true;
    }

    /// Lines of the paths command that named no existing path.
    qint64 notPaths() const { return m_notPaths; }

private:
    /// The next line of the second text, or none when all were handed out.
    const QString* nextItem() {
        ++m_cursor;
        return m_cursor <= m_second.count ? &m_second.lines[m_cursor - 1] : nullptr;
    }

    bool editSpaces(QString& line) const {
        switch (m_operation) {
        case 0:
            line = trimBlanks(line);
            break;
        case 1: {
            qsizetype from = 0;
            while (from < line.size() && line.at(from) == QLatin1Char(' '))
                ++from;
            line.remove(0, from);
            break;
        }
        case 2: {
            qsizetype to = line.size();
            while (to > 0 && line.at(to - 1) == QLatin1Char(' '))
                --to;
            line.truncate(to);
            break;
        }
        case 40:
            line = TrueLeftTrim(line);
            break;
        default: {
            std::optional<QString> result =
                m_operation == 41 ? TakeOutTab(line, qint16(m_every)) : CnvToSingleSpace(line);
            if (!result)
                return false; // logged by the helper
            line = *std::move(result);
            break;
        }
        }
        return true;
    }

    void appendLine(QString& line) {
        switch (m_operation) {
        case 5:
            line += kCrLf;
            break;
        case 6:
            line += kCrLf + m_text;
            break;
        case 7:
            if (const QString* item = nextItem())
                line += kCrLf + *item;
            break;
        default:
            line += kCrLf + m_second.whole;
            break;
        }
    }

    void insertAtWord(QString& line) {
        const qsizetype at = line.indexOf(m_word, 0, m_wordCase);
        if (at < 0)
            return;
        const bool before = m_operation == 9 || m_operation == 11;
        const qsizetype insertAt = before ? at : at + m_word.size();
        const QString* insert = &m_text;
        if (m_operation == 11 || m_operation == 12)
            insert = nextItem();
        if (insert)
            line.insert(insertAt, *insert);
    }

    // Columns count characters: a character beyond 16 bits is one column, and nothing is put inside it.
    void insertAtColumn(QString& line) {
        const qsizetype characters = characterCount(line);
        if (m_every >= characters)
            return;
        if (m_every == 0)
            throw Failure(errors::kOverflow, QStringLiteral("Invalid procedure call or argument"));
        const QString* insert = m_operation == 13 ? &m_text : nextItem();
        if (insert)
            line.insert(unitOfCharacter(line, m_every - 1), *insert);
    }

    void overwriteAtColumn(QString& line) {
        const QString* with = m_operation == 15 ? &m_text : nextItem();
        if (with)
            line = overwrite(line, m_every, *with);
    }

    void align(QString& line) const {
        const qsizetype at =
            m_operation == 52 ? line.indexOf(m_text) : line.indexOf(kAs, 0, Qt::CaseInsensitive);
        if (at >= 0)
            line.insert(at, QString(m_alignColumn - columnOf(line, at), QLatin1Char(' ')));
    }

    void numberPattern(QString& line) {
        bool found = false;
        line = replaceAll(line, m_list.sPattern,
                          formatNumber(m_number, m_list.bOutZeros ? m_list.iOutWidth : 0), found, m_replace);
        if (found) {
            m_number += m_list.lStep;
            if (m_list.bListRepeat && m_number > m_list.lEnd)
                m_number = m_list.lStart;
        }
    }

    TextBuffer& m_replace;
    const qint32 m_operation;
    const QString& m_text;
    const qint32 m_every;
    const QString& m_word;
    const Qt::CaseSensitivity m_wordCase;
    const bool m_repeat;
    const EnumListSettings m_list;
    SecondTexts m_second;
    qint64 m_cursor = 0;
    qsizetype m_alignColumn = 0;
    std::optional<Renumbering> m_renumbering;
    qint64 m_number = 0;
    qint64 m_notPaths = 0;
};

} // namespace

qint32 ReadCount(const QString& field) {
    bool ok = false;
    const double value = QLocale::c().toDouble(field.trimmed(), &ok);
    if (!ok || !(value > 0))
        return 0;
    const double rounded = std::nearbyint(value); // the default rounding mode takes halves to even
    return rounded >= double(std::numeric_limits<qint32>::max()) ? std::numeric_limits<qint32>::max()
                                                                 : qint32(rounded);
}

bool PrepareMainProcessLoop(qint32 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    if (isNumbering(operation)) {
        form.sCaption = QStringLiteral("Enumaration");
        form.sPrompt = QStringLiteral("Enumeration Settings");
        form.bShowTabs = true;
        form.bTabFirstList = true;
        form.bEnumeration = true;
        records.MainList.sPattern = QStringLiteral("1");
        records.MainList.bOutZeros = false;
        if (operation == 39)
            records.MainList.bShowListRepeat = true;
        else
            records.MainList.bShowInZeros = true;
        return true;
    }
    const std::optional<Dialog> dialog = dialogOf(operation);
    if (!dialog)
        return false;
    form.bShowTabs = true;
    form.bTabSettings = true;
    if (!dialog->field1Label.isEmpty()) {
        form.bShowField1 = true;
        form.sLabel1 = dialog->field1Label;
        form.sField1 = dialog->field1Initial;
    }
    switch (dialog->box2) {
    case Box::None:
        break;
    case Box::Skip:
        form.sLabel2 = QStringLiteral("Skip Line:");
        form.sField2 = QStringLiteral("1");
        break;
    case Box::Column:
        form.sLabel2 = QStringLiteral("Column:");
        form.sField2 = QStringLiteral("1");
        break;
    case Box::Tab:
        form.sLabel2 = QStringLiteral("Tab Indent:");
        form.sField2 = QStringLiteral("8");
        break;
    }
    form.bShowField2 = dialog->box2 != Box::None;
    if (!dialog->field3Label.isEmpty()) {
        form.bShowField3 = true;
        form.sLabel3 = dialog->field3Label;
    }
    form.bShowMatchCase = dialog->matchCase;
    form.bShowRepeat = dialog->repeat;
    form.sPrompt = dialog->prompt;
    if (MainProcessLoopSecondText(operation) != SecondText::None)
        form.sPrompt += kSecondListRequest;
    return true;
}

SecondText MainProcessLoopSecondText(qint32 operation) {
    switch (operation) {
    case 7:
    case 11:
    case 12:
    case 14:
    case 16:
    case 37:
    case 38:
        return SecondText::Lines;
    case 43:
        return SecondText::WholeText;
    default:
        return SecondText::None;
    }
}

std::optional<QString> CheckMainProcessLoop(qint32 operation, const QString& text,
                                            const InputFormRecords& answer) {
    const qint32 n = ReadCount(answer.InputForm.sField2);
    if (needsMultiple(operation) && n == 0)
        return QStringLiteral(
            "Every how many lines? needs a whole number of at least 1: the text is left as it was.");
    if ((operation == 13 || operation == 14) && n == 0 && !onlyEmptyLines(text))
        return QStringLiteral("The column must be a whole number of at least 1: the text is left as it was.");
    if ((operation == 15 || operation == 16) && n == 0)
        return QStringLiteral("The column must be a whole number of at least 1: the text is left as it was.");
    if (operation == 15 || operation == 16) {
        // Overwriting needs the column to exist in every line.
        qint64 number = 0;
        qint64 shortLine = 0;
        lineviews::forEachLine(text, [&](QStringView line) {
            ++number;
            if (shortLine == 0 && characterCount(line) < n)
                shortLine = number;
        });
        if (shortLine > 0)
            return QStringLiteral("Line %1 is shorter than column %2: the text is left as it was.")
                .arg(shortLine)
                .arg(n);
    }
    if (operation == 41 && n > kLargestTabWidth)
        return QStringLiteral("The tab indentation must be at most %1: the text is left as it was.")
            .arg(kLargestTabWidth);
    if (findsWord(operation) && answer.InputForm.sField3.isEmpty())
        return QStringLiteral("No word to find was entered: the text is left as it was.");
    if (operation == 52 && answer.InputForm.sField1.isEmpty())
        return QStringLiteral("No character to align on was entered: the text is left as it was.");
    if (operation == 39 && answer.MainList.sPattern.isEmpty())
        return QStringLiteral("No pattern was entered: the text is left as it was.");
    return std::nullopt;
}

CommandResult MainProcessLoop(qint32 operation, const QString& text, const InputFormRecords& answer,
                              const std::optional<QString>& second, WorkBuffers& buffers) {
    qint16 step = 0;
    try {
        if (const std::optional<QString> refusal = CheckMainProcessLoop(operation, text, answer))
            throw Failure(errors::kOverflow, *refusal);
        step = 1;
        if (needsMultiple(operation) && operation != 7) {
            const QString& inserted = operation == 5   ? QString()
                                      : operation == 6 ? answer.InputForm.sField1
                                      : second         ? *second
                                                       : text;
            return insertEvery(text, ReadCount(answer.InputForm.sField2), inserted, buffers.text);
        }
        if (operation == 41) {
            // Measured over the whole text first: wide tabs on many lines must not be built line by line
            // before the result is known not to fit.
            std::optional<QString> expanded =
                expandTabsAtOnce(text, ReadCount(answer.InputForm.sField2), buffers.text);
            return expanded ? CommandResult::done(*std::move(expanded)) : tooLarge(buffers.text.capacity());
        }
        QStringList lines;
        const qint32 n = BreakDelimetedIntoArray(text, lines, kCrLf);
        if (n == 0)
            return CommandResult::failed(); // logged by the split

        step = 2;
        LineEditor editor(operation, answer, secondTextsOf(operation, text, second), buffers.replace);

        step = 3;
        if (!editor.findAlignColumn(lines))
            return CommandResult::failed();

        step = 4;
        // Lines that grow by a second text or an entered one may together outgrow any buffer: the run stops
        // as soon as they would, instead of when they are joined.
        qint64 size = -2;
        for (qint32 i = 1; i <= n; ++i) {
            if (!editor.edit(lines[i - 1], i))
                return CommandResult::failed();
            size += lines[i - 1].size() + 2;
            if (size > buffers.text.capacity())
                return tooLarge(buffers.text.capacity());
        }

        // A list of paths with a few other lines is usual: one record says so, not one per line.
        if (editor.notPaths() > 0)
            logNoSuchPath();
        step = 5;
        return CommandResult::from(PutArrayIntoString(lines, 1, n, kJoinLines, buffers.text));
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "MainProcessLoop"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

QString OnlyLeaveVariable(const QString& line) {
    const std::optional<QString> single = CnvToSingleSpace(TrueLeftTrim(line));
    if (!single)
        return {};
    const QString& l = *single;
    qsizetype nameAt = -1;
    if (const qsizetype constAt = l.indexOf(QStringLiteral("Const ")); constAt >= 0) {
        nameAt = constAt + 6;
    } else {
        for (const char* prefix : {"Dim ", "Private ", "ByVal ", "ByRef ", "Public "}) {
            const QString p = QString::fromLatin1(prefix);
            if (l.startsWith(p)) {
                nameAt = p.size();
                break;
            }
        }
    }
    if (nameAt < 0)
        return {};
    const qsizetype blank = l.indexOf(QLatin1Char(' '), nameAt);
    if (blank < 0) {
        logFailure(LogSite{kModule, "OnlyLeaveVariable"},
                   QStringLiteral("Invalid procedure call or argument"), kBufferOverrun, 1);
        return {};
    }
    return l.mid(nameAt, blank - nameAt);
}

QString CanonicalPath(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

QString GetShortName(const QString& path) {
    const QString canonical = CanonicalPath(path);
    if (canonical.isEmpty())
        logNoSuchPath();
    return canonical;
}

} // namespace mivora
