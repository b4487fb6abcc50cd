#include "text/commands/LineListCommands.h"

#include "common/ErrorLog.h"
#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringMatcher>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kCrLf = QStringLiteral("\r\n");
constexpr qint32 kOutOfMemory = 7;

void logFailure(const char* procedure, qint16 step, const std::exception& error) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        HandleError(kModule, QString::fromLatin1(procedure), step, failure->description(), failure->number());
    else
        HandleError(kModule, QString::fromLatin1(procedure), step, QString::fromLocal8Bit(error.what()),
                    kOutOfMemory);
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    if (BreakDelimetedIntoArray(text, lines, kCrLf) == 0)
        throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return lines;
}

/// The lines of a text as `splitLines` gives them, as views into it: no line is copied.
std::vector<QStringView> lineViews(const QString& text) {
    std::vector<QStringView> lines;
    const QStringView all(text);
    qsizetype from = 0;
    for (qsizetype found = all.indexOf(kCrLf); found >= 0; found = all.indexOf(kCrLf, from)) {
        lines.push_back(all.sliced(from, found - from));
        from = found + 2;
    }
    if (from < all.size() || lines.empty())
        lines.push_back(all.sliced(from));
    if (lines.size() > std::size_t(std::numeric_limits<qint32>::max()))
        throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
    return lines;
}

/// Lines each followed by CR LF, written once into the work buffer.
template <typename Lines> QString linesEachEnded(const Lines& lines) {
    TextBuffer& buffer = workBuffers().text;
    qsizetype length = 0;
    for (const auto& line : lines)
        length += line.size() + 2;
    buffer.begin(length);
    try {
        for (const auto& line : lines) {
            buffer.write(line);
            buffer.write(kCrLf);
        }
    } catch (...) {
        buffer.release();
        throw;
    }
    return buffer.take();
}

void settingsTab(InputFormSettings& form) {
    form.bShowTabs = true;
    form.bTabSettings = true;
}

QStringView withoutLeadingBlanks(QStringView text) {
    qsizetype from = 0;
    while (from < text.size() && text[from] == QLatin1Char(' '))
        ++from;
    return text.mid(from);
}

QStringView withoutTrailingBlanks(QStringView text) {
    qsizetype to = text.size();
    while (to > 0 && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.left(to);
}

/// The number a text starts with (blanks, a sign, digits and a decimal point); 0 when it starts with none.
double leadingNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype from = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9')
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.mid(from, i - from), &ok);
    return ok ? value : 0;
}

} // namespace

bool PrepareDeleteLines(qint32 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    switch (operation) {
    case 20:
        form.sCaption = QStringLiteral("Remove Lines With This Word");
        form.sPrompt = QStringLiteral("Remove lines from the list based on user entered text.");
        break;
    case 23:
        form.sCaption = QStringLiteral("Remove Lines That Do Not Match This Word");
        form.sPrompt = QStringLiteral("Remove lines from the list that does not match the users text. ");
        break;
    case 21:
    case 25:
        form.sCaption = QStringLiteral("Remove Lines");
        form.sPrompt =
            QStringLiteral("Please select the new list and copy it into the Window's Clipboard then "
                           "press OK to continue.");
        break;
    default:
        return false;
    }
    settingsTab(form);
    if (operation == 20 || operation == 23) {
        form.bShowField1 = true;
        form.sLabel1 = QStringLiteral("Find What:");
    }
    form.bShowExactMatch = true;
    form.bShowMatchCase = true;
    return true;
}

