/*
 * Finds the Sub and Function declarations of a Basic source text, records where each declaration
 * ends and where its END line stands, and rebuilds the text with a header after each picked
 * declaration and a footer before its end line. `mnuAddErrorHandling` only decides whether the
 * window opens. `launch` must run first, because `preview` and `build` read the lines, the count
 * and the records that only `launch` sets. `setSelected` and `anySelected` follow the window's
 * list. `insertion` fills one header or footer for `build`.
 */
#include "text/source/ErrorHandling.h"

#include "common/ErrorLog.h"
#include "platform/Clipboard.h"
#include "text/ReplaceWildCard.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"
#include "text/source/FunctionDeclaration.h"

#include <algorithm>

namespace mivora {

namespace {

const QString kWindowModule = QStringLiteral("frmError.");
const QString kCrLf = QStringLiteral("\r\n");

// The line is trimmed and upper-cased before the keyword test; the return type that
// DetermineFuncType reports is not needed here.
bool declares(const QString& line) {
    QString ignored;
    return DetermineFuncType(upperSameLength(trimBlanks(line)), ignored) != kNoProcedure;
}

} // namespace

const QString ErrorHandling::kNoFunctions = QStringLiteral("No Functions were found to process.");

void ErrorHandling::mnuAddErrorHandling(
    const QString& text, const Notice& notice,
    const std::function<void(const QStringList& lines, qint32 count)>& open) {
    try {
        QStringList lines;
        // The scan stops at the first declaring line and hands over every line, not just the ones
        // from there on.
        const qint32 count = BreakDelimetedIntoArray(text, lines, kCrLf);
        for (qint32 i = 0; i < count; ++i)
            if (declares(lines.at(i))) {
                open(lines, count);
                return;
            }
        // With no notice callback, a text without procedures ends silently.
        if (notice)
            notice(kNoFunctions);
    } catch (const std::exception& e) {
        logFailure(LogSite{QStringLiteral("TextManupulation."), "mnuAddErrorHandling"}, describe(e));
    }
}

// Lines are numbered from 1, so line i is `lines.at(i - 1)`; the test is a prefix of the
// left-trimmed, upper-cased line, so "End Sub ' done" matches too.
qint32 ErrorHandling::EndFunction(const QStringList& lines, qint32 start, qint32 end, quint8 kind) {
    try {
        const QLatin1String ending = kind == kSub ? QLatin1String("END SUB") : QLatin1String("END FUNCTION");
        for (qint32 i = start; i <= end; ++i)
            if (upperSameLength(TrueLeftTrim(lines.at(i - 1))).startsWith(ending))
                return i;
    } catch (const std::exception& e) {
        logFailure(LogSite{kWindowModule, "EndFunction"}, describe(e), errors::kSubscriptOutOfRange);
    }
    // 0 means no end line, which `preview` and `build` treat as a procedure without an end.
    return 0;
}

void ErrorHandling::launch(const QStringList& lines, qint32 count, const Notice& notice) {
    // Records from an earlier run are dropped, so each `launch` starts with nothing selected.
    m_records.clear();
    m_lines = lines;
    // Capped to the list so `at()` stays inside it: a count of 10 with 8 lines gives 8.
    m_count = std::min<qint32>(count, qint32(lines.size()));
    FunctionBreakdown breakdown;
    for (qint32 i = 1; i <= m_count; ++i) {
        if (!declares(m_lines.at(i - 1)))
            continue;
        qint32 last = i;
        QString joined;
        const quint8 found = EnsureSingleLine(i, m_count, m_lines, last, joined);
        if (found == 0 || joined.isEmpty())
            continue;
        QString why;
        // Only a failure that comes with a text (a declaration without "(") reaches the user;
        // every failing declaration gets no record.
        if (!BreakDownFunction(joined, breakdown, &why)) {
            if (!why.isEmpty() && notice)
                notice(why);
            continue;
        }
        ProcedureRecord record;
        record.name = breakdown.name;
        record.kind = breakdown.kind;
        record.firstLine = i;
        record.declarationEnd = found == 2 ? last : i;
        // The search for the end line starts after the declaration's first line and runs to the
        // last line.
        record.endLine = EndFunction(m_lines, i + 1, m_count, breakdown.kind);
        m_records.push_back(std::move(record));
    }
}

void ErrorHandling::setSelected(std::size_t record, bool selected) {
    // An index past the records is ignored.
    if (record < m_records.size())
        m_records[record].selected = selected;
}

bool ErrorHandling::anySelected() const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [](const ProcedureRecord& r) { return r.selected; });
}

QString ErrorHandling::preview(std::size_t record, TextBuffer& buffer) const {
    if (record >= m_records.size() || m_records[record].endLine == 0)
        return {};
    const ProcedureRecord& r = m_records[record];
    // A join that yields nothing gives an empty preview.
    return PutArrayIntoString(m_lines, r.firstLine, r.endLine, kJoinLines, buffer).value_or(QString());
}

std::optional<QString> ErrorHandling::insertion(const QString& text, const ProcedureRecord& record,
                                                TextBuffer& replace) {
    bool found = false;
    // "%1" is replaced first, then "%2" in that result; a failed replacement stops with nullopt.
    const std::optional<QString> named =
        ReplaceWildCard(text, QStringLiteral("%1"), record.name, found, replace);
    if (!named)
        return std::nullopt;
    return ReplaceWildCard(*named, QStringLiteral("%2"),
                           record.kind == kSub ? QStringLiteral("Sub") : QStringLiteral("Function"), found,
                           replace);
}

std::optional<QString> ErrorHandling::build(const QString& header, const QString& footer,
                                            WorkBuffers& buffers) const {
    TextBuffer& buffer = buffers.text;
    try {
        const QString top = platform::toProgramLineEnds(header);
        const QString bottom = platform::toProgramLineEnds(footer);
        buffer.begin();
        auto write = [&](const QString& line) {
            buffer.write(line);
            buffer.write(kCrLf);
        };
        auto add = [&](const QString& text, const ProcedureRecord& record) {
            const std::optional<QString> made = insertion(text, record, buffers.replace);
            // The throw reaches the catch below, so the caller gets nullopt and a logged failure.
            if (!made)
                throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
            write(*made);
        };
        for (qint32 k = 1; k <= m_count; ++k) {
            const QString& line = m_lines.at(k - 1);
            // The first record that names the line decides; a line is written once whatever happens.
            const auto record =
                std::find_if(m_records.begin(), m_records.end(), [k](const ProcedureRecord& r) {
                    return r.declarationEnd == k || r.endLine == k;
                });
            if (record == m_records.end()) {
                // A line no record names is copied unchanged.
                write(line);
            } else if (record->declarationEnd == k) {
                write(line);
                // An unpicked procedure's declaration and end lines are copied with nothing added.
                if (record->selected)
                    add(top, *record);
            } else {
                if (record->selected)
                    add(bottom, *record);
                write(line);
            }
        }
        return buffer.take();
    } catch (const std::exception& e) {
        logFailure(LogSite{kWindowModule, "Command2_Click"}, e);
    }
    // Discards the partly written text after a failure.
    buffer.release();
    return std::nullopt;
}

} // namespace mivora
