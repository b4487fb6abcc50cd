/*
 * Implements the column commands: cutting each line at a found text, at a character column or at a
 * heading's columns, swapping the parts of a line around a delimiter, and setting blocks of lines
 * side by side. Each command has a prepare function that sets up the input form and a compute
 * function that reads the answered form. The compute function writes the result through a
 * TextBuffer, mostly by handing per-line lambdas to the line-view joiners. Columns are counted in
 * characters, with a surrogate pair as one. Unusable entries leave the text as it was with a
 * message, while a thrown exception is logged with the step reached and gives a failed result.
 */
#include "text/columns/ColumnCuts.h"

#include "common/ErrorLog.h"
#include "text/LineViews.h"
#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");

using lineviews::joinLines;

// Every command here shows the tab controls on its form.
void settingsTab(InputFormSettings& form) {
    form.bShowTabs = true;
    form.bTabSettings = true;
}

/// A box's number rounded to the nearest whole number (halves to even); nullopt when the box holds anything
/// but a number.
std::optional<qint64> boxNumber(const QString& box) {
    bool ok = false;
    // The C locale reads a dot as the decimal point whatever the user's locale. Blanks around the
    // number are ignored, but a number followed by other text is not a number.
    const double value = QLocale::c().toDouble(box.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Under the default rounding mode halves go to even: 2.5 gives 2 and 3.5 gives 4. The value is
    // then held to the 32-bit range, so a huge entry becomes the largest column instead of
    // failing.
    const double rounded = std::nearbyint(value);
    if (rounded >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (rounded <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint64(rounded);
}

/// A column bound of "Before:" or "After:": empty or 0 or less means none (0), anything but a number is
/// unusable (nullopt).
std::optional<qint64> bound(const QString& box) {
    // Only a truly empty box means no bound. A box holding only blanks trims to nothing, is not a
    // number, and so makes the entries unusable.
    if (box.isEmpty())
        return 0;
    const std::optional<qint64> n = boxNumber(box);
    if (!n)
        return std::nullopt;
    // A negative bound is treated like 0, that is, as no bound.
    return std::max<qint64>(*n, 0);
}

/// The blocks that stand side by side at most, and the columns of a row they share.
constexpr qsizetype kMostBlocks = 100;
constexpr qsizetype kRowWidth = 1000;

const QString kUnusable = QStringLiteral("The entries cannot be used: the text is left as it was.");

} // namespace

void PrepareExtractColumn(qint32 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    settingsTab(form);
    switch (operation) {
    case 26:
    case 27:
        form.sPrompt = operation == 26 ? QStringLiteral("Please enter the start text")
                                       : QStringLiteral("Please enter the end text ");
        // Field2 is the upper bound ("Before:") and Field4 the lower ("After:"), as ExtractColumn
        // reads them.
        form.bShowField1 = form.bShowField2 = form.bShowField4 = true;
        form.sLabel1 = QStringLiteral("Text: ");
        form.sLabel2 = QStringLiteral("Before:");
        form.sLabel4 = QStringLiteral("After:");
        form.bShowMatchCase = true;
        break;
    case 28:
    case 29:
        form.sPrompt = operation == 28 ? QStringLiteral("Please enter the (<) lPosition:")
                                       : QStringLiteral("Please enter the (>=) lPosition:");
        // The position shares Field2 with the "Before:" bound of operations 26 and 27.
        form.bShowField2 = true;
        form.sLabel2 = QStringLiteral("Position: ");
        break;
    case 51:
        form.sPrompt = QStringLiteral("Please enter the delimeter [ ,/=]");
        form.bShowField1 = true;
        form.sLabel1 = QStringLiteral("Delimeter: ");
        form.bShowMatchCase = true;
        break;
    default:
        break;
    }
}

CommandResult ExtractColumn(qint32 operation, const QString& text, const InputFormRecords& answer,
                            TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const InputFormSettings& form = answer.InputForm;
        if (operation == 28 || operation == 29) {
            const std::optional<qint64> column = boxNumber(form.sField2);
            // A position that is not a number is thrown as a type mismatch, so it ends as a logged
            // failure rather than a message.
            if (!column)
                throw Failure(errors::kTypeMismatch, QStringLiteral("Type mismatch"));
            // Zero and negative positions, after rounding, are refused with a message. A position
            // past a line's end is not an error.
            if (*column <= 0)
                return CommandResult::noResult(QStringLiteral(
                    "The position must be a whole number of at least 1: the text is left as it "
                    "was."));
            step = 1;
            const qsizetype c = qsizetype(*column);
            // Columns count characters, so a cut never falls between the two halves of one.
            auto cut = [operation, c](QStringView line) {
                // Example with position 3 on "abcdef": at is 2, so 28 keeps "cdef" and 29 keeps
                // "ab". On a line of fewer than 3 characters at is the line's size: 28 leaves the
                // line empty and 29 keeps it whole.
                const qsizetype at = unitOfCharacter(line, c - 1);
                return operation == 28 ? line.sliced(at) : line.first(at);
            };
            // The same cut serves the length lambda and the writing lambda, so both agree on what
            // each line becomes.
            return CommandResult::done(lineviews::joinLinesOfLength(
                text, [&](QStringView line) { return cut(line).size(); },
                [&](QStringView line, ResultWriter& out) { out.write(cut(line)); }, buffer));
        }
        const QString& find = form.sField1;
        if (operation == 51) {
            if (find.isEmpty())
                return CommandResult::noResult(kUnusable);
            step = 2;
            // A swapped line has the same length as the original line, so the result is never
            // longer than the text.
            return CommandResult::done(joinLines(
                text, text.size(),
                [&](QStringView line, ResultWriter& out) {
                    // Only the first occurrence counts, and the search matches case: "key=value=x"
                    // with "=" becomes "value=x=key", and a line without "=" is kept as it is.
                    const qsizetype at = line.indexOf(find);
                    if (at < 0) {
                        out.write(line);
                        return;
                    }
                    out.write(line.sliced(at + find.size()));
                    out.write(find);
                    out.write(line.first(at));
                },
                buffer));
        }
        // Any operation other than 26 and 27 that reaches this point is a logged failure.
        if (operation != 26 && operation != 27)
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        const std::optional<qint64> before = bound(form.sField2);
        const std::optional<qint64> after = bound(form.sField4);
        // An empty text to find, or a bound that is not a number, leaves the text as it was.
        if (find.isEmpty() || !before || !after)
            return CommandResult::noResult(kUnusable);
        step = 3;
        const Qt::CaseSensitivity cs = form.bMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        return CommandResult::done(joinLines(
            text, text.size(),
            [&](QStringView line, ResultWriter& out) {
                const qsizetype at = line.indexOf(find, 0, cs);
                // p is the 1-based character column where the match starts, or 0 when there is
                // none. Only the first match is tested against the bounds; no later match inside
                // them is looked for.
                const qint64 p = at < 0 ? 0 : characterCount(line.first(at)) + 1;
                // Example: in "id: 42", ": " starts at column 3. With After set to 5 the line
                // stays whole. With no bounds, 26 keeps "42" and 27 keeps "id".
                if (at < 0 || (*after > 0 && p < *after) || (*before > 0 && p > *before)) {
                    out.write(line);
                    return;
                }
                out.write(operation == 26 ? line.sliced(at + find.size()) : line.first(at));
            },
            buffer));
    } catch (const std::exception& e) {
        // Failures thrown above, such as the type mismatch, also end here.
        logFailure(LogSite{kModule, "ExtractColumn"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

void PrepareColumnHeader(InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    settingsTab(form);
    form.bShowField1 = true;
    form.sLabel1 = QStringLiteral("Column: ");
    form.bShowMatchCase = true;
    form.sPrompt = QStringLiteral("Please enter the text from the first row defining the column:");
}

CommandResult mnuUsingColumnHeader(const QString& text, const InputFormRecords& answer, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const QString& heading = answer.InputForm.sField1;
        const Qt::CaseSensitivity cs = answer.InputForm.bMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QStringView first = lineviews::firstLine(text);
        // An empty heading counts as not found, and only the first line is searched.
        const qsizetype found = heading.isEmpty() ? -1 : first.indexOf(heading, 0, cs);
        if (found < 0)
            return CommandResult::noResult(
                QStringLiteral("The heading was not found in the first line: the text is left as it was."));
        step = 1;
        // The heading's columns, in characters: the other lines may hold characters of other widths before
        // it.
        const qsizetype from = characterCount(first.first(found));
        const qsizetype width = characterCount(heading);
        // Example: the first line "Name  Age" with heading "Age" gives from 6 and width 3, so "Bob
        // 31" is cut to "31", and a line of 6 characters or fewer becomes empty.
        auto cut = [&](QStringView line) {
            const qsizetype begin = unitOfCharacter(line, from);
            const QStringView rest = line.sliced(begin);
            return rest.first(unitOfCharacter(rest, width));
        };
        return CommandResult::done(lineviews::joinLinesOfLength(
            text, [&](QStringView line) { return cut(line).size(); },
            [&](QStringView line, ResultWriter& out) { out.write(cut(line)); }, buffer));
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "mnuUsingColumnHeader"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

CommandResult mnuConvertSingleRowtoColumns(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        // A block is a run of lines that are not blank, ended by a blank line or by the text's
        // end.
        struct Block {
            qsizetype first = 0; ///< index of its first line in `lines`
            qsizetype count = 0;
            qsizetype width = 0; ///< in characters
            qsizetype start = 0; ///< column of its lines, from 0
        };
        std::vector<QStringView> lines;
        std::vector<Block> blocks;
        bool inBlock = false;
        lineviews::forEachLine(text, [&](QStringView line) {
            // Each line is stored trimmed. A line that trims to nothing ends the current block,
            // and several such lines in a row end it only once.
            const QStringView trimmed = trimBlanks(line);
            if (trimmed.isEmpty()) {
                inBlock = false;
                return;
            }
            if (!inBlock) {
                // The next block starts three columns after the widest line of the previous one.
                // Example: blocks 5 and 8 characters wide start at columns 0 and 8, and a third
                // would start at 19.
                const qsizetype start = blocks.empty() ? 0 : blocks.back().start + blocks.back().width + 3;
                blocks.push_back({qsizetype(lines.size()), 0, 0, start});
                inBlock = true;
            }
            Block& block = blocks.back();
            ++block.count;
            // The width is measured before the row-width cut below, so the starts use the uncut
            // widths.
            block.width = std::max(block.width, characterCount(trimmed));
            lines.push_back(trimmed);
        });
        step = 1;
        // More than 100 blocks, or a block starting at column 1000 or later, leaves the text as it
        // was with a message rather than a failure.
        if (qsizetype(blocks.size()) > kMostBlocks)
            return CommandResult::noResult(
                QStringLiteral(
                    "The text holds %1 blocks, more than the %2 that stand side by side: the text is "
                    "left as it was.")
                    .arg(blocks.size())
                    .arg(kMostBlocks));
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (blocks[b].start >= kRowWidth)
                return CommandResult::noResult(
                    QStringLiteral(
                        "Block %1 would start at column %2, beyond the %3 columns of a row: the text "
                        "is left as it was.")
                        .arg(b + 1)
                        .arg(blocks[b].start + 1)
                        .arg(kRowWidth));
        // A line reaching past the row's last column is cut there.
        for (const Block& b : blocks)
            for (qsizetype i = b.first; i < b.first + b.count; ++i)
                lines[i] = lines[i].first(unitOfCharacter(lines[i], kRowWidth - b.start));
        // The output has as many rows as the longest block has lines. With no blocks, rows is 0
        // and the result is the empty text.
        qsizetype rows = 0;
        for (const Block& b : blocks)
            rows = std::max(rows, b.count);
        // The rows are walked twice, to measure and to write, so the whole result is checked against the
        // buffer before a character is written.
        const QString blanks(256, QLatin1Char(' '));
        // For each row: CR LF between rows, then, for each block that still has a line, blanks
        // from the current column to the block's start followed by the line. A block with no line
        // in that row writes nothing, and the next block's padding covers its columns. Rows get no
        // trailing blanks.
        const auto eachPiece = [&](auto&& piece) {
            for (qsizetype r = 0; r < rows; ++r) {
                if (r > 0)
                    piece(lineviews::kCrLf);
                qsizetype column = 0;
                for (const Block& b : blocks) {
                    if (b.count <= r)
                        continue;
                    // Padding is written in pieces of at most 256 blanks, all taken from one
                    // shared string.
                    for (qsizetype pad = b.start - column; pad > 0; pad -= blanks.size())
                        piece(QStringView(blanks).first(std::min(pad, blanks.size())));
                    const QStringView line = lines[b.first + r];
                    piece(line);
                    column = b.start + characterCount(line);
                }
            }
        };
        qsizetype size = 0;
        // The first pass only adds up the piece lengths.
        eachPiece([&](QStringView piece) { size += piece.size(); });
        // A result larger than the buffer's capacity is thrown, so it ends as a logged failure.
        if (size > buffer.capacity())
            throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
        step = 2;
        // begin gets the exact size from the first pass, and the second pass writes the same
        // pieces.
        buffer.begin(size);
        try {
            eachPiece([&](QStringView piece) { buffer.write(piece); });
        } catch (const std::exception&) {
            // The buffer is released before the exception goes on to be logged by the outer
            // handler.
            buffer.release();
            throw;
        }
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "mnuConvertSingleRowtoColumns"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

} // namespace mivora