CommandResult DeleteLines(qint32 operation, const QString& text, const InputFormRecords& answer,
                          const std::optional<QString>& second) {
    qint16 step = 0;
    try {
        const bool exact = answer.InputForm.bExactMatch;
        const Qt::CaseSensitivity cs = answer.InputForm.bMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        auto key = [&](const QString& line) { return cs == Qt::CaseSensitive ? line : line.toUpper(); };

        // What a line is matched against: one word, or the non-empty lines of the second list.
        QStringList patterns;
        if (operation == 20 || operation == 23) {
            if (answer.InputForm.sField1.isEmpty())
                return CommandResult::noResult(QStringLiteral("No word was entered: no line is removed."));
            patterns.append(answer.InputForm.sField1);
        } else if (operation == 21 || operation == 25) {
            if (!second)
                return CommandResult::noResult(QStringLiteral("No text found in the clipboard"));
            step = 1;
            const QStringList list = splitLines(*second);
            QSet<QString> distinct;
            for (const QString& entry : list)
                if (!entry.isEmpty() && !distinct.contains(key(entry))) {
                    distinct.insert(key(entry));
                    patterns.append(entry);
                }
            if (patterns.isEmpty())
                return CommandResult::noResult(
                    QStringLiteral("The second list holds no lines: no line is removed."));
        } else if (operation != 19) {
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        }

        step = 2;
        const std::vector<QStringView> lines = lineViews(text);
        QSet<QString> exactKeys;
        std::vector<QStringMatcher> matchers;
        if (exact)
            for (const QString& p : std::as_const(patterns))
                exactKeys.insert(key(p));
        else
            for (const QString& p : std::as_const(patterns))
                matchers.emplace_back(p, cs);
        auto matches = [&](QStringView line) {
            if (exact)
                return exactKeys.contains(key(line.toString()));
            return std::any_of(matchers.begin(), matchers.end(),
                               [&](const QStringMatcher& m) { return m.indexIn(line) >= 0; });
        };

        step = 3;
        std::vector<QStringView> kept;
        kept.reserve(lines.size());
        for (const QStringView line : lines) {
            bool keep = false;
            switch (operation) {
            case 19:
                keep = !trimBlanks(line).isEmpty();
                break;
            case 20:
            case 21:
                keep = !matches(line);
                break;
            default:
                keep = matches(line);
                break;
            }
            if (keep)
                kept.push_back(line);
        }
        step = 4;
        return CommandResult::done(linesEachEnded(kept));
    } catch (const std::exception& e) {
        logFailure("DeleteLines", step, e);
    }
    return CommandResult::failed();
}

namespace {

/// The distinct lines seen so far: open addressing over views with their hashes beside them, so a lookup is
/// one probe into a flat array in the common case and compares texts only when the hashes agree.
class LineSet {
public:
    /// Inserts `line`; false when an equal line was there already.
    bool insert(QStringView line) {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        const std::size_t hash = qHash(line, 0);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (!slot.used) {
                slot = {line, hash, true};
                ++m_count;
                return true;
            }
            if (slot.hash == hash && slot.line == line)
                return false;
        }
    }

private:
    struct Slot {
        QStringView line;
        std::size_t hash = 0;
        bool used = false;
    };
    void grow() {
        std::vector<Slot> old =
            std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(64, 2 * m_slots.size())));
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.used)
                for (std::size_t i = slot.hash & m_mask;; i = (i + 1) & m_mask)
                    if (!m_slots[i].used) {
                        m_slots[i] = slot;
                        break;
                    }
    }
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

} // namespace

CommandResult mnuDuplicates(const QString& text) {
    qint16 step = 0;
    try {
        step = 1;
        // Views into the text throughout: a copy of every line and a node per line would cost more than the
        // search for duplicates itself.
        const QStringView all(text);
        std::vector<QStringView> kept;
        LineSet seen;
        QString report = QStringLiteral("Lines Removed :\r\n");
        report.reserve(text.size() + text.size() / 8 + 64);
        qint64 number = 0;
        const auto visit = [&](QStringView line) {
            ++number;
            const QStringView trimmed = trimBlanks(line);
            if (!trimmed.isEmpty() && !seen.insert(trimmed)) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
                report += u" Duplicate (";
                report += QLatin1StringView(digits, end - digits);
                report += u"): ";
                report += line;
                report += kCrLf;
            } else if (!trimmed.isEmpty()) {
                kept.push_back(trimmed);
                report += trimmed;
                report += kCrLf;
            }
        };
        qsizetype from = 0;
        for (qsizetype found = all.indexOf(kCrLf); found >= 0; found = all.indexOf(kCrLf, from)) {
            visit(all.sliced(from, found - from));
            from = found + 2;
        }
        if (from < all.size() || number == 0)
            visit(all.sliced(from));
        if (number > std::numeric_limits<qint32>::max())
            throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
        report += kCrLf;
        step = 2;
        TextBuffer& buffer = workBuffers().text;
        qsizetype length = kept.empty() ? 0 : 2 * (qsizetype(kept.size()) - 1);
        for (const QStringView line : kept)
            length += line.size();
        buffer.begin(length);
        try {
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (i > 0)
                    buffer.write(kCrLf);
                buffer.write(kept[i]);
            }
        } catch (...) {
            buffer.release();
            throw;
        }
        CommandResult done = CommandResult::done(buffer.take());
        done.report = ReportFile{QString::fromLatin1(kDupeReportName), std::move(report)};
        return done;
    } catch (const std::exception& e) {
        logFailure("mnuDuplicates", step, e);
    }
    return CommandResult::failed();
}

CommandResult KeywordList(const QString& text) {
    try {
        // Splitting at every run of blanks and tabs gives the same words as collapsing each line first,
        // without a limit on the length of a line.
        std::vector<QStringView> words;
        const QStringView all(text);
        qsizetype start = -1;
        for (qsizetype i = 0; i <= all.size(); ++i) {
            const bool separator =
                i == all.size() || all[i] == QLatin1Char(' ') || all[i] == QLatin1Char('\t') ||
                (all[i] == QLatin1Char('\r') && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n'));
            if (separator) {
                if (start >= 0)
                    words.push_back(all.mid(start, i - start));
                start = -1;
                if (i < all.size() && all[i] == QLatin1Char('\r'))
                    ++i; // the LF of the line end
            } else if (start < 0) {
                start = i;
            }
        }
        return CommandResult::done(linesEachEnded(words));
    } catch (const std::exception& e) {
        logFailure("KeywordList", 1, e);
    }
    return CommandResult::failed();
}

void PrepareCopy(qint16 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.sCaption = QStringLiteral("Repeat x Times");
    settingsTab(form);
    form.bShowField2 = true;
    form.sLabel2 = QStringLiteral("Times:");
    if (operation == 0) {
        form.bShowField1 = true;
        form.sLabel1 = QStringLiteral("Word:");
        form.sPrompt =
            QStringLiteral("Please enter the text you would like to have duplicated x number of times.");
    } else {
        form.sPrompt =
            QStringLiteral("The text in the Window's Clipboard will be duplicated x number of times.");
    }
}

CommandResult mnuCopy(qint16 operation, const QString& text, const InputFormRecords& answer,
                      TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const QString times = answer.InputForm.sField2.trimmed();
        if (times.isEmpty() || (operation == 0 && answer.InputForm.sField1.isEmpty()))
            return CommandResult::noResult();
        bool ok = false;
        const double value = QLocale::c().toDouble(times, &ok);
        if (!ok)
            return CommandResult::noResult();
        step = 1;
        if (value < 0 || std::nearbyint(value) > double(std::numeric_limits<qint32>::max()))
            throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
        const qint64 count = qint64(std::nearbyint(value));
        const QString& source = operation == 0 ? answer.InputForm.sField1 : text;
        step = 2;
        // The size is known before anything is written: a count that would need more than the program can
        // hold fails here instead of in the middle of taking the memory.
        if (source.size() > 0 && count > kLargestRepeat / source.size())
            throw Failure(kOutOfMemory, QStringLiteral("Out of memory"));
        const qsizetype size = count * source.size();
        if (size > buffer.capacity())
            buffer.allocate(size);
        step = 3;
        buffer.begin(size);
        for (qint64 i = 0; i < count; ++i)
            buffer.write(source);
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        buffer.release();
        logFailure("mnuCopy", step, e);
    }
    return CommandResult::failed();
}

void PrepareSort(InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.sCaption = QStringLiteral("Sort");
    settingsTab(form);
    form.bShowOptions = true;
    form.sOption1Caption = QStringLiteral("Numeric");
    form.sOption2Caption = QStringLiteral("Alphanumeric");
    form.bOption1 = false;
    form.bShowReverse = true;
    form.bShowField2 = true;
    form.sLabel2 = QStringLiteral("Column:");
    form.sField2 = QStringLiteral("1");
    form.sPrompt = QStringLiteral("Enter starting column position ");
}

CommandResult mnuSortAlphanumeric(const QString& text, const InputFormRecords& answer) {
    qint16 step = 0;
    try {
        bool ok = false;
        const double value = QLocale::c().toDouble(answer.InputForm.sField2.trimmed(), &ok);
        if (!ok)
            throw Failure(errors::kTypeMismatch, QStringLiteral("Type mismatch"));
        const double rounded = std::nearbyint(value);
        if (rounded > 32767 || rounded < -32768)
            throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
        if (rounded < 0)
            throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
        const qsizetype column = std::max<qsizetype>(qsizetype(rounded), 1);
        step = 1;
        const QStringList lines = splitLines(text);
        const auto n = lines.size();
        std::vector<qsizetype> order(n);
        std::iota(order.begin(), order.end(), 0);
        auto keyOf = [&](qsizetype i) {
            return QStringView(lines[i]).mid(std::min(column - 1, lines[i].size()));
        };
        const bool reverse = answer.InputForm.bReverse;
        step = 2;
        if (answer.InputForm.bOption1) {
            std::vector<double> numbers(n);
            for (qsizetype i = 0; i < n; ++i)
                numbers[i] = leadingNumber(keyOf(i));
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                return reverse ? numbers[b] < numbers[a] : numbers[a] < numbers[b];
            });
        } else {
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                const int c = keyOf(a).compare(keyOf(b), Qt::CaseSensitive);
                return reverse ? c > 0 : c < 0;
            });
        }
        step = 3;
        TextBuffer& buffer = workBuffers().text;
        buffer.begin(text.size());
        try {
            for (qsizetype i = 0; i < n; ++i) {
                if (i > 0)
                    buffer.write(kCrLf);
                buffer.write(lines[order[i]]);
            }
        } catch (...) {
            buffer.release();
            throw;
        }
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        logFailure("mnuSortAlphanumeric", step, e);
    }
    return CommandResult::failed();
}

void PrepareAddToSentence(qint32 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    EnumListSettings& list = records.MainList;
    form.bShowTabs = true;
    form.bTabSettings = true;
    form.bTabFirstList = true;
    form.bShowField1 = true;
    form.sLabel1 = QStringLiteral("Insert");
    form.sPrompt = QStringLiteral("Please enter the text you would like to have added.");
    form.sCaption = QStringLiteral("Add to Sentence...");
    form.bShowEnumeration = true;
    form.bEnumeration = false;
    form.bShowRepeat = false;
    list.sPattern = QStringLiteral("##");
    list.lStart = 1;
    list.lEnd = 20;
    list.lStep = 1;
    list.iOutWidth = 1;
    list.bListRepeat = false;
    if (operation == 30 || operation == 31)
        list.bShowListRepeat = true;
    if (operation == 32 || operation == 33) {
        form.sLabel1 = operation == 32 ? QStringLiteral("Start Text:") : QStringLiteral("End Text:");
        form.sPrompt = operation == 32
                           ? QStringLiteral("Please enter the text every sentence must start with.")
                           : QStringLiteral("Please enter the text every sentence must end with.");
        form.sCaption = QStringLiteral("Complete Sentence");
        form.bTabFirstList = false;
        form.bShowEnumeration = false;
    }
}

CommandResult AddToSentence(qint32 operation, const QString& text, const InputFormRecords& answer) {
    qint16 step = 0;
    try {
        const QString& t = answer.InputForm.sField1;
        const EnumListSettings& list = answer.MainList;
        const bool numbered = answer.InputForm.bEnumeration;
        if (t.isEmpty() && !numbered)
            return CommandResult::noResult(
                QStringLiteral("No text was entered: the text is left as it was."));
        if (numbered && list.sPattern.isEmpty())
            return CommandResult::noResult(
                QStringLiteral("No pattern was entered: the text is left as it was."));
        step = 1;
        const QStringList lines = splitLines(text);
        qint64 k = qint64(list.lStart) - list.lStep;
        QStringList result;
        result.reserve(lines.size());
        for (const QString& line : lines) {
            if (trimBlanks(QStringView(line)).isEmpty())
                continue;
            QString added;
            switch (operation) {
            case 30:
                added = t + line;
                break;
            case 31:
                added = line + t;
                break;
            case 32: {
                const QStringView rest = withoutLeadingBlanks(line);
                if (rest.startsWith(t, Qt::CaseInsensitive)) {
                    added = rest.toString();
                    break;
                }
                // The longest end of the text that the line already starts with is not written twice.
                qsizetype overlap = std::min(t.size() - 1, rest.size());
                while (overlap > 0 &&
                       QStringView(t).right(overlap).compare(rest.left(overlap), Qt::CaseInsensitive) != 0)
                    --overlap;
                added = t.left(t.size() - overlap);
                added += rest;
                break;
            }
            case 33: {
                const QStringView rest = withoutTrailingBlanks(line);
                if (rest.endsWith(t, Qt::CaseInsensitive)) {
                    added = rest.toString();
                    break;
                }
                qsizetype overlap = std::min(t.size() - 1, rest.size());
                while (overlap > 0 &&
                       QStringView(t).left(overlap).compare(rest.right(overlap), Qt::CaseInsensitive) != 0)
                    --overlap;
                added = rest.toString();
                added += QStringView(t).mid(overlap);
                break;
            }
            default:
                throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
            }
            if (numbered) {
                k += list.lStep;
                if (list.bListRepeat && k > list.lEnd)
                    k = list.lStart;
                if (k > std::numeric_limits<qint32>::max() || k < std::numeric_limits<qint32>::min())
                    throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
                bool found = false;
                std::optional<QString> numberedLine =
                    ReplaceWildCard(added, list.sPattern, FormatNumZero(qint32(k), list.iOutWidth), found);
                if (!numberedLine)
                    return CommandResult::failed();
                added = *std::move(numberedLine);
            }
            result.append(std::move(added));
        }
        step = 2;
        return CommandResult::done(linesEachEnded(result));
    } catch (const std::exception& e) {
        logFailure("AddToSentence", step, e);
    }
    return CommandResult::failed();
}

} // namespace mivora
